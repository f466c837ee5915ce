/*
 * CTexture is one menu picture. Load finds "name.dds" through FindInLanguageFolder and adds its
 * material to ei.mats, keeping only the id. FitImage then builds a four-vertex template whose
 * texture coordinates cover the image inside a possibly larger texture. Each Render copies that
 * template into a screen quad scaled by 2 to the power detailLevel and sets a texture factor from
 * the fade or transparency state. It then draws with point filtering and finally resets the device
 * states it changed. The destructor releases the material id, so copies exchange material
 * references instead of copying the id.
 */
#include "Game/gui/MenuTexture.h"

#include <algorithm>
#include <cmath>

#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFade.h"
#include "Game/gui/MenuFiles.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/NodeMaterial.h"
#include "engine3D/utils/textureManager.h"

CTexture::CTexture(const std::string& textureName) : name(textureName) {}

CTexture::CTexture(const CTexture& other) { *this = other; }

CTexture& CTexture::operator=(const CTexture& other) {
    if (this == &other) return *this;
    // Every object releases its id on destruction, so the id goes through
    // ExchangeMaterialReference rather than a plain assignment.
    ExchangeMaterialReference(material, other.material);
    std::copy(std::begin(other.quad), std::end(other.quad), quad);
    file = other.file;
    hidden = other.hidden;
    loadAttempted = other.loadAttempted;
    detailLevel = other.detailLevel;
    name = other.name;
    std::copy(std::begin(other.templ), std::end(other.templ), templ);
    std::copy(std::begin(other.templCopy), std::end(other.templCopy), templCopy);
    std::copy(std::begin(other.textureSize), std::end(other.textureSize), textureSize);
    std::copy(std::begin(other.sourceSize), std::end(other.sourceSize), sourceSize);
    std::copy(std::begin(other.displaySize), std::end(other.displaySize), displaySize);
    fadingOut = other.fadingOut;
    fadingIn = other.fadingIn;
    std::copy(std::begin(other.fadeColour), std::end(other.fadeColour), fadeColour);
    fadeDuration = other.fadeDuration;
    fadeStart = other.fadeStart;
    startProgress = other.startProgress;
    transparency = other.transparency;
    return *this;
}

CTexture::~CTexture() {
    if (material != 0 && ei.mats) ei.mats->Release(material);
}

int CTexture::Load() {
    // The flag is set before any check, so a failed load still counts as attempted.
    loadAttempted = true;
    CDetailLevelScope detail(gMenuBase ? gMenuBase->GetMenuTextureDetail() : 0.0);
    // Return 1 for no name or no material, E_FAIL when the material cannot be made, and 0 on
    // success.
    if (name.empty()) return 1;
    if (CreateMaterial() != 0) return E_FAIL;
    CMaterial* m = material && ei.mats ? ei.mats->GetNoRef(material) : nullptr;
    if (!m) return 1;
    D3DXVECTOR2 size(0, 0);
    globalTexManager.GetTextureOriginalSize(size, m->GetTexture(0));
    // The original image size is set against the texture size from NewMenuMaterial. For example,
    // 300x200 in a 512x256 texture gives u = 0.5859 and v = 0.78125.
    FitImage(int(size.x), int(size.y));
    return 0;
}

void CTexture::FitImage(int width, int height) {
    sourceSize[0] = displaySize[0] = width;
    sourceSize[1] = displaySize[1] = height;
    // A zero texture size yields coordinate 0 instead of a division by zero.
    const float u = textureSize[0] ? float(sourceSize[0]) / float(textureSize[0]) : 0.0f;
    const float v = textureSize[1] ? float(sourceSize[1]) / float(textureSize[1]) : 0.0f;
    const float corners[4][2] = {{0, 0}, {u, 0}, {u, v}, {0, v}};
    for (int i = 0; i < 4; ++i) {
        templ[i].rhw = 1.0f;
        templ[i].u = corners[i][0];
        templ[i].v = corners[i][1];
        templCopy[i] = templ[i];
    }
}

