/*
 * Builds the battle HUD: a panel whose buttons open a weapon-ability list, a spell menu of three
 * school lists, a defence stance list and an ability description window. CFightHud adapts the
 * fight to the menu as its IFightMenuSource and forwards the fight's calls to it.
 * CDVFightMenu::Refresh clears every list and refills it from the current fighter's abilities.
 * Weapon abilities that match the equipped weapon go to the action list, and spells go to their
 * school's list. Left and right keys move between the HUD buttons and its submenus. OpenActionsAt
 * and OpenSpellsAt fill a list with given abilities and open it at the cursor, with messages
 * carried through the dispatcher.
 */
#include "Game/screens/FightMenu.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "Game/characters/Character.h"
#include "Game/core/FightAbility.h"
#include "Game/core/ScriptHost.h"
#include "Game/fight/Fight.h"
#include "Game/fight/FightTargets.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"
#include "Common/Keywick/Input.h"

namespace {

constexpr int kRowFont = 2;
constexpr int kRowStep = 35;
constexpr int kKeyLeft = 203;
constexpr int kKeyRight = 205;
// The screen corner a submenu opened at the cursor stays inside.
constexpr int kScreenRight = 964;
constexpr int kScreenBottom = 708;
// Passed as PlaceAt's lift only for the spell menu; the action list opens with a lift of 0.
constexpr int kSpellLift = 15;

// The key is cut to its low byte, because the input takes an unsigned char.
bool KeyJustPressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }

// "(S)": the user may be the target; "(G)": a whole side (wins).
std::string Mark(int32_t flags, bool leadingSpace) {
    const char* mark = (flags & (kTargetAllComrades | kTargetAllEnemies)) ? "(G)" : (flags & kTargetSelf) ? "(S)" : "";
    // The space goes only before a non-empty mark, so an ability with neither flag adds nothing to
    // its row.
    return *mark && leadingSpace ? std::string(" ") + mark : std::string(mark);
}

// The ability's own description and its script's "Description" text.
std::string DescriptionOf(CFightAbility& ability) {
    std::string script;
    // A script that throws is reported and leaves script empty, so the row falls back to the
    // ability's own description.
    try {
        script = ability.CallDescription();
    } catch (const std::exception& error) {
        ReportRepeatedCallError("Description " + ability.id, ability.GetProgram(), "Description", error);
    }
    // The two texts are joined by a newline only when both are non-empty.
    if (script.empty()) return ability.description;
    if (ability.description.empty()) return script;
    return ability.description + "\n" + script;
}

// A row: the name, and the extra text below it.
std::unique_ptr<CMultipleDynamicObject> MakeRow(const std::string& name, const std::string& abilityId,
                                                const std::string& description, const std::string& extra) {
    // The row carries a SelectAbility message with the id and a ShowAbilityDesc message with the
    // joined description.
    auto row = std::make_unique<CMultipleDynamicObject>(
        "", 0, 0, std::make_unique<CAbilityMessage>("SelectAbility", abilityId, false), -1,
        std::make_unique<CAbilityMessage>("ShowAbilityDesc", description, false));
    row->text.fontId = kRowFont;
    row->text.SetText(name);
    menu::CText second(-1);
    second.fontId = kRowFont;
    // The extra text sits 15 pixels below the name, at 0.9 scale.
    second.offset[1] = 15;
    second.scale[0] = second.scale[1] = 0.9;
    second.SetText(extra);
    row->texts.push_back(second);
    return row;
}

// The widest row of a list.
int WidestRow(CWindow& list) {
    int widest = 0;
    // Only the temporary rows added by AddAbility count, so layout objects never widen the frame;
    // an empty list gives 0.
    for (CDynamicObject* row : list.tempDynamics)
        if (auto* multiple = dynamic_cast<CMultipleDynamicObject*>(row))
            widest = std::max(widest, multiple->GetMaxTextWidth());
    return widest;
}

