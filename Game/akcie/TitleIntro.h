#pragma once

#include <cstdint>
#include <string>

class CDVApp;

// The intro the program plays once per run before its first title screen: the
// real-time animation of an id (MakeRTAnimation) with its music, drawn frame
// by frame while the application builds its title screen (state 1), until
// the animation ends or Escape or Space is pressed. An animation that cannot
// be made is logged and skipped. Without an engine nothing is played.
void InstallTitleIntro(CDVApp& app, int32_t animId, const std::string& music);
