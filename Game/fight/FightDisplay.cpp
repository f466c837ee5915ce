// The picture of a battle: the arena with its fighters, selector rings,
// target arrows, gauges and names, the info panel, the results and the
// colour the 3D picture is tinted with.

#include "Game/fight/FightDisplay.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Game/akcie/QuadNode.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/FightAbility.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/Services.h"
#include "Game/fight/Fight.h"
#include "Game/fight/FightTargets.h"
#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/core/lights.h"
#include "engine3D/nodes/Physics.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/LogFile.h"

namespace {

// The arrow tip stops kArrowShort before the target, its length is capped at kArrowLongest, and
// its width is twice kArrowHalfWidth; kArrowRepeat turns that length into the texture v
// coordinate, so the texture is not stretched on long arrows.
constexpr float kArrowShort = 29.52756f;
constexpr float kArrowLongest = 196.8504f;
constexpr float kArrowHalfWidth = 13.779528f;
constexpr float kArrowHeight = 1.9685f;
constexpr float kArrowRepeat = 0.00508f;
// A fightTimeLeft above this value is drawn as an empty gauge (time 0).
constexpr float kNotPreparing = 999999.0f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
// Gauge vertices carry pre-transformed screen x, y, z, rhw and two texture coordinate pairs,
// matching the eight floats GaugeQuad fills in for each corner.
constexpr uint32_t kGaugeFvf = D3DFVF_XYZRHW | D3DFVF_TEX2;
// Language index of the texts that call hit points "PZ".
constexpr int kPolish = 7;

// The array is read in D3DCOLORVALUE order: red, green, blue, alpha.
uint32_t PackArgb(const std::array<float, 4>& c) { return PackColor(D3DCOLORVALUE{c[0], c[1], c[2], c[3]}); }

// Fills table entries 0..255 by linear interpolation between the key colours; each segment covers
// keys[j].index up to one before the next key. Dividing by n-1 makes the segment's last entry
// equal the next key's colour, so the key at 256 is never written, but entry 255 is pure white.
// For example, in the 38..128 segment n is 90, and entry 127 has k 89, giving 89/89, which is the
// colour of key 128.
THealthColours BuildHealthColours() {
    struct TKey {
        int index;
        std::array<float, 4> colour;
    };
    const TKey keys[] = {{0, {0, 0, 0, 0.3f}},
                         {38, {172 / 255.0f, 2 / 255.0f, 2 / 255.0f, 1}},
                         {128, {172 / 255.0f, 1, 2 / 255.0f, 1}},
                         {256, {1, 1, 1, 1}}};
    THealthColours table{};
    // The final key only ever acts as the end of a segment.
    for (size_t j = 0; j + 1 < std::size(keys); ++j) {
        const int n = keys[j + 1].index - keys[j].index;
        for (int k = 0; k < n; ++k) {
            std::array<float, 4> c{};
            for (size_t i = 0; i < 4; ++i)
                c[i] = keys[j].colour[i] +
                       (keys[j + 1].colour[i] - keys[j].colour[i]) * static_cast<float>(k) / static_cast<float>(n - 1);
            table[static_cast<size_t>(keys[j].index + k)] = PackArgb(c);
        }
    }
    return table;
}

// Null when there is no menu; callers then skip their text.
menu::CMenuFont* Font0() { return gMenuBase ? gMenuBase->GetFont(0) : nullptr; }

// Without a menu the id itself is shown as the text.
std::string Text(const char* id) { return gMenuBase ? gMenuBase->GetText(id) : std::string(id); }

// The described fighter's AI script's description ("" without one).
std::string AIDescription(CDVCharacter& fighter) {
    ombric::CProgram* program = fighter.aiProgram.get();
    const ombric::CFunctionDecl* function = program ? program->FindFunction("Description") : nullptr;
    // A fighter with no program or no Description function gets an empty text, as does a program
    // that IsHeldBack reports for that name.
    if (!function || program->IsHeldBack("Description")) return "";
    std::string text;
    // A script error is logged and gives an empty description instead of reaching the caller.
    try {
        GetVirtualMachine()->RInvoke(program, function, &text, ombric::CArgsImpl0());
    } catch (const std::exception& error) {
        ReportRepeatedCallError("Description " + fighter.GetId(), program, "Description", error);
        text.clear();
    }
    return text;
}

// Places a selector at (x, y, z), its root and its second child turned.
void PlaceSelector(CSceneNode* selector, const D3DXVECTOR3& at, const D3DXQUATERNION& a, const D3DXQUATERNION& b) {
    // A selector that failed to load is null here and is ignored.
    if (!selector) return;
    if (CPhysics* physics = selector->GetPhysics()) {
        physics->SetStaticPos(at);
        physics->SetStaticRot(a);
    }
    // Only the child at index 1 gets the counter-rotation, and only when there are at least two
    // children.
    if (selector->NumChildren() > 1)
        if (CPhysics* inner = selector->children[1]->GetPhysics()) inner->SetStaticRot(b);
    if (ei.engine) ei.engine->PreprocessScene(selector, false);
}

// The bone root's position is preferred because it follows the animated body; pos is used when
// there is no skeleton.
D3DXVECTOR3 FighterPosition(const CDVCharacter& fighter) {
    const CBoneRootNode* root = fighter.GetBoneRoot();
    return root ? root->Pos() : fighter.pos;
}

}  // namespace

