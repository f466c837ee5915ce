/*
 * Lists the profile's .sav files as rows of a scrolling window, both for loading and for saving,
 * and shows the picture beside the focused save. ListSaves reads each header through the save
 * service and sorts the entries. The load menu's rows post loadGame. The save menu's first row
 * saves anew. Its other rows open an overwrite question whose yes posts the row's fourth messages:
 * a save, then replaceSave. replaceSave deletes the old files only when a new .sav has appeared
 * since the yes. LayOutRows sizes the rows from the list's font, fits their texts and cuts the
 * panel picture down to the rows shown. Row focus posts showSShot or showNoSShot to the screenshot
 * window.
 */
#include "Game/screens/LoadSaveMenu.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <filesystem>
#include <iterator>
#include <set>
#include <stdexcept>

#include "Common/Keywick/Input.h"
#include "Game/core/Profiles.h"
#include "Game/core/Services.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuFont.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/utils/textureManager.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"
#include "platform/files/ospath.h"

namespace fs = std::filesystem;

namespace {

// The window name under which the question's answers arrive.
constexpr const char* kOverwriteName = "overwrite";
// The rows' text colours: the name and the place, the date, a damaged save's row.
constexpr uint32_t kNameColour = 0xFFFFFFFF, kDateColour = 0xFFC8C8C8, kDisabledColour = 0xFF909090;
// A text too wide for its place shrinks to this much of the list's scale at most.
constexpr double kLeastScale = 0.75;

// Without gMenuBase the id itself is shown.
std::string Text(const std::string& id) { return gMenuBase ? gMenuBase->GetText(id) : id; }

bool JustPressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }

std::string LowerExtension(const fs::path& file) {
    // Lowercased, so ".SAV" matches too.
    std::string extension = file.extension().string();
    dvfiles::AsciiLower(extension);
    return extension;
}

// The save files directly in the folder.
std::set<std::string> SaveFiles(const std::string& folder) {
    // The set keeps the paths sorted, and the later stable sort leaves equal times in this order.
    std::set<std::string> files;
    std::error_code error;
    // Any error stops the listing with what was found so far; a missing folder gives an empty set.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && LowerExtension(it->path()) == ".sav") files.insert(it->path().string());
    return files;
}

std::string ProfileFolder() { return gProfiles.GetProfileDirectory(); }

// The picture beside a save: the quick save's is always "quick".
std::string ScreenshotOf(const std::string& folder, const std::string& path, const std::string& name) {
    const std::string quick = Text("__QUICK_SAVE");
    // A name whose part before the first dash equals the quick save text uses folder/quick; any
    // other uses the save's own path.
    const std::string stem = name.substr(0, name.find('-')) == quick ? folder + "/quick" : path;
    std::error_code error;
    // "" when no such .dds exists.
    return fs::is_regular_file(stem + ".dds", error) ? stem + ".dds" : std::string();
}

// The bytes of a regular file, opened without waiting (a picture swapped for
// a FIFO since the list was made must not block); "" for anything else.
std::string RegularFileBytes(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    struct stat info;
    std::string bytes;
    // Only a regular file is read; the buffer is sized from st_size.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            // Interrupted reads are retried. An error or end of file stops the loop, and the
            // resize below keeps only the bytes read.
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        bytes.resize(done);
    }
    ::close(fd);
    return bytes;
}

// A new material of the image file's bytes through the menu material script;
// 0 when the file does not read as an image.
uint32_t PictureMaterial(const std::string& file, int& width, int& height, int& textureWidth, int& textureHeight) {
    const std::string bytes = RegularFileBytes(file);
    if (bytes.empty() || !ei.mats || !ei.pd3dDevice) return 0;
    IDirect3DTexture9* texture = nullptr;
    D3DXIMAGE_INFO info{};
    const uint32_t levels = CTextureLoader::defaultMiplevels;
    // The loader's global mip level count is 1 for this load alone; it is restored before the
    // result is checked, so a failure restores it as well.
    CTextureLoader::defaultMiplevels = 1;
    const HRESULT result = CTextureLoader::LoadTextureFromFileInMemory("save.dds", bytes.data(), uint32_t(bytes.size()),
                                                                       texture, info, D3DFMT_UNKNOWN);
    CTextureLoader::defaultMiplevels = levels;
    if (FAILED(result) || !texture) return 0;
    D3DSURFACE_DESC desc{};
    // The texture's own size is kept apart from the image's, because FitImage below gets both.
    texture->GetLevelDesc(0, &desc);
    auto material = std::make_unique<CMaterial>();
    material->SetName(file);
    material->AddTexture(texture);  // the texture manager takes over the reference
    material->SetScriptFile("DVMenuTransparent.mtl");
    width = int(info.Width);
    height = int(info.Height);
    textureWidth = int(desc.Width);
    textureHeight = int(desc.Height);
    // Returns the id in the material list, which ShowFrame or ShowPicture later releases.
    return ei.mats->Add(std::move(material));
}

