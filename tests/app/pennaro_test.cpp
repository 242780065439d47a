// The painting program's start, main window, settings and texts, in-process: the
// hand-over receiver, the settings round trip, the language chosen at the first
// activation, the app model and the captions its language sets, the autosave notice
// and the shut-down order.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app_test_support.h"
#include "commands/commands.h"
#include "commands/main_menu.h"
#include "drawing/drawing_window.h"
#include "model/app_model.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "program/main_window.h"
#include "program/program.h"
#include "ui/app.h"
#include "ui/registry.h"
#include "ui/single_instance.h"
#include "ui/text.h"
#include "windows/shortcut_help_window.h"

namespace brisolan::test {
namespace {

class PennaroTest : public testing::Test {
protected:
    // SetUp clears the scratch registry before each test, so stored settings, language and window
    // place from an earlier test cannot change this one's start; several tests also clear it again
    // between their own cases.
    void SetUp() override { ClearScratchRegistry(); }
    // Settings opens kSettingsPath for writing and returns the key by value. Tests that seed
    // values write them through a key that goes out of scope before the session starts, and read
    // results through a fresh key after Close.
    static ui::RegKey Settings() {
        ui::RegKey key;
        key.Open(kSettingsPath, true);
        return key;
    }
    // WaitFirstActivation returns PumpUntil's result: true once the main window exists and its
    // firstActivation flag has been cleared. Tests ASSERT on it so that nothing is checked on a
    // half-started window, before the language choice or the autosave notice has run.
    static bool WaitFirstActivation() {
        return PumpUntil([] { return TheMainWindow() && !TheMainWindow()->firstActivation; });
    }
};

// ---- Hand-over ----

TEST(FileHandOverTest, APathCodePage932CarriesTravelsAsItsBytesAndAZero) {
    // Every character of this path fits code page 932, so the hand-over is the narrow kind with
    // the bytes followed by one zero. The 14 characters give 17 bytes, because each of the three
    // Japanese characters takes two, and the zero makes 18.
    ui::FileHandOver h = ui::BuildFileHandOver(L"Z:\\テスト\\a b.wpb");
    std::vector<uint8_t> expected = {'Z',  ':', '\\', 0x83, 0x65, 0x83, 0x58, 0x83, 0x67,
                                     '\\', 'a', ' ',  'b',  '.',  'w',  'p',  'b',  0};
    EXPECT_EQ(h.kind, ui::kCp932HandOver);
    EXPECT_EQ(h.data, expected);
}

// Each path here must take the wide route. Data is the UTF-16 units plus a zero unit, two bytes
// each. For example, L"C:\\Ä.wpb" has 8 units and gives (8 + 1) * 2 = 18 bytes. The surrogate pair
// counts as two units in path.size().
TEST(FileHandOverTest, AnyOtherPathTravelsAsUtf16AndArrivesIntact) {
    // Characters code page 932 lacks, ones it would turn into look-alikes (the yen sign
    // into a backslash, an accented letter into a plain one) and a surrogate pair.
    const std::wstring paths[] = {L"C:\\café_한국어.wpe", L"C:\\a¥b\\x.wpb", L"C:\\Ä.wpb",
                                  L"C:\\\U0001F3A8.wpe"};
    for (const std::wstring& path : paths) {
        // Checked first, so a path that accidentally fits code page 932 fails here rather than
        // quietly testing the narrow route.
        EXPECT_FALSE(ui::FitsCp932(path));
        ui::FileHandOver h = ui::BuildFileHandOver(path);
        EXPECT_EQ(h.kind, ui::kWideHandOver);
        ASSERT_EQ(h.data.size(), (path.size() + 1) * 2);
        // Bytes 2 and 3 hold the second unit, ':', low byte first.
        EXPECT_EQ(h.data[2], ':');  // little-endian units
        EXPECT_EQ(h.data[3], 0);
        // The structure is filled exactly as a sender would fill it: kind, byte count, data. The
        // round trip through ReadFileHandOver must give back the original path unit for unit.
        COPYDATASTRUCT cds = {h.kind, static_cast<DWORD>(h.data.size()), h.data.data()};
        std::wstring got;
        ASSERT_TRUE(ui::ReadFileHandOver(&cds, got));
        EXPECT_EQ(got, path);
    }
}

// Each case sets dwData, cbData and lpData and states whether reading succeeds. A success reads up
// to the first zero or up to cbData, whichever comes first. A refusal must leave the output string
// untouched.
TEST(FileHandOverTest, ReceiverTakesOnlyWellFormedDataAndStopsAtZeroOrCbData) {
    // Six bytes: "ab", a zero, "cd" and the literal's own zero. With cbData 6, reading stops at
    // the first zero and gives "ab".
    char text[] = "ab\0cd";
    // No terminator at all, so only cbData can end the read.
    char unterminated[3] = {'x', 'y', 'z'};
    // One byte more than kMaxHandOverBytes. A cbData of exactly the maximum is accepted, and the
    // full size is refused.
    std::vector<char> huge(ui::kMaxHandOverBytes + 1, 'h');
    // UTF-16 units: "é1" and a zero, then "x"; at an odd address to rule out alignment.
    alignas(2) uint8_t wideStore[] = {0, 0xE9, 0, '1', 0, 0, 0, 'x', 0};
    // With cbData 8, all four units are in range but reading stops at the zero unit, giving "é1".
    // With cbData 2 only the first unit is read, and with cbData 3 the odd count is refused.
    uint8_t* wide = wideStore + 1;
    // w is shorthand for the wide kind. Cases with dwData 0 are read as narrow bytes, one
    // character each, which is why the huge 'h' buffer reads as L'h' repeated. Read as wide, each
    // pair of 0x68 bytes becomes the single unit 0x6868, so the maximum byte count gives half as
    // many characters.
    const ULONG_PTR w = ui::kWideHandOver;
    struct Case {
        ULONG_PTR dwData;
        DWORD cbData;
        void* lpData;
        bool ok;
        std::wstring path;
    } cases[] = {
        {0, 6, text, true, L"ab"},
        {0, 3, unterminated, true, L"xyz"},  // bounded by cbData, not by a zero
        {0, 1, unterminated, true, L"x"},
        {w, 8, wide, true, L"é1"},
        {w, 2, wide, true, L"é"},  // bounded by cbData
        {w, 3, wide, false, L""},  // half a unit
        {1, 6, text, false, L""},  // not a hand-over
        {w + 1, 8, wide, false, L""},
        {0, 0, text, false, L""},
        {w, 0, wide, false, L""},
        {0, 6, nullptr, false, L""},
        {w, 6, nullptr, false, L""},
        {0, ui::kMaxHandOverBytes, huge.data(), true, std::wstring(ui::kMaxHandOverBytes, L'h')},
        {w, ui::kMaxHandOverBytes, huge.data(), true,
         std::wstring(ui::kMaxHandOverBytes / 2, wchar_t(0x6868))},
        {0, static_cast<DWORD>(huge.size()), huge.data(), false, L""},
        {w, static_cast<DWORD>(huge.size() + 1), huge.data(), false, L""},
    };
    for (const Case& c : cases) {
        COPYDATASTRUCT cds = {c.dwData, c.cbData, c.lpData};
        // Pre-filled so a refused call is seen to leave the output as it was.
        std::wstring path = L"unchanged";
        EXPECT_EQ(ui::ReadFileHandOver(&cds, path), c.ok) << c.dwData << " " << c.cbData;
        // Long paths are shown by their length and start.
        const std::wstring want = c.ok ? c.path : L"unchanged";
        // The size is compared on its own, and equality is checked with EXPECT_TRUE rather than
        // EXPECT_EQ, so a failure on the maximum-length cases prints at most the first 40
        // characters.
        EXPECT_EQ(path.size(), want.size()) << c.dwData << " " << c.cbData;
        EXPECT_TRUE(path == want) << c.dwData << " " << c.cbData << ": "
                                  << testing::PrintToString(path.substr(0, 40));
    }
}

// The setup callback replaces the main window's open routine with a recorder that returns nullptr,
// so no drawing window is made and each requested path is simply logged.
TEST_F(PennaroTest, HandOverOpensThePathBeforeTheSenderIsBackUnlessADialogIsUp) {
    std::vector<std::wstring> opened;
    PennaroSession session(L"", [&] {
        TheMainWindow()->files.openFileHook = [&](const std::filesystem::path& p) {
            opened.push_back(p.wstring());
            return nullptr;
        };
    });
    ASSERT_TRUE(session.Ok());
    ASSERT_TRUE(WaitFirstActivation());

    std::vector<uint8_t> data = ui::BuildFileHandOver(L"C:\\pictures\\cat.wpb").data;
    COPYDATASTRUCT cds = {0, static_cast<DWORD>(data.size()), data.data()};
    // SendMessageW blocks until the handler returns. A result of 1 means the data was accepted,
    // and the path must already be in opened on return.
    LRESULT r =
        SendMessageW(TheMainWindow()->Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(TheMainWindow()->Caption(), L"OK");
    // The sender's wait ends once the file is open.
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"C:\\pictures\\cat.wpb"}));