const THealthColours& HealthColours() {
    // Built once, on the first call.
    static const THealthColours table = BuildHealthColours();
    return table;
}

// The product hp * 255 is taken in 64 bits so it cannot overflow. Negative hp counts as 0, and a
// maxHp of 0 or less gives white. The clamp to 25 keeps entries below 25, which fade toward the
// translucent black key at 0, from being used. For example, hp 50 of 200 gives 50*255/200 = 63, a
// red-to-yellow shade, and hp 0 gives entry 25.
uint32_t HealthColour(int32_t hp, int32_t maxHp) {
    int64_t index = 255;
    if (maxHp > 0) index = static_cast<int64_t>(std::max(hp, 0)) * 255 / maxHp;
    index = std::clamp<int64_t>(index, 25, 255);
    return HealthColours()[static_cast<size_t>(index)];
}

// The quad spans screen x from 256 to 1024 and is 10 pixels tall from y-0.5. The half-pixel offset
// lines the texels up with the pixels. Texture set 0 maps across the quad 0..1. Set 1 spans
// f-0.872 to f+0.128, so it slides with time. For example, time 3 gives f 0.5 and u from -0.372 to
// 0.628. From time 5.232 on, f stays at 0.872 and the span is 0..1. The corners are in
// triangle-strip order.
std::array<TGaugeVertex, 4> GaugeQuad(float y, float time) {
    const float f = std::min(time / 6.0f, 0.872f);
    const float top = y - 0.5f, bottom = y - 0.5f + 10.0f;
    return {{{1024.0f, bottom, 0.0f, 1.0f, 1.0f, 1.0f, f + 0.128f, 1.0f},
             {1024.0f, top, 0.0f, 1.0f, 1.0f, 0.0f, f + 0.128f, 0.0f},
             {256.0f, bottom, 0.0f, 1.0f, 0.0f, 1.0f, f - 0.872f, 1.0f},
             {256.0f, top, 0.0f, 1.0f, 0.0f, 0.0f, f - 0.872f, 0.0f}}};
}

// Builds a flat quad from p toward q. Its tip e sits kArrowShort before q in x and y. If that
// leaves more than kArrowLongest, the tip is moved to kArrowLongest from p instead. The negated
// test returns false for zero and NaN distances alike. The width vector (d.y, -d.x) is
// perpendicular to the direction in the xy plane. Every corner is at height kArrowHeight, whatever
// the fighters' z. The texture v runs from 0 at the tip to length*kArrowRepeat at p.
bool ArrowQuad(float px, float py, float pz, float qx, float qy, float qz, std::array<TArrowCorner, 4>& out) {
    const D3DXVECTOR3 p(px, py, pz), q(qx, qy, qz);
    const D3DXVECTOR3 pq = q - p;
    const float distance = std::sqrt(pq.x * pq.x + pq.y * pq.y + pq.z * pq.z);
    if (!(distance > 0.0f)) return false;
    const D3DXVECTOR3 d = pq / distance;
    D3DXVECTOR3 e(q.x - kArrowShort * d.x, q.y - kArrowShort * d.y, q.z);
    float length = distance - kArrowShort;
    if (length > kArrowLongest) {
        e = p + d * kArrowLongest;
        length = kArrowLongest;
    }
    const float wx = kArrowHalfWidth * d.y, wy = -kArrowHalfWidth * d.x;
    const float v = length * kArrowRepeat;
    out = {{{e.x - wx, e.y - wy, kArrowHeight, 0.0f, 0.0f},
            {p.x - wx, p.y - wy, kArrowHeight, 0.0f, v},
            {p.x + wx, p.y + wy, kArrowHeight, 1.0f, v},
            {e.x + wx, e.y + wy, kArrowHeight, 1.0f, 0.0f}}};
    return true;
}

