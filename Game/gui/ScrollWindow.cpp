/*
 * Lays out a window's interactive objects by index instead of by their own positions.
 * CSimpleScrollWindow shows visibleRows objects from firstRow down, C2DWindow shows gridRows rows
 * of columns objects, and CExtensibleMenu cuts its picture to fit edge pieces that the screen
 * places. Drawing and hit tests walk the same index range with the same cell formula, so what is
 * drawn is what can be clicked. ScrollBy moves firstRow, and FocusFirst resets it. While the
 * scroll bar's knob is dragged, BarRow follows the knob and mouse moves scroll to it. Otherwise
 * Render pushes firstRow into the bar.
 */
#include "Game/gui/ScrollWindow.h"

#include <algorithm>
#include <iostream>

#include "Common/Keywick/Input.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "framework/Messages.h"

namespace {

// The key code is narrowed to unsigned char before the query.
bool JustPressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }

// With no dot, find gives npos and the whole text is kept; "list.mnu" gives "list".
std::string UpToFirstDot(const std::string& text) { return text.substr(0, text.find('.')); }

// Whether the point lies in the object's rectangle placed at the cell, grown by margin.
bool CellHit(CStaticObject& object, int cellX, int cellY, const POINT& point, int margin) {
    // The size is grown first so that a caption wider than the picture still counts; without
    // caption text the size stays as Init left it.
    object.UpdateSize();
    return CStaticObject::Contains(POINT{cellX - margin, cellY - margin},
                                   POINT{cellX + object.width + margin, cellY + object.height + margin}, point);
}

// Shows the picture height pixels high (width wide) by cutting it, not stretching it.
void CutHeight(CTexture& texture, int height) {
    // A picture whose source height is unknown or zero is left as it is, which also avoids
    // dividing by zero.
    if (texture.sourceSize[1] <= 0) return;
    // Source 256 high, height 128: f is 0.5 and the bottom corners' v is halved, so the lower half
    // is dropped, not squeezed. Scaling from templCopy keeps repeated cuts from compounding.
    const double f = double(height) / texture.sourceSize[1];
    texture.displaySize[1] = height;
    for (int corner : {2, 3}) texture.templ[corner].v = float(texture.templCopy[corner].v * f);
}

// Corners 1 and 2 are the right-hand corners, so only their u is scaled, from the loaded template
// as for the height.
void CutWidth(CTexture& texture, int width) {
    if (texture.sourceSize[0] <= 0) return;
    const double f = double(width) / texture.sourceSize[0];
    texture.displaySize[0] = width;
    for (int corner : {1, 2}) texture.templ[corner].u = float(texture.templCopy[corner].u * f);
}

}  // namespace

// ---- CSimpleScrollWindow --------------------------------------------------------------

CSimpleScrollWindow::CSimpleScrollWindow(const std::string& textureName, int x, int y, int value, int rows)
    : CWindow(textureName, x, y, value), visibleRows(rows), scrollBar(textureName + "_scroll_bar", 0, 0) {
    scrollBar.SetName(textureName + "_scroll_bar");
}

CSimpleScrollWindow::CSimpleScrollWindow(const std::string& name, int rows)
    : CWindow(name + ".mnu"), visibleRows(rows), scrollBar(name + "_scroll_bar", 0, 0) {
    scrollBar.SetName(name + "_scroll_bar");
}

// The TFileName tag only picks this overload; the file name is passed whole, and the bar's name
// stops at the first dot.
CSimpleScrollWindow::CSimpleScrollWindow(const std::string& mnuFileName, int rows, TFileName)
    : CWindow(mnuFileName), visibleRows(rows), scrollBar(UpToFirstDot(mnuFileName) + "_scroll_bar", 0, 0) {
    scrollBar.SetName(UpToFirstDot(mnuFileName) + "_scroll_bar");
}

