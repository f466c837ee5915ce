#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Declarations.h"
#include "ObjectInterface.h"

namespace ombric {

// A class's own exported members of one kind, in registration order; owns the
// descriptors. Kind names the members in the duplicate error ("property", "method").
template <class D>
class CMemberList {
public:
    explicit CMemberList(const char* kind) : kind(kind) {}

    const D* Find(const char* name) const;
    // Takes the descriptor over; a name already in the list is an error.
    const D* Register(std::unique_ptr<D> descriptor);
    const std::vector<std::unique_ptr<D>>& Items() const { return items; }
    void Clear() { items.clear(); }

private:
    const char* kind;
    std::vector<std::unique_ptr<D>> items;
};

class CPropertyList : public CMemberList<interface_property> {
public:
    CPropertyList() : CMemberList("property") {}
};

class CMethodList : public CMemberList<interface_method> {
public:
    CMethodList() : CMemberList("method") {}
};

class CPPExports;

// The run-time registry of exported classes: headers in registration order
// (the position is the class index) and the parent of each class.
class CClassRegistry {
public:
    struct THeader {
        std::string name;
        CPropertyList* properties;
        CMethodList* methods;
        std::string* documentation;
    };

    static std::int32_t PushClassHeader(const std::string& name, CPropertyList* properties, CMethodList* methods,
                                        std::string* documentation);
    static std::int32_t FindClass(const std::string& name);
    static const THeader* FindHeader(const std::string& name);
    static const THeader* GetHeader(std::int32_t index);
    static std::int32_t Count();

    static void SetParent(std::int32_t index, std::int32_t parent);
    static std::int32_t GetParent(std::int32_t index);
    // True when the class is the ancestor or the class itself.
    static bool IsSameOrDerived(std::int32_t index, std::int32_t ancestor);

    // The class's own list, then its parent's, and so on.
    static const interface_property* FindProperty(std::int32_t index, const char* name);
    static const interface_method* FindMethod(std::int32_t index, const char* name);

    // Appends the class's XML element (name, parent, documentation); nothing for
    // a class that is not registered. All classes: each in index order.
    static void WriteClassXml(const std::string& className, std::string& text);
    static void WriteAllClassesXml(std::string& text);

    // The compiler's table of every registered class with all its ancestors.
    static std::unique_ptr<CPPExports> CreateCPPExports();

    // Forgets every header and parent (the lists belong to their classes).
    static void Clear();
};

// The compiler's table of exported classes: declarations by class index and
// every (class, ancestor) pair.
class CPPExports {
public:
    using TInherits = std::pair<std::int32_t, std::int32_t>;
    template <class D>
    using TFound = std::pair<std::int32_t, const D*>;

    void AddClass(const std::string& name, std::unique_ptr<CClassDecl> declaration);
    void AddInherits(std::int32_t index, std::int32_t ancestor);

    std::int32_t ClassIndex(const std::string& name) const;
    const std::string& ClassNameByIndex(std::int32_t index) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(classes.size()); }

    const CClassDecl* FindClassDecl(const std::string& name) const;
    const TPropertyDecl* FindPropertyDecl(const std::string& className, const std::string& member) const;
    const CFunctionDecl* FindMethodDecl(const std::string& className, const std::string& member) const;

    TFound<TPropertyDecl> FindPropertyInHierarchy(const std::string& className, const std::string& member);
    TFound<TPropertyDecl> FindPropertyInHierarchy(std::int32_t index, const std::string& member);
    TFound<CFunctionDecl> FindMethodInHierarchy(const std::string& className, const std::string& member);
    TFound<CFunctionDecl> FindMethodInHierarchy(std::int32_t index, const std::string& member);

    // The pairs (class, ancestor) of the class, ancestors in increasing index.
    std::vector<TInherits> Ancestors(const std::string& className);
    bool Inherits(const std::string& className, const std::string& ancestorName);

private:
    template <class D, class Find>
    TFound<D> FindInHierarchy(std::int32_t index, Find find);
    void Sort();
    std::pair<std::size_t, std::size_t> Range(std::int32_t index);

    std::vector<std::pair<std::string, std::unique_ptr<CClassDecl>>> classes;
    std::vector<TInherits> inherits;
    bool sorted = true;
};

}  // namespace ombric
