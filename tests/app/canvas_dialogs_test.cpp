// The canvas dialogs and the preferences dialog in-process: the aspect rule, the
// fields' key rules through real key messages, the new canvas from remembered sizes and
// the clipboard, the size and resolution changes with their records and undo, a
// reshape the paper refuses, the titles, the stored JPEG quality, and how every way of
// opening a document places its window.
#include "windows/canvas_dialogs.h"

#include <windows.h>
#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "files/image_files.h"
#include "filing/event_import.h"
#include "layers/layer_stack.h"
#include "loopback_peer.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "program/main_window.h"
#include "program/program.h"
#include "records/event_codes.h"
#include "session/net_session.h"
#include "session/net_window.h"
#include "ui/app.h"
#include "ui/registry.h"
#include "view/view.h"
#include "view/view_layout.h"
#include "windows/preferences_dialog.h"

namespace brisolan::test {
namespace {

std::vector<uint16_t> RecordCodes(const Canvas& canvas) {
    const ByteBuffer& b = canvas.Recording().Buffer();
    std::vector<uint16_t> codes;
    size_t pos = 0, size = 0;
    const size_t n = static_cast<size_t>(b.WritePos());
    while (pos < n && EventRecordSize(b.Memory() + pos, n - pos, &size) == RecordState::Complete) {
        codes.push_back(static_cast<uint16_t>(b.Memory()[pos] | b.Memory()[pos + 1] << 8));
        pos += size;
    }
    return codes;
}

// Presses a dialog button the way a click does, before the modal loop runs.
void PostClick(ui::Form& form, ui::Button& button) {
    PostMessageW(form.Handle(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                 reinterpret_cast<LPARAM>(button.Handle()));
}

void Type(ui::Edit& field, const std::wstring& keys) {
    for (wchar_t c : keys) SendMessageW(field.Handle(), WM_CHAR, c, 0);
}

void KeyUp(ui::Edit& field) {
    SendMessageW(field.Handle(), WM_KEYUP, VK_BACK, 0xC0000001);
}

void PutBitmapOnClipboard(int w, int h) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    if (w > 0) {
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        SetClipboardData(CF_BITMAP, bitmap);
    }
    CloseClipboard();
}

// Chooses a tab of the new-canvas dialog as the keyboard does, so that the tab control
// reports the change.
void ChooseTab(NewCanvasDialog& d, int tab) {
    d.tabs.SetTabIndex(tab == 0 ? 1 : tab - 1);
    SendMessageW(d.tabs.Handle(), WM_KEYDOWN, tab == 0 ? VK_LEFT : VK_RIGHT, 0);
}

int32_t StoredInt(const wchar_t* name, int32_t absent = -12345) {
    ui::RegKey key;
    int32_t v = absent;
    if (key.Open(kSettingsPath, false)) key.ReadInt(name, v);
    return v;
}

void StoreInt(const wchar_t* name, int32_t value) {
    ui::RegKey key;
    ASSERT_TRUE(key.Open(kSettingsPath, true));
    key.WriteInt(name, value);
}

TEST(CanvasDialogRules, SyncAspectKeepsSidesWithin5000) {
    struct Case {
        ResolutionFields in;
        int32_t w, h;
        bool lock, xActive;
        ResolutionFields out;
    };
    const Case cases[] = {
        // a new width of 240 on 480 x 320 gives a height of 160
        {{240, 320, 100, 100}, 480, 320, true, true, {240, 160, 100, 100}},
        // the height active: the width follows
        {{480, 80, 100, 100}, 480, 320, true, false, {120, 80, 100, 100}},
        // percentages on a 3000-pixel side stop at 166; the other follows
        {{3000, 3000, 200, 100}, 3000, 3000, true, true, {3000, 3000, 166, 166}},
        // without the lock nothing follows, but the limit holds
        {{3000, 100, 200, 50}, 3000, 3000, false, true, {3000, 100, 166, 50}},
        // 1000 x 4000 at 200 %: the copied 200 % would make 8000, so it stops at 125
        {{1000, 4000, 200, 100}, 1000, 4000, true, true, {1000, 4000, 200, 125}},
        // a width of 5000 would make the height 20000: it stays at 5000
        {{5000, 4000, 100, 100}, 1000, 4000, true, true, {5000, 5000, 100, 100}},
    };
    for (const Case& c : cases) {
        const ResolutionFields f = SyncAspect(c.in, c.w, c.h, c.lock, c.xActive);
        EXPECT_EQ(f.pixelX, c.out.pixelX) << c.w << "x" << c.h;
        EXPECT_EQ(f.pixelY, c.out.pixelY) << c.w << "x" << c.h;
        EXPECT_EQ(f.percentX, c.out.percentX) << c.w << "x" << c.h;
        EXPECT_EQ(f.percentY, c.out.percentY) << c.w << "x" << c.h;
        EXPECT_LE(SideFromPercent(c.w, f.percentX), kDialogMaxSide);
        EXPECT_LE(SideFromPercent(c.h, f.percentY), kDialogMaxSide);
    }
    EXPECT_EQ(SideFromPercent(10, 5), 1);  // 0.5 pixels is still a side
    EXPECT_EQ(SideFromPercent(1000, 1600), 5000);
}

TEST(CanvasDialogRules, FieldNumbersSaturateAndRefuseText) {
    EXPECT_EQ(ui::ParseFieldNumber(L"640"), 640);
    EXPECT_EQ(ui::ParseFieldNumber(L"-20"), -20);
    EXPECT_EQ(ui::ParseFieldNumber(L"99999999999999999999"), INT32_MAX);
    EXPECT_EQ(ui::ParseFieldNumber(L""), std::nullopt);
    EXPECT_EQ(ui::ParseFieldNumber(L"12ab"), std::nullopt);
    EXPECT_EQ(ui::ParseFieldNumber(L"-"), std::nullopt);
}

class CanvasDialogTest : public RunningProgramTest {
protected:
    void SetUp() override {
        PutBitmapOnClipboard(0, 0);
        RunningProgramTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(TheMainWindow()->windows.newCanvas && TheMainWindow()->windows.resize &&
                    TheMainWindow()->windows.resolution && TheMainWindow()->windows.preferences);
    }
    void TearDown() override {
        allocationHooks.failFrom = 0;
        RunningProgramTest::TearDown();
    }
    // A canvas made through the new-canvas dialog's OK.
    DrawingWindow* NewCanvas(int w, int h, int tab = 0) {
        NewCanvasDialog& d = *TheMainWindow()->windows.newCanvas;
        ChooseTab(d, tab);
        d.widthField.SetValue(w);
        d.heightField.SetValue(h);
        // The fields are loaded again when the dialog shows: the values go in after.
        ui::Application::Get().Post([&d, w, h] {
            d.widthField.SetValue(w);
            d.heightField.SetValue(h);
            PostClick(d, d.okButton);
        });
        return d.Run();
    }
};

TEST_F(CanvasDialogTest, FieldsFilterKeysAndApplyTheKeyUpRule) {
    ResizeDialog& d = *TheMainWindow()->windows.resize;
    d.widthField.SetText(L"");
    Type(d.widthField, L"ab12");
    EXPECT_EQ(d.widthField.Text(), L"12");
    KeyUp(d.widthField);
    EXPECT_EQ(d.widthField.Text(), L"12");
    Type(d.widthField, L"345");  // five characters: the longest side
    KeyUp(d.widthField);
    EXPECT_EQ(d.widthField.Text(), L"5000");
    d.widthField.SetText(L"01234");  // the rule counts characters, not the value
    KeyUp(d.widthField);
    EXPECT_EQ(d.widthField.Text(), L"5000");
    d.widthField.SetText(L"");
    KeyUp(d.widthField);
    EXPECT_EQ(d.widthField.Text(), L"1");

    ResolutionDialog& r = *TheMainWindow()->windows.resolution;
    r.percentX.SetText(L"2000");
    KeyUp(r.percentX);
    EXPECT_EQ(r.percentX.Text(), L"1600");
    r.percentX.SetText(L"99999");
    KeyUp(r.percentX);
    EXPECT_EQ(r.percentX.Text(), L"1600");

    // A pasted non-number falls back to the last value the field accepted.
    d.widthField.SetValue(321);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 8);
    memcpy(GlobalLock(text), L"abc", 8);
    GlobalUnlock(text);
    SetClipboardData(CF_UNICODETEXT, text);
    CloseClipboard();
    SendMessageW(d.widthField.Handle(), EM_SETSEL, 0, -1);
    SendMessageW(d.widthField.Handle(), WM_PASTE, 0, 0);
    ASSERT_EQ(d.widthField.Text(), L"abc");
    EXPECT_EQ(d.widthField.Value(), 321);
    KeyUp(d.widthField);
    EXPECT_EQ(d.widthField.Text(), L"321");
}

TEST_F(CanvasDialogTest, NewCanvasFromRememberedSizes) {
    StoreInt(L"NewWidth2", 640);
    StoreInt(L"NewHeight2", 200);
    StoreInt(L"NewWidth0", -20);     // from elsewhere: clamped by the field
    StoreInt(L"NewHeight0", 99999);  // likewise
    NewCanvasDialog& d = *TheMainWindow()->windows.newCanvas;
    ChooseTab(d, 2);
    EXPECT_EQ(d.tabs.TabIndex(), 2);
    EXPECT_EQ(d.widthField.Text(), L"640");
    EXPECT_EQ(d.heightField.Text(), L"200");
    ChooseTab(d, 0);
    EXPECT_EQ(d.widthField.Text(), L"1");
    EXPECT_EQ(d.heightField.Text(), L"5000");

    // OK on tab "*3": the window's first record makes the paper, and the size is
    // stored at once.
    PostClick(d, d.okButton);
    d.tabs.SetTabIndex(2);
    DrawingWindow* first = d.Run();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TheMainWindow()->documents.Active(), first);
    EXPECT_EQ(first->GetPaper()->Width(), 640);
    EXPECT_EQ(first->GetPaper()->Height(), 200);
    const std::vector<uint16_t> codes = RecordCodes(*first->GetCanvas());
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0], evNewPaper);
    EXPECT_EQ(StoredInt(L"NewWidth2"), 640);
    EXPECT_EQ(StoredInt(L"NewHeight2"), 200);
    EXPECT_FALSE(d.Visible());

    // The second canvas opens 16 pixels further right and down.
    DrawingWindow* second = NewCanvas(100, 80, 1);
    ASSERT_NE(second, nullptr);
    RECT a, b;
    GetWindowRect(first->Handle(), &a);
    GetWindowRect(second->Handle(), &b);
    EXPECT_EQ(b.left - a.left, 16);
    EXPECT_EQ(b.top - a.top, 16);
    EXPECT_EQ(StoredInt(L"NewWidth1"), 100);

    // A field that reads 0 makes nothing; Cancel makes nothing.
    const int before = TheMainWindow()->documents.Count();
    ui::Application::Get().Post([&d] {
        d.widthField.SetText(L"0");
        PostClick(d, d.okButton);
    });
    EXPECT_EQ(d.Run(), nullptr);
    PostClick(d, d.cancelButton);
    EXPECT_EQ(d.Run(), nullptr);
    EXPECT_EQ(TheMainWindow()->documents.Count(), before);
}

