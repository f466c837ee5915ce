/*
 * Draws frames cut from a sprite sheet, either one frame at a time or cross-faded between
 * consecutive frames, as a screen rectangle or a 3D sprite. SetTexture makes two materials from
 * the same image, a plain one and a cross-fade one, and records the texture's size. SetFrameSize
 * turns pixel sizes into texture fractions using that size, so it belongs after SetTexture.
 * SetLoop chooses the frame range, speed and styles and restarts the clock at ei.time. Each render
 * call runs InitUVs, which derives the current and next frame rectangles and the blend factor from
 * elapsed time, then draws with stage 0 clamped.
 */
#include "engine3D/core/AnimatedSprite.h"

#include <algorithm>
#include <cmath>

#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/Checks.h"

namespace {

// Stage 0 clamps its texture coordinates for the scope, then wraps again.
class CClampScope {
public:
    // Clamping keeps coordinates at a frame's edge from wrapping round to the far side of the
    // sheet. The destructor sets WRAP whatever the mode was before.
    explicit CClampScope(IDirect3DDevice9* d) : device(d) { Address(D3DTADDRESS_CLAMP); }
    ~CClampScope() { Address(D3DTADDRESS_WRAP); }

private:
    void Address(D3DTEXTUREADDRESS mode) {
        device->SetSamplerState(0, D3DSAMP_ADDRESSU, mode);
        device->SetSamplerState(0, D3DSAMP_ADDRESSV, mode);
    }
    IDirect3DDevice9* device;
};

}  // namespace

// Copying goes through operator=, which also takes this object's own references on the shared
// materials.
CAnimatedSprite::CAnimatedSprite(const CAnimatedSprite& other) { *this = other; }

// The self-check matters: ReleaseMaterials would set the material ids to noMaterial before they
// could be copied from the same object. Old references are dropped first, then the copied ids are
// held again.
CAnimatedSprite& CAnimatedSprite::operator=(const CAnimatedSprite& other) {
    if (this == &other) return *this;
    ReleaseMaterials();
    material = other.material;
    crossFadeMaterial = other.crossFadeMaterial;
    HoldMaterials();
    frameWidth = other.frameWidth;
    frameHeight = other.frameHeight;
    stepX = other.stepX;
    stepY = other.stepY;
    firstFrame = other.firstFrame;
    lastFrame = other.lastFrame;
    speed = other.speed;
    loop = other.loop;
    draw = other.draw;
    textureWidth = other.textureWidth;
    textureHeight = other.textureHeight;
    rotation = other.rotation;
    startTime = other.startTime;
    frameSize = other.frameSize;
    step = other.step;
    framesPerRow = other.framesPerRow;
    frameCount = other.frameCount;
    current[0] = other.current[0];
    current[1] = other.current[1];
    next[0] = other.next[0];
    next[1] = other.next[1];
    blendFactor = other.blendFactor;
    return *this;
}

CAnimatedSprite::~CAnimatedSprite() { ReleaseMaterials(); }

// References are taken only when a material is set and a material manager exists. The cross-fade
// material is held alongside, since SetTexture sets both together.
void CAnimatedSprite::HoldMaterials() {
    if (material == noMaterial || !ei.mats) return;
    ei.mats->Get(material);
    ei.mats->Get(crossFadeMaterial);
}

// Release uses the same condition as HoldMaterials. Both ids are always reset to noMaterial, even
// when no manager exists.
void CAnimatedSprite::ReleaseMaterials() {
    if (material != noMaterial && ei.mats) {
        ei.mats->Release(material);
        ei.mats->Release(crossFadeMaterial);
    }
    material = crossFadeMaterial = noMaterial;
}

