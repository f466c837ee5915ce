#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Game/gui/Window.h"

// The credits: full-screen pictures that cross-fade on a timetable
// ("creditsImages.cfg") under a column of lines and pictures scrolling up
// ("credits.cfg"), both looked up in the language's credits folder. The title
// screen holds it as a submenu and restarts it whenever it opens it.
class CDVCredits : public CWindow {
public:
    // Where the column starts, and the frame rate at which "credits.cfg"'s
    // speed (pixels a frame) holds.
    static constexpr double kStartY = 800.0;
    static constexpr double kFramesPerSecond = 60.0;

    struct TImage {
        int time = 0;
        std::string name;  // "END" closes the credits when its time comes
    };

    CDVCredits();

    // 1 when a file is missing (logged; the window stays empty), else 0.
    int Init() override;
    // From the start: text at y 800, the first picture.
    void Restart();
    void Update(int originX, int originY) override;

    const std::vector<TImage>& Timetable() const { return timetable; }
    const std::vector<std::unique_ptr<CStaticObject>>& Lines() const { return lines; }
    int ImageIndex() const { return imageIndex; }
    double TextY() const { return textY; }
    double TextX() const { return textX; }
    double ScrollSpeed() const { return scrollSpeed; }
    float FadeDuration() const { return fade; }

private:
    // Finds the file in the language's credits folder, else in "credits".
    Handle FindCreditsFile(const std::string& file);
    void ReadTimetable(const std::string& text);
    void ReadLines(const std::string& text);
    // Lines after the first go below the one before.
    void PlaceLine(CStaticObject& line, CStaticObject* previous, bool previousIsImage);

    std::vector<TImage> timetable;
    std::vector<std::unique_ptr<CTexture>> images;  // one per timetable record
    std::vector<std::unique_ptr<CStaticObject>> lines;
    std::vector<bool> imageLines;
    double startTime = 0.0;
    float imageStart = 0.0f;
    float fade = 5.0f;
    double scrollSpeed = 0.0;
    double textX = 0.0;
    double textY = 0.0;
    int imageIndex = 0;
};
