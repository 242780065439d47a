/*
 * Shows the active document's layers as rows, the highest index on top, rendered into an
 * off-screen surface and copied to the window on each change or mouse move. A press on a row
 * toggles visibility in the eye column, cycles the mode in the next column, starts the opacity
 * slider on the current row, selects another row or begins a drag that reorders layers, with a
 * timer scrolling the list while the pointer is outside it. Each slider or drag gesture stores the
 * document window, its handle and its paper when it begins, and later events cancel it once those
 * no longer match the active input document. Menu commands act on the active document's canvas and
 * then recompose it, mark the preview stale and redraw the list. The window follows the model's
 * language and active-document changes and is registered with the tool windows from creation until
 * destruction.
 */
#include "windows/layer_window.h"

#include <algorithm>
#include <string>

#include "base/numeric.h"
#include "document/canvas.h"
#include "document/layer_facts.h"
#include "document/paper.h"
#include "drawing/documents.h"
#include "drawing/drawing_window.h"
#include "drawing/parts.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "ui/app.h"
#include "ui/keys.h"
#include "ui/system_services.h"
#include "windows/layer_icons.h"

namespace brisolan {

namespace {

constexpr int32_t kDefaultHeight = 169;
// While a row is dragged past the list's top or bottom, the list scrolls 10 pixels every 100 ms,
// about 100 pixels a second.
constexpr UINT kAutoScrollInterval = 100;
constexpr int32_t kAutoScrollStep = 10;
constexpr int32_t kScrollChange = 25;
// The drop gap that opens where a dragged row will land.
constexpr int32_t kDropGap = 20;
// The slider's press area on the current row, and where its scale starts.
constexpr int32_t kSliderLeft = 108;
// The press area covers x from 108 to 172; the scale puts zero opacity at 116 and full opacity 50
// pixels further right.
constexpr int32_t kSliderRight = 173;  // exclusive
constexpr int32_t kSliderZero = 116;
constexpr int32_t kSliderLength = 50;

constexpr uint32_t kListGray = 0xFF808080;
constexpr uint32_t kRowBaseGray = 0xFFD8D8D8;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kThumbnailFrame = 0xFF606060;

// The fixed Japanese texts of the combine and merge commands (the same in both languages).
constexpr const wchar_t* kCombineQuestion = L"取り消し出来ませんが、統合しますか？";
constexpr const wchar_t* kCombineRefused = L"別種レイヤの統合は出来ません！";

// Only a Yes answer counts: any other result of the box, closing it included, is no.
bool AskYesNo(HWND owner, const std::wstring& text) {
    return ui::ShowMessageBox(owner, text, L"Brisolan", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

}  // namespace

// Only stores the references; registering with the model and tool windows waits until FormCreate.
LayerWindow::LayerWindow(Parts& parts, AppModel& model) : parts_(parts), model_(model) {}

// Repeats FormDestroy's unregistering; the layers pointer is cleared only when it still points
// here, so another layer window registered later is left alone.
LayerWindow::~LayerWindow() {
    model_.RemoveObserver(this);
    if (parts_.windows.layers == this) parts_.windows.layers = nullptr;
    parts_.windows.Leave(ToolRole::Layer, this);
}

// The width set here is the fixed one: WM_GETMINMAXINFO pins the tracking width to kWindowWidth,
// so only the height can be resized.
bool LayerWindow::Create() {
    ui::FormOptions o;
    o.className = kClassName;
    o.caption = CaptionText(capLayerWindow, model_.CurrentLanguage());
    o.style = ui::FormStyle::ToolWindow;
    o.width = kWindowWidth;
    o.height = kDefaultHeight;
    o.sizeable = true;
    o.imeOff = true;
    o.background = COLOR_APPWORKSPACE;
    // The settings keep these names.
    o.placeX = L"LayerX";
    o.placeY = L"LayerY";
    o.placeWidth = L"LayerWidth";
    o.placeHeight = L"LayerHeight";
    return ui::Form::Create(o);
}

// Keys go to the shortcuts window when one exists and are dropped otherwise.
void LayerWindow::FormKeyDown(WORD& key, unsigned shift) {
    if (parts_.windows.shortcuts) parts_.windows.shortcuts->ShortcutKey(key, shift);
}

// The status bar and scroll bar have to exist before FormResize at the end, which does nothing
// without the bar's handle; the list surface starts at one row and is resized there.
void LayerWindow::FormCreate() {
    BuildIcons();
    listSurface_.SetSize(kRowWidth, kRowHeight);
    dragRowSurface_.SetSize(kRowWidth, kRowHeight);

    statusBar.Create(Handle());
    scrollBar.Create(Handle(), true, 0, 0, GetSystemMetrics(SM_CXVSCROLL), kRowHeight);
    scrollBar.smallChange = kScrollChange;
    scrollBar.largeChange = kScrollChange;
    scrollBar.SetRange(0, 0);
    scrollBar.SetEnabled(false);
    // The position is set and then read back, so the bar's own clamped value is what the scroll
    // reports and what the list is drawn with.
    scrollBar.onScroll = [this](int, int& position) {
        scrollBar.SetPosition(position);
        position = scrollBar.Position();
        UpdateList(parts_.documents.Active() ? parts_.documents.Active()->GetPaper() : nullptr);
    };
    autoScrollTimer.SetInterval(kAutoScrollInterval);
    autoScrollTimer.onTimer = [this] { AutoScrollStep(); };

    BuildMenus();
    SetMenuBar(&menuBar);
    // A fresh window starts with no slider, no drag and the first row as drag index.
    sliderActive_ = false;
    dragging_ = false;
    dragIndex_ = 0;

    parts_.windows.Join(ToolRole::Layer, this);
    parts_.windows.layers = this;
    model_.AddObserver(this);
    SetTexts(model_.CurrentLanguage());
    FormResize();
}

// The gesture is cancelled first, so a slider preview still in progress gets its old opacity back
// while the document can still be reached.
void LayerWindow::FormDestroy() {
    CancelGesture();
    autoScrollTimer.SetEnabled(false);
    model_.RemoveObserver(this);
    if (parts_.windows.layers == this) parts_.windows.layers = nullptr;
    parts_.windows.Leave(ToolRole::Layer, this);
}

// Keeps the current size and moves the window to the left edge, its bottom at the bottom of the
// full-screen area.
void LayerWindow::SetDefaultPosition() {
    RECT r;
    GetWindowRect(Handle(), &r);
    const int height = r.bottom - r.top;
    SetBounds(0, GetSystemMetrics(SM_CYFULLSCREEN) - height, r.right - r.left, height);
}

// ---- Texts and menus -------------------------------------------------------------------

void LayerWindow::BuildMenus() {
    // Each menu has an opening handler that enables its items for the active document; the items
    // call the command methods below.
    const int lang = model_.CurrentLanguage();
    auto caption = [lang](CaptionId id) { return std::wstring(CaptionText(id, lang)); };
    menuBar.AddMenu(lcLayerMenu, caption(capLayerLayerItem), [this] { EnableLayerMenu(); });
    menuBar.AddItem(lcLayerMenu, lcNewMultiplyLayer, caption(capLayerMultiItem),
                    [this] { NewLayer(lmMultiply); });
    menuBar.AddItem(lcLayerMenu, lcNewAddLayer, caption(capLayerAddItem),
                    [this] { NewLayer(lmAdd); });
    menuBar.AddItem(lcLayerMenu, lcNewSubtractLayer, caption(capLayerSubItem),
                    [this] { NewLayer(lmSubtract); });
    menuBar.AddSeparator(lcLayerMenu);
    menuBar.AddItem(lcLayerMenu, lcDeleteLayer, caption(capLayerDeleteItem),
                    [this] { DeleteCurrentLayer(); });

    menuBar.AddMenu(lcEditMenu, caption(capLayerEditItem), [this] { EnableEditMenu(); });
    menuBar.AddItem(lcEditMenu, lcCombineVisible, caption(capLayerCombineItem),
                    [this] { CombineVisibleLayers(); });
    menuBar.AddItem(lcEditMenu, lcDuplicateLayer, caption(capLayerCopyItem),
                    [this] { DuplicateCurrentLayer(); });
    menuBar.AddItem(lcEditMenu, lcMergeDown, caption(capLayerCombLowerItem),
                    [this] { MergeCurrentDown(); });

    menuBar.AddMenu(lcFilterMenu, caption(capLayerFilterItem), [this] { EnableFilterMenu(); });
    menuBar.AddItem(lcFilterMenu, lcFlipVertical, caption(capLayerUpsideDownItem),
                    [this] { FlipCurrentVertical(); });
    menuBar.AddItem(lcFilterMenu, lcMirror, caption(capLayerMirrorItem),
                    [this] { MirrorCurrent(); });
    menuBar.AddItem(lcFilterMenu, lcNegative, caption(capLayerNegaposiItem),
                    [this] { NegativeCurrent(); });
    menuBar.AddItem(lcFilterMenu, lcRotate180, caption(capLayerRot180Item),
                    [this] { RotateCurrent180(); });
}

// Captions are looked up by menu id on every language change, and DrawMenuBar makes the new texts
// show at once.
void LayerWindow::SetTexts(Language language) {
    static constexpr std::pair<UINT, CaptionId> kCaptions[] = {
        {lcLayerMenu, capLayerLayerItem},         {lcNewMultiplyLayer, capLayerMultiItem},
        {lcNewAddLayer, capLayerAddItem},         {lcNewSubtractLayer, capLayerSubItem},
        {lcDeleteLayer, capLayerDeleteItem},      {lcEditMenu, capLayerEditItem},
        {lcCombineVisible, capLayerCombineItem},  {lcDuplicateLayer, capLayerCopyItem},
        {lcMergeDown, capLayerCombLowerItem},     {lcFilterMenu, capLayerFilterItem},
        {lcFlipVertical, capLayerUpsideDownItem}, {lcMirror, capLayerMirrorItem},
        {lcNegative, capLayerNegaposiItem},       {lcRotate180, capLayerRot180Item},
    };
    for (const auto& [id, caption] : kCaptions)
        menuBar.SetCaption(id, CaptionText(caption, language));
    if (Handle()) DrawMenuBar(Handle());
    // The memory figures replace the caption while a document is active.
    DrawingWindow* window = parts_.documents.Active();
    if (window && window->PaperReady())
        ShowMemory(*window->GetPaper());
    else
        SetCaption(CaptionText(capLayerWindow, language));
}

// Changes other than language and active document leave the window as it is.
void LayerWindow::ModelChanged(ModelChange change) {
    if (change == ModelChange::Language) {
        SetTexts(model_.CurrentLanguage());
    } else if (change == ModelChange::ActiveDocument) {
        // A gesture belongs to the document it began on.
        if (GestureActive() && !GestureStillValid()) CancelGesture();
        // The active document may lack a ready paper, which counts the same as no document.
        DrawingWindow* window = parts_.documents.Active();
        const Paper* paper = window && window->PaperReady() ? window->GetPaper() : nullptr;
        UpdateList(paper);
        if (paper)
            ShowMemory(*paper);
        else
            ShowNoMemory();
    }
}

void LayerWindow::ShowNoMemory() {
    // Without a document the figures of the last one would stand as if they were current.
    SetCaption(CaptionText(capLayerWindow, model_.CurrentLanguage()));
    statusBar.SetSimpleText(L"");
}

void LayerWindow::ShowMemory(const Paper& paper) {
    // Integer division rounds down: 1536 bytes shows as 1KB.
    const int64_t kb = paper.GetMemory() / 1024;
    SetCaption(model_.Messages().msgLayerMemory + std::to_wstring(kb) + L"KB");
    // Without layers only the caption is updated and the status bar keeps its text.
    if (!paper.HasLayers()) return;
    const LayerFacts stack = paper.ReadLayers();
    statusBar.SetSimpleText(L"Layer: " + std::to_wstring(stack.ImageMemory() / 1024) +
                            L"[KB] / Undo: " + std::to_wstring(stack.UndoMemory() / 1024) +
                            L"[KB]");
}

// ---- Layout and painting ---------------------------------------------------------------

int32_t LayerWindow::VisibleHeight() const {
    // The height of the list area: the client height minus the status bar's height while the bar
    // is visible.
    int32_t status = 0;
    // The bar's own style, not IsWindowVisible: the window may not be shown yet.
    if (statusBar.Handle() && (GetWindowLongPtrW(statusBar.Handle(), GWL_STYLE) & WS_VISIBLE)) {
        RECT r;
        GetWindowRect(statusBar.Handle(), &r);
        status = r.bottom - r.top;
    }
    // Never negative, even when the status bar is taller than the client area.
    return std::max(0, ClientHeight() - status);
}

void LayerWindow::SizeListSurface() {
    // A window sized down to its caption still keeps a surface to draw into.
    listSurface_.SetSize(std::max(1, ClientWidth()), std::max(1, VisibleHeight()));
}

void LayerWindow::FormResize() {
    // Before FormCreate has made the status bar nothing here can be laid out.
    if (!statusBar.Handle()) return;
    // A WM_SIZE with zero sizes lets the bar place itself along the bottom edge.
    SendMessageW(statusBar.Handle(), WM_SIZE, 0, 0);  // the bar keeps itself at the bottom
    SizeListSurface();
    const int barWidth = GetSystemMetrics(SM_CXVSCROLL);
    // The scroll bar takes the right edge and the full list height, never less than one pixel.
    scrollBar.SetBounds(ClientWidth() - barWidth, 0, barWidth, std::max(1, VisibleHeight()));
    DrawingWindow* window = parts_.documents.Active();
    if (window && window->PaperReady())
        UpdateList(window->GetPaper());
    else
        ClearList();
}

void LayerWindow::FormPaint(HDC dc) {
    // Painted always, so the region is validated: the grey list without a document.
    DrawingWindow* window = parts_.documents.Active();
    RenderList(window && window->PaperReady() ? window->GetPaper() : nullptr);
    // The surface is drawn whole at the origin of the paint DC.
    listSurface_.DrawToPaintBox(dc, listSurface_.Width(), listSurface_.Height(), 0, 0, false);
}

// Does nothing before the window has a handle.
void LayerWindow::PaintList() {
    if (Handle()) listSurface_.DrawToWindow(Handle(), 0, 0, false);
}

// With no list left there is no row a gesture could act on, so any gesture is cancelled before the
// grey fill.
void LayerWindow::ClearList() {
    CancelGesture();
    DisableScrollBar();
    listSurface_.Fill(kListGray);
    PaintList();
}

// The bar is touched only when something changes: every change redraws it, and the
// list is drawn on every mouse move.
void LayerWindow::DisableScrollBar() {
    if (scrollBar.Position() != 0) scrollBar.SetPosition(0);
    if (scrollBar.Enabled()) scrollBar.SetEnabled(false);
}

// The range runs from 0 to the full list height and the page is the visible height, so the thumb
// shows the visible share of the rows.
void LayerWindow::RangeScrollBar(int32_t listHeight, int32_t visible) {
    if (scrollBar.Max() != listHeight || scrollBar.Min() != 0) scrollBar.SetRange(0, listHeight);
    if (scrollBar.Page() != visible) scrollBar.SetPage(visible);
    if (!scrollBar.Enabled()) scrollBar.SetEnabled(true);
}

// Unlike RenderList, an empty state also cancels a gesture, and the result is copied to the
// window.
void LayerWindow::UpdateList(const Paper* paper) {
    if (!paper || !paper->HasLayers()) {
        ClearList();
        return;
    }
    RenderList(paper);
    PaintList();
}

// Row i lies between (last - i) and (last - i + 1) times kRowHeight in list coordinates; with
// three rows, a point within the top row gives (3R - listY - 1) / R = 2, the highest index. x is
// ignored, and a point above the list or below its last row gives -1.
int32_t LayerWindow::HitTestRow(int32_t x, int32_t y) const {
    (void)x;
    DrawingWindow* window = parts_.documents.Active();
    if (!window || !window->PaperReady()) return -1;
    const int32_t n = window->GetPaper()->ReadLayers().LastIndex() + 1;
    const int32_t listY = y + scrollBar.Position();
    if (y < 0 || listY >= n * kRowHeight) return -1;
    return (n * kRowHeight - listY - 1) / kRowHeight;
}

// Draws without painting to the window; the scroll bar is enabled only when the rows are taller
// than the visible area.
void LayerWindow::RenderList(const Paper* paper) {
    if (!paper || !paper->HasLayers()) {
        DisableScrollBar();
        listSurface_.Fill(kListGray);
        return;
    }
    const LayerFacts stack = paper->ReadLayers();
    const int32_t last = stack.LastIndex();
    const int32_t n = last + 1;
    const int32_t visible = VisibleHeight();
    if (visible < n * kRowHeight)
        RangeScrollBar(n * kRowHeight, visible);
    else
        DisableScrollBar();

    // The drop target: the row under the dragged one, when it is another row of the
    // gesture's own paper.
    int32_t drop = -1;
    // A drag only shows its drop target on the paper it began on.
    if (dragging_ && paper == gesturePaper_) {
        const int32_t d = HitTestRow(dragX_, dragY_);
        if (d >= 0 && d <= last && d != dragIndex_) drop = d;
    }

    DrawingWindow* window = parts_.documents.Active();
    const Ownership owner = window ? OwnershipOf(*window) : Ownership{};
    listSurface_.Fill(kListGray);
    const int32_t scroll = scrollBar.Position();
    for (int32_t i = 0; i <= last; ++i) {
        int32_t gap = 0;
        if (drop >= 0) {
            // Rows at the target and above shift to open a 20-pixel gap where the row will land:
            // with rows 0 to 3, dragging row 3 onto row 1 draws rows 3, 2 and 1 twenty pixels
            // higher, leaving the gap between rows 1 and 0.
            if (dragIndex_ > drop && i >= drop) gap = -kDropGap;
            if (dragIndex_ < drop && i <= drop) gap = kDropGap;
        }
        DrawLayerRow(*paper, owner, listSurface_, (last - i) * kRowHeight - scroll + gap, i);
    }
    if (drop >= 0) {
        DrawLayerRow(*paper, owner, dragRowSurface_, 0, dragIndex_);
        // The dragged row is drawn into its own surface, then blended over the list at the
        // pointer, vertically centred on it, and tinted red.
        const int32_t x = dragX_ - 87, y = dragY_ - kRowHeight / 2;
        dragRowSurface_.BlendTo(listSurface_, x, y, 200);
        listSurface_.FillRectBlend(x, y, kRowWidth, kRowHeight, kRed, 64);
    }
}

// Columns of a row: eye at 0, mode at 25, and from 50 the base with the opacity wedge and
// thumbnail; the current row is tinted blue and rows the owner doesn't own are darkened.
void LayerWindow::DrawLayerRow(const Paper& paper, const Ownership& owner,
                               ui::DisplaySurface& surface, int32_t top, int32_t layer) {
    const LayerFacts stack = paper.ReadLayers();
    rowBase_.CopyTo(surface, 50, top);
    if (layer == stack.CurrentIndex())
        surface.FillRectBlend(0, top, kRowWidth, kRowHeight, kBlue, 64);
    eyeIcons_[stack.Visible(layer) ? 1 : 0].CopyTo(surface, 0, top);
    const uint8_t mode = stack.Mode(layer);
    modeIcons_[mode < 4 ? mode : 0].CopyTo(surface, 25, top);
    // The marker's left edge runs from 114 at opacity 0 to 164 at 255, so its 3-pixel square is
    // centred over the wedge, which spans 115 to 165.
    const int32_t marker = 114 + stack.Opacity(layer) * kSliderLength / 255;
    surface.FillRect(marker, top + 11, 3, 3, kRed);
    if (const Surface* thumbnail = stack.Thumbnail(layer)) {
        const int32_t w = thumbnail->Width(), h = thumbnail->Height();
        // The thumbnail is centred on x 81, 25 pixels below the row's top, and framed by a
        // rectangle of its own size.
        const int32_t x = 81 - w / 2, y = top + 25 - h / 2;
        thumbnail->CopyTo(surface, x, y);
        surface.DrawRect(x, y, w, h, kThumbnailFrame);
    }
    if (!owner.Owns(layer)) surface.FillRectBlend(0, top, kRowWidth, kRowHeight, kBlack, 96);
}

void LayerWindow::BuildIcons() {
    // The row background, 125 pixels wide with a black one-pixel frame, is copied at x 50 of each
    // row.
    rowBase_.SetSize(125, kRowHeight);
    rowBase_.Fill(kRowBaseGray);
    rowBase_.FillRect(0, 0, 125, 1, kBlack);
    rowBase_.FillRect(0, kRowHeight - 1, 125, 1, kBlack);
    rowBase_.FillRect(0, 0, 1, kRowHeight, kBlack);
    rowBase_.FillRect(124, 0, 1, kRowHeight, kBlack);
    // The opacity wedge: darker and shorter toward full opacity.
    for (int32_t x = 115; x <= 165; ++x) {
        // Both bottom and alpha go linearly across the 51 columns: at x 115 the wedge reaches row
        // 40 with alpha 0, at x 140 row 35 with alpha 127, at x 165 row 30 with alpha 255.
        const int32_t bottom = 40 - (x - 115) * 10 / 50;
        const auto alpha = static_cast<uint8_t>((x - 115) * 255 / 50);
        // The base sits at row x 50, so x - 50 places the wedge at row x 115 to 165, under the
        // opacity marker.
        rowBase_.FillRectBlend(x - 50, 15, 1, bottom - 15 + 1, kBlack, alpha);
    }
    // Index 1 is the visible eye and 0 the hidden one, matching the lookup in DrawLayerRow.
    for (int i = 0; i < 2; ++i) DrawEyeIcon(eyeIcons_[i], i == 1);
    for (int m = 0; m < 4; ++m) DrawModeIcon(modeIcons_[m], static_cast<uint8_t>(m));
}

// ---- Refreshing ------------------------------------------------------------------------

void LayerWindow::RefreshDocument(DrawingWindow& window) {
    // The preview window, when one exists, is only marked stale here.
    window.RecomposeAndRefresh();
    if (parts_.windows.preview) parts_.windows.preview->MarkStale();
    UpdateList(window.GetPaper());
}

void LayerWindow::ActivateMainWindow() {
    // Keyboard input goes back to the drawing.
    if (parts_.frame.Handle()) SetActiveWindow(parts_.frame.Handle());
}

// No input goes to a document without a ready paper or one that is playing.
DrawingWindow* LayerWindow::InputWindow() const {
    DrawingWindow* window = parts_.documents.Active();
    if (!window || !window->PaperReady() || window->playing) return nullptr;
    return window;
}

LayerWindow::Ownership LayerWindow::OwnershipOf(DrawingWindow& window) const {
    Ownership owner;
    if (const Paper* paper = window.GetPaper()) {
        owner.shared = paper->Sharing().shared;
        owner.memberSlot = paper->Sharing().memberSlot;
    }
    // layersPerMember is never below 1, whatever the shared object reports.
    if (window.shared) owner.layersPerMember = std::max(1, window.shared->LayersPerMember());
    return owner;
}

// ---- Gestures --------------------------------------------------------------------------

void LayerWindow::BeginGesture(DrawingWindow& window) {
    // The handle is kept so CancelGesture can check that the window still exists before using the
    // stored pointer.
    gestureWindow_ = &window;
    gestureHandle_ = window.Handle();
    gesturePaper_ = window.GetPaper();
}

bool LayerWindow::GestureStillValid() const {
    DrawingWindow* window = InputWindow();
    return window && window == gestureWindow_ && window->GetPaper() == gesturePaper_;
}

void LayerWindow::CancelGesture() {
    // The stored pointer is used only after the handle is found live, maps to the same object,
    // isn't being destroyed and still has the gesture's paper.
    if (sliderActive_ && gestureHandle_ && IsWindow(gestureHandle_) &&
        ui::Window::FromHandle(gestureHandle_) == gestureWindow_ &&
        !gestureWindow_->BeingDestroyed() && gestureWindow_->GetPaper() == gesturePaper_) {
        // The live change was never recorded: the layer gets its opacity back.
        gestureWindow_->GetCanvas()->PreviewLayerOpacity(dragIndex_, gestureOldOpacity_);
    }
    sliderActive_ = false;
    dragging_ = false;
    autoScrollTimer.SetEnabled(false);
    gestureWindow_ = nullptr;
    gestureHandle_ = nullptr;
    gesturePaper_ = nullptr;
}

// ---- Mouse -----------------------------------------------------------------------------

void LayerWindow::FormMouseDown(ui::MouseButton, unsigned, int x, int y) {
    DrawingWindow* window = InputWindow();
    if (!window) return;
    const int32_t layer = HitTestRow(x, y);
    if (layer < 0) return;
    Canvas& canvas = *window->GetCanvas();
    const Paper& paper = canvas.GetPaper();
    const LayerFacts stack = paper.ReadLayers();
    const Ownership owner = OwnershipOf(*window);

    // Visibility and solo changes are refreshed at once and end the press.
    if (x >= 0 && x < 25) {
        // The eye: acts on every row, also another member's.
        if (IsKeyDown(VK_CONTROL)) {
            if (!owner.shared) canvas.ToggleSolo(layer);
        } else {
            canvas.SetLayerVisible(layer, !stack.Visible(layer));
        }
        RefreshDocument(*window);
        return;
    }
    if (x >= 25 && x < 50) {
        // The mode cycles multiply, add, subtract; the alpha mode stays as it is.
        const uint8_t mode = stack.Mode(layer);
        // Only the first three modes cycle: (mode + 1) % 3 wraps the third back to the first.
        if (mode <= lmSubtract) canvas.SetLayerMode(layer, static_cast<uint8_t>((mode + 1) % 3));
        RefreshDocument(*window);
        return;
    }
    const bool current = layer == stack.CurrentIndex();
    if (current && x >= kSliderLeft && x < kSliderRight) {
        // A second press while a gesture runs is ignored.
        if (GestureActive()) return;
        BeginGesture(*window);
        sliderActive_ = true;
        dragIndex_ = layer;
        // Kept so that a cancelled slide can put the opacity back.
        gestureOldOpacity_ = stack.Opacity(layer);
        return;
    }
    // During a slide, and outside the base area, a press does nothing more.
    if (sliderActive_ || x < 50 || x >= kRowWidth) return;
    if (!current) {
        // Another row becomes current only when the owner owns it; a press on the current row
        // starts a drag unless the paper is shared.
        if (owner.Owns(layer)) canvas.SelectLayer(layer);
    } else if (!owner.shared && !dragging_) {
        BeginGesture(*window);
        autoScrollTimer.SetEnabled(true);
        dragging_ = true;
        dragX_ = x;
        dragY_ = y;
        dragIndex_ = layer;
    }
    UpdateList(&paper);
}

void LayerWindow::FormMouseMove(unsigned, int x, int y) {
    // A gesture whose document changed is dropped, and the list is drawn for the active document
    // instead.
    if (GestureActive() && !GestureStillValid()) {
        CancelGesture();
        DrawingWindow* active = parts_.documents.Active();
        UpdateList(active && active->PaperReady() ? active->GetPaper() : nullptr);
        return;
    }
    DrawingWindow* window = InputWindow();
    if (!window) return;
    if (sliderActive_) {
        // v = (x - 116) / 50: x 141 gives 0.5, opacity 127; anything left of 116 gives 0, and from
        // x 165 (0.98) on it snaps to 1, opacity 255.
        float v = static_cast<float>(x - kSliderZero) / static_cast<float>(kSliderLength);
        if (v < 0) v = 0;
        if (v >= 0.98f) v = 1;
        // Only a preview on the canvas; the opacity is recorded when the button is released.
        window->GetCanvas()->PreviewLayerOpacity(dragIndex_,
                                                 static_cast<uint8_t>(TruncToInt(v * 255.0f)));
    }
    if (dragging_) {
        dragX_ = x;
        dragY_ = y;
    }
    UpdateList(window->GetPaper());
}

void LayerWindow::FormMouseUp(ui::MouseButton, unsigned, int x, int y) {
    if (GestureActive() && !GestureStillValid()) {
        CancelGesture();
        DrawingWindow* active = parts_.documents.Active();
        UpdateList(active && active->PaperReady() ? active->GetPaper() : nullptr);
        return;
    }
    DrawingWindow* window = InputWindow();
    if (!window) return;
    Canvas& canvas = *window->GetCanvas();
    // The gesture ends here, whatever the release does.
    const bool wasDragging = dragging_, wasSliding = sliderActive_;
    dragging_ = false;
    sliderActive_ = false;
    autoScrollTimer.SetEnabled(false);
    gestureWindow_ = nullptr;
    gestureHandle_ = nullptr;
    gesturePaper_ = nullptr;
    if (wasDragging) {
        const int32_t to = HitTestRow(x, y);
        // A release outside the rows moves nothing.
        if (to < 0) {
            UpdateList(window->GetPaper());
            return;
        }
        if (to != dragIndex_) {
            canvas.MoveLayer(dragIndex_, to);
            RefreshDocument(*window);
        }
    }
    if (wasSliding) {
        // The record carries the opacity of the layer the slider changed.
        canvas.SetLayerOpacity(dragIndex_, canvas.GetPaper().ReadLayers().Opacity(dragIndex_));
        window->RecomposeAndRefresh();
    }
    UpdateList(window->GetPaper());
}

void LayerWindow::AutoScrollStep() {
    // The timer stops itself once no drag is running.
    if (!dragging_) {
        autoScrollTimer.SetEnabled(false);
        return;
    }
    if (!GestureStillValid()) {
        CancelGesture();
        return;
    }
    int32_t position = scrollBar.Position();
    if (dragY_ < 0) position -= kAutoScrollStep;
    if (dragY_ > VisibleHeight()) position += kAutoScrollStep;
    // Inside the list, or with the position unchanged, nothing is redrawn.
    if (position == scrollBar.Position()) return;
    // Setting the position tells nobody: the list is drawn again here.
    scrollBar.SetPosition(position);
    UpdateList(gesturePaper_);
}

// ---- Messages ------------------------------------------------------------------------

bool LayerWindow::FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_GETMINMAXINFO) {
        auto* info = reinterpret_cast<MINMAXINFO*>(lp);
        // The width is held fixed by equal minimum and maximum; the height has only a minimum.
        info->ptMinTrackSize.x = kWindowWidth;
        info->ptMaxTrackSize.x = kWindowWidth;
        info->ptMinTrackSize.y = kMinHeight;
        result = 0;
        return true;
    }
    // A zero lParam and zero high word of wParam mark a command not coming from a control or
    // accelerator.
    if (msg == WM_COMMAND && lp == 0 && HIWORD(wp) == 0 && menuBar.Has(LOWORD(wp))) {
        // A command that arrives without its menu being opened (sent by id) still
        // obeys the menu's enabling.
        menuBar.RunOpeningHandler(LOWORD(wp));
    }
    return false;
}

// ---- Menu enabling ---------------------------------------------------------------------

void LayerWindow::EnableLayerMenu() {
    DrawingWindow* window = InputWindow();
    // New and delete need an input document whose paper isn't shared.
    const bool local = window && !window->GetPaper()->Sharing().shared;
    const bool canAdd = local && window->GetPaper()->ReadLayers().CanAddLayer();
    menuBar.SetEnabled(lcNewMultiplyLayer, canAdd);
    menuBar.SetEnabled(lcNewAddLayer, canAdd);
    menuBar.SetEnabled(lcNewSubtractLayer, canAdd);
    menuBar.SetEnabled(lcDeleteLayer, local && window->GetPaper()->ReadLayers().CanDeleteLayer());
}

void LayerWindow::EnableEditMenu() {
    DrawingWindow* window = InputWindow();
    const bool local = window && !window->GetPaper()->Sharing().shared;
    // The mode, first and count outputs of CanCombineVisible aren't used for enabling.
    uint8_t mode = 0;
    int32_t first = 0, count = 0;
    if (!local) {
        for (UINT id : {lcCombineVisible, lcDuplicateLayer, lcMergeDown})
            menuBar.SetEnabled(id, false);
        return;
    }
    const LayerFacts stack = window->GetPaper()->ReadLayers();
    menuBar.SetEnabled(lcCombineVisible, stack.CanCombineVisible(mode, first, count));
    menuBar.SetEnabled(lcDuplicateLayer, stack.CanAddLayer());
    menuBar.SetEnabled(lcMergeDown, stack.CanMergeDown(stack.CurrentIndex()));
}

void LayerWindow::EnableFilterMenu() {
    const bool on = InputWindow() != nullptr;
    for (UINT id : {lcFlipVertical, lcMirror, lcNegative, lcRotate180}) menuBar.SetEnabled(id, on);
}

// ---- Menu commands ---------------------------------------------------------------------

void LayerWindow::NewLayer(uint8_t mode) {
    // Acts on the active document without checking for playback or sharing, and adds no question.
    DrawingWindow* window = parts_.documents.Active();
    if (!window || !window->PaperReady()) return;
    window->GetCanvas()->NewLayer(mode);
    UpdateList(window->GetPaper());
    ActivateMainWindow();
}

void LayerWindow::DeleteCurrentLayer() {
    DrawingWindow* window = parts_.documents.Active();
    if (!window || !window->PaperReady()) return;
    if (!AskYesNo(Handle(), model_.Messages().msgNoUndo)) return;
    // The question ran a loop of its own: the document may be gone by now.
    window = parts_.documents.Active();
    if (!window || !window->PaperReady()) return;
    Canvas& canvas = *window->GetCanvas();
    canvas.DeleteLayer(canvas.GetPaper().ReadLayers().CurrentIndex());
    RefreshDocument(*window);
    ActivateMainWindow();
}

void LayerWindow::CombineVisibleLayers() {
    DrawingWindow* window = parts_.documents.Active();
    if (!window || !window->PaperReady()) return;
    if (!AskYesNo(Handle(), kCombineQuestion)) return;
    window = parts_.documents.Active();
    if (!window || !window->PaperReady()) return;
    Canvas& canvas = *window->GetCanvas();
    bool combined = false;
    {
        ui::WaitCursor wait;
        uint8_t mode = 0;
        int32_t first = 0, count = 0;
        // Asked before CombineVisible, since the stack has changed once it runs.
        combined = canvas.GetPaper().ReadLayers().CanCombineVisible(mode, first, count);
        // Both records stay even when the stack refuses: a replay refuses the same way.
        canvas.CombineVisible();
        // Undo history is cleared after the combine, as the question warns that it can't be
        // undone.
        canvas.ClearAllUndo();
    }
    // The warning appears after the wait cursor's scope has ended.
    if (!combined) ui::ShowMessageBox(Handle(), kCombineRefused, L"警告", MB_OK | MB_ICONWARNING);
    RefreshDocument(*window);
    ActivateMainWindow();
}

void LayerWindow::DuplicateCurrentLayer() {
    EditCurrentLayer(&Canvas::DuplicateLayer, true);
}

void LayerWindow::MergeCurrentDown() {
    DrawingWindow* window = parts_.documents.Active();
    if (!window || !window->PaperReady()) return;
    if (!AskYesNo(Handle(), kCombineQuestion)) return;
    window = parts_.documents.Active();
    if (!window || !window->PaperReady()) return;
    {
        ui::WaitCursor wait;
        Canvas& canvas = *window->GetCanvas();
        canvas.MergeDown(canvas.GetPaper().ReadLayers().CurrentIndex());
        canvas.ClearAllUndo();
    }
    RefreshDocument(*window);
    ActivateMainWindow();
}

// The four filters keep an undo snapshot of the whole layer: the event application takes
// it as it applies the record, here as in every replay.

void LayerWindow::FlipCurrentVertical() {
    // This one command leaves the activation with the layer window.
    EditCurrentLayer(&Canvas::FlipLayerVertical, false);
}

void LayerWindow::MirrorCurrent() {
    EditCurrentLayer(&Canvas::MirrorLayer, true);
}

void LayerWindow::NegativeCurrent() {
    EditCurrentLayer(&Canvas::NegativeLayer, true);
}

void LayerWindow::RotateCurrent180() {
    EditCurrentLayer(&Canvas::RotateLayer180, true);
}

// Runs a canvas member on the current layer under a wait cursor, ignoring its result, then
// refreshes the document and, when asked, gives the frame window the activation.
void LayerWindow::EditCurrentLayer(EditResult (Canvas::*edit)(int32_t), bool activateMain) {
    DrawingWindow* window = parts_.documents.Active();
    if (!window || !window->PaperReady()) return;
    {
        ui::WaitCursor wait;
        Canvas& canvas = *window->GetCanvas();
        (canvas.*edit)(canvas.GetPaper().ReadLayers().CurrentIndex());
    }
    RefreshDocument(*window);
    if (activateMain) ActivateMainWindow();
}

}  // namespace brisolan
