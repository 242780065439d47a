// The brush window and the colour window in-process: presses and drags on the real
// windows (through their window messages) against the brush's values and the
// caption, auto-repeat and cross-fade on an injected clock, presets in the scratch
// registry, the blur variant's double click, and the colour window's stock colours,
// square and swatch.
#include "windows/brush_window.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app_test_support.h"
#include "brushes/preset_store.h"
#include "canvas_access.h"
#include "document/canvas.h"
#include "document/paper.h"
#include "drawing/drawing_window.h"
#include "layers/layer_stack.h"
#include "model/tool_windows.h"
#include "panels/color_square.h"
#include "program/main_window.h"
#include "ui/app.h"
#include "ui/registry.h"
#include "ui/system_services.h"
#include "windows/color_window.h"

namespace brisolan::test {
namespace {

uint32_t fakeNow = 1000;

LPARAM At(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)),
                      static_cast<WORD>(static_cast<SHORT>(y)));
}

void Press(HWND h, int x, int y, UINT msg = WM_LBUTTONDOWN) {
    SendMessageW(h, WM_MOUSEMOVE, 0, At(x, y));
    SendMessageW(h, msg, msg == WM_RBUTTONDOWN ? MK_RBUTTON : MK_LBUTTON, At(x, y));
}
void MoveTo(HWND h, int x, int y) {
    SendMessageW(h, WM_MOUSEMOVE, MK_LBUTTON, At(x, y));
}
void Release(HWND h, int x, int y, UINT msg = WM_LBUTTONUP) {
    SendMessageW(h, msg, 0, At(x, y));
}
void Click(HWND h, int x, int y) {
    Press(h, x, y);
    Release(h, x, y);
}

std::wstring Prefix() {
    return L"BrushInfo : ";
}

class ToolWindowTest : public testing::Test {
protected:
    void SetUp() override {
        fakeNow = 1000;
        ui::SetClock([] { return fakeNow; });
        ClearScratchRegistry();
        if (beforeSession) beforeSession();
        session_ = std::make_unique<PennaroSession>();
        ASSERT_TRUE(session_->Ok());
        ASSERT_TRUE(PumpUntil([] { return TheMainWindow() && !TheMainWindow()->firstActivation; }));
        ASSERT_NE(TheBrushWindow(), nullptr);
        ASSERT_NE(TheColorWindow(), nullptr);
        TheMainWindow()->Model().SetLanguage(langEnglish);
        fakeNow += 1000;  // any fade of the start is over
        TheBrushWindow()->alphaTimer.Fire();
    }
    void TearDown() override {
        MessageBoxRecorder boxes(IDYES);
        session_.reset();
        ui::SetClock({});
    }
    Brush& CurrentBrush() { return TheMainWindow()->Model().CurrentBrush(); }
    HWND Panel() { return TheBrushWindow()->paintBox.Handle(); }
    DrawingWindow* NewDocument() {
        DrawingWindow* window = TheMainWindow()->documents.Open();
        if (!window) return nullptr;
        window->GetCanvas()->NewPaper(200, 150);
        window->PaperSized();
        ui::Application::Get().ProcessMessages();
        return window;
    }

    std::function<void()> beforeSession;
    std::unique_ptr<PennaroSession> session_;
};

using BrushWindowTest = ToolWindowTest;

