/*
 * Loads, saves and plays animations. CAnimNode trees are read from and written to a binary file
 * image by recursive Read and Save, and each node carries one controller record that
 * CControlerLoader parses; a failed read leaves the node cleared. CAnimContainer plays one node's
 * controller against the engine clock, turning elapsed time into a phase where 0 is the start and
 * 1 the end. It blends the first stretch from the pose it had before and freezes the pose once a
 * non-looping animation passes phase 1. CLoadedAnimation owns a node tree read from its file on
 * first use and drops its file handle when reading fails.
 */
#include "engine3D/kinetics/Animation.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "engine3D/core/Engine3D.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "framework/RecordIO.h"
#include "framework/Checks.h"
#include "framework/LogFile.h"

// --- animation nodes ---

CAnimNode::~CAnimNode() {
    // Empty slots have no links to break.
    std::erase(children, nullptr);
}

void CAnimNode::DeleteTree() {
    // Empty slots have nothing to delete.
    std::erase(children, nullptr);
    CTreeNode::DeleteTree();
}

void CAnimNode::DeleteChildren() {
    // The list is moved out first, so this node already has no children while they are deleted;
    // each child is detached from this node before its subtree is freed.
    std::vector<CAnimNode*> list;
    list.swap(children);
    for (CAnimNode* child : list) {
        // Empty slots come from AddEmptySlot or from absent children in a file.
        if (!child) continue;
        child->parent = nullptr;
        child->DeleteTree();
    }
}

void CAnimNode::Clear() {
    DeleteChildren();
    SetControler(nullptr);
    sounds.clear();
    // The same frame count a new node starts with.
    numFrames = 2;
}

void CAnimNode::SetControler(CControler* c) { controler = ComPtr<CControler>(c); }

CControler* CAnimNode::GetControler() {
    // The caller gets its own reference and must release it; PeekControler hands one out without.
    if (controler) controler->AddRef();
    return controler.Get();
}

uint32_t CAnimNode::Save(CRecordWriter& w) {
    // The size is measured from here, so the result counts only this node's record and its
    // subtrees, not what w already held.
    const size_t start = w.Size();
    if (CLogFile* log = EngineLog()) {
        log->IncIndent(1);
        log->Log("%s\n", name.c_str());
    }
    w.CString(name);
    w.U32(numFrames);
    // A node without controller is written with a base record of no data, which
    // reads back as a node without a fitting controller type.
    if (!controler || controler->Save(w) == 0) {
        w.U32(0);
        w.U32(controlerHeadBytes);
    }
    w.U32(static_cast<uint32_t>(children.size()));
    // All presence bytes come before any child record, so a reader knows every slot's kind before
    // recursing; Read takes any non-zero byte as present.
    for (CAnimNode* child : children) w.U8(child ? 1 : 0);
    for (CAnimNode* child : children)
        if (child) child->Save(w);
    if (CLogFile* log = EngineLog()) log->DecIndent(1);
    return static_cast<uint32_t>(w.Size() - start);
}

uint32_t CAnimNode::RecordSize() {
    const uint32_t controlerSize = controler && controler->RecordSize() ? controler->RecordSize() : controlerHeadBytes;
    // The name and its zero, the frame count, the controller, the child count and presence bytes.
    uint64_t size = name.size() + 1 + sizeof(numFrames) + controlerSize + sizeof(uint32_t) + children.size();
    for (CAnimNode* child : children)
        if (child) size += child->RecordSize();
    // Summed in 64 bits, then cut to 32 on return.
    return static_cast<uint32_t>(size);
}

