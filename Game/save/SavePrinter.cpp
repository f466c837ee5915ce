#include "Game/save/SavePrinter.h"

#include <charconv>
#include <cmath>

#include "Game/save/SaveScanner.h"

namespace {

// A real with the given digits; with a point or an exponent so that it never
// reads back as an integer.
template <class T>
void AppendReal(std::string& out, T value, int digits) {
    if (std::isnan(value)) {
        out += std::signbit(value) ? "-1.#QNAN" : "1.#QNAN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-1.#INF" : "1.#INF";
        return;
    }
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    const std::string_view printed(text, static_cast<std::size_t>(result.ptr - text));
    out += printed;
    if (printed.find_first_of(".e") == std::string_view::npos) out += ".0";
}

template <class F>
std::string Formatted(F&& append) {
    std::string out;
    append(out);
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
            AppendSaveValue(out, value);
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
                AppendSaveValue(out, variable.value);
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
                    AppendSaveValue(out, element);
                    out += '\n';
                }
                Close();
                continue;
            }
            for (const CVariant& element : variable.elements) {
                if (element.vt == CVariant::vtNull) continue;
                out += ' ';
                AppendSaveValue(out, element);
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

std::string FormatSaveFloat(float value) { return Formatted([&](std::string& out) { AppendSaveFloat(out, value); }); }

std::string FormatSaveDouble(double value) {
    return Formatted([&](std::string& out) { AppendSaveDouble(out, value); });
}

std::string FormatSaveRef(std::uint32_t id) { return Formatted([&](std::string& out) { AppendSaveRef(out, id); }); }

std::string FormatSaveString(const std::string& text) {
    return Formatted([&](std::string& out) { AppendSaveString(out, text); });
}

std::string FormatSaveName(const std::string& name, const TSaveClassLookup& classes) {
    const bool plain = CSaveScanner::IsIdentifier(name) && !(classes && classes(name));
    return plain ? name : FormatSaveString(name);
}

std::string FormatSaveValue(const CVariant& value) {
    return Formatted([&](std::string& out) { AppendSaveValue(out, value); });
}

void AppendSaveInt(std::string& out, std::int32_t value) {
    char text[16];
    const auto result = std::to_chars(text, text + sizeof text, value);
    out.append(text, result.ptr);
}

void AppendSaveFloat(std::string& out, float value) { AppendReal(out, value, 9); }

void AppendSaveDouble(std::string& out, double value) { AppendReal(out, value, 17); }

void AppendSaveRef(std::string& out, std::uint32_t id) {
    char text[16];
    text[0] = '#';
    const auto result = std::to_chars(text + 1, text + sizeof text, id, 16);
    out.append(text, result.ptr);
}

void AppendSaveString(std::string& out, std::string_view text) {
    out += '"';
    // Runs of bytes that stand for themselves go in one piece.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* escape = nullptr;
        switch (c) {
        case '\0': break;
        case '\t': escape = "\\t"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        default: continue;
        }
        out.append(text.data() + start, i - start);
        if (!escape) { // a text ends at its first zero byte
            start = text.size();
            break;
        }
        out.append(escape, 2);
        start = i + 1;
    }
    if (start < text.size()) out.append(text.data() + start, text.size() - start);
    out += '"';
}

std::size_t CSaveNameWriter::Shape(std::string_view name) {
    if (name.empty()) return 0;
    const auto first = static_cast<unsigned char>(name.front()), last = static_cast<unsigned char>(name.back());
    return (name.size() * 131 + first * 31 + last) % 1024;
}

void CSaveNameWriter::Sketch() {
    classShapes.reset();
    sketchedTypes = ombric::CTypes::Count();
    for (std::int32_t i = 0; i < sketchedTypes; ++i) {
        const ombric::TypePtr type = ombric::CTypes::FromIndex(i);
        if (ombric::CTypes::IsClass(type)) classShapes.set(Shape(type->GetName()));
    }
}

void CSaveNameWriter::Append(std::string& out, std::string_view name) {
    if (!CSaveScanner::IsIdentifier(name)) {
        AppendSaveString(out, name);
        return;
    }
    if (sketchedTypes != ombric::CTypes::Count()) Sketch();
    if (classShapes.test(Shape(name)) && FindSaveClass(std::string(name)))
        AppendSaveString(out, name);
    else
        out += name;
}

void AppendSaveValue(std::string& out, const CVariant& value) {
    switch (value.vt) {
    case CVariant::vtBool: out += value.boolVal ? '1' : '0'; break;
    case CVariant::vtInt: AppendSaveInt(out, value.intVal); break;
    case CVariant::vtFloat: AppendSaveFloat(out, value.floatVal); break;
    case CVariant::vtDouble: AppendSaveDouble(out, value.doubleVal); break;
    case CVariant::vtString: AppendSaveString(out, value.stringVal ? value.stringVal : ""); break;
    case CVariant::vtPointer: AppendSaveRef(out, SaveIdOf(value)); break;
    default: break;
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
