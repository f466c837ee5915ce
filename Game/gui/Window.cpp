/*
 * Implements a menu window that owns its widgets and child windows, keeps keyboard focus on one
 * interactive widget, and routes input and window messages. Objects enter through the Append and
 * Add functions, which move ownership into owned and record raw pointers in dynamics, statics,
 * windows and the bookkeeping lists. Destroy is the single exit: it pulls a pointer from every
 * list before freeing the object. Keys in Update, mouse events and wheel turns either act on this
 * window's focus or pass down the chain of active submenus, and a modal submenu suppresses the
 * parent's own drawing and hit testing. Closing travels by message: Back posts "Back" to the
 * window's own name, HandleMessage answers with "Return" to the parent, and the parent then leaves
 * its submenu.
 */
#include "Game/gui/Window.h"

#include <algorithm>
#include <iostream>

#include "Common/Keywick/Input.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "Game/gui/ScrollWindow.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Messages.h"
#include "platform/window/Window.h"

namespace {

// Erases every entry equal to the object, comparing after conversion to CStaticObject*, so a
// CWindow* entry matches the base pointer Destroy receives despite the multiple bases.
template <class T>
void Remove(std::vector<T*>& list, const CStaticObject* object) {
    std::erase_if(list, [object](T* item) { return static_cast<const CStaticObject*>(item) == object; });
}

// True only in the frame the key went down; the code is narrowed to unsigned char first, so 256
// reads as 0.
bool JustPressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }

}  // namespace

CWindow::CWindow(const std::string& textureName, int x, int y, int value)
    : CStaticObject(textureName, x, y, 0), value(value) {}

// No picture and position 0,0 until Init reads the layout named here; value starts at 60.
CWindow::CWindow(const std::string& mnuFileName) : CStaticObject("", 0, 0, 0), value(60), mnuFileName(mnuFileName) {}

CWindow::~CWindow() {
    // Unregistering comes first, so the dispatcher no longer reaches this window while its objects
    // are deleted.
    gMessageDispatcher.Unregister(this);
    DeleteOwned();
}

// Children go first, then the submenu and shown indices are reset so neither names a deleted
// child; temporaries and added objects follow. Objects listed only in dynamics or statics are left
// in place here.
void CWindow::DeleteOwned() {
    while (!windows.empty()) Destroy(windows.front());
    activeSubMenu = -1;
    shownWindow = -1;
    DeleteTemporaryDynamics();
    DeleteTemporaryStatics();
    tempObjects.clear();
    while (!addedDynamics.empty()) Destroy(addedDynamics.back());
    while (!addedStatics.empty()) Destroy(addedStatics.back());
}

// Ownership only; the callers list the object themselves.
void CWindow::Own(std::unique_ptr<CStaticObject> object) { owned.push_back(std::move(object)); }

// Linear search by address; end() when the window does not own the object.
std::vector<std::unique_ptr<CStaticObject>>::iterator CWindow::Held(const CStaticObject* object) {
    return std::find_if(owned.begin(), owned.end(),
                        [object](const std::unique_ptr<CStaticObject>& o) { return o.get() == object; });
}

// The pointer leaves all nine lists whether or not it is owned; only an owned object is then
// deleted.
void CWindow::Destroy(CStaticObject* object) {
    Remove(windows, object);
    Remove(dynamics, object);
    Remove(statics, object);
    Remove(tempDynamics, object);
    Remove(addedDynamics, object);
    Remove(tempStatics, object);
    Remove(addedStatics, object);
    Remove(addedObjects, object);
    Remove(tempObjects, object);
    // Out of every list before it goes.
    std::unique_ptr<CStaticObject> doomed;
    // Moving the pointer out before erase makes the deletion happen when doomed leaves scope,
    // after the object is gone from owned and every list.
    if (auto held = Held(object); held != owned.end()) {
        doomed = std::move(*held);
        owned.erase(held);
    }
}

// ---- the whole window ----------------------------------------------------------------

void CWindow::SetTextScale(std::pair<double, double> scale) {
    // The window's own text first, then statics, dynamics and, recursively, every child; FadeIn,
    // FadeOut and SetTransparency below keep the same order.
    CStaticObject::SetTextScale(scale);
    for (CStaticObject* s : statics) s->SetTextScale(scale);
    for (CDynamicObject* d : dynamics) d->SetTextScale(scale);
    for (CWindow* w : windows) w->SetTextScale(scale);
}