void CAnimNode::Read(CRecordReader& r, int depth) {
    // The root is depth 0, so up to maxDepth + 1 levels load before this throws.
    if (depth > maxDepth) throw CRuntimeError("animation nodes nested deeper than " + std::to_string(maxDepth));
    SetName(r.CString("node name"));
    numFrames = r.U32("frame count");
    // The old controller goes before the new record is checked, so a node that fails here is left
    // without one.
    controler.Reset();
    std::string why;
    // Checked here as well as in the loader, so a bad record throws with its reason instead of
    // only producing the loader's -1.
    if (!CControler::CheckRecord(r.Pos(), r.Left(), &why)) throw CRuntimeError("node '" + name + "': " + why);
    CControler* c = nullptr;
    CControlerLoader::LoadControler(&c, r);
    controler = ComPtr<CControler>::Adopt(c);  // the loader's reference is the node's
    // One byte is the least each flag takes, so a corrupt count cannot size the vector beyond the
    // data left.
    const uint32_t count = r.Count(1, "child presence flags");
    std::vector<uint8_t> present(count);
    if (count) r.Bytes(present.data(), count, "child presence flags");
    for (uint8_t flag : present) {
        if (!flag) {
            AddEmptySlot();
            continue;
        }
        auto* child = new CAnimNode;
        // The child joins the tree before it is read, so if its record throws it is already owned
        // here and Load's Clear frees it with the rest.
        AddChild(child);
        child->Read(r, depth + 1);
    }
}

uint32_t CAnimNode::Load(CRecordReader& r) {
    // The bytes read are the offset difference: offset 8 before and 58 after gives 50.
    const uint32_t start = r.Offset();
    try {
        Read(r, 0);
    } catch (const CRuntimeError&) {
        // A half-read tree is not kept: the node is emptied before the error goes on to the
        // caller.
        Clear();
        throw;
    }
    return r.Offset() - start;
}

void CAnimNode::LoadFromMemory(const char* data, uint32_t size) {
    Clear();
    CRecordReader head(data, data + size);
    // The length and format words are passed over without being compared to anything.
    head.Skip(animFileHeadBytes, "file head");
    CRecordReader r(head.Pos(), data + size);
    Read(r, 0);
    // The sound list is optional: a file that ends right after the root has no sounds.
    if (r.Left() == 0) return;
    // A sound is at least an empty name and its phase.
    const uint32_t count = r.Count(1 + sizeof(float), "sound list");
    for (uint32_t i = 0; i < count; ++i) {
        TSound s;
        s.name = r.CString("sound name");
        s.time = r.F32("sound phase");
        sounds.push_back(std::move(s));
    }
}

std::vector<char> CAnimNode::SaveToMemory() {
    CRecordWriter w;
    // Placeholder for the file length, patched once everything is written.
    w.U32(0);
    w.U32(animFileFormat);
    Save(w);
    w.U32(static_cast<uint32_t>(sounds.size()));
    for (const TSound& s : sounds) {
        w.CString(s.name);
        w.F32(s.time);
    }
    // The length covers the whole image including its own head: a 30-byte root and one sound named
    // "a" (4 + 2 + 4 bytes) give 8 + 30 + 10 = 48.
    w.PatchU32(0, static_cast<uint32_t>(w.Size()));
    return std::move(w.data);
}

uint32_t CAnimNode::SaveToFile(const std::string& fileName) {
    if (CLogFile* log = EngineLog()) log->Log("Saving animation to file %s\n", fileName.c_str());
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(fileName.c_str(), "wb"), std::fclose);
    if (!DV_RCHECK(kTrivialError, file != nullptr, "Could not open file for writing!")) return 0;
    CRecordWriter w;
    w.data = SaveToMemory();
    const bool written = w.WriteTo(file.get());
    // Released before closing so fclose runs once and its failure counts as well.
    const bool closed = std::fclose(file.release()) == 0;
    if (!DV_RCHECK(kTrivialError, written && closed, "Could not write to file!")) return 0;
    return static_cast<uint32_t>(w.Size());
}

