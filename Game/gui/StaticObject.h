#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "Game/gui/MenuText.h"
#include "Game/gui/MenuTexture.h"
#include "framework/Handle.h"
#include "platform/wintypes.h"

class CProptree;

// The base of every element of the interface: a named picture with a caption
// at a position inside its window (x right, y down), which can be hidden,
// faded and made transparent and knows its size for hit tests. Whoever does
// not own it keeps it by THandle.
class CStaticObject : public virtual CHandleTarget {
public:
    CStaticObject(const std::string& textureName, int x, int y, int stringId);
    CStaticObject(const CStaticObject&) = default;
    CStaticObject& operator=(const CStaticObject&) = default;

    // Whether the point (window-relative) lies inside the object grown by margin.
    virtual bool HitTest(const POINT& point, int margin);
    virtual void SetText(const std::string& value);
    virtual bool SetHidden(bool value);
    virtual void Hide();
    virtual void Show();
    virtual void SetTextScale(std::pair<double, double> value);
    // Per-frame hook.
    virtual void Update();
    // Grows the size to hold the caption and the picture; false without caption text.
    virtual bool UpdateSize();
    // Reads the widget keys of a layout section; a missing key leaves its value as it was.
    virtual void Load(const CProptree& section);
    // Caption text and font, then the picture: 0, or 1 when the picture did not load.
    virtual int Init();
    // The picture at origin + position + texture offset, the caption at origin + position.
    virtual void Render(int originX, int originY);
    virtual ~CStaticObject() = default;
    virtual void FadeIn(double duration, uint32_t colour, double progress);
    virtual void FadeOut(double duration, uint32_t colour, double progress);
    virtual void SetTransparency(double value);

    // A lies before b when both its coordinates are smaller.
    static bool Before(const POINT& a, const POINT& b) { return a.x < b.x && a.y < b.y; }
    static bool AtOrBefore(const POINT& a, const POINT& b) { return Before(a, b) || (a.x == b.x && a.y == b.y); }
    // Corners included, other edge points not.
    static bool Contains(const POINT& topLeft, const POINT& bottomRight, const POINT& p) {
        return AtOrBefore(topLeft, p) && AtOrBefore(p, bottomRight);
    }

    bool IsHidden() const { return hidden; }
    const std::string& GetName() const { return name; }
    void SetName(const std::string& value) { name = value; }
    POINT GetPosition() const { return position; }
    void SetPosition(int x, int y) { position = POINT{x, y}; }

    bool hidden = false;
    CTexture texture;
    POINT textureOffset{0, 0};
    CTexture texture2;  // for derived widgets; neither loaded nor drawn here
    CTexture texture3;
    bool initialised = false;
    bool heldByWindow = false;
    std::string name;
    menu::CText text;
    POINT position{0, 0};        // relative to the window's origin
    POINT layoutPosition{0, 0};  // where it was created or loaded
    int width = 0;               // for hit tests
    int height = 0;
    double transparency = 0.0;
};

// A flat coloured rectangle; drawn even when hidden, without picture or caption.
class CColoredObject : public CStaticObject {
public:
    CColoredObject(const std::string& textureName, int x, int y, int rectWidth, int rectHeight, uint32_t colour);

    int Init() override;
    void Render(int originX, int originY) override;

    int rectWidth;
    int rectHeight;
    uint32_t colour;
};

// The mouse cursor's picture.
class CCursor : public CStaticObject {
public:
    explicit CCursor(const std::string& textureName) : CStaticObject(textureName, 0, 0, 0) {}
};
