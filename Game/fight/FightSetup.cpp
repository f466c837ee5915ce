// The arena of a battle and its fighters: the arena's scene, cameras and
// ambient light, the sides joining and lining up, the arena's animations.

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>

#include "Game/characters/Character.h"
#include "Game/characters/CharacterNodes.h"
#include "Game/akcie/ActionAnimation.h"
#include "Game/akcie/QuadNode.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "Game/fight/Fight.h"
#include "Game/world/DetailMaterial.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/bbox.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/core/lights.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Checks.h"
#include "framework/CrtRand.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"
#include "platform/msgbox/MessageBox.h"

namespace {

// A quarter turn in radians, used as the lines' headings: enemies get +kHalfPi and comrades
// -kHalfPi, so the two sides face opposite ways.
constexpr float kHalfPi = 1.5707964f;
constexpr uint32_t kGreyAmbient = 0x007F7F7Fu;
// Start resets every fighter's nextFightTempPerkIndex to this value.
constexpr int32_t kFightPerkFirst = 1000;

// Casts each char to unsigned char because std::tolower is undefined for negative values other
// than EOF. SetArena compares lowered names, so "Arena.X" and "arena.x" are the same arena.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A set-up error: shown to the player and logged.
void SetupMessage(const std::string& text, const std::string& caption) {
    if (gLog) gLog->LogError("%s: %s\n", caption.c_str(), text.c_str());
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

// A character of the game, made ready for a battle; null when unknown or fighting already.
CDVCharacter* TakeForFight(const std::string& id) {
    // Null without gGame or when the game's result is not a CDVCharacter; JoinSide turns null into
    // a set-up message.
    return gGame ? dynamic_cast<CDVCharacter*>(gGame->TakeCharacterForFight(id)) : nullptr;
}

// A fight copy of the character of that id, its properties blended.
CDVCharacter* CloneForFight(const std::string& id, float blend) {
    return gGame ? dynamic_cast<CDVCharacter*>(gGame->CloneCharacterForFight(id, blend)) : nullptr;
}

// The ground extent of a node's volume (false without a box).
bool GroundBox(CSceneNode* node, CDVFight::TLineBox& box) {
    // Only a CBoundingBox volume yields a box; a node without a bound, or with another kind, gives
    // false. The corners' z is ignored.
    auto* volume = node ? dynamic_cast<CBoundingBox*>(node->GetBound()) : nullptr;
    if (!volume) return false;
    box = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const D3DXVECTOR3& corner : volume->wCorners) {
        box.minX = std::min(box.minX, corner.x);
        box.minY = std::min(box.minY, corner.y);
        box.maxX = std::max(box.maxX, corner.x);
        box.maxY = std::max(box.maxY, corner.y);
    }
    return true;
}

std::vector<CSceneNode*> NodesNamed(CSceneNode* root, const std::string& name) {
    std::vector<CSceneNode*> nodes;
    if (root) root->GetNodes(GetNodesByName, nodes, &name);
    return nodes;
}

}  // namespace

// Stands the fighters along y at the box's middle x, each taking a stretch of 2r. If the stretches
// exceed the length, all shrink alike; the rest splits into 2n equal gaps, one before and one
// after each fighter. Length 10 with radii 1 and 2 gives sum 6, scale 1 and gap 1, so centres at
// minY + 2 and minY + 7.
std::vector<TFightPlace> CDVFight::LineUpSide(const TLineBox& box, const std::vector<float>& radii, float heading) {
    std::vector<TFightPlace> placesOut;
    if (radii.empty()) return placesOut;
    const float length = box.maxY - box.minY;
    const float x = (box.minX + box.maxX) / 2.0f;
    float sum = 0.0f;
    for (float r : radii) sum += 2.0f * r;
    // Fighters without size stand at the same gaps as any others.
    const float scale = sum > 0.0f ? std::min(length / sum, 1.0f) : 1.0f;
    // With too little room, length 10 and sum 20 give scale 0.5 and gap 0, so the fighters touch
    // end to end.
    const float gap = (length - sum * scale) / (2.0f * static_cast<float>(radii.size()));
    float y = box.minY;
    for (float r : radii) {
        y += gap + scale * r;
        placesOut.push_back({x, y, heading});
        y += scale * r + gap;
    }
    return placesOut;
}

void CDVFight::TTreeDeleter::operator()(CSceneNode* node) const { node->DeleteTree(); }

void CDVFight::DropArena() {
    // Unlinked first, so deleting the arena's tree leaves the characters node, owned separately by
    // charactersNode, intact for the next arena.
    if (charactersNode) charactersNode->BrakeLinkToParent();
    arenaRoot.reset();
}

