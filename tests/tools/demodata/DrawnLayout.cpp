#include "DrawnLayout.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"

namespace drawnlayout {

std::ostream& operator<<(std::ostream& out, const TBox& b) {
    return out << "(" << b.left << ", " << b.top << ") - (" << b.right << ", " << b.bottom << ")";
}

namespace {

// The program's fonts by their glyph texture, and every other texture's file.
struct TTextures {
    std::map<IDirect3DBaseTexture9*, const menu::CFont*> fonts;
    std::map<IDirect3DBaseTexture9*, std::string> files;
};

TTextures KnownTextures() {
    TTextures known;
    if (!ei.mats) return known;
    for (uint32_t id = 0; id < ei.mats->Capacity(); ++id)
        if (const CMaterial* material = ei.mats->GetNoRef(id))
            if (IDirect3DBaseTexture9* texture = material->GetTexture(0))
                known.files[texture] = material->GetTextureFileName(0);
    for (int i = 0; gMenuBase && i < 3; ++i)
        if (menu::CMenuFont* font = gMenuBase->GetFont(i))
            for (const menu::CFont* face :
                 {static_cast<const menu::CFont*>(font), static_cast<const menu::CFont*>(font->GetLightFont())})
                if (const CMaterial* material = face ? ei.mats->GetNoRef(face->GetMaterialId()) : nullptr)
                    known.fonts[material->GetTexture(0)] = face;
    return known;
}

}  // namespace

// The 2D draws of a frame: quads of pre-transformed vertices. A text's box,
// one for each of its lines, is its glyphs' advances (the cells without the
// font's spacing) below the line gap, as the GUI measures a text.
std::vector<TDrawn> Drawn2D(const std::vector<dv::d3d::DrawRecord>& draws) {
    const TTextures known = KnownTextures();
    std::vector<TDrawn> out;
    for (const dv::d3d::DrawRecord& draw : draws) {
        if ((draw.fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZRHW || draw.stride < 16 || draw.VertexCount() == 0) continue;
        TDrawn drawn;
        IDirect3DBaseTexture9* texture = draw.textures[0];
        const auto font = known.fonts.find(texture);
        if (const auto file = known.files.find(texture); file != known.files.end()) drawn.file = file->second;
        const bool text = font != known.fonts.end() && draw.primitive == D3DPT_TRIANGLELIST;
        if (text) {
            drawn.kind = TDrawn::kText;
            const menu::CFont& face = *font->second;
            // Six vertices a glyph: its quad's corners are the first and the third.
            for (UINT v = 0; v + 2 < draw.VertexCount(); v += 6) {
                const float* a = &draw.Vertex<float>(v);
                const float* c = &draw.Vertex<float>(v + 2);
                const double scale = face.GetCellHeight() > 0 ? (c[1] - a[1]) / face.GetCellHeight() : 1.0;
                const double right = std::max<double>(a[0], c[0] - face.GetSpacing() * scale);
                if (right <= a[0]) continue;  // a space
                // A line of its own for each row of glyphs.
                if (!drawn.box.Empty() && a[1] + face.GetLineGap() * scale != drawn.box.top) {
                    out.push_back(drawn);
                    drawn.box = TBox();
                }
                drawn.box.Add(a[0], a[1] + face.GetLineGap() * scale);
                drawn.box.Add(right, c[1]);
            }
        } else {
            for (UINT v = 0; v < draw.VertexCount(); ++v) {
                const float* p = &draw.Vertex<float>(v);
                drawn.box.Add(p[0], p[1]);
            }
            const bool portrait =
                drawn.file.find("_hovor") != std::string::npos || drawn.file.find("_kruh") != std::string::npos;
            drawn.kind = portrait ? TDrawn::kPortrait : TDrawn::kPicture;
        }
        if (!drawn.box.Empty()) out.push_back(drawn);
    }
    // A window drawn twice in a frame (a scroll window draws itself in its
    // update as well as with its parent) shows its second drawing: of draws
    // alike, the last counts.
    const auto alike = [](const TDrawn& a, const TDrawn& b) {
        return a.kind == b.kind && a.file == b.file && a.box.left == b.box.left && a.box.top == b.box.top &&
               a.box.right == b.box.right && a.box.bottom == b.box.bottom;
    };
    std::vector<TDrawn> last;
    for (auto d = out.begin(); d != out.end(); ++d)
        if (std::none_of(d + 1, out.end(), [&](const TDrawn& later) { return alike(*d, later); })) last.push_back(*d);
    return last;
}

namespace {

// A panel of a window: a picture that is not the mouse's, nor as large as
// the screen (a frozen frame, a screen's whole background).
bool Panel(const TDrawn& d) {
    if (d.kind != TDrawn::kPicture || d.file.find("cursor") != std::string::npos) return false;
    const double area = (d.box.right - d.box.left) * (d.box.bottom - d.box.top);
    return area < 0.9 * kFrameWidth * kFrameHeight;
}

// A line's letters: its box without the foot of its cells, the room under
// the baseline for descenders, which lines set closer than their cells (the
// talk's) or a count on its button's lower edge may reach into.
TBox Letters(const TBox& line) {
    TBox letters = line;
    letters.bottom -= 0.2 * (line.bottom - line.top);
    return letters;
}

bool Holds(const TBox& outer, const TBox& inner, double margin) {
    return inner.left >= outer.left - margin && inner.top >= outer.top - margin &&
           inner.right <= outer.right + margin && inner.bottom <= outer.bottom + margin;
}

// A text that a later picture covers whole as the text stands in for it: an
// equipment slot's name under the square of the item worn there, "No
// picture" under a save's picture (made in memory, of no file).
bool StandsIn(const TDrawn& text, const TDrawn& cover) {
    const bool itemSquare = cover.file.find("bluebackground") != std::string::npos ||
                            cover.file.find("greenbackground") != std::string::npos;
    return (itemSquare || cover.file == "local") && Holds(cover.box, text.box, 0.0);
}

}  // namespace

// What is wrong with a frame's layout: a text over another text or over a
// portrait, a text drawn under a panel drawn after it (another window's), a
// text on panels none of which holds it whole (out of its box), a text or a
// picture partly beyond the screen's edges (half a texel's rounding
// allowed). A text wholly beyond them is not seen (the credits' lines before
// they scroll in); a portrait's quad holds its picture's clear margin.
std::vector<std::string> LayoutFaults(const std::vector<TDrawn>& drawn) {
    std::vector<std::string> faults;
    auto name = [](const TDrawn& d) {
        std::ostringstream out;
        out << (d.kind == TDrawn::kText       ? "text"
                : d.kind == TDrawn::kPortrait ? "portrait"
                                              : "picture")
            << " " << d.box << " (" << d.file << ")";
        return out.str();
    };
    const TBox screen{0.0, 0.0, double(kFrameWidth), double(kFrameHeight)};
    for (size_t i = 0; i < drawn.size(); ++i) {
        const TBox b = drawn[i].kind == TDrawn::kText ? Letters(drawn[i].box) : drawn[i].box;
        if (drawn[i].kind != TDrawn::kPortrait && b.Overlaps(screen) && !Holds(screen, b, 1.0))
            faults.push_back("off the screen: " + name(drawn[i]));
        if (drawn[i].kind != TDrawn::kText) continue;
        const bool hidden = std::any_of(drawn.begin() + std::ptrdiff_t(i) + 1, drawn.end(),
                                        [&](const TDrawn& cover) { return StandsIn(drawn[i], cover); });
        bool onPanel = false, inPanel = false;
        for (size_t j = 0; j < drawn.size(); ++j) {
            if (j == i || !b.Overlaps(drawn[j].box)) continue;
            if (drawn[j].kind == TDrawn::kPortrait ||
                (drawn[j].kind == TDrawn::kText && j > i && b.Overlaps(Letters(drawn[j].box))))
                faults.push_back(name(drawn[i]) + " over " + name(drawn[j]));
            if (!Panel(drawn[j])) continue;
            if (j > i) {
                if (!hidden) faults.push_back(name(drawn[i]) + " under " + name(drawn[j]));
                continue;
            }
            onPanel = true;
            inPanel |= Holds(drawn[j].box, b, 1.0);
        }
        if (onPanel && !inPanel) faults.push_back(name(drawn[i]) + " out of its box");
    }
    return faults;
}

namespace {

// A text drawn on a button or a panel that does not keep inside it: its
// letters run past the picture's sides or come within kCaptionMargin of
// them, or run past its top or bottom. The picture is the smallest panel
// drawn before the text under the text's middle.
constexpr double kCaptionMargin = 3.0;

}  // namespace

std::vector<std::string> CaptionFaults(const std::vector<TDrawn>& drawn) {
    std::vector<std::string> faults;
    for (size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i].kind != TDrawn::kText) continue;
        const TBox text = Letters(drawn[i].box);
        const double x = (text.left + text.right) / 2, y = (text.top + text.bottom) / 2;
        const TBox* under = nullptr;
        for (size_t j = 0; j < i; ++j) {
            const TBox& b = drawn[j].box;
            if (!Panel(drawn[j]) || x < b.left || x >= b.right || y < b.top || y >= b.bottom) continue;
            if (!under ||
                (b.right - b.left) * (b.bottom - b.top) < (under->right - under->left) * (under->bottom - under->top))
                under = &b;
        }
        if (under && (text.left < under->left + kCaptionMargin || text.right > under->right - kCaptionMargin ||
                      text.top < under->top || text.bottom > under->bottom)) {
            std::ostringstream out;
            out << "text " << text << " not inside the picture " << *under;
            faults.push_back(out.str());
        }
    }
    return faults;
}

}  // namespace drawnlayout
