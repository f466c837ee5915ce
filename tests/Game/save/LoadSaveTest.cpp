// The saved-game container, its atomic write, identities and typed lookups.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <boost/date_time/posix_time/posix_time.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "Game/core/DVGame.h"
#include "Game/core/ExitSignals.h"
#include "Game/save/LoadSave.h"
#include "Game/save/SaveService.h"
#include "framework/Exceptions.h"
#include "tests/support/Fifo.h"
#include "tests/support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Packs each word as four bytes, least significant first, so Bytes({15}) is the byte 15 followed
// by three zero bytes; the tests build expected header fields and hand-made corrupt files from it.
std::string Bytes(std::initializer_list<uint32_t> words) {
    std::string out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((w >> (8 * i)) & 0xFF));
    return out;
}

// Reads the whole file in binary mode, so CR bytes and zero bytes survive; a file that cannot be
// opened yields an empty string rather than an error.
std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Each test gets its own temporary folder, and Path names a file inside it.
class SaveFolder : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return (folder / name).string(); }
    TempDir dir;
    // Initialised from dir, which works only because dir is declared first and so is constructed
    // first.
    fs::path folder = dir.path;
};

// A minimal record that starts with "%savegame" and has escaped quotes in its name, so any round
// trip must keep the backslashes and quotes byte for byte.
const std::string kText = "%savegame\n{\n\tversion 1\n\tname \"a \\\"b\\\"\"\n}\n";

}  // namespace

TEST(SaveContainer, BinaryFormHasItsHeaderAndComesBack) {
    TSaveContainer in{true, "20240102T030405", "Hrad-Brana", kText};
    const std::string bytes = MakeSaveContainer(in);
    // 4 magic + 4 stamp length + 15 stamp + 4 name length + 10 name + 8 for the compressed and
    // plain size words = 45, the offset where the compressed data starts.
    ASSERT_GE(bytes.size(), 4u + 4 + 15 + 4 + 10 + 8);
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xE3\x7B\xCF\x18", 4));
    EXPECT_EQ(bytes.substr(4, 4), Bytes({15}));
    EXPECT_EQ(bytes.substr(8, 15), "20240102T030405");
    EXPECT_EQ(bytes.substr(23, 4), Bytes({10}));
    EXPECT_EQ(bytes.substr(27, 10), "Hrad-Brana");
    // Only the low two bytes of the compressed-size word at offset 37 are read, so the total-size
    // check below holds only while this small text compresses to under 65536 bytes and the upper
    // two bytes are zero.
    const uint32_t packed = static_cast<uint8_t>(bytes[37]) | static_cast<uint8_t>(bytes[38]) << 8;
    // The plain text size follows the compressed size: 37 + 4 = 41.
    EXPECT_EQ(bytes.substr(41, 4), Bytes({static_cast<uint32_t>(kText.size())}));
    EXPECT_EQ(bytes.size(), 45u + packed);

    const TSaveContainer out = ReadSaveContainer(bytes);
    EXPECT_TRUE(out.binary);
    EXPECT_EQ(out.stamp, in.stamp);
    EXPECT_EQ(out.name, in.name);
    EXPECT_EQ(out.text, in.text);
    // Written again from what was read: the same bytes.
    EXPECT_EQ(MakeSaveContainer(out), bytes);
}

