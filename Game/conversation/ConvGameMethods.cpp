// The game object's script methods that make conversations and conversation
// actions.

#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"

namespace {

CDVConv* CreateZoneConv(CDVGame* game, const std::string& name) {
    return CreateConv(name, kConvContextZone, game->world.zone ? game->world.zone->GetZoneId() : std::string());
}

CDVConv* CreateLocationConv(CDVGame* game, const std::string& name) {
    return CreateConv(name, kConvContextLocation,
                      game->world.location ? game->world.location->GetLocationId() : std::string());
}

CDVConv* CreateGameConv(CDVGame*, const std::string& name) { return CreateConv(name, kConvContextGame, {}); }

CDVConv* CreateMapConv(CDVGame*, const std::string& name) { return CreateConv(name, kConvContextMap, {}); }

int32_t CAConv(CDVGame*, CDVConv* conv) { return CreateActionConv(conv); }

int32_t CAConv2(CDVGame*, CDVConv* conv, int32_t startNode) { return CreateActionConv2(conv, startNode); }

}  // namespace

void AddConvGameMethods(ombric::CClassExportBuilder<CDVGame>& b) {
    b.AddFunction(&CreateZoneConv, "CreateZoneConv",
                  "Vytvorí rozhovor, ktorého skript je pod skriptami zóny, lokácie a hry.");
    b.AddParamDoc("conv_name", "Meno rozhovoru bez prípony.");
    b.AddFunction(&CreateLocationConv, "CreateLocationConv",
                  "Vytvorí rozhovor, ktorého skript je pod skriptami lokácie a hry.");
    b.AddParamDoc("conv_name", "Meno rozhovoru bez prípony.");
    b.AddFunction(&CreateGameConv, "CreateGameConv", "Vytvorí rozhovor, ktorého skript je pod skriptom hry.");
    b.AddParamDoc("conv_name", "Meno rozhovoru bez prípony.");
    b.AddFunction(&CreateMapConv, "CreateMapConv",
                  "Vytvorí rozhovor, ktorého skript je pod skriptom mapy sveta a hry.");
    b.AddParamDoc("conv_name", "Meno rozhovoru bez prípony.");
    b.AddFunction(&CAConv, "CAConv", "Akcia rozhovoru; vráti jej id.");
    b.AddParamDoc("conv", "Rozhovor.");
    b.AddFunction(&CAConv2, "CAConv2", "Akcia rozhovoru, ktorý začne v danom uzle.");
    b.AddParamDoc("conv", "Rozhovor.");
    b.AddParamDoc("startNodeId", "Id počiatočného uzla.");
}

