/*
 * Checks the three scroll windows (a simple list, an item grid and a growing menu) by driving each
 * with keys, the wheel, mouse messages or direct calls. It compares focus, first visible row,
 * drawn pictures and posted messages with tables of expected values. SetUp writes one layout per
 * window and the edge pictures, and Fill gives a window fresh button items. The Grid fixture and
 * the two screen classes set item origins and steps the way a screen would. Steps in a table run
 * in order on one window, so each expectation depends on what the steps before it left.
 */
#include <gtest/gtest.h>

#include "Game/gui/ScrollWindow.h"
#include "WindowFixture.h"

namespace {

// Replaces the window's items by count 100 x 20 buttons posting "Item<i>", as a screen fills itself.
void Fill(CWindow& window, int count) {
    // Deleting first makes each call a replacement rather than an append, so a refilled window
    // holds only the new items; the grid refresh test expects exactly 3 dynamics and 3 temporary
    // objects after refilling with 3.
    window.DeleteTemporaryObjects();
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<CDynamicObject>(
            "button", 0, 0, std::make_unique<CGameMessage>("Item" + std::to_string(i)), 0, nullptr);
        item->Init();
        window.AddTemporaryDynamic(std::move(item));
    }
}

class ScrollWindows : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The list and the extensible menu share the "tall" picture at (100, 50), and the grid
        // uses "panel" at (0, 0). A list item's screen point is the window position plus the item
        // origin, which gives Row(k) = (100 + 10, 50 + 20 + 30k).
        for (const char* name : {"list", "grid", "ext"}) {
            TLayout layout{std::string(name) + ".mnu", name};
            layout.self.name = name;
            layout.self.texture = name[0] == 'g' ? "panel" : "tall";
            layout.self.x = name[0] == 'g' ? 0 : 100;
            layout.self.y = name[0] == 'g' ? 0 : 50;
            WriteLayout(layout.fileName, layout);
        }
        // These are the edge and corner pieces the extensible menu loads as its statics, checked
        // by name in that order; Begin runs only after every layout and picture is written.
        WritePictures({{"tall_bottom", 256, 16}, {"tall_right", 16, 256}, {"tall_corner", 16, 16}});
        Begin();
    }
    // The list: 4 rows of items from (10, 20) in steps of 30 down, its bar at (220, 20).
    std::unique_ptr<CSimpleScrollWindow> List(int count) {
        // The 4 is the visible row count; VisibleRowsFromThePictureHeight passes 0 instead and
        // expects Init to derive the count.
        auto list = std::make_unique<CSimpleScrollWindow>("list", 4);
        EXPECT_EQ(0, list->Init());
        list->itemOriginX = 10;
        list->itemOriginY = 20;
        list->itemStepY = 30;
        // The bar position is relative to the window, so on screen the bar draws at (320, 70),
        // where the rendering test looks for it.
        list->scrollBar.position = POINT{220, 20};
        Fill(*list, count);
        return list;
    }
    // Where the list's row k is drawn on the screen.
    static POINT Row(int k) { return POINT{110, 70 + 30 * k}; }
    // Returned as a vector so a whole expected pair compares in one EXPECT_EQ and both values
    // print on failure.
    std::vector<int> FocusAndFirstRow(CSimpleScrollWindow& window) { return {window.focused, window.firstRow}; }
};

TEST_F(ScrollWindows, ListDrawsItsVisibleRowsAndABarWhenTheyAreNotAll) {
    struct Case {
        int count;
        int firstRow;
        int rowsDrawn;
        float knobY;  // -1: no bar
    } cases[] = {{0, 0, 0, -1}, {3, 0, 3, -1}, {4, 0, 4, -1}, {10, 0, 4, 70}, {10, 3, 4, 110}, {10, 6, 4, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " items from " + std::to_string(c.firstRow));
        auto list = List(c.count);
        list->ScrollBy(c.firstRow);
        TakeDraws();
        list->Render(0, 0);
        const std::vector<TPicture> drawn = Pictures();
        int rows = 0;
        // Five slots are probed so that a fifth row drawn past the four visible ones would be
        // counted and fail the check.
        for (int k = 0; k < 5; ++k) rows += PictureAt(drawn, float(Row(k).x), float(Row(k).y)) != -1;
        EXPECT_EQ(c.rowsDrawn, rows);
        const int bar = PictureAt(drawn, 320, 70);
        EXPECT_EQ(c.knobY >= 0, bar != -1);
        if (c.knobY >= 0) {
            EXPECT_EQ(100.0f, drawn[size_t(bar)].height);
            EXPECT_NE(-1, PictureAt(drawn, 320, c.knobY));
            EXPECT_EQ(7, list->scrollBar.GetStepCount());
        }
        // One picture for the window itself, one per drawn row, and the bar plus its knob when
        // scrolling is possible.
        EXPECT_EQ(size_t(1 + rows + (c.knobY >= 0 ? 2 : 0)), drawn.size());
    }
}