// Presses (and the drag they start) against the value they set and the caption.
TEST_F(BrushWindowTest, PressesSetValuesAndCaptions) {
    struct Case {
        BrushKind kind;
        int x, y;
        float Brush::*field;
        float expected;
        const wchar_t* caption;  // after the prefix; null: the caption is not looked at
    };
    const Case cases[] = {
        {bkPen, 84, 105, &Brush::minSize, 50.0f, L"MinimumSize 50[%]"},
        // The last track column is also the right arrow's first: 100, then +0.1 clamped.
        {bkPen, 124, 105, &Brush::minSize, 100.0f, L"MinimumSize 100[%]"},
        {bkPen, 137, 100, &Brush::gamma, 0.01f, L"PressCorrect 0.01"},
        {bkPen, 148, 100, &Brush::gamma, 0.5f, L"PressCorrect 0.5"},
        {bkPen, 159, 100, &Brush::gamma, 1.0f, L"PressCorrect 1"},
        {bkPen, 170, 100, &Brush::gamma, 3.5f, L"PressCorrect 3.5"},
        {bkPen, 181, 100, &Brush::gamma, 6.0f, L"PressCorrect 6"},
        // WIDTH's left arrow: one step down.
        {bkPen, 36, 120, &Brush::width, 9.9f, L"BrushWidth 9.9[pixel]"},
        // Row 62 lies on ENV and SPEED: ENV, first in order, takes the press alone.
        {bkWatercolor, 150, 62, &Brush::envMix, 30.0f, L"EnvEffect 30[%]"},
        {bkWatercolor, 150, 62, &Brush::speed, 0.0f, nullptr},
        // EFFECT's right arrow: half a percent.
        {bkWatercolor, 192, 42, &Brush::effect, 0.5f, L"Effect 0.5[%]"},
        // Bars a kind does not use do nothing.
        {bkEraser, 84, 105, &Brush::minSize, 0.0f, nullptr},
        {bkBlurNew, 150, 42, &Brush::effect, 0.0f, nullptr},
    };
    for (const Case& c : cases) {
        Brush& b = CurrentBrush();
        b.SetKind(c.kind);
        b.minSize = b.effect = b.envMix = b.speed = 0;
        b.width = 10;
        b.gamma = 2;
        TheBrushWindow()->SetCaption(L"-");
        Click(Panel(), c.x, c.y);
        EXPECT_NEAR(b.*c.field, c.expected, 1e-4) << c.x << "," << c.y << " kind " << c.kind;
        if (c.caption) EXPECT_EQ(TheBrushWindow()->Caption(), Prefix() + c.caption) << c.x;
        EXPECT_FALSE(TheBrushWindow()->Dragging());
    }
}

TEST_F(BrushWindowTest, TogglesFlipOnlyWhatTheKindUses) {
    struct Case {
        BrushKind kind;
        int x;
        bool Brush::*flag;
        bool flips;
        const wchar_t* caption;
    };
    const Case cases[] = {
        {bkPen, 120, &Brush::pressureSize, true, L"EnableSize"},
        {bkPen, 150, &Brush::pressureOpacity, true, L"EnableTransparency"},
        {bkWatercolor, 175, &Brush::softEdge, true, L"EnableEdgeSmooth"},
        {bkPen, 175, &Brush::softEdge, false, nullptr},
        {bkEraser, 120, &Brush::pressureSize, false, nullptr},
        {bkBlurFormer, 150, &Brush::pressureOpacity, false, nullptr},
    };
    for (const Case& c : cases) {
        Brush& b = CurrentBrush();
        b.SetKind(c.kind);
        b.pressureSize = b.pressureOpacity = b.softEdge = false;
        Click(Panel(), c.x, 25);
        EXPECT_EQ(b.*c.flag, c.flips) << c.kind << " at " << c.x;
        if (c.caption) EXPECT_EQ(TheBrushWindow()->Caption(), Prefix() + c.caption);
    }
    // Off again: the off caption (the English text of the edge's off state included).
    CurrentBrush().softEdge = true;
    CurrentBrush().SetKind(bkWatercolor);
    Click(Panel(), 175, 25);
    EXPECT_EQ(TheBrushWindow()->Caption(), Prefix() + L"DisableEdgeSmooth");
}

TEST_F(BrushWindowTest, HeldArrowRepeatsUntilCaptureIsLost) {
    Brush& b = CurrentBrush();
    b.SetKind(bkPen);
    b.width = 10;
    Press(Panel(), 36, 120);  // WIDTH's left arrow
    EXPECT_NEAR(b.width, 9.9f, 1e-4);
    EXPECT_TRUE(TheBrushWindow()->incTimer.Enabled());
    for (uint32_t t : {150u, 300u, 450u}) {
        fakeNow = 2000 + t;
        TheBrushWindow()->incTimer.Fire();
        EXPECT_NEAR(b.width, 9.9f, 1e-4) << t;  // not yet 500 ms
    }
    fakeNow = 2600;
    TheBrushWindow()->incTimer.Fire();
    EXPECT_NEAR(b.width, 9.8f, 1e-4);
    fakeNow = 2750;
    TheBrushWindow()->incTimer.Fire();
    EXPECT_NEAR(b.width, 9.7f, 1e-4);
    EXPECT_EQ(TheBrushWindow()->Caption(), Prefix() + L"BrushWidth 9.7[pixel]");
    // Another window takes the mouse: the press ends, and so does the repeat.
    ASSERT_EQ(GetCapture(), Panel());
    SetCapture(TheMainWindow()->Handle());
    ReleaseCapture();
    EXPECT_FALSE(TheBrushWindow()->incTimer.Enabled());
    EXPECT_FALSE(TheBrushWindow()->Dragging());
    fakeNow = 2900;
    TheBrushWindow()->incTimer.Fire();
    EXPECT_NEAR(b.width, 9.7f, 1e-4);
}

