/*
 * Wraps Win32 controls as objects. Each control makes its window through CreateControl, which
 * gives it a new child id, binds the window to the object, sets the application's default font and
 * subclasses it, so that SubclassProc can pass its messages to the object's ControlMessage.
 * Command, Scroll and Notify turn notification codes into the object's on... callbacks. The object
 * owns its window: the destructor unhooks and destroys it, and if the parent destroys it first,
 * WM_NCDESTROY clears the handle. RadioGroup, SpinEdit and PageControl add sibling windows in the
 * same parent rather than children of their own window.
 */
#include "ui/controls.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "ui/form.h"

namespace brisolan::ui {
namespace {

// The first call returns 1001 and each later call returns one more, so ids are not reused within
// the process.
int NextControlId() {
    static int id = 1000;
    return ++id;
}

}  // namespace

// ---- Control ----

Control::~Control() {
    // The subclass and the binding are removed before DestroyWindow, so the WM_NCDESTROY it sends
    // no longer reaches this half-destroyed object. If the parent destroyed the window first,
    // hwnd_ is already null and nothing is done.
    if (hwnd_) {
        HWND h = hwnd_;
        RemoveWindowSubclass(h, &Control::SubclassProc, 1);
        Bind(h, nullptr);
        hwnd_ = nullptr;
        DestroyWindow(h);
    }
}

Control* Control::FromHandle(HWND hwnd) {
    // Only controls bind themselves to their windows.
    return static_cast<Control*>(ChildControl::FromHandle(hwnd));
}

bool Control::CreateControl(HWND parent, const wchar_t* className, const std::wstring& text,
                            DWORD style, DWORD exStyle, int x, int y, int width, int height) {
    // WS_CHILD and WS_VISIBLE are always added to the caller's style, and the control id travels
    // in the menu argument, as child windows expect.
    hwnd_ = CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y,
                            width, height, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId())),
                            Application::Get().Instance(), nullptr);
    // On failure hwnd_ stays null, nothing is bound, and every method that checks the handle does
    // nothing.
    if (!hwnd_) return false;
    // The window is bound before it is subclassed, so FromHandle already finds the object when the
    // first routed message arrives.
    Bind(hwnd_, this);
    SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(Application::Get().DefaultFont()),
                 FALSE);
    Subclass();
    return true;
}

void Control::Subclass() {
    // Subclass id 1 with this object as reference data; both removals use the same id and
    // procedure, which together identify this subclass.
    SetWindowSubclass(hwnd_, &Control::SubclassProc, 1, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK Control::SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR,
                                       DWORD_PTR data) {
    auto* self = reinterpret_cast<Control*>(data);
    LRESULT result = 0;
    // WM_NCDESTROY is the last message a window gets. Clearing hwnd_ here keeps the destructor
    // from destroying a handle that is already gone, and DefSubclassProc still passes the message
    // on.
    if (msg == WM_NCDESTROY) {
        // Destroyed with its parent: forget the handle.
        RemoveWindowSubclass(hwnd, &Control::SubclassProc, 1);
        Bind(hwnd, nullptr);
        self->hwnd_ = nullptr;
        return DefSubclassProc(hwnd, msg, wp, lp);
    }
    // While any WaitCursor is alive, every control shows the wait cursor. Returning TRUE keeps the
    // default handling from setting its own cursor again.
    if (msg == WM_SETCURSOR && Application::Get().Waiting()) {
        ::SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
    }
    // A derived control that returns true supplies the result itself, and the window's own
    // procedure never sees the message.
    if (self->ControlMessage(msg, wp, lp, result)) return result;
    return DefSubclassProc(hwnd, msg, wp, lp);
}

void Control::SetBounds(int left, int top, int width, int height) {
    if (hwnd_) MoveWindow(hwnd_, left, top, width, height, TRUE);
}
void Control::SetVisible(bool visible) {
    if (hwnd_) ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE);
}
bool Control::Visible() const {
    return hwnd_ && IsWindowVisible(hwnd_);
}
void Control::SetEnabled(bool enabled) {
    if (hwnd_) EnableWindow(hwnd_, enabled);
}
bool Control::Enabled() const {
    return hwnd_ && IsWindowEnabled(hwnd_);
}
void Control::SetText(const std::wstring& text) {
    if (hwnd_) SetWindowTextW(hwnd_, text.c_str());
}
std::wstring Control::Text() const {
    if (!hwnd_) return {};
    // The buffer has room for the terminator, and it is cut to the count actually copied, so text
    // that shrank between the two calls leaves no zeros at the end.
    int n = GetWindowTextLengthW(hwnd_);
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    n = GetWindowTextW(hwnd_, s.data(), n + 1);
    s.resize(static_cast<size_t>(n > 0 ? n : 0));
    return s;
}
void Control::SetFocus() {
    if (hwnd_) ::SetFocus(hwnd_);
}