TEST_F(ScrollWindows, ListKeepsTheFocusedRowVisible) {
    auto list = List(10);
    // Moving the focus past the visible rows scrolls by one, and keys wrap from the last item to
    // the first and back. ScrollBy moves relative to the current first row and drops a move that
    // would leave 0 to 6, without clamping and without moving the focus. Each wheel notch moves
    // both the first row and the focus by one until the top.
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<int> focusAndFirst;
    } steps[] = {
        {"three down",
         [&] {
             for (int i = 0; i < 3; ++i) Press(*list, keyDown);
         },
         {3, 0}},
        {"down past the last row", [&] { Press(*list, keyDown); }, {4, 1}},
        {"down around",
         [&] {
             for (int i = 0; i < 6; ++i) Press(*list, keyDown);
         },
         {0, 0}},
        {"up around", [&] { Press(*list, keyUp); }, {9, 6}},
        {"too far a scroll is ignored", [&] { list->ScrollBy(1); }, {9, 6}},
        {"back to the first row", [&] { list->FocusFirst(); }, {0, 0}},
        {"beyond the end", [&] { list->ScrollBy(7); }, {0, 0}},
        {"to the end", [&] { list->ScrollBy(6); }, {0, 6}},
        {"before the start", [&] { list->ScrollBy(-7); }, {0, 6}},
        {"wheel down: a row and the next item",
         [&] {
             list->FocusFirst();
             list->OnWheel(false);
             list->OnWheel(false);
         },
         {2, 2}},
        {"wheel up", [&] { list->OnWheel(true); }, {1, 1}},
        {"wheel up at the top",
         [&] {
             list->OnWheel(true);
             list->OnWheel(true);
         },
         {0, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(s.focusAndFirst, FocusAndFirstRow(*list));
    }
    // Action presses the focused item.
    Press(*list, keyDown);
    // Take empties the log so the check sees only what the action posts; the down press moved the
    // focus from 0 to item 1.
    messages.Take();
    Press(*list, keyAction);
    EXPECT_EQ(std::vector<std::string>{"Item1"}, messages.Take());
}

TEST_F(ScrollWindows, ListByMouse) {
    auto list = List(10);
    // First row 3 with the focus on it; on screen the knob then covers y 110 to 130, so 75 hits
    // the bar above it and 165 below it.
    list->ScrollBy(3);
    list->SetFocusQuiet(3);
    list->Render(0, 0);  // the bar shows row 3: its knob spans 40 to 60 below the bar's top
    struct Step {
        const char* name;
        UINT message;
        POINT at;
        std::vector<int> focusAndFirst;
    } steps[] = {
        {"hover on a row", WM_MOUSEMOVE, Row(2), {5, 3}},
        {"hover between rows", WM_MOUSEMOVE, {Row(1).x, Row(1).y + 25}, {5, 3}},
        // Up a row: the focus leaves the last visible row.
        {"click on the bar above the knob", WM_LBUTTONDOWN, {325, 75}, {4, 2}},
        {"release", WM_LBUTTONUP, {325, 75}, {4, 2}},
        {"click below the knob", WM_LBUTTONDOWN, {325, 165}, {4, 3}},
        {"release again", WM_LBUTTONUP, {325, 165}, {4, 3}},
        {"grab the knob", WM_LBUTTONDOWN, {325, 115}, {4, 3}},
        {"drag it to the bottom", WM_MOUSEMOVE, {325, 300}, {6, 6}},
        {"drag it to the top", WM_MOUSEMOVE, {325, 0}, {3, 0}},
        {"let go", WM_LBUTTONUP, {325, 0}, {3, 0}},
        {"moves follow the rows again", WM_MOUSEMOVE, {325, 300}, {3, 0}},
    };
    // Each step renders after its message, so later clicks meet the knob where the new first row
    // put it: after the up click it sits at about y 97 to 117, so 165 is still below it. Hovering
    // in the 10-pixel gap between 20-high items on a 30 step leaves the focus alone. A drag pulls
    // the focus into view: to the top visible row when dragged down, the bottom one when dragged
    // up.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        list->OnMouse(s.message, s.at);
        list->Render(0, 0);
        EXPECT_EQ(s.focusAndFirst, FocusAndFirstRow(*list));
    }
    // A click on a row presses the item in it.
    messages.Take();
    // With the first row back at 0, row 1 holds Item1; the click lands 5 pixels inside it.
    Click(*list, Row(1).x + 5, Row(1).y + 5);
    EXPECT_EQ(std::vector<std::string>{"Item1"}, messages.Take());

    // With every row visible there is no bar to click.
    auto shortList = List(3);
    // Three items fit in four rows, so there is no bar at that place and neither the click nor the
    // move changes the focus or the first row.
    shortList->OnMouse(WM_LBUTTONDOWN, POINT{325, 75});
    shortList->OnMouse(WM_MOUSEMOVE, POINT{325, 300});
    EXPECT_EQ((std::vector<int>{0, 0}), FocusAndFirstRow(*shortList));
}

