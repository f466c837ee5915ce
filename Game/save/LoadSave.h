#pragma once

#include <boost/date_time/posix_time/ptime.hpp>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "Game/save/SavePrinter.h"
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
// The same, read back and compared before it is handed out (what Save writes).
std::string MakeCheckedSaveContainer(const TSaveContainer& container);
// A container's parts from the file's bytes. Sizes are checked against the
// bytes and kMaxSaveText before anything is allocated, and the data must
// inflate to exactly the declared size. With headerOnly the text is not read.
TSaveContainer ReadSaveContainer(const std::string& bytes, bool headerOnly = false);
// The bytes are written to a temporary file beside the path, flushed to disk
// and renamed over it; on any failure the old file stays and CRuntimeError
// says what failed.
void WriteFileAtomically(const std::string& path, const std::string& bytes);

// The ISO basic stamp of a time ("20050326T110517") and back (not-a-date-time
// for a stamp that does not read).
std::string SaveStamp(const boost::posix_time::ptime& time);
boost::posix_time::ptime ParseSaveStamp(const std::string& stamp);
// The current local time in whole seconds.
boost::posix_time::ptime LocalSaveTime();
// A save's date and time as the screens show it: "2005-Mar-26 11:05:17" with
// the month names of the language (3 German, 4 French, others English).
std::string FormatSaveTime(const boost::posix_time::ptime& time, int32_t language);

// One save, load or header read. The writer's side writes key lines and
// blocks at the current level; the reader's side keeps the id table and the
// pending references, which Resolve settles at the end of a load.
class CDVLoadSave {
public:
    CDVLoadSave();

    void SetName(const std::string& text) { name = text; }
    const std::string& GetName() const { return name; }
    void SetPath(const std::string& text) { path = text; }
    const std::string& GetPath() const { return path; }

    // The running game's record text.
    std::string WriteText();
    // Writes the running game to the file (binary container, or the text form).
    // An empty name throws CInternalError and writes nothing.
    void Save(const std::string& filePath, bool binary);
    // Reads the file and restores the running game from it.
    void Load(const std::string& filePath);
    // The stamp and name of a save file; throws when it cannot be opened or read.
    static TSaveHeader ReadHeader(const std::string& filePath);
    // The file's container; throws CInternalError "Cannot open savegame ..."
    // when it cannot be read.
    static TSaveContainer ReadFile(const std::string& filePath, bool headerOnly);

    // --- writer
    void BeginText();
    std::string EndText() { return out.str(); }
    void WriteIndent();
    // key, a blank, the value (already in its written form), a newline.
    void WriteKey(const std::string& key, const std::string& value);
    void WriteInt(const std::string& key, int32_t value) { WriteKey(key, std::to_string(value)); }
    void WriteBool(const std::string& key, bool value) { WriteKey(key, value ? "1" : "0"); }
    void WriteFloat(const std::string& key, float value) { WriteKey(key, FormatSaveFloat(value)); }
    void WriteDouble(const std::string& key, double value) { WriteKey(key, FormatSaveDouble(value)); }
    void WriteString(const std::string& key, const std::string& value) { WriteKey(key, FormatSaveString(value)); }
    void WriteRef(const std::string& key, const void* object) { WriteKey(key, FormatSaveRef(IdOf(object))); }
    // Every value of a property map, in key order (values without a tag left out).
    void WriteProps(const prop_map& props);
    // A block: the keyword and its heading ("" for none), then " {"; an own
    // line for the brace when braceOnOwnLine.
    void OpenBlock(const std::string& heading, bool braceOnOwnLine = false);
    void CloseBlock();
    // The identity of an object in this save: numbered from 1 in order of first use (0 for null).
    uint32_t IdOf(const void* object);
    int32_t Level() const { return level; }

    // --- reader: identities with their types
    // script: the object's script part, for references that take any script object.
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
                           false});
    }
    template <class T>
    void DeferCallback(uint32_t id, std::function<void(T*)> call) {
        pending.push_back({id, std::type_index(typeid(T)),
                           [call = std::move(call)](void* object) { call(static_cast<T*>(object)); }, true});
    }
    // A callback that takes the script object registered under the identity,
    // whatever its type; null when there is none or it is no script object.
    void DeferScriptObject(uint32_t id, std::function<void(ombric::CObjectInterface*)> call) {
        pending.push_back({id, std::type_index(typeid(ombric::CObjectInterface)),
                           [call = std::move(call)](void* object) {
                               call(static_cast<ombric::CObjectInterface*>(object));
                           },
                           true, true});
    }
    // Pointers first, then callbacks, each in order of deferral; an identity
    // registered with another type throws CRuntimeError; an unknown one gives null.
    void Resolve();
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
        bool anyScript = false;
    };
    std::string name;
    std::string path;
    std::ostringstream out;
    int32_t level = 0;
    std::map<const void*, uint32_t> writtenIds;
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

