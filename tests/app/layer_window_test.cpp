// The layer window in-process, on the real window: row presses on local and shared
// canvases, the opacity slider and the reorder drag (and gestures cut short by a lost
// release or a switch of documents), the menus' enabling and every command's records,
// replayed on a fresh paper, the scroll bar of a long list and the window's limits.
#include "windows/layer_window.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_test_support.h"
#include "brushes/brush.h"
#include "canvas_access.h"
#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "files/image_files.h"
#include "layers/layer_stack.h"
#include "program/main_window.h"
#include "records/event_codes.h"
#include "records/event_stream.h"
#include "ui/app.h"
#include "ui/keys.h"
#include "ui/registry.h"

namespace brisolan::test {
namespace {

// One event as the recording holds it: the code and the argument bytes after it. The defaulted ==
// lets whole record lists be compared with EXPECT_EQ.
struct Record {
    uint16_t code;
    std::vector<uint8_t> args;
    bool operator==(const Record&) const = default;
};

// Lets gtest print a failing record with the code in hex and each argument byte as a decimal.
void PrintTo(const Record& r, std::ostream* os) {
    *os << "{0x" << std::hex << r.code << std::dec;
    for (uint8_t b : r.args) *os << ", " << int(b);
    *os << "}";
}

// The records of a recording from byte offset `from` on.
std::vector<Record> RecordsFrom(const EventStream& stream, int32_t from) {
    std::vector<Record> out;
    const ByteBuffer& data = stream.Buffer();
    int32_t at = from;
    // At least the two code bytes must be present before a size can be asked for.
    while (at + 2 <= data.WritePos()) {
        size_t size = 0;
        const uint8_t* p = data.Memory() + at;
        if (EventRecordSize(p, static_cast<size_t>(data.WritePos() - at), &size) !=
            RecordState::Complete)
            break;
        // The args are the bytes after the code, up to the record's size.
        Record r{static_cast<uint16_t>(p[0] | p[1] << 8), {p + 2, p + size}};
        out.push_back(r);
        at += static_cast<int32_t>(size);
    }
    return out;
}

class FakeSharedLink : public SharedCanvasLink {
public:
    // Only the number of layers per member matters here. With 2 layers and member slot 1, that
    // member owns layers 2 and 3.
    explicit FakeSharedLink(int32_t layersPerMember) : layersPerMember_(layersPerMember) {}
    void Closing(DrawingWindow&) override {}
    int32_t LayersPerMember() const override { return layersPerMember_; }

private:
    int32_t layersPerMember_;
};

class LayerWindowTest : public RunningProgramTest {
protected:
    LayerWindowTest() : RunningProgramTest(IDYES) {}
    void SetUp() override {
        RunningProgramTest::SetUp();
        // If the base set-up failed there is no layer window to read.
        if (HasFatalFailure()) return;
        ASSERT_NE(TheLayerWindow(), nullptr);
        list = TheLayerWindow()->Handle();
    }

