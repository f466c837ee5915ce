#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Game/gui/ScrollWindow.h"
#include "Game/gui/Window.h"

// One listed save of the profile folder.
struct TSaveEntry {
    std::string path;      // the file without ".sav"
    std::string name;      // as the header gives it
    std::string timeText;  // "" for a damaged save
    int64_t time = 0;
    bool damaged = false;    // its header did not read
    std::string screenshot;  // the picture file beside it; "" when there is none
};

// The saves of the folder ("*.sav" directly in it), earliest first; a save
// whose header does not read is listed as damaged, before the others.
std::vector<TSaveEntry> ListSaves(const std::string& folder);

// The scrolling list of the current profile's saves ("loadsavemenu.mnu"): a
// row per save with its name, its place and, below them, its date, in the
// font and at the scale of the layout's own text; each row lies on the
// picture "<list picture>_row" ("_active" when focused), and the list's
// picture is cut to the rows it shows. The screenshot viewers show the
// focused save's picture.
class CDVLoadSaveMenu : public CSimpleScrollWindow {
public:
    CDVLoadSaveMenu();

    int Init() override;
    // Adds the save's row (the last one) and records the entry.
    virtual CMultipleDynamicObject* AddSaveItem(const TSaveEntry& entry);
    // Deletes every row and entry.
    void Refresh() override;
    // The screenshot viewers are hidden, then the normal return.
    void Return() override;
    // The list's picture, its bottom edge where it is cut, then the rows.
    void RenderDynamics(int originX, int originY) override;

    const std::vector<TSaveEntry>& Entries() const { return entries; }

    // Row geometry in screen pixels: the margin of the list's picture round
    // the rows and the scroll bar, the space between the rows and the bar,
    // the padding round a row's two lines, the space between the lines,
    // between two rows, and between the name and the place.
    static constexpr int kMargin = 16, kBarGap = 8, kPadding = 8, kLineSpace = 4, kRowGap = 6, kColumnGap = 24;
    // The bottom rows of the list's picture drawn under the last row when it is cut.
    static constexpr int kEdge = 4;
    // A row's height for letters of that height (two lines).
    static constexpr int RowHeight(int letters) { return 2 * kPadding + 2 * letters + kLineSpace; }

protected:
    // The rows of the profile folder's saves, each given its messages.
    void AddExistingSaves(const std::function<void(CMultipleDynamicObject&, const TSaveEntry&)>& attach);
    // The focus and unfocus messages that show the save's picture, or the
    // empty frame for a save without one, and hide it.
    static void AttachScreenshotMessages(CMultipleDynamicObject& row, const TSaveEntry& entry);
    // Places the rows' texts in their columns (a text wider than its column
    // shrinks a little, then loses its end to "..."), sizes the rows and cuts
    // the list's picture to them.
    void LayOutRows();

    std::vector<TSaveEntry> entries;
    // The bottom edge of the list's picture while it is cut.
    CTexture bottomEdge;
};

// Loads the chosen save: each row posts "loadGame" with its file.
class CDVLoadMenu : public CDVLoadSaveMenu {
public:
    void Refresh() override;
};

// Saves into a new file (the first row) or over a chosen save after the
// question "overwrite.mnu" (submenu 0) was answered "yes": the game saves on
// "saveGame" (a CGameMessage), and the old save and its picture are deleted
// only when a new save file appeared meanwhile.
class CDVSaveMenu : public CDVLoadSaveMenu {
public:
    int Init() override;
    void Refresh() override;
    void LoadSubMenuModal(int index) override;
    void HandleMessage(CMessage* message) override;
    void Update(int originX, int originY) override;

    // The window name the rows' messages are addressed to.
    static constexpr const char* kName = "saveMenu";

private:
    // When a save file appeared since the answer, the replaced save's files are deleted.
    void ReplaceSave(const std::string& replacedPath);
    void CloseQuestion();

    // The profile folder's save files when "yes" was answered.
    std::set<std::string> filesBefore;
};

// The focused save's picture ("screenshot.mnu"): "showSShot" with the
// picture's file shows it over the window's frame, with "" the frame alone;
// "showNoSShot" hides the window; both are addressed to its name.
class CDVScreenshotMenu : public CWindow {
public:
    CDVScreenshotMenu();

    int Init() override;
    void Render(int originX, int originY) override;
    void HandleMessage(CMessage* message) override;

    // The picture's file ("" none).
    const std::string& Shown() const { return shownFile; }

    static constexpr const char* kName = "screenshot";

private:
    // Shows the image file of the current profile folder; false when it does not read.
    bool ShowPicture(const std::string& file);
    // The frame without a picture.
    void ShowFrame();

    std::unique_ptr<CStaticObject> picture;
    std::string shownFile;
};
