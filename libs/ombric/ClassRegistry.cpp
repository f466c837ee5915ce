/*
 * Keeps one process-wide registry of exported classes: headers in push order, whose position is
 * the class index, and a map from class index to parent index. Member lookups walk from a class up
 * through its parents. CreateCPPExports turns the registry into the compiler's table, with one
 * declaration per header and every (class, ancestor) pair from a transitive closure. CPPExports
 * answers queries on that table and sorts its pairs lazily before any range or binary search.
 */
#include "ClassRegistry.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Errors.h"

namespace ombric {

namespace {

const char kQ = '"';

// A class missing from parents has no parent, and GetParent reports -1 for it.
struct TRegistry {
    std::vector<CClassRegistry::THeader> headers;
    std::map<std::int32_t, std::int32_t> parents;
};

// Function-local static, built on first use and shared by every static method of CClassRegistry;
// Clear empties it but the object lives on.
TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

// Walks from the class up its parents (at most one step per class, so a
// faulty parent cycle ends too) and returns the first member found.
template <class D, class List>
const D* FindUpTheParents(std::int32_t index, const char* name, List list) {
    // With Count() = 3 and a cycle 0 -> 1 -> 0, steps runs 0 to 3, so four headers are checked
    // before the walk gives up and returns null.
    for (std::int32_t steps = 0; index >= 0 && steps <= CClassRegistry::Count();
         ++steps, index = CClassRegistry::GetParent(index)) {
        const CClassRegistry::THeader* header = CClassRegistry::GetHeader(index);
        // A parent index with no header (SetParent accepts any index other than -1) ends the
        // search instead of being skipped.
        if (!header) return nullptr;
        // The lambda picks the properties or methods pointer. A class without a list of that kind
        // is passed over and the walk goes on to its parent.
        if (const CMemberList<D>* members = list(*header))
            if (const D* found = members->Find(name)) return found;
    }
    return nullptr;
}

}  // namespace

void interface_method_known_params::CheckArgCount(std::int32_t count) const {
    // The count must equal the parameter count exactly; a negative count always fails.
    if (count != static_cast<std::int32_t>(params.size()))
        throw CScriptRuntimeError("Passing " + std::to_string(count) + " arguments to " + kQ + name + kQ +
                                  ", should be " + std::to_string(params.size()) + ".");
}

void interface_method_known_params::CheckArgTypes(std::int32_t count, const TypePtr* types) const {
    // A negative count is taken as 0. Only the first min(count, parameters) types are compared, so
    // surplus or missing arguments are left to CheckArgCount, and types needs at least that many
    // entries. A null provided type is reported with an empty name.
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(count, 0)), params.size());
    for (std::size_t k = 0; k < n; ++k) {
        if (types[k] != params[k]) {
            throw CScriptRuntimeError("Method " + std::string(1, kQ) + name + kQ + " awaits arg. " +
                                      std::to_string(k + 1) + " of type '" + params[k]->GetName() +
                                      "', whereas you provided '" + (types[k] ? types[k]->GetName() : "") + "'.");
        }
    }
}

template <class D>
const D* CMemberList<D>::Find(const char* name) const {
    // Linear scan with an exact, case-sensitive strcmp; the first match wins.
    for (const auto& item : items)
        if (std::strcmp(item->GetName(), name) == 0) return item.get();
    return nullptr;
}

template <class D>
const D* CMemberList<D>::Register(std::unique_ptr<D> descriptor) {
    // Duplicates are checked only within this list. A name also found in a parent's list is
    // accepted, and FindProperty or FindMethod then returns this class's one because the walk
    // starts at the class. On the throw, the descriptor is destroyed with its unique_ptr.
    if (Find(descriptor->GetName()))
        throw CScriptRuntimeError(std::string("Cannot register ") + kind + " " + kQ + descriptor->GetName() + kQ +
                                  " more than once.");
    items.push_back(std::move(descriptor));
    // The returned pointer stays valid as the vector grows, since only the unique_ptrs move; it
    // ends with Clear or the list.
    return items.back().get();
}

// The member templates are defined only in this file, so both element types used by the lists are
// instantiated here.
template class CMemberList<interface_property>;
template class CMemberList<interface_method>;

// The returned index is the header's position. Names are not checked for uniqueness, so FindClass
// returns the first of two equal names. The lists and documentation are stored as pointers, not
// owned.
std::int32_t CClassRegistry::PushClassHeader(const std::string& name, CPropertyList* properties, CMethodList* methods,
                                             std::string* documentation) {
    auto& headers = Registry().headers;
    headers.push_back(THeader{name, properties, methods, documentation});
    return static_cast<std::int32_t>(headers.size() - 1);
}

std::int32_t CClassRegistry::FindClass(const std::string& name) {
    const auto& headers = Registry().headers;
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (headers[i].name == name) return static_cast<std::int32_t>(i);
    return -1;
}

const CClassRegistry::THeader* CClassRegistry::FindHeader(const std::string& name) {
    return GetHeader(FindClass(name));
}

