/*
 * Loads materials from length-prefixed records, picks each one's script, fills fixed texture slots
 * and writes the record back out. Two animators set texture transforms on the device each time Go
 * runs. Texture slots are counted by numTex and backed by globalTexManager: a filled slot holds a
 * texture taken from the manager, which ReleaseTextures, SetTexture or the destructor passes back
 * to ReleaseTexture. Load needs the material store in ei.mats for configs, script lookup and
 * script data. SaveData writes fields in the order Load reads them, with texture names stripped of
 * their directories.
 */
#include <bit>
#include <cstring>

#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/utils/textureManager.h"
#include "framework/Checks.h"
#include "framework/RecordIO.h"

// Load copies the record's u32 length straight from the bytes with memcpy, which reads it
// correctly only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "material records are read as little-endian");

namespace {

// Runs the reads; false when one ran past the end of its record.
template <class F>
bool ReadsFit(F&& reads) {
    // CRecordReader signals a read past its end by throwing CRuntimeError; catching it here turns
    // a cut record into false for DV_RCHECK to report.
    try {
        reads();
        return true;
    } catch (const CRuntimeError&) {
        return false;
    }
}

// The text after the last "\" or "/".
std::string StripDirectory(const std::string& path) {
    // Example: maps\stone/wall.dds gives wall.dds, and a path with no separator comes back whole.
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Alpha is left out, so colours that differ only in alpha compare equal.
bool SameRGB(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

}  // namespace

// Falls back to identity when no camera is set, so the world-space animator still gets a usable
// matrix.
D3DXMATRIX CameraInverseView() {
    D3DXMATRIX m;
    if (ei.camera)
        m = ei.camera->viewInverse;
    else
        D3DXMatrixIdentity(&m);
    return m;
}

bool TMaterialParamaps::SameFlags(const TMaterialParamaps& other) const {
    // Compares the whole params and maps arrays byte by byte, including entries a record does not
    // fill; Load zeroes those first.
    return std::memcmp(params, other.params, sizeof params) == 0 && std::memcmp(maps, other.maps, sizeof maps) == 0;
}

// ---- Animators ---------------------------------------------------------------------

CMaterialAnimFrames::CMaterialAnimFrames(float f1, float f2, float f3, float f4, float f5, float f6, double delay)
    : frames{f1, f2, f3, f4, f5, f6}, startTime(ei.time + delay) {}

// Offsets stage 0's texture transform by ei.time - startTime. startTime already includes the
// delay, so the offset is negative while the delay lasts.
void CMaterialAnimFrames::Go() {
    if (!ei.pd3dDevice) return;
    ei.pd3dDevice->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    m._41 = static_cast<float>(ei.time - startTime);
    ei.pd3dDevice->SetTransform(D3DTS_TEXTURE0, &m);
}

// Stage 1 takes its coordinates from the camera-space vertex position. The product applies the
// inverse view first and the uniform scale second, which maps that position into world space,
// scaled.
void CMaterialAnimWorldSpaceCoords::Go() {
    if (!ei.pd3dDevice) return;
    D3DXMATRIX view = CameraInverseView(), scaling, m;
    D3DXMatrixScaling(&scaling, scale, scale, scale);
    D3DXMatrixMultiply(&m, &view, &scaling);
    ei.pd3dDevice->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    ei.pd3dDevice->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + 1), &m);
    ei.pd3dDevice->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | 1);
}

// ---- CMaterial ---------------------------------------------------------------------

CMaterial::CMaterial() : d3dMaterial{} {
    // Ambient starts at fullColor with alpha 0 and emissive at nullColor; Load later replaces
    // ambient with the diffuse colour.
    d3dMaterial.Ambient = fullColor;
    d3dMaterial.Ambient.a = 0;
    d3dMaterial.Emissive = nullColor;
}

CMaterial::~CMaterial() {
    // The animator is dropped before the textures are given back.
    animator.reset();
    ReleaseTextures();
}

void CMaterial::ReleaseTextures() {
    // The maxTextures bound keeps a numTex above the array size from indexing past the array;
    // numTex returns to 0 so later adds fill from slot 0.
    for (uint32_t i = 0; i < numTex && i < maxTextures; ++i) {
        if (textures[i]) globalTexManager.ReleaseTexture(textures[i]);
        textures[i] = nullptr;
    }
    numTex = 0;
}

