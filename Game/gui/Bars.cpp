/*
 * Implements the bar widgets, a knob moving over a texture among a fixed number of steps, and the
 * check box, binding each to an application setting. At Init a track bar or check box hands its
 * first press message, carrying the address of its own setting pointer, to the dispatcher. After
 * that, keys, clicks and drags change step, and WriteValue or Press write the result through that
 * pointer. UpdateKnob derives the knob position from step, and dragging derives step from the knob
 * position.
 */
#include "Game/gui/Bars.h"

#include <algorithm>
#include <iostream>

#include "Common/Keywick/Input.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "framework/LogFile.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"

namespace {

// Hands the widget's first press message, when it is of class M, to the
// application to bind slot: posted with slot as its payload and dispatched at
// once (the dispatcher owns it from then on). False, with a line on the
// standard error stream for a message of another class, when nothing was
// handed over.
template <class M, class T>
bool BindSetting(CDynamicObject& widget, T** slot, const char* widgetKind) {
    if (widget.pressMessages.empty()) return false;
    auto* message = dynamic_cast<M*>(widget.pressMessages.front().get());
    if (!message) {
        std::cerr << widgetKind << " " << widget.GetName() << ": its message \"" << widget.pressMessages.front()->name
                  << "\" is of the wrong class, the setting stays unbound" << std::endl;
        return false;
    }
    message->slot = slot;
    // The message is moved out of the press list, so later presses never post it again.
    std::unique_ptr<CMessage> taken = std::move(widget.pressMessages.front());
    widget.pressMessages.erase(widget.pressMessages.begin());
    gMessageDispatcher.Post(std::move(taken));
    gMessageDispatcher.Dispatch();
    return true;
}

}  // namespace

// ---- CBar ------------------------------------------------------------------------

CBar::CBar(const std::string& textureName, int x, int y, int stringId)
    : CDynamicObject(textureName, x, y, nullptr, stringId, nullptr), knob(textureName + "_slider", x, y) {}

// Example: step 5 of 11 steps gives 5 / 10 = 0.5. A stepCount of 1 or less gives 0 and avoids
// dividing by zero.
double CBar::StepFraction() const { return stepCount > 1 ? double(step) / (stepCount - 1) : 0.0; }

void CBar::Update() {}

int CBar::Init() {
    CDynamicObject::Init();
    knob.texture.SetName(texture.GetName() + "_slider");
    // The position is set both before and after knob.Init, so the knob ends at the bar's texture
    // origin whatever Init does to it.
    knob.SetPosition(position.x + textureOffset.x, position.y + textureOffset.y);
    knob.Init();
    knob.SetPosition(position.x + textureOffset.x, position.y + textureOffset.y);
    UpdateKnob();
    return 0;
}

void CBar::Render(int originX, int originY) {
    CDynamicObject::Render(originX, originY);
    // This knob is drawn relative to the bar's position, so its coordinates are bar-relative here.
    knob.CStaticObject::Render(originX + position.x, originY + position.y);
}

void CBar::Press() { CDynamicObject::Press(); }

void CBar::PressAt(const POINT&) { CDynamicObject::Press(); }

void CBar::OnMouseUp(const POINT& point) {
    // The point is made bar-relative before the knob sees it, to match those bar-relative
    // coordinates.
    knob.CDragObject::OnMouseUp(POINT{point.x - position.x, point.y - position.y});
    UpdateKnob();
}

void CBar::OnMouseMove(const POINT&) {}

void CBar::SetPosition(double fraction) {
    // Truncates: with 20 steps, a fraction of 0.5 gives int(19 * 0.5) = 9.
    step = int((stepCount - 1) * fraction);
    UpdateKnob();
}

void CBar::SetRange(int newStep, int newStepCount) {
    step = newStep;
    stepCount = newStepCount;
    knob.position.x = 0;
    // The knob moves vertically: a 200-pixel bar, a 40-pixel knob and StepFraction 0.5 give y =
    // 80.
    knob.position.y = int(StepFraction() * (texture.sourceSize[1] - knob.texture.sourceSize[1]));
    UpdateKnob();
}

void CBar::UpdateKnob() {}

// ---- CTrackBar ---------------------------------------------------------------------

void CTrackBar::UpdateKnob() {
    const int w = texture.sourceSize[0], k = knob.texture.sourceSize[0];
    // Window-relative x: a 100-pixel bar, a 20-pixel knob and StepFraction 1 put the knob 90
    // pixels right of the bar's texture origin.
    knob.position.x = int((w - k * 0.5) * StepFraction()) + position.x + textureOffset.x;
    knob.position.y = position.y + textureOffset.y;
}

void CTrackBar::WriteValue() {
    // With maximum 256 and 20 steps, step 19 writes 256 and step 10 writes int(10 / 19 * 256) =
    // 134.
    if (value) *value = int(StepFraction() * maximum);
}

void CTrackBar::Increase() {
    if (step < stepCount - 1) ++step;
    // The value is rewritten even when the step was already at the end.
    WriteValue();
    UpdateKnob();
}

