/*
 * Keeps the material list and applies a material's script pass to the Direct3D device.
 * CMaterialUninit records, for each state a script changes, the value held in the state snapshot,
 * and Replay writes those values back. CMaterials::Set compares the requested material, pass and
 * script with lastMaterial, lastPass and lastScript and repeats only the work that changed.
 * UnsetOld undoes the previous script through UnInit before a different script is applied. A
 * nonzero lockKey freezes the device state: Set, UnsetOld and DisableTextures do nothing until the
 * same key unlocks it, and CMatsLocker holds such a lock for its own lifetime.
 */
#include "engine3D/materials/Materials.h"

#include "engine3D/core/EngineLog.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/pshaders.h"
#include "framework/Checks.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"

namespace {

// The camera's inverse view without its translation: reflection vectors turned to world orientation.
D3DXMATRIX EnvironmentMatrix() {
    // Zeroing the translation row keeps only the rotation, since reflection directions must not be
    // shifted by the camera position.
    D3DXMATRIX m = CameraInverseView();
    m._41 = m._42 = m._43 = 0;
    return m;
}

D3DTRANSFORMSTATETYPE TextureTransform(uint32_t stage) {
    return static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + stage);
}

// Bounded both by the device caps and by the size of the engine's stage arrays.
uint32_t MaxStages() { return std::min<uint32_t>(ei.caps.MaxSimultaneousTextures, kStageCount); }

}  // namespace

// ---- CMaterialUninit ---------------------------------------------------------------

void CMaterialUninit::AddRenderState(D3DRENDERSTATETYPE state) {
    // Without a snapshot, the value restored later is 0.
    entries.push_back({renderState, state, snapshot ? (*snapshot)(state) : 0u, 0});
}

void CMaterialUninit::AddStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE state) {
    entries.push_back({stageState, state, snapshot ? (*snapshot)(stage, state) : 0u, stage});
}

void CMaterialUninit::AddSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE state) {
    entries.push_back({samplerState, state, snapshot ? (*snapshot)(sampler, state) : 0u, sampler});
}

// Values are written back in the order they were recorded, which is the order the script lines
// were read.
void CMaterialUninit::Replay(IDirect3DDevice9* device) const {
    if (!device) return;
    for (const Entry& e : entries) {
        switch (e.kind) {
        case renderState: device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(e.state), e.value); break;
        case samplerState: device->SetSamplerState(e.stage, static_cast<D3DSAMPLERSTATETYPE>(e.state), e.value); break;
        case stageState:
            device->SetTextureStageState(e.stage, static_cast<D3DTEXTURESTAGESTATETYPE>(e.state), e.value);
            break;
        }
    }
}

// ---- CMaterials --------------------------------------------------------------------

CMaterials::CMaterials() = default;

// The uninits are released first because each holds a pointer to the snapshot. Any material whose
// reference count is still above zero is then logged with its textures.
CMaterials::~CMaterials() {
    for (TScriptData& s : scripts) s.uninit.reset();
    snapshot.reset();
    if (CLogFile* log = EngineLog()) {
        for (uint32_t id = 0; id < objs.size(); ++id) {
            CMaterial* m = objs[id];
            if (!m || GetRefCount(id) <= 0) continue;
            log->Log("Warning: material %s [index do obj=%i] ma este %i referencii\n", m->GetName().c_str(),
                     static_cast<int>(id), GetRefCount(id));
            for (uint32_t i = 0; i < m->numTex && i < CMaterial::maxTextures; ++i)
                log->Log("   - tex%i: %s\n", static_cast<int>(i), m->textureFileNames[i].c_str());
        }
    }
    scripts.clear();
    cfgs.clear();
    cfgFiles.clear();
}

