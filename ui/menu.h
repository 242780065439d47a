// Menu bars addressed by command id. Each top-level menu may have an opening handler
// that sets up its items (enabled, checked); it runs when the menu opens and also
// before any shortcut of its items, and a shortcut runs its command only when the
// item is enabled after that. Shortcuts are dispatched by the application loop, not
// by an accelerator table, so that this order holds.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brisolan::ui {

struct ShortCut {
    WORD key = 0;        // virtual key; 0: none
    unsigned shift = 0;  // ssCtrl, ssShift, ssAlt
};
// "Ctrl+N" and the like, as shown beside an item's caption.
std::wstring ShortCutText(const ShortCut& sc);

class MenuBar {
public:
    MenuBar();
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    HMENU Handle() const { return bar_; }
    // A top-level menu; id names it for captions.
    HMENU AddMenu(UINT id, const std::wstring& caption, std::function<void()> onPopup = {});
    // An item of the menu `menuId`. An item without a command starts disabled.
    void AddItem(UINT menuId, UINT id, const std::wstring& caption, std::function<void()> onClick,
                 ShortCut shortcut = {});
    void AddSeparator(UINT menuId);
    void SetOnClick(UINT id, std::function<void()> onClick);

    bool Has(UINT id) const { return Find(id) != nullptr; }
    HMENU PopupHandle(UINT menuId) const;
    void SetCaption(UINT id, const std::wstring& caption);
    std::wstring Caption(UINT id) const;
    void SetEnabled(UINT id, bool enabled);
    bool Enabled(UINT id) const;
    void SetChecked(UINT id, bool checked);
    bool Checked(UINT id) const;

    // From the owner's messages. Each returns true when the menu bar handled it.
    bool HandleCommand(UINT id);
    bool HandleInitMenuPopup(HMENU popup);
    bool DispatchShortcut(WORD key, unsigned shift);
    // Runs the opening handler of the menu that holds item id.
    void RunOpeningHandler(UINT id);

    // Set by the form that shows the bar; the bar then belongs to that window.
    void AttachTo(HWND owner) { owner_ = owner; }

private:
    struct Entry {
        UINT id = 0;
        UINT menuId = 0;  // the top-level menu holding it (itself for a menu)
        bool isMenu = false;
        HMENU popup = nullptr;  // menus: their popup
        std::wstring caption;
        ShortCut key;
        bool enabled = true;
        bool checked = false;
        std::function<void()> onClick;  // items: the command; menus: the opening handler
    };
    Entry* Find(UINT id);
    const Entry* Find(UINT id) const;
    void Apply(const Entry& e);
    int TopLevelPosition(HMENU popup) const;
    void Redraw();

    HMENU bar_ = nullptr;
    HWND owner_ = nullptr;
    std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace brisolan::ui