// Return and Escape as the keyboard sends them to the control that has the focus,
// once the dialog's loop runs.
void PostKeyTo(HWND h, WORD key) {
    ui::Application::Get().Post([h, key] {
        SetFocus(h);
        PostMessageW(h, WM_KEYDOWN, key, 0x00000001);
        PostMessageW(h, WM_KEYUP, key, 0xC0000001);
    });
}

// Every dialog takes Return as OK and closes on Escape wherever its focus is, as
// dialog boxes do; Return on a focused button presses that button.
TEST_F(CanvasDialogTest, ReturnAndEscapeWhereverTheFocusIs) {
    ASSERT_NE(NewCanvas(120, 90), nullptr);
    NewCanvasDialog& create = *TheMainWindow()->windows.newCanvas;
    PreferencesDialog& preferences = *TheMainWindow()->windows.preferences;
    ResizeDialog& resize = *TheMainWindow()->windows.resize;
    ImportSizeDialog import;
    ASSERT_TRUE(import.Create());
    struct Case {
        const char* name;
        HWND focus;
        WORD key;
        bool accepted;
        std::function<bool()> run;  // true when the dialog was closed with OK
    };
    const int windows = TheMainWindow()->documents.Count();
    auto newCanvas = [&] { return create.Run() != nullptr; };
    auto resized = [&] { return resize.Run(); };
    auto imported = [&] { return import.ShowModal() == IDOK; };
    auto preferred = [&] { return preferences.Run(); };
    const Case cases[] = {
        {"new: tabs, Escape", create.tabs.Handle(), VK_ESCAPE, false, newCanvas},
        {"new: tabs, Return", create.tabs.Handle(), VK_RETURN, true, newCanvas},
        {"new: width, Escape", create.widthField.Handle(), VK_ESCAPE, false, newCanvas},
        {"new: Cancel button, Return", create.cancelButton.Handle(), VK_RETURN, false, newCanvas},
        {"preferences: track bar, Escape", preferences.qualityBar.Handle(), VK_ESCAPE, false,
         preferred},
        {"preferences: track bar, Return", preferences.qualityBar.Handle(), VK_RETURN, true,
         preferred},
        {"size: anchor, Return", resize.anchors[4].Handle(), VK_RETURN, true, resized},
        {"size: anchor, Escape", resize.anchors[0].Handle(), VK_ESCAPE, false, resized},
        {"import: size list, Escape", import.scaleList.Handle(), VK_ESCAPE, false, imported},
        {"import: OK button, Return", import.okButton.Handle(), VK_RETURN, true, imported},
    };
    import.sizeGroup.SetItemIndex(1);  // the custom size: its list takes the focus
    // A dialog the key does not close is closed after a while, and the case fails.
    bool timedOut = false;
    ui::Timer guard;
    guard.SetInterval(3000);
    guard.onTimer = [&timedOut] {
        for (ui::Form* f : ui::Application::Get().Forms())
            if (f->IsModal()) {
                timedOut = true;
                f->SetModalResult(IDABORT);
            }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timedOut = false;
        guard.SetEnabled(true);
        PostKeyTo(c.focus, c.key);
        EXPECT_EQ(c.run(), c.accepted);
        guard.SetEnabled(false);
        EXPECT_FALSE(timedOut);
    }
    EXPECT_EQ(TheMainWindow()->documents.Count(), windows + 1);  // one new canvas, by Return
    import.Destroy();
}

