#pragma once

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/gui/DynamicObject.h"
#include "Game/gui/StaticObject.h"
#include "framework/DirLoader.h"
#include "framework/MessageDispatcher.h"

class CProptree;

// The base of every screen, menu and pop-up: a static object (its own picture
// and caption) that holds the widgets of its layout file (".mnu"), child
// windows (its submenus), keeps the keyboard focus on one interactive widget,
// turns keys, mouse and wheel into focus changes and presses, and handles the
// CWindowMessages addressed to its name.
//
// A screen derives from it, calls CWindow::Init from its own Init, then adds
// its contents; it overrides OnBack to close itself. The owner calls
// Update (origin) and Render (origin) once per frame and OnMouse / OnWheel for
// the mouse.
class CWindow : public CStaticObject, public CHandler, public CDragObject {
public:
    // A window without a layout file.
    CWindow(const std::string& textureName, int x, int y, int value);
    // A window built from a layout file, found and read by Init.
    explicit CWindow(const std::string& mnuFileName);
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;
    ~CWindow() override;

    using CStaticObject::Update;

    void SetTextScale(std::pair<double, double> value) override;
    // Registers with gMessageDispatcher (once), reads the layout file, then
    // initialises every object and child. E_FAIL when the file is missing or
    // faulty (reported; the window is then left empty); otherwise 0.
    int Init() override;
    void Render(int originX, int originY) override;
    void FadeIn(double duration, uint32_t colour, double progress) override;
    void FadeOut(double duration, uint32_t colour, double progress) override;
    void SetTransparency(double value) override;

    virtual void ClearAndBeginScene();
    // Draws the frame rate with font 0, ends the scene and presents.
    virtual void PresentWithFps();
    // Whether the object lies wholly inside the window's picture.
    virtual bool IsInside(const CStaticObject& object);
    // The topmost interactive object under the window-relative point, or -1.
    virtual int HitTestObjects(const POINT& point, int margin);
    // The window takes over every object and child it is given; each goes once,
    // with its deletion below or with the window. Appending marks the object
    // as held by a window and lists it; the Add operations also record it as
    // added (or temporary: those go again with DeleteTemporaryObjects). Each
    // hands the object back for the caller to reach while the window keeps it.
    virtual CDynamicObject* AppendDynamic(std::unique_ptr<CDynamicObject> object);
    virtual CStaticObject* AppendStatic(std::unique_ptr<CStaticObject> object);
    virtual CDynamicObject* AddTemporaryDynamic(std::unique_ptr<CDynamicObject> object);
    virtual CDynamicObject* AddDynamic(std::unique_ptr<CDynamicObject> object);
    virtual CStaticObject* AddTemporaryStatic(std::unique_ptr<CStaticObject> object);
    virtual CStaticObject* AddStatic(std::unique_ptr<CStaticObject> object);
    virtual CWindow* AddWindow(std::unique_ptr<CWindow> window);
    // The same for an object of a derived class, handed back as such.
    template <class T>
    requires(std::derived_from<T, CDynamicObject> &&
             !std::same_as<T, CDynamicObject>) T* AddTemporaryDynamic(std::unique_ptr<T> object) {
        return static_cast<T*>(AddTemporaryDynamic(std::unique_ptr<CDynamicObject>(std::move(object))));
    }
    template <class T>
    requires(std::derived_from<T, CDynamicObject> &&
             !std::same_as<T, CDynamicObject>) T* AddDynamic(std::unique_ptr<T> object) {
        return static_cast<T*>(AddDynamic(std::unique_ptr<CDynamicObject>(std::move(object))));
    }
    template <class T>
    requires(std::derived_from<T, CStaticObject> &&
             !std::same_as<T, CStaticObject>) T* AddTemporaryStatic(std::unique_ptr<T> object) {
        return static_cast<T*>(AddTemporaryStatic(std::unique_ptr<CStaticObject>(std::move(object))));
    }
    template <class T>
    requires(std::derived_from<T, CStaticObject> &&
             !std::same_as<T, CStaticObject>) T* AddStatic(std::unique_ptr<T> object) {
        return static_cast<T*>(AddStatic(std::unique_ptr<CStaticObject>(std::move(object))));
    }
    template <class T>
    requires(std::derived_from<T, CWindow> && !std::same_as<T, CWindow>) T* AddWindow(std::unique_ptr<T> window) {
        return static_cast<T*>(AddWindow(std::unique_ptr<CWindow>(std::move(window))));
    }
    virtual void LoadSubMenu(int index);
    virtual void LoadSubMenuModal(int index);
    virtual void LoadSubMenuAt(int index, const POINT& position);
    // Every interactive object at the origin, the focused one last.
    virtual void RenderDynamics(int originX, int originY);
    virtual bool SetFocus(int index);
    virtual bool SetFocusQuiet(int index);
    virtual bool ClearFocus();
    virtual bool FocusFirst();
    virtual bool ResetFocus();
    virtual bool NextSubMenu();
    virtual bool PreviousSubMenu();
    // They return the new focused index less the old one (scroll windows 0).
    virtual int FocusNext();
    virtual int FocusPrevious();
    virtual int FocusNextNoWrap();
    virtual int FocusPreviousNoWrap();
    virtual void Refresh();
    virtual void PressFocused();
    virtual void BackFromInnermost();
    // Posts "Return" to the parent.
    virtual void Return();
    // A back request (a key, the right button); screens close themselves here.
    virtual void OnBack();
    // Posts "Back" to itself and leaves its submenu.
    virtual void Back();
    virtual void DeleteStatics();
    virtual void DeleteDynamics();
    virtual void DeleteTemporaryStatics();
    virtual void DeleteTemporaryDynamics();
    virtual void DeleteTemporaryObjects();
    virtual void HideAll();
    virtual void ShowAll();
    virtual void DisableDynamics();
    virtual void EnableDynamics();
    virtual void HideDynamics();
    virtual int GetMaxTextBottom();
    virtual int GetMaxTextWidth();
    // Reads the layout file Init found: 0, or 1 when it cannot be found again.
    // A faulty file raises CExceptionBase (a syntax error CConfigParseError).
    virtual int ParseMnu();
    virtual int InitObjects();
    // Initialise again, or delete, what was added after the layout's objects.
    virtual void ReInitAddedObjects();
    virtual void RemoveAddedObjects();
    // Per frame: the keys of the key profile, or the active submenu's update.
    virtual void Update(int originX, int originY);
    // A Windows mouse message (move, left down, left up, right down) at a screen position.
    virtual void OnMouse(UINT message, const POINT& position);
    virtual void OnWheel(bool up);
    virtual void SetTransparencyExceptDynamics(double value);

