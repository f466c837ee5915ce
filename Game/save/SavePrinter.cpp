/*
 * Turns a save tree and single values into save text. CPrinter walks a TSaveRoot depth first,
 * writing each record as a keyword line and a braced block, while one level counter sets the tabs:
 * Open and OpenOwnLine raise it and Close lowers it, so every Open needs one Close. Values reach
 * the text through AppendSaveValue, which picks the form by the variant's tag. Each Append
 * function reserves room in the string and lets a Put function write in place and return its end.
 * Reals first try PutShortReal's exact decimal form and fall back to std::to_chars, and names are
 * quoted when they would not scan back as a plain identifier.
 */
#include "Game/save/SavePrinter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "Game/save/SaveScanner.h"

namespace {

// Holds 5^0 to 5^27. 5^27 is about 7.45e18, so every entry fits in 64 bits. PutShortReal rewrites
// m / 2^k as m * 5^k / 10^k, so it can handle up to 27 binary places.
constexpr auto kPow5 = [] {
    std::array<std::uint64_t, 28> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 5;
    return powers;
}();

// Holds 10^0 to 10^17, indexed by the digit count (9 for a float, 17 for a double). Digits that
// reach kPow10[digits] are more significant digits than printf would write.
constexpr std::uint64_t kPow10[] = {1ull,
                                    10ull,
                                    100ull,
                                    1000ull,
                                    10000ull,
                                    100000ull,
                                    1000000ull,
                                    10000000ull,
                                    100000000ull,
                                    1000000000ull,
                                    10000000000ull,
                                    100000000000ull,
                                    1000000000000ull,
                                    10000000000000ull,
                                    100000000000000ull,
                                    1000000000000000ull,
                                    10000000000000000ull,
                                    100000000000000000ull};

// "%.<digits>g" of a finite value whose exact decimal expansion has at most
// that many significant digits and no more than three zeros after the point
// before the first of them: printf writes such a value as its expansion,
// without an exponent or trailing zeros (zero as "0"). Most of a game's reals
// are of this kind (12, 0.5, -2.25); the rest answers null and goes the long
// way.
char* PutShortReal(char* at, double value, int digits) {
    // The sign bit, the 11-bit biased exponent and the 52 stored mantissa bits are read through
    // memcpy.
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = bits >> 63;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((1ull << 52) - 1);
    std::uint64_t number = 0;  // the digits of the expansion
    int fraction = 0;          // how many of them follow the point
    // Zero of either sign keeps number 0 and prints as "0" or "-0". Subnormals return null and
    // take the to_chars path.
    if (biased == 0) {
        if (mantissa != 0) return nullptr;  // subnormal
    } else {
        // Adds the hidden leading bit, so mantissa lies in [2^52, 2^53).
        mantissa |= 1ull << 52;
        int exponent = biased - 1075;  // value = mantissa * 2^exponent
        if (exponent >= 0) {
            if (exponent > 4) return nullptr;  // 2^57 and more has too many digits
            number = mantissa << exponent;
        } else {
            // The value is an integer when there are at least as many trailing zero bits as binary
            // places. For 12 = 3 * 2^51 * 2^-49, zeros is 51 and -exponent is 49, so number = (3 *
            // 2^51) >> 49 = 12.
            const int zeros = std::countr_zero(mantissa);
            if (zeros >= -exponent) {
                number = mantissa >> -exponent;
            } else {
                // m / 2^k is m * 5^k / 10^k.
                mantissa >>= zeros;
                // After the trailing zero bits are dropped, mantissa is odd and fraction is its
                // count of binary places. An odd number times 5^k ends in 5, so the digits never
                // have trailing zeros. For 2.25: mantissa 9, fraction 2, number 9 * 25 = 225.
                fraction = -(exponent + zeros);
                // Comparing mantissa with kPow10[digits] / 5^k, instead of forming the product
                // first, keeps the multiplication from overflowing. Floor division still leaves
                // mantissa * 5^k below 10^digits.
                if (fraction >= static_cast<int>(kPow5.size()) || mantissa >= kPow10[digits] / kPow5[fraction])
                    return nullptr;
                number = mantissa * kPow5[fraction];
            }
        }
        // Integers are held to the same digit limit, e.g. 10^17 or more fails for a double.
        if (number >= kPow10[digits]) return nullptr;
    }
    char text[24];
    // to_chars cannot run out of room here, because number is below 10^17 and so has at most 17
    // digits.
    const std::size_t length = static_cast<std::size_t>(std::to_chars(text, text + sizeof text, number).ptr - text);
    // For 0.0625, number is 625 and fraction is 4, so lead is -1 and one zero follows the point. A
    // lead of -4 would mean a decimal exponent below -4, where %g switches to exponent form.
    const int lead = static_cast<int>(length) - fraction;  // digits before the point
    if (lead < -3) return nullptr;                         // printf would use an exponent
    if (negative) *at++ = '-';
    if (fraction == 0) {
        std::memcpy(at, text, length);
        return at + length;
    }
    if (lead > 0) {
        std::memcpy(at, text, static_cast<std::size_t>(lead));
        at += lead;
        *at++ = '.';
    } else {
        *at++ = '0';
        *at++ = '.';
        for (int i = lead; i < 0; ++i) *at++ = '0';
    }
    // With digits before the point, rest equals fraction and takes the tail of text. Otherwise
    // fraction is at least length, so every digit follows the written zeros.
    const std::size_t rest = static_cast<std::size_t>(fraction < static_cast<int>(length) ? fraction : length);
    std::memcpy(at, text + length - rest, rest);
    return at + rest;
}

// A real with the given digits; with a point or an exponent so that it never
// reads back as an integer.
template <class T>
char* PutReal(char* at, T value, int digits) {
    // Both markers keep the sign, and the scanner reads them back through NumberLength's marker
    // case.
    if (std::isnan(value)) {
        const std::string_view marker = std::signbit(value) ? "-1.#QNAN" : "1.#QNAN";
        return std::copy(marker.begin(), marker.end(), at);
    }
    if (std::isinf(value)) {
        const std::string_view marker = value < 0 ? "-1.#INF" : "1.#INF";
        return std::copy(marker.begin(), marker.end(), at);
    }
    // Widening a float to double is exact, so the bit analysis sees the float's own value.
    char* end = PutShortReal(at, static_cast<double>(value), digits);
    // The general format with precision digits gives the same result as "%.*g".
    if (!end) end = std::to_chars(at, at + kMaxSaveNumber, value, std::chars_format::general, digits).ptr;
    // An integral result such as "12" gains ".0" so that it scans as a real, while "1e+20" already
    // has its exponent and is left alone.
    if (std::find_if(at, end, [](char c) { return c == '.' || c == 'e'; }) == end) {
        *end++ = '.';
        *end++ = '0';
    }
    return end;
}

// What put writes in at most room bytes, appended to the text.
template <class P>
void Append(std::string& out, std::size_t room, P&& put) {
    // Small writes go through a stack buffer and one append. Larger ones grow out by room, write
    // in place and cut back to the end that put returns. In both cases put must write no more than
    // room bytes.
    if (room <= 64) {
        char text[64];
        out.append(text, put(text));
        return;
    }
    const std::size_t size = out.size();
    out.resize(size + room);
    // The pointer put returns lies inside out, so its distance from data() is the new size.
    out.resize(static_cast<std::size_t>(put(out.data() + size) - out.data()));
}

// Builds a fresh string by running one Append function on it.
template <class F>
std::string Formatted(F&& append) {
    std::string out;
    append(out);
    return out;
}

// Keeps the output string and the class lookup by reference, so both must outlive the printer.
// level is the number of tabs written before each line.
class CPrinter {
public:
    CPrinter(std::string& out, const TSaveClassLookup& classes) : out(out), classes(classes) {}