// The data is what compress2 makes at level 9, for texts of other sizes one
// after another (the compression keeps its working memory between saves).
TEST(SaveContainer, TheDataIsWhatCompress2MakesAtLevelNine) {
    // A fixed seed makes every run build the same texts.
    std::mt19937 random(71);
    // The sizes are not in ascending order, and 300 comes after 70000, so any state left over from
    // compressing a large text would show in the next, smaller one; size 0 checks the empty text.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{70000}, size_t{300}, size_t{400000}}) {
        SCOPED_TRACE(size);
        std::string text;
        while (text.size() < size)
            text += "\tkey" + std::to_string(random() % 50) + " " + std::to_string(random() % 100000) + "\n";
        // Cuts the last generated line so the text is exactly the wanted size.
        text.resize(size);
        const std::string bytes = MakeSaveContainer({true, "20240102T030405", "Hrad-Brana", text});
        // compressBound is the worst-case output size, so compress2 cannot run out of room and
        // fail with Z_BUF_ERROR.
        std::vector<Bytef> expected(compressBound(static_cast<uLong>(size)));
        uLongf expectedSize = expected.size();
        ASSERT_EQ(compress2(expected.data(), &expectedSize, reinterpret_cast<const Bytef*>(text.data()),
                            static_cast<uLong>(size), 9),
                  Z_OK);
        // With a 15-byte stamp and a 10-byte name, the data starts at offset 45.
        EXPECT_EQ(bytes.substr(45), std::string(reinterpret_cast<const char*>(expected.data()), expectedSize));
    }
}

TEST(SaveContainer, TextFormSkipsJunkBeforeTheRecordAndKeepsItsHeader) {
    // The text form is a stamp line, a name line, and then anything up to the first "%savegame";
    // CRLF line ends read back without the CR.
    const std::string bytes = "20240102T030405\r\nmeno\r\njunk junk " + kText;
    const TSaveContainer out = ReadSaveContainer(bytes);
    EXPECT_FALSE(out.binary);
    EXPECT_EQ(out.stamp, "20240102T030405");
    EXPECT_EQ(out.name, "meno");
    EXPECT_EQ(out.text, kText);
    // The text form is written and read back to check it against itself, not against the
    // junk-laden input.
    const TSaveContainer written = ReadSaveContainer(MakeSaveContainer({false, "20240102T030405", "meno", kText}));
    EXPECT_EQ(written.text, kText);
    EXPECT_EQ(written.name, "meno");
}

// The text form's header lines end at a line break and its record at the
// first "%savegame": a stamp or name that would read back otherwise is
// refused when written; the binary form keeps any name.
TEST(SaveContainer, TextFormRefusesAHeaderThatWouldReadBackOtherwise) {
    const std::string refused =
        "The text form of a save cannot hold \"%savegame\" or a line break in its time stamp or name.";
    // A name containing "%savegame" would start the record early, "\n" would end the header line,
    // a trailing "\r" would be stripped as part of a CRLF, and a stamp of "%savegame" would start
    // the record in place of the header.
    for (const auto& [stamp, name] :
         std::vector<std::pair<std::string, std::string>>{{"20240102T030405", "my %savegame"},
                                                          {"20240102T030405", "two\nlines"},
                                                          {"20240102T030405", "ends\r"},
                                                          {"%savegame", "n"}}) {
        try {
            MakeSaveContainer({false, stamp, name, kText});
            ADD_FAILURE() << name;
        } catch (const CRuntimeError& error) {
            EXPECT_NE(std::string(error.what()).find(refused), std::string::npos) << error.what();
        }
        // The binary form stores lengths before the stamp and name, so these same values come back
        // unchanged.
        const TSaveContainer binary = ReadSaveContainer(MakeSaveContainer({true, stamp, name, kText}));
        EXPECT_EQ(binary.name, name);
        EXPECT_EQ(binary.text, kText);
    }
}