void CWindow::FadeIn(double duration, uint32_t colour, double progress) {
    CStaticObject::FadeIn(duration, colour, progress);
    for (CStaticObject* s : statics) s->FadeIn(duration, colour, progress);
    for (CDynamicObject* d : dynamics) d->FadeIn(duration, colour, progress);
    for (CWindow* w : windows) w->FadeIn(duration, colour, progress);
}

void CWindow::FadeOut(double duration, uint32_t colour, double progress) {
    CStaticObject::FadeOut(duration, colour, progress);
    for (CStaticObject* s : statics) s->FadeOut(duration, colour, progress);
    for (CDynamicObject* d : dynamics) d->FadeOut(duration, colour, progress);
    for (CWindow* w : windows) w->FadeOut(duration, colour, progress);
}

void CWindow::SetTransparency(double amount) {
    CStaticObject::SetTransparency(amount);
    for (CStaticObject* s : statics) s->SetTransparency(amount);
    for (CDynamicObject* d : dynamics) d->SetTransparency(amount);
    for (CWindow* w : windows) w->SetTransparency(amount);
}

void CWindow::SetTransparencyExceptDynamics(double amount) {
    CStaticObject::SetTransparency(amount);
    for (CStaticObject* s : statics) s->SetTransparency(amount);
    for (CWindow* w : windows) w->SetTransparency(amount);
    // Interactive objects get 0.0 rather than amount; children still pass amount to their own
    // dynamics through the full SetTransparency.
    for (CDynamicObject* d : dynamics) d->SetTransparency(0.0);
}

void CWindow::ClearAndBeginScene() {
    // Without a device the call does nothing.
    if (!ei.pd3dDevice) return;
    ei.pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    ei.pd3dDevice->BeginScene();
}

