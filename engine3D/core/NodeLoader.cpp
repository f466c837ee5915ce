#include "engine3D/core/NodeLoader.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/ReCreator.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/core/lights.h"
#include "engine3D/kinetics/Controler.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoneNode.h"
#include "engine3D/nodes/BoundaryNode.h"
#include "engine3D/nodes/LodNode.h"
#include "engine3D/nodes/MeshNode.h"
#include "engine3D/nodes/NodeRecords.h"
#include "engine3D/nodes/SceneNode.h"
#include "engine3D/nodes/SkyboxNode.h"
#include "framework/Checks.h"
#include "framework/DirLoader.h"
#include "framework/Exceptions.h"
#include "framework/RecordIO.h"

std::vector<CNodeLoader::TNodePtr> CNodeLoader::table;
std::vector<std::pair<std::string, CNodeLoader::TNodePtr>> CNodeLoader::names;
uint32_t* CNodeLoader::materialTable = nullptr;
uint32_t CNodeLoader::materialCount = 0;
std::unique_ptr<CNodeLoaderMaterialCallBack> CNodeLoader::materialCallBack;

namespace {

uint32_t ReadU32(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The re-creator asks the loader which of its objects are prototypes.
[[maybe_unused]] const bool hooked = (gGlobalRecreator.isPrototype = &CNodeLoader::IsTemplateObject, true);

}  // namespace

void CNodeLoader::TTreeDeleter::operator()(CSceneNode* node) const { node->DeleteTree(); }

void CNodeLoader::CreateTable() {
    if (!table.empty()) return;
    table.resize(tableSize);
    table[UNKNOWN_NODE].reset(new CSceneNode);
    table[MESH_NODE].reset(new CMeshNode);
    table[BONE_ROOT_NODE].reset(new CBoneRootNode);
    table[BONE_NODE].reset(new CBoneNode);
    table[SKIN_NODE].reset(new CSkinNode);
    table[LOD_NODE].reset(new CLodRootNode);
    table[SKYBOX_NODE].reset(new CSkyboxNode);
    table[EFFECTBOX_NODE].reset(new CEffectBoxNode);
}

CSceneNode* CNodeLoader::GetLoader(int type) {
    if (table.empty() || type < 0 || type >= tableSize) return nullptr;
    return table[type].get();
}

void CNodeLoader::SetLoader(int type, CSceneNode* prototype) {
    CreateTable();
    TNodePtr adopted(prototype);
    if (!DV_RCHECK(kTrivialError, type >= 0 && type < tableSize, "Node type ", type, " is outside the loader table"))
        return;
    if (table[type].get() == prototype) {
        (void)adopted.release();  // already the table's
        return;
    }
    table[type] = std::move(adopted);
}

void CNodeLoader::SetNameType(const std::string& name, CSceneNode* prototype) {
    TNodePtr adopted(prototype);
    for (auto it = names.begin(); it != names.end(); ++it)
        if (it->first == name) {
            if (it->second.get() == prototype) {
                (void)adopted.release();  // already bound
                return;
            }
            const TNodePtr old = std::move(it->second);
            names.erase(it);
            break;
        }
    if (adopted) names.emplace_back(name, std::move(adopted));
}

void CNodeLoader::ClearNameTypes() {
    std::vector<std::pair<std::string, TNodePtr>> list;
    list.swap(names);
    for (auto& entry : list) entry.second.reset();
}

void CNodeLoader::SetMaterialCallBack(CNodeLoaderMaterialCallBack* cb) {
    if (cb != materialCallBack.get()) materialCallBack.reset(cb);
}

bool CNodeLoader::IsNodeUsedAsTemplate(CSceneNode* node) { return node && IsTemplateObject(node); }

bool CNodeLoader::IsTemplateObject(CUnCreateNamed<1>* obj) {
    for (const TNodePtr& prototype : table)
        if (prototype && static_cast<CUnCreateNamed<1>*>(prototype.get()) == obj) return true;
    for (auto& entry : names)
        if (entry.second && static_cast<CUnCreateNamed<1>*>(entry.second.get()) == obj) return true;
    return false;
}

bool CNodeLoader::MaterialId(uint32_t fileIndex, uint32_t* id) {
    if (!materialTable || fileIndex >= materialCount) return false;
    *id = materialTable[fileIndex];
    return true;
}

void CNodeLoader::DeleteThis() {
    for (TNodePtr& prototype : table) prototype.reset();
    table.clear();
    ClearNameTypes();
    SetMaterialCallBack(nullptr);
}

// A block in memory, or a file read forward through a window: the loader
// asks for the bytes of each record in turn, and the window (kept by the
// thread between loads) moves on, holding what it is asked for whole.
class CNodeLoader::CBytes {
public:
    CBytes(const char* data, uint32_t size) : data(data), size(size) {}
    explicit CBytes(const CFileReader& file) : file(&file), size(file.Size()) {
        window.swap(spareWindow);
        window.resize(std::max<size_t>(window.size(), windowBytes));
    }
    ~CBytes() {
        if (file && window.size() <= keptWindowBytes && window.size() > spareWindow.size()) spareWindow.swap(window);
    }
    CBytes(const CBytes&) = delete;
    CBytes& operator=(const CBytes&) = delete;

