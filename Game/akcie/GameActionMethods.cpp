#include "Game/akcie/GameActionMethods.h"

#include <memory>

#include "Game/akcie/Action3DSpell.h"
#include "Game/akcie/ActionAnimation.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRTAnimation.h"
#include "Game/akcie/ActionRiver.h"
#include "Game/akcie/ActionScript.h"
#include "Game/akcie/ActionSpellEffects.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/core/ScenarSupport.h"
#include "Game/world/ActivePoint.h"
#include "Game/world/Link.h"
#include "Game/world/Zone.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"

namespace {

constexpr int kTrivial = 1;
constexpr float kDefaultBlend = 0.2f;

CDVLink* Origin() { return new CDVLinkRotPos(); }

// A fixed link at position with the rotation of a facing angle (z is up).
CDVLink* Placed(const D3DXVECTOR3& position, float facing) {
    D3DXQUATERNION rotation;
    D3DXQuaternionRotationYawPitchRoll(&rotation, 0.0f, 0.0f, facing);
    return new CDVLinkRotPos(position, rotation);
}

// The scene the game shows now: the fight's arena in a fight, else the engine's root.
CSceneNode* StateSceneRoot() {
    if (gGame && gGame->state == kGameFight) return EffectArenaRoot();
    return ei.engine ? ei.engine->root : nullptr;
}

// A link handed to a new action: the action owns it from now on, so one that
// already belongs to another action (or is passed twice) is refused.
std::unique_ptr<CDVLink> TakeLink(CDVLink* link, const char* method) {
    if (link && link->GetOwner())
        throw CRuntimeError(std::string(method) + ": the link already belongs to another effect.");
    return std::unique_ptr<CDVLink>(link);
}

void CheckDistinct(const CDVLink* origin, const CDVLink* target, const char* method) {
    if (origin && origin == target)
        throw CRuntimeError(std::string(method) + ": the origin and the target are the same link.");
}

int32_t CAAnimationBlended(CDVGame*, CDVCharacter* character, const std::string& animFile, bool loop, float blend) {
    return CreateActionAnimation(character, animFile, loop, blend);
}

int32_t CAAnimation(CDVGame* game, CDVCharacter* character, const std::string& animFile, bool loop) {
    return CAAnimationBlended(game, character, animFile, loop, kDefaultBlend);
}

int32_t CALocatedAnimation(CDVGame*, CDVCharacter* character, const std::string& animFile, bool loop, float blend) {
    return CreateActionLocatedAnimation(character, animFile, loop, blend);
}

int32_t CAPlaySound(CDVGame*, const std::string& soundFile, int32_t volumeMultiplier) {
    return RegisterCreatedAction(std::make_unique<CActionPlaySample>(soundFile, volumeMultiplier));
}

CActionParticles* CAParticles(CDVGame*, CDVLink* link, float duration, const std::string& texture) {
    return CreateActionParticles(TakeLink(link, "CAParticles"), duration, texture);
}

int32_t RTAnimation(CDVGame*, int32_t animId, const std::string& musicName) {
    return CreateActionRTAnimation(animId, musicName);
}

int32_t CALightning(CDVGame*, float duration, CDVLink* origin, CDVLink* target, int32_t multiplicity,
                    int32_t frequency, float thickness, int32_t colour) {
    CheckDistinct(origin, target, "CALightning");
    auto from = TakeLink(origin, "CALightning");
    auto to = TakeLink(target, "CALightning");
    return CreateActionLightning(duration, std::move(from), std::move(to), multiplicity, frequency, thickness,
                                 colour);
}

int32_t CADrainWithTexture(CDVGame*, float duration, CDVLink* origin, CDVLink* target, int32_t multiplicity,
                           int32_t col0, int32_t col1, const std::string& texture) {
    CheckDistinct(origin, target, "CADrain");
    auto from = TakeLink(origin, "CADrain");
    auto to = TakeLink(target, "CADrain");
    return CreateActionDrain(duration, std::move(from), std::move(to), multiplicity, col0, col1, texture);
}

int32_t CADrain(CDVGame* game, float duration, CDVLink* origin, CDVLink* target, int32_t multiplicity, int32_t col0,
                int32_t col1) {
    return CADrainWithTexture(game, duration, origin, target, multiplicity, col0, col1, "pruzky.bmp");
}

int32_t CARiver(CDVGame*, const std::string& sceneFile, int32_t layers, float speed1X, float speed1Y, float speed2X,
                float speed2Y, float speed3X, float speed3Y) {
    return CreateActionRiver(sceneFile, layers, speed1X, speed1Y, speed2X, speed2Y, speed3X, speed3Y);
}

}  // namespace

