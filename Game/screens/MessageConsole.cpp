/*
 * Keeps a stack of timed text lines, each with a vertical position. AddLine logs the text and
 * places it under the last line still on screen. Each frame, Render calls Move, which lifts the
 * lines once their time is over. Each later line is chained to the one above it. Draw fades lines
 * that are partly above the screen. ShowHistory lowers the first line back down, and the chain
 * pulls the others along.
 */
#include "Game/screens/MessageConsole.h"

#include <algorithm>

#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "engine3D/core/eng_interface.h"

CMessageConsole::CMessageConsole(std::function<double()> clock, const std::string& logName)
    : clock(std::move(clock)), log(logName, false) {}

// The injected clock wins; without one, the precision timer is used.
float CMessageConsole::Now() { return static_cast<float>(clock ? clock() : timer.GetElapsed()); }

void CMessageConsole::AddLine(const std::string& text) {
    log.LogRaw("%s\n", text.c_str());
    // The new line goes straight under the last one while that line's bottom is still on screen.
    // Otherwise it goes at the top. A last line at y 30 gives 60; one at y -40 gives 0.
    const float y = !lines.empty() && lines.back().y + kLineHeight > 0.0f ? lines.back().y + kLineHeight : 0.0f;
    lines.push_back(TLine{text, Now(), y});
}

void CMessageConsole::ShowHistory() {
    if (lines.empty()) return;
    const size_t k = lines.size() > kHistoryLines ? lines.size() - kHistoryLines : 0;
    // The line ten from the end, or the first line, is already visible, so there is nothing to
    // bring back.
    if (lines[k].y >= 0.0f) return;
    lines[k].y = std::max(lines[k].y, kHistoryTop);
    history = true;
    // Resetting the first line's time keeps it from starting to rise again as soon as history mode
    // ends.
    lines.front().time = Now();
}

void CMessageConsole::Move(double dt) {
    if (lines.empty()) return;
    const float t = Now();
    const float step = static_cast<float>(dt);
    const size_t n = lines.size();
    const auto firstShown = std::find_if(lines.begin(), lines.end(), [](const TLine& line) { return line.y >= 0.0f; });
    const float speed = std::max(1.0f, static_cast<float>(lines.end() - firstShown) * 0.2f);
    // Nothing moves once even the last line is fully above the screen, unless history is lowering
    // the lines.
    if (lines.back().y > -kLineHeight || history) {
        TLine& first = lines.front();
        if (history) {
            first.y += kHistorySpeed * step;
            if (first.y > 0.0f) {
                first.y = 0.0f;
                history = false;
            }
        } else if (t - first.time > kShowTime) {
            first.y -= kLineHeight * speed * step;
        }
        for (size_t i = 1; i < n; ++i) {
            const float below = lines[i - 1].y + kLineHeight;
            // An expired line follows the one above it. A line still within its time stays at or
            // below the top.
            if (t - lines[i].time > kShowTime) {
                lines[i].y = below;
                continue;
            }
            lines[i].y = std::max(below, 0.0f);
            // When a fresh line touches the top, every line above it is restacked 30 pixels apart
            // upward, so the lines never overlap.
            if (lines[i].y == 0.0f)
                for (size_t j = i; j-- > 0;) lines[j].y = lines[j + 1].y - kLineHeight;
        }
    }
    // At most one line is dropped per frame. It must be fully above the screen, and the last three
    // lines are always kept.
    if (lines.front().y <= -kLineHeight && n > kKeptLines) lines.erase(lines.begin());
}

void CMessageConsole::Draw() const {
    menu::CMenuFont* font = gMenuBase ? gMenuBase->GetFont(0) : nullptr;
    if (!font) return;
    font->SetScale(1.0f, 1.0f);
    IDirect3DDevice9* device = ei.pd3dDevice;
    DWORD factor = 0xFFFFFFFFu;
    if (device) device->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
    for (const TLine& line : lines) {
        if (line.y <= -kLineHeight) continue;
        uint32_t colour = 0xFFFFFFFFu;
        if (line.y < 0.0f) {
            // The alpha is proportional to how much of the line is visible. At y = -15 it is 15/30
            // × 255, which is about 127.
            const auto alpha = static_cast<uint32_t>((line.y + kLineHeight) / kLineHeight * 255.0f);
            colour = (alpha << 24) | 0x00FFFFFFu;
            // The texture factor carries the same alpha, so the glyph texture fades as well. The
            // saved factor is restored after each faded line.
            if (device) device->SetRenderState(D3DRS_TEXTUREFACTOR, (factor & 0x00FFFFFFu) | (alpha << 24));
        }
        font->DrawText(2.0, line.y, colour, line.text);
        if (device && line.y < 0.0f) device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    }
}

void CMessageConsole::Render() {
    Move(ei.timeDelta);
    Draw();
}