    uint32_t Size() const { return size; }
    // Set once the file could not be read.
    bool Failed() const { return failed; }
    // The n bytes at offset at (at + n within the size), valid until the next
    // call; null when the file could not be read.
    const char* At(uint32_t at, uint32_t n) {
        if (!file) return data + at;
        if (at >= base && uint64_t{at} + n <= uint64_t{base} + held) return window.data() + (at - base);
        if (failed) return nullptr;
        // The window moves to at: what it holds from there on stays, the rest is read.
        const uint32_t kept = at >= base && at < base + held ? base + held - at : 0;
        if (kept) std::memmove(window.data(), window.data() + (at - base), kept);
        const uint32_t want = std::max({n, kept, std::min(windowBytes, size - at)});
        if (window.size() < want) window.resize(want);
        base = at;
        held = kept;
        if (!file->Read(at + kept, window.data() + kept, want - kept)) {
            failed = true;
            return nullptr;
        }
        held = want;
        return window.data();
    }
    // Runs check(p, n) on the bytes at at, first on what is at hand, then on
    // more until it answers nonzero or has had limit bytes; *p is left at the
    // bytes checked last. Fit for checks that only ask the data to reach far
    // enough: whatever passes on fewer bytes passes alike on more. 0 when the
    // check fails or the file could not be read.
    template <class Check>
    uint32_t Checked(uint32_t at, uint32_t limit, const char** p, Check check) {
        uint32_t n = !file ? limit : at >= base && at < base + held ? std::min(limit, base + held - at) : 0;
        for (;;) {
            *p = At(at, n);
            if (!*p) return 0;
            if (const uint32_t result = check(*p, n)) return result;
            if (n == limit) return 0;
            n = std::min(limit, std::max(2 * n, windowBytes));
        }
    }
    // The length of the zero-terminated string at at, at most limit (none
    // found); *p is left at its bytes.
    bool String(uint32_t at, uint32_t limit, const char** p, size_t* length) {
        Checked(at, limit, p, [length](const char* bytes, uint32_t n) {
            *length = strnlen(bytes, n);
            return *length < n ? 1u : 0u;
        });
        return *p != nullptr;
    }

private:
    static constexpr uint32_t windowBytes = 256 * 1024;  // stays in the second-level cache
    static constexpr size_t keptWindowBytes = 4 * windowBytes;
    static thread_local std::vector<char> spareWindow;

