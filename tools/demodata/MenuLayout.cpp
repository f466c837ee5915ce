/*
 * Builds widget descriptions and turns a layout into the text of a property file, and gives the
 * texels of one-colour pictures. Picture, Button and Captioned fill a TWidget's fields.
 * TLayout::Text writes the window itself as a "this" section, then one section per widget in the
 * vector's order, adding message keys only where ReadsMessage allows. Texels fills a picture with
 * its colour and, on large enough pictures, a lighter frame two texels wide.
 */
#include "tools/demodata/MenuLayout.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include "Common/Proptree/Proptree.h"
#include "tools/demodata/DemoFonts.h"

namespace menudata {

namespace {

// Every numeric key is written as an int32_t variant, so callers pass plain ints.
CVariant Number(int value) {
    CVariant v;
    v = int32_t(value);
    return v;
}

// The keys every widget section has, "this" included.
void AddWidgetKeys(CProptree& section, const TWidget& w) {
    section.AddProp("name", w.name);
    section.AddProp("textureName", w.picture);
    section.AddProp("pos", Number(w.x), Number(w.y));
    section.AddProp("stringId", Number(w.stringId));
    section.AddProp("textPos", Number(w.textX), Number(w.textY));
    section.AddProp("texturePos", Number(w.textureX), Number(w.textureY));
    // The one percent goes in twice, as the scale along both axes.
    section.AddProp("fontScale", Number(w.fontScale), Number(w.fontScale));
    section.AddProp("fontId", Number(w.fontId));
    if (w.textCenter) section.AddProp("textCenter", Number(1));
}

// Dynamic widgets get message keys, and so do static ones whose type names a progress bar; other
// static pictures get none.
bool ReadsMessage(const TWidget& w) { return !w.isStatic || w.type.find("ProgressBar") != std::string::npos; }

}  // namespace

TWidget Picture(const std::string& name, const std::string& picture, int x, int y) {
    TWidget w;
    w.isStatic = true;
    w.type = "class CStaticObject";
    w.name = name;
    w.picture = picture;
    w.x = x;
    w.y = y;
    return w;
}

TWidget Button(const std::string& name, const std::string& picture, int x, int y, const std::string& messageType,
               const std::string& command, int number) {
    TWidget w;
    w.name = name;
    w.picture = picture;
    w.x = x;
    w.y = y;
    w.messageType = messageType;
    w.messageText = command;
    w.messageNumber = number;
    return w;
}

TWidget Captioned(TWidget widget, int stringId, int fontId, int width, int height, int scale) {
    widget.stringId = stringId;
    widget.fontId = fontId;
    widget.fontScale = scale;
    widget.textCenter = true;
    widget.textX = width / 2;
    // The letters of a line fill the font's height below its gap.
    widget.textY = (height - demofonts::Height(fontId) * scale / 100) / 2 - demofonts::Gap(fontId) * scale / 100;
    return widget;
}

std::string TLayout::Text() const {
    CProptree root;
    root.AddProp("fileName", fileName);
    root.AddProp("menuName", menuName);
    for (const std::string& child : children) root.AddProp("windowFileName", child);
    // The window is written through a TWidget so that "this" has the same keys as the widgets, and
    // it comes before them.
    TWidget window;
    window.name = menuName;
    window.picture = picture;
    window.x = x;
    window.y = y;
    window.fontId = fontId;
    window.textureX = textureX;
    window.textureY = textureY;
    AddWidgetKeys(*root.AddSection("this"), window);
    for (const TWidget& w : widgets) {
        // Widgets are written in their vector order, so a layout's first static widget is the
        // file's first "staticObject".
        CProptree& section = *root.AddSection(w.isStatic ? "staticObject" : "dynamicObject");
        section.AddProp("type", w.type);
        AddWidgetKeys(section, w);
        if (!ReadsMessage(w)) continue;
        section.AddProp("messageType", w.messageType);
        section.AddProp("messageText", w.messageText);
        section.AddProp("messageNumber", Number(w.messageNumber));
    }
    std::ostringstream out;
    root.Format(out);
    return out.str();
}

std::vector<uint32_t> Texels(const TPicture& picture) {
    // Only a picture at least 32 texels each way gets a frame; smaller ones are flat.
    const bool framed = picture.width >= 32 && picture.height >= 32;
    // Each colour channel half way to white.
    uint32_t light = picture.colour & 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const uint32_t c = picture.colour >> shift & 0xFFu;
        // For example, a channel of 64 becomes 64 + 191 / 2 = 159. Alpha is kept as it is.
        light |= (c + (255u - c) / 2u) << shift;
    }
    // The size_t product keeps large sizes from overflowing int.
    std::vector<uint32_t> out(size_t(picture.width) * size_t(picture.height), picture.colour);
    if (!framed) return out;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (std::min({x, y, picture.width - 1 - x, picture.height - 1 - y}) < 2)
                out[size_t(y) * size_t(picture.width) + size_t(x)] = light;
    return out;
}

}  // namespace menudata
