// The update tick in-process, with the clock and the key state injected: autosave, the
// Tab poll and its guard, the tick's mode after each of its callers, playback (event
// wait, stop, end, refused records, switching windows, a system box up) and importing
// event files with the import-size dialog.
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_test_support.h"
#include "brushes/brush.h"
#include "commands/commands.h"
#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "filing/event_import.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "panels/color_square.h"
#include "program/main_window.h"
#include "ui/app.h"
#include "ui/keys.h"
#include "ui/system_services.h"
#include "windows/color_window.h"

namespace brisolan::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file into bytes; a file that cannot be opened yields an empty vector rather than
// an error, so the comparisons below simply fail.
Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream truncates the file, and it is closed at the end of this statement, so the
// bytes are complete on disk before the next line reads or imports them.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Draws one stroke of `points` points. x starts at 5 and steps by 7, and y rises by i % 3 (0, 1,
// 2, 0, ...). With the default 6 points the stroke spans x 5 to 40 at a constant pressure of 0.8.
void Stroke(Canvas& canvas, uint32_t color, float y, int points = 6) {
    Brush brush;
    brush.SetColor(color);
    brush.SetWidth(4);
    canvas.BeginStroke(brush, 5, y, 0.8f);
    for (int i = 1; i < points; ++i) canvas.StrokePoint(5.0f + 7.0f * i, y + float(i % 3), 0.8f);
    canvas.EndStroke();
}

// The records of a small drawing (paper w x h, a fill, two strokes), without an end record.
Bytes DrawingRecords(int32_t w = 60, int32_t h = 40) {
    // Each call on the canvas is recorded into its recording buffer. Only the bytes up to WritePos
    // are copied, not the rest of the buffer's memory.
    Canvas source;
    source.NewPaper(w, h);
    Stroke(source, 0x203040, 5.0f);
    source.FillRect(0, 30, 5, 10, 10, 0x806040);
    Stroke(source, 0x102030, 20.0f);
    const ByteBuffer& data = source.Recording().Buffer();
    return Bytes(data.Memory(), data.Memory() + data.WritePos());
}

// Takes its argument by value, so the caller's record bytes stay without the two 0xFF bytes and
// can still be compared against a played-back history.
Bytes WithEnd(Bytes bytes) {
    bytes.push_back(0xFF);
    bytes.push_back(0xFF);
    return bytes;
}

// Fixture on a running program. The clock reads the member `now` and key state comes from
// `keyState`, so each test moves time and holds keys by assignment alone.
class UpdateTickTest : public RunningProgramTest {
protected:
    // The base setup can fail fatally, and the injection below would then act on a program that is
    // not running.
    void SetUp() override {
        RunningProgramTest::SetUp();
        if (HasFatalFailure()) return;
        now = 100000;
        // The lambda captures `this`, so every later write to `now` is what the program sees as
        // the time.
        ui::SetClock([this] { return now; });
        keys = std::make_unique<ScopedKeyStateSource>(keyState);
        // One step a pass unless a test gives the playback its slices, so that the
        // tests can count steps by passes.
        TheMainWindow()->tick.playbackSliceUs = 0;
    }
    // Puts the key source and clock back before the base teardown, so the program ends on the real
    // sources. It restores the tick fields this fixture or the tests change, since the main window
    // outlives each test.
    void TearDown() override {
        keys.reset();
        ui::SetClock(nullptr);
        TheMainWindow()->tick.eventWait = false;
        TheMainWindow()->tick.playbackSliceUs = 2000;
        TheMainWindow()->tick.playbackClock = nullptr;
        RunningProgramTest::TearDown();
        // Removed last, so the next test starts with no autosave left by this one.
        std::filesystem::remove(AutosavePath());
    }
    static std::filesystem::path Scratch(const wchar_t* name) {
        return std::filesystem::path(ScratchFolder()) / name;
    }
    // Opens a document, sizes its paper and repaints it. Processing messages lets activation and
    // painting settle before the test reads any state. Returns null when the window cannot be
    // opened.
    DrawingWindow* NewWindow(int32_t w = 64, int32_t h = 48) {
        DrawingWindow* window = TheMainWindow()->documents.Open();
        if (!window) return nullptr;
        window->GetCanvas()->NewPaper(w, h);
        window->PaperSized();
        window->RecomposeAndRefresh();
        ui::Application::Get().ProcessMessages();
        return window;
    }
    // Imports a file at scale 1 and stops the timer, so that only the test's passes step.
    DrawingWindow* Import(const Bytes& file, float scale = 1.0f) {
        // Every import overwrites the same scratch file, so a test can import again without
        // leftovers.
        const auto path = Scratch(L"tick.wpe");
        WriteFile(path, file);
        DrawingWindow* w = TheMainWindow()->files.ImportEventFile(path, scale);
        TheMainWindow()->tick.SetMode(false);
        return w;
    }
    // Passes until the window's playback ends; the number of passes.
    int PlayToEnd(DrawingWindow* w, uint32_t msPerPass = 1) {
        // The 100000-pass cap ends the loop if playback never stops. The clock advances before
        // each Run so each pass sees time move.
        int passes = 0;
        while (w->playing && passes < 100000) {
            now += msPerPass;
            TheMainWindow()->tick.Run();
            ++passes;
        }
        return passes;
    }

