#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/DirLoader.h"
#include "platform/d3d/d3d9.h"

class CMaterial;

// File lookups of the interface toolkit through the engine's directory loader
// (ei.dirLoader), and the materials its pictures and fonts are drawn with.

// The folder of an area ("menu", "fonts") for the current language: area\code,
// or area\default without a language; lower case.
std::string LanguageFolder(const std::string& area);

// Looks the file up with the language folder preferred; a file found outside
// that folder is looked up again with area\default preferred. key as
// CDirLoader::Find (kExactExtension, kAnyTexture). Invalid without a loader.
Handle FindInLanguageFolder(const std::string& area, const std::string& file, int key);

// The name through which the texture manager finds exactly this entry.
std::string EntryLookupName(const TFileEntry& entry);

// Whether the entry lies in the folder (whole parts of its directory).
bool LiesInFolder(const TFileEntry& entry, const std::string& folder);

// Sets the loader's detail level to `level` for a lookup and, when it goes,
// back to the application's general texture detail.
class CDetailLevelScope {
public:
    explicit CDetailLevelScope(double level);
    ~CDetailLevelScope();
    CDetailLevelScope(const CDetailLevelScope&) = delete;
    CDetailLevelScope& operator=(const CDetailLevelScope&) = delete;
};

// A detail setting as the loader takes it: truncated to a byte.
uint8_t DetailByte(double level);

// A new material of that name showing the entry's image through the menu
// material script, not yet in the store; width and height become its texture's
// top-level size. Null, with nothing changed, when the image makes no texture.
std::unique_ptr<CMaterial> NewMenuMaterial(const std::string& name, const TFileEntry& entry, int& width, int& height);

// The material's first texture when it is a plain texture, else null.
IDirect3DTexture9* FirstTexture(CMaterial* material);
