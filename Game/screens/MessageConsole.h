#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Game/core/GameParts.h"
#include "framework/LogFile.h"
#include "framework/PrecisionTimer.h"

// Short messages of the running game at the top left of the screen: a new line
// appears below the others, stays three seconds, then the lines drift up and
// fade out. The last lines come back with ShowHistory. Every line is also
// appended to "console.txt".
class CMessageConsole : public IGameConsole {
public:
    struct TLine {
        std::string text;
        float time = 0.0f;  // seconds on the console's clock
        float y = 0.0f;     // screen pixels; negative above the screen
    };

    static constexpr float kLineHeight = 30.0f;
    static constexpr float kShowTime = 3.0f;
    static constexpr float kHistorySpeed = 180.0f;
    static constexpr float kHistoryTop = -300.0f;
    static constexpr size_t kHistoryLines = 10;
    static constexpr size_t kKeptLines = 3;

    // The clock gives the seconds since the console was made (a precision
    // timer when empty).
    explicit CMessageConsole(std::function<double()> clock = {}, const std::string& logName = "console.txt");

    void AddLine(const std::string& text) override;
    // Move by the engine's frame time, then Draw.
    void Render() override;
    void ShowHistory() override;
    void Clear() override { lines.clear(); }

    // The lines move by dt seconds of frame time.
    void Move(double dt);
    // Draws the visible lines with font 0.
    void Draw() const;

    const std::vector<TLine>& Lines() const { return lines; }
    bool InHistory() const { return history; }

private:
    float Now();

    CPrecisionTimer timer;
    std::function<double()> clock;
    CLogFile log;
    std::vector<TLine> lines;
    bool history = false;
};