    // Unsigned milliseconds. SetUp starts it at 100000, and differences such as now - start stay
    // correct across wraparound.
    uint32_t now = 0;
    FakeKeyState keyState;
    // Held in a unique_ptr so TearDown can end the scoped source before the base teardown.
    std::unique_ptr<ScopedKeyStateSource> keys;
};

// ---- Autosave ----

TEST_F(UpdateTickTest, AutosaveWritesOnceAfterEnoughStrokesAndIdleTime) {
    DrawingWindow* w = NewWindow();
    ASSERT_NE(w, nullptr);
    // With the timer stopped, only the explicit Run calls below can autosave.
    TheMainWindow()->tick.SetMode(false);
    struct Case {
        const char* name;
        int32_t strokes;
        uint32_t idleMs;
        int32_t key;  // held, or 0
        bool openStroke, playing, networked;
        bool written;
    };
    // Only the first row writes: more than 50 strokes and more than 5000 ms idle, both strict,
    // since exactly 50 or exactly 5000 writes nothing. Each listed held key, an open stroke,
    // playback or sharing each block the write on their own.
    const Case cases[] = {
        {"51 strokes, 5001 ms", 51, 5001, 0, false, false, false, true},
        {"50 strokes", 50, 5001, 0, false, false, false, false},
        {"5000 ms", 51, 5000, 0, false, false, false, false},
        {"Shift", 51, 5001, VK_SHIFT, false, false, false, false},
        {"Space", 51, 5001, VK_SPACE, false, false, false, false},
        {"Ctrl", 51, 5001, VK_CONTROL, false, false, false, false},
        {"Alt", 51, 5001, VK_MENU, false, false, false, false},
        {"M", 51, 5001, 'M', false, false, false, false},
        {"X", 51, 5001, 'X', false, false, false, false},
        {"A", 51, 5001, 'A', false, false, false, false},
        {"S", 51, 5001, 'S', false, false, false, false},
        {"D", 51, 5001, 'D', false, false, false, false},
        {"F", 51, 5001, 'F', false, false, false, false},
        {"E", 51, 5001, 'E', false, false, false, false},
        {"R", 51, 5001, 'R', false, false, false, false},
        {"open stroke", 51, 5001, 0, true, false, false, false},
        {"playing", 51, 5001, 0, false, true, false, false},
        {"networked", 51, 5001, 0, false, false, true, false},
    };
    Canvas& canvas = *w->GetCanvas();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(AutosavePath());
        // Strokes since the last autosave are penUpCount - autosavePenUps; for the first row 7 +
        // 51 - 7 = 51.
        w->autosavePenUps = 7;
        w->penUpCount = 7 + c.strokes;
        // Idle time is measured from lastInputTime, so this gives exactly idleMs of idleness at
        // the Run below.
        w->lastInputTime = now;
        now += c.idleMs;
        if (c.key) keyState.SetDown(c.key, true);
        Brush brush;
        // Begun without EndStroke, so the stroke is still open during the tick.
        if (c.openStroke) canvas.BeginStroke(brush, 3, 3, 0.5f);
        w->playing = c.playing;
        if (c.networked) canvas.SetSharing({true, 0});

        TheMainWindow()->tick.Run();
        EXPECT_EQ(std::filesystem::exists(AutosavePath()), c.written);

        // Each condition is undone so the next row tests only its own.
        keyState.ReleaseAll();
        if (c.openStroke) canvas.EndStroke();
        w->playing = 0;
        canvas.SetSharing({});
    }

    // Written once: without new strokes the next pauses write nothing.
    std::filesystem::remove(AutosavePath());
    // 51 strokes since zero, and 6000 ms of idleness, so the first Run writes.
    w->autosavePenUps = 0;
    w->penUpCount = 51;
    now += 6000;
    TheMainWindow()->tick.Run();
    ASSERT_TRUE(std::filesystem::exists(AutosavePath()));
    const Bytes saved = ReadFile(AutosavePath());
    // The autosave starts with the four bytes "WPB2".
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 4), "WPB2");
    std::filesystem::remove(AutosavePath());
    // A further pause with no new strokes: the count since the last autosave is now zero, so
    // nothing is written.
    now += 6000;
    TheMainWindow()->tick.Run();
    EXPECT_FALSE(std::filesystem::exists(AutosavePath()));
}

