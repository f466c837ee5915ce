/*
 * Tests how CDirLoader indexes and reads group files. A group file packs entries behind a 20-byte
 * header, optional user data and a directory of name, NUL, 4-byte offset and 4-byte length
 * records. The tests build such files with MakeGroupFile and PutLE32 in a FileTree fixture and
 * construct a CDirLoader. They then find entries by handle and read them through
 * LoadFileIntoMemory, MapFileIntoMemory and GetFileLength. Each test checks the bytes, the shared
 * gLoadedBytes counter and the log text. Damaged, cut, removed or too-large files must be refused
 * with a logged message while every other file keeps loading.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <thread>

#include "tests/support/FileTree.h"
#include "framework/DirLoader.h"

namespace {

using GroupFiles = FileTree;

// A header whose directory of `count` entries takes `directorySize` bytes.
std::string Header(uint32_t count, uint32_t directorySize, uint32_t userDataSize = 0) {
    // Starting from an empty group file keeps every other header field as MakeGroupFile writes it.
    // Only the little-endian fields at offsets 4, 8 and 16 are overwritten.
    std::string bytes = MakeGroupFile({});
    PutLE32(bytes, 4, count);
    PutLE32(bytes, 8, directorySize);
    PutLE32(bytes, 16, userDataSize);
    return bytes;
}

// Writes the bytes and extends the file with a hole to `size` bytes of zeros.
void WriteSparse(const std::string& name, const std::string& bytes, uint64_t size) {
    WriteFile(name, bytes);
    // Extending with resize_file gives a file of the full size without writing its zeros, so the
    // 64 MiB and 4 GiB cases stay cheap.
    std::filesystem::resize_file(name, size);
}

std::string Binary(size_t n, unsigned seed) {
    std::string s(n, '\0');
    // Since 131 is odd, every 256 consecutive bytes cover all byte values, NUL included. For seed
    // 1, byte 0 is 7 and byte 1 is 138.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7) & 0xFF);
    return s;
}

// Loads with or without the NUL and checks what the call promises.
std::string LoadChecked(Handle fh, bool addNul) {
    char* data = nullptr;
    int n = LoadFileIntoMemory(fh, &data, addNul);
    if (n < 0) {
        EXPECT_EQ(data, nullptr) << "a failed load leaves the buffer alone";
        return "<error>";
    }
    // With addNul the returned count includes the trailing NUL. A 10-byte file loaded that way
    // returns 11, and the text is the first 10 bytes.
    size_t length = static_cast<size_t>(n) - (addNul ? 1 : 0);
    if (addNul) {
        EXPECT_EQ(data[length], '\0');
    }
    std::string text(data, length);
    // The caller owns the loaded buffer and frees it with delete[].
    delete[] data;
    return text;
}

// Maps the file into `mapped`; a failed map must leave what it held.
std::string MapChecked(Handle fh, CMappedFile& mapped) {
    // The old contents are copied rather than kept as a pointer, so a failed map that released or
    // replaced the mapping is caught.
    const std::string before(mapped.Data(), mapped.Size());
    const int n = MapFileIntoMemory(fh, mapped);
    if (n < 0) {
        EXPECT_EQ(std::string(mapped.Data(), mapped.Size()), before) << "a failed map leaves the mapping alone";
        return "<error>";
    }
    EXPECT_EQ(static_cast<uint32_t>(n), mapped.Size());
    return std::string(mapped.Data(), mapped.Size());
}

}  // namespace

TEST_F(GroupFiles, EntriesAreIndexedUnderTheGroupFileAndLoadByteExact) {
    const std::string rock = Binary(3000, 1), readme = "read me\n", tune = Binary(77, 2);
    Put("Data/Textures.GRF",
        MakeGroupFile(
            {{"Walls\\Rock.dds", rock}, {"readme.txt", readme}, {"empty.txt", ""}, {"music\\sub\\tune.ogg", tune}},
            "USERDATA", 0xABCD));
    // A loose file at the same lowercased path as a group entry, used to check which of the two a
    // lookup returns.
    Put("Data/Textures/Walls/rock.dds", "the loose one");
    Put("config.cfg", "[engine]\nrecDirectory1=data\n");
    CDirLoader loader;

    // Only the .grf counts as a group file, though the config and loose files sit beside it.
    ASSERT_EQ(loader.groupFiles.size(), 1u);
    const TGroupFile& g = *loader.groupFiles[0];
    EXPECT_EQ(g.path, Root() + "/data/textures.grf");
    EXPECT_EQ(g.reserved, 0xABCDu);
    EXPECT_EQ(std::string(g.userData.begin(), g.userData.end()), "USERDATA");

    // FindTexture matches without the extension and ignores case. Both rock entries match, and the
    // group file's entry is the one returned.
    Handle fh = loader.FindTexture("walls\\rock");
    ASSERT_TRUE(fh.Valid());
    EXPECT_EQ(loader.Entry(fh).groupFile, &g) << "an entry of a group file comes before a loose file";
    EXPECT_EQ(loader.Entry(fh).path, Root() + "/data/textures/walls/rock.dds");
    EXPECT_EQ(loader.Entry(fh).directory, Root() + "/data/textures/walls");

    // Only a loose file is opened by its own path.
    EXPECT_EQ(LooseFilePath(fh), "");
    EXPECT_EQ(LooseFilePath(loader.FindFile("config.cfg")), Root() + "/config.cfg");
    // The loose rock is still indexed separately, and its path keeps its on-disk case.
    for (const TFileEntry& entry : loader.entries) {
        if (entry.name == "rock" && !entry.groupFile) {
            EXPECT_EQ(LooseFilePath(Handle{entry.index, &loader}), Root() + "/Data/Textures/Walls/rock.dds");
        }
    }
    EXPECT_EQ(LooseFilePath(Handle{}), "");

    // Each case below is read three times: twice by LoadChecked and once by mapping. The expected
    // total is therefore 3 × (3000 + 8 + 0 + 77) = 9255.
    gLoadedBytes = 0;
    struct Case {
        const char* name;
        std::string expected;
    };
    // Forward slashes, upper case and a trailing part of the path ("SUB\\tune.ogg" for
    // "music\\sub\\tune.ogg") all find their entry. The empty entry reads as an empty string.
    const Case cases[] = {{"walls/rock.dds", rock}, {"readme.txt", readme}, {"empty.txt", ""}, {"SUB\\tune.ogg", tune}};
    int32_t total = 0;
    for (const Case& c : cases) {
        Handle h = loader.FindFile(c.name);
        ASSERT_TRUE(h.Valid()) << c.name;
        EXPECT_EQ(GetFileLength(h), static_cast<int>(c.expected.size()));
        EXPECT_EQ(LoadChecked(h, false), c.expected) << c.name;
        EXPECT_EQ(LoadChecked(h, true), c.expected) << c.name;
        CMappedFile mapped;
        EXPECT_EQ(MapChecked(h, mapped), c.expected) << c.name << ": mapped from its offset in the group file";
        total += 3 * static_cast<int32_t>(c.expected.size());
    }
    EXPECT_EQ(gLoadedBytes.load(), total) << "the NUL is not counted";
    EXPECT_NE(LogText().find("dirLoader: using groupfile " + g.path + "...userdata: 8 bytes\nok\n"), std::string::npos)
        << LogText();
}

TEST_F(GroupFiles, DamagedGroupFilesAreSkippedWholeWithAClearError) {
    const std::string good = MakeGroupFile({{"a.txt", "alpha"}, {"b.txt", "beta"}}, "ud");
    // Header 20 + user data 2; the directory holds "a.txt\0" + 8 bytes, "b.txt\0" + 8 bytes.
    const size_t dir = 22, firstOffset = dir + 6, secondOffset = dir + 14 + 6, secondLength = secondOffset + 4;
    struct Case {
        const char* name;
        std::string bytes;
        const char* problem;
        uint64_t sparseSize = 0;  // the bytes, then zeros up to this size
    };
    // Copies the good file so each case damages exactly one field.
    auto patched = [&](size_t at, uint32_t v) {
        std::string b = good;
        PutLE32(b, at, v);
        return b;
    };
    // A directory size of 18 leaves 4 bytes after entry 0, which ends inside "b.txt". A size of 24
    // leaves its name, its NUL and its offset, but not its length. In the last two cases, header
    // plus directory exactly fill the sparse file, so the size checks pass and only the zeroed
    // entries are refused.
    const Case cases[] = {
        {"short header", good.substr(0, 12), "the header needs 20 bytes, the file has 12"},
        {"count", patched(4, 1000000), "1000000 entries cannot fit in a directory of 28 bytes"},
        {"directory size", patched(8, 1000), "the directory (1000 bytes) runs past the end of the file"},
        {"user data size", patched(16, 0xFFFFFFF0u), "the user data (4294967280 bytes) runs past the end of the file"},
        {"offset", patched(firstOffset, 5000), "entry 0 (a.txt) at 5000, 5 bytes, lies outside the file of 59 bytes"},
        {"length", patched(secondLength, 0x80000000u), "entry 1 (b.txt) at 55, 2147483648 bytes, lies outside"},
        {"cut data", good.substr(0, good.size() - 1), "entry 1 (b.txt) at 55, 4 bytes, lies outside the file of 58"},
        {"directory cut in a name", patched(8, 18), "entry 1 has no end of name inside the directory"},
        {"directory cut in a length", patched(8, 24), "entry 1 (b.txt) is cut short"},
        {"count beyond the entries", patched(4, 3), "entry 2 has no end of name inside the directory"},
        {"an empty name", MakeGroupFile({{"a.txt", "alpha"}, {"", "x"}, {"b.txt", "beta"}}),
         "entry 1 has an empty name"},
        // Names are joined to the group file's path: none may lead out of its folder.
        {"a name climbing out", MakeGroupFile({{"a.txt", "alpha"}, {"sub\\..\\..\\b.txt", "beta"}}),
         "entry 1 (sub\\..\\..\\b.txt) is named outside the group file's folder"},
        {"a name climbing within", MakeGroupFile({{"a/../b.txt", "beta"}}),
         "entry 0 (a/../b.txt) is named outside the group file's folder"},
        {"an absolute name", MakeGroupFile({{"a.txt", "alpha"}, {"/tmp/b.txt", "beta"}}),
         "entry 1 (/tmp/b.txt) is named outside the group file's folder"},
        {"an absolute Windows name", MakeGroupFile({{"\\b.txt", "beta"}}),
         "entry 0 (\\b.txt) is named outside the group file's folder"},
        // Zeros read as well-formed entries without names: the directory is
        // refused at its first entry, however large it claims to be.
        {"64 MiB of empty entries", Header(7000000, (64u << 20) - 20), "entry 0 has an empty name", 64u << 20},
        {"4 GiB of empty entries", Header(0xFFFFFFECu / 9, 0xFFFFFFECu), "entry 0 has an empty name", 1ull << 32},
    };
    for (const Case& c : cases) {
        TempDir dirTree;
        // Each case gets its own directory holding a damaged file, a good group file and a loose
        // file. The working directory is switched to it before the loader is built and restored at
        // the end of the case.
        std::filesystem::current_path(dirTree.path);
        // Taking the max keeps a case without sparseSize from being truncated.
        WriteSparse(dirTree / "bad.grf", c.bytes, std::max<uint64_t>(c.sparseSize, c.bytes.size()));
        WriteFile(dirTree / "good.grf", MakeGroupFile({{"c.txt", "gamma"}}));
        WriteFile(dirTree / "loose.txt", "loose");
        // Only the log written by this loader is searched, so an earlier case's message cannot
        // match.
        size_t logStart = LogText().size();
        CDirLoader loader;
        std::string log = LogText().substr(logStart);
        std::string key = dirTree.path.string() + "/bad.grf";
        EXPECT_NE(log.find("Trivial error: Corrupt groupfile " + key + ": " + c.problem), std::string::npos)
            << c.name << "\n"
            << log;
        // The damaged file is dropped whole: even a.txt, which some cases leave intact, is not
        // indexed. Only the good group file remains.
        EXPECT_FALSE(loader.FindFile("a.txt").Valid()) << c.name;
        EXPECT_FALSE(loader.FindFile("b.txt").Valid()) << c.name;
        ASSERT_EQ(loader.groupFiles.size(), 1u) << c.name;
        char* data = nullptr;
        EXPECT_EQ(LoadFileIntoMemory(loader.FindFile("c.txt"), &data, false), 5) << c.name;
        delete[] data;
        EXPECT_TRUE(loader.FindFile("loose.txt").Valid()) << c.name;
        std::filesystem::current_path(root.path);
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Set under AddressSanitizer or ThreadSanitizer, detected through GCC's macros or Clang's
// __has_feature.
#define DV_ALLOCATION_FAILS_HARD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define DV_ALLOCATION_FAILS_HARD 1
#endif
#endif

using GroupFilesDeathTest = GroupFiles;

// With too little memory for a group file's user data or for one of its
// files, the loader reports and goes on; nothing it allocates throws out of it.
TEST_F(GroupFilesDeathTest, AllocationFailuresAreReportedNotThrown) {
#ifdef DV_ALLOCATION_FAILS_HARD
    GTEST_SKIP() << "the sanitizer ends the program when an allocation fails";
#endif
    // The threadsafe style runs the death test in a freshly started child rather than a fork of
    // this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr uint32_t gib = 1u << 30;
    // Header of 20 bytes plus 1 GiB of user data, with the file sized so the user data fits in the
    // file but not in memory under the limit set below.
    WriteSparse(Put("huge.grf"), Header(0, 0, gib), 20ull + gib);
    std::string big = MakeGroupFile({{"big.bin", ""}});
    // With no user data, "big.bin" and its NUL take bytes 20 to 27 and the offset 28 to 31, so the
    // length is at 32. The file is then extended so the 1 GiB of data lies inside it.
    PutLE32(big, 32, gib);  // the entry's length, after "big.bin", its NUL and the offset
    WriteSparse(Put("big.grf"), big, big.size() + gib);
    // The child caps its address space at its current size from /proc/self/statm plus 256 MiB, so
    // neither 1 GiB read can succeed. It exits 0 only if the loader kept exactly one group file.
    // Its stderr must report both refusals.
    EXPECT_EXIT(
        {
            std::ifstream statm("/proc/self/statm");
            size_t pages = 0;
            statm >> pages;
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            limit.rlim_cur = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + (256u << 20);
            setrlimit(RLIMIT_AS, &limit);

            CDirLoader loader;
            char* data = nullptr;
            const int loaded = LoadFileIntoMemory(loader.FindFile("big.bin"), &data, false);
            const std::string log = LogText();
            const bool skipped = log.find("Corrupt groupfile " + Root() +
                                          "/huge.grf: there is not enough memory to read it") != std::string::npos;
            const bool refused =
                loaded == -1 && log.find("not enough memory for file " + Root() + "/big/big.bin") != std::string::npos;
            std::cerr << "skipped=" << skipped << " refused=" << refused << std::endl;
            TempDir::ExitRemovingOwn(loader.groupFiles.size() == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "skipped=1 refused=1");
}

TEST_F(GroupFiles, UnreadableGroupFilesAndShortReads) {
    Put("shrink.txt", "0123456789");
    Put("pack.grf", MakeGroupFile({{"inner.txt", "inner data"}}));
    Put("held.txt", "held bytes");
    CDirLoader loader;

    // A missing group file is logged and skipped, not thrown.
    loader.AddGroupFile(Root() + "/none.grf");
    EXPECT_NE(LogText().find("Could not open groupfile " + Root() + "/none.grf"), std::string::npos);

    Handle loose = loader.FindFile("shrink.txt");
    EXPECT_EQ(GetFileLength(loose), 10);
    Handle inner = loader.FindFile("inner.txt");
    ASSERT_TRUE(inner.Valid());

    // Files cut short after they were measured or indexed.
    WriteFile(root / "shrink.txt", "01234");
    // pack.grf holds 20 header bytes plus "inner.txt", its NUL and 8 bytes, so its data starts at
    // 38. Cutting to 40 keeps 2 of its 10 bytes.
    WriteFile(root / "pack.grf", ReadFile(root / "pack.grf").substr(0, 40));
    // The length measured at 10 no longer matches the 5-byte file, so the load fails rather than
    // returning short data.
    EXPECT_EQ(LoadChecked(loose, true), "<error>");
    EXPECT_EQ(LoadChecked(inner, false), "<error>");
    CMappedFile mapped;
    // A successful map first, so the failed maps below must leave "held bytes" in place.
    ASSERT_EQ(MapChecked(loader.FindFile("held.txt"), mapped), "held bytes");
    EXPECT_EQ(MapChecked(loose, mapped), "<error>") << "never a mapping that faults past the file's end";
    EXPECT_EQ(MapChecked(inner, mapped), "<error>");
    EXPECT_NE(LogText().find("could not read file " + Root() + "/shrink.txt"), std::string::npos);
    EXPECT_NE(LogText().find("could not read file " + Root() + "/pack/inner.txt"), std::string::npos);

    // The handle still names the entry, but its group file can no longer be opened.
    std::filesystem::remove(root / "pack.grf");
    EXPECT_EQ(LoadChecked(inner, false), "<error>");
    EXPECT_NE(LogText().find("could not open grf file " + Root() + "/pack.grf"), std::string::npos);
}

TEST_F(GroupFiles, LengthsAreMeasuredOnceAndBadHandlesRefused) {
    Put("grow.txt", "abc");
    CDirLoader loader;
    Handle fh = loader.FindFile("grow.txt");
    // A length reads -1 until the first load measures it. Later loads keep the stored value even
    // after the file grows.
    EXPECT_EQ(loader.Entry(fh).length, -1);
    EXPECT_EQ(LoadChecked(fh, false), "abc");
    EXPECT_EQ(loader.Entry(fh).length, 3);
    WriteFile(root / "grow.txt", "abcdef");
    EXPECT_EQ(LoadChecked(fh, false), "abc") << "the length is not measured again";

    // The bad handles are an empty one, an index past the entries, a negative index and one with
    // no loader.
    for (Handle bad : {Handle{}, Handle{99, &loader}, Handle{-2, &loader}, Handle{0, nullptr}}) {
        EXPECT_EQ(LoadChecked(bad, false), "<error>");
        EXPECT_EQ(GetFileLength(bad), -1);
    }
    EXPECT_NE(LogText().find("Trivial error: LoadFileIntoMemory: invalid filehandle\n"), std::string::npos);

    Put("gone.txt", "x");
    // A lookup by absolute path also finds a loose file.
    Handle gone = loader.FindFile(Root() + "/gone.txt");
    std::filesystem::remove(root / "gone.txt");
    EXPECT_EQ(LoadChecked(gone, false), "<error>");
    EXPECT_NE(LogText().find("file not found: " + Root() + "/gone.txt"), std::string::npos);
}

TEST_F(GroupFiles, LoadedBytesCanBeReadFromAnotherThread) {
    Put("data.bin", Binary(1000, 3));
    CDirLoader loader;
    EXPECT_EQ(gLoadedBytes.load(), 0);
    Handle fh = loader.FindFile("data.bin");
    int32_t seen = 0;
    // Reads the counter while loads add to it, stopping once 50 loads of 1000 bytes have been
    // counted.
    std::thread bar([&] {
        while ((seen = gLoadedBytes.load()) < 50 * 1000) std::this_thread::yield();
    });
    for (int i = 0; i < 50; ++i) EXPECT_EQ(LoadChecked(fh, false).size(), 1000u);
    bar.join();
    // The count ends at exactly 50000, so each load adds its length once and no more.
    EXPECT_EQ(seen, 50 * 1000);
}
