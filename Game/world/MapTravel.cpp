/*
 * Runs the hero's travel on the world map. SetUpHero loads a map model for the character HERO into
 * a scene of its own. Enter, ReturnFromFight and EnterAfterLoad swap the hero onto that model, and
 * Leave swaps it back and saves the position. Each UpdateHero call moves the hero and slides it
 * along black ground and map-point characters. It then lets CScriptAreas fire its events, adds
 * distance times danger to accumulatedDanger, and starts a fight once the sum passes
 * criticalDanger. Render draws the loaded blocks, the hero and the effects in the map scene, and
 * entered marks the first frame after an entry.
 */
#include "Game/world/MapTravel.h"

#include <cmath>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/characters/CharacterNodes.h"
#include "Game/core/ClockHold.h"
#include "Game/core/DVGame.h"
#include "Game/world/CharacterShadow.h"
#include "engine3D/core/AnimatedSprite.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoneNode.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/CrtRand.h"
#include "framework/LogFile.h"
#include "platform/fsound/fsound.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
// The first frame's camera origin stands this far from the hero: 450·sin 0.5 ≈ 216 back and
// 450·cos 0.5 ≈ 395 up.
constexpr float kCameraDistance = 450.0f;
constexpr float kCameraPitch = 0.5f;
// The camera position is scaled by this before it goes to the sound listener.
constexpr float kInchesToMetres = 0.0254f;

// Unlinks the node before deleting its tree, and nulls the caller's pointer.
void DeleteNode(CSceneNode*& node) {
    if (!node) return;
    node->BrakeLinkToParent();
    node->DeleteTree();
    node = nullptr;
}

void Detach(CSceneNode* node) {
    if (node && node->parent) node->BrakeLinkToParent();
}

}  // namespace

CDVMap::CDVMap() : camera(std::make_unique<CCameraObservation>()) {
    effectNode = new CSceneNode;
    effectNode->SetName("map effects");
    // A first critical danger exists before any travel.
    DrawCriticalDanger();
}

CDVMap::~CDVMap() {
    CDVCharacter* h = Hero();
    // The hero gets its own model back before the map nodes are deleted.
    if (h && heroOwnModel) h->LeaveWorldMap(heroOwnModel);
    DeleteNode(effectNode);
    // The blocks go first: their characters leave the map while they still exist.
    for (CDVMapBlock& slot : slots) slot.Unload();
    Detach(heroOwnModel);
    // Points the hero back at its own model, so it keeps no link to the map model deleted below.
    if (h && h->boneRoot == heroMapModel) h->boneRoot = heroOwnModel;
    CSceneNode* model = heroMapModel;
    heroMapModel = nullptr;
    DeleteNode(model);
}

CDVCharacter* CDVMap::Hero() const { return CDVCharacter::From(hero.Get()); }

ombric::CProgram* CDVMap::GetProgram() { return scriptAreas ? scriptAreas->GetDefaultProgram() : nullptr; }

void CDVMap::Load() {
    if (CDVMapData::Load() < 0 && gLog) gLog->LogError("The world map could not be loaded.\n");
}

// --- entering and leaving ----------------------------------------------------------------

void CDVMap::SetUpHero() {
    // needsInit drops first, so a failed setup is not retried and Enter and EnterAfterLoad keep
    // returning E_FAIL. initResult becomes 0 only once the map model loads.
    needsInit = false;
    initResult = E_FAIL;
    CDVCharacter* h = CDVCharacter::Find("HERO");
    if (!h) {
        if (gLog) gLog->LogError("World map: the character HERO was not found.\n");
        return;
    }
    hero = h->GetHandle();
    heroOwnModel = h->boneRoot;

    // The model is built in a fresh map scene, and the previous scene is restored at the end.
    const int32_t previousScene = ei.engine ? ei.engine->GetActualSceneID() : 0;
    if (ei.engine) {
        mapScene = ei.engine->CreateNewScene();
        ei.engine->SetScene(mapScene);
    }
    heroMapModel = LoadCharacterModelRoot(kHeroModelFile, h);
    if (heroMapModel) {
        heroMapModel->SetPhysics(new CAnimContainer);
        heroMapModel->SetPos(&h->pos);
        heroMapModel->SetRotationZ(h->heading);
        heroMapModel->UpdateAll();
        std::vector<CSceneNode*> skins;
        const int skinType = SKIN_NODE;
        heroMapModel->GetNodes(GetNodesByType, skins, &skinType);
        // The map model's skin nodes are tied to the hero character.
        for (CSceneNode* node : skins)
            if (auto* skin = dynamic_cast<CDVSkinNode*>(node)) skin->owner = h;
        initResult = 0;
    } else if (gLog) {
        gLog->LogError("World map: the hero's map model %s could not be loaded.\n", kHeroModelFile);
    }
    // The height of the hero's own model above its skeleton root.
    if (heroOwnModel) heroHeightOffset = heroOwnModel->Pos().z - heroOwnModel->GetPos().z;
    if (ei.engine) ei.engine->SetScene(previousScene);
}