// A write that fails leaves the old copy whole and says nothing; the next try waits for
// as many new strokes again.
TEST_F(UpdateTickTest, FailedAutosaveKeepsTheOldCopy) {
    DrawingWindow* w = NewWindow();
    ASSERT_NE(w, nullptr);
    TheMainWindow()->tick.SetMode(false);
    const Bytes old = {'W', 'P', 'B', '2', 1, 2, 3};
    WriteFile(AutosavePath(), old);
    // Counts the entries in the program folder, so a leftover file of any name would change the
    // count.
    auto filesInFolder = [] {
        int n = 0;
        for ([[maybe_unused]] const auto& e :
             std::filesystem::directory_iterator(ui::ProgramFolder()))
            ++n;
        return n;
    };
    const int filesBefore = filesInFolder();
    // Held open without sharing: nothing can replace or change it meanwhile.
    HANDLE lock = CreateFileW(AutosavePath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    w->penUpCount = 51;
    now += 6000;
    TheMainWindow()->tick.Run();
    CloseHandle(lock);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_EQ(ReadFile(AutosavePath()), old);
    // The stroke mark moves up even though the write failed, so the next try needs another 51
    // strokes.
    EXPECT_EQ(w->autosavePenUps, 51);
    // No temporary file is left beside it.
    EXPECT_EQ(filesInFolder(), filesBefore);
}

// ---- Tab ----

TEST_F(UpdateTickTest, TabTogglesTheToolWindowsOncePerPressAndGuard) {
    ui::Form tools;
    ui::FormOptions o;
    o.style = ui::FormStyle::ToolWindow;
    o.width = 100;
    o.height = 80;
    ASSERT_TRUE(tools.Create(o));
    tools.Show();
    // Joined under the Tools role so the Tab toggle shows and hides this form.
    TheMainWindow()->windows.Join(ToolRole::Tools, &tools);
    TheMainWindow()->tick.SetMode(false);
    SetActiveWindow(TheMainWindow()->Handle());
    ASSERT_EQ(GetActiveWindow(), TheMainWindow()->Handle());
    // The tick's record of the tool windows must match the form, which is visible now.
    TheMainWindow()->tick.toolWindowsShown = true;

    // Tab stays held for the whole table, so only the guard limits the toggles.
    keyState.SetDown(VK_TAB, true);
    struct Step {
        uint32_t at;    // ms after the start
        bool keyPress;  // a key handler's Tab instead of the poll
        bool shown;     // the tool windows afterwards
    };
    // A toggle needs more than 300 ms since the last one, whether it came from the poll or the key
    // handler. Traced: toggle at 0; 300 is too soon; 301 toggles. The key press at 400 is 99 ms
    // later and is ignored; 602 is 301 ms later and toggles. The poll at 800 (198 ms) is ignored;
    // 903 toggles.
    const Step steps[] = {
        {0, false, false},  {300, false, false}, {301, false, true}, {400, true, true},
        {602, true, false}, {800, false, false}, {903, false, true},
    };
    const uint32_t start = now;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        now = start + s.at;
        if (s.keyPress)
            TheMainWindow()->shortcuts.Key(VK_TAB);
        else
            TheMainWindow()->tick.Run();
        EXPECT_EQ(TheMainWindow()->tick.toolWindowsShown, s.shown);
        EXPECT_EQ(tools.Visible(), s.shown);
    }
    // Released, the poll leaves them alone.
    keyState.ReleaseAll();
    now += 1000;
    TheMainWindow()->tick.Run();
    EXPECT_TRUE(TheMainWindow()->tick.toolWindowsShown);

    // The idle loop's passes, a millisecond apart here: a press held for one timer
    // interval, whenever it starts, toggles once, as the timer's passes would see it.
    for (uint32_t offset = 0; offset < 20; offset += 3) {
        SCOPED_TRACE(offset);
        now += 1000;
        const bool before = TheMainWindow()->tick.toolWindowsShown;
        for (uint32_t t = 0; t < 60; ++t) {
            keyState.SetDown(VK_TAB, t >= offset && t < offset + 20);
            ++now;
            TheMainWindow()->tick.Run();
        }
        EXPECT_NE(TheMainWindow()->tick.toolWindowsShown, before);
        EXPECT_EQ(tools.Visible(), TheMainWindow()->tick.toolWindowsShown);
    }
    keyState.ReleaseAll();
    // Unjoined before Destroy so the main window keeps no pointer to a destroyed form.
    TheMainWindow()->windows.Join(ToolRole::Tools, nullptr);
    tools.Destroy();
}

