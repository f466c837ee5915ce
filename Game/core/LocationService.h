#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Game/core/GameParts.h"

// The game's locations and zones: the locations of "dv.nez" in file order,
// the current location and zone, finding them by id, and a location's
// graphics and sounds as the world enters and leaves it. The game drives the
// scene, the characters and the scripts around a change.
class CLocationService {
public:
    // The location of this id, or null; the zone of this id in any location
    // (locations in list order), or null.
    IGameLocation* Find(const std::string& id) const;
    IGameZone* FindZone(const std::string& id) const;
    // The location of this id; null for "". An unknown id throws
    // CRuntimeError naming it.
    IGameLocation* Known(const std::string& id) const;
    // The zone of this id in the current location, or in the location given;
    // null for "". Throws CRuntimeError when there is no location or it has
    // no such zone.
    IGameZone* ZoneHere(const std::string& id) const;
    static IGameZone* ZoneOf(IGameLocation* location, const std::string& id);

    // Makes a zone current; the videos of the zone left behind stop.
    void SetZone(IGameZone* next);
    // The current location's sounds stop and every zone's graphics go; no
    // location is current.
    void LeaveLocation();
    // The location of this id becomes current with its zones' graphics
    // loaded; "" leaves none current. An unknown id throws CRuntimeError
    // naming it, with no location current.
    void EnterLocation(const std::string& id);

    // A video layer of the current zone by name (nothing without a zone).
    void EnableVideo(const std::string& name, bool loop);
    void DisableVideo(const std::string& name);

    // The locations in file order; the current location and zone (the list
    // owns them), none until the world sets them.
    std::vector<std::unique_ptr<IGameLocation>> locations;
    IGameLocation* location = nullptr;
    IGameZone* zone = nullptr;
};
