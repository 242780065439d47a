/*
 * Wraps a Win32 menu bar. Each top-level menu and each item is an Entry in entries_, found by id
 * through a linear search. Apply pushes an entry's caption, shortcut text, enabled state and
 * checked state into the native menu. Commands, popup openings and keyboard shortcuts are
 * dispatched back through the entries' stored callbacks; for a top-level menu that callback is its
 * opening handler, not a click. Handlers are copied before they are called, so they stay alive
 * even if they replace the entry's callback.
 */
#include "ui/menu.h"

#include "ui/app.h"

namespace brisolan::ui {

// Builds the text shown after the tab. For example, Shift and Ctrl with key 'S' give
// "Shift+Ctrl+S", VK_F2 gives "F2", and any other key falls back to '#' plus its code. A zero key
// gives an empty string.
std::wstring ShortCutText(const ShortCut& sc) {
    if (!sc.Key) return {};
    std::wstring s;
    if (sc.Shift & ssShift) s += L"Shift+";
    if (sc.Shift & ssCtrl) s += L"Ctrl+";
    if (sc.Shift & ssAlt) s += L"Alt+";
    if ((sc.Key >= 'A' && sc.Key <= 'Z') || (sc.Key >= '0' && sc.Key <= '9'))
        s += static_cast<wchar_t>(sc.Key);
    else if (sc.Key >= VK_F1 && sc.Key <= VK_F24)
        s += L"F" + std::to_wstring(sc.Key - VK_F1 + 1);
    else if (sc.Key == VK_DELETE)
        s += L"Del";
    else if (sc.Key == VK_INSERT)
        s += L"Ins";
    else
        s += L"#" + std::to_wstring(sc.Key);
    return s;
}

MenuBar::MenuBar() : bar_(CreateMenu()) {}

MenuBar::~MenuBar() {
    // A bar that a window shows is destroyed with that window; one that outlives its
    // window is gone already.
    if (!bar_) return;
    if (!owner_) {
        DestroyMenu(bar_);
    } else if (IsWindow(owner_) && GetMenu(owner_) == bar_) {
        // Detached from the window before destruction so the window does not keep showing the
        // destroyed menu handle.
        SetMenu(owner_, nullptr);
        DestroyMenu(bar_);
    }
}

// Linear search by id; if ids are duplicated, the first entry added wins.
MenuBar::Entry* MenuBar::Find(UINT id) {
    for (auto& e : entries_)
        if (e->Id == id) return e.get();
    return nullptr;
}

const MenuBar::Entry* MenuBar::Find(UINT id) const {
    for (auto& e : entries_)
        if (e->Id == id) return e.get();
    return nullptr;
}

// A top-level entry uses its own id as MenuId, and its callback runs as the opening handler when
// the popup opens, not on a click.
HMENU MenuBar::AddMenu(UINT id, const std::wstring& caption, std::function<void()> onPopup) {
    auto e = std::make_unique<Entry>();
    e->Id = id;
    e->MenuId = id;
    e->IsMenu = true;
    e->Popup = CreatePopupMenu();
    e->Caption = caption;
    e->OnClick = std::move(onPopup);
    // With MF_POPUP the popup handle takes the place of the item id.
    AppendMenuW(bar_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(e->Popup), caption.c_str());
    HMENU popup = e->Popup;
    entries_.push_back(std::move(e));
    return popup;
}

// Does nothing if menuId is not a known top-level menu. An item added without a handler starts
// greyed out.
void MenuBar::AddItem(UINT menuId, UINT id, const std::wstring& caption,
                      std::function<void()> onClick, ShortCut shortcut) {
    Entry* menu = Find(menuId);
    if (!menu || !menu->IsMenu) return;
    auto e = std::make_unique<Entry>();
    e->Id = id;
    e->MenuId = menuId;
    e->Caption = caption;
    e->Key = shortcut;
    e->Enabled = static_cast<bool>(onClick);
    e->OnClick = std::move(onClick);
    // Appended with empty text; Apply then sets the caption, the shortcut suffix and the state in
    // one place.
    AppendMenuW(menu->Popup, MF_STRING, id, L"");
    Apply(*e);
    entries_.push_back(std::move(e));
}

void MenuBar::AddSeparator(UINT menuId) {
    if (Entry* menu = Find(menuId); menu && menu->IsMenu)
        AppendMenuW(menu->Popup, MF_SEPARATOR, 0, nullptr);
}

void MenuBar::SetOnClick(UINT id, std::function<void()> onClick) {
    if (Entry* e = Find(id)) e->OnClick = std::move(onClick);
}

HMENU MenuBar::PopupHandle(UINT menuId) const {
    const Entry* e = Find(menuId);
    return e && e->IsMenu ? e->Popup : nullptr;
}

int MenuBar::TopLevelPosition(HMENU popup) const {
    // By handle, never by index: a maximised MDI child puts its own menu at the front.
    int n = GetMenuItemCount(bar_);
    for (int i = 0; i < n; ++i)
        if (GetSubMenu(bar_, i) == popup) return i;
    // -1 means the popup is not on the bar, and Apply then skips the update.
    return -1;
}

// Top-level menus are addressed by their position on the bar; items are addressed by command id
// inside their parent's popup.
void MenuBar::Apply(const Entry& e) {
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_STRING | MIIM_STATE;
    std::wstring text = e.Caption;
    if (e.Key.Key) text += L"\t" + ShortCutText(e.Key);
    mii.dwTypeData = text.data();
    mii.fState = (e.Enabled ? MFS_ENABLED : MFS_GRAYED) | (e.Checked ? MFS_CHECKED : 0);
    if (e.IsMenu) {
        int pos = TopLevelPosition(e.Popup);
        if (pos >= 0) SetMenuItemInfoW(bar_, static_cast<UINT>(pos), TRUE, &mii);
    } else if (const Entry* menu = Find(e.MenuId)) {
        SetMenuItemInfoW(menu->Popup, e.Id, FALSE, &mii);
    }
}

void MenuBar::Redraw() {
    if (owner_ && IsWindow(owner_)) DrawMenuBar(owner_);
}

void MenuBar::SetCaption(UINT id, const std::wstring& caption) {
    Entry* e = Find(id);
    if (!e) return;
    e->Caption = caption;
    Apply(*e);
    // Only top-level captions sit in the bar itself, so only they need the bar redrawn.
    if (e->IsMenu) Redraw();
}

std::wstring MenuBar::Caption(UINT id) const {
    const Entry* e = Find(id);
    return e ? e->Caption : std::wstring();
}

void MenuBar::SetEnabled(UINT id, bool enabled) {
    Entry* e = Find(id);
    // An unchanged value skips the native update.
    if (!e || e->Enabled == enabled) return;
    e->Enabled = enabled;
    Apply(*e);
}

bool MenuBar::Enabled(UINT id) const {
    const Entry* e = Find(id);
    return e && e->Enabled;
}

void MenuBar::SetChecked(UINT id, bool checked) {
    Entry* e = Find(id);
    if (!e || e->Checked == checked) return;
    e->Checked = checked;
    Apply(*e);
}

bool MenuBar::Checked(UINT id) const {
    const Entry* e = Find(id);
    return e && e->Checked;
}

// Returns true for any known item id, even a disabled one or one without a handler, so the command
// counts as handled. Returns false for unknown ids and for top-level menus.
bool MenuBar::HandleCommand(UINT id) {
    Entry* e = Find(id);
    if (!e || e->IsMenu) return false;
    if (e->Enabled && e->OnClick) {
        auto onClick = e->OnClick;  // the handler may change the menu
        onClick();
    }
    return true;
}

// Runs the opening handler of the top-level menu that owns this popup; a popup not registered here
// returns false.
bool MenuBar::HandleInitMenuPopup(HMENU popup) {
    for (auto& e : entries_) {
        if (e->IsMenu && e->Popup == popup) {
            if (e->OnClick) {
                auto onPopup = e->OnClick;
                onPopup();
            }
            return true;
        }
    }
    return false;
}

// Runs the opening handler of the menu holding item id, so that a shortcut sees the enabled state
// that opening the menu would produce.
void MenuBar::RunOpeningHandler(UINT id) {
    Entry* e = Find(id);
    if (!e) return;
    Entry* menu = Find(e->MenuId);
    if (menu && menu->OnClick) {
        auto onPopup = menu->OnClick;
        onPopup();
    }
}

// All flags except Shift, Ctrl and Alt are masked off, and those three must match exactly. The
// first matching item wins, and its key counts as handled even when the item is disabled.
bool MenuBar::DispatchShortcut(WORD key, unsigned shift) {
    shift &= ssShift | ssCtrl | ssAlt;
    for (auto& e : entries_) {
        if (e->IsMenu || e->Key.Key != key || e->Key.Shift != shift) continue;
        UINT id = e->Id;
        RunOpeningHandler(id);
        Entry* item = Find(id);  // the opening handler may have rebuilt nothing, but re-find
        if (item && item->Enabled && item->OnClick) {
            auto onClick = item->OnClick;
            onClick();
        }
        return true;
    }
    return false;
}

}  // namespace brisolan::ui