TEST_F(ScrollWindows, VisibleRowsFromThePictureHeight) {
    struct Screen : CSimpleScrollWindow {
        Screen(int originY, int stepY) : CSimpleScrollWindow("list", 0) {
            itemOriginY = originY;
            itemStepY = stepY;
        }
    };
    struct Case {
        int originY, stepY, rows;
    } cases[] = {{16, 30, 8}, {0, 32, 8}, {0, 0, 0}};
    // The expected counts agree with (256 − originY) / stepY whole rows, e.g. (256 − 16) / 30 = 8
    // and 256 / 32 = 8; a zero step gives 0 rows.
    for (const Case& c : cases) {
        Screen screen(c.originY, c.stepY);
        EXPECT_EQ(0, screen.Init());
        EXPECT_EQ(c.rows, screen.visibleRows) << c.originY << " " << c.stepY;
        // The bar takes the window's name with "_scroll_bar" appended.
        EXPECT_EQ("list_scroll_bar", screen.scrollBar.GetName());
    }
}

// An item grid as a screen makes it: its cells laid out from (80, 221) in
// steps of 83 x 85, filled at Init and again at each Refresh.
class CItemGrid : public C2DWindow {
public:
    // The 3 is the number of visible rows; with 20 items the grid has four rows of five, and the
    // bar has two steps.
    explicit CItemGrid(int count) : C2DWindow("grid.mnu", 3), count(count) {
        itemOriginX = 80;
        itemOriginY = 221;
        itemStepX = 83;
        itemStepY = 85;
    }
    int Init() override {
        const int result = C2DWindow::Init();
        // Set once the base Init has returned, before the items are added; its result is passed on
        // unchanged.
        scrollBar.position = POINT{600, 200};
        Fill(*this, count);
        return result;
    }
    void Refresh() override {
        // Items are replaced before the base Refresh runs, and the refill test expects the focus
        // at 0 afterwards.
        Fill(*this, count);
        C2DWindow::Refresh();
    }
    int count;
};

class Grid : public ScrollWindows {
protected:
    std::unique_ptr<CItemGrid> Make(int count) {
        auto grid = std::make_unique<CItemGrid>(count);
        EXPECT_EQ(0, grid->Init());
        return grid;
    }
};