TEST(SaveContainer, CorruptFilesAreRefusedWithTheirReason) {
    const std::string good = MakeSaveContainer({true, "20240102T030405", "n", kText});
    // The binary header with a one-character name; packed is everything in the good file after
    // this header and its two size words.
    const std::string head = Bytes({kSaveMagic, 15}) + "20240102T030405" + Bytes({1}) + "n";
    const uint32_t packed = static_cast<uint32_t>(good.size() - head.size() - 8);
    const std::string data = good.substr(head.size() + 8);
    const uint32_t size = static_cast<uint32_t>(kText.size());
    struct TCase {
        const char* what;
        std::string bytes;
        bool internal;
        std::string message;
    };
    // Faults in the layout are CRuntimeError with a fixed reason, while data that fails to
    // decompress to exactly the stated size is CInternalError naming the stamp and name. A first
    // word other than the magic makes the reader try the text form, which then finds no record.
    const TCase cases[] = {
        {"stamp length past the end", Bytes({kSaveMagic, 0xFFFFFFFFu}), false,
         "Savegame corrupt: the time stamp reaches past the end of the file."},
        {"name cut short", Bytes({kSaveMagic, 15}) + "20240102T030405" + Bytes({50}) + "n", false,
         "Savegame corrupt: the name reaches past the end of the file."},
        {"sizes missing", head, false, "Savegame corrupt: the compressed size reaches past the end of the file."},
        {"compressed size too large", head + Bytes({packed + 1, size}) + data, false,
         "Savegame corrupt: the compressed data reaches past the end of the file."},
        {"plain size that would wrap", head + Bytes({packed, 0xFFFFFFFFu}) + data, false,
         "Savegame corrupt: the text size is too large."},
        {"plain size smaller than the data", head + Bytes({packed, size - 1}) + data, true,
         "Could not decompress save:\n20240102T030405\nn"},
        {"plain size larger than the data", head + Bytes({packed, size + 1}) + data, true,
         "Could not decompress save:\n20240102T030405\nn"},
        {"damaged data", head + Bytes({packed, size}) + std::string(packed, 'x'), true,
         "Could not decompress save:\n20240102T030405\nn"},
        {"bytes after the data", good + "x", false, "Savegame corrupt: bytes follow the compressed data."},
        {"truncated data", good.substr(0, good.size() - 3), false,
         "Savegame corrupt: the compressed data reaches past the end of the file."},
        {"other magic, no record", "\xE3\x7B\xCF\x19 whatever", false,
         "Savegame corrupt, must contain '%savegame' block."},
        {"empty file", "", false, "Savegame corrupt, must contain '%savegame' block."},
    };
    // CInternalError is caught first, so each case's internal flag states which of the two types
    // reached the handler.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ReadSaveContainer(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const CInternalError& error) {
            EXPECT_TRUE(c.internal);
            EXPECT_EQ(error.Message(), c.message);
        } catch (const CRuntimeError& error) {
            EXPECT_FALSE(c.internal);
            EXPECT_EQ(error.Message(), c.message);
        }
    }
}

// The check of what Save writes: the container it was made from is held;
// any damaged header field or data, or another text, is not.
TEST(SaveContainer, TheReadBackCheckFindsEveryDifference) {
    const TSaveContainer made{true, "20240102T030405", "Hrad-Brana", kText};
    const std::string bytes = MakeSaveContainer(made);
    // The bytes made from a container are held by that same container, and the checked maker
    // returns exactly those bytes.
    EXPECT_TRUE(SaveContainerHolds(bytes, made));
    EXPECT_EQ(MakeCheckedSaveContainer(made), bytes);
    // 45, the offset of the first data byte; data - 4 is the plain text size word.
    const size_t data = 4 + 4 + 15 + 4 + 10 + 8;
    struct TCase {
        const char* what;
        std::string bytes;
        TSaveContainer container;
    };
    // Returns a copy that differs from the good bytes only in bit 0x10 of one byte.
    auto flipped = [&](size_t at) {
        std::string copy = bytes;
        copy[at] = static_cast<char>(copy[at] ^ 0x10);
        return copy;
    };
    // Each variant differs from made in one way: one byte longer, one byte shorter, the same
    // length with byte 12 changed, or a name of the same length.
    TSaveContainer longer = made, shorter = made, changed = made, renamed = made;
    longer.text += "\n";
    shorter.text.pop_back();
    changed.text[12] = 'V';
    renamed.name = "Hrad-Brank";
    // The last byte flipped falls in the zlib stream's trailing Adler-32 checksum.
    const TCase cases[] = {
        {"magic", flipped(0), made},
        {"stamp", flipped(10), made},
        {"name", flipped(30), made},
        {"text size", flipped(data - 4), made},
        {"first data byte", flipped(data), made},
        {"data in the middle", flipped(data + (bytes.size() - data) / 2), made},
        {"checksum", flipped(bytes.size() - 1), made},
        {"a byte cut", bytes.substr(0, bytes.size() - 1), made},
        {"a byte more", bytes + '\0', made},
        {"a longer text", bytes, longer},
        {"a shorter text", bytes, shorter},
        {"another text of its size", bytes, changed},
        {"another name", bytes, renamed},
    };
    // A read that throws counts as not held, so every case must fail either by refusal or by a
    // mismatch.
    for (const TCase& c : cases) {
        bool held = true;
        try {
            held = SaveContainerHolds(c.bytes, c.container);
        } catch (const CRuntimeError&) {
            held = false;
        }
        EXPECT_FALSE(held) << c.what;
    }
}

