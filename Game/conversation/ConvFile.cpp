// The ".cnv" file: UTF-8 XML read from memory and written with libxml2's text
// writer, side by side.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/conversation/ConvGraph.h"
#include "Game/conversation/ConvText.h"
#include "Game/core/TextTable.h"
#include "framework/Checks.h"
#include "platform/files/ospath.h"

namespace {

// Conversations are small; a larger file is refused before parsing.
constexpr size_t kMaxFileSize = 8u << 20;

// The "action" attribute values of a rule; the reader compares against them and the writer's
// visitor emits them, so a rename here changes both sides at once.
const char* kActionEnable = "enable";
const char* kActionDisable = "disable";
const char* kActionToggle = "toggle-en";

// No network, no external entities or DTD loading, no XInclude, no messages
// on stderr (the caller reports).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The size check comes before the cast to int, so the length passed to libxml2 is at most 8 MiB
// and fits. A parse failure returns null, which the callers check.
xmlDocPtr Parse(const char* buffer, size_t length) {
    DV_TCHECK(length <= kMaxFileSize, "The conversation is larger than ", kMaxFileSize, " bytes.");
    return xmlReadMemory(buffer, static_cast<int>(length), nullptr, nullptr, kParseOptions);
}

// Deleters that let unique_ptr release libxml2's document and strings with libxml2's own free
// functions.
struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlFree {
    void operator()(xmlChar* text) const { xmlFree(text); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFree>;

// Only element nodes match, so text or comment nodes between elements never count as a match,
// whatever their name.
bool NameIs(const xmlNode* node, const char* name) {
    return node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Null when the attribute is absent; otherwise the copy is owned and freed by XmlText.
XmlText Attribute(const xmlNode* node, const char* name) {
    return XmlText(xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
}

// A decimal int as the C library reads it (0 for no digits), clamped to 32 bits.
int32_t Decimal(const xmlChar* text) {
    // strtoll stops at the first non-digit: "12abc" gives 12, "abc" gives 0, and "5000000000" is
    // clamped to 2147483647.
    long long value = std::strtoll(reinterpret_cast<const char*>(text), nullptr, 10);
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<int32_t>(value);
}

// The attribute as a decimal int; absent: the value stays.
template <class T>
bool IntAttribute(const xmlNode* node, const char* name, T& value) {
    // The return value lets callers tell an absent attribute from an explicit 0, as the "dummy"
    // attribute in Read needs.
    XmlText text = Attribute(node, name);
    if (!text) return false;
    value = static_cast<T>(Decimal(text.get()));
    return true;
}

// All text inside the node and its descendants, joined; empty when libxml2 returns nothing.
std::string Content(const xmlNode* node) {
    XmlText text(xmlNodeGetContent(node));
    return text ? reinterpret_cast<const char*>(text.get()) : std::string();
}

// The bounds for node colours and for the slot index of a <color> element, which indexes sexes and
// names.
bool InSpeakerRange(int32_t value) { return value >= 0 && value < CConversation::kSpeakerCount; }

// Stores a text element in its language; the current language is the element's
// afterwards.
void ReadText(const xmlNode* node, TConvText& text) {
    // xmlNodeGetLang finds xml:lang on the node or its nearest ancestor; with none, the empty code
    // goes to LanguageFromCode.
    XmlText code(xmlNodeGetLang(node));
    const char* lc = code ? reinterpret_cast<const char*>(code.get()) : "";
    const int language = LanguageFromCode(lc);
    DV_TCHECK_TEXT(CRuntimeError, language != -1, "lc != lcUnknown", "Unknown language '", lc, "'.");
    // The assignment below stores into the current language, so the language must be set first;
    // CLanguageKeeper in Read restores the caller's language afterwards.
    TConvText::SetCurrentLanguage(language);
    // Whitespace is collapsed after decoding from UTF-8, so line breaks and indentation from the
    // file become single spaces.
    text = CollapseSpace(FromUtf8(Content(node)));
}

// The rule children of an element.
void ReadRules(const xmlNode* parent, CConvRuleList& rules) {
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (!NameIs(child, "rule")) continue;
        // Absent attributes leave type 0, which is skipped, and node ids of -1.
        int32_t type = 0, from = -1, to = -1;
        IntAttribute(child, "type", type);
        XmlText action = Attribute(child, "action");
        // Only rules of type 1 that carry an action are kept; an action name other than the three
        // below is also dropped without an error.
        if (type != 1 || !action) continue;
        IntAttribute(child, "node-from", from);
        IntAttribute(child, "node-to", to);
        const char* name = reinterpret_cast<const char*>(action.get());
        if (std::strcmp(name, kActionEnable) == 0)
            rules.push_back(std::make_unique<CConvRuleEnable>(from, to));
        else if (std::strcmp(name, kActionDisable) == 0)
            rules.push_back(std::make_unique<CConvRuleDisable>(from, to));
        else if (std::strcmp(name, kActionToggle) == 0)
            rules.push_back(std::make_unique<CConvRuleToggle>(from, to));
    }
}

// Puts the current 16-bit text language back when reading ends.
class CLanguageKeeper {
public:
    // Captures the language on construction; the destructor restores it on every exit, including a
    // throw.
    CLanguageKeeper() : language(TConvText::GetCurrentLanguage()) {}
    ~CLanguageKeeper() { TConvText::SetCurrentLanguage(language); }
    CLanguageKeeper(const CLanguageKeeper&) = delete;
    CLanguageKeeper& operator=(const CLanguageKeeper&) = delete;

private:
    int language;
};

}  // namespace

void CConversation::ReadFromMemory(const char* buffer, size_t length) {
    // Clearing here as well leaves the graph empty even when Parse throws for an oversized buffer
    // before Read is reached.
    Clear();
    Read(Parse(buffer, length));
}

void CConversation::ReadFromFile(const std::string& path) {
    Clear();
    std::string data;
    // A file that cannot be read and a file that does not parse both end in the same error below.
    xmlDocPtr doc = dvfiles::ReadWholeFile(path, data) ? Parse(data.data(), data.size()) : nullptr;
    DV_TCHECK(doc != NULL, "The conversation '", path, "' is not a valid XML document.");
    Read(doc);
}

// The UTF-16 path is converted to a CP1250 narrow path and read through the overload above.
void CConversation::ReadFromFile(const std::u16string& path) { ReadFromFile(ToCp1250(path)); }

void CConversation::Read(_xmlDoc* document) {
    // Read owns the document from here on, a null one included, and frees it on every exit.
    std::unique_ptr<xmlDoc, DocFree> doc(document);
    Clear();
    // Declared outside the try, so ReadText's language changes are undone after the catch has
    // cleared and rethrown.
    CLanguageKeeper keeper;
    try {
        DV_TCHECK(doc != NULL, "Your conversation is not a valid XML document.");
        // Entities come only from a document type declaration; conversations have none.
        DV_TCHECK(doc->intSubset == NULL && doc->extSubset == NULL,
                  "The conversation must not have a document type declaration.");
        const xmlNode* root = xmlDocGetRootElement(doc.get());
        DV_TCHECK(root != NULL, "The conversation document is empty.");
        DV_TCHECK_TEXT(CRuntimeError, NameIs(root, "conversation"), "xml_name_equals(root, \"conversation\")",
                       "Wrong root element, must be <conversation>.");

        // A transition names its target by id, and that node may come later in the file, so
        // targets are collected here and resolved once all nodes are read.
        std::vector<std::pair<CConvTran*, int32_t>> targets;
        for (const xmlNode* element = root->children; element; element = element->next) {
            if (element->type != XML_ELEMENT_NODE) continue;
            if (NameIs(element, "node")) {
                CConvNode& node = nodes.emplace_back();
                node.graph = this;
                IntAttribute(element, "id", node.id);
                int32_t dummy = 0;
                // Any nonzero value means true; without the attribute the node keeps its default.
                if (IntAttribute(element, "dummy", dummy)) node.dummy = dummy != 0;
                int32_t color = 0;
                IntAttribute(element, "color", color);
                // An out-of-range colour throws, and the catch below discards everything read so
                // far.
                DV_TCHECK(InSpeakerRange(color), "Node ", node.id, " has the speaker color ", color,
                          "; colors are 0 to 5.");
                // The range check above guarantees the value fits in int8_t.
                node.color = static_cast<int8_t>(color);
                IntAttribute(element, "z-layer", node.zLayer);
                IntAttribute(element, "type", node.type);
                for (const xmlNode* child = element->children; child; child = child->next) {
                    if (NameIs(child, "rect")) {
                        IntAttribute(child, "left", node.rect.left);
                        IntAttribute(child, "top", node.rect.top);
                        IntAttribute(child, "right", node.rect.right);
                        IntAttribute(child, "bottom", node.rect.bottom);
                    } else if (NameIs(child, "sentence")) {
                        ReadText(child, node.sentence);
                    } else if (NameIs(child, "note")) {
                        ReadText(child, node.note);
                    } else if (NameIs(child, "tran")) {
                        CConvTran& tran = node.transitions.emplace_back();
                        tran.graph = this;
                        int32_t to = -1;
                        IntAttribute(child, "to", to);
                        IntAttribute(child, "pass-limit", tran.passLimit);
                        IntAttribute(child, "state", tran.state);
                        ReadRules(child, tran.rules);
                        targets.emplace_back(&tran, to);
                    }
                }
                // Only rule elements directly under the node belong to the node; rules inside a
                // tran were already given to that transition.
                ReadRules(element, node.rules);
            } else if (NameIs(element, "var")) {
                // A var element without a name is ignored.
                if (XmlText name = Attribute(element, "name")) AddVariable(reinterpret_cast<const char*>(name.get()));
            } else if (NameIs(element, "start-node")) {
                // These values are element text, not attributes: "<start-node>42</start-node>"
                // gives 42, and text without digits gives 0.
                startNode = Decimal(reinterpret_cast<const xmlChar*>(Content(element).c_str()));
            } else if (NameIs(element, "node-id-generator")) {
                nodeIdGenerator = Decimal(reinterpret_cast<const xmlChar*>(Content(element).c_str()));
            } else if (NameIs(element, "color")) {
                int32_t slot = -1;
                IntAttribute(element, "id", slot);
                DV_TCHECK(InSpeakerRange(slot), "The speaker slot ", slot, " of a <color> element is not 0 to 5.");
                // The slot was range-checked above; a missing sex or name attribute leaves that
                // slot's value as it was.
                IntAttribute(element, "sex", sexes[slot]);
                if (XmlText name = Attribute(element, "name"))
                    names[slot] = FromUtf8(reinterpret_cast<const char*>(name.get()));
            } else if (NameIs(element, "description")) {
                ReadText(element, description);
            }
        }
        // Each collected id is looked up among all nodes; an id with no node throws, and the catch
        // clears the half-built graph.
        for (auto& [tran, id] : targets) {
            tran->target = FindNode(id);
            DV_TCHECK(tran->target != nullptr, "A transition of node ", tran->GetSource()->id, " leads to node ", id,
                      ", which does not exist.");
        }
    } catch (...) {
        // On any failure the conversation is left empty rather than partly read, and the exception
        // goes on to the caller.
        Clear();
        throw;
    }
}

// Writer ---------------------------------------------------------------------

namespace {

// Owns a libxml2 text writer into a memory buffer; each operation is a thin
// call that remembers whether any call failed.
class CConvXmlWriter {
public:
    // If the buffer or the writer cannot be created, ok starts false and Finish returns false
    // without output.
    CConvXmlWriter() : buffer(xmlBufferCreate()), writer(buffer ? xmlNewTextWriterMemory(buffer, 0) : nullptr) {
        ok = writer != nullptr;
    }
    ~CConvXmlWriter() {
        if (writer) xmlFreeTextWriter(writer);
        if (buffer) xmlBufferFree(buffer);
    }
    CConvXmlWriter(const CConvXmlWriter&) = delete;
    CConvXmlWriter& operator=(const CConvXmlWriter&) = delete;

    void StartDocument() { Call(xmlTextWriterStartDocument(writer, nullptr, "UTF-8", nullptr)); }
    void SetIndent(bool on) { Call(xmlTextWriterSetIndent(writer, on ? 1 : 0)); }
    void SetIndentString(const char* text) { Call(xmlTextWriterSetIndentString(writer, X(text))); }
    void StartElement(const char* name) { Call(xmlTextWriterStartElement(writer, X(name))); }
    void EndElement() { Call(xmlTextWriterEndElement(writer)); }
    void WriteString(const std::string& text) { Call(xmlTextWriterWriteString(writer, X(text.c_str()))); }
    void WriteAttribute(const char* name, const std::string& value) {
        Call(xmlTextWriterWriteAttribute(writer, X(name), X(value.c_str())));
    }
    void WriteAttribute(const char* name, int32_t value) { WriteAttribute(name, std::to_string(value)); }
    void WriteAttribute(const char* name, bool value) { WriteAttribute(name, std::string(value ? "1" : "0")); }
    void WriteAttribute(const char* name, int8_t value) { WriteAttribute(name, static_cast<int32_t>(value)); }
    void WriteElement(const char* name, int32_t value) {
        Call(xmlTextWriterWriteElement(writer, X(name), X(std::to_string(value).c_str())));
    }

    // Ends the document; false when any call failed.
    bool Finish(std::string& out) {
        // The writer is ended and freed before the buffer is copied, so all of its output has
        // reached the buffer.
        if (writer) {
            Call(xmlTextWriterEndDocument(writer));
            xmlFreeTextWriter(writer);
            writer = nullptr;
        }
        if (!ok) return false;
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                   static_cast<size_t>(xmlBufferLength(buffer)));
        return true;
    }

private:
    static const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }
    // ok only ever goes from true to false; libxml2's writer calls return a negative value on
    // error.
    void Call(int result) { ok = ok && writer && result >= 0; }

    xmlBufferPtr buffer;
    xmlTextWriterPtr writer;
    bool ok;
};

// Maps a rule's concrete class to its action name by double dispatch; a rule of another class
// leaves the name empty.
class CRuleActionName : public CConvRuleVisitor {
public:
    void Visit(CConvRuleToggle&) override { name = kActionToggle; }
    void Visit(CConvRuleDisable&) override { name = kActionDisable; }
    void Visit(CConvRuleEnable&) override { name = kActionEnable; }
    const char* name = "";
};

void WriteRules(CConvXmlWriter& w, const CConvRuleList& rules) {
    for (const auto& rule : rules) {
        CRuleActionName action;
        rule->Accept(action);
        w.StartElement("rule");
        // Always type 1, the only type ReadRules accepts.
        w.WriteAttribute("type", int32_t(1));
        w.WriteAttribute("node-from", rule->nodeFrom);
        w.WriteAttribute("node-to", rule->nodeTo);
        w.WriteAttribute("action", std::string(action.name));
        w.EndElement();
    }
}

// One element per language of the text; a language without a code is not written.
void WriteTexts(CConvXmlWriter& w, const char* name, const TConvText& text) {
    for (const auto& [language, value] : text.Entries()) {
        // A language without a code is skipped, so its text is absent from the file and lost when
        // the file is read back.
        const char* code = LanguageCode(language);
        if (!code) continue;
        w.StartElement(name);
        // Written as xml:lang so that xmlNodeGetLang in ReadText finds it on reading.
        w.WriteAttribute("xml:lang", std::string(code));
        w.WriteString(ToUtf8(value));
        w.EndElement();
    }
}

}  // namespace

bool CConversation::WriteToMemory(std::string& out) const {
    CConvXmlWriter w;
    w.SetIndent(true);
    w.SetIndentString("\t");
    w.StartDocument();
    w.StartElement("conversation");
    // Read does not look at this attribute.
    w.WriteAttribute("version", std::string("2.2.0.0"));
    WriteTexts(w, "description", description);
    w.WriteElement("start-node", startNode);
    w.WriteElement("node-id-generator", nodeIdGenerator);
    // Every speaker slot is written, even one with an empty name, so reading restores all of them.
    for (int slot = 0; slot < kSpeakerCount; ++slot) {
        w.StartElement("color");
        w.WriteAttribute("id", int32_t(slot));
        w.WriteAttribute("sex", sexes[slot]);
        w.WriteAttribute("name", ToUtf8(names[slot]));
        w.EndElement();
    }
    for (const TConvVariable& var : variables) {
        w.StartElement("var");
        w.WriteAttribute("name", var.first);
        w.EndElement();
    }
    for (const CConvNode& node : nodes) {
        w.StartElement("node");
        w.WriteAttribute("id", node.id);
        w.WriteAttribute("dummy", node.dummy);
        w.WriteAttribute("color", node.color);
        w.WriteAttribute("z-layer", node.zLayer);
        w.WriteAttribute("type", node.type);
        w.StartElement("rect");
        w.WriteAttribute("left", node.rect.left);
        w.WriteAttribute("top", node.rect.top);
        w.WriteAttribute("right", node.rect.right);
        w.WriteAttribute("bottom", node.rect.bottom);
        w.EndElement();
        WriteTexts(w, "sentence", node.sentence);
        WriteTexts(w, "note", node.note);
        WriteRules(w, node.rules);
        for (const CConvTran& tran : node.transitions) {
            // A transition without a target is left out, so every written "to" names an existing
            // node and reads back without an error.
            if (!tran.target) continue;
            w.StartElement("tran");
            w.WriteAttribute("to", tran.target->id);
            w.WriteAttribute("pass-limit", tran.passLimit);
            w.WriteAttribute("state", tran.state);
            WriteRules(w, tran.rules);
            w.EndElement();
        }
        w.EndElement();
    }
    w.EndElement();
    // False when any writer call failed; out is then left unchanged.
    return w.Finish(out);
}

bool CConversation::Write(const std::string& path) const {
    std::string data;
    // The file is only written once the whole XML document has been built in memory.
    return WriteToMemory(data) && dvfiles::WriteFileReplacing(path, data);
}

bool CConversation::Write(const std::u16string& path) const { return Write(ToCp1250(path)); }
