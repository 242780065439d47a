// The user-interface layer where it differs from plain Win32: capture loss counts as
// a release, a double click is the double-click event and then a press, system keys
// reach the key handlers, a menu shortcut runs its menu's opening handler first,
// modal forms keep the timers and the idle handler running, controls move and
// report themselves, tool windows keep their place.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_test_support.h"
#include "ui/app.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/registry.h"

namespace brisolan::test {
namespace {

using ui::MouseButton;

class EventForm : public ui::Form {
public:
    bool Make(ui::FormStyle style = ui::FormStyle::Normal) {
        ui::FormOptions o;
        o.className = L"TEventForm";
        o.caption = L"events";
        o.style = style;
        o.left = 100;
        o.top = 100;
        o.width = 300;
        o.height = 200;
        if (!Create(o)) return false;
        Show();
        return true;
    }
    std::vector<std::string> events;

protected:
    void FormMouseDown(MouseButton b, unsigned shift, int x, int y) override {
        events.push_back(std::string(b == MouseButton::Left ? "left" : "right") +
                         (shift & ui::ssDouble ? " down double" : " down"));
    }
    void FormMouseUp(MouseButton b, unsigned, int x, int y) override {
        events.push_back(std::string(b == MouseButton::Left ? "left" : "right") + " up " +
                         std::to_string(x) + "," + std::to_string(y));
    }
    void FormDblClick() override { events.push_back("dblclick"); }
    void FormKeyDown(WORD& key, unsigned shift) override {
        events.push_back("key " + std::to_string(key) + (shift & ui::ssAlt ? " alt" : ""));
    }
    void FormKeyUp(WORD& key, unsigned) override { events.push_back("up " + std::to_string(key)); }
};

LPARAM At(int x, int y) {
    return MAKELPARAM(x, y);
}

// With the main form of the application the tests of the program use.
class UiLayerTest : public testing::Test {
protected:
    void TearDown() override {
        form_.Destroy();
        ui::Application::Get().ProcessMessages();
    }
    EventForm form_;
};

TEST_F(UiLayerTest, LosingTheCaptureReleasesTheButtonsThatWereDown) {
    ASSERT_TRUE(form_.Make());
    HWND h = form_.Handle();
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 20));
    EXPECT_EQ(GetCapture(), h);
    SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, At(30, 40));
    SendMessageW(h, WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, At(31, 41));

    // Another window takes the mouse (a dialog, a menu, a drag elsewhere).
    EventForm other;
    ASSERT_TRUE(other.Make());
    SetCapture(other.Handle());
    EXPECT_EQ(form_.events, (std::vector<std::string>{"left down", "right down", "left up 31,41",
                                                      "right up 31,41"}));
    ReleaseCapture();
    other.Destroy();

    // A normal release gives one release and frees the mouse.
    form_.events.clear();
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
    SendMessageW(h, WM_LBUTTONUP, 0, At(6, 7));
    EXPECT_EQ(form_.events, (std::vector<std::string>{"left down", "left up 6,7"}));
    EXPECT_NE(GetCapture(), h);
}

TEST_F(UiLayerTest, DoubleClickIsTheDoubleClickEventThenAPress) {
    ASSERT_TRUE(form_.Make());
    HWND h = form_.Handle();
    SendMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
    SendMessageW(h, WM_LBUTTONUP, 0, At(10, 10));
    SendMessageW(h, WM_LBUTTONDBLCLK, MK_LBUTTON, At(10, 10));
    EXPECT_EQ(GetCapture(), h);
    SendMessageW(h, WM_LBUTTONUP, 0, At(10, 10));
    EXPECT_EQ(form_.events, (std::vector<std::string>{"left down", "left up 10,10", "dblclick",
                                                      "left down double", "left up 10,10"}));
}

