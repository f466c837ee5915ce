#include "Game/core/ScriptHost.h"
#include "Game/world/ActivePoint.h"
#include "Game/world/Location.h"
#include "Game/world/Zone.h"

void RegisterCDVZone() {
    using C = CDVZone;
    ombric::CClassExportBuilder<C> b;
    b.SetGroup("Aktívne body");
    b.AddMethod(&C::GetAP, "GetAP", "Vráti aktívny bod zóny s daným ID. Ak v zóne taký nie je, skript skončí chybou.");
    b.AddParamDoc("apId", "ID aktívneho bodu (na veľkosti písmen záleží).");
    b.AddMethod(&C::HasAP, "HasAP", "Či má zóna aktívny bod s daným ID.");
    b.AddParamDoc("apId", "ID aktívneho bodu.");

    b.SetGroup("Predmety v zóne");
    b.AddMethod(&C::EnableItem, "EnableItem",
                "Zobrazí predmet modelu zóny (.tnd). Predmet musí byť v modeli jediný, okrem <code>ohen</code> a "
                "<code>fakla</code>, z ktorých sa zobrazí prvý nájdený.");
    b.AddParamDoc("itemName", "Meno predmetu v modeli; na veľkosti písmen záleží.");
    b.AddMethod(&C::DisableItem, "DisableItem", "Skryje predmet modelu zóny; pravidlá ako pri EnableItem.");
    b.AddParamDoc("itemName", "Meno predmetu v modeli; na veľkosti písmen záleží.");
    b.AddMethod(&C::EnableAllItems, "EnableAllItems", "Zobrazí všetky uzly modelu zóny.");
    b.AddMethod(&C::DisableAllItems, "DisableAllItems", "Skryje všetky uzly modelu zóny.");
    b.AddMethod(&C::SetItemAnimation, "SetItemAnimation",
                "Spustí animáciu na predmete modelu zóny, ktorý musí byť v modeli jediný.");
    b.AddParamDoc("itemName", "Meno predmetu v modeli.");
    b.AddParamDoc("animFajlNejm", "Súbor animácie.");
    b.AddParamDoc("loop", "Či sa animácia opakuje.");
    b.AddParamDoc("blend", "Čas prelínania s predchádzajúcou animáciou v sekundách.");
    b.AddReturnDoc("Dĺžka animácie v sekundách (0, keď sa nespustila).");
    b.AddMethod(&C::SetItemAnimationEx, "SetItemAnimationEx",
                "Ako SetItemAnimation, s posunom začiatku a dĺžkou prehrávania.");
    b.AddParamDoc("itemName", "Meno predmetu v modeli.");
    b.AddParamDoc("animFajlNejm", "Súbor animácie.");
    b.AddParamDoc("loop", "Či sa animácia opakuje.");
    b.AddParamDoc("blend", "Čas prelínania v sekundách.");
    b.AddParamDoc("startOffset", "Začiatok v rozsahu 0 až 1 dĺžky animácie.");
    b.AddParamDoc("lenght", "Dĺžka prehrávania v sekundách; -1 je vlastná dĺžka animácie.");
    b.AddReturnDoc("Dĺžka animácie v sekundách (0, keď sa nespustila).");
    b.AddMethod(&C::StopItemAnimation, "StopItemAnimation", "Odstráni animácie jediného predmetu s týmto menom.");
    b.AddParamDoc("itemName", "Meno predmetu v modeli.");
    b.AddMethod(&C::SetItemStaticPosition, "SetItemStaticPosition",
                "Nastaví jediný predmet s týmto menom do pózy prvého snímku animácie.");
    b.AddParamDoc("itemName", "Meno predmetu v modeli.");
    b.AddParamDoc("animFajlNejm", "Súbor animácie.");

    b.SetGroup("Preloadovanie zón");
    b.AddMethod(&C::PreloadZone, "PreloadZone",
                "Ohlási, že grafika zóny sa má nahrať dopredu. Volať iba z funkcie <code>__Preload</code> skriptu "
                "zóny.");
    b.AddParamDoc("zoneId", "ID zóny, ktorá sa má nahrať.");
    b.AddMethod(&C::Preload, "Preload",
                "Zozbiera zóny, ktoré ohlási <code>__Preload</code>, a začne ich nahrávať na pozadí. Hra ho volá po "
                "každej zmene zóny.");

    b.SetGroup("Scenárové akcie");
    b.AddMethod(&C::CAInsectsAP, "CAInsectsAP",
                "Vytvorí akciu roja mušiek na aktívnom bode zóny a vráti jej ID; akciu treba pridať do scenára. "
                "Grafika zóny musí byť nahratá.");
    b.AddParamDoc("apId", "ID aktívneho bodu.");
    b.AddParamDoc("height", "Výška nad aktívnym bodom v metroch.");
    b.AddParamDoc("duration", "Trvanie v sekundách; záporné trvá navždy.");
    b.AddParamDoc("number", "Počet mušiek; nemal by byť viac ako 500.");
    b.AddParamDoc("scale", "Veľkosť roja; normálne okolo 8.0.");
    b.AddParamDoc("insectSize", "Veľkosť mušky; normálne okolo 0.8.");
    b.AddParamDoc("color1", "Farba ARGB; farba každej mušky sa náhodne vyberie medzi color1 a color2.");
    b.AddParamDoc("color2", "Druhá farba ARGB.");
    b.AddReturnDoc("ID akcie.");
    b.WriteClassInfo(
        "Zóna lokácie: jedna predrenderovaná scéna s vrstvami obrázkov, pochôdznou sieťou, modelom predmetov, "
        "aktívnymi bodmi a skriptom. Skripty ju majú v premennej <code>zone</code>.");
    ombric::CClassRegistry::SetParent(ombric::ClassData<C>().index, ombric::ClassData<CDVScriptable>().index);
}