// Without a material manager, this returns with no materials and leaves the previous texture size
// in place.
void CAnimatedSprite::SetTexture(std::string file) {
    ReleaseMaterials();
    if (!DV_RCHECK(kTrivialError, ei.mats)) return;
    // Both materials load the same file and differ only in their script. The manager's Add returns
    // the id stored here.
    auto make = [&file](const char* name, const char* script) {
        auto m = std::make_unique<CMaterial>();
        m->SetName(name);
        m->AddTextureFromFile(file);
        m->SetScriptFile(script);
        return ei.mats->Add(std::move(m));
    };
    material = make("animated sprite", "spriteSimple.mtl");
    crossFadeMaterial = make("animated sprite, cross faded", "spriteXFade.mtl");
    // The size is reset to 0, so a missing or non-2D texture gives 0, which SetFrameSize treats as
    // having no texture.
    textureWidth = textureHeight = 0;
    if (CMaterial* m = ei.mats->GetNoRef(material)) {
        IDirect3DBaseTexture9* t = m->GetTexture(0);
        if (t && t->GetType() == D3DRTYPE_TEXTURE) {
            const D3DXVECTOR2 size = GetTextureSize(static_cast<IDirect3DTexture9*>(t));
            textureWidth = uint32_t(size.x);
            textureHeight = uint32_t(size.y);
        }
    }
}

// Fractions use the texture size from SetTexture. For example, a 256-wide texture with width 64
// and step 64 gives frameSize.x = 0.25, step.x = 0.25 and 4 frames per row.
void CAnimatedSprite::SetFrameSize(uint32_t width, uint32_t height, uint32_t sx, uint32_t sy) {
    frameWidth = width;
    frameHeight = height;
    stepX = sx;
    stepY = sy;
    // Without a texture or a step nothing is divided by zero: the sizes are 0
    // and every frame lies in one column.
    auto units = [](uint32_t texels, uint32_t size) { return size ? float(texels) / float(size) : 0.0f; };
    frameSize = D3DXVECTOR2(units(width, textureWidth), units(height, textureHeight));
    step = D3DXVECTOR2(units(sx, textureWidth), units(sy, textureHeight));
    // A step wider than the texture gives textureWidth / sx = 0, so one frame per row is used
    // instead.
    framesPerRow = sx && textureWidth / sx ? textureWidth / sx : 1;
}

void CAnimatedSprite::SetLoop(uint32_t first, uint32_t last, float framesPerSecond, loopStyle loopKind,
                              drawStyle drawKind) {
    firstFrame = first;
    lastFrame = last;
    speed = framesPerSecond;
    loop = loopKind;
    draw = drawKind;
    // An empty or reversed range shows its first frame.
    frameCount = last >= first ? last - first + 1 : 1;
    // Setting a loop restarts the animation at its first frame.
    startTime = ei.time;
}

void CAnimatedSprite::SetLoop(const loopData& d) { SetLoop(d.first, d.last, d.speed, d.loop, d.draw); }

// frame is an absolute index in the sheet, read row by row. With 4 frames per row, frame 6 is
// column 2, row 1, and its rectangle starts at (2 × step.x, step.y).
void CAnimatedSprite::FrameRect(uint32_t frame, D3DXVECTOR2* rect) const {
    const uint32_t column = frame % framesPerRow, row = frame / framesPerRow;
    rect[0] = D3DXVECTOR2(float(column) * step.x, float(row) * step.y);
    rect[1] = rect[0] + frameSize;
}

