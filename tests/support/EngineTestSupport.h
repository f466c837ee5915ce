#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine3D/core/Engine3D.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/LogFile.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "tests/support/TestFiles.h"

// A null device with a back buffer of the given size; released by the caller.
inline IDirect3DDevice9* MakeNullDevice(UINT width = 800, UINT height = 600) {
    IDirect3DDevice9* device = nullptr;
    EXPECT_EQ(D3D_OK, dv::d3d::CreateNullDevice(dv::d3d::WindowedParameters(width, height), &device));
    return device;
}

// A scene node that writes its name into a shared list each time it is drawn,
// with the device's world transform at that moment.
class CProbeNode : public CSceneNode {
public:
    explicit CProbeNode(const std::string& nodeName, std::vector<std::string>* drawn = nullptr,
                        std::vector<D3DMATRIX>* worlds = nullptr)
        : drawn(drawn), worlds(worlds) {
        SetName(nodeName);
    }
    CSceneNode* CreateNew() override { return new CProbeNode("", drawn, worlds); }
    int GetType() override { return type; }
    HRESULT Render(int) override {
        if (drawn) drawn->push_back(GetName());
        if (worlds && ei.pd3dDevice) {
            D3DMATRIX m;
            ei.pd3dDevice->GetTransform(D3DTS_WORLD, &m);
            worlds->push_back(m);
        }
        return 0;
    }
    void SetMaterialSortId(int id) { materialSortId = id; }
    void SetCentre(const D3DXVECTOR3& c) { centre = c; }
    bool PreTransformed() const { return preTransformed; }

    int type = 60;
    std::vector<std::string>* drawn;
    std::vector<D3DMATRIX>* worlds;
};

// Sends the engine log to a file of its own for the test's lifetime.
class EngineLogCapture {
public:
    EngineLogCapture() : log(new CLogFile(dir / "engine.txt", true)) { CEngine3D::SetEngineLog(log, false); }
    ~EngineLogCapture() {
        CEngine3D::SetEngineLog(nullptr, false);
        delete log;
    }
    std::string Text() const { return ReadFile(dir / "engine.txt"); }

private:
    TempDir dir;
    CLogFile* log;
};

inline void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual, float eps = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(expected.m[r][c], actual.m[r][c], eps) << "element " << r + 1 << c + 1;
}

// Frees the subtrees below a node that the test owns itself.
inline void DeleteChildren(CSceneNode& node) {
    while (node.NumChildren()) node.GetChild(0)->DeleteTree();
}

inline D3DXMATRIX Translation(float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// The rotation by angle about +z.
inline D3DXQUATERNION AboutZ(float angle) {
    D3DXQUATERNION q;
    D3DXVECTOR3 z(0, 0, 1);
    D3DXQuaternionRotationAxis(&q, &z, angle);
    return q;
}

inline void ExpectVectorNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float eps = 1e-5f) {
    EXPECT_NEAR(expected.x, actual.x, eps) << "x";
    EXPECT_NEAR(expected.y, actual.y, eps) << "y";
    EXPECT_NEAR(expected.z, actual.z, eps) << "z";
}

// The bytes SaveNodeData writes for the subtree; empty when a write failed.
inline std::vector<char> SavedNodeBytes(CSceneNode* node, uint32_t* materialTable) {
    FILE* f = std::tmpfile();
    if (!f) return {};
    std::vector<char> bytes;
    if (node->SaveNodeData(f, materialTable)) {
        bytes.resize(static_cast<size_t>(std::ftell(f)));
        std::rewind(f);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
    }
    std::fclose(f);
    return bytes;
}

// Names of the subtree in pre-order, children in brackets: "root(a(b) c)".
inline std::string TreeShape(CSceneNode* node) {
    std::string s = node->GetName();
    if (node->NumChildren()) {
        s += "(";
        for (unsigned long i = 0; i < node->NumChildren(); ++i) {
            if (i) s += ' ';
            s += TreeShape(node->GetChild(i));
        }
        s += ")";
    }
    return s;
}

// A null device as ei's device for the test's lifetime.
class NullDeviceTest : public testing::Test {
protected:
    void SetUp() override {
        device = MakeNullDevice();
        saved = ei.pd3dDevice;
        ei.pd3dDevice = device;
    }
    void TearDown() override {
        ei.pd3dDevice = saved;
        device->Release();
    }

    IDirect3DDevice9* device = nullptr;
    IDirect3DDevice9* saved = nullptr;
};