// --- resources -------------------------------------------------------------

namespace {

// A material of a script with its textures; -1 when a texture did not load.
int32_t MakeMaterial(const std::string& script, std::initializer_list<const char*> textures) {
    // Without a material manager no material can be made, so -1 is returned.
    if (!ei.mats) return -1;
    auto material = std::make_unique<CMaterial>();
    material->SetScriptFile(script);
    material->SetName(script);
    for (const char* texture : textures) {
        // The first texture that fails ends the call; the unique_ptr then frees the partly built
        // material.
        if (material->AddTextureFromFile(texture) < 0) {
            if (gLog) gLog->LogError("Textura %s sa nenasla.\n", texture);
            return -1;
        }
    }
    return static_cast<int32_t>(ei.mats->Add(std::move(material)));
}

// On success the loaded tree gets CreateAll; on failure the miss is logged and null returned.
CSceneNode* LoadTree(const std::string& file) {
    CSceneNode* root = nullptr;
    CNodeLoader::LoadSceneFromFile(&root, file);
    if (!root) {
        if (gLog) gLog->LogError("Model %s sa nenasiel.\n", file.c_str());
        return nullptr;
    }
    root->CreateAll();
    return root;
}

}  // namespace

// Each resource is made only when it is missing, so repeated calls keep what already loaded. A
// failed material returns E_FAIL before any node work. A selector model that fails to load is not
// an error: its slot stays empty and the selector is simply not drawn. An existing charactersNode
// is cut off from its parent and all its children instead of being recreated.
HRESULT CDVFight::InitDisplay() {
    if (display.arrowMaterial < 0) {
        display.arrowMaterial = MakeMaterial("DVsipka.mtl", {"fight_sipka"});
        if (display.arrowMaterial < 0) return E_FAIL;
    }
    if (display.gaugeMaterial < 0) {
        display.gaugeMaterial = MakeMaterial("DVgauge.mtl", {"gauge_color.jpg", "gauge_mask.jpg"});
        if (display.gaugeMaterial < 0) return E_FAIL;
    }
    if (!charactersNode) {
        charactersNode = std::make_unique<CSceneNode>();
        charactersNode->SetName("characters");
    } else {
        charactersNode->BrakeLinksToAllChildren();
        charactersNode->BrakeLinkToParent();
    }
    if (!display.blueSelector) display.blueSelector = LoadTree("selector_blue.tnd");
    if (display.redSelectors.empty()) {
        if (CSceneNode* red = LoadTree("selector_red.tnd")) {
            display.redSelectors.push_back(red);
            // One red selector is loaded from file; the rest are tree copies of it, up to
            // kRedSelectors rings.
            while (display.redSelectors.size() < TFightDisplay::kRedSelectors) {
                CSceneNode* copy = red->CreateCopyFromTree();
                copy->CreateAll();
                display.redSelectors.push_back(copy);
            }
        }
    }
    return 0;
}

// Deletes the arrow quads and selectors and releases both materials. The ids are then reset to -1
// so that a later InitDisplay loads them again.
void CDVFight::ReleaseDisplay() {
    for (CDVQuadNode* arrow : display.arrows) arrow->DeleteTree();
    display.arrows.clear();
    if (display.blueSelector) display.blueSelector->DeleteTree();
    display.blueSelector = nullptr;
    for (CSceneNode* red : display.redSelectors) red->DeleteTree();
    display.redSelectors.clear();
    if (ei.mats) {
        // Pointers to both id fields let one loop release either material.
        for (int32_t* id : {&display.arrowMaterial, &display.gaugeMaterial}) {
            if (*id < 0) continue;
            uint32_t released = static_cast<uint32_t>(*id);
            ei.mats->Release(released);
        }
    }
    display.arrowMaterial = display.gaugeMaterial = -1;
}