// When every row is disabled, or there are none, the focus stays where it was; the list scrolls to
// its top either way.
void FocusFirstRow(CSimpleScrollWindow& list) {
    for (size_t i = 0; i < list.dynamics.size(); ++i) {
        if (list.dynamics[i]->IsDisabled()) continue;
        list.SetFocusQuiet(static_cast<int>(i));
        break;
    }
    list.firstRow = 0;
}

void Log(const char* format, const std::string& text) {
    // Nothing is logged when there is no log.
    if (gLog) gLog->Log(format, text.c_str());
}

}  // namespace

// --- action selection --------------------------------------------------------

CDVActionSelectionMenu::CDVActionSelectionMenu(IFightMenuSource& source)
    : CExtensibleMenu("action_selection.mnu", kRows), source(source) {
    name = "action_selection";
    itemOriginX = 25;
    itemOriginY = 14;
    itemStepY = kRowStep;
}

int CDVActionSelectionMenu::Init() {
    scrollBar.position = POINT{190, 10};
    const int result = CExtensibleMenu::Init();
    SetRight(168, 0);
    SetBottom(0, 304);
    SetCorner(168, 304);
    scrollBar.texture.displaySize[1] = 270;
    return result;
}

void CDVActionSelectionMenu::Refresh() {
    // A widest row of 140 gives a width of 165 and puts the scroll bar at x 155; an empty list
    // keeps the layout width of 168.
    const int width = tempDynamics.empty() ? 168 : WidestRow(*this) + 25;
    scrollBar.position = POINT{width - 10, 25};
    SetRight(width, 0);
    SetBottom(0, 304);
    SetCorner(width, 304);
    CWindow::Refresh();
    // Focus is set after the base Refresh, so the rows it lays out are the ones focused.
    FocusFirstRow(*this);
}

void CDVActionSelectionMenu::OnBack() {
    // Leaving the list also closes the description of its focused row.
    PostMenuMessage(std::make_unique<CAbilityMessage>("CloseAbilityDesc", "", false));
    Return();
}

void CDVActionSelectionMenu::AddAbility(const std::string& rowName, std::string abilityId) {
    CFightAbility* ability = source.FindAbility(abilityId);
    if (!ability) {
        // An id the fight's table does not know is logged and gets no row.
        Log("AddAbility: ability %s is not in the ability table\n", abilityId);
        return;
    }
    // Attack is computed from the current fighter, else from the hero; with neither, damage is 0
    // and At shows 0.
    const CDVCharacter* fighter = source.CurrentFighter() ? source.CurrentFighter() : source.Hero();
    const int32_t damage = fighter ? fighter->GetHeroDamage() : 0;
    // Both values are truncated. Damage 40 with multiplier 1.5 gives "At: 60", and time 1.2 gives
    // "Sp: 12".
    const auto attack = static_cast<int32_t>(static_cast<float>(damage) * ability->multiplier);
    const auto speed = static_cast<int32_t>(ability->time * 10.0f);
    const std::string extra =
        "At: " + std::to_string(attack) + " Sp: " + std::to_string(speed) + Mark(ability->flags, false);
    std::unique_ptr<CMultipleDynamicObject> made = MakeRow(rowName, abilityId, DescriptionOf(*ability), extra);
    // Pressing a row also posts Back for this list, so choosing an ability closes it.
    made->AddPressMessage(std::make_unique<CWindowMessage>("Back", 0, "action_selection", ""));
    AddTemporaryDynamic(std::move(made))->Init();
    const int rows = static_cast<int>(tempDynamics.size());
    // A separator goes in from the second row on, up to visibleRows of them, at y = rows * 35 -
    // 20; the second row, for example, adds one at y 50.
    if (rows >= 2 && separators < visibleRows) {
        AddTemporaryStatic(std::make_unique<CColoredObject>("", 12, rows * kRowStep - 20, 111, 2, 0))->Init();
        ++separators;
    }
}

