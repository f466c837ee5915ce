// Any bytes as an animation file: either rejected with CRuntimeError, or read
// into a tree that saves and reads back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine3D/kinetics/Animation.h"
#include "framework/Exceptions.h"

namespace {

struct Tree {
    Tree() : root(new CAnimNode) {}
    ~Tree() { root->DeleteTree(); }
    CAnimNode* root;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    std::vector<char> saved;
    {
        Tree tree;
        try {
            tree.root->LoadFromMemory(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
        } catch (const CRuntimeError&) {
            return 0;
        }
        saved = tree.root->SaveToMemory();
    }
    Tree again;
    try {
        again.root->LoadFromMemory(saved.data(), static_cast<uint32_t>(saved.size()));
    } catch (const CRuntimeError&) {
        std::abort();
    }
    if (again.root->SaveToMemory() != saved) std::abort();
    return 0;
}