int CSimpleScrollWindow::Init() {
    // The bar's caption offset is zeroed before its Init.
    scrollBar.text.offset[0] = scrollBar.text.offset[1] = 0;
    scrollBar.Init();
    // The base Init runs before the row count is derived, because the row count needs the
    // picture's height and the item layout.
    const int result = CWindow::Init();
    // Picture 300 high, items from y 60 every 40: (300 - 60) / 40 = 6 rows. This applies only when
    // no row count was given.
    if (texture.sourceSize[1] != 0 && visibleRows == 0 && itemStepY != 0)
        visibleRows = (texture.sourceSize[1] - itemOriginY) / itemStepY;
    return result;
}

void CSimpleScrollWindow::ScrollBy(int rows) {
    if (rows == 0) return;
    const int first = firstRow + rows;
    // The bound is count - visibleRows: 10 objects with 4 visible allow first rows 0 to 6. A move
    // past either end is dropped whole, not clamped: from 5, +3 does nothing. When every object
    // fits, the bound is 0 or less and nothing scrolls down.
    if (first >= 0 && first <= int(dynamics.size()) - visibleRows) firstRow = first;
}

void CSimpleScrollWindow::ScrollToFocus() {
    if (!HasFocusedObject()) return;
    // This scrolls the least amount needed. With rows 2 to 5 shown and focus on 7, ScrollBy(7 + 1
    // - 6 = 2) shows rows 4 to 7.
    if (focused < firstRow)
        ScrollBy(focused - firstRow);
    else if (focused >= firstRow + visibleRows)
        ScrollBy(focused + 1 - (firstRow + visibleRows));
}

int CSimpleScrollWindow::FocusNext() {
    // The base result is discarded, so these always return 0, even when the focus did not move.
    CWindow::FocusNext();
    ScrollToFocus();
    return 0;
}

int CSimpleScrollWindow::FocusPrevious() {
    CWindow::FocusPrevious();
    ScrollToFocus();
    return 0;
}

int CSimpleScrollWindow::FocusNextNoWrap() {
    CWindow::FocusNextNoWrap();
    ScrollToFocus();
    return 0;
}

int CSimpleScrollWindow::FocusPreviousNoWrap() {
    CWindow::FocusPreviousNoWrap();
    ScrollToFocus();
    return 0;
}

bool CSimpleScrollWindow::FocusFirst() {
    // firstRow is reset only when the base found something to focus.
    if (!CWindow::FocusFirst()) return false;
    firstRow = 0;
    return true;
}

void CSimpleScrollWindow::RenderDynamics(int originX, int originY) {
    const int end = std::min(firstRow + visibleRows, int(dynamics.size()));
    // Slot i - firstRow places the object; the max guards against a negative firstRow.
    for (int i = std::max(firstRow, 0); i < end; ++i)
        dynamics[size_t(i)]->Render(originX + itemOriginX + (i - firstRow) * itemStepX,
                                    originY + itemOriginY + (i - firstRow) * itemStepY);
}

int CSimpleScrollWindow::HitTestObjects(const POINT& point, int margin) {
    // With both steps zero the objects are not laid out by index, so their own positions are
    // hit-tested by the base.
    if (itemStepX == 0 && itemStepY == 0) return CWindow::HitTestObjects(point, margin);
    const int end = std::min(firstRow + visibleRows, int(dynamics.size()));
    for (int i = std::max(firstRow, 0); i < end; ++i)
        if (CellHit(*dynamics[size_t(i)], itemOriginX + (i - firstRow) * itemStepX,
                    itemOriginY + (i - firstRow) * itemStepY, point, margin))
            return i;
    return -1;
}

void CSimpleScrollWindow::Render(int originX, int originY) {
    CWindow::Render(originX, originY);
    const int count = int(dynamics.size());
    // The bar is hidden under a modal window and when every object fits.
    if (ModalActive() || count <= visibleRows) return;
    // During a drag the knob's step is not overwritten. The range passed is the number of first
    // rows ScrollBy allows: 10 objects with 4 visible give 7.
    if (!scrollBar.knob.buttonDown) scrollBar.SetRange(firstRow, count - visibleRows + 1);
    scrollBar.Render(originX + position.x, originY + position.y);
}

