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