// ---- Modes ----

TEST_F(UpdateTickTest, ModeFollowsEachCaller) {
    using Mode = UpdateTick::Mode;
    ui::Application& app = ui::Application::Get();
    DrawingWindow* plain = NewWindow();
    ASSERT_NE(plain, nullptr);
    // Deactivating the application turns the tick off, and activating it restarts the timer.
    app.NotifyActivateApp(false);
    EXPECT_EQ(TheMainWindow()->tick.CurrentMode(), Mode::Off);
    app.NotifyActivateApp(true);
    EXPECT_EQ(TheMainWindow()->tick.CurrentMode(), Mode::Timer);
    // After the timer is stopped, painting a drawing window puts the tick back on its timer.
    TheMainWindow()->tick.SetMode(false);
    InvalidateRect(plain->Handle(), nullptr, FALSE);
    UpdateWindow(plain->Handle());
    EXPECT_EQ(TheMainWindow()->tick.CurrentMode(), Mode::Timer);  // a repaint

    const auto path = Scratch(L"modes.wpe");
    WriteFile(path, WithEnd(DrawingRecords()));
    // Importing starts playback, and the tick moves to the idle loop for it.
    DrawingWindow* w = TheMainWindow()->files.ImportEventFile(path, 1.0f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(TheMainWindow()->tick.CurrentMode(), Mode::Idle);
    EXPECT_TRUE(TheMainWindow()->tick.IsAnyPlaying());
    // Another window active: the playback pauses, but the idle loop stays for it.
    plain->BringToFront();
    ui::Application::Get().ProcessMessages();
    ASSERT_EQ(TheMainWindow()->documents.Active(), plain);
    EXPECT_EQ(TheMainWindow()->tick.CurrentMode(), Mode::Idle);
    w->BringToFront();
    ui::Application::Get().ProcessMessages();
    // Run by hand with the timer left as the import set it; at the end the tick drops back to the
    // timer.
    PlayToEnd(w);
    EXPECT_EQ(TheMainWindow()->tick.CurrentMode(), Mode::Timer);  // the end

    DrawingWindow* stopped = TheMainWindow()->files.ImportEventFile(path, 1.0f);
    ASSERT_NE(stopped, nullptr);
    EXPECT_EQ(TheMainWindow()->tick.CurrentMode(), Mode::Idle);
    // A stop request is honoured only at the end of the current stroke, so a few one-step passes
    // finish it.
    stopped->stopRequested = 1;
    const int passes = PlayToEnd(stopped);
    EXPECT_LT(passes, 10);  // the first stroke, played to its end
    EXPECT_FALSE(stopped->playing);
    EXPECT_EQ(TheMainWindow()->tick.CurrentMode(), Mode::Timer);  // the stop

    // `stopped` still exists but is not playing, so nothing should keep the idle loop after `w`
    // goes.
    w->Destroy();
    ui::Application::Get().ProcessMessages();
    // Destroyed: off until a window is painted or activated again.
    EXPECT_NE(TheMainWindow()->tick.CurrentMode(), Mode::Idle);
}

// ---- Playback ----

TEST_F(UpdateTickTest, EventWaitSpacesStepsAndOffStepsEveryPass) {
    // Both settings run the same file. With slices at 0, each stepping pass plays one step.
    for (bool wait : {true, false}) {
        SCOPED_TRACE(wait ? "wait on" : "wait off");
        TheMainWindow()->tick.eventWait = wait;
        DrawingWindow* w = Import(WithEnd(DrawingRecords()));
        ASSERT_NE(w, nullptr);
        // The importing window's recording buffer; its ReadPos is the playback position.
        const ByteBuffer& data = w->GetCanvas()->Recording().Buffer();
        std::vector<uint32_t> stepTimes;
        int passes = 0;
        // A pass counts as a step when the read position moved, the stroke state changed, or
        // playback ended.
        while (w->playing && passes < 10000) {
            const int32_t before = data.ReadPos();
            const bool inStroke = w->GetCanvas()->Recording().InReadStroke();
            now += 3;
            TheMainWindow()->tick.Run();
            ++passes;
            if (data.ReadPos() != before ||
                inStroke != w->GetCanvas()->Recording().InReadStroke() || !w->playing)
                stepTimes.push_back(now);
        }
        ASSERT_FALSE(w->playing);
        // With the wait on, steps are at least 8 ms apart. On 3 ms passes that is at least three
        // passes per step, hence more than twice as many passes as steps.
        if (wait) {
            for (size_t i = 1; i < stepTimes.size(); ++i)
                EXPECT_GE(stepTimes[i] - stepTimes[i - 1], 8u);
            EXPECT_GT(passes, static_cast<int>(stepTimes.size()) * 2);
        } else {
            // With the wait off, every pass steps.
            EXPECT_EQ(passes, static_cast<int>(stepTimes.size()));
        }
    }
}

// Unpaced, a pass plays steps until its slice of time is spent and leaves the rest to
// later passes, between which the message loop serves input and painting.
TEST_F(UpdateTickTest, UnpacedPassesPlayStepsForASliceOfTime) {
    Bytes many = DrawingRecords();
    // Appends 100 copies of the same 14-byte record to lengthen the file.
    for (int i = 0; i < 100; ++i) {
        const Bytes fill = {0x28, 0x01, 0, 1, 0, 1, 0, 2, 0, 2, 0, 9, 9, 9};  // evFillRect
        many.insert(many.end(), fill.begin(), fill.end());
    }
    // One step a pass: the file's steps.
    DrawingWindow* w = Import(WithEnd(many));
    ASSERT_NE(w, nullptr);
    // At one step a pass, the number of passes is the file's step count.
    const int steps = PlayToEnd(w);
    ASSERT_GT(steps, 100);
    // A slice of 2000 us on a clock that moves 300 us a look: seven steps a pass.
    int64_t clockUs = 0;
    // Each look at the clock adds 300 us and returns the new time. The 2000 us slice therefore
    // fits seven steps before a pass ends.
    TheMainWindow()->tick.playbackClock = [&clockUs] { return clockUs += 300; };
    TheMainWindow()->tick.playbackSliceUs = 2000;
    w = Import(WithEnd(many));
    ASSERT_NE(w, nullptr);
    // Ceiling division: for example, 150 steps take 21 full passes of 7 (147 steps) plus one pass
    // for the last 3, and (150 + 6) / 7 = 22.
    EXPECT_EQ(PlayToEnd(w), (steps + 6) / 7);
    EXPECT_NE(w->Caption().find(Texts().msgPlaybackFinished), std::wstring::npos) << w->Caption();
}

// The colour window shows the playing brush's colour; the current brush keeps its own.
TEST_F(UpdateTickTest, PlaybackShowsItsBrushColourInTheColourWindow) {
    Canvas source;
    source.NewPaper(60, 40);
    Stroke(source, 0xC01010, 10.0f);
    const ByteBuffer& data = source.Recording().Buffer();
    ColorWindow* colors = TheColorWindow();
    ASSERT_NE(colors, nullptr);
    // Saved before playback to show it is not overwritten by the played colour.
    const uint32_t own = TheMainWindow()->Model().CurrentBrush().color;
    const ColorMatch played = MatchColor(0xC01010);
    // The colour window must start on another hue row, or the check after playback would prove
    // nothing.
    ASSERT_NE(colors->hueRow, played.hueRow);
    DrawingWindow* w = Import(WithEnd(Bytes(data.Memory(), data.Memory() + data.WritePos())));
    ASSERT_NE(w, nullptr);
    PlayToEnd(w);
    EXPECT_EQ(colors->hueRow, played.hueRow);
    EXPECT_EQ(colors->squareX, played.x);
    EXPECT_EQ(colors->squareY, played.y);
    EXPECT_EQ(TheMainWindow()->Model().CurrentBrush().color, own);
}

TEST_F(UpdateTickTest, EndAndStopShowTheirCaptionsInBothLanguages) {
    const Bytes body = DrawingRecords();
    Bytes refused = body;
    // Six bytes appended after the body, before the end bytes; playback refuses this record.
    for (uint8_t b : {0x08, 0x02, 10, 0, 10, 0}) refused.push_back(b);  // evNewPaperAlt
    struct Case {
        const char* name;
        Bytes file;
        bool stop;
        Language language;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"end, English", WithEnd(body), false, langEnglish, L" : <Imported : "},
        {"end, Japanese", WithEnd(body), false, langJapanese, L" : <インポートファイル再生終了 : "},
        {"refused", WithEnd(refused), false, langEnglish, L" <Stopped event playing>"},
        {"stop, English", WithEnd(body), true, langEnglish, L" <Stopped event playing>"},
        {"stop, Japanese", WithEnd(body), true, langJapanese, L" <再生を停止しました>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheMainWindow()->Model().SetLanguage(c.language);
        // The finished caption reports milliseconds since the import, measured on the injected
        // clock.
        const uint32_t start = now;
        DrawingWindow* w = Import(c.file);
        ASSERT_NE(w, nullptr);
        // The running caption: progress and time.
        now += 600;
        TheMainWindow()->tick.Run();
        const std::wstring running = w->Caption();
        EXPECT_NE(running.find(Texts().msgPlaybackRunning + L" : "), std::wstring::npos) << running;
        EXPECT_NE(running.find(L"[%] : 600[ms]>"), std::wstring::npos) << running;
        if (c.stop) {
            // The View menu offers Stop only while the active window plays back.
            TheMainWindow()->menuBar.RunOpeningHandler(cmStopPlayback);
            EXPECT_TRUE(TheMainWindow()->menuBar.Enabled(cmStopPlayback));
            TheMainWindow()->menuBar.HandleCommand(cmStopPlayback);
        }
        PlayToEnd(w);
        const std::wstring caption = w->Caption();
        EXPECT_NE(caption.find(c.text), std::wstring::npos) << caption;
        // Only the end cases finish; the refused file is six bytes longer than body + 2, so it is
        // excluded.
        const bool finished = !c.stop && c.file.size() == body.size() + 2;
        if (finished) {  // with the time since the import
            EXPECT_NE(caption.find(std::to_wstring(now - start) + L"[ms]>"), std::wstring::npos)
                << caption;
        }
        // After playback ends or stops, the handler disables Stop.
        TheMainWindow()->menuBar.RunOpeningHandler(cmStopPlayback);
        EXPECT_FALSE(TheMainWindow()->menuBar.Enabled(cmStopPlayback));
        // Nothing after the record that ended it stays in the history.
        const ByteBuffer& data = w->GetCanvas()->Recording().Buffer();
        // The history after playback is a prefix of the body. The end and refused cases keep all
        // of it and nothing of the refused record; a stop keeps only what was played.
        const Bytes kept(data.Memory(), data.Memory() + data.WritePos());
        EXPECT_LE(kept.size(), body.size());
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), body.begin()));
        if (!c.stop) {
            EXPECT_EQ(kept, body);
        }
    }
    // The loop changed the language on the shared program; Japanese is set for the tests that
    // follow.
    TheMainWindow()->Model().SetLanguage(langJapanese);
}