// ---- Label, buttons, group boxes ----

// A label keeps its text on one line, as form labels do: a text a little wider than
// its box (another font than the one the form was laid out with) is cut at the edge
// instead of wrapping its last word out of sight.
bool Label::Create(HWND parent, const std::wstring& text, int x, int y, int w, int h) {
    // SS_NOPREFIX shows an ampersand as itself, not as an underlined access key.
    return CreateControl(parent, L"STATIC", text, SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, x, y, w, h);
}

bool Button::Create(HWND parent, const std::wstring& text, int x, int y, int w, int h) {
    return CreateControl(parent, L"BUTTON", text, BS_PUSHBUTTON | WS_TABSTOP, 0, x, y, w, h);
}

// Only BN_CLICKED is taken. The form's modal result is set before onClick runs, so the handler
// already sees it set.
bool Button::Command(WORD code) {
    if (code != BN_CLICKED) return false;
    // Zero means no modal result. A non-zero one goes to the form at the root of the parent chain,
    // if that window is a form.
    if (modalResult) {
        if (Form* f = Form::FromHandle(GetAncestor(Handle(), GA_ROOT)))
            f->SetModalResult(modalResult);
    }
    if (onClick) onClick();
    return true;
}

bool CheckBox::Create(HWND parent, const std::wstring& text, int x, int y, int w, int h) {
    return CreateControl(parent, L"BUTTON", text, BS_AUTOCHECKBOX | WS_TABSTOP, 0, x, y, w, h);
}
bool CheckBox::Checked() const {
    return Handle() && SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}
// onClick fires only on a real change, and also when the change is made by code. For example,
// SetChecked(true) on a box that is already checked does nothing.
void CheckBox::SetChecked(bool checked) {
    if (!Handle() || Checked() == checked) return;
    SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (onClick) onClick();
}
bool CheckBox::Command(WORD code) {
    if (code != BN_CLICKED) return false;
    if (onClick) onClick();
    return true;
}

bool RadioButton::Create(HWND parent, const std::wstring& text, int x, int y, int w, int h,
                         bool firstOfGroup) {
    return CreateControl(parent, L"BUTTON", text,
                         BS_AUTORADIOBUTTON | WS_TABSTOP | (firstOfGroup ? WS_GROUP : 0), 0, x, y,
                         w, h);
}
bool RadioButton::Checked() const {
    return Handle() && SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}
// Only checking fires onClick. BM_SETCHECK does not clear the other buttons of the group the way a
// click on an auto radio button does.
void RadioButton::SetChecked(bool checked) {
    if (!Handle() || Checked() == checked) return;
    SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
    if (checked && onClick) onClick();
}
bool RadioButton::Command(WORD code) {
    if (code != BN_CLICKED) return false;
    if (onClick) onClick();
    return true;
}

