#include "tools/demodata/MenuLayout.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include "Common/Proptree/Proptree.h"

namespace menudata {

namespace {

CVariant Number(int value) {
    CVariant v;
    v = int32_t(value);
    return v;
}

// The keys every widget section has, "this" included.
void AddWidgetKeys(CProptree& section, const std::string& name, const std::string& picture, int x, int y,
                   int stringId) {
    section.AddProp("name", name);
    section.AddProp("textureName", picture);
    section.AddProp("pos", Number(x), Number(y));
    section.AddProp("stringId", Number(stringId));
    section.AddProp("textPos", Number(0), Number(0));
    section.AddProp("texturePos", Number(0), Number(0));
    section.AddProp("fontScale", Number(100), Number(100));
    section.AddProp("fontId", Number(0));
}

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

std::string TLayout::Text() const {
    CProptree root;
    root.AddProp("fileName", fileName);
    root.AddProp("menuName", menuName);
    for (const std::string& child : children) root.AddProp("windowFileName", child);
    AddWidgetKeys(*root.AddSection("this"), menuName, picture, x, y, 0);
    for (const TWidget& w : widgets) {
        CProptree& section = *root.AddSection(w.isStatic ? "staticObject" : "dynamicObject");
        section.AddProp("type", w.type);
        AddWidgetKeys(section, w.name, w.picture, w.x, w.y, w.stringId);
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
    const bool framed = picture.width >= 32 && picture.height >= 32;
    // Each colour channel half way to white.
    uint32_t light = picture.colour & 0xFF000000u;
    for (int shift : {0, 8, 16}) {
        const uint32_t c = picture.colour >> shift & 0xFFu;
        light |= (c + (255u - c) / 2u) << shift;
    }
    std::vector<uint32_t> out(size_t(picture.width) * size_t(picture.height), picture.colour);
    if (!framed) return out;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (std::min({x, y, picture.width - 1 - x, picture.height - 1 - y}) < 2)
                out[size_t(y) * size_t(picture.width) + size_t(x)] = light;
    return out;
}

}  // namespace menudata