void CWindow::PresentWithFps() {
    // The counter is drawn only when a menu base with font 0 exists; the font's scale is halved
    // for it and restored afterwards.
    if (menu::CMenuFont* font = gMenuBase ? gMenuBase->GetFont(0) : nullptr) {
        const std::pair<double, double> scale = font->GetScale();
        font->SetScale(0.5f, 0.5f);
        // Truncated frames per second: a delta of 0.016 s gives 62; a zero delta gives 0 instead
        // of dividing by zero.
        const int fps = ei.timeDelta > 0 ? int(1.0 / ei.timeDelta) : 0;
        font->DrawTextF(0, 0, 0xFFFFFFFF, "fps: %d", fps);
        font->SetScale(scale);
    }
    // EndScene and Present are skipped without a device, though the counter may already be drawn.
    if (!ei.pd3dDevice) return;
    ei.pd3dDevice->EndScene();
    ei.pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

// Compares the object's rectangle, in window coordinates, with the window's display size. A
// display height of 0 falls back to the object's height: an object at (10,20), 100 wide and 30
// high, fits a 200 by 50 window because 20 + 30 = 50.
bool CWindow::IsInside(const CStaticObject& object) {
    const int w = object.texture.displaySize[0];
    const int h = object.texture.displaySize[1] ? object.texture.displaySize[1] : object.height;
    const POINT p = object.GetPosition();
    return p.x >= 0 && p.y >= 0 && p.x + w <= texture.displaySize[0] && p.y + h <= texture.displaySize[1];
}

// Only the children are refreshed; the window itself does nothing here.
void CWindow::Refresh() {
    for (CWindow* w : windows) w->Refresh();
}

void CWindow::HideAll() {
    // Hidden interactive objects are also disabled, so the focus moves below skip them.
    for (CStaticObject* s : statics) s->Hide();
    for (CDynamicObject* d : dynamics) {
        d->Hide();
        d->Disable();
    }
    for (CWindow* w : windows) w->HideAll();
}

void CWindow::ShowAll() {
    for (CStaticObject* s : statics) s->Show();
    for (CDynamicObject* d : dynamics) {
        d->Show();
        d->Enable();
    }
    for (CWindow* w : windows) w->ShowAll();
}

void CWindow::DisableDynamics() {
    for (CDynamicObject* d : dynamics) d->Disable();
    for (CWindow* w : windows) w->DisableDynamics();
}

void CWindow::EnableDynamics() {
    for (CDynamicObject* d : dynamics) d->Enable();
    for (CWindow* w : windows) w->EnableDynamics();
}

// Like HideAll for interactive objects only; statics stay visible.
void CWindow::HideDynamics() {
    for (CDynamicObject* d : dynamics) {
        d->Hide();
        d->Disable();
    }
    for (CWindow* w : windows) w->HideDynamics();
}

int CWindow::GetMaxTextBottom() {
    int bottom = 0;
    // The lowest text edge: height 20 at offset 15 gives 35; with no objects the result is 0.
    for (CDynamicObject* d : dynamics) bottom = std::max(bottom, d->text.GetHeight() + d->text.offset[1]);
    return bottom;
}

int CWindow::GetMaxTextWidth() {
    int widest = 0;
    for (CDynamicObject* d : dynamics) {
        auto* multiple = dynamic_cast<CMultipleDynamicObject*>(d);
        // A multiple object reports the widest of its own texts; any other its single text's
        // width.
        widest = std::max(widest, multiple ? multiple->GetMaxTextWidth() : d->text.GetWidth());
    }
    return widest;
}

void CWindow::PostMenuMessage(std::unique_ptr<CMessage> message) {
    if (message) gMessageDispatcher.Post(std::move(message));
}

// ---- objects ------------------------------------------------------------------------

CDynamicObject* CWindow::AppendDynamic(std::unique_ptr<CDynamicObject> object) {
    // The raw pointer is taken before ownership moves, since the unique_ptr is empty afterwards; a
    // null object returns null and nothing is recorded.
    CDynamicObject* kept = object.get();
    if (!kept) return nullptr;
    Own(std::move(object));
    kept->heldByWindow = true;
    dynamics.push_back(kept);
    // Every append puts focus back on index 0, whatever was focused before.
    ResetFocus();
    return kept;
}

// Unlike AppendDynamic, focus is left alone.
CStaticObject* CWindow::AppendStatic(std::unique_ptr<CStaticObject> object) {
    CStaticObject* kept = object.get();
    if (!kept) return nullptr;
    Own(std::move(object));
    statics.push_back(kept);
    kept->heldByWindow = true;
    return kept;
}

// Listed in dynamics, tempDynamics and tempObjects, so DeleteTemporaryDynamics finds it and
// Destroy clears all three.
CDynamicObject* CWindow::AddTemporaryDynamic(std::unique_ptr<CDynamicObject> object) {
    CDynamicObject* kept = AppendDynamic(std::move(object));
    if (!kept) return nullptr;
    tempDynamics.push_back(kept);
    tempObjects.push_back(kept);
    return kept;
}

// RemoveAddedObjects counts by position, so added objects are expected after the layout's own in
// dynamics.
CDynamicObject* CWindow::AddDynamic(std::unique_ptr<CDynamicObject> object) {
    CDynamicObject* kept = AppendDynamic(std::move(object));
    if (!kept) return nullptr;
    addedDynamics.push_back(kept);
    addedObjects.push_back(kept);
    return kept;
}

CStaticObject* CWindow::AddTemporaryStatic(std::unique_ptr<CStaticObject> object) {
    CStaticObject* kept = AppendStatic(std::move(object));
    if (!kept) return nullptr;
    tempStatics.push_back(kept);
    tempObjects.push_back(kept);
    return kept;
}

CStaticObject* CWindow::AddStatic(std::unique_ptr<CStaticObject> object) {
    CStaticObject* kept = AppendStatic(std::move(object));
    if (!kept) return nullptr;
    addedStatics.push_back(kept);
    addedObjects.push_back(kept);
    return kept;
}

// Children are owned and listed but neither initialised nor given a parent name here; InitFrom
// does that.
CWindow* CWindow::AddWindow(std::unique_ptr<CWindow> window) {
    CWindow* kept = window.get();
    if (!kept) return nullptr;
    Own(std::move(window));
    windows.push_back(kept);
    return kept;
}

// Each deletion takes the object out of every list, so no list keeps it and
// nothing is deleted twice.
void CWindow::DeleteStatics() {
    while (!statics.empty()) Destroy(statics.back());
}

void CWindow::DeleteDynamics() {
    while (!dynamics.empty()) Destroy(dynamics.back());
}

void CWindow::DeleteTemporaryStatics() {
    while (!tempStatics.empty()) Destroy(tempStatics.front());
}

void CWindow::DeleteTemporaryDynamics() {
    while (!tempDynamics.empty()) Destroy(tempDynamics.front());
}

void CWindow::DeleteTemporaryObjects() {
    DeleteTemporaryDynamics();
    DeleteTemporaryStatics();
    tempObjects.clear();
}

// Only objects past the layout's counts are initialised: with layoutStatics 3, statics from index
// 3 on.
void CWindow::ReInitAddedObjects() { InitFrom(layoutStatics, layoutDynamics, layoutWindows); }

// Deletes from the back down to the layout's counts, clamped at 0: with layoutDynamics 2 and five
// dynamics, indices 4, 3 and 2 go.
void CWindow::RemoveAddedObjects() {
    while (int(statics.size()) > std::max(0, layoutStatics)) Destroy(statics.back());
    while (int(dynamics.size()) > std::max(0, layoutDynamics)) Destroy(dynamics.back());
    while (int(windows.size()) > std::max(0, layoutWindows)) Destroy(windows.back());
}

// ---- initialisation -----------------------------------------------------------------

int CWindow::InitObjects() {
    // The window's own picture first, then every object and child from index 0; the result is
    // always 0.
    CStaticObject::Init();
    InitFrom(0, 0, 0);
    return 0;
}

void CWindow::InitFrom(int firstStatic, int firstDynamic, int firstWindow) {
    for (size_t i = size_t(std::max(0, firstStatic)); i < statics.size(); ++i) statics[i]->Init();
    for (size_t i = size_t(std::max(0, firstDynamic)); i < dynamics.size(); ++i) {
        // Every CWindowMessage an object sends when pressed is addressed to this window before the
        // object initialises.
        for (const std::unique_ptr<CMessage>& m : dynamics[i]->pressMessages)
            if (auto* w = dynamic_cast<CWindowMessage*>(m.get())) w->windowName = name;
        dynamics[i]->Init();
    }
    const size_t children = size_t(std::max(0, firstWindow));
    // Every child gets its parent name before any child initialises.
    for (size_t i = children; i < windows.size(); ++i) windows[i]->parentName = name;
    for (size_t i = children; i < windows.size(); ++i) windows[i]->Init();
}

// ---- rendering ----------------------------------------------------------------------

void CWindow::Render(int originX, int originY) {
    // wx, wy are this window's screen origin, used for statics, dynamics and ordinary children.
    const int wx = originX + position.x, wy = originY + position.y;
    // With a modal submenu open, the window's own picture and objects are not drawn; only children
    // appear.
    const bool modalActive = ModalActive();
    if (!modalActive) {
        CStaticObject::Render(originX, originY);
        for (CStaticObject* s : statics) s->Render(wx, wy);
        RenderDynamics(wx, wy);
    }
    // Visible children in list order; the active submenu is drawn last, above them.
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i]->visible && int(i) != activeSubMenu) windows[i]->Render(wx, wy);
    // Hidden children are drawn only on request, leaving out the shown and active ones.
    if (drawHiddenChildren)
        for (size_t i = 0; i < windows.size(); ++i)
            if (!windows[i]->visible && int(i) != shownWindow && int(i) != activeSubMenu) windows[i]->Render(wx, wy);
    // The shown window is drawn after the others unless a submenu is active.
    if (!HasActiveSubMenu() && shownWindow >= 0 && shownWindow < int(windows.size()))
        windows[size_t(shownWindow)]->Render(wx, wy);
    // A modal submenu is placed from this window's origin rather than its position, matching the
    // unchanged points ChildPoint gives it.
    if (HasActiveSubMenu()) {
        if (modalActive)
            windows[size_t(activeSubMenu)]->Render(originX, originY);
        else
            windows[size_t(activeSubMenu)]->Render(wx, wy);
    }
}