TEST_F(UiLayerTest, SystemKeysReachTheKeyHandler) {
    ASSERT_TRUE(form_.Make());
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_MENU] = 0x80;
    SetKeyboardState(keys);
    SendMessageW(form_.Handle(), WM_SYSKEYDOWN, VK_F5, 0x20000000);
    keys[VK_MENU] = 0;
    SetKeyboardState(keys);
    SendMessageW(form_.Handle(), WM_KEYDOWN, 'A', 0);
    EXPECT_EQ(form_.events, (std::vector<std::string>{"key 116 alt", "key 65"}));
}

// Under Wine the X server keeps the press of Ctrl+Alt with the keypad's plus or minus or
// an F key; their release alone reaches the loop, which then delivers the press first.
TEST_F(UiLayerTest, APressTheServerKeptComesBeforeItsRelease) {
    ASSERT_TRUE(form_.Make());
    struct Case {
        WORD key;
        bool ctrlAlt;  // else Ctrl alone
        bool pressSeen;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {VK_ADD, true, false, {"key 107 alt", "up 107"}},
        {VK_SUBTRACT, true, false, {"key 109 alt", "up 109"}},
        {VK_F5, true, false, {"key 116 alt", "up 116"}},
        {VK_ADD, true, true, {"key 107 alt", "up 107"}},  // pressed here: once
        {VK_ADD, false, false, {"up 107"}},               // not a combination the server keeps
        {'A', true, false, {"up 65"}},
    };
    BYTE keys[256] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << (c.ctrlAlt ? " ctrl+alt" : " ctrl"));
        GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        keys[VK_MENU] = c.ctrlAlt ? 0x80 : 0;
        SetKeyboardState(keys);
        form_.events.clear();
        if (c.pressSeen) PostMessageW(form_.Handle(), WM_KEYDOWN, c.key, 0x00000001);
        PostMessageW(form_.Handle(), WM_KEYUP, c.key, 0xC0000001);
        ui::Application::Get().ProcessMessages();
        EXPECT_EQ(form_.events, c.events);
    }
    keys[VK_CONTROL] = keys[VK_MENU] = 0;
    SetKeyboardState(keys);
}

// The prefix the program runs in (scripts/setup) shows Japanese in title bars, menus
// and controls: their fonts draw kana and kanji, not the empty box of a character no
// font has.
TEST(PrefixFonts, TheInterfaceFontsDrawJapanese) {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof(metrics);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0));
    struct Font {
        const char* name;
        LOGFONTW face;
    };
    const Font fonts[] = {{"caption", metrics.lfCaptionFont},
                          {"small caption", metrics.lfSmCaptionFont},
                          {"menu", metrics.lfMenuFont},
                          {"message", metrics.lfMessageFont},
                          {"dialog", LOGFONTW{-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0,
                                              0, 0, 0, L"MS Shell Dlg"}}};
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 40);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    // The pixels of a text in a font, row by row.
    auto draw = [dc](HFONT font, const wchar_t* text) {
        HGDIOBJ old = SelectObject(dc, font);
        RECT all = {0, 0, 200, 40};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
        TextOutW(dc, 2, 2, text, static_cast<int>(wcslen(text)));
        SelectObject(dc, old);
        std::vector<COLORREF> pixels;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 200; ++x) pixels.push_back(GetPixel(dc, x, y));
        return pixels;
    };
    for (const Font& f : fonts) {
        SCOPED_TRACE(f.name);
        HFONT font = CreateFontIndirectW(&f.face);
        ASSERT_NE(font, nullptr);
        // The box of a character no font has, as many times as the title has characters.
        EXPECT_NE(draw(font, L"警告情報"), draw(font, L"\uE000\uE000\uE000\uE000"));
        EXPECT_NE(draw(font, L"エラー"), draw(font, L"\uE000\uE000\uE000"));
        DeleteObject(font);
    }
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