void CSimpleScrollWindow::Update(int originX, int originY) {
    Render(originX, originY);
    CWindow::Update(originX, originY);
}

void CSimpleScrollWindow::OnMouseDown(const POINT& point) {
    // The bar takes clicks only while it is drawn.
    if (int(dynamics.size()) > visibleRows) {
        // p is window-relative and onBar is relative to the bar.
        const POINT p = Relative(point);
        const POINT onBar{p.x - scrollBar.position.x, p.y - scrollBar.position.y};
        // The knob wins over the bar and starts a drag through the drag object's own handler.
        if (scrollBar.knob.HitTest(onBar, 7)) {
            scrollBar.knob.CDragObject::OnMouseDown(onBar);
        } else if (scrollBar.texture.sourceSize[1] != 0 && scrollBar.HitTest(p, 7) && scrollBar.stepCount > 0) {
            const int barHeight = scrollBar.texture.sourceSize[1];
            const int knobHeight = scrollBar.knob.texture.sourceSize[1];
            // This estimates the knob's lower edge along the bar. Bar 200, knob 40, step 3 of 8:
            // 40 + 160 * 3 / 8 = 100, so a click at y 120 pages down one row and one at 80 pages
            // up.
            const int threshold = knobHeight + (barHeight - knobHeight) * scrollBar.step / scrollBar.stepCount;
            if (onBar.y > threshold) {
                ScrollBy(1);
                // If the scroll left the focus above the visible rows, the focus follows down one
                // row.
                if (focused < firstRow) FocusNext();
            } else {
                ScrollBy(-1);
                // Focus at or below the new last visible row moves up one.
                if (focused >= firstRow + visibleRows - 1) FocusPrevious();
            }
        }
    }
    // The base still gets the click, so objects under the pointer react as well.
    CWindow::OnMouseDown(point);
}

void CSimpleScrollWindow::OnMouseUp(const POINT& point) {
    CWindow::OnMouseUp(point);
    // The knob always gets the release, so a drag ends wherever the button is let go.
    scrollBar.knob.CDragObject::OnMouseUp(point);
}

void CSimpleScrollWindow::OnMouseMove(const POINT& point) {
    CWindow::OnMouseMove(point);
    scrollBar.OnMouseMove(Relative(point));
    // This equals firstRow unless the knob is dragged, in which case nothing below changes. While
    // dragging, focus scrolled off the top jumps to the new first row, and focus off the bottom
    // jumps to the new last row.
    const int row = BarRow();
    if (firstRow < row && focused < row) SetFocus(row);
    if (row < firstRow && focused > row + visibleRows - 1) SetFocus(row + visibleRows - 1);
    ScrollBy(row - firstRow);
}

// ---- C2DWindow --------------------------------------------------------------------------

C2DWindow::C2DWindow(const std::string& mnuFileName, int rows) : CSimpleScrollWindow(mnuFileName, rows, fileName) {}

void C2DWindow::RenderDynamics(int originX, int originY) {
    // Columns 5, 3 grid rows, firstRow 2: indices 10 to 24 are drawn. Index 17 sits in column 2
    // and grid row 17 / 5 - 2 = 1.
    const int end = std::min((firstRow + gridRows) * columns, int(dynamics.size()));
    for (int i = std::max(firstRow * columns, 0); i < end; ++i)
        dynamics[size_t(i)]->Render(originX + itemOriginX + (i % columns) * itemStepX,
                                    originY + itemOriginY + (i / columns - firstRow) * itemStepY);
}

int C2DWindow::HitTestObjects(const POINT& point, int margin) {
    const int end = std::min((firstRow + gridRows) * columns, int(dynamics.size()));
    // This is the same range and cell formula as RenderDynamics, with no fallback for zero steps.
    for (int i = std::max(firstRow * columns, 0); i < end; ++i)
        if (CellHit(*dynamics[size_t(i)], itemOriginX + (i % columns) * itemStepX,
                    itemOriginY + (i / columns - firstRow) * itemStepY, point, margin))
            return i;
    return -1;
}