    // While a modal state is up, the open waits for it to end; the sender does not.
    opened.clear();
    data = ui::BuildFileHandOver(L"C:\\画像\\二枚目.wpe").data;
    cds = {0, static_cast<DWORD>(data.size()), data.data()};
    {
        // While the ModalScope lives, the message is still accepted but the open is deferred.
        // Pumping shows that nothing ran, and after the scope ends PumpUntil waits for the
        // deferred open.
        ui::ModalScope modal;
        SendMessageW(TheMainWindow()->Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        PumpFor(50);
        EXPECT_TRUE(opened.empty());
    }
    PumpUntil([&] { return !opened.empty(); });
    // The code page 932 bytes arrive as the wide path they stand for.
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"C:\\画像\\二枚目.wpe"}));

    // The second start's own sender, with a path code page 932 cannot carry.
    opened.clear();
    // The sender used by a second start finds the running window by the class name L"TBsMain".
    // Because this path cannot be carried in code page 932, it travels wide. The path is recorded
    // by the time the call returns.
    ASSERT_TRUE(ui::HandOverToRunningInstance(L"TBsMain", L"C:\\café_한국어.wpe"));
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"C:\\café_한국어.wpe"}));
}

// Both messages must return 0. Pumping afterwards shows no deferred open either, and the caption
// keeps its starting text.
TEST_F(PennaroTest, MalformedCopyDataIsRefusedAndChangesNothing) {
    int opens = 0;
    PennaroSession session(L"", [&] {
        TheMainWindow()->files.openFileHook = [&](const std::filesystem::path&) {
            ++opens;
            return nullptr;
        };
    });
    ASSERT_TRUE(WaitFirstActivation());
    char bytes[] = "C:\\x.wpb";
    // sizeof includes the trailing zero, so the bytes are well formed and only the kind (7) is
    // wrong. The second structure differs only in cbData being 0.
    COPYDATASTRUCT wrongKind = {7, sizeof(bytes), bytes};
    COPYDATASTRUCT empty = {0, 0, bytes};
    for (COPYDATASTRUCT* cds : {&wrongKind, &empty})
        EXPECT_EQ(
            SendMessageW(TheMainWindow()->Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(cds)),
            0);
    PumpFor(50);
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(TheMainWindow()->Caption(), L"Brisolan1.1 - b72");
}