bool GroupBox::Create(HWND parent, const std::wstring& text, int x, int y, int w, int h) {
    return CreateControl(parent, L"BUTTON", text, BS_GROUPBOX, 0, x, y, w, h);
}

bool RadioGroup::Create(HWND parent, const std::wstring& text, int x, int y, int w, int h,
                        const std::vector<std::wstring>& items) {
    if (!GroupBox::Create(parent, text, x, y, w, h)) return false;
    // The buttons are siblings of the box (a group box passes no notifications on).
    int rowHeight = items.empty() ? 0 : std::max(16, (h - 24) / static_cast<int>(items.size()));
    // rowHeight spreads the items over the box's height less 24, but never below 16. For example,
    // h=100 with 4 items gives (100-24)/4 = 19, so buttons sit at y+18, y+37 and so on, each 19
    // high. With h=60 and 4 items the result is 9, raised to 16.
    for (size_t i = 0; i < items.size(); ++i) {
        auto b = std::make_unique<RadioButton>();
        b->Create(parent, items[i], x + 10, y + 18 + static_cast<int>(i) * rowHeight, w - 20,
                  std::min(rowHeight, 20), i == 0);
        // The button forwards its click to the group's onClick. The lambda holds this, and the
        // group owns the buttons in buttons_.
        b->onClick = [this] {
            if (onClick) onClick();
        };
        buttons_.push_back(std::move(b));
    }
    return true;
}
int RadioGroup::ItemIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->Checked()) return static_cast<int>(i);
    return -1;
}
// The other buttons are cleared silently by BM_SETCHECK. The chosen one goes through SetChecked,
// so onClick fires only if it was not checked before. An index such as -1 clears every button and
// fires nothing.
void RadioGroup::SetItemIndex(int index) {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (static_cast<int>(i) != index && buttons_[i]->Handle())
            SendMessageW(buttons_[i]->Handle(), BM_SETCHECK, BST_UNCHECKED, 0);
    if (index >= 0 && index < static_cast<int>(buttons_.size()))
        buttons_[static_cast<size_t>(index)]->SetChecked(true);
}
void RadioGroup::SetItemText(int index, const std::wstring& text) {
    if (index >= 0 && index < static_cast<int>(buttons_.size()))
        buttons_[static_cast<size_t>(index)]->SetText(text);
}
// The buttons are siblings, not children of the box, so disabling the box alone would leave them
// working.
void RadioGroup::SetEnabled(bool enabled) {
    Control::SetEnabled(enabled);
    for (auto& b : buttons_) b->SetEnabled(enabled);
}

// ---- Edits ----

void DigitsOnly(wchar_t& key) {
    // Meant for onKeyPress: a zero character is dropped by Edit::ControlMessage. Digits and
    // backspace pass, so the user can still delete.
    if (!((key >= L'0' && key <= L'9') || key == L'\b')) key = 0;
}

bool Edit::Create(HWND parent, const std::wstring& text, int x, int y, int w, int h,
                  DWORD extraStyle) {
    return CreateControl(parent, L"EDIT", text, ES_AUTOHSCROLL | WS_TABSTOP | extraStyle,
                         WS_EX_CLIENTEDGE, x, y, w, h);
}

void Edit::SetReadOnly(bool readOnly) {
    if (Handle()) SendMessageW(Handle(), EM_SETREADONLY, readOnly, 0);
}

bool Edit::Command(WORD code) {
    if (code == EN_SETFOCUS) {
        if (onEnter) onEnter();
        return true;
    }
    if (code != EN_CHANGE) return false;
    if (onChange) onChange();
    return true;
}