// The question whose answers its owner, the save screen, acts on.
class COverwriteQuestion : public CWindow {
public:
    COverwriteQuestion() : CWindow("overwrite.mnu") {}

    void HandleMessage(CMessage* message) override {
        auto* m = dynamic_cast<CWindowMessage*>(message);
        // Yes and no for this window stop here, so the base does not act on them; the save menu
        // reads them under kOverwriteName.
        if (m && m->windowName == name && (m->name == "yes" || m->name == "no")) return;
        CWindow::HandleMessage(message);
    }
};

// A save's row: its picture by its state, the name and the place on the
// first line, the date (or what is wrong with the save) on the second.
class CSaveRow : public CMultipleDynamicObject {
public:
    explicit CSaveRow(const std::string& picture) : CMultipleDynamicObject(picture, 0, 0, nullptr, -1, nullptr) {}

    void Render(int originX, int originY) override {
        if (hidden) return;
        const int x = originX + position.x, y = originY + position.y;
        // The picture is chosen by the row's state.
        CTexture& picture = state == focused ? focusedTexture : state == pressed ? pressedTexture : texture;
        picture.Render(x + textureOffset.x, y + textureOffset.y);
        for (menu::CText* line : {&text, Place(), Second()}) {
            if (!line) continue;
            // A disabled row is grey throughout. The second line takes the date colour only in the
            // normal state, so a focused row's date matches its name.
            line->colour = disabled ? kDisabledColour : line == Second() && state == normal ? kDateColour : kNameColour;
            line->Render(x, y);
        }
    }

    // The place beside the name (null without one) and the second line.
    menu::CText* Place() { return hasPlace && !texts.empty() ? &texts[0] : nullptr; }
    // The second line is texts[1] when a place exists and texts[0] otherwise; null when too few
    // texts exist.
    menu::CText* Second() { return texts.size() > (hasPlace ? 1u : 0u) ? &texts[hasPlace ? 1 : 0] : nullptr; }

    bool hasPlace = false;
};

// The widest of the texts at their scale.
int Widest(const std::vector<menu::CText*>& texts) {
    int widest = 0;
    for (menu::CText* t : texts) widest = std::max(widest, t->GetWidth());
    return widest;
}

// Shows the picture's first height texel rows, or with bottom its last bottom
// rows alone, by cutting it rather than stretching it.
void CutPicture(CTexture& texture, int height, int bottom = 0) {
    // Shows either the last bottom rows or the first height rows.
    texture.displaySize[1] = bottom ? bottom : height;
    if (texture.sourceSize[1] <= 0) return;
    // Restored from the copy first, so repeated cuts never compound.
    for (int corner : {0, 1, 2, 3}) texture.templ[corner].v = texture.templCopy[corner].v;
    const float v = texture.templCopy[2].v;
    if (bottom) {
        for (int corner : {0, 1})
            texture.templ[corner].v = v * float(texture.sourceSize[1] - bottom) / texture.sourceSize[1];
    } else {
        // The bottom corners move up: with 400 source rows and height 200 they sit at half the
        // full v.
        for (int corner : {2, 3}) texture.templ[corner].v = v * float(height) / texture.sourceSize[1];
    }
}

}  // namespace

std::vector<TSaveEntry> ListSaves(const std::string& folder) {
    std::vector<TSaveEntry> saves;
    for (const std::string& file : SaveFiles(folder)) {
        TSaveEntry entry;
        // The path without its four-character ".sav".
        entry.path = file.substr(0, file.size() - 4);
        try {
            const ISaveService::TListHeader header = SaveService().ReadListHeader(file);
            entry.name = header.name;
            entry.time = header.time;
            entry.timeText = header.timeText;
        } catch (const std::exception& error) {
            if (gLog) gLog->LogError("The saved game %s does not read: %s\n", file.c_str(), error.what());
            entry.damaged = true;
            entry.name = dvfiles::GameName(fs::path(entry.path).filename().string());
        }
        entry.screenshot = entry.damaged ? std::string() : ScreenshotOf(folder, entry.path, entry.name);
        saves.push_back(std::move(entry));
    }
    // By time; damaged saves first; equal times in the order of their file names.
    std::stable_sort(saves.begin(), saves.end(), [](const TSaveEntry& a, const TSaveEntry& b) {
        // Damaged saves come before the others; within each group the order is by time.
        if (a.damaged != b.damaged) return a.damaged;
        return a.time < b.time;
    });
    return saves;
}

