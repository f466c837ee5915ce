/*
 * Builds random save trees and compares two trees field by field for the round-trip test. CGen
 * draws every value from the caller's std::mt19937 and fills each record list of TSaveRoot with up
 * to two entries. Some of the time it picks from fixed lists of tricky names, reals and integers.
 * CCompare walks both trees in the same fixed order, and the && chains stop at the first mismatch,
 * whose path it keeps in where. TestSaveClass and TestSaveClasses supply the single class name the
 * tests use, and SameSaveValue compares variants by kind and exact bits.
 */
#include "SaveTreeGen.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

class CGen {
public:
    // Keeps a reference, so every draw advances the caller's generator, which must outlive this
    // object.
    explicit CGen(std::mt19937& random) : random(random) {}

    // Count(most) is uniform over 0 to most inclusive; Int covers both bounds.
    int Count(int most) { return Int(0, most); }
    int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // One name in three comes from this list. It mixes names that must be quoted (blanks,
    // keywords, the class name, number-like text, escapes, the empty name) with names that stay
    // bare.
    std::string Name() {
        static const char* const fixed[] = {
            "a",        "hp",          "x_1",       "-",     "-a",  "-5",          "5a",
            "1e5",      "has blank",   "dot.ted",   "",      "int", "string",      "CTestClass",
            "quote\"d", "back\\slash", "\xe9t\xe9", "%zone", "#1f", "tab\tline\n",
        };
        if (Int(0, 2) == 0) return fixed[Int(0, std::size(fixed) - 1)];
        static const char letters[] = "abcXYZ_-019";
        std::string name;
        // Gives 1 to 8 characters. "sizeof letters - 2" leaves out the terminating NUL, so the
        // 12-byte array yields indices 0 to 10.
        for (int i = Int(1, 8); i > 0; --i) name += letters[Int(0, sizeof letters - 2)];
        return name;
    }

    std::string Text() {
        std::string text;
        // Gives up to 12 bytes from 1 to 255. A zero byte would end the stored C string early, as
        // the "left\\0right" parse shows.
        for (int i = Count(12); i > 0; --i) text += static_cast<char>(Int(1, 255));
        return text;
    }

    // One real in three comes from this list, which holds both signed NaNs, both infinities,
    // signed zeros and the extremes.
    double Real() {
        static const double fixed[] = {
            0.0,
            -0.0,
            1.0,
            -1.0,
            0.1,
            1e300,
            -1e-300,
            5e-324,
            std::numeric_limits<double>::max(),
            std::numeric_limits<double>::quiet_NaN(),
            -std::numeric_limits<double>::quiet_NaN(),
            std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(),
            123456789.0,
        };
        if (Int(0, 2) == 0) return fixed[Int(0, std::size(fixed) - 1)];
        // Two 32-bit draws form the high and low halves. A pattern that turns out to be NaN
        // becomes 0.5, so the only NaNs come from the fixed list.
        std::uint64_t bits = (std::uint64_t(random()) << 32) | random();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return std::isnan(value) ? 0.5 : value;
    }