void RegisterCDVLocation() {
    using C = CDVLocation;
    ombric::CClassExportBuilder<C> b;
    b.SetGroup("random zvuky");
    b.AddMethod(&C::ConfigureSoundChannel, "ConfigureSoundChannel",
                "Nastaví zvukový kanál lokácie: náhodné zvuky s pauzou medzi minTime a maxTime, voliteľne z "
                "aktívneho bodu aktuálnej zóny.");
    b.AddParamDoc("i", "Číslo kanála 0 až 9.");
    b.AddParamDoc("minTime", "Najkratšia pauza medzi zvukmi v sekundách.");
    b.AddParamDoc("maxTime", "Najdlhšia pauza v sekundách.");
    b.AddParamDoc("apName", "Aktívny bod, z ktorého zvuk znie; prázdny nechá kanál, ako bol.");
    b.AddParamDoc("vyska", "Výška zvuku nad zemou v metroch.");
    b.AddMethod(&C::AddSoundToChannel, "AddSoundToChannel",
                "Pridá zvuk do kanála; kanál hrá náhodne vybraný z pridaných zvukov.");
    b.AddParamDoc("i", "Číslo kanála 0 až 9.");
    b.AddParamDoc("soundFileName", "Súbor zvuku.");
    b.AddParamDoc("volume", "Hlasitosť: 1 normálna, 0 ticho.");
    b.AddMethod(&C::ClearSoundChannel, "ClearSoundChannel", "Odstráni zvuky kanála; znejúce zvuky stíchnu.");
    b.AddParamDoc("i", "Číslo kanála 0 až 9.");
    b.WriteClassInfo(
        "Lokácia: skupina zón so skriptom, ktorý je rodičom skriptov jej zón, a desiatimi kanálmi náhodných "
        "zvukov. Skripty ju majú v premennej <code>loc</code>.");
    ombric::CClassRegistry::SetParent(ombric::ClassData<C>().index, ombric::ClassData<CDVScriptable>().index);
}