int C2DWindow::FocusNext() {
    // The focus stops at the last column or the last object; it never wraps to the next row. The
    // result is 1 only when the focus moved.
    if (dynamics.empty() || focused % columns == columns - 1 || focused == int(dynamics.size()) - 1) return 0;
    CWindow::FocusNext();
    return 1;
}

int C2DWindow::FocusPrevious() {
    // The focus stops at column 0.
    if (dynamics.empty() || focused % columns == 0) return 0;
    CWindow::FocusPrevious();
    return 1;
}

bool C2DWindow::RowDown() {
    const int count = int(dynamics.size());
    if (count == 0) return false;
    int next;
    // 12 objects in 5 columns: from 3 the focus goes to 8. From 7, 12 is past the end, but row 1
    // is the row before the last, so the next branch picks object 11.
    if (focused + columns < count) {
        if (!HasFocusedObject()) return false;
        next = focused + columns;
    } else if (HasFocusedObject() && focused / columns == (count - 1) / columns - 1) {
        next = count - 1;  // the last row is shorter: its last object
    } else {
        return false;
    }
    // The focus is swapped by hand, unfocusing the old object before focusing the new one.
    dynamics[size_t(focused)]->OnUnfocus();
    focused = next;
    dynamics[size_t(next)]->OnFocus();
    // The window scrolls one row once the new focus lies below the grid.
    if (next >= (gridRows + firstRow) * columns) ScrollBy(1);
    return true;
}

bool C2DWindow::RowUp() {
    // Moving up needs a focused object with a row above it.
    if (dynamics.empty() || !HasFocusedObject() || focused - columns < 0) return false;
    dynamics[size_t(focused)]->OnUnfocus();
    focused -= columns;
    dynamics[size_t(focused)]->OnFocus();
    if (focused < firstRow * columns) ScrollBy(-1);
    return true;
}

void C2DWindow::Render(int originX, int originY) {
    CWindow::Render(originX, originY);
    const int count = int(dynamics.size());
    // With the defaults, the bar is drawn only above 15 objects.
    if (count <= columns * gridRows) return;
    // 17 objects in 5 columns fill rows 0 to 3, so 2 is passed.
    if (!scrollBar.knob.buttonDown) scrollBar.SetRange(firstRow, (count - 1) / columns - 1);
    scrollBar.Render(position.x, position.y);
}

void C2DWindow::Update(int originX, int originY) {
    if (!HasActiveSubMenu()) {
        // An empty grid posts a "Back" message for itself and skips the object updates for this
        // frame.
        if (dynamics.empty()) {
            std::cerr << "This window is empty, returning..." << std::endl;
            PostMenuMessage(std::make_unique<CWindowMessage>("Back", 0, name, ""));
            return;
        }
        const KeyProfile& keys = MenuKeys();
        // Keys are tested independently, so each one pressed in the same frame acts.
        if (JustPressed(keys.GetCancelKey()) || JustPressed(keys.GetMenuKey())) OnBack();
        if (JustPressed(keys.GetUpKey())) RowUp();
        if (JustPressed(keys.GetDownKey())) RowDown();
        if (JustPressed(keys.GetLeftKey())) FocusPrevious();
        if (JustPressed(keys.GetRightKey())) FocusNext();
        if (JustPressed(keys.GetActionKey())) PressFocused();
    } else {
        // While a submenu is open, it takes the keys instead of this window.
        windows[size_t(activeSubMenu)]->Update(originX, originY);
    }
    for (CDynamicObject* d : dynamics) d->Update();
    for (CStaticObject* s : statics) s->Update();
}