bool Edit::ControlMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    switch (msg) {
        // The handler may change the character or set it to zero. Zero swallows the key, and the
        // edit never sees it. Without a handler the message takes the default path.
        case WM_CHAR: {
            if (!onKeyPress) return false;
            wchar_t ch = static_cast<wchar_t>(wp);
            onKeyPress(ch);
            result = ch ? DefSubclassProc(Handle(), msg, ch, lp) : 0;
            return true;
        }
        // The same scheme for virtual keys: a handler that sets key to zero hides the press or
        // release from the edit. The shift state comes from KeyShiftState.
        case WM_KEYDOWN:
        case WM_KEYUP: {
            auto& handler = msg == WM_KEYDOWN ? onKeyDown : onKeyUp;
            if (!handler) return false;
            WORD key = static_cast<WORD>(wp);
            handler(key, KeyShiftState());
            result = key ? DefSubclassProc(Handle(), msg, key, lp) : 0;
            return true;
        }
    }
    return false;
}

// Leading spaces and one sign are allowed, then digits only. Anything else, trailing spaces
// included, fails. For example, " -12" gives -12, while "", "-" and "12a" give nullopt.
// "3000000000" stops adding digits past INT32_MAX and clamps to INT32_MAX, and with a minus sign
// it clamps to INT32_MIN.
std::optional<int> ParseFieldNumber(const std::wstring& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
    if (i == text.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return std::nullopt;
        // Past int's range the digits no longer matter: the value saturates.
        if (v <= INT32_MAX) v = v * 10 + (text[i] - L'0');
    }
    if (negative) v = -v;
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool SpinEdit::Create(HWND parent, int x, int y, int w, int h, int minValue, int maxValue,
                      int value) {
    if (!Edit::Create(parent, L"", x, y, w, h)) return false;
    min_ = minValue;
    max_ = maxValue;
    // The up-down is a sibling in the same parent. UDM_SETBUDDY with UDS_ALIGNRIGHT moves it onto
    // the edit's right edge, and UDS_SETBUDDYINT makes it write its position into the edit as
    // text.
    updown_ = CreateWindowExW(
        0, UPDOWN_CLASSW, nullptr,
        WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS,
        0, 0, 0, 0, parent, nullptr, Application::Get().Instance(), nullptr);
    // The up-down's scroll messages reach this object, as a control's do.
    Bind(updown_, this);
    SendMessageW(updown_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(Handle()), 0);
    SendMessageW(updown_, UDM_SETRANGE32, static_cast<WPARAM>(minValue),
                 static_cast<LPARAM>(maxValue));
    // SetValue clamps the starting value to the range just stored and writes it to both windows.
    SetValue(value);
    return true;
}

// Control's destructor handles only hwnd_, so the up-down is destroyed here. IsWindow covers an
// up-down that went when its parent was destroyed.
SpinEdit::~SpinEdit() {
    if (updown_ && IsWindow(updown_)) {
        Bind(updown_, nullptr);
        DestroyWindow(updown_);
    }
}

// The typed text wins when it parses, clamped to the range. For example, with range 0..10, "25"
// gives 10, while "abc" falls back to the up-down's position.
int SpinEdit::Value() const {
    if (std::optional<int> v = ParseFieldNumber(Text())) return std::clamp(*v, min_, max_);
    return Position();
}

// The error flag is not read. The clamp also covers a position kept from before SetRange narrowed
// the range.
int SpinEdit::Position() const {
    if (!updown_) return min_;
    // The up-down takes its buddy's text when that is a number in range; otherwise it
    // keeps (and returns) the position it had.
    BOOL error = FALSE;
    int pos =
        static_cast<int>(SendMessageW(updown_, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)));
    return std::clamp(pos, min_, max_);
}

void SpinEdit::SetValue(int value) {
    value = std::clamp(value, min_, max_);
    if (updown_) SendMessageW(updown_, UDM_SETPOS32, 0, value);
    std::wstring text = std::to_wstring(value);
    // An unchanged text is not written again, so no EN_CHANGE reaches onChange. A new text puts
    // the caret after the last digit.
    if (Text() == text) return;
    SetText(text);
    if (Handle()) SendMessageW(Handle(), EM_SETSEL, text.size(), text.size());
}