TEST_F(BrushWindowTest, CaptureLossEndsADrag) {
    Brush& b = CurrentBrush();
    b.SetKind(bkPen);
    Press(Panel(), 84, 105);
    MoveTo(Panel(), 64, 105);
    EXPECT_NEAR(b.minSize, 25.0f, 1e-4);
    SetCapture(TheMainWindow()->Handle());
    ReleaseCapture();
    MoveTo(Panel(), 104, 105);
    EXPECT_NEAR(b.minSize, 25.0f, 1e-4);
}

TEST_F(BrushWindowTest, TabChangeFadesWithin200Ms) {
    fakeNow = 5000;
    Click(Panel(), 16, 48);  // watercolour
    EXPECT_EQ(CurrentBrush().kind, bkWatercolor);
    EXPECT_EQ(TheBrushWindow()->Caption(), Prefix() + L"\"Watercolor\"");
    EXPECT_TRUE(TheBrushWindow()->alphaTimer.Enabled());
    fakeNow = 5150;
    Click(Panel(), 16, 16);  // back to the pen during the fade: it starts again
    fakeNow = 5300;
    TheBrushWindow()->alphaTimer.Fire();
    EXPECT_TRUE(TheBrushWindow()->alphaTimer.Enabled());
    fakeNow = 5351;
    TheBrushWindow()->alphaTimer.Fire();
    EXPECT_FALSE(TheBrushWindow()->alphaTimer.Enabled());
}

TEST_F(BrushWindowTest, PresetsAreKeptPerTabAndSavedByTheButton) {
    {
        auto store = ui::CreateRegistryPresetStore();
        Brush saved;
        saved.SetKind(bkWatercolor);
        saved.SetWidth(42);
        ASSERT_TRUE(saved.SavePreset(*store, bkWatercolor, 3));
    }
    Click(Panel(), 16, 48);              // watercolour tab
    Click(Panel(), 35 + 2 * 24 + 4, 6);  // preset 3
    EXPECT_EQ(TheBrushWindow()->PresetIndexOfTab(1), 2);
    EXPECT_FLOAT_EQ(CurrentBrush().width, 42.0f);
    Click(Panel(), 16, 16);  // pen, then back
    EXPECT_EQ(CurrentBrush().kind, bkPen);
    CurrentBrush().width = 5;
    Click(Panel(), 16, 48);
    EXPECT_EQ(TheBrushWindow()->GetPresetIndex(), 2);
    EXPECT_FLOAT_EQ(CurrentBrush().width, 42.0f);
    // The save button writes the tab's selected preset.
    CurrentBrush().SetWidth(33);
    Click(Panel(), 188, 8);
    EXPECT_EQ(TheBrushWindow()->Caption(), Prefix() + L"\"Saved Setting\"");
    {
        auto store = ui::CreateRegistryPresetStore();
        Brush read;
        ASSERT_TRUE(read.LoadPreset(*store, bkWatercolor, 3));
        EXPECT_FLOAT_EQ(read.width, 33.0f);
    }
    // The keys' steps, with wrap-around.
    EXPECT_EQ(TheBrushWindow()->NextPreset(), 3);
    EXPECT_EQ(TheBrushWindow()->NextPreset(), 4);
    EXPECT_EQ(TheBrushWindow()->NextPreset(), 0);
    EXPECT_EQ(TheBrushWindow()->PreviousPreset(), 4);
    EXPECT_EQ(TheBrushWindow()->PresetIndexOfTab(0), 0);  // the pen's own index is untouched
}