// ---- CDVLoadSaveMenu --------------------------------------------------------------------

CDVLoadSaveMenu::CDVLoadSaveMenu() : CSimpleScrollWindow("loadsavemenu.mnu", 0, fileName) {
    itemOriginX = kMargin;
    itemOriginY = kMargin;
}

int CDVLoadSaveMenu::Init() {
    const int result = CSimpleScrollWindow::Init();
    LayOutRows();
    return result;
}

CMultipleDynamicObject* CDVLoadSaveMenu::AddSaveItem(const TSaveEntry& entry) {
    // The row picture is the panel texture's name plus "_row"; empty without a panel texture.
    const std::string picture = texture.GetName().empty() ? std::string() : texture.GetName() + "_row";
    auto row = std::make_unique<CSaveRow>(picture);
    std::string first = entry.name, second, third;
    if (entry.damaged) {
        second = Text("SAVE_DAMAGED");
    } else if (const size_t dash = entry.name.find('-'); dash != std::string::npos) {
        first = entry.name.substr(0, dash);
        second = entry.name.substr(dash + 1);
        third = entry.timeText;
        row->hasPlace = true;
    } else {
        second = entry.timeText;
    }
    // The rows' texts are in the list's own font.
    row->text.stringId = -1;
    row->text.fontId = text.fontId;
    row->text.SetText(first);
    // Always two extra texts. With a place they are the place and the date; without one they are
    // the second line and an empty text.
    for (const std::string& line : {second, third}) {
        menu::CText extra(-1);
        extra.fontId = text.fontId;
        extra.SetText(line);
        row->texts.push_back(extra);
    }
    row->Init();
    CMultipleDynamicObject* added = AddDynamic(std::move(row));
    entries.push_back(entry);
    // The layout is redone after each row, so the name column and the picture cut follow the
    // count.
    LayOutRows();
    return added;
}

