/*
 * Finds menu files in the language folder of an area through the engine's directory loader,
 * falling back to the area's default folder. It also sets the loader's detail level for a scope. A
 * preferred directory is added only around one lookup and removed before the function returns.
 */
#include "Game/MenuFiles.h"

#include "Game/MenuBase.h"
#include "engine3D/core/eng_interface.h"
#include "platform/files/ospath.h"

namespace {

std::string FolderKey(std::string folder) {
    folder = dvfiles::ForwardSlashes(folder);
    dvfiles::AsciiLower(folder);
    return folder;
}

}  // namespace

// Area Menu with language code en gives "menu\en". Without gMenuBase the language -1 is looked up,
// and a missing entry gives "default".
std::string LanguageFolder(const std::string& area) {
    const TLanguage* language = GetLanguageEntry(gMenuBase ? gMenuBase->GetLanguage() : -1);
    std::string folder = area + "\\" + (language ? language->code : "default");
    dvfiles::AsciiLower(folder);
    return folder;
}

bool LiesInFolder(const TFileEntry& entry, const std::string& folder) {
    // The leading and trailing '/' make only whole folder names match, so a wanted key of menu/en
    // is not found in menu/english.
    std::string directory(1, '/'), wanted(1, '/');
    directory.append(entry.directory).push_back('/');
    wanted.append(FolderKey(folder)).push_back('/');
    return directory.find(wanted) != std::string::npos;
}

Handle FindInLanguageFolder(const std::string& area, const std::string& file, int key) {
    CDirLoader* loader = ei.dirLoader;
    if (!loader) return Handle{};
    std::string folder = LanguageFolder(area);
    loader->AddPreferredDirectory(folder);
    Handle found = loader->Find(file, key, 0);
    // Falls back only when a file was found outside the language folder; if nothing is found, the
    // invalid handle is returned without a retry.
    if (found.Valid() && !LiesInFolder(loader->Entry(found), folder)) {
        loader->RemovePreferredDirectory(folder);
        folder = FolderKey(area) + "\\default";
        loader->AddPreferredDirectory(folder);
        found = loader->Find(file, key, 0);
    }
    // Removes whichever folder was added last, leaving the loader's preferred list as before.
    loader->RemovePreferredDirectory(folder);
    return found;
}

std::string EntryLookupName(const TFileEntry& entry) {
    return entry.directory + "/" + entry.name + "." + entry.extension;
}

// Truncates toward zero, then keeps the low 8 bits: 2.7 gives 2 and 300.0 gives 44.
uint8_t DetailByte(double level) { return static_cast<uint8_t>(static_cast<int>(level)); }

CDetailLevelScope::CDetailLevelScope(double level) {
    if (ei.dirLoader) ei.dirLoader->SetDetailLevel(DetailByte(level));
}

// Sets the level from the menu's texture detail, or 0 without gMenuBase, rather than the level in
// force before construction.
CDetailLevelScope::~CDetailLevelScope() {
    if (ei.dirLoader) ei.dirLoader->SetDetailLevel(DetailByte(gMenuBase ? gMenuBase->GetTextureDetail() : 0.0));
}