// With the event wait on, a file of whole-layer records (each refreshes the whole
// paper) shows its progress as a file of strokes does, from the first status refresh to
// its end.
TEST_F(UpdateTickTest, TheRunningCaptionStaysWhateverTheRecordsRepaint) {
    Canvas fills;
    fills.NewPaper(200, 150);
    // 120 fills of the whole layer, their colours cycling through 80 multiples of 0x010203.
    for (uint32_t i = 0; i < 120; ++i) fills.FillLayer(0, 0x010203 * (i % 80));
    Canvas strokes;
    strokes.NewPaper(200, 150);
    // Twelve strokes at y = 0, 10, ..., 110.
    for (int i = 0; i < 12; ++i) Stroke(strokes, 0x102030, 10.0f * i);
    TheMainWindow()->tick.eventWait = true;
    for (const Canvas* source : {&fills, &strokes}) {
        SCOPED_TRACE(source == &fills ? "fills" : "strokes");
        const ByteBuffer& data = source->Recording().Buffer();
        DrawingWindow* w = Import(WithEnd(Bytes(data.Memory(), data.Memory() + data.WritePos())));
        ASSERT_NE(w, nullptr);
        const uint32_t start = now;
        int withoutProgress = 0, withProgress = 0;
        // Bounded at 100000 ms on the injected clock in case playback never ends.
        while (w->playing && now - start < 100000) {
            now += 3;
            TheMainWindow()->tick.Run();
            // The first 500 ms are skipped for the first status refresh, and so is the pass that
            // ends playback.
            if (!w->playing || now - start <= 500) continue;
            const std::wstring caption = w->Caption();
            if (caption.find(L" : <" + Texts().msgPlaybackRunning + L" : ") == std::wstring::npos ||
                caption.find(L"[%] : ") == std::wstring::npos)
                ++withoutProgress;
            else
                ++withProgress;
        }
        EXPECT_FALSE(w->playing);
        EXPECT_GT(withProgress, 0);
        EXPECT_EQ(withoutProgress, 0);
    }
}