void CDVLoadSaveMenu::LayOutRows() {
    const int panelWidth = texture.sourceSize[0], panelHeight = texture.sourceSize[1];
    const int barWidth = scrollBar.texture.sourceSize[0];
    // The panel width, less both margins, less the bar and its gap when a bar picture exists.
    const int rowWidth = std::max(0, panelWidth - 2 * kMargin - (barWidth > 0 ? barWidth + kBarGap : 0));
    scrollBar.CStaticObject::SetPosition(panelWidth - kMargin - barWidth, kMargin);

    // The letters' height and the empty rows above them, at the list's scale.
    const std::pair<double, double> scale{text.scale[0], text.scale[1]};
    const menu::CFont* font = text.GetFont() ? text.GetFont() : gMenuBase ? gMenuBase->GetFont(text.fontId) : nullptr;
    // Cell height less line gap, at the list's scale and rounded; 0 without a font.
    const int letters = font ? int(std::lround((font->GetCellHeight() - font->GetLineGap()) * scale.second)) : 0;
    const int rowHeight = RowHeight(letters);
    itemStepX = 0;
    itemStepY = rowHeight + kRowGap;
    // Adding kRowGap lets the last row go without a gap after it; at least one row is always
    // counted.
    visibleRows = std::max(1, (panelHeight - 2 * kMargin + kRowGap) / itemStepY);

    std::vector<CSaveRow*> rows;
    for (CDynamicObject* d : dynamics)
        if (auto* row = dynamic_cast<CSaveRow*>(d)) rows.push_back(row);
    // The place's column begins after the longest name that has a place beside
    // it, at most half the row in.
    const int inner = std::max(0, rowWidth - 2 * kPadding);
    std::vector<menu::CText*> named;
    for (CSaveRow* row : rows) {
        row->text.SetScale(scale);
        for (menu::CText& t : row->texts) t.SetScale(scale);
        if (row->Place()) named.push_back(&row->text);
    }
    // The widest name that has a place, capped at half of the inner width left after the column
    // gap.
    const int nameColumn = std::min(Widest(named), (inner - kColumnGap) / 2);
    // Sets the text on its line at x, shrunk into the width.
    const auto place = [&](menu::CText& t, int x, int line, int width) {
        // Restarts from the full text, so an earlier cut never carries over.
        t.text = t.sourceText;
        double f = 1.0;
        // A 250-wide text in 200 gives 0.8; a 400-wide text would give 0.5, which is raised to
        // 0.75.
        if (const int w = t.GetWidth(); w > width && w > 0) f = std::max(kLeastScale, double(width) / w);
        t.SetScale({scale.first * f, scale.second * f});
        // Too wide even so: cut, with "..." at its end, as long as it fits
        // (the cut found by halving, so a long name costs little more than
        // measuring it once).
        if (t.GetWidth() > width && !t.sourceText.empty()) {
            const auto fits = [&](size_t kept) {
                t.text.assign(t.sourceText, 0, kept);
                t.text += "...";
                return t.GetWidth() <= width;
            };
            // A binary search over the kept length. If even "..." alone does not fit, the text is
            // emptied; at most one character fewer than the whole is kept.
            size_t low = 0, high = t.sourceText.size() - 1;
            if (fits(low)) {
                while (low < high) {
                    // Rounding up lets low = middle always move forward, so the loop ends.
                    const size_t middle = low + (high - low + 1) / 2;
                    if (fits(middle))
                        low = middle;
                    else
                        high = middle - 1;
                }
                // Runs again because the last probe may have failed, and this leaves the longest
                // cut that fits.
                fits(low);
            } else {
                t.text.clear();
            }
        }
        const double gap = font ? font->GetLineGap() * scale.second * f : 0.0;
        // Line index times letter height plus line space, plus half the height lost to shrinking:
        // 20-high letters at 0.75 add lround(2.5) = 3.
        const int top = kPadding + line * (letters + kLineSpace) + int(std::lround(letters * (1.0 - f) / 2.0));
        t.offset[0] = kPadding + x;
        // Raised by the scaled gap above the letters.
        t.offset[1] = top - int(std::lround(gap));
    };
    for (CSaveRow* row : rows) {
        if (menu::CText* placeText = row->Place()) {
            place(row->text, 0, 0, nameColumn);
            place(*placeText, nameColumn + kColumnGap, 0, inner - nameColumn - kColumnGap);
        } else {
            place(row->text, 0, 0, inner);
        }
        if (menu::CText* second = row->Second()) place(*second, 0, 1, inner);
        row->width = rowWidth;
        row->height = rowHeight;
        // All three state pictures take the row's size.
        for (CTexture* picture : {&row->texture, &row->focusedTexture, &row->pressedTexture}) {
            picture->displaySize[0] = rowWidth;
            picture->displaySize[1] = rowHeight;
        }
    }

    // The list's picture as high as the rows it shows, its bottom edge kept.
    const int shown = std::clamp(int(rows.size()), 1, visibleRows);
    const int height = std::min(panelHeight, 2 * kMargin + shown * itemStepY - kRowGap);
    bottomEdge = CTexture();
    // The full height comes back first, so an earlier shorter cut is undone.
    CutPicture(texture, panelHeight);
    if (panelHeight > 0 && height < panelHeight) {
        CutPicture(texture, height);
        // A copy of the cut panel, recut to the source's last min(kEdge, height) rows, serves as
        // the bottom edge.
        bottomEdge = texture;
        CutPicture(bottomEdge, height, std::min(kEdge, height));
    }
}

void CDVLoadSaveMenu::RenderDynamics(int originX, int originY) {
    // Drawn only while the panel is cut, with its bottom level with the cut panel's bottom.
    if (bottomEdge.displaySize[1] > 0)
        bottomEdge.Render(originX + textureOffset.x,
                          originY + texture.displaySize[1] - bottomEdge.displaySize[1] + textureOffset.y);
    CSimpleScrollWindow::RenderDynamics(originX, originY);
}

void CDVLoadSaveMenu::Refresh() {
    CSimpleScrollWindow::Refresh();
    // Rows and entries go together, and the scroll and focus are reset; the layout then sizes an
    // empty list.
    DeleteDynamics();
    entries.clear();
    firstRow = 0;
    focused = -1;
    LayOutRows();
}

void CDVLoadSaveMenu::Return() {
    // The picture is hidden on leaving.
    PostMenuMessage(std::make_unique<CWindowMessage>("showNoSShot", 0, CDVScreenshotMenu::kName, ""));
    CSimpleScrollWindow::Return();
}

