/*
 * Registers CDVMap's script-callable methods with the ombric class registry. Each method goes
 * under a group name with a line of documentation, and where it takes an argument a parameter line
 * follows it. Then a class description is attached and CDVMap is made a child of CDVScriptable.
 * ExportDocumentation logs the documentation text the registry holds for CDVMap, so it is only as
 * full as what RegisterCDVMap has added.
 */
#include "Game/characters/Character.h"
#include "Game/core/GameParts.h"
#include "Game/core/ScriptHost.h"
#include "Game/world/MapTravel.h"
#include "framework/LogFile.h"

void CDVMap::ExportDocumentation() {
    // Nothing is written when no log is open. The text goes through a "%s" format, so any percent
    // signs in it are printed as they are.
    if (gLog) gLog->Log("%s\n", ombric::ClassData<CDVMap>().documentation.c_str());
}

void RegisterCDVMap() {
    using C = CDVMap;
    // Each AddParamDoc below directly follows the AddMethod whose single parameter it describes;
    // methods without a parameter get none.
    ombric::CClassExportBuilder<C> b;
    b.SetGroup("Inicializacia");  // initialisation
    b.AddMethod(&C::SetDangerOnNone, "SetDangerOnNone", "Danger per unit of distance on black ground (default 0).");
    b.AddParamDoc("i", "The danger.");
    b.AddMethod(&C::SetDangerOnGrass, "SetDangerOnGrass", "Danger per unit of distance on grass, green (default 4).");
    b.AddParamDoc("i", "The danger.");
    b.AddMethod(&C::SetDangerOnRoad, "SetDangerOnRoad", "Danger per unit of distance on roads, red (default 2).");
    b.AddParamDoc("i", "The danger.");
    b.AddMethod(&C::SetDangerOnForest, "SetDangerOnForest", "Danger per unit of distance in forest, blue (default 6).");
    b.AddParamDoc("i", "The danger.");

    b.SetGroup("Danger and Fight");
    b.AddMethod(&C::ForceFight, "ForceFight",
                "The next map frame starts a fight as a random one starts (not the first frame after entering).");
    b.AddMethod(&C::ResetDanger, "ResetDanger", "The danger summed so far goes back to 0; the critical value stays.");
    b.AddMethod(&C::SetDangerLimitMin, "SetDangerLimitMin",
                "Lower limit of the critical danger (default 1000), used from the next draw.");
    b.AddParamDoc("level", "The limit.");
    b.AddMethod(&C::SetDangerLimitMax, "SetDangerLimitMax",
                "Upper limit of the critical danger (default 10000), used from the next draw.");
    b.AddParamDoc("level", "The limit.");

    b.SetGroup("Nezatriedene");  // miscellaneous
    b.AddMethod(&C::GetTerrain, "GetTerrain", "The ground under the hero: 0 none, 1 road, 2 grass, 3 forest.");
    b.AddMethod(&C::SetHeroRotationInDegrees, "SetHeroRotationInDegrees", "Turns the hero, in degrees.");
    b.AddMethod(&C::SetHeroRotationInRadians, "SetHeroRotationInRadians", "Turns the hero, in radians.");
    b.AddMethod(&C::SetUsable, "SetUsable",
                "From an area's OnEnter: the area is usable, with the icon 0 use, 1 char, 2 take, 3 search, 4 door.");
    b.AddMethod(&C::SetUnusable, "SetUnusable", "No area is usable.");
    b.AddMethod(&C::ExportDocumentation, "ExportDocumentation", "Writes this documentation to the log.");
    b.AddMethod(&C::EnableMapPoint, "EnableMapPoint", "Enables the map point of that id.");
    b.AddMethod(&C::DisableMapPoint, "DisableMapPoint",
                "Disables the map point of that id; its character leaves the map when its block is loaded.");

    b.SetGroup("OnLoad");
    // Scripts see this method as AssignCharacter, not under its C++ name.
    b.AddMethod(&C::AssignCharacterScript, "AssignCharacter",
                "From a map point's OnLoad: places the character of that id at the point; null when there is none.");

    // The class text states the fight rule that CDVMap::UpdateHero and CScriptAreas::StartFight
    // carry out.
    b.WriteClassInfo(
        "The world map. The distance walked times the current danger (of the ground, or set by the area under "
        "the hero) is summed; a fight starts when the sum exceeds the critical danger, which is drawn after every "
        "fight from [danger_limit_min, danger_limit_max]. The fight is started by StartFight of the "
        "highest-priority area the hero is in, else by the map's default script.");
    // Links the two classes through the indices their class data hold when this line runs.
    ombric::CClassRegistry::SetParent(ombric::ClassData<CDVMap>().index, ombric::ClassData<CDVScriptable>().index);
}
