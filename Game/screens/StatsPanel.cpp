/*
 * Lays out the hero's twelve label and value texts and fills the values from the hero's
 * statistics. Init creates the objects only while labels[0] is unset, so a second Init adds none;
 * Refresh reads the hero's numbers and SetValues writes them.
 */
#include "Game/screens/StatsPanel.h"

#include <string>

#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"

CDVStats::CDVStats() : CWindow("", 0, 0, 0) {
    name = "stats";
    visible = true;
}

int CDVStats::Init() {
    if (!labels[0]) {
        for (int i = 0; i < kEntries; ++i) {
            // Entries run down a column first: entry 7 is column 1, row 1, its label at (777,
            // 562).
            const int column = i / kRows, row = i % kRows;
            labels[size_t(i)] = AddStatic(std::make_unique<CStaticObject>(
                "", labelsX + labelsColumnStep * column, labelsY + labelsRowStep * row, LabelTextNumber(i)));
            values[size_t(i)] = AddStatic(std::make_unique<CStaticObject>("", valuesX + valuesColumnStep * column,
                                                                          valuesY + valuesRowStep * row, 0));
            values[size_t(i)]->text.rightAligned = true;
        }
    }
    return CWindow::Init();
}

void CDVStats::Refresh() {
    auto* hero = gGame ? dynamic_cast<CDVCharacter*>(gGame->hero.Get()) : nullptr;
    if (!hero) return;
    std::vector<int32_t> numbers;
    hero->GetStatValues(numbers);
    SetValues(numbers);
}

void CDVStats::SetValues(const std::vector<int32_t>& numbers) {
    SetTextScale(textScale);
    for (size_t i = 0; i < size_t(kEntries) && i < numbers.size(); ++i)
        if (values[i]) values[i]->SetText(std::to_string(numbers[i]));
    // Only a vector longer than twelve adds the maximum: hit points 40 with a last entry of 55
    // read "40/55".
    if (values[2] && numbers.size() > size_t(kEntries)) {
        std::string hitPoints = std::to_string(numbers[2]);
        hitPoints.push_back('/');
        hitPoints.append(std::to_string(numbers.back()));
        values[2]->SetText(hitPoints);
    }
}
