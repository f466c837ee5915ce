#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ConfigParseError.h"
#include "Variant.h"
#include "platform/dv_export.h"

// One section of a property file: a name, properties and nested sections, each
// list in the order added. A section owns its properties and subsections.
//
//   std::unique_ptr<CProptree> root(CProptree::CreateFromFile("menu/en/title.mnu"));
//   if (CProptree::Prop* p = root->GetPropA("pos")) x = (*p)[0].ToInt();
class DV_EXPORT CProptree {
public:
    // A property: a name and a list of values it owns.
    class DV_EXPORT Prop {
    public:
        Prop();
        explicit Prop(const std::string& name);
        ~Prop();

        const std::string& GetName() const { return name; }
        void SetName(const std::string& newName);

        void AddValue(CVariant value);
        int Size() const;
        // Value index, or the shared empty value for an index out of range.
        const CVariant& GetValue(int index) const;
        const CVariant& operator[](int index) const { return GetValue(index); }

        // "name = v1 v2 ...", without indentation or line end.
        void Format(std::ostream& out) const;
        std::string Format() const;

    private:
        std::string name;
        std::vector<CVariant> values;
    };

    // Walks a list of pointers (plain or owning) as it was when the iterator
    // was made; Next gives the next element, or null at the end.
    template <class V>
    class TForwardPtrIterator {
        template <class T>
        static T* Raw(T* p) {
            return p;
        }
        template <class T>
        static T* Raw(const std::unique_ptr<T>& p) {
            return p.get();
        }

    public:
        explicit TForwardPtrIterator(const V& list) : list(&list), pos(0), end(list.size()) {}

        auto Next() -> decltype(Raw(std::declval<const typename V::value_type&>())) {
            if (pos >= end || pos >= list->size()) return nullptr;
            return Raw((*list)[pos++]);
        }

    private:
        const V* list;
        std::size_t pos;
        std::size_t end;
    };

    typedef std::vector<std::unique_ptr<Prop>> PropList;
    typedef std::vector<std::unique_ptr<CProptree>> SectionList;
    typedef TForwardPtrIterator<PropList> PropIterator;
    typedef TForwardPtrIterator<SectionList> SectionIterator;

    CProptree();
    explicit CProptree(const std::string& name);
    ~CProptree();
    CProptree(const CProptree&) = delete;
    CProptree& operator=(const CProptree&) = delete;

    const std::string& GetName() const { return name; }
    void SetName(const std::string& newName);

    // First direct child with exactly that name, or null.
    Prop* GetPropA(const std::string& propName) const;
    CProptree* GetSection(const std::string& sectionName) const;
    PropIterator GetPropIterator() const { return PropIterator(properties); }
    SectionIterator GetSectionIterator() const { return SectionIterator(sections); }

    Prop* AddProp(const std::string& propName);
    Prop* AddProp(const std::string& propName, CVariant value);
    Prop* AddProp(const std::string& propName, CVariant value1, CVariant value2);
    void AddProp(Prop* prop);  // takes ownership; made with new
    CProptree* AddSection(const std::string& sectionName);
    void AddSection(CProptree* section);  // takes ownership; made with new

    // Writes this section and everything below it, one tab per level.
    void Format(std::ostream& out) const;

    // A new unnamed root that the caller deletes; errors raise CConfigParseError.
    // A null text gives an empty root; a file that cannot be read gives null.
    static CProptree* CreateFromString(const char* text);
    static CProptree* CreateFromString(const std::string& text);
    static CProptree* CreateFromFile(const char* path);

private:
    void Format(std::ostream& out, int level) const;

    std::string name;
    PropList properties;
    SectionList sections;
};
