#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Codes.h"
#include "platform/files/ospath.h"

class CDirLoader;
struct TGroupFile;

// A file found by the loader: the position of its entry; -1 when nothing was found.
struct Handle {
    int index = -1;
    CDirLoader* loader = nullptr;
    bool Valid() const { return index != -1; }
};

// One indexed file. The first four fields are lookup keys: the path in the
// game's code page, as its data names files (each part that has a form
// there), lower case (ASCII letters only), with "/" between the parts.
// realPath is the file as it is named on disk (the system's bytes, its own
// letter case), through which it is opened.
struct TFileEntry {
    std::string path;       // a file inside a group file: the group file's path without ".grf", "/", its stored path
    std::string directory;  // path up to its last separator
    std::string name;       // without directory and extension; a low-detail texture without its "lowN_"
    std::string extension;
    TGroupFile* groupFile = nullptr;
    uint32_t offset = 0;
    int32_t length = -1;  // -1: a loose file not measured yet
    uint8_t group = 0;    // extension group, 0 for none
    uint8_t level = 0;    // low-detail level 1 to 9, 0 for a normal file
    int32_t index = 0;
    std::string realPath;
};

struct TGroupFile {
    std::string path;  // lower case
    uint32_t reserved = 0;
    uint32_t userDataSize = 0;
    std::vector<char> userData;
    std::string realPath;
};

// The index of every data file under the search directories and inside group
// files (".grf"). Lookups ignore ASCII case; entries are never removed or
// moved, so a handle stays valid for the loader's life.
//
// Names looked up (Find, the preferred directories) are the game's text, as
// its data writes them; paths to scan or add (the directories "config.cfg"
// names among them) are the system's (see platform/files/ospath.h). A
// recursive scan follows no link out of the directory it began at.
class CDirLoader {
public:
    // Indexes the working directory and the directories its "config.cfg" names.
    CDirLoader();
    // The same for the folder (the system's path, relative to the working
    // directory or absolute), which it does not enter.
    explicit CDirLoader(const std::string& folder);
    virtual ~CDirLoader();

    CDirLoader(const CDirLoader&) = delete;
    CDirLoader& operator=(const CDirLoader&) = delete;

    // key: a TFindKey, what a candidate must match; mode: a TFindMode, how the
    // preferred directories are searched.
    Handle Find(const std::string& name, int key, int mode = kPreferredFirst);
    Handle FindFile(const std::string& name, int mode = kPreferredFirst) { return Find(name, kExactExtension, mode); }
    Handle FindTexture(const std::string& name, int mode = kPreferredFirst) { return Find(name, kAnyTexture, mode); }
    Handle FindSound(const std::string& name, int mode = kPreferredFirst) { return Find(name, kAnySound, mode); }

    // Indexes one file; -1 for a group file, whose contents are indexed instead.
    int AddFile(const std::string& path);
    void AddGroupFile(const std::string& path);
    void ScanDirectory(std::string path, bool recursive = false);
    void AddSearchDirectory(const std::string& path, bool recursive = false);
    void AddDirectory(std::string path, bool recursive = false);
    void RemoveDirectory(std::string path, bool recursive = false);
    void RebuildIndex();
    int GetFilesByExtension(std::vector<Handle>& out, std::string extension, bool clear);
    void AddPreferredDirectory(const std::string& path);
    void RemovePreferredDirectory(const std::string& path);
    void SetDetailLevel(uint8_t level) { detailLevel = level; }

    // The first unused name base + number + extension, base being directory "/" prefix.
    static std::string GetNextFreeFileName(const std::string& prefix, std::string extension, int digits,
                                           std::string directory);

    // The lookup key of a path on disk (see TFileEntry): each part in the
    // game's code page where it has a form there, else as it stands.
    static std::string KeyOfPath(const std::string& path);

    // The order of the index: a strict weak ordering (see DirLoader.cpp).
    static bool IndexLess(const TFileEntry* a, const TFileEntry* b);

    const TFileEntry& Entry(const Handle& fh) const { return entries[static_cast<size_t>(fh.index)]; }