    const char* data = nullptr;
    const CFileReader* file = nullptr;
    uint32_t size;
    std::vector<char> window;
    uint32_t base = 0;
    uint32_t held = 0;
    bool failed = false;
};

thread_local std::vector<char> CNodeLoader::CBytes::spareWindow;

int CNodeLoader::LoadNode(CSceneNode** out, char* record, uint32_t available) {
    std::string why;
    CBytes bytes(record, available);
    int length = LoadNodeAt(out, bytes, 0, available, 0, &why);
    if (length < 0)
        if (CLogFile* log = EngineLog()) log->LogError("Corrupt node record: %s\n", why.c_str());
    return length;
}

int CNodeLoader::LoadNodeAt(CSceneNode** out, CBytes& bytes, uint32_t at, uint32_t available, int depth,
                            std::string* why) {
    CreateTable();
    if (available > INT_MAX) available = INT_MAX;
    if (depth > maxDepth) {
        *why = "nodes nested deeper than " + std::to_string(maxDepth) + " levels";
        return -1;
    }
    if (available < nodeHeader) {
        *why = "the data ends inside a node header";
        return -1;
    }
    const auto unreadable = [why] {
        *why = "the file could not be read";
        return -1;
    };
    const char* head = bytes.At(at, nodeHeader);
    if (!head) return unreadable();
    uint32_t type = ReadU32(head);
    const uint32_t ownLength = ReadU32(head + 4);
    const uint32_t childCount = ReadU32(head + 8);
    size_t n = 0;
    const char* nameBytes = nullptr;
    if (!bytes.String(at + nodeHeader, available - nodeHeader, &nameBytes, &n)) return unreadable();
    if (n == available - nodeHeader) {
        *why = "the data ends inside a node name";
        return -1;
    }
    const std::string name(nameBytes, n);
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
        if (!table[UNKNOWN_NODE]) table[UNKNOWN_NODE].reset(new CSceneNode);
    }
    auto slot = [&]() -> TNodePtr& {
        return nameIndex >= 0 ? names[static_cast<size_t>(nameIndex)].second : table[type];
    };

    // A prototype that failed to load is replaced by a fresh one and freed.
    const char* record = bytes.At(at, ownLength);
    if (!record) return unreadable();
    CSceneNode* node = slot().get();
    CSceneNode* fresh = nullptr;
    try {
        CRecordReader own(record, record + ownLength);
        fresh = node->Load(own);
    } catch (const CRuntimeError& e) {
        slot().reset(node->CreateNew());
        *why = "node '" + name + "': " + e.Message();
        return -1;
    } catch (...) {
        slot().reset(node->CreateNew());
        throw;
    }
    if (!fresh || fresh == node) {
        slot().reset(node->CreateNew());
        *why = "node '" + name + "' has bad type data";
        return -1;
    }
    // The filled prototype leaves the table for the caller's tree; fresh takes its place.
    (void)slot().release();
    slot().reset(fresh);