void CWindow::RenderDynamics(int originX, int originY) {
    for (size_t i = 0; i < dynamics.size(); ++i)
        if (int(i) != focused) dynamics[i]->Render(originX, originY);
    if (HasFocusedObject()) dynamics[size_t(focused)]->Render(originX, originY);
}

// ---- focus --------------------------------------------------------------------------

int CWindow::HitTestObjects(const POINT& point, int margin) {
    // Searched from the back because later objects are drawn above earlier ones, so overlapping
    // objects yield the topmost.
    for (int i = int(dynamics.size()) - 1; i >= 0; --i)
        if (dynamics[size_t(i)]->HitTest(point, margin)) return i;
    return -1;
}

// Calls OnUnfocus and OnFocus, unlike SetFocusQuiet, which only sets the visual states. An index
// outside the list, such as -1, unfocuses the old object and is stored as is. False only for an
// empty list, with focus untouched.
bool CWindow::SetFocus(int index) {
    if (dynamics.empty()) return false;
    if (HasFocusedObject()) dynamics[size_t(focused)]->OnUnfocus();
    if (index >= 0 && index < int(dynamics.size())) dynamics[size_t(index)]->OnFocus();
    focused = index;
    return true;
}

bool CWindow::SetFocusQuiet(int index) {
    if (dynamics.empty()) return false;
    if (HasFocusedObject()) dynamics[size_t(focused)]->SetNormal();
    if (index >= 0 && index < int(dynamics.size())) dynamics[size_t(index)]->SetFocused();
    focused = index;
    return true;
}