// Each arrow step is followed by SB_ENDSCROLL. Swallowing that keeps onUpDownClick to one call per
// step.
bool SpinEdit::Scroll(WORD code) {
    if (code == SB_ENDSCROLL) return true;
    if (onUpDownClick) onUpDownClick();
    return true;
}

// The edit's current text is not clamped here. Value and Position clamp when they read.
void SpinEdit::SetRange(int minValue, int maxValue) {
    min_ = minValue;
    max_ = maxValue;
    if (updown_)
        SendMessageW(updown_, UDM_SETRANGE32, static_cast<WPARAM>(minValue),
                     static_cast<LPARAM>(maxValue));
}

bool Memo::Create(HWND parent, int x, int y, int w, int h, bool readOnly) {
    return Edit::Create(parent, L"", x, y, w, h,
                        ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | (readOnly ? ES_READONLY : 0));
}

void Memo::Clear() {
    lines_.clear();
    Refresh();
}

// Every change rewrites the whole text from lines_. Text typed into an editable memo is not copied
// back into lines_, and the next Add, Clear or SetLines replaces it.
void Memo::Add(const std::wstring& line) {
    lines_.push_back(line);
    Refresh();
}

void Memo::SetLines(std::vector<std::wstring> lines) {
    lines_ = std::move(lines);
    Refresh();
}

// Lines are joined with CR LF, the line break a multiline edit shows. There is no break after the
// last line.
void Memo::Refresh() {
    std::wstring text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i) text += L"\r\n";
        text += lines_[i];
    }
    SetText(text);
}

// ---- Lists ----

bool ListBox::Create(HWND parent, int x, int y, int w, int h) {
    // LBS_NOINTEGRALHEIGHT keeps the exact height given instead of rounding it to whole items.
    return CreateControl(parent, L"LISTBOX", L"",
                         LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_TABSTOP,
                         WS_EX_CLIENTEDGE, x, y, w, h);
}
void ListBox::Clear() {
    SendMessageW(Handle(), LB_RESETCONTENT, 0, 0);
}
void ListBox::Add(const std::wstring& item) {
    SendMessageW(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}
int ListBox::Count() const {
    return static_cast<int>(SendMessageW(Handle(), LB_GETCOUNT, 0, 0));
}
int ListBox::ItemIndex() const {
    return static_cast<int>(SendMessageW(Handle(), LB_GETCURSEL, 0, 0));
}
void ListBox::SetItemIndex(int index) {
    SendMessageW(Handle(), LB_SETCURSEL, index, 0);
}
// A bad index gives LB_ERR and an empty string, and no text is fetched.
std::wstring ListBox::Item(int index) const {
    LRESULT n = SendMessageW(Handle(), LB_GETTEXTLEN, index, 0);
    if (n == LB_ERR) return {};
    std::wstring s(static_cast<size_t>(n) + 1, L'\0');
    SendMessageW(Handle(), LB_GETTEXT, index, reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(n));
    return s;
}
// A known code whose callback is unset returns false, the same as an unknown code.
bool ListBox::Command(WORD code) {
    if (code == LBN_SELCHANGE && onClick)
        onClick();
    else if (code == LBN_DBLCLK && onDblClick)
        onDblClick();
    else
        return false;
    return true;
}

bool ComboBox::Create(HWND parent, int x, int y, int w, int h) {
    return CreateControl(parent, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, x,
                         y, w, h);
}
void ComboBox::Clear() {
    SendMessageW(Handle(), CB_RESETCONTENT, 0, 0);
}
void ComboBox::Add(const std::wstring& item) {
    SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}
int ComboBox::Count() const {
    return static_cast<int>(SendMessageW(Handle(), CB_GETCOUNT, 0, 0));
}
int ComboBox::ItemIndex() const {
    return static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0));
}
// CB_SETCURSEL sends no CBN_SELCHANGE, so onChange is called here, and only when the index really
// changes. Passing -1 clears the selection.
void ComboBox::SetItemIndex(int index) {
    if (ItemIndex() == index) return;
    SendMessageW(Handle(), CB_SETCURSEL, index, 0);
    if (onChange) onChange();
}
bool ComboBox::Command(WORD code) {
    if (code != CBN_SELCHANGE) return false;
    if (onChange) onChange();
    return true;
}

