#include "Game/save/SavePrinter.h"

#include <charconv>
#include <cmath>

#include "Game/save/SaveScanner.h"

namespace {

// A real with the given digits; with a point or an exponent so that it never
// reads back as an integer.
template <class T>
std::string FormatReal(T value, int digits) {
    if (std::isnan(value)) return std::signbit(value) ? "-1.#QNAN" : "1.#QNAN";
    if (std::isinf(value)) return value < 0 ? "-1.#INF" : "1.#INF";
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    std::string out(text, result.ptr);
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

class CPrinter {
public:
    CPrinter(std::string& out, const TSaveClassLookup& classes) : out(out), classes(classes) {}

    void Root(const TSaveRoot& root) {
        OpenOwnLine("%savegame");
        Properties(root.props);
        Script(root.script);
        for (const TSaveInventory& inventory : root.inventories) Inventory(inventory);
        for (const TSaveCharacter& character : root.characters) Character(character);
        for (const TSaveLocation& location : root.locations) Location(location);
        OpenOwnLine("%map");
        Properties(root.map.props);
        Script(root.map.script);
        for (const TSaveActionArea& area : root.map.actionAreas) {
            Open("%action-area");
            Active(area.active);
            Script(area.script);
            Close();
        }
        Close();
        for (const TSaveConv& conv : root.convs) Conv(conv);
        for (const TSaveQuest& quest : root.quests) {
            Open("%quest", FormatSaveRef(quest.id));
            Properties(quest.props);
            Close();
        }
        Open("%scenar");
        for (const TSaveAction& action : root.scenario) {
            Open("%action");
            Properties(action.props);
            Block("%action-state", action.state);
            Close();
        }
        Close();
        Close();
    }

private:
    void Indent() { out.append(static_cast<std::size_t>(level), '\t'); }

    // The keyword and what follows it on its line, each behind a blank.
    void Head(const char* keyword, const std::string& first, const std::string& second) {
        Indent();
        out += keyword;
        for (const std::string* part : {&first, &second}) {
            if (part->empty()) continue;
            out += ' ';
            out += *part;
        }
    }

    void Open(const char* keyword, const std::string& first = {}, const std::string& second = {}) {
        Head(keyword, first, second);
        out += " {\n";
        ++level;
    }

    void OpenOwnLine(const char* keyword, const std::string& first = {}) {
        Head(keyword, first, {});
        out += '\n';
        Indent();
        out += "{\n";
        ++level;
    }

    void Close() {
        if (level > 0) --level;
        Indent();
        out += "}\n";
    }

    std::string Name(const std::string& name) const { return FormatSaveName(name, classes); }

    void Properties(const prop_map& props) {
        for (const auto& [key, value] : props) {
            if (value.vt == CVariant::vtNull) continue;
            Indent();
            out += Name(key);
            out += ' ';
            out += FormatSaveValue(value);
            out += '\n';
        }
    }

    void Block(const char* keyword, const prop_map& props) {
        Open(keyword);
        Properties(props);
        Close();
    }

    void Script(const TSaveVariables& variables) {
        Open("%script");
        for (const TSaveVariable& variable : variables) {
            if (!variable.braced && variable.value.vt == CVariant::vtNull) continue;
            Indent();
            out += variable.type.Name();
            out += ' ';
            out += Name(variable.name);
            if (!variable.braced) {
                out += ' ';
                out += FormatSaveValue(variable.value);
                out += '\n';
                continue;
            }
            out += " {";
            if (variable.type.basic == TSaveType::String) {
                out += '\n';
                ++level;
                for (const CVariant& element : variable.elements) {
                    if (element.vt == CVariant::vtNull) continue;
                    Indent();
                    out += FormatSaveValue(element);
                    out += '\n';
                }
                Close();
                continue;
            }
            for (const CVariant& element : variable.elements) {
                if (element.vt == CVariant::vtNull) continue;
                out += ' ';
                out += FormatSaveValue(element);
            }
            out += " }\n";
        }
        Close();
    }

    void Inventory(const TSaveInventory& inventory) {
        Open("%inventory", FormatSaveRef(inventory.id));
        Properties(inventory.props);
        for (const TSaveItem& item : inventory.items) {
            Open("%item", Name(item.templateName), FormatSaveRef(item.id));
            Properties(item.props);
            Block("%perks", item.perks);
            Script(item.script);
            Close();
        }
        Close();
    }

    void Character(const TSaveCharacter& character) {
        Open("%character", Name(character.name));
        Properties(character.props);
        for (const prop_map& anim : character.randomAnims) Block("%random-anim", anim);
        Block("%perks", character.perks);
        Open("%temp-perks");
        for (const prop_map& perk : character.tempPerks) Block("%temp-perk", perk);
        Close();
        for (const prop_map& ability : character.abilities) Block("%ability", ability);
        Script(character.script);
        Inventory(character.inventory);
        Close();
    }

    void Location(const TSaveLocation& location) {
        OpenOwnLine("%location", Name(location.name));
        for (const prop_map& channel : location.soundChannels) Block("%sound-channel", channel);
        Script(location.script);
        for (const TSaveZone& zone : location.zones) {
            OpenOwnLine("%zone", Name(zone.name));
            Script(zone.script);
            for (const TSaveActive& active : zone.actives) Active(active);
            for (const prop_map& state : zone.itemStates) Block("%item-state", state);
            Close();
        }
        Close();
    }

    void Active(const TSaveActive& active) {
        Open("%active", Name(active.name), FormatSaveRef(active.id));
        Properties(active.props);
        Close();
    }

    void Conv(const TSaveConv& conv) {
        Open("%conv", FormatSaveRef(conv.id));
        Properties(conv.props);
        for (const TSaveConvNode& node : conv.nodes) {
            Open("%conv-node");
            Properties(node.props);
            for (const prop_map& transition : node.transitions) Block("%conv-tran", transition);
            Close();
        }
        Block("%conv-vars", conv.vars);
        Script(conv.script);
        Close();
    }

    std::string& out;
    const TSaveClassLookup& classes;
    int level = 0;
};

} // namespace

std::string FormatSaveFloat(float value) { return FormatReal(value, 9); }

std::string FormatSaveDouble(double value) { return FormatReal(value, 17); }

std::string FormatSaveRef(std::uint32_t id) {
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, id, 16);
    std::string out = "#";
    out.append(text, result.ptr);
    return out;
}

