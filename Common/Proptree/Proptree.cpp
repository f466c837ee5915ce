/*
 * Implements storage, lookup and text output for property trees. Each CProptree keeps owning
 * vectors of properties and subsections in insertion order. Lookups scan them linearly, return the
 * first match and skip null entries. Format writes properties before subsections and nests named
 * sections in braces, one tab per level. Each Prop writes its values through WriteValue, which
 * quotes and escapes strings.
 */
#include "Proptree.h"

#include <memory>
#include <ostream>
#include <sstream>
#include <utility>

// ---- Prop ----

CProptree::Prop::Prop() = default;
CProptree::Prop::Prop(const std::string& name) : name(name) {}
CProptree::Prop::~Prop() = default;

void CProptree::Prop::SetName(const std::string& newName) { name = newName; }

void CProptree::Prop::AddValue(CVariant value) { values.push_back(std::move(value)); }

int CProptree::Prop::Size() const { return int(values.size()); }

const CVariant& CProptree::Prop::GetValue(int index) const {
    static const CVariant empty;
    // An index of -1 or Size() returns a default, null CVariant shared by all callers.
    if (index < 0 || index >= Size()) return empty;
    return values[index];
}

namespace {

// Writes a"b as "a\"b" and a tab as \t, inside double quotes.
void WriteString(std::ostream& out, const char* text) {
    out << '"';
    for (const char* c = text; *c; ++c) {
        switch (*c) {
        case '\t': out << "\\t"; break;
        case '\n': out << "\\n"; break;
        case '"': out << "\\\""; break;
        case '\\': out << "\\\\"; break;
        default:
            // Other control characters below 0x20 are dropped; bytes from 0x80 upward are written
            // as they are.
            if (static_cast<unsigned char>(*c) >= 0x20) out << *c;
            break;
        }
    }
    out << '"';
}

void WriteValue(std::ostream& out, const CVariant& value) {
    switch (value.vt) {
    // Bools are written as 1 or 0; null and unknown kinds write nothing, leaving only the
    // separating space.
    case CVariant::vtBool: out << (value.boolVal ? '1' : '0'); break;
    case CVariant::vtInt: out << value.intVal; break;
    case CVariant::vtFloat: out << value.floatVal; break;
    case CVariant::vtDouble: out << value.doubleVal; break;
    case CVariant::vtString: WriteString(out, value.stringVal); break;
    case CVariant::vtPointer: out << value.ptrVal; break;
    default: break;
    }
}

// The list takes ownership; the item is freed when it cannot be added.
template <class T>
void Adopt(std::vector<std::unique_ptr<T>>& list, T* item) {
    std::unique_ptr<T> owned(item);
    list.push_back(std::move(owned));
}

void Indent(std::ostream& out, int level) {
    for (int i = 0; i < level; ++i) out << '\t';
}

}  // namespace

void CProptree::Prop::Format(std::ostream& out) const {
    // A property pos with values 1 and 2 gives "pos = 1 2"; with no values it gives "pos =".
    out << name << " =";
    for (const CVariant& value : values) {
        out << ' ';
        WriteValue(out, value);
    }
}

std::string CProptree::Prop::Format() const {
    std::ostringstream out;
    Format(out);
    return out.str();
}

// ---- CProptree ----

CProptree::CProptree() = default;
CProptree::CProptree(const std::string& name) : name(name) {}

// Every property, then every subsection.
CProptree::~CProptree() {
    properties.clear();
    sections.clear();
}

void CProptree::SetName(const std::string& newName) { name = newName; }

CProptree::Prop* CProptree::GetPropA(const std::string& propName) const {
    for (const std::unique_ptr<Prop>& prop : properties)
        if (prop && prop->GetName() == propName) return prop.get();
    return nullptr;
}

CProptree* CProptree::GetSection(const std::string& sectionName) const {
    for (const std::unique_ptr<CProptree>& section : sections)
        if (section && section->GetName() == sectionName) return section.get();
    return nullptr;
}

CProptree::Prop* CProptree::AddProp(const std::string& propName) {
    // Duplicate names are not checked, so GetPropA finds only the first property of a given name.
    properties.push_back(std::make_unique<Prop>(propName));
    return properties.back().get();
}

CProptree::Prop* CProptree::AddProp(const std::string& propName, CVariant value) {
    Prop* prop = AddProp(propName);
    prop->AddValue(std::move(value));
    return prop;
}

CProptree::Prop* CProptree::AddProp(const std::string& propName, CVariant value1, CVariant value2) {
    Prop* prop = AddProp(propName);
    prop->AddValue(std::move(value1));
    prop->AddValue(std::move(value2));
    return prop;
}

// Ownership passes to the list; the item is freed if it cannot be stored.
void CProptree::AddProp(Prop* prop) { Adopt(properties, prop); }

CProptree* CProptree::AddSection(const std::string& sectionName) {
    sections.push_back(std::make_unique<CProptree>(sectionName));
    return sections.back().get();
}

void CProptree::AddSection(CProptree* section) { Adopt(sections, section); }

void CProptree::Format(std::ostream& out) const { Format(out, 0); }

void CProptree::Format(std::ostream& out, int level) const {
    // An unnamed section, like a parsed root, writes no braces and does not indent its children. A
    // root holding section a with x = 1 gives "a {", a tab and "x = 1", then "}".
    const bool named = !name.empty();
    if (named) {
        Indent(out, level);
        // std::endl also flushes the stream after each line.
        out << name << " {" << std::endl;
    }
    const int inner = named ? level + 1 : level;
    for (const std::unique_ptr<Prop>& prop : properties) {
        if (!prop) continue;
        Indent(out, inner);
        prop->Format(out);
        out << std::endl;
    }
    for (const std::unique_ptr<CProptree>& section : sections)
        if (section) section->Format(out, inner);
    if (named) {
        Indent(out, level);
        out << "}" << std::endl;
    }
}