// Visible children that hold objects and are not the active submenu take the wheel first. If any
// took it, this window and the active submenu do not move.
void C2DWindow::OnWheel(bool up) {
    bool passed = false;
    for (size_t i = 0; i < windows.size(); ++i) {
        CWindow* child = windows[i];
        if (child->visible && int(i) != activeSubMenu && !child->dynamics.empty()) {
            child->OnWheel(up);
            passed = true;
        }
    }
    if (passed) return;
    if (HasActiveSubMenu())
        windows[size_t(activeSubMenu)]->OnWheel(up);
    else if (up)
        RowUp();
    else
        RowDown();
}

void C2DWindow::OnMouseMove(const POINT& point) {
    const POINT p = Relative(point);
    const int count = int(dynamics.size());
    // When every object fits, the bar's step is forced to 0.
    if (count <= columns * gridRows) scrollBar.step = 0;
    scrollBar.OnMouseMove(p);
    // Hovering moves the focus only when no button is held and no modal window is open, and never
    // onto a disabled object or one outside the grid.
    if (!buttonDown && !ModalActive()) {
        const int hit = HitTestObjects(p, 0);
        if (hit != -1 && hit != focused && !dynamics[size_t(hit)]->IsDisabled() && InVisibleCells(hit)) SetFocus(hit);
    }
    for (int i = 0; i < count; ++i)
        if (InVisibleCells(i)) dynamics[size_t(i)]->OnMouseMove(p);
    if (HasActiveSubMenu()) {
        CWindow* child = windows[size_t(activeSubMenu)];
        // The child gets the point converted to its own coordinates.
        child->OnMouseMove(ChildPoint(child, point));
    }
    // This works as in the list, but keeps the column. Row 3, column 2 gives index 17, capped at
    // the last object.
    const int row = BarRow();
    if (HasFocusedObject()) {
        const int focusedRow = focused / columns, column = focused % columns;
        if (firstRow < row && focusedRow < row)
            SetFocus(std::min(row * columns + column, count - 1));
        else if (row < firstRow && focusedRow > row + visibleRows - 1)
            SetFocus(std::min((row + gridRows - 1) * columns + column, count - 1));
    }
    // The bound here is still the list's count - visibleRows, counted in objects.
    ScrollBy(row - firstRow);
}

// ---- CExtensibleMenu ----------------------------------------------------------------------

CExtensibleMenu::CExtensibleMenu(const std::string& name, int rows, int) : CSimpleScrollWindow(name, rows) {}

CExtensibleMenu::CExtensibleMenu(const std::string& mnuFileName, int rows)
    : CSimpleScrollWindow(mnuFileName, rows, fileName) {}

int CExtensibleMenu::Init() {
    // The base runs first so that the picture's name, used for the edge names, is set.
    const int result = CSimpleScrollWindow::Init();
    const char* suffixes[] = {"_bottom", "_right", "_corner"};
    THandle<CStaticObject>* pieces[] = {&bottom, &right, &corner};
    for (int i = 0; i < 3; ++i) {
        // A piece already held is kept, so a repeated Init adds no duplicates.
        if (*pieces[i]) continue;
        *pieces[i] = MakeHandle(AddStatic(std::make_unique<CStaticObject>(texture.GetName() + suffixes[i], 0, 0, 0)));
    }
    // All three pieces are initialised on every call, whether new or kept.
    corner->Init();
    bottom->Init();
    right->Init();
    return result;
}

void CExtensibleMenu::SetBottom(int x, int y) {
    if (bottom) bottom->SetPosition(x, y);
    // A bottom edge at y 180 on a 256-high picture keeps the top 180 rows of the window's picture.
    CutHeight(texture, y);
    // The right edge is cut only once its material exists.
    if (right && right->texture.GetMaterial() != 0) CutHeight(right->texture, y);
}

void CExtensibleMenu::SetRight(int x, int y) {
    if (right) right->SetPosition(x, y);
    CutWidth(texture, x);
    // The bottom edge is cut without a material check; CutWidth's size guard still applies.
    if (bottom) CutWidth(bottom->texture, x);
}

void CExtensibleMenu::SetCorner(int x, int y) {
    if (corner) corner->SetPosition(x, y);
}
