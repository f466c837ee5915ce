#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "Game/save/SavePrinter.h"
#include "Game/save/SaveScanner.h"
#include "framework/Handle.h"
#include "libs/ombric/ObjectInterface.h"

// A saved game's header as the load and save screens list it.
struct TSaveHeader {
    boost::posix_time::ptime time;
    std::string name;
};

// The parts of a saved-game file: the binary container (magic, time stamp,
// name, compressed and plain sizes, zlib data) or the text form (two header
// lines, then the record text).
struct TSaveContainer {
    bool binary = true;
    std::string stamp;
    std::string name;
    std::string text;
};

// Magic of the binary container (bytes E3 7B CF 18).
constexpr uint32_t kSaveMagic = 0x18CF7BE3u;
// No save text, name or stamp is larger than this.
constexpr uint32_t kMaxSaveText = 256u * 1024u * 1024u;

// The bytes of a container; throws CRuntimeError when zlib cannot compress.
std::string MakeSaveContainer(const TSaveContainer& container);
// The bytes hold the container: its header fields, and data that inflates to
// exactly the text. Throws CRuntimeError when a field reaches past the end.
bool SaveContainerHolds(const std::string& bytes, const TSaveContainer& container);
// The bytes of a container, read back and compared before they are handed out (what Save writes).
std::string MakeCheckedSaveContainer(const TSaveContainer& container);
// A container's parts from the file's bytes. Sizes are checked against the
// bytes and kMaxSaveText before anything is allocated, and the data must
// inflate to exactly the declared size. With headerOnly the text is not read.
TSaveContainer ReadSaveContainer(const std::string& bytes, bool headerOnly = false);
// The bytes are written to a temporary file beside the path, flushed to disk
// and renamed over it; on any failure the old file stays and CRuntimeError
// says what failed.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

// Removes what killed saves left in the folder: the temporary files of
// WriteFileAtomically ("<name>.sav.XXXXXX", six letters or digits), nothing else.
void RemoveStaleSaveTemporaries(const std::string& folder);
// The paths of the ".sav" files in the folder, sorted, once its stale
// temporaries are removed; none when the folder is missing.
std::vector<std::string> ListSaveFiles(const std::string& folder);

// Overwrites every "#QNAN" (any case) with "00000", so that a not-a-number
// written as "1.#QNAN" reads back as 1.
void RepairSaveNaN(std::string& text);

// The ISO basic stamp of a time ("20050326T110517") and back (not-a-date-time
// for a stamp that does not read).
std::string SaveStamp(const boost::posix_time::ptime& time);
boost::posix_time::ptime ParseSaveStamp(const std::string& stamp);
// The current local time in whole seconds.
boost::posix_time::ptime LocalSaveTime();
// A save's date and time as the screens show it: "2005-Mar-26 11:05:17" with
// the month names of the language (3 German, 4 French, others English).
std::string FormatSaveTime(const boost::posix_time::ptime& time, int32_t language);

class CDVLoadSave;

// The key of a record line. A key written in the source is checked to be one
// plain name (nothing that scans as a number or a type word) when the program
// is compiled; any other key is checked when it is written. Whether a name is
// a script class is known only then.
class CSaveKey {
public:
    template <size_t N>
    consteval CSaveKey(const char (&literal)[N]) : text(literal, N - 1), plain(true) {
        if (!CSaveScanner::IsIdentifier(text)) throw "a key written in the source must scan as one name";
    }
    template <class T>
    requires(!std::is_array_v<std::remove_cvref_t<T>> && std::is_convertible_v<const T&, std::string_view>)
        CSaveKey(const T& key)
        : text(key) {}

    std::string_view text;
    bool plain = false;
};

// One save, load or header read. The writer's side writes key lines and
// blocks at the current level; the reader's side keeps the id table and the
// pending references, which Resolve settles at the end of a load.
class CDVLoadSave : public CHandleTarget {
public:
    CDVLoadSave();
    CDVLoadSave(const CDVLoadSave&) = delete;
    CDVLoadSave& operator=(const CDVLoadSave&) = delete;