// --- spell lists -------------------------------------------------------------

CDVSpellMenu::CDVSpellMenu(IFightMenuSource& source, CDVFightMenu* hud)
    : CSimpleScrollWindow("spell_menu", kRows), source(source), hud(hud) {
    itemOriginX = 63;
    itemOriginY = 44;
    itemStepY = kRowStep;
}

int CDVSpellMenu::Init() {
    const int result = CSimpleScrollWindow::Init();
    scrollBar.texture.displaySize[1] = 275;
    return result;
}

void CDVSpellMenu::OnBack() {
    // An empty school list closes itself; otherwise Back goes through the spell menu, which closes
    // the whole menu and the description.
    if (tempDynamics.empty()) {
        Return();
        return;
    }
    if (hud && hud->spellMenu) hud->spellMenu->OnBack();
}

void CDVSpellMenu::AddAbility(const std::string& rowName, std::string abilityId) {
    CFightAbility* ability = source.FindAbility(abilityId);
    CDVCharacter* fighter = source.CurrentFighter();
    const TAbilityEntry* entry = fighter ? fighter->FindAbility(abilityId) : nullptr;
    // A row appears only for an ability the current fighter has with uses left; with no fighter,
    // no spell rows appear and nothing is logged.
    if (!ability || !entry || entry->remaining <= 0) return;
    const CDVCharacter* hero = source.Hero();
    // "SPELL_" anywhere in the id picks the hero's spell speed, else the attack speed.
    const bool spell = abilityId.find("SPELL_") != std::string::npos;
    const float divisor = hero ? (spell ? hero->spellSpeed : hero->attackSpeed) : 0.0f;
    // Time 1.5 with speed 2 gives 7, since 15 / 2 = 7.5 is truncated. No hero or a zero speed
    // shows 0, and the extra reads like "3/5 Sp: 7 (S)".
    const int32_t speed = divisor != 0.0f ? static_cast<int32_t>(ability->time * 10.0f / divisor) : 0;
    const std::string extra = std::to_string(entry->remaining) + "/" + std::to_string(entry->total) +
                              " Sp: " + std::to_string(speed) + Mark(ability->flags, true);
    AddTemporaryDynamic(MakeRow(rowName, abilityId, DescriptionOf(*ability), extra))->Init();
}

const char* const CDVSpellMenuMain::kSchoolNames[3] = {"fireball", "priest", "psion"};

CDVSpellMenuMain::CDVSpellMenuMain(IFightMenuSource& source, CDVFightMenu* hud) : CExtensibleMenu("spell_main.mnu", 3) {
    // Windows 0, 1 and 2 hold the lists of schools 1, 2 and 3, in kSchoolNames order.
    for (int i = 0; i < 3; ++i) windows.reserve(3), AddWindow(std::make_unique<CDVSpellMenu>(source, hud));
}

CDVSpellMenu* CDVSpellMenuMain::School(int school) const {
    // A school outside 1 to 3, or a list not yet added, gives null.
    if (school < 1 || school > 3 || size_t(school) > windows.size()) return nullptr;
    return dynamic_cast<CDVSpellMenu*>(windows[size_t(school - 1)]);
}

void CDVSpellMenuMain::SetSchoolNames() {
    for (int school = 1; school <= 3; ++school)
        if (CDVSpellMenu* list = School(school)) list->SetName(kSchoolNames[school - 1]);
}

int CDVSpellMenuMain::Init() {
    const int result = CExtensibleMenu::Init();
    // Focusing one of the first three tabs posts LoadSubMenu with its index, so moving along the
    // tabs opens each school's list.
    for (int k = 0; k < 3 && k < int(dynamics.size()); ++k)
        dynamics[size_t(k)]->focusMessages.push_back(std::make_unique<CWindowMessage>("LoadSubMenu", k, name, ""));
    // The lists name this menu as their parent.
    for (CWindow* list : windows) list->parentName = name;
    SetSchoolNames();
    SetRight(168, 0);
    SetBottom(0, 318);
    SetCorner(168, 318);
    return result;
}

