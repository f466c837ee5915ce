/*
 * Implements a scene node that draws an animated billboard sprite. Its texture, frame grid, loop,
 * offsets and size come from a fixed table looked up by the node's name. Loading reads the common
 * node record and then calls SetupByName. Render draws only in mode 0, at DrawPosition and with
 * DrawSize. These derive from the node's position, the current camera's axes and, when
 * scaleWithNode is set, the world matrix's scale.
 */
#include "Game/akcie/AnimSpriteNode.h"

#include <cmath>

#include "engine3D/core/Camera.h"
#include "engine3D/core/eng_interface.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"

namespace {

struct TSpriteSetup {
    const char* name;
    const char* texture;
    uint32_t frameW, frameH, stepX, stepY;
    uint32_t first, last;
    float speed;
    bool randomSpeed;  // plus 0 to 9 frames per second
    D3DXVECTOR3 offset;
    D3DXVECTOR3 cameraOffset;
    D3DXVECTOR2 size;
    bool scale;
};

// The first entry whose name matches is used; a name with no entry leaves the sprite without
// texture.
constexpr TSpriteSetup kSetups[] = {
    {"fakla", "fakla.tga", 120, 120, 120, 120, 0, 63, 15, true, {0, 0, 13}, {0, 0, 0}, {10, 28}, false},
    {"ohen", "fakla.tga", 120, 120, 120, 120, 0, 63, 15, true, {0, 0, 13}, {0, 0, 0}, {20, 28}, false},
    {"ziara_socha", "ziara_socha.tga", 64, 64, 64, 64, 0, 30, 20, false, {0, 0, 0}, {-10, 0, 0}, {20, 20}, false},
    {"fireballMF", "fireballMF.bmp", 63, 63, 64, 64, 0, 30, 25, false, {0, 0, 0}, {-10, 0, 0}, {1, 1}, true},
};

// This is the length of a row's first three entries, that is, the scale along that axis. Example:
// a row of (0, 3, 4) gives 5.
float RowLength(const D3DXMATRIX& m, int row) {
    return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
}

}  // namespace

CDVAnimsprajtNode::CDVAnimsprajtNode() {
    transparent = true;
    enabled = true;
}

CDVAnimsprajtNode::~CDVAnimsprajtNode() = default;

CSceneNode* CDVAnimsprajtNode::Load(CRecordReader& r) {
    delete CSceneNode::Load(r);
    SetupByName();
    return CreateNew();
}

void CDVAnimsprajtNode::Copy(CSceneNode* fromNode) {
    CSceneNode::Copy(fromNode);
    auto* from = dynamic_cast<CDVAnimsprajtNode*>(fromNode);
    // Copying from itself or from another node type keeps only what the base Copy did.
    if (!from || from == this) return;
    // The sprite is copied deeply, so two nodes do not share animation state.
    sprite = from->sprite ? std::make_unique<CAnimatedSprite>(*from->sprite) : nullptr;
    offset = from->offset;
    cameraOffset = from->cameraOffset;
    size = from->size;
    scaleWithNode = from->scaleWithNode;
}

void CDVAnimsprajtNode::SetupByName() {
    if (gLog) gLog->IncIndent(2);
    enabled = true;
    transparent = true;
    // A fresh sprite replaces the old one on each call; with an unknown name, the offsets and size
    // keep their previous values.
    sprite = std::make_unique<CAnimatedSprite>();
    const std::string name = GetName();
    for (const TSpriteSetup& s : kSetups) {
        if (name != s.name) continue;
        sprite->SetTexture(s.texture);
        sprite->SetFrameSize(s.frameW, s.frameH, s.stepX, s.stepY);
        // For "fakla", the speed is 15 plus a random whole number from Rand(10).
        const float speed = s.randomSpeed ? s.speed + float(gRandom.Rand(10)) : s.speed;
        sprite->SetLoop(s.first, s.last, speed, CAnimatedSprite::repeat, CAnimatedSprite::crossFade);
        offset = s.offset;
        cameraOffset = s.cameraOffset;
        size = s.size;
        scaleWithNode = s.scale;
        break;
    }
    if (gLog) gLog->DecIndent(2);
}

D3DXVECTOR3 CDVAnimsprajtNode::DrawPosition() const {
    D3DXVECTOR3 at = Pos() + offset;
    if (ei.camera) {
        D3DXVECTOR3 f, u, r;
        ei.camera->GetF(&f);
        ei.camera->GetU(&u);
        ei.camera->GetR(&r);
        // The table's camera offset of -10 moves the sprite 10 units against the camera's forward
        // axis.
        at += f * cameraOffset.x + u * cameraOffset.y + r * cameraOffset.z;
    }
    return at;
}

D3DXVECTOR2 CDVAnimsprajtNode::DrawSize() const {
    if (!scaleWithNode) return size;
    // Example: size {1, 1} with first and second matrix rows of length 40 draws a 40 by 40 sprite.
    return {size.x * RowLength(tmMat, 0), size.y * RowLength(tmMat, 1)};
}

HRESULT CDVAnimsprajtNode::Render(int mode) {
    // A sprite without texture (a name of no setup) draws nothing.
    if (mode != 0 || !sprite || sprite->GetMaterial() == CAnimatedSprite::noMaterial || !ei.camera) return 0;
    sprite->Render3D(DrawPosition(), DrawSize());
    return 0;
}
