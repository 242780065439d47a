/*
 * Builds the shortcut help window. The constructor publishes the instance through shortcutHelp,
 * and Create sets up a fixed-size, centred, always-on-top dialog. FormCreate fills one tab with a
 * memo and registers for language changes, so ApplyLanguage can later refill the caption, the tab
 * name and every help line. Deregistration happens in both FormDestroy and the destructor.
 */
#include "shortcut_help_window.h"

namespace brisolan {

ShortcutHelpWindow* shortcutHelp = nullptr;

namespace {
constexpr int kClientWidth = 460;
constexpr int kClientHeight = 400;
}  // namespace

ShortcutHelpWindow::ShortcutHelpWindow() {
    shortcutHelp = this;
}

ShortcutHelpWindow::~ShortcutHelpWindow() {
    UnregisterLanguageClient(this);
    // Cleared only while it still names this object, so a later window that took the global over
    // keeps it.
    if (shortcutHelp == this) shortcutHelp = nullptr;
}

bool ShortcutHelpWindow::Create() {
    ui::FormOptions o;
    o.className = L"TEzHelpWindow";
    o.caption = CaptionText(capEzHelpWindow, CurrentLanguage());
    o.style = ui::FormStyle::Dialog;
    o.stayOnTop = true;
    o.centered = true;
    o.clientWidth = kClientWidth;
    o.clientHeight = kClientHeight;
    o.sizeable = false;
    o.imeOff = true;
    return ui::Form::Create(o);
}

void ShortcutHelpWindow::FormCreate() {
    pages.Create(Handle(), 8, 8, kClientWidth - 16, kClientHeight - 16);
    helpPage = &pages.AddPage(CaptionText(capEzHelpTabSheet1, CurrentLanguage()));
    RECT r;
    GetClientRect(helpPage->Handle(), &r);
    // The memo fills the sheet's client area inside a 4-pixel margin on each side.
    helpText.Create(helpPage->Handle(), 4, 4, r.right - 8, r.bottom - 8, true);
    RegisterLanguageClient(this);
    ApplyLanguage(CurrentLanguage());
}

void ShortcutHelpWindow::FormDestroy() {
    UnregisterLanguageClient(this);
}

void ShortcutHelpWindow::ApplyLanguage(int language) {
    SetCaption(CaptionText(capEzHelpWindow, language));
    // Cleared first so that a language switch replaces the lines rather than appending a second
    // set.
    helpText.Clear();
    pages.SetTabCaption(0, CaptionText(capEzHelpTabSheet1, language));
    for (int i = 0; i < kHelpLineCount; ++i) helpText.Add(HelpLine(i, language));
}

}  // namespace brisolan