// After OK in the new-canvas and canvas-size dialogs (a click or Return), as after
// Cancel, the keys go to the drawing window the dialog acted on.
TEST_F(CanvasDialogTest, AfterADialogTheFocusIsOnTheDrawingWindowItActedOn) {
    DrawingWindow* w = NewCanvas(120, 90);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetFocus(), w->Handle());

    ResizeDialog& resize = *TheMainWindow()->windows.resize;
    PostKeyTo(resize.widthField.Handle(), VK_RETURN);
    EXPECT_TRUE(resize.Run());
    EXPECT_EQ(GetFocus(), w->Handle());
    PostClick(resize, resize.okButton);
    EXPECT_TRUE(resize.Run());
    EXPECT_EQ(GetFocus(), w->Handle());

    ResolutionDialog& resolution = *TheMainWindow()->windows.resolution;
    PostClick(resolution, resolution.okButton);
    EXPECT_TRUE(resolution.Run());
    EXPECT_EQ(GetFocus(), w->Handle());
    PostClick(resolution, resolution.cancelButton);
    EXPECT_FALSE(resolution.Run());
    EXPECT_EQ(GetFocus(), w->Handle());

    PostKeyTo(TheMainWindow()->windows.newCanvas->heightField.Handle(), VK_RETURN);
    DrawingWindow* second = TheMainWindow()->windows.newCanvas->Run();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetFocus(), second->Handle());
}

