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
// row per save with the name's two parts and the date; the screenshot viewers
// show the focused save's picture.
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

    const std::vector<TSaveEntry>& Entries() const { return entries; }

    static constexpr double kTextScale = 0.4;
    static constexpr int kSecondLine = 16, kThirdLine = 35;

protected:
    // The rows of the profile folder's saves, each given its messages.
    void AddExistingSaves(const std::function<void(CMultipleDynamicObject&, const TSaveEntry&)>& attach);
    // The focus and unfocus messages that show and hide the save's picture.
    static void AttachScreenshotMessages(CMultipleDynamicObject& row, const TSaveEntry& entry);

    std::vector<TSaveEntry> entries;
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

// The focused save's picture ("screenshot.mnu"): shown by "showSShot" with
// the picture's file, hidden by "showNoSShot", both addressed to its name.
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

    std::unique_ptr<CStaticObject> picture;
    std::string shownFile;
};
