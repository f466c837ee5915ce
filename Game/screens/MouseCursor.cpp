/*
 * Draws the pointer either through the base cursor or through an animated sprite. Init builds that
 * sprite from the cursor's own texture name, depending on the animated flag.
 */
#include "Game/screens/MouseCursor.h"

#include "engine3D/core/AnimatedSprite.h"

CDVCursor::CDVCursor(const std::string& textureName) : CCursor(textureName) {}

CDVCursor::~CDVCursor() = default;

int CDVCursor::Init() {
    if (animated) {
        sprite = std::make_unique<CAnimatedSprite>();
        sprite->SetTexture(texture.GetName());
    } else {
        // After animation is switched off and Init runs again, the old sprite is dropped.
        sprite.reset();
    }
    return CCursor::Init();
}

void CDVCursor::Render(int originX, int originY) {
    if (hidden) return;
    if (sprite) {
        // The sprite ignores the origin and uses only the cursor's position.
        sprite->Render2D(static_cast<float>(position.x), static_cast<float>(position.y), 1.0f);
        return;
    }
    CCursor::Render(originX, originY);
}
