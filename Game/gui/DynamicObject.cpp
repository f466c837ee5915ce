/*
 * Implements the focus-and-press widget base, its button and multi-caption variants, and the drag
 * mix-in. A widget's state (normal, focused or pressed) chooses which of three textures and
 * caption styles Render uses. SetNormal, SetFocused and Press change the state and post clones of
 * the matching message list, so the lists stay available for later posts. Load builds the press
 * message from the section's keys, and Init loads the state textures and sounds, falling back to
 * the plain texture when a variant is missing.
 */
#include "Game/gui/DynamicObject.h"

#include <algorithm>

#include "Common/Proptree/Proptree.h"
#include "Game/gui/MenuFont.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"

namespace {

constexpr uint32_t focusedColour = 0xFFFF8080;
constexpr uint32_t pressedColour = 0xFF00FFFF;

void PostClones(const std::vector<std::unique_ptr<CMessage>>& messages) {
    // Clones are posted, so each list stays intact and can be posted again on the next event.
    for (const std::unique_ptr<CMessage>& m : messages) gMessageDispatcher.Post(m->Clone());
}

bool HasLightFont(const menu::CText& caption) {
    const auto* font = dynamic_cast<const menu::CMenuFont*>(caption.GetFont());
    // Only a loaded Light font counts; otherwise the caller falls back to tinting.
    return font && font->GetLightFont() && font->GetLightFont()->IsLoaded();
}

}  // namespace

void CDragObject::OnMouseDown(const POINT&) {
    buttonDown = true;
    // moved resets at each press, so it reflects only movement since the latest press.
    moved = false;
}

void CDragObject::OnMouseUp(const POINT&) { buttonDown = false; }

void CDragObject::OnMouseMove(const POINT&) { moved = true; }

CDynamicObject::CDynamicObject(const std::string& textureName, int x, int y, std::unique_ptr<CMessage> pressMessage,
                               int stringId, std::unique_ptr<CMessage> focusMessage)
    : CStaticObject(textureName, x, y, stringId) {
    if (pressMessage) pressMessages.push_back(std::move(pressMessage));
    if (focusMessage) focusMessages.push_back(std::move(focusMessage));
}

void CDynamicObject::Load(const CProptree& section) {
    CStaticObject::Load(section);
    if (const CProptree::Prop* p = section.GetPropA("messageType")) messageType = p->GetValue(0).ToString();
    if (const CProptree::Prop* p = section.GetPropA("messageText")) messageText = p->GetValue(0).ToString();
    if (const CProptree::Prop* p = section.GetPropA("messageNumber")) messageNumber = p->GetValue(0).ToInt();
    // The message is built even when none of the keys is present, from the current field values.
    // AddPressMessage drops a null result.
    AddPressMessage(CreateMessage(messageType, messageText, messageNumber));
}

int CDynamicObject::Init() {
    CStaticObject::Init();
    focusedTexture.SetName(texture.GetName() + "_active");
    pressedTexture.SetName(texture.GetName() + "_enter");
    // The fallbacks chain: a missing _active picture uses the normal one, and a missing _enter
    // picture uses whichever focused picture resulted, so pressed can end up as the normal
    // picture.
    if (focusedTexture.Load() != 0) focusedTexture = texture;
    if (pressedTexture.Load() != 0) pressedTexture = focusedTexture;
    pressSound.Load("enter.wav");
    focusSound.Load("moveIn.wav");
    return 0;
}

void CDynamicObject::RenderActiveCaption(menu::CText& caption, int x, int y, int hx, int hy, uint32_t activeColour) {
    if (HasLightFont(caption)) {
        caption.RenderHighlighted(x, y);
        return;
    }
    // The tint lasts for this draw only; the colour is reset right after. Tinted captions go at
    // the texture point, highlighted ones at the widget point.
    caption.colour = activeColour;
    caption.Render(hx, hy);
    caption.colour = 0xFFFFFFFF;
}

void CDynamicObject::Render(int originX, int originY) {
    // A hidden widget draws neither its picture nor its caption.
    if (hidden) return;
    const int x = originX + position.x, y = originY + position.y;
    // textureOffset shifts only the picture; the plain caption stays at the widget's own point.
    const int px = x + textureOffset.x, py = y + textureOffset.y;
    switch (state) {
    case focused:
        focusedTexture.Render(px, py);
        RenderActiveCaption(text, x, y, px, py, focusedColour);
        break;
    case pressed:
        pressedTexture.Render(px, py);
        RenderActiveCaption(text, x, y, px, py, pressedColour);
        break;
    default:
        texture.Render(px, py);
        text.Render(x, y);
        break;
    }
}