void CDVSpellMenuMain::Refresh() {
    // With no list open, the frame keeps its last size.
    if (!HasActiveSubMenu()) return;
    auto* list = dynamic_cast<CSimpleScrollWindow*>(windows[size_t(activeSubMenu)]);
    if (!list) return;
    // The rows begin at the list's item origin, right of the school names:
    // the frame reaches past the widest of them by a margin.
    int width = list->tempDynamics.empty() ? 0 : WidestRow(*list) + list->itemOriginX + 10;
    // An empty list gives 0 and falls back to 168. Likewise, a widest row of 30 gives 30 + 63 + 10
    // = 103, which is below 108, so the width is 168.
    if (width < 108 || width > 2147483587) width = 168;
    list->scrollBar.position = POINT{width - 10, 45};
    SetRight(width, 0);
    SetBottom(0, 318);
    SetCorner(width, 318);
    CWindow::Refresh();
}

void CDVSpellMenuMain::LoadSubMenu(int index) {
    // An invalid index is only reported; the open list stays as it was.
    if (index < 0 || index >= int(windows.size())) {
        std::cerr << "invalid submenu " << index << " windows.size: " << windows.size() << std::endl;
        return;
    }
    activeSubMenu = index;
    auto* list = static_cast<CSimpleScrollWindow*>(windows[size_t(index)]);
    FocusFirstRow(*list);
    // The list goes back to its layout place, undoing any earlier move.
    list->position = list->layoutPosition;
    Refresh();
}

void CDVSpellMenuMain::Update(int originX, int originY) {
    // Left and right switch tabs here. Dispatching at once lets the messages posted by the focus
    // change and the description close take effect before Refresh sizes the frame.
    const bool left = KeyJustPressed(kKeyLeft);
    const bool right = KeyJustPressed(kKeyRight);
    if (left || right) {
        if (left) FocusPrevious();
        if (right) FocusNext();
        PostMenuMessage(std::make_unique<CAbilityMessage>("CloseAbilityDesc", "", false));
        gMessageDispatcher.Dispatch();
        Refresh();
    }
    // The school lists lie in this window, as the HUD draws them: a list
    // draws itself in its update, at this window's place (moved to a
    // clicked fighter too), not at the HUD's origin.
    Render(originX, originY);
    // Children update, and so draw, at this window's own place.
    CWindow::Update(originX + position.x, originY + position.y);
}

void CDVSpellMenuMain::OnBack() {
    // Back is posted under this menu's name, and the description closes with it.
    PostMenuMessage(std::make_unique<CWindowMessage>("Back", 0, name, ""));
    PostMenuMessage(std::make_unique<CAbilityMessage>("CloseAbilityDesc", "", false));
}

// --- defence -----------------------------------------------------------------

void CDVDefenceMenu::Update(int originX, int originY) {
    CWindow::Update(originX, originY);
    // The action key closes the list only while no submenu of its own is open; the focused stance
    // stays chosen.
    if (!HasActiveSubMenu() && KeyJustPressed(MenuKeys().GetActionKey()))
        PostMenuMessage(std::make_unique<CWindowMessage>("Back", 0, name, ""));
}

// A stance clicked is chosen as by the action key: the list closes.
void CDVDefenceMenu::OnMouseDown(const POINT& point) {
    // The hit is taken before the base handler runs; while a modal window is up it is -1, so the
    // list never closes then.
    const int hit = ModalActive() ? -1 : HitTestObjects(Relative(point), 9);
    CWindow::OnMouseDown(point);
    // Only a hit on an enabled stance closes the list; a click off the buttons or on a disabled
    // one leaves it open.
    if (hit != -1 && size_t(hit) < dynamics.size() && !dynamics[size_t(hit)]->IsDisabled() && !HasActiveSubMenu())
        PostMenuMessage(std::make_unique<CWindowMessage>("Back", 0, name, ""));
}