void CDVLoadSaveMenu::AddExistingSaves(const std::function<void(CMultipleDynamicObject&, const TSaveEntry&)>& attach) {
    // Rows follow ListSaves' order, and each kind of menu attaches its own messages.
    for (const TSaveEntry& entry : ListSaves(ProfileFolder())) attach(*AddSaveItem(entry), entry);
}

void CDVLoadSaveMenu::AttachScreenshotMessages(CMultipleDynamicObject& row, const TSaveEntry& entry) {
    // An empty screenshot path makes the screenshot window show its frame without a picture.
    row.focusMessages.emplace_back(
        std::make_unique<CWindowMessage>("showSShot", 0, CDVScreenshotMenu::kName, entry.screenshot));
    row.unfocusMessages.emplace_back(std::make_unique<CWindowMessage>("showNoSShot", 0, CDVScreenshotMenu::kName, ""));
}

// ---- CDVLoadMenu ------------------------------------------------------------------------

void CDVLoadMenu::Refresh() {
    CDVLoadSaveMenu::Refresh();
    AddExistingSaves([](CMultipleDynamicObject& row, const TSaveEntry& entry) {
        // Damaged rows get no load message but keep their screenshot messages.
        if (entry.damaged)
            row.Disable();
        else
            row.AddPressMessage(std::make_unique<CAppMessage>("loadGame", 0, entry.path + ".sav"));
        AttachScreenshotMessages(row, entry);
    });
}

// ---- CDVSaveMenu ------------------------------------------------------------------------

int CDVSaveMenu::Init() {
    // Added once; it is windows[0], which CloseQuestion and LoadSubMenuModal use.
    if (windows.empty()) AddWindow(std::make_unique<COverwriteQuestion>());
    const int result = CDVLoadSaveMenu::Init();
    // The layout's name gives way to the one the rows address.
    SetName(kName);
    for (CWindow* child : windows) child->parentName = kName;
    return result;
}

void CDVSaveMenu::Refresh() {
    CDVLoadSaveMenu::Refresh();
    // The first row writes a new save at once, with the current time as its date.
    TSaveEntry fresh;
    fresh.name = Text("EMPTY_SAVE");
    fresh.timeText = SaveService().TimeText();
    CMultipleDynamicObject* first = AddSaveItem(fresh);
    first->AddPressMessage(std::make_unique<CGameMessage>("saveGame"));
    AttachScreenshotMessages(*first, fresh);
    AddExistingSaves([](CMultipleDynamicObject& row, const TSaveEntry& entry) {
        // Pressing an existing row opens the question; the save and the replacement wait in
        // fourthMessages until yes.
        row.AddPressMessage(std::make_unique<CWindowMessage>("LoadSubMenuModal", 0, kName, ""));
        row.fourthMessages.emplace_back(std::make_unique<CGameMessage>("saveGame"));
        row.fourthMessages.emplace_back(std::make_unique<CWindowMessage>("replaceSave", 0, kName, entry.path));
        AttachScreenshotMessages(row, entry);
    });
}

void CDVSaveMenu::LoadSubMenuModal(int index) {
    // The rows take no input while the question is open; "Return" enables them again.
    for (CDynamicObject* row : dynamics) row->Disable();
    if (index >= 0 && index < int(windows.size())) windows[size_t(index)]->SetFocus(0);
    CDVLoadSaveMenu::LoadSubMenuModal(index);
}

void CDVSaveMenu::CloseQuestion() {
    if (!windows.empty()) windows[0]->Back();
}

void CDVSaveMenu::HandleMessage(CMessage* message) {
    auto* m = dynamic_cast<CWindowMessage*>(message);
    if (m && m->windowName == kOverwriteName) {
        if (m->name == "yes" && HasFocusedObject()) {
            // The files are recorded before saving, so ReplaceSave can tell whether a new one
            // appeared.
            filesBefore = SaveFiles(ProfileFolder());
            dynamics[size_t(focused)]->PostFourthMessages();
        }
        if (m->name == "yes" || m->name == "no") CloseQuestion();
    } else if (m && m->windowName == name) {
        if (m->name == "replaceSave") {
            ReplaceSave(m->text);
            // replaceSave is not passed on to the base.
            return;
        }
        // The question closed, whichever way: the rows take input again.
        if (m->name == "Return")
            for (CDynamicObject* row : dynamics) row->Enable();
    }
    CDVLoadSaveMenu::HandleMessage(message);
}