// Always succeeds, even with no objects.
bool CWindow::ClearFocus() {
    if (HasFocusedObject()) dynamics[size_t(focused)]->SetNormal();
    focused = -1;
    return true;
}

// Skips disabled objects; when all are disabled, focus becomes -1 and the result is false.
bool CWindow::FocusFirst() {
    if (dynamics.empty()) return false;
    if (HasFocusedObject()) dynamics[size_t(focused)]->SetNormal();
    for (size_t i = 0; i < dynamics.size(); ++i) {
        if (dynamics[i]->IsDisabled()) continue;
        dynamics[i]->SetFocused();
        focused = int(i);
        return true;
    }
    focused = -1;
    return false;
}

// Index 0 is focused even when disabled, by state alone without OnFocus.
bool CWindow::ResetFocus() {
    if (dynamics.empty()) return false;
    if (HasFocusedObject()) dynamics[size_t(focused)]->SetState(CDynamicObject::normal);
    dynamics[0]->SetState(CDynamicObject::focused);
    focused = 0;
    return true;
}

// Searches forward past disabled objects, then wraps to the start, stopping at the old index, so
// with every object disabled focus stays put. Example: four objects, old 3, only object 0
// disabled: the forward search ends at 4, the wrap lands on 1, and the result is 1 - 3 = -2.
int CWindow::FocusNext() {
    const int n = int(dynamics.size());
    if (n == 0) return 0;
    const int old = focused;
    // The old object is unfocused before the search and gets OnFocus again if the search returns
    // to it.
    if (HasFocusedObject()) dynamics[size_t(old)]->OnUnfocus();
    auto disabled = [this](int i) { return dynamics[size_t(i)]->IsDisabled(); };
    int i = std::max(old + 1, 0);
    while (i < n && disabled(i)) ++i;
    if (i >= n) {
        // Around from the start, stopping at the old object.
        i = 0;
        if (old > 0)
            while (i < old && i < n - 1 && disabled(i)) ++i;
    }
    dynamics[size_t(i)]->OnFocus();
    focused = i;
    return i - old;
}

// Searches backward, then wraps from the end down to just above the old index. When the old index
// is the last one, a disabled end object sends the search forward from 0 to the old index instead.
// Example: three objects, old 0, object 2 enabled: i starts at -1, wraps to 2, result 2.
int CWindow::FocusPrevious() {
    const int n = int(dynamics.size());
    if (n == 0) return 0;
    const int old = focused;
    if (HasFocusedObject()) dynamics[size_t(old)]->OnUnfocus();
    auto disabled = [this](int i) { return dynamics[size_t(i)]->IsDisabled(); };
    int i = std::min(old, n) - 1;
    while (i >= 0 && disabled(i)) --i;
    if (i < 0) {
        // Around from the end, stopping at the old object.
        i = n - 1;
        while (i > old && disabled(i)) --i;
        if (i == n - 1 && disabled(i)) {
            i = 0;
            if (old > 0)
                while (i < old && i < n - 1 && disabled(i)) ++i;
        }
    }
    // From old -1 with every object disabled, the search ends at -1, so nothing is focused and -1
    // is stored.
    if (i >= 0 && i < n) dynamics[size_t(i)]->OnFocus();
    focused = i;
    return i - old;
}

