// The active points of the current zone as the hero walks past them.
#include <algorithm>
#include <array>
#include <cmath>

#include "Game/core/DVGame.h"
#include "Common/Keywick/Input.h"
#include "Game/core/Profiles.h"
#include "engine3D/core/AnimatedSprite.h"

namespace {

// The hero sees what lies within this distance and angle of his facing, and
// what lies under his own body, whichever way he faces (a thing he stands on).
constexpr float kViewRadius = 200.0f;
constexpr float kViewAngle = 1.5707964f;
constexpr float kUnderfoot = 16.0f;

// The loops of the use icon sprite ("ikonky.dds") by active-point type.
constexpr std::array<CAnimatedSprite::loopData, 5> kUseIconLoops{{
    {29, 40, 21.0f, CAnimatedSprite::repeat, CAnimatedSprite::singleFrame},
    {0, 8, 6.0f, CAnimatedSprite::repeat, CAnimatedSprite::crossFade},
    {14, 28, 12.0f, CAnimatedSprite::repeat, CAnimatedSprite::crossFade},
    {9, 13, 6.0f, CAnimatedSprite::pingPong, CAnimatedSprite::crossFade},
    {41, 44, 10.0f, CAnimatedSprite::pingPong, CAnimatedSprite::crossFade},
}};
constexpr int32_t kSolidPoint = 5;

bool ActionJustPressed() {
    return kwick::input.KeyJustPressed(static_cast<unsigned char>(BoundKey(CProfiles::kAction)));
}

}  // namespace

bool InsideSector(float x, float y, float radius, float facing, float maxAngle, float px, float py) {
    const float dx = px - x;
    const float dy = py - y;
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d > radius) return false;
    if (d < 0.001f) return true;
    // Rounding may put the cosine a hair outside [-1, 1].
    const float cosine = std::clamp((dx * std::sin(facing) - dy * std::cos(facing)) / d, -1.0f, 1.0f);
    return std::acos(cosine) < maxAngle;
}

void CDVGame::ProcessActivePoints() {
    if (!world.zone || !hero) return;
    IGameZone* const zone = world.zone;
    const TGroundPlace viewer = hero->GetGroundPlace();
    const bool usePressed = acceptKeys && ActionJustPressed();
    bool useClaimed = false;
    for (IGameActivePoint* point : zone->GetGameActivePoints()) {
        if (!point || !point->IsPointEnabled() || point->GetApType() == kSolidPoint) continue;
        const auto [cx, cy] = point->GetCentre();
        const bool inside = point->ContainsPoint(viewer.x, viewer.y);
        const bool seen = InsideSector(viewer.x, viewer.y, kViewRadius, viewer.facing, kViewAngle, cx, cy) ||
                          std::hypot(cx - viewer.x, cy - viewer.y) < kUnderfoot;
        const int32_t before = point->GetRelation();
        const bool wasInside = (before & kApRelationInside) != 0;
        const bool wasSeen = (before & kApRelationSeen) != 0;
        const bool bothBefore = wasInside && wasSeen;

        // An event that leaves the zone or the world ends the walk: the points
        // left behind are no longer the hero's surroundings.
        const auto fire = [&](const char* event) {
            point->FireEvent(event);
            return world.zone == zone && state == kGameWorld;
        };
        if (inside && !wasInside && !fire("OnEnter")) return;
        if (!inside && wasInside && !fire("OnLeave")) return;
        if (seen && !wasSeen && !fire("OnSeen")) return;
        if (inside && seen && !bothBefore && !fire("OnMutualSeen")) return;
        if (inside && seen && !useClaimed && point->HasEvent("OnUse")) {
            useClaimed = true;
            const int32_t type = point->GetApType();
            if (useIcon && useIconLoop != type && type >= 0 && type < static_cast<int32_t>(kUseIconLoops.size())) {
                useIcon->SetLoop(kUseIconLoops[static_cast<size_t>(type)]);
                useIconLoop = type;
            }
            if (useIcon) hero->RenderSpriteAboveHead(useIcon.get());
            if (usePressed && !fire("OnUse")) return;
        }
        if (inside && !wasInside) point->CountEntry();
        point->SetRelation((inside ? kApRelationInside : 0) | (seen ? kApRelationSeen : 0));
    }
}
