#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "tests/support/HeapUse.h"
#include "engine3D/core/NodeLoader.h"
#include "framework/Exceptions.h"
#include "framework/RecordIO.h"

// What a load of a record that it refuses leaves: the CRuntimeError text
// ("" when it did not throw) and the heap blocks still live afterwards.
struct TRefusal {
    std::string message;
    long heapChange = 0;
};

// Runs load over a reader of exactly the bytes twice, the first time for what
// a first load sets up for good, and answers what the second left.
inline TRefusal Refusal(const std::vector<char>& bytes, const std::function<void(CRecordReader&)>& load) {
    TRefusal out;
    auto once = [&] {
        CRecordReader r(bytes.data(), bytes.data() + bytes.size());
        try {
            load(r);
        } catch (const CRuntimeError& e) {
            out.message = e.Message();
        }
    };
    once();
    out.message.clear();
    HeapUse heap;
    once();
    out.heapChange = heap.Change();
    return out;
}

// A null device and an engine on it, with the engine log captured, for tests
// that load nodes from records. Every node loaded is deleted after the test.
class NodeRecordTest : public testing::Test {
protected:
    void SetUp() override {
        device = MakeNullDevice(800, 600);
        engine = std::make_unique<CEngine3D>(nullptr, device);
        D3DXMatrixIdentity(&ei.world);
    }
    void TearDown() override {
        CNodeLoader::materialTable = nullptr;
        CNodeLoader::materialCount = 0;
        for (CSceneNode* n : loaded) n->DeleteTree();
        ei.camera = nullptr;
        engine.reset();
        device->Release();
    }

    // The file's material numbers for the records loaded next.
    void FileMaterials(std::vector<uint32_t> ids) {
        fileMaterials = std::move(ids);
        CNodeLoader::materialTable = fileMaterials.data();
        CNodeLoader::materialCount = static_cast<uint32_t>(fileMaterials.size());
    }
    // The node of the record; null when the record is refused.
    CSceneNode* LoadRecord(const scenefile::TNodeRecord& record) {
        std::vector<char> bytes = scenefile::NodeRecord(record);
        CSceneNode* node = nullptr;
        if (CNodeLoader::LoadNode(&node, bytes.data(), static_cast<uint32_t>(bytes.size())) < 0) return nullptr;
        loaded.push_back(node);
        return node;
    }

    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    EngineLogCapture log;
    std::vector<uint32_t> fileMaterials;
    std::vector<CSceneNode*> loaded;
};
