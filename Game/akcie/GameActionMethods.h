#pragma once

#include <cstdint>
#include <string>

class CAction3DSpell;
class CActionParticles;
class CDVCharacter;
class CDVGame;
class CDVLink;
namespace ombric {
template <class C>
class CClassExportBuilder;
}

// The game object's script methods that make links and actions. A link maker
// never gives null: a bad input is reported (play goes on) and gives a fixed
// link at the origin. An action maker keeps the new action among the created
// actions and gives its id; the link passed to one becomes the action's.

CDVLink* GameLinkAP(CDVGame* game, const std::string& apId, float height);
CDVLink* GameLinkNode(CDVGame* game, const std::string& nodeName);
CDVLink* GameLink3DSpell(CDVGame* game, CAction3DSpell* spell, const std::string& nodeName);
CDVLink* GameLinkCharacterBone(CDVGame* game, CDVCharacter* character, const std::string& boneName);
CDVLink* GameLinkCharacterPosition(CDVGame* game, CDVCharacter* character, float height);

// The game's link and action makers among the game's script methods.
void AddGameActionMethods(ombric::CClassExportBuilder<CDVGame>& builder);
