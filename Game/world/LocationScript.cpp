/*
 * Registers the script classes CDVZone and CDVLocation. Each method is bound under a script name
 * with its documentation text, under SetGroup headings. Then the class description is written and
 * CDVScriptable is recorded as the parent in the class registry. The strings are what script
 * writers read about these methods, so a change in a method's rules belongs in its string too.
 */
#include "Game/core/ScriptHost.h"
#include "Game/world/ActivePoint.h"
#include "Game/world/Location.h"
#include "Game/world/Zone.h"

void RegisterCDVZone() {
    using C = CDVZone;
    ombric::CClassExportBuilder<C> b;
    // Each SetGroup heads the AddMethod calls after it, and each method's AddParamDoc and
    // AddReturnDoc calls follow its AddMethod.
    b.SetGroup("Aktívne body");  // active points
    // A script unsure whether a point exists should ask HasAP first, since GetAP ends the script
    // with an error when the point is missing.
    b.AddMethod(&C::GetAP, "GetAP",
                "Returns the zone's active point with the ID. When the zone has none, the script ends with an error.");
    b.AddParamDoc("apId", "ID of the active point (case matters).");
    b.AddMethod(&C::HasAP, "HasAP", "Whether the zone has an active point with the ID.");
    b.AddParamDoc("apId", "ID of the active point.");

    b.SetGroup("Predmety v zóne");  // items in the zone
    // EnableItem and DisableItem share one rule: the name must be unique in the model, except for
    // the two listed names, where the first match is used.
    b.AddMethod(&C::EnableItem, "EnableItem",
                "Shows an item of the zone's model (.tnd). The item must be the only one of its name in the model, "
                "except <code>ohen</code> and <code>fakla</code>, of which the first found is shown.");
    b.AddParamDoc("itemName", "Name of the item in the model; case matters.");
    b.AddMethod(&C::DisableItem, "DisableItem", "Hides an item of the zone's model; the rules of EnableItem.");
    b.AddParamDoc("itemName", "Name of the item in the model; case matters.");
    b.AddMethod(&C::EnableAllItems, "EnableAllItems", "Shows every node of the zone's model.");
    b.AddMethod(&C::DisableAllItems, "DisableAllItems", "Hides every node of the zone's model.");
    b.AddMethod(&C::SetItemAnimation, "SetItemAnimation",
                "Starts an animation on an item of the zone's model, which must be the only one of its name.");
    b.AddParamDoc("itemName", "Name of the item in the model.");
    b.AddParamDoc("animFajlNejm", "Animation file.");
    b.AddParamDoc("loop", "Whether the animation loops.");
    b.AddParamDoc("blend", "Blending time with the animation before, in seconds.");
    b.AddReturnDoc("Length of the animation in seconds (0 when it did not start).");
    // With startOffset 0.5 on a 4-second animation, playing starts 2 seconds in; lenght -1 plays
    // the animation's own length.
    b.AddMethod(&C::SetItemAnimationEx, "SetItemAnimationEx",
                "As SetItemAnimation, with a start offset and a playing length.");
    b.AddParamDoc("itemName", "Name of the item in the model.");
    b.AddParamDoc("animFajlNejm", "Animation file.");
    b.AddParamDoc("loop", "Whether the animation loops.");
    b.AddParamDoc("blend", "Blending time in seconds.");
    b.AddParamDoc("startOffset", "The start, 0 to 1 of the animation's length.");
    b.AddParamDoc("lenght", "Playing length in seconds; -1 is the animation's own length.");
    b.AddReturnDoc("Length of the animation in seconds (0 when it did not start).");
    b.AddMethod(&C::StopItemAnimation, "StopItemAnimation", "Removes the animations of the only item of this name.");
    b.AddParamDoc("itemName", "Name of the item in the model.");
    b.AddMethod(&C::SetItemStaticPosition, "SetItemStaticPosition",
                "Puts the only item of this name in the pose of the animation's first frame.");
    b.AddParamDoc("itemName", "Name of the item in the model.");
    b.AddParamDoc("animFajlNejm", "Animation file.");

    b.SetGroup("Preloadovanie zón");  // preloading zones
    // The two preload methods work as a pair. The zone script's __Preload announces zones one by
    // one with PreloadZone. Preload, which the game calls after each change of zone, gathers them
    // and starts background loading.
    b.AddMethod(&C::PreloadZone, "PreloadZone",
                "Announces that a zone's graphics are to be loaded ahead. Call only from the zone script's "
                "<code>__Preload</code> function.");
    b.AddParamDoc("zoneId", "ID of the zone to load.");
    b.AddMethod(&C::Preload, "Preload",
                "Collects the zones that <code>__Preload</code> announces and starts loading them in the background. "
                "The game calls it after every change of zone.");

    b.SetGroup("Scenárové akcie");  // timeline actions
    // The action runs only once it is added to a timeline by the returned ID, and the zone's
    // graphics must already be loaded when it is created.
    b.AddMethod(&C::CAInsectsAP, "CAInsectsAP",
                "Creates an insect swarm action at an active point of the zone and returns its ID; add the action to a "
                "timeline. The zone's graphics must be loaded.");
    b.AddParamDoc("apId", "ID of the active point.");
    b.AddParamDoc("height", "Height above the active point in metres.");
    b.AddParamDoc("duration", "Duration in seconds; a negative one lasts for ever.");
    b.AddParamDoc("number", "Number of insects; should not be more than 500.");
    b.AddParamDoc("scale", "Size of the swarm; normally about 8.0.");
    b.AddParamDoc("insectSize", "Size of an insect; normally about 0.8.");
    b.AddParamDoc("color1", "ARGB colour; each insect's colour is chosen at random between color1 and color2.");
    b.AddParamDoc("color2", "Second ARGB colour.");
    b.AddReturnDoc("ID of the action.");
    // The class description is written after all the methods are added.
    b.WriteClassInfo(
        "A zone of a location: one pre-rendered scene with picture layers, a walk mesh, a model of items, active "
        "points and a script. Scripts have it in the variable <code>zone</code>.");
    // The two classes are linked by their registry indices.
    ombric::CClassRegistry::SetParent(ombric::ClassData<C>().index, ombric::ClassData<CDVScriptable>().index);
}