// Every "#QNAN" in any case becomes "00000", up to the text's last byte.
TEST(SaveContainer, NotANumberMarkersAreRepaired) {
    // The marker is matched without regard to case; "##QNAN#" shows that only the five marker
    // bytes change, the back-to-back case shows two matches, a marker cut off at the end or
    // differing in its last letter stays as it is, and "#INF" is never touched.
    const std::pair<std::string, std::string> cases[] = {
        {"a 1.#QNAN\nb -1.#qnan\n", "a 1.00000\nb -1.00000\n"},
        {"x#QnAn", "x00000"},
        {"##QNAN#", "#00000#"},
        {"#QNAN#QNAN", "0000000000"},
        {"#QNA", "#QNA"},
        {"1.#INF #QNAM", "1.#INF #QNAM"},
        {"", ""},
    };
    for (const auto& [text, repaired] : cases) {
        std::string copy = text;
        RepairSaveNaN(copy);
        EXPECT_EQ(copy, repaired) << text;
    }
}

TEST(SaveContainer, HeaderAloneNeedsNoData) {
    const std::string good = MakeSaveContainer({true, "20240102T030405", "n", kText});
    // The first 28 bytes hold magic, stamp length, stamp, name length and the one-byte name
    // (4+4+15+4+1); the second argument asks for the header only, so the missing size words and
    // data are not an error.
    const TSaveContainer header = ReadSaveContainer(good.substr(0, 28), true);
    EXPECT_EQ(header.stamp, "20240102T030405");
    EXPECT_EQ(header.name, "n");
}

TEST_F(SaveFolder, ReadHeaderOfBothForms) {
    WriteFileAtomically(Path("b.sav"), MakeSaveContainer({true, "20240102T030405", "bin", kText}));
    // A text-form file with LF line ends and no junk before the record.
    WriteFileAtomically(Path("t.sav"), "20231231T235959\nplain\n" + kText);
    const TSaveHeader binary = CDVLoadSave::ReadHeader(Path("b.sav"));
    EXPECT_EQ(binary.name, "bin");
    // The stamp 20240102T030405 is read as 2 January 2024, 03:04:05.
    EXPECT_EQ(binary.time,
              boost::posix_time::ptime(boost::gregorian::date(2024, 1, 2), boost::posix_time::time_duration(3, 4, 5)));
    const TSaveHeader text = CDVLoadSave::ReadHeader(Path("t.sav"));
    EXPECT_EQ(text.name, "plain");
    // SaveStamp turns the parsed time back into the same 15-character stamp.
    EXPECT_EQ(SaveStamp(text.time), "20231231T235959");
}

// What is not a regular file is refused at once, as a missing file is, by
// the header's reader and the whole save's: a FIFO (its writer never
// comes), a folder and a device.
TEST_F(SaveFolder, WhatIsNoRegularFileIsRefusedAsAMissingFileIs) {
    // Opening a FIFO for reading waits for a writer, so a reader that did not refuse it first
    // would hang this test.
    testfiles::CFifo fifo(Path("fifo.sav"));
    ASSERT_TRUE(fifo.Made());
    fs::create_directory(Path("folder.sav"));
    // /dev/null stands for a device: it exists but is a character device, not a regular file.
    for (const std::string& path : {Path("none.sav"), Path("fifo.sav"), Path("folder.sav"), std::string("/dev/null")}) {
        for (const bool header : {true, false}) {
            SCOPED_TRACE(path + (header ? " header" : " whole"));
            try {
                if (header) {
                    CDVLoadSave::ReadHeader(path);
                } else {
                    CDVLoadSave save;
                    save.Read(path);
                }
                ADD_FAILURE() << "read";
            } catch (const CInternalError& error) {
                // All four paths, for both readers, give the same message a missing file gives.
                EXPECT_EQ(error.Message(), "Cannot open savegame \"" + path + "\"!");
            } catch (const std::exception& error) {
                ADD_FAILURE() << error.what();
            }
        }
    }
}