// ---- Settings ----

TEST_F(PennaroTest, FirstStartWritesProgramPathAndOpensMaximized) {
    {
        // With an empty registry the first start writes LastExecute during startup, checked here
        // before Close, and opens maximized.
        PennaroSession session;
        ASSERT_TRUE(WaitFirstActivation());
        std::wstring last;
        EXPECT_TRUE(Settings().ReadString(L"LastExecute", last));
        EXPECT_EQ(last, ui::ProgramPath());
        EXPECT_TRUE(IsZoomed(TheMainWindow()->Handle()));
        // The other values are written during Close, so they are read only after the session scope
        // ends. A maximized close leaves WinLeft unwritten and EventWait false.
        EXPECT_TRUE(session.Close());
    }
    ui::RegKey key = Settings();
    bool maximized = false, eventWait = true;
    EXPECT_TRUE(key.ReadBool(L"Maximized", maximized));
    EXPECT_TRUE(maximized);
    EXPECT_TRUE(key.ReadBool(L"EventWait", eventWait));
    EXPECT_FALSE(eventWait);
    EXPECT_FALSE(key.ValueExists(L"WinLeft"));  // maximized: no place written
}

// Each stored place is written before the start, and the window's rectangle is compared with the
// expected one. For example, {40, 30, 640, 480} becomes right 680 and bottom 510. Negative left
// and top move to 0. A left or top beyond three quarters of the full-screen size resets the place
// to 0,0 and keeps the size: with cx 1280 the limit is 960, so a left of 961 resets and 960 is
// kept.
TEST_F(PennaroTest, StoredPlaceIsClampedAppliedAndWrittenBack) {
    int cx = GetSystemMetrics(SM_CXFULLSCREEN), cy = GetSystemMetrics(SM_CYFULLSCREEN);
    RECT wa = {};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0));
    const int waWidth = wa.right - wa.left, waHeight = wa.bottom - wa.top;
    struct Case {
        int left, top, width, height;
        RECT expected;  // left, top, right, bottom
    } cases[] = {
        {40, 30, 640, 480, {40, 30, 680, 510}},
        {-20, -5, 500, 400, {0, 0, 500, 400}},
        {(cx / 4) * 3 + 1, (cy / 4) * 3 + 1, 300, 200, {0, 0, 300, 200}},
        {(cx / 4) * 3,
         (cy / 4) * 3,
         300,
         200,
         {(cx / 4) * 3, (cy / 4) * 3, (cx / 4) * 3 + 300, (cy / 4) * 3 + 200}},
        // Places from a larger screen: moved back into the work area, and cut down
        // to it when larger.
        {waWidth / 2,
         waHeight / 2,
         waWidth / 2 + 100,
         waHeight / 2 + 60,
         {wa.right - (waWidth / 2 + 100), wa.bottom - (waHeight / 2 + 60), wa.right, wa.bottom}},
        {100, 50, 4000, 3000, wa},
    };
    for (const Case& c : cases) {
        // Cleared for each case, because the previous session wrote its own place back.
        ClearScratchRegistry();
        {
            ui::RegKey key = Settings();
            key.WriteBool(L"Maximized", false);
            key.WriteInt(L"WinLeft", c.left);
            key.WriteInt(L"WinTop", c.top);
            key.WriteInt(L"WinWidth", c.width);
            key.WriteInt(L"WinHeight", c.height);
        }
        PennaroSession session;
        ASSERT_TRUE(WaitFirstActivation());
        RECT r;
        GetWindowRect(TheMainWindow()->Handle(), &r);
        EXPECT_FALSE(IsZoomed(TheMainWindow()->Handle()));
        EXPECT_EQ(r.left, c.expected.left) << c.left;
        EXPECT_EQ(r.top, c.expected.top) << c.top;
        EXPECT_EQ(r.right, c.expected.right) << c.width;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.height;
        EXPECT_TRUE(session.Close());
        // After Close, the clamped place is what was stored, not the seeded one, so the next start
        // begins from the corrected values.
        ui::RegKey key = Settings();
        int32_t v = -1;
        EXPECT_TRUE(key.ReadInt(L"WinLeft", v));
        EXPECT_EQ(v, c.expected.left);
        EXPECT_TRUE(key.ReadInt(L"WinWidth", v));
        EXPECT_EQ(v, c.expected.right - c.expected.left);
    }
}

