#pragma once

#include <cstdint>
#include <vector>

#include "StringObject.h"

namespace ombric {

class CProgram;

// The script machine: the programs registered with it and the string heap.
class CVirtualMachine {
public:
    CVirtualMachine();
    CVirtualMachine(const CVirtualMachine&) = delete;
    CVirtualMachine& operator=(const CVirtualMachine&) = delete;

    // Appends the program unless it is registered already.
    virtual void RegisterProgram(CProgram* program);
    // Removes the first entry equal to the program.
    virtual void UnregisterProgram(CProgram* program);
    // Frees the heap's strings; registered programs forget the machine.
    virtual ~CVirtualMachine();

    bool IsRegistered(const CProgram* program) const;
    const std::vector<CProgram*>& GetPrograms() const { return programs; }

    // Strings on the heap; a full heap throws CScriptInternalError "VM heap full".
    CStringObject* NewString(const char* text);
    CStringObject* NewStringConcat(const CStringObject* a, const CStringObject* b);
    CStringObject* NewStringAdopt(char* buffer, std::int32_t length);

    // Frees every heap string that no global of a registered program refers to
    // (globals of type string or object, and elements of their arrays). Only
    // between script runs. Returns the number of free chunks.
    std::int32_t CollectGarbage();
    std::int32_t GetFreeChunks() const { return heap.GetFreeCount(); }
    CChunkAllocator& GetHeap() { return heap; }

private:
    template <class... A>
    CStringObject* MakeString(A&&... args);

    std::vector<CProgram*> programs;
    CChunkAllocator heap;
};

}  // namespace ombric