TEST_F(Grid, RowsAndColumnsByKeys) {
    auto grid = Make(12);
    EXPECT_EQ("grid_scroll_bar", grid->scrollBar.GetName());
    struct Case {
        int from;
        BYTE key;
        int to;
    } cases[] = {
        {6, keyDown, 11}, {7, keyDown, 11}, {2, keyDown, 7},   {11, keyDown, 11}, {10, keyDown, 10},
        {7, keyUp, 2},    {2, keyUp, 2},    {4, keyRight, 4},  {3, keyRight, 4},  {11, keyRight, 11},
        {5, keyLeft, 5},  {6, keyLeft, 5},  {-1, keyDown, -1}, {-1, keyUp, -1},
    };
    // Items lie five to a row, item i in row i / 5 and column i % 5. Down from 6 or 7 lands on the
    // last item, 11, when the row below is short, but stays put with no row below (10, 11). Up
    // stops at the top row, Left and Right stop at the row's ends, and with no focus (-1) the keys
    // leave it unfocused.
    for (const Case& c : cases) {
        grid->SetFocusQuiet(c.from);
        Press(*grid, c.key);
        EXPECT_EQ(c.to, grid->focused) << c.from << " key " << int(c.key);
    }
    grid->SetFocusQuiet(4);
    // FocusNext returns 0 with the focus already at the row's right end (4) and 1 when it moves,
    // here from 3 to 4, leaving item 4 focused for the action below.
    EXPECT_EQ(0, grid->FocusNext());
    grid->SetFocusQuiet(3);
    EXPECT_EQ(1, grid->FocusNext());

    // Action presses the focused item without dispatching; Cancel backs and the update goes on.
    messages.Take();
    // The press is posted but not dispatched: the log's seen list stays empty while Take still
    // yields Item4.
    Press(*grid, keyAction);
    EXPECT_TRUE(messages.seen.empty());
    EXPECT_EQ(std::vector<std::string>{"Item4"}, messages.Take());
    Press(*grid, keyCancel);
    EXPECT_EQ(std::vector<std::string>{"Return 0 -> "}, messages.Take());

    // Refilled, the grid holds only its new items.
    grid->count = 3;
    grid->Refresh();
    EXPECT_EQ(3u, grid->dynamics.size());
    EXPECT_EQ(3u, grid->tempObjects.size());
    EXPECT_EQ(0, grid->focused);
}