void CMaterial::SetTransparency(float t) {
    transparency = t;
    // Partial transparency marks the material for sorting, and the value is mirrored into the
    // diffuse and specular alpha.
    needSorting = t < 1;
    d3dMaterial.Diffuse.a = d3dMaterial.Specular.a = t;
}

IDirect3DBaseTexture9* CMaterial::GetTexture(int i) const {
    return i >= 0 && static_cast<uint32_t>(i) < maxTextures ? textures[i] : nullptr;
}

std::string CMaterial::GetTextureFileName(int i) const {
    return i >= 0 && static_cast<uint32_t>(i) < maxTextures ? textureFileNames[i] : std::string();
}

HRESULT CMaterial::SetTexture(int i, IDirect3DBaseTexture9* tex) {
    // Replaces one slot without touching numTex or textureFileNames; the old texture goes back to
    // the manager before the new one is passed to it.
    if (!DV_RCHECK(kTrivialError, i >= 0 && static_cast<uint32_t>(i) < maxTextures, "no texture slot ", i,
                   " in material ", name))
        return E_INVALIDARG;
    if (textures[i]) globalTexManager.ReleaseTexture(textures[i]);
    textures[i] = tex;
    if (tex) globalTexManager.GetTexture(tex);
    // The store binds a material's textures again only when another was set
    // in between: this one may be the last it set.
    if (ei.mats) ei.mats->Invalidate();
    return 0;
}

HRESULT CMaterial::AddTextureFromFile(const std::string& file) {
    if (!DV_RCHECK(kTrivialError, numTex < 8, "Too much textures in material ", name)) return E_FAIL;
    IDirect3DBaseTexture9* tex = nullptr;
    if (globalTexManager.GetTexture(file, tex, -1.0f, D3DFMT_UNKNOWN) != 0) return E_FAIL;
    textures[numTex] = tex;
    // On failure above, nothing changes and numTex stays as it was. On success the slot keeps the
    // path the manager reports for the texture, not the file argument.
    textureFileNames[numTex] = globalTexManager.GetTexturePath(tex);
    ++numTex;
    return 0;
}

HRESULT CMaterial::AddTexture(IDirect3DBaseTexture9* tex) {
    if (!DV_RCHECK(kTrivialError, tex)) return E_INVALIDARG;
    if (!DV_RCHECK(kTrivialError, numTex < 8, "Too much textures in material ", name)) return E_FAIL;
    globalTexManager.GetTexture(tex);
    textures[numTex] = tex;
    textureFileNames[numTex] = globalTexManager.GetTexturePath(tex);
    ++numTex;
    return 0;
}

void CMaterial::SetAnimator(CMaterialAnim* a) {
    // Takes ownership of a; passing the pointer already held does nothing, so reset never deletes
    // the animator it is handed.
    if (a != animator.get()) animator.reset(a);
}

void CMaterial::SetScriptFile(const std::string& file) {
    std::string lower = file;
    // The name is lowercased before lookup, as Load does with a script name taken from a
    // material's name.
    LoCase(lower);
    scriptIndex = ei.mats ? ei.mats->GetScriptIndex(lower) : noScript;
}

bool CMaterial::operator==(const CMaterial& o) const {
    // The colour checks skip alpha, but transparency covers it here, since Load and
    // SetTransparency write it into both alphas.
    if (scriptIndex != o.scriptIndex || numTex != o.numTex || transparency != o.transparency) return false;
    if (!SameRGB(d3dMaterial.Diffuse, o.d3dMaterial.Diffuse) || !SameRGB(d3dMaterial.Specular, o.d3dMaterial.Specular))
        return false;
    if (d3dMaterial.Power != o.d3dMaterial.Power) return false;
    for (uint32_t i = 0; i < numTex && i < maxTextures; ++i) {
        // A slot named local is compared by texture pointer and any other by file name, so two
        // materials whose separate textures came from the same file still compare equal.
        if (textureFileNames[i] == "local") {
            if (textures[i] != o.textures[i]) return false;
        } else if (textureFileNames[i] != o.textureFileNames[i]) {
            return false;
        }
    }
    return SameRGB(d3dMaterial.Ambient, o.d3dMaterial.Ambient) && SameRGB(d3dMaterial.Emissive, o.d3dMaterial.Emissive);
}