    // The four kinds are equally likely: int (half of them edge values), real, string and
    // reference (half of them zero). No null, bool or float variants are drawn.
    CVariant Value() {
        CVariant value;
        switch (Int(0, 3)) {
        case 0: {
            static const std::int32_t fixed[] = {
                0, -1, 9, 10, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
            value = Int(0, 1) ? fixed[Int(0, std::size(fixed) - 1)] : std::int32_t(random());
            break;
        }
        case 1: value = Real(); break;
        case 2: value = Text(); break;
        default: value = SaveRef(Int(0, 1) ? random() : 0u); break;
        }
        return value;
    }

    prop_map Props() {
        prop_map props;
        for (int i = Count(5); i > 0; --i) props.emplace(Name(), Value());
        return props;
    }

    std::vector<prop_map> PropList() {
        // A list of 0 to 2 property maps, each filled with its own Props() draws.
        std::vector<prop_map> list(Count(2));
        for (prop_map& props : list) props = Props();
        return list;
    }

    // The basic type is drawn from 0 to 6, and only Class gets a class type. The array size is
    // drawn from -1 to 3. Only types for which IsArray holds may be braced; three in four of those
    // get 0 to 4 elements, and all other variables get one value.
    TSaveVariables Script() {
        TSaveVariables variables(Count(4));
        for (TSaveVariable& variable : variables) {
            variable.type.basic = static_cast<TSaveType::EBasic>(Int(0, 6));
            if (variable.type.basic == TSaveType::Class) variable.type.classType = TestSaveClass();
            variable.type.arraySize = Int(-1, 3);
            variable.name = Name();
            variable.braced = variable.type.IsArray() && Int(0, 3) > 0;
            if (variable.braced) {
                variable.elements.resize(Count(4));
                // Element values ignore the declared type, so a float[3] may hold strings or
                // references, as the parser allows.
                for (CVariant& element : variable.elements) element = Value();
            } else {
                variable.value = Value();
            }
        }
        return variables;
    }

    // An active record: a name, a random id and a property map.
    TSaveActive Active() { return {Name(), std::uint32_t(random()), Props()}; }

    TSaveInventory Inventory() {
        // Items start empty and are then resized to 0 to 2, each with its own name, id,
        // properties, perks and script.
        TSaveInventory inventory{std::uint32_t(random()), Props(), {}};
        inventory.items.resize(Count(2));
        for (TSaveItem& item : inventory.items) item = {Name(), std::uint32_t(random()), Props(), Props(), Script()};
        return inventory;
    }

    // Draws happen in field order. The fixed test seeds give the same trees only while this order
    // and the number of draws stay the same.
    TSaveRoot Root() {
        TSaveRoot root;
        root.props = Props();
        root.script = Script();
        root.inventories.resize(Count(2));
        for (TSaveInventory& inventory : root.inventories) inventory = Inventory();
        root.characters.resize(Count(2));
        for (TSaveCharacter& ch : root.characters) {
            ch.name = Name();
            ch.props = Props();
            ch.randomAnims = PropList();
            ch.perks = Props();
            ch.tempPerks = PropList();
            ch.abilities = PropList();
            ch.script = Script();
            ch.inventory = Inventory();
        }
        root.locations.resize(Count(2));
        for (TSaveLocation& location : root.locations) {
            location.name = Name();
            location.soundChannels = PropList();
            location.script = Script();
            location.zones.resize(Count(2));
            for (TSaveZone& zone : location.zones) {
                zone.name = Name();
                zone.script = Script();
                zone.actives.resize(Count(2));
                for (TSaveActive& active : zone.actives) active = Active();
                zone.itemStates = PropList();
            }
        }
        root.map.props = Props();
        root.map.script = Script();
        root.map.actionAreas.resize(Count(2));
        for (TSaveActionArea& area : root.map.actionAreas) area = {Active(), Script()};
        root.convs.resize(Count(2));
        for (TSaveConv& conv : root.convs) {
            conv.id = std::uint32_t(random());
            conv.props = Props();
            conv.nodes.resize(Count(2));
            for (TSaveConvNode& node : conv.nodes) node = {Props(), PropList()};
            conv.vars = Props();
            conv.script = Script();
        }
        root.quests.resize(Count(2));
        for (TSaveQuest& quest : root.quests) quest = {std::uint32_t(random()), Props()};
        root.scenario.resize(Count(2));
        for (TSaveAction& action : root.scenario) action = {Props(), Props()};
        return root;
    }

private:
    std::mt19937& random;
};

// Collects the first difference on the way down.
class CCompare {
public:
    // Path of the first mismatch; it stays empty when the trees are the same.
    std::string where;

    bool Value(const CVariant& a, const CVariant& b, const std::string& at) { return Check(SameSaveValue(a, b), at); }

