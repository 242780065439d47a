// The standard controls the forms use, each a thin owner of one child window.
// Notifications reach the control object through its parent (a Window); a value
// set by the program fires the change event too, as the framework's controls do.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/window.h"

namespace brisolan::ui {

class Control : public ChildControl {
public:
    Control() = default;
    ~Control() override;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    HWND Handle() const { return hwnd_; }
    static Control* FromHandle(HWND hwnd);

    void SetBounds(int left, int top, int width, int height);
    void SetVisible(bool visible);
    bool Visible() const;
    void SetEnabled(bool enabled);
    bool Enabled() const;
    void SetText(const std::wstring& text);
    std::wstring Text() const;
    void SetFocus();

protected:
    bool CreateControl(HWND parent, const wchar_t* className, const std::wstring& text, DWORD style,
                       DWORD exStyle, int x, int y, int width, int height);
    // Subclasses the control's own window procedure (keys of edits, for example).
    void Subclass();
    virtual bool ControlMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) { return false; }

private:
    static LRESULT CALLBACK SubclassProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    HWND hwnd_ = nullptr;
};

class Label : public Control {
public:
    bool Create(HWND parent, const std::wstring& text, int x, int y, int w, int h);
};

class Button : public Control {
public:
    bool Create(HWND parent, const std::wstring& text, int x, int y, int w, int h);
    std::function<void()> onClick;
    int modalResult = 0;  // when set, a click also sets the modal result of its form
    bool Command(WORD code) override;
    int ModalResult() const override { return modalResult; }
};

class CheckBox : public Control {
public:
    bool Create(HWND parent, const std::wstring& text, int x, int y, int w, int h);
    bool Checked() const;
    void SetChecked(bool checked);  // fires OnClick when the state changes
    std::function<void()> onClick;
    bool Command(WORD code) override;
};

class RadioButton : public Control {
public:
    // The first button of a group starts the group.
    bool Create(HWND parent, const std::wstring& text, int x, int y, int w, int h,
                bool firstOfGroup);
    bool Checked() const;
    void SetChecked(bool checked);
    std::function<void()> onClick;
    bool Command(WORD code) override;
};

class GroupBox : public Control {
public:
    bool Create(HWND parent, const std::wstring& text, int x, int y, int w, int h);
};

// A group box with a column of radio buttons; ItemIndex is -1 when none is chosen.
class RadioGroup : public GroupBox {
public:
    bool Create(HWND parent, const std::wstring& text, int x, int y, int w, int h,
                const std::vector<std::wstring>& items);
    int ItemIndex() const;
    void SetItemIndex(int index);
    void SetItemText(int index, const std::wstring& text);
    void SetEnabled(bool enabled);
    std::function<void()> onClick;

private:
    std::vector<std::unique_ptr<RadioButton>> buttons_;
};

class Edit : public Control {
public:
    bool Create(HWND parent, const std::wstring& text, int x, int y, int w, int h,
                DWORD extraStyle = 0);
    std::function<void()> onChange;
    std::function<void()> onEnter;  // the edit gets the keyboard focus
    // Key filters: setting the key to 0 swallows it.
    std::function<void(wchar_t& key)> onKeyPress;
    std::function<void(WORD& key, unsigned shift)> onKeyDown;
    std::function<void(WORD& key, unsigned shift)> onKeyUp;
    void SetReadOnly(bool readOnly);
    bool Command(WORD code) override;

protected:
    bool ControlMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
};

// A key filter that lets only the digits 0 to 9 and Backspace through.
void DigitsOnly(wchar_t& key);

// The number a field's text holds: optional blanks, an optional sign and decimal
// digits, nothing else. A number too large for int saturates (the caller clamps it
// to its range); an empty text or any other character gives nothing.
std::optional<int> ParseFieldNumber(const std::wstring& text);

// An edit with an up-down control beside it.
class SpinEdit : public Edit {
public:
    bool Create(HWND parent, int x, int y, int w, int h, int minValue, int maxValue, int value);
    ~SpinEdit() override;
    // The number in the edit, kept in the range; when the text is no number (a paste,
    // say), the up-down's position, which holds the last value it accepted.
    int Value() const;
    // The up-down's position, kept in the range.
    int Position() const;
    // Sets the up-down and the text (clamped). A text that already reads so is left
    // alone, so the caret stays where the user is typing; a changed one puts the
    // caret at its end.
    void SetValue(int value);
    void SetRange(int minValue, int maxValue);
    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    HWND UpDownHandle() const { return updown_; }
    // An arrow of the up-down was clicked (the text already shows the new value).
    std::function<void()> onUpDownClick;
    bool Scroll(WORD code) override;

private:
    HWND updown_ = nullptr;
    int min_ = 0;
    int max_ = 100;
};

