/*
 * Parses a save text into a TSaveRoot by recursive descent, with one function per kind of block,
 * reading tokens from CSaveScanner through the one-token look-ahead look. The sections must come
 * in a fixed order: root properties, script, inventories, characters, locations, the map,
 * conversations, quests, then the scenario's actions. Each rule opens a Rule marker. Shifted
 * tokens and completed rules raise depth, and Reduce collapses a finished rule to one entry, so
 * depth follows the height a state stack would reach and throws past stackLimit. A mismatch throws
 * CSaveParseError naming the unexpected token, the scanner's line and up to four expected tokens.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

#include "Game/save/RecordTree.h"
#include "Game/save/SaveScanner.h"

namespace {

using TTokens = std::initializer_list<ESaveToken>;

// These sets serve both as membership tests and as the expected-token lists of error messages.
const TTokens keyTokens = {T_IDENT, T_STRING};
const TTokens valueTokens = {T_INT, T_FLOAT, T_STRING, T_ADDR};
const TTokens typeTokens = {T_DECL_VOID,   T_DECL_BOOL,   T_DECL_INT,  T_DECL_FLOAT,
                            T_DECL_OBJECT, T_DECL_STRING, T_DECL_CLASS};

bool In(ESaveToken token, TTokens set) { return std::find(set.begin(), set.end(), token) != set.end(); }

// A string value holding the text (which holds no zero byte), copied once.
CVariant Text(std::string_view text) {
    CVariant value;
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    // A failed allocation throws std::bad_alloc.
    if (!copy) throw std::bad_alloc();
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    value.vt = CVariant::vtString;
    value.stringVal = copy;
    return value;
}

// A recursive descent over the one-token look-ahead. Its syntax errors name the
// tokens that a table-driven parser with default reductions would list: those
// that may continue the list just before the failing place, and those that may
// stand at it. The depth of the symbols held for the rules in progress is
// bounded like that parser's state stack.
class CParser {
public:
    CParser(std::string_view text, const TSaveParseOptions& options)
        : scanner(text, options.classes), stackLimit(options.stackLimit) {}

    // The look-ahead is primed before the first Take. The scenario block ends the root and must be
    // followed by T_END, so trailing text is a syntax error.
    std::unique_ptr<TSaveRoot> Parse() {
        scanner.Next(look);
        auto root = std::make_unique<TSaveRoot>();
        Rule rule(*this);
        Take(T_SAVEGAME);
        Take(T_LBRACE);
        PropertyMap(root->props);
        ScriptState(root->script, keyTokens);
        List(T_INVENTORY, root->inventories, [&](TSaveInventory& inv) { Inventory(inv); });
        List(T_CHARACTER, root->characters, [&](TSaveCharacter& ch) { Character(ch); });
        List(T_LOCATION, root->locations, [&](TSaveLocation& loc) { Location(loc); });
        Map(root->map);
        List(T_CONV, root->convs, [&](TSaveConv& conv) { Conv(conv); });
        List(T_QUEST, root->quests, [&](TSaveQuest& quest) { Quest(quest); });
        // A missing scenario keyword reports QUEST as well, since another quest could have stood
        // there.
        Take(T_SCENAR, {T_QUEST});
        Take(T_LBRACE);
        List(T_ACTION, root->scenario, [&](TSaveAction& action) { Action(action); });
        Take(T_RBRACE, {T_ACTION});
        Take(T_RBRACE);
        Take(T_END);
        return root;
    }

private:
    // The symbols of one rule in progress: when the rule completes they give
    // way to the rule's own symbol.
    class Rule {
    public:
        // Remembers the depth at which the rule began, so Reduce can drop every entry that was
        // pushed since.
        explicit Rule(CParser& parser) : parser(parser), base(parser.depth) {}
        // Example: base 3, and four tokens shifted bring depth to 7. Reduce sets it to 3 and then
        // pushes once, giving 4.
        void Reduce() {
            parser.depth = base;
            parser.Push();
        }

    private:
        CParser& parser;
        int base;
    };

    // With the default limit of 200, depth can reach at most 199, because the check counts the
    // bottom state as one entry.
    void Push() {
        // The bottom state takes one entry.
        if (++depth + 1 > stackLimit) throw CSaveParseError("parser stack overflow", scanner.Line());
    }

    // The expected tokens are merged, sorted by their enum value and deduplicated. With more than
    // four, or none, the message stops at the unexpected token.
    [[noreturn]] void Unexpected(TTokens listBefore, TTokens here) {
        std::vector<ESaveToken> expected(listBefore);
        expected.insert(expected.end(), here.begin(), here.end());
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        std::string message = "syntax error, unexpected ";
        message += SaveTokenName(look.kind);
        if (!expected.empty() && expected.size() <= 4) {
            for (std::size_t i = 0; i < expected.size(); ++i) {
                message += i == 0 ? ", expecting " : " or ";
                message += SaveTokenName(expected[i]);
            }
        }
        throw CSaveParseError(message, scanner.Line());
    }

    // The token taken and the next one scanned. A taken token's text may be
    // gone with the next token: texts are copied from the look-ahead.
    TSaveToken Shift() {
        // Every taken token counts as one stack entry until an enclosing Rule reduces it.
        Push();
        const TSaveToken taken = look;
        scanner.Next(look);
        return taken;
    }

    // The token that must come; listBefore are the tokens that could have
    // continued the list just before it.
    TSaveToken Take(ESaveToken token, TTokens listBefore = {}) {
        // The token is checked before Shift, so a mismatch throws with look still naming the
        // unexpected token.
        if (look.kind != token) Unexpected(listBefore, {token});
        return Shift();
    }

    bool IsKey() const { return look.kind == T_IDENT || look.kind == T_STRING; }

    std::string Name(TTokens listBefore = {}) {
        // The name is copied before Shift because scanning the next token may invalidate
        // look.text.
        if (!IsKey()) Unexpected(listBefore, keyTokens);
        std::string name(look.text);
        Shift();
        return name;
    }

    // A value of a property or a variable.
    CVariant TakeValue(TTokens listBefore = {}) {
        if (!In(look.kind, valueTokens)) Unexpected(listBefore, valueTokens);
        // Converted before Shift for the same reason, since a string value copies look.text.
        CVariant value = Value(look);
        Shift();
        return value;
    }

    // A left-recursive list: one entry however long it grows.
    template <class T, class F>
    void List(ESaveToken start, std::vector<T>& items, F parseOne) {
        // The immediate Reduce stands for the empty list. Each element then reduces to one entry
        // and folds into the list, so depth stays at base plus one however many entries follow.
        Rule list(*this);
        list.Reduce();
        while (look.kind == start) {
            Rule element(*this);
            parseOne(items.emplace_back());
            element.Reduce();
            list.Reduce();
        }
    }

    static CVariant Value(const TSaveToken& token) {
        CVariant value;
        switch (token.kind) {
        case T_INT: value = token.intValue; break;
        case T_FLOAT: value = token.realValue; break;
        case T_STRING: value = Text(token.text); break;
        case T_ADDR: value = SaveRef(token.addr); break;
        // Unreachable through TakeValue, which checks valueTokens first; any other token would
        // give an empty variant.
        default: break;
        }
        return value;
    }

    void PropertyMap(prop_map& props) {
        Rule list(*this);
        list.Reduce();
        while (IsKey()) {
            Rule property(*this);
            // Copied before Shift because look.text may not outlive the next scan.
            std::string key(look.text);
            Shift();
            CVariant value = TakeValue();
            // The first occurrence of a key wins; keys in order go to the end at once.
            props.emplace_hint(props.end(), std::move(key), std::move(value));
            property.Reduce();
            list.Reduce();
        }
    }

    // A block holding only a property map: "{" properties "}".
    void PropertyBlock(prop_map& props) {
        Take(T_LBRACE);
        PropertyMap(props);
        // keyTokens are passed so a missing brace reports that another property could also
        // continue there.
        Take(T_RBRACE, keyTokens);
    }

    // A keyword followed by a property block, as one rule.
    void KeywordBlock(ESaveToken keyword, prop_map& props, TTokens listBefore = {}) {
        Rule rule(*this);
        Take(keyword, listBefore);
        PropertyBlock(props);
        rule.Reduce();
    }

    void ScriptState(TSaveVariables& variables, TTokens listBefore = {}) {
        Rule rule(*this);
        // The script block is required in every place that calls this, even when it holds no
        // variables.
        Take(T_SCRIPT, listBefore);
        Take(T_LBRACE);
        Rule list(*this);
        list.Reduce();
        while (In(look.kind, typeTokens)) {
            Rule variable(*this);
            Variable(variables.emplace_back());
            variable.Reduce();
            list.Reduce();
        }
        Take(T_RBRACE, typeTokens);
        rule.Reduce();
    }

    void Variable(TSaveVariable& variable) {
        {
            Rule type(*this);
            // No check is needed here, since the only caller enters while look is one of
            // typeTokens.
            const TSaveToken atomic = Shift();
            // Relies on the scanner's T_DECL_ tokens being declared contiguously in EBasic's
            // order: T_DECL_FLOAT maps to Float.
            variable.type.basic = static_cast<TSaveType::EBasic>(atomic.kind - T_DECL_VOID);
            variable.type.classType = atomic.classType;
            if (look.kind == T_LBRACKET) {
                Shift();
                const TSaveToken size = Take(T_INT);
                // A negative size is refused, but 0 is accepted and makes an array, because
                // IsArray tests arraySize >= 0.
                if (size.intValue < 0) throw CSaveParseError("Array size out of range.", scanner.Line());
                variable.type.arraySize = size.intValue;
                Take(T_RBRACKET);
            }
            type.Reduce();
        }
        variable.name = Name();
        if (look.kind != T_LBRACE) {
            // LBRACE is reported as an alternative, since a braced element list could also start
            // here.
            variable.value = TakeValue({T_LBRACE});
            return;
        }
        // The braced form may hold no elements: "{ }" gives braced set and elements empty.
        Shift();
        variable.braced = true;
        Rule list(*this);
        list.Reduce();
        while (In(look.kind, valueTokens)) {
            variable.elements.push_back(TakeValue());
            list.Reduce();
        }
        Take(T_RBRACE, valueTokens);
    }

    void Inventory(TSaveInventory& inventory) {
        Take(T_INVENTORY);
        inventory.id = Take(T_ADDR).addr;
        Take(T_LBRACE);
        PropertyMap(inventory.props);
        List(T_ITEM, inventory.items, [&](TSaveItem& item) { Item(item); });
        Take(T_RBRACE, {T_ITEM});
    }

    void Item(TSaveItem& item) {
        Take(T_ITEM);
        item.templateName = Name();
        item.id = Take(T_ADDR).addr;
        Take(T_LBRACE);
        PropertyMap(item.props);
        // Item perks are required even when empty, and a missing keyword reports that a property
        // could continue there.
        KeywordBlock(T_PERKS, item.perks, keyTokens);
        ScriptState(item.script);
        Take(T_RBRACE);
    }

    void Character(TSaveCharacter& character) {
        Take(T_CHARACTER);
        character.name = Name();
        Take(T_LBRACE);
        PropertyMap(character.props);
        List(T_RANDOM_ANIM, character.randomAnims, [&](prop_map& p) { KeywordBlock(T_RANDOM_ANIM, p); });
        KeywordBlock(T_PERKS, character.perks, {T_RANDOM_ANIM});
        {
            Rule rule(*this);
            // The temp-perks wrapper is required even with no entries.
            Take(T_TEMP_PERKS);
            Take(T_LBRACE);
            List(T_TEMP_PERK, character.tempPerks, [&](prop_map& p) { KeywordBlock(T_TEMP_PERK, p); });
            Take(T_RBRACE, {T_TEMP_PERK});
            rule.Reduce();
        }
        List(T_ABILITY, character.abilities, [&](prop_map& p) { KeywordBlock(T_ABILITY, p); });
        ScriptState(character.script, {T_ABILITY});
        {
            Rule rule(*this);
            // Every character must carry exactly one inventory, reduced as a single rule.
            Inventory(character.inventory);
            rule.Reduce();
        }
        Take(T_RBRACE);
    }

    void Location(TSaveLocation& location) {
        Take(T_LOCATION);
        location.name = Name();
        Take(T_LBRACE);
        List(T_SOUND_CHANNEL, location.soundChannels, [&](prop_map& p) { KeywordBlock(T_SOUND_CHANNEL, p); });
        ScriptState(location.script, {T_SOUND_CHANNEL});
        List(T_ZONE, location.zones, [&](TSaveZone& zone) { Zone(zone); });
        Take(T_RBRACE, {T_ZONE});
    }

    void Zone(TSaveZone& zone) {
        Take(T_ZONE);
        zone.name = Name();
        Take(T_LBRACE);
        ScriptState(zone.script);
        List(T_ACTIVE, zone.actives, [&](TSaveActive& active) { Active(active); });
        List(T_ITEM_STATE, zone.itemStates, [&](prop_map& p) { KeywordBlock(T_ITEM_STATE, p); });
        Take(T_RBRACE, {T_ITEM_STATE});
    }

    void Active(TSaveActive& active, TTokens listBefore = {}) {
        Rule rule(*this);
        Take(T_ACTIVE, listBefore);
        active.name = Name();
        active.id = Take(T_ADDR).addr;
        PropertyBlock(active.props);
        rule.Reduce();
    }

    // The map block is required exactly once, after the locations.
    void Map(TSaveMap& map) {
        Rule rule(*this);
        Take(T_MAP, {T_LOCATION});
        Take(T_LBRACE);
        PropertyMap(map.props);
        ScriptState(map.script, keyTokens);
        List(T_ACTION_AREA, map.actionAreas, [&](TSaveActionArea& area) {
            Take(T_ACTION_AREA);
            Take(T_LBRACE);
            // Each action area holds exactly one active, followed by its script block.
            Active(area.active);
            ScriptState(area.script);
            Take(T_RBRACE);
        });
        Take(T_RBRACE, {T_ACTION_AREA});
        rule.Reduce();
    }

    void Conv(TSaveConv& conv) {
        Take(T_CONV);
        conv.id = Take(T_ADDR).addr;
        Take(T_LBRACE);
        PropertyMap(conv.props);
        List(T_CONV_NODE, conv.nodes, [&](TSaveConvNode& node) {
            Take(T_CONV_NODE);
            Take(T_LBRACE);
            PropertyMap(node.props);
            List(T_CONV_TRAN, node.transitions, [&](prop_map& p) { KeywordBlock(T_CONV_TRAN, p); });
            Take(T_RBRACE, {T_CONV_TRAN});
        });
        // Conversation variables are required after the nodes, even when they hold no properties.
        KeywordBlock(T_CONV_VARS, conv.vars, {T_CONV_NODE});
        ScriptState(conv.script);
        Take(T_RBRACE);
    }

    void Quest(TSaveQuest& quest) {
        Take(T_QUEST);
        quest.id = Take(T_ADDR).addr;
        PropertyBlock(quest.props);
    }

    void Action(TSaveAction& action) {
        Take(T_ACTION);
        Take(T_LBRACE);
        PropertyMap(action.props);
        KeywordBlock(T_ACTION_STATE, action.state, keyTokens);
        Take(T_RBRACE);
    }

    CSaveScanner scanner;
    TSaveToken look;
    int stackLimit;
    // The number of stack entries held at present, raised by Push and reset by Rule::Reduce.
    int depth = 0;
};

}  // namespace

// Each call uses a fresh parser, so depth and scanner state never carry over between texts.
std::unique_ptr<TSaveRoot> ParseSaveText(std::string_view text, const TSaveParseOptions& options) {
    return CParser(text, options).Parse();
}