TEST_F(SaveFolder, SaveWithoutANameWritesNothing) {
    CDVLoadSave save;
    try {
        // Save with no name set throws before creating any file.
        save.Save(Path("x.sav"), true);
        ADD_FAILURE();
    } catch (const CInternalError& error) {
        EXPECT_EQ(error.Message(), "Zabudol si uviest n\xE1zov save-u.");
    }
    EXPECT_FALSE(fs::exists(Path("x.sav")));
}

TEST_F(SaveFolder, AWriteThatCannotHappenKeepsTheOldFile) {
    WriteFileAtomically(Path("s.sav"), "old");
    fs::create_directory(Path("dir.sav"));
    // Writing over a folder, and writing into a folder that does not exist, both throw.
    EXPECT_THROW(WriteFileAtomically(Path("dir.sav"), "new"), CRuntimeError);
    EXPECT_THROW(WriteFileAtomically(Path("missing/s.sav"), "new"), CRuntimeError);
    // The file that already existed keeps its old bytes.
    EXPECT_EQ(Slurp(Path("s.sav")), "old");
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
}

// Past the file-size limit the write fails as a write error under the game's
// signals (SIGXFSZ ignored): the old save stays and no temporary is left.
TEST_F(SaveFolder, AFileSizeLimitFailsTheWriteInsteadOfEndingTheGame) {
    WriteFileAtomically(Path("s.sav"), "old");
    const auto writePastTheLimit = [this] {
        // Under the game's signal setup SIGXFSZ is ignored, so exceeding the limit makes the write
        // fail with EFBIG and does not kill the process.
        const CExitSignals signals;
        // A 4096-byte limit, which the 10000-byte write below exceeds.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            WriteFileAtomically(Path("s.sav"), std::string(10000, 'x'));
        } catch (const CRuntimeError& error) {
            std::fprintf(stderr, "%s", error.what());
            // Exit code 0 only when the write failed with a CRuntimeError; the message printed to
            // stderr is what the expectation below matches.
            TempDir::ExitRemovingOwn(0);
        }
        TempDir::ExitRemovingOwn(1);
    };
    // The threadsafe style re-runs the test binary to get the child, so the file-size limit and
    // signal changes stay in that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(writePastTheLimit(), ::testing::ExitedWithCode(0), "Cannot write savegame .*: File too large");
    EXPECT_EQ(Slurp(Path("s.sav")), "old");
    // Only s.sav is left, so no temporary file survived the failed write.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// A writer killed at any moment leaves one whole save, the old or the new.
TEST_F(SaveFolder, AKilledSaveLeavesTheLastWholeSave) {
    const std::string path = Path("quick.sav");
    std::vector<std::string> versions;
    // Two versions that differ in every value line; 4000 lines make each write long enough to be
    // cut partway through.
    for (char c : {'a', 'b'}) {
        std::string text = "%savegame\n{\n";
        for (int i = 0; i < 4000; ++i) text += std::string("\tkey") + std::to_string(i) + " \"" + c + "\"\n";
        versions.push_back(MakeSaveContainer({true, "20240102T030405", std::string(1, c), text + "}\n"}));
    }
    WriteFileAtomically(path, versions[0]);
    std::mt19937 random(12345);
    for (int round = 0; round < 30; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child never returns; it alternates the two versions until it is killed.
            for (size_t i = 1;; ++i) WriteFileAtomically(path, versions[i % 2]);
        }
        // A random wait of 200 to 3199 microseconds kills the child at a different point in the
        // write each round.
        std::this_thread::sleep_for(std::chrono::microseconds(200 + random() % 3000));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string now = Slurp(path);
        // The file must equal one whole version, never a mix or a truncated file.
        ASSERT_TRUE(now == versions[0] || now == versions[1]) << "round " << round;
        EXPECT_NO_THROW(ReadSaveContainer(now));
    }
}

