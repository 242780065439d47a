/*
 * The modal dialog that holds the JPEG save quality. FormCreate reads the value from the settings
 * key and clamps it. The track bar then changes only a pending position, which is echoed in the
 * value label, and Accept alone copies it into jpegQuality_. FormShow puts the bar back to the
 * kept value, so a cancelled change is gone at the next showing. FormDestroy writes the value
 * through a key of its own, and Accept also recomposes the active drawing window and reopens a
 * loaded tablet.
 */
#include "windows/preferences_dialog.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "drawing/documents.h"
#include "drawing/drawing_window.h"
#include "drawing/parts.h"
#include "model/program_files.h"
#include "model/tool_windows.h"
#include "ui/registry.h"

namespace brisolan {

namespace {
constexpr int kClientWidth = 300;
constexpr int kClientHeight = 112;
// The registry value's name is fixed: settings outlive the program.
const wchar_t kJpegQualityValue[] = L"JpegQuality";
}  // namespace

// Brings a stored or slider value into the range the program uses: 0 becomes 1, 150 becomes 100,
// and 80 stays 80.
int ClampJpegQuality(int quality) {
    return std::clamp(quality, 1, 100);
}

// The dialog registers itself while it is constructed, before Create; the destructor clears the
// slot only while it still points here.
PreferencesDialog::PreferencesDialog(Parts& parts, AppModel& model) : parts_(parts), model_(model) {
    parts_.windows.preferences = this;
}

PreferencesDialog::~PreferencesDialog() {
    model_.RemoveObserver(this);
    if (parts_.windows.preferences == this) parts_.windows.preferences = nullptr;
}

bool PreferencesDialog::Create() {
    ui::FormOptions o;
    o.className = L"TEnvWindow";  // the end-to-end tests find the dialog by this name
    o.caption = CaptionText(capEnvWindow, model_.CurrentLanguage());
    o.style = ui::FormStyle::Dialog;
    o.stayOnTop = true;
    o.sizeable = false;
    o.clientWidth = kClientWidth;
    o.clientHeight = kClientHeight;
    if (!ui::Form::Create(o)) return false;
    // No border icons: the dialog ends with its buttons only.
    LONG_PTR style = GetWindowLongPtrW(Handle(), GWL_STYLE);
    // Taking away WS_SYSMENU drops the close box, and SWP_FRAMECHANGED in the next call makes
    // Windows draw the frame again without it.
    SetWindowLongPtrW(Handle(), GWL_STYLE, style & ~WS_SYSMENU);
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return true;
}

void PreferencesDialog::FormCreate() {
    const HWND h = Handle();
    // The default is set first, so a missing or unreadable value leaves 80.
    jpegQuality_ = kDefaultJpegQuality;
    int32_t stored = 0;
    if (parts_.settingsKey.ReadInt(kJpegQualityValue, stored))
        jpegQuality_ = ClampJpegQuality(stored);

    qualityLabel.Create(h, L"", 12, 10, 200, 18);
    // The bar's range of 1 to 100 matches ClampJpegQuality. The tick styles are added after
    // creation, and a tick frequency of 10 puts a tick every ten steps.
    qualityBar.Create(h, 8, 30, 220, 34, 1, 100);
    LONG_PTR barStyle = GetWindowLongPtrW(qualityBar.Handle(), GWL_STYLE);
    SetWindowLongPtrW(qualityBar.Handle(), GWL_STYLE, barStyle | TBS_AUTOTICKS | TBS_BOTTOM);
    SendMessageW(qualityBar.Handle(), TBM_SETTICFREQ, 10, 0);
    valueLabel.Create(h, L"", 236, 38, 56, 18);
    // The label follows the bar live, but jpegQuality_ is not touched until Accept.
    qualityBar.onChange = [this] { ShowValue(qualityBar.Position()); };
    ShowValue(jpegQuality_);

    // The buttons sit 6 px either side of the centre. With a width of 300, OK starts at x 69 and
    // Cancel at 156, both with their top at y 77.
    okButton.Create(h, L"OK", kClientWidth / 2 - 81, kClientHeight - 35, 75, 25);
    okButton.modalResult = IDOK;
    okButton.onClick = [this] { Accept(); };
    cancelButton.Create(h, L"Cancel", kClientWidth / 2 + 6, kClientHeight - 35, 75, 25);
    cancelButton.modalResult = IDCANCEL;
    model_.AddObserver(this);
    SetTexts(model_.CurrentLanguage());
}

void PreferencesDialog::FormDestroy() {
    model_.RemoveObserver(this);
    // Its own key: at the program's end the main window's may be closed already.
    ui::RegKey settings;
    if (settings.Open(kSettingsPath, true)) settings.WriteInt(kJpegQualityValue, jpegQuality_);
}

void PreferencesDialog::ModelChanged(ModelChange change) {
    if (change == ModelChange::Language) SetTexts(model_.CurrentLanguage());
}

void PreferencesDialog::SetTexts(Language language) {
    SetCaption(CaptionText(capEnvWindow, language));
    qualityLabel.SetText(CaptionText(capEnvLabelJpeg, language));
}

void PreferencesDialog::ShowValue(int quality) {
    valueLabel.SetText(L"[" + std::to_wstring(quality) + L"%]");
}

void PreferencesDialog::FormShow() {
    // A change that was cancelled is forgotten: the bar shows the quality in use.
    qualityBar.SetPosition(jpegQuality_);
    ShowValue(jpegQuality_);
}

bool PreferencesDialog::Run() {
    RECT r;
    GetWindowRect(Handle(), &r);
    // The window is centred in the full-screen client area; for example, a 320 px wide window on a
    // 1920 px wide area gives a left of 800.
    const int left = GetSystemMetrics(SM_CXFULLSCREEN) / 2 - (r.right - r.left) / 2;
    const int top = GetSystemMetrics(SM_CYFULLSCREEN) / 2 - (r.bottom - r.top) / 2;
    SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return ShowModal() == IDOK;
}

void PreferencesDialog::Accept() {
    // The position is clamped again, although the bar's own range is already 1 to 100.
    jpegQuality_ = ClampJpegQuality(qualityBar.Position());
    // The active window is recomposed only when its paper is ready.
    if (DrawingWindow* window = parts_.documents.Active(); window && window->PaperReady())
        window->RecomposeAndRefresh();
    // The tablet is closed and opened again only when one is set and loaded. Without one, OK
    // changes only the quality.
    if (tablet && tablet->Loaded()) {
        tablet->Close();
        tablet->Open(parts_.frame.Handle());
    }
}

}  // namespace brisolan