TEST_F(Grid, ScrollsByRowsAndDrawsTheVisibleCells) {
    auto grid = Make(20);
    // Rows step five items at a time. A move onto the fourth row (items 15 to 19) scrolls the
    // first row to 1 since only three show, and a move above the first visible row scrolls back. A
    // wheel notch moves the focus one row without scrolling while it stays visible.
    struct Step {
        const char* name;
        std::function<void()> act;
        std::vector<int> focusAndFirst;
    } steps[] = {
        {"down to the third row",
         [&] {
             grid->SetFocusQuiet(5);
             grid->RowDown();
         },
         {10, 0}},
        {"down to the fourth row scrolls", [&] { grid->RowDown(); }, {15, 1}},
        {"up stays visible", [&] { grid->RowUp(); }, {10, 1}},
        {"up above the first row scrolls back",
         [&] {
             grid->RowUp();
             grid->RowUp();
         },
         {0, 0}},
        {"wheel down", [&] { grid->OnWheel(false); }, {5, 0}},
        {"wheel up", [&] { grid->OnWheel(true); }, {0, 0}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(s.focusAndFirst, FocusAndFirstRow(*grid));
    }

    // First row 1 shows items 5 to 19, and rendering at (5, 5) offsets every cell, e.g. item 7 at
    // (5 + 80 + 2 × 83, 5 + 221 + 0 × 85) = (251, 226).
    grid->ScrollBy(1);
    TakeDraws();
    grid->Render(5, 5);
    const std::vector<TPicture> drawn = Pictures();
    // Items 5 to 19 in three rows from the item origin, then the bar at the window (not the origin).
    for (int i = 5; i < 20; ++i)
        EXPECT_NE(-1, PictureAt(drawn, float(5 + 80 + (i % 5) * 83), float(5 + 221 + (i / 5 - 1) * 85))) << i;
    EXPECT_EQ(1 + 15 + 2, int(drawn.size()));
    EXPECT_NE(-1, PictureAt(drawn, 600, 200));
    EXPECT_EQ(2, grid->scrollBar.GetStepCount());  // four rows, three visible

    // The mouse: hover over a visible cell; the bar's knob dragged up drags the focus along.
    grid->SetFocusQuiet(19);
    // The point (336, 226) is 90 pixels into column 2's 100-wide cell and 7 pixels into column
    // 3's; the earlier item, 7, is expected to win.
    Hover(*grid, 80 + 2 * 83 + 90, 221 + 5);  // item 7 in the first visible row (cells overlap)
    EXPECT_EQ(7, grid->focused);
    grid->SetFocusQuiet(19);
    grid->OnMouse(WM_LBUTTONDOWN, POINT{605, 245});  // on the knob, at the bar's bottom
    // Dragging the knob to the top scrolls to first row 0; the focus keeps its column 4 but moves
    // to the last visible row, item 14.
    grid->OnMouse(WM_MOUSEMOVE, POINT{605, 0});
    EXPECT_EQ((std::vector<int>{14, 0}), FocusAndFirstRow(*grid));
    grid->OnMouse(WM_LBUTTONUP, POINT{605, 0});
}

TEST_F(Grid, EmptyGridBacksEveryUpdate) {
    auto grid = Make(0);
    for (int frame = 0; frame < 2; ++frame) {
        CaptureErrors();
        // An empty grid backs out on every update, not just the first: each frame posts the Back
        // and Return messages and logs the same error text.
        grid->Update(0, 0);
        EXPECT_EQ((std::vector<std::string>{"Back 0 -> grid", "Return 0 -> "}), messages.Take());
        EXPECT_EQ("This window is empty, returning...\nback from grid\n", Errors());
    }
}

// A growing list as a screen uses it: the window's picture cut to its contents,
// with edges and a corner placed around them.
class CMessageList : public CExtensibleMenu {
public:
    // Four visible rows are fixed here, so only the first four items can grow the menu.
    CMessageList() : CExtensibleMenu("ext", 4, 0) {
        itemOriginX = 8;
        itemOriginY = 8;
        itemStepY = 24;
    }
    void Add(const std::string& text) {
        auto item = std::make_unique<CDynamicObject>("button", 0, 0, std::make_unique<CGameMessage>(text), 0, nullptr);
        item->Init();
        AddTemporaryDynamic(std::move(item));
        // The height counts at most the visible rows: 1 item gives 8 + 24 = 32, 3 give 80, and 6
        // are cut to 4 rows, 8 + 96 = 104. The bottom edge sits at that height, the right edge at
        // x 120 and the corner where they meet, all relative to the window.
        const int rows = std::min(int(dynamics.size()), visibleRows);
        const int height = itemOriginY + rows * itemStepY;
        SetBottom(0, height);
        SetRight(120, 0);
        SetCorner(120, height);
    }
    void OnBack() override {
        // Dispatching at once lets the test find CloseMessages in the log straight after the
        // Cancel press.
        closed = true;
        PostMenuMessage(std::make_unique<CGameMessage>("CloseMessages"));
        gMessageDispatcher.Dispatch();
    }
    bool closed = false;
};

TEST_F(ScrollWindows, ExtensibleMenuGrowsWithItsContents) {
    CMessageList list;
    ASSERT_EQ(0, list.Init());
    // Init must load exactly three pieces, in bottom, right, corner order, for the index checks
    // below.
    ASSERT_EQ(3u, list.statics.size());
    EXPECT_EQ("tall_bottom", list.statics[0]->texture.GetName());
    EXPECT_EQ("tall_right", list.statics[1]->texture.GetName());
    EXPECT_EQ("tall_corner", list.statics[2]->texture.GetName());

    struct Case {
        int items;
        float height;
    } cases[] = {{1, 32}, {3, 80}, {6, 104}};
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.items);
        while (added < c.items) list.Add("Line" + std::to_string(added++));
        TakeDraws();
        list.Render(0, 0);
        const std::vector<TPicture> drawn = Pictures();
        // The window sits at (100, 50); its picture is 120 wide and as high as the contents, so
        // its texture coordinates are those sizes over the 256-pixel picture.
        const int window = PictureAt(drawn, 100, 50);
        ASSERT_NE(-1, window);
        EXPECT_EQ(120.0f, drawn[size_t(window)].width);
        EXPECT_EQ(c.height, drawn[size_t(window)].height);
        EXPECT_FLOAT_EQ(c.height / 256, drawn[size_t(window)].v);  // cut, not stretched
        EXPECT_FLOAT_EQ(120.0f / 256, drawn[size_t(window)].u);
        // The pieces are found where Add put them: bottom at (100, 50 + height), right at (220,
        // 50), corner at (220, 50 + height).
        const int bottom = PictureAt(drawn, 100, 50 + c.height);
        ASSERT_NE(-1, bottom);
        EXPECT_EQ(120.0f, drawn[size_t(bottom)].width);
        const int right = PictureAt(drawn, 220, 50);
        ASSERT_NE(-1, right);
        EXPECT_EQ(c.height, drawn[size_t(right)].height);
        EXPECT_NE(-1, PictureAt(drawn, 220, 50 + c.height));
    }
    // The screen closes itself on Cancel.
    Press(list, keyCancel);
    EXPECT_TRUE(list.closed);
    EXPECT_EQ(std::vector<std::string>{"CloseMessages"}, messages.Take());

    // Its pieces deleted with every static, it still grows without them.
    list.DeleteStatics();
    list.Add("after");
    EXPECT_EQ(nullptr, list.bottom);
    list.DeleteTemporaryObjects();
    EXPECT_TRUE(list.dynamics.empty());
}

}  // namespace
