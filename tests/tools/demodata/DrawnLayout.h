#pragma once

// The layout of a frame's 2D screen, as the device saw its draws: the texts
// (in the program's fonts), portraits and pictures drawn, and what is wrong
// with how they lie.
#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/d3d/DeviceControl.h"

namespace drawnlayout {

constexpr int kFrameWidth = 1024, kFrameHeight = 768;

// A rectangle of the screen, right and bottom excluded.
struct TBox {
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
    void Add(double x, double y) {
        left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
    }
    bool Empty() const { return right <= left || bottom <= top; }
    // Overlapping by more than a texel each way.
    bool Overlaps(const TBox& o) const {
        return std::min(right, o.right) - std::max(left, o.left) > 1.0 &&
               std::min(bottom, o.bottom) - std::max(top, o.top) > 1.0;
    }
};

std::ostream& operator<<(std::ostream& out, const TBox& b);

// What a 2D draw showed: a text (in one of the program's fonts), a portrait
// (a character's picture, "<id>_hovor" or "<id>_kruh"), or another picture.
struct TDrawn {
    enum EKind { kText, kPortrait, kPicture } kind = kPicture;
    std::string file;  // the texture's file
    TBox box;
};

// The 2D draws of a frame: quads of pre-transformed vertices. A text's box,
// one for each of its lines, is its glyphs' advances (the cells without the
// font's spacing) below the line gap, as the GUI measures a text. Of draws
// alike (a scroll window draws itself in its update as well as with its
// parent) the last counts.
std::vector<TDrawn> Drawn2D(const std::vector<dv::d3d::DrawRecord>& draws);

// A text over another text or over a portrait, a text drawn under a panel
// drawn after it (another window's), a text on panels none of which holds it
// whole (out of its box), a text or a picture partly beyond the screen's
// edges.
std::vector<std::string> LayoutFaults(const std::vector<TDrawn>& drawn);

// A text drawn on a button or a panel that does not keep inside it.
std::vector<std::string> CaptionFaults(const std::vector<TDrawn>& drawn);

}  // namespace drawnlayout