int CMaterial::Load(const char* record, size_t available) {
    if (!ei.mats) {
        DV_RCHECK(kTrivialError, ei.mats, "a material record needs the material store");
        return -1;
    }
    // Configs are loaded once, by the first record that finds the store without them.
    if (!ei.mats->HasConfigs() && DV_RCHECK(kTrivialError, ei.mats->LoadMaterialCfgs()) < 0) return -1;
    // The old textures are released before the record is checked, so a record that fails below
    // leaves the material with no textures.
    ReleaseTextures();

    uint32_t length = 0;
    // These checks must run in this order: the length can be read only when four bytes are
    // present, it must fit within available, and it must cover itself or the reader's end would
    // fall before its start. Example: length 40 with available 30 fails the second check.
    if (!DV_RCHECK(kTrivialError, available >= sizeof length, "material record cut short")) return -1;
    std::memcpy(&length, record, sizeof length);
    if (!DV_RCHECK(kTrivialError, length <= available, "material record of ", length, " bytes runs past its data (",
                   available, " bytes)"))
        return -1;
    if (!DV_RCHECK(kTrivialError, length >= sizeof length, "material record cut short")) return -1;
    CRecordReader in(record + sizeof length, record + length);

    std::string recordName;
    // After the length come the name, three diffuse and three specular floats, power,
    // transparency, a u8 texture count, that many texture names, then 6 parameter and 12 map
    // bytes.
    const bool named = ReadsFit([&] { recordName = in.CString("material name"); });
    if (!DV_RCHECK(kTrivialError, named, "material record without its name")) return -1;
    name = recordName;
    CLogFile* log = EngineLog();
    if (log) log->Log("%s\n", name.c_str());
    CEngineLogIndent indent(3);

    float diffuse[3]{}, specular[3]{}, power = 0, t = 0;
    uint8_t count = 0;
    bool ok = ReadsFit([&] {
        in.Floats(diffuse, 3, "diffuse colour");
        in.Floats(specular, 3, "specular colour");
        power = in.F32("specular power");
        t = in.F32("transparency");
        count = in.U8("texture count");
    });
    // Colours and texture names are set only after both read groups fit, but the name and the
    // released textures have already changed by then.
    if (!DV_RCHECK(kTrivialError, ok, "material record ", name, " cut short")) return -1;
    if (!DV_RCHECK(kTrivialError, count <= maxTextures, "material record ", name, " has ", count,
                   " textures, at most 8 fit"))
        return -1;
    std::string recordTextures[maxTextures];
    uint8_t params[6]{}, maps[12]{};
    ok = ReadsFit([&] {
        for (uint32_t i = 0; i < count; ++i) recordTextures[i] = in.CString("texture name");
        in.Bytes(params, sizeof params, "material parameters");
        in.Bytes(maps, sizeof maps, "material maps");
    });
    if (!DV_RCHECK(kTrivialError, ok, "material record ", name, " cut short")) return -1;

    d3dMaterial.Diffuse = {diffuse[0], diffuse[1], diffuse[2], t};
    d3dMaterial.Specular = {specular[0], specular[1], specular[2], t};
    d3dMaterial.Power = power;
    transparency = t;
    needSorting = t < 1;
    for (uint32_t i = 0; i < count; ++i) textureFileNames[i] = recordTextures[i];

    materialParamap = TMaterialParamaps{};
    std::memcpy(materialParamap.params, params, sizeof params);
    std::memcpy(materialParamap.maps, maps, sizeof maps);
    TMaterialParamaps flags = materialParamap;
    // Only the copy passed to FindScriptName splits byte 5: bit 0 stays in params[5] and bit 1
    // moves to params[6]. Example: byte 5 = 3 gives 1 and 1, while materialParamap keeps the raw
    // 3.
    flags.params[6] = (params[5] >> 1) & 1;
    flags.params[5] = params[5] & 1;

    // "(mtl=name)" in the material's name names its script.
    std::string script;
    // Example: a name ending in (mtl=Glass) gives glass.mtl. rfind takes the last marker, and a
    // marker with no closing bracket falls back to FindScriptName.
    const size_t marker = name.rfind("(mtl=");
    const size_t close = marker == std::string::npos ? std::string::npos : name.find(')', marker);
    if (close != std::string::npos) {
        script = name.substr(marker + 5, close - marker - 5);
        LoCase(script);
        if (script.find(".mtl") == std::string::npos) script += ".mtl";
    } else {
        script = ei.mats->FindScriptName(flags);
    }

    bool used[maxTextures] = {};
    uint32_t maxTUsed = 0;
    // A script marks the texture slots its passes bind; maxTUsed is the highest such index,
    // checked against numTex at the end.
    scriptIndex = ei.mats->GetScriptIndex(script);
    if (scriptIndex != noScript) {
        const TScriptData& data = ei.mats->GetScriptData(static_cast<int>(scriptIndex));
        needSorting = data.needSorting;
        numPasses = data.numPasses;
        hasBump = data.hasBump != 0;
        if (data.fullDiffuse) d3dMaterial.Diffuse.r = d3dMaterial.Diffuse.g = d3dMaterial.Diffuse.b = 1;
        scriptName = data.name;
        for (const TMaterialsStateChangesData& pass : data.passes)
            for (const TTextureBinding& b : pass.textures)
                if (b.texture >= 0 && static_cast<uint32_t>(b.texture) < maxTextures) {
                    used[b.texture] = true;
                    maxTUsed = std::max(maxTUsed, static_cast<uint32_t>(b.texture));
                }
    } else {
        // Without a script the material keeps every texture of its record.
        scriptName.clear();
        for (bool& u : used) u = true;
    }
    // Ambient follows diffuse after any fullDiffuse override, with alpha 1 instead of the
    // transparency.
    d3dMaterial.Ambient = d3dMaterial.Diffuse;
    d3dMaterial.Ambient.a = 1;

    // numTex is 0 after ReleaseTextures, and each iteration adds one slot, through
    // AddTextureFromFile on success or through the lines below otherwise, so slot i holds record
    // texture i.
    for (uint32_t i = 0; i < count; ++i) {
        if (used[i] && AddTextureFromFile(recordTextures[i]) == 0) continue;
        // An unused or unloadable texture keeps its slot, empty, so slots match the record.
        if (log) log->Log(used[i] ? "%s not loaded\n" : "%s not used -> not loaded\n", recordTextures[i].c_str());
        textures[numTex] = nullptr;
        textureFileNames[numTex] = recordTextures[i];
        ++numTex;
    }

    if (!DV_RCHECK(kTrivialError, maxTUsed <= numTex)) return -1;
    // The answer is the full record length, prefix included, so the caller can step to the next
    // record.
    return static_cast<int>(length);
}

