#pragma once

#include <cstdint>
#include <memory>
#include <string>

class IGameRTAnimation;

// The intro the program plays once per run before its first title screen: the
// real-time animation of an id (MakeRTAnimation) with its music, drawn frame
// by frame while the application builds its title screen (state 1), until
// the animation ends or Escape or Space is pressed. An animation that cannot
// be made is logged and skipped.
class CTitleIntro {
public:
    CTitleIntro(int32_t animId, std::string music);
    ~CTitleIntro();
    CTitleIntro(const CTitleIntro&) = delete;
    CTitleIntro& operator=(const CTitleIntro&) = delete;

    // One frame, drawn and presented; false once the intro is over (it has
    // then ended and is finished).
    bool Frame();
    bool Finished() const { return finished; }

private:
    void Finish();

    int32_t animId;
    std::string music;
    std::unique_ptr<IGameRTAnimation> animation;
    bool finished = false;
};
