/*
 * Owns a location's zones and its script program, and builds both from a location record. It keeps
 * two short most-recently-used lists of zones whose graphics stay loaded: one for big zones and
 * one for ordinary ones. Ambient-sound script calls are passed on to its sound channel set. Load
 * must run before the zones or the program are used. A zone that drops out of a cache list has its
 * graphics released.
 */
#include "Game/world/Location.h"

#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "Game/gui/MenuBase.h"
#include "Game/world/Zone.h"
#include "framework/LogFile.h"

CDVLocation::CDVLocation() = default;

CDVLocation::~CDVLocation() {
    // Zone programs are children of this one: they go first.
    zones.clear();
    program.reset();
}

void CDVLocation::Load(CRecordReader& reader) { Load(ReadLocationRecord(reader)); }

void CDVLocation::Load(const TLocationRecord& record) {
    // Clearing first lets Load run again on the same object: the old zones are destroyed before
    // the new ones are made.
    zones.clear();
    // Without a menu, the shown name stays the record's text id.
    name = gMenuBase ? gMenuBase->GetText(record.name) : record.name;
    id = record.id;
    folder = record.folder;

    // For folder abc the script is abc\abc.sc. A missing file is logged, but compilation still
    // runs, with the game's program as parent, or none when there is no game.
    const std::string scriptName = folder + "\\" + folder + ".sc";
    std::string source;
    if (!LoadTextFileStr(scriptName, source) && gLog)
        gLog->LogError("Could not find script for location %s.\n", id.c_str());
    program = CompileProgram(scriptName, source, gGame ? gGame->GetGameProgram() : nullptr);

    for (const TZoneRecord& zoneRecord : record.zones) {
        zones.push_back(std::make_unique<CDVZone>());
        // The back pointer is set before Load, so it is in place while the zone loads.
        zones.back()->location = this;
        zones.back()->Load(zoneRecord);
    }
}

CDVZone* CDVLocation::GetZone(const std::string& zoneId) {
    for (const auto& zone : zones)
        if (zone->GetId() == zoneId) return zone.get();
    if (gLog) {
        gLog->Log("V lokacii %s sa nenasla zona %s. Lokacia ma tieto zony:\n", name.c_str(), zoneId.c_str());
        for (const auto& zone : zones) gLog->Log("\t%s\n", zone->GetId().c_str());
    }
    return nullptr;
}

std::vector<IGameZone*> CDVLocation::GetGameZones() {
    std::vector<IGameZone*> out;
    for (const auto& zone : zones) out.push_back(zone.get());
    return out;
}

IGameZone* CDVLocation::FindGameZone(const std::string& zoneId) { return GetZone(zoneId); }

void CDVLocation::CacheZone(IGameZone* zone) {
    // Only this location's own zones are cached.
    for (const auto& own : zones)
        if (own.get() == zone) CacheZoneGraphics(own.get());
}

void CDVLocation::CacheZoneGraphics(CDVZone* zone) {
    if (!zone) return;
    // Big and ordinary zones age separately. With two entries, [A, B] plus C releases B's graphics
    // and gives [C, A]; caching A then gives [A, C]. A zone already first stays put. A null oldest
    // slot is skipped, so [null, null] plus Z gives [Z, null].
    std::array<CDVZone*, kCachedZones>& list = zone->IsBig() ? cachedBig : cachedOrdinary;
    size_t at = 0;
    while (at < list.size() && list[at] != zone) ++at;
    if (at == list.size()) {
        // The oldest entry drops out with its graphics.
        if (CDVZone* oldest = list.back()) oldest->ReleaseGraphics();
        at = list.size() - 1;
    }
    for (size_t i = at; i > 0; --i) list[i] = list[i - 1];
    list[0] = zone;
}

void CDVLocation::ReleaseGraphics() {
    if (gLog) gLog->Log("Releasing location gfx: %s\n", id.c_str());
    for (const auto& zone : zones) zone->ReleaseGraphics();
    cachedOrdinary.fill(nullptr);
    cachedBig.fill(nullptr);
    ClearSoundChannels();
}

void CDVLocation::ClearSoundChannels() { soundChannels.ClearAll(); }

void CDVLocation::UpdateSoundChannels() { soundChannels.Update(); }

void CDVLocation::ConfigureSoundChannel(int32_t i, float minTime, float maxTime, const std::string& apName,
                                        float height) {
    // The active point is looked up in the game's current zone, which need not belong to this
    // location. Without a game, or with a zone of another type, the zone passed on is null.
    CDVZone* zone = gGame ? dynamic_cast<CDVZone*>(gGame->world.zone) : nullptr;
    soundChannels.Configure(i, minTime, maxTime, apName, height, zone);
}

void CDVLocation::AddSoundToChannel(int32_t i, const std::string& soundFileName, float volume) {
    soundChannels.Add(i, soundFileName, volume);
}

void CDVLocation::ClearSoundChannel(int32_t i) { soundChannels.Clear(i); }