// This runs twice. Both times the window is minimized before Close. It must still save its normal
// place of 50, 60, 640 x 480, and Maximized must record whether it was maximized before
// minimizing.
TEST_F(PennaroTest, MinimizedWindowSavesItsNormalPlace) {
    for (bool wasMaximized : {false, true}) {
        ClearScratchRegistry();
        {
            ui::RegKey key = Settings();
            key.WriteBool(L"Maximized", false);
            key.WriteInt(L"WinLeft", 50);
            key.WriteInt(L"WinTop", 60);
            key.WriteInt(L"WinWidth", 640);
            key.WriteInt(L"WinHeight", 480);
        }
        PennaroSession session;
        ASSERT_TRUE(WaitFirstActivation());
        if (wasMaximized) ShowWindow(TheMainWindow()->Handle(), SW_MAXIMIZE);
        ShowWindow(TheMainWindow()->Handle(), SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(TheMainWindow()->Handle()));
        EXPECT_TRUE(session.Close());
        ui::RegKey key = Settings();
        // Initialised to the opposite of the expected value so that a failed ReadBool cannot pass
        // the check.
        bool maximized = !wasMaximized;
        int32_t left = 0, top = 0, width = 0, height = 0;
        EXPECT_TRUE(key.ReadBool(L"Maximized", maximized));
        EXPECT_EQ(maximized, wasMaximized);
        key.ReadInt(L"WinLeft", left);
        key.ReadInt(L"WinTop", top);
        key.ReadInt(L"WinWidth", width);
        key.ReadInt(L"WinHeight", height);
        EXPECT_EQ(left, 50);
        EXPECT_EQ(top, 60);
        EXPECT_EQ(width, 640);
        EXPECT_EQ(height, 480);
    }
}

// Both commands go in as WM_COMMAND, as a menu click would. cmPlaybackWait turns eventWait from
// the stored false to true. After a restart, the flag, both menu checks and the English texts must
// come back from the registry.
TEST_F(PennaroTest, EventWaitAndLanguageSurviveARestart) {
    {
        PennaroSession session;
        ASSERT_TRUE(WaitFirstActivation());
        SendMessageW(TheMainWindow()->Handle(), WM_COMMAND, MAKEWPARAM(cmEnglish, 0), 0);
        SendMessageW(TheMainWindow()->Handle(), WM_COMMAND, MAKEWPARAM(cmPlaybackWait, 0), 0);
        EXPECT_TRUE(TheMainWindow()->tick.eventWait);
        EXPECT_TRUE(session.Close());
    }
    PennaroSession session;
    ASSERT_TRUE(WaitFirstActivation());
    EXPECT_TRUE(TheMainWindow()->tick.eventWait);
    EXPECT_TRUE(TheMainWindow()->menuBar.Checked(cmPlaybackWait));
    EXPECT_TRUE(TheMainWindow()->menuBar.Checked(cmEnglish));
    EXPECT_FALSE(TheMainWindow()->menuBar.Checked(cmJapanese));
    EXPECT_EQ(Texts().msgCloseApplication, L"Are you ready to close application?");
}

// ---- Language at the first activation ----

TEST_F(PennaroTest, FirstActivationChoosesTheLanguageFromTheRegistry) {
    // The stored Japanese value, when present, decides the language. Without it, sLanguage must be
    // exactly "JPN" for Japanese, so "jpn" gives English. An absent sLanguage also gives Japanese.
    // The chosen language is written back at Close.
    enum { absent = -1 };
    struct Case {
        int japanese;           // the settings value, or absent
        const wchar_t* system;  // "sLanguage", or null when absent
        Language expected;
    } cases[] = {
        {absent, nullptr, langJapanese}, {absent, L"JPN", langJapanese},
        {absent, L"ENU", langEnglish},   {absent, L"jpn", langEnglish},
        {1, L"ENU", langJapanese},       {0, L"JPN", langEnglish},
        {0, nullptr, langEnglish},
    };
    for (const Case& c : cases) {
        ClearScratchRegistry();
        if (c.japanese != absent) Settings().WriteBool(L"Japanese", c.japanese != 0);
        if (c.system) {
            ui::RegKey intl;
            intl.Open(L"Control Panel\\International", true);
            intl.WriteString(L"sLanguage", c.system);
        }
        PennaroSession session;  // a new model: Japanese until the first activation
        ASSERT_TRUE(WaitFirstActivation());
        bool ja = c.expected == langJapanese;
        // Tags every failure below with the case's stored value and system language.
        SCOPED_TRACE(testing::Message() << c.japanese << " " << (c.system ? c.system : L"-"));
        EXPECT_EQ(TheMainWindow()->Model().CurrentLanguage(), c.expected);
        EXPECT_EQ(TheMainWindow()->menuBar.Checked(cmJapanese), ja);
        EXPECT_EQ(TheMainWindow()->menuBar.Checked(cmEnglish), !ja);
        EXPECT_EQ(TheMainWindow()->windows.shortcutHelp->Caption(),
                  ja ? L"簡易ヘルプウィンドウ" : L"Help Window");
        EXPECT_TRUE(session.Close());
        bool stored = !ja;
        EXPECT_TRUE(Settings().ReadBool(L"Japanese", stored));
        EXPECT_EQ(stored, ja);
    }
}

// ---- Texts ----

std::wstring MenuText(HMENU menu, UINT id) {
    // The buffer is zeroed, so an id GetMenuStringW cannot find reads as an empty string.
    // MF_BYCOMMAND also searches the popups, so the whole bar can be passed.
    wchar_t buf[256] = {};
    GetMenuStringW(menu, id, buf, 256, MF_BYCOMMAND);
    return buf;
}

// The text of a top-level menu, found by its popup (a maximised MDI child puts its
// own menu in front).
std::wstring TopMenuText(HMENU bar, HMENU popup) {
    // Top-level items are matched by their popup handle rather than by position, because the
    // maximized child's menu shifts the positions. A popup that is not found gives "<missing>".
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        if (GetSubMenu(bar, i) != popup) continue;
        wchar_t buf[256] = {};
        GetMenuStringW(bar, static_cast<UINT>(i), buf, 256, MF_BYPOSITION);
        return buf;
    }
    return L"<missing>";
}

