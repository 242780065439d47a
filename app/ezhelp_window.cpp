/*
 * A fixed-size help dialog that stays on top, with one tab page whose memo lists help lines in the
 * current language. The global pointer names the live instance. Its constructor sets it, and its
 * destructor clears it only while the pointer still names this window. The window registers for
 * language changes once its controls exist, and ApplyLanguage redoes the caption, tab title and
 * memo.
 */
#include "ezhelp_window.h"

namespace brisolan {

TEzHelpWindow* EzHelpWindow = nullptr;

namespace {
constexpr int kClientWidth = 460;
constexpr int kClientHeight = 400;
}  // namespace

TEzHelpWindow::TEzHelpWindow() {
    EzHelpWindow = this;
}

TEzHelpWindow::~TEzHelpWindow() {
    UnregisterLanguageClient(this);
    if (EzHelpWindow == this) EzHelpWindow = nullptr;
}

bool TEzHelpWindow::Create() {
    ui::FormOptions o;
    o.ClassName = L"TEzHelpWindow";
    o.Caption = CaptionText(capEzHelpWindow, CurrentLanguage());
    o.Style = ui::FormStyle::Dialog;
    o.StayOnTop = true;
    o.Centered = true;
    o.ClientWidth = kClientWidth;
    o.ClientHeight = kClientHeight;
    o.Sizeable = false;
    o.ImeOff = true;
    return ui::Form::Create(o);
}

void TEzHelpWindow::FormCreate() {
    PageControl1.Create(Handle(), 8, 8, kClientWidth - 16, kClientHeight - 16);
    TabSheet1 = &PageControl1.AddPage(CaptionText(capEzHelpTabSheet1, CurrentLanguage()));
    RECT r;
    GetClientRect(TabSheet1->Handle(), &r);
    // The memo's size comes from the tab sheet's client area, so it can only be made after
    // AddPage.
    Memo1.Create(TabSheet1->Handle(), 4, 4, r.right - 8, r.bottom - 8, true);
    RegisterLanguageClient(this);
    ApplyLanguage(CurrentLanguage());
}

void TEzHelpWindow::FormDestroy() {
    UnregisterLanguageClient(this);
}

void TEzHelpWindow::ApplyLanguage(int language) {
    SetCaption(CaptionText(capEzHelpWindow, language));
    // Cleared first so that a language change replaces the lines rather than appending a second
    // set.
    Memo1.Clear();
    PageControl1.SetTabCaption(0, CaptionText(capEzHelpTabSheet1, language));
    for (int i = 0; i < kHelpLineCount; ++i) Memo1.Add(HelpLine(i, language));
}

}  // namespace brisolan
