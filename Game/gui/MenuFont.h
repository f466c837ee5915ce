#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <memory>

#include "framework/DirLoader.h"
#include "platform/d3d/d3d9.h"

class CMaterial;

// A pre-transformed vertex with a colour and one texture coordinate set.
struct TVertexPosrhwColTex {
    static constexpr DWORD FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(TVertexPosrhwColTex) == 28);

namespace menu {

// A bitmap font: every character code is a rectangle of one glyph texture,
// drawn as a screen quad and advanced by its own width. Loaded from a metrics
// file ("name.dvfnt") and its glyph texture ("name_dvfnt.dds") in the fonts
// folder of the language or the default one; made from a hand-drawn glyph
// sheet by CreateFromDds and written in that form by Export. The font holds
// one reference of its material in ei.mats.
class CFont {
public:
    CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    virtual ~CFont();

    // Reads a glyph sheet "name.dds": 0 or E_FAIL.
    virtual HRESULT CreateFromDds(const std::string& fontName);
    // Reads "name.dvfnt" and its glyph texture: 0 or E_FAIL.
    virtual HRESULT Load(const std::string& fontName);
    // Writes "name.dvfnt" and "name_dvfnt.dds" (DXT3, two levels) in the working
    // directory, the glyphs packed into the smallest texture: 0 or E_FAIL.
    virtual HRESULT Export();
    // Draws at (x, y) in screen pixels with an ARGB vertex colour.
    virtual void DrawText(double x, double y, uint32_t colour, const std::string& text);
    virtual void DrawTextF(double x, double y, uint32_t colour, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    // The text ends at x.
    virtual void DrawTextRightF(double x, double y, uint32_t colour, const char* format, ...)
        __attribute__((format(printf, 5, 6)));
    virtual void DrawTextRight(double x, double y, uint32_t colour, const std::string& text);
    // Wrapped to wrapWidth and centred on x, in white.
    virtual void DrawTextCentered(double x, double y, const std::string& text, int wrapWidth);
    virtual void SetScale(std::pair<double, double> value);
    virtual void SetScale(float x, float y);
    virtual std::pair<double, double> GetScale() const;
    // In pixels, at the present scale and detail level.
    virtual int GetTextWidth(const std::string& text) const;
    virtual int GetTextHeight(const std::string& text) const;
    virtual void SetGridColour(int colour);
    // Texels removed from every advance, pixels removed from every line height.
    virtual void SetSpacing(int spacing, int lineGap);
    virtual void SetSpacing(std::pair<int, int> value);
    // Adds delta to the overlap of character codes 0 to count - 1.
    virtual void AdjustKerning(int count, int delta, int unused);

    // Line feeds put before words so that no line is wider than width.
    std::string WrapText(std::string text, int width) const;
    // The pixel of the material's first texture, alpha forced to 255; 0 when it cannot be read.
    static uint32_t GetPixel(int column, int row, CMaterial* material);
    // Whether the glyphs, packed in rows, fit into width x height.
    bool FitsTexture(int width, int height) const;
    // Packed positions of the glyphs for a texture of that width.
    void PackGlyphs(int width, int packed[256][2]) const;

    bool IsLoaded() const { return loaded; }
    uint32_t GetMaterialId() const { return materialId; }
    int GetLineGap() const { return lineGap; }
    int GetSpacing() const { return spacing; }
    int GetCellHeight() const { return cellHeight; }
    int GetWidth(int code) const { return widths[code & 0xFF]; }
    int GetOverlap(int code) const { return overlaps[code & 0xFF]; }
    int GetPositionX(int code) const { return positions[code & 0xFF][0]; }
    int GetPositionY(int code) const { return positions[code & 0xFF][1]; }
    double GetDetailLevel() const { return detailLevel; }
    const std::string& GetName() const { return name; }

protected:
    // Logs and makes the glyph material of the found file; false (logged, with
    // the failure text when the texture did not load) when there is none.
    bool OpenGlyphTexture(const Handle& found, const char* failure);
    // The glyph material of the file, its top-level size into textureWidth/textureHeight.
    bool MakeMaterial(const Handle& found);
    // Reads the metrics text; false for a short or malformed file.
    bool ParseMetrics(const char* text);

    std::string name;
    CMaterial* material = nullptr;  // the glyph material (not owned: the store owns it)
    uint32_t materialId = 0;
    int widths[256] = {};
    int overlaps[256] = {};
    int positions[256][2] = {};
    double scale[2] = {1.0, 1.0};
    int gridColour = 0;
    double detailLevel = 0.0;
    bool loaded = false;
    int spacing = 0;
    int lineGap = 0;
    int cellWidth = 0;
    int rowStep = 0;
    int sheetSize[2] = {0, 0};
    int imageSize[2] = {0, 0};
    int gridOrigin[2] = {0, 0};
    int cellHeight = 0;
    int backgroundColour = 0;
    int gridLineColour = 0;
    int markerColour = 0;
    int textureWidth = 0;  // of the glyph texture's top level
    int textureHeight = 0;
};

// A font with a second one, its "Light" variant, drawn over a text to highlight it.
class CMenuFont : public CFont {
public:
    CMenuFont();
    ~CMenuFont() override;

    // The Light variant ("nameLight.dds") too when it exists.
    HRESULT CreateFromDds(const std::string& fontName) override;
    // The Light variant ("nameLight.dvfnt") too when it exists.
    HRESULT Load(const std::string& fontName) override;
    // The Light variant takes the scale too: whoever sets the font's scale
    // before drawing gets its highlight at that size, whatever scale a
    // highlighted caption left the variant at.
    using CFont::SetScale;
    void SetScale(std::pair<double, double> value) override;

    CFont* GetLightFont() const { return lightFont.get(); }
    int lightOffset[2] = {0, 0};

private:
    std::unique_ptr<CFont> lightFont;
};

}  // namespace menu
