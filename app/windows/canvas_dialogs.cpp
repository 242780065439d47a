/*
 * Implements the new-canvas, canvas-size and resolution dialogs and the field rules they share.
 * Each dialog registers itself in parts_.windows when constructed, builds its controls and
 * subscribes to the model in FormCreate, and fills its fields from the settings key, the clipboard
 * or the active paper in FormShow. Run clears the result, shows the form modally and returns what
 * Accept left behind. Accept reads the fields, asks the Canvas for the change, and for a size or
 * resolution change hands the outcome to FinishReshape. A language change reaches each dialog
 * through ModelChanged and only relabels its controls.
 */
#include "windows/canvas_dialogs.h"

#include <commctrl.h>

#include <algorithm>

#include "base/numeric.h"
#include "document/canvas.h"
#include "drawing/documents.h"
#include "drawing/drawing_window.h"
#include "drawing/parts.h"
#include "model/tool_windows.h"
#include "ui/app.h"
#include "ui/system_services.h"
#include "ui/text.h"

namespace brisolan {

namespace {

constexpr int kDefaultWidth = 480;
constexpr int kDefaultHeight = 320;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

// The tabs' captions and the units are the same in both languages.
const wchar_t* const kTabCaptions[] = {L"*1", L"*2", L"*3", L"*4", L"*5", L"*Clipboard's Size"};

// The tab becomes a single digit character, so "NewWidth" and tab 2 give "NewWidth2"; callers pass
// only 0..5.
std::wstring SizeValueName(const wchar_t* prefix, int tab) {
    // "NewWidth0" ... "NewWidth5": the names the settings key has always used.
    return std::wstring(prefix) + static_cast<wchar_t>(L'0' + tab);
}

// The size of the clipboard's bitmap, or nothing: no bitmap, or a clipboard that
// another program holds open (which counts as holding none).
bool ClipboardBitmapSize(HWND owner, int& width, int& height) {
    // The format is checked before the clipboard is opened, and a false return leaves width and
    // height as the caller set them.
    if (!IsClipboardFormatAvailable(CF_BITMAP) || !OpenClipboard(owner)) return false;
    bool found = false;
    if (auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))) {
        BITMAP info = {};
        // GetObjectW returns the number of bytes it wrote, so only a complete BITMAP counts as
        // found.
        if (GetObjectW(bitmap, sizeof info, &info) == sizeof info) {
            // A top-down bitmap reports a negative height, so both sides are taken as absolute
            // values.
            width = info.bmWidth < 0 ? -info.bmWidth : info.bmWidth;
            height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
            found = true;
        }
    }
    // Reached on every path once OpenClipboard succeeded, so the clipboard is never left open.
    CloseClipboard();
    return found;
}

// "Resize - NONAME 480*320": the title, the paper's file name without its folder, and
// its size.
std::wstring DocumentTitle(const std::wstring& title, const Paper& paper) {
    const std::string& name = paper.Name();
    // Both separators are searched, so "C:\pics\a.png" gives "a.png"; a name with neither is used
    // whole before its conversion from UTF-8.
    const size_t slash = name.find_last_of("\\/");
    std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    return title + L" - " + ui::Utf8ToWide(file) + L" " + std::to_wstring(paper.Width()) + L"*" +
           std::to_wstring(paper.Height());
}

// The text shown when the paper cannot take a new size (memory ran out).
std::wstring ReshapeRefusedText(Language language) {
    return language == langEnglish ? L"Not enough memory to change the canvas. It is unchanged."
                                   : L"メモリが足りないため、キャンバスを変更できませんでした。";
}