// One quad is made for each ordered pair of fighters, n*n in all, so each fighter could aim at
// each. Earlier quads are deleted first. When the arrow material is missing, material 0 is used.
void CDVFight::MakeArrowQuads() {
    for (CDVQuadNode* arrow : display.arrows) arrow->DeleteTree();
    display.arrows.clear();
    const size_t count = fighters.size() * fighters.size();
    const uint32_t material = display.arrowMaterial < 0 ? 0u : static_cast<uint32_t>(display.arrowMaterial);
    for (size_t i = 0; i < count; ++i) display.arrows.push_back(new CDVQuadNode(true, material));
}

// --- fore layer --------------------------------------------------------------

void CDVFight::SetForeLayerColor(float r, float g, float b, float blendLen) {
    // Pure white while inactive only resets the current colour and leaves the layer off, so
    // nothing is drawn. Otherwise the blend starts from the current colour. A goal component of -1
    // keeps that channel, and alpha always keeps its current value. A blendLen of 0 or less jumps
    // at once. Otherwise each rate is a change per second: current red 1 with goal 0.5 over 2 s
    // gives -0.25 per second.
    TForeLayer& layer = display.foreLayer;
    if (r == 1.0f && g == 1.0f && b == 1.0f && !layer.active) {
        layer.current = {1, 1, 1, 1};
        return;
    }
    layer.target = layer.current;
    layer.active = true;
    const float goal[3] = {r, g, b};
    for (size_t i = 0; i < 3; ++i)
        if (goal[i] != -1.0f) layer.target[i] = goal[i];
    layer.endTime = ei.time + blendLen;
    if (blendLen <= 0.0f) {
        layer.current = layer.target;
        layer.rate = {0, 0, 0, 0};
        return;
    }
    for (size_t i = 0; i < 4; ++i) layer.rate[i] = (layer.target[i] - layer.current[i]) / blendLen;
}

void CDVFight::UpdateForeLayer(double now, float dt) {
    // At or after endTime the colour snaps to the target, which removes any overshoot from the
    // last step. The layer turns off only when the result is white in all three colour channels.
    // Before then each channel moves by rate times dt.
    TForeLayer& layer = display.foreLayer;
    if (!layer.active) return;
    if (layer.endTime <= now) {
        layer.current = layer.target;
        if (layer.current[0] == 1.0f && layer.current[1] == 1.0f && layer.current[2] == 1.0f) layer.active = false;
        return;
    }
    for (size_t i = 0; i < 4; ++i) layer.current[i] += layer.rate[i] * dt;
}

// --- frame -------------------------------------------------------------------

void CDVFight::PlaceSelectors() {
    // Ring a turns with time about the z axis; b turns the inner ring the other way at twice the
    // speed.
    const float now = static_cast<float>(ei.time);
    D3DXQUATERNION a, b;
    D3DXQuaternionRotationYawPitchRoll(&a, 0.0f, 0.0f, now);
    D3DXQuaternionRotationYawPitchRoll(&b, 0.0f, 0.0f, -2.0f * now);
    const auto redAt = [&](size_t i, const CDVCharacter* fighter) {
        if (fighter && i < display.redSelectors.size()) {
            D3DXVECTOR3 at = FighterPosition(*fighter);
            at.z = 2.0f;
            PlaceSelector(display.redSelectors[i], at, a, b);
        }
    };
    // A targetSide of 0 means the enemy side; anything else means the comrades.
    const CFighterList& side = targetSide == 0 ? enemies : comrades;
    const int32_t sideCount = static_cast<int32_t>(side.size());
    if (choosingTarget && targetIndex >= 0 && targetIndex < sideCount) {
        const CFightAbility* ability = FindAbility(chosenAbilityId);
        // For an ability that hits a whole side, rings are laid from targetIndex through the
        // previous valid fighters. The walk stops when it wraps back to targetIndex, leaves the
        // range (for example at -1), or runs out of rings. Null slots are skipped by redAt.
        if (ability && (ability->flags & (kTargetAllComrades | kTargetAllEnemies))) {
            // Only as many targets are marked as there are rings.
            int32_t index = targetIndex;
            for (size_t ring = 0; ring < display.redSelectors.size(); ++ring) {
                redAt(ring, side[static_cast<size_t>(index)]);
                index = targetSide == 0 ? PrevValidEnemy(ability, index) : PrevValidComrade(ability, index);
                if (index == targetIndex || index < 0 || index >= sideCount) break;
            }
        } else {
            redAt(0, side[static_cast<size_t>(targetIndex)]);
        }
    } else if (CDVCharacter* hovered = hoveredFighter.Get()) {
        redAt(0, hovered);
    }
    // The blue ring sits at z 1, below the red rings' z 2, under the current character.
    if (currentCharacter && display.blueSelector) {
        D3DXVECTOR3 at = FighterPosition(*currentCharacter.Get());
        at.z = 1.0f;
        PlaceSelector(display.blueSelector, at, a, b);
    }
}

