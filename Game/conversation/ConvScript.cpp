// The script class "CDVConv": speakers, transitions, history and variables of
// a running conversation.

#include "Game/conversation/Conversation.h"
#include "Game/core/ScriptHost.h"
#include "libs/ombric/ClassRegistry.h"

namespace {

const char* const kCharacters = "Postavy";
const char* const kHandling = "Manipulácia rozhovoru";
const char* const kVariables = "Premenné v rozhovore";

void AddTranParams(ombric::CClassExportBuilder<CDVConv>& b) {
    b.AddParamDoc("node_from", "Id uzla, z ktorého prechod vychádza.");
    b.AddParamDoc("node_to", "Id uzla, do ktorého prechod vedie.");
}

}  // namespace

void RegisterCDVConv() {
    ombric::CClassExportBuilder<CDVConv> b;
    b.SetGroup(kCharacters);
    b.AddMethod(&CDVConv::SetCharId, "SetCharId", "Priradí postavu hry k farbe (hovoriacemu) rozhovoru.");
    b.AddParamDoc("color", "Farba hovoriaceho, 0 až 5.");
    b.AddParamDoc("characterId", "Id postavy.");

    b.SetGroup(kHandling);
    b.AddMethod(&CDVConv::EnableTran, "EnableTran", "Povolí alebo zakáže prechod (vyčerpaný prechod ostane).");
    AddTranParams(b);
    b.AddParamDoc("enable", "true povolí, false zakáže.");
    b.AddMethod(&CDVConv::EnableTr, "EnableTr", "Povolí prechod.");
    AddTranParams(b);
    b.AddMethod(&CDVConv::DisableTr, "DisableTr", "Zakáže prechod.");
    AddTranParams(b);
    b.AddMethod(&CDVConv::IsEnabledTran, "IsEnabledTran", "Či je prechod povolený.");
    AddTranParams(b);
    b.AddMethod(&CDVConv::LeadsToEndTran, "LeadsToEndTran",
                "Či je prechod povolený a z jeho cieľa sa dá prísť do koncového uzla.");
    AddTranParams(b);
    b.AddMethod(&CDVConv::IsAloneTran, "IsAloneTran",
                "Či je prechod poslednou cestou k nejakému koncovému uzlu (žiaden iný povolený prechod uzla tam "
                "nevedie).");
    AddTranParams(b);
    b.AddMethod(&CDVConv::SetVisited, "SetVisited", "Nastaví počet prechodov cez prechod; zakázanie sleduje limit.");
    AddTranParams(b);
    b.AddParamDoc("num_visited", "Počet prechodov.");
    b.AddMethod(&CDVConv::GetVisited, "GetVisited", "Koľkokrát sa prešlo cez prechod.");
    AddTranParams(b);
    b.AddMethod(&CDVConv::PassedThrough, "PassedThrough",
                "Či sa v tomto behu prešlo uzlom: steps 0 aktuálny uzol, inak najviac steps posledných uzlov "
                "(-1 všetky).");
    b.AddParamDoc("nodeId", "Id uzla.");
    b.AddParamDoc("steps", "Koľko posledných uzlov prezrieť.");
    b.AddMethod(&CDVConv::Continue, "Continue",
                "Pokračuje v rozhovore, ako keby hráč stlačil Enter. Nevolať z OnStart.");

    b.SetGroup(kVariables);
    b.AddMethod(&CDVConv::GetIVar, "GetIVar", "Hodnota premennej ako int.");
    b.AddParamDoc("varName", "Meno premennej.");
    b.AddMethod(&CDVConv::GetFVar, "GetFVar", "Hodnota premennej ako float.");
    b.AddParamDoc("varName", "Meno premennej.");
    b.AddMethod(&CDVConv::GetSVar, "GetSVar", "Reťazec premennej; prázdny, ak nedrží reťazec.");
    b.AddParamDoc("varName", "Meno premennej.");
    b.AddMethod(&CDVConv::SetIVar, "SetIVar", "Nastaví premennej int.");
    b.AddParamDoc("varName", "Meno premennej.");
    b.AddParamDoc("intVal", "Hodnota.");
    b.AddMethod(&CDVConv::SetFVar, "SetFVar", "Nastaví premennej float.");
    b.AddParamDoc("varName", "Meno premennej.");
    b.AddParamDoc("fltVal", "Hodnota.");
    b.AddMethod(&CDVConv::SetSVar, "SetSVar", "Nastaví premennej reťazec.");
    b.AddParamDoc("varName", "Meno premennej.");
    b.AddParamDoc("strVal", "Hodnota.");

    b.WriteClassInfo("Rozhovor: graf viet, jeho skript a postavy, ktoré ho hovoria.");
    ombric::CClassRegistry::SetParent(ombric::ClassData<CDVConv>().index, ombric::ClassData<CDVScriptable>().index);
}
