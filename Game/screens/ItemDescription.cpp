/*
 * Fills the description panel shared by the inventory and the shop. A free text is wrapped with
 * the font of the panel's own lines and handed out one line per line object. An item's description
 * is rewrapped at smaller and smaller scales until five lines hold it, and its numbers follow on
 * the lines below. Each mouse event first stores its position in the shared static and then
 * reaches the window. The two free functions at the end reach the panel through the game's
 * screens.
 */
#include "Game/screens/ItemDescription.h"

#include <string>

#include "Game/characters/Item.h"
#include "Game/core/DVGame.h"
#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "Game/screens/ItemButton.h"
#include "framework/LogFile.h"

// Stays at the origin until the first mouse event reaches any such screen.
POINT CDVMainInventoryMenu::mouse{0, 0};

namespace {

// The first line of the text, taken out of it with its line feed.
std::string TakeLine(std::string& text) {
    // Without a line feed the whole text is the line and the text is left empty, so any further
    // call gives "" and surplus line objects are blanked.
    const size_t end = text.find('\n');
    std::string line = text.substr(0, end);
    text.erase(0, end == std::string::npos ? text.size() : end + 1);
    return line;
}

size_t LineCount(const std::string& text) {
    size_t count = 1;
    // Feeds plus one, so "" counts 1 and "a\nb" counts 2.
    for (char c : text) count += c == '\n';
    return count;
}

// Without gMenuBase the label is empty, and the number still follows its space.
std::string MenuText(int number) { return gMenuBase ? gMenuBase->GetMenuText(number) : std::string(); }

void SetLine(std::vector<CStaticObject*>& lines, size_t index, const std::string& text) {
    // A panel with fewer line objects simply drops the later lines.
    if (index < lines.size() && lines[index]) lines[index]->SetText(text);
}

// The description's lines hold no more than this; a smaller scale never helps below it.
constexpr double kSmallestScale = 0.05;

}  // namespace

CDVMainInventoryMenu::CDVMainInventoryMenu(const std::string& mnuFileName) : CWindow(mnuFileName) {}

CDVMainInventoryMenu::~CDVMainInventoryMenu() = default;

menu::CFont* CDVMainInventoryMenu::PanelFont() const {
    for (CStaticObject* line : descriptionLines)
        if (line && line->text.GetFont()) return line->text.GetFont();
    // The first line object with a font decides; otherwise font 0 of gMenuBase is used, and null
    // when neither exists.
    return gMenuBase ? gMenuBase->GetFont(0) : nullptr;
}

std::string CDVMainInventoryMenu::Wrap(const std::string& text, std::pair<double, double> scale) const {
    menu::CFont* font = PanelFont();
    // Without a font only the text's own line feeds split it.
    if (!font) return text;
    // The scale stays set on the font after the call.
    font->SetScale(scale);
    return font->WrapText(text, descriptionWidth);
}

void CDVMainInventoryMenu::ShowText(std::string text) {
    // Clearing first blanks the lines that a longer earlier text filled.
    ClearDescription();
    std::string wrapped = Wrap(text, textScale);
    for (CStaticObject* line : descriptionLines)
        if (line) {
            // Drawn at the scale it was wrapped for, whatever an item left.
            line->SetTextScale(textScale);
            line->SetText(TakeLine(wrapped));
        }
}

