#pragma once

#include <string>

#include "Game/gui/DynamicObject.h"

// The knob of a bar.
class CSlider : public CStaticObject, public CDragObject {
public:
    CSlider(const std::string& textureName, int x, int y) : CStaticObject(textureName, x, y, 0) {}
};

// The base of the track and scroll bars: a position among a number of steps,
// shown by a knob ("name_slider").
class CBar : public CDynamicObject {
public:
    CBar(const std::string& textureName, int x, int y, int stringId);

    void Update() override;
    int Init() override;
    void Render(int originX, int originY) override;
    void Press() override;
    void PressAt(const POINT& point) override;
    void OnMouseUp(const POINT& point) override;
    void OnMouseMove(const POINT& point) override;

    // The step at that fraction of the range.
    virtual void SetPosition(double fraction);
    virtual void SetRange(int newStep, int newStepCount);
    virtual void UpdateKnob();

    int GetStep() const { return step; }
    int GetStepCount() const { return stepCount; }

    int stepCount = 20;
    int step = 0;
    CSlider knob;  // window-relative for track bars, bar-relative for scroll bars

protected:
    // step / (stepCount - 1); 0 when there is only one step.
    double StepFraction() const;
};

// A horizontal bar editing a setting from 0 to maximum, by the Left and Right
// keys, by clicks beside the knob and by dragging it. It binds to the
// application's setting at Init through its first press message, a
// CTrackBarMessage.
class CTrackBar : public CBar {
public:
    CTrackBar(const std::string& textureName, int x, int y, int stringId) : CBar(textureName, x, y, stringId) {}

    void Update() override;
    int Init() override;
    void Render(int originX, int originY) override;
    void PressAt(const POINT& point) override;
    void OnMouseMove(const POINT& point) override;
    void UpdateKnob() override;

    void Increase();
    void Decrease();

    int* value = nullptr;  // the bound setting
    int maximum = 256;

private:
    void WriteValue();
};

// The bar of a scroll window: its step is the first visible row.
class CScrollBar : public CBar {
public:
    CScrollBar(const std::string& textureName, int x, int y) : CBar(textureName, x, y, 0) {}

    void PressAt(const POINT& point) override;
    void OnMouseMove(const POINT& point) override;
    void UpdateKnob() override;
};

// A layout placeholder that draws nothing.
class CProgressBar : public CDynamicObject {
public:
    CProgressBar(const std::string& textureName, int x, int y, int stringId)
        : CDynamicObject(textureName, x, y, nullptr, stringId, nullptr) {}

    void Render(int originX, int originY) override;
};

namespace menu {

// A yes/no setting, bound at Init through its first press message, a
// CCheckBoxMessage. Checking plays the press sound and posts the press list;
// unchecking is silent.
class CCheckBox : public CButton {
public:
    CCheckBox(const std::string& textureName, int x, int y, std::unique_ptr<CMessage> pressMessage, int stringId)
        : CButton(textureName, x, y, std::move(pressMessage), stringId, nullptr) {}

    int Init() override;
    void Render(int originX, int originY) override;
    void Press() override;

    bool checked = false;
    bool* setting = nullptr;  // the bound setting
};

}  // namespace menu