// --- the HUD -----------------------------------------------------------------

CDVFightMenu::CDVFightMenu(IFightMenuSource& source) : CWindow("Battle_menu.mnu"), source(source) {}

int CDVFightMenu::Init() {
    // The children are added before CWindow::Init, in the order of kActions, kSpells, kDefence and
    // kDescription, which Update and LoadSubMenu use as indices.
    actionSelection = AddWindow(std::make_unique<CDVActionSelectionMenu>(source));
    spellMenu = AddWindow(std::make_unique<CDVSpellMenuMain>(source, this));
    defenceMenu = AddWindow(std::make_unique<CDVDefenceMenu>());
    abilityDescription = AddWindow(std::make_unique<CExtensibleMenu>("ability_desc.mnu", 0));
    const int result = CWindow::Init();
    // A button with nothing to post (the spare one) cannot be focused or pressed.
    for (CDynamicObject* button : dynamics)
        if (button->pressMessages.empty()) button->Disable();
    // The HUD starts with the active look.
    ShowActive();
    return result;
}

void CDVFightMenu::SetLook(double hud, double actions, double spells, double defence) {
    SetTransparencyExceptDynamics(hud);
    if (actionSelection) actionSelection->SetTransparency(actions);
    if (spellMenu) spellMenu->SetTransparency(spells);
    if (defenceMenu) defenceMenu->SetTransparency(defence);
    // The HUD's own value is kept in transparency.
    transparency = hud;
}

// The inactive look raises each of the four values.
void CDVFightMenu::ShowActive() { SetLook(0.2, 0.65, 0.3, 0.3); }

void CDVFightMenu::ShowInactive() { SetLook(0.4, 0.8, 0.5, 0.5); }

int CDVFightMenu::DefenceButton() {
    const CDVCharacter* hero = source.Hero();
    // The button is 4 - 4 * share, truncated: share 0 gives 4, share 0.25 gives 3, share 1 gives 0
    // and share 0.6 gives 1.
    return static_cast<int>(4.0 - 4.0 * (hero ? hero->bezecUtok : 0.0));
}

void CDVFightMenu::Refresh() {
    if (!actionSelection) return;
    // The defence focus follows the hero's share even when no fighter is found below.
    defenceMenu->SetFocusQuiet(DefenceButton());
    spellMenu->SetSchoolNames();
    // Every list is emptied, and the separator count reset, so rows and separators start over from
    // nothing.
    for (int school = 1; school <= 3; ++school) spellMenu->School(school)->DeleteTemporaryObjects();
    actionSelection->DeleteTemporaryObjects();
    actionSelection->separators = 0;
    CDVCharacter* fighter = source.CurrentFighter();
    // With no current fighter, the lists stay empty and the look is not reset.
    if (!fighter) {
        if (gLog) gLog->Log("currentCharacter v boji je Null\n");
        return;
    }
    if (fighter->GetAbilitiesCount() == 0 && gLog) gLog->Log("abilityCount is 0\n");
    for (const TAbilityEntry& entry : fighter->abilities) {
        const CDVItem* weapon = fighter->GetWeapon();
        // A fighter without a weapon stops the whole loop, so no spell rows are added either.
        if (!weapon) {
            Log("%s nema equipnutu zbran\n", fighter->GetName());
            break;
        }
        const CFightAbility* ability = entry.ability;
        if (!ability) continue;
        const int32_t bit = weapon->GetWeaponType();
        if (ability->type == CFightAbility::kWeapon) {
            // A weapon ability is listed only when the weapon type's bit is set in its mask. Type
            // 3 with mask 0b1010 has bit 3 set, so it is listed; types outside 0 to 31 never
            // match.
            if (bit >= 0 && bit < 32 && (static_cast<uint32_t>(ability->weaponMask) >> bit & 1u))
                actionSelection->AddAbility(ability->name, ability->id);
        } else if (ability->type == CFightAbility::kSpell) {
            // Spells of a school outside 1 to 3 are dropped.
            if (CDVSpellMenu* list = spellMenu->School(ability->school)) list->AddAbility(ability->name, ability->id);
        }
    }
    for (int school = 1; school <= 3; ++school) {
        CDVSpellMenu* list = spellMenu->School(school);
        // The added rows are initialised, then the first enabled row is focused, once all lists
        // are filled.
        list->ReInitAddedObjects();
        FocusFirstRow(*list);
    }
    FocusFirstRow(*actionSelection);
    spellMenu->SetSchoolNames();
    // The description is hidden both through Hide and through its visible flag.
    abilityDescription->Hide();
    abilityDescription->visible = false;
    ShowActive();
    SetTextScale({0.99, 0.99});
    CWindow::Refresh();
}