// What a size or resolution OK does after its record: clear every undo ring (recorded
// too), show the new caption, fit a normal window and move it to the corner, repaint
// and tell the tool windows. A refused reshape changed nothing and is reported.
bool FinishReshape(Parts& parts, DrawingWindow& window, const EditResult& reshaped,
                   Language language) {
    // A refused reshape shows the message over the main frame and returns false, which the dialogs
    // store as "not changed".
    if (!reshaped.applied) {
        ui::ShowMessageBox(parts.frame.Handle(), ReshapeRefusedText(language), L"Brisolan",
                           MB_OK | MB_ICONERROR);
        return false;
    }
    // Undo is cleared only after the reshape applied; the old rings would refer to the previous
    // size.
    window.GetCanvas()->ClearAllUndo();
    window.UpdateCaption();
    // Only a window in the normal state is fitted and moved; SWP_NOSIZE with position 0,0 moves it
    // to the corner without undoing the fit.
    if (window.State() == ui::WindowState::Normal) {
        window.FitToPaper();
        SetWindowPos(window.Handle(), nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // The picture is recomposed for the new size before the tool windows hear that the layers
    // changed.
    window.RecomposeAndRefresh();
    window.TellLayersChanged();
    return true;
}

void PlaceButtons(ui::Form& form, ui::Button& ok, ui::Button& cancel, int clientWidth, int top) {
    // OK ends 6 pixels left of the centre and Cancel starts 6 pixels right of it: with a client
    // width of 360, OK sits at x 99 and Cancel at x 186.
    ok.Create(form.Handle(), L"OK", clientWidth / 2 - kButtonWidth - 6, top, kButtonWidth,
              kButtonHeight);
    ok.modalResult = IDOK;
    cancel.Create(form.Handle(), L"Cancel", clientWidth / 2 + 6, top, kButtonWidth, kButtonHeight);
    cancel.modalResult = IDCANCEL;
}

// Digits and Backspace only (Return and Escape work in every modal form, ui::Application).
void SetUpField(ui::SpinEdit& field) {
    field.onKeyPress = ui::DigitsOnly;
}

// The field takes the keyboard with its number selected, so that typing replaces it.
void FocusField(ui::SpinEdit& field) {
    field.SetFocus();
    SendMessageW(field.Handle(), EM_SETSEL, 0, -1);
}

ui::FormOptions DialogOptions(const wchar_t* className, int clientWidth, int clientHeight) {
    ui::FormOptions o;
    o.className = className;  // the end-to-end tests find the dialog by this name
    o.style = ui::FormStyle::ToolWindow;
    o.sizeable = false;
    o.centered = true;
    o.stayOnTop = true;
    o.clientWidth = clientWidth;
    o.clientHeight = clientHeight;
    return o;
}

}  // namespace

// ---- Shared rules ------------------------------------------------------------------------

void ApplyFieldKeyUpRule(ui::SpinEdit& field, int longTextValue) {
    // The length is counted in characters, not by value: with a limit of 5000, "12345" and "01234"
    // both become 5000 and "9999" is taken as the field's number.
    const std::wstring text = field.Text();
    int value;
    if (text.empty())
        value = 1;
    else if (text.size() >= 5)
        value = longTextValue;
    else
        value = field.Value();
    // Writing the value back replaces the text on screen, so an emptied field shows "1" at once.
    field.SetValue(value);
}

ResolutionFields SyncAspect(ResolutionFields f, int32_t paperWidth, int32_t paperHeight,
                            bool keepAspect, bool xActive) {
    // Sides of zero or below count as 1, so no division below is by zero.
    const int32_t w = std::max(paperWidth, 1), h = std::max(paperHeight, 1);
    auto limitPercent = [](int& percent, int32_t side) {
        // The product is widened to 64 bits; with a side of 4000 and 200 percent, 8000 exceeds
        // 5000, so the percentage becomes Trunc(5000 / 4000 x 100) = 125.
        if (int64_t{side} * percent / 100 > kDialogMaxSide)
            percent = TruncToInt(static_cast<double>(kDialogMaxSide) / side * 100);
        // A very large side can push the computed percentage below 1, and the clamp raises it back
        // to 1.
        percent = std::clamp(percent, 1, kMaxPercent);
    };
    limitPercent(f.percentX, w);
    limitPercent(f.percentY, h);
    if (keepAspect) {
        if (xActive) {
            // Pixels follow pixels and percentages follow percentages; the two pages are never
            // converted into each other. On a 400 x 300 paper a width of 800 gives a height of
            // Trunc(800 / 400 x 300) = 600.
            f.pixelY = TruncToInt(static_cast<double>(f.pixelX) / w * h);
            f.percentY = f.percentX;
        } else {
            f.pixelX = TruncToInt(static_cast<double>(f.pixelY) / h * w);
            f.percentX = f.percentY;
        }
        // The copied percentage may be too large for the other side.
        limitPercent(f.percentX, w);
        limitPercent(f.percentY, h);
    }
    // A derived side can fall outside the range, for example 1 pixel wide on a 1000 x 1 paper
    // gives a height of 0, raised here to 1.
    f.pixelX = std::clamp(f.pixelX, 1, kDialogMaxSide);
    f.pixelY = std::clamp(f.pixelY, 1, kDialogMaxSide);
    return f;
}

int32_t SideFromPercent(int32_t side, int percent) {
    // The division truncates: a side of 333 at 50 percent gives 166; zero percent gives 0, which
    // the clamp makes 1.
    const int64_t v = int64_t{side} * percent / 100;
    return static_cast<int32_t>(std::clamp<int64_t>(v, 1, kDialogMaxSide));
}

// ---- New canvas --------------------------------------------------------------------------

namespace {
constexpr int kNewWidth = 360;
constexpr int kNewHeight = 158;
}  // namespace

NewCanvasDialog::NewCanvasDialog(Parts& parts, AppModel& model) : parts_(parts), model_(model) {
    // The pointer is cleared in the destructor only while it still names this dialog.
    parts_.windows.newCanvas = this;
}

NewCanvasDialog::~NewCanvasDialog() {
    // The observer is removed here as well as in FormDestroy.
    model_.RemoveObserver(this);
    if (parts_.windows.newCanvas == this) parts_.windows.newCanvas = nullptr;
}

bool NewCanvasDialog::Create() {
    ui::FormOptions o = DialogOptions(L"TNewWindow", kNewWidth, kNewHeight);
    // Unlike the other two dialogs, this one does not stay on top.
    o.stayOnTop = false;
    o.caption = CaptionText(capNewWindow, model_.CurrentLanguage());
    return ui::Form::Create(o);
}

void NewCanvasDialog::FormCreate() {
    const HWND h = Handle();
    tabs.Create(h, 8, 8, kNewWidth - 16, 104);
    // Narrow tabs for the short captions, so that all six fit on one row.
    SendMessageW(tabs.Handle(), TCM_SETMINTABWIDTH, 0, 28);
    for (const wchar_t* caption : kTabCaptions) tabs.AddTab(caption);
    tabs.SetTabIndex(0);
    // Every tab change reloads both fields from the chosen tab.
    tabs.onChange = [this] { LoadTab(); };
    // The fields are placed inside the tab control's page area, 12 and 10 pixels from its corner.
    const RECT r = tabs.DisplayRect();
    const int x = r.left + 12, y = r.top + 10;
    widthLabel.Create(h, L"", x, y + 3, 50, 18);
    widthField.Create(h, x + 56, y, 90, 22, 1, kDialogMaxSide, kDefaultWidth);
    widthUnit.Create(h, L"[pixel]", x + 154, y + 3, 60, 18);
    heightLabel.Create(h, L"", x, y + 33, 50, 18);
    heightField.Create(h, x + 56, y + 30, 90, 22, 1, kDialogMaxSide, kDefaultHeight);
    heightUnit.Create(h, L"[pixel]", x + 154, y + 33, 60, 18);
    // The tabs are drawn beneath the fields they frame.
    SetWindowPos(tabs.Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The buttons sit 10 pixels above the bottom edge: 158 - 25 - 10 = 123.
    PlaceButtons(*this, okButton, cancelButton, kNewWidth, kNewHeight - kButtonHeight - 10);
    okButton.onClick = [this] { Accept(); };
    for (ui::SpinEdit* f : {&widthField, &heightField}) SetUpField(*f);
    // The observer is added only after the controls exist, because SetTexts writes to them.
    model_.AddObserver(this);
    SetTexts(model_.CurrentLanguage());
}

void NewCanvasDialog::FormDestroy() {
    model_.RemoveObserver(this);
}

void NewCanvasDialog::ModelChanged(ModelChange change) {
    if (change == ModelChange::Language) SetTexts(model_.CurrentLanguage());
}

void NewCanvasDialog::SetTexts(Language language) {
    SetCaption(CaptionText(capNewWindow, language));
    widthLabel.SetText(CaptionText(capNewLabelWidth, language));
    heightLabel.SetText(CaptionText(capNewLabelHeight, language));
}

void NewCanvasDialog::FormShow() {
    // Each showing reloads the selected tab, so the clipboard's size is read again and edits left
    // from a cancelled showing are dropped.
    LoadTab();
    FocusField(widthField);
}

DrawingWindow* NewCanvasDialog::Run() {
    // Cleared before the modal loop, so a cancel or an Accept that returns early gives null.
    made_ = nullptr;
    ShowModal();
    return made_;
}

void NewCanvasDialog::LoadTab() {
    int tab = tabs.TabIndex();
    // A clipboard bitmap fills the fields and nothing is read from the settings key.
    if (tab == kClipboardTab) {
        int w = 0, h = 0;
        if (ClipboardBitmapSize(Handle(), w, h)) {
            widthField.SetValue(w);
            heightField.SetValue(h);
            return;
        }
        tabs.SetTabIndex(0);  // no bitmap: the first remembered size, silently
        tab = 0;
    }
    // A tab index below zero, meaning no tab selected, is read as tab 0.
    if (tab < 0) tab = 0;
    // The sizes start at 480 x 320; the return values of ReadInt are not checked.
    int32_t w = kDefaultWidth, h = kDefaultHeight;
    parts_.settingsKey.ReadInt(SizeValueName(L"NewWidth", tab).c_str(), w);
    parts_.settingsKey.ReadInt(SizeValueName(L"NewHeight", tab).c_str(), h);
    // The field keeps a stored size (from any program) within 1..5000.
    widthField.SetValue(w);
    heightField.SetValue(h);
}

void NewCanvasDialog::Accept() {
    // The dialog is hidden first, so every return below leaves it hidden.
    Hide();
    // A field that reads 0 makes nothing; any other text goes through the field's
    // range (a pasted non-number counts as the up-down's last value).
    if (ui::ParseFieldNumber(widthField.Text()) == 0 ||
        ui::ParseFieldNumber(heightField.Text()) == 0)
        return;
    const int width = widthField.Value(), height = heightField.Value();
    // The paper is made before any window changes: a size refused leaves none behind.
    auto canvas = std::make_unique<Canvas>();
    if (!canvas->NewPaper(width, height).applied) {
        ui::ShowMessageBox(parts_.frame.Handle(), ReshapeRefusedText(model_.CurrentLanguage()),
                           L"Brisolan", MB_OK | MB_ICONERROR);
        return;
    }
    // The canvas is moved into Open; a null window ends here without storing the sizes, and Run
    // returns null.
    DrawingWindow* window = parts_.documents.Open(std::move(canvas));
    if (!window) return;
    // The size is stored under the tab in use, the clipboard tab's index 5 included.
    const int tab = std::clamp(tabs.TabIndex(), 0, kClipboardTab);
    parts_.settingsKey.WriteInt(SizeValueName(L"NewWidth", tab).c_str(), width);
    parts_.settingsKey.WriteInt(SizeValueName(L"NewHeight", tab).c_str(), height);
    made_ = window;
}

// ---- Canvas size -------------------------------------------------------------------------

namespace {
constexpr int kSizeWidth = 270;
constexpr int kSizeHeight = 200;
}  // namespace

ResizeDialog::ResizeDialog(Parts& parts, AppModel& model) : parts_(parts), model_(model) {
    parts_.windows.resize = this;
}

ResizeDialog::~ResizeDialog() {
    model_.RemoveObserver(this);
    if (parts_.windows.resize == this) parts_.windows.resize = nullptr;
}

bool ResizeDialog::Create() {
    ui::FormOptions o = DialogOptions(L"TSizeWindow", kSizeWidth, kSizeHeight);
    o.caption = model_.Messages().titleResize;
    return ui::Form::Create(o);
}

void ResizeDialog::FormCreate() {
    const HWND h = Handle();
    widthLabel.Create(h, L"", 16, 15, 60, 18);
    widthField.Create(h, 84, 12, 90, 22, 1, kDialogMaxSide, kDefaultWidth);
    heightLabel.Create(h, L"", 16, 45, 60, 18);
    heightField.Create(h, 84, 42, 90, 22, 1, kDialogMaxSide, kDefaultHeight);
    for (int k = 0; k < 9; ++k) {
        const int column = k % 3, row = k / 3;
        // Three buttons per row, 82 pixels apart across and 26 down: anchor 4 sits at (98, 106).
        anchors[k].Create(h, L"", 16 + column * 82, 80 + row * 26, 80, 20, k == 0);
    }
    // Centre is the anchor until the user picks another.
    anchors[raCenter].SetChecked(true);
    PlaceButtons(*this, okButton, cancelButton, kSizeWidth, kSizeHeight - kButtonHeight - 10);
    okButton.onClick = [this] { Accept(); };
    for (ui::SpinEdit* f : {&widthField, &heightField}) {
        SetUpField(*f);
        // The longest value here is the 5000-pixel limit, so five typed characters become 5000.
        f->onKeyUp = [f](WORD&, unsigned) { ApplyFieldKeyUpRule(*f, kDialogMaxSide); };
    }
    model_.AddObserver(this);
    SetTexts(model_.CurrentLanguage());
}

void ResizeDialog::FormDestroy() {
    model_.RemoveObserver(this);
}

void ResizeDialog::ModelChanged(ModelChange change) {
    if (change == ModelChange::Language) SetTexts(model_.CurrentLanguage());
}

void ResizeDialog::SetTexts(Language language) {
    widthLabel.SetText(CaptionText(capSizeLabelWidth, language));
    heightLabel.SetText(CaptionText(capSizeLabelHeight, language));
    // The captions are read in CaptionId order from capSizeAnchorTopLeft, so that order must match
    // the anchors' row-by-row order.
    for (int k = 0; k < 9; ++k)
        anchors[k].SetText(CaptionText(static_cast<CaptionId>(capSizeAnchorTopLeft + k), language));
}

void ResizeDialog::FormShow() {
    DrawingWindow* window = parts_.documents.Active();
    // Without an active window whose paper is ready, the fields and caption keep what they last
    // showed.
    if (!window || !window->PaperReady()) return;
    const Paper& paper = *window->GetPaper();
    SetCaption(DocumentTitle(model_.Messages().titleResize, paper));
    widthField.SetValue(paper.Width());
    heightField.SetValue(paper.Height());
    FocusField(widthField);
}

bool ResizeDialog::Run() {
    // Cleared before the modal loop, so a cancel returns false.
    changed_ = false;
    ShowModal();
    return changed_;
}

void ResizeDialog::Accept() {
    DrawingWindow* window = parts_.documents.Active();
    // No change is made while the active window plays a file; the dialog still hides and Run
    // returns false.
    if (window && window->PaperReady() && !window->playing) {
        ui::WaitCursor wait;
        int anchor = raCenter;
        // The last checked button wins; with none checked the anchor stays at centre.
        for (int k = 0; k < 9; ++k)
            if (anchors[k].Checked()) anchor = k;
        const EditResult r =
            window->GetCanvas()->ResizePaper(widthField.Value(), heightField.Value(), anchor);
        changed_ = FinishReshape(parts_, *window, r, model_.CurrentLanguage());
    }
    Hide();
}

// ---- Resolution --------------------------------------------------------------------------

namespace {
constexpr int kResoWidth = 280;
constexpr int kResoHeight = 196;
}  // namespace

ResolutionDialog::ResolutionDialog(Parts& parts, AppModel& model) : parts_(parts), model_(model) {
    parts_.windows.resolution = this;
}

ResolutionDialog::~ResolutionDialog() {
    model_.RemoveObserver(this);
    if (parts_.windows.resolution == this) parts_.windows.resolution = nullptr;
}

bool ResolutionDialog::Create() {
    ui::FormOptions o = DialogOptions(L"TResoWindow", kResoWidth, kResoHeight);
    o.caption = model_.Messages().titleResolution;
    return ui::Form::Create(o);
}

void ResolutionDialog::FormCreate() {
    pages.Create(Handle(), 8, 8, kResoWidth - 16, 96);
    ui::TabSheet& pixelPage = pages.AddPage(L"[pixel]");
    ui::TabSheet& percentPage = pages.AddPage(L"[%]");
    // The rows hold references, so one loop creates and wires all four fields.
    struct Row {
        ui::TabSheet& page;
        ui::Label& label;
        ui::SpinEdit& field;
        int top, max, value;
        bool x;
    };
    const Row rows[] = {
        {pixelPage, pixelXLabel, pixelX, 8, kDialogMaxSide, kDefaultWidth, true},
        {pixelPage, pixelYLabel, pixelY, 36, kDialogMaxSide, kDefaultHeight, false},
        {percentPage, percentXLabel, percentX, 8, kMaxPercent, 100, true},
        {percentPage, percentYLabel, percentY, 36, kMaxPercent, 100, false},
    };
    for (const Row& row : rows) {
        row.label.Create(row.page.Handle(), L"", 10, row.top + 3, 80, 18);
        row.field.Create(row.page.Handle(), 96, row.top, 90, 22, 1, row.max, row.value);
        SetUpField(row.field);
        ui::SpinEdit* field = &row.field;
        const bool x = row.x;
        const int longValue = row.max;
        // Entering a field makes its side the one SyncAspect keeps, the others follow it.
        row.field.onEnter = [this, x] { SetActiveSide(x); };
        // The long-text value is the row's own maximum: 5000 for pixels, 1600 for percentages.
        row.field.onKeyUp = [this, field, longValue](WORD&, unsigned) {
            ApplyFieldKeyUpRule(*field, longValue);
            SyncFields();
        };
        // An up-down click can change a field without focusing it, so it sets the active side too.
        row.field.onUpDownClick = [this, x] {
            SetActiveSide(x);
            SyncFields();
        };
    }
    keepAspect.Create(Handle(), L"", 12, 110, kResoWidth - 24, 20);
    // The aspect ratio is kept unless the user clears the check box.
    keepAspect.SetChecked(true);
    caution.Create(Handle(), L"", 12, 134, kResoWidth - 24, 18);
    PlaceButtons(*this, okButton, cancelButton, kResoWidth, kResoHeight - kButtonHeight - 10);
    okButton.onClick = [this] { Accept(); };
    model_.AddObserver(this);
    SetTexts(model_.CurrentLanguage());
}

void ResolutionDialog::FormDestroy() {
    model_.RemoveObserver(this);
}

void ResolutionDialog::ModelChanged(ModelChange change) {
    if (change == ModelChange::Language) SetTexts(model_.CurrentLanguage());
}

void ResolutionDialog::SetTexts(Language language) {
    for (ui::Label* l : {&pixelXLabel, &percentXLabel})
        l->SetText(CaptionText(capResoLabelWidth, language));
    for (ui::Label* l : {&pixelYLabel, &percentYLabel})
        l->SetText(CaptionText(capResoLabelHeight, language));
    keepAspect.SetText(CaptionText(capResoCheckFixed, language));
    caution.SetText(CaptionText(capResoLabelCaution, language));
}

void ResolutionDialog::FormShow() {
    DrawingWindow* window = parts_.documents.Active();
    if (!window || !window->PaperReady()) return;
    const Paper& paper = *window->GetPaper();
    SetCaption(DocumentTitle(model_.Messages().titleResolution, paper));
    pixelX.SetValue(paper.Width());
    pixelY.SetValue(paper.Height());
    // Both percentages start at 100 on every showing, but the page and the active side stay as
    // they were left.
    percentX.SetValue(100);
    percentY.SetValue(100);
}

bool ResolutionDialog::Run() {
    changed_ = false;
    ShowModal();
    return changed_;
}

void ResolutionDialog::SyncFields() {
    DrawingWindow* window = parts_.documents.Active();
    // Without a ready paper there is no ratio to follow and the fields are left as typed.
    if (!window || !window->PaperReady()) return;
    const Paper& paper = *window->GetPaper();
    const ResolutionFields f =
        SyncAspect({pixelX.Value(), pixelY.Value(), percentX.Value(), percentY.Value()},
                   paper.Width(), paper.Height(), keepAspect.Checked(), xActive_);
    // All four fields are written back, including the one being edited, so the rule's corrections
    // show at once.
    pixelX.SetValue(f.pixelX);
    pixelY.SetValue(f.pixelY);
    percentX.SetValue(f.percentX);
    percentY.SetValue(f.percentY);
}

void ResolutionDialog::Accept() {
    DrawingWindow* window = parts_.documents.Active();
    if (window && window->PaperReady() && !window->playing) {
        ui::WaitCursor wait;
        const Paper& paper = *window->GetPaper();
        int32_t w, h;
        // The page on screen decides the source: on the percent page a 400-pixel side at 150
        // percent becomes 600, on the pixel page the fields are used as they stand.
        if (pages.TabIndex() == 1) {
            w = SideFromPercent(paper.Width(), percentX.Value());
            h = SideFromPercent(paper.Height(), percentY.Value());
        } else {
            w = pixelX.Value();
            h = pixelY.Value();
        }
        const EditResult r = window->GetCanvas()->ResamplePaper(w, h);
        changed_ = FinishReshape(parts_, *window, r, model_.CurrentLanguage());
    }
    Hide();
}

}  // namespace brisolan