void CDVFight::DrawTargetArrow() {
    // Quads are reused each frame: the count restarts at 0, and arrows beyond the prepared quads
    // are dropped.
    display.arrowsUsed = 0;
    const auto arrow = [&](const CDVCharacter& from, const CDVCharacter& to) {
        if (display.arrowsUsed >= display.arrows.size()) return;
        const D3DXVECTOR3 p = FighterPosition(from), q = FighterPosition(to);
        std::array<TArrowCorner, 4> corners;
        if (!ArrowQuad(p.x, p.y, p.z, q.x, q.y, q.z, corners)) return;
        CDVQuadNode* quad = display.arrows[display.arrowsUsed++];
        for (size_t i = 0; i < 4; ++i)
            quad->vertices[i] = {corners[i].x, corners[i].y, corners[i].z, kWhite, corners[i].u, corners[i].v};
        // The quad is queued with the midpoint of the two fighters as its position.
        D3DXVECTOR3 middle((p + q) * 0.5f);
        ei.AddNodeToRenderQueue(quad, &middle);
    };
    for (CDVCharacter* comrade : comrades) {
        const CDVCharacter* target = Fighter(comrade->abilityTarget);
        // Only a living comrade with a chosen ability and a living target gets arrows.
        if (!comrade->IsAliveInFight() || !target || !target->IsAliveInFight() || comrade->abilityId.empty()) continue;
        const CFightAbility* ability = FindAbility(comrade->abilityId);
        if (!ability || !(ability->flags & (kTargetAllComrades | kTargetAllEnemies))) {
            arrow(*comrade, *target);
            continue;
        }
        // abilityTarget is one index over both sides, enemies first. With 3 enemies, a target of 4
        // is comrade index 1.
        const bool comradeSide = comrade->abilityTarget >= NumEnemies();
        const CFighterList& side = comradeSide ? comrades : enemies;
        const int32_t first = comrade->abilityTarget - (comradeSide ? NumEnemies() : 0);
        int32_t index = first;
        // Draws an arrow to each fighter the previous-valid walk reaches, until it returns to the
        // first or the quads run out.
        do {
            if (const CDVCharacter* to = side[static_cast<size_t>(index)]) arrow(*comrade, *to);
            index = comradeSide ? PrevValidComrade(ability, index) : PrevValidEnemy(ability, index);
        } while (index != first && display.arrowsUsed < display.arrows.size());
    }
}