TEST_F(UpdateTickTest, SwitchingWindowsPausesThePlayback) {
    // Made first so there is a second window to switch to.
    DrawingWindow* other = NewWindow();
    DrawingWindow* w = Import(WithEnd(DrawingRecords()));
    ASSERT_NE(w, nullptr);
    const ByteBuffer& data = w->GetCanvas()->Recording().Buffer();
    // Two passes move playback off its start, and the read position then marks where it paused.
    TheMainWindow()->tick.Run();
    TheMainWindow()->tick.Run();
    const int32_t at = data.ReadPos();
    other->BringToFront();
    ui::Application::Get().ProcessMessages();
    // The activation messages may change the tick's mode, so the timer is stopped again and only
    // the loop's passes run.
    TheMainWindow()->tick.SetMode(false);
    ASSERT_EQ(TheMainWindow()->documents.Active(), other);
    for (int i = 0; i < 20; ++i) {
        now += 20;
        TheMainWindow()->tick.Run();
    }
    // 400 ms passed with the other window active, and nothing was read; playback is paused, not
    // ended.
    EXPECT_EQ(data.ReadPos(), at);
    EXPECT_TRUE(w->playing);
    w->BringToFront();
    ui::Application::Get().ProcessMessages();
    TheMainWindow()->tick.SetMode(false);
    PlayToEnd(w);
    EXPECT_FALSE(w->playing);
    // After the end, the recording holds more than had been read at the pause.
    EXPECT_GT(data.WritePos(), at);
}

