// CPU skinning: a skin of N vertices, each blended between two of eight bones,
// written into its vertex buffer once per engine time step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine3D/core/Engine3D.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/BoneNode.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"

namespace {

// The caller releases the returned device.
IDirect3DDevice9* NullDevice() {
    IDirect3DDevice9* device = nullptr;
    dv::d3d::CreateNullDevice(dv::d3d::WindowedParameters(64, 64, false), &device);
    return device;
}

void SkinVertices(benchmark::State& state) {
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    IDirect3DDevice9* device = NullDevice();
    dv::d3d::DeviceControl(device)->SetDrawRecordLimit(0);
    // The engine is built with no loader and deleted before the device.
    auto* engine = new CEngine3D(nullptr, device);
    D3DXMatrixIdentity(&ei.world);

    // A chain of eight bones, each 10 along x from its parent.
    auto* root = new CBoneRootNode;
    CSceneNode* parent = root;
    std::vector<CBoneNode*> bones;
    for (int i = 0; i < 8; ++i) {
        auto* bone = new CBoneNode;
        // Offsets of 10 along x accumulate down the chain. This makes bone i sit at x = 10i, the
        // same as its bind translation; for example, bone 3 is 10 + 10 + 10 = 30.
        bone->localPos = {i ? 10.0f : 0.0f, 0, 0};
        D3DXMATRIX bind;
        D3DXMatrixTranslation(&bind, 10.0f * i, 0, 0);
        bone->SetBindMatrix(bind);
        root->AddBone(bone);
        parent->AddChild(bone);
        parent = bone;
        bones.push_back(bone);
    }
    auto* skin = new CSkinNode;
    skin->verts.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Each vertex blends bone a with the next bone, packed as a in the low byte and b in the
        // next. For example, i = 2 gives 2 | 3 << 8 = 770, and i = 7 gives 7 | 0 << 8 = 7. The
        // weight is 1.0 when i % 4 == 0 and 0.5 otherwise.
        const uint32_t a = i % 8, b = (i + 1) % 8;
        skin->verts[i] = {
            {float(i % 80), float(i % 7), 0}, (i % 4) ? 0.5f : 1.0f, a | b << 8, {0, 0, 1}, 0xFFFFFFFF, 0, 0};
    }
    skin->faces = {{{0, 1, 2}}};
    root->AddChild(skin);
    // Creation happens once the whole bone chain and skin are attached, and before timing.
    root->CreateAll();

    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        ei.SetTime(t);
        for (size_t i = 0; i < bones.size(); ++i) {
            D3DXQUATERNION q;
            D3DXVECTOR3 z(0, 0, 1);
            // Each bone turns about z by 0.3 * sin(t + i), so the angles stay within ±0.3 and
            // change every step.
            D3DXQuaternionRotationAxis(&q, &z, float(std::sin(t + i)) * 0.3f);
            bones[i]->GetPhysics()->SetStaticRot(q);
        }
        root->UpdateAll();
        skin->Render(1);
    }
    state.SetItemsProcessed(state.iterations() * count);
    // Teardown runs in order: the tree, then the engine, then the device.
    root->DeleteTree();
    delete engine;
    device->Release();
}
BENCHMARK(SkinVertices)->Arg(1000)->Arg(10000);

}  // namespace
