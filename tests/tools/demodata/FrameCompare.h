#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "engine3D/nodes/SceneNode.h"

// Pixels of two read-back frames that differ by more than a little in any channel.
inline size_t DifferingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int shift : {0, 8, 16})
            if (std::abs(int(a[i] >> shift & 0xFF) - int(b[i] >> shift & 0xFF)) > 24) {
                ++n;
                break;
            }
    return n;
}

// Of the pixels that differ between a frame with a drawing (shown) and one
// without it (hidden), how many, and how many the drawing turns black, as a
// texture's clear part drawn opaque would.
struct TBlackened {
    size_t changed = 0, black = 0;
};
inline TBlackened BlackenedPixels(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& hidden) {
    const auto dark = [](uint32_t p) { return (p >> 16 & 0xFF) < 24 && (p >> 8 & 0xFF) < 24 && (p & 0xFF) < 24; };
    TBlackened result;
    for (size_t i = 0; i < shown.size() && i < hidden.size(); ++i) {
        if (shown[i] == hidden[i]) continue;
        ++result.changed;
        result.black += dark(shown[i]) && !dark(hidden[i]);
    }
    return result;
}

// Hides a subtree, then shows it as it was.
class CSubtreeShow {
public:
    void Show(CSceneNode* root, bool shown) {
        std::vector<CSceneNode*> nodes;
        root->GetNodes(GetNodesAll, nodes, nullptr);
        for (CSceneNode* n : nodes) {
            if (!shown) enabled[n] = n->Enabled();
            n->Enable(shown && enabled[n]);
        }
    }

private:
    std::map<CSceneNode*, bool> enabled;
};
