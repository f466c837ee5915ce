// Frames of a tree of animated nodes: each node's container evaluates its
// sampled controller at the engine time and the update pass builds the world
// matrices.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/nodes/SceneNode.h"

namespace {

// A root with children, each playing a 30-key track of the animation.
void AnimatedNodes(benchmark::State& state) {
    const int nodes = static_cast<int>(state.range(0));
    CAnimNode* anim = new CAnimNode("anim");
    CSceneNode root;
    std::vector<CAnimNode*> parts;
    for (int i = 0; i < nodes; ++i) {
        auto* track = new CControler_RotPosScale_Sampled;
        for (int k = 0; k < 30; ++k) {
            D3DXQUATERNION q;
            D3DXVECTOR3 axis(0, 0, 1);
            D3DXQuaternionRotationAxis(&q, &axis, 0.1f * k + i);
            TRotPosScaleData key{q, {float(k), float(i), 0}, {{1, 1, 1}, {0, 0, 0, 1}}};
            track->AddData(key);
        }
        auto* part = new CAnimNode("part");
        part->SetControler(track);
        anim->AddChild(part);
        root.AddChild(new CSceneNode);
    }
    root.SetAnimation(anim, true, 0, 0.25f, 3);
    D3DXMatrixIdentity(&ei.world);
    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        ei.SetTime(t);
        root.UpdateAll();
        benchmark::DoNotOptimize(root.GetChild(0)->GetTmMat()->_41);
    }
    state.SetItemsProcessed(state.iterations() * nodes);
    while (root.NumChildren()) root.GetChild(0)->DeleteTree();
    anim->DeleteTree();
}
BENCHMARK(AnimatedNodes)->Arg(100)->Arg(1000);

}  // namespace