TEST_F(SaveFolder, TwoSavesInOneSecondGetTwoNames) {
    const std::string folderPath = folder.string() + "/";
    // A free stem is returned unchanged; once taken, "-2" and then "-3" are appended, checked
    // against the files present in the folder.
    EXPECT_EQ(FreeSaveStem(folderPath, "2024-Jan-02 03-04-05"), "2024-Jan-02 03-04-05");
    WriteFileAtomically(Path("2024-Jan-02 03-04-05.sav"), "x");
    EXPECT_EQ(FreeSaveStem(folderPath, "2024-Jan-02 03-04-05"), "2024-Jan-02 03-04-05-2");
    WriteFileAtomically(Path("2024-Jan-02 03-04-05-2.sav"), "x");
    EXPECT_EQ(FreeSaveStem(folderPath, "2024-Jan-02 03-04-05"), "2024-Jan-02 03-04-05-3");
}

// Languages 3 and 4 give their own month names but share "Mai", language 4 keeps "Mar", and a time
// that is not set prints as "not-a-date-time".
TEST(SaveTime, FormatsInTheLanguagesAndReadsStamps) {
    const boost::posix_time::ptime may(boost::gregorian::date(2005, 5, 6), boost::posix_time::time_duration(7, 8, 9));
    const boost::posix_time::ptime march(boost::gregorian::date(2005, 3, 26),
                                         boost::posix_time::time_duration(11, 5, 17));
    struct TCase {
        boost::posix_time::ptime time;
        int language;
        std::string text;
    } cases[] = {
        {may, 0, "2005-May-06 07:08:09"},
        {may, 3, "2005-Mai-06 07:08:09"},
        {may, 4, "2005-Mai-06 07:08:09"},
        {march, 4, "2005-Mar-26 11:05:17"},
        {boost::posix_time::ptime(boost::gregorian::date(2005, 7, 1)), 4, "2005-Juil-01 00:00:00"},
        {boost::posix_time::ptime(boost::gregorian::date(2005, 10, 1)), 3, "2005-Okt-01 00:00:00"},
        {boost::posix_time::ptime(), 3, "not-a-date-time"},
    };
    for (const TCase& c : cases) EXPECT_EQ(FormatSaveTime(c.time, c.language), c.text);
    EXPECT_EQ(SaveStamp(march), "20050326T110517");
    // ParseSaveStamp undoes SaveStamp, and text that is not a stamp gives not-a-date-time rather
    // than an error.
    EXPECT_EQ(ParseSaveStamp("20050326T110517"), march);
    EXPECT_TRUE(ParseSaveStamp("garbage").is_not_a_date_time());
    // A stamp of the current local time is always 15 characters, the same as the stamps above.
    EXPECT_EQ(SaveStamp(LocalSaveTime()).size(), 15u);
}

namespace {
// Two distinct types, so Resolve's type check can be exercised.
struct TItem {
    int value = 0;
};
struct TQuest {
    int value = 0;
};
}  // namespace

TEST(SaveReferences, ResolvePointersThenCallbacksCheckingTypes) {
    CDVLoadSave save;
    TItem item{7};
    TQuest quest{9};
    // Register maps an identity to an object together with that object's type.
    save.Register(0x10u, &item);
    save.Register(0x20u, &quest);
    TItem* first = nullptr;
    TItem* missing = &item;
    TQuest* none = &quest;
    std::vector<std::string> order;
    // The callback is queued before the pointers, yet it sees first already set, so Resolve fills
    // every pointer before running any callback.
    save.DeferCallback<TItem>(0x10u, [&](TItem* found) {
        order.push_back("callback");
        EXPECT_EQ(found, &item);
        EXPECT_EQ(first, &item);  // pointers are set before any callback
    });
    save.DeferPointer(0x10u, &first);
    // An identity that was never registered, and identity 0, both set the target to null.
    save.DeferPointer(0x30u, &missing);
    save.DeferPointer(0u, &none);
    save.Resolve();
    EXPECT_EQ(first, &item);
    EXPECT_EQ(missing, nullptr);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(order, std::vector<std::string>{"callback"});

    // An identity used as another type is a damaged save.
    TQuest* wrong = nullptr;
    // Identity 0x10 is registered again as a TItem and then requested as a TQuest, which Resolve
    // refuses.
    save.Register(0x10u, &item);
    save.DeferPointer(0x10u, &wrong);
    EXPECT_THROW(save.Resolve(), CRuntimeError);
}