void CDVMap::HeroToMapMode() {
    CDVCharacter* h = Hero();
    if (!h) return;
    Detach(h->boneRoot);
    h->EnterWorldMap(heroMapModel);
}

HRESULT CDVMap::Enter(const std::string& entryPointId) {
    if (needsInit) SetUpHero();
    if (initResult < 0) return E_FAIL;
    entered = true;
    // A missing entry point leaves (0, 0) and heading 0. accumulatedDanger is not reset here, so
    // danger carries across visits.
    float cx = 0.0f, cy = 0.0f, heading = 0.0f;
    if (scriptAreas) scriptAreas->GetEntryPoint(entryPointId, cx, cy, heading);
    const D3DXVECTOR3 at = CellToWorld(cx, cy, 0.0f);
    stepLength = 0.0;
    currentDanger = 0.0;
    CDVCharacter* h = Hero();
    if (!h) return E_FAIL;
    HeroToMapMode();
    h->BlockMovementKeys(1);
    h->SetPosXYRot(at.x, at.y, heading);
    ResetCameraRoll();
    lastHeading = heading;
    slideSide = 0;
    return 0;
}

void CDVMap::Leave() {
    CDVCharacter* h = Hero();
    if (h) {
        // z holds the heading, which ReturnFromFight restores together with x and y.
        savedHeroPosition = {h->pos.x, h->pos.y, h->heading};
        Detach(h->boneRoot);
        h->LeaveWorldMap(heroOwnModel);
    }
    DetachAllCharacters();
    if (scriptAreas) scriptAreas->ClearUsable();
    usableIcon = -1;
}

void CDVMap::ReturnFromFight() {
    entered = true;
    // Because of this flag, the next UpdateHero runs OnFightEnd.
    afterFight = true;
    HeroToMapMode();
    if (CDVCharacter* h = Hero()) h->SetPosXYRot(savedHeroPosition.x, savedHeroPosition.y, savedHeroPosition.z);
    ResetCameraRoll();
    stepLength = 0.0;
    currentDanger = 0.0;
}

HRESULT CDVMap::EnterAfterLoad() {
    if (needsInit) SetUpHero();
    if (initResult < 0) return E_FAIL;
    entered = true;
    HeroToMapMode();
    ResetCameraRoll();
    slideSide = 0;
    CDVCharacter* h = Hero();
    lastHeading = h ? h->heading : 0.0f;
    TPolygon* usable = scriptAreas ? scriptAreas->GetUsableArea() : nullptr;
    if (usable && h) {
        const int32_t index = scriptAreas->GetAreaIndex(usable->id);
        const D3DXVECTOR2 cell = WorldToCell(h->pos.x, h->pos.y);
        TPolygon* area = scriptAreas->Area(index);
        // The usable area is dropped when the hero's truncated cell no longer lies inside it.
        if (!area || !area->IsInside(std::trunc(cell.x), std::trunc(cell.y))) {
            scriptAreas->ClearUsable();
            usableIcon = -1;
        }
    }
    return 0;
}

void CDVMap::ResetView() {
    CDVCharacter* h = Hero();
    if (h) h->ApplyPosition();
    entered = true;
    ResetCameraRoll();
    slideSide = 0;
    lastHeading = h ? h->heading : 0.0f;
}

void CDVMap::MoveHeroToEntryPoint(const std::string& id) {
    if (CDVCharacter* h = Hero()) MoveCharacterToEntryPoint(h, id);
}