// A multi-line edit that keeps its text as lines.
class Memo : public Edit {
public:
    bool Create(HWND parent, int x, int y, int w, int h, bool readOnly);
    void Clear();
    // Each call sets the control's whole text, which the edit control lays out again:
    // to fill it with many lines, give them to SetLines at once.
    void Add(const std::wstring& line);
    void SetLines(std::vector<std::wstring> lines);
    const std::vector<std::wstring>& Lines() const { return lines_; }
    int LineCount() const { return static_cast<int>(lines_.size()); }

private:
    void Refresh();
    std::vector<std::wstring> lines_;
};

class ListBox : public Control {
public:
    bool Create(HWND parent, int x, int y, int w, int h);
    void Clear();
    void Add(const std::wstring& item);
    int Count() const;
    int ItemIndex() const;
    void SetItemIndex(int index);
    std::wstring Item(int index) const;
    std::function<void()> onClick;
    std::function<void()> onDblClick;
    bool Command(WORD code) override;
};

// A drop-down list.
class ComboBox : public Control {
public:
    bool Create(HWND parent, int x, int y, int w, int h);
    void Clear();
    void Add(const std::wstring& item);
    int Count() const;
    int ItemIndex() const;
    void SetItemIndex(int index);  // fires OnChange when it changes
    std::function<void()> onChange;
    bool Command(WORD code) override;
};

class TrackBar : public Control {
public:
    bool Create(HWND parent, int x, int y, int w, int h, int minValue, int maxValue,
                bool vertical = false);
    int Position() const;
    void SetPosition(int position);  // fires OnChange when it changes
    void SetRange(int minValue, int maxValue);
    std::function<void()> onChange;
    bool Scroll(WORD code) override;

private:
    int last_ = 0;
};

// A scroll-bar control that moves its own thumb: OnScroll sees the scroll code and
// the new position (clamped to the range) and may change it before it is applied.
// The position a scroll code asks for, from pos (not clamped): line and page steps, the
// ends first and last, or the 32-bit track position of the bar control for thumb codes;
// nothing for codes that move nothing (the end of a scroll).
std::optional<int> ScrollTarget(HWND bar, WORD code, int pos, int smallChange, int largeChange,
                                int first, int last);

class ScrollBar : public Control {
public:
    bool Create(HWND parent, bool vertical, int x, int y, int w, int h);
    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return pos_; }
    void SetRange(int minValue, int maxValue);
    void SetPosition(int position);  // clamped; no event
    // The visible part of the range (0: none); with a page the position goes up to
    // Max - page + 1, as the thumb does.
    void SetPage(int page);
    int Page() const { return page_; }
    int smallChange = 1;
    int largeChange = 1;
    std::function<void(int code, int& position)> onScroll;
    bool Scroll(WORD code) override;

private:
    void Sync();
    int LastPosition() const;
    bool vertical_ = false;
    int min_ = 0;
    int max_ = 100;
    int pos_ = 0;
    int page_ = 0;
};

// Tabs without pages; TabIndex is the chosen tab.
class TabControl : public Control {
public:
    bool Create(HWND parent, int x, int y, int w, int h);
    void AddTab(const std::wstring& caption);
    void SetTabCaption(int index, const std::wstring& caption);
    std::wstring TabCaption(int index) const;
    int TabIndex() const;
    void SetTabIndex(int index);
    int TabCount() const;
    RECT DisplayRect() const;  // the area below the tabs, in the parent's coordinates
    std::function<void()> onChange;
    bool Notify(NMHDR* hdr, LRESULT& result) override;
};

// A page of a page control: a plain window that holds controls.
class TabSheet : public Window {
public:
    bool Create(HWND parent, const RECT& r);
};

// Tabs with one page each; the chosen tab's page is shown.
class PageControl : public TabControl {
public:
    bool Create(HWND parent, int x, int y, int w, int h);
    TabSheet& AddPage(const std::wstring& caption);
    TabSheet& Page(int index) { return *pages_[static_cast<size_t>(index)]; }
    void SetActivePage(int index);
    bool Notify(NMHDR* hdr, LRESULT& result) override;

private:
    void ShowChosen();
    std::vector<std::unique_ptr<TabSheet>> pages_;
};

// A status bar with one simple panel; the owner form keeps it at its bottom.
class StatusBar : public Control {
public:
    bool Create(HWND parent);
    void SetSimpleText(const std::wstring& text);
    std::wstring SimpleText() const { return text_; }

private:
    std::wstring text_;
};

// A window the program paints itself, with the mouse events of forms.
class PaintBox : public Window {
public:
    bool Create(HWND parent, int x, int y, int w, int h);
    std::function<void(HDC dc)> onPaint;
    std::function<void(MouseButton, unsigned shift, int x, int y)> onMouseDown;
    std::function<void(unsigned shift, int x, int y)> onMouseMove;
    std::function<void(MouseButton, unsigned shift, int x, int y)> onMouseUp;
    std::function<void()> onDblClick;

protected:
    void MouseDown(MouseButton b, unsigned s, int x, int y) override;
    void MouseMove(unsigned s, int x, int y) override;
    void MouseUp(MouseButton b, unsigned s, int x, int y) override;
    void DblClick() override;
    bool HasPaint() const override { return true; }
    void Paint(HDC dc, const RECT& area) override;
};

}  // namespace brisolan::ui