TEST(SaveReferences, WriterNumbersObjectsInOrderOfUse) {
    CDVLoadSave save;
    int a = 0, b = 0;
    // Null is always 0; other addresses are numbered from 1 in the order they are first seen, and
    // asking again returns the same number.
    EXPECT_EQ(save.IdOf(nullptr), 0u);
    EXPECT_EQ(save.IdOf(&b), 1u);
    EXPECT_EQ(save.IdOf(&a), 2u);
    EXPECT_EQ(save.IdOf(&b), 1u);

    // Many objects, close together: each keeps its number as the table grows,
    // and a new text numbers from 1 again.
    std::vector<int> many(3000);
    // 3000 adjacent ints get 3 to 3002; the reverse pass checks that the numbers survive the table
    // growing.
    for (std::size_t i = 0; i < many.size(); ++i) ASSERT_EQ(save.IdOf(&many[i]), i + 3);
    for (std::size_t i = many.size(); i-- > 0;) ASSERT_EQ(save.IdOf(&many[i]), i + 3);
    EXPECT_EQ(save.IdOf(&a), 2u);
    // BeginText forgets the old numbering, so the next object seen is 1 again.
    save.BeginText();
    EXPECT_EQ(save.IdOf(&many[7]), 1u);
    EXPECT_EQ(save.IdOf(&b), 2u);
}

TEST(SaveReadContext, LookupsConvertOrLeaveTheTarget) {
    prop_map props;
    props["i"] = int32_t(-7);
    props["f"] = 2.75f;
    props["d"] = 1.5;
    props["s"] = "42";
    props["p"] = static_cast<void*>(nullptr);
    // Each lookup returns true only when the key exists and can be converted, and it leaves the
    // target untouched otherwise.
    const CSaveReadContext read(props);
    int32_t i = 5;
    float f = 0.0f;
    double d = 0.0;
    bool b = false;
    std::string s = "keep";
    EXPECT_TRUE(read.Int("i", i));
    EXPECT_EQ(i, -7);
    // The float 2.75 is read as the int 2, and the string "42" is parsed as a number.
    EXPECT_TRUE(read.Int("f", i));
    EXPECT_EQ(i, 2);
    EXPECT_TRUE(read.Int("s", i));
    EXPECT_EQ(i, 42);
    EXPECT_FALSE(read.Int("missing", i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(read.Float("d", f));
    EXPECT_FLOAT_EQ(f, 1.5f);
    EXPECT_TRUE(read.Double("s", d));
    EXPECT_DOUBLE_EQ(d, 42.0);
    // The nonzero int -7 reads as true.
    EXPECT_TRUE(read.Bool("i", b));
    EXPECT_TRUE(b);
    // Text does not turn a number into a string; it returns false and keeps "keep".
    EXPECT_FALSE(read.Text("i", s));
    EXPECT_EQ(s, "keep");
    EXPECT_TRUE(read.Text("s", s));
    EXPECT_EQ(s, "42");
    int32_t set = 0;
    // Set calls the setter only for a key that exists, so set stays -7 after the missing key.
    EXPECT_TRUE(read.Set<int32_t>("i", [&](int32_t v) { set = v; }));
    EXPECT_FALSE(read.Set<int32_t>("missing", [&](int32_t) { set = 99; }));
    EXPECT_EQ(set, -7);
}
