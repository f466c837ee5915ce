/*
 * Checks the binary memory and file streams, which write values with << and read them with >> in a
 * fixed little-endian layout with no padding; a string is a 32-bit length followed by its bytes. A
 * binary_mstream works inside a caller's block and a binary_fstream works on a caller's FILE*. The
 * tests check that reads and writes past the end raise CRuntimeError with fixed messages. They
 * also check that Seek, Skip, Tell and AtEnd move and report the position, that lengths and counts
 * taken from the data are checked against the bytes left, and that neither stream closes its file
 * or frees its block. ErrorOf and the Record round trip are shared by most tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "tests/support/TestFiles.h"
#include "framework/BinaryStream.h"
#include "framework/Exceptions.h"

namespace {

// The tests compare these texts exactly, so any change to the streams' messages must be made here
// too.
const std::string kMemRead = "Trying to read from mstream outside of its assigned memory block.";
const std::string kMemWrite = "Trying to write outside of memory assigned to the mstream.";
const std::string kFileRead = "Could not read from fstream all the required data (maybe the file is too short).";

// Runs f and returns the message of the CRuntimeError it throws ("" when none).
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CRuntimeError& e) {
        // Only CRuntimeError and types derived from it are caught; any other exception leaves the
        // lambda and fails the test.
        return e.Message();
    }
    return "";
}

// The characters are copied up to s.size(), with no terminator, so data that holds a zero byte
// must first be built as std::string(ptr, n).
std::vector<char> Bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

struct FileCloser {
    // unique_ptr does not call the deleter on a null pointer, so a failed fopen never reaches
    // fclose.
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Writes the data to a file and opens it for reading.
File FileWith(const std::string& name, const std::string& data) {
    WriteFile(name, data);
    // Returns a null File when the open fails, and callers pass get() straight to the stream.
    return File(std::fopen(name.c_str(), "rb"));
}

// A record of every value kind the streams carry, written and read field by field.
struct Record {
    int i = 0;
    unsigned int u = 0;
    float f = 0;
    char c = 0;
    unsigned char b = 0;
    bool flag = false;
    // empty checks that a zero-length string still writes and reads its 4-byte length.
    std::string text, empty, next;
};

void WriteRecord(binary_stream& s, const Record& r) {
    s << r.i << r.u << r.f << r.c << r.b << r.flag << r.text << r.empty << r.next;
}

Record ReadRecord(binary_stream& s) {
    Record r;
    s >> r.i >> r.u >> r.f >> r.c >> r.b >> r.flag >> r.text >> r.empty >> r.next;
    return r;
}

// The text holds a byte above 0x7F, so the string path is checked for copying high bytes
// unchanged.
const Record kRecord{-123456789, 0xDEADBEEFu, -1.5f, 'x', 0xFF, true, "drevo\x9a", "", "kov"};
// Three 4-byte values make 12, and three single bytes bring it to 15. The strings then add 4+6,
// 4+0 and 4+3, for 36 bytes in all.
const size_t kRecordSize = 4 + 4 + 4 + 1 + 1 + 1 + (4 + 6) + 4 + (4 + 3);

void ExpectRecord(const Record& r) {
    EXPECT_EQ(r.i, kRecord.i);
    EXPECT_EQ(r.u, kRecord.u);
    EXPECT_EQ(r.f, kRecord.f);
    EXPECT_EQ(r.c, kRecord.c);
    EXPECT_EQ(r.b, kRecord.b);
    EXPECT_EQ(r.flag, kRecord.flag);
    EXPECT_EQ(r.text, kRecord.text);
    EXPECT_EQ(r.empty, "");
    EXPECT_EQ(r.next, kRecord.next);
}

}  // namespace

TEST(BinaryStream, MemoryRoundTripIsLittleEndianWithoutPadding) {
    // The block is exactly the record's size, so the writer must end at Tell 36 with AtEnd true.
    std::vector<char> block(kRecordSize);
    {
        // The inner scope ends the writer before a second stream reads the same block.
        binary_mstream out(static_cast<int>(block.size()), block.data());
        WriteRecord(out, kRecord);
        EXPECT_EQ(out.rdbuf()->Tell(), static_cast<int>(kRecordSize));
        EXPECT_TRUE(out.rdbuf()->AtEnd());
    }
    EXPECT_EQ(std::string(block.data(), 4), std::string("\xEB\x32\xA4\xF8", 4));  // -123456789
    // Offset 15 comes after the 12 bytes of the first three values and the three single bytes. The
    // text's length (6) starts there, followed by its six bytes.
    EXPECT_EQ(std::string(block.data() + 15, 10), Le32(6) + kRecord.text);
    binary_mstream in(static_cast<int>(block.size()), block.data());
    ExpectRecord(ReadRecord(in));
    EXPECT_TRUE(in.rdbuf()->AtEnd());
}

TEST(BinaryStream, FileRoundTrip) {
    TempDir dir;
    std::string name = dir / "record.bin";
    {
        // The stream and then the File go out of scope at the brace, and closing the file flushes
        // it before its size is read.
        File f(std::fopen(name.c_str(), "wb"));
        binary_fstream out(f.get());
        WriteRecord(out, kRecord);
    }
    // The file is 36 bytes, the same layout the memory stream produced.
    EXPECT_EQ(ReadFile(name).size(), kRecordSize);
    File f(std::fopen(name.c_str(), "rb"));
    binary_fstream in(f.get());
    ExpectRecord(ReadRecord(in));
    EXPECT_FALSE(in.rdbuf()->AtEnd());  // only a read that runs into the end sets it
    char extra;
    // Only this read, which finds nothing left, sets AtEnd.
    EXPECT_EQ(ErrorOf([&] { in >> extra; }), kFileRead);
    EXPECT_TRUE(in.rdbuf()->AtEnd());
}

TEST(BinaryStream, MemoryReadsStopAtTheEnd) {
    // These are two little-endian ints, 1 and 2, built with an explicit length because of the zero
    // bytes.
    std::vector<char> eight = Bytes(std::string("\x01\0\0\0\x02\0\0\0", 8));
    binary_mstream s(8, eight.data());
    int a, b;
    s >> a >> b;
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_TRUE(s.rdbuf()->AtEnd());
    char c;
    EXPECT_EQ(ErrorOf([&] { s >> c; }), kMemRead);

    // A read that runs out copies what there is and stops at the end.
    std::vector<char> six = Bytes("\x01\x02\x03\x04\xAA\xBB");
    binary_mstream t(6, six.data());
    int first, second = 0x11111111;
    t >> first;
    EXPECT_EQ(ErrorOf([&] { t >> second; }), kMemRead);
    // first takes four bytes and two are left. AA and BB land in the low bytes of second, and its
    // two upper 0x11 bytes stay, giving 0x1111BBAA. The position stops at 6.
    EXPECT_EQ(second, 0x1111BBAA);
    EXPECT_EQ(t.rdbuf()->Tell(), 6);
}

TEST(BinaryStream, MemoryWritesStopAtTheEnd) {
    std::vector<char> block(6, '.');
    binary_mstream s(6, block.data());
    // On a little-endian host the bytes of 0x34333231 are the characters '1' to '4', which is why
    // the block reads as text.
    s << 0x34333231;
    // Only two bytes are left, so "56" is written before the error.
    EXPECT_EQ(ErrorOf([&] { s << 0x38373635; }), kMemWrite);
    EXPECT_EQ(std::string(block.begin(), block.end()), "123456");
    EXPECT_EQ(s.rdbuf()->Tell(), 6);
    // Even an empty string fails here, because its 4-byte length has no room.
    EXPECT_EQ(ErrorOf([&] { s << std::string(); }), kMemWrite);
}

TEST(BinaryStream, MemorySeekSkipTell) {
    std::vector<char> block = Bytes("abcdefgh");
    binary_mstream s(8, block.data());
    binary_streambuf* b = s.rdbuf();
    // Seek sets an absolute position and Skip moves relative to the current one.
    b->Seek(3);
    EXPECT_EQ(b->Tell(), 3);
    b->Skip(2);
    EXPECT_EQ(b->Tell(), 5);
    char c;
    s >> c;
    EXPECT_EQ(c, 'f');

    // Unchecked moves outside the block: nothing before it is touched, past it is the end.
    b->Seek(-2);
    EXPECT_EQ(ErrorOf([&] { s >> c; }), kMemRead);
    EXPECT_EQ(ErrorOf([&] { s << 'z'; }), kMemWrite);
    // Tell reports the position as it was set, and neither access touched memory, so the block
    // stays unchanged.
    EXPECT_EQ(b->Tell(), -2);
    b->Skip(20);
    // A Skip far past the end is accepted and simply puts the stream at its end.
    EXPECT_TRUE(b->AtEnd());
    EXPECT_EQ(ErrorOf([&] { s >> c; }), kMemRead);
    EXPECT_EQ(std::string(block.begin(), block.end()), "abcdefgh");
}

TEST(BinaryStream, StringWithZeroByteIsCutButFullyConsumed) {
    // A 5-byte string with a zero byte in the middle, followed by one trailing byte.
    std::vector<char> block = Bytes(Le32(5) + std::string("ab\0cd", 5) + "!");
    binary_mstream s(static_cast<int>(block.size()), block.data());
    std::string text;
    char after;
    s >> text >> after;
    // The text stops at the zero byte, but all five bytes are consumed, so the next read gets '!'.
    EXPECT_EQ(text, "ab");
    EXPECT_EQ(after, '!');
}

// Lengths read from the data never drive an allocation or a read beyond the data.
TEST(BinaryStream, BadStringLengthsGiveTheStreamsError) {
    struct Case {
        const char* what;
        int32_t length;
    };
    // Each length is followed by only three bytes, so 4 is already too long, and negative lengths
    // are rejected as well.
    const Case cases[] = {{"negative", -1}, {"most negative", INT32_MIN}, {"one too many", 4}, {"huge", INT32_MAX}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string data = Le32(c.length) + "abc";

        std::vector<char> block = Bytes(data);
        binary_mstream m(static_cast<int>(block.size()), block.data());
        std::string text = "kept";
        EXPECT_EQ(ErrorOf([&] { m >> text; }), kMemRead);
        // A failed string read leaves the target string as it was.
        EXPECT_EQ(text, "kept");

        // Each loop pass rewrites the same file, and the previous File closes when its pass ends.
        File f = FileWith(dir / "s.bin", data);
        binary_fstream fs(f.get());
        EXPECT_EQ(ErrorOf([&] { fs >> text; }), kFileRead);
        EXPECT_EQ(text, "kept");
    }
}

// ReadCount reads a 32-bit count and checks it against the eight bytes that follow, given the size
// of one item. 2×4 fits and 3×4 does not. 9×1 is one byte too many, and INT32_MAX×4 is refused
// rather than wrapped. A zero item size accepts any count, such as 1000.
TEST(BinaryStream, CountsAreCheckedAgainstTheBytesLeft) {
    struct Case {
        int32_t count;
        int itemBytes;
        bool ok;
    };
    const Case cases[] = {{0, 4, true}, {2, 4, true},  {3, 4, false},         {-1, 1, false},
                          {8, 1, true}, {9, 1, false}, {INT32_MAX, 4, false}, {1000, 0, true}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " x " << c.itemBytes);
        std::string data = Le32(c.count) + "12345678";
        std::vector<char> block = Bytes(data);
        binary_mstream m(static_cast<int>(block.size()), block.data());
        File f = FileWith(dir / "c.bin", data);
        binary_fstream fs(f.get());
        if (c.ok) {
            EXPECT_EQ(m.ReadCount(c.itemBytes), c.count);
            EXPECT_EQ(fs.ReadCount(c.itemBytes), c.count);
        } else {
            EXPECT_EQ(ErrorOf([&] { m.ReadCount(c.itemBytes); }), kMemRead);
            EXPECT_EQ(ErrorOf([&] { fs.ReadCount(c.itemBytes); }), kFileRead);
        }
    }
}

TEST(BinaryStream, TruncatedFile) {
    TempDir dir;
    // Three bytes are too short for a 4-byte int.
    File f = FileWith(dir / "short.bin", "abc");
    binary_fstream s(f.get());
    int value;
    EXPECT_EQ(ErrorOf([&] { s >> value; }), kFileRead);
    EXPECT_TRUE(s.rdbuf()->AtEnd());

    // Seek and Skip still work after a failed read: position 1, then 2, so the next char is 'c'.
    s.rdbuf()->Seek(1);
    EXPECT_EQ(s.rdbuf()->Tell(), 1);
    s.rdbuf()->Skip(1);
    char c;
    s >> c;
    EXPECT_EQ(c, 'c');
    // Unlike the memory stream, the file stream throws on a seek before the start, whether
    // absolute or relative.
    EXPECT_EQ(ErrorOf([&] { s.rdbuf()->Seek(-1); }), "Invalid fstream seek.");
    EXPECT_EQ(ErrorOf([&] { s.rdbuf()->Skip(-10); }), "Invalid fstream seek while skipping.");
}

TEST(BinaryStream, FailedFileWriteIsReported) {
    TempDir dir;
    // The file is opened "rb", so writing to it fails. The message is kept only to compare against
    // the full-device case.
    File f = FileWith(dir / "readonly.bin", "x");
    binary_fstream s(f.get());
    std::string message = ErrorOf([&] { s << 42; });
    EXPECT_NE(message, "");

    // A full device fails at once when the file is unbuffered.
    File full(std::fopen("/dev/full", "wb"));
    // The device case is skipped where /dev/full cannot be opened.
    if (full) {
        // With _IONBF each write reaches the device at once, so the failure shows up inside the <<
        // call and not at a later flush.
        std::setvbuf(full.get(), nullptr, _IONBF, 0);
        binary_fstream d(full.get());
        EXPECT_EQ(ErrorOf([&] { d << std::string("data"); }), message);
    }
}

TEST(BinaryStream, StreamsLeaveTheirFileAndBlockAlone) {
    TempDir dir;
    std::string name = dir / "open.bin";
    File f(std::fopen(name.c_str(), "wb"));
    {
        binary_fstream s(f.get());
        s << 'a';
    }
    // Destroying the stream flushed the file but left it open.
    EXPECT_EQ(ReadFile(name), "a");
    // fputc succeeds, which shows that the stream's destructor left the FILE open.
    EXPECT_EQ(std::fputc('b', f.get()), 'b');
    std::fflush(f.get());
    EXPECT_EQ(ReadFile(name), "ab");

    std::vector<char> block = Bytes("zz");
    {
        binary_mstream s(2, block.data());
        s << 'y';
    }
    // Only the byte written changes; the rest of the block is left as it was.
    EXPECT_EQ(std::string(block.begin(), block.end()), "yz");
}
