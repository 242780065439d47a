/*
 * Drives the brush panel tool window. The paint box's mouse handlers hit-test the panel's kind
 * tabs, preset cells, toggles, curve graph, bars and save button, change the model's current brush
 * and report each change through BrushEdited. Every change redraws through ShowBrush, which
 * composes the panel into panelBuffer_ and copies it straight onto the paint box. Two timers keep
 * it moving: incTimer repeats a held bar arrow after a delay, and alphaTimer animates the fade
 * after a tab change. The window joins the model and the tool-window registry in FormCreate and
 * leaves both in FormDestroy and again in the destructor.
 */
#include "windows/brush_window.h"

#include "base/numeric.h"
#include "document/canvas.h"
#include "document/paper.h"
#include "drawing/documents.h"
#include "drawing/drawing_window.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "ui/app.h"
#include "ui/registry.h"
#include "ui/system_services.h"
#include "view/view.h"

namespace brisolan {

namespace {

// A held bar arrow starts repeating only once this long has passed since the press; the repeat
// timer itself ticks every 150 ms.
constexpr uint32_t kRepeatDelayMs = 500;
// Length of the fade after a kind change; ShowBrush turns the elapsed time into an opacity.
constexpr uint32_t kFadeMs = 200;

// Hints of the watercolour and former-blur bars; the same words in both languages.
const wchar_t kHintEffectWatercolor[] = L"最初に触れた色が、どれだけ描画色に影響するか";
const wchar_t kHintEffectBlur[] = L"どれだけ強力にボカシをかけるか";
const wchar_t kHintEnv[] = L"描画周囲の色がどれだけ影響するか";
const wchar_t kHintSpeed[] = L"選択している色に変化するまでのストローク距離長";

// Copies each char into a wchar_t one for one; used for the number strings from FormatPanelValue.
std::wstring Widen(const std::string& s) {
    return std::wstring(s.begin(), s.end());
}

// Returns null for a kind without a name, and ShowBrushName then leaves the caption as it is.
const std::wstring* KindName(const MessageTable& texts, int32_t kind) {
    switch (kind) {
        case bkPen:
            return &texts.namePen;
        case bkWatercolor:
            return &texts.nameWatercolor;
        case bkBlurFormer:
            return &texts.nameBlurFormer;
        case bkEraser:
            return &texts.nameEraser;
        case bkBlurNew:
            return &texts.nameBlurNew;
        default:
            return nullptr;
    }
}

}  // namespace

BrushWindow::BrushWindow(AppModel& model, Documents& documents, ToolWindows& windows)
    : model_(model), documents_(documents), windows_(windows) {}

// Repeats FormDestroy's unregistration, so the model and the registry drop this window even if it
// is destroyed without that call. The brush pointer is cleared only while it still points here.
BrushWindow::~BrushWindow() {
    model_.RemoveObserver(this);
    if (windows_.brush == this) windows_.brush = nullptr;
    windows_.Leave(ToolRole::Brush, this);
}

bool BrushWindow::Create() {
    ui::FormOptions o;
    o.className = L"TPenWindow2";
    o.style = ui::FormStyle::ToolWindow;
    o.clientWidth = kPanelWidth;
    o.clientHeight = kPanelHeight;
    o.sizeable = false;
    o.imeOff = true;
    o.background = -1;
    o.placeX = L"PenX";
    o.placeY = L"PenY";
    return ui::Form::Create(o);
}

// The buffer and paint box are set up before the closing ShowBrush needs them. followedKind_ is
// seeded so that the first Brush notice is not taken as a kind switch.
void BrushWindow::FormCreate() {
    panelBuffer_.SetSize(kPanelWidth, kPanelHeight);
    paintBox.Create(Handle(), 0, 0, kPanelWidth, kPanelHeight);
    paintBox.onPaint = [this](HDC dc) {
        panelBuffer_.DrawToPaintBox(dc, kPanelWidth, kPanelHeight, 0, 0, false);
    };
    paintBox.onMouseDown = [this](ui::MouseButton, unsigned, int x, int y) {
        PanelMouseDown(x, y);
    };
    paintBox.onMouseMove = [this](unsigned, int x, int y) { PanelMouseMove(x, y); };
    paintBox.onMouseUp = [this](ui::MouseButton, unsigned, int, int) { PanelMouseUp(); };
    paintBox.onDblClick = [this] { PanelDoubleClick(); };
    toolTip.Create(Handle());
    toolTip.Add(paintBox.Handle(), L"");
    incTimer.SetInterval(150);
    incTimer.onTimer = [this] { RepeatTick(); };
    alphaTimer.SetInterval(50);
    alphaTimer.onTimer = [this] { FadeTick(); };
    model_.AddObserver(this);
    followedKind_ = model_.CurrentBrush().kind;
    windows_.Join(ToolRole::Brush, this);
    windows_.brush = this;
    ShowBrush(model_.CurrentBrush(), true);
}

void BrushWindow::FormDestroy() {
    incTimer.SetEnabled(false);
    alphaTimer.SetEnabled(false);
    model_.RemoveObserver(this);
    if (windows_.brush == this) windows_.brush = nullptr;
    windows_.Leave(ToolRole::Brush, this);
}

void BrushWindow::FormPaint(HDC) {
    ShowBrush(model_.CurrentBrush(), true);
}

// Keys are passed on only when a shortcut handler is registered; otherwise nothing is done with
// them here.
void BrushWindow::FormKeyDown(WORD& key, unsigned shift) {
    if (windows_.shortcuts) windows_.shortcuts->ShortcutKey(key, shift);
}

// Brush notices this window caused itself (editing_ set) are skipped, because the caller redraws.
// A kind change made elsewhere switches to that kind's tab, which loads its preset, before the
// redraw.
void BrushWindow::ModelChanged(ModelChange change) {
    if (change == ModelChange::Language) {
        captionPrefix_ = CaptionText(capPenCaptionPrefix, model_.CurrentLanguage());
        ShowBrush(model_.CurrentBrush(), true);
    } else if (change == ModelChange::ActiveDocument && Handle()) {
        ShowBrush(model_.CurrentBrush(), false);  // the size preview follows the new zoom
    } else if (change == ModelChange::Brush && Handle() && !editing_) {
        const Brush& brush = model_.CurrentBrush();
        // SelectBrushTab calls BrushEdited, and the Brush notice that this triggers re-entrantly
        // is ignored through editing_.
        if (brush.kind != followedKind_) SelectBrushTab(TabOfKind(brush.kind));
        ShowBrush(brush, true);
    } else if (change == ModelChange::PlaybackBrush && Handle()) {
        const AppModel::PlaybackBrushView& playing = model_.PlaybackBrush();
        // A playback is shown only when it supplies both a brush and the panel flag.
        if (playing.brush && playing.panel) ShowBrush(*playing.brush, true);
    }
}

// Puts the window in the bottom-right corner of the area given by SM_CXFULLSCREEN and
// SM_CYFULLSCREEN, keeping its current size.
void BrushWindow::SetDefaultPosition() {
    RECT r = Bounds();
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetBounds(GetSystemMetrics(SM_CXFULLSCREEN) - w, GetSystemMetrics(SM_CYFULLSCREEN) - h, w, h);
}

// Returns 1 when no document or paper is active, so the size preview is drawn unscaled.
float BrushWindow::ViewScale() const {
    DrawingWindow* active = documents_.Active();
    if (!active || !active->GetPaper()) return 1.0f;
    return active->GetPaper()->View().GetScale();
}

bool BrushWindow::PlaybackRunning() const {
    DrawingWindow* active = documents_.Active();
    return active && active->playing;
}

// The fade is recomputed on each call. For example, 50 ms into the 200 ms fade gives 255 -
// trunc(0.25 * 255) = 255 - 63 = 192. Past 200 ms the fade ends and its timer stops, so the state
// keeps its default opacity.
void BrushWindow::ShowBrush(const Brush& brush, bool withCaption) {
    PanelState state;
    state.presetIndex = presetIndex_[TabOfKind(brush.kind)];
    state.viewScale = ViewScale();
    state.saveFlash = saveFlash_;
    if (fading_) {
        const uint32_t elapsed = ui::Now() - fadeStart_;
        if (elapsed > kFadeMs) {
            fading_ = false;
            alphaTimer.SetEnabled(false);
        } else {
            state.fadeOpacity = 255 - TruncToInt(elapsed / static_cast<double>(kFadeMs) * 255.0);
        }
    }
    panel_.Compose(panelBuffer_, brush, state);
    // Draws straight through a window DC instead of invalidating, so the panel changes at once
    // during drags and timer ticks.
    if (paintBox.Handle()) {
        HDC dc = GetDC(paintBox.Handle());
        panelBuffer_.DrawToPaintBox(dc, kPanelWidth, kPanelHeight, 0, 0, false);
        ReleaseDC(paintBox.Handle(), dc);
    }
    if (withCaption) ShowBrushName(brush);
}

void BrushWindow::ShowBrushName(const Brush& brush) {
    if (const std::wstring* name = KindName(model_.Messages(), brush.kind))
        SetCaptionText(captionPrefix_ + *name);
}

// Sets the caption only when the text differs, so repeated mouse moves over the same value do not
// reset it.
void BrushWindow::SetCaptionText(const std::wstring& text) {
    if (Handle() && Caption() != text) SetCaption(text);
}

// A tab with no kind (KindOfTab below 0) keeps the brush's kind and reloads that kind's own
// preset. Presets are stored 1-based, so index 0 loads preset 1. The old panel is kept for the
// fade before the change is reported.
void BrushWindow::SelectBrushTab(int tab) {
    Brush& brush = model_.CurrentBrush();
    const int32_t kind = KindOfTab(tab, blurFormer_);
    if (kind >= 0)
        brush.SetKind(static_cast<BrushKind>(kind));
    else
        tab = TabOfKind(brush.kind);  // no such tab: the kind's own preset
    // If no preset store can be created, the kind still changes but no preset is loaded.
    if (auto store = ui::CreateRegistryPresetStore())
        brush.LoadPreset(*store, brush.kind, presetIndex_[tab] + 1);
    fadeStart_ = ui::Now();
    fading_ = true;
    alphaTimer.SetEnabled(true);
    panel_.KeepForFade(panelBuffer_);
    BrushEdited();
}

int BrushWindow::GetPresetIndex() {
    return presetIndex_[TabOfKind(model_.CurrentBrush().kind)];
}

// Wraps from 0 to 4; for example, 0 steps to 4 and 3 steps to 2.
int BrushWindow::PreviousPreset() {
    int& index = presetIndex_[TabOfKind(model_.CurrentBrush().kind)];
    index = index == 0 ? 4 : index - 1;
    return index;
}

// Wraps from 4 to 0; for example, 4 steps to 0 and 1 steps to 2.
int BrushWindow::NextPreset() {
    int& index = presetIndex_[TabOfKind(model_.CurrentBrush().kind)];
    index = index == 4 ? 0 : index + 1;
    return index;
}

// editing_ is set around the notice so that this window's own ModelChanged ignores the Brush
// change it caused. followedKind_ records the kind so that later outside kind changes can be told
// apart.
void BrushWindow::BrushEdited() {
    followedKind_ = model_.CurrentBrush().kind;
    editing_ = true;
    model_.BrushChanged();
    editing_ = false;
}

// True while any bar, or the gamma curve, is being dragged.
bool BrushWindow::Dragging() const {
    for (bool d : drag_)
        if (d) return true;
    return false;
}

// With integerPart the value is truncated, so 37.8 shows as 37; otherwise the panel's own
// formatting is used. The width bar is labelled in pixels and every other bar in percent.
void BrushWindow::ShowValueCaption(PanelBarId bar, bool integerPart) {
    // Indexed by PanelBarId, so the order of the labels must match the bar ids.
    static const std::wstring MessageTable::*const kLabels[pbCount] = {
        &MessageTable::labelMin, &MessageTable::labelWidth, &MessageTable::labelEffect,
        &MessageTable::labelEnv, &MessageTable::labelSpeed};
    const float v = BarValueOf(bar, model_.CurrentBrush());
    std::wstring value = integerPart ? std::to_wstring(TruncToInt(v)) : Widen(FormatPanelValue(v));
    SetCaptionText(captionPrefix_ + model_.Messages().*kLabels[bar] + value +
                   (bar == pbWidth ? L"[pixel]" : L"[%]"));
}

void BrushWindow::ShowGammaCaption() {
    SetCaptionText(captionPrefix_ + model_.Messages().labelGamma +
                   Widen(FormatPanelValue(model_.CurrentBrush().gamma)));
}

// While playback runs in the active window nothing on the panel reacts, but the position is still
// stored for a double click. The region checks do not exclude each other: every region that
// contains the point acts, and the panel is redrawn once at the end.
void BrushWindow::PanelMouseDown(int x, int y) {
    lastMouseX_ = x;
    lastMouseY_ = y;
    if (PlaybackRunning()) return;
    Brush& brush = model_.CurrentBrush();
    // Kind tabs.
    if (x >= 0 && x <= 31 && y >= 0) {
        // Tabs are 32 pixels tall, so y 0..31 is tab 0, 32..63 is tab 1, and so on.
        SelectBrushTab(y / 32);
        ShowBrush(brush, true);
    }
    // Presets: the cell becomes the tab's preset, which is then loaded.
    if (int cell = PresetCellAt(x, y); cell >= 0) {
        const int tab = TabOfKind(brush.kind);
        // Setting the index before SelectBrushTab makes it load the clicked preset.
        presetIndex_[tab] = cell;
        SelectBrushTab(tab);
    }
    // Toggles the kind uses.
    if (brush.UsesPressureSize() && panel_.SizeToggle().Contains(x, y)) {
        brush.SetPressureSize(!brush.pressureSize);
        SetCaptionText(captionPrefix_ + (brush.pressureSize ? model_.Messages().labelSizeOn
                                                            : model_.Messages().labelSizeOff));
        BrushEdited();
    }
    if (brush.UsesPressureOpacity() && panel_.TransparencyToggle().Contains(x, y)) {
        brush.SetPressureOpacity(!brush.pressureOpacity);
        SetCaptionText(captionPrefix_ + (brush.pressureOpacity
                                             ? model_.Messages().labelTransparencyOn
                                             : model_.Messages().labelTransparencyOff));
        BrushEdited();
    }
    if (brush.UsesSoftEdge() && panel_.EdgeToggle().Contains(x, y)) {
        brush.SetSoftEdge(!brush.softEdge);
        SetCaptionText(captionPrefix_ + (brush.softEdge ? model_.Messages().labelEdgeOn
                                                        : model_.Messages().labelEdgeOff));
        BrushEdited();
    }
    // The gamma drag starts with an immediate move, so the value jumps to the pressed point.
    if (IsOnCurveGraph(x, y)) {
        drag_[dragGamma] = true;
        PanelMouseMove(x, y);
    }
    // Bars: where two overlap (ENV and SPEED share a row) the first in order takes the press.
    for (int b = 0; b < pbCount; ++b) {
        const auto id = static_cast<PanelBarId>(b);
        const PanelBar& bar = panel_.Bar(id);
        if (!BarUsed(id, brush) || !bar.Contains(x, y)) continue;
        drag_[b] = true;
        // Applies the press position at once, as the gamma curve does.
        PanelMouseMove(x, y);
        const bool down = bar.IsOnDecrement(x, y), up = bar.IsOnIncrement(x, y);
        // A press on an arrow steps the bar once now and arms incTimer, which starts repeating
        // after kRepeatDelayMs.
        if (down || up) {
            repeatBar_ = b;
            repeatDirection_ = down ? -1.0f : 1.0f;
            repeatStart_ = ui::Now();
            incTimer.SetEnabled(true);
            AddToBar(id, brush, repeatDirection_ * BarStep(id, false));
            ShowValueCaption(id, false);
            BrushEdited();
        }
        break;
    }
    if (IsOnSaveButton(x, y)) {
        // saveFlash_ stays on until the button is released, when StopDrags clears it.
        saveFlash_ = true;
        // Saves into the same 1-based slot that the tab's selected preset loads from.
        if (auto store = ui::CreateRegistryPresetStore())
            brush.SavePreset(*store, brush.kind, presetIndex_[TabOfKind(brush.kind)] + 1);
        SetCaptionText(captionPrefix_ + model_.Messages().msgPresetSaved);
    }
    ShowBrush(brush, false);
}

// Also runs on plain hover. The hint is rebuilt from scratch each time, and only bars whose drag
// flag is set change the brush, each one when its TrackPosition accepts x.
void BrushWindow::PanelMouseMove(int x, int y) {
    paintBox.hint.clear();
    lastMouseX_ = x;
    lastMouseY_ = y;
    Brush& brush = model_.CurrentBrush();
    bool changed = false;
    int p = 0;
    if (drag_[pbMin] && panel_.Bar(pbMin).TrackPosition(x, p)) {
        brush.SetMinSize(BarValueAt(pbMin, p));
        ShowValueCaption(pbMin, false);
        changed = true;
    }
    if (drag_[pbWidth] && panel_.Bar(pbWidth).TrackPosition(x, p)) {
        brush.SetWidth(BarValueAt(pbWidth, p));
        ShowValueCaption(pbWidth, false);
        changed = true;
    }
    float gamma = 0;
    if (drag_[dragGamma] && GammaFromCurveX(x, gamma)) {
        brush.SetGamma(gamma);
        ShowGammaCaption();
        changed = true;
    }
    // The effect, ENV and SPEED hints and drags apply only when the current kind uses them; the
    // ENV and SPEED hints appear only for watercolour.
    if (brush.UsesEffect()) {
        if (panel_.Bar(pbEffect).Contains(x, y)) {
            if (brush.kind == bkWatercolor) paintBox.hint = kHintEffectWatercolor;
            if (brush.kind == bkBlurFormer) paintBox.hint = kHintEffectBlur;
        }
        if (drag_[pbEffect] && panel_.Bar(pbEffect).TrackPosition(x, p)) {
            brush.SetEffect(BarValueAt(pbEffect, p));
            ShowValueCaption(pbEffect, true);
            changed = true;
        }
    }
    if (brush.UsesEnvMix()) {
        if (panel_.Bar(pbEnv).Contains(x, y) && brush.kind == bkWatercolor)
            paintBox.hint = kHintEnv;
        if (drag_[pbEnv] && panel_.Bar(pbEnv).TrackPosition(x, p)) {
            brush.SetEnvMix(BarValueAt(pbEnv, p));
            ShowValueCaption(pbEnv, true);
            changed = true;
        }
    }
    if (brush.UsesSpeed()) {
        if (panel_.Bar(pbSpeed).Contains(x, y) && brush.kind == bkWatercolor)
            paintBox.hint = kHintSpeed;
        if (drag_[pbSpeed] && panel_.Bar(pbSpeed).TrackPosition(x, p)) {
            brush.SetSpeed(BarValueAt(pbSpeed, p));
            ShowValueCaption(pbSpeed, true);
            changed = true;
        }
    }
    // The hint goes to both the application and the tooltip, and is empty when the pointer is over
    // no hinted bar.
    ui::Application::Get().SetHint(paintBox.hint);
    toolTip.SetText(paintBox.Handle(), paintBox.hint);
    // One BrushEdited and one redraw per move, however many values changed.
    if (changed) {
        BrushEdited();
        ShowBrush(brush, false);
    }
}

// Ends every drag, the arrow repeat and the save flash; the fade timer keeps running.
void BrushWindow::StopDrags() {
    for (bool& d : drag_) d = false;
    incTimer.SetEnabled(false);
    repeatBar_ = -1;
    saveFlash_ = false;
}

// Also the end of a drag whose capture was taken away.
void BrushWindow::PanelMouseUp() {
    StopDrags();
    ShowBrush(model_.CurrentBrush(), false);
}

// Uses the position stored by the last press or move. A double click on the third tab (y 64..95)
// switches which blur variant that tab selects; the brush changes only when that tab is next
// chosen.
void BrushWindow::PanelDoubleClick() {
    if (lastMouseX_ >= 0 && lastMouseX_ <= 31 && lastMouseY_ >= 64 && lastMouseY_ <= 95)
        blurFormer_ = !blurFormer_;
}

// Redraws on every tick. The bar steps only after the delay, using the repeat step size (BarStep
// with true).
void BrushWindow::RepeatTick() {
    Brush& brush = model_.CurrentBrush();
    if (repeatBar_ >= 0 && ui::Now() - repeatStart_ > kRepeatDelayMs) {
        const auto id = static_cast<PanelBarId>(repeatBar_);
        AddToBar(id, brush, repeatDirection_ * BarStep(id, true));
        ShowValueCaption(id, false);
        BrushEdited();
    }
    ShowBrush(brush, false);
}

// Each redraw lowers the fade opacity; ShowBrush stops this timer when the fade ends.
void BrushWindow::FadeTick() {
    ShowBrush(model_.CurrentBrush(), false);
}

}  // namespace brisolan
