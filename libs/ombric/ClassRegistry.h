#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Declarations.h"
#include "ObjectInterface.h"

namespace ombric {

// A class's own exported properties, in registration order; owns the descriptors.
class CPropertyList {
public:
    const interface_property* Find(const char* name) const;
    // Takes the descriptor over; a name already in the list is an error.
    const interface_property* Register(std::unique_ptr<interface_property> descriptor);
    const std::vector<std::unique_ptr<interface_property>>& Items() const { return items; }
    void Clear() { items.clear(); }

private:
    std::vector<std::unique_ptr<interface_property>> items;
};

// A class's own exported methods, in registration order; owns the descriptors.
class CMethodList {
public:
    const interface_method* Find(const char* name) const;
    const interface_method* Register(std::unique_ptr<interface_method> descriptor);
    const std::vector<std::unique_ptr<interface_method>>& Items() const { return items; }
    void Clear() { items.clear(); }

private:
    std::vector<std::unique_ptr<interface_method>> items;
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
    void Sort();
    std::pair<std::size_t, std::size_t> Range(std::int32_t index);

    std::vector<std::pair<std::string, std::unique_ptr<CClassDecl>>> classes;
    std::vector<TInherits> inherits;
    bool sorted = true;
};

}  // namespace ombric