void CTrackBar::Decrease() {
    if (step > 0) --step;
    WriteValue();
    UpdateKnob();
}

void CTrackBar::Update() {
    const KeyProfile& keys = MenuKeys();
    if (kwick::input.KeyJustPressed(static_cast<unsigned char>(keys.GetRightKey()))) Increase();
    if (kwick::input.KeyJustPressed(static_cast<unsigned char>(keys.GetLeftKey()))) Decrease();
}

int CTrackBar::Init() {
    // Bound before CBar::Init, so value is available when the knob position is restored from it
    // below.
    BindSetting<CTrackBarMessage>(*this, &value, "track bar");
    CBar::Init();
    // Example: *value 128 of 256 gives fraction 0.5, hence step 9 of 20.
    if (value && maximum != 0) SetPosition(double(*value) / maximum);
    return 0;
}

void CTrackBar::Render(int originX, int originY) {
    CDynamicObject::Render(originX, originY);
    // Unlike CBar, the knob is drawn at the origin alone, because its position already includes
    // the bar's.
    knob.CStaticObject::Render(originX, originY);
}

void CTrackBar::PressAt(const POINT& point) {
    // A click on the knob starts a drag. A click elsewhere moves one step toward the side of the
    // click.
    if (knob.HitTest(point, 7)) {
        knob.CDragObject::OnMouseDown(point);
    } else {
        const int w = texture.sourceSize[0], k = knob.texture.sourceSize[0];
        const int x = point.x - position.x - textureOffset.x;
        // Example: bar 100, knob 20, step 5 of 20 steps gives a threshold of 20 + 80 * 5 / 20 =
        // 40, so a click at x 41 increases.
        const int threshold = k + (stepCount > 0 ? (w - k) * step / stepCount : 0);
        if (x > threshold)
            Increase();
        else
            Decrease();
    }
    // The press sound and press list follow every click, including one that starts a drag.
    CDynamicObject::Press();
}

void CTrackBar::OnMouseMove(const POINT& point) {
    if (!knob.buttonDown) return;
    if (point.x - position.x < 0) std::cerr << "pos<0" << std::endl;
    const int w = texture.sourceSize[0], k = knob.texture.sourceSize[0];
    const int left = position.x + textureOffset.x;
    const int right = int(left + w - k * 0.5);
    // Using max(left, right) keeps the clamp range valid when the bar is narrower than half the
    // knob.
    knob.position.x = std::clamp(int(point.x), left, std::max(left, right));
    // Example: bar 100, knob 20, 20 steps, knob 40 pixels from the left gives int(40 * 19 / 80) =
    // 9. The knob can pass w - k by up to k / 2, so the next line clamps.
    step = w > k ? int(double(knob.position.x - left) * (stepCount - 1) / (w - k)) : 0;
    step = std::max(0, std::min(step, stepCount - 1));
    WriteValue();
}

// ---- CScrollBar --------------------------------------------------------------------

void CScrollBar::PressAt(const POINT&) { CDynamicObject::Press(); }

void CScrollBar::UpdateKnob() {}

void CScrollBar::OnMouseMove(const POINT& point) {
    if (!knob.buttonDown) return;
    const int x = point.x - position.x - textureOffset.x, y = point.y - position.y - textureOffset.y;
    if (x < 0) std::cerr << "pos<0" << std::endl;
    const int range = texture.sourceSize[1] - knob.texture.sourceSize[1];
    knob.position.y = std::clamp(y, 0, std::max(0, range));
    // The 0.0001 nudges the fraction up so an exact step position is not lost to truncation: range
    // 100, knob at 50, 21 steps gives int(0.5001 * 20) = 10.
    step = range > 0 ? std::max(0, int((double(knob.position.y) / range + 0.0001) * (stepCount - 1))) : 0;
}

// ---- CProgressBar --------------------------------------------------------------------

void CProgressBar::Render(int, int) {}

// ---- CCheckBox -----------------------------------------------------------------------

namespace menu {

int CCheckBox::Init() {
    if (pressMessages.empty()) {
        if (gLog) gLog->LogError("nieco blbne s check boxami");
    } else if (BindSetting<CCheckBoxMessage>(*this, &setting, "check box") && setting) {
        checked = *setting;
    }
    CDynamicObject::Init();
    return 0;
}

void CCheckBox::Press() {
    if (checked) {
        checked = false;
        if (setting) *setting = false;
        return;
    }
    if (setting) *setting = true;
    checked = true;
    // Reached only when checking, after the setting and the flag are already true, so the setting
    // is true when the press list is posted.
    CButton::Press();
}

void CCheckBox::Render(int originX, int originY) {
    // The pressed picture goes underneath the normal rendering to mark the checked state.
    if (checked) pressedTexture.Render(originX + position.x + textureOffset.x, originY + position.y + textureOffset.y);
    CDynamicObject::Render(originX, originY);
}

}  // namespace menu