    std::vector<TFileEntry> entries;
    bool sorted = true;
    std::vector<std::string> directories;     // keys of the scanned directories, in scan order
    std::vector<std::string> directoryPaths;  // the same directories as named on disk (the system's bytes)
    std::vector<TFileEntry*> index;
    std::vector<std::unique_ptr<TGroupFile>> groupFiles;
    struct Bucket {
        int first = 0;
        int end = 0;
    };
    Bucket buckets[256];
    std::vector<std::string> preferred;
    std::vector<std::vector<std::string>> groups;
    uint8_t detailLevel = 0;

private:
    // A relative path lies under the first scanned directory.
    std::string UnderFirstDirectory(const std::string& path) const;
    // A recursive scan: the directories it went into, and the real path of
    // the directory it began at, out of which no link leads it.
    struct TRecursiveScan {
        std::vector<dvfiles::FileId> visited;
        std::string bound;
    };
    void ScanDirectoryOnce(std::string path, bool recursive, TRecursiveScan* scan);
    void AddEntry(TFileEntry entry);
    uint8_t GroupOf(const std::string& extension) const;
    void WriteDuplicateReport();
};

// Bytes read by LoadFileIntoMemory since the loader was made (each program
// holding this code has its own); read by the loading bar from its thread.
extern std::atomic<int32_t> gLoadedBytes;

// The path on disk through which a found file may be opened directly: a
// loose file's own path; "" for a file inside a group file (read it with the
// functions below) or a handle of no file.
std::string LooseFilePath(Handle fh);
// The file's length in bytes, or -1.
int GetFileLength(Handle fh);
// Reads the whole file into a new char array; with addNul a NUL follows the
// data. Returns the length (one more with addNul) and sets out, or returns -1
// and leaves out alone.
int LoadFileIntoMemory(Handle fh, std::unique_ptr<char[]>& out, bool addNul);
// The same into an array that the caller frees with delete[].
int LoadFileIntoMemory(Handle fh, char** out, bool addNul);

// A found file's bytes mapped read-only into memory; unmapped when destroyed.
class CMappedFile {
public:
    CMappedFile() = default;
    ~CMappedFile();
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    const char* Data() const { return data; }
    uint32_t Size() const { return size; }
    void Unmap();

private:
    friend int MapFileIntoMemory(Handle fh, CMappedFile& out);
    void* base = nullptr;
    size_t mapped = 0;
    const char* data = "";
    uint32_t size = 0;
};

// LoadFileIntoMemory without the copy: the same checks, reports and count of
// loaded bytes. Returns the length and fills out (unmapping what it held), or
// returns -1 and leaves out alone.
int MapFileIntoMemory(Handle fh, CMappedFile& out);

// A found file open to be read in parts (a large file read through a small
// buffer): offsets count from the file's first byte, inside a group file too.
class CFileReader {
public:
    CFileReader() = default;
    ~CFileReader();
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    uint32_t Size() const { return size; }
    // Copies n bytes from offset into out (offset + n must not pass Size());
    // false, reported with the file's path, when the file holds fewer now.
    bool Read(uint32_t offset, void* out, uint32_t n) const;
    void Close();

private:
    friend int OpenFileForReading(Handle fh, CFileReader& out);
    std::FILE* file = nullptr;
    uint64_t start = 0;
    uint32_t size = 0;
    std::string path;
};

// LoadFileIntoMemory's checks, reports and count of loaded bytes (all of the
// file's, at once), without reading: returns the length and opens out
// (closing what it held), or returns -1 and leaves out alone.
int OpenFileForReading(Handle fh, CFileReader& out);

void SplitPath(const std::string& path, std::string& directory, std::string& name, std::string& extension);
// A path that begins with "/" (or "\").
bool IsAbsolutePath(const std::string& path);
bool EndsWith(const std::string& text, const std::string& suffix);
bool DirectoryExists(std::string path);
void LowerCasePath(std::string& path);
// Writes the value as decimal text under the section and key of an INI file.
void WriteIniInt(const char* section, const char* key, int value, const char* fileName);