    uint64_t pos = ownLength;
    {
        CEngineLogIndent indent(2);
        for (uint32_t i = 0; i < childCount; ++i) {
            CSceneNode* child = nullptr;
            int length = pos < available ? LoadNodeAt(&child, bytes, at + static_cast<uint32_t>(pos),
                                                      available - static_cast<uint32_t>(pos), depth + 1, why)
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

namespace {

// Why a scene file is refused.
struct TCorrupt {
    std::string why;
};
// The file could not be read to its end.
struct TUnreadable {};

// Holds this load's material table, releases the ids it added (so that
// materials no node took are deleted) and restores an enclosing load's table.
class CMaterialTableScope {
public:
    CMaterialTableScope() : savedTable(CNodeLoader::materialTable), savedCount(CNodeLoader::materialCount) {}
    ~CMaterialTableScope() {
        if (CNodeLoader::materialTable == ids.data())
            for (uint32_t i = 0; i < CNodeLoader::materialCount; ++i) {
                uint32_t id = ids[i];
                if (ei.mats) ei.mats->Release(id);
            }
        CNodeLoader::materialTable = savedTable;
        CNodeLoader::materialCount = savedCount;
    }
    CMaterialTableScope(const CMaterialTableScope&) = delete;
    CMaterialTableScope& operator=(const CMaterialTableScope&) = delete;

    void Start(uint32_t capacity) {
        ids.assign(std::max<uint32_t>(capacity, 1), 0);
        CNodeLoader::materialTable = ids.data();
        CNodeLoader::materialCount = 0;
    }

private:
    uint32_t* savedTable;
    uint32_t savedCount;
    std::vector<uint32_t> ids;
};

class CPreferredScope {
public:
    CPreferredScope(CDirLoader* loader, std::string directory) : loader(loader), directory(std::move(directory)) {
        loader->AddPreferredDirectory(this->directory);
    }
    ~CPreferredScope() { loader->RemovePreferredDirectory(directory); }

private:
    CDirLoader* loader;
    std::string directory;
};

// Walks the sections of a scene's bytes.
class CSceneReader {
public:
    CSceneReader(CNodeLoader::CBytes& bytes) : bytes(bytes), size(bytes.Size()) {}

    uint32_t Count(const char* section) {
        if (Left() < 4) throw TCorrupt{std::string("the data ends before the ") + section + " count"};
        const uint32_t n = ReadU32(Need(4));
        pos += 4;
        return n;
    }
    // The next n bytes (n within what is left).
    const char* Need(uint32_t n) {
        const char* p = bytes.At(pos, n);
        if (!p) throw TUnreadable{};
        return p;
    }
    // CBytes::Checked over what is left; throws when the file could not be read.
    template <class Check>
    uint32_t Checked(const char** record, Check check) {
        const uint32_t result = bytes.Checked(pos, Left(), record, check);
        if (!*record) throw TUnreadable{};
        return result;
    }
    uint32_t Here() const { return pos; }
    uint32_t Left() const { return size - pos; }
    void Advance(uint32_t n) { pos += n; }

private:
    CNodeLoader::CBytes& bytes;
    uint32_t size;
    uint32_t pos = CNodeLoader::sceneHeader;
};

// A section of camera or light records, each checked by T::CheckRecord
// before T::Load reads it; the objects are kept for the caller.
template <class T>
void ReadRecords(CSceneReader& reader, const char* kind, std::vector<std::unique_ptr<T>>& out) {
    if (CLogFile* log = EngineLog()) log->Log("Loading %ss:\n", kind);
    const uint32_t count = reader.Count(kind);
    CEngineLogIndent indent(2);
    std::string why;
    for (uint32_t i = 0; i < count; ++i) {
        const char* record = nullptr;
        const uint32_t used =
            reader.Checked(&record, [&why](const char* p, uint32_t n) { return T::CheckRecord(p, n, &why); });
        if (!used)
            throw TCorrupt{std::string(kind) + " " + std::to_string(i) + " of " + std::to_string(count) + ": " + why};
        out.push_back(std::make_unique<T>());
        // Load only reads the record (the camera's takes a char* for its overriders).
        out.back()->Load(const_cast<char*>(record), record + used);
        reader.Advance(used);
    }
}

}  // namespace

void CNodeLoader::LoadSceneFromFile(CSceneNode** root, std::string fileName) {
    CreateTable();
    if (ei.mats && !ei.mats->HasConfigs()) ei.mats->LoadMaterialCfgs();

    CDirLoader* loader = ei.dirLoader;
    Handle fhandle;
    if (loader) fhandle = loader->FindFile(fileName);
    if (!DV_RCHECK(kTrivialError, fhandle.Valid(), "File not found: ", fileName)) return;

    // Textures and other files the scene names are found beside it first.
    // (Copies: scanning adds entries, which may move the entry list.)
    const std::string path = loader->Entry(fhandle).realPath;
    const std::string directory = loader->Entry(fhandle).directory;
    const bool inGroupFile = loader->Entry(fhandle).groupFile != nullptr;
    const size_t slash = path.find_last_of('/');
    if (!inGroupFile && slash != std::string::npos) loader->ScanDirectory(slash ? path.substr(0, slash) : "/");
    CPreferredScope preferred(loader, directory);

    CFileReader file;
    if (OpenFileForReading(fhandle, file) < 0) {
        if (CLogFile* log = EngineLog()) log->LogError("Scene file %s could not be read\n", path.c_str());
        return;
    }
    CBytes bytes(file);
    LoadScene(root, bytes, path);
}

void CNodeLoader::LoadSceneFromMemory(CSceneNode** root, const char* data, uint32_t size, const std::string& path) {
    CBytes bytes(data, size);
    LoadScene(root, bytes, path);
}

void CNodeLoader::LoadScene(CSceneNode** root, CBytes& bytes, const std::string& path) {
    CreateTable();
    CLogFile* log = EngineLog();
    const uint32_t size = bytes.Size();
    const char* data = size >= sceneHeader ? bytes.At(0, sceneHeader) : nullptr;
    if (bytes.Failed()) {
        if (log) log->LogError("Scene file %s could not be read\n", path.c_str());
        return;
    }
    if (!DV_RCHECK(kTrivialError, size >= sceneHeader && std::memcmp(data + 4, sceneVersion, sizeof sceneVersion) == 0,
                   "Incorrect TND version"))
        return;

    if (log) log->Log("Loading file %s\n", path.c_str());
    CEngineLogIndent fileIndent(1);
    // The meshes' arrays are carved from the load's blocks. Vertices grow by
    // their colour in memory and each array has a header: an eighth more than
    // the file is about what they take.
    const CMeshArena arena(size_t{size} + size / 8);
    CMaterialTableScope materials;
    std::vector<std::unique_ptr<CCameraDescent>> cameras;
    std::vector<std::unique_ptr<CLight>> lights;
    CSceneNode* tree = nullptr;
    try {
        CSceneReader reader(bytes);
        std::string why;

        if (log) log->Log("Loading materials:\n");
        const uint32_t materialCount = reader.Count("material");
        if (materialCount > reader.Left() / CMaterial::minRecord)
            throw TCorrupt{"material count " + std::to_string(materialCount) + " does not fit in the file"};
        if (materialCount && !ei.mats) throw TCorrupt{"materials need the engine's material store"};
        materials.Start(materialCount);
        {
            CEngineLogIndent indent(2);
            for (uint32_t i = 0; i < materialCount; ++i) {
                // A record starts with its length: Load reads no further, or
                // reports a length past what is left.
                const uint32_t left = reader.Left();
                const uint32_t length = left >= 4 ? ReadU32(reader.Need(4)) : 0;
                const uint32_t n = left >= 4 && length <= left ? std::max<uint32_t>(length, 4) : left;
                auto material = std::make_unique<CMaterial>();
                const int used = material->Load(reader.Need(n), n);
                if (used <= 0)
                    throw TCorrupt{"material " + std::to_string(i) + " ('" + material->GetName() +
                                   "') is not a valid record"};
                if (materialCallBack) materialCallBack->OnMaterial(material.get());
                materialTable[i] = ei.mats->Add(std::move(material));
                CNodeLoader::materialCount = i + 1;
                reader.Advance(static_cast<uint32_t>(used));
            }
        }

        ReadRecords<CCameraDescent>(reader, "camera", cameras);
        ReadRecords<CLight>(reader, "light", lights);

        if (log) log->Log("Loading scene tree:\n");
        CEngineLogIndent indent(2);
        if (LoadNodeAt(&tree, bytes, reader.Here(), reader.Left(), 0, &why) < 0) {
            if (bytes.Failed()) throw TUnreadable{};
            throw TCorrupt{why};
        }
    } catch (const TCorrupt& corrupt) {
        if (log) log->LogError("Corrupt scene file %s: %s\n", path.c_str(), corrupt.why.c_str());
        return;
    } catch (const TUnreadable&) {
        if (log) log->LogError("Scene file %s could not be read\n", path.c_str());
        return;
    }

    for (auto& camera : cameras)
        if (ei.cameras) ei.cameras->Add(camera.release());
    for (auto& light : lights)
        if (ei.lights) ei.lights->Add(light.release());
    *root = tree;
    if (log) {
        log->DecIndent(1);
        log->Log("File %s processed successfully\n\n", path.c_str());
        log->IncIndent(1);  // fileIndent takes it back
    }
}

int CNodeLoader::SaveSubtreeToFile(CSceneNode* node, const char* path) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), &std::fclose);
    if (!DV_RCHECK(kTrivialError, file.get(), "Cannot write ", path)) return 0;
    FILE* f = file.get();
    auto u32 = [f](uint32_t v) {
        CRecordWriter w;
        w.U32(v);
        return w.WriteTo(f);
    };
    CRecordWriter head;
    head.U32(0);  // the file's length, once it is known
    head.Raw(sceneVersion, sizeof sceneVersion);
    if (!head.WriteTo(f)) return 0;