void CDVSaveMenu::Update(int originX, int originY) {
    if (HasActiveSubMenu()) {
        CWindow* question = windows[size_t(activeSubMenu)];
        const KeyProfile& keys = MenuKeys();
        // Cancel or menu closes the question, and the base Update is skipped this frame.
        if (JustPressed(keys.GetCancelKey()) || JustPressed(keys.GetMenuKey())) {
            CloseQuestion();
            return;
        }
        if (JustPressed(keys.GetLeftKey())) question->FocusPrevious();
        if (JustPressed(keys.GetRightKey())) question->FocusNext();
    }
    CDVLoadSaveMenu::Update(originX, originY);
}

void CDVSaveMenu::ReplaceSave(const std::string& replacedPath) {
    const std::set<std::string> after = SaveFiles(ProfileFolder());
    // Written only if some file exists now that was absent at the yes.
    const bool written =
        std::any_of(after.begin(), after.end(), [&](const std::string& file) { return !filesBefore.count(file); });
    filesBefore.clear();
    if (!written) {
        if (gLog) gLog->LogError("No new save was written; %s.sav is kept.\n", replacedPath.c_str());
        return;
    }
    // The old .dds is deleted only when one exists.
    PostMenuMessage(std::make_unique<CAppMessage>("delete", 0, replacedPath + ".sav"));
    std::error_code error;
    if (fs::exists(replacedPath + ".dds", error))
        PostMenuMessage(std::make_unique<CAppMessage>("delete", 0, replacedPath + ".dds"));
}

// ---- CDVScreenshotMenu ------------------------------------------------------------------

CDVScreenshotMenu::CDVScreenshotMenu() : CWindow("screenshot.mnu") {}

int CDVScreenshotMenu::Init() {
    const int result = CWindow::Init();
    SetName(kName);
    // 25 to the right of the first static object, or (25, 0) without one.
    POINT at{25, 0};
    if (!statics.empty()) at = POINT{statics[0]->position.x + 25, statics[0]->position.y};
    // Empty until ShowPicture gives it a material.
    picture = std::make_unique<CStaticObject>("", at.x, at.y, 0);
    picture->Init();
    return result;
}

void CDVScreenshotMenu::Render(int originX, int originY) {
    CWindow::Render(originX, originY);
    // Drawn over the window, at the window's position.
    if (picture) picture->Render(originX + position.x, originY + position.y);
}

void CDVScreenshotMenu::HandleMessage(CMessage* message) {
    auto* m = dynamic_cast<CWindowMessage*>(message);
    if (m && m->windowName == name) {
        if (m->name == "showNoSShot") {
            visible = false;
            return;
        }
        if (m->name == "showSShot") {
            // An empty path, as from the new save row, shows the frame alone.
            if (m->text.empty()) {
                ShowFrame();
                visible = true;
            } else if (ShowPicture(m->text)) {
                visible = true;
            }
            return;
        }
    }
    CWindow::HandleMessage(message);
}

void CDVScreenshotMenu::ShowFrame() {
    // Releases the material this window loaded, then drops it.
    if (picture && picture->texture.material != 0 && ei.mats) ei.mats->Release(picture->texture.material);
    if (picture) picture->texture.material = 0;
    shownFile.clear();
}

bool CDVScreenshotMenu::ShowPicture(const std::string& file) {
    // Only a picture beside the profile's saves.
    const fs::path path(file);
    std::error_code fileError, folderError;
    // Only a .dds file directly in the profile folder is accepted, compared after
    // weakly_canonical; any path error rejects it.
    const fs::path folder = fs::weakly_canonical(path.parent_path(), fileError);
    if (LowerExtension(path) != ".dds" || fileError || folder != fs::weakly_canonical(ProfileFolder(), folderError) ||
        folderError)
        return false;
    if (!picture) return false;
    int width = 0, height = 0, textureWidth = 0, textureHeight = 0;
    const uint32_t material = PictureMaterial(file, width, height, textureWidth, textureHeight);
    if (material == 0) return false;
    CTexture& texture = picture->texture;
    // The old material is released only once the new one has loaded, so a failure keeps the old
    // picture.
    if (texture.material != 0 && ei.mats) ei.mats->Release(texture.material);
    texture.material = material;
    texture.textureSize[0] = textureWidth;
    texture.textureSize[1] = textureHeight;
    texture.detailLevel = 0.0;
    texture.FitImage(width, height);
    picture->width = width;
    picture->height = height;
    shownFile = file;
    return true;
}
