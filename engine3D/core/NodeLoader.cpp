#include "engine3D/core/NodeLoader.h"

#include <climits>
#include <cstring>

#include "engine3D/core/EngineLog.h"
#include "engine3D/core/ReCreator.h"
#include "engine3D/nodes/BoneNode.h"
#include "engine3D/nodes/LodNode.h"
#include "engine3D/nodes/MeshNode.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"

CSceneNode** CNodeLoader::table = nullptr;
std::vector<std::pair<std::string, CSceneNode*>> CNodeLoader::names;
uint32_t* CNodeLoader::materialTable = nullptr;
uint32_t CNodeLoader::materialCount = 0;
CNodeLoaderMaterialCallBack* CNodeLoader::materialCallBack = nullptr;

namespace {

uint32_t ReadU32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The re-creator asks the loader which of its objects are prototypes.
[[maybe_unused]] const bool hooked = (gGlobalRecreator.isPrototype = &CNodeLoader::IsTemplateObject, true);

// Indents the engine log for a scope.
class CLogIndent {
public:
    explicit CLogIndent(int n) : log(EngineLog()), n(n) {
        if (log) log->IncIndent(n);
    }
    ~CLogIndent() {
        if (log) log->DecIndent(n);
    }

private:
    CLogFile* log;
    int n;
};

}  // namespace

void CNodeLoader::CreateTable() {
    if (table) return;
    table = new CSceneNode*[tableSize]{};
    table[UNKNOWN_NODE] = new CSceneNode;
    table[MESH_NODE] = new CMeshNode;
    table[BONE_ROOT_NODE] = new CBoneRootNode;
    table[BONE_NODE] = new CBoneNode;
    table[SKIN_NODE] = new CSkinNode;
    table[LOD_NODE] = new CLodRootNode;
}

CSceneNode* CNodeLoader::GetLoader(int type) {
    if (!table || type < 0 || type >= tableSize) return nullptr;
    return table[type];
}

void CNodeLoader::SetLoader(int type, CSceneNode* prototype) {
    CreateTable();
    if (!DV_RCHECK(1, type >= 0 && type < tableSize, "Node type ", type, " is outside the loader table")) {
        if (prototype) prototype->DeleteTree();
        return;
    }
    if (table[type] == prototype) return;
    if (table[type]) table[type]->DeleteTree();
    table[type] = prototype;
}

void CNodeLoader::SetNameType(const std::string& name, CSceneNode* prototype) {
    for (auto it = names.begin(); it != names.end(); ++it)
        if (it->first == name) {
            if (it->second == prototype) return;
            CSceneNode* old = it->second;
            names.erase(it);
            if (old) old->DeleteTree();
            break;
        }
    if (prototype) names.emplace_back(name, prototype);
}

void CNodeLoader::ClearNameTypes() {
    std::vector<std::pair<std::string, CSceneNode*>> list;
    list.swap(names);
    for (auto& entry : list)
        if (entry.second) entry.second->DeleteTree();
}

void CNodeLoader::SetMaterialCallBack(CNodeLoaderMaterialCallBack* cb) {
    if (cb == materialCallBack) return;
    delete materialCallBack;
    materialCallBack = cb;
}

bool CNodeLoader::IsNodeUsedAsTemplate(CSceneNode* node) { return node && IsTemplateObject(node); }

bool CNodeLoader::IsTemplateObject(CUnCreateNamed<1>* obj) {
    if (table)
        for (int type = 0; type < tableSize; ++type)
            if (table[type] && static_cast<CUnCreateNamed<1>*>(table[type]) == obj) return true;
    for (auto& entry : names)
        if (entry.second && static_cast<CUnCreateNamed<1>*>(entry.second) == obj) return true;
    return false;
}

bool CNodeLoader::MaterialId(uint32_t fileIndex, uint32_t* id) {
    if (!materialTable || fileIndex >= materialCount) return false;
    *id = materialTable[fileIndex];
    return true;
}

void CNodeLoader::DeleteThis() {
    if (table) {
        for (int type = 0; type < tableSize; ++type)
            if (table[type]) table[type]->DeleteTree();
        delete[] table;
        table = nullptr;
    }
    ClearNameTypes();
    SetMaterialCallBack(nullptr);
}

int CNodeLoader::LoadNode(CSceneNode** out, char* record, uint32_t available) {
    std::string why;
    int length = LoadNodeAt(out, record, available, 0, &why);
    if (length < 0)
        if (CLogFile* log = EngineLog()) log->LogError("Corrupt node record: %s\n", why.c_str());
    return length;
}

int CNodeLoader::LoadNodeAt(CSceneNode** out, char* record, uint32_t available, int depth, std::string* why) {
    CreateTable();
    if (available > INT_MAX) available = INT_MAX;
    if (depth > maxDepth) {
        *why = "nodes nested deeper than " + std::to_string(maxDepth) + " levels";
        return -1;
    }
    if (available < 12) {
        *why = "the data ends inside a node header";
        return -1;
    }
    uint32_t type = ReadU32(record);
    const uint32_t ownLength = ReadU32(record + 4);
    const uint32_t childCount = ReadU32(record + 8);
    const size_t n = strnlen(record + 12, available - 12);
    if (n == available - 12) {
        *why = "the data ends inside a node name";
        return -1;
    }
    const std::string name(record + 12, n);
    if (ownLength < n + minNodeRecord || ownLength > available) {
        *why = "node '" + name + "' claims " + std::to_string(ownLength) + " bytes of its own; it needs at least " +
               std::to_string(n + minNodeRecord) + " and " + std::to_string(available) + " are left";
        return -1;
    }

    // The prototype: bound by name, else by type (slot 0 for unknown types).
    int nameIndex = -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].first == name) {
            nameIndex = static_cast<int>(i);
            break;
        }
    if (nameIndex < 0) {
        if (type >= tableSize || !table[type]) type = UNKNOWN_NODE;
        if (!table[UNKNOWN_NODE]) table[UNKNOWN_NODE] = new CSceneNode;
    }
    auto slot = [&]() -> CSceneNode*& { return nameIndex >= 0 ? names[static_cast<size_t>(nameIndex)].second : table[type]; };

    CSceneNode* node = slot();
    CSceneNode* fresh = nullptr;
    try {
        fresh = node->Load(record);
    } catch (const CRuntimeError& e) {
        slot() = node->CreateNew();
        delete node;
        *why = "node '" + name + "': " + e.Message();
        return -1;
    } catch (...) {
        slot() = node->CreateNew();
        delete node;
        throw;
    }
    if (!fresh || fresh == node) {
        slot() = node->CreateNew();
        delete node;
        *why = "node '" + name + "' has bad type data";
        return -1;
    }
    slot() = fresh;

    uint64_t pos = ownLength;
    {
        CLogIndent indent(2);
        for (uint32_t i = 0; i < childCount; ++i) {
            CSceneNode* child = nullptr;
            int length = pos < available
                             ? LoadNodeAt(&child, record + pos, available - static_cast<uint32_t>(pos), depth + 1, why)
                             : -1;
            if (length < 0) {
                if (pos >= available)
                    *why = "node '" + name + "' has " + std::to_string(childCount) + " children; the data ends after " +
                           std::to_string(i);
                node->DeleteTree();
                return -1;
            }
            node->AddChild(child);
            pos += static_cast<uint64_t>(length);
        }
    }
    *out = node;
    return static_cast<int>(pos);
}