void CDVFight::SetArena(const std::string& arenaFileName) {
    // Only a name that differs after lower-casing drops the loaded arena and its camera pointers.
    // The same file keeps the tree, so Start skips loading and passes false to
    // __ConfigureFightArena.
    const std::string name = Lower(arenaFileName);
    endCountdown = kNoCountdown;
    display.showBattleTime = false;
    if (arenaScene < 0 && ei.engine) arenaScene = ei.engine->CreateNewScene();
    if (name != arenaFile) {
        arenaFile = name;
        DropArena();
        for (CCameraDescent*& camera : cameras.arena) camera = nullptr;
        cameras.current = nullptr;
        if (ei.engine && arenaScene >= 0) ei.engine->ClearScene(arenaScene);
    }
    // Every call, even for the same arena, empties both sides, the places and the start delays.
    fighters.Release();
    enemies.Release();
    comrades.Release();
    std::vector<TFightPlace>().swap(places);
    ResetForBattle();
    std::vector<uint8_t>().swap(startDelay);
}

CDVCharacter* CDVFight::AddEnemyOriginal(const std::string& enemyID) {
    return JoinSide(TakeForFight(enemyID), false, "enemy: original nenajdeny, alebo uz bojuje", enemyID);
}

CDVCharacter* CDVFight::AddEnemyClone(const std::string& enemyID, float blend) {
    return JoinSide(CloneForFight(enemyID, blend), false, "enemy: postava neexistuje", enemyID);
}

CDVCharacter* CDVFight::AddComradeOriginal(const std::string& comradeID) {
    return JoinSide(TakeForFight(comradeID), true, "comrade: original nenajdeny, alebo uz bojuje", comradeID);
}

CDVCharacter* CDVFight::AddComradeClone(const std::string& comradeID, float blend) {
    // Only comrade clones refuse the HERO id; the message is shown and no fighter joins.
    if (comradeID == "HERO") {
        SetupMessage("HERO sa neda klonovat!!!", "error");
        return nullptr;
    }
    return JoinSide(CloneForFight(comradeID, blend), true, "comrade: postava neexistuje", comradeID);
}

// The refusal text becomes the message and the id its caption; null goes back to the script.
CDVCharacter* CDVFight::JoinSide(CDVCharacter* fighter, bool comrade, const char* refusal, const std::string& id) {
    if (!fighter) {
        SetupMessage(refusal, id);
        return nullptr;
    }
    if (comrade)
        AddComrade(fighter);
    else
        AddEnemy(fighter);
    return fighter;
}

void CDVFight::Start() {
    // The scene shown before is restored at the end, while the arena loads into its own scene.
    const int32_t previousScene = ei.engine ? ei.engine->GetActualSceneID() : 0;
    if (ei.engine && arenaScene < 0) arenaScene = ei.engine->CreateNewScene();
    if (ei.engine) ei.engine->SetScene(arenaScene);
    // The time the set-up takes is given back.
    const double timerReading = ei.time;

    // True only when no arena tree is held, as after SetArena switched files; a repeated Start on
    // the same file reuses the tree.
    const bool loadedNow = !arenaRoot;
    if (loadedNow) {
        CSceneNode* loaded = nullptr;
        CNodeLoader::SetMaterialCallBack(new CDetailMaterialCallBack(true));
        CNodeLoader::LoadSceneFromFile(&loaded, arenaFile);
        CNodeLoader::SetMaterialCallBack(nullptr);
        if (!loaded) {
            if (gLog) gLog->LogError("Bojisko %s sa nepodarilo nacitat.\n", arenaFile.c_str());
            // A missing file is logged and an empty node becomes the root, so the rest of Start
            // still has a tree; its group lookups then fail and the sides stand at the origin.
            loaded = new CSceneNode;
        }
        arenaRoot.reset(loaded);
        arenaRoot->CreateAll();
        // Made once and re-added under each newly loaded arena root, after DropArena unlinked it
        // from the old one.
        if (!charactersNode) {
            charactersNode = std::make_unique<CSceneNode>();
            charactersNode->SetName("characters");
        }
        arenaRoot->AddChild(charactersNode.get());
        if (ei.engine) ei.engine->UpdateScene(arenaRoot.get(), false);
        FindArenaCameras();
        ambientColour = kGreyAmbient;
        CLight* ambient = ei.lights ? ei.lights->Get(std::string("ambient")) : nullptr;
        // The light's diffuse colour is copied into ambientColour before its components are
        // overwritten with -1, and the light is then released.
        if (ambient) {
            D3DCOLORVALUE& diffuse = ambient->GetLightData()->Diffuse;
            const D3DCOLORVALUE taken = diffuse;
            diffuse.r = diffuse.g = diffuse.b = -1.0f;
            ambientColour = PackColor(taken);
            ei.lights->Release(ambient);
            if (gLog)
                gLog->Log("Ambient light: %.2f %.2f %.2f\n", static_cast<double>(taken.r), static_cast<double>(taken.g),
                          static_cast<double>(taken.b));
        }
    }

    cameras.preferredGlobal = static_cast<uint8_t>(crt::rand() % 2);
    CCameraDescent* intro = cameras.arena[kCamIntro];
    if (intro) {
        cameras.localFighter = -1;
        cameras.current = intro;
        const CControler_RotPos_Sampled* path = intro->GetControler();
        // The intro lasts the path's sample count divided by 30, in the same units as ei.time: 90
        // samples give 3.0. Without a path it lasts 0.
        SetIntro(ei.time, path ? path->NumData() / 30.0 : 0.0);
    } else {
        SetIntro(0.0, 0.0);
        PickRandomCamera();
    }

    // The places of both sides, enemies first.
    std::vector<TFightPlace> lined;
    // Appends one place per fighter slot to lined, so the enemies' places come first and places
    // keep the side lists' order.
    const auto lineUp = [&](const CFighterList& side, const char* group, float heading) {
        std::vector<float> radii;
        // A fighter gone before the battle begins keeps an empty place.
        for (size_t i = 0; i < side.size(); ++i) radii.push_back(side[i] ? side[i]->collisionRadius : 0.0f);
        std::vector<CSceneNode*> nodes = NodesNamed(arenaRoot.get(), group);
        TLineBox box{};
        // Without the group node or its box, every slot of the side stands at the origin with the
        // side's heading; the error is logged only when the side has fighters.
        if (nodes.empty() || !GroundBox(nodes.front(), box)) {
            if (!side.empty() && gLog) gLog->LogError("V bojisku %s chyba uzol %s.\n", arenaFile.c_str(), group);
            for (size_t i = 0; i < side.size(); ++i) lined.push_back({0.0f, 0.0f, heading});
            return;
        }
        for (const TFightPlace& place : LineUpSide(box, radii, heading)) lined.push_back(place);
    };
    // The group nodes are hidden; they only supply the ground boxes for the lines.
    for (const char* group : {"group1", "group2"})
        for (CSceneNode* node : NodesNamed(arenaRoot.get(), group)) node->Enable(false);
    lineUp(enemies, "group1", kHalfPi);
    lineUp(comrades, "group2", -kHalfPi);
    places = lined;
    cameras.type = kCameraGlobalOrLocal;

    BeginBattle();
    for (CDVCharacter* fighter : fighters) {
        if (CBoneRootNode* root = fighter->GetBoneRoot(); root && charactersNode) charactersNode->AddChild(root);
        fighter->SetAnimationOfType(ANIM_FIGHT_STANDING, true, 0.0f, static_cast<float>(gRandom.RandFloat()));
        if (auto* head = dynamic_cast<CDvBoneNode*>(fighter->GetHeadNode())) head->ResetLook();
        fighter->nextFightTempPerkIndex = kFightPerkFirst;
    }
    MakeArrowQuads();

    // Restores the previous scene, sets the clock back to the reading taken before loading, then
    // resets the timer.
    if (ei.engine) ei.engine->SetScene(previousScene);
    ei.SetTimeBack(timerReading);
    ei.ResetTimer();
    ombric::CProgram* program = FightProgram();
    // The hook runs only when the fight program defines it; a script exception is reported and
    // does not stop Start.
    if (program && program->FindFunction("__ConfigureFightArena")) {
        try {
            GetVirtualMachine()->InvokeByName(program, "__ConfigureFightArena", ombric::CArgsImpl<bool>(loadedNow));
        } catch (const std::exception& error) {
            ReportScriptError("__ConfigureFightArena", error);
        }
    }
}