    // Engine id -> file index, in the order the subtree first uses them.
    std::vector<uint32_t> table(ei.mats ? ei.mats->Capacity() : 0, 0);
    uint32_t count = 0;
    node->UpdateMaterialTable(table.data(), count);
    std::vector<uint32_t> ids(count, 0);
    for (uint32_t id = 0; id < table.size(); ++id) {
        table[id] -= 1;
        if (table[id] < count) ids[table[id]] = id;
    }
    if (!u32(count)) return 0;
    for (uint32_t id : ids) {
        CMaterial* m = ei.mats->GetNoRef(id);
        if (!DV_RCHECK(kTrivialError, m, "Material ", id, " of the subtree is not in the store") || !m->SaveData(f))
            return 0;
    }
    if (!u32(0) || !u32(0)) return 0;  // no cameras, no lights
    if (!node->SaveNodeData(f, table.data())) return 0;

    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long size = std::ftell(f);
    if (size < 0 || std::fseek(f, 0, SEEK_SET) != 0 || !u32(static_cast<uint32_t>(size))) return 0;
    return std::fclose(file.release()) == 0 ? 1 : 0;
}

namespace scenefile {

namespace {

// A material record without its name and texture names: their zero bytes,
// colours, power, transparency, texture count, parameters and maps.
constexpr uint32_t materialFixedBytes = 56;
// A light record without its name: the head, the name's zero byte and the light.
constexpr uint32_t lightFixedBytes = 113;
// A camera record's two unused u32 before the name and after the zooms.
constexpr size_t cameraSpareBytes = 8;

void Zeros(CRecordWriter& out, size_t n) { out.data.insert(out.data.end(), n, '\0'); }

void Append(CRecordWriter& out, const std::vector<char>& bytes) { out.Raw(bytes.data(), bytes.size()); }

}  // namespace

std::vector<char> MaterialRecord(const TMaterialRecord& m) {
    size_t names = 0;
    for (const std::string& t : m.textures) names += t.size() + 1;
    CRecordWriter out;
    out.U32(static_cast<uint32_t>(m.name.size() + materialFixedBytes + names));
    out.CString(m.name);
    out.Raw(m.diffuse, sizeof m.diffuse);
    out.Raw(m.specular, sizeof m.specular);
    out.F32(m.power);
    out.F32(m.transparency);
    out.U8(static_cast<uint8_t>(m.textures.size()));
    for (const std::string& t : m.textures) out.CString(t);
    out.Raw(m.params, sizeof m.params);
    out.Raw(m.maps, sizeof m.maps);
    return out.data;
}

std::vector<char> RotPosSampledRecord(const std::vector<TRotPosData>& keys) {
    CRecordWriter out;
    out.U32(1);
    out.U32(static_cast<uint32_t>(sampledHeadBytes + rotPosRecordBytes * keys.size()));
    out.U32(static_cast<uint32_t>(keys.size()));
    for (const TRotPosData& k : keys) WriteRotPos(out, k);
    return out.data;
}

std::vector<char> CameraRecord(const TCameraRecord& c) {
    CRecordWriter out;
    Zeros(out, cameraSpareBytes);
    out.CString(c.name);
    out.F32(c.zoom);
    if (c.zoom == -1) {
        out.F32(c.hZoom);
        out.F32(c.vZoom);
    }
    Zeros(out, cameraSpareBytes);
    Append(out, RotPosSampledRecord(c.keys));
    return out.data;
}

TLightRecord::TLightRecord() : light{} {
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 1};
    light.Range = 1000000;
    light.Attenuation0 = 1;
}

