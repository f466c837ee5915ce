/*
 * Defines the program-wide objects declared in the header, and the lookup of a footstep pack by
 * its ground name.
 */
#include "Game/core/GameGlobals.h"

const std::array<std::string, kAnimationTypeCount> gAnimationTypeNames = {
    "ANIM_STANDING",      "ANIM_BORING",         "ANIM_WALKING",         "ANIM_RUNNING",       "ANIM_FIGHT_STANDING",
    "ANIM_FIGHT_RUNNING", "ANIM_FIGHT_BLOCKING", "ANIM_FIGHT_DYING",     "ANIM_FIGHT_VICTORY", "ANIM_FIGHT_RETURN",
    "ANIM_CONVERSATION",  "ANIM_FIGHT_IDLE",     "ANIM_FIGHT_SURRENDER",
};

std::vector<int> gConvictionThresholds;
std::list<CTexture> gCharacterPortraits;

std::array<FPackSample, kFootstepPackCount> gFootstepPacks = {
    FPackSample("drevo"),  FPackSample("kov"),   FPackSample("kamen"), FPackSample("blato"),
    FPackSample("piesok"), FPackSample("hlina"), FPackSample("trava"),
};

// A linear search over the seven packs by exact name: "trava" returns the last pack, and an
// unknown ground returns null.
FPackSample* FindFootstepPack(const std::string& ground) {
    for (FPackSample& pack : gFootstepPacks)
        if (pack.name == ground) return &pack;
    return nullptr;
}

CCameraDescent gZoneChangeCamera;
std::list<CTexture> gInventoryPortraits;
