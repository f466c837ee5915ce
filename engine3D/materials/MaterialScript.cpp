// Material scripts: the reader of ".mtl" files and the loading of their passes
// into the material store.

#include <bit>
#include <memory>

#include "engine3D/core/EngineLog.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/MaterialParser.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/materials/pshaders.h"
#include "framework/Checks.h"
#include "framework/DirLoader.h"

namespace {

// Highest index each value of a line may take (stage, sampler, state, texture slot).
constexpr int32_t kMaxStage = kStageCount - 1;
constexpr int32_t kMaxSampler = kSamplerCount - 1;
constexpr int32_t kMaxRenderState = kRenderStateCount - 1;
constexpr int32_t kMaxStageState = kStageStateCount - 1;
constexpr int32_t kMaxSamplerState = kSamplerStateCount - 1;
constexpr int32_t kMaxTextureSlot = CMaterial::maxTextures - 1;

// Both ends are inclusive: InRange(v, 3) accepts 0 through 3.
bool InRange(int32_t v, int32_t high) { return v >= 0 && v <= high; }

// The indices of a line lie within the device's state arrays and the material's slots.
bool LineInRange(const minfo& line) {
    const int32_t* v = line.values;
    switch (line.id) {
    // A TEX slot of -1 stands for the NULL written in the script; it unbinds the stage.
    case pidTEX: return InRange(v[0], kMaxStage) && (v[1] == -1 || InRange(v[1], kMaxTextureSlot));
    case pidRS: return InRange(v[0], kMaxRenderState);
    case pidTSS: return InRange(v[0], kMaxStage) && InRange(v[1], kMaxStageState);
    case pidSAMP: return InRange(v[0], kMaxSampler) && InRange(v[1], kMaxSamplerState);
    case pidENV: return InRange(v[0], kMaxStage);
    default: return false;
    }
}

}  // namespace

// ---- CMaterialParser ---------------------------------------------------------------

bool CMaterialParser::Open(const std::string& file) {
    // Stored before the lookup so that messages name the requested file even when it is not found.
    fileName = file;
    Handle fh = ei.dirLoader ? ei.dirLoader->FindFile(file) : Handle{};
    if (!DV_RCHECK(kTrivialError, fh.Valid(), "script file not found: ", file)) return false;
    char* text = nullptr;
    if (LoadFileIntoMemory(fh, &text, true) < 0) return false;
    // Frees the loaded text on every exit, including the rethrow below.
    std::unique_ptr<char[]> owned(text);
    try {
        Parse(text, file);
    } catch (CConfigParseError& e) {
        // Named as it is on disk.
        e.fileName = fh.loader->Entry(fh).realPath;
        // Only the file name is replaced; the caller still receives the parse error.
        throw;
    }
    return true;
}

// Resetting data drops any selected section and line iterator, which point into the previous tree.
// No section is selected afterward, so GetInt and GetString read the top level until SelectSection
// is called.
void CMaterialParser::Parse(const char* text, const std::string& name) {
    fileName = name;
    data = TParserData{};
    tree.reset(CProptree::CreateFromString(text));
}

// Restarts line reading: the next GetNextLine builds a fresh iterator over the new section. An
// unknown name leaves no section, and the lookups then read the top level.
bool CMaterialParser::SelectSection(const std::string& name) {
    pD->section = tree ? tree->GetSection(name) : nullptr;
    pD->started = false;
    pD->lines.reset();
    return pD->section != nullptr;
}

// With a section selected, only that section is searched; without one, the top level is searched.
const CProptree::Prop* CMaterialParser::Find(const std::string& key) const {
    const CProptree* where = pD->section ? pD->section : tree.get();
    return where ? where->GetPropA(key) : nullptr;
}

// A missing key gives defaultValue silently. A key with no value, or with a value that is not an
// integer, is reported and also gives defaultValue.
int CMaterialParser::GetInt(const std::string& key, int defaultValue) {
    const CProptree::Prop* prop = Find(key);
    if (!prop) return defaultValue;
    if (!DV_RCHECK(kTrivialError, prop->Size() != 0, "missing value for property ", key, " in file ", fileName))
        return defaultValue;
    const CVariant& var = prop->GetValue(0);
    if (!DV_RCHECK(kTrivialError, var.vt == CVariant::vtInt, "bad value for property ", key, " (avaiting int)",
                   " in file ", fileName))
        return defaultValue;
    return var.intVal;
}

std::string CMaterialParser::GetString(const std::string& key) {
    const CProptree::Prop* prop = Find(key);
    if (!prop) return {};
    if (!DV_RCHECK(kTrivialError, prop->Size() != 0, "missing value for property ", key, " in file ", fileName))
        return {};
    const CVariant& var = prop->GetValue(0);
    if (!DV_RCHECK(kTrivialError, var.vt == CVariant::vtString, "bad value for property ", key, " (avaiting string)",
                   " in file ", fileName))
        return {};
    return var.stringVal;
}