void CDVFightMenu::SwitchTo(int index) {
    // The submenu's way back is delivered before the button opens the next one.
    if (HasActiveSubMenu()) windows[size_t(activeSubMenu)]->Back();
    gMessageDispatcher.Dispatch();
    activeSubMenu = -1;
    SetFocus(index);
    PressFocused();
    gMessageDispatcher.Dispatch();
}

void CDVFightMenu::Update(int originX, int originY) {
    // With keys disabled, the whole update is skipped, children included.
    if (!keysEnabled) return;
    const bool left = KeyJustPressed(kKeyLeft);
    const bool right = KeyJustPressed(kKeyRight);
    // With no submenu open, the arrows walk the HUD buttons.
    if (!HasActiveSubMenu()) {
        if (left) FocusPrevious();
        if (right) FocusNext();
    } else if (activeSubMenu == kActions) {
        if (right) {
            SwitchTo(kSpells);
            return;
        }
    } else if (activeSubMenu == kSpells) {
        // Left on the first tab goes to the actions and right on the third goes to the defence;
        // other arrows are handled by the spell menu's own update.
        if (left && spellMenu->focused == 0) {
            SwitchTo(kActions);
            return;
        }
        if (right && spellMenu->focused == 2) {
            SwitchTo(kDefence);
            return;
        }
    } else if (activeSubMenu == kDefence) {
        // Left from the defence opens the spells on their third tab.
        if (left) {
            SwitchTo(kSpells);
            spellMenu->SetFocusQuiet(2);
            spellMenu->LoadSubMenu(2);
            return;
        }
        // Right from the defence closes it and focuses HUD button 3 without pressing it.
        if (right) {
            windows[size_t(activeSubMenu)]->Back();
            gMessageDispatcher.Dispatch();
            SetFocus(3);
            activeSubMenu = -1;
            return;
        }
    }
    CWindow::Update(originX, originY);
}

void CDVFightMenu::LoadSubMenu(int index) {
    // Focus is reset before the index is checked, so it happens even if the window then does not
    // open.
    if (index == kActions && actionSelection) actionSelection->SetFocusQuiet(0);
    if (index == kDefence && defenceMenu) defenceMenu->SetFocusQuiet(DefenceButton());
    if (index == kSpells && spellMenu) {
        int school = 1;
        while (school < 3 && spellMenu->School(school)->tempDynamics.empty()) ++school;
        spellMenu->SetFocusQuiet(school - 1);
        spellMenu->LoadSubMenu(school - 1);
    }
    if (index < 0 || index >= int(windows.size())) {
        if (gLog) gLog->Log("Warning: invalid submenu %i windows.size: %i\n", index, int(windows.size()));
        return;
    }
    CWindow* child = windows[size_t(index)];
    // A child without dynamics is not opened, and activeSubMenu keeps its old value.
    if (child->dynamics.empty()) {
        if (gLog) gLog->Log("Warning: Window %i is empty.\n", index);
        return;
    }
    activeSubMenu = index;
    // The opened child starts at its layout place.
    child->position = child->layoutPosition;
}