    // A new drawing window with a w x h paper and `layers` layers (the top one current).
    DrawingWindow* NewDocument(int32_t layers, int32_t w = 64, int32_t h = 48) {
        DrawingWindow* window = TheMainWindow()->documents.Open();
        if (!window) return nullptr;
        window->GetCanvas()->NewPaper(w, h);
        window->PaperSized();
        for (int32_t i = 1; i < layers; ++i) window->GetCanvas()->NewLayer(lmMultiply);
        window->RecomposeAndRefresh();
        ui::Application::Get().ProcessMessages();
        return window;
    }
    // Sizes the layer window so that the list above the status line is `visible` high.
    void SetVisibleHeight(int32_t visible) {
        // Grows or shrinks the window by the difference between the wanted and the reported list
        // height. It tries up to three times, stopping as soon as the layer window reports the
        // wanted height.
        for (int i = 0; i < 3 && TheLayerWindow()->VisibleHeight() != visible; ++i) {
            RECT r;
            GetWindowRect(list, &r);
            SetWindowPos(list, nullptr, 0, 0, r.right - r.left,
                         r.bottom - r.top + visible - TheLayerWindow()->VisibleHeight(),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // The client y of the middle of layer i's row with scroll position 0.
    static int RowY(int32_t layers, int32_t i) { return (layers - 1 - i) * 50 + 25; }

    static LPARAM At(int x, int y) {
        // Goes through short so that negative coordinates, such as y = -5 above the list, are
        // packed as the 16 bits that a signed read of lParam gives back.
        return MAKELPARAM(static_cast<WORD>(static_cast<short>(x)),
                          static_cast<WORD>(static_cast<short>(y)));
    }
    // SendMessageW returns only after the window has handled the message, so each step of a
    // gesture is done before the next one starts.
    void Press(int x, int y) { SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y)); }
    void Move(int x, int y) { SendMessageW(list, WM_MOUSEMOVE, MK_LBUTTON, At(x, y)); }
    void Release(int x, int y) { SendMessageW(list, WM_LBUTTONUP, 0, At(x, y)); }

    static int32_t RecordingEnd(DrawingWindow* w) {
        return w->GetCanvas()->Recording().Buffer().WritePos();
    }

    // The recording applied to a fresh paper gives the canvas's layers and picture.
    static void ExpectReplayEqualsCanvas(DrawingWindow* window) {
        Canvas& canvas = *window->GetCanvas();
        const ByteBuffer& recorded = canvas.Recording().Buffer();
        EventStream stream;
        stream.Buffer().WriteBuffer(recorded.Memory(), recorded.WritePos());
        Paper fresh;
        Brush brush;
        // Goes on while the stream is inside a stroke even when no bytes remain. The loop stops
        // when ApplyEvent says to stop or when the read position did not move.
        while (stream.InReadStroke() || stream.Buffer().Remaining() > 0) {
            const int32_t before = stream.Buffer().ReadPos();
            if (!fresh.ApplyEvent(stream, brush).goOn || stream.Buffer().ReadPos() == before) break;
        }
        const Paper& paper = canvas.GetPaper();
        // The replay must have created layers before the stacks are compared.
        ASSERT_TRUE(fresh.HasLayers());
        const LayerStack& a = *paper.Layers();
        const LayerStack& b = *fresh.Layers();
        ASSERT_EQ(a.LastIndex(), b.LastIndex());
        EXPECT_EQ(a.CurrentIndex(), b.CurrentIndex());
        for (int32_t i = 0; i <= a.LastIndex(); ++i) {
            EXPECT_EQ(a.GetLayerVisible(i), b.GetLayerVisible(i)) << "layer " << i;
            EXPECT_EQ(a.GetLayerOpacity(i), b.GetLayerOpacity(i)) << "layer " << i;
            EXPECT_EQ(a.GetLayerMode(i), b.GetLayerMode(i)) << "layer " << i;
        }
        // Both papers are composed in full so the composites reflect every layer before the
        // pixel-by-pixel comparison.
        paper.ComposeAll();
        fresh.ComposeAll();
        const Surface& x = paper.Composite();
        const Surface& y = fresh.Composite();
        ASSERT_EQ(x.Width(), y.Width());
        ASSERT_EQ(x.Height(), y.Height());
        int differing = 0;
        for (int32_t row = 0; row < x.Height(); ++row)
            for (int32_t col = 0; col < x.Width(); ++col)
                differing += x.GetPixel(col, row) != y.GetPixel(col, row);
        EXPECT_EQ(differing, 0);
    }

    HWND list = nullptr;
};

// ---- Row presses -----------------------------------------------------------------------

TEST_F(LayerWindowTest, PressesOnTheRowsRecordWhatTheyChangeOnLocalAndSharedCanvases) {
    // x picks the column pressed on the layer's row, and ctrl says whether Control is held for the
    // press. records is what the press must add to the recording, and check tests the stack
    // afterwards.
    struct Case {
        const char* name;
        bool shared;
        int32_t layer;
        int x;
        bool ctrl;
        std::vector<Record> records;
        std::function<void(const LayerStack&)> check;
    };
    const int32_t n = 6;
    // Both x 10 and x 24 fall on the eye, and from x 25 to x 49 on the mode, which steps 0 to 1 to
    // 2 and back to 0 while mode 3 stays. From x 50 a press selects, and x 175 hits nothing. The
    // records carry the layer and then the new value.
    const std::vector<Case> cases = {
        {"eye hides",
         false,
         2,
         10,
         false,
         {{evLayerVisible, {2, 0}}},
         [](const LayerStack& s) { EXPECT_EQ(s.GetLayerVisible(2), 0); }},
        {"ctrl+eye solos",
         false,
         2,
         24,
         true,
         {{evLayerSolo, {2}}},
         [](const LayerStack& s) {
             for (int i = 0; i < 6; ++i) EXPECT_EQ(s.GetLayerVisible(i), i == 2 ? 0 : 1) << i;
         }},
        {"mode column at x 25",
         false,
         2,
         25,
         false,
         {{evLayerMode, {2, 1}}},
         [](const LayerStack& s) { EXPECT_EQ(s.GetLayerMode(2), lmAdd); }},
        {"mode 2 wraps to 0",
         false,
         4,
         49,
         false,
         {{evLayerMode, {4, 0}}},
         [](const LayerStack& s) { EXPECT_EQ(s.GetLayerMode(4), lmMultiply); }},
        {"mode 3 stays",
         false,
         3,
         30,
         false,
         {},
         [](const LayerStack& s) { EXPECT_EQ(s.GetLayerMode(3), lmAlpha); }},
        {"select at x 50",
         false,
         2,
         50,
         false,
         {{evSelectLayer, {2}}},
         [](const LayerStack& s) { EXPECT_EQ(s.CurrentIndex(), 2); }},
        {"x 175 hits nothing",
         false,
         2,
         175,
         false,
         {},
         [](const LayerStack& s) { EXPECT_EQ(s.CurrentIndex(), 5); }},
        {"shared: another member's eye",
         true,
         0,
         10,
         false,
         {{evLayerVisible, {0, 0}}},
         [](const LayerStack& s) { EXPECT_EQ(s.GetLayerVisible(0), 0); }},
        {"shared: ctrl+eye does nothing",
         true,
         2,
         10,
         true,
         {},
         [](const LayerStack& s) { EXPECT_EQ(s.GetLayerVisible(2), 1); }},
        {"shared: another member's mode",
         true,
         5,
         30,
         false,
         {{evLayerMode, {5, 1}}},
         [](const LayerStack& s) { EXPECT_EQ(s.GetLayerMode(5), lmAdd); }},
        {"shared: own row selects",
         true,
         3,
         60,
         false,
         {{evSelectLayer, {3}}},
         [](const LayerStack& s) { EXPECT_EQ(s.CurrentIndex(), 3); }},
        {"shared: another member's row does not",
         true,
         0,
         60,
         false,
         {},
         [](const LayerStack& s) { EXPECT_EQ(s.CurrentIndex(), 2); }},
        {"shared: own current row starts no drag",
         true,
         2,
         60,
         false,
         {},
         [](const LayerStack& s) { EXPECT_EQ(s.CurrentIndex(), 2); }},
    };
    FakeKeyState keys;
    // Scoped so that Control reads from the fake only within this test.
    ScopedKeyStateSource scope(keys);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingWindow* window = NewDocument(n);
        ASSERT_NE(window, nullptr);
        SetVisibleHeight(n * 50 + 20);
        Canvas& canvas = *window->GetCanvas();
        // Layers 3 and 4 get the alpha and subtract modes in every case, so the "mode 2 wraps" and
        // "mode 3 stays" cases have something to act on.
        canvas.SetLayerMode(3, lmAlpha);
        canvas.SetLayerMode(4, lmSubtract);
        if (c.shared) {
            // Member slot 1 of two layers each owns layers 2 and 3; layer 2 is current.
            canvas.SelectLayer(2);
            window->shared = std::make_unique<FakeSharedLink>(2);
            canvas.SetSharing({true, 1});
        }
        // Only records added by the press are compared.
        const int32_t start = RecordingEnd(window);
        keys.SetDown(VK_CONTROL, c.ctrl);
        Press(c.x, RowY(n, c.layer));
        Release(c.x, RowY(n, c.layer));
        keys.ReleaseAll();
        EXPECT_EQ(RecordsFrom(canvas.Recording(), start), c.records);
        c.check(*canvas.GetPaper().Layers());
        // No press in this table may leave a drag running.
        EXPECT_FALSE(TheLayerWindow()->Dragging());
        window->Destroy();
        ui::Application::Get().ProcessMessages();
    }
}

TEST_F(LayerWindowTest, OtherMembersRowsAreDarkenedOnASharedCanvas) {
    // Four layers; member slot 1 of two layers each owns layers 2 and 3.
    DrawingWindow* window = NewDocument(4);
    SetVisibleHeight(220);
    window->shared = std::make_unique<FakeSharedLink>(2);
    window->GetCanvas()->SetSharing({true, 1});
    TheLayerWindow()->UpdateList(window->GetPaper());
    // The rows' frame at x 50 is black; the background of the row base is 0xD8D8D8, and
    // at 96/255 black over it the others' rows are darker.
    const Surface& s = TheLayerWindow()->ListSurface();
    const uint32_t own = s.GetPixel(170, RowY(4, 2)) & 0xFFFFFF;
    const uint32_t others = s.GetPixel(170, RowY(4, 0)) & 0xFFFFFF;
    EXPECT_EQ(own, 0xD8D8D8u);
    // The blue channel alone is compared, so the test does not depend on the exact darkened value.
    EXPECT_LT(others & 0xFF, own & 0xFF);
    // BRISOLAN_SCREENS names a folder for a picture of the list to look at.
    wchar_t folder[MAX_PATH] = {};
    // Saving the picture is optional and happens only when the variable is set.
    if (GetEnvironmentVariableW(L"BRISOLAN_SCREENS", folder, MAX_PATH) > 0)
        SaveToBMP(s, FilePath(std::wstring(L"Z:") + folder + L"\\layer-window-shared.bmp"));
}

// ---- Slider and reorder ----------------------------------------------------------------

TEST_F(LayerWindowTest, TheSliderRecordsOnceAtTheReleaseWhatItShowed) {
    struct Case {
        int x;
        uint8_t opacity;
    };
    // At or left of x 116 the opacity is 0, and at or right of x 165 it is 255. In between it
    // rises: x 140 gives 122 and x 164 gives 244. Layer 2 is current and set to 30 first.
    for (const Case& c : {Case{116, 0}, Case{90, 0}, Case{140, 122}, Case{164, 244}, Case{165, 255},
                          Case{200, 255}}) {
        SCOPED_TRACE(c.x);
        DrawingWindow* window = NewDocument(3);
        SetVisibleHeight(170);
        window->GetCanvas()->SetLayerOpacity(2, 30);
        const int32_t start = RecordingEnd(window);
        // x 120 on the current row's slider starts the slider rather than a drag.
        Press(120, RowY(3, 2));
        EXPECT_TRUE(TheLayerWindow()->SliderActive());
        Move(c.x, RowY(3, 2));
        // Live in the list only: nothing recorded until the release.
        EXPECT_EQ(window->GetPaper()->Layers()->GetLayerOpacity(2), c.opacity);
        EXPECT_EQ(RecordingEnd(window), start);
        Release(c.x, RowY(3, 2));
        EXPECT_EQ(RecordsFrom(window->GetCanvas()->Recording(), start),
                  (std::vector<Record>{{evLayerOpacity, {2, c.opacity}}}));
        EXPECT_FALSE(TheLayerWindow()->SliderActive());
        ExpectReplayEqualsCanvas(window);
        window->Destroy();
        ui::Application::Get().ProcessMessages();
    }
    // Another layer made current during the drag (a shortcut would): the record still
    // carries the opacity of the layer the slider changed.
    {
        DrawingWindow* window = NewDocument(3);
        SetVisibleHeight(170);
        const int32_t start = RecordingEnd(window);
        Press(120, RowY(3, 2));
        Move(140, RowY(3, 2));
        // MutablePaper changes the current layer without recording, as a shortcut's change would
        // look to the slider.
        MutablePaper(*window->GetCanvas()).Layers()->SetCurrent(1);
        Release(140, RowY(3, 2));
        EXPECT_EQ(RecordsFrom(window->GetCanvas()->Recording(), start),
                  (std::vector<Record>{{evLayerOpacity, {2, 122}}}));
        window->Destroy();
        ui::Application::Get().ProcessMessages();
    }
    // A click without moving records the unchanged opacity once; a press at x 107
    // (outside the slider) on the current row starts the reorder drag instead.
    DrawingWindow* window = NewDocument(3);
    SetVisibleHeight(170);
    int32_t start = RecordingEnd(window);
    // The slider starts at x 108, while x 107 on the current row is outside it and starts the
    // reorder drag.
    Press(108, RowY(3, 2));
    Release(108, RowY(3, 2));
    EXPECT_EQ(RecordsFrom(window->GetCanvas()->Recording(), start),
              (std::vector<Record>{{evLayerOpacity, {2, 255}}}));
    start = RecordingEnd(window);
    Press(107, RowY(3, 2));
    EXPECT_TRUE(TheLayerWindow()->Dragging());
    Release(107, RowY(3, 2));
    EXPECT_EQ(RecordingEnd(window), start);
}

TEST_F(LayerWindowTest, TheReorderDragShowsItsGapAndRecordsOnlyAMoveToAnotherRow) {
    const int32_t n = 6;
    DrawingWindow* window = NewDocument(n);
    SetVisibleHeight(n * 50 + 40);
    Canvas& canvas = *window->GetCanvas();
    const Surface& s = TheLayerWindow()->ListSurface();

    // Released on its own row, then below the rows: nothing.
    int32_t start = RecordingEnd(window);
    // Layer 5 is the current top row. The first release is on its own row and the second is below
    // the last row, and neither may record.
    Press(60, RowY(n, 5));
    Move(60, RowY(n, 5) + 10);
    Release(60, RowY(n, 5) + 10);
    Press(60, RowY(n, 5));
    Move(60, n * 50 + 20);
    Release(60, n * 50 + 20);
    EXPECT_EQ(RecordingEnd(window), start);

    // Over layer 2's row the layers from 2 up move 20 pixels up: grey shows between
    // rows 2 and 1 (right of the floating row), where row 2's base was.
    Press(60, RowY(n, 5));
    // Dragging over layer 2's row opens a gap. The grey shows at row 2's old base and row 1 keeps
    // its colour.
    Move(60, RowY(n, 2));
    EXPECT_TRUE(TheLayerWindow()->Dragging());
    EXPECT_EQ(s.GetPixel(170, RowY(n, 2) + 15) & 0xFFFFFF, 0x808080u);
    EXPECT_EQ(s.GetPixel(170, RowY(n, 1)) & 0xFFFFFF, 0xD8D8D8u);  // row 1 in its place
    Release(60, RowY(n, 2));
    // The move is recorded as from 5 to 2, and the moved layer stays current at its new index.
    EXPECT_EQ(RecordsFrom(canvas.Recording(), start), (std::vector<Record>{{evMoveLayer, {5, 2}}}));
    EXPECT_EQ(canvas.GetPaper().Layers()->CurrentIndex(), 2);
    ExpectReplayEqualsCanvas(window);
}

TEST_F(LayerWindowTest, AGestureCutShortLeavesNoUnrecordedChange) {
    // A window switch while the slider is held: the old opacity comes back, the release
    // records nothing anywhere.
    DrawingWindow* first = NewDocument(3);
    SetVisibleHeight(170);
    const int32_t firstStart = RecordingEnd(first);
    Press(120, RowY(3, 2));
    Move(140, RowY(3, 2));
    EXPECT_EQ(first->GetPaper()->Layers()->GetLayerOpacity(2), 122);
    // Opening a second document while the slider is held ends the slider and gives the first layer
    // back its old opacity. The later move and release touch neither document.
    DrawingWindow* second = NewDocument(3);
    ASSERT_EQ(TheMainWindow()->documents.Active(), second);
    const int32_t secondStart = RecordingEnd(second);
    EXPECT_FALSE(TheLayerWindow()->SliderActive());
    Move(150, RowY(3, 2));
    Release(150, RowY(3, 2));
    EXPECT_EQ(first->GetPaper()->Layers()->GetLayerOpacity(2), 255);
    EXPECT_EQ(second->GetPaper()->Layers()->GetLayerOpacity(2), 255);
    EXPECT_EQ(RecordingEnd(first), firstStart);
    EXPECT_EQ(RecordingEnd(second), secondStart);

    // The document starts playing mid-gesture: the same.
    Press(120, RowY(3, 2));
    Move(130, RowY(3, 2));
    // Playing set mid-drag has the same effect as the switch: opacity back to 255 and nothing
    // recorded.
    second->playing = 1;
    Move(140, RowY(3, 2));
    second->playing = 0;
    Release(140, RowY(3, 2));
    EXPECT_EQ(second->GetPaper()->Layers()->GetLayerOpacity(2), 255);
    EXPECT_EQ(RecordingEnd(second), secondStart);

    // A lost capture ends the slider as a release would: recorded, so the replay agrees.
    Press(120, RowY(3, 2));
    Move(140, RowY(3, 2));
    // Losing the mouse capture ends the slider and records, so the canvas and its replay still
    // agree.
    ReleaseCapture();
    ui::Application::Get().ProcessMessages();
    EXPECT_FALSE(TheLayerWindow()->SliderActive());
    ExpectReplayEqualsCanvas(second);

    // A reorder drag whose window goes: no move reaches the other document.
    Press(60, RowY(3, 2));
    Move(60, RowY(3, 0));
    // The document is destroyed mid-drag, so the drag ends and the first document becomes active.
    // The later release must not move a layer there.
    second->Destroy();
    ui::Application::Get().ProcessMessages();
    EXPECT_FALSE(TheLayerWindow()->Dragging());
    ASSERT_EQ(TheMainWindow()->documents.Active(), first);
    Release(60, RowY(3, 0));
    EXPECT_EQ(RecordingEnd(first), firstStart);
    ExpectReplayEqualsCanvas(first);
}

// ---- Menus -----------------------------------------------------------------------------

TEST_F(LayerWindowTest, MenuItemsAreEnabledForTheStateWhenTheMenuOpens) {
    struct Case {
        const char* name;
        std::function<DrawingWindow*()> setUp;
        // New x3, Delete, Combine, Copy, CombLower, four filters.
        std::vector<bool> enabled;
    };
    const std::vector<Case> cases = {
        {"no document",
         [] { return nullptr; },
         {false, false, false, false, false, false, false, false, false, false, false}},
        {"one layer",
         [this] { return NewDocument(1); },
         {true, true, true, false, false, true, false, true, true, true, true}},
        {"24 layers",
         [this] { return NewDocument(24); },
         {false, false, false, true, true, false, true, true, true, true, true}},
        {"mixed modes, current layer 0",
         [this] {
             DrawingWindow* w = NewDocument(3);
             w->GetCanvas()->SetLayerMode(1, lmAdd);
             w->GetCanvas()->SelectLayer(0);
             return w;
         },
         {true, true, true, true, false, true, false, true, true, true, true}},
        {"playing",
         [this] {
             DrawingWindow* w = NewDocument(3);
             w->playing = 1;
             return w;
         },
         {false, false, false, false, false, false, false, false, false, false, false}},
        {"shared",
         [this] {
             DrawingWindow* w = NewDocument(3);
             w->GetCanvas()->SetSharing({true, 0});
             return w;
         },
         {false, false, false, false, false, false, false, true, true, true, true}},
    };
    const UINT items[] = {lcNewMultiplyLayer, lcNewAddLayer,    lcNewSubtractLayer, lcDeleteLayer,
                          lcCombineVisible,   lcDuplicateLayer, lcMergeDown,        lcFlipVertical,
                          lcMirror,           lcNegative,       lcRotate180};
    ui::MenuBar& menu = TheLayerWindow()->menuBar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawingWindow* window = c.setUp();
        // Sending WM_INITMENUPOPUP for each popup sets the enabling as it would be set when the
        // menus open.
        for (UINT menuId : {lcLayerMenu, lcEditMenu, lcFilterMenu})
            SendMessageW(list, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu.PopupHandle(menuId)),
                         0);
        for (size_t i = 0; i < std::size(items); ++i)
            EXPECT_EQ(menu.Enabled(items[i]), c.enabled[i]) << "item " << items[i];
        // A command sent by id obeys the same enabling, though no menu was opened.
        if (window && !c.enabled[3]) {
            const int32_t start = RecordingEnd(window);
            boxes.calls.clear();
            SendMessageW(list, WM_COMMAND, lcDeleteLayer, 0);
            EXPECT_EQ(RecordingEnd(window), start);
            EXPECT_TRUE(boxes.calls.empty());
        }
        if (window) {
            // Playing is cleared before Destroy so the window is torn down normally.
            window->playing = 0;
            window->Destroy();
            ui::Application::Get().ProcessMessages();
        }
    }
}

