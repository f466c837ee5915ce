/*
 * Saves and restores each location's ambient sound channels, the script globals of locations,
 * zones, the map and its areas, the identities of active points and areas, the current zone's item
 * states, and the world map's danger values and place states. Write functions emit nested blocks
 * in a fixed order. Read functions find locations, zones, points and areas by name and skip those
 * the game lacks. The Check functions repeat the refusals of reading without changing the game,
 * and register on a separate save the identities reading will provide, so a bad save can be
 * refused before anything is restored.
 */
#include "Game/save/WorldRecords.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/save/GameRecord.h"
#include "Game/save/ScriptRecords.h"
#include "Game/world/ActivePoint.h"
#include "Game/world/Link.h"
#include "Game/world/Location.h"
#include "Game/world/MapTravel.h"
#include "Game/world/Zone.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"

namespace {

// Block name written for a map area whose own id is empty.
constexpr const char* kEmptyAreaId = "ID_ERRORAREA";
constexpr size_t kMaxChannelSounds = 999;

void WriteScript(CDVLoadSave& save, const ombric::CProgram* program) { WriteScriptBlock(save, program); }

void ReadScript(CDVLoadSave& save, ombric::CProgram* program, const TSaveVariables& variables) {
    ReadScriptBlock(save, program, variables);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// --- active points and areas

// "%active id #identity {" with the area's flags; atype only for zone points.
// The identity is that of the script object, as script references have it.
void WriteActive(CDVLoadSave& save, CActiveBase& area, const std::string& id, const CActPoint* point) {
    // Casting to the script interface first makes IdOf see the same pointer that script values
    // hold, so a script reference to the area and this block share one identity.
    save.OpenNamedBlock("%active", id, save.IdOf(static_cast<const ombric::CObjectInterface*>(&area)));
    save.WriteBool("enabled", area.enabled);
    save.WriteInt("signal", area.inside);
    save.WriteInt("entered", area.enteredCount);
    if (point) save.WriteInt("atype", point->type);
    save.CloseBlock();
}

// The identity and the flags present; atype when the area is a zone point.
void ReadActive(CDVLoadSave& save, CActiveBase& area, const TSaveActive& record, CActPoint* point) {
    // Id 0 means the area had no identity; otherwise the area is registered, so deferred script
    // references to that id resolve to it.
    if (record.id != 0) save.Register<ombric::CObjectInterface>(record.id, &area);
    const CSaveReadContext keys(record.props);
    keys.Bool("enabled", area.enabled);
    keys.Int("signal", area.inside);
    keys.Int("entered", area.enteredCount);
    // atype is read only into zone points; map areas pass no point.
    if (point) keys.Int("atype", point->type);
}

// --- sound channels

void WriteSoundChannel(CDVLoadSave& save, const CAmbientSoundChannel& channel, int index) {
    // The check runs before the block opens, so a channel with too many sounds throws with nothing
    // of it written.
    DV_TCHECK_E(CInternalError, channel.sounds.size() <= kMaxChannelSounds,
                "Save supports maximum of 1000 sounds in a channel.");
    save.OpenBlock("%sound-channel");
    // "id" is the channel's index in the location's array; reading uses it to choose the slot to
    // fill.
    save.WriteInt("id", index);
    save.WriteBool("located", channel.positional);
    if (channel.positional) {
        save.WriteFloat("pos-x", channel.position.x);
        save.WriteFloat("pos-y", channel.position.y);
        save.WriteFloat("pos-z", channel.position.z);
    }
    save.WriteFloat("min-time", channel.minTime);
    save.WriteFloat("max-time", channel.maxTime);
    // Keys are numbered from 1 with no gaps (sample1, volume1, sample2, ...). Reading needs this,
    // because it stops at the first missing sample number.
    int number = 1;
    for (const CAmbientSoundChannel::TSound& sound : channel.sounds) {
        save.WriteString("sample" + std::to_string(number), sound.fileName);
        save.WriteFloat("volume" + std::to_string(number), sound.volume);
        ++number;
    }
    save.CloseBlock();
}

// The channel number of a sound channel block; one outside 0..9 throws CRuntimeError.
int32_t SavedChannel(const CDVLocation& location, const prop_map& props) {
    // Starting at -1 makes a missing or unreadable "id" fail the range test; the message then says
    // "(none)" when the key is absent and gives the number otherwise.
    int32_t index = -1;
    if (!CSaveReadContext(props).Int("id", index) || index < 0 || index >= kSoundChannelCount)
        throw CRuntimeError("Savegame corrupt: a sound channel of location " + Quoted(location.GetId()) +
                            " has the number " + (props.Has("id") ? std::to_string(index) : std::string("(none)")) +
                            ", not one of 0 to " + std::to_string(kSoundChannelCount - 1) + ".");
    return index;
}

void ReadSoundChannel(CDVLocation& location, const prop_map& props) {
    const CSaveReadContext keys(props);
    // The channel is chosen first, so a bad number throws before that channel changes.
    CAmbientSoundChannel& channel = location.SoundChannels()[SavedChannel(location, props)];
    bool located = false;
    keys.Bool("located", located);
    channel.positional = located;
    if (located) {
        keys.Float("pos-x", channel.position.x);
        keys.Float("pos-y", channel.position.y);
        keys.Float("pos-z", channel.position.z);
    }
    // The timer is not saved; it restarts from 0.
    channel.timer = 0.0f;
    keys.Float("min-time", channel.minTime);
    keys.Float("max-time", channel.maxTime);
    std::string sample;
    // Reading stops at the first missing sample number; a sample without its volume gets 0.
    for (int number = 1; keys.Text("sample" + std::to_string(number), sample); ++number) {
        float volume = 0.0f;
        keys.Float("volume" + std::to_string(number), volume);
        channel.Add(sample, volume);
    }
}

// --- items of the zone model

bool AnyEnabled(CSceneNode* node) {
    // Depth-first: an item counts as enabled when it or any node below it is enabled.
    if (node->Enabled()) return true;
    for (CSceneNode* child : node->children)
        if (AnyEnabled(child)) return true;
    return false;
}

// The file name (without folders) of an animation; "" when it has none.
std::string AnimationFileName(const CAnimNode& animation) {
    const Handle file = animation.GetAnimFileHandle();
    if (!file.Valid()) return {};
    const TFileEntry& entry = file.loader->Entry(file);
    // Example: name "door" with extension "anm" gives "door.anm"; an empty extension gives "door".
    return entry.extension.empty() ? entry.name : entry.name + "." + entry.extension;
}

void WriteItemState(CDVLoadSave& save, CSceneNode& item) {
    save.OpenBlock("%item-state");
    save.WriteString("obj-name", item.GetName());
    save.WriteBool("enabled", AnyEnabled(&item));
    // Animation keys are written only for items whose physics is an animation container with an
    // assigned animation that has a file.
    if (auto* container = dynamic_cast<CAnimContainer*>(item.GetPhysics())) {
        const CAnimNode* animation = container->GetAssignedAnimation();
        const std::string file = animation ? AnimationFileName(*animation) : std::string();
        if (!file.empty()) {
            // A finished animation answers -1 and comes back as its end.
            const double position = container->GetAnimPos();
            save.WriteString("anim-file", file);
            // Any negative position is written as 2.0.
            save.WriteDouble("anim-pos", position < 0.0 ? 2.0 : position);
            save.WriteBool("anim-loop", container->GetLoop());
        }
    }
    save.CloseBlock();
}

CSceneNode* ZoneModel(CDVZone& zone) {
    CDornvalezoneNode* node = zone.GetNode();
    // The model is the zone node's first child; this is null without a node or without children.
    return node && node->NumChildren() > 0 ? node->GetChild(0) : nullptr;
}

void ReadItemState(CDVZone& zone, CSceneNode* model, const prop_map& props) {
    const CSaveReadContext keys(props);
    std::string name;
    keys.Text("obj-name", name);
    // Items are found by name under the model; a missing model or name fails the check and the
    // state is skipped.
    CSceneNode* item = model ? FindNamed(model, name) : nullptr;
    if (!DV_RCHECK(kTrivialError, item != nullptr, "Load chce priradit item animaciu objektu ", Quoted(name),
                   ", ale taky v zone nie je."))
        return;
    bool enabled = true;
    // The enabled flag is applied only when it was saved, through the zone by item name.
    if (keys.Bool("enabled", enabled)) zone.EnableItemInternal(name, enabled);
    std::string file;
    if (!keys.Text("anim-file", file)) return;
    // The file is found in, or added to, the engine's animation table; a negative index or no
    // table fails the check below.
    const int32_t index = FindOrAddAnimation(file, true);
    CAnimNode* animation = index >= 0 && ei.animations ? ei.animations->GetObjectA(index) : nullptr;
    if (!DV_RCHECK(kTrivialError, animation != nullptr, "Load nenasiel zone-animaciu ", file, " pre objekt ",
                   Quoted(name), "!"))
        return;
    bool loop = false;
    double position = 0.0;
    keys.Bool("anim-loop", loop);
    keys.Double("anim-pos", position);
    // The saved double is narrowed to float for the animation position.
    item->SetAnimation(animation, loop, static_cast<float>(position), 0.0f, -1.0f);
}

// --- zones and locations

void WriteZone(CDVLoadSave& save, CDVGame& game, CDVZone& zone) {
    save.OpenNamedBlock("%zone", zone.GetId(), true);
    WriteScript(save, zone.GetProgram());
    for (const auto& point : zone.GetPoints()) WriteActive(save, *point, point->name, point.get());
    // Only the world's current zone writes item states; other zones save only their script and
    // points.
    if (game.world.zone == static_cast<IGameZone*>(&zone))
        if (CSceneNode* model = ZoneModel(zone))
            for (CSceneNode* item : model->children) WriteItemState(save, *item);
    save.CloseBlock();
}

void ReadZone(CDVLoadSave& save, CDVZone& zone, const TSaveZone& record) {
    ReadScript(save, zone.GetProgram(), record.script);
    for (const TSaveActive& active : record.actives)
        if (CActPoint* point = zone.FindActPoint(active.name)) ReadActive(save, *point, active, point);
    // The model comes back as loaded, then the saved item states go on it.
    if (CSceneNode* old = ZoneModel(zone)) {
        old->DeleteTree();
        zone.LoadModel();
    }
    // The model is fetched again because the old one was deleted and LoadModel replaced it.
    CSceneNode* model = ZoneModel(zone);
    for (const prop_map& item : record.itemStates) ReadItemState(zone, model, item);
}

void WriteLocation(CDVLoadSave& save, CDVGame& game, CDVLocation& location) {
    save.OpenNamedBlock("%location", location.GetId(), true);
    // Sound channels are written only for the current location, and only the non-empty ones, so
    // the saved ids may have gaps.
    if (game.world.location == static_cast<IGameLocation*>(&location))
        for (int index = 0; index < kSoundChannelCount; ++index) {
            const CAmbientSoundChannel& channel = location.SoundChannels()[index];
            if (!channel.sounds.empty()) WriteSoundChannel(save, channel, index);
        }
    // Order within the block: sound channels, the script, then each zone.
    WriteScript(save, location.GetProgram());
    for (const auto& zone : location.GetZones()) WriteZone(save, game, *zone);
    save.CloseBlock();
}

// --- the world map

std::string PlaceKey(int32_t index) {
    char key[32];
    // "%.5i" pads to at least five digits: 7 gives "poly-00007" and 123456 gives "poly-123456".
    std::snprintf(key, sizeof key, "poly-%.5i", index);
    return key;
}

// The place number of a "poly-" key; false for any other key.
bool PlaceNumber(const std::string& key, int64_t& number) {
    constexpr std::string_view prefix = "poly-";
    if (!key.starts_with(prefix) || key.size() == prefix.size()) return false;
    const char* first = key.data() + prefix.size();
    const char* last = key.data() + key.size();
    // from_chars accepts a leading minus and leading zeros ("poly-00007" is 7), but the rest of
    // the key must be all digits. "poly-7x" or an overflowing number gives false, and the key is
    // ignored.
    const auto [end, error] = std::from_chars(first, last, number);
    return error == std::errc() && end == last;
}

// Calls set(place, state) for each "poly-" key of a place's state; a place
// outside the map's count or a state that is no signed byte throws
// CRuntimeError, before any is set.
void ForPlaceStates(int32_t count, const prop_map& props, const std::function<void(size_t, int8_t)>& set) {
    std::vector<std::pair<size_t, int8_t>> states;
    for (const auto& [key, value] : props) {
        int64_t number = 0;
        if (!PlaceNumber(key, number)) continue;
        // Example: with 10 places, "poly-00012" or "poly--1" throws.
        if (number < 0 || number >= count)
            throw CRuntimeError("Savegame corrupt: the map has no place " + std::to_string(number) + " (\"" + key +
                                "\"); it has " + std::to_string(count) + ".");
        int32_t state = 0;
        // A place key whose value does not read as an integer is skipped, not refused.
        if (!CSaveReadContext(props).Int(key, state)) continue;
        // Example: 200 and -129 throw; 127 and -128 pass.
        if (state < -128 || state > 127)
            throw CRuntimeError("Savegame corrupt: the state " + std::to_string(state) + " of map place " +
                                std::to_string(number) + " is no signed byte.");
        states.emplace_back(static_cast<size_t>(number), static_cast<int8_t>(state));
    }
    // A null set only validates; CheckMapRecord calls it this way.
    if (set)
        for (const auto& [place, state] : states) set(place, state);
}

void ReadPlaceStates(CScriptAreas* areas, const prop_map& props) {
    // Without areas the count is 0, so any place key throws before the callback, which
    // dereferences areas, can run.
    ForPlaceStates(areas ? areas->AreaCount() : 0, props,
                   [areas](size_t place, int8_t state) { areas->areas[place]->priority = state; });
}

// The current place of the map record ("actualPoint"), when it has one; one
// outside -1 and the map's places throws CRuntimeError.
bool SavedCurrentPlace(const CScriptAreas* areas, const CSaveReadContext& keys, int32_t& current) {
    // An absent key returns false and leaves current as it was.
    if (!keys.Int("actualPoint", current)) return false;
    const int32_t count = areas ? areas->AreaCount() : 0;
    // -1 is what the writer saves when the map has no areas; with no areas it is the only value
    // that passes.
    if (current < -1 || current >= count)
        throw CRuntimeError("Savegame corrupt: the current map place " + std::to_string(current) +
                            " is none of the map's " + std::to_string(count) + " places.");
    return true;
}

// A zone of the location by id, without the log line of a missing one.
CDVZone* ZoneById(const CDVLocation& location, const std::string& id) {
    for (const auto& zone : location.GetZones())
        if (zone->GetId() == id) return zone.get();
    return nullptr;
}

}  // namespace

void WriteLocationRecords(CDVLoadSave& save, CDVGame& game) {
    // Locations of other classes are not written.
    for (const auto& location : game.world.locations)
        if (auto* own = dynamic_cast<CDVLocation*>(location.get())) WriteLocation(save, game, *own);
}

void ReadLocationRecords(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root) {
    for (const TSaveLocation& record : root.locations) {
        auto* location = dynamic_cast<CDVLocation*>(game.world.Find(record.name));
        if (!location) {
            if (gLog) gLog->Log("Load: no location %s, its record is skipped.\n", record.name.c_str());
            continue;
        }
        // A location's sound channels, script and zones are read in this order. A bad channel
        // number or script array throws here after earlier records were already restored; running
        // CheckLocationRecords first refuses them before anything changes.
        for (const prop_map& channel : record.soundChannels) ReadSoundChannel(*location, channel);
        ReadScript(save, location->GetProgram(), record.script);
        for (const TSaveZone& zone : record.zones)
            if (CDVZone* own = location->GetZone(zone.name)) ReadZone(save, *own, zone);
    }
}

void WriteMapRecord(CDVLoadSave& save, CDVGame& game) {
    // Without a map, the block holds only an empty script block.
    save.OpenBlock("%map", true);
    auto* map = dynamic_cast<CDVMap*>(game.worldMap.get());
    if (!map) {
        WriteScript(save, nullptr);
        save.CloseBlock();
        return;
    }
    CScriptAreas* areas = map->scriptAreas.get();
    save.WriteDouble("distance", map->stepLength);
    save.WriteDouble("danger", map->accumulatedDanger);
    save.WriteDouble("danger-level", map->currentDanger);
    save.WriteDouble("danger-critical", map->criticalDanger);
    save.WriteInt("danger-limit-min", map->dangerLimitMin);
    save.WriteInt("danger-limit-max", map->dangerLimitMax);
    save.WriteBool("fore-fight-status", map->forceFight);
    save.WriteInt("usableIconType", map->usableIcon);
    save.WriteInt("actualPoint", areas ? areas->currentArea : -1);
    if (areas && areas->GetUsableArea()) save.WriteString("usablePolygon", areas->GetUsableArea()->id);
    save.WriteInt("dangerNone", map->dangerNone);
    save.WriteInt("dangerRoad", map->dangerRoad);
    save.WriteInt("dangerGrass", map->dangerGrass);
    save.WriteInt("dangerForest", map->dangerForest);
    const int32_t count = areas ? areas->AreaCount() : 0;
    // One "poly-" key per place, in index order, before the script and the area blocks.
    for (int32_t index = 0; index < count; ++index) save.WriteInt(PlaceKey(index), areas->Area(index)->priority);
    WriteScript(save, map->GetProgram());
    for (int32_t index = 0; index < count; ++index) {
        TPolygon& area = *areas->Area(index);
        std::string id = area.id;
        // An empty id is logged and replaced, so the area's block still gets a name.
        if (id.empty()) {
            if (gLog) gLog->LogError("area v mape ma ako IDcko prazdny string!\n");
            id = kEmptyAreaId;
        }
        // Each area gets a "%action-area" block holding its "%active" block and its own script.
        save.OpenBlock("%action-area");
        WriteActive(save, area, id, nullptr);
        WriteScript(save, area.ownProgram.get());
        save.CloseBlock();
    }
    save.CloseBlock();
}

void ReadMapRecord(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root) {
    auto* map = dynamic_cast<CDVMap*>(game.worldMap.get());
    // Without a map, nothing of the record is read.
    if (!map) return;
    CScriptAreas* areas = map->scriptAreas.get();
    const CSaveReadContext keys(root.map.props);
    keys.Double("distance", map->stepLength);
    keys.Double("danger", map->accumulatedDanger);
    keys.Double("danger-level", map->currentDanger);
    keys.Double("danger-critical", map->criticalDanger);
    keys.Int("danger-limit-min", map->dangerLimitMin);
    keys.Int("danger-limit-max", map->dangerLimitMax);
    bool force = false;
    // Only a saved true sets forceFight; a saved false or an absent key leaves the current value.
    if (keys.Bool("fore-fight-status", force) && force) map->forceFight = true;
    keys.Int("usableIconType", map->usableIcon);
    int32_t current = -1;
    // The place is assigned only after it passes SavedCurrentPlace.
    if (SavedCurrentPlace(areas, keys, current) && areas) areas->currentArea = current;
    keys.Int("dangerNone", map->dangerNone);
    keys.Int("dangerRoad", map->dangerRoad);
    keys.Int("dangerGrass", map->dangerGrass);
    keys.Int("dangerForest", map->dangerForest);
    if (areas) {
        // Without a saved mark no place stays marked from before the load.
        std::string usable;
        areas->ClearUsable();
        // The mark is set again only when the saved id names an area of this map. SetUsable uses
        // usableIcon, so the read of usableIcon above must come first.
        if (keys.Text("usablePolygon", usable) && areas->FindArea(usable)) map->SetUsable(map->usableIcon);
    }
    // Place states and script arrays can throw here after the map fields above have changed;
    // CheckMapRecord refuses them without changing anything.
    ReadPlaceStates(areas, root.map.props);
    ReadScript(save, map->GetProgram(), root.map.script);
    if (!areas) return;
    for (const TSaveActionArea& record : root.map.actionAreas)
        if (TPolygon* area = areas->FindArea(record.active.name)) {
            ReadActive(save, *area, record.active, nullptr);
            ReadScript(save, area->ownProgram.get(), record.script);
        }
}

void CheckLocationRecords(CDVLoadSave& identities, const CDVGame& game, const TSaveRoot& root) {
    for (const TSaveLocation& record : root.locations) {
        auto* location = dynamic_cast<CDVLocation*>(game.world.Find(record.name));
        // Locations the game lacks are skipped, as in reading; ZoneById below finds zones without
        // logging a missing one.
        if (!location) continue;
        for (const prop_map& channel : record.soundChannels) SavedChannel(*location, channel);
        CheckScriptBlock(location->GetProgram(), record.script);
        for (const TSaveZone& saved : record.zones) {
            CDVZone* zone = ZoneById(*location, saved.name);
            if (!zone) continue;
            CheckScriptBlock(zone->GetProgram(), saved.script);
            // The points ReadActive would register are registered here with no object, so
            // identities learns which ids this load will provide.
            for (const TSaveActive& active : saved.actives)
                if (active.id != 0 && zone->FindActPoint(active.name))
                    identities.Register<ombric::CObjectInterface>(active.id, nullptr);
        }
    }
}

void CheckMapRecord(CDVLoadSave& identities, const CDVGame& game, const TSaveRoot& root) {
    auto* map = dynamic_cast<CDVMap*>(game.worldMap.get());
    if (!map) return;
    CScriptAreas* areas = map->scriptAreas.get();
    int32_t current = -1;
    // Called only for its throw; the value it reads is not used.
    SavedCurrentPlace(areas, CSaveReadContext(root.map.props), current);
    // A null callback makes this a pure check of place numbers and states.
    ForPlaceStates(areas ? areas->AreaCount() : 0, root.map.props, nullptr);
    CheckScriptBlock(map->GetProgram(), root.map.script);
    if (!areas) return;
    for (const TSaveActionArea& record : root.map.actionAreas)
        if (TPolygon* area = areas->FindArea(record.active.name)) {
            // An identity is registered only for areas the map has, matching ReadMapRecord.
            if (record.active.id != 0) identities.Register<ombric::CObjectInterface>(record.active.id, nullptr);
            CheckScriptBlock(area->ownProgram.get(), record.script);
        }
}