// A menu bar whose File menu's opening handler decides whether Save is enabled.
class MenuTest : public UiLayerTest {
protected:
    enum { idFile = 1, idSave = 2, idOther = 3 };
    void SetUp() override {
        ASSERT_TRUE(form_.Make());
        menu_.AddMenu(idFile, L"File", [this] {
            log_.push_back("open");
            menu_.SetEnabled(idSave, saveAllowed_);
        });
        menu_.AddItem(idFile, idSave, L"Save", [this] { log_.push_back("save"); },
                      {'S', ui::ssCtrl});
        menu_.AddItem(idFile, idOther, L"Other", {});
        form_.SetMenuBar(&menu_);
    }
    void TypeCtrl(WORD key) {
        BYTE keys[256] = {};
        GetKeyboardState(keys);
        keys[VK_CONTROL] = 0x80;
        SetKeyboardState(keys);
        PostMessageW(form_.Handle(), WM_KEYDOWN, key, 0);
        ui::Application::Get().ProcessMessages();
        keys[VK_CONTROL] = 0;
        SetKeyboardState(keys);
    }
    ui::MenuBar menu_;
    std::vector<std::string> log_;
    bool saveAllowed_ = true;
};

TEST_F(MenuTest, ShortcutRunsTheOpeningHandlerFirstAndOnlyAnEnabledCommand) {
    menu_.SetEnabled(idSave, false);  // stale state: the opening handler decides
    TypeCtrl('S');
    EXPECT_EQ(log_, (std::vector<std::string>{"open", "save"}));

    log_.clear();
    saveAllowed_ = false;
    menu_.SetEnabled(idSave, true);
    TypeCtrl('S');
    EXPECT_EQ(log_, (std::vector<std::string>{"open"}));
    // The shortcut was the menu's: the key handler never saw it.
    EXPECT_TRUE(form_.events.empty());

    // A key that is no shortcut goes to the key handler.
    TypeCtrl('K');
    EXPECT_EQ(form_.events, (std::vector<std::string>{"key 75"}));
}

TEST_F(MenuTest, OpeningTheMenuRunsItsHandlerAndCommandsRunByIdWhenEnabled) {
    saveAllowed_ = false;
    SendMessageW(form_.Handle(), WM_INITMENUPOPUP,
                 reinterpret_cast<WPARAM>(menu_.PopupHandle(idFile)), 0);
    EXPECT_EQ(log_, (std::vector<std::string>{"open"}));
    EXPECT_EQ(GetMenuState(menu_.PopupHandle(idFile), idSave, MF_BYCOMMAND) & MF_GRAYED,
              static_cast<UINT>(MF_GRAYED));
    SendMessageW(form_.Handle(), WM_COMMAND, MAKEWPARAM(idSave, 0), 0);
    EXPECT_EQ(log_.size(), 1u);
    // An item without a command starts disabled.
    EXPECT_FALSE(menu_.Enabled(idOther));
    // The shortcut text is shown beside the caption.
    wchar_t text[64] = {};
    GetMenuStringW(menu_.PopupHandle(idFile), idSave, text, 64, MF_BYCOMMAND);
    EXPECT_STREQ(text, L"Save\tCtrl+S");
}

// A dialog made once and shown modally twice; a timer ends each showing.
class ModalForm : public ui::Form {
public:
    bool Make() {
        ui::FormOptions o;
        o.className = L"TModalForm";
        o.style = ui::FormStyle::Dialog;
        o.clientWidth = 200;
        o.clientHeight = 100;
        return Create(o);
    }
};

