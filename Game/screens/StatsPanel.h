#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "Game/gui/Window.h"

// The hero's twelve numbers in two columns of six label and value pairs:
// damage, defence, hit points (current/maximum), experience, experience for
// the next level, money, level and the five base attributes. A window
// without a layout file, named "stats"; its owners refresh it with theirs.
class CDVStats : public CWindow {
public:
    static constexpr int kEntries = 12;
    static constexpr int kRows = 6;

    CDVStats();

    int Init() override;
    // The hero's statistics (nothing without a game or hero).
    void Refresh() override;
    // Entries 0 to 11 in decimal; the hit points get "/" and the last entry
    // (the maximum) appended. A shorter vector leaves the missing values as they were.
    virtual void SetValues(const std::vector<int32_t>& values);

    // The menu text number of label i.
    static int LabelTextNumber(int i) { return i < 6 ? 140 + i : (i == 6 ? 146 : 103 + i); }

    int valuesX = 755, valuesY = 538;
    int valuesColumnStep = 175, valuesRowStep = 24;
    int labelsX = 595, labelsY = 538;
    int labelsColumnStep = 182, labelsRowStep = 24;
    std::array<CStaticObject*, kEntries> labels{};  // the window owns them
    std::array<CStaticObject*, kEntries> values{};
    std::pair<double, double> textScale{0.75, 0.75};
};