// A document's window lies inside the frame's client area, caption buttons and
// scroll bars included, however large its paper and zoom: new, opened, refitted.
TEST_F(CanvasDialogTest, LargeCanvasesOpenInsideTheFrame) {
    RECT area = {};
    GetClientRect(TheMainWindow()->MdiClient(), &area);
    auto expectInside = [&area](DrawingWindow* w, const char* what) {
        ASSERT_NE(w, nullptr) << what;
        const RECT r = w->Bounds();
        EXPECT_GE(r.left, 0) << what;
        EXPECT_GE(r.top, 0) << what;
        EXPECT_LE(r.right, area.right) << what;
        EXPECT_LE(r.bottom, area.bottom) << what;
    };
    expectInside(NewCanvas(3000, 3000), "new 3000 x 3000");
    expectInside(NewCanvas(3000, 200), "second, 16 pixels further");
    DrawingWindow* small = NewCanvas(200, 150);
    expectInside(small, "small");
    for (int i = 0; i < 6; ++i) small->ZoomInAt(true, 100, 75);
    EXPECT_EQ(small->GetPaper()->View().zoomIndex, 6);
    expectInside(small, "refitted at 800 %");

    const std::filesystem::path file = std::filesystem::path(ScratchFolder()) / L"large.wpb";
    Canvas large;
    ASSERT_TRUE(large.NewPaper(2500, 2000).applied);
    ASSERT_EQ(large.SaveToFile(file), WpbResult::Ok);
    expectInside(TheMainWindow()->files.OpenPaperFile(file), "opened 2500 x 2000");
}

