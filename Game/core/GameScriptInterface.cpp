// The game's script methods of state, keys, tutorials, mathematics, music and
// the small services; the others register beside their subsystems.
#include <strings.h>

#include <cmath>
#include <cstdio>

#include "Game/core/ColorGradient.h"
#include "Common/Keywick/Input.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/SubtractiveRandom.h"

namespace {

using TBuilder = ombric::CClassExportBuilder<CDVGame>;

int32_t GetAction(CDVGame* game) { return game->state; }
bool Fighting(CDVGame* game) { return game->state == kGameFight; }
void MsgBox(CDVGame*, const std::string&) {}
void MsgBoxNum(CDVGame*, float) {}
void MsgBoxNum2(CDVGame*, const std::string&, float) {}
float GetTime(CDVGame*) { return static_cast<float>(ei.time); }
std::string GetString(CDVGame*, const std::string& id) { return gApp ? gApp->GetText(id) : id; }

// A shop of a character or a stand-alone inventory; null opens a container.
void LoadShopMenu(CDVGame* game, CDVScriptable* trader) {
    auto* inventory = dynamic_cast<IGameInventory*>(trader);
    if (trader && !inventory) throw CRuntimeError("LoadShopMenu: the object is not an inventory.");
    game->LoadShopMenu(inventory);
}

int32_t Rand(CDVGame*, int32_t number) { return gRandom.Rand(number); }
float RandFloat(CDVGame*) { return static_cast<float>(gRandom.RandFloat()); }
float RandFloat1(CDVGame* game, float max) { return RandFloat(game) * max; }
float RandFloat2(CDVGame*, float min, float max) { return RandFloatRange(min, max); }

template <double (*F)(double)>
float Math(CDVGame*, float x) {
    return static_cast<float>(F(x));
}
double Atan(double x) { return std::atan2(x, 1.0); }
float ATan2(CDVGame*, float y, float x) { return static_cast<float>(std::atan2(double(y), double(x))); }

std::string FTrunc2(CDVGame*, float x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", double(x));
    return text;
}

int32_t CompareNoCase(CDVGame*, const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str());
}

template <CProfiles::EAction Key>
bool IsPressed(CDVGame*) {
    return kwick::input.KeyPressed(static_cast<unsigned char>(gProfiles.keys[static_cast<size_t>(Key)]));
}

void AddStateMethods(TBuilder& b) {
    b.SetGroup("Stav hry");
    b.AddFunction(&GetAction, "GetAction", "Číslo stavu hry: 1 svet, 5 animácia, 7 boj, 8 mapa, 9 koniec.");
    b.AddMethod(&CDVGame::PlayFullScreenVideo, "PlayFullScreenVideo", "Prehrá video na celú obrazovku.");
    b.AddParamDoc("name", "Meno súboru s cestou.");
    b.AddFunction(&Fighting, "Fighting", "Či práve prebieha boj.");

    b.SetGroup("Pomocné funkcie");
    b.AddFunction(&MsgBox, "MsgBox", "Nerobí nič.");
    b.AddParamDoc("text", "Text.");
    b.AddFunction(&MsgBoxNum, "MsgBoxNum", "Nerobí nič.");
    b.AddParamDoc("f", "Číslo.");
    b.AddFunction(&MsgBoxNum2, "MsgBoxNum2", "Nerobí nič.");
    b.AddParamDoc("caption", "Nadpis.");
    b.AddParamDoc("f", "Číslo.");
    b.AddMethod(&CDVGame::AcceptKeys, "AcceptKeys", "Povolí alebo zakáže ovládanie hlavnej postavy.");
    b.AddParamDoc("accept", "Povoliť.");
    b.AddMethod(&CDVGame::AcceptKeysInConversation, "AcceptKeysInConversation", "Povolí alebo zakáže ovládanie rozhovoru.");
    b.AddParamDoc("accept", "Povoliť.");
    b.AddMethod(&CDVGame::SetAcceptKeysImage, "SetAcceptKeysImage", "Obrázok zakázaných kláves.");
    b.AddParamDoc("filename", "Meno obrázka bez prípony; \"default\" je tlacitka_big.");
    b.AddMethod(&CDVGame::SetDefaultAcceptKeysImage, "SetDefaultAcceptKeysImage", "Obrázok zakázaných kláves tlacitka_big.");
    b.AddFunction(&GetTime, "GetTime", "Čas enginu, na ktorom beží scenár hry.");
    b.AddFunction(&GetString, "GetString", "Text z tabuľky textov.");
    b.AddParamDoc("id", "Identifikátor textu.");
    b.AddMethod(&CDVGame::Sleep, "Sleep", "Spánok: obraz stmavne a znova sa rozjasní.");
    b.AddParamDoc("enableKeys", "Na konci povoliť klávesy.");
}