void CDVFight::Render() {
    // The active scene is saved and restored at the end, so drawing the fight does not change the
    // game's current scene.
    const int32_t previousScene = ei.engine ? ei.engine->GetActualSceneID() : 0;
    if (ei.engine && arenaScene >= 0) ei.engine->SetScene(arenaScene);
    UpdateCamera();
    UpdateSoundListener();
    if (ei.lights) ei.lights->SetLights();
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (device) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
    }
    // Without an arena tree, the render counts are zeroed so that no objects are drawn.
    if (ei.engine) {
        if (arenaRoot) {
            ei.engine->PreprocessScene(arenaRoot.get(), true);
        } else {
            ei.renderObjNum = ei.renderTransparentObjNum = 0;
        }
    }
    // Selectors and arrows are placed after preprocessing and before RenderScene, so they appear
    // in this frame.
    PlaceSelectors();
    if (phase != kPhaseIntro) DrawTargetArrow();
    // The fight's ambient colour applies only to the 3D scene and is reset to 0 afterward.
    if (device) device->SetRenderState(D3DRS_AMBIENT, ambientColour);
    if (ei.engine) ei.engine->RenderScene();
    if (device) device->SetRenderState(D3DRS_AMBIENT, 0);

    UpdateForeLayer(ei.time, static_cast<float>(ei.timeDelta));
    // DESTCOLOR with ZERO multiplies the frame by the layer colour, which tints it. For example,
    // (1, 0.5, 0.5) halves green and blue. The blend is then set back to ordinary alpha blending.
    // The HUD is drawn after this, so it is not tinted.
    if (display.foreLayer.active && device) {
        if (ei.mats) ei.mats->UnsetOld();
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
        Render2DColoredRectangleAtPos(PackArgb(display.foreLayer.current), -0.5f, -0.5f, 1024.0f, 768.0f);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    DrawHUD();
    if (ei.engine) ei.engine->SetScene(previousScene);
}

void CDVFight::DrawGauge(float y, float time) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    // Nothing is drawn without the gauge material or a device.
    if (display.gaugeMaterial < 0 || !device) return;
    if (ei.mats) ei.mats->Set(static_cast<uint32_t>(display.gaugeMaterial), 0);
    // The three stage states changed below are saved and restored afterward, so later drawing sees
    // the earlier settings.
    DWORD saved[3] = {};
    device->GetTextureStageState(0, D3DTSS_ALPHAARG1, &saved[0]);
    device->GetTextureStageState(1, D3DTSS_ALPHAARG1, &saved[1]);
    device->GetTextureStageState(1, D3DTSS_COLOROP, &saved[2]);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTransform(D3DTS_WORLD, &identityMatrix);
    device->SetFVF(kGaugeFvf);
    const std::array<TGaugeVertex, 4> quad = GaugeQuad(y, time);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad.data(), sizeof(TGaugeVertex));
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, saved[0]);
    device->SetTextureStageState(1, D3DTSS_ALPHAARG1, saved[1]);
    device->SetTextureStageState(1, D3DTSS_COLOROP, saved[2]);
}

// Returns the fighter's status names in the map's sorted key order, leaving out the six texts
// listed in stances.
std::vector<std::string> ShownFightStatuses(const std::map<std::string, int32_t>& fightPerkTexts) {
    const std::string stances[] = {Text("MENU_110"), Text("MENU_111"), Text("MENU_112"),
                                   Text("MENU_113"), Text("MENU_114"), Text("MENU_142")};
    std::vector<std::string> shown;
    for (const auto& [text, unused] : fightPerkTexts)
        if (std::find(std::begin(stances), std::end(stances), text) == std::end(stances)) shown.push_back(text);
    return shown;
}

void CDVFight::DescribeFighter(CDVCharacter* fighter) {
    // Nothing is described during the ending phase.
    if (!fighter || phase == kPhaseEnding) return;
    // The AI description is fetched again only when the described fighter changes, so the script
    // runs once per change, not every frame.
    if (display.describedFighter != fighter) {
        display.describedFighter = MakeHandle(fighter);
        display.description = AIDescription(*fighter);
    }
    if (menu::CMenuFont* font = Font0()) {
        font->DrawTextF(0.0, 90.0, HealthColour(fighter->stats[3], fighter->GetMaxHP()), "%s (%s %i)",
                        fighter->GetName().c_str(), Text("MENU_109").c_str(), fighter->level);
        // Statuses are listed from y 120 in steps of 25, next to the label. The description
        // follows them, or sits at 120 when there are none.
        double y = 120.0;
        if (!fighter->fightTempPerkNames.empty()) {
            const std::string label = Text("FGUI_STATUS");
            font->DrawTextF(0.0, y, kWhite, "%s:", label.c_str());
            const double x = font->GetTextWidth(label) + 20.0;
            for (const std::string& status : ShownFightStatuses(fighter->fightTempPerkNames)) {
                font->DrawTextF(x, y, kWhite, "%s", status.c_str());
                y += 25.0;
            }
        }
        font->DrawTextF(20.0, y, kWhite, "%s", display.description.c_str());
    }
}