void AddGameActionMethods(ombric::CClassExportBuilder<CDVGame>& b) {
    b.SetGroup("Linkovanie efektov");
    b.AddFunction(&GameLinkAP, "LinkAP", "Link nad aktívnym bodom aktuálnej zóny.");
    b.AddParamDoc("apId", "Id aktívneho bodu.");
    b.AddParamDoc("height", "Výška nad zemou v metroch.");
    b.AddFunction(&GameLinkNode, "LinkNode", "Link na node aktuálnej scény.");
    b.AddParamDoc("nodeName", "Meno nodu.");
    b.AddFunction(&GameLink3DSpell, "Link3DSpell", "Link na node scény kúzla.");
    b.AddParamDoc("spell", "Kúzlo.");
    b.AddParamDoc("nodeName", "Meno nodu.");
    b.AddFunction(&GameLinkCharacterBone, "LinkCharacterBone", "Link na kosť postavy.");
    b.AddParamDoc("character", "Postava.");
    b.AddParamDoc("boneName", "Meno kosti.");
    b.AddFunction(&GameLinkCharacterPosition, "LinkCharacterPosition", "Pevný link na mieste postavy vo výške.");
    b.AddParamDoc("character", "Postava.");
    b.AddParamDoc("height", "Výška v metroch; 0 na zemi.");

    b.SetGroup("Scenárové akcie");
    b.AddFunction(&CALocatedAnimation, "CALocatedAnimation", "Jednorazová animácia na danom mieste.");
    b.AddParamDoc("postava", "Postava.");
    b.AddParamDoc("animFajl", "Súbor .ANI.");
    b.AddParamDoc("loop", "Opakovať.");
    b.AddParamDoc("blend", "Časť dĺžky animácie na prelínanie (odporúča sa 0.2).");
    b.AddFunction(&CAAnimation, "CAAnimation", "Animácia postavy s prelínaním 0.2.");
    b.AddParamDoc("postava", "Postava.");
    b.AddParamDoc("animFajl", "Súbor .ANI.");
    b.AddParamDoc("loop", "Opakovať.");
    b.AddFunction(&CAAnimationBlended, "CAAnimationBlended", "Animácia postavy s prelínaním.");
    b.AddParamDoc("postava", "Postava.");
    b.AddParamDoc("animFajl", "Súbor .ANI.");
    b.AddParamDoc("loop", "Opakovať.");
    b.AddParamDoc("blend", "Časť dĺžky animácie na prelínanie.");
    b.AddFunction(&CAPlaySound, "CAPlaySound", "Zahrá zvuk.");
    b.AddParamDoc("soundFile", "Zvukový súbor.");
    b.AddParamDoc("volumeMultiplier", "Násobok hlasitosti.");
    b.AddFunction(&CAParticles, "CAParticles", "Akcia častíc; vráti samotnú akciu na ďalšie nastavenie.");
    b.AddParamDoc("link", "Kde častice vznikajú.");
    b.AddParamDoc("duration", "Ako dlho sa častice vypúšťajú.");
    b.AddParamDoc("textureName", "Textúra častíc.");
    b.AddFunction(&RTAnimation, "CreateActionRTAnimation", "Realtime animácia.");
    b.AddParamDoc("animID", "Id animácie.");
    b.AddParamDoc("musicName", "Hudba.");
    b.AddFunction(&CALightning, "CALightning", "Blesk.");
    b.AddParamDoc("duration", "Trvanie.");
    b.AddParamDoc("origin", "Začiatok.");
    b.AddParamDoc("target", "Cieľ.");
    b.AddParamDoc("multiplicity", "Počet bleskov.");
    b.AddParamDoc("frequency", "Frekvencia, napríklad 12.");
    b.AddParamDoc("thickness", "Hrúbka v metroch pri zdroji, napríklad 0.25.");
    b.AddParamDoc("color", "Farba.");
    b.AddFunction(&CADrain, "CADrain", "Vysávanie s textúrou pruzky.bmp.");
    b.AddParamDoc("duration", "Trvanie.");
    b.AddParamDoc("origin", "Začiatok.");
    b.AddParamDoc("target", "Cieľ.");
    b.AddParamDoc("multiplicity", "Počet pruhov, napríklad 25.");
    b.AddParamDoc("col0", "Prvá farba (ARGB).");
    b.AddParamDoc("col1", "Druhá farba (ARGB).");
    b.AddFunction(&CADrainWithTexture, "CADrainWithTexture", "Vysávanie so zvolenou textúrou.");
    b.AddParamDoc("duration", "Trvanie.");
    b.AddParamDoc("origin", "Začiatok.");
    b.AddParamDoc("target", "Cieľ.");
    b.AddParamDoc("multiplicity", "Počet pruhov.");
    b.AddParamDoc("col0", "Prvá farba (ARGB).");
    b.AddParamDoc("col1", "Druhá farba (ARGB).");
    b.AddParamDoc("texture", "Textúra pruhov.");
    b.AddVarMethod(&CreateActionScript, "CAScript",
                   "Akcia, ktorá zavolá skriptovú funkciu podľa mena s danými argumentmi.");
    b.AddFunction(&CARiver, "CARiver", "Efekt rieky.");
    b.AddParamDoc("tndName", "Súbor scény.");
    b.AddParamDoc("nRivers", "Počet vrstiev.");
    b.AddParamDoc("speed1X", "Rýchlosť vrstvy 1 po x.");
    b.AddParamDoc("speed1Y", "Rýchlosť vrstvy 1 po y.");
    b.AddParamDoc("speed2X", "Rýchlosť vrstvy 2 po x.");
    b.AddParamDoc("speed2Y", "Rýchlosť vrstvy 2 po y.");
    b.AddParamDoc("speed3X", "Rýchlosť vrstvy 3 po x.");
    b.AddParamDoc("speed3Y", "Rýchlosť vrstvy 3 po y.");
    b.SetGroup(ombric::CClassDocBuilder::kDefaultGroup);
}


