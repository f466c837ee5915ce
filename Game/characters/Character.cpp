#include "Game/characters/Character.h"

std::vector<std::unique_ptr<CTexture>> gHeroTalkPortraits;

TCharacterStats::TCharacterStats() { Index(); }
TCharacterStats::TCharacterStats(const TCharacterStats& other)
    : stats(other.stats), weaponSkills(other.weaponSkills), magicSkills(other.magicSkills), level(other.level) {
    Index();
}
TCharacterStats& TCharacterStats::operator=(const TCharacterStats& other) {
    stats = other.stats;
    weaponSkills = other.weaponSkills;
    magicSkills = other.magicSkills;
    level = other.level;
    return *this;
}
void TCharacterStats::Index() {
    int32_t i = 0;
    for (int32_t& v : stats) values[i++] = &v;
    for (int32_t& v : weaponSkills) values[i++] = &v;
    for (int32_t& v : magicSkills) values[i++] = &v;
    values[i] = &level;
}

CDVCharacter::CDVCharacter() {
    statPointers = {&stats[0], &stats[1], &stats[2], &stats[4], &stats[5]};
    gMessageDispatcher.Register(this);
}

CDVCharacter::~CDVCharacter() { gMessageDispatcher.Unregister(this); }

void CDVCharacter::Load(CRecordReader&) {}
CDVCharacter* CDVCharacter::Clone(float) { return nullptr; }
void CDVCharacter::SetBlendedSkills(float) {}
CDVCharacter* CDVCharacter::From(CDVScriptable* object) { return dynamic_cast<CDVCharacter*>(object); }
CDVCharacter* CDVCharacter::Find(const std::string&) { return nullptr; }
void CDVCharacter::AddPerkValue(const std::string&, float) {}
void CDVCharacter::HandleMessage(CMessage*) {}
void CDVCharacter::BlendSkills(float) {}
void CDVCharacter::UpdateSpeeds() {}

void InstallCharacterParts() {}
void RegisterCDVCharacter() {}
std::unique_ptr<IGameCharacter> ReadCharacterTemplate(CRecordReader&) { return nullptr; }