// Runs onDestroy before the base class's teardown, so the callback sees what still exists while
// the drawing window is being destroyed.
class WatchedDrawingWindow : public DrawingWindow {
public:
    using DrawingWindow::DrawingWindow;
    std::function<void()> onDestroy;

protected:
    void FormDestroy() override {
        if (onDestroy) onDestroy();
        DrawingWindow::FormDestroy();
    }
};

// A bare 300 x 200 MDI child at 0,0. Maximizing it makes the frame put the child's own menu into
// the bar, which is the case TopMenuText must handle. Its FormDestroy only runs onDestroy.
class TestChild : public ui::Form {
public:
    bool Make() {
        ui::FormOptions o;
        o.className = L"TTestChild";
        o.caption = L"child";
        o.style = ui::FormStyle::MdiChild;
        o.left = 0;
        o.top = 0;
        o.width = 300;
        o.height = 200;
        return Create(o);
    }
    std::function<void()> onDestroy;

protected:
    void FormDestroy() override {
        if (onDestroy) onDestroy();
    }
};

// The language is switched directly on the model. Every caption read below comes from the live
// menu bar, the help window, the help memo or Texts(), so each must be updated by SetLanguage
// alone. The language item keeps its English name in the Japanese interface.
TEST_F(PennaroTest, CaptionsReadBackExactlyInBothLanguagesWithAMaximizedChild) {
    PennaroSession session;
    ASSERT_TRUE(WaitFirstActivation());
    TestChild child;
    ASSERT_TRUE(child.Make());
    child.SetWindowState(ui::WindowState::Maximized);
    ui::Application::Get().ProcessMessages();
    ASSERT_TRUE(IsZoomed(child.Handle()));
    HMENU bar = GetMenu(TheMainWindow()->Handle());
    ui::MenuBar& menu = TheMainWindow()->menuBar;

    TheMainWindow()->Model().SetLanguage(langJapanese);
    EXPECT_EQ(MenuText(bar, cmSaveFile), L"保存   )\tCtrl+S");
    EXPECT_EQ(MenuText(bar, cmNewCanvas), L"新規作成...    \tCtrl+N");
    EXPECT_EQ(MenuText(bar, cmZoomIn), L"拡大表示\tCtrl+\"+\"");
    EXPECT_EQ(MenuText(bar, cmFinishNetwork), L"ネットワークの終了     ");
    EXPECT_EQ(TopMenuText(bar, menu.PopupHandle(cmFileMenu)), L"ﾌｧｲﾙ(&F)");
    EXPECT_EQ(TopMenuText(bar, menu.PopupHandle(cmWindowMenu)), L"ｳｨﾝﾄﾞｳ    ");
    EXPECT_EQ(MenuText(bar, cmJapanese), L"Japanese    ");
    EXPECT_EQ(TheMainWindow()->windows.shortcutHelp->Caption(), L"簡易ヘルプウィンドウ");
    EXPECT_EQ(TheMainWindow()->windows.shortcutHelp->pages.TabCaption(0), L"ショートカット");
    EXPECT_EQ(TheMainWindow()->windows.shortcutHelp->helpText.Lines()[27],
              L"[Ctrl+レイヤ可視/不可視ボタンのクリック] 可視/不可視状態の全体反転』");
    EXPECT_EQ(Texts().labelWidth, L"最大筆幅  ");

    TheMainWindow()->Model().SetLanguage(langEnglish);
    EXPECT_EQ(MenuText(bar, cmSaveFile), L"Save    \tCtrl+S");
    EXPECT_EQ(MenuText(bar, cmSaveFileAs), L"Save As      \tCtrl+A");
    EXPECT_EQ(MenuText(bar, cmCopyView), L"Paste to clipboard\tCtrl+C");
    EXPECT_EQ(TopMenuText(bar, menu.PopupHandle(cmFileMenu)), L"File    ");
    EXPECT_EQ(TopMenuText(bar, menu.PopupHandle(cmHelpMenu)), L"Help    ");
    EXPECT_EQ(TheMainWindow()->windows.shortcutHelp->Caption(), L"Help Window");
    EXPECT_EQ(TheMainWindow()->windows.shortcutHelp->helpText.Lines()[0],
              L"[Ctrl][+] / [F5]  \"ZoomIn\"");
    EXPECT_EQ(TheMainWindow()->windows.shortcutHelp->helpText.Lines()[16],
              L"[Ctrl+Spoit] \"Pick up ActiveLayer's color");
    EXPECT_EQ(Texts().msgPresetSaved, L"\"Saved Setting\"");
    // CaptionText takes the language as an argument, so it is checked apart from the current
    // setting.
    EXPECT_EQ(std::wstring(CaptionText(capSizeAnchorBottomRight, langEnglish)), L"BottomRight");
    child.Destroy();
}