const CClassRegistry::THeader* CClassRegistry::GetHeader(std::int32_t index) {
    const auto& headers = Registry().headers;
    if (index < 0 || static_cast<std::size_t>(index) >= headers.size()) return nullptr;
    return &headers[static_cast<std::size_t>(index)];
}

std::int32_t CClassRegistry::Count() { return static_cast<std::int32_t>(Registry().headers.size()); }

// Only -1 on either side is ignored, so a class pushed without a parent may pass -1. A second call
// replaces the parent.
void CClassRegistry::SetParent(std::int32_t index, std::int32_t parent) {
    if (index == -1 || parent == -1) return;
    Registry().parents[index] = parent;
}

std::int32_t CClassRegistry::GetParent(std::int32_t index) {
    const auto& parents = Registry().parents;
    auto it = parents.find(index);
    return it == parents.end() ? -1 : it->second;
}

// The comparison comes before the step, so the class counts as its own ancestor; a negative index
// gives false.
bool CClassRegistry::IsSameOrDerived(std::int32_t index, std::int32_t ancestor) {
    // At most one step per class, so a faulty parent cycle ends too.
    for (std::int32_t steps = 0; index >= 0 && steps <= Count(); ++steps, index = GetParent(index))
        if (index == ancestor) return true;
    return false;
}

const interface_property* CClassRegistry::FindProperty(std::int32_t index, const char* name) {
    return FindUpTheParents<interface_property>(index, name, [](const THeader& h) { return h.properties; });
}

const interface_method* CClassRegistry::FindMethod(std::int32_t index, const char* name) {
    return FindUpTheParents<interface_method>(index, name, [](const THeader& h) { return h.methods; });
}

// Indices start again from 0 afterwards; the member lists themselves are untouched.
void CClassRegistry::Clear() {
    Registry().headers.clear();
    Registry().parents.clear();
}

std::unique_ptr<CPPExports> CClassRegistry::CreateCPPExports() {
    auto exports = std::make_unique<CPPExports>();
    const auto& headers = Registry().headers;
    const std::size_t n = headers.size();

    // Class i of the exports is header i, because headers are added in order. Only a class's own
    // members are declared; inherited ones are reached through the inherits pairs. Members keep
    // list order, and the first member of a name wins.
    for (const THeader& header : headers) {
        auto decl = std::make_unique<CClassDecl>();
        if (header.properties) {
            for (const auto& property : header.properties->Items())
                if (!decl->FindProperty(property->GetName()))
                    decl->AddProperty(property->GetType(), property->GetName());
        }
        if (header.methods) {
            for (const auto& method : header.methods->Items()) {
                if (decl->FindMethod(method->GetName())) continue;
                CFunctionDecl& fun = decl->AddMethod(method->GetReturnType(), method->GetName());
                // A method without a parameter type list accepts any arguments, which the
                // declaration records as an ellipsis.
                if (const std::vector<TypePtr>* params = method->GetParamTypes()) {
                    for (TypePtr type : *params) fun.AddParam(type, std::string());
                } else {
                    fun.SetEllipsis(true);
                }
            }
        }
        exports->AddClass(header.name, std::move(decl));
    }

    // Every ancestor of every class: the parent relation closed transitively.
    const std::size_t words = (n + 31) / 32;
    // Row i has bit j set when j is an ancestor of i. Each row has words = ceil(n / 32) words; for
    // n = 40 that is 2 words per row and 80 words in all.
    std::vector<std::uint32_t> bits(n * words, 0);
    auto row = [&](std::size_t i) { return bits.data() + i * words; };
    auto test = [&](std::size_t i, std::size_t j) { return (row(i)[j / 32] >> (j % 32)) & 1u; };
    for (const auto& [index, parent] : Registry().parents) {
        // Pairs that name a class outside the headers are dropped.
        if (index < 0 || parent < 0 || static_cast<std::size_t>(index) >= n || static_cast<std::size_t>(parent) >= n)
            continue;
        row(static_cast<std::size_t>(index))[static_cast<std::size_t>(parent) / 32] |= 1u << (parent % 32);
    }
    // Warshall's closure: every class that has k as an ancestor also gets all of k's ancestors.
    // With 2 -> 1 -> 0, at k = 1 row 2 has bit 1 and takes bit 0 from row 1, so 2 inherits 0.
    for (std::size_t k = 0; k < n; ++k)
        for (std::size_t i = 0; i < n; ++i)
            if (test(i, k))
                for (std::size_t w = 0; w < words; ++w) row(i)[w] |= row(k)[w];
    // Pairs are added in increasing (class, ancestor) order, but AddInherits still clears the
    // sorted flag, so the first query sorts once.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (test(i, j)) exports->AddInherits(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j));
    return exports;
}

void CPPExports::AddClass(const std::string& name, std::unique_ptr<CClassDecl> declaration) {
    classes.emplace_back(name, std::move(declaration));
}

// No duplicate check is made. Clearing sorted makes the next query sort before searching.
void CPPExports::AddInherits(std::int32_t index, std::int32_t ancestor) {
    inherits.emplace_back(index, ancestor);
    sorted = false;
}