// A system message box runs its own loop; the timer beside the idle loop keeps the
// playback going under it.
TEST_F(UpdateTickTest, PlaybackStepsWhileASystemBoxIsUp) {
    // The real clock, since time must move while the message box's modal loop runs instead of the
    // test.
    ui::SetClock(nullptr);
    Bytes many = DrawingRecords();
    for (int i = 0; i < 200; ++i) {
        const Bytes fill = {0x28, 0x01, 0, 1, 0, 1, 0, 2, 0, 2, 0, 9, 9, 9};  // evFillRect
        many.insert(many.end(), fill.begin(), fill.end());
    }
    const auto path = Scratch(L"box.wpe");
    WriteFile(path, WithEnd(many));
    DrawingWindow* w = TheMainWindow()->files.ImportEventFile(path, 1.0f);
    ASSERT_NE(w, nullptr);
    // Left in the idle mode the import chose, without SetMode(false), so the timer keeps running.
    ASSERT_EQ(TheMainWindow()->tick.CurrentMode(), UpdateTick::Mode::Idle);
    TheMainWindow()->tick.eventWait = true;  // slow enough that the box sees it run
    const ByteBuffer& data = w->GetCanvas()->Recording().Buffer();
    const int32_t before = data.ReadPos();
    // Shared with the closer thread, hence atomic.
    std::atomic<bool> closed{false};
    // Waits 500 ms for playback to run, then looks every 50 ms, up to 50 times, for a dialog of
    // the standard dialog class with this title, and posts IDOK to close it.
    std::thread closer([&] {
        Sleep(500);
        for (int i = 0; i < 50 && !closed; ++i) {
            if (HWND box = FindWindowW(L"#32770", L"tick box test")) {
                PostMessageW(box, WM_COMMAND, IDOK, 0);
                closed = true;
            }
            Sleep(50);
        }
    });
    // Blocks in the message box's own loop until the closer thread presses OK.
    MessageBoxW(TheMainWindow()->Handle(), L"playing", L"tick box test", MB_OK);
    // Joined before the checks so `closed` is final.
    closer.join();
    EXPECT_TRUE(closed);
    EXPECT_GT(data.ReadPos(), before);
    TheMainWindow()->tick.eventWait = false;
}

// ---- Import ----

