#include "ColorGradient.h"

void RegisterCDVColorGradient() {
    static const char* const kMethods = "Metódy";  // methods
    ombric::CClassExportBuilder<CDVColorGradient> builder;
    builder.SetGroup(kMethods);
    // The scripts' documentation of these two is given: Add puts a colour at a
    // node and returns the gradient, so that calls chain; Get interpolates at a point.
    builder.AddMethod(&CDVColorGradient::Add, "Add", "Pridá farbu na daný uzol.");
    builder.AddParamDoc("t", "V akom bode sa má umiestniť farba.");
    builder.AddParamDoc("color", "Hodnota farby ARGB");
    builder.AddReturnDoc(
        "Vráti gradient do ktorého sa pridalo, je to aby sa dali funkcie Add reťaziť, viď InitPerks v gamescripte.");
    builder.AddMethod(&CDVColorGradient::Get, "Get", "Vráti interpolovanú farbu v danom bode.");
    builder.AddParamDoc("t", "V ktorom bode sa bude interpolovať.");
    builder.WriteClassInfo("A colour gradient: colours at its nodes, linear interpolation between them.");
}
