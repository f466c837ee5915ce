#pragma once

#include <memory>
#include <string>

#include "Game/gui/StaticObject.h"

class CAnimatedSprite;

// The game's pointer: the mouse cursor's picture, or, switched to its
// animated form before it is initialised, a sprite drawn centred at its
// position (the tutorial arrow).
class CDVCursor : public CCursor {
public:
    explicit CDVCursor(const std::string& textureName);
    ~CDVCursor() override;
    CDVCursor(const CDVCursor&) = delete;
    CDVCursor& operator=(const CDVCursor&) = delete;

    // Makes the sprite when animated, then the picture.
    int Init() override;
    // Nothing while hidden; the sprite at the position, or the picture there.
    void Render(int originX, int originY) override;
    void Render() { Render(0, 0); }

    // Takes effect at the next Init.
    void SetAnimated(bool value) { animated = value; }
    bool IsAnimated() const { return animated; }
    const CAnimatedSprite* GetSprite() const { return sprite.get(); }

private:
    bool animated = false;
    std::unique_ptr<CAnimatedSprite> sprite;
};