std::string FormatSaveString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '\0': break; // a text ends at its first zero byte
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        default: out += c; continue; // other bytes stand for themselves
        }
        break;
    }
    out += '"';
    return out;
}

std::string FormatSaveName(const std::string& name, const TSaveClassLookup& classes) {
    CSaveScanner scanner(name, classes);
    bool plain = false;
    try {
        const TSaveToken token = scanner.Next();
        plain = token.kind == T_IDENT && token.text == name && scanner.Next().kind == T_END;
    } catch (const CSaveParseError&) {
    }
    return plain ? name : FormatSaveString(name);
}

std::string FormatSaveValue(const CVariant& value) {
    switch (value.vt) {
    case CVariant::vtBool: return value.boolVal ? "1" : "0";
    case CVariant::vtInt: return std::to_string(value.intVal);
    case CVariant::vtFloat: return FormatSaveFloat(value.floatVal);
    case CVariant::vtDouble: return FormatSaveDouble(value.doubleVal);
    case CVariant::vtString: return FormatSaveString(value.stringVal);
    case CVariant::vtPointer: return FormatSaveRef(SaveIdOf(value));
    default: return {};
    }
}

void PrintSaveTree(std::string& out, const TSaveRoot& root, const TSaveClassLookup& classes) {
    CPrinter(out, classes).Root(root);
}

std::string PrintSaveTree(const TSaveRoot& root, const TSaveClassLookup& classes) {
    std::string out;
    PrintSaveTree(out, root, classes);
    return out;
}
