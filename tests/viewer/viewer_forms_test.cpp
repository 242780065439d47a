// The viewer's two windows driven in-process: playback, the slideshow, the play list's
// sources, broken files, zoom and pan.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control_panel.h"
#include "document/paper.h"
#include "playback_window.h"
#include "records/event_stream.h"
#include "ui/app.h"
#include "ui/keys.h"
#include "ui/single_instance.h"
#include "ui/text.h"
#include "ui/work_area.h"
#include "view/view.h"
#include "view/view_layout.h"
#include "viewer_program.h"
#include "viewer_test_support.h"

namespace brisolan::test {
namespace {

using viewer::controlPanel;
using viewer::playbackWindow;

// FILETIME ticks of a day in 2024 plus s seconds.
uint64_t Ticks(int s) {
    // A FILETIME tick is 100 ns, so a second is 10,000,000 ticks and Ticks(3) lies 30,000,000
    // ticks after Ticks(0); the tests pass these as file times, and one second apart is enough to
    // fix the by-date order.
    return 133500000000000000ull + static_cast<uint64_t>(s) * 10000000ull;
}

std::wstring PictureFile(const std::wstring& path) {
    // 64 x 48 paper with a red layer and a blue 32 x 24 rectangle from 16,12, so a point such as
    // 2,2 stays red and 30,20 turns blue.
    WriteFileBytes(path, Join({NewPaperRecord(64, 48), FillLayerRecord(255, 0, 0),
                               FillRectRecord(16, 12, 32, 24, 0, 0, 255), EndRecord()}));
    return path;
}

// n small rectangles: n + 3 playback steps.
std::wstring RectsFile(const std::wstring& path, int n) {
    // A 40 x 30 white paper: each rectangle starts at i % 30, i % 20 and is 4 pixels square, so
    // even the last corner, 29 + 4 by 19 + 4, stays on the paper.
    std::vector<uint8_t> bytes = Join({NewPaperRecord(40, 30), FillLayerRecord(255, 255, 255)});
    for (int i = 0; i < n; ++i) {
        auto r = FillRectRecord(i % 30, i % 20, 4, 4, 0, 128, 0);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    // The end record goes after every rectangle; without it the stream reads as truncated, as the
    // broken-file cases show.
    auto end = EndRecord();
    bytes.insert(bytes.end(), end.begin(), end.end());
    WriteFileBytes(path, bytes);
    return path;
}

RECT ClientOf(HWND h) {
    // Zeroed first, so a failed GetClientRect, for instance on a destroyed window, gives an empty
    // rectangle.
    RECT r = {};
    GetClientRect(h, &r);
    return r;
}

void Idle() {
    // One idle pass of the playback window, as the message loop would run it; the done flag it
    // fills is ignored. Tests move clock_ first, then call this so timed work sees the new time.
    bool done = false;
    playbackWindow->AppIdle(done);
}

// Each test gets its own recorder of message boxes and a fake clock that only moves when a test
// adds to now.
class ViewerFormsTest : public ::testing::Test {
protected:
    MessageBoxRecorder boxes_;
    FakeClock clock_;
};

TEST_F(ViewerFormsTest, CommandLineFilePlaysToTheEndWithoutAnActivation) {
    const std::wstring file = PictureFile(ScratchFolder() + L"picture.wpe");
    ViewerSession session(file);
    ASSERT_TRUE(session.Ok());
    // The posted first-activation work ran whether or not an activation came.
    EXPECT_FALSE(controlPanel->firstActivation);
    // Playing has already started from the command line, with nothing run but the session's setup.
    ASSERT_EQ(playbackWindow->playing, 1);
    EXPECT_EQ(session.Caption(),
              L"<OFFLINE>  \"NONAME\" 64*48 : 100% : <Playing at     :21[%] : 0[ms]>");
    // The list shows the file name alone, not the full path.
    EXPECT_EQ(controlPanel->fileList.Count(), 1);
    EXPECT_EQ(controlPanel->fileList.Item(0), L"picture.wpe");
    EXPECT_EQ(controlPanel->fileList.ItemIndex(), 0);

    // 42 ms pass on the fake clock, so the exit caption reads 42 ms and finishTime is exactly the
    // new now.
    clock_.now += 42;
    ASSERT_TRUE(session.PlayToEnd());
    EXPECT_EQ(session.Caption(),
              L"<OFFLINE>  \"NONAME\" 64*48 : 100% : <Exit file play   : 42[ms]>");
    EXPECT_EQ(playbackWindow->finishTime, clock_.now);
    // The top byte is masked off so only the colour is compared: 2,2 is the red fill, 30,20 lies
    // inside the blue rectangle.
    EXPECT_EQ(playbackWindow->paper->Composite().GetPixel(2, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(playbackWindow->paper->Composite().GetPixel(30, 20) & 0xFFFFFF, 0x0000FFu);

    // Fitted (paper + 80) and placed with a 32-pixel grey border.
    const RECT client = ClientOf(playbackWindow->Handle());
    // Client size is paper plus 80: 64 + 80 = 144 and 48 + 80 = 128.
    EXPECT_EQ(client.right, 144);
    EXPECT_EQ(client.bottom, 128);
    EXPECT_EQ(playbackWindow->paper->View().originX, 32);
    EXPECT_EQ(playbackWindow->paper->View().originY, 32);
    // The bar position and the origin add up to the scroll margin; the pan test shows the same
    // rule with position 0 and origin ScrollMargin().
    EXPECT_EQ(playbackWindow->horzBar.position, ScrollMargin() - 32);
}

TEST_F(ViewerFormsTest, ABrokenFileIsReportedWithItsPathAndEndsTheProgram) {
    const std::wstring folder = NewFolder(L"broken");
    struct Case {
        const wchar_t* name;
        std::vector<uint8_t> bytes;
        bool write;
    };
    // A record put ahead of the paper record, so the stream does not open with a paper.
    const std::vector<uint8_t> paperColor = {0x01, 0x02, 1, 2, 3};
    // Each case fails differently: a wrong first record, no end record, no bytes, no file, a paper
    // of the other kind, a zero width, and a width of 7000, where 6399 still plays in the
    // work-area test.
    const Case cases[] = {
        {L"refused.wpe", Join({paperColor, NewPaperRecord(64, 48), EndRecord()}), true},
        {L"truncated.wpe", Join({NewPaperRecord(64, 48), FillLayerRecord(1, 2, 3)}), true},
        {L"empty.wpe", {}, true},
        {L"missing.wpe", {}, false},
        // Valid streams whose first record sizes no paper.
        {L"unsized.wpe",
         Join({NewPaperRecord(64, 48, 0x0208), FillLayerRecord(1, 2, 3), EndRecord()}), true},
        {L"zero.wpe", Join({NewPaperRecord(0, 48), EndRecord()}), true},
        {L"huge.wpe", Join({NewPaperRecord(7000, 10), EndRecord()}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << ui::WideToUtf8(c.name));
        const std::wstring path = folder + c.name;
        if (c.write) WriteFileBytes(path, c.bytes);
        // Cleared per case so each one is checked for its own single report.
        boxes_.calls.clear();
        // A fresh session per case, since every broken file ends the program.
        ViewerSession session;
        ASSERT_TRUE(session.Ok());
        playbackWindow->PlaySingleFile(path, false);
        session.PlayToEnd();
        // Exactly one box: a second report would show the error path running twice.
        ASSERT_EQ(boxes_.calls.size(), 1u);
        EXPECT_EQ(boxes_.calls[0].text, L"File corrupted    <" + path + L">");
        EXPECT_TRUE(boxes_.calls[0].type & MB_ICONERROR);
        // The streamed text is what a failure prints: the window should already be destroyed.
        EXPECT_EQ(playbackWindow->Handle(), nullptr) << "the program goes on";
        EXPECT_TRUE(ui::Application::Get().Terminated());
    }
}

// After the first record, a record the paper cannot apply (a second paper of the other
// kind, a size it cannot make) ends that file as its end record would: no report, and
// the next file plays after the delay.
TEST_F(ViewerFormsTest, ARecordThePaperCannotApplyLaterEndsThatFileAndTheShowGoesOn) {
    const std::wstring folder = NewFolder(L"later");
    // Times 3, 2, 1 make the by-date order alt-later, resize-later, plain, the order of files[]
    // below.
    WriteFileBytes(folder + L"alt-later.wpe",
                   Join({NewPaperRecord(64, 48), FillLayerRecord(1, 2, 3),
                         NewPaperRecord(64, 48, 0x0208), FillLayerRecord(9, 9, 9), EndRecord()}),
                   Ticks(3));
    // The raw record is passed through as given; after it, the file's paper stays 50 wide with
    // colour 4,5,6.
    WriteFileBytes(folder + L"resize-later.wpe",
                   Join({NewPaperRecord(50, 40),
                         FillLayerRecord(4, 5, 6),
                         {0x02, 0x02, 0x00, 0x00, 0x30, 0x00, 0x00},
                         EndRecord()}),
                   Ticks(2));
    WritePlainFile(folder + L"plain.wpe", 20, 10, 7, 8, 9, Ticks(1));
    ViewerSession session;
    // The folder dialog is replaced by a hook that hands back the folder without its trailing
    // separator.
    viewer::ControlPanel::ChooseFolder = [&](HWND, std::wstring& chosen) {
        chosen = folder.substr(0, folder.size() - 1);
        return true;
    };
    // A delay of one second: each file's end plus 1000 ms on the fake clock starts the next.
    controlPanel->delayEdit.SetValue(1);
    controlPanel->PickFolder();
    // Reset so no later test picks up the hook.
    viewer::ControlPanel::ChooseFolder = nullptr;

    const struct {
        int32_t width;
        uint32_t color;  // the paper as the file leaves it
    } files[] = {{64, 0x010203}, {50, 0x040506}, {20, 0x070809}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(playbackWindow->playing, 1);
        EXPECT_EQ(playbackWindow->list.currentIndex, k);
        ASSERT_TRUE(session.PlayToEnd());
        EXPECT_TRUE(boxes_.calls.empty());
        ASSERT_NE(playbackWindow->Handle(), nullptr);
        EXPECT_NE(session.Caption().find(L"<Exit file play"), std::wstring::npos);
        // Width and colour come from the records before the one the paper cannot apply; nothing
        // after it is played.
        EXPECT_EQ(playbackWindow->paper->Width(), files[k].width);
        EXPECT_EQ(playbackWindow->paper->Composite().GetPixel(5, 5) & 0xFFFFFF, files[k].color);
        clock_.now += 1000;
        Idle();
    }
    // After the third file the show wraps back to the first.
    EXPECT_EQ(playbackWindow->list.currentIndex, 0);  // round again
    EXPECT_EQ(playbackWindow->playing, 1);
}

TEST_F(ViewerFormsTest, TheSlideshowWaitsTheDelayFromTheEndAndWrapsAround) {
    const std::wstring folder = NewFolder(L"show");
    WritePlainFile(folder + L"a.wpe", 10, 10, 1, 1, 1, Ticks(1));
    WritePlainFile(folder + L"b.wpe", 20, 20, 2, 2, 2, Ticks(2));
    WritePlainFile(folder + L"c.wpe", 30, 30, 3, 3, 3, Ticks(3));
    ViewerSession session;
    viewer::ControlPanel::ChooseFolder = [&](HWND, std::wstring& chosen) {
        chosen = folder.substr(0, folder.size() - 1);  // the browser gives no separator
        return true;
    };
    // Two seconds, which the loop below splits as 1999 ms waiting and the 2000th ending the wait.
    controlPanel->delayEdit.SetValue(2);
    controlPanel->PickFolder();
    viewer::ControlPanel::ChooseFolder = nullptr;

    // Newest first.
    ASSERT_EQ(playbackWindow->list.Count(), 3);
    EXPECT_EQ(controlPanel->fileList.Item(0), L"c.wpe");
    EXPECT_EQ(controlPanel->fileList.Item(2), L"a.wpe");
    // Newest first by time: c 30, b 20, a 10, then c again after the wrap.
    const int sides[] = {30, 20, 10, 30};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(playbackWindow->playing, 1);
        EXPECT_EQ(playbackWindow->paper->Width(), sides[k]);
        EXPECT_EQ(playbackWindow->list.currentIndex, k % 3);
        EXPECT_EQ(controlPanel->fileList.ItemIndex(), k % 3);
        clock_.now += 500;  // the delay counts from the end, not from the start
        ASSERT_TRUE(session.PlayToEnd());
        // 500 ms went by before the end; had the delay counted from the start, the wait would have
        // ended at 1500 ms here.
        clock_.now += 1999;
        Idle();
        EXPECT_EQ(playbackWindow->waiting, 1);
        EXPECT_EQ(playbackWindow->playing, 0);
        // The 2000th millisecond after the end ends the wait and starts the next file.
        clock_.now += 1;
        Idle();
        EXPECT_EQ(playbackWindow->waiting, 0);
    }
}

TEST_F(ViewerFormsTest, OneFileWithNoDelayPlaysAgainAndAgain) {
    const std::wstring file = RectsFile(ScratchFolder() + L"again.wpe", 5);
    ViewerSession session;
    // With a zero delay the single file restarts on the next idle pass after its end.
    controlPanel->delayEdit.SetValue(0);
    playbackWindow->PlaySingleFile(file, false);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(session.PlayToEnd());
        EXPECT_NE(session.Caption().find(L"<Exit file play"), std::wstring::npos);
        clock_.now += 10;
        Idle();  // the next pass starts it again and plays its first step
        ASSERT_EQ(playbackWindow->playing, 1);
        // startTime is taken at the restart, so it equals the clock after the 10 ms step.
        EXPECT_EQ(playbackWindow->startTime, clock_.now);
        // Restarting does not add the file to the list again.
        EXPECT_EQ(playbackWindow->list.Count(), 1);
    }
}

TEST_F(ViewerFormsTest, PlayingSlowlyTakesAStepEvery8ms) {
    const std::wstring file = RectsFile(ScratchFolder() + L"slow.wpe", 20);
    ViewerSession session;
    controlPanel->slowCheck.SetChecked(true);
    playbackWindow->PlaySingleFile(file, false);
    // The read position after the file was opened; slow steps are measured from here.
    const int32_t start = playbackWindow->packet->Buffer().ReadPos();
    // Seven passes at 0 to 6 ms, none of them late enough for a step.
    for (int i = 0; i < 7; ++i) {
        Idle();
        clock_.now += 1;
    }
    Idle();  // 7 ms after the start
    EXPECT_EQ(playbackWindow->packet->Buffer().ReadPos(), start);
    clock_.now += 1;
    Idle();
    Idle();
    EXPECT_EQ(playbackWindow->packet->Buffer().ReadPos(), start + 6);  // one record: the fill
}

TEST_F(ViewerFormsTest, ASecondStartHandsOverOnlyEventFiles) {
    const std::wstring u = WritePlainFile(ScratchFolder() + L"u.wpe", 20, 10);
    const std::wstring t = WritePlainFile(ScratchFolder() + L"t.txt", 30, 15);
    ViewerSession session;
    // The byte count is passed apart from the string, so a test can send fewer or more bytes than
    // the text holds; the result is what the window's WM_COPYDATA handler returns.
    auto send = [&](const std::string& bytes, size_t size) {
        COPYDATASTRUCT cds = {};
        cds.cbData = static_cast<DWORD>(size);
        cds.lpData = const_cast<char*>(bytes.data());
        return SendMessageW(playbackWindow->Handle(), WM_COPYDATA, 0,
                            reinterpret_cast<LPARAM>(&cds));
    };
    // Read no further than cbData: the bytes after it would make the path a .txt.
    const std::string path = ui::WideToCp932(u);
    EXPECT_EQ(send(path + "junk.txt", path.size()), 1);
    ASSERT_EQ(playbackWindow->playing, 1);
    EXPECT_EQ(playbackWindow->paper->Width(), 20);
    EXPECT_EQ(playbackWindow->list.Count(), 1);
    EXPECT_EQ(playbackWindow->list[0].path, u);

    const std::string other = ui::WideToCp932(t);
    // The size counts the terminating zero; the message is answered with 1, but a .txt path
    // neither plays nor enters the list.
    EXPECT_EQ(send(other, other.size() + 1), 1);
    EXPECT_EQ(playbackWindow->paper->Width(), 20);
    EXPECT_EQ(playbackWindow->list[0].path, u);

    // A path code page 932 cannot carry, through the second start's own sender.
    const std::wstring wide = WritePlainFile(ScratchFolder() + L"café_한국어.wpe", 24, 12);
    // Goes by the playback window's class name, as a second start would; the wide path must arrive
    // intact and play 24 wide without a message box.
    ASSERT_TRUE(ui::HandOverToRunningInstance(viewer::PlaybackClassName, wide));
    ASSERT_EQ(playbackWindow->playing, 1);
    EXPECT_EQ(playbackWindow->paper->Width(), 24);
    EXPECT_EQ(playbackWindow->list[0].path, wide);
    EXPECT_TRUE(boxes_.calls.empty());
}

TEST_F(ViewerFormsTest, ListClicksOutsideTheListDoNothing) {
    const std::wstring folder = NewFolder(L"clicks");
    RectsFile(folder + L"a.wpe", 30);
    RectsFile(folder + L"b.wpe", 30);
    ViewerSession session;
    // Two files, so valid indices are 0 and 1.
    ASSERT_TRUE(playbackWindow->ScanFolder(folder));
    playbackWindow->PlayEntryAt(0);
    Idle();
    // Read position after one played step; any restart or extra step would move it.
    const int32_t pos = playbackWindow->packet->Buffer().ReadPos();
    // Below the range, one past the last and far beyond: none of them starts a file.
    for (int index : {-1, 2, 1000}) playbackWindow->PlayEntryAt(index);
    // No selection, so playing the selected entry has nothing to play.
    controlPanel->fileList.SetItemIndex(-1);
    controlPanel->PlaySelectedEntry();
    EXPECT_EQ(playbackWindow->playing, 1);
    EXPECT_EQ(playbackWindow->list.currentIndex, 0);
    EXPECT_EQ(playbackWindow->packet->Buffer().ReadPos(), pos);
}

TEST_F(ViewerFormsTest, DropsTakeTheEventFilesAmongTheFirst32) {
    const std::wstring folder = NewFolder(L"drop");
    const std::wstring text = WritePlainFile(folder + L"a.txt", 12, 12);
    const std::wstring event = WritePlainFile(folder + L"b.wpe", 14, 14);
    ViewerSession session;
    // Only the .wpe among the two dropped files is kept, and it plays at once.
    playbackWindow->TakeDroppedFiles({text, event});
    EXPECT_EQ(playbackWindow->list.Count(), 1);
    EXPECT_EQ(playbackWindow->paper->Width(), 14);

    std::vector<std::wstring> many;
    // One more than the limit: the newest file is the one past it.
    for (int i = 0; i <= viewer::kMaxDropFiles; ++i) {
        wchar_t name[16];
        swprintf(name, 16, L"f%02d.wpe", i);
        many.push_back(WritePlainFile(folder + name, 10 + i, 10, 0, 0, 0, Ticks(i)));
    }
    playbackWindow->TakeDroppedFiles(many);
    // Only the files up to the limit are taken; the one past it, though newest, is left out.
    ASSERT_EQ(playbackWindow->list.Count(), 32);
    EXPECT_EQ(controlPanel->fileList.Count(), 32);
    // Newest among those taken is f31, whose width is 10 + 31 = 41, the file that plays.
    EXPECT_EQ(controlPanel->fileList.Item(0), L"f31.wpe");  // the newest of the first 32
    EXPECT_EQ(playbackWindow->paper->Width(), 41);

    // Nothing to play: the list and the playback stay.
    playbackWindow->TakeDroppedFiles({text});
    EXPECT_EQ(playbackWindow->list.Count(), 32);
    EXPECT_EQ(controlPanel->fileList.Count(), 32);
    EXPECT_EQ(playbackWindow->paper->Width(), 41);
}

TEST_F(ViewerFormsTest, ChangingTheOrderFollowsTheFileThatPlays) {
    const std::wstring folder = NewFolder(L"order");
    // By date: w3, w1, w4, w2; the third, w4, plays. Two share a time.
    WritePlainFile(folder + L"w1.wpe", 11, 11, 0, 0, 0, Ticks(30));
    WritePlainFile(folder + L"w2.wpe", 12, 12, 0, 0, 0, Ticks(10));
    WritePlainFile(folder + L"w3.wpe", 13, 13, 0, 0, 0, Ticks(40));
    WritePlainFile(folder + L"w4.wpe", 14, 14, 0, 0, 0, Ticks(10));
    ViewerSession session;
    ASSERT_TRUE(playbackWindow->ScanFolder(folder));
    // By time the order is w3 (40 s), w1 (30 s), then w2 and w4 at 10 s in directory order.
    playbackWindow->SortByDate();
    // Directory order decides between w2 and w4; pick w4 wherever it is.
    int w4 = -1;
    for (int i = 0; i < controlPanel->fileList.Count(); ++i)
        if (controlPanel->fileList.Item(i) == L"w4.wpe") w4 = i;
    // w4 shares its time with w2, so it sits at index 2 or 3.
    ASSERT_GE(w4, 2);
    EXPECT_EQ(controlPanel->fileList.Item(0), L"w3.wpe");
    EXPECT_EQ(controlPanel->fileList.Item(1), L"w1.wpe");
    controlPanel->fileList.SetItemIndex(w4);
    controlPanel->PlaySelectedEntry();
    ASSERT_EQ(playbackWindow->paper->Width(), 14);

    // The second order choice sorts by name: w1, w2, w3, w4, so w4 moves to index 3.
    controlPanel->orderChoice.SetItemIndex(1);
    controlPanel->ApplyOrder();
    EXPECT_EQ(controlPanel->fileList.Item(0), L"w1.wpe");
    EXPECT_EQ(controlPanel->fileList.ItemIndex(), 3);
    EXPECT_EQ(playbackWindow->list.currentIndex, 3);
    EXPECT_EQ(playbackWindow->list.Current().path, folder + L"w4.wpe");
    EXPECT_EQ(playbackWindow->playing, 1);  // the order changes nothing of the playback
    // Back to by date: the selection follows w4 to wherever the tie puts it.
    controlPanel->orderChoice.SetItemIndex(0);
    controlPanel->ApplyOrder();
    EXPECT_EQ(controlPanel->fileList.Item(controlPanel->fileList.ItemIndex()), L"w4.wpe");
}

TEST_F(ViewerFormsTest, AFolderGivesItsEventFilesOnly) {
    const std::wstring folder = NewFolder(L"scan");
    WritePlainFile(folder + L"a.wpe", 10, 10);
    // Upper-case extension counts, as HasWpeExtension accepts any case.
    WritePlainFile(folder + L"B.WPE", 10, 10);
    WritePlainFile(folder + L"c.txt", 10, 10);
    WritePlainFile(folder + L"d.wpex", 10, 10);
    // A folder named like an event file is not taken as one.
    CreateDirectoryW((folder + L"sub.wpe").c_str(), nullptr);
    const std::wstring none = NewFolder(L"scan-none");
    WritePlainFile(none + L"c.txt", 10, 10);

    ViewerSession session;
    ASSERT_TRUE(playbackWindow->ScanFolder(folder));
    std::vector<std::wstring> names = playbackWindow->list.FileNames();
    // Sorted here since the scan gives directory order; byte order puts "B.WPE" (0x42) before
    // "a.wpe" (0x61).
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"B.WPE", L"a.wpe"}));
    EXPECT_EQ(controlPanel->fileList.Count(), 2);