// ---- Track bar and scroll bar ----

bool TrackBar::Create(HWND parent, int x, int y, int w, int h, int minValue, int maxValue,
                      bool vertical) {
    if (!CreateControl(parent, TRACKBAR_CLASSW, L"", (vertical ? TBS_VERT : TBS_HORZ) | WS_TABSTOP,
                       0, x, y, w, h))
        return false;
    // last_ starts at the position after the range is set, so only later moves count as changes.
    SetRange(minValue, maxValue);
    last_ = Position();
    return true;
}
int TrackBar::Position() const {
    return static_cast<int>(SendMessageW(Handle(), TBM_GETPOS, 0, 0));
}
// The position is read back because the track bar keeps it inside its range. For example, with
// range 0..10 at 10, SetPosition(15) stays at 10 and fires no onChange.
void TrackBar::SetPosition(int position) {
    SendMessageW(Handle(), TBM_SETPOS, TRUE, position);
    int now = Position();
    if (now != last_) {
        last_ = now;
        if (onChange) onChange();
    }
}
void TrackBar::SetRange(int minValue, int maxValue) {
    SendMessageW(Handle(), TBM_SETRANGEMIN, FALSE, minValue);
    SendMessageW(Handle(), TBM_SETRANGEMAX, TRUE, maxValue);
}
// Any track notification is compared with the last reported position, so repeated notifications at
// one position fire onChange only once.
bool TrackBar::Scroll(WORD) {
    int now = Position();
    if (now != last_) {
        last_ = now;
        if (onChange) onChange();
    }
    return true;
}

bool ScrollBar::Create(HWND parent, bool vertical, int x, int y, int w, int h) {
    vertical_ = vertical;
    if (!CreateControl(parent, L"SCROLLBAR", L"", vertical ? SBS_VERT : SBS_HORZ, 0, x, y, w, h))
        return false;
    Sync();
    return true;
}
void ScrollBar::SetRange(int minValue, int maxValue) {
    min_ = minValue;
    // max_ is never below min_, so LastPosition and the clamps always have a valid range.
    max_ = std::max(minValue, maxValue);
    pos_ = std::clamp(pos_, min_, LastPosition());
    Sync();
}
void ScrollBar::SetPosition(int position) {
    pos_ = std::clamp(position, min_, LastPosition());
    Sync();
}
void ScrollBar::SetPage(int page) {
    page_ = std::max(0, page);
    pos_ = std::clamp(pos_, min_, LastPosition());
    Sync();
}
// With a page, this is the highest position that still shows a whole page. For example, min 0, max
// 99 and page 10 give 90. A page bigger than the range gives min_, and page 0 gives max_.
int ScrollBar::LastPosition() const {
    return page_ > 0 ? std::max(min_, max_ - page_ + 1) : max_;
}
void ScrollBar::Sync() {
    if (!Handle()) return;
    SCROLLINFO si = {};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
    si.nMin = min_;
    si.nMax = max_;
    si.nPage = static_cast<UINT>(page_);
    si.nPos = pos_;
    SetScrollInfo(Handle(), SB_CTL, &si, TRUE);
}
// Returns the raw target, which may lie outside the range; the caller clamps it. Codes not listed,
// such as SB_ENDSCROLL, give nullopt and keep the position.
std::optional<int> ScrollTarget(HWND bar, WORD code, int pos, int smallChange, int largeChange,
                                int first, int last) {
    switch (code) {
        case SB_LINEUP:
            return pos - smallChange;
        case SB_LINEDOWN:
            return pos + smallChange;
        case SB_PAGEUP:
            return pos - largeChange;
        case SB_PAGEDOWN:
            return pos + largeChange;
        case SB_TOP:
            return first;
        case SB_BOTTOM:
            return last;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            // The message carries only 16 bits; the track position has all 32.
            SCROLLINFO si = {};
            si.cbSize = sizeof(si);
            si.fMask = SIF_TRACKPOS;
            GetScrollInfo(bar, SB_CTL, &si);
            return si.nTrackPos;
        }
        default:
            return std::nullopt;
    }
}
// SB_BOTTOM asks for max_, which the clamp lowers to LastPosition when a page is set.
bool ScrollBar::Scroll(WORD code) {
    int pos =
        ScrollTarget(Handle(), code, pos_, smallChange, largeChange, min_, max_).value_or(pos_);
    pos = std::clamp(pos, min_, LastPosition());
    // onScroll gets the clamped target while pos_ still holds the old position.
    if (onScroll) onScroll(code, pos);
    SetPosition(pos);
    return true;
}