// E and R as the drawing window hands them over: through the main window's key
// targets to this window, one preset back or on without wrapping, each loaded into
// the brush; the save button then writes the preset the keys loaded.
TEST_F(BrushWindowTest, PresetKeysLoadThroughTheWindowAndSaveWritesTheLoadedOne) {
    {
        auto store = ui::CreateRegistryPresetStore();
        Brush saved;
        saved.SetKind(bkWatercolor);
        for (int i = 1; i <= 5; ++i) {
            saved.SetWidth(10.0f * i);
            ASSERT_TRUE(saved.SavePreset(*store, bkWatercolor, i));
        }
    }
    ASSERT_NE(TheMainWindow()->windows.brush, nullptr);
    Click(Panel(), 16, 48);     // watercolour tab
    Click(Panel(), 35 + 4, 6);  // preset 1
    ASSERT_EQ(TheBrushWindow()->GetPresetIndex(), 0);
    ASSERT_FLOAT_EQ(CurrentBrush().width, 10.0f);
    struct Step {
        WORD key;
        int index;
        float width;  // 1: nothing loaded
    };
    const Step steps[] = {{'E', 0, 1},  {'R', 1, 20}, {'R', 2, 30}, {'R', 3, 40},
                          {'R', 4, 50}, {'R', 4, 1},  {'E', 3, 40}};
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << char(step.key) << " to " << step.index);
        CurrentBrush().SetWidth(1);
        TheMainWindow()->shortcuts.Key(step.key);
        EXPECT_EQ(TheBrushWindow()->GetPresetIndex(), step.index);
        EXPECT_EQ(TheBrushWindow()->PresetIndexOfTab(1), step.index);
        EXPECT_FLOAT_EQ(CurrentBrush().width, step.width);
        EXPECT_EQ(CurrentBrush().kind, bkWatercolor);
        if (step.width != 1) {
            EXPECT_EQ(TheBrushWindow()->Caption(), Prefix() + L"\"Watercolor\"");
        }
    }
    EXPECT_EQ(TheBrushWindow()->PresetIndexOfTab(0), 0);  // the pen's own index is untouched
    CurrentBrush().SetWidth(33);
    Click(Panel(), 188, 8);
    auto store = ui::CreateRegistryPresetStore();
    for (int i = 1; i <= 5; ++i) {
        Brush read;
        ASSERT_TRUE(read.LoadPreset(*store, bkWatercolor, i));
        EXPECT_FLOAT_EQ(read.width, i == 4 ? 33.0f : 10.0f * i) << "preset " << i;
    }
}

TEST_F(BrushWindowTest, PressesDuringPlaybackDoNothing) {
    DrawingWindow* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(TheMainWindow()->documents.Active(), doc);
    CurrentBrush().SetKind(bkPen);
    doc->playing = 1;
    Click(Panel(), 16, 48);
    EXPECT_EQ(CurrentBrush().kind, bkPen);
    doc->playing = 0;
    Click(Panel(), 16, 48);
    EXPECT_EQ(CurrentBrush().kind, bkWatercolor);
}

TEST_F(BrushWindowTest, SizePreviewFollowsTheZoom) {
    Brush& b = CurrentBrush();
    b.SetKind(bkPen);
    b.minSize = 0;
    b.width = 10;
    // Panel point 15 pixels right of the preview's centre (36 + 40, 18 + 40).
    auto previewAt = [&](int dx) {
        TheBrushWindow()->ShowBrush(b, false);
        return TheBrushWindow()->Panel().GetPixel(76 + dx, 58) & 0xFFFFFF;
    };
    EXPECT_EQ(previewAt(5), 0x808080u);  // scale 1 without a drawing window
    EXPECT_EQ(previewAt(15), 0xE0E0E0u);
    DrawingWindow* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    while (doc->GetPaper()->View().GetScale() < 2.0f) {
        const float before = doc->GetPaper()->View().GetScale();
        doc->ZoomIn(false, 100, 75);
        ASSERT_GT(doc->GetPaper()->View().GetScale(), before);
    }
    EXPECT_EQ(previewAt(15), 0x808080u);
}