// When no enabled object lies ahead, the old one is unfocused and refocused, focus stays, and 0 is
// returned.
int CWindow::FocusNextNoWrap() {
    const int n = int(dynamics.size());
    if (n == 0) return 0;
    const int old = focused;
    int i = std::max(old + 1, 0);
    while (i < n && dynamics[size_t(i)]->IsDisabled()) ++i;
    if (HasFocusedObject()) dynamics[size_t(old)]->OnUnfocus();
    if (i >= n) {
        if (HasFocusedObject()) dynamics[size_t(old)]->OnFocus();
        return 0;
    }
    dynamics[size_t(i)]->OnFocus();
    focused = i;
    return i - old;
}

// As FocusNextNoWrap, searching toward index 0.
int CWindow::FocusPreviousNoWrap() {
    const int n = int(dynamics.size());
    if (n == 0) return 0;
    const int old = focused;
    int i = std::min(old, n) - 1;
    while (i >= 0 && dynamics[size_t(i)]->IsDisabled()) --i;
    if (HasFocusedObject()) dynamics[size_t(old)]->OnUnfocus();
    if (i < 0) {
        if (HasFocusedObject()) dynamics[size_t(old)]->OnFocus();
        return 0;
    }
    dynamics[size_t(i)]->OnFocus();
    focused = i;
    return i - old;
}

// With no valid focus nothing is pressed; the index and the list size are logged.
void CWindow::PressFocused() {
    if (HasFocusedObject()) {
        dynamics[size_t(focused)]->Press();
        return;
    }
    std::cerr << "error: pressed button " << focused << " buttons size: " << dynamics.size() << std::endl;
}

// ---- submenus -----------------------------------------------------------------------

void CWindow::LoadSubMenu(int index) {
    const int count = int(windows.size());
    // Choosing the active submenu again only moves it back to its layout position.
    if (index == activeSubMenu && HasActiveSubMenu()) {
        CWindow* child = windows[size_t(index)];
        child->position = child->layoutPosition;
        return;
    }
    // Out-of-range indices are logged and ignored, leaving any open submenu active.
    if (index < 0 || index >= count) {
        std::cerr << "invalid submenu " << index << " windows.size: " << count << std::endl;
        return;
    }
    CWindow* child = windows[size_t(index)];
    // A child without interactive objects is not opened; "Back" is posted to this window instead,
    // which HandleMessage turns into "Return" for the parent.
    if (child->dynamics.empty()) {
        std::cerr << "window " << index << " is empty" << std::endl;
        PostMenuMessage(std::make_unique<CWindowMessage>("Back", 0, name, ""));
        return;
    }
    activeSubMenu = index;
    child->modal = false;  // LoadSubMenuModal sets it again
    // The new submenu focuses its first enabled object and goes back to its layout position.
    child->FocusFirst();
    child->position = child->layoutPosition;
}

void CWindow::LoadSubMenuModal(int index) {
    // An index already active keeps whatever modal flag it has.
    if (index == activeSubMenu) return;
    LoadSubMenu(index);
    // The flag is set only when LoadSubMenu actually opened this index.
    if (HasActiveSubMenu() && activeSubMenu == index)
        windows[size_t(index)]->modal = true;
    else
        std::cerr << "LoadSubMenuModal error: " << index << std::endl;
}

void CWindow::LoadSubMenuAt(int index, const POINT& at) {
    LoadSubMenu(index);
    // The active submenu is moved to the given point, overriding its layout position.
    if (HasActiveSubMenu()) windows[size_t(activeSubMenu)]->SetPosition(at.x, at.y);
}

// Steps to the next child without LoadSubMenu's emptiness check or focus setup; from -1 it moves
// to child 0.
bool CWindow::NextSubMenu() {
    if (activeSubMenu + 1 < 0 || activeSubMenu + 1 >= int(windows.size())) return false;
    ++activeSubMenu;
    return true;
}

bool CWindow::PreviousSubMenu() {
    if (activeSubMenu - 1 < 0) return false;
    --activeSubMenu;
    return true;
}

// Descends through the active submenus to the deepest one, which calls Back.
void CWindow::BackFromInnermost() {
    if (HasActiveSubMenu())
        windows[size_t(activeSubMenu)]->BackFromInnermost();
    else
        Back();
}

void CWindow::Return() { PostMenuMessage(std::make_unique<CWindowMessage>("Return", 0, parentName, "")); }