TEST_F(CanvasDialogTest, ClipboardTabTakesTheBitmapSize) {
    NewCanvasDialog& d = *TheMainWindow()->windows.newCanvas;
    struct Case {
        int w, h;
        int tab;
        const wchar_t *width, *height;
    };
    const Case cases[] = {
        {800, 600, 5, L"800", L"600"},
        {6000, 100, 5, L"5000", L"100"},
        {0, 0, 0, L"480", L"320"},  // no bitmap: back to the first tab
    };
    for (const Case& c : cases) {
        PutBitmapOnClipboard(c.w, c.h);
        ChooseTab(d, NewCanvasDialog::kClipboardTab);
        EXPECT_EQ(d.tabs.TabIndex(), c.tab) << c.w;
        EXPECT_EQ(d.widthField.Text(), c.width);
        EXPECT_EQ(d.heightField.Text(), c.height);
    }
    // A clipboard another program holds open counts as holding no bitmap.
    PutBitmapOnClipboard(800, 600);
    ASSERT_TRUE(OpenClipboard(nullptr));
    ChooseTab(d, NewCanvasDialog::kClipboardTab);
    CloseClipboard();
    EXPECT_EQ(d.tabs.TabIndex(), 0);
}

TEST_F(CanvasDialogTest, ResizeToTheSameSizeIsRecordedAndClearsUndo) {
    DrawingWindow* w = NewCanvas(480, 320);
    ASSERT_NE(w, nullptr);
    Canvas& c = *w->GetCanvas();
    ASSERT_TRUE(c.FillRect(0, 10, 10, 50, 40, 0x102030).applied);
    ASSERT_TRUE(c.GetPaper().Layers()->CanUndo(0));

    ResizeDialog& d = *TheMainWindow()->windows.resize;
    PostClick(d, d.okButton);
    EXPECT_TRUE(d.Run());
    EXPECT_EQ(d.Caption(), Texts().titleResize + L" - NONAME 480*320");
    const std::vector<uint16_t> codes = RecordCodes(c);
    ASSERT_EQ(codes.size(), 4u);
    EXPECT_EQ(codes[2], evResizePaper);
    EXPECT_EQ(codes[3], evClearAllUndo);
    EXPECT_FALSE(c.GetPaper().Layers()->CanUndo(0));
    EXPECT_EQ(c.GetPaper().Width(), 480);

    // The titles in both languages.
    for (Language language : {langJapanese, langEnglish}) {
        TheMainWindow()->Model().SetLanguage(language);
        PostClick(*TheMainWindow()->windows.resize, TheMainWindow()->windows.resize->cancelButton);
        EXPECT_FALSE(TheMainWindow()->windows.resize->Run());
        PostClick(*TheMainWindow()->windows.resolution,
                  TheMainWindow()->windows.resolution->cancelButton);
        EXPECT_FALSE(TheMainWindow()->windows.resolution->Run());
        const bool en = language == langEnglish;
        EXPECT_EQ(TheMainWindow()->windows.resize->Caption(),
                  std::wstring(en ? L"Resize" : L"サイズ変更") + L" - NONAME 480*320");
        EXPECT_EQ(TheMainWindow()->windows.resolution->Caption(),
                  std::wstring(en ? L"Change resolution" : L"解像度変更") + L" - NONAME 480*320");
    }
}

TEST_F(CanvasDialogTest, AnchorsPlaceTheOldPicture) {
    DrawingWindow* w = NewCanvas(2, 2);
    ASSERT_NE(w, nullptr);
    Canvas& c = *w->GetCanvas();
    for (int k = 0; k < 9; ++k) {
        // Back to a black 2 x 2 picture, then 4 x 4 with anchor k.
        ASSERT_TRUE(c.ResizePaper(2, 2, raTopLeft).applied);
        ASSERT_TRUE(c.FillRect(0, 0, 0, 2, 2, 0x000000).applied);
        ResizeDialog& d = *TheMainWindow()->windows.resize;
        for (int j = 0; j < 9; ++j) d.anchors[j].SetChecked(j == k);
        ui::Application::Get().Post([&d] {
            d.widthField.SetValue(4);
            d.heightField.SetValue(4);
            PostClick(d, d.okButton);
        });
        ASSERT_TRUE(d.Run());
        const Paper& p = c.GetPaper();
        ASSERT_EQ(p.Width(), 4);
        const int ox = k % 3, oy = k / 3;  // left, centre (1), right (2); likewise rows
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const bool old = x >= ox && x < ox + 2 && y >= oy && y < oy + 2;
                EXPECT_EQ(p.Composite().GetPixel(x, y) & 0xFFFFFF, old ? 0u : 0xFFFFFFu)
                    << "anchor " << k << " at " << x << "," << y;
            }
    }
    // The recording replayed on a fresh paper is this canvas.
    EventStream stream;
    const ByteBuffer& b = c.Recording().Buffer();
    stream.Buffer().WriteBuffer(b.Memory(), b.WritePos());
    stream.AddEndMark();
    Paper replay;
    Brush brush;
    for (int steps = 0; replay.ApplyEvent(stream, brush).goOn; ++steps) ASSERT_LT(steps, 1000);
    ASSERT_EQ(replay.Width(), 4);
    replay.ComposeAll();  // a reshape leaves composing to the window that shows it
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(replay.Composite().GetPixel(x, y), c.GetPaper().Composite().GetPixel(x, y));
}

