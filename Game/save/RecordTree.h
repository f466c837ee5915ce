#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Common/Proptree/Variant.h"
#include "Game/world/PropMap.h"
#include "framework/Exceptions.h"
#include "libs/ombric/Types.h"

// The record tree of a saved game: what the save text parses into and what the
// printer writes back. Lists keep file order; a key written twice in one block
// keeps its first value. Integers are int values, reals double values, texts
// string values and references pointer values whose payload is the saved
// identity (see SaveIdOf / SaveRef).

// A parse or scan error of a save text; line is -1 when none is known.
class CSaveParseError : public CExceptionBase {
public:
    CSaveParseError(const std::string& message, int line);
    CSaveParseError(const CSaveParseError& other);
    ~CSaveParseError() override;

    int Line() const { return line; }
    // A further text that stays empty.
    const std::string& Detail() const { return detail; }

private:
    int line;
    std::string detail;
};

// A reference value holding a saved identity, and the identity of one.
CVariant SaveRef(std::uint32_t id);
std::uint32_t SaveIdOf(const CVariant& value);

// The type of a script variable as written: a basic type or a class, and an
// array size (-1 for a scalar).
struct TSaveType {
    enum EBasic : std::int32_t { Void, Bool, Int, Float, Object, String, Class };
    EBasic basic = Int;
    ombric::TypePtr classType = nullptr;  // for Class
    std::int32_t arraySize = -1;

    bool IsArray() const { return arraySize >= 0; }
    // The written name: "int", a class name, "float[3]".
    std::string Name() const;
    // The script language's type (the array type of the element for an array);
    // null for a class type when the element cannot be formed.
    ombric::TypePtr ScriptType() const;
};

struct TSaveVariable {
    TSaveType type;
    std::string name;
    CVariant value;                  // scalar form
    bool braced = false;             // the "{ ... }" form
    std::vector<CVariant> elements;  // braced form
};

using TSaveVariables = std::vector<TSaveVariable>;

struct TSaveActive {
    std::string name;
    std::uint32_t id = 0;
    prop_map props;
};

struct TSaveZone {
    std::string name;
    TSaveVariables script;
    std::vector<TSaveActive> actives;
    std::vector<prop_map> itemStates;
};

struct TSaveLocation {
    std::string name;
    std::vector<prop_map> soundChannels;
    TSaveVariables script;
    std::vector<TSaveZone> zones;
};

struct TSaveActionArea {
    TSaveActive active;
    TSaveVariables script;
};

struct TSaveMap {
    prop_map props;
    TSaveVariables script;
    std::vector<TSaveActionArea> actionAreas;
};

struct TSaveItem {
    std::string templateName;
    std::uint32_t id = 0;
    prop_map props;
    prop_map perks;
    TSaveVariables script;
};

struct TSaveInventory {
    std::uint32_t id = 0;
    prop_map props;
    std::vector<TSaveItem> items;
};

struct TSaveCharacter {
    std::string name;
    prop_map props;
    std::vector<prop_map> randomAnims;
    prop_map perks;
    std::vector<prop_map> tempPerks;
    std::vector<prop_map> abilities;
    TSaveVariables script;
    TSaveInventory inventory;
};

struct TSaveConvNode {
    prop_map props;
    std::vector<prop_map> transitions;
};

struct TSaveConv {
    std::uint32_t id = 0;
    prop_map props;
    std::vector<TSaveConvNode> nodes;
    prop_map vars;
    TSaveVariables script;
};

struct TSaveQuest {
    std::uint32_t id = 0;
    prop_map props;
};

struct TSaveAction {
    prop_map props;
    prop_map state;
};

struct TSaveRoot {
    prop_map props;
    TSaveVariables script;
    std::vector<TSaveInventory> inventories;
    std::vector<TSaveCharacter> characters;
    std::vector<TSaveLocation> locations;
    TSaveMap map;
    std::vector<TSaveConv> convs;
    std::vector<TSaveQuest> quests;
    std::vector<TSaveAction> scenario;
};

// Answers whether a name is a class of the script language; such a name scans
// as a class type, never as a name.
using TSaveClassLookup = std::function<ombric::TypePtr(const std::string& name)>;
// The script language's registered classes.
ombric::TypePtr FindSaveClass(const std::string& name);

// Tells most names that name no registered class apart without a lookup: a
// sketch of the class names (two bits of each name's length and first,
// second, middle and last bytes), made again when the registry of types
// changes. A name it lets pass may still name no class.
class CSaveClassSketch {
public:
    bool MayBeClass(std::string_view name) {
        if (sketched != ombric::CTypes::Generation()) Sketch();
        const std::uint32_t shape = Shape(name);
        return shapes.test(shape % kBits) && shapes.test((shape >> 16) % kBits);
    }

private:
    static constexpr std::size_t kBits = 4096;
    static std::uint32_t Shape(std::string_view name) {
        if (name.empty()) return 0;
        const auto byte = [name](std::size_t i) {
            return static_cast<std::uint32_t>(static_cast<unsigned char>(name[i]));
        };
        std::uint32_t shape = static_cast<std::uint32_t>(name.size());
        for (const std::uint32_t b : {byte(0), byte(name.size() > 1), byte(name.size() / 2), byte(name.size() - 1)})
            shape = (shape ^ b) * 0x01000193u;
        return shape ^ shape >> 13;
    }
    void Sketch();

    std::bitset<kBits> shapes;
    // The registry's generation it was made at.
    std::uint64_t sketched = ~std::uint64_t{0};
};

struct TSaveParseOptions {
    TSaveClassLookup classes = FindSaveClass;
    // Nested parser states allowed.
    int stackLimit = 200;
};

// Scans and parses a whole save text (it ends at its end or at a zero byte).
// Throws CSaveParseError.
std::unique_ptr<TSaveRoot> ParseSaveText(std::string_view text, const TSaveParseOptions& options = {});