void CDVFight::AddArenaAnimation(const std::string& nodeName, const std::string& animName, bool loop, float blendLen,
                                 float startOffset) {
    // Without a loaded arena nothing happens. When no node matches, the check reports and returns;
    // when several match, it reports and all of them get the animation.
    if (!arenaRoot) return;
    const std::vector<CSceneNode*> nodes = NodesNamed(arenaRoot.get(), nodeName);
    if (!DV_RCHECK(kTrivialError, nodes.size() != 0, "Hladany uzol s nazvom ", nodeName,
                   " urceny na animovanie sa v bojisku nenasiel."))
        return;
    DV_RCHECK(kReport, nodes.size() == 1, "Naslo sa viacero uzlov s nazvom ", nodeName,
              ". Vsetky sa rozanimuju animaciou ", animName);
    // A null animation from the lookup leaves the nodes unchanged.
    CAnimNode* animation = StoredAnimation(FindOrAddAnimation(animName));
    if (!animation) return;
    for (CSceneNode* node : nodes) node->SetAnimation(animation, loop, startOffset, blendLen, -1.0f);
}

void CDVFight::SubtreeVisibility(const std::string& nodeName, bool visible) {
    // Same lookup rules as AddArenaAnimation; then every node GetNodes collects under each match
    // is enabled or disabled.
    if (!arenaRoot) return;
    const std::vector<CSceneNode*> nodes = NodesNamed(arenaRoot.get(), nodeName);
    if (!DV_RCHECK(kTrivialError, nodes.size() != 0, "Hladany uzol s nazvom ", nodeName,
                   " urceny na un/hajdnutie sa v bojisku nenasiel."))
        return;
    DV_RCHECK(kReport, nodes.size() == 1, "Naslo sa viacero uzlov s nazvom ", nodeName,
              ". Vsetky sa rozanimuju un/hajdnu.");
    for (CSceneNode* node : nodes) {
        std::vector<CSceneNode*> subtree;
        node->GetNodes(GetNodesAll, subtree, nullptr);
        for (CSceneNode* part : subtree) part->Enable(visible);
    }
}