HRESULT CAnimNode::LoadFromFile(const std::string& fileName) {
    // The handle is kept even when reading later fails.
    fileHandle = ei.dirLoader ? ei.dirLoader->FindFile(fileName) : Handle{};
    if (!DV_RCHECK(kTrivialError, fileHandle.Valid(), "Animation file not found: ", fileName)) return E_INVALIDARG;
    const TFileEntry& entry = fileHandle.loader->Entry(fileHandle);
    const std::string path = entry.realPath;
    // Loose files, not inside a group file, make the loader scan their directory first.
    if (!entry.groupFile) fileHandle.loader->ScanDirectory(std::filesystem::path(path).parent_path().string(), false);
    CLogFile* log = EngineLog();
    if (log) log->Log("Loading animation %s: ", path.c_str());
    char* data = nullptr;
    const int size = LoadFileIntoMemory(fileHandle, &data, false);
    // Owned from here so every return path frees the buffer.
    std::unique_ptr<char[]> owned(data);
    std::string fault;
    if (size < 0) {
        fault = "the file could not be read";
    } else {
        try {
            LoadFromMemory(data, static_cast<uint32_t>(size));
        } catch (const CRuntimeError& e) {
            fault = e.Message();
        }
    }
    // A read failure or corrupt data is logged, the node is emptied and E_FAIL returned.
    if (!fault.empty()) {
        if (log) log->LogError("Corrupt animation file %s: %s\n", fileName.c_str(), fault.c_str());
        Clear();
        return E_FAIL;
    }
    if (log) log->LogRaw("ok\n");
    return 0;
}

void CAnimNode::PlaySounds(float from, float to, const D3DXVECTOR3& pos) {
    if (!ei.engine) return;
    for (const TSound& s : sounds) {
        // (from, to] is half-open: from 0.2 to 0.5 plays phases 0.3 and 0.5 but not 0.2; from 0.9
        // to 0.1 plays 0.95 and 0.05 but not 0.5; equal bounds play nothing.
        const bool inside = from <= to ? (from < s.time && s.time <= to) : (s.time > from || s.time <= to);
        if (inside) ei.engine->PlaySound(s.name, pos);
    }
}

// --- animation container ---

void CAnimContainer::Copy(CPhysics* from) {
    // The base state is always copied; the animation fields only when from is also a container
    // other than this.
    CPhysics::Copy(from);
    auto* other = dynamic_cast<CAnimContainer*>(from);
    if (!other || other == this) return;
    matrix = other->matrix;
    blendFrom = other->blendFrom;
    stopPhase = other->stopPhase;
    animMatrix = other->animMatrix;
    startTime = other->startTime;
    speed = other->speed;
    loop = other->loop;
    blendLength = other->blendLength;
    blendStart = other->blendStart;
    assigned = other->assigned;
    // Both containers then play the same node and controller.
    controler = other->controler;
}

// Phase 0 at startTime, 1 one duration later.
double CAnimContainer::Phase() const { return (ei.time - startTime) * speed; }

void CAnimContainer::AddAnimation(CAnimNode* anim, bool loopIt, double startPhase, double blend, double duration) {
    if (!DV_RCHECK(kTrivialError, anim)) return;
    // For example 45 frames give 1.5 seconds, so speed becomes 1/1.5.
    if (duration == -1) duration = anim->GetNumFrames() * (1.0 / 30);
    // A playing animation is frozen first, so blendFrom below takes the pose it had reached.
    if (controler) SaveCurrentAsStaticAndRemove();
    blendFrom = rotPosScale;
    assigned = anim;
    controler = ComPtr<CControler>(anim->PeekControler());
    loop = loopIt;
    startTime = ei.time;
    speed = 1 / duration;
    blendLength = blend;
    blendStart = 0;
    if (startPhase > 0) {
        blendStart = startPhase;
        // Moves the start back so Phase() equals startPhase now: startPhase 0.25 with duration 2
        // puts startTime 0.5 seconds ago; the blend window then starts at that phase too.
        startTime = ei.time - startPhase * duration;
    }
}