void CDynamicObject::SetTransparency(double value) {
    CStaticObject::SetTransparency(value);
    focusedTexture.SetTransparency(value);
    pressedTexture.SetTransparency(value);
}

void CDynamicObject::Disable() { disabled = true; }

void CDynamicObject::Enable() { disabled = false; }

void CDynamicObject::PostPressMessages() { PostClones(pressMessages); }

void CDynamicObject::PostFocusMessages() { PostClones(focusMessages); }

void CDynamicObject::PostUnfocusMessages() { PostClones(unfocusMessages); }

void CDynamicObject::PostFourthMessages() { PostClones(fourthMessages); }

void CDynamicObject::AddPressMessage(std::unique_ptr<CMessage> message) {
    if (message) pressMessages.push_back(std::move(message));
}

void CDynamicObject::ClearPressMessages() { pressMessages.clear(); }

void CDynamicObject::OnFocus() {
    focusSound.Play(false);
    SetFocused();
}

void CDynamicObject::OnUnfocus() { SetNormal(); }

void CDynamicObject::SetNormal() {
    state = normal;
    PostUnfocusMessages();
}

void CDynamicObject::SetFocused() {
    state = focused;
    PostFocusMessages();
}

void CDynamicObject::Press() {
    if (disabled) return;
    // A second press only drops back to focused, with no sound and no messages, so only every
    // other press posts.
    if (state == pressed) {
        state = focused;
        return;
    }
    state = pressed;
    pressSound.Play(false);
    PostPressMessages();
}

void CDynamicObject::PressAt(const POINT&) { Press(); }

void CDynamicObject::OnMouseUp(const POINT&) {}

void CDynamicObject::OnMouseMove(const POINT&) {}

namespace menu {

void CButton::Render(int originX, int originY) {
    // When focused, a caption starting with "Take" (at least five characters) draws the focused
    // picture under the normal one and leaves the caption untinted.
    const bool take = text.GetText().size() >= 5 && text.GetText().compare(0, 4, "Take") == 0;
    if (hidden || state != focused || !take) {
        CDynamicObject::Render(originX, originY);
        return;
    }
    const int x = originX + position.x, y = originY + position.y;
    focusedTexture.Render(x + textureOffset.x, y + textureOffset.y);
    texture.Render(x + textureOffset.x, y + textureOffset.y);
    text.Render(x, y);
}

void CButton::Press() {
    // From normal or focused, the first call presses and posts and the second returns to focused.
    // From pressed, the first returns to focused and the second presses and posts. A disabled
    // button does nothing.
    CDynamicObject::Press();
    CDynamicObject::Press();
}

}  // namespace menu

bool CMultipleDynamicObject::UpdateSize() {
    if (!texts.empty()) {
        // Grows to fit the widest caption plus the main caption's x offset, and the last extra
        // caption's height plus its y offset; it never shrinks here.
        width = std::max(width, GetMaxTextWidth() + text.offset[0]);
        height = std::max(height, texts.back().GetHeight() + texts.back().offset[1]);
    }
    return CStaticObject::UpdateSize();
}

int CMultipleDynamicObject::Init() {
    for (menu::CText& t : texts) t.Init();
    // The extra captions are initialised before the base loads its textures and sounds.
    return CDynamicObject::Init();
}

void CMultipleDynamicObject::Render(int originX, int originY) {
    const int x = originX + position.x, y = originY + position.y;
    if (!hidden) {
        for (menu::CText& t : texts) {
            switch (state) {
            case focused: RenderActiveCaption(t, x, y, x, y, focusedColour); break;
            case pressed: RenderActiveCaption(t, x, y, x, y, pressedColour); break;
            default: t.Render(x, y); break;
            }
        }
    }
    // The extra captions are drawn first, so the base picture and main caption are drawn over
    // them.
    CDynamicObject::Render(originX, originY);
}

void CMultipleDynamicObject::SetTransparency(double value) {
    // Only the extra captions change here; the base textures keep their transparency.
    for (menu::CText& t : texts) t.SetTransparency(value);
}

int CMultipleDynamicObject::GetMaxTextWidth() {
    int widest = text.GetWidth();
    // Starting from the main caption, an empty list gives that caption's width.
    for (menu::CText& t : texts) widest = std::max(widest, t.GetWidth());
    return widest;
}