TEST_F(UiLayerTest, ModalFormKeepsTimersAndIdleRunningAndIsShownAgain) {
    ASSERT_TRUE(form_.Make());
    ModalForm dialog;
    ASSERT_TRUE(dialog.Make());
    ui::Application& app = ui::Application::Get();
    int ticks = 0, idles = 0;
    bool postedRan = false, ownerDisabled = false;
    app.onIdle = [&](bool& done) { ++idles; };
    ui::Timer timer;
    timer.SetInterval(20);
    timer.onTimer = [&] {
        if (++ticks == 1) {
            ownerDisabled = !IsWindowEnabled(form_.Handle());
            app.PostOutsideModal([&] { postedRan = true; });
        }
        if (ticks % 3 == 0) dialog.SetModalResult(IDOK);
    };
    timer.SetEnabled(true);

    EXPECT_EQ(dialog.ShowModal(), IDOK);
    EXPECT_EQ(ticks, 3);
    EXPECT_GT(idles, 0);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_TRUE(IsWindowEnabled(form_.Handle()));
    EXPECT_FALSE(dialog.Visible());
    // A call meant for outside any modal state waited for the dialog to close.
    EXPECT_FALSE(postedRan);
    PumpUntil([&] { return postedRan; });
    EXPECT_TRUE(postedRan);

    EXPECT_EQ(dialog.ShowModal(), IDOK);
    EXPECT_EQ(ticks, 6);
    // Closing a modal form ends the loop with IDCANCEL and keeps it for next time.
    timer.onTimer = [&] { PostMessageW(dialog.Handle(), WM_CLOSE, 0, 0); };
    EXPECT_EQ(dialog.ShowModal(), IDCANCEL);
    EXPECT_NE(dialog.Handle(), nullptr);
    timer.SetEnabled(false);
    app.onIdle = nullptr;
    dialog.Destroy();
}

// Tab and Shift+Tab in a modal form move the focus among its tab-stop controls, in
// creation order and around the ends, skipping a label; the edit tabbed into has its
// text selected and gets no tab character.
TEST_F(UiLayerTest, TabMovesAmongTheControlsOfAModalForm) {
    ModalForm dialog;
    ASSERT_TRUE(dialog.Make());
    ui::Edit edit;
    ui::Label label;
    ui::CheckBox check;
    ui::Button button;
    ASSERT_TRUE(edit.Create(dialog.Handle(), L"abc", 10, 10, 80, 22));
    ASSERT_TRUE(label.Create(dialog.Handle(), L"label", 100, 10, 80, 22));
    ASSERT_TRUE(check.Create(dialog.Handle(), L"check", 10, 40, 80, 22));
    ASSERT_TRUE(button.Create(dialog.Handle(), L"OK", 100, 40, 80, 22));

    struct Step {
        bool shift;
        HWND expected;
    };
    const std::vector<Step> steps = {
        {false, check.Handle()}, {false, button.Handle()}, {false, edit.Handle()},
        {true, button.Handle()}, {true, check.Handle()},   {true, edit.Handle()},
    };
    std::vector<HWND> reached;
    size_t step = 0;
    BYTE keys[256] = {};
    ui::Timer timer;
    timer.SetInterval(20);
    timer.onTimer = [&] {
        if (step == 0) {
            edit.SetFocus();
            SendMessageW(edit.Handle(), EM_SETSEL, 0, 0);
        } else {
            reached.push_back(GetFocus());
        }
        if (step == steps.size()) {
            dialog.SetModalResult(IDOK);
            return;
        }
        GetKeyboardState(keys);
        keys[VK_SHIFT] = steps[step].shift ? 0x80 : 0;
        SetKeyboardState(keys);
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 0x000F0001);
        PostMessageW(GetFocus(), WM_KEYUP, VK_TAB, 0xC00F0001);
        ++step;
    };
    timer.SetEnabled(true);
    EXPECT_EQ(dialog.ShowModal(), IDOK);
    timer.SetEnabled(false);
    GetKeyboardState(keys);
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);

    std::vector<HWND> expected;
    for (const Step& s : steps) expected.push_back(s.expected);
    EXPECT_EQ(reached, expected);
    wchar_t text[16] = {};
    GetWindowTextW(edit.Handle(), text, 16);
    EXPECT_STREQ(text, L"abc");
    DWORD start = 1, end = 0;
    SendMessageW(edit.Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 3u);
    dialog.Destroy();
}

