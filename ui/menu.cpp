/*
 * Builds a Win32 menu bar whose top-level menus and items are all kept as entries and addressed by
 * command id, and keeps each entry's caption, shortcut text, enabled and checked state in step
 * with the native menu through Apply. The owner window's message handling calls
 * HandleInitMenuPopup, HandleCommand and DispatchShortcut. Opening handlers live in the same
 * onClick slot as item commands. Every handler runs from a local copy, so it may change the menu
 * while it runs. With a repeated id, only the first entry is reached by the id-based methods.
 */
#include "ui/menu.h"

#include "ui/app.h"

namespace brisolan::ui {

// Modifiers come in a fixed order, Shift, Ctrl, Alt. So Ctrl+Shift+S reads "Shift+Ctrl+S", VK_F5
// reads "F5" (VK_F5 - VK_F1 + 1 = 5), and a key with no name here shows its decimal code, such as
// "#27" for Escape.
std::wstring ShortCutText(const ShortCut& sc) {
    if (!sc.key) return {};
    std::wstring s;
    if (sc.shift & ssShift) s += L"Shift+";
    if (sc.shift & ssCtrl) s += L"Ctrl+";
    if (sc.shift & ssAlt) s += L"Alt+";
    if ((sc.key >= 'A' && sc.key <= 'Z') || (sc.key >= '0' && sc.key <= '9'))
        s += static_cast<wchar_t>(sc.key);
    else if (sc.key >= VK_F1 && sc.key <= VK_F24)
        s += L"F" + std::to_wstring(sc.key - VK_F1 + 1);
    else if (sc.key == VK_DELETE)
        s += L"Del";
    else if (sc.key == VK_INSERT)
        s += L"Ins";
    else
        s += L"#" + std::to_wstring(sc.key);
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
        SetMenu(owner_, nullptr);
        DestroyMenu(bar_);
    }
}

MenuBar::Entry* MenuBar::Find(UINT id) {
    for (auto& e : entries_)
        if (e->id == id) return e.get();
    return nullptr;
}

const MenuBar::Entry* MenuBar::Find(UINT id) const {
    for (auto& e : entries_)
        if (e->id == id) return e.get();
    return nullptr;
}

// The popup handle goes into the bar item as its id, which is how Windows links a top-level item
// to its popup. The opening handler is stored as the entry's onClick.
HMENU MenuBar::AddMenu(UINT id, const std::wstring& caption, std::function<void()> onPopup) {
    auto e = std::make_unique<Entry>();
    e->id = id;
    e->menuId = id;
    e->isMenu = true;
    e->popup = CreatePopupMenu();
    e->caption = caption;
    e->onClick = std::move(onPopup);
    AppendMenuW(bar_, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(e->popup), caption.c_str());
    HMENU popup = e->popup;
    entries_.push_back(std::move(e));
    return popup;
}

// Ignores an unknown menuId and an id that names an item rather than a menu.
void MenuBar::AddItem(UINT menuId, UINT id, const std::wstring& caption,
                      std::function<void()> onClick, ShortCut shortcut) {
    Entry* menu = Find(menuId);
    if (!menu || !menu->isMenu) return;
    auto e = std::make_unique<Entry>();
    e->id = id;
    e->menuId = menuId;
    e->caption = caption;
    e->key = shortcut;
    e->enabled = static_cast<bool>(onClick);
    e->onClick = std::move(onClick);
    // Appended with no text; Apply then sets the caption, the tab-separated shortcut text and the
    // grey state in one place.
    AppendMenuW(menu->popup, MF_STRING, id, L"");
    Apply(*e);
    entries_.push_back(std::move(e));
}

void MenuBar::AddSeparator(UINT menuId) {
    if (Entry* menu = Find(menuId); menu && menu->isMenu)
        AppendMenuW(menu->popup, MF_SEPARATOR, 0, nullptr);
}

void MenuBar::SetOnClick(UINT id, std::function<void()> onClick) {
    if (Entry* e = Find(id)) e->onClick = std::move(onClick);
}

HMENU MenuBar::PopupHandle(UINT menuId) const {
    const Entry* e = Find(menuId);
    return e && e->isMenu ? e->popup : nullptr;
}