int CTexture::CreateMaterial() {
    file = FindInLanguageFolder("menu", name + ".dds", kAnyTexture);
    if (!file.Valid() || !ei.mats) {
        ExchangeMaterialReference(material, 0);
        return E_FAIL;
    }
    const TFileEntry& entry = file.loader->Entry(file);
    // The one-level setting holds only while this material is made. It is reset to 0 on both the
    // failure and success paths.
    CTextureLoader::defaultMiplevels = 1;
    std::unique_ptr<CMaterial> m = NewMenuMaterial(name, entry, textureSize[0], textureSize[1]);
    if (!m) {  // not an image the device takes
        CTextureLoader::defaultMiplevels = 0;
        ExchangeMaterialReference(material, 0);
        return E_FAIL;
    }
    // The old reference is released before the new id replaces it, so a reload does not keep two.
    if (material != 0) ei.mats->Release(material);
    material = ei.mats->Add(m.release());  // the store takes it over
    // PlaceQuad scales by 2^level. For example, level 1 turns a 256-pixel image into 512 pixels,
    // and level -1 turns it into 128.
    detailLevel = entry.level;
    CTextureLoader::defaultMiplevels = 0;
    return 0;
}

void CTexture::PlaceQuad(int x, int y) {
    std::copy(std::begin(templ), std::end(templ), quad);
    const double s = std::pow(2.0, detailLevel);
    const int w = int(s * displaySize[0]), h = int(s * displaySize[1]);
    // The half-pixel shift lines Direct3D 9 texel centres up with pixel centres.
    const float left = float(x) - 0.5f, top = float(y) - 0.5f;
    const float right = float(x + w) - 0.5f, bottom = float(y + h) - 0.5f;
    const float corners[4][2] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].z = 0.5f;
    }
}

void CTexture::Render(int x, int y) {
    if (material == 0 || hidden || !ei.mats || !ei.pd3dDevice) return;
    IDirect3DDevice9* device = ei.pd3dDevice;
    PlaceQuad(x, y);
    ei.mats->Set(material, 0);

    uint32_t factor = 0xFFFFFFFF;
    if (fadingIn || fadingOut) {
        // Progress is clamped at 0 from below. A finished fade-in clamps it at 1 and keeps
        // drawing, while a finished fade-out hides the picture and draws nothing.
        double p = std::max(0.0, menufade::Progress(fadeStart, fadeDuration, startProgress));
        if (fadingIn) {
            if (p > 1.0) {
                p = 1.0;
                fadingIn = false;
            }
            factor = menufade::Factor(p, fadeColour, false);
        } else {
            if (p > 1.0) {
                fadingOut = false;
                hidden = true;
                return;
            }
            factor = menufade::Factor(p, fadeColour, true);
        }
    }
    if (transparency != 0.0) factor = menufade::TransparencyFactor(transparency);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);

    // These states are changed for the draw and then set back to fixed values: clockwise culling,
    // depth on, alpha test off, linear filtering and an identity world matrix. They are not set
    // back to the values they had before.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device->SetFVF(TVertexPosrhwTex::FVF);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(TVertexPosrhwTex));

    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    device->SetRenderState(D3DRS_ZENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    device->SetTransform(D3DTS_WORLD, &identityMatrix);
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
}

void CTexture::StartFade(double duration, uint32_t colour, double progress) {
    startProgress = progress;
    menufade::SplitColour(colour, fadeColour);
    fadeDuration = duration;
    fadeStart = ei.time2;
}

void CTexture::FadeIn(double duration, uint32_t colour, double progress, double extraProgress) {
    // extraProgress is added to the starting progress, and fading in also unhides the picture.
    StartFade(duration, colour, progress + extraProgress);
    fadingIn = true;
    fadingOut = false;
    hidden = false;
}

void CTexture::FadeOut(double duration, uint32_t colour, double progress, double extraProgress) {
    // During a fade-in the direction flips without restarting the clock, so the arguments are
    // ignored and the fade-in's start time and colour stay.
    if (fadingIn) {
        fadingIn = false;
        fadingOut = true;
        return;
    }
    fadingOut = true;
    StartFade(duration, colour, progress + extraProgress);
}

void CTexture::SetTransparency(double value) { transparency = value; }
