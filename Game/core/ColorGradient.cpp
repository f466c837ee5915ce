#include "ColorGradient.h"

void RegisterCDVColorGradient() {
    static const char* const kMethods = "Metódy";
    ombric::CClassExportBuilder<CDVColorGradient> builder;
    builder.SetGroup(kMethods);
    builder.AddMethod(&CDVColorGradient::Add, "Add", "Pridá farbu na daný uzol.");
    builder.AddParamDoc("t", "V akom bode sa má umiestniť farba.");
    builder.AddParamDoc("color", "Hodnota farby ARGB");
    builder.AddReturnDoc(
        "Vráti gradient do ktorého sa pridalo, je to aby sa dali funkcie Add reťaziť, viď InitPerks v gamescripte.");
    builder.AddMethod(&CDVColorGradient::Get, "Get", "Vráti interpolovanú farbu v danom bode.");
    builder.AddParamDoc("t", "V ktorom bode sa bude interpolovať.");
    builder.WriteClassInfo("Farebný gradient: farby v uzloch, medzi nimi lineárna interpolácia.");
}
