// The Edit and View commands and the shortcut keys in-process: the Edit menu's
// enabling, the filters and quarter turns, copy and paste through the clipboard, the
// paper colour, the shortcut table, the Alt tap, the end of a layer move and the
// eyedropper. After each recorded command the recording replays to the same picture.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "command_test_support.h"
#include "commands/shortcuts.h"
#include "document/layer_facts.h"
#include "layers/layer_stack.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "records/event_codes.h"
#include "tiles/tiled_image.h"
#include "ui/menu.h"

namespace brisolan::test {
namespace {

// Holds the given keys down for GetKeyState (and so for IsKeyDown) while it lives.
class HeldKeys {
public:
    // Builds a full 256-entry keyboard table in which only the given virtual keys have the high
    // bit set, which GetKeyState reports as down, and installs it for the calling thread; every
    // other key reads as up.
    explicit HeldKeys(std::initializer_list<int> keys) {
        BYTE state[256] = {};
        for (int k : keys) state[k] = 0x80;
        SetKeyboardState(state);
    }
    // Zeros the whole table rather than restoring the earlier one, so afterwards every key reads
    // as up, including any key held before construction.
    ~HeldKeys() {
        BYTE state[256] = {};
        SetKeyboardState(state);
    }
};

// Replays a copy of the canvas's recording onto a throwaway Paper and collects, in order, each
// event code that ApplyEvent reports, so codes.back() is the last recorded event. The loop stops
// at the end of the bytes or as soon as a step says not to go on.
std::vector<uint16_t> RecordCodes(DrawingWindow& window) {
    const ByteBuffer& recorded = window.GetCanvas()->Recording().Buffer();
    EventStream stream;
    stream.Buffer().WriteBuffer(recorded.Memory(), recorded.WritePos());
    Paper paper;
    Brush brush;
    std::vector<uint16_t> codes;
    while (stream.Buffer().Remaining() > 0) {
        const ApplyResult step = paper.ApplyEvent(stream, brush);
        // Steps that report no code add nothing, so the vector holds only coded events.
        if (step.code) codes.push_back(*step.code);
        if (!step.goOn) break;
    }
    return codes;
}

// Reads the clipboard's bitmap as 0x00RRGGBB pixels, top row first.
std::vector<uint32_t> ClipboardPixels(int& w, int& h) {
    std::vector<uint32_t> pixels;
    // If the clipboard cannot be opened, the result is empty and w and h keep their old values.
    // The same holds when there is no CF_BITMAP, though the clipboard is then closed.
    if (!OpenClipboard(nullptr)) return pixels;
    if (HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))) {
        BITMAP bm = {};
        GetObjectW(bitmap, sizeof(bm), &bm);
        w = bm.bmWidth;
        h = bm.bmHeight;
        BITMAPINFO info = {};
        // A negative height asks GetDIBits for a top-down DIB, so pixels[0] is the top-left pixel.
        // 32 bits with BI_RGB gives one uint32 per pixel.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
        pixels.resize(static_cast<size_t>(w) * h);
        HDC dc = GetDC(nullptr);
        GetDIBits(dc, bitmap, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
        // The top byte of a 32-bit BI_RGB pixel carries no colour, so it is masked off to compare
        // against 0x00RRGGBB values.
        for (auto& p : pixels) p &= 0xFFFFFF;
    }
    CloseClipboard();
    return pixels;
}

// Puts a w x h bitmap whose pixel (x, y) is colour(x, y) on the clipboard (or empties it).
template <typename Color>
void PutClipboardBitmap(int w, int h, Color color) {
    // ASSERT_TRUE in a void function returns early on failure, leaving the clipboard as it was.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // A width of 0 leaves the clipboard emptied and without a bitmap, which the tests use as the
    // no-bitmap case.
    if (w > 0) {
        std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = color(x, y);
        BITMAPINFO info = {};
        // Top-down again, so pixels[y * w + x] lands at row y from the top, matching the colour
        // callback's (x, y).
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
        HDC dc = GetDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
        SetDIBits(dc, bitmap, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
        ReleaseDC(nullptr, dc);
        // After SetClipboardData the system owns the bitmap, so it is not deleted here.
        SetClipboardData(CF_BITMAP, bitmap);
    }
    CloseClipboard();
}

uint32_t LayerPixel(DrawingWindow& w, int layer, int x, int y) {
    // Starts at 0 so a read that sets nothing yields 0.
    uint32_t color = 0;
    w.GetPaper()->ReadLayers().Pixel(layer, x, y, color);
    return color;
}

class EditCommandTest : public CommandTest {
protected:
    // Runs the menu's opening handler first so the command sees the enabling computed as if the
    // user had opened the menu. Pump then lets posted messages finish before the caller checks
    // anything.
    void Run(UINT id) {
        TheMainWindow()->menuBar.RunOpeningHandler(id);
        TheMainWindow()->menuBar.HandleCommand(id);
        Pump();
    }
    // A window with three layers in distinct left-right, top-bottom patterns; the
    // middle one hidden.
    DrawingWindow* ThreeLayers(int32_t w, int32_t h) {
        // With 48 x 32, for example, layer 0 gets a 16 x 16 rectangle at (0, 0), layer 1 a 12 x 10
        // one at (24, 0) and layer 2 a 24 x 8 one at (1, 16). FillRect takes the layer first, then
        // x, y, width, height and colour.
        DrawingWindow* window = NewWindow(w, h);
        if (!window) return nullptr;
        Canvas& c = *window->GetCanvas();
        c.NewLayer(0);
        c.NewLayer(0);
        c.FillRect(0, 0, 0, w / 3, h / 2, 0x00FF0000);
        c.FillRect(1, w / 2, 0, w / 4, h / 3, 0x0000FF00);
        c.FillRect(2, 1, h / 2, w / 2, h / 4, 0x000000FF);
        c.SetLayerVisible(1, false);
        // Recomposes so the composite and the view show the fills and the hidden layer before any
        // command runs.
        window->RecomposeAndRefresh();
        return window;
    }
};

TEST_F(EditCommandTest, TheEditMenuFollowsTheActiveDocument) {
    // The order of this array fixes the order of the characters in the string that state()
    // returns.
    const UINT items[] = {cmUndo,          cmCopyView,     cmPaste,
                          cmSetPaperColor, cmFlipVertical, cmRotateRight};
    // Encodes the enabling as one character per item in the order above. For example, "010000"
    // means only Copy is on.
    auto state = [&] {
        TheMainWindow()->menuBar.RunOpeningHandler(cmEditMenu);
        std::string s;
        for (UINT id : items) s += ItemEnabled(id) ? '1' : '0';
        return s;
    };
    // No window: the shortcuts do nothing (no box, the clipboard untouched).
    PutClipboardBitmap(0, 0, [](int, int) { return 0u; });
    // With no document, Ctrl+Z, Ctrl+C and Ctrl+V must neither show a box nor put a bitmap on the
    // clipboard emptied just before.
    for (WORD key : {'Z', 'C', 'V'}) TheMainWindow()->menuBar.DispatchShortcut(key, ui::ssCtrl);
    EXPECT_TRUE(boxes.calls.empty());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));