void CAnimContainer::GetRotPosScale(double phase, TRotPosScaleData& out) {
    if (!controler) {
        out = rotPosScale;
        return;
    }
    TRotPosScaleData now;
    controler->GetRotPosScale(static_cast<float>(phase), now);
    // Outside [blendStart, blendStart + blendLength) the raw pose is used; a blendLength of 0
    // leaves the window empty, so nothing divides by it.
    if (phase < blendStart || phase >= blendStart + blendLength) {
        out = now;
        return;
    }
    // Weight of the new pose: blendStart 0, blendLength 0.2 and phase 0.05 give w 0.25.
    const float w = static_cast<float>((phase - blendStart) / blendLength);
    out.pos = now.pos * w + blendFrom.pos * (1 - w);
    out.scale.scale = now.scale.scale * w + blendFrom.scale.scale * (1 - w);
    D3DXQuaternionSlerp(&out.rot, &blendFrom.rot, &now.rot, w);
    D3DXQuaternionSlerp(&out.scale.scaleAxis, &blendFrom.scale.scaleAxis, &now.scale.scaleAxis, w);
}

D3DXMATRIX* CAnimContainer::GetMatrix() {
    if (!controler) return &matrix;
    const double phase = Phase();
    // A non-looping animation past its end is frozen and the static matrix is returned; looping
    // phases above 1 go to the controller, which wraps them.
    if (phase > 1 && !loop) {
        SaveCurrentAsStaticAndRemove();
        return &matrix;
    }
    // rotPosScale is overwritten with each computed pose, which is what a following AddAnimation
    // blends from.
    GetRotPosScale(phase, rotPosScale);
    CreateMatrixFromRotPosScale(&animMatrix, &rotPosScale);
    return &animMatrix;
}

void CAnimContainer::SaveCurrentAsStaticAndRemove() {
    if (!controler) return;
    double phase = Phase();
    // Clamped so a finished non-looping animation freezes on its end pose; a looping one keeps its
    // phase.
    if (phase > 1 && !loop) phase = 1;
    stopPhase = phase;
    TRotPosScaleData pose;
    GetRotPosScale(phase, pose);
    SetStaticRotPosScale(pose);
    assigned = nullptr;
    controler.Reset();
}

double CAnimContainer::GetAnimPos() {
    if (!controler) return -1;
    const double phase = Phase();
    if (phase > 1 && !loop) {
        SaveCurrentAsStaticAndRemove();
        return -1;
    }
    return phase;
}

void CAnimContainer::RemoveAnimation(CAnimNode* anim) {
    if (anim && anim == assigned) SaveCurrentAsStaticAndRemove();
}

void CAnimContainer::RemoveAnimations() { SaveCurrentAsStaticAndRemove(); }

void CAnimContainer::PlaySounds(const D3DXVECTOR3& pos) {
    if (!assigned) return;
    const double p = Phase();
    // The phase advanced during the last frame.
    const double step = speed * ei.timeDelta;
    if (!loop && p >= 1) {
        // The frame that passes the end plays the sounds between the previous phase and 0.999
        // once: p 1.02 with step 0.05 covers (0.97, 0.999]; later frames start above 0.999 and
        // play none.
        if (p - step < 0.999) assigned->PlaySounds(static_cast<float>(p - step), 0.999f, pos);
        return;
    }
    // f is this frame's phase within the loop and g the previous one, wrapped: p 3.02 with step
    // 0.05 gives f 0.02 and g 0.97, a wrapped window.
    const double f = p - std::floor(p);
    double g = f - step;
    if (g < 0) g += 1;
    assigned->PlaySounds(static_cast<float>(g), static_cast<float>(f), pos);
}

// --- file-backed animations ---

CLoadedAnimation::~CLoadedAnimation() { CLoadedAnimation::UnLoad(); }

HRESULT CLoadedAnimation::LoadFromFile() {
    // Reloading drops the old tree first.
    if (object) UnLoad();
    if (!fileHandle.Valid()) return E_FAIL;
    object.reset(new CAnimNode);
    // Reads through the path the loader recorded for the handle's entry.
    const HRESULT hr = object->LoadFromFile(fileHandle.loader->Entry(fileHandle).path);
    if (hr < 0) {
        // Like a missing file: no animation, and no new try on every use.
        UnLoad();
        fileHandle = Handle{};
    }
    return hr;
}

HRESULT CLoadedAnimation::UnLoad() {
    // The deleter calls DeleteTree on the root, freeing the whole node tree.
    object.reset();
    return 0;
}