    // Sizes must match first. Entries are then compared pairwise by position, key and then value,
    // with the value path written as at.key.
    bool Props(const prop_map& a, const prop_map& b, const std::string& at) {
        if (!Check(a.size() == b.size(), at + " size")) return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            if (!Check(i->first == j->first, at + " key " + i->first) ||
                !Value(i->second, j->second, at + "." + i->first))
                return false;
        }
        return true;
    }

    // Checks the counts first, then calls same for each pair, with the path extended by the index,
    // as in "zones[1]".
    template <class T, class F>
    bool List(const std::vector<T>& a, const std::vector<T>& b, const std::string& at, F same) {
        if (!Check(a.size() == b.size(), at + " count")) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!same(a[i], b[i], at + "[" + std::to_string(i) + "]")) return false;
        }
        return true;
    }

    bool PropList(const std::vector<prop_map>& a, const std::vector<prop_map>& b, const std::string& at) {
        return List(a, b, at,
                    [&](const prop_map& x, const prop_map& y, const std::string& w) { return Props(x, y, w); });
    }

    // Compares the type fields, name and braced flag first. Then both the single value and the
    // elements are compared, whatever braced says.
    bool Script(const TSaveVariables& a, const TSaveVariables& b, const std::string& at) {
        return List(a, b, at, [&](const TSaveVariable& x, const TSaveVariable& y, const std::string& w) {
            return Check(x.type.basic == y.type.basic && x.type.classType == y.type.classType &&
                             x.type.arraySize == y.type.arraySize && x.name == y.name && x.braced == y.braced,
                         w + " " + x.name) &&
                   Value(x.value, y.value, w + " value") &&
                   List(x.elements, y.elements, w + " elements",
                        [&](const CVariant& p, const CVariant& q, const std::string& v) { return Value(p, q, v); });
        });
    }

    bool Active(const TSaveActive& a, const TSaveActive& b, const std::string& at) {
        return Check(a.name == b.name && a.id == b.id, at) && Props(a.props, b.props, at);
    }

    bool Inventory(const TSaveInventory& a, const TSaveInventory& b, const std::string& at) {
        return Check(a.id == b.id, at + " id") && Props(a.props, b.props, at) &&
               List(a.items, b.items, at + " items", [&](const TSaveItem& x, const TSaveItem& y, const std::string& w) {
                   return Check(x.templateName == y.templateName && x.id == y.id, w) && Props(x.props, y.props, w) &&
                          Props(x.perks, y.perks, w + " perks") && Script(x.script, y.script, w + " script");
               });
    }

    // Compares the root fields in a fixed order, from root properties through scenario. Paths
    // nest, as in "locations[1] zones[0] actives[2]".
    bool Root(const TSaveRoot& a, const TSaveRoot& b) {
        using C = const std::string&;
        return Props(a.props, b.props, "root") && Script(a.script, b.script, "script") &&
               List(a.inventories, b.inventories, "inventories",
                    [&](const TSaveInventory& x, const TSaveInventory& y, C w) { return Inventory(x, y, w); }) &&
               List(a.characters, b.characters, "characters",
                    [&](const TSaveCharacter& x, const TSaveCharacter& y, C w) {
                        return Check(x.name == y.name, w) && Props(x.props, y.props, w) &&
                               PropList(x.randomAnims, y.randomAnims, w + " anims") &&
                               Props(x.perks, y.perks, w + " perks") &&
                               PropList(x.tempPerks, y.tempPerks, w + " temp") &&
                               PropList(x.abilities, y.abilities, w + " abilities") &&
                               Script(x.script, y.script, w + " script") && Inventory(x.inventory, y.inventory, w);
                    }) &&
               List(a.locations, b.locations, "locations",
                    [&](const TSaveLocation& x, const TSaveLocation& y, C w) {
                        return Check(x.name == y.name, w) && PropList(x.soundChannels, y.soundChannels, w + " sound") &&
                               Script(x.script, y.script, w + " script") &&
                               List(x.zones, y.zones, w + " zones", [&](const TSaveZone& p, const TSaveZone& q, C v) {
                                   return Check(p.name == q.name, v) && Script(p.script, q.script, v) &&
                                          List(p.actives, q.actives, v + " actives",
                                               [&](const TSaveActive& r, const TSaveActive& s, C u) {
                                                   return Active(r, s, u);
                                               }) &&
                                          PropList(p.itemStates, q.itemStates, v + " items");
                               });
                    }) &&
               Props(a.map.props, b.map.props, "map") && Script(a.map.script, b.map.script, "map script") &&
               List(a.map.actionAreas, b.map.actionAreas, "areas",
                    [&](const TSaveActionArea& x, const TSaveActionArea& y, C w) {
                        return Active(x.active, y.active, w) && Script(x.script, y.script, w);
                    }) &&
               List(a.convs, b.convs, "convs",
                    [&](const TSaveConv& x, const TSaveConv& y, C w) {
                        return Check(x.id == y.id, w) && Props(x.props, y.props, w) &&
                               List(x.nodes, y.nodes, w + " nodes",
                                    [&](const TSaveConvNode& p, const TSaveConvNode& q, C v) {
                                        return Props(p.props, q.props, v) && PropList(p.transitions, q.transitions, v);
                                    }) &&
                               Props(x.vars, y.vars, w + " vars") && Script(x.script, y.script, w + " script");
                    }) &&
               List(a.quests, b.quests, "quests",
                    [&](const TSaveQuest& x, const TSaveQuest& y, C w) {
                        return Check(x.id == y.id, w) && Props(x.props, y.props, w);
                    }) &&
               List(a.scenario, b.scenario, "scenario", [&](const TSaveAction& x, const TSaveAction& y, C w) {
                   return Props(x.props, y.props, w) && Props(x.state, y.state, w + " state");
               });
    }