TEST_F(CanvasDialogTest, ResolutionByPercentAndARefusedReshapeInEitherDialog) {
    DrawingWindow* w = NewCanvas(10, 10);
    ASSERT_NE(w, nullptr);
    Canvas& c = *w->GetCanvas();
    ResolutionDialog& d = *TheMainWindow()->windows.resolution;
    // 5 % of 10 pixels is one pixel, not none.
    ui::Application::Get().Post([&d] {
        d.pages.SetActivePage(1);
        d.percentX.SetValue(5);
        d.percentY.SetValue(5);
        PostClick(d, d.okButton);
    });
    ASSERT_TRUE(d.Run());
    EXPECT_EQ(c.GetPaper().Width(), 1);
    EXPECT_EQ(c.GetPaper().Height(), 1);
    std::vector<uint16_t> codes = RecordCodes(c);
    ASSERT_EQ(codes.size(), 3u);
    EXPECT_EQ(codes[1], evResamplePaper);
    EXPECT_EQ(codes[2], evClearAllUndo);

    // Memory runs out while the paper is reshaped to 3000 x 3000, resampled or resized:
    // an error box, and the document, its history and its undo as they were.
    ResizeDialog& r = *TheMainWindow()->windows.resize;
    struct Case {
        const char* name;
        std::function<void()> fillAndOk;
        std::function<bool()> run;
    };
    const Case cases[] = {
        {"resolution",
         [&d] {
             d.pages.SetActivePage(0);
             d.pixelX.SetValue(3000);
             d.pixelY.SetValue(3000);
             PostClick(d, d.okButton);
         },
         [&d] { return d.Run(); }},
        {"canvas size",
         [&r] {
             r.widthField.SetValue(3000);
             r.heightField.SetValue(3000);
             PostClick(r, r.okButton);
         },
         [&r] { return r.Run(); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_TRUE(c.ResizePaper(100, 100, raTopLeft).applied);
        ASSERT_TRUE(c.FillRect(0, 0, 0, 50, 50, 0x000000).applied);
        const int32_t length = c.Recording().Buffer().WritePos();
        boxes.calls.clear();
        ui::Application::Get().Post([&k] {
            k.fillAndOk();
            allocationHooks.failFrom = 8192;
        });
        const bool changed = k.run();
        allocationHooks.failFrom = 0;
        EXPECT_FALSE(changed);
        EXPECT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(c.GetPaper().Width(), 100);
        EXPECT_EQ(c.GetPaper().Height(), 100);
        EXPECT_EQ(c.Recording().Buffer().WritePos(), length);
        EXPECT_TRUE(c.GetPaper().Layers()->CanUndo(0));
        EXPECT_EQ(c.GetPaper().Composite().GetPixel(10, 10) & 0xFFFFFF, 0u);
        EXPECT_EQ(c.GetPaper().Composite().GetPixel(60, 60) & 0xFFFFFF, 0xFFFFFFu);
    }
}

TEST_F(CanvasDialogTest, ResolutionFieldsFollowTheActiveSide) {
    DrawingWindow* w = NewCanvas(480, 320);
    ASSERT_NE(w, nullptr);
    ResolutionDialog& d = *TheMainWindow()->windows.resolution;
    ui::Application::Get().Post([&d] {
        d.pixelX.SetFocus();
        d.pixelX.SetText(L"240");
        KeyUp(d.pixelX);
        PostClick(d, d.cancelButton);
    });
    EXPECT_FALSE(d.Run());
    EXPECT_TRUE(d.XActive());
    EXPECT_EQ(d.pixelY.Text(), L"160");
    EXPECT_EQ(w->GetPaper()->Width(), 480);  // cancelled

    // A click on the height's up-down (its buddy already shows the new value) makes
    // the height the active side; the width follows.
    ui::Application::Get().Post([&d] {
        d.pixelY.SetValue(80);
        const HWND updown = d.pixelY.UpDownHandle();
        SendMessageW(GetParent(updown), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 80),
                     reinterpret_cast<LPARAM>(updown));
        PostClick(d, d.cancelButton);
    });
    EXPECT_FALSE(d.Run());
    EXPECT_FALSE(d.XActive());
    EXPECT_EQ(d.pixelX.Text(), L"120");
}

class FakeTablet : public TabletContext {
public:
    bool Loaded() const override { return loaded; }
    void Close() override { ++closes; }
    bool Open(HWND) override {
        ++opens;
        return true;
    }
    bool loaded = true;
    int closes = 0, opens = 0;
};

TEST(PreferencesDialogTest, StoredQualityIsClampedAndKept) {
    struct Case {
        int32_t stored;  // -1: absent
        int shown;
    };
    for (const Case& c : {Case{-1, 80}, Case{55, 55}, Case{0, 1}, Case{500, 100}}) {
        ClearScratchRegistry();
        if (c.stored >= 0) StoreInt(L"JpegQuality", c.stored);
        PennaroSession session;
        ASSERT_TRUE(session.Ok());
        PreferencesDialog& d = *TheMainWindow()->windows.preferences;
        EXPECT_EQ(d.JpegQuality(), c.shown);
        PostClick(d, d.cancelButton);
        EXPECT_FALSE(d.Run());
        EXPECT_EQ(d.qualityBar.Position(), c.shown);
        EXPECT_EQ(d.valueLabel.Text(), L"[" + std::to_wstring(c.shown) + L"%]");
    }
}

TEST(PreferencesDialogTest, OkTakesTheBarReopensTheTabletAndIsWrittenAtExit) {
    ClearScratchRegistry();
    StoreInt(L"JpegQuality", 55);
    {
        PennaroSession session;
        ASSERT_TRUE(session.Ok());
        PreferencesDialog& d = *TheMainWindow()->windows.preferences;
        FakeTablet tablet;
        d.tablet = &tablet;

        // Cancel forgets the bar's change.
        ui::Application::Get().Post([&d] {
            d.qualityBar.SetPosition(70);
            PostClick(d, d.cancelButton);
        });
        ASSERT_FALSE(d.Run());
        EXPECT_EQ(d.JpegQuality(), 55);
        EXPECT_EQ(tablet.closes + tablet.opens, 0);
        // Reopened, it shows the quality in use.
        ui::Application::Get().Post([&d] {
            EXPECT_EQ(d.qualityBar.Position(), 55);
            EXPECT_EQ(d.valueLabel.Text(), L"[55%]");
            // The user moves the bar: the label follows at once.
            SendMessageW(d.qualityBar.Handle(), TBM_SETPOS, TRUE, 70);
            SendMessageW(d.Handle(), WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 70),
                         reinterpret_cast<LPARAM>(d.qualityBar.Handle()));
            EXPECT_EQ(d.valueLabel.Text(), L"[70%]");
            PostClick(d, d.okButton);
        });
        // Centred in the full-screen client area.
        ASSERT_TRUE(d.Run());
        RECT r;
        GetWindowRect(d.Handle(), &r);
        EXPECT_EQ(r.left, GetSystemMetrics(SM_CXFULLSCREEN) / 2 - (r.right - r.left) / 2);
        EXPECT_EQ(r.top, GetSystemMetrics(SM_CYFULLSCREEN) / 2 - (r.bottom - r.top) / 2);
        EXPECT_EQ(d.JpegQuality(), 70);
        EXPECT_EQ(tablet.closes, 1);
        EXPECT_EQ(tablet.opens, 1);
        // Without the tablet library OK changes only the quality.
        tablet.loaded = false;
        PostClick(d, d.okButton);
        ASSERT_TRUE(d.Run());
        EXPECT_EQ(tablet.closes + tablet.opens, 2);
        d.tablet = nullptr;
        EXPECT_EQ(StoredInt(L"JpegQuality"), 55);  // written only at the end
    }
    EXPECT_EQ(StoredInt(L"JpegQuality"), 70);
}

