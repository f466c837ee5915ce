/*
 * Resolves the toolkit's files through ei.dirLoader with a per-language preferred folder, falling
 * back to the area's default folder. It also scopes the loader's detail level and builds menu
 * materials from found entries.
 */
#include "Game/gui/MenuFiles.h"

#include "Game/gui/MenuBase.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "platform/files/ospath.h"

namespace {

// The form folders are compared in: forward slashes and ASCII lower case.
std::string FolderKey(std::string folder) {
    folder = dvfiles::ForwardSlashes(folder);
    dvfiles::AsciiLower(folder);
    return folder;
}

}  // namespace

std::string LanguageFolder(const std::string& area) {
    const TLanguage* language = GetLanguageEntry(gMenuBase ? gMenuBase->GetLanguage() : -1);
    std::string folder = area + "\\" + (language ? language->code : "default");
    dvfiles::AsciiLower(folder);
    return folder;
}

bool LiesInFolder(const TFileEntry& entry, const std::string& folder) {
    // Both sides are wrapped in slashes so only whole directory parts match. Directory
    // data/menu/en and folder menu\en give /data/menu/en/, which contains /menu/en/, while
    // directory data/menu/eng would not match.
    std::string directory(1, '/'), wanted(1, '/');
    directory.append(entry.directory).push_back('/');
    wanted.append(FolderKey(folder)).push_back('/');
    return directory.find(wanted) != std::string::npos;
}

Handle FindInLanguageFolder(const std::string& area, const std::string& file, int key) {
    CDirLoader* loader = ei.dirLoader;
    if (!loader) return Handle{};
    std::string folder = LanguageFolder(area);
    // The preferred folder is added only for this lookup. It is removed before returning,
    // including the one swapped in for the fallback.
    loader->AddPreferredDirectory(folder);
    Handle found = loader->Find(file, key, kPreferredFirst);
    // Finding nothing leads to no retry; only a hit outside the language folder leads to the
    // default folder.
    if (found.Valid() && !LiesInFolder(loader->Entry(found), folder)) {
        loader->RemovePreferredDirectory(folder);
        folder = FolderKey(area) + "\\default";
        loader->AddPreferredDirectory(folder);
        found = loader->Find(file, key, kPreferredFirst);
    }
    loader->RemovePreferredDirectory(folder);
    return found;
}

std::string EntryLookupName(const TFileEntry& entry) {
    return entry.directory + "/" + entry.name + "." + entry.extension;
}

// Truncates toward zero through int, so 1.7 gives 1.
uint8_t DetailByte(double level) { return static_cast<uint8_t>(static_cast<int>(level)); }

CDetailLevelScope::CDetailLevelScope(double level) {
    if (ei.dirLoader) ei.dirLoader->SetDetailLevel(DetailByte(level));
}

CDetailLevelScope::~CDetailLevelScope() {
    // Returns to the application's general texture detail, not to whatever level was set before.
    if (ei.dirLoader) ei.dirLoader->SetDetailLevel(DetailByte(gMenuBase ? gMenuBase->GetTextureDetail() : 0.0));
}

std::unique_ptr<CMaterial> NewMenuMaterial(const std::string& name, const TFileEntry& entry, int& width, int& height) {
    auto m = std::make_unique<CMaterial>();
    m->SetName(name);
    if (m->AddTextureFromFile(EntryLookupName(entry)) != 0) return nullptr;
    m->SetScriptFile("DVMenuTransparent.mtl");
    width = height = 0;
    D3DSURFACE_DESC desc{};
    if (IDirect3DTexture9* t = FirstTexture(m.get()); t && t->GetLevelDesc(0, &desc) == D3D_OK) {
        width = int(desc.Width);
        height = int(desc.Height);
    }
    return m;
}

IDirect3DTexture9* FirstTexture(CMaterial* material) {
    IDirect3DBaseTexture9* t = material ? material->GetTexture(0) : nullptr;
    // Cube and volume textures give null.
    return t && t->GetType() == D3DRTYPE_TEXTURE ? static_cast<IDirect3DTexture9*>(t) : nullptr;
}