    DrawingWindow* w = NewWindow(40, 30);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(state(), "011111");  // nothing to undo yet
    w->GetCanvas()->Line(Brush(), 1, 1, 30, 20);
    EXPECT_EQ(state(), "111111");
    // During playback only Copy stays enabled, and Undo with it is off.
    w->playing = 1;
    EXPECT_EQ(state(), "010000");
    w->playing = 0;  // the playback ended: undo follows the layer again
    EXPECT_EQ(state(), "111111");
    // On a shared canvas Undo and Copy stay on; paste, paper colour and the turns are off.
    w->GetCanvas()->SetSharing(CanvasSharing{true, 1});
    EXPECT_EQ(state(), "110000");
    w->GetCanvas()->SetSharing(CanvasSharing{});
}

TEST_F(EditCommandTest, FiltersChangeTheVisibleLayersAndTurnsAllRecordedAndNotUndoable) {
    struct Case {
        UINT id;
        uint16_t code;
        bool hiddenChanges;
        bool swapsSides;
    };
    // hiddenChanges marks the quarter turns, which also turn the hidden layer. swapsSides marks
    // the turns whose width becomes the old height, 32.
    const Case cases[] = {
        {cmFlipVertical, evFlipPaperVertical, false, false},
        {cmFlipHorizontal, evMirrorPaper, false, false},
        {cmInvertColors, evNegativePaper, false, false},
        {cmRotate180, evRotatePaper180, false, false},
        {cmRotateRight, evRotatePaperRight, true, true},
        {cmRotateLeft, evRotatePaperLeft, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "command " << c.id);
        DrawingWindow* w = ThreeLayers(48, 32);
        ASSERT_NE(w, nullptr);
        // With 48 x 32, x = 35 is the rightmost column of the hidden layer's rectangle in the top
        // row. This pixel is read before the command to show that the other filters leave hidden
        // layers alone.
        const uint32_t hiddenBefore = LayerPixel(*w, 1, 24 + 12 - 1, 0);
        Run(c.id);
        const Paper& paper = *w->GetPaper();
        EXPECT_EQ(paper.Width(), c.swapsSides ? 32 : 48);
        const std::vector<uint16_t> codes = RecordCodes(*w);
        ASSERT_GE(codes.size(), 2u);
        // The command's own event is next to last because each of these commands is followed by
        // evClearAllUndo, which makes it not undoable.
        EXPECT_EQ(codes[codes.size() - 2], c.code);
        EXPECT_EQ(codes.back(), evClearAllUndo);
        if (!c.hiddenChanges) EXPECT_EQ(LayerPixel(*w, 1, 24 + 12 - 1, 0), hiddenBefore);
        // Checked on every layer, hidden ones included, and again through the Edit menu's Undo
        // item.
        for (int layer = 0; layer < 3; ++layer) EXPECT_FALSE(paper.Layers()->CanUndo(layer));
        TheMainWindow()->menuBar.RunOpeningHandler(cmEditMenu);
        EXPECT_FALSE(ItemEnabled(cmUndo));
        EXPECT_TRUE(ReplayMatches(*w));
        // Each case uses its own window, destroyed and pumped so that the next ThreeLayers window
        // becomes the active document.
        w->Destroy();
        Pump();
    }
}

