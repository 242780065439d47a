// The preview and selection windows in-process, on the real windows: the polled drag
// with an injected pointer (scroll positions, a press alone, the release that never
// comes), Alt released over the preview, the shown window by serial number, a
// minimised preview's small image, the redraw that an uncovered window repeats, and
// the slot chosen by a release over the selection list.
#include "windows/preview_window.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <memory>

#include "app_test_support.h"
#include "base/numeric.h"
#include "canvas_access.h"
#include "document/paper.h"
#include "drawing/drawing_window.h"
#include "layers/selection.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "panels/preview_frame.h"
#include "program/main_window.h"
#include "ui/app.h"
#include "ui/display_surface.h"
#include "ui/keys.h"
#include "ui/system_services.h"
#include "view/view.h"
#include "view/view_layout.h"
#include "windows/select_window.h"

namespace brisolan::test {
namespace {

LPARAM At(int x, int y) {
    return MAKELPARAM(x, y);
}

class PreviewWindowTest : public RunningProgramTest {
protected:
    void SetUp() override {
        RunningProgramTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(ThePreviewWindow(), nullptr);
        ASSERT_EQ(TheMainWindow()->windows.preview, ThePreviewWindow());
        ASSERT_EQ(TheMainWindow()->windows.Window(ToolRole::Preview), ThePreviewWindow());
        SetClientSize(ThePreviewWindow()->Handle(), 113, 104);
        Pump();
        ui::SetCursorPosSource([this] { return cursor; });
    }
    void TearDown() override {
        ui::SetCursorPosSource({});
        RunningProgramTest::TearDown();
    }
    // The screen point of the picture's pixel (x, y).
    POINT OnPicture(int x, int y) {
        POINT p{x, y};
        ClientToScreen(ThePreviewWindow()->paintBox.Handle(), &p);
        return p;
    }
    void PressOnPicture(int x, int y) {
        cursor = OnPicture(x, y);
        SendMessageW(ThePreviewWindow()->paintBox.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    }

    POINT cursor{};
    FakeKeyState keys;
    ScopedKeyStateSource keySource{keys};
    FakeSystemMetrics screen{1024, 768};  // scroll margin 512
    ScopedSystemMetricsSource metrics{screen};
};

TEST_F(PreviewWindowTest, DragStepsMoveTheViewByTheMappedPointerAndAPressAloneDoesNot) {
    DrawingWindow* w = NewWindow(1000, 500);
    ASSERT_NE(w, nullptr);
    ThePreviewWindow()->ShowWindow(*w);
    EXPECT_TRUE(ThePreviewWindow()->ShowsWindow(*w));
    EXPECT_FALSE(ThePreviewWindow()->Stale());
    // 1000 x 500 in 113 x 104: 113 x 56, centred at (0, 24).
    EXPECT_EQ(w->GetPaper()->PreviewWindowBuffer().Width(), 113);
    EXPECT_EQ(w->GetPaper()->PreviewWindowBuffer().Height(), 56);
    EXPECT_EQ(ThePreviewWindow()->paintBox.Bounds().left, 0);
    EXPECT_EQ(ThePreviewWindow()->paintBox.Bounds().top, 24);

    const int32_t startX = w->horzBar.position, startY = w->vertBar.position;
    keys.SetDown(VK_LBUTTON, true);
    PressOnPicture(50, 20);
    EXPECT_TRUE(ThePreviewWindow()->Dragging());
    ThePreviewWindow()->TrackDrag();  // the pointer has not moved
    EXPECT_EQ(w->horzBar.position, startX);
    EXPECT_EQ(w->vertBar.position, startY);

    const float k = 1000.0f / 113.0f;
    const int cw = w->ClientWidth(), ch = w->ClientHeight();
    struct Step {
        int32_t zoomIndex;
        int x, y;
    };
    for (const Step s : {Step{0, 60, 20}, Step{0, 70, 30}, Step{2, 40, 25}}) {
        SCOPED_TRACE(testing::Message() << "zoom " << s.zoomIndex << " at " << s.x << "," << s.y);
        w->GetPaper()->View().zoomIndex = s.zoomIndex;
        w->RefreshView();
        const float z = w->GetPaper()->View().GetScale();
        cursor = OnPicture(s.x, s.y);
        ThePreviewWindow()->TrackDrag();
        const int32_t maxX = ScrollMaximum(1000, z, 512) - cw;
        const int32_t maxY = ScrollMaximum(500, z, 512) - ch;
        EXPECT_EQ(w->horzBar.position,
                  std::clamp(512 + TruncToInt(static_cast<float>(s.x) * k * z) - cw / 2, 0, maxX));
        EXPECT_EQ(w->vertBar.position,
                  std::clamp(512 + TruncToInt(static_cast<float>(s.y) * k * z) - ch / 2, 0, maxY));
        EXPECT_EQ(GetScrollPos(w->horzBar.Handle(), SB_CTL), w->horzBar.position);
    }
    // Ten picture pixels to the right at 100 %: Trunc(10 k z) further, give or take the
    // truncation of each end.
    w->GetPaper()->View().zoomIndex = 0;
    cursor = OnPicture(30, 30);
    ThePreviewWindow()->TrackDrag();
    const int32_t before = w->horzBar.position;
    cursor = OnPicture(40, 30);
    ThePreviewWindow()->TrackDrag();
    EXPECT_NEAR(w->horzBar.position - before, TruncToInt(10 * k), 1);

    // The frame is on the picture, and an uncovered picture shows it again unchanged.
    ThePreviewWindow()->Redraw();
    const PreviewFrame f = ComputePreviewFrame(
        FrameViewOf(*w->GetPaper(), w->ClientWidth(), w->ClientHeight()), 113, 56);
    const int fx = TruncToInt(f.left), fy = TruncToInt((f.top + f.bottom) / 2);
    EXPECT_EQ(ClientPixel(ThePreviewWindow()->paintBox.Handle(), fx, fy), 0xFF0000u);
    InvalidateRect(ThePreviewWindow()->paintBox.Handle(), nullptr, TRUE);
    UpdateWindow(ThePreviewWindow()->paintBox.Handle());
    EXPECT_EQ(ClientPixel(ThePreviewWindow()->paintBox.Handle(), fx, fy), 0xFF0000u);

    SendMessageW(ThePreviewWindow()->paintBox.Handle(), WM_LBUTTONUP, 0, At(40, 30));
    EXPECT_FALSE(ThePreviewWindow()->Dragging());
}

TEST_F(PreviewWindowTest, TheDragEndsOnCaptureLossAndWhenTheButtonIsFoundUp) {
    DrawingWindow* w = NewWindow(1000, 500);
    ASSERT_NE(w, nullptr);
    ThePreviewWindow()->ShowWindow(*w);
    keys.SetDown(VK_LBUTTON, true);

    PressOnPicture(50, 20);
    ASSERT_TRUE(ThePreviewWindow()->Dragging());
    EXPECT_EQ(GetCapture(), ThePreviewWindow()->paintBox.Handle());
    ReleaseCapture();  // another window took the mouse
    Pump();
    EXPECT_FALSE(ThePreviewWindow()->Dragging());
    const int32_t x = w->horzBar.position;
    cursor = OnPicture(90, 20);
    ThePreviewWindow()->TrackDrag();
    EXPECT_EQ(w->horzBar.position, x);

    // The release went elsewhere and the capture is still here: the button is up.
    PressOnPicture(50, 20);
    ASSERT_TRUE(ThePreviewWindow()->Dragging());
    keys.SetDown(VK_LBUTTON, false);
    cursor = OnPicture(90, 20);
    ThePreviewWindow()->TrackDrag();
    EXPECT_FALSE(ThePreviewWindow()->Dragging());
    EXPECT_EQ(w->horzBar.position, x);
    ReleaseCapture();
}

TEST_F(PreviewWindowTest, AltReleasedOverThePreviewEndsARotationAndTheCaptionFollowsTheLanguage) {
    DrawingWindow* w = NewWindow(640, 480);
    ASSERT_NE(w, nullptr);
    ThePreviewWindow()->ShowWindow(*w);
    ViewTransform& view = w->GetPaper()->View();
    view.SetCenter(320, 240);
    view.SetAngle(0.5f);
    w->RefreshView();
    // A drag on a turned view moves its centre.
    keys.SetDown(VK_LBUTTON, true);
    PressOnPicture(20, 20);
    cursor = OnPicture(30, 40);
    ThePreviewWindow()->TrackDrag();
    const float k = 640.0f / static_cast<float>(w->GetPaper()->PreviewWindowBuffer().Width());
    EXPECT_EQ(view.centerX, static_cast<float>(TruncToInt(30 * k)));
    EXPECT_EQ(view.centerY, static_cast<float>(TruncToInt(40 * k)));
    SendMessageW(ThePreviewWindow()->paintBox.Handle(), WM_LBUTTONUP, 0, At(30, 40));

    SendMessageW(ThePreviewWindow()->Handle(), WM_SYSKEYUP, VK_MENU, 0xC0000001);
    EXPECT_EQ(view.angle, 0.0f);
    EXPECT_TRUE(IsWindowVisible(w->horzBar.Handle()));

    TheMainWindow()->Model().SetLanguage(langEnglish);
    EXPECT_EQ(ThePreviewWindow()->Caption(), L"Preview Window");
    TheMainWindow()->Model().SetLanguage(langJapanese);
    EXPECT_EQ(ThePreviewWindow()->Caption(), L"プレビュー表示");
    ASSERT_NE(TheMainWindow()->windows.select, nullptr);
    EXPECT_EQ(TheMainWindow()->windows.select->Caption(), L"選択範囲Win");
}

TEST_F(PreviewWindowTest, ANewWindowIsNeverTakenForAClosedOneAndClearForgetsTheShownOne) {
    DrawingWindow* a = NewWindow(200, 100);
    ASSERT_NE(a, nullptr);
    ThePreviewWindow()->ShowWindow(*a);
    ASSERT_TRUE(ThePreviewWindow()->ShowsWindow(*a));
    const DrawingWindow* oldAddress = a;
    const uint64_t oldSerial = a->Serial();
    // The next window is made to take the closed one's place: only its number tells
    // them apart.
    allocationHooks.keptSize = sizeof(DrawingWindow);
    allocationHooks.keepOnDelete = a;
    boxes.answer = IDYES;
    a->Close();
    Pump();
    ASSERT_EQ(TheMainWindow()->documents.Count(), 0);
    ASSERT_EQ(allocationHooks.keepOnDelete.load(), nullptr) << "the closed window was not deleted";

    // Looked at before any message is handled; then the update tick shows the new
    // active window in the preview, whose image is built again from the new paper.
    DrawingWindow* b = TheMainWindow()->documents.Open();
    allocationHooks.keptBlock = nullptr;
    ASSERT_EQ(b, oldAddress);
    b->GetCanvas()->NewPaper(200, 100);
    b->PaperSized();
    EXPECT_NE(b->Serial(), oldSerial);
    EXPECT_FALSE(ThePreviewWindow()->ShowsWindow(*b));
    ASSERT_TRUE(b->GetCanvas()->FillLayer(0, 0x0000FF).applied);
    b->GetPaper()->ComposeAll();
    b->GetPaper()->PreviewImage().Fill(0xFF123456u);
    ASSERT_TRUE(PumpUntil([b] { return ThePreviewWindow()->ShowsWindow(*b); }));
    EXPECT_FALSE(ThePreviewWindow()->Stale());
    EXPECT_EQ(b->GetPaper()->PreviewImage().GetPixel(5, 5) & 0xFFFFFF, 0x0000FFu);
    ThePreviewWindow()->Clear();
    EXPECT_FALSE(ThePreviewWindow()->ShowsWindow(*b));
    EXPECT_FALSE(IsWindowVisible(ThePreviewWindow()->paintBox.Handle()));
}

TEST_F(PreviewWindowTest, AMinimizedPreviewGivesANewPaperASmallImageOfItsShape) {
    ShowWindow(ThePreviewWindow()->Handle(), SW_MINIMIZE);
    Pump();
    ASSERT_TRUE(ThePreviewWindow()->ClientEmpty());
    // As a playback's first record sizes the paper of a new window.
    DrawingWindow* w = NewWindow(3000, 2000);
    ASSERT_NE(w, nullptr);
    Surface& image = w->GetPaper()->PreviewImage();
    EXPECT_EQ(image.Width(), kPreviewFallbackSide);
    EXPECT_EQ(image.Height(), kPreviewFallbackSide * 2 / 3);
    // A refresh of a stroke's rectangle touches a few preview pixels, not the paper.
    image.Fill(0xFF123456u);
    w->UpdateRect(1500, 1000, 64, 64);
    int changed = 0;
    for (int32_t y = 0; y < image.Height(); ++y)
        for (int32_t x = 0; x < image.Width(); ++x) changed += image.GetPixel(x, y) != 0xFF123456u;
    EXPECT_GT(changed, 0);
    EXPECT_LE(changed, 16);  // 4 x 4 pixels of a 128 x 85 image

    ThePreviewWindow()->ShowWindow(*w);  // drawn while minimised: rebuilt small, nothing painted
    EXPECT_FALSE(ThePreviewWindow()->Stale());
    EXPECT_EQ(image.Width(), kPreviewFallbackSide);

    ShowWindow(ThePreviewWindow()->Handle(), SW_RESTORE);
    Pump();
    EXPECT_TRUE(ThePreviewWindow()->Stale());
    ThePreviewWindow()->Redraw();
    const PreviewFit fit = FitPreview(3000, 2000, ThePreviewWindow()->ClientWidth(),
                                      ThePreviewWindow()->ClientHeight());
    EXPECT_EQ(image.Width(), fit.width);
    EXPECT_EQ(image.Height(), fit.height);
}

TEST_F(PreviewWindowTest, TheSelectionWindowStaysHiddenAndChoosesTheSlotOfTheRowReleasedOn) {
    ASSERT_NE(TheMainWindow()->windows.select, nullptr);
    EXPECT_FALSE(IsWindowVisible(TheMainWindow()->windows.select->Handle()));
    DrawingWindow* w = NewWindow(120, 90);
    ASSERT_NE(w, nullptr);
    SelectionSlots& slots = *MutablePaper(*w->GetCanvas()).Selections();
    ASSERT_TRUE(slots.StoreSlot(0));
    ASSERT_TRUE(slots.StoreSlot(0));
    ASSERT_EQ(slots.HighestSlot(), 2);
    const HWND list = TheMainWindow()->windows.select->paintBox.Handle();

    struct Release {
        int y;
        int32_t current;
    };
    // Row 3 has no slot; a release above the list comes only through the capture.
    for (const Release r :
         {Release{60, 1}, Release{149, 2}, Release{10, 0}, Release{155, 0}, Release{-20, 0}}) {
        SCOPED_TRACE(r.y);
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 5));
        SendMessageW(list, WM_LBUTTONUP, 0, At(5, r.y));
        EXPECT_EQ(slots.CurrentSlot(), r.current);
    }
    // The timer draws the list while the window stays hidden.
    TheMainWindow()->windows.select->DrawSlots();
    EXPECT_EQ(TheMainWindow()->windows.select->SlotList()->GetPixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_FALSE(IsWindowVisible(TheMainWindow()->windows.select->Handle()));
}

// The red of the frame on the screen, read back from the picture's window.
int RedPixels(HWND h) {
    ui::DisplaySurface shot;
    RECT r;
    GetClientRect(h, &r);
    HDC dc = GetDC(h);
    const bool ok = shot.CopyFromDC(dc, r.right, r.bottom);
    ReleaseDC(h, dc);
    if (!ok) return -1;
    int red = 0;
    for (int32_t y = 0; y < shot.Height(); ++y)
        for (int32_t x = 0; x < shot.Width(); ++x) {
            // Anti-aliased sides are red blended over the picture (which holds no red).
            const uint32_t p = shot.GetPixel(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            red += r > g + 0x30 && r > b + 0x30;
        }
    return red;
}

// With BRISOLAN_SCREENS naming a folder, the windows stay as they are while a
// screenshot is taken from outside: NAME.ready is written there and the test waits
// (handling messages) for NAME.done, at most ten seconds.
void HoldForScreenshot(const std::wstring& name) {
    wchar_t folder[MAX_PATH] = {};
    if (!GetEnvironmentVariableW(L"BRISOLAN_SCREENS", folder, MAX_PATH)) return;
    const std::filesystem::path base = std::filesystem::path(folder) / name;
    HANDLE f = CreateFileW((base.wstring() + L".ready").c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) CloseHandle(f);
    const std::wstring done = base.wstring() + L".done";
    PumpUntil([&] { return GetFileAttributesW(done.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000);
}

TEST_F(PreviewWindowTest, TheFrameShowsPlainZoomedAndTurnedInBothLanguages) {
    DrawingWindow* w = NewWindow(1200, 800, 500, 400);
    ASSERT_NE(w, nullptr);
    Paper& paper = MutablePaper(*w->GetCanvas());
    // Something to see on the paper: a blue block and a black bar.
    paper.Composite().FillRect(100, 100, 500, 300, 0xFF3060C0u);
    paper.Composite().FillRect(700, 500, 400, 120, 0xFF000000u);
    w->RefreshView();
    SetClientSize(ThePreviewWindow()->Handle(), 200, 150);
    ThePreviewWindow()->ShowWindow(*w);
    // Under Wine without a window manager an always-on-top window that is not active
    // may still be drawn beneath the main window's: raise it for the screenshots.
    ThePreviewWindow()->BringToFront();
    const HWND picture = ThePreviewWindow()->paintBox.Handle();
    for (Language language : {langJapanese, langEnglish}) {
        TheMainWindow()->Model().SetLanguage(language);
        const std::wstring lang = language == langJapanese ? L"ja" : L"en";
        struct State {
            const wchar_t* name;
            int32_t zoomIndex;
            float angle;
        };
        for (const State s :
             {State{L"plain", 0, 0}, State{L"zoomed", 2, 0}, State{L"rotated", 0, 0.6f}}) {
            SCOPED_TRACE(testing::Message() << s.name);
            w->ResetRotation();
            paper.View().zoomIndex = s.zoomIndex;
            w->CenterOn(false, 500, 350);
            if (s.angle != 0) {
                paper.View().SetCenter(500, 350);
                paper.View().SetAngle(s.angle);
                w->RefreshView();
            }
            ThePreviewWindow()->Redraw();
            Pump();
            EXPECT_GT(RedPixels(picture), 20);
            HoldForScreenshot(L"preview-" + lang + L"-" + s.name);
        }
    }
    w->ResetRotation();
}

}  // namespace
}  // namespace brisolan::test
