/*
 * Shows the shortcut list in a dialog-style window that registers itself in the tool-window table
 * and follows the model's language. FormCreate builds the tab control, its one page and a memo
 * filling that page, then subscribes to the model and fills the texts. SetTexts is the one place
 * where the caption, the tab title and the lines are set, so a language change rewrites all three
 * together.
 */
#include "windows/shortcut_help_window.h"

#include <string>
#include <utility>
#include <vector>

#include "model/tool_windows.h"

namespace brisolan {

namespace {
constexpr int kClientWidth = 460;
constexpr int kClientHeight = 400;
}  // namespace

ShortcutHelpWindow::ShortcutHelpWindow(AppModel& model, ToolWindows& windows)
    : model_(model), windows_(windows) {
    windows_.shortcutHelp = this;
}

ShortcutHelpWindow::~ShortcutHelpWindow() {
    model_.RemoveObserver(this);
    if (windows_.shortcutHelp == this) windows_.shortcutHelp = nullptr;
}

bool ShortcutHelpWindow::Create() {
    ui::FormOptions o;
    o.className = L"TEzHelpWindow";  // the end-to-end tests find it by this name
    o.caption = CaptionText(capEzHelpWindow, model_.CurrentLanguage());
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
    // The page control is inset 8 pixels on every side, giving 444 x 384 inside the 460 x 400
    // client area.
    pages.Create(Handle(), 8, 8, kClientWidth - 16, kClientHeight - 16);
    helpPage = &pages.AddPage(CaptionText(capEzHelpShortcutPage, model_.CurrentLanguage()));
    RECT r;
    GetClientRect(helpPage->Handle(), &r);
    // The memo is sized from the page's own client rectangle and inset 4 pixels, so it fits the
    // tab control's page area rather than the whole window.
    helpText.Create(helpPage->Handle(), 4, 4, r.right - 8, r.bottom - 8, true);
    model_.AddObserver(this);
    SetTexts(model_.CurrentLanguage());
}

void ShortcutHelpWindow::FormDestroy() {
    model_.RemoveObserver(this);
}

void ShortcutHelpWindow::ModelChanged(ModelChange change) {
    if (change == ModelChange::Language) SetTexts(model_.CurrentLanguage());
}

void ShortcutHelpWindow::SetTexts(Language language) {
    SetCaption(CaptionText(capEzHelpWindow, language));
    pages.SetTabCaption(0, CaptionText(capEzHelpShortcutPage, language));
    std::vector<std::wstring> lines;
    // The lines are rebuilt from scratch in the given language and handed over to the memo whole.
    for (int i = 0; i < kHelpLineCount; ++i) lines.push_back(HelpLine(i, language));
    helpText.SetLines(std::move(lines));
}

}  // namespace brisolan