void CDVMainInventoryMenu::ShowItemDescription(CDV3DButton* shownOn, CDVItem* item,
                                               std::vector<CStaticObject*>* lines) {
    // Nothing changes in that case, not even the preview.
    if (!item || !lines) return;
    std::vector<CStaticObject*>& out = *lines;
    std::pair<double, double> scale = textScale;
    if (shownOn) shownOn->SetItem(item);
    const size_t hardLines = LineCount(item->description);
    for (;;) {
        std::string wrapped = Wrap(item->description, scale);
        // Once the wrapping breaks no line, a smaller scale gives no fewer lines.
        const bool unwrapped = LineCount(wrapped) <= hardLines;
        SetLine(out, 0, item->name);
        for (size_t i = 1; i <= 5; ++i) {
            if (i < out.size() && out[i]) out[i]->SetTextScale(scale);
            SetLine(out, i, TakeLine(wrapped));
        }
        scale.first *= 0.9;
        scale.second *= 0.9;
        // After five lines are taken, what remains of the wrapped text is the overflow; fewer than
        // two characters of it counts as fitting.
        if (wrapped.size() < 2 || unwrapped || scale.first < kSmallestScale) break;
    }

    const int type = item->GetItemType();
    auto line = [&](size_t index) -> std::string {
        return index < out.size() && out[index] ? out[index]->text.GetText() : std::string();
    };
    if (type == kItemArmour || type == kItemBelt || type == kItemBoots || type == kItemBracelet) {
        SetLine(out, 5, MenuText(123) + " " + std::to_string(item->defence));
    } else if (type >= kItemDagger) {
        if (line(3).size() > 1 && gLog)
            gLog->Log("Warning: text is too long, from 4.line oversize: %i ,at least this text wasnt shown: %s\n",
                      int(line(3).size()), line(3).c_str());
        // Truncated, so 0.295 becomes 29 and is shown as "29/71".
        const int strength = int(item->strengthDependency * 100.0f);
        SetLine(out, 5, MenuText(120) + " " + std::to_string(item->attack));
        SetLine(out, 6, MenuText(123) + " " + std::to_string(item->defence));
        SetLine(out, 7, MenuText(121) + " " + std::to_string(strength) + "/" + std::to_string(100 - strength));
        // The type number, offset by 145, picks the label.
        SetLine(out, 8, MenuText(type + 145));
    }
}

void CDVMainInventoryMenu::ClearDescription() {
    if (preview) preview->SetItem(nullptr);
    for (CStaticObject* line : descriptionLines)
        if (line) line->SetText("");
}

// Null when the window has no children.
CWindow* CDVMainInventoryMenu::GetWeaponsGrid() { return windows.empty() ? nullptr : windows.front(); }

bool CDVMainInventoryMenu::WeaponsGridShown() {
    const CWindow* grid = GetWeaponsGrid();
    // The grid also counts as shown while submenu 0 or window 0 is current, even if it is not
    // visible.
    return grid && (grid->visible || activeSubMenu == 0 || shownWindow == 0);
}

void CDVMainInventoryMenu::Render(int originX, int originY) {
    const bool runeName = !descriptionVisible && ShowsPlacedRunes();
    auto show = [](CStaticObject* object, bool shown) {
        if (!object) return;
        if (shown)
            object->Show();
        else
            object->Hide();
    };
    show(preview, descriptionVisible);
    for (size_t i = 0; i < descriptionLines.size(); ++i)
        show(descriptionLines[i], descriptionVisible || (runeName && i == 0));
    // Visibility is set before the base draws, so it applies to this same frame.
    CWindow::Render(originX, originY);
}

void CDVMainInventoryMenu::OnBack() { Return(); }

void CDVMainInventoryMenu::OnMouse(UINT message, const POINT& position) {
    // Stored before the base handles the event, so handlers reading MousePosition see this event's
    // position.
    mouse = position;
    CWindow::OnMouse(message, position);
}

namespace {

CDVMainInventoryMenu* ItemWindowOf(EGameScreen slot) {
    // A screen that is not an item window gives null, just as a missing game does.
    auto* screen = gGame ? dynamic_cast<IItemWindowScreen*>(gGame->GetScreen(slot)) : nullptr;
    return screen ? &screen->ItemWindow() : nullptr;
}

}  // namespace

CDVMainInventoryMenu* GameInventoryWindow() { return ItemWindowOf(kScreenInventory); }

CDVMainInventoryMenu* GameShopWindow() { return ItemWindowOf(kScreenShop); }