TEST_F(BrushWindowTest, DoubleClickOnTheBlurTabSwitchesItsVariant) {
    CurrentBrush().SetKind(bkPen);
    Click(Panel(), 16, 80);
    EXPECT_EQ(CurrentBrush().kind, bkBlurNew);
    SendMessageW(Panel(), WM_LBUTTONDBLCLK, MK_LBUTTON, At(16, 80));
    Release(Panel(), 16, 80);
    EXPECT_TRUE(TheBrushWindow()->BlurFormer());
    EXPECT_EQ(CurrentBrush().kind, bkBlurFormer);
    EXPECT_EQ(TheBrushWindow()->Caption(), Prefix() + L"\"Blur (former)\"");
    // A double click elsewhere leaves the variant.
    Click(Panel(), 16, 16);
    SendMessageW(Panel(), WM_LBUTTONDBLCLK, MK_LBUTTON, At(16, 16));
    Release(Panel(), 16, 16);
    EXPECT_TRUE(TheBrushWindow()->BlurFormer());
}

// The bars' hints are Japanese in both languages and reach the tooltip as well.
TEST_F(BrushWindowTest, BarHintsFollowThePointer) {
    CurrentBrush().SetKind(bkWatercolor);
    MoveTo(Panel(), 150, 42);
    EXPECT_EQ(TheBrushWindow()->paintBox.hint, L"最初に触れた色が、どれだけ描画色に影響するか");
    EXPECT_EQ(TheBrushWindow()->toolTip.Text(Panel()), TheBrushWindow()->paintBox.hint);
    EXPECT_EQ(ui::Application::Get().Hint(), TheBrushWindow()->paintBox.hint);
    MoveTo(Panel(), 150, 55);
    EXPECT_EQ(TheBrushWindow()->paintBox.hint, L"描画周囲の色がどれだけ影響するか");
    EXPECT_EQ(TheBrushWindow()->toolTip.Text(Panel()), TheBrushWindow()->paintBox.hint);
    MoveTo(Panel(), 150, 66);
    EXPECT_EQ(TheBrushWindow()->paintBox.hint, L"選択している色に変化するまでのストローク距離長");
    CurrentBrush().SetKind(bkBlurFormer);
    MoveTo(Panel(), 150, 42);
    EXPECT_EQ(TheBrushWindow()->paintBox.hint, L"どれだけ強力にボカシをかけるか");
    MoveTo(Panel(), 150, 55);  // the former blur has no ENV
    EXPECT_EQ(TheBrushWindow()->paintBox.hint, L"");
    EXPECT_EQ(TheBrushWindow()->toolTip.Text(Panel()), L"");
}

TEST_F(BrushWindowTest, LanguageSwitchRenamesTheCaption) {
    Click(Panel(), 16, 48);
    TheMainWindow()->Model().SetLanguage(langJapanese);
    EXPECT_EQ(TheBrushWindow()->Caption(), L"筆情報 : 『水彩風』");
    TheMainWindow()->Model().SetLanguage(langEnglish);
    EXPECT_EQ(TheBrushWindow()->Caption(), L"BrushInfo : \"Watercolor\"");
}

// ---- Colour window ----

class ColorWindowTest : public ToolWindowTest {
protected:
    void SetUp() override {
        beforeSession = [] {
            ui::RegKey key;
            ASSERT_TRUE(key.Open(L"Software\\Stellwane\\Brisolan", true));
            key.WriteInt(L"PaletteRGB3", static_cast<int32_t>(0x7F123456));
        };
        ToolWindowTest::SetUp();
    }
    HWND Stock() { return TheColorWindow()->stockBox.Handle(); }
    HWND Square() { return TheColorWindow()->squareBox.Handle(); }
    HWND Hue() { return TheColorWindow()->hueBox.Handle(); }
};