TEST_F(UiLayerTest, WaitCursorShowsOverEveryWindowWhileItLasts) {
    ASSERT_TRUE(form_.Make());
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    {
        ui::WaitCursor busy;
        SendMessageW(form_.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form_.Handle()),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        EXPECT_EQ(GetCursor(), wait);
    }
    SendMessageW(form_.Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(form_.Handle()),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_NE(GetCursor(), wait);
}

TEST_F(UiLayerTest, ScrollBarMovesItselfWithinItsRange) {
    ASSERT_TRUE(form_.Make());
    ui::ScrollBar bar;
    ASSERT_TRUE(bar.Create(form_.Handle(), false, 0, 0, 200, 16));
    bar.SetRange(0, 100);
    bar.smallChange = 5;
    bar.largeChange = 60;
    std::vector<std::pair<int, int>> seen;
    bar.onScroll = [&](int code, int& pos) { seen.push_back({code, pos}); };
    auto scroll = [&](int code) {
        SendMessageW(form_.Handle(), WM_HSCROLL, MAKEWPARAM(code, 0),
                     reinterpret_cast<LPARAM>(bar.Handle()));
    };
    scroll(SB_LINEDOWN);
    scroll(SB_PAGEDOWN);
    scroll(SB_PAGEDOWN);
    scroll(SB_LINEUP);
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{
                        {SB_LINEDOWN, 5}, {SB_PAGEDOWN, 65}, {SB_PAGEDOWN, 100}, {SB_LINEUP, 95}}));
    EXPECT_EQ(bar.Position(), 95);
    EXPECT_EQ(GetScrollPos(bar.Handle(), SB_CTL), 95);
    // The handler may change the position before it is applied.
    bar.onScroll = [](int, int& pos) { pos = 42; };
    scroll(SB_TOP);
    EXPECT_EQ(bar.Position(), 42);
}

TEST_F(UiLayerTest, ValuesSetByTheProgramFireTheChangeEvents) {
    ASSERT_TRUE(form_.Make());
    ui::TrackBar track;
    ASSERT_TRUE(track.Create(form_.Handle(), 0, 0, 150, 30, 1, 100));
    int changes = 0;
    track.onChange = [&] { ++changes; };
    track.SetPosition(80);
    track.SetPosition(80);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(track.Position(), 80);

    ui::Edit edit;
    ASSERT_TRUE(edit.Create(form_.Handle(), L"", 0, 40, 100, 20));
    edit.onKeyPress = ui::DigitsOnly;
    for (wchar_t c : std::wstring(L"1a2.3")) SendMessageW(edit.Handle(), WM_CHAR, c, 0);
    EXPECT_EQ(edit.Text(), L"123");
}

class PlacedTool : public ui::Form {
public:
    bool Make() {
        ui::FormOptions o;
        o.className = L"TPlacedTool";
        o.style = ui::FormStyle::ToolWindow;
        o.width = 120;
        o.height = 90;
        o.placeX = L"TestToolX";
        o.placeY = L"TestToolY";
        return Create(o);
    }
    void SetDefaultPosition() override { SetBounds(7, 9, 120, 90); }
};

TEST_F(UiLayerTest, ToolWindowTakesItsDefaultThenItsSavedPlaceAndWritesItBack) {
    ClearScratchRegistry();
    ui::Application::Get().settingsPath = L"Software\\Stellwane\\Brisolan";
    ASSERT_TRUE(form_.Make());
    {
        PlacedTool tool;
        ASSERT_TRUE(tool.Make());
        EXPECT_TRUE(GetWindowLongW(tool.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_EQ(tool.Bounds().left, 7);
        EXPECT_EQ(tool.Bounds().top, 9);
        tool.SetBounds(210, 220, 120, 90);
        tool.Destroy();
    }
    ui::RegKey key;
    ASSERT_TRUE(key.Open(L"Software\\Stellwane\\Brisolan", false));
    int32_t x = 0, y = 0;
    EXPECT_TRUE(key.ReadInt(L"TestToolX", x));
    EXPECT_TRUE(key.ReadInt(L"TestToolY", y));
    EXPECT_EQ(x, 210);
    EXPECT_EQ(y, 220);
    PlacedTool again;
    ASSERT_TRUE(again.Make());
    EXPECT_EQ(again.Bounds().left, 210);
    EXPECT_EQ(again.Bounds().top, 220);
    again.Destroy();
}

}  // namespace
}  // namespace brisolan::test