// Takes ownership of m. If m itself is already stored, or an equal material is, that id is
// returned and its count raised; in the equal case m is deleted and the caller must not use it
// again. Null gives 0.
uint32_t CMaterials::Add(CMaterial* m) {
    if (!DV_RCHECK(kTrivialError, m)) return 0;
    for (uint32_t id = 0; id < objs.size(); ++id) {
        CMaterial* held = objs[id];
        if (held == m) {
            AddRefIfCounted(id);
            return id;
        }
        if (held && *held == *m) {
            const std::unique_ptr<CMaterial> duplicate(m);  // the store keeps its equal
            AddRefIfCounted(id);
            return id;
        }
    }
    const auto id = static_cast<uint32_t>(CObjGroup::Add(m));
    // A new material in the slot of the one set last: nothing of it is set yet.
    if (static_cast<int>(id) == lastMaterial) Invalidate();
    return id;
}

// Id 0 and any call while locked are ignored. The cases run from cheapest to fullest. The same
// material and pass only refresh the environment transforms, which follow the camera. The same
// script and pass set the Direct3D material, states and textures. The same script with another
// pass first clears what the old pass used beyond the new one. Another script is undone through
// UnsetOld, and then the pass is applied in full.
void CMaterials::Set(uint32_t id, uint32_t pass) {
    if (lockKey != 0 || id == 0) return;
    uint32_t i = id;
    if (!DV_RCHECK(kCriticalError, i < objs.size())) {
        if (gLog)
            gLog->LogError("material id %u is beyond the %u material slots\n", static_cast<unsigned>(id),
                           static_cast<unsigned>(objs.size()));
        return;
    }
    CMaterial* m = objs[id];
    if (m && m->scriptIndex == CMaterial::noScript) {
        SetWithoutScript(id, pass, *m);
        return;
    }
    if (!m || m->scriptIndex >= scripts.size()) {
        if (gLog) gLog->LogError("Nenasiel sa material s indexom %d\n", static_cast<int>(id));
        return;
    }
    const TScriptData& script = scripts[m->scriptIndex];
    // The name by reference: the context is built only when the check fails.
    if (!DV_RCHECK(kTrivialError, pass < script.passes.size(), "material ", m->name, " has no pass ", pass,
                   " in script ", script.name))
        return;
    const TMaterialsStateChangesData& P = script.passes[pass];
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return;

    if (static_cast<int>(id) == lastMaterial && pass == lastPass) {
        UpdateStates(P);
        if (m->animator) m->animator->Go();
        return;
    }
    if (static_cast<int>(m->scriptIndex) == lastScript) {
        if (pass == lastPass) {
            device->SetMaterial(&m->d3dMaterial);
            SetStateChanges(P);
            if (m->animator) m->animator->Go();
            BindTextures(P, *m);
            lastMaterial = static_cast<int>(id);
            lastAnimated = m->animator != nullptr;
        } else {
            const TMaterialsStateChangesData& O = script.passes[lastPass];
            // Stages the old pass bound above the new pass's maxStage are unbound; an old maxStage
            // of 3 and a new one of 1 clear stages 2 and 3.
            for (uint32_t stage = P.maxStage + 1; stage <= O.maxStage; ++stage) device->SetTexture(stage, nullptr);
            for (uint32_t stage : O.envStages) {
                device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
                device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
            }
            SetStateChanges(P);
            if (m->animator) m->animator->Go();
            BindTextures(P, *m);
            lastPass = pass;
        }
        return;
    }
    // The previous script is undone before the new states are set, so the snapshot values that
    // Replay writes do not overwrite them.
    UnsetOld();
    SetStateChanges(P);
    if (m->animator) m->animator->Go();
    device->SetMaterial(&m->d3dMaterial);
    BindTextures(P, *m);
    lastMaterial = static_cast<int>(id);
    lastAnimated = m->animator != nullptr;
    lastPass = pass;
    lastScript = static_cast<int>(m->scriptIndex);
}