TEST_F(ColorWindowTest, StockColorsTakeAndGive) {
    ColorWindow& w = *TheColorWindow();
    EXPECT_EQ(w.stockColors[0], 0x858585u);
    EXPECT_EQ(w.stockColors[7], 0xA8A8A8u);
    EXPECT_EQ(w.stockColors[15], 0xD0D0D0u);
    EXPECT_EQ(w.stockColors[2], 0x123456u);  // the stored high byte is dropped
    // Left click on slot 3: the brush takes it and the markers find it.
    const ColorMatch before{w.hueRow, w.squareX, w.squareY};
    const ColorMatch found = MatchColor(0x123456);
    ASSERT_TRUE(before.hueRow != found.hueRow || before.x != found.x || before.y != found.y);
    Click(Stock(), 5, 30);
    EXPECT_EQ(CurrentBrush().color, 0x123456u);
    EXPECT_EQ(w.hueRow, found.hueRow);
    EXPECT_EQ(w.squareX, found.x);
    EXPECT_EQ(w.squareY, found.y);
    // Right clicks store the brush colour: the right column at Y 95 is slot 16,
    // a Y above the box the top row.
    CurrentBrush().color = 0x00AA00;
    Press(Stock(), 25, 95, WM_RBUTTONDOWN);
    Release(Stock(), 25, 95, WM_RBUTTONUP);
    EXPECT_EQ(w.stockColors[15], 0x00AA00u);
    CurrentBrush().color = 0x0000BB;
    Press(Stock(), 5, -3, WM_RBUTTONDOWN);
    Release(Stock(), 5, -3, WM_RBUTTONUP);
    EXPECT_EQ(w.stockColors[0], 0x0000BBu);
    // The values written at exit are read at the next start.
    ASSERT_TRUE(session_->Close());
    ui::RegKey key;
    ASSERT_TRUE(key.Open(L"Software\\Stellwane\\Brisolan", false));
    int32_t v = 0;
    EXPECT_TRUE(key.ReadInt(L"PaletteRGB16", v));
    EXPECT_EQ(v, 0x00AA00);
    EXPECT_TRUE(key.ReadInt(L"PaletteRGB3", v));
    EXPECT_EQ(v, 0x123456);
    EXPECT_TRUE(key.ReadInt(L"PaletteRGB8", v));
    EXPECT_EQ(v, 0xA8A8A8);
    EXPECT_TRUE(key.ValueExists(L"ColorX"));
    EXPECT_TRUE(key.ValueExists(L"PenY"));
}

// The markers follow a colour chosen elsewhere and a playing file's brush; a change of
// the brush that keeps its colour leaves them where the user put them.
TEST_F(ColorWindowTest, MarkersFollowColoursChosenElsewhere) {
    ColorWindow& w = *TheColorWindow();
    auto expectMarkersOn = [&w](uint32_t color) {
        const ColorMatch m = MatchColor(color);
        EXPECT_EQ(w.hueRow, m.hueRow) << std::hex << color;
        EXPECT_EQ(w.squareX, m.x) << std::hex << color;
        EXPECT_EQ(w.squareY, m.y) << std::hex << color;
    };
    DrawingWindow* d = NewDocument();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(
        d->GetCanvas()->FillLayer(d->GetPaper()->Layers()->CurrentIndex(), 0x2060A0).applied);
    d->RecomposeAndRefresh();
    // A right click with the pen picks the paper's colour; the brush window, which
    // shows no colour, keeps its caption.
    TheBrushWindow()->SetCaption(L"BrushInfo : Width 12[pixel]");
    Press(d->Handle(), 20, 20, WM_RBUTTONDOWN);
    Release(d->Handle(), 20, 20, WM_RBUTTONUP);
    ASSERT_EQ(CurrentBrush().color, 0x2060A0u);
    expectMarkersOn(0x2060A0);
    EXPECT_EQ(TheBrushWindow()->Caption(), L"BrushInfo : Width 12[pixel]");
    // A playing brush's colour shows; the current brush keeps its own.
    Brush playing;
    playing.SetColor(0xC01010);
    TheMainWindow()->Model().PlaybackBrushChanged(playing, false, true);
    expectMarkersOn(0xC01010);
    EXPECT_EQ(CurrentBrush().color, 0x2060A0u);
    // The user's own pick stays where it was made through a change of the width.
    Click(Square(), 100, 20);
    ASSERT_EQ(w.squareX, 100);
    CurrentBrush().SetWidth(CurrentBrush().width + 3);
    TheMainWindow()->Model().BrushChanged();
    EXPECT_EQ(w.squareX, 100);
    EXPECT_EQ(w.squareY, 20);
}