    // Refers to it without owning it: null once it is gone (what a "saveGame"
    // message carries).
    THandle<CDVLoadSave> GetHandle() const { return THandle<CDVLoadSave>(const_cast<CDVLoadSave*>(this)); }

    void SetName(const std::string& text) { name = text; }
    const std::string& GetName() const { return name; }
    void SetPath(const std::string& text) { path = text; }
    const std::string& GetPath() const { return path; }

    // The running game's record text.
    std::string WriteText();
    // Writes the running game to the file (binary container, or the text form).
    // An empty name throws CInternalError and writes nothing. The first save
    // into a folder in a run removes the folder's stale temporaries.
    void Save(const std::string& filePath, bool binary);
    // Reads the file and restores the running game from it: Read, then Restore.
    void Load(const std::string& filePath);
    // Reads the file whole and parses its text; throws what is wrong with it.
    // The running game is not touched.
    void Read(const std::string& filePath);
    // Throws what restoring the running game from what Read parsed would
    // refuse; the game is not touched.
    void Check() const;
    // Restores the running game from what Read parsed, checked first: a
    // refusal leaves the game as it was, a failure further on part-restored
    // (the caller drops it).
    void Restore();
    // The stamp and name of a save file; throws when it cannot be opened or read.
    static TSaveHeader ReadHeader(const std::string& filePath);
    // The file's container; throws CInternalError "Cannot open savegame ..."
    // when it cannot be read.
    static TSaveContainer ReadFile(const std::string& filePath, bool headerOnly);

    // --- writer
    void BeginText();
    std::string EndText() const { return out.substr(0, used); }
    void WriteIndent();
    // key, a blank, the value (already in its written form), a newline.
    void WriteKey(CSaveKey key, std::string_view value);
    // Indentation, the text as it is, a newline.
    void WriteLine(std::string_view text);
    void WriteInt(CSaveKey key, int32_t value);
    void WriteBool(CSaveKey key, bool value) { WriteKey(key, value ? "1" : "0"); }
    void WriteFloat(CSaveKey key, float value);
    void WriteDouble(CSaveKey key, double value);
    void WriteString(CSaveKey key, std::string_view value);
    void WriteRef(CSaveKey key, const void* object);
    // A line in pieces: BeginLine writes the indentation, each Put its piece
    // as it is, as a name or in a value's written form (nothing for a value
    // without a tag), EndLine the newline; EndLineOpeningBlock ends it with
    // " {" as OpenBlock does.
    void BeginLine();
    void PutText(std::string_view text);
    void PutName(std::string_view name);
    void PutValue(const CVariant& value);
    void PutInt(int32_t value);
    void PutFloat(float value);
    // "#" and the identity in hexadecimal.
    void PutRef(uint32_t id);
    void EndLine();
    void EndLineOpeningBlock(bool braceOnOwnLine = false);
    // Every value of a property map, in key order (values without a tag left out).
    void WriteProps(const prop_map& props);
    // A block: the keyword and its heading ("" for none), then " {"; an own
    // line for the brace when braceOnOwnLine.
    void OpenBlock(std::string_view heading, bool braceOnOwnLine = false);
    // A block headed by its keyword and a name (written as a key is), or an
    // identity, or both: "%item SWORD #7 {".
    void OpenNamedBlock(std::string_view keyword, std::string_view name, bool braceOnOwnLine = false);
    void OpenNamedBlock(std::string_view keyword, std::string_view name, uint32_t id);
    void OpenIdBlock(std::string_view keyword, uint32_t id);
    void CloseBlock();
    // The identity of an object in this save: numbered from 1 in order of first use (0 for null).
    uint32_t IdOf(const void* object);
    int32_t Level() const { return level; }