// Every way of opening a document opens its window alike: a maximised active window is
// restored first, and the new one, active, goes to (n - 1) x 16 in the frame's client
// area (n counting it), fitted to its paper with the paper in the middle.
TEST_F(CanvasDialogTest, EveryWayOfOpeningADocumentRestoresPlacesAndFitsAlike) {
    const auto layered = std::filesystem::path(ScratchFolder()) / L"alike.wpb";
    const auto bitmap = std::filesystem::path(ScratchFolder()) / L"alike.bmp";
    const auto events = std::filesystem::path(ScratchFolder()) / L"alike.wpe";
    {
        Canvas source;
        ASSERT_TRUE(source.NewPaper(96, 40).applied);
        ASSERT_TRUE(source.Line(Brush(), 3, 3, 90, 30).applied);
        ASSERT_EQ(source.SaveToFile(layered), WpbResult::Ok);
        ASSERT_TRUE(source.ExportEvents(events));
        Surface picture;
        ASSERT_TRUE(picture.SetSize(96, 40));
        picture.Fill(0xFF336699u);
        ASSERT_EQ(SaveToBMP(picture, bitmap), ImageResult::Ok);
    }
    ASSERT_NE(TheMainWindow()->windows.session, nullptr);
    TheMainWindow()->windows.session->askRecordingName = [] { return std::wstring(); };
    WSADATA winsock;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &winsock), 0);
    struct Case {
        const char* name;
        int32_t width, height;  // of the paper it opens
        std::function<DrawingWindow*()> open;
    };
    const Case cases[] = {
        {"new canvas", 96, 40, [&] { return NewCanvas(96, 40); }},
        {"layered file", 96, 40, [&] { return TheMainWindow()->files.OpenFile(layered); }},
        {"bitmap", 96, 40, [&] { return TheMainWindow()->files.OpenFile(bitmap); }},
        {"event file", 96, 40,
         [&] { return TheMainWindow()->files.ImportEventFile(events, 1.0f); }},
        {"shared canvas", 320, 240,
         [] {
             TheMainWindow()->windows.network->port.SetValue(FreeLoopbackPort());
             TheMainWindow()->windows.network->width.SetValue(320);
             TheMainWindow()->windows.network->height.SetValue(240);
             TheMainWindow()->windows.network->maxMembers.SetValue(2);
             TheMainWindow()->windows.network->layers.SetValue(1);
             TheMainWindow()->windows.network->serverUser.SetText(L"host");
             TheMainWindow()->windows.network->serverPassword.SetText(L"pw");
             TheMainWindow()->windows.network->onStandby();
             return TheMainWindow()->windows.session->CanvasWindow();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingWindow* first = NewWindow(50, 50);
        ASSERT_NE(first, nullptr);
        first->SetWindowState(ui::WindowState::Maximized);
        Pump();
        boxes.answer = IDYES;  // a picture's history cannot be exported: open it anyway
        DrawingWindow* w = c.open();
        Pump();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(TheMainWindow()->documents.Active(), w);
        EXPECT_EQ(TheMainWindow()->documents.Count(), 2);
        EXPECT_EQ(first->State(), ui::WindowState::Normal);
        EXPECT_EQ(w->State(), ui::WindowState::Normal);
        RECT r;
        GetWindowRect(w->Handle(), &r);
        POINT corner{r.left, r.top};
        ScreenToClient(TheMainWindow()->MdiClient(), &corner);
        EXPECT_EQ(corner.x, 16);
        EXPECT_EQ(corner.y, 16);
        int32_t fw = 0, fh = 0;
        ASSERT_TRUE(w->GetPaper()->View().FittedClientSize(c.width, c.height, fw, fh));
        EXPECT_EQ(w->ClientWidth(), fw);
        EXPECT_EQ(w->ClientHeight(), fh);
        EXPECT_EQ(w->horzBar.position, CenteredPosition(w->horzBar.maximum, c.width));
        EXPECT_EQ(w->vertBar.position, CenteredPosition(w->vertBar.maximum, c.height));
        boxes.answer = IDOK;
        w->playing = 0;
        w->Destroy();
        first->Destroy();
        Pump();
        ASSERT_EQ(TheMainWindow()->documents.Count(), 0);
    }
    TheMainWindow()->windows.session->askRecordingName = nullptr;
    WSACleanup();
}

}  // namespace
}  // namespace brisolan::test