void CDVFight::DrawHUD() {
    menu::CMenuFont* font = Font0();
    if (font) font->SetScale(1.0f, 1.0f);
    const CDVCharacter* described = nullptr;
    const CFighterList& side = targetSide == 0 ? enemies : comrades;
    // A target being chosen takes priority over the fighter under the cursor.
    if (choosingTarget && targetIndex >= 0 && static_cast<size_t>(targetIndex) < side.size()) {
        CDVCharacter* target = side[static_cast<size_t>(targetIndex)];
        DescribeFighter(target);
        described = target;
    } else if (CDVCharacter* under = cursorAt ? FighterUnder(*cursorAt) : nullptr) {
        // The fighter under the cursor now, not the hovered one, who stays
        // while a list is open.
        DescribeFighter(under);
        described = under;
    }
    const bool polish = gMenuBase && gMenuBase->GetLanguage() == kPolish;
    // Each row draws a gauge at y and, 32 pixels above it, text right-aligned to x 1000. Negative
    // hp is shown as 0. The text turns red at 20% of max hp or less: max 150 with hp 30 gives 30
    // <= 30, so red. The described fighter uses the light font when there is one.
    const auto row = [&](const CDVCharacter& fighter, float y, const char* format) {
        DrawGauge(y, fighter.fightTimeLeft > kNotPreparing ? 0.0f : fighter.fightTimeLeft);
        if (!font) return;
        char line[256];
        std::snprintf(line, sizeof line, format, fighter.GetName().c_str(), std::max(fighter.stats[3], 0),
                      fighter.GetMaxHP());
        const double x = 1000.0 - font->GetTextWidth(line);
        const uint32_t colour = 0.2 * fighter.GetMaxHP() >= fighter.stats[3] ? kRed : kWhite;
        menu::CFont* drawWith = &fighter == described && font->GetLightFont() ? font->GetLightFont() : font;
        drawWith->DrawText(x, y - 32.0, colour, line);
    };
    // Living enemies stack upward from y 120, and dead ones leave no gap.
    float y = 120.0f;
    for (const CDVCharacter* enemy : enemies) {
        if (!enemy->IsAliveInFight()) continue;
        row(*enemy, y, "%s  %i / %i HP");
        y -= 32.0f;
    }
    // Comrades are walked from last to first, upward from y 730, so the first comrade ends at the
    // top of the stack.
    y = 730.0f;
    for (size_t i = comrades.size(); i-- > 0;) {
        const CDVCharacter* comrade = comrades[i];
        if (!comrade || !comrade->IsAliveInFight()) continue;
        row(*comrade, y, polish ? "%s  %i / %i PZ" : "%s  %i / %i HP");
        y -= 32.0f;
    }

    // Menu keys are off by default and are turned back on only while a comrade is choosing.
    if (fightMenu) fightMenu->SetKeysEnabled(false);
    if (choosing && SomeComradeActive()) {
        ScreenParts().ShowCursor(true);
        if (fightMenu) fightMenu->SetKeysEnabled(true);
        // The tutorial script function is called only the first time, while tutorialShown is
        // false.
        if (!tutorialShown) {
            tutorialShown = true;
            if (gGame) gGame->CallProgramFunction(FightProgram(), "__OnFightTutorial");
        }
        if (fightMenu) fightMenu->Render();
    }

    if (font && (result == kResultWin || result == kResultLoss)) {
        const std::string& text = result == kResultWin ? display.winText : display.lossText;
        font->SetScale(1.5f, 1.5f);
        // The result text is centred on x 512 at 1.5 scale, using half its scaled width; the scale
        // is then restored.
        font->DrawText(512.0 - (font->GetTextWidth(text) >> 1), 300.0, kWhite, text);
        font->SetScale(1.0f, 1.0f);
    }
    if (font && display.showBattleTime) {
        char line[128];
        // gaugeTime is shown in whole seconds. The right edge is at 1000, and at least 100 pixels
        // are allowed, so the text never starts to the right of x 900.
        std::snprintf(line, sizeof line, "%s: %is.", display.timeLabel.c_str(), static_cast<int>(gaugeTime));
        font->DrawText(1000.0 - std::max(font->GetTextWidth(line), 100), 10.0, kWhite, line);
    }
}