TEST_F(EditCommandTest, AQuarterTurnRefitsANormalWindowOnly) {
    // A normal window's client area is refitted to the turned 320 x 480 paper and so becomes
    // taller than wide. A maximized window keeps its client size.
    for (bool maximized : {false, true}) {
        SCOPED_TRACE(maximized ? "maximized" : "normal");
        DrawingWindow* w = NewWindow(480, 320, 500, 340);
        ASSERT_NE(w, nullptr);
        if (maximized) w->SetWindowState(ui::WindowState::Maximized);
        Pump();
        // Client size is taken after Pump so that the maximize has taken effect.
        const int cw = w->ClientWidth(), ch = w->ClientHeight();
        Run(cmRotateRight);
        EXPECT_EQ(w->GetPaper()->Width(), 320);
        EXPECT_EQ(w->GetPaper()->Height(), 480);
        if (maximized) {
            EXPECT_EQ(w->ClientWidth(), cw);
            EXPECT_EQ(w->ClientHeight(), ch);
        } else {
            EXPECT_LT(w->ClientWidth(), w->ClientHeight());
            EXPECT_EQ(w->horzBar.position, w->horzBar.maximum / 2 - 320 / 2 - 32);
        }
        w->Destroy();
        Pump();
    }
}

TEST_F(EditCommandTest, CopyPutsTheWholePaperAtFullSizeWhateverTheView) {
    DrawingWindow* w = ThreeLayers(90, 60);
    ASSERT_NE(w, nullptr);
    // Zoomed and rotated so that a copy of the on-screen view would differ from the paper in size
    // and pixels.
    w->ZoomInAt(false, 45, 30);
    w->GetPaper()->View().SetAngle(0.5f);
    w->RefreshView();
    Run(cmCopyView);
    EXPECT_TRUE(boxes.calls.empty());
    int cw = 0, ch = 0;
    const std::vector<uint32_t> pixels = ClipboardPixels(cw, ch);
    ASSERT_EQ(cw, 90);
    ASSERT_EQ(ch, 60);
    const Surface& composite = w->GetPaper()->Composite();
    int differing = 0;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            differing +=
                pixels[static_cast<size_t>(y) * cw + x] != (composite.GetPixel(x, y) & 0xFFFFFF);
    EXPECT_EQ(differing, 0);
}

