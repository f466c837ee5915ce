// Material configuration files: which flags of the modelling tool choose which script.

#include <memory>

#include "Common/Proptree/Proptree.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/materials/StateNames.h"
#include "framework/Checks.h"
#include "framework/DirLoader.h"
#include "platform/msgbox/MessageBox.h"

namespace {
// Highest map index a "MAP" value may name; cfg.maps is written only at indices 0 through 11.
constexpr int kMaxMap = 11;
}

// Rebuilds cfgs from every file in cfgFiles. When none was added through AddMaterialProptree, the
// list starts with configList.cfg as found by the directory loader. Returns E_FAIL if that file is
// missing or if all files together give no section, and 0 otherwise; one unreadable file does not
// fail the call.
HRESULT CMaterials::LoadMaterialCfgs() {
    CLogFile* log = EngineLog();
    if (cfgFiles.empty()) {
        Handle fh = ei.dirLoader ? ei.dirLoader->FindFile("configList.cfg") : Handle{};
        if (!fh.Valid()) {
            if (log) log->LogError("no material config list found\n");
            return E_FAIL;
        }
        cfgFiles.push_back(ei.dirLoader->Entry(fh).path);
    }
    cfgs.clear();
    // Iterates a copy of the list, so the loop is not disturbed if cfgFiles changes while a file
    // loads. Per-file results are ignored; failures are only logged.
    for (const std::string& file : std::vector<std::string>(cfgFiles)) LoadMaterialCfgFromFile(file);
    if (cfgs.empty()) {
        if (log) log->LogError("material config files are empty\n");
        return E_FAIL;
    }
    return 0;
}

// The found path is kept in cfgFiles so a later LoadMaterialCfgs reloads it, and its sections are
// added to cfgs right away.
void CMaterials::AddMaterialProptree(const std::string& file) {
    Handle fh = ei.dirLoader ? ei.dirLoader->FindFile(file) : Handle{};
    if (!fh.Valid()) {
        if (CLogFile* log = EngineLog())
            log->LogError("Requested material config list file not found (%s)\n", file.c_str());
        return;
    }
    cfgFiles.push_back(ei.dirLoader->Entry(fh).path);
    LoadMaterialCfgFromFile(cfgFiles.back());
}

// Each top-level section becomes one entry of cfgs. Its name, lower-cased with ".mtl" appended, is
// the script, and its MAP and PROPERTY lines set the flags that FindScriptName matches. Keys and
// values are upper-cased, so matching ignores case. A faulty line is reported and skipped, but its
// section is still kept.
HRESULT CMaterials::LoadMaterialCfgFromFile(const std::string& file) {
    CLogFile* log = EngineLog();
    if (log) log->Log("Loading material configuration: %s\n", file.c_str());
    Handle fh = ei.dirLoader ? ei.dirLoader->FindFile(file) : Handle{};
    if (!DV_RCHECK(kTrivialError, fh.Valid(), "material config file not found: ", file)) return E_FAIL;
    char* text = nullptr;
    if (LoadFileIntoMemory(fh, &text, true) < 0) return E_FAIL;
    std::unique_ptr<CProptree> root;
    try {
        // The buffer is freed when this scope ends, whether parsing succeeds or throws.
        std::unique_ptr<char[]> owned(text);
        root.reset(CProptree::CreateFromString(text));
    } catch (CConfigParseError& e) {
        // The file is skipped; the others are still read.
        e.fileName = fh.loader->Entry(fh).realPath;
        if (log)
            log->LogError("material config file %s does not parse (line %d): %s\n\n", file.c_str(), e.line,
                          e.Message().c_str());
        MessageBoxA(nullptr, e.what(), "exception", MB_OK);
        return E_FAIL;
    }
    if (!root) return E_FAIL;

    CProptree::SectionIterator sections = root->GetSectionIterator();
    while (CProptree* section = sections.Next()) {
        TMaterialParamaps cfg;
        cfg.scriptFile = section->GetName() + ".mtl";
        LoCase(cfg.scriptFile);
        CProptree::PropIterator props = section->GetPropIterator();
        while (CProptree::Prop* prop = props.Next()) {
            std::string key = prop->GetName();
            UpCase(key);
            std::string value = prop->GetValue(0).ToString();
            UpCase(value);
            if (!DV_RCHECK(kTrivialError, !value.empty(), "value is empty for ", key)) continue;
            if (key == "MAP") {
                // A map name counts before the other tables ("SPECULAR" is also a property).
                int mapId = FindMapValue(value);
                if (mapId == -1) mapId = FindCfgValue(value);
                if (!DV_RCHECK(kTrivialError, mapId != -1, "unknown map name: ", value)) continue;
                // Guards the write into cfg.maps below.
                if (!DV_RCHECK(kTrivialError, mapId >= 0 && mapId <= kMaxMap, "map number out of range: ", value))
                    continue;
                cfg.maps[mapId] = 1;
            } else if (key == "PROPERTY") {
                const int propId = FindCfgValue(value);
                if (!DV_RCHECK(kTrivialError, propId != -1, "unknown property name: ", value)) continue;
                // Property ids 0 to 6 set one flag each; a higher id is stored as a count in
                // params[0]. For example, id 8 gives params[0] = 2, which FindScriptName turns
                // back into property 8 when it logs.
                const uint8_t n = static_cast<uint8_t>(propId & 0xFF);
                if (n > 6)
                    cfg.params[0] = static_cast<uint8_t>(n - 6);
                else
                    cfg.params[n] = 1;
            } else {
                DV_RCHECK(kTrivialError, false, "unknown key name: ", key);
            }
        }
        cfgs.push_back(std::move(cfg));
    }
    return 0;
}

// Returns the script of the first configuration whose flags equal flags. When none does, it logs
// the flags by name and falls back to the first configuration's script, or to an empty string when
// cfgs is empty.
std::string CMaterials::FindScriptName(TMaterialParamaps& flags) {
    for (const TMaterialParamaps& cfg : cfgs)
        if (cfg.SameFlags(flags)) return cfg.scriptFile;

    if (CLogFile* log = EngineLog()) {
        log->LogError("unknown material configuration:\n");
        std::string params = "  params: ";
        if (flags.params[0]) params += GetMaterialPropertyName(flags.params[0] + 6) + ", ";
        for (int i = 1; i <= 6; ++i)
            if (flags.params[i]) params += GetMaterialPropertyName(i) + ", ";
        log->Log("%s\n", params.c_str());
        std::string maps = "  maps: ";
        for (int i = 0; i <= kMaxMap; ++i)
            if (flags.maps[i]) maps += GetMapName(i) + ", ";
        log->Log("%s\n", maps.c_str());
    }
    return cfgs.empty() ? std::string() : cfgs.front().scriptFile;
}

// The pointer points into cfgs, so it stays usable only until cfgs is next cleared or appended to.
TMaterialParamaps* CMaterials::GetParamapByName(const std::string& scriptFile) {
    for (TMaterialParamaps& cfg : cfgs)
        if (cfg.scriptFile == scriptFile) return &cfg;
    return nullptr;
}
