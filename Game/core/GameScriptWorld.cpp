/*
 * Gives the scripts a way to reach the live game objects: the game itself, its fight and world
 * map, and locations, zones and characters found by id or asked for their id. Every lookup goes
 * through the global gGame. Each one answers null, or an empty id, when the game, the subsystem or
 * the object is missing. A single instance is kept in a function-local static that GameScriptWorld
 * returns, and it is made on the first call.
 */
#include "Game/core/DVGame.h"
#include "Game/core/ScriptValues.h"
#include "Game/core/Scriptable.h"

namespace {

// Converts to the script interface through the implicit base conversion. A null pointer stays
// null, so each lookup below can pass its result straight through.
ombric::CObjectInterface* ScriptView(CDVScriptable* object) { return object; }

// The running game's single objects, and its locations, zones and characters by id.
class CGameScriptWorld : public CScriptWorld {
public:
    ombric::CObjectInterface* GetGame() override { return gGame ? ScriptView(gGame) : nullptr; }
    ombric::CObjectInterface* GetFight() override {
        return gGame && gGame->fight ? ScriptView(gGame->fight->GetScriptObject()) : nullptr;
    }
    ombric::CObjectInterface* GetMap() override {
        return gGame && gGame->worldMap ? ScriptView(gGame->worldMap->GetScriptObject()) : nullptr;
    }
    ombric::CObjectInterface* FindById(EScriptClass kind, const std::string& id) override {
        // With no game running, or an empty id, the answer is null before any search is made.
        if (!gGame || id.empty()) return nullptr;
        switch (kind) {
        case kClassLocation: {
            IGameLocation* location = gGame->FindLocation(id);
            return location ? ScriptView(location->GetScriptObject()) : nullptr;
        }
        case kClassZone: {
            IGameZone* zone = gGame->FindZone(id);
            return zone ? ScriptView(zone->GetScriptObject()) : nullptr;
        }
        case kClassCharacter: {
            IGameCharacter* character = gGame->GetDVCharacter(id);
            return character ? ScriptView(character->GetScriptObject()) : nullptr;
        }
        default: return nullptr;
        }
    }
    // The dynamic_cast checks that the object really is of the asked kind. A mismatch, a null
    // object or an unknown kind all give an empty string.
    std::string GetId(EScriptClass kind, ombric::CObjectInterface* object) override {
        switch (kind) {
        case kClassLocation:
            if (auto* location = dynamic_cast<IGameLocation*>(object)) return location->GetLocationId();
            break;
        case kClassZone:
            if (auto* zone = dynamic_cast<IGameZone*>(object)) return zone->GetZoneId();
            break;
        case kClassCharacter:
            if (auto* character = dynamic_cast<IGameCharacter*>(object)) return character->GetCharacterId();
            break;
        default: break;
        }
        return {};
    }
};

}  // namespace

CScriptWorld& GameScriptWorld() {
    // Built on the first call and shared after that; C++ makes this static's initialisation
    // thread-safe.
    static CGameScriptWorld world;
    return world;
}