    // Writes in a fixed order: the root's properties and script, then inventories, characters,
    // locations, the map with its action areas, conversations, quests and the scenario's actions.
    // The final Close ends the savegame block around all of them.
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

    // Writes "keyword first second {" on one line, leaving out empty parts, and indents what
    // follows one level deeper.
    void Open(const char* keyword, const std::string& first = {}, const std::string& second = {}) {
        Head(keyword, first, second);
        out += " {\n";
        ++level;
    }

    // Puts the "{" on a line of its own, at the keyword's indentation.
    void OpenOwnLine(const char* keyword, const std::string& first = {}) {
        Head(keyword, first, {});
        out += '\n';
        Indent();
        out += "{\n";
        ++level;
    }

    // level never goes below zero, so an extra Close writes an unindented "}" instead of wrapping
    // the counter.
    void Close() {
        if (level > 0) --level;
        Indent();
        out += "}\n";
    }

    std::string Name(const std::string& name) const { return FormatSaveName(name, classes); }

    // Skips entries with a null tag, since AppendSaveValue would write no value for them and the
    // line would hold a key alone.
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

    // An unbraced variable is written as "type name value" on one line. A braced variable lists
    // its elements, leaving out nulls: strings one per line one level deeper, other types on the
    // same line.
    void Script(const TSaveVariables& variables) {
        Open("%script");
        for (const TSaveVariable& variable : variables) {
            // A braced variable is always written, even if every element is null, so the block can
            // come out empty.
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
                // Close undoes the ++level above and ends the string list with its own "}" line.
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

    // Writes the %temp-perks block even when the list is empty. The character's inventory is
    // nested inside its block.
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

}  // namespace

std::string FormatSaveFloat(float value) {
    return Formatted([&](std::string& out) { AppendSaveFloat(out, value); });
}

std::string FormatSaveDouble(double value) {
    return Formatted([&](std::string& out) { AppendSaveDouble(out, value); });
}

std::string FormatSaveRef(std::uint32_t id) {
    return Formatted([&](std::string& out) { AppendSaveRef(out, id); });
}

std::string FormatSaveString(const std::string& text) {
    return Formatted([&](std::string& out) { AppendSaveString(out, text); });
}

// With an empty lookup only the identifier test counts. A name that the lookup finds as a class is
// quoted, because the scanner turns a plain class name into T_DECL_CLASS instead of T_IDENT.
std::string FormatSaveName(const std::string& name, const TSaveClassLookup& classes) {
    const bool plain = CSaveScanner::IsIdentifier(name) && !(classes && classes(name));
    return plain ? name : FormatSaveString(name);
}

std::string FormatSaveValue(const CVariant& value) {
    return Formatted([&](std::string& out) { AppendSaveValue(out, value); });
}

// An int32 takes at most 11 bytes (sign and ten digits), well within kMaxSaveNumber.
char* PutSaveInt(char* at, std::int32_t value) { return std::to_chars(at, at + kMaxSaveNumber, value).ptr; }

char* PutSaveFloat(char* at, float value) { return PutReal(at, value, 9); }

char* PutSaveDouble(char* at, double value) { return PutReal(at, value, 17); }

// to_chars writes lowercase hexadecimal digits: at most 8 for 32 bits, plus the "#".
char* PutSaveRef(char* at, std::uint32_t id) {
    *at = '#';
    return std::to_chars(at + 1, at + kMaxSaveNumber, id, 16).ptr;
}

void AppendSaveInt(std::string& out, std::int32_t value) {
    Append(out, kMaxSaveNumber, [&](char* at) { return PutSaveInt(at, value); });
}

void AppendSaveFloat(std::string& out, float value) {
    Append(out, kMaxSaveNumber, [&](char* at) { return PutSaveFloat(at, value); });
}

void AppendSaveDouble(std::string& out, double value) {
    Append(out, kMaxSaveNumber, [&](char* at) { return PutSaveDouble(at, value); });
}

void AppendSaveRef(std::string& out, std::uint32_t id) {
    Append(out, kMaxSaveNumber, [&](char* at) { return PutSaveRef(at, id); });
}

char* PutSaveString(char* at, std::string_view text) {
    *at++ = '"';
    for (const char c : text) {
        // This matches the scanner, which also cuts both its source and unescaped texts at the
        // first zero.
        if (c == '\0') break;  // a text ends at its first zero byte
        // Only these five bytes are escaped, and every other byte, control bytes included, is
        // copied as it is. At most two bytes per input byte plus two quotes is exactly
        // SaveStringRoom.
        const char escaped = c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == '"' || c == '\\' ? c : 0;
        if (escaped) *at++ = '\\';
        *at++ = escaped ? escaped : c;
    }
    *at++ = '"';
    return at;
}

void AppendSaveString(std::string& out, std::string_view text) {
    Append(out, SaveStringRoom(text), [&](char* at) { return PutSaveString(at, text); });
}

namespace {
// Each thread has one sketch, and every CSaveNameWriter made on that thread refers to it.
thread_local CSaveClassSketch sharedClasses;
}  // namespace

CSaveNameWriter::CSaveNameWriter() : classes(sharedClasses) {}

// Names that fail the identifier test are quoted. Unless scansAsName is set, every name pays for
// that test.
char* CSaveNameWriter::Put(char* at, std::string_view name, bool scansAsName) {
    if (!scansAsName && !CSaveScanner::IsIdentifier(name)) return PutSaveString(at, name);
    // When the sketch rules a name out, the FindSaveClass call is skipped. Only a possible class
    // costs a lookup.
    if (classes.MayBeClass(name) && FindSaveClass(std::string(name))) return PutSaveString(at, name);
    std::memcpy(at, name.data(), name.size());
    return at + name.size();
}

// The global qualifier reaches the free Append template, which this member function would
// otherwise hide.
void CSaveNameWriter::Append(std::string& out, std::string_view name) {
    ::Append(out, SaveStringRoom(name), [&](char* at) { return Put(at, name); });
}

// Bools become "1" or "0" and pointers become references through SaveIdOf. Any other tag, such as
// null, writes nothing.
void AppendSaveValue(std::string& out, const CVariant& value) {
    switch (value.vt) {
    case CVariant::vtBool: out += value.boolVal ? '1' : '0'; break;
    case CVariant::vtInt: AppendSaveInt(out, value.intVal); break;
    case CVariant::vtFloat: AppendSaveFloat(out, value.floatVal); break;
    case CVariant::vtDouble: AppendSaveDouble(out, value.doubleVal); break;
    // A null string pointer is written as an empty quoted text.
    case CVariant::vtString: AppendSaveString(out, value.stringVal ? value.stringVal : ""); break;
    case CVariant::vtPointer: AppendSaveRef(out, SaveIdOf(value)); break;
    default: break;
    }
}

// Appends to out without clearing it, so several trees can share one string.
void PrintSaveTree(std::string& out, const TSaveRoot& root, const TSaveClassLookup& classes) {
    CPrinter(out, classes).Root(root);
}

std::string PrintSaveTree(const TSaveRoot& root, const TSaveClassLookup& classes) {
    std::string out;
    PrintSaveTree(out, root, classes);
    return out;
}
