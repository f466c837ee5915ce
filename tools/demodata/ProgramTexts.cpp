#include "tools/demodata/ProgramTexts.h"

#include <cstdlib>
#include <string_view>

namespace programtexts {

const std::vector<TText>& Texts() {
    static const std::vector<TText> texts = {
        // The attributes screen: points to spend, the five attributes, the
        // conviction and what each attribute is for.
        {"MENU_078", "Points to spend:", "Body na rozdelenie:"},
        {"MENU_110", "Strength", "Sila"},
        {"MENU_111", "Agility", "Obratnosť"},
        {"MENU_112", "Endurance", "Výdrž"},
        {"MENU_113", "Intelligence", "Inteligencia"},
        {"MENU_114", "Perception", "Vnímanie"},
        {"MENU_240", "Conviction:", "Presvedčenie:"},
        {"__PROPERTY_DESCRIPTION_0", "Strength: the weight of every blow.", "Sila: váha každého úderu."},
        {"__PROPERTY_DESCRIPTION_1", "Agility: how soon you act in a fight, and your defence.",
         "Obratnosť: ako skoro v boji konáš, a tvoja obrana."},
        {"__PROPERTY_DESCRIPTION_2", "Endurance: how many wounds you can take.", "Výdrž: koľko zranení znesieš."},
        {"__PROPERTY_DESCRIPTION_3", "Intelligence: the strength of your spells.",
         "Inteligencia: sila tvojich kúziel."},
        {"__PROPERTY_DESCRIPTION_4", "Perception: what you notice, and how well you aim.",
         "Vnímanie: čo si všimneš, a ako dobre mieriš."},
        // An item's numbers in its description: a weapon's share one row
        // (its attack at x 214, its defence at 290, its strength at 370).
        {"MENU_120", "Atk", "Út"},
        {"MENU_121", "Str", "Sil"},
        {"MENU_123", "Def", "Obr"},
        // A fighter's level beside his name.
        {"MENU_109", "level", "úroveň"},
        // The statistics panel.
        {"MENU_140", "Damage", "Zranenie"},
        {"MENU_141", "Defence", "Obrana"},
        {"MENU_142", "Hit points", "Životy"},
        {"MENU_143", "Experience", "Skúsenosti"},
        {"MENU_144", "Next level", "Ďalšia úroveň"},
        {"MENU_145", "Money", "Peniaze"},
        {"MENU_146", "Level", "Úroveň"},
        // The weapon kinds (types 5 to 10) and the skills with them; the three schools of magic.
        {"MENU_150", "Dagger", "Dýka"},
        {"MENU_151", "Short sword", "Krátky meč"},
        {"MENU_152", "Long sword", "Dlhý meč"},
        {"MENU_153", "Axe", "Sekera"},
        {"MENU_154", "Hammer", "Kladivo"},
        {"MENU_155", "Club", "Palica"},
        {"MENU_160", "Nature magic", "Mágia prírody"},
        {"MENU_161", "Holy magic", "Svätá mágia"},
        {"MENU_162", "Mind magic", "Mágia mysle"},
        // The conviction's levels.
        {"PRESV_DOBRA_400", "Good", "Dobrý"},
        {"PRESV_DOBRA_600", "Noble", "Ušľachtilý"},
        {"PRESV_DOBRA_800", "Righteous", "Spravodlivý"},
        {"PRESV_DOBRA_1000", "Saintly", "Svätý"},
        {"PRESV_ZLA_400", "Wicked", "Zlomyseľný"},
        {"PRESV_ZLA_600", "Vile", "Podlý"},
        {"PRESV_ZLA_800", "Ruthless", "Bezohľadný"},
        {"PRESV_ZLA_1000", "Fiendish", "Diabolský"},
        // The fight's status line.
        {"FGUI_STATUS", "Status", "Stav"},
        // Saving and loading.
        {"MENU_SAVEGAME", "Saving...", "Ukladám..."},
        {"__MAP", "World map", "Mapa sveta"},
        {"__AUTO_SAVE", "Game saved.", "Hra uložená."},
        {"__QUICK_LOAD", "Quick load", "Rýchle nahratie"},
        // The demo's places, as the save list shows them.
        {"LOC_VALE", "Dornvale", "Dornvale"},
        {"ZONE_GATE", "Village gate", "Brána dediny"},
        {"ZONE_YARD", "Elder's yard", "Dvor starostu"},
        {"LOC_HUT", "Woodcutter's hut", "Drevorubačova chata"},
        {"ZONE_HUT", "Before the hut", "Pred chatou"},
    };
    return texts;
}

std::vector<int> MenuNumbers() {
    std::vector<int> numbers;
    for (const TText& text : Texts()) {
        const std::string_view id = text.id;
        if (id.starts_with("MENU_") && id.size() == 8) numbers.push_back(std::atoi(text.id + 5));
    }
    return numbers;
}

}  // namespace programtexts