std::pair<double, double> CDVMap::GetHeroMapPosition() {
    double cx = kDefaultCellX, cy = kDefaultCellY;
    CDVCharacter* h = Hero();
    const D3DXVECTOR2 place =
        h && h->IsInMap() ? D3DXVECTOR2(h->pos.x, h->pos.y) : D3DXVECTOR2(savedHeroPosition.x, savedHeroPosition.y);
    // A world position of exactly (0, 0) counts as none and keeps the default cell. The result is
    // a fraction of the grid: cell (256, 128) on a 512 by 256 map gives (0.5, 0.5).
    if (place.x != 0.0f || place.y != 0.0f) {
        const D3DXVECTOR2 cell = WorldToCell(place.x, place.y);
        cx = cell.x;
        cy = cell.y;
    }
    // The overview picture spans the region grid, rows from the top.
    if (!region || region->Width() <= 0 || region->Rows() <= 0) return {0.0, 0.0};
    return {cx / region->Width(), cy / region->Rows()};
}

// --- travel ----------------------------------------------------------------------------

void CDVMap::DrawCriticalDanger() {
    // Uniform in [dangerLimitMin, dangerLimitMax]: with limits 1000 and 10000 and rand at half of
    // randMax, the result is 5500.
    criticalDanger = double(crt::rand()) / crt::randMax * double(dangerLimitMax - dangerLimitMin) + dangerLimitMin;
}

double CDVMap::GroundDanger(uint32_t ground) const {
    switch (ground) {
    case 0: return dangerNone;
    case kRegionRoad: return dangerRoad;
    case kRegionGrass: return dangerGrass;
    case kRegionForest: return dangerForest;
    // Mud and any other colour use kUnknownGroundDanger.
    default: return kUnknownGroundDanger;
    }
}

bool CDVMap::Passable(const D3DXVECTOR2& cell) {
    // Black or out-of-region cells never pass, and a cell is also refused when a map-point
    // character stands on its world position.
    if (!region || region->GetAt(int32_t(cell.x), int32_t(cell.y)) == 0) return false;
    if (!scriptAreas) return true;
    const D3DXVECTOR3 world = CellToWorld(cell.x, cell.y, 0.0f);
    return !scriptAreas->IsBlocked(Hero(), world.x, world.y);
}

// Approaches t by halving: each of the 10 steps tries d/2, d/4 and so on, keeping only those that
// land on passable cells. From 8 cells away with nothing in the way it stops 8/1024 short of t.
// Only the step ends are tested, not the path between them.
D3DXVECTOR2 CDVMap::Advance(const D3DXVECTOR2& a, const D3DXVECTOR2& t) {
    D3DXVECTOR2 current = a;
    D3DXVECTOR2 d = t - a;
    for (int i = 0; i < 10; ++i) {
        d *= 0.5f;
        if (Passable(current + d)) current += d;
    }
    return current;
}

// rest is what Advance left over. sideA is r plus rest turned a quarter one way and sideB the
// other way, so rest (1, 0) gives r + (0, -1) and r + (0, 1). slideSide counts slides in one
// direction and keeps the hero from switching sides while it is non-zero.
D3DXVECTOR3 CDVMap::ResolveBlockedMove(const D3DXVECTOR3& l, const D3DXVECTOR3& p) {
    const D3DXVECTOR2 t = WorldToCell(p.x, p.y);
    D3DXVECTOR2 r = Advance(WorldToCell(l.x, l.y), t);
    const D3DXVECTOR2 rest = t - r;
    const D3DXVECTOR2 sideA{r.x + rest.y, r.y - rest.x};
    const D3DXVECTOR2 sideB{r.x - rest.y, r.y + rest.x};
    if (Passable(sideA)) {
        if (slideSide >= 0) {
            ++slideSide;
            r = Advance(sideA, t);
        }
    } else if (Passable(sideB) && slideSide <= 0) {
        --slideSide;
        r = Advance(sideB, t);
    }
    return CellToWorld(r.x, r.y, p.z);
}