void CDVFightMenu::Render(int originX, int originY) {
    const int x = originX + position.x, y = originY + position.y;
    // The open submenu is drawn first, before the other children and the panel.
    if (HasActiveSubMenu()) windows[size_t(activeSubMenu)]->Render(x, y);
    for (size_t i = 0; i < windows.size(); ++i) {
        if (int(i) == activeSubMenu) continue;
        // An ability's description goes with the list whose row it describes.
        if (windows[i] == abilityDescription && !ListOpen()) continue;
        // Hidden children are drawn only when drawHiddenChildren is set.
        if (drawHiddenChildren || windows[i]->visible) windows[i]->Render(x, y);
    }
    // While a modal window is up, the children are drawn but the panel, its statics and its
    // buttons are not.
    if (ModalActive()) return;
    // The panel's own picture takes the parent origin, while its statics and buttons take the
    // panel's place.
    CStaticObject::Render(originX, originY);
    for (CStaticObject* s : statics) s->Render(x, y);
    RenderDynamics(x, y);
}

// --- the fight's side --------------------------------------------------------

CFightHud::CFightHud(CDVFight& fight) : fight(fight), menu(*this) { menu.Init(); }

CDVCharacter* CFightHud::CurrentFighter() { return fight.GetCurrentCharacter(); }

// The hero is found by the id "HERO", whoever is fighting.
CDVCharacter* CFightHud::Hero() { return CDVCharacter::Find("HERO"); }

CFightAbility* CFightHud::FindAbility(const std::string& abilityId) { return fight.FindAbility(abilityId); }

void CFightHud::Refresh() { menu.Refresh(); }

bool CFightHud::ActiveSubMenuMoved() const {
    if (!menu.HasActiveSubMenu()) return false;
    const CWindow* child = menu.windows[size_t(menu.activeSubMenu)];
    // A submenu opened at the cursor counts as moved until it is loaded again at its layout place.
    return child->position.x != child->layoutPosition.x || child->position.y != child->layoutPosition.y;
}

bool CFightHud::Covers(const POINT& point) const {
    // A window's picture, its origin that far into its parent at origin.
    const auto on = [&](const CWindow& window, const POINT& origin) {
        const int x = origin.x + window.position.x + window.textureOffset.x;
        const int y = origin.y + window.position.y + window.textureOffset.y;
        return point.x >= x && point.y >= y && point.x < x + window.texture.displaySize[0] &&
               point.y < y + window.texture.displaySize[1];
    };
    // The panel is checked at the screen origin, and only the open submenu is checked, relative to
    // the panel's place.
    if (on(menu, POINT{0, 0})) return true;
    return menu.HasActiveSubMenu() && on(*menu.windows[size_t(menu.activeSubMenu)], menu.position);
}

void CFightHud::CloseActiveSubMenu() {
    if (!menu.HasActiveSubMenu()) return;
    menu.windows[size_t(menu.activeSubMenu)]->Back();
    // No dispatch happens here, so the Back is delivered later while the submenu already counts as
    // closed.
    menu.activeSubMenu = -1;
}

void CFightHud::ShowDescription(const std::string& text) {
    CExtensibleMenu* window = menu.abilityDescription;
    if (!window) return;
    // Only the newest text is kept.
    window->DeleteStatics();
    CStaticObject* object = window->AddStatic(std::make_unique<CStaticObject>("", 57, 42, 0));
    object->text.fontId = 2;
    object->Init();
    object->SetTextScale({menu.text.scale[0], menu.text.scale[1]});
    menu::CMenuFont* font = gMenuBase ? gMenuBase->GetFont(2) : nullptr;
    // Text wraps to the window's width less 90; without font 2 it is shown unwrapped.
    object->text.SetText(font ? font->WrapText(text, window->texture.displaySize[0] - 90) : text);
    window->width = 0;
    // The window fits the text height plus 35.
    window->height = object->text.GetHeight() + 35;
    window->visible = true;
    window->Show();
}