// A material without a script draws with the device as it is and its first texture on stage 0.
void CMaterials::SetWithoutScript(uint32_t id, uint32_t pass, CMaterial& m) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return;
    // Runs when the material or pass changed, or when a scripted material is current; UnsetOld
    // then undoes that script.
    if (static_cast<int>(id) != lastMaterial || pass != lastPass || lastScript != -1) {
        UnsetOld();
        device->SetMaterial(&m.d3dMaterial);
        device->SetTexture(0, m.textures[0]);
        lastMaterial = static_cast<int>(id);
        lastPass = pass;
        lastScript = -1;
    }
    if (m.animator) m.animator->Go();
}

// Runs after SetStateChanges, which has already unbound the NULL slots. A slot of -1 binds null;
// any other slot binds the material's texture of that index.
void CMaterials::BindTextures(const TMaterialsStateChangesData& P, const CMaterial& m) {
    for (const TTextureBinding& b : P.textures)
        ei.pd3dDevice->SetTexture(b.stage, b.texture < 0 ? nullptr : m.textures[b.texture]);
}

// Applies the pass's pixel shader, if it has one, and then its states in line-kind order. Each ENV
// stage takes its coordinates from the camera-space reflection vector and transforms them as three
// components by EnvironmentMatrix.
void CMaterials::SetStateChanges(const TMaterialsStateChangesData& P) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (P.pixelShader != -1 && ei.pshaders) ei.pshaders->Set(static_cast<uint32_t>(P.pixelShader));
    for (const TTextureBinding& b : P.textures)
        if (b.texture < 0) device->SetTexture(b.stage, nullptr);
    for (const TRenderStateChange& c : P.renderStates) device->SetRenderState(c.state, c.value);
    for (const TStageStateChange& c : P.stageStates) device->SetTextureStageState(c.stage, c.type, c.value);
    for (const TSamplerStateChange& c : P.samplerStates) device->SetSamplerState(c.sampler, c.type, c.value);
    if (P.envStages.empty()) return;
    const D3DXMATRIX m = EnvironmentMatrix();
    for (uint32_t s : P.envStages) {
        device->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
        device->SetTransform(TextureTransform(s), &m);
        device->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, s | D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    }
}

// Used when the same material and pass are set again: only the environment transforms depend on
// the camera, so only they are rewritten.
void CMaterials::UpdateStates(const TMaterialsStateChangesData& P) {
    if (P.envStages.empty()) return;
    const D3DXMATRIX m = EnvironmentMatrix();
    for (uint32_t s : P.envStages) ei.pd3dDevice->SetTransform(TextureTransform(s), &m);
}

// Undoes the last pass of script. It resets coordinate generation on the pass's ENV stages, or on
// every stage when the material was animated. It then unbinds stages 1 through maxStage and
// replays the recorded device values. Stage 0 keeps its texture.
void CMaterials::UnInit(const TScriptData& script, bool animated) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return;
    if (lastPass < script.passes.size()) {
        const TMaterialsStateChangesData& P = script.passes[lastPass];
        auto resetCoords = [device](uint32_t stage) {
            device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, 0);
            device->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, 0);
        };
        if (animated) {
            for (uint32_t stage = 0; stage < MaxStages(); ++stage) resetCoords(stage);
        } else {
            for (uint32_t stage : P.envStages) resetCoords(stage);
        }
        for (uint32_t stage = 1; stage <= P.maxStage; ++stage) device->SetTexture(stage, nullptr);
    }
    if (script.uninit) script.uninit->Replay(device);
}

void CMaterials::UnsetOld() {
    // A forgotten material (Invalidate) still leaves its script's states to undo.
    if (lockKey != 0 || lastScript == -1) return;
    // An index beyond the script list skips the undo but still clears the remembered material.
    if (static_cast<size_t>(lastScript) < scripts.size())
        UnInit(scripts[static_cast<size_t>(lastScript)], lastAnimated);
    lastMaterial = -1;
    lastScript = -1;
}

