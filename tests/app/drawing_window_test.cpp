// The drawing window in-process: centring and zoom against the scroll bars, undo with
// and without an open stroke and during a playback, the close question, the active
// window after each way of switching, painting before the paper has a size, and
// opening layered image files.
#include "drawing/drawing_window.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "base/numeric.h"
#include "document/canvas.h"
#include "layers/layer_stack.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "panels/preview_frame.h"
#include "program/main_window.h"
#include "ui/app.h"
#include "ui/text.h"
#include "view/view.h"
#include "view/view_layout.h"
#include "windows/preview_window.h"

namespace brisolan::test {
namespace {

// Counts the drawing windows that actually exist as children of the MDI client by walking
// FindWindowExW from each match to the next. It is independent of the document list, so tests can
// compare it with documents.Count().
int DrawingWindowsOnScreen() {
    int n = 0;
    for (HWND h = FindWindowExW(TheMainWindow()->MdiClient(), nullptr, DrawingWindow::kClassName,
                                nullptr);
         h; h = FindWindowExW(TheMainWindow()->MdiClient(), h, DrawingWindow::kClassName, nullptr))
        ++n;
    return n;
}

using DrawingWindowTest = RunningProgramTest;

// ---- Centring and zoom ----

TEST_F(DrawingWindowTest, CenterOnPutsThePaperPointAtTheCenterWithTheBarsInStep) {
    // Fixed screen metrics make the scroll margin the 512 that every expected position in the
    // table below starts from.
    FakeSystemMetrics screen(1024, 768);  // M = 512
    ScopedSystemMetricsSource metrics(screen);
    DrawingWindow* w = NewWindow(640, 480);
    ASSERT_NE(w, nullptr);
    // The 640 x 480 paper opens in a 400 x 300 client, so half the client is 200 across and 150
    // down in the arithmetic below.
    ASSERT_EQ(w->ClientWidth(), 400);
    ASSERT_EQ(w->ClientHeight(), 300);

    struct Case {
        bool fit;
        int32_t zoomIndex, x, y;
        // posX and posY are the expected bar positions before clamping.
        int32_t posX, posY;  // -1: computed from the client size the call left
    };
    // Expected position is margin + paper point × scale − half the client. At zoom 0 (scale 1),
    // point (0,0) gives 512 + 0 − 200 = 312 and 512 + 0 − 150 = 362. Point (−50, 9999) is first
    // pulled to (0, 480), giving 312 and 842. From the sums, zoom 2 scales by 2, zoom −2 by 0.25
    // and zoom 6 by 8.
    const Case cases[] = {
        {false, 0, 0, 0, 312, 362},       // the paper's corner at the centre
        {false, 0, 320, 240, 632, 602},   // the middle of the paper
        {false, 0, -50, 9999, 312, 842},  // pulled onto the paper's edges
        {false, 2, 100, 50, 512 + 200 - 200, 512 + 100 - 150},
        {false, -2, 640, 480, 512 + 160 - 200, 512 + 120 - 150},
        {false, 6, 640, 480, 512 + 5120 - 200, 512 + 3840 - 150},
        {true, 0, 320, 240, -1, -1},
        {true, -1, 10, 10, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoomIndex << " at " << c.x << "," << c.y
                                        << (c.fit ? " fit" : ""));
        // Each case starts from the same client size because the fitted cases resize the window.
        SetClientSize(w->Handle(), 400, 300);
        // Writing zoomIndex directly sets the scale that CenterOn and GetScale then use.
        w->GetPaper()->View().zoomIndex = c.zoomIndex;
        w->CenterOn(c.fit, c.x, c.y);
        const float s = w->GetPaper()->View().GetScale();
        const int cw = w->ClientWidth(), ch = w->ClientHeight();
        int32_t px = c.posX, py = c.posY;
        // With fit, the client must take the size the view reports for the whole paper, and the
        // expected position is computed from that new size.
        if (c.fit) {
            int32_t fw = 0, fh = 0;
            ASSERT_TRUE(w->GetPaper()->View().FittedClientSize(640, 480, fw, fh));
            EXPECT_EQ(cw, fw);
            EXPECT_EQ(ch, fh);
            // The point is clamped to the paper, scaled, truncated toward zero, and then offset by
            // half of the fitted client.
            px = 512 + TruncToInt(std::clamp(c.x, 0, 640) * s) - cw / 2;
            py = 512 + TruncToInt(std::clamp(c.y, 0, 480) * s) - ch / 2;
        }
        // Kept within the range the view can show, and what the bars show.
        px = std::clamp(px, 0, ScrollMaximum(640, s, 512) - cw);
        py = std::clamp(py, 0, ScrollMaximum(480, s, 512) - ch);
        EXPECT_EQ(w->horzBar.position, px);
        EXPECT_EQ(w->vertBar.position, py);
        // The stored position and the Win32 scroll bar control must agree.
        EXPECT_EQ(GetScrollPos(w->horzBar.Handle(), SB_CTL), px);
        EXPECT_EQ(GetScrollPos(w->vertBar.Handle(), SB_CTL), py);
        // Recentring refreshes the caption from the paper's caption text.
        EXPECT_EQ(w->Caption(), ui::Utf8ToWide(w->GetPaper()->GetCaption()));
    }
}

// The zoom range runs from −2 to 6. At either end, zooming further must be a no-op.
TEST_F(DrawingWindowTest, ZoomAtTheEndsOfTheRangeChangesNothing) {
    DrawingWindow* w = NewWindow(640, 480);
    ASSERT_NE(w, nullptr);
    for (int32_t end : {6, -2}) {
        w->GetPaper()->View().zoomIndex = end;
        w->CenterOn(false, 100, 100);
        // Overwriting the caption makes a refresh visible: any caption update would replace this
        // text.
        w->SetCaption(L"unchanged");
        const int32_t hx = w->horzBar.position, vy = w->vertBar.position;
        if (end == 6)
            w->ZoomInAt(false, 600, 400);
        else
            w->ZoomOutAt(false, 600, 400);
        EXPECT_EQ(w->GetPaper()->View().zoomIndex, end);
        EXPECT_EQ(w->Caption(), L"unchanged");
        EXPECT_EQ(w->horzBar.position, hx);
        EXPECT_EQ(w->vertBar.position, vy);
    }
    // One step in from the bottom end does move, and the caption shows the zoom.
    w->ZoomInAt(false, 600, 400);
    EXPECT_EQ(w->GetPaper()->View().zoomIndex, -1);
    EXPECT_NE(w->Caption().find(L" 50%"), std::wstring::npos);
    w->ZoomResetAt(false, 0, 0);
    EXPECT_NE(w->Caption().find(L"100%"), std::wstring::npos);
}

// While the view is rotated, RefreshView hides the scroll bars. Resetting the rotation shows them
// again and keeps the same paper centre.
TEST_F(DrawingWindowTest, ResetRotationKeepsTheCenterAndShowsTheBars) {
    DrawingWindow* w = NewWindow(640, 480);
    ASSERT_NE(w, nullptr);
    ViewTransform& view = w->GetPaper()->View();
    view.zoomIndex = 2;  // 200 %
    view.SetAngle(0.5f);
    view.SetCenter(300.5f, 100.0f);
    w->RefreshView();
    EXPECT_FALSE(IsWindowVisible(w->horzBar.Handle()));
    w->ResetRotation();
    EXPECT_FALSE(view.Rotated());
    EXPECT_TRUE(IsWindowVisible(w->horzBar.Handle()));
    EXPECT_TRUE(IsWindowVisible(w->vertBar.Handle()));
    const int32_t m = ScrollMargin();
    // The centre (300.5, 100) at 200 % is (601, 200) in scaled pixels. Each bar then sits at
    // margin + that value − half the client.
    EXPECT_EQ(w->horzBar.position, m + 601 - w->ClientWidth() / 2);
    EXPECT_EQ(w->vertBar.position, m + 200 - w->ClientHeight() / 2);
}

// ---- Undo ----

TEST_F(DrawingWindowTest, UndoRecordsOneStepOnlyWithoutAnOpenStrokeAndNotWhilePlaying) {
    DrawingWindow* w = NewWindow(64, 48);
    ASSERT_NE(w, nullptr);
    Canvas& canvas = *w->GetCanvas();
    const Brush& brush = TheMainWindow()->Model().CurrentBrush();
    // Copies the composite pixel by pixel, so that whole images can be compared before and after
    // each step.
    auto compositeBytes = [&] {
        const Surface& c = w->GetPaper()->Composite();
        std::vector<uint32_t> px;
        for (int y = 0; y < c.Height(); ++y)
            for (int x = 0; x < c.Width(); ++x) px.push_back(c.GetPixel(x, y));
        return px;
    };
    const auto blank = compositeBytes();
    // A finished line gives Undo something to take back, and it must change the composite.
    ASSERT_TRUE(canvas.Line(brush, 5, 5, 50, 40).applied);
    const auto drawn = compositeBytes();
    ASSERT_NE(drawn, blank);

    // An open stroke: nothing recorded, nothing changed.
    ASSERT_TRUE(canvas.BeginStroke(brush, 10, 10, 1.0f).applied);
    canvas.StrokePoint(30, 30, 1.0f);
    const int32_t openLength = canvas.Recording().Buffer().WritePos();
    w->Undo();
    EXPECT_TRUE(canvas.InStroke());
    EXPECT_EQ(canvas.Recording().Buffer().WritePos(), openLength);
    canvas.EndStroke();

    // While playing: nothing recorded.
    const int32_t closedLength = canvas.Recording().Buffer().WritePos();
    // A nonzero playing flag blocks Undo in the same way. It is cleared again so that the last
    // step can record.
    w->playing = 1;
    w->Undo();
    EXPECT_EQ(canvas.Recording().Buffer().WritePos(), closedLength);
    w->playing = 0;

    // Otherwise one undo record, and the stroke is gone again.
    w->Undo();
    EXPECT_GT(canvas.Recording().Buffer().WritePos(), closedLength);
    EXPECT_EQ(compositeBytes(), drawn);
}

// ---- Painting before the paper is sized ----

TEST_F(DrawingWindowTest, AnUnsizedPaperPaintsOnlyTheDeskAndIsSkippedByEveryRefresh) {
    // A document opened without a size has no paper yet. Every call below must be harmless and
    // leave no trace.
    DrawingWindow* w = TheMainWindow()->documents.Open();
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->PaperReady());
    SetClientSize(w->Handle(), 200, 150);
    InvalidateRect(w->Handle(), nullptr, FALSE);
    PumpFor(100);
    w->RefreshView();
    w->RecomposeAndRefresh();
    w->UpdateRect(0, 0, 10, 10);
    w->ZoomInAt(true, 5, 5);
    w->ZoomResetAt(true, 5, 5);
    w->CenterOn(true, 5, 5);
    w->Undo();
    RedrawWindow(w->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    PumpFor(100);
    // The skipped calls leave zoom at 0 and the recording empty. Painting draws only the desk
    // colour.
    EXPECT_EQ(w->GetPaper()->View().zoomIndex, 0);
    EXPECT_TRUE(w->GetCanvas()->Recording().Buffer().WritePos() == 0);
    EXPECT_EQ(ClientPixel(w->Handle(), 5, 5), DeskColor);
    EXPECT_EQ(ClientPixel(w->Handle(), 100, 70), DeskColor);
    // Sized, it shows the paper, and its preview image takes the preview's size.
    w->GetCanvas()->NewPaper(100, 100);
    w->PaperSized();
    ASSERT_NE(ThePreviewWindow(), nullptr);
    const PreviewFit fit =
        FitPreview(100, 100, ThePreviewWindow()->ClientWidth(), ThePreviewWindow()->ClientHeight());
    EXPECT_EQ(w->GetPaper()->PreviewImage().Width(), fit.width);
    EXPECT_EQ(w->GetPaper()->PreviewImage().Height(), fit.height);
    // Centring on the corner (0,0) puts the paper's corner at the middle of the client. The point
    // 5 pixels right and down from the middle therefore lies on the white new paper.
    w->CenterOn(false, 0, 0);
    PumpFor(50);
    EXPECT_EQ(ClientPixel(w->Handle(), w->ClientWidth() / 2 + 5, w->ClientHeight() / 2 + 5),
              0xFFFFFFu);
}

// ---- Closing ----

// Tool windows that count what a closing drawing window tells them.
struct CountingToolViews : LayerListView, PreviewView {
    int listsCleared = 0;
    int previewsCleared = 0;
    void ClearList() override { ++listsCleared; }
    void Redraw() override {}
    void Clear() override { ++previewsCleared; }
    void MarkStale() override {}
};

TEST_F(DrawingWindowTest, CloseAsksEveryTimeNoKeepsTheWindowYesFreesIt) {
    CountingToolViews views;
    // The counting views are a local object, so they are taken out of the main window again at the
    // end of the test.
    TheMainWindow()->windows.layers = &views;
    TheMainWindow()->windows.preview = &views;
    DrawingWindow* w = NewWindow(64, 64);
    ASSERT_NE(w, nullptr);
    // The first window is maximised. After the second window goes, it must still become the active
    // one.
    w->SetWindowState(ui::WindowState::Maximized);
    DrawingWindow* first = w;
    DrawingWindow* second = NewWindow(32, 32);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(TheMainWindow()->documents.Active(), second);
    const HWND secondHandle = second->Handle();

    // Answering No must keep the window. The question is still shown once, with the close text,
    // the program title and Yes/No buttons.
    boxes.answer = IDNO;
    second->Close();
    Pump();
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].text, Texts().msgCloseWindow);
    EXPECT_EQ(boxes.calls[0].title, L"Brisolan");
    EXPECT_EQ(boxes.calls[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(TheMainWindow()->documents.Count(), 2);
    EXPECT_TRUE(IsWindow(secondHandle));

    boxes.answer = IDYES;
    DrawingWindow* activeWhileGoing = second;
    // The update tick is switched on so the test can check that closing the last window switches
    // it off.
    TheMainWindow()->tick.SetMode(true);
    second->Close();
    Pump();
    EXPECT_EQ(boxes.calls.size(), 2u);
    EXPECT_FALSE(IsWindow(secondHandle));
    EXPECT_EQ(TheMainWindow()->documents.Count(), 1);
    // The window that was active while closing is no longer active; the remaining first window is.
    EXPECT_NE(TheMainWindow()->documents.Active(), activeWhileGoing);
    EXPECT_EQ(TheMainWindow()->documents.Active(), first);
    EXPECT_EQ(DrawingWindowsOnScreen(), 1);
    // A window that goes takes its document out of the layer list and the preview; the
    // last one leaves them empty and the update tick stopped.
    EXPECT_EQ(views.listsCleared, 1);
    EXPECT_EQ(views.previewsCleared, 1);
    // Closing the last window clears the views a second time and leaves no active document.
    first->Close();
    Pump();
    EXPECT_EQ(TheMainWindow()->documents.Count(), 0);
    EXPECT_EQ(TheMainWindow()->documents.Active(), nullptr);
    EXPECT_EQ(views.listsCleared, 2);
    EXPECT_EQ(views.previewsCleared, 2);
    EXPECT_EQ(TheMainWindow()->tick.CurrentMode(), UpdateTick::Mode::Off);
    TheMainWindow()->windows.layers = nullptr;
    TheMainWindow()->windows.preview = nullptr;
}

// The frame keeps the MDI client's answer between messages: each way of changing the
// active window is seen by the next question, asked at once without pumping.
TEST_F(DrawingWindowTest, ActiveWindowFollowsEveryWayOfSwitching) {
    // Asks the MDI client directly and maps the handle it returns back to a DrawingWindow, giving
    // a second source of truth apart from documents.Active().
    const auto reported = [] {
        return dynamic_cast<DrawingWindow*>(ui::Form::FromHandle(reinterpret_cast<HWND>(
            SendMessageW(TheMainWindow()->MdiClient(), WM_MDIGETACTIVE, 0, 0))));
    };
    // Always checks that documents.Active() matches the client's answer. It also compares against
    // an expected window only when one is given, and returns the active window for further checks.
    const auto check = [&](const char* step, DrawingWindow* expected) {
        SCOPED_TRACE(step);
        DrawingWindow* active = TheMainWindow()->documents.Active();
        EXPECT_EQ(active, reported());
        if (expected) EXPECT_EQ(active, expected);
        return active;
    };
    DrawingWindow* a = NewWindow(32, 32);
    ASSERT_NE(a, nullptr);
    check("first created", a);
    DrawingWindow* b = NewWindow(32, 32);
    DrawingWindow* c = NewWindow(32, 32);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    check("last created", c);

    a->BringToFront();
    check("brought to the front", a);
    // The Window menu's list: its items carry the windows' ids.
    SendMessageW(TheMainWindow()->Handle(), WM_COMMAND,
                 static_cast<WPARAM>(GetWindowLongPtrW(b->Handle(), GWLP_ID)), 0);
    check("Window menu", b);
    // WM_MDINEXT from b must move the activation away from b; which window it lands on is not
    // checked.
    SendMessageW(TheMainWindow()->MdiClient(), WM_MDINEXT, reinterpret_cast<WPARAM>(b->Handle()),
                 0);
    EXPECT_NE(check("next window", nullptr), b);
    // A click in a window activates it through the window itself, not the client area.
    SetWindowPos(c->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    check("activated by the system", c);
    // Minimising the active window must hand the activation to another window.
    c->SetWindowState(ui::WindowState::Minimized);
    EXPECT_NE(check("minimised", nullptr), c);

    boxes.answer = IDYES;
    DrawingWindow* closing = TheMainWindow()->documents.Active();
    ASSERT_NE(closing, nullptr);
    // The answer must already be correct right after Close, before any message is pumped.
    closing->Close();
    EXPECT_NE(check("closed, before the loop runs", nullptr), closing);
    Pump();
    DrawingWindow* left = check("closed", nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_NE(left, closing);
    // The loop ends only if every Close changes documents.Active() at once, without a pump, to
    // another window or to null.
    while (DrawingWindow* w = TheMainWindow()->documents.Active()) {
        w->Close();
        check("closed in turn", nullptr);
    }
    Pump();
    EXPECT_EQ(TheMainWindow()->documents.Count(), 0);
    check("all closed", nullptr);
    EXPECT_EQ(reported(), nullptr);
}

// ---- Opening files ----

class OpenFileTest : public DrawingWindowTest {
protected:
    // All test files live in the per-test scratch folder.
    std::filesystem::path Scratch(const std::wstring& name) {
        return std::filesystem::path(ScratchFolder()) / name;
    }
    // Writes the bytes exactly as given, in binary mode, replacing any existing file.
    static void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    static std::string ReadBytes(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(OpenFileTest, EachKindOfFileLeavesTheWindowsAndMessagesItShould) {
    // A good 96 x 40 canvas with a line in its history.
    const auto good = Scratch(L"good.wpb");
    // The source canvas's recording is kept so it can be matched against the recording of the
    // opened file.
    std::vector<uint8_t> history;
    {
        Canvas source;
        ASSERT_TRUE(source.NewPaper(96, 40).applied);
        ASSERT_TRUE(source.Line(Brush(), 3, 3, 90, 30).applied);
        ASSERT_EQ(source.SaveToFile(good), WpbResult::Ok);
        const ByteBuffer& b = source.Recording().Buffer();
        history.assign(b.Memory(), b.Memory() + b.WritePos());
    }
    const std::string goodBytes = ReadBytes(good);
    // Four bad variants: just the three bytes "WPB"; the good file with its first four bytes
    // replaced by "WPB "; the first half of the good file; and the good bytes under a .txt name.
    WriteBytes(Scratch(L"three.wpb"), "WPB");
    WriteBytes(Scratch(L"old.wpb"), "WPB " + goodBytes.substr(4));
    WriteBytes(Scratch(L"damaged.wpb"), goodBytes.substr(0, goodBytes.size() / 2));
    WriteBytes(Scratch(L"picture.txt"), goodBytes);

    struct Case {
        std::wstring name;
        // The window count accumulates, because opened windows stay open. good.wpb gives 1 and
        // GOOD.WPB then gives 2.
        int windows;         // drawing windows afterwards
        std::wstring title;  // of the one message box, empty: none
        std::wstring text;
    };
    // Each failing case shows exactly one box, with the title and text given. A missing file and a
    // three-byte file use a different title from the old and damaged files.
    const Case cases[] = {
        {L"missing.wpb", 0, L"エラー", Texts().msgFileNotFound},
        {L"three.wpb", 0, L"エラー", Texts().msgUnknownFormat},
        {L"old.wpb", 0, L"警告", Texts().msgUnknownFormat},
        {L"damaged.wpb", 0, L"警告", Texts().msgUnknownFormat},
        {L"picture.txt", 0, L"", L""},
        {L"good.wpb", 1, L"", L""},
        {L"GOOD.WPB", 2, L"", L""},  // the extension in any case (the file system ignores it)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << ui::WideToUtf8(c.name));
        boxes.calls.clear();
        DrawingWindow* w = TheMainWindow()->files.OpenFile(Scratch(c.name));
        Pump();
        EXPECT_EQ(TheMainWindow()->documents.Count(), c.windows);
        EXPECT_EQ(DrawingWindowsOnScreen(), c.windows);
        if (c.title.empty()) {
            EXPECT_TRUE(boxes.calls.empty());
        } else {
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].title, c.title);
            EXPECT_EQ(boxes.calls[0].text, c.text);
        }
        // The .txt file is refused without a message or a window, so OpenFile returns null just as
        // it does for the failures.
        if (c.windows == 0 || c.name == L"picture.txt") {
            EXPECT_EQ(w, nullptr);
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(TheMainWindow()->documents.Active(), w);
        EXPECT_EQ(w->GetPaper()->Width(), 96);
        EXPECT_EQ(w->GetPaper()->Height(), 40);
        // The history, then the clearing of the undo rings the loader adds.
        const ByteBuffer& r = w->GetCanvas()->Recording().Buffer();
        // The opened recording starts with the saved history byte for byte. The loader may append
        // more records after it.
        ASSERT_GE(r.WritePos(), static_cast<int32_t>(history.size()));
        EXPECT_TRUE(std::equal(history.begin(), history.end(), r.Memory()));
        EXPECT_EQ(w->Caption(), ui::Utf8ToWide(w->GetPaper()->GetCaption()));
        EXPECT_NE(w->Caption().find(c.name), std::wstring::npos);
        // Placed by the number of windows, fitted, and the bars where a new paper shows.
        RECT r2;
        GetWindowRect(w->Handle(), &r2);
        POINT corner{r2.left, r2.top};
        ScreenToClient(TheMainWindow()->MdiClient(), &corner);
        // New windows cascade 16 pixels down and right for each window already open, so the second
        // window starts at (16,16).
        EXPECT_EQ(corner.x, (c.windows - 1) * 16);
        EXPECT_EQ(corner.y, (c.windows - 1) * 16);
        // Both bars sit at half their maximum, less half the paper's size, less 32. For the 96 x
        // 40 paper that means maximum/2 − 48 − 32 across and maximum/2 − 20 − 32 down.
        EXPECT_EQ(w->horzBar.position, w->horzBar.maximum / 2 - 96 / 2 - 32);
        EXPECT_EQ(w->vertBar.position, w->vertBar.maximum / 2 - 40 / 2 - 32);
    }
}

// A file that starts like a canvas file but holds nothing else is refused. The maximised window
// already open must keep its state and stay active.
TEST_F(OpenFileTest, ARefusedFileLeavesAMaximizedWindowMaximized) {
    DrawingWindow* w = NewWindow(50, 50);
    ASSERT_NE(w, nullptr);
    w->SetWindowState(ui::WindowState::Maximized);
    Pump();
    WriteBytes(Scratch(L"bad.wpb"), "WPB2 but nothing else");
    EXPECT_EQ(TheMainWindow()->files.OpenFile(Scratch(L"bad.wpb")), nullptr);
    Pump();
    EXPECT_EQ(w->State(), ui::WindowState::Maximized);
    EXPECT_EQ(TheMainWindow()->documents.Count(), 1);
    EXPECT_EQ(TheMainWindow()->documents.Active(), w);
}

TEST_F(OpenFileTest, TheRecoveredAutosaveFileOpensAsNoname) {
    // A second session whose first activation finds the autosave file.
    boxes.answer = IDYES;
    // Ending the session answers Yes to any question it asks while closing, and it leaves no main
    // window until the new session is created.
    session_.reset();
    const auto autosave = Scratch(L"$$$tmp.wpb");
    {
        // A 30 x 20 canvas is saved under the autosave name, where the next session looks for it.
        Canvas source;
        ASSERT_TRUE(source.NewPaper(30, 20).applied);
        ASSERT_EQ(source.SaveToFile(autosave), WpbResult::Ok);
    }
    // The new session must show exactly one information box, answered with OK, during its first
    // activation.
    boxes.answer = IDOK;
    boxes.calls.clear();
    session_ = std::make_unique<PennaroSession>();
    // Waits until the new main window exists and has finished its first activation.
    ASSERT_TRUE(PumpUntil([] { return TheMainWindow() && !TheMainWindow()->firstActivation; }));
    ASSERT_EQ(boxes.calls.size(), 1u);
    EXPECT_EQ(boxes.calls[0].title, L"情報");
    ASSERT_EQ(TheMainWindow()->documents.Count(), 1);
    DrawingWindow* w = TheMainWindow()->documents.Active();
    ASSERT_NE(w, nullptr);
    // The recovered file opens as an unnamed document at its own size and at 100 %.
    EXPECT_EQ(w->GetPaper()->Name(), "NONAME");
    EXPECT_EQ(w->Caption(), L"<OFFLINE>  \"NONAME\" 30*20 : 100%");
}

}  // namespace
}  // namespace brisolan::test
