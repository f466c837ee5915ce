#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/core/GameParts.h"
#include "Game/core/Scriptable.h"
#include "Game/world/AmbientSound.h"
#include "Game/world/LocationRecord.h"

class CDVZone;
namespace ombric {
class CProgram;
}

// A set of zones with a script that is the parent of the zones' scripts, ten
// ambient sound channels and a cache of the zones' graphics. Script class
// "CDVLocation".
class CDVLocation : public ombric::CExportedObject<CDVLocation, CDVScriptable>, public IGameLocation {
public:
    // Entries of each most-recently-used list of zones with graphics.
    static constexpr size_t kCachedZones = 2;

    CDVLocation();
    ~CDVLocation() override;

    // Reads one location record with its zones, compiles the location script
    // under the game's program and loads every zone.
    void Load(CRecordReader& reader);
    void Load(const TLocationRecord& record);

    // The zone of this id (exact), or null after logging the zones there are.
    CDVZone* GetZone(const std::string& zoneId);
    // Moves a zone to the front of its list (big or ordinary zones); a zone
    // pushed out of the list loses its graphics. Null is ignored.
    void CacheZoneGraphics(CDVZone* zone);
    // Releases the graphics of every zone, empties the lists and clears the
    // sound channels.
    void ReleaseGraphics();
    void ClearSoundChannels();
    void UpdateSoundChannels() override;

    // Script methods (ambient sound channels 0..9).
    void ConfigureSoundChannel(int32_t i, float minTime, float maxTime, const std::string& apName, float height);
    void AddSoundToChannel(int32_t i, const std::string& soundFileName, float volume);
    void ClearSoundChannel(int32_t i);

    const std::string& GetName() const { return name; }
    const std::string& GetId() const { return id; }
    const std::string& GetFolder() const { return folder; }
    const std::vector<std::unique_ptr<CDVZone>>& GetZones() const { return zones; }
    // Entry 0 is the most recently used; null when empty.
    const std::array<CDVZone*, kCachedZones>& CachedZones(bool bigZones) const {
        return bigZones ? cachedBig : cachedOrdinary;
    }
    CAmbientSoundChannels& SoundChannels() { return soundChannels; }

    // IGameLocation
    ombric::CProgram* GetProgram() override { return program.get(); }
    std::string GetLocationId() const override { return id; }
    std::string GetLocationName() const override { return name; }
    CDVScriptable* GetScriptObject() override { return this; }
    std::vector<IGameZone*> GetGameZones() override;
    IGameZone* FindGameZone(const std::string& zoneId) override;
    void CacheZone(IGameZone* zone) override;
    void ClearSounds() override { ClearSoundChannels(); }
    void ReleaseLocationGraphics() override { ReleaseGraphics(); }

private:
    std::string name;
    std::string id;
    std::string folder;
    std::unique_ptr<ombric::CProgram> program;
    std::vector<std::unique_ptr<CDVZone>> zones;
    std::array<CDVZone*, kCachedZones> cachedOrdinary{};
    std::array<CDVZone*, kCachedZones> cachedBig{};
    CAmbientSoundChannels soundChannels;
};

void RegisterCDVLocation();