void CDVMap::UpdateHero() {
    CDVCharacter* h = Hero();
    if (!h || !region || !scriptAreas) return;
    // 1-4: the hero's own step, kept off black ground and map-point characters.
    h->UpdateFrame();
    const float heading = h->heading;
    D3DXVECTOR2 cell = WorldToCell(h->pos.x, h->pos.y);
    // Map-point collisions are ignored on the entered frame.
    const bool blocked = !entered && scriptAreas->IsBlocked(h, h->pos.x, h->pos.y);
    colour = region->GetAt(int32_t(cell.x), int32_t(cell.y));
    if (colour == 0 || blocked) {
        // A new heading frees the slide direction.
        if (heading != lastHeading) slideSide = 0;
        const D3DXVECTOR3 result = ResolveBlockedMove(lastPosition, h->pos);
        lastHeading = heading;
        h->SetPosXYRot(result.x, result.y, heading);
        cell = WorldToCell(h->pos.x, h->pos.y);
        // A step stopped on a cell's edge can round into the blocked cell:
        // then he stays where he stood.
        if (!entered && !Passable(cell)) {
            h->SetPosXYRot(lastPosition.x, lastPosition.y, heading);
            cell = WorldToCell(h->pos.x, h->pos.y);
        }
        colour = region->GetAt(int32_t(cell.x), int32_t(cell.y));
    } else if (slideSide != 0) {
        // Each unblocked step moves slideSide one toward 0.
        slideSide += slideSide > 0 ? -1 : 1;
    }

    // 5-9: after a fight, the blocks, the default script, the ground height.
    if (afterFight) scriptAreas->OnFightEnd();
    UpdateBlocks(h->pos);
    afterFight = false;
    // A ForceFight cannot take effect on the entered frame.
    if (entered) forceFight = false;
    // Runs on every UpdateHero call, not only once per entry.
    scriptAreas->OnMapEnter();
    h->SetPosZ(GetBlockHeight(h->pos));

    // 10: the first frame places the camera.
    if (entered) {
        // Setting lastPosition here makes this frame's step length 0, so the jump onto the map
        // adds no danger.
        lastPosition = h->pos;
        lastPosition.z += heroHeightOffset;
        camera->Observe(h, D3DXVECTOR3(0, kEyeBack, kEyeUp), D3DXVECTOR3(0, 0, 0));
        camera->Snap();
        cameraOrigin = {lastPosition.x, lastPosition.y - kCameraDistance * std::sin(kCameraPitch),
                        lastPosition.z + kCameraDistance * std::cos(kCameraPitch)};
        camera->SetOrigin(cameraOrigin);
    }

    // 11-14: the danger of this step, and the fight when it is due.
    const int32_t areaDanger = scriptAreas->Update(int32_t(cell.x), int32_t(cell.y));
    // An area's GetDanger value overrides the ground's danger.
    currentDanger = areaDanger != -1 ? double(areaDanger) : GroundDanger(colour);
    stepLength = std::hypot(double(h->pos.x) - lastPosition.x, double(h->pos.y) - lastPosition.y);
    accumulatedDanger += currentDanger * stepLength;
    // A sum below 0 or above three times the critical value is dropped without a fight: with a
    // critical value of 4000, a sum of 12500 resets to 0.
    if (accumulatedDanger < 0.0 || accumulatedDanger > 3.0 * criticalDanger) accumulatedDanger = 0.0;
    if (accumulatedDanger > criticalDanger || forceFight) {
        accumulatedDanger = 0.0;
        forceFight = false;
        // Leave comes first, so the position saved for ReturnFromFight is the spot where the fight
        // started.
        Leave();
        ++fightsStarted;
        scriptAreas->StartFight();
        DrawCriticalDanger();
    }

    // 15-18: the camera follows, the listener goes with it.
    lastPosition = h->pos;
    lastPosition.z += heroHeightOffset;
    camera->UpdateFollow();
    UpdateListener();
    entered = false;
}

void CDVMap::UpdateListener() {
    D3DXVECTOR3 forward, up;
    camera->GetF(&forward);
    camera->GetU(&up);
    const D3DXVECTOR3 eye = camera->GetOrigin() * kInchesToMetres;
    // y and z swap places: the engine's up axis is z, while the listener takes up as its second
    // axis.
    const float position[3] = {eye.x, eye.z, eye.y};
    FSOUND_3D_Listener_SetAttributes(position, nullptr, forward.x, forward.z, forward.y, up.x, up.z, up.y);
    FSOUND_Update();
}

void CDVMap::UseArea() {
    if (scriptAreas) scriptAreas->OnUse();
}

void CDVMap::ClearOverheadTexts() {
    for (CDVMapBlock& slot : slots)
        for (CDVCharacter* c : slot.characters)
            if (c) c->ClearOverheadTexts();
    if (CDVCharacter* h = Hero()) h->ClearOverheadTexts();
}

// --- drawing ---------------------------------------------------------------------------

