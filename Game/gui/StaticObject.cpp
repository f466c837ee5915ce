/*
 * Gives every interface element its shared behaviour: reading layout keys from a property-tree
 * section, loading the picture, sizing for hit tests, drawing, and forwarding fades and
 * transparency to both picture and caption. Load fills in names and positions before Init loads
 * the picture under that name and sets width and height from it. UpdateSize later only grows that
 * size to fit the caption. CColoredObject replaces the drawing with a flat rectangle sent straight
 * to the device.
 */
#include "Game/gui/StaticObject.h"

#include <algorithm>

#include "Common/Proptree/Proptree.h"
#include "Game/gui/Bars.h"
#include "Game/gui/MenuFont.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"

namespace {

// Value i of the key, or null when the section has no such key.
const CVariant* Value(const CProptree& section, const char* key, int i) {
    // GetPropA gives null for a missing key, which each reader below treats as "leave the output
    // unchanged".
    const CProptree::Prop* prop = section.GetPropA(key);
    return prop ? &prop->GetValue(i) : nullptr;
}

void ReadString(const CProptree& section, const char* key, std::string& out) {
    if (const CVariant* v = Value(section, key, 0)) out = v->ToString();
}

void ReadInt(const CProptree& section, const char* key, int& out) {
    if (const CVariant* v = Value(section, key, 0)) out = v->ToInt();
}

void ReadBool(const CProptree& section, const char* key, bool& out) {
    if (const CVariant* v = Value(section, key, 0)) out = v->ToBool();
}

// Two values; a missing second value reads as 0.
bool ReadPair(const CProptree& section, const char* key, int& a, int& b) {
    // Without the key, a and b keep the caller's values.
    if (!section.GetPropA(key)) return false;
    a = Value(section, key, 0)->ToInt();
    b = Value(section, key, 1)->ToInt();
    return true;
}

}  // namespace

CStaticObject::CStaticObject(const std::string& textureName, int x, int y, int stringId)
    : texture(textureName), text(stringId), position{x, y}, layoutPosition{x, y} {}

bool CStaticObject::HitTest(const POINT& point, int margin) {
    UpdateSize();
    const bool trackBar = dynamic_cast<const CTrackBar*>(this) != nullptr;
    const int lineGap = text.GetFont() ? text.GetFont()->GetLineGap() : 0;
    // Position (100, 50), size 80 x 20, margin 2, line gap 6 with a caption: x 98 to 182, y 54 to
    // 72.
    const LONG left = position.x - margin, right = position.x + width + margin;
    LONG top = position.y - margin, bottom = position.y + height + margin;
    // Captioned objects and track bars lose the font's line gap at the top; a track bar also gains
    // 9 pixels below.
    if (trackBar || !text.GetText().empty()) top = position.y + lineGap - margin;
    if (trackBar) bottom = position.y + height + 9 + margin;
    return Contains(POINT{left, top}, POINT{right, bottom}, point);
}

void CStaticObject::SetText(const std::string& value) { text.SetText(value); }

// The new value is returned.
bool CStaticObject::SetHidden(bool value) { return hidden = value; }

void CStaticObject::Hide() { hidden = true; }

void CStaticObject::Show() { hidden = false; }

void CStaticObject::SetTextScale(std::pair<double, double> value) { text.SetScale(value); }

void CStaticObject::Update() {}

bool CStaticObject::UpdateSize() {
    if (text.GetText().empty()) return false;
    // A 120-wide caption at offset 10 over a 100-wide picture gives 130. The size never shrinks,
    // even after the text gets shorter.
    width = std::max({width, text.GetWidth() + text.offset[0], texture.sourceSize[0] + int(textureOffset.x)});
    height = std::max({height, text.GetHeight() + text.offset[1], texture.sourceSize[1] + int(textureOffset.y)});
    return true;
}

void CStaticObject::Load(const CProptree& section) {
    ReadString(section, "name", name);
    // Starting from the current name keeps it when the key is missing.
    std::string textureName = texture.GetName();
    ReadString(section, "textureName", textureName);
    texture.SetName(textureName);
    int x = 0, y = 0;
    // The layout position is kept apart so that position can move later.
    if (ReadPair(section, "pos", x, y)) position = layoutPosition = POINT{x, y};
    ReadInt(section, "stringId", text.stringId);
    ReadPair(section, "textPos", text.offset[0], text.offset[1]);
    if (ReadPair(section, "texturePos", x, y)) textureOffset = POINT{x, y};
    // The scale is given in percent: 150 100 becomes 1.5 and 1.0. x and y are reused as scratch
    // values.
    if (ReadPair(section, "fontScale", x, y)) text.SetScale({x * 0.01, y * 0.01});
    ReadInt(section, "fontId", text.fontId);
    ReadBool(section, "textCenter", text.centred);
    ReadBool(section, "textToRight", text.rightAligned);
    ReadInt(section, "maxWidth", text.maxWidth);
}

int CStaticObject::Init() {
    // The object counts as initialised even if the picture then fails.
    initialised = true;
    text.Init();
    // A picture with no name fails here too. The size is then not taken from the picture.
    if (texture.Load() != 0) return 1;
    width = texture.sourceSize[0] + textureOffset.x;
    height = texture.sourceSize[1] + textureOffset.y;
    return 0;
}

void CStaticObject::Render(int originX, int originY) {
    // Hiding suppresses both the picture and the caption.
    if (hidden) return;
    texture.Render(originX + position.x + textureOffset.x, originY + position.y + textureOffset.y);
    text.Render(originX + position.x, originY + position.y);
}

void CStaticObject::FadeIn(double duration, uint32_t colour, double progress) {
    texture.FadeIn(duration, colour, progress, 0.0);
    text.FadeIn(duration, colour, progress);
}

void CStaticObject::FadeOut(double duration, uint32_t colour, double progress) {
    texture.FadeOut(duration, colour, progress, 0.0);
    text.FadeOut(duration, colour, progress);
}

void CStaticObject::SetTransparency(double value) {
    transparency = value;
    texture.SetTransparency(value);
    text.SetTransparency(value);
}

CColoredObject::CColoredObject(const std::string& textureName, int x, int y, int rectWidth, int rectHeight,
                               uint32_t colour)
    : CStaticObject(textureName, x, y, 0), rectWidth(rectWidth), rectHeight(rectHeight), colour(colour) {}

int CColoredObject::Init() {
    // The base result is ignored, so a missing picture is no failure for a coloured rectangle.
    CStaticObject::Init();
    return 0;
}

void CColoredObject::Render(int originX, int originY) {
    if (!ei.pd3dDevice) return;
    // Texturing is turned off so that the rectangle is drawn in its flat colour.
    if (ei.mats) ei.mats->DisableTextures();
    ei.pd3dDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    Render2DColoredRectangleAtPos(colour, float(originX + position.x), float(originY + position.y), float(rectWidth),
                                  float(rectHeight));
    // Blending is on only for this rectangle and is left off afterwards.
    ei.pd3dDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
}