// Returns -1 when the popup is not on the bar, and Apply then leaves the top-level caption alone.
int MenuBar::TopLevelPosition(HMENU popup) const {
    // By handle, never by index: a maximised MDI child puts its own menu at the front.
    int n = GetMenuItemCount(bar_);
    for (int i = 0; i < n; ++i)
        if (GetSubMenu(bar_, i) == popup) return i;
    return -1;
}

void MenuBar::Apply(const Entry& e) {
    MENUITEMINFOW mii = {};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_STRING | MIIM_STATE;
    std::wstring text = e.caption;
    if (e.key.key) text += L"\t" + ShortCutText(e.key);
    // text outlives the SetMenuItemInfoW call below, which is all the buffer needs.
    mii.dwTypeData = text.data();
    mii.fState = (e.enabled ? MFS_ENABLED : MFS_GRAYED) | (e.checked ? MFS_CHECKED : 0);
    if (e.isMenu) {
        int pos = TopLevelPosition(e.popup);
        if (pos >= 0) SetMenuItemInfoW(bar_, static_cast<UINT>(pos), TRUE, &mii);
    } else if (const Entry* menu = Find(e.menuId)) {
        // FALSE addresses the item by command id within its own popup.
        SetMenuItemInfoW(menu->popup, e.id, FALSE, &mii);
    }
}

void MenuBar::Redraw() {
    if (owner_ && IsWindow(owner_)) DrawMenuBar(owner_);
}

void MenuBar::SetCaption(UINT id, const std::wstring& caption) {
    Entry* e = Find(id);
    if (!e) return;
    e->caption = caption;
    Apply(*e);
    // A changed top-level caption shows only after DrawMenuBar; popup items are drawn fresh each
    // time they open.
    if (e->isMenu) Redraw();
}

std::wstring MenuBar::Caption(UINT id) const {
    const Entry* e = Find(id);
    return e ? e->caption : std::wstring();
}

void MenuBar::SetEnabled(UINT id, bool enabled) {
    Entry* e = Find(id);
    // An unchanged state returns early, so no native call or redraw is made.
    if (!e || e->enabled == enabled) return;
    e->enabled = enabled;
    Apply(*e);
}

bool MenuBar::Enabled(UINT id) const {
    const Entry* e = Find(id);
    return e && e->enabled;
}

void MenuBar::SetChecked(UINT id, bool checked) {
    Entry* e = Find(id);
    if (!e || e->checked == checked) return;
    e->checked = checked;
    Apply(*e);
}

bool MenuBar::Checked(UINT id) const {
    const Entry* e = Find(id);
    return e && e->checked;
}

// Returns true for any item of this bar, even a disabled one or one without a command, so the
// owner treats the command as consumed. Ids of top-level menus return false.
bool MenuBar::HandleCommand(UINT id) {
    Entry* e = Find(id);
    if (!e || e->isMenu) return false;
    if (e->enabled && e->onClick) {
        auto onClick = e->onClick;  // the handler may change the menu
        onClick();
    }
    return true;
}

// Matches by popup handle, so popups that are not this bar's, such as the system menu, return
// false and go to default handling.
bool MenuBar::HandleInitMenuPopup(HMENU popup) {
    for (auto& e : entries_) {
        if (e->isMenu && e->popup == popup) {
            if (e->onClick) {
                auto onPopup = e->onClick;
                onPopup();
            }
            return true;
        }
    }
    return false;
}

// A menu entry's menuId is its own id, so passing a menu's id runs that menu's own opening
// handler.
void MenuBar::RunOpeningHandler(UINT id) {
    Entry* e = Find(id);
    if (!e) return;
    Entry* menu = Find(e->menuId);
    if (menu && menu->onClick) {
        auto onPopup = menu->onClick;
        onPopup();
    }
}

bool MenuBar::DispatchShortcut(WORD key, unsigned shift) {
    // Only the modifier bits take part, so other bits in the shift state, such as mouse buttons,
    // do not block a match.
    shift &= ssShift | ssCtrl | ssAlt;
    for (auto& e : entries_) {
        // The first item with this exact key and modifier set wins. Once it matches, the key
        // counts as handled even when the item stays disabled.
        if (e->isMenu || e->key.key != key || e->key.shift != shift) continue;
        UINT id = e->id;
        RunOpeningHandler(id);
        Entry* item = Find(id);  // the opening handler may have rebuilt nothing, but re-find
        if (item && item->enabled && item->onClick) {
            auto onClick = item->onClick;
            onClick();
        }
        return true;
    }
    return false;
}

}  // namespace brisolan::ui