bool CMaterial::SaveData(FILE* f) {
    if (!f) return false;
    const uint32_t count = std::min(numTex, maxTextures);
    std::string names[maxTextures];
    // length starts at the name's size plus minRecord and grows by each stripped texture name's
    // size plus one byte.
    uint32_t length = static_cast<uint32_t>(name.size()) + minRecord;
    for (uint32_t i = 0; i < count; ++i) {
        names[i] = StripDirectory(textureFileNames[i]);
        length += static_cast<uint32_t>(names[i].size()) + 1;
    }
    // Power and transparency sit at the end of the float block, matching Load's order of three
    // diffuse, three specular, power, transparency.
    const float colours[8] = {
        d3dMaterial.Diffuse.r,  d3dMaterial.Diffuse.g,  d3dMaterial.Diffuse.b, d3dMaterial.Specular.r,
        d3dMaterial.Specular.g, d3dMaterial.Specular.b, d3dMaterial.Power,     transparency};
    CRecordWriter w;
    w.U32(length);
    w.CString(name);
    w.Floats(colours, 8);
    w.U8(static_cast<uint8_t>(count));
    for (uint32_t i = 0; i < count; ++i) w.CString(names[i]);
    // The raw parameter bytes are written, not the split form Load builds for script lookup, so a
    // reload sees the same byte 5.
    w.Raw(materialParamap.params, 6);
    w.Raw(materialParamap.maps, 12);
    return w.WriteTo(f);
}