void AddMathMethods(TBuilder& b) {
    b.SetGroup("Matematika");
    b.AddFunction(&Rand, "Rand", "Náhodné celé číslo od 0 po number - 1.");
    b.AddParamDoc("number", "Počet možností.");
    b.AddFunction(&RandFloat, "RandFloat", "Náhodné číslo z [0, 1).");
    b.AddFunction(&RandFloat1, "RandFloat1", "Náhodné číslo z [0, f).");
    b.AddParamDoc("f", "Horná hranica.");
    b.AddFunction(&RandFloat2, "RandFloat2", "Náhodné číslo od a smerom k b.");
    b.AddParamDoc("a", "Začiatok.");
    b.AddParamDoc("b", "Koniec.");
    b.AddFunction(&Math<std::sin>, "Sin", "Sínus, radiány.");
    b.AddFunction(&Math<std::cos>, "Cos", "Kosínus, radiány.");
    b.AddFunction(&Math<std::tan>, "Tan", "Tangens, radiány.");
    b.AddFunction(&Math<std::asin>, "ASin", "Arkus sínus.");
    b.AddFunction(&Math<std::acos>, "ACos", "Arkus kosínus.");
    b.AddFunction(&Math<Atan>, "ATan", "Arkus tangens.");
    b.AddFunction(&ATan2, "ATan2", "Arkus tangens y / x v celom kruhu.");
    b.AddFunction(&Math<std::fabs>, "FAbs", "Absolútna hodnota.");
    b.AddFunction(&Math<std::sqrt>, "Sqrt", "Druhá odmocnina.");
    b.AddFunction(&FTrunc2, "FTrunc2", "Číslo zaokrúhlené na dve desatinné miesta ako text.");
}

void AddServiceMethods(TBuilder& b) {
    b.SetGroup("Obchodovanie");
    b.AddFunction(&LoadShopMenu, "LoadShopMenu", "Otvorí obchod s inventárom; každá postava je inventár.");
    b.SetGroup("Konzola");
    b.AddMethod(&CDVGame::ShowConsoleTextId, "ShowConsoleTextId", "Vypíše do konzoly dva texty z tabuľky.");
    b.AddParamDoc("s1", "Prvý identifikátor.");
    b.AddParamDoc("s2", "Druhý identifikátor alebo \"\".");
    b.SetGroup("Scenárové akcie");
    b.AddMethod(&CDVGame::PlayCredits, "PlayCredits", "Prehrá titulky.");

    b.SetGroup("Hudba, zvuky a video");
    b.AddMethod(&CDVGame::StopMusic, "StopMusic", "Stíši všetku hudbu za 1.5 s.");
    b.AddMethod(&CDVGame::PlayMusic, "PlayMusic", "Spustí hudbu.");

    b.SetGroup("Ovladanie");
    b.AddFunction(&IsPressed<CProfiles::kUp>, "IsPressedKeyUp", "Je stlačená klávesa hore?");
    b.AddFunction(&IsPressed<CProfiles::kDown>, "IsPressedKeyDown", "Je stlačená klávesa dole?");
    b.AddFunction(&IsPressed<CProfiles::kLeft>, "IsPressedKeyLeft", "Je stlačená klávesa vľavo?");
    b.AddFunction(&IsPressed<CProfiles::kRight>, "IsPressedKeyRight", "Je stlačená klávesa vpravo?");
    b.AddFunction(&IsPressed<CProfiles::kAction>, "IsPressedKeyAction", "Je stlačená klávesa akcie?");
    b.AddFunction(&IsPressed<CProfiles::kCancel>, "IsPressedKeyCancel", "Je stlačená klávesa zrušenia?");

    b.SetGroup("Pomocné funkcie");
    b.AddMethod(&CDVGame::EnableMapFights, "EnableMapFights", "Odomkne mapu sveta.");
    b.AddParamDoc("enable", "Nepoužíva sa.");
    b.AddFunction(&CompareNoCase, "CompareNoCase", "Porovná texty bez ohľadu na veľkosť písmen.");
    b.AddMethod(&CDVGame::AnimateMaterialColor, "AnimateMaterialColor", "Prelína farbu materiálu k novej farbe.");
    b.AddParamDoc("materialName", "Meno materiálu.");
    b.AddParamDoc("r", "Červená alebo -1.");
    b.AddParamDoc("g", "Zelená alebo -1.");
    b.AddParamDoc("b", "Modrá alebo -1.");
    b.AddParamDoc("a", "Alfa alebo -1.");
    b.AddParamDoc("blendLen", "Trvanie v sekundách.");
    b.AddMethod(&CDVGame::CreateColorGradient, "CreateColorGradient", "Vytvorí farebný gradient s identifikátorom.");
    b.AddParamDoc("gradId", "Identifikátor gradientu.");

    b.SetGroup("Tutorial");
    b.AddMethod(&CDVGame::AddToTutorial, "AddToTutorial", "Zaradí položku tutoriálu.");
    b.AddParamDoc("text", "Text.");
    b.AddParamDoc("x", "Poloha okna x.");
    b.AddParamDoc("y", "Poloha okna y.");
    b.AddParamDoc("showArrow", "Ukázať šípku.");
    b.AddParamDoc("ax", "Poloha šípky x.");
    b.AddParamDoc("ay", "Poloha šípky y.");
    b.AddParamDoc("rot", "Smer šípky: 0 hore vľavo, 1 hore vpravo, 2 dole vpravo, 3 dole vľavo.");
    b.AddParamDoc("hack", "1 ikona nad hlavou, 2 obrázok zakázaných kláves.");
    b.AddMethod(&CDVGame::ShowTutorial, "ShowTutorial", "Ukáže zaradené položky tutoriálu.");
    b.AddMethod(&CDVGame::ShowInGameMessage, "ShowInGameMessage", "Ukáže zaradené položky ako správu.");
    b.AddMethod(&CDVGame::SetMapToMapOffset, "SetMapToMapOffset", "Posun obrázka mapy sveta.");
    b.SetGroup(ombric::CClassDocBuilder::kDefaultGroup);
}

}  // namespace

void AddScriptServiceMethods(TBuilder& builder) {
    AddStateMethods(builder);
    AddMathMethods(builder);
    AddServiceMethods(builder);
}