TEST_F(UpdateTickTest, ImportLeavesAWindowOnlyForAFileItCanPlay) {
    Bytes alt = WithEnd(DrawingRecords());
    // Only the first two bytes are replaced; the rest of the file is unchanged.
    alt[0] = 0x08;  // evNewPaperAlt first: laid out as evNewPaper, never sizes a paper
    alt[1] = 0x02;
    // No end bytes, which the validator refuses.
    Bytes notEnded = DrawingRecords();
    struct Case {
        const char* name;
        Bytes file;  // empty: no file at all
        float scale;
        int32_t width, height;  // 0: no window, a box
        const std::wstring* message;
    };
    // Scale 2 doubles a 60 x 40 paper to 120 x 80. 3000 x 20 at scale 5 is 15000 x 100, which is
    // refused.
    const Case cases[] = {
        {"scale 1", WithEnd(DrawingRecords(60, 40)), 1.0f, 60, 40, nullptr},
        {"scale 2", WithEnd(DrawingRecords(60, 40)), 2.0f, 120, 80, nullptr},
        {"refused by the validator", notEnded, 1.0f, 0, 0, &Texts().msgDangerousData},
        {"evNewPaperAlt first", alt, 1.0f, 0, 0, &Texts().msgDangerousData},
        {"too large after scaling", WithEnd(DrawingRecords(3000, 20)), 5.0f, 0, 0,
         &Texts().msgDangerousData},
        {"missing", {}, 1.0f, 0, 0, &Texts().msgFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.calls.clear();
        const auto path = Scratch(L"import.wpe");
        // The old file is removed, and a new one is written only when the row has bytes, so the
        // missing row finds no file.
        std::filesystem::remove(path);
        if (!c.file.empty()) WriteFile(path, c.file);
        const int before = TheMainWindow()->documents.Count();
        DrawingWindow* w = TheMainWindow()->files.ImportEventFile(path, c.scale);
        ui::Application::Get().ProcessMessages();
        // Each refusal leaves no window, the same document count and exactly one message box with
        // the row's text.
        if (c.width == 0) {
            EXPECT_EQ(w, nullptr);
            EXPECT_EQ(TheMainWindow()->documents.Count(), before);
            ASSERT_EQ(boxes.calls.size(), 1u);
            EXPECT_EQ(boxes.calls[0].text, *c.message);
            continue;
        }
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(boxes.calls.empty());
        EXPECT_TRUE(w->playing);
        EXPECT_EQ(w->GetPaper()->Width(), c.width);
        EXPECT_EQ(w->GetPaper()->Height(), c.height);
        // Stops the timer that the import started, so PlayToEnd's passes alone play it.
        TheMainWindow()->tick.SetMode(false);
        PlayToEnd(w);
        // Playback at scale 2 keeps the scaled paper; the file's own size record does not shrink
        // it back to 60.
        EXPECT_EQ(w->GetPaper()->Width(), c.width);
    }
}

TEST_F(UpdateTickTest, ImportSizeDialogOffersTheCustomSizesOnlyWhenChosen) {
    ImportSizeDialog dialog;
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.Caption(), L"Import event file");
    // By default the first size option is chosen and the list is disabled. The scale is then 1.0
    // whatever the list shows.
    EXPECT_EQ(dialog.sizeGroup.ItemIndex(), 0);
    EXPECT_FALSE(dialog.scaleList.Enabled());
    EXPECT_EQ(dialog.scaleList.ItemIndex(), 1);
    EXPECT_EQ(dialog.ChosenScale(), 1.0f);
    // The second option enables the list, and its item 1 gives 2.0. The list holds no 1.0, which
    // only the first option gives.
    dialog.sizeGroup.SetItemIndex(1);
    ui::Application::Get().ProcessMessages();
    EXPECT_TRUE(dialog.scaleList.Enabled());
    EXPECT_EQ(dialog.ChosenScale(), 2.0f);
    const float expected[] = {0.5f, 2.0f, 3.0f, 4.0f, 5.0f};
    for (int i = 0; i < 5; ++i) {
        dialog.scaleList.SetItemIndex(i);
        EXPECT_EQ(dialog.ChosenScale(), expected[i]);
    }
    dialog.sizeGroup.SetItemIndex(0);
    ui::Application::Get().ProcessMessages();
    EXPECT_FALSE(dialog.scaleList.Enabled());
    dialog.Destroy();

    // OpenFile asks the size: cancelled, nothing opens.
    const auto path = Scratch(L"asked.wpe");
    WriteFile(path, WithEnd(DrawingRecords()));
    float asked = 0;
    // Returning false cancels, so OpenFile opens nothing. `asked` shows the hook was actually
    // called.
    TheMainWindow()->files.importScaleHook = [&](float& scale) {
        asked = 1;
        (void)scale;
        return false;
    };
    EXPECT_EQ(TheMainWindow()->files.OpenFile(path), nullptr);
    EXPECT_EQ(asked, 1);
    // Setting the scale to 2 makes the default 60-wide drawing open 120 wide.
    TheMainWindow()->files.importScaleHook = [](float& scale) {
        scale = 2.0f;
        return true;
    };
    DrawingWindow* w = TheMainWindow()->files.OpenFile(path);
    // Cleared before the ASSERT so a failure cannot leave the hook on the shared program.
    TheMainWindow()->files.importScaleHook = nullptr;
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetPaper()->Width(), 120);
}

}  // namespace
}  // namespace brisolan::test