// ---- Tabs and pages ----

bool TabControl::Create(HWND parent, int x, int y, int w, int h) {
    return CreateControl(parent, WC_TABCONTROLW, L"", WS_CLIPSIBLINGS | WS_TABSTOP, 0, x, y, w, h);
}
void TabControl::AddTab(const std::wstring& caption) {
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    // The tab message wants a non-const text pointer, so the caption is copied into writable
    // storage. Inserting at TabCount appends the tab.
    std::wstring text = caption;
    item.pszText = text.data();
    SendMessageW(Handle(), TCM_INSERTITEMW, TabCount(), reinterpret_cast<LPARAM>(&item));
}
void TabControl::SetTabCaption(int index, const std::wstring& caption) {
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    std::wstring text = caption;
    item.pszText = text.data();
    SendMessageW(Handle(), TCM_SETITEMW, index, reinterpret_cast<LPARAM>(&item));
    // A shorter caption leaves the end of the old one behind unless the row repaints.
    InvalidateRect(Handle(), nullptr, TRUE);
}
std::wstring TabControl::TabCaption(int index) const {
    wchar_t buf[256] = {};
    TCITEMW item = {};
    item.mask = TCIF_TEXT;
    item.pszText = buf;
    // 255 characters leave the last of the 256 for the terminator. The text is read through
    // pszText, because the control may point it at its own copy.
    item.cchTextMax = 255;
    SendMessageW(Handle(), TCM_GETITEMW, index, reinterpret_cast<LPARAM>(&item));
    return item.pszText ? std::wstring(item.pszText) : std::wstring();
}
int TabControl::TabIndex() const {
    return static_cast<int>(SendMessageW(Handle(), TCM_GETCURSEL, 0, 0));
}
void TabControl::SetTabIndex(int index) {
    SendMessageW(Handle(), TCM_SETCURSEL, index, 0);
}
int TabControl::TabCount() const {
    return static_cast<int>(SendMessageW(Handle(), TCM_GETITEMCOUNT, 0, 0));
}
// The window rectangle is turned from screen coordinates into the parent's client coordinates,
// then shrunk to the tab control's display area. Pages, which are siblings of the tab control, are
// placed there.
RECT TabControl::DisplayRect() const {
    RECT r;
    GetWindowRect(Handle(), &r);
    MapWindowPoints(HWND_DESKTOP, GetParent(Handle()), reinterpret_cast<POINT*>(&r), 2);
    SendMessageW(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return r;
}
bool TabControl::Notify(NMHDR* hdr, LRESULT& result) {
    if (hdr->code != TCN_SELCHANGE) return false;
    if (onChange) onChange();
    result = 0;
    return true;
}

bool TabSheet::Create(HWND parent, const RECT& r) {
    // WS_EX_CONTROLPARENT lets dialog navigation move into the controls on the page. The page
    // starts hidden until ShowChosen shows it.
    RegisterWindowClass(L"TTabSheet", GetSysColorBrush(COLOR_BTNFACE));
    return CreateHandle(WS_EX_CONTROLPARENT, L"TTabSheet", L"",
                        WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, r.left, r.top,
                        r.right - r.left, r.bottom - r.top, parent, nullptr) != nullptr;
}

bool PageControl::Create(HWND parent, int x, int y, int w, int h) {
    return TabControl::Create(parent, x, y, w, h);
}
TabSheet& PageControl::AddPage(const std::wstring& caption) {
    // The page goes into the tab control's parent and is raised to the top of the z-order, so it
    // lies over the tab control's display area.
    AddTab(caption);
    auto page = std::make_unique<TabSheet>();
    page->Create(GetParent(Handle()), DisplayRect());
    SetWindowPos(page->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    pages_.push_back(std::move(page));
    // The first page added selects tab 0, so one page is always shown once any exist. The returned
    // reference stays valid because pages_ holds unique pointers.
    if (TabIndex() < 0) SetTabIndex(0);
    ShowChosen();
    return *pages_.back();
}
// TCM_SETCURSEL sends no TCN_SELCHANGE, so the page is switched here, and onChange is not called
// for a change made by code.
void PageControl::SetActivePage(int index) {
    SetTabIndex(index);
    ShowChosen();
}
void PageControl::ShowChosen() {
    int chosen = TabIndex();
    for (size_t i = 0; i < pages_.size(); ++i)
        ShowWindow(pages_[i]->Handle(), static_cast<int>(i) == chosen ? SW_SHOW : SW_HIDE);
}
// A change made by the user shows the new page before onChange, so the handler finds it already
// visible.
bool PageControl::Notify(NMHDR* hdr, LRESULT& result) {
    if (hdr->code != TCN_SELCHANGE) return false;
    ShowChosen();
    if (onChange) onChange();
    result = 0;
    return true;
}

// ---- Status bar, paint box, timer ----

bool StatusBar::Create(HWND parent) {
    // The status bar places and sizes itself at the parent's bottom, so it is created with zero
    // bounds. SB_SIMPLE gives it one pane.
    if (!CreateControl(parent, STATUSCLASSNAMEW, L"", 0, 0, 0, 0, 0, 0)) return false;
    SendMessageW(Handle(), SB_SIMPLE, TRUE, 0);
    return true;
}
void StatusBar::SetSimpleText(const std::wstring& text) {
    text_ = text;
    SendMessageW(Handle(), SB_SETTEXTW, SB_SIMPLEID, reinterpret_cast<LPARAM>(text_.c_str()));
}

bool PaintBox::Create(HWND parent, int x, int y, int w, int h) {
    RegisterWindowClass(L"TPaintBox", GetSysColorBrush(COLOR_BTNFACE));
    return CreateHandle(0, L"TPaintBox", L"", WS_CHILD | WS_VISIBLE, x, y, w, h, parent, nullptr) !=
           nullptr;
}
// Each mouse and paint event goes only to its callback, and does nothing when the callback is
// unset.
void PaintBox::MouseDown(MouseButton b, unsigned s, int x, int y) {
    if (onMouseDown) onMouseDown(b, s, x, y);
}
void PaintBox::MouseMove(unsigned s, int x, int y) {
    if (onMouseMove) onMouseMove(s, x, y);
}
void PaintBox::MouseUp(MouseButton b, unsigned s, int x, int y) {
    if (onMouseUp) onMouseUp(b, s, x, y);
}
void PaintBox::DblClick() {
    if (onDblClick) onDblClick();
}
void PaintBox::Paint(HDC dc, const RECT&) {
    if (onPaint) onPaint(dc);
}

}  // namespace brisolan::ui