POINT FightListPlace(const POINT& cursor, const POINT& size, const POINT& textureOffset, const POINT& panel, int lift) {
    // Cursor (900, 600) with size (200, 150) gives (764, 558). A panel at (700, 500) is reached on
    // both axes, so with lift 15 y becomes 500 - 150 - 15 = 335; the texture offset is then
    // subtracted.
    POINT at{std::min<LONG>(cursor.x, kScreenRight - size.x), std::min<LONG>(cursor.y, kScreenBottom - size.y)};
    // Over the HUD's own area (right of and below its panel's corner): above the panel instead.
    if (at.x + size.x > panel.x && at.y + size.y > panel.y) at.y = panel.y - size.y - lift;
    // Never off the screen's top or left edge, even over the panel.
    at.x = std::max<LONG>(at.x, 0);
    at.y = std::max<LONG>(at.y, 0);
    // The list's picture there: its origin lies that far before it.
    return POINT{at.x - textureOffset.x, at.y - textureOffset.y};
}

POINT CFightHud::PlaceAt(const POINT& cursor, const CWindow& submenu, int lift) const {
    const POINT size{submenu.texture.displaySize[0], submenu.texture.displaySize[1]};
    // The panel's corner is the top left of its picture, not its origin.
    const POINT panel{menu.position.x + menu.textureOffset.x, menu.position.y + menu.textureOffset.y};
    return FightListPlace(cursor, size, submenu.textureOffset, panel, lift);
}

bool CFightHud::OpenActionsAt(const std::vector<CFightAbility*>& abilities, const POINT& cursor) {
    CDVActionSelectionMenu* list = menu.actionSelection;
    if (!list) return false;
    // The list is hidden and cleared before refilling, so an empty call leaves it hidden and
    // returns false.
    list->Hide();
    list->DeleteTemporaryObjects();
    list->separators = 0;
    for (CFightAbility* ability : abilities) list->AddAbility(ability->name, ability->id);
    if (abilities.empty()) return false;
    list->Show();
    list->Refresh();
    menu.LoadSubMenuAt(CDVFightMenu::kActions, PlaceAt(cursor, *list, 0));
    return true;
}

bool CFightHud::OpenSpellsAt(const std::vector<CFightAbility*>& abilities, const POINT& cursor) {
    CDVSpellMenuMain* spells = menu.spellMenu;
    if (!spells) return false;
    // Every school list is hidden and emptied, so the schools without given spells stay empty.
    for (int school = 1; school <= 3; ++school) {
        spells->School(school)->Hide();
        spells->School(school)->DeleteTemporaryObjects();
    }
    for (CFightAbility* ability : abilities)
        if (CDVSpellMenu* list = spells->School(ability->school)) list->AddAbility(ability->name, ability->id);
    if (abilities.empty()) return false;
    for (int school = 1; school <= 3; ++school) spells->School(school)->Show();
    // The spell menu opens on the first school with rows.
    menu.LoadSubMenu(CDVFightMenu::kSpells);
    // The menu is placed at the cursor only when LoadSubMenu opened it; it still returns true
    // otherwise.
    if (menu.HasActiveSubMenu()) {
        const POINT at = PlaceAt(cursor, *spells, kSpellLift);
        spells->SetPosition(at.x, at.y);
    }
    return true;
}

void CFightHud::SetEscapeEnabled(bool enabled) {
    // HUD button 4 is the escape button; with fewer than five buttons, nothing changes.
    constexpr size_t kEscape = 4;
    if (menu.dynamics.size() <= kEscape) return;
    if (enabled)
        menu.dynamics[kEscape]->Enable();
    else
        menu.dynamics[kEscape]->Disable();
}