void CDVMap::Render() {
    // Render calls UpdateHero only on a frame with entered set.
    if (entered) UpdateHero();
    IDirect3DDevice9* device = ei.pd3dDevice;
    // Returns before the scene is switched, so nothing needs restoring.
    if (!device || !ei.engine) return;
    const int32_t previousScene = ei.engine->GetActualSceneID();
    if (mapScene >= 0) ei.engine->SetScene(mapScene);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    device->BeginScene();

    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    description.light.Set(0);
    camera->Go();
    device->SetRenderState(D3DRS_AMBIENT, 0xFF303030u);

    bool first = true;
    // first is true only for the first loaded block, and a single RenderScene then draws all the
    // blocks.
    for (CDVMapBlock& slot : slots)
        if (slot.root) {
            ei.engine->PreprocessScene(slot.root, first);
            first = false;
        }
    ei.engine->RenderScene();
    if (heroMapModel) {
        ei.engine->PreprocessScene(heroMapModel, true);
        ei.engine->RenderScene();
    }
    ei.engine->PreprocessScene(effectNode, true);
    ei.engine->RenderScene();
    device->SetRenderState(D3DRS_AMBIENT, 0);

    // The hero shows faintly through the terrain in front of it.
    if (auto* shadowRoot = dynamic_cast<CShadowRootNode*>(heroMapModel)) {
        // The hero is drawn a second time over the terrain with its depth cleared, blended through
        // the alpha of the texture factor. The three states read below are restored afterwards.
        ei.engine->PreprocessScene(heroMapModel, true);
        if (ei.mats) ei.mats->UnsetOld();
        device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        DWORD factor = 0, source = 0, destination = 0;
        device->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
        device->GetRenderState(D3DRS_SRCBLEND, &source);
        device->GetRenderState(D3DRS_DESTBLEND, &destination);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_TEXTUREFACTOR, 0x44000000u);
        device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        shadowRoot->seeThrough = true;
        ei.engine->RenderScene();
        shadowRoot->seeThrough = false;
        device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
        device->SetRenderState(D3DRS_SRCBLEND, source);
        device->SetRenderState(D3DRS_DESTBLEND, destination);
    }

    CDVCharacter* h = Hero();
    // The use icon shows only while an area is marked usable.
    if (scriptAreas && scriptAreas->GetUsableArea() && gGame && gGame->useIcon && h)
        h->RenderSpriteAboveHeadOnMap(gGame->useIcon.get());
    ei.engine->SetScene(previousScene);
}

// --- script methods --------------------------------------------------------------------

void CDVMap::SetHeroRotationInDegrees(float degrees) {
    // 90 degrees gives about 1.5708 radians.
    SetHeroRotationInRadians(static_cast<float>(degrees * kDegreesToRadians));
}

void CDVMap::SetHeroRotationInRadians(float radians) {
    CDVCharacter* h = Hero();
    if (!h) return;
    h->SetPosXYRot(h->pos.x, h->pos.y, radians);
    // The hero is set back on the ground height at its spot.
    h->SetPosZ(GetBlockHeight(h->pos));
}

void CDVMap::SetUsable(int32_t icon) {
    // MarkUsable may refuse when another area is already marked, but the icon is stored anyway. A
    // negative icon skips the sprite loop.
    if (scriptAreas) scriptAreas->MarkUsable();
    usableIcon = icon;
    if (!gGame) return;
    gGame->useIconLoop = icon;
    if (gGame->useIcon && icon >= 0)
        gGame->useIcon->SetLoop(uint32_t(icon), uint32_t(icon), 1.0f, CAnimatedSprite::repeat,
                                CAnimatedSprite::singleFrame);
}

void CDVMap::SetUnusable() {
    if (scriptAreas) scriptAreas->ClearUsable();
    usableIcon = -1;
}

void CDVMap::EnableMapPoint(const std::string& id) {
    if (!scriptAreas) return;
    const int32_t index = scriptAreas->GetAreaIndex(id);
    // An active point that was disabled runs its OnLoad now, through SetMapPointState.
    if (index >= 0) scriptAreas->SetMapPointState(index, 0);
}

void CDVMap::DisableMapPoint(const std::string& id) {
    if (!scriptAreas) return;
    const int32_t index = scriptAreas->GetAreaIndex(id);
    // The character is removed only when an active, enabled point became disabled.
    if (index >= 0 && scriptAreas->SetMapPointState(index, 0xFF)) RemoveMapPointCharacter(index);
}