std::vector<char> LightRecord(const TLightRecord& l) {
    CRecordWriter out;
    out.U32(0);
    out.U32(static_cast<uint32_t>(l.name.size() + lightFixedBytes));
    out.CString(l.name);
    out.U32(static_cast<uint32_t>(l.light.Type));
    for (const D3DCOLORVALUE* c : {&l.light.Diffuse, &l.light.Specular, &l.light.Ambient}) out.Raw(c, sizeof *c);
    out.Raw(&l.light.Position, sizeof l.light.Position);
    out.Raw(&l.light.Direction, sizeof l.light.Direction);
    out.F32(l.light.Range);
    out.F32(l.light.Falloff);
    out.F32(l.light.Attenuation0);
    out.F32(l.light.Attenuation1);
    out.F32(l.light.Attenuation2);
    out.F32(l.light.Theta);
    out.F32(l.light.Phi);
    return out.data;
}

std::vector<char> NodeRecord(const TNodeRecord& node) {
    CRecordWriter out;
    out.U32(node.type);
    out.U32(static_cast<uint32_t>(nodeRecordHeadBytes + node.name.size() + 1 + rotPosScaleRecordBytes +
                                  node.typeData.size()));
    out.U32(static_cast<uint32_t>(node.children.size()));
    out.CString(node.name);
    WriteRotPosScale(out, node.transform);
    Append(out, node.typeData);
    for (const TNodeRecord& child : node.children) Append(out, NodeRecord(child));
    return out.data;
}