private:
    // Records only the first failing path. A later failure from another branch cannot overwrite
    // it.
    bool Check(bool same, const std::string& at) {
        if (!same && where.empty()) where = at;
        return same;
    }
};

}  // namespace

// GetClassType returns the type for CTestClass, registering the name if it is not yet there, as
// the CNamedLater test shows.
ombric::TypePtr TestSaveClass() { return ombric::CTypes::GetClassType("CTestClass"); }

TSaveClassLookup TestSaveClasses() {
    // Every name other than "CTestClass" maps to nullptr.
    return [](const std::string& name) { return name == "CTestClass" ? TestSaveClass() : nullptr; };
}

// Each call draws a new tree and advances the caller's generator.
TSaveRoot GenerateSaveTree(std::mt19937& random) { return CGen(random).Root(); }

// Variants of different kinds always differ. Floats and doubles are compared by bytes, so 0.0 and
// -0.0 differ. Two NaNs match only if their signs match, whatever their other bits. Strings are
// compared by content and pointers by address. An unlisted kind compares unequal.
bool SameSaveValue(const CVariant& a, const CVariant& b) {
    if (a.vt != b.vt) return false;
    switch (a.vt) {
    case CVariant::vtNull: return true;
    case CVariant::vtBool: return a.boolVal == b.boolVal;
    case CVariant::vtInt: return a.intVal == b.intVal;
    case CVariant::vtFloat: return std::memcmp(&a.floatVal, &b.floatVal, sizeof(float)) == 0;
    case CVariant::vtDouble:
        if (std::isnan(a.doubleVal) || std::isnan(b.doubleVal))
            return std::isnan(a.doubleVal) && std::isnan(b.doubleVal) &&
                   std::signbit(a.doubleVal) == std::signbit(b.doubleVal);
        return std::memcmp(&a.doubleVal, &b.doubleVal, sizeof(double)) == 0;
    case CVariant::vtString: return std::strcmp(a.stringVal, b.stringVal) == 0;
    case CVariant::vtPointer: return a.ptrVal == b.ptrVal;
    }
    return false;
}

// where is always overwritten: with the first differing path, or with empty text when the trees
// match.
bool SameSaveTree(const TSaveRoot& a, const TSaveRoot& b, std::string& where) {
    CCompare compare;
    const bool same = compare.Root(a, b);
    where = compare.where;
    return same;
}