TEST_F(LayerWindowTest, EveryCommandRecordsInOrderAndTheReplayEqualsTheCanvas) {
    DrawingWindow* window = NewDocument(3, 40, 30);
    SetVisibleHeight(300);
    Canvas& canvas = *window->GetCanvas();
    // Something for the filters to move: a red block on layer 2, a grey one on layer 1.
    canvas.FillRect(2, 2, 3, 10, 8, 0xFF4040);
    canvas.FillRect(1, 20, 10, 12, 12, 0x808080);
    canvas.SelectLayer(2);

    struct Step {
        UINT id;
        std::vector<Record> records;
    };
    const std::vector<Step> steps = {
        {lcNewAddLayer, {{evNewLayer, {1}}}},           // layer 3, current
        {lcNewSubtractLayer, {{evNewLayer, {2}}}},      // layer 4, current
        {lcDeleteLayer, {{evDeleteLayer, {4}}}},        // current becomes 3
        {lcNewMultiplyLayer, {{evNewLayer, {0}}}},      // layer 4, current
        {lcDuplicateLayer, {{evDuplicateLayer, {4}}}},  // layer 5, current
        {lcMergeDown, {{evMergeDown, {5}}, {evClearAllUndo, {}}}},
        {lcFlipVertical, {{evFlipLayerVertical, {4}}}},
        {lcMirror, {{evMirrorLayer, {4}}}},
        {lcNegative, {{evNegativeLayer, {4}}}},
        {lcRotate180, {{evRotateLayer180, {4}}}},
    };
    // Each command's records are compared separately, from that command's own start.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.id);
        const int32_t start = RecordingEnd(window);
        SendMessageW(list, WM_COMMAND, step.id, 0);
        EXPECT_EQ(RecordsFrom(canvas.Recording(), start), step.records);
    }
    // Combine the three lower layers (all multiply) with the two above hidden.
    canvas.SelectLayer(2);
    canvas.SetLayerVisible(3, false);
    canvas.SetLayerVisible(4, false);
    int32_t start = RecordingEnd(window);
    SendMessageW(list, WM_COMMAND, lcCombineVisible, 0);
    EXPECT_EQ(RecordsFrom(canvas.Recording(), start),
              (std::vector<Record>{{evCombineVisible, {}}, {evClearAllUndo, {}}}));
    ExpectReplayEqualsCanvas(window);

    // The questions: delete asks the table's text, the merges their fixed Japanese one;
    // No records nothing.
    canvas.SelectLayer(1);
    boxes.calls.clear();
    // Both questions are answered No, so neither delete nor merge records anything.
    boxes.answer = IDNO;
    start = RecordingEnd(window);
    SendMessageW(list, WM_COMMAND, lcDeleteLayer, 0);
    SendMessageW(list, WM_COMMAND, lcMergeDown, 0);
    EXPECT_EQ(RecordingEnd(window), start);
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[0].text, Texts().msgNoUndo);
    EXPECT_EQ(boxes.calls[0].title, L"Brisolan");
    EXPECT_EQ(boxes.calls[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(boxes.calls[1].text, L"取り消し出来ませんが、統合しますか？");
}

TEST_F(LayerWindowTest, ACombineTheStackRefusesIsRecordedAndAnswersWithTheWarningBox) {
    DrawingWindow* window = NewDocument(2);
    Canvas& canvas = *window->GetCanvas();
    canvas.SetLayerMode(1, lmAdd);
    canvas.FillRect(0, 0, 0, 10, 10, 0x102030);
    const int32_t start = RecordingEnd(window);
    boxes.calls.clear();
    // Called directly, since the menu would not offer Combine for mixed modes.
    TheLayerWindow()->CombineVisibleLayers();  // the menu would not offer it
    // Though the stack refuses, the combine and the clearing of undo are still recorded, so a
    // replay meets the same refusal.
    EXPECT_EQ(RecordsFrom(canvas.Recording(), start),
              (std::vector<Record>{{evCombineVisible, {}}, {evClearAllUndo, {}}}));
    ASSERT_EQ(boxes.calls.size(), 2u);
    EXPECT_EQ(boxes.calls[1].text, L"別種レイヤの統合は出来ません！");
    EXPECT_EQ(boxes.calls[1].title, L"警告");
    EXPECT_EQ(boxes.calls[1].type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
    // Both layers are still there after the refusal.
    EXPECT_EQ(canvas.GetPaper().Layers()->LastIndex(), 1);
    ExpectReplayEqualsCanvas(window);
}

// ---- Scrolling, limits, no document ----------------------------------------------------

TEST_F(LayerWindowTest, ALongListScrollsAndTheReorderDragScrollsItByTenPixels) {
    DrawingWindow* window = NewDocument(24);
    ASSERT_EQ(window->GetPaper()->Layers()->LastIndex(), 23);
    SetVisibleHeight(120);
    ASSERT_EQ(TheLayerWindow()->VisibleHeight(), 120);
    TheLayerWindow()->UpdateList(window->GetPaper());
    ui::ScrollBar& bar = TheLayerWindow()->scrollBar;
    EXPECT_TRUE(bar.Enabled());
    // The maximum is 24 rows of 50 pixels, 1200, and the page is the visible 120.
    EXPECT_EQ(bar.Max(), 1200);
    EXPECT_EQ(bar.Page(), 120);
    SCROLLINFO si{sizeof(si), SIF_ALL};
    GetScrollInfo(bar.Handle(), SB_CTL, &si);
    EXPECT_EQ(si.nMax, 1200);
    EXPECT_EQ(si.nPage, 120u);

    // The top row (layer 23, current) dragged below the list scrolls down, above it up.
    Press(60, 25);
    Move(60, 130);
    TheLayerWindow()->AutoScrollStep();
    TheLayerWindow()->AutoScrollStep();
    EXPECT_EQ(bar.Position(), 20);
    // At position 20, y 0 is still inside row 23, whose 50 pixels reach y 30.
    EXPECT_EQ(TheLayerWindow()->HitTestRow(0, 0), 23);  // row 23 still in part at the top
    Move(60, -5);
    TheLayerWindow()->AutoScrollStep();
    EXPECT_EQ(bar.Position(), 10);
    Release(60, -5);
    EXPECT_FALSE(TheLayerWindow()->Dragging());
    // The position stops at the last page.
    bar.SetPosition(5000);
    // The position is clamped to 1200 - 120 + 1 = 1081. There, y 118 is content y 1199, the bottom
    // row, layer 0.
    EXPECT_EQ(bar.Position(), 1200 - 120 + 1);
    EXPECT_EQ(TheLayerWindow()->HitTestRow(0, 118), 0);
}

TEST_F(LayerWindowTest, TheWidthIsFixedAndTheHeightAtLeast120) {
    MINMAXINFO info{};
    info.ptMaxTrackSize = {5000, 5000};
    // The layer window fixes its width at 210 and raises the minimum height to 120. The maximum
    // height passed in stays as it was.
    SendMessageW(list, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 210);
    EXPECT_EQ(info.ptMaxTrackSize.x, 210);
    EXPECT_EQ(info.ptMinTrackSize.y, 120);
    EXPECT_EQ(info.ptMaxTrackSize.y, 5000);
}

TEST_F(LayerWindowTest, WithoutADocumentTheListIsGrayAndPaintingIsValidated) {
    DrawingWindow* window = NewDocument(24);
    SetVisibleHeight(120);
    TheLayerWindow()->UpdateList(window->GetPaper());
    // Shown first so the test can see that the figures are cleared when the document goes.
    TheLayerWindow()->ShowMemory(*window->GetPaper());
    EXPECT_TRUE(TheLayerWindow()->scrollBar.Enabled());
    EXPECT_EQ(TheLayerWindow()->Caption().rfind(Texts().msgLayerMemory, 0), 0u);
    window->Destroy();
    ui::Application::Get().ProcessMessages();
    // The last document's memory figures go with it.
    EXPECT_EQ(TheLayerWindow()->Caption(),
              CaptionText(capLayerWindow, TheMainWindow()->Model().CurrentLanguage()));
    EXPECT_EQ(TheLayerWindow()->statusBar.SimpleText(), L"");
    EXPECT_FALSE(TheLayerWindow()->scrollBar.Enabled());
    EXPECT_EQ(TheLayerWindow()->scrollBar.Position(), 0);
    // Without a document the list is drawn in plain grey.
    EXPECT_EQ(TheLayerWindow()->ListSurface().GetPixel(60, 60) & 0xFFFFFF, 0x808080u);
    InvalidateRect(list, nullptr, FALSE);
    UpdateWindow(list);
    // Painting must validate the whole update region even with no document.
    EXPECT_FALSE(GetUpdateRect(list, nullptr, FALSE));
    // Sized down to nothing, the list still has a surface.
    SetWindowPos(list, nullptr, 0, 0, 210, 10, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_GE(TheLayerWindow()->ListSurface().Width(), 1);
    EXPECT_GE(TheLayerWindow()->ListSurface().Height(), 1);
}

}  // namespace
}  // namespace brisolan::test