// Without a maximized child, the bar's positions match the layout table. Each popup at position i
// must be the handle MenuBar reports for that menu's id, and separators are listed as id 0.
TEST_F(PennaroTest, MenusHoldTheirItemsInOrderWithSeparatorsAndShortcuts) {
    PennaroSession session;
    ASSERT_TRUE(WaitFirstActivation());
    ui::MenuBar& menu = TheMainWindow()->menuBar;
    const UINT sep = 0;
    // clang-format off
    const std::pair<UINT, std::vector<UINT>> layout[] = {
        {cmFileMenu, {cmNewCanvas, cmOpenFile, sep, cmCloseFile, cmSaveFile, cmSaveFileAs,
                      cmSaveCopy, sep, cmImportEvents, cmExportEvents, sep, cmPreferences, cmExit}},
        {cmEditMenu, {cmUndo, sep, cmCopyView, cmPaste, sep, cmResizePaper, cmChangeResolution,
                      cmSetPaperColor, sep, cmFlipVertical, cmFlipHorizontal, cmRotate180,
                      cmInvertColors, sep, cmRotateRight, cmRotateLeft}},
        {cmViewMenu, {cmZoomIn, cmZoomOut, sep, cmPlaybackWait, cmStopPlayback, sep,
                      cmQuickSaveBitmap}},
        {cmWindowMenu, {cmCascadeWindows, cmTileWindows, cmArrangeIcons, cmMinimizeWindows, sep,
                        cmShowAllTools, cmDefaultToolPlaces, sep, cmToggleToolsWindow,
                        cmToggleColorWindow, cmToggleBrushWindow, cmTogglePreviewWindow,
                        cmToggleLayerWindow}},
        {cmNetworkMenu, {cmOpenHomepage, cmOpenUploadPage, cmOpenLatestPage, sep,
                         cmShowNetworkWindow, cmFinishNetwork}},
        {cmHelpMenu, {cmShortcutHelp, sep, cmJapanese, cmEnglish}},
    };
    // clang-format on
    HMENU bar = GetMenu(TheMainWindow()->Handle());
    // Exactly six top menus are required, so an extra or missing menu fails here before the loop
    // indexes layout.
    ASSERT_EQ(GetMenuItemCount(bar), static_cast<int>(std::size(layout)));
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        const auto& [menuId, items] = layout[i];
        HMENU popup = GetSubMenu(bar, i);
        ASSERT_EQ(popup, menu.PopupHandle(menuId)) << menuId;
        std::vector<UINT> found;
        for (int k = 0; k < GetMenuItemCount(popup); ++k) {
            // Only as many items as the table lists are read, because the MDI frame appends its
            // window list after the Window menu's own items.
            if (k == static_cast<int>(items.size())) break;  // the Window menu's list follows
            found.push_back(GetMenuItemID(popup, k));
        }
        EXPECT_EQ(found, items) << menuId;
    }
    const std::pair<UINT, const wchar_t*> shortcuts[] = {
        {cmNewCanvas, L"Ctrl+N"}, {cmOpenFile, L"Ctrl+O"},   {cmCloseFile, L"Ctrl+W"},
        {cmSaveFile, L"Ctrl+S"},  {cmSaveFileAs, L"Ctrl+A"}, {cmSaveCopy, L"Ctrl+Y"},
        {cmExit, L"Ctrl+Q"},      {cmUndo, L"Ctrl+Z"},       {cmCopyView, L"Ctrl+C"},
        {cmPaste, L"Ctrl+V"},     {cmImportEvents, nullptr}, {cmShortcutHelp, nullptr},
    };
    // The shortcut is the text after the tab. A nullptr entry requires that the item has no tab at
    // all.
    for (auto [id, key] : shortcuts) {
        std::wstring text = MenuText(bar, id);
        size_t tab = text.find(L'\t');
        EXPECT_EQ(tab == std::wstring::npos ? std::wstring() : text.substr(tab + 1),
                  key ? key : L"")
            << id;
    }
}

// Setting the same language twice must rebuild the help memo, not append to it. EM_GETLINECOUNT
// checks the edit control itself, as well as the Memo wrapper's count.
TEST_F(PennaroTest, SetLanguageTwiceKeepsTwentyEightHelpLinesAndUnknownChangesNothing) {
    PennaroSession session;
    ASSERT_TRUE(WaitFirstActivation());
    TheMainWindow()->Model().SetLanguage(langEnglish);
    TheMainWindow()->Model().SetLanguage(langEnglish);
    ui::Memo& memo = TheMainWindow()->windows.shortcutHelp->helpText;
    EXPECT_EQ(memo.LineCount(), kHelpLineCount);
    EXPECT_EQ(SendMessageW(memo.Handle(), EM_GETLINECOUNT, 0, 0), kHelpLineCount);

    // 2 is neither language. The model must keep English and leave every text, menu check and help
    // line as it was.
    TheMainWindow()->Model().SetLanguage(2);
    EXPECT_EQ(TheMainWindow()->Model().CurrentLanguage(), langEnglish);
    EXPECT_EQ(Texts().msgFileNotFound, L"Can not find file!");
    EXPECT_EQ(TheMainWindow()->menuBar.Caption(cmEditMenu), L"Edit    ");
    EXPECT_EQ(memo.LineCount(), kHelpLineCount);
    EXPECT_EQ(memo.Lines()[1], L"[Ctrl][-] / [F6]  \"ZoomOut\"");
    EXPECT_TRUE(TheMainWindow()->menuBar.Checked(cmEnglish));
    EXPECT_FALSE(TheMainWindow()->menuBar.Checked(cmJapanese));
}