void CWindow::OnBack() { Return(); }

void CWindow::Back() {
    // The focused object's state returns to focused, from pressed for instance; the submenu is
    // left at once, before the message is handled.
    if (HasFocusedObject()) dynamics[size_t(focused)]->SetState(CDynamicObject::focused);
    PostMenuMessage(std::make_unique<CWindowMessage>("Back", 0, name, ""));
    activeSubMenu = -1;
}

void CWindow::HandleMessage(CMessage* message) {
    auto* m = dynamic_cast<CWindowMessage*>(message);
    // Only CWindowMessages carrying this window's name are handled; the rest pass without effect.
    if (!m || m->windowName != name) return;
    const std::string& command = m->name;
    if (command == "Back") {
        if (parentName.empty()) std::cerr << "back from " << m->windowName << std::endl;
        Return();
    } else if (command == "Return") {
        // The parent finishes the press that opened the submenu: a pressed button goes back to
        // focused, any other pressed object is pressed again.
        if (HasFocusedObject()) {
            CDynamicObject* object = dynamics[size_t(focused)];
            if (object->GetState() == CDynamicObject::pressed) {
                if (dynamic_cast<menu::CButton*>(object))
                    object->SetState(CDynamicObject::focused);
                else
                    object->Press();
            }
        }
        // The submenu closes whatever the focused object's state.
        activeSubMenu = -1;
    } else if (command == "LoadSubMenu") {
        LoadSubMenu(m->number);
    } else if (command == "LoadSubMenuModal") {
        LoadSubMenuModal(m->number);
    } else if (command == "Nothing") {
    } else if (command == "ShowWindow") {
        // The number comes from a layout file: a child that does not exist changes nothing.
        if (m->number < 0 || m->number >= int(windows.size())) {
            std::cerr << "invalid window to show " << m->number << " windows.size: " << windows.size() << std::endl;
            return;
        }
        shownWindow = m->number;
        // The shown child's focus is cleared through SetFocus(-1), which unfocuses its old object.
        windows[size_t(shownWindow)]->SetFocus(-1);
    } else {
        // Unknown commands are only logged.
        std::cerr << "undandled message: " << command << std::endl;
    }
}

// ---- keys, mouse and wheel ------------------------------------------------------------

void CWindow::Update(int originX, int originY) {
    // Keys are read only without an active submenu; otherwise the active child updates and reads
    // them itself.
    if (!HasActiveSubMenu()) {
        // An empty window backs out on every frame it is updated.
        if (dynamics.empty()) {
            std::cerr << "This window is empty returning..." << std::endl;
            OnBack();
            return;
        }
        const KeyProfile& keys = MenuKeys();
        if (JustPressed(keys.GetCancelKey()) || JustPressed(keys.GetMenuKey())) {
            OnBack();
            return;
        }
        // Up and down may both act in one frame, previous first.
        if (JustPressed(keys.GetUpKey())) FocusPrevious();
        if (JustPressed(keys.GetDownKey())) FocusNext();
        if (JustPressed(keys.GetActionKey())) {
            PressFocused();
            // The press's messages are dispatched at once, and this frame the focused object and
            // statics are not updated.
            gMessageDispatcher.Dispatch();
            return;
        }
    } else {
        windows[size_t(activeSubMenu)]->Update(originX, originY);
    }
    // Also runs with a submenu active, so the parent's focused object and statics keep updating.
    if (HasFocusedObject()) dynamics[size_t(focused)]->Update();
    for (CStaticObject* s : statics) s->Update();
}

POINT CWindow::ChildPoint(const CWindow* child, const POINT& point) const {
    // A modal active submenu receives the point unchanged; every other child gets it relative to
    // this window: a window at (100,50) turns (130,70) into (30,20).
    const bool modalChild = HasActiveSubMenu() && windows[size_t(activeSubMenu)] == child && child->modal;
    return modalChild ? point : Relative(point);
}

void CWindow::OnMouse(UINT message, const POINT& point) {
    switch (message) {
    case WM_MOUSEMOVE: OnMouseMove(point); break;
    case WM_LBUTTONDOWN: OnMouseDown(point); break;
    case WM_LBUTTONUP: OnMouseUp(point); break;
    // A right click goes down the active submenus; the innermost window, having none, backs out.
    case WM_RBUTTONDOWN:
        if (HasActiveSubMenu()) {
            CWindow* child = windows[size_t(activeSubMenu)];
            child->OnMouse(WM_RBUTTONDOWN, ChildPoint(child, point));
        } else {
            OnBack();
        }
        break;
    default: break;
    }
}

