/*
 * Looks up locations and zones by scanning the owned list, and keeps the current location and zone
 * pointers in step with them. Entering a location loads every zone's graphics, leaving drops the
 * location's sounds and graphics, and changing zone stops the old zone's videos. Lookups that must
 * succeed throw CRuntimeError with the id in quotes.
 */
#include "Game/core/LocationService.h"

#include "framework/Exceptions.h"

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// The first match in list order wins; null entries are skipped.
IGameLocation* CLocationService::Find(const std::string& id) const {
    for (const auto& candidate : locations)
        if (candidate && candidate->GetLocationId() == id) return candidate.get();
    return nullptr;
}

IGameZone* CLocationService::FindZone(const std::string& id) const {
    for (const auto& candidate : locations) {
        if (!candidate) continue;
        for (IGameZone* found : candidate->GetGameZones())
            if (found && found->GetZoneId() == id) return found;
    }
    return nullptr;
}

IGameLocation* CLocationService::Known(const std::string& id) const {
    IGameLocation* found = Find(id);
    // An empty id that matches nothing returns null instead of throwing.
    if (!found && !id.empty()) throw CRuntimeError("Nemožno nastavit lokáciu, ID " + Quoted(id) + " neexistuje.");
    return found;
}

IGameZone* CLocationService::ZoneHere(const std::string& id) const { return ZoneOf(location, id); }

IGameZone* CLocationService::ZoneOf(IGameLocation* location, const std::string& id) {
    if (id.empty()) return nullptr;
    if (!location) throw CRuntimeError("Nemohol som nastavit zónu, lebo ešte nebola nastavená lokácia.");
    IGameZone* found = location->FindGameZone(id);
    if (!found)
        throw CRuntimeError("Nemožno nastavit zónu " + Quoted(id) + ", pretože sa nenachádza v aktuálnej lokácii " +
                            Quoted(location->GetLocationName()) + ".");
    return found;
}

void CLocationService::SetZone(IGameZone* next) {
    // Setting the same zone again keeps its videos running.
    if (next == zone) return;
    if (zone) zone->DisableAllVideos();
    zone = next;
}

void CLocationService::LeaveLocation() {
    if (!location) return;
    location->ClearSounds();
    location->ReleaseLocationGraphics();
    location = nullptr;
}

void CLocationService::EnterLocation(const std::string& id) {
    // Cleared before the lookup, so a throw from Known leaves no location current.
    location = nullptr;
    location = Known(id);
    if (!location) return;
    for (IGameZone* each : location->GetGameZones())
        if (each) each->LoadZoneGraphics();
}

void CLocationService::EnableVideo(const std::string& name, bool loop) {
    if (zone) zone->EnableVideo(name, loop);
}

void CLocationService::DisableVideo(const std::string& name) {
    if (zone) zone->DisableVideo(name);
}