std::int32_t CPPExports::ClassIndex(const std::string& name) const {
    for (std::size_t i = 0; i < classes.size(); ++i)
        if (classes[i].first == name) return static_cast<std::int32_t>(i);
    return -1;
}

const std::string& CPPExports::ClassNameByIndex(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= classes.size())
        throw CScriptInternalError("Out of range when indexing to C++ class headers from 'ClassNameByIndex'.");
    return classes[static_cast<std::size_t>(index)].first;
}

const CClassDecl* CPPExports::FindClassDecl(const std::string& name) const {
    std::int32_t index = ClassIndex(name);
    return index < 0 ? nullptr : classes[static_cast<std::size_t>(index)].second.get();
}

const TPropertyDecl* CPPExports::FindPropertyDecl(const std::string& className, const std::string& member) const {
    const CClassDecl* decl = FindClassDecl(className);
    return decl ? decl->FindProperty(member) : nullptr;
}

const CFunctionDecl* CPPExports::FindMethodDecl(const std::string& className, const std::string& member) const {
    const CClassDecl* decl = FindClassDecl(className);
    return decl ? decl->FindMethod(member) : nullptr;
}

// Sorts pairs by class, then by ancestor, only when something was added since the last sort.
void CPPExports::Sort() {
    if (!sorted) {
        std::sort(inherits.begin(), inherits.end());
        sorted = true;
    }
}

// Returns the half-open range of the class's pairs. For inherits {(0,1),(2,0),(2,1)}, Range(2) is
// {1,3}; a class without ancestors gives an empty range.
std::pair<std::size_t, std::size_t> CPPExports::Range(std::int32_t index) {
    Sort();
    auto first = std::lower_bound(inherits.begin(), inherits.end(), TInherits(index, INT32_MIN));
    auto last = std::upper_bound(first, inherits.end(), TInherits(index, INT32_MAX));
    return {static_cast<std::size_t>(first - inherits.begin()), static_cast<std::size_t>(last - inherits.begin())};
}

// The class itself, then its ancestors in increasing index.
template <class D, class Find>
CPPExports::TFound<D> CPPExports::FindInHierarchy(std::int32_t index, Find find) {
    // The class's own declaration comes first, so it hides the ancestors'. After that, ancestors
    // go by increasing index rather than nearness: for class 5 with parent 7 and grandparent 2,
    // class 2 is searched before 7. The first member of the pair is the class where the member was
    // found.
    if (index < 0 || static_cast<std::size_t>(index) >= classes.size()) return {-1, nullptr};
    if (const D* own = find(*classes[static_cast<std::size_t>(index)].second)) return {index, own};
    auto [first, last] = Range(index);
    for (std::size_t i = first; i < last; ++i) {
        const std::int32_t ancestor = inherits[i].second;
        if (const D* found = find(*classes[static_cast<std::size_t>(ancestor)].second)) return {ancestor, found};
    }
    return {-1, nullptr};
}

CPPExports::TFound<TPropertyDecl> CPPExports::FindPropertyInHierarchy(const std::string& className,
                                                                      const std::string& member) {
    // An unknown class name gives index -1, and the lookup returns {-1, nullptr}.
    return FindPropertyInHierarchy(ClassIndex(className), member);
}

CPPExports::TFound<TPropertyDecl> CPPExports::FindPropertyInHierarchy(std::int32_t index, const std::string& member) {
    return FindInHierarchy<TPropertyDecl>(index, [&](const CClassDecl& decl) { return decl.FindProperty(member); });
}

CPPExports::TFound<CFunctionDecl> CPPExports::FindMethodInHierarchy(const std::string& className,
                                                                    const std::string& member) {
    return FindMethodInHierarchy(ClassIndex(className), member);
}

CPPExports::TFound<CFunctionDecl> CPPExports::FindMethodInHierarchy(std::int32_t index, const std::string& member) {
    return FindInHierarchy<CFunctionDecl>(index, [&](const CClassDecl& decl) { return decl.FindMethod(member); });
}

// Returns a copy of the class's pairs; an unknown name throws instead of returning an empty
// vector.
std::vector<CPPExports::TInherits> CPPExports::Ancestors(const std::string& className) {
    std::int32_t index = ClassIndex(className);
    if (index < 0) throw CScriptInternalError("Passing non-registered class to 'CPPExports::Ancestors()'.");
    auto [first, last] = Range(index);
    return {inherits.begin() + static_cast<std::ptrdiff_t>(first),
            inherits.begin() + static_cast<std::ptrdiff_t>(last)};
}

// True only when the exact pair is present, so a class does not inherit itself unless it lies on a
// parent cycle.
bool CPPExports::Inherits(const std::string& className, const std::string& ancestorName) {
    std::int32_t index = ClassIndex(className);
    std::int32_t ancestor = ClassIndex(ancestorName);
    if (index < 0 || ancestor < 0)
        throw CScriptInternalError("Passing non-registered class to 'CPPExports::Inherits()'.");
    Sort();
    return std::binary_search(inherits.begin(), inherits.end(), TInherits(index, ancestor));
}

}  // namespace ombric
