#pragma once

#include <string>

#include "Game/gui/Bars.h"
#include "Game/gui/Window.h"

// Windows that lay their interactive objects out themselves: item i of the
// visible range is drawn and hit-tested at the cell origin item origin + its
// row (and column) offset x item step.

// A vertical list of rows of which a number is visible, with a scroll bar
// ("name_scroll_bar" and its knob "name_scroll_bar_slider") at a position the
// screen gives it.
class CSimpleScrollWindow : public CWindow {
public:
    // Selects the constructor that takes a whole layout file name.
    struct TFileName {};
    static constexpr TFileName fileName{};

    CSimpleScrollWindow(const std::string& textureName, int x, int y, int value, int rows);
    // The layout file name + ".mnu".
    CSimpleScrollWindow(const std::string& name, int rows);
    // That layout file; the bar is named after the file name up to its first ".".
    CSimpleScrollWindow(const std::string& mnuFileName, int rows, TFileName);

    // Without a row count, the rows that fit in the window's picture.
    int Init() override;
    // The window, then the scroll bar when not every row is visible.
    void Render(int originX, int originY) override;
    int HitTestObjects(const POINT& point, int margin) override;
    void RenderDynamics(int originX, int originY) override;
    bool FocusFirst() override;
    // These keep the focused row visible and return 0.
    int FocusNext() override;
    int FocusPrevious() override;
    int FocusNextNoWrap() override;
    int FocusPreviousNoWrap() override;
    // Draws, then the window's keys.
    void Update(int originX, int originY) override;
    void OnMouseDown(const POINT& position) override;
    void OnMouseUp(const POINT& position) override;
    void OnMouseMove(const POINT& position) override;

    virtual void ScrollToFocus();
    // A move beyond either end is ignored.
    virtual void ScrollBy(int rows);

    int visibleRows;
    CScrollBar scrollBar;
    int firstRow = 0;

protected:
    // The bar's step, which follows the knob only while it is dragged.
    int BarRow() const { return scrollBar.knob.buttonDown ? scrollBar.GetStep() : firstRow; }
};

// A grid of 5 columns with 3 visible rows, moved through with the four arrow keys.
class C2DWindow : public CSimpleScrollWindow {
public:
    C2DWindow(const std::string& mnuFileName, int rows);

    void Render(int originX, int originY) override;
    int HitTestObjects(const POINT& point, int margin) override;
    void RenderDynamics(int originX, int originY) override;
    // Right within the row: 1 when the focus moved.
    int FocusNext() override;
    // Left within the row.
    int FocusPrevious() override;
    void Update(int originX, int originY) override;
    void OnWheel(bool up) override;
    void OnMouseMove(const POINT& position) override;

    virtual bool RowUp();
    virtual bool RowDown();

    int columns = 5;
    int gridRows = 3;

private:
    bool InVisibleCells(int index) const {
        return index >= firstRow * columns && index < (firstRow + gridRows) * columns;
    }
};

// A list whose picture grows with its contents: the window's picture cut to
// size, with a bottom edge, a right edge and a corner ("name_bottom",
// "name_right", "name_corner") that the screen places as it fills the list.
class CExtensibleMenu : public CSimpleScrollWindow {
public:
    CExtensibleMenu(const std::string& name, int rows, int value);
    CExtensibleMenu(const std::string& mnuFileName, int rows);

    int Init() override;

    // The bottom edge at (x, y); the window's picture and the right edge become y high.
    virtual void SetBottom(int x, int y);
    // The right edge at (x, y); the window's picture and the bottom edge become x wide.
    virtual void SetRight(int x, int y);
    virtual void SetCorner(int x, int y);

    // Static objects of the window; null once the window deleted them.
    THandle<CStaticObject> bottom;
    THandle<CStaticObject> right;
    THandle<CStaticObject> corner;
};