bool CAnimatedSprite::InitUVs() {
    // t is the number of frames elapsed. It is clamped at 0 when the product is negative, for
    // example when ei.time is before startTime.
    const double t = std::max(0.0, (ei.time - startTime) * speed);
    const uint32_t n = frameCount;
    if (draw == singleFrame) {
        uint32_t c;
        if (loop == repeat) {
            // With n = 4 and t = 9.7, the frame is 9 % 4 = 1, that is, firstFrame + 1.
            c = uint32_t(uint64_t(t) % n);
        } else if (loop == pingPong) {
            // The sequence runs forward and back without repeating the end frames. With n = 4 the
            // period is 6, and t = 0 to 5 gives 0, 1, 2, 3, 2, 1.
            const uint64_t period = 2ull * n - 2;  // 0 for one frame: it stays
            c = period ? uint32_t(uint64_t(t) % period) : 0;
            if (c >= n) c = uint32_t(period - c);
        } else {
            // Other loop styles leave the rectangles from the previous call unchanged, and the
            // caller still draws them.
            return true;
        }
        FrameRect(firstFrame + c, current);
        return true;
    }
    if (draw == crossFade) {
        double p;
        if (loop == repeat) {
            // p is a fractional frame position. Its whole part picks the frame and its fraction is
            // the blend.
            p = std::fmod(t, double(n)) + firstFrame;
        } else if (loop == pingPong) {
            // With n = 4 the period is 6, so q = 4.5 folds back to 1.5. With n = 1 the period is 0
            // and q stays 0.
            const double period = 2.0 * (n - 1);
            double q = period > 0 ? std::fmod(t, period) : 0;
            if (q >= n - 1) q = period - q;
            p = q + firstFrame;
        } else {
            return true;
        }
        const double whole = std::floor(p);
        const uint32_t f = uint32_t(whole);
        FrameRect(f, current);
        // The next frame is the following one within the range, wrapping at the end. With first =
        // 2, n = 4 and f = 5, next is (3 + 1) % 4 + 2 = 2.
        FrameRect((f - firstFrame + 1) % n + firstFrame, next);
        // The fraction is scaled to a byte and copied into all four bytes of the texture factor.
        // For example, 0.5 gives 127, which gives 0x7F7F7F7F.
        const uint32_t byte = uint32_t((p - whole) * 255);
        blendFactor = byte * 0x01010101u;
        return true;
    }
    // An unknown draw style is reported, and false makes the render calls draw nothing.
    DV_RCHECK(kTrivialError, false, "neznamy sposob renderovania");
    return false;
}

void CAnimatedSprite::Render2D(float x, float y, float scale) {
    if (!ei.pd3dDevice) return;
    const float w = float(frameWidth) * scale, h = float(frameHeight) * scale;
    // The frame is centred on (x, y), with a half-pixel shift to line pixel centres up with
    // texels. For example, a 64 x 32 frame at (100, 100) with scale 1 spans (67.5, 83.5) to
    // (131.5, 115.5).
    const D3DXVECTOR2 p0(x - 0.5f - w * 0.5f, y - 0.5f - h * 0.5f);
    const D3DXVECTOR2 p1 = p0 + D3DXVECTOR2(w, h);
    IDirect3DDevice9* d = ei.pd3dDevice;
    // The clamp lasts until the function returns, so wrapping is restored after the draw.
    CClampScope clamp(d);
    if (InitUVs()) {
        if (draw == singleFrame) {
            d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
            // Only the low byte of the rotation is passed on.
            if (rotation == 0)
                Render2DTexturedRectangle(material, p0, p1, current[0], current[1], true);
            else
                Render2DTexturedRectangleRot(material, p0, p1, current[0], current[1], true, char(rotation & 0xFF));
        } else if (draw == crossFade) {
            // The blend factor drives the cross-fade. The factor is set back to white afterwards
            // so later draws see the default.
            d->SetRenderState(D3DRS_TEXTUREFACTOR, blendFactor);
            Render2DTexturedRectangle2(crossFadeMaterial, p0, p1, current[0], current[1], next[0], next[1], true);
            d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
        }
    }
}

// This works like Render2D but places the frame at a world position with the given half size, and
// never applies rotation.
void CAnimatedSprite::Render3D(const D3DXVECTOR3& pos, const D3DXVECTOR2& halfSize) {
    if (!ei.pd3dDevice) return;
    IDirect3DDevice9* d = ei.pd3dDevice;
    CClampScope clamp(d);
    if (InitUVs()) {
        if (draw == singleFrame) {
            d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
            Render3DTexturedRectangleSprite(material, pos, halfSize, current[0], current[1], true);
        } else if (draw == crossFade) {
            d->SetRenderState(D3DRS_TEXTUREFACTOR, blendFactor);
            Render3DTexturedRectangle2Sprite(crossFadeMaterial, pos, halfSize, current[0], current[1], next[0], next[1],
                                             true);
            d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
        }
    }
}