TEST(MessageTableTest, HoldsJapaneseTextsFromTheStartAndEveryEntryInBothLanguages) {
    // A new model holds them before any language is chosen.
    AppModel model;
    // A freshly built model already holds the Japanese messages.
    EXPECT_EQ(model.Messages().msgCloseApplication, L"アプリケーションを終了しますか？");
    for (int lang : {0, 1}) {
        model.SetLanguage(static_cast<uint8_t>(lang));
        // This walk steps a pointer from msgFileNotFound to nameBlurNew. It holds only while every
        // field between them is a std::wstring declared in that order.
        const std::wstring* first = &model.Messages().msgFileNotFound;
        const std::wstring* last = &model.Messages().nameBlurNew;
        for (const std::wstring* e = first; e <= last; ++e) EXPECT_FALSE(e->empty()) << lang;
        // Every id in these two ranges must have a caption in both languages. Ids between the
        // ranges are not checked here.
        for (UINT id = cmFileMenu; id <= cmFinishNetwork; ++id)
            EXPECT_NE(MenuCaption(id, lang), nullptr) << id;
        for (UINT id = cmHelpMenu; id <= cmEnglish; ++id)
            EXPECT_NE(MenuCaption(id, lang), nullptr) << id;
    }
    model.SetLanguage(langJapanese);
}

// The English interface says in English what has an English text: the messages of the
// document, edit and playback commands word for word, and no Japanese letter in any
// other entry, menu, caption or help line, but for the damaged event part's warning,
// which has only its Japanese text.
TEST(MessageTableTest, TheEnglishTextsAreEnglishWhereverOneIsGiven) {
    // A copy of the English table, checked field by field through member pointers.
    const MessageTable english = MessageTableFor(langEnglish);
    struct Row {
        std::wstring MessageTable::*field;
        const wchar_t* text;
    };
    const Row rows[] = {
        {&MessageTable::msgFileNotFound, L"Can not find file!"},
        {&MessageTable::msgUnknownFormat, L"Unknown file format!"},
        {&MessageTable::msgExportWillBeDisabled,
         L"After this event, you can't export event data, OK?"},
        {&MessageTable::msgSaved, L"Saved image."},
        {&MessageTable::msgExported, L"Exported event file."},
        {&MessageTable::msgDangerousData, L"Aborted, because of dangerous data!"},
        {&MessageTable::msgCaptured, L"Captured active window."},
        {&MessageTable::msgClipboardNotBitmap, L"Clip board's data is not BITAMP format"},
        {&MessageTable::msgPlaybackFinished, L"Imported"},
        {&MessageTable::msgPlaybackStopped, L"Stopped event playing"},
        {&MessageTable::msgPlaybackRunning, L"Playing imported file"},
        {&MessageTable::msgCloseApplication, L"Are you ready to close application?"},
        {&MessageTable::msgCloseWindow, L"Are you sure to close?"},
        {&MessageTable::msgNoUndo, L"After this event, you can't Undo, OK?"},
    };
    for (const Row& r : rows) EXPECT_EQ(english.*r.field, r.text);

    auto japanese = [](const std::wstring& text) {
        // Any character above 0x7F counts, so accented Latin letters would fail as well as
        // Japanese ones.
        return std::any_of(text.begin(), text.end(), [](wchar_t c) { return c > 0x7F; });
    };
    const std::wstring* first = &english.msgFileNotFound;
    const std::wstring* last = &english.nameBlurNew;
    for (const std::wstring* e = first; e <= last; ++e)
        EXPECT_EQ(japanese(*e), e == &english.msgWpbBrokenEventPart) << ui::WideToUtf8(*e);
    for (UINT id = cmFileMenu; id <= cmEnglish; ++id)
        if (const wchar_t* caption = MenuCaption(id, langEnglish)) EXPECT_FALSE(japanese(caption));
    for (int id = 0; id < capCount; ++id)
        EXPECT_FALSE(japanese(CaptionText(static_cast<CaptionId>(id), langEnglish))) << id;
    for (int line = 0; line < kHelpLineCount; ++line)
        EXPECT_FALSE(japanese(HelpLine(line, langEnglish))) << line;
}

// ---- App model ----

TEST(AppModelTest, TellsItsObserversWhatChangedInOrderAndSkipsOneThatLeft) {
    // Logs its name and the change's number, then runs onChange, which lets one observer act while
    // the others are still being told.
    struct Recorder : ModelObserver {
        Recorder(const char* name, std::vector<std::string>& log) : name(name), log(log) {}
        void ModelChanged(ModelChange change) override {
            log.push_back(name + std::to_string(static_cast<int>(change)));
            if (onChange) onChange();
        }
        std::string name;
        std::vector<std::string>& log;
        std::function<void()> onChange;
    };
    std::vector<std::string> log;
    Recorder a("a", log), b("b", log);
    AppModel model;
    EXPECT_EQ(model.CurrentLanguage(), langJapanese);
    EXPECT_EQ(model.CurrentBrush().kind, bkPen);
    model.AddObserver(&a);
    model.AddObserver(&b);
    // Added twice, but each step below expects a single "a" entry, so the duplicate is ignored.
    model.AddObserver(&a);  // once only

    const std::string lang = "0", doc = "1", brush = "2", color = "3", played = "4";
    Brush playing;
    struct Step {
        std::function<void()> act;
        std::vector<std::string> told;
    } steps[] = {
        {[&] { model.SetLanguage(langEnglish); }, {"a" + lang, "b" + lang}},
        {[&] { model.SetLanguage(langEnglish); }, {"a" + lang, "b" + lang}},  // captions again
        {[&] { model.SetLanguage(2); }, {}},
        {[&] { model.ActiveDocumentChanged(); }, {"a" + doc, "b" + doc}},
        {[&] { model.BrushChanged(); }, {"a" + brush, "b" + brush}},
        {[&] { model.BrushColorChanged(); }, {"a" + color, "b" + color}},
        {[&] { model.PlaybackBrushChanged(playing, true, false); }, {"a" + played, "b" + played}},
        // An observer that leaves while the others are told is not told.
        {[&] {
             // a removes b while a is being told. b must then get nothing, and stays removed for
             // the rest of the test.
             a.onChange = [&] { model.RemoveObserver(&b); };
             model.ActiveDocumentChanged();
         },
         {"a" + doc}},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        log.clear();
        steps[i].act();
        EXPECT_EQ(log, steps[i].told) << "step " << i;
    }
    EXPECT_EQ(model.CurrentLanguage(), langEnglish);
    EXPECT_EQ(model.Messages().msgFileNotFound, L"Can not find file!");
    // The playing brush is told only while the observers are told.
    EXPECT_EQ(model.PlaybackBrush().brush, nullptr);
    // With a removed, no observer remains, yet SetLanguage must still switch the messages.
    model.RemoveObserver(&a);
    model.SetLanguage(langJapanese);
    EXPECT_EQ(model.Messages().msgFileNotFound, L"ファイルが見つかりません！");
}