    // No event file: the scan fails and the earlier list and its display stay.
    EXPECT_FALSE(playbackWindow->ScanFolder(none));
    EXPECT_EQ(playbackWindow->list.Count(), 2);
    EXPECT_EQ(controlPanel->fileList.Count(), 2);
}

TEST_F(ViewerFormsTest, AFolderGivesNoMoreEntriesThanTheLimit) {
    const std::wstring folder = NewFolder(L"many");
    for (int i = 0; i < 4; ++i) WritePlainFile(folder + std::to_wstring(i) + L".wpe", 10, 10);
    ViewerSession session;
    // A limit of 3 takes three of the four files; 4 takes them all.
    ASSERT_TRUE(playbackWindow->ScanFolder(folder, 3));
    EXPECT_EQ(playbackWindow->list.Count(), 3);
    EXPECT_EQ(controlPanel->fileList.Count(), 3);
    ASSERT_TRUE(playbackWindow->ScanFolder(folder, 4));
    EXPECT_EQ(playbackWindow->list.Count(), 4);
    EXPECT_EQ(controlPanel->fileList.Count(), 4);
}

// ---- Windows on the screen ----

bool Inside(const RECT& r, const RECT& area) {
    // Right and bottom are exclusive edges, so a rectangle ending on the area's edge is still
    // inside.
    return r.left >= area.left && r.top >= area.top && r.right <= area.right &&
           r.bottom <= area.bottom;
}

std::string Describe(const RECT& r) {
    // Prints "left,top-right,bottom" for failure messages.
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

TEST(WorkAreaTest, KeepInsideMovesByTheLeastAndCutsOnlyWhatIsTooLarge) {
    const RECT area = {-1280, 40, 0, 1024};  // a monitor left of the primary, bar on top
    struct Case {
        RECT r, expected;
    } cases[] = {
        {{-1000, 100, -600, 400}, {-1000, 100, -600, 400}},  // inside: unchanged
        {{-200, 100, 200, 400}, {-400, 100, 0, 400}},        // over the right edge
        {{-1400, 0, -1000, 300}, {-1280, 40, -880, 340}},    // over the left and top
        {{-500, 900, -100, 1200}, {-500, 724, -100, 1024}},  // over the bottom
        {{-1000, 100, 5000, 200}, {-1280, 100, 0, 200}},     // too wide
        {{200, 80, 6679, 6599}, {-1280, 40, 0, 1024}},       // too large both ways
    };
    // Traced: over the right edge, 400 wide ending at 200, moves 200 left to end at 0; over the
    // left and top, it moves 280 right and 40 down; over the bottom, up 176 to end at 1024; wider
    // than 1280 it is cut to the area's width only.
    for (const Case& c : cases) {
        const RECT got = ui::KeepInside(c.r, area);
        EXPECT_TRUE(EqualRect(&got, &c.expected)) << Describe(c.r) << " -> " << Describe(got);
    }
}

TEST_F(ViewerFormsTest, AFittedWindowStaysInsideTheWorkArea) {
    ViewerSession session;
    const HWND h = playbackWindow->Handle();
    RECT start = {};
    GetWindowRect(h, &start);
    // The work area of the monitor the window started on; every check below uses it.
    const RECT area = ui::WorkAreaNear(start);

    // The largest paper: the window takes the whole work area, caption buttons and
    // scroll bars included, and the panel beside it stays on the screen too.
    ASSERT_TRUE(playbackWindow->PlaySingleFile(
        WritePlainFile(ScratchFolder() + L"largest.wpe", 6399, 6399), false));
    RECT r = {};
    GetWindowRect(h, &r);
    EXPECT_TRUE(EqualRect(&r, &area)) << Describe(r) << " in " << Describe(area);
    // Activated first, so the panel is placed beside a window that has the focus.
    SetActiveWindow(h);
    playbackWindow->KeepPanelBeside();
    RECT panel = {};
    GetWindowRect(controlPanel->Handle(), &panel);
    EXPECT_TRUE(Inside(panel, area)) << Describe(panel) << " in " << Describe(area);

    // A window near the bottom right corner moves as far as a paper that fits needs,
    // and keeps the fitted size.
    SetWindowPos(h, nullptr, area.right - 100, area.bottom - 100, 200, 150,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(playbackWindow->PlaySingleFile(
        WritePlainFile(ScratchFolder() + L"small.wpe", 300, 200), false));
    GetWindowRect(h, &r);
    EXPECT_TRUE(Inside(r, area)) << Describe(r) << " in " << Describe(area);
    EXPECT_EQ(r.right, area.right);
    EXPECT_EQ(r.bottom, area.bottom);
    // Fitted client is paper plus 80, 380 x 280, and the window moved only until its right and
    // bottom meet the area's edges.
    EXPECT_EQ(ClientOf(h).right, 300 + 80);
    EXPECT_EQ(ClientOf(h).bottom, 200 + 80);
    EXPECT_TRUE(boxes_.calls.empty());
}

// Keys as the window sees them: the modifiers through the key state, the key itself
// through its message.
class ZoomTest : public ViewerFormsTest {
protected:
    void SetUp() override {
        // Each zoom test starts from the picture played to its end with Ctrl held.
        session_ = std::make_unique<ViewerSession>();
        playbackWindow->PlaySingleFile(PictureFile(ScratchFolder() + L"zoom.wpe"), false);
        session_->PlayToEnd();
        keys_.SetDown(VK_CONTROL, true);
    }
    // Ends the session while the fixture's fake key state is still installed.
    void TearDown() override { session_.reset(); }
    // Only the key code travels in the message; modifiers come from keys_.
    void Key(WORD key) { SendMessageW(playbackWindow->Handle(), WM_KEYDOWN, key, 0); }
    // Paper x at the client's centre, derived from client width, scale, origin and scroll, to
    // check that zooming keeps it.
    int32_t CenterX() const {
        const ViewTransform& v = playbackWindow->paper->View();
        return ZoomCenter(ClientOf(playbackWindow->Handle()).right, v.GetScale(), v.originX,
                          v.scrollX);
    }

    FakeKeyState keys_;
    // Declared after keys_, so it is built after the key state it points at and removed before it.
    ScopedKeyStateSource keySource_{keys_};
    std::unique_ptr<ViewerSession> session_;
};

TEST_F(ZoomTest, ZoomStopsAt800And25PercentAndKeepsTheCenter) {
    const int32_t center = CenterX();
    // 107 is the numeric keypad plus key; six steps take index 0 to 6, 800 %.
    for (int i = 0; i < 6; ++i) Key(107);
    EXPECT_EQ(playbackWindow->paper->View().zoomIndex, 6);
    // Rounding at each step may move the centre by one pixel.
    EXPECT_NEAR(CenterX(), center, 1);
    const int32_t pos = playbackWindow->horzBar.position;
    Key(107);  // at the largest step: unchanged, centred on the same point
    EXPECT_EQ(playbackWindow->paper->View().zoomIndex, 6);
    EXPECT_EQ(playbackWindow->horzBar.position, pos);
    // Ten minus (109) steps from 6 stop at -2, 25 %.
    for (int i = 0; i < 10; ++i) Key(109);
    EXPECT_EQ(playbackWindow->paper->View().zoomIndex, -2);
    keys_.SetDown(VK_CONTROL, false);
    Key(107);  // without Ctrl nothing zooms
    EXPECT_EQ(playbackWindow->paper->View().zoomIndex, -2);
}

TEST_F(ZoomTest, AltFitsANormalWindowButNotAMaximizedOne) {
    keys_.SetDown(VK_MENU, true);
    Key(107);
    RECT client = ClientOf(playbackWindow->Handle());
    // Alt with plus fits the window: 64 x 48 at 150 % is 96 x 72, plus the 80-pixel border.
    EXPECT_EQ(client.right, 96 + 80);  // 64 x 48 at 150 %
    EXPECT_EQ(client.bottom, 72 + 80);

    ShowWindow(playbackWindow->Handle(), SW_MAXIMIZE);
    // Lets the maximize messages run before the window's state is read.
    ProcessMessages();
    ASSERT_EQ(playbackWindow->State(), ui::WindowState::Maximized);
    client = ClientOf(playbackWindow->Handle());
    Key(107);
    // Zoom still moves to index 2, but the maximized client keeps its size.
    EXPECT_EQ(playbackWindow->paper->View().zoomIndex, 2);
    EXPECT_EQ(ClientOf(playbackWindow->Handle()).right, client.right);
    // Nor does a new file fit a maximized window.
    playbackWindow->PlaySingleFile(WritePlainFile(ScratchFolder() + L"other.wpe", 30, 20), false);
    EXPECT_EQ(ClientOf(playbackWindow->Handle()).right, client.right);
    // Restored so the window is left normal for teardown.
    ShowWindow(playbackWindow->Handle(), SW_RESTORE);
}

TEST_F(ZoomTest, PanFollowsTheCursorWhileSpaceIsDown) {
    keys_.SetDown(VK_CONTROL, false);
    // While a file plays: after its end the idle passes only wait for the next file.
    playbackWindow->PlaySingleFile(RectsFile(ScratchFolder() + L"pan.wpe", 200), false);
    POINT cursor = {500, 400};
    // The source reads cursor by reference, so assigning cursor below moves the pointer the window
    // sees.
    ui::SetCursorPosSource([&] { return cursor; });
    // Without the space key a press starts no pan.
    SendMessageW(playbackWindow->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageW(playbackWindow->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(playbackWindow->panning, 0);

    keys_.SetDown(VK_SPACE, true);
    SendMessageW(playbackWindow->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(playbackWindow->panning, 1);
    const int32_t x = playbackWindow->horzBar.position, y = playbackWindow->vertBar.position;
    // Cursor moves 10 right and 4 down, and both bars move back by as much: the paper follows the
    // cursor.
    cursor = {510, 404};
    Idle();
    EXPECT_EQ(playbackWindow->horzBar.position, x - 10);
    EXPECT_EQ(playbackWindow->vertBar.position, y - 4);
    cursor = {100000, 100000};  // far beyond: held at 0
    Idle();
    EXPECT_EQ(playbackWindow->horzBar.position, 0);
    EXPECT_EQ(playbackWindow->vertBar.position, 0);
    // At position 0 the origin equals the whole margin.
    EXPECT_EQ(playbackWindow->paper->View().originX, ScrollMargin());

    SendMessageW(playbackWindow->Handle(), WM_KEYUP, 'A', 0);  // any key ends it
    EXPECT_EQ(playbackWindow->panning, 0);
    // The button is released and the real cursor restored so later tests are unaffected.
    SendMessageW(playbackWindow->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    ui::SetCursorPosSource(nullptr);
}

// The margins beside the paper are the viewer's grey 128 (not the drawing windows'
// 96), painted by the window at 100 % and up and by the view rendering below.
TEST_F(ZoomTest, TheDeskIsTheViewersGrayAtEveryZoom) {
    const HWND h = playbackWindow->Handle();
    // Reads the pixel on screen and packs it as 0xRRGGBB, the form of ViewerDeskColor.
    auto screen = [h](int x, int y) {
        HDC dc = GetDC(h);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(h, dc);
        return static_cast<uint32_t>(GetRValue(c)) << 16 | GetGValue(c) << 8 | GetBValue(c);
    };
    for (int zoomIndex : {0, -1, -2}) {
        SCOPED_TRACE(zoomIndex);
        while (playbackWindow->paper->View().zoomIndex > zoomIndex) Key(109);
        while (playbackWindow->paper->View().zoomIndex < zoomIndex) Key(107);
        ASSERT_EQ(playbackWindow->paper->View().zoomIndex, zoomIndex);
        // Repaints at the new zoom before the pixel is read.
        playbackWindow->UpdateView();
        EXPECT_EQ(screen(2, 2), ViewerDeskColor);
    }
}

TEST_F(ZoomTest, AResizeKeepsThePositionsInRange) {
    // Far past any valid position, so the resize must bring both back.
    playbackWindow->horzBar.position = 100000;
    playbackWindow->vertBar.position = 100000;
    SetWindowPos(playbackWindow->Handle(), nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER);
    ProcessMessages();
    const RECT client = ClientOf(playbackWindow->Handle());
    const int32_t m = ScrollMargin();
    // The largest position is paper plus both margins less the client: 64 + 2m - client width, and
    // 48 + 2m - client height.
    EXPECT_EQ(playbackWindow->horzBar.position, 64 + 2 * m - client.right);
    EXPECT_EQ(playbackWindow->vertBar.position, 48 + 2 * m - client.bottom);
}

}  // namespace
}  // namespace brisolan::test
