#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Menu layout files (".mnu") and the one-colour pictures of the menus, as
// descriptions the demo data generator writes and the screens' tests share.
namespace menudata {

// A picture of one colour (ARGB) and its size.
struct TPicture {
    std::string name;
    int width, height;
    uint32_t colour;
};

// A layout file and its text.
struct TLayoutFile {
    std::string fileName;
    std::string text;
};

// A widget section: "staticObject" or "dynamicObject" of a widget class, its
// picture and place; dynamic sections (and progress bars) carry a message.
struct TWidget {
    bool isStatic = false;
    std::string type = "class menu::CButton";
    std::string name;
    std::string picture;
    int x = 0, y = 0;
    int stringId = 0;
    // The caption: its font, its offset from (x, y) (with textCenter the
    // point its middle is drawn at), its scale in percent.
    int fontId = 0;
    int textX = 0, textY = 0;
    bool textCenter = false;
    int fontScale = 100;
    // The picture's offset from (x, y).
    int textureX = 0, textureY = 0;
    std::string messageType;
    std::string messageText;
    int messageNumber = 0;
};

// A static picture at (x, y).
TWidget Picture(const std::string& name, const std::string& picture, int x, int y);
// A button posting the message of that class, command and number when pressed.
TWidget Button(const std::string& name, const std::string& picture, int x, int y, const std::string& messageType,
               const std::string& command, int number);
// The widget with its caption (text MENU_<stringId>) in one of the demo's
// fonts at that scale (percent), centred on a picture of that size.
TWidget Captioned(TWidget widget, int stringId, int fontId, int width, int height, int scale = 100);

// A layout: its window named menuName with the picture at (x, y) ("" none),
// the widgets and the child windows' layout files.
struct TLayout {
    TLayout(std::string fileName, std::string menuName, std::string picture, int x = 0, int y = 0)
        : fileName(std::move(fileName)), menuName(std::move(menuName)), picture(std::move(picture)), x(x), y(y) {}

    std::string fileName;
    std::string menuName;
    std::string picture;
    int x = 0, y = 0;
    // The font of the window's own texts (a conversation's sentences) and
    // the picture's offset from (x, y).
    int fontId = 0;
    int textureX = 0, textureY = 0;
    std::vector<TWidget> widgets;
    std::vector<std::string> children;

    // The file's text, written as a property file.
    std::string Text() const;
    TLayoutFile File() const { return {fileName, Text()}; }
};

// The picture's texels, row after row from the top (ARGB): its colour with a
// lighter frame two texels wide on pictures of 32 texels or more each way.
std::vector<uint32_t> Texels(const TPicture& picture);

}  // namespace menudata