    // --- reader: identities with their types (and the script object, for a
    // script-visible type)
    void Register(uint32_t id, void* object, std::type_index type, ombric::CObjectInterface* script = nullptr);
    template <class T>
    void Register(uint32_t id, T* object) {
        ombric::CObjectInterface* script = nullptr;
        if constexpr (std::is_base_of_v<ombric::CObjectInterface, T>) script = object;
        Register(id, object, std::type_index(typeid(T)), script);
    }
    template <class T>
    void DeferPointer(uint32_t id, T** where) {
        pending.push_back({id, std::type_index(typeid(T)), [where](void* object) { *where = static_cast<T*>(object); },
                           false, false});
    }
    template <class T>
    void DeferCallback(uint32_t id, std::function<void(T*)> call) {
        pending.push_back({id, std::type_index(typeid(T)),
                           [call = std::move(call)](void* object) { call(static_cast<T*>(object)); }, true, false});
    }
    // A script value's object, whatever type it was registered with: the call
    // gets its script object, or null when the identity is unknown or names
    // no script object. Settled with the pointers.
    void DeferScriptObject(uint32_t id, std::function<void(ombric::CObjectInterface*)> call) {
        pending.push_back(
            {id, std::type_index(typeid(ombric::CObjectInterface)),
             [call = std::move(call)](void* object) { call(static_cast<ombric::CObjectInterface*>(object)); }, false,
             true});
    }
    // Pointers (and script objects) first, then callbacks, each in order of deferral; an identity
    // registered with another type throws CRuntimeError; an unknown one gives null. An identity
    // registered twice gives the object registered first.
    void Resolve();
    // What Resolve refuses, without handing out anything.
    void CheckReferences();
    void ClearReferences();

    // Time stamp of the save (set to the current local time on construction).
    boost::posix_time::ptime time;
    // The header stamp of the file being loaded ("" for the text form).
    std::string loadedStamp;

private:
    struct TEntry {
        uint32_t id;
        void* object;
        std::type_index type;
        ombric::CObjectInterface* script;
    };
    struct TPending {
        uint32_t id;
        std::type_index type;
        std::function<void(void*)> apply;
        bool callback;
        bool script;
    };
    // The text is out's first used bytes; the rest is room to write in.
    char* Room(size_t bytes) {
        if (out.size() - used < bytes) Grow(bytes);
        return out.data() + used;
    }
    void Grow(size_t bytes);
    void SortIds();
    // The object of a pending reference; throws when its identity has another type.
    void* Find(const TPending& reference) const;
    void Done(char* end) { used = static_cast<size_t>(end - out.data()); }
    // Indentation writes this much beyond its tabs.
    static constexpr size_t kIndentRoom = 16;
    char* Indent(char* at) const;
    // Indentation, the key and a blank, with room for the value and the line's end behind it.
    char* KeyHead(CSaveKey key, size_t valueRoom);
    // The line's end at the end of its value.
    void EndLine(char* at);

    std::string name;
    std::string path;
    std::unique_ptr<TSaveRoot> parsed;
    std::string out;
    size_t used = 0;
    CSaveNameWriter names;
    int32_t level = 0;
    // The identities given out: open addressing on the address, at most half full.
    std::vector<std::pair<const void*, uint32_t>> writtenIds;
    uint32_t idCount = 0;
    std::vector<TEntry> ids;
    std::vector<TPending> pending;
};

// Typed lookups in a record's property map. A missing key leaves the target
// as it was and answers false; numbers convert by the variant's rules (text
// through atoi and atof). A text lookup of a value that is no text leaves the
// target too.
class CSaveReadContext {
public:
    explicit CSaveReadContext(const prop_map& props) : props(props) {}
    bool Text(const std::string& key, std::string& target) const;
    bool Int(const std::string& key, int32_t& target) const;
    bool Bool(const std::string& key, bool& target) const;
    bool Float(const std::string& key, float& target) const;
    bool Double(const std::string& key, double& target) const;
    // The converted value handed to a setter; the setter is not called when the key is missing.
    template <class V, class F>
    bool Set(const std::string& key, F&& setter) const {
        V value{};
        if (!Lookup(key, value)) return false;
        setter(value);
        return true;
    }
    const prop_map& Props() const { return props; }

private:
    bool Lookup(const std::string& key, std::string& value) const { return Text(key, value); }
    bool Lookup(const std::string& key, int32_t& value) const { return Int(key, value); }
    bool Lookup(const std::string& key, bool& value) const { return Bool(key, value); }
    bool Lookup(const std::string& key, float& value) const { return Float(key, value); }
    bool Lookup(const std::string& key, double& value) const { return Double(key, value); }
    const prop_map& props;
};