// After undoing the current script, every stage up to MaxStages is left with no texture and with
// COLOROP disabled.
void CMaterials::DisableTextures() {
    if (lockKey != 0) return;
    UnsetOld();
    if (!ei.pd3dDevice) return;
    for (uint32_t stage = 0; stage < MaxStages(); ++stage) {
        ei.pd3dDevice->SetTexture(stage, nullptr);
        ei.pd3dDevice->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
}

// Fails with E_ACCESSDENIED while any lock is held; locks do not nest.
HRESULT CMaterials::LockMaterial(uint32_t key) {
    if (lockKey != 0) return E_ACCESSDENIED;
    lockKey = key;
    return 0;
}

// Returns E_INVALIDARG when nothing is locked and E_ACCESSDENIED for a different key.
HRESULT CMaterials::UnlockMaterial(uint32_t key) {
    if (lockKey == 0) return E_INVALIDARG;
    if (key != lockKey) return E_ACCESSDENIED;
    lockKey = 0;
    return 0;
}

// Rereads the device into an existing snapshot. Without a device, an empty snapshot is made so
// that uninits still have one.
void CMaterials::CreateStateSnapshot() {
    if (snapshot) {
        snapshot->ReadDevice(ei.pd3dDevice);
    } else if (ei.pd3dDevice) {
        snapshot = std::make_unique<CD3DStateSnapshot>(ei.pd3dDevice);
    } else {
        snapshot = std::make_unique<CD3DStateSnapshot>();
    }
}

// An index out of range is reported and gives a shared empty script with no passes.
const TScriptData& CMaterials::GetScriptData(int index) const {
    static const TScriptData none;
    if (!DV_RCHECK(kTrivialError, index >= 0 && static_cast<size_t>(index) < scripts.size(), "no material script ",
                   index))
        return none;
    return scripts[static_cast<size_t>(index)];
}

// Returns 0xFFFFFFFF when id holds no material.
uint32_t CMaterials::NumPasses(uint32_t id) {
    CMaterial* m = GetNoRef(id);
    return m ? m->numPasses : static_cast<uint32_t>(-1);
}

uint32_t CMaterials::GetMaterialSortID(int id) {
    CMaterial* m = id >= 0 ? GetNoRef(static_cast<uint32_t>(id)) : nullptr;
    // The id goes in the low 16 bits and the script index above them, so sorting groups materials
    // by script; id 5 with script 2 gives 0x20005. A negative id or an empty slot uses script 0.
    return static_cast<uint32_t>(id) | ((m ? m->scriptIndex : 0u) << 16);
}

void CMaterials::PrintMatlistToLog() {
    CLogFile* log = EngineLog();
    if (!log) return;
    log->Log("MaterialList contains %i materials:\n", static_cast<int>(objs.size()));
    log->IncIndent(2);
    for (uint32_t id = 0; id < objs.size(); ++id) {
        const CMaterial* m = objs[id];
        if (!m) {
            log->Log("%2i. (empty)\n", static_cast<int>(id));
            continue;
        }
        std::string line = Format("%2i. \"%s\"", static_cast<int>(id), m->name.c_str());
        if (m->scriptIndex < scripts.size()) line += Format(" -%s", scripts[m->scriptIndex].name.c_str());
        if (m->numTex) {
            line += " (";
            for (uint32_t i = 0; i < m->numTex && i < CMaterial::maxTextures; ++i)
                line += (i ? "," : "") + m->textureFileNames[i];
            line += ")";
        } else {
            const D3DCOLORVALUE& c = m->d3dMaterial.Diffuse;
            // Scales each channel to 0-255 by truncation: 1.0 gives 255 and 0.5 gives 127.
            auto channel = [](float v) { return static_cast<uint32_t>(static_cast<int>(v * 255)) & 0xFF; };
            const uint32_t argb = channel(c.a) << 24 | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
            line += Format(" (0x%x)", argb);
        }
        log->Log("%s\n", line.c_str());
    }
    log->DecIndent(2);
    log->Log("\n");
    log->Log("ScriptList contains %i scripts:\n", static_cast<int>(scripts.size()));
    log->IncIndent(2);
    for (size_t i = 0; i < scripts.size(); ++i) log->Log("%2i. %s\n", static_cast<int>(i), scripts[i].name.c_str());
    log->DecIndent(2);
    log->Log("\n");
}

void CMaterials::WriteTextureStagesToLog() {
    CLogFile* log = EngineLog();
    if (!log || !ei.pd3dDevice) return;
    log->Log("TextureStages:\n");
    log->IncIndent(1);
    for (uint32_t i = 0; i < kStageCount; ++i) {
        DWORD colorOp = 0, c1 = 0, c2 = 0, c0 = 0, alphaOp = 0, a1 = 0, a2 = 0, a0 = 0;
        IDirect3DDevice9* d = ei.pd3dDevice;
        d->GetTextureStageState(i, D3DTSS_COLOROP, &colorOp);
        d->GetTextureStageState(i, D3DTSS_COLORARG1, &c1);
        d->GetTextureStageState(i, D3DTSS_COLORARG2, &c2);
        d->GetTextureStageState(i, D3DTSS_COLORARG0, &c0);
        d->GetTextureStageState(i, D3DTSS_ALPHAOP, &alphaOp);
        d->GetTextureStageState(i, D3DTSS_ALPHAARG1, &a1);
        d->GetTextureStageState(i, D3DTSS_ALPHAARG2, &a2);
        d->GetTextureStageState(i, D3DTSS_ALPHAARG0, &a0);
        auto op = [](DWORD v) { return GetTextureOpName(static_cast<int>(v)); };
        auto arg = [](DWORD v) { return GetTextureArgName(static_cast<int>(v)); };
        // MULTIPLYADD and LERP are the operations that use the third argument, ARG0, so only then
        // is it printed.
        const bool threeArgs = colorOp == D3DTOP_MULTIPLYADD || colorOp == D3DTOP_LERP;
        if (colorOp != D3DTOP_DISABLE) {
            log->Log("%i. -color_op = %s\n", static_cast<int>(i), op(colorOp).c_str());
            log->Log("    color_a1 = %s\n", arg(c1).c_str());
            log->Log("    color_a2 = %s\n", arg(c2).c_str());
            if (threeArgs) log->Log("    c_a3 = %s\n\n", arg(c0).c_str());
        }
        if (alphaOp != D3DTOP_DISABLE) {
            if (colorOp == D3DTOP_DISABLE)
                log->Log("%i. -alpha_op = %s\n", static_cast<int>(i), op(alphaOp).c_str());
            else
                log->Log("   -alpha_op = %s\n", op(alphaOp).c_str());
            log->Log("    alpha_a1 = %s\n", arg(a1).c_str());
            log->Log("    alpha_a2 = %s\n", arg(a2).c_str());
            if (alphaOp == D3DTOP_MULTIPLYADD || alphaOp == D3DTOP_LERP) log->Log("    a_a3 = %s\n\n", arg(a0).c_str());
        }
    }
    log->DecIndent(1);
}

// ---- CMatsLocker -------------------------------------------------------------------

CMatsLocker::CMatsLocker() : key(static_cast<uint32_t>(gRandom.Step())) {
    // Locks with the random key only when nothing is locked, so an existing lock is left as it is.
    if (ei.mats && ei.mats->GetLockKey() == 0) ei.mats->LockMaterial(key);
}

CMatsLocker::~CMatsLocker() {
    // Unlocks only if its own key still holds the lock.
    if (ei.mats && ei.mats->GetLockKey() != 0 && ei.mats->GetLockKey() == key) ei.mats->UnlockMaterial(key);
}