TEST_F(ColorWindowTest, SquareAndHueSetTheBrushAndClampDrags) {
    ColorWindow& w = *TheColorWindow();
    Click(Square(), 0, 0);
    EXPECT_EQ(CurrentBrush().color, 0xFFFFFFu);
    EXPECT_EQ(w.squareX, 0);
    EXPECT_EQ(w.squareY, 0);
    Press(Square(), 64, 64);
    MoveTo(Square(), 300, -40);
    EXPECT_EQ(w.squareX, 127);
    EXPECT_EQ(w.squareY, 0);
    EXPECT_EQ(CurrentBrush().color, 0xFF0202u);  // hue row 0
    Release(Square(), 300, -40);
    Press(Hue(), 10, 50);
    MoveTo(Hue(), 10, 400);
    EXPECT_EQ(w.hueRow, 127);
    Release(Hue(), 10, 400);
    MoveTo(Hue(), 10, 10);
    EXPECT_EQ(w.hueRow, 127);  // no drag after the release
    // Losing the capture ends a drag as a release would.
    Press(Square(), 10, 10);
    SetCapture(TheMainWindow()->Handle());
    ReleaseCapture();
    MoveTo(Square(), 90, 90);
    EXPECT_EQ(w.squareX, 10);
    EXPECT_FALSE(w.squareDrag);
    // A colour the square cannot make: the markers go to its nearest point, the brush
    // keeps the exact colour.
    CurrentBrush().color = 0xFF0000;
    w.FindColor(0xFF0000);
    w.PaintPicker(false, 0xFF0000);
    EXPECT_EQ(w.hueRow, 0);
    EXPECT_EQ(w.squareX, 127);
    EXPECT_EQ(w.squareY, 0);
    EXPECT_EQ(CurrentBrush().color, 0xFF0000u);
}

// Both windows at the bottom right of the full-screen area, the colour window just
// above the brush window.
TEST_F(ColorWindowTest, DefaultPlaces) {
    TheBrushWindow()->SetDefaultPosition();
    TheColorWindow()->SetDefaultPosition();
    const RECT b = TheBrushWindow()->Bounds(), c = TheColorWindow()->Bounds();
    EXPECT_EQ(b.right, GetSystemMetrics(SM_CXFULLSCREEN));
    EXPECT_EQ(b.bottom, GetSystemMetrics(SM_CYFULLSCREEN));
    EXPECT_EQ(c.right, GetSystemMetrics(SM_CXFULLSCREEN));
    EXPECT_EQ(c.bottom, b.top);
}

TEST_F(ColorWindowTest, CaptionAndHintsFollowTheLanguage) {
    ColorWindow& w = *TheColorWindow();
    EXPECT_EQ(w.Caption(), L"Color Palette");
    EXPECT_EQ(w.toolTip.Text(Stock()),
              L"You can stock colors. Click to get, RightClick to stock brush color.");
    EXPECT_EQ(w.toolTip.Text(w.swatchBox.Handle()), L"現在選択されている色です。");
    TheMainWindow()->Model().SetLanguage(langJapanese);
    EXPECT_EQ(w.Caption(), L"カラーパレット");
    EXPECT_EQ(w.stockBox.hint,
              L"良く使う色を保存出来ます。左クリックで取り出し、右クリックで現在の色をストック出来"
              L"ます。");
    EXPECT_EQ(w.toolTip.Text(Stock()), w.stockBox.hint);
}

TEST_F(ColorWindowTest, SwatchShowsThePaperColor) {
    ColorWindow& w = *TheColorWindow();
    w.PaintPicker(false, 0x000000);
    EXPECT_EQ(w.swatchSurface.GetPixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(w.swatchSurface.GetPixel(20, 12) & 0xFFFFFF, 0x000000u);
    EXPECT_EQ(w.swatchSurface.GetPixel(0, 0) & 0xFFFFFF, 0x606060u);
    DrawingWindow* doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    MutablePaper(*doc->GetCanvas()).Layers()->SetPaperColor(0x336699);
    w.PaintPicker(false, 0x000000);
    EXPECT_EQ(w.swatchSurface.GetPixel(2, 2) & 0xFFFFFF, 0x336699u);
    // The last document gone, the swatch is on white again without being asked.
    MessageBoxRecorder boxes(IDYES);
    doc->Close();
    ASSERT_TRUE(PumpUntil([] { return TheMainWindow()->documents.Count() == 0; }));
    EXPECT_EQ(w.swatchSurface.GetPixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
}  // namespace brisolan::test
