// The game object's script methods that make conversations and conversation
// actions.

#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"

namespace {

// The zone id comes from the world's current zone, or is an empty string when there is no zone.
// CreateConv receives it along with the zone context.
CDVConv* CreateZoneConv(CDVGame* game, const std::string& name) {
    return CreateConv(name, kConvContextZone, game->world.zone ? game->world.zone->GetZoneId() : std::string());
}

// Same pattern as the zone variant, but it uses the current location's id, or an empty string when
// no location is set.
CDVConv* CreateLocationConv(CDVGame* game, const std::string& name) {
    return CreateConv(name, kConvContextLocation,
                      game->world.location ? game->world.location->GetLocationId() : std::string());
}

// The game and map contexts pass an empty id, and the game pointer is not used.
CDVConv* CreateGameConv(CDVGame*, const std::string& name) { return CreateConv(name, kConvContextGame, {}); }

CDVConv* CreateMapConv(CDVGame*, const std::string& name) { return CreateConv(name, kConvContextMap, {}); }

// The game pointer is not used. The result is whatever CreateActionConv returns for the
// conversation.
int32_t CAConv(CDVGame*, CDVConv* conv) { return CreateActionConv(conv); }

// Same as CAConv, except the start node is passed through so that the action begins at that node.
int32_t CAConv2(CDVGame*, CDVConv* conv, int32_t startNode) { return CreateActionConv2(conv, startNode); }

}  // namespace

// Each AddParamDoc call comes right after the AddFunction it describes, in the order of that
// function's parameters after the game.
void AddConvGameMethods(ombric::CClassExportBuilder<CDVGame>& b) {
    b.AddFunction(&CreateZoneConv, "CreateZoneConv",
                  "Creates a conversation whose script is below the scripts of the zone, the location and the game.");
    b.AddParamDoc("conv_name", "Name of the conversation without extension.");
    b.AddFunction(&CreateLocationConv, "CreateLocationConv",
                  "Creates a conversation whose script is below the scripts of the location and the game.");
    b.AddParamDoc("conv_name", "Name of the conversation without extension.");
    b.AddFunction(&CreateGameConv, "CreateGameConv", "Creates a conversation whose script is below the game's script.");
    b.AddParamDoc("conv_name", "Name of the conversation without extension.");
    b.AddFunction(&CreateMapConv, "CreateMapConv",
                  "Creates a conversation whose script is below the scripts of the world map and the game.");
    b.AddParamDoc("conv_name", "Name of the conversation without extension.");
    b.AddFunction(&CAConv, "CAConv", "A conversation action; returns its id.");
    b.AddParamDoc("conv", "The conversation.");
    b.AddFunction(&CAConv2, "CAConv2", "An action of a conversation that starts at the given node.");
    b.AddParamDoc("conv", "The conversation.");
    b.AddParamDoc("startNodeId", "Id of the starting node.");
}