TNodeRecord Node(uint32_t type, const std::string& name, std::vector<TNodeRecord> children) {
    TNodeRecord n;
    n.type = type;
    n.name = name;
    n.children = std::move(children);
    return n;
}

std::vector<char> SceneFile(const TScene& scene, TSceneLayout* layout) {
    return SceneFile(scene, NodeRecord(scene.root), layout);
}

std::vector<char> SceneFile(const TScene& scene, const std::vector<char>& tree, TSceneLayout* layout) {
    TSceneLayout at;
    CRecordWriter out;
    out.U32(0);
    out.Raw(CNodeLoader::sceneVersion, sizeof CNodeLoader::sceneVersion);
    // A count, then the records; where each begins goes into the layout.
    auto section = [&out](const auto& records, size_t& count, std::vector<size_t>& starts, auto record) {
        count = out.Size();
        out.U32(static_cast<uint32_t>(records.size()));
        for (const auto& r : records) {
            starts.push_back(out.Size());
            Append(out, record(r));
        }
    };
    section(scene.materials, at.materialCount, at.materials, MaterialRecord);
    section(scene.cameras, at.cameraCount, at.cameras, CameraRecord);
    section(scene.lights, at.lightCount, at.lights, LightRecord);
    at.tree = out.Size();
    Append(out, tree);
    at.end = out.Size();
    out.PatchU32(0, static_cast<uint32_t>(out.Size()));
    if (layout) *layout = at;
    return out.data;
}

bool WriteFile(const std::string& path, const std::vector<char>& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

namespace {

// Where the material count lies: after the file's length and its version.
constexpr size_t kMaterialCountAt = sizeof(uint32_t) + sizeof CNodeLoader::sceneVersion;

uint32_t U32At(const std::vector<char>& bytes, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// Reads the material section: its records and where it ends.
bool ReadSection(const std::vector<char>& file, std::vector<TMaterialRecord>& out, size_t& end) {
    if (file.size() < kMaterialCountAt + sizeof(uint32_t)) return false;
    const uint32_t count = U32At(file, kMaterialCountAt);
    size_t at = kMaterialCountAt + sizeof(uint32_t);
    std::vector<TMaterialRecord> materials;
    for (uint32_t i = 0; i < count; ++i) {
        if (file.size() - at < sizeof(uint32_t)) return false;
        const uint32_t length = U32At(file, at);
        if (length < sizeof(uint32_t) || length > file.size() - at) return false;
        CRecordReader in(file.data() + at + sizeof(uint32_t), file.data() + at + length);
        TMaterialRecord m;
        try {
            m.name = in.CString("material name");
            in.Floats(m.diffuse, 3, "diffuse colour");
            in.Floats(m.specular, 3, "specular colour");
            m.power = in.F32("specular power");
            m.transparency = in.F32("transparency");
            const uint8_t textures = in.U8("texture count");
            for (uint8_t t = 0; t < textures; ++t) m.textures.push_back(in.CString("texture name"));
            in.Bytes(m.params, sizeof m.params, "material parameters");
            in.Bytes(m.maps, sizeof m.maps, "material maps");
        } catch (const std::exception&) {
            return false;
        }
        materials.push_back(std::move(m));
        at += length;
    }
    out = std::move(materials);
    end = at;
    return true;
}

}  // namespace

bool ReadMaterials(const std::vector<char>& file, std::vector<TMaterialRecord>& materials) {
    size_t end = 0;
    return ReadSection(file, materials, end);
}

bool ReplaceMaterials(std::vector<char>& file, const std::vector<TMaterialRecord>& materials) {
    std::vector<TMaterialRecord> old;
    size_t end = 0;
    if (!ReadSection(file, old, end)) return false;
    CRecordWriter out;
    out.Raw(file.data(), kMaterialCountAt);
    out.U32(static_cast<uint32_t>(materials.size()));
    for (const TMaterialRecord& m : materials) Append(out, MaterialRecord(m));
    out.Raw(file.data() + end, file.size() - end);
    out.PatchU32(0, static_cast<uint32_t>(out.Size()));
    file = std::move(out.data);
    return true;
}

}  // namespace scenefile