// The first call after Parse or SelectSection sets up the iterator. Without a section it reports
// once, and every later call returns false at once because lines stays empty. pixelShader entries
// are skipped because LoadStateChanges reads them through GetString. Values by kind: TEX stage and
// slot, RS state and value, TSS stage, state and value, SAMP sampler, state and value, ENV stage.
bool CMaterialParser::GetNextLine(minfo& info) {
    if (!pD->started) {
        pD->started = true;
        if (!DV_RCHECK(kTrivialError, pD->section != nullptr)) return false;
        pD->lines.emplace(pD->section->GetPropIterator());
    }
    if (!pD->lines) return false;

    const CProptree::Prop* prop = nullptr;
    do {
        prop = pD->lines->Next();
        if (!prop) return false;
    } while (prop->GetName() == "pixelShader");

    // Built before the values are parsed, so every report below names the property and the file.
    const std::string place = ". Property: " + prop->Format() + ", File: " + fileName;
    std::string kind = prop->GetName();
    UpCase(kind);
    // Cleared so that unused values are 0.
    info = minfo{};
    int numParams = 0;
    if (kind == "TEX")
        info.id = pidTEX, numParams = 2;
    else if (kind == "RS")
        info.id = pidRS, numParams = 2;
    else if (kind == "TSS")
        info.id = pidTSS, numParams = 3;
    else if (kind == "SAMP")
        info.id = pidSAMP, numParams = 3;
    else if (kind == "ENV")
        info.id = pidENV, numParams = 1;
    if (!DV_RCHECK(kTrivialError, info.id != pidUnknown, "unknown property name", place)) return false;
    // A line with too few or too many values is rejected; for example, "TSS 0 COLOROP" has two
    // values where three are needed.
    if (!DV_RCHECK(kTrivialError, prop->Size() == numParams, "Invalid param count", place)) return false;

    for (int i = 0; i < numParams; ++i) {
        const CVariant& var = prop->GetValue(i);
        int32_t value = 0;
        // Integers are taken as written; only values that are not integers go through the name
        // lookups below.
        if (var.vt == CVariant::vtInt) {
            value = var.intVal;
        } else {
            const std::string valueS = var.ToString();
            switch (info.id) {
            case pidENV:
                DV_RCHECK(kTrivialError, false, "Unable to parse line in material script.", place);
                return false;
            case pidTEX:
                if (!DV_RCHECK(kTrivialError, i == 1, "Only 2nd value can be string", place)) return false;
                if (!DV_RCHECK(kTrivialError, valueS == "NULL", "Unknown string, avaiting \"NULL\"", place))
                    return false;
                value = -1;
                break;
            // For RS, the state may be a name, and the value may be a name or a float whose bits
            // are stored unchanged, as the device takes float render states. For example, 1.0
            // becomes 0x3F800000.
            case pidRS:
                if (i == 0)
                    value = GetRenderStateByName(valueS);
                else if (var.vt == CVariant::vtFloat)
                    value = std::bit_cast<int32_t>(var.floatVal);
                else
                    value = GetD3DValueByName(valueS);
                if ((i == 0 && value == INT32_MAX) || (i == 1 && var.vt != CVariant::vtFloat && value == -1))
                    value = -2;
                break;
            case pidTSS:
            case pidSAMP:
                // The TSS stage and the SAMP sampler must be numbers; the state and its value may
                // be names.
                if (!DV_RCHECK(kTrivialError, i > 0, "First value can not be string", place)) return false;
                if (i == 1) {
                    value = info.id == pidTSS ? GetStageStateByName(valueS) : GetSamplerStateByName(valueS);
                    if (value == INT32_MAX) value = -2;
                } else {
                    value = GetD3DValueByName(valueS);
                    if (value == -1) value = -2;
                }
                break;
            default: break;
            }
        }
        // An integer -2 written in the script is refused here as well.
        if (!DV_RCHECK(kTrivialError, value != -2, "Invalid value in material script", place, ",parameter #", i))
            return false;
        info.values[i] = value;
    }
    // Names resolve only to known ids, but numbers can be anything. The indices are therefore
    // checked against the state arrays before the line is handed out.
    if (!DV_RCHECK(kTrivialError, LineInRange(info), "Value out of range in material script", place)) return false;
    return true;
}

// ---- Loading scripts into the store ------------------------------------------------

uint32_t CMaterials::GetScriptIndex(const std::string& file) {
    // Returns the index of a loaded script matched by file name or full path, loading the script
    // on first use. Returns CMaterial::noScript when the file is not found or cannot be read.
    CLogFile* log = EngineLog();
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (file == scripts[i].name || file == scripts[i].path) {
            if (log) log->Log("Using scriptFile: %s\n", file.c_str());
            return static_cast<uint32_t>(i);
        }
    }
    Handle fh = ei.dirLoader ? ei.dirLoader->FindFile(file) : Handle{};
    if (!fh.Valid()) {
        if (log) log->LogError("script %s not found\n", file.c_str());
        return CMaterial::noScript;
    }
    if (!LoadScript(ei.dirLoader->Entry(fh).path)) return CMaterial::noScript;
    // LoadScript appended the new script last.
    return static_cast<uint32_t>(scripts.size() - 1);
}

