#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Game/media/FSound.h"
#include "Game/gui/StaticObject.h"
#include "framework/MessageDispatcher.h"

// The mouse mix-in of windows and sliders: whether the button is held and
// whether the mouse moved since.
class CDragObject {
public:
    virtual void OnMouseDown(const POINT& point);
    virtual void OnMouseUp(const POINT& point);
    virtual void OnMouseMove(const POINT& point);
    virtual ~CDragObject() = default;

    bool buttonDown = false;
    bool moved = false;
};

// The interactive widget: takes the focus and is pressed, shows a picture per
// state ("name", "name_active", "name_enter"), plays "moveIn.wav" on focus and
// "enter.wav" on a press, and posts clones of its messages to gMessageDispatcher
// when pressed, focused or unfocused. It owns the messages of its lists.
class CDynamicObject : public CStaticObject {
public:
    enum State { normal = 0, focused = 1, pressed = 2 };

    CDynamicObject(const std::string& textureName, int x, int y, std::unique_ptr<CMessage> pressMessage, int stringId,
                   std::unique_ptr<CMessage> focusMessage);
    CDynamicObject(const CDynamicObject&) = delete;
    CDynamicObject& operator=(const CDynamicObject&) = delete;
    ~CDynamicObject() override = default;

    // The widget keys, then "messageType", "messageText" and "messageNumber",
    // from which the press message is made.
    void Load(const CProptree& section) override;
    int Init() override;
    void Render(int originX, int originY) override;
    void SetTransparency(double value) override;

    virtual void Disable();
    virtual void Enable();
    virtual void PostPressMessages();
    virtual void PostFocusMessages();
    virtual void PostUnfocusMessages();
    virtual void PostFourthMessages();
    // Takes over the message; null is ignored.
    virtual void AddPressMessage(std::unique_ptr<CMessage> message);
    virtual void ClearPressMessages();
    // Focus sound, then SetFocused.
    virtual void OnFocus();
    virtual void OnUnfocus();
    virtual void SetNormal();
    virtual void SetFocused();
    // Normal or focused: pressed, with the press sound and the press list.
    // Pressed: focused again, silently. Disabled: nothing.
    virtual void Press();
    virtual void PressAt(const POINT& point);
    virtual void OnMouseUp(const POINT& point);
    virtual void OnMouseMove(const POINT& point);

    bool IsDisabled() const { return disabled; }
    int GetState() const { return state; }
    void SetState(int value) { state = value; }
    const std::vector<std::unique_ptr<CMessage>>& GetPressMessages() const { return pressMessages; }

    CTexture focusedTexture;
    CTexture pressedTexture;
    int state = normal;
    bool disabled = false;
    std::vector<std::unique_ptr<CMessage>> pressMessages;
    std::vector<std::unique_ptr<CMessage>> focusMessages;
    std::vector<std::unique_ptr<CMessage>> unfocusMessages;
    std::vector<std::unique_ptr<CMessage>> fourthMessages;
    FSoundSample focusSound;
    FSoundSample pressSound;
    std::string messageType;
    std::string messageText;
    int messageNumber = 0;

protected:
    // The caption in a focused or pressed state: highlighted when its font has
    // a Light variant, otherwise in the colour at the given point.
    void RenderActiveCaption(menu::CText& caption, int x, int y, int hx, int hy, uint32_t activeColour);
};

namespace menu {

// The push button: a press is the dynamic object's press done twice, so a
// button posts its press list on every press and stays focused.
class CButton : public CDynamicObject {
public:
    using CDynamicObject::CDynamicObject;

    void Render(int originX, int originY) override;
    void Press() override;
};

}  // namespace menu

// A dynamic object with more captions (owned, filled by the game).
class CMultipleDynamicObject : public CDynamicObject {
public:
    using CDynamicObject::CDynamicObject;

    bool UpdateSize() override;
    int Init() override;
    void Render(int originX, int originY) override;
    void SetTransparency(double value) override;
    // The widest of the extra captions and the own caption.
    virtual int GetMaxTextWidth();

    std::vector<menu::CText> texts;
};