void RegisterCDVLocation() {
    using C = CDVLocation;
    ombric::CClassExportBuilder<C> b;
    b.SetGroup("random zvuky");  // random sounds
    // Channel numbers 0 to 9 match a location's ten sound channels; the active point is looked up
    // in the current zone.
    b.AddMethod(&C::ConfigureSoundChannel, "ConfigureSoundChannel",
                "Sets up a sound channel of the location: random sounds with a pause between minTime and maxTime, "
                "optionally from an active point of the current zone.");
    b.AddParamDoc("i", "Channel number 0 to 9.");
    b.AddParamDoc("minTime", "Shortest pause between sounds in seconds.");
    b.AddParamDoc("maxTime", "Longest pause in seconds.");
    b.AddParamDoc("apName", "The active point the sound comes from; empty leaves the channel as it was.");
    b.AddParamDoc("vyska", "Height of the sound above the ground in metres.");
    b.AddMethod(&C::AddSoundToChannel, "AddSoundToChannel",
                "Adds a sound to the channel; the channel plays one of its sounds chosen at random.");
    b.AddParamDoc("i", "Channel number 0 to 9.");
    b.AddParamDoc("soundFileName", "Sound file.");
    b.AddParamDoc("volume", "Volume: 1 normal, 0 silent.");
    b.AddMethod(&C::ClearSoundChannel, "ClearSoundChannel", "Removes the channel's sounds; sounds playing stop.");
    b.AddParamDoc("i", "Channel number 0 to 9.");
    // The description names loc as the script variable, as the zone's description names zone.
    b.WriteClassInfo(
        "A location: a group of zones with a script that is the parent of its zones' scripts, and ten channels of "
        "random sounds. Scripts have it in the variable <code>loc</code>.");
    // As for zones, CDVScriptable is set as the parent class.
    ombric::CClassRegistry::SetParent(ombric::ClassData<C>().index, ombric::ClassData<CDVScriptable>().index);
}