bool CMaterials::LoadScript(const std::string& path) {
    // The snapshot must exist before the uninit is made, because the uninit takes the values to
    // restore from it.
    if (!snapshot) CreateStateSnapshot();
    scripts.emplace_back();
    // The reference stays usable because nothing else is appended to scripts before this function
    // returns.
    TScriptData& script = scripts.back();
    script.uninit = std::make_unique<CMaterialUninit>(snapshot.get());
    if (CLogFile* log = EngineLog()) log->Log("Loading scriptFile: %s\n", path.c_str());
    script.path = path;
    const size_t cut = path.find_last_of("/\\");
    script.name = cut == std::string::npos ? path : path.substr(cut + 1);

    // A script that cannot be read is not kept: no material may set a script without a pass.
    CMaterialParser parser;
    bool opened = false;
    try {
        opened = parser.Open(path);
    } catch (...) {
        // The half-built entry is removed before the parse error travels on to the caller.
        scripts.pop_back();
        throw;
    }
    if (!opened) {
        scripts.pop_back();
        return false;
    }

    // These are read before SelectSection, so they come from the top level of the script.
    script.needSorting = parser.GetInt("needSorting", 0) != 0;
    script.fullDiffuse = parser.GetInt("fullDiffuse", 0) != 0;
    script.hasBump = 0;
    script.numPasses = 0;
    // Only a section named "pass" is loaded, so each script loaded here gets one pass. If the
    // section is missing, that pass stays empty.
    parser.SelectSection("pass");
    script.passes.emplace_back();
    LoadStateChanges(parser, script.passes.back(), *script.uninit);
    // A DOTPRODUCT3 color operation on any stage marks the script as a bump script.
    for (const TStageStateChange& c : script.passes.back().stageStates)
        if (c.type == D3DTSS_COLOROP && c.value == D3DTOP_DOTPRODUCT3) script.hasBump = 1;
    script.numPasses += 1;
    return true;
}

// Reads the pass's pixel shader and state lines into pass. Every state changed is registered in
// uninit, so the snapshot's value can be written back when the script is left.
void CMaterials::LoadStateChanges(CMaterialParser& parser, TMaterialsStateChangesData& pass, CMaterialUninit& uninit) {
    const std::string shaderName = parser.GetString("pixelShader");
    pass.pixelShader = -1;
    if (!shaderName.empty() && ei.pshaders) {
        uint32_t index = ei.pshaders->GetPShaderIndexByName(shaderName);
        // A shader not yet in the pixel-shader list is loaded and added. If loading fails, the
        // unique_ptr deletes it and the pass keeps -1, meaning no shader.
        if (index == static_cast<uint32_t>(-1)) {
            auto shader = std::make_unique<CPixelShader>();
            if (shader->LoadFromFile(shaderName)) index = static_cast<uint32_t>(ei.pshaders->Add(shader.release()));
        }
        if (index != static_cast<uint32_t>(-1)) pass.pixelShader = static_cast<int>(index);
    }
    pass.maxStage = 0;

    minfo line;
    while (parser.GetNextLine(line)) {
        const int32_t* v = line.values;
        switch (line.id) {
        case pidTEX:
            pass.textures.push_back({static_cast<uint32_t>(v[0]), v[1]});
            // maxStage is the highest stage given a texture; Set and UnInit unbind stages up to
            // it.
            pass.maxStage = std::max(pass.maxStage, static_cast<uint32_t>(v[0]));
            break;
        case pidRS: {
            const auto state = static_cast<D3DRENDERSTATETYPE>(v[0]);
            pass.renderStates.push_back({state, static_cast<uint32_t>(v[1])});
            // Only RS, TSS and SAMP lines are recorded for restoring; what TEX and ENV lines set
            // is undone by UnInit itself.
            uninit.AddRenderState(state);
            break;
        }
        case pidTSS: {
            const auto state = static_cast<D3DTEXTURESTAGESTATETYPE>(v[1]);
            pass.stageStates.push_back({static_cast<uint32_t>(v[0]), state, static_cast<uint32_t>(v[2])});
            uninit.AddStageState(static_cast<uint32_t>(v[0]), state);
            break;
        }
        case pidSAMP: {
            const auto state = static_cast<D3DSAMPLERSTATETYPE>(v[1]);
            pass.samplerStates.push_back({static_cast<uint32_t>(v[0]), state, static_cast<uint32_t>(v[2])});
            uninit.AddSamplerState(static_cast<uint32_t>(v[0]), state);
            break;
        }
        case pidENV: pass.envStages.push_back(static_cast<uint32_t>(v[0])); break;
        default: break;
        }
    }
}