    void HandleMessage(CMessage* message) override;

    void OnMouseDown(const POINT& position) override;
    void OnMouseUp(const POINT& position) override;
    void OnMouseMove(const POINT& position) override;

    bool HasActiveSubMenu() const { return activeSubMenu >= 0 && activeSubMenu < int(windows.size()); }
    bool HasFocusedObject() const { return focused >= 0 && focused < int(dynamics.size()); }
    // Posts to gMessageDispatcher; null is ignored.
    static void PostMenuMessage(std::unique_ptr<CMessage> message);

    // Builds the window's objects from a layout's text, as ParseMnu does with
    // the file's contents. A faulty layout raises CExceptionBase.
    void ReadLayout(const char* text);

    int value;
    int focused = 0;         // into dynamics; -1 none
    bool screenFlag = true;  // for derived screens and the game; unused here
    bool gameFlag = false;
    bool modal = false;      // opened with LoadSubMenuModal
    int activeSubMenu = -1;  // into windows; the child that takes keys and mouse
    int shownWindow = -1;    // the child shown by "ShowWindow"
    bool drawHiddenChildren = false;
    bool visible = false;   // drawn by the parent, which gives it mouse and wheel
    int layoutStatics = 0;  // counts of the objects the layout file made
    int layoutWindows = 0;
    int layoutDynamics = 0;
    int itemOriginX = 0, itemOriginY = 0;  // item layout of lists and grids
    int itemStepX = 0, itemStepY = 0;
    std::string parentName;
    std::string mnuFileName;
    Handle mnuFile;
    // Views of the objects; the window owns its children and every object it
    // was given (see owned), the lists only point at them.
    std::vector<CDynamicObject*> dynamics;  // focus order; later ones drawn above
    std::vector<CWindow*> windows;          // the children
    std::vector<CStaticObject*> statics;
    std::vector<CDynamicObject*> tempDynamics;
    std::vector<CDynamicObject*> addedDynamics;
    std::vector<CStaticObject*> tempStatics;
    std::vector<CStaticObject*> addedStatics;
    std::vector<CStaticObject*> addedObjects;  // both kinds, in order of adding
    std::vector<CStaticObject*> tempObjects;

protected:
    // Whether the active submenu takes the mouse alone.
    bool ModalActive() const { return HasActiveSubMenu() && windows[size_t(activeSubMenu)]->modal; }
    // The position a child gets from this window's position argument: a modal
    // submenu is drawn at this window's origin, any other child at the window.
    POINT ChildPoint(const CWindow* child, const POINT& position) const;
    POINT Relative(const POINT& position) const {
        return POINT{position.x - this->position.x, position.y - this->position.y};
    }
    // Takes the object (or child) out of every list and deletes it.
    void Destroy(CStaticObject* object);
    // Deletes every object and child the layout or the screen gave the window.
    void DeleteOwned();
    // Initialises the objects and children from these indices on; window
    // messages of the objects are addressed to this window.
    void InitFrom(int firstStatic, int firstDynamic, int firstWindow);

private:
    // Owns the object from now on.
    void Own(std::unique_ptr<CStaticObject> object);
    std::vector<std::unique_ptr<CStaticObject>>::iterator Held(const CStaticObject* object);

    // Every child and every object the window was given.
    std::vector<std::unique_ptr<CStaticObject>> owned;
    bool registered = false;
    bool layoutRead = false;
};