TEST_F(EditCommandTest, PasteAskedYesNoAndWithoutABitmap) {
    DrawingWindow* w = NewWindow(100, 50);
    ASSERT_NE(w, nullptr);
    Canvas& canvas = *w->GetCanvas();
    // A solid layer makes any pasted or cleared pixel easy to tell apart from the original.
    canvas.FillLayer(0, 0x00123456);
    w->RecomposeAndRefresh();
    // Remembered so the test can check later that the paste added nothing to the recording.
    const int32_t recorded = canvas.Recording().Buffer().WritePos();

    // No bitmap: the warning with a single Yes button in the language's words, nothing
    // else.
    PutClipboardBitmap(0, 0, [](int, int) { return 0u; });
    for (const auto& [language, yes] :
         {std::pair{langEnglish, L"&Yes"}, std::pair{langJapanese, L"はい(&Y)"}}) {
        TheMainWindow()->Model().SetLanguage(language);
        Run(cmPaste);
        ASSERT_EQ(boxes.calls.size(), 1u);
        EXPECT_EQ(boxes.calls[0].title, L"警告");
        EXPECT_EQ(boxes.calls[0].text, Texts().msgClipboardNotBitmap);
        // Only the button bits are compared, so an icon flag in the type does not matter.
        EXPECT_EQ(boxes.calls[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
        EXPECT_EQ(boxes.calls[0].okLabel, yes);
        boxes.calls.clear();
    }

    // A bitmap wider than the paper and lower than it.
    PutClipboardBitmap(300, 20, [](int x, int y) { return static_cast<uint32_t>(x * 256 + y); });
    // Answering No to the question declines the paste: the layer keeps its fill and event export
    // stays enabled.
    boxes.answer = IDNO;
    Run(cmPaste);
    EXPECT_EQ(LayerPixel(*w, 0, 10, 10), 0x123456u);
    EXPECT_FALSE(w->GetPaper()->EventExportDisabled());
    boxes.answer = IDYES;
    Run(cmPaste);
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[1].text, Texts().msgExportWillBeDisabled);
    // Pasted at the top-left and cut to the paper's 100 columns, so column 99 holds the bitmap's
    // column 99.
    EXPECT_EQ(LayerPixel(*w, 0, 99, 19), static_cast<uint32_t>(99 * 256 + 19));
    EXPECT_EQ(LayerPixel(*w, 0, 10, 30), 0xFFFFFFu);  // below the bitmap: the background
    EXPECT_TRUE(w->GetPaper()->EventExportDisabled());
    // A paste is not written to the recording. That is why it disables event export and turns off
    // the File menu's Export item.
    EXPECT_EQ(canvas.Recording().Buffer().WritePos(), recorded);  // not recorded
    TheMainWindow()->menuBar.RunOpeningHandler(cmFileMenu);
    EXPECT_FALSE(ItemEnabled(cmExportEvents));

    // One undo gives the whole layer back.
    Run(cmUndo);
    EXPECT_EQ(LayerPixel(*w, 0, 10, 10), 0x123456u);
    EXPECT_EQ(LayerPixel(*w, 0, 10, 30), 0x123456u);
}

TEST_F(EditCommandTest, PaperColorIsRecordedAndShown) {
    // Stands in for the colour window. It records every colour passed to FindColor and leaves
    // PaintPicker's colour unchanged.
    struct ShownColors : ColorView {
        std::vector<uint32_t> shown;
        uint32_t PaintPicker(bool, uint32_t c) override { return c; }
        void FindColor(uint32_t c) override { shown.push_back(c); }
    } view;
    // A local view, so it is unhooked at the end before it goes out of scope.
    TheMainWindow()->windows.color = &view;
    DrawingWindow* w = NewWindow(20, 10);
    ASSERT_NE(w, nullptr);
    TheMainWindow()->Model().CurrentBrush().SetColor(0x00A0B0C0);
    Run(cmSetPaperColor);
    // The paper takes the current brush colour, and the composite shows it at once since the
    // single layer is empty.
    EXPECT_EQ(w->GetPaper()->Layers()->PaperColor() & 0xFFFFFF, 0xA0B0C0u);
    EXPECT_EQ(w->GetPaper()->Composite().GetPixel(5, 5) & 0xFFFFFF, 0xA0B0C0u);
    EXPECT_EQ(RecordCodes(*w).back(), evPaperColor);
    EXPECT_TRUE(ReplayMatches(*w));
    // The colour window is told exactly once, with the new colour.
    EXPECT_EQ(view.shown, std::vector<uint32_t>{0xA0B0C0u});
    TheMainWindow()->windows.color = nullptr;
}

// ---- Shortcut keys ----

struct FakeTools : ToolModeKeys {
    std::optional<ToolKind> tool;
    std::optional<bool> fill;
    int endScrolls = 0;
    bool moving = false;
    // SetTool and SetFillMode store their argument, so std::nullopt afterwards means the shortcut
    // never called them.
    void SetTool(ToolKind t) override { tool = t; }
    void SetFillMode(bool f) override { fill = f; }
    void PaintPalette() override {}
    void UpdateKeyModes(DrawingWindow&) override {}
    void ApplyCursor(DrawingWindow&) override {}
    void EndScroll() override { ++endScrolls; }
    bool EndMove(const Paper&, int32_t& dx, int32_t& dy) override {
        if (!moving) return false;
        moving = false;
        dx = 3;
        dy = -2;
        return true;
    }
};

// Starts at preset 2. Previous and Next step by one with no bound of their own. A tab of -1 means
// SelectBrushTab was never called.
struct FakeBrush : BrushView {
    int32_t preset = 2;
    int32_t tab = -1;
    void ShowBrush(const Brush&, bool) override {}
    int GetPresetIndex() override { return preset; }
    int PreviousPreset() override { return --preset; }
    int NextPreset() override { return ++preset; }
    void SelectBrushTab(int t) override { tab = t; }
};

TEST_F(EditCommandTest, TheShortcutTableInEachState) {
    FakeTools tools;
    FakeBrush brush;
    int tabs = 0;
    TheMainWindow()->windows.tools = &tools;
    TheMainWindow()->windows.brush = &brush;
    TheMainWindow()->windows.tabKey = [&tabs] { ++tabs; };

    // stStroke has a stroke begun on the canvas, and stPlaying has the window's playing flag set.
    enum State { stNoWindow, stLocal, stStroke, stPlaying };
    struct Key {
        WORD key;
        std::initializer_list<int> held;
        const char* name;
    };
    const Key keys[] = {
        {VK_TAB, {}, "Tab"},
        {'B', {}, "B"},
        {'N', {}, "N"},
        {'I', {}, "I"},
        {'V', {}, "V"},
        {'H', {}, "H"},
        {'X', {}, "X"},
        {'E', {}, "E"},
        {'R', {}, "R"},
        {'F', {}, "F"},
        {'D', {}, "D"},
        {'S', {}, "S"},
        {'A', {}, "A"},
        {VK_F5, {}, "F5"},
        {VK_F5, {VK_CONTROL}, "Ctrl+F5"},
        {VK_F5, {VK_MENU}, "Alt+F5"},
        {107, {}, "107"},
        {107, {VK_CONTROL}, "Ctrl+107"},
        {187, {}, "187"},
        {187, {VK_CONTROL}, "Ctrl+187"},
        {VK_F6, {}, "F6"},
        {189, {VK_CONTROL}, "Ctrl+189"},
        {VK_DELETE, {}, "Delete"},
        {VK_INSERT, {}, "Insert"},
        {VK_SHIFT, {VK_SHIFT}, "Shift"},
    };
    // Expected per state and key.
    struct Outcome {
        int tabs;
        std::optional<ToolKind> tool;
        int zoom;     // steps of zoom
        int records;  // records added
        int32_t preset;
        int32_t tab;
        bool refit;  // the window's client area fitted to the zoomed paper
        bool picks;  // the brush took the colour under the cursor
    };
    // Builds the expected outcome by the state's precedence. Tab always counts. During a stroke
    // nothing else acts. Tool, preset and brush-tab keys act even without a window. Zoom keys need
    // a window, and Alt+F5 also refits it. During playback nothing records or picks. Otherwise
    // Delete and Insert add a record and Shift picks a colour.
    auto expected = [](const char* name, State s) -> Outcome {
        const std::string k = name;
        const bool window = s != stNoWindow;
        const bool stroke = s == stStroke;
        Outcome o{0, std::nullopt, 0, 0, 2, -1, false, false};
        if (k == "Tab") o.tabs = 1;
        if (stroke) return o;
        const std::map<std::string, ToolKind> tools = {{"B", tkPen},        {"N", tkLine},
                                                       {"I", tkEyedropper}, {"V", tkMove},
                                                       {"H", tkHand},       {"X", tkRectangle}};
        if (auto t = tools.find(k); t != tools.end()) o.tool = t->second;
        // E and R move the preset one down or up from the fake's starting 2.
        if (k == "E") o.preset = 1;
        if (k == "R") o.preset = 3;
        const std::map<std::string, int32_t> tabs = {{"F", 3}, {"D", 2}, {"S", 1}, {"A", 0}};
        if (auto t = tabs.find(k); t != tabs.end()) o.tab = t->second;
        if (!window) return o;
        if (k == "F5" || k == "Ctrl+F5" || k == "Alt+F5" || k == "Ctrl+107" || k == "Ctrl+187")
            o.zoom = 1;
        if (k == "F6" || k == "Ctrl+189") o.zoom = -1;
        o.refit = k == "Alt+F5";
        if (s == stPlaying) return o;
        if (k == "Delete" || k == "Insert") o.records = 1;
        o.picks = k == "Shift";
        return o;
    };
    for (State s : {stNoWindow, stLocal, stStroke, stPlaying}) {
        for (const Key& key : keys) {
            SCOPED_TRACE(testing::Message() << "state " << s << " key " << key.name);
            // A fresh window per key, so each key's zoom, refit and records are measured from a
            // new paper.
            DrawingWindow* w = s == stNoWindow ? nullptr : NewWindow(60, 40);
            if (w && s == stStroke) w->GetCanvas()->BeginStroke(Brush(), 5, 5, 1.0f);
            if (w && s == stPlaying) w->playing = 1;
            const int32_t recorded = w ? w->GetCanvas()->Recording().Buffer().WritePos() : 0;
            // Assigning new objects resets the fakes while keeping the addresses installed in
            // windows valid.
            tools = FakeTools{};
            brush = FakeBrush{};
            tabs = 0;
            Brush& current = TheMainWindow()->Model().CurrentBrush();
            current.SetColor(0x123456);  // the new paper under the cursor is white
            {
                HeldKeys held(key.held);
                TheMainWindow()->shortcuts.Key(key.key);
            }
            const Outcome o = expected(key.name, s);
            EXPECT_EQ(tabs, o.tabs);
            EXPECT_EQ(tools.tool, o.tool);
            // The X key must also switch the rectangle tool's fill off.
            if (o.tool == tkRectangle) EXPECT_EQ(tools.fill, false);
            EXPECT_EQ(brush.preset, o.preset);
            EXPECT_EQ(brush.tab, o.tab);
            EXPECT_EQ(current.color, o.picks ? 0xFFFFFFu : 0x123456u);
            if (w) {
                // A new window's client area is 400 x 300, far larger than the paper.
                EXPECT_EQ(w->ClientWidth() != 400 || w->ClientHeight() != 300, o.refit);
                const float scale = w->GetPaper()->View().GetScale();
                // Only the direction of the zoom from 1.0 is compared, not the size of the step.
                EXPECT_EQ(scale > 1.0f ? 1 : scale < 1.0f ? -1 : 0, o.zoom);
                const int32_t added = w->GetCanvas()->Recording().Buffer().WritePos() - recorded;
                // Any growth of the recording counts as one record.
                EXPECT_EQ(added > 0 ? 1 : 0, o.records);
                // Replay is checked only where something was recorded.
                if (o.records) EXPECT_TRUE(ReplayMatches(*w));
                // Playing is cleared and the stroke ended before Destroy, so the window is torn
                // down in a normal state.
                w->playing = 0;
                if (s == stStroke) w->GetCanvas()->EndStroke();
                w->Destroy();
                Pump();
            }
        }
    }
    // No wrap at the ends of the presets.
    DrawingWindow* w = NewWindow(20, 20);
    ASSERT_NE(w, nullptr);
    brush.preset = 0;
    TheMainWindow()->shortcuts.Key('E');
    EXPECT_EQ(brush.preset, 0);
    brush.preset = 4;
    TheMainWindow()->shortcuts.Key('R');
    EXPECT_EQ(brush.preset, 4);
    // The fakes are locals, so the pointers are cleared before they go out of scope.
    TheMainWindow()->windows.tools = nullptr;
    TheMainWindow()->windows.brush = nullptr;
    TheMainWindow()->windows.tabKey = nullptr;
}

TEST_F(EditCommandTest, DeleteAndInsertAreUndoneInOneStep) {
    DrawingWindow* w = NewWindow(30, 20);
    ASSERT_NE(w, nullptr);
    Canvas& canvas = *w->GetCanvas();
    canvas.FillLayer(0, 0x00112233);
    TheMainWindow()->Model().CurrentBrush().SetColor(0x00445566);
    // Insert fills the current layer with the brush colour and records it as evFillLayer. Delete
    // clears the layer to white and records evClearLayer.
    TheMainWindow()->shortcuts.Key(VK_INSERT);
    EXPECT_EQ(LayerPixel(*w, 0, 7, 7), 0x445566u);
    EXPECT_EQ(RecordCodes(*w).back(), evFillLayer);
    // Each is undone in one step back to the earlier fill.
    w->Undo();
    EXPECT_EQ(LayerPixel(*w, 0, 7, 7), 0x112233u);
    TheMainWindow()->shortcuts.Key(VK_DELETE);
    EXPECT_EQ(LayerPixel(*w, 0, 7, 7), 0xFFFFFFu);
    EXPECT_EQ(RecordCodes(*w).back(), evClearLayer);
    w->Undo();
    EXPECT_EQ(LayerPixel(*w, 0, 7, 7), 0x112233u);
    EXPECT_TRUE(ReplayMatches(*w));
}

TEST_F(EditCommandTest, AnAltTapEndsARotationAndAKeyReleaseEndsALayerMove) {
    FakeTools tools;
    TheMainWindow()->windows.tools = &tools;
    uint32_t now = 1000;
    // An injected clock lets the test set how long Alt is held without waiting.
    ui::SetClock([&now] { return now; });
    DrawingWindow* w = NewWindow(60, 40);
    ASSERT_NE(w, nullptr);
    struct Case {
        uint32_t heldMs;
        int presses;
        bool ends;
    };
    // Released after 100 ms, one press ends the rotation. Held for 300 ms it does not. Two
    // presses, which look like an auto-repeat, do not either.
    for (const Case& c : {Case{100, 1, true}, Case{300, 1, false}, Case{100, 2, false}}) {
        SCOPED_TRACE(testing::Message() << c.heldMs << " ms, " << c.presses << " presses");
        w->GetPaper()->View().SetAngle(0.3f);
        // The view is rotated again before each case, so each case starts from the same angle.
        for (int i = 0; i < c.presses; ++i) SendMessageW(w->Handle(), WM_SYSKEYDOWN, VK_MENU, 0);
        now += c.heldMs;
        SendMessageW(w->Handle(), WM_SYSKEYUP, VK_MENU, 0);
        EXPECT_EQ(!w->GetPaper()->View().Rotated(), c.ends);
        // The press count goes back to 0 on every release, so the next case starts clean.
        EXPECT_EQ(w->altPressCount, 0);
    }
    // Any key release ends a layer move, which is recorded, and a hand drag.
    tools.moving = true;
    tools.endScrolls = 0;
    SendMessageW(w->Handle(), WM_KEYUP, 'Q', 0);
    EXPECT_EQ(tools.endScrolls, 1);
    EXPECT_EQ(RecordCodes(*w).back(), evOffsetLayer);
    EXPECT_TRUE(ReplayMatches(*w));
    // An empty function restores the real clock.
    ui::SetClock({});
    TheMainWindow()->windows.tools = nullptr;
}

TEST_F(EditCommandTest, TheEyedropperReadsThePaperUnderTheCursorOrItsNearestEdge) {
    DrawingWindow* w = NewWindow(40, 30);
    ASSERT_NE(w, nullptr);
    Canvas& canvas = *w->GetCanvas();
    // NewLayer makes the new layer 1 current. It is hidden below, so only Ctrl+Shift can read its
    // pixels.
    canvas.NewLayer(0);  // layer 1, current and hidden
    canvas.FillRect(0, 0, 0, 40, 30, 0x00FF0000);
    // Single-pixel marks in the bottom-right corner, (39, 29), on both layers, show which layer an
    // off-paper pick read.
    canvas.FillRect(0, 39, 29, 1, 1, 0x000000FF);
    canvas.FillRect(1, 10, 10, 1, 1, 0x00808000);
    canvas.FillRect(1, 39, 29, 1, 1, 0x0000FF00);
    canvas.SetLayerVisible(1, false);
    w->RecomposeAndRefresh();
    // The paper point (10, 10) on the screen.
    IntPoint p{10, 10};
    // Turns the paper point into client coordinates for the current view, then into screen
    // coordinates, since the cursor source returns screen points.
    w->GetPaper()->View().PaperToScreen(w->ClientWidth(), w->ClientHeight(), p);
    POINT over{p.x, p.y};
    ClientToScreen(w->Handle(), &over);
    // Far enough off that any view puts it beyond the bottom-right corner, so the pick falls back
    // to the corner (39, 29).
    const POINT farOff{over.x + 30000, over.y + 30000};  // far right and below the paper
    POINT at = over;
    // The eyedropper reads the cursor through this source, so changing `at` moves the cursor for
    // each case.
    ui::SetCursorPosSource([&at] { return at; });
    struct Case {
        const char* name;
        bool ctrl;
        POINT cursor;
        uint32_t color;
    };
    const Case cases[] = {
        {"Shift over the paper: the composite", false, over, 0xFF0000},
        {"Shift far off: the composite's corner", false, farOff, 0x0000FF},
        {"Ctrl+Shift over the paper: the hidden current layer", true, over, 0x808000},
        {"Ctrl+Shift far off: the layer's corner", true, farOff, 0x00FF00},
    };
    Brush& brush = TheMainWindow()->Model().CurrentBrush();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brush.SetColor(0x123456);
        at = c.cursor;
        {
            // Shift alone samples the composite. Adding Ctrl samples the current layer, even while
            // it is hidden.
            HeldKeys held = c.ctrl ? HeldKeys({VK_SHIFT, VK_CONTROL}) : HeldKeys({VK_SHIFT});
            TheMainWindow()->shortcuts.Key(VK_SHIFT);
        }
        EXPECT_EQ(brush.color, c.color);
    }
    ui::SetCursorPosSource({});
}

}  // namespace
}  // namespace brisolan::test