void CWindow::OnMouseDown(const POINT& point) {
    const POINT relative = Relative(point);
    if (!ModalActive()) {
        // Click hit tests allow a margin of 9; hovering in OnMouseMove uses 0.
        const int hit = HitTestObjects(relative, 9);
        if (hit != -1) {
            // A hit focuses even a disabled object, but only an enabled one is pressed.
            SetFocus(hit);
            if (!dynamics[size_t(hit)]->IsDisabled()) {
                if (HasActiveSubMenu()) {
                    // An open submenu is closed first and the queued messages dispatched before
                    // the press.
                    windows[size_t(activeSubMenu)]->BackFromInnermost();
                    gMessageDispatcher.Dispatch();
                }
                // The dispatch may have changed the list.
                if (hit < int(dynamics.size())) dynamics[size_t(hit)]->PressAt(relative);
            }
        }
    }
    if (HasActiveSubMenu()) {
        CWindow* child = windows[size_t(activeSubMenu)];
        child->OnMouseDown(ChildPoint(child, point));
    }
    // Visible children and the shown one receive the relative point.
    for (size_t i = 0; i < windows.size(); ++i)
        if ((windows[i]->visible || int(i) == shownWindow) && int(i) != activeSubMenu)
            windows[i]->OnMouseDown(relative);
    // Drag handling gets the screen point last.
    CDragObject::OnMouseDown(point);
}

void CWindow::OnMouseUp(const POINT& point) {
    const POINT relative = Relative(point);
    // Releases reach every object and every child, visible or not, unlike presses.
    for (CDynamicObject* d : dynamics) d->OnMouseUp(relative);
    for (CWindow* w : windows) w->OnMouseUp(ChildPoint(w, point));
    CDragObject::OnMouseUp(point);
}

void CWindow::OnMouseMove(const POINT& point) {
    const POINT relative = Relative(point);
    // Hover moves focus only while no button is held and no modal submenu is open; a disabled or
    // already focused hit changes nothing.
    if (!buttonDown && !ModalActive()) {
        const int hit = HitTestObjects(relative, 0);
        if (hit != -1 && hit != focused && !dynamics[size_t(hit)]->IsDisabled()) SetFocus(hit);
    }
    for (CDynamicObject* d : dynamics) d->OnMouseMove(relative);
    if (HasActiveSubMenu()) {
        CWindow* child = windows[size_t(activeSubMenu)];
        child->OnMouseMove(ChildPoint(child, point));
    }
    for (size_t i = 0; i < windows.size(); ++i)
        if ((windows[i]->visible || int(i) == shownWindow) && int(i) != activeSubMenu)
            windows[i]->OnMouseMove(relative);
    // Hovering opens the shown window as the active submenu when it is visible and has objects.
    if (!HasActiveSubMenu() && shownWindow >= 0 && shownWindow < int(windows.size())) {
        CWindow* shown = windows[size_t(shownWindow)];
        if (shown->visible && !shown->dynamics.empty()) LoadSubMenu(shownWindow);
    }
}

void CWindow::OnWheel(bool up) {
    bool passed = false;
    // The wheel goes to every visible or shown child with objects except the active submenu; if
    // any took it, this window ignores it.
    for (size_t i = 0; i < windows.size(); ++i) {
        CWindow* child = windows[i];
        if ((child->visible || int(i) == shownWindow) && int(i) != activeSubMenu && !child->dynamics.empty()) {
            child->OnWheel(up);
            passed = true;
        }
    }
    if (passed) return;
    if (HasActiveSubMenu()) {
        windows[size_t(activeSubMenu)]->OnWheel(up);
        return;
    }
    // A scroll window scrolls one step, -1 for up, then moves focus the same way without wrapping;
    // any other window only moves focus.
    if (auto* list = dynamic_cast<CSimpleScrollWindow*>(this)) {
        list->ScrollBy(up ? -1 : 1);
        if (up)
            FocusPreviousNoWrap();
        else
            FocusNextNoWrap();
        return;
    }
    if (up)
        FocusPreviousNoWrap();
    else
        FocusNextNoWrap();
}