CDVLink* GameLinkAP(CDVGame* game, const std::string& apId, float height) {
    auto* zone = game ? dynamic_cast<CDVZone*>(game->world.zone) : nullptr;
    CActPoint* point = zone ? zone->FindActPoint(apId) : nullptr;
    if (!DV_RCHECK(kTrivial, point, "LinkAP na neexistujúci aktívny bod s nazvom ", apId, ".")) return Origin();
    int32_t face = -1;
    // A zone without its walk mesh loaded has its ground at 0.
    const float ground = zone->GetNode() ? zone->GetNode()->GetHeight(point->x, point->y, face) : 0.0f;
    return Placed(D3DXVECTOR3(point->x, point->y, ground + height * kInchesPerMetre), point->facing);
}

CDVLink* GameLinkNode(CDVGame*, const std::string& nodeName) {
    CSceneNode* node = FindNamed(StateSceneRoot(), nodeName);
    if (!DV_RCHECK(kTrivial, node, "LinkNode: nenasiel som v scene node s nazvom '", nodeName, "'."))
        return Origin();
    return new CDVLinkSceneNode(node);
}

CDVLink* GameLink3DSpell(CDVGame*, CAction3DSpell* spell, const std::string& nodeName) {
    if (!DV_RCHECK(kTrivial, spell, "Link3DSpell: Zadane kuzlo je NULL.")) return Origin();
    CSceneNode* model = spell->GetModel();
    if (!DV_RCHECK(kTrivial, model, "Link3DSpell: Zadane kuzlo nema naloadovany model.")) return Origin();
    // Looked up first: a link made without its node would only be discarded.
    CSceneNode* node = FindNamed(model, nodeName);
    if (!DV_RCHECK(kTrivial, node, "Link3DSpell: Zadane kuzlo neobsahuje node '", nodeName, "'.")) return Origin();
    return new CDVLinkNodeInModel(model, node);
}

CDVLink* GameLinkCharacterBone(CDVGame*, CDVCharacter* character, const std::string& boneName) {
    if (!DV_RCHECK(kTrivial, character, "LinkCharacterBone: Zadana postava je NULL.")) return Origin();
    if (!DV_RCHECK(kTrivial, character->GetBoneRoot(), "LinkCharacterBone: Zadana postava ", character->GetName(),
                   " nema naloadovany model."))
        return Origin();
    if (!DV_RCHECK(kTrivial, character->FindNodeBySuffix(boneName), "LinkCharacterBone: Zadana postava ",
                   character->GetName(), " nema kost '", boneName, "'."))
        return Origin();
    return new CDVLinkCharacterBone(character, boneName);
}

CDVLink* GameLinkCharacterPosition(CDVGame*, CDVCharacter* character, float height) {
    if (!DV_RCHECK(kTrivial, character, "LinkCharacterPosition: Zadana postava je NULL.")) return Origin();
    D3DXVECTOR3 position = character->pos;
    position.z += height * kInchesPerMetre;
    return Placed(position, character->heading);
}