// ---- Autosave notice, menus and shut-down ----

TEST_F(PennaroTest, AutosaveFileIsAnnouncedAndOpenedBeforeTheCommandLineFile) {
    // An empty file at the autosave name in the scratch folder. It is created and its handle
    // closed at once, so at start-up only its existence matters.
    std::wstring autosave = ScratchFolder() + L"$$$tmp.wpb";
    HANDLE f = CreateFileW(autosave.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);

    MessageBoxRecorder boxes;
    std::vector<std::wstring> opened;
    {
        // The command-line file keeps characters that code page 932 has no bytes for.
        PennaroSession session(L"C:\\Bilder\\Grüße é.bmp", [&] {
            TheMainWindow()->files.openFileHook = [&](const std::filesystem::path& p) {
                opened.push_back(p.wstring());
                return nullptr;
            };
        });
        ASSERT_TRUE(WaitFirstActivation());
        // Exactly one notice, in Japanese, because the cleared registry leaves the language
        // Japanese at the first activation.
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].text, L"前回異常終了しましたので、ファイルを復帰します。");
        EXPECT_EQ(boxes.calls[0].title, L"情報");
        EXPECT_EQ(boxes.calls[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
        // The autosave file is opened first, then the command-line path, with its characters
        // intact.
        EXPECT_EQ(opened, (std::vector<std::wstring>{autosave, L"C:\\Bilder\\Grüße é.bmp"}));
        EXPECT_TRUE(session.Close());
    }
    // A normal exit removes the autosave file; the next start says nothing.
    EXPECT_EQ(GetFileAttributesW(autosave.c_str()), INVALID_FILE_ATTRIBUTES);
    // Cleared so the second start is judged only by boxes it raises itself.
    boxes.calls.clear();
    PennaroSession again;
    ASSERT_TRUE(WaitFirstActivation());
    EXPECT_TRUE(boxes.calls.empty());
}

// The recorder answers No first. Before any drawing window exists, Undo and Cascade are disabled
// and Exit is enabled.
TEST_F(PennaroTest, CloseAsksOnlyWithDrawingWindowsAndShutsDownInOrder) {
    MessageBoxRecorder boxes(IDNO);
    PennaroSession session;
    ASSERT_TRUE(WaitFirstActivation());
    ui::MenuBar& menu = TheMainWindow()->menuBar;
    EXPECT_FALSE(menu.Enabled(cmUndo));
    EXPECT_FALSE(menu.Enabled(cmCascadeWindows));
    EXPECT_TRUE(menu.Enabled(cmExit));

    // A drawing window that reports what still exists while it is destroyed.
    auto* child = new WatchedDrawingWindow(*TheMainWindow());
    // Creating the drawing window enables the document commands and makes it the active document
    // once messages are pumped.
    ASSERT_TRUE(child->Create());
    const HWND childHandle = child->Handle();
    EXPECT_TRUE(menu.Enabled(cmUndo));
    EXPECT_TRUE(menu.Enabled(cmRotate180));
    ui::Application::Get().ProcessMessages();
    EXPECT_EQ(TheMainWindow()->documents.Active(), child);

    // With a drawing window open, Close asks one yes/no question. Answering No returns false and
    // writes no settings.
    EXPECT_FALSE(session.Close());
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, L"アプリケーションを終了しますか？");
    EXPECT_EQ(boxes.calls[0].title, L"Brisolan");
    EXPECT_EQ(boxes.calls[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_FALSE(Settings().ValueExists(L"Maximized"));  // No keeps everything as it was

    bool mainAlive = false, helpAlive = false, brushAlive = false;
    // Records, at the moment the child is destroyed, whether the main window, the help window and
    // the model's brush still exist.
    child->onDestroy = [&] {
        mainAlive = TheMainWindow() && TheMainWindow()->Handle();
        helpAlive = TheMainWindow() && TheMainWindow()->windows.shortcutHelp &&
                    TheMainWindow()->windows.shortcutHelp->Handle();
        brushAlive = TheMainWindow() && TheMainWindow()->Model().CurrentBrush().width > 0;
    };
    boxes.answer = IDYES;
    // Answering Yes closes everything. All three flags being true shows the drawing window is
    // destroyed before the main window, the help window and the model, and the settings are
    // written afterwards.
    EXPECT_TRUE(session.Close());
    EXPECT_FALSE(IsWindow(childHandle));
    EXPECT_TRUE(mainAlive);
    EXPECT_TRUE(helpAlive);
    EXPECT_TRUE(brushAlive);
    EXPECT_TRUE(Settings().ValueExists(L"Maximized"));
}

}  // namespace
}  // namespace brisolan::test
