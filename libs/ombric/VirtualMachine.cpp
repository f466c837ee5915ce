#include "VirtualMachine.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>

#include "Array.h"
#include "Errors.h"
#include "Program.h"

namespace ombric {

CVirtualMachine::CVirtualMachine() : heap(sizeof(CStringObject)) {}

CVirtualMachine::~CVirtualMachine() {
    for (CProgram* program : programs) program->SetMachine(nullptr);
    for (void* chunk : heap.AllocatedChunks()) static_cast<CStringObject*>(chunk)->~CStringObject();
}

void CVirtualMachine::RegisterProgram(CProgram* program) {
    if (program && !IsRegistered(program)) programs.push_back(program);
}

void CVirtualMachine::UnregisterProgram(CProgram* program) {
    auto it = std::find(programs.begin(), programs.end(), program);
    if (it != programs.end()) programs.erase(it);
}

bool CVirtualMachine::IsRegistered(const CProgram* program) const {
    return std::find(programs.begin(), programs.end(), program) != programs.end();
}

template <class... A>
CStringObject* CVirtualMachine::MakeString(A&&... args) {
    void* chunk = heap.Alloc(sizeof(CStringObject));
    try {
        return new (chunk) CStringObject(std::forward<A>(args)...);
    } catch (...) {
        heap.Free(chunk);
        throw;
    }
}

CStringObject* CVirtualMachine::NewString(const char* text) {
    return MakeString(text);
}

CStringObject* CVirtualMachine::NewStringConcat(const CStringObject* a, const CStringObject* b) {
    return MakeString(a, b);
}

CStringObject* CVirtualMachine::NewStringAdopt(char* buffer, std::int32_t length) {
    void* chunk = heap.TryAlloc(sizeof(CStringObject));
    if (!chunk) {
        std::free(buffer);  // the buffer was handed over
        throw CScriptInternalError("VM heap full");
    }
    return new (chunk) CStringObject(buffer, length);
}

namespace {

// Values that may point at heap strings: string and object values, and the
// elements of arrays of them (arrays of arrays included).
void AddRoots(TypePtr type, TSlot value, std::vector<const void*>& roots) {
    if (!value) return;
    if (type == CTypes::String || type == CTypes::Object) {
        roots.push_back(SlotPtr<const void>(value));
        return;
    }
    if (!CTypes::IsArray(type)) return;
    TypePtr element = type->GetElementType();
    if (element != CTypes::String && element != CTypes::Object && !CTypes::IsArray(element)) return;
    const auto* array = dynamic_cast<const CIntArrayObject*>(SlotPtr<CArrayObject>(value));
    if (!array) return;
    for (std::int32_t i = 0; i < array->Count(); ++i) AddRoots(element, array->At(i), roots);
}

}  // namespace

std::int32_t CVirtualMachine::CollectGarbage() {
    std::vector<void*> allocated = heap.AllocatedChunks();
    std::vector<const void*> roots;
    roots.reserve(256);
    for (const CProgram* program : programs)
        for (const TGlobalVar& global : program->GetGlobals()) AddRoots(global.type, global.value, roots);
    std::sort(roots.begin(), roots.end(), std::less<const void*>());
    // allocated is in address order already.
    auto root = roots.begin();
    for (void* chunk : allocated) {
        while (root != roots.end() && std::less<const void*>()(*root, chunk)) ++root;
        if (root != roots.end() && *root == chunk) continue;
        static_cast<CStringObject*>(chunk)->~CStringObject();
        heap.Free(chunk);
    }
    return heap.GetFreeCount();
}

}  // namespace ombric
