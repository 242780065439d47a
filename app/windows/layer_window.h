// LayerWindow: the floating layer panel (window class "TLayerWindow"). It shows the layer
// stack of the active drawing window's paper, one 175 x 50 row per layer with the
// highest layer on top: a visibility eye, the layer's mode icon, its thumbnail and an
// opacity slider. Clicks change visibility, mode, opacity and the current layer, a drag
// on the current row reorders the layers, and its menu bar adds, deletes, duplicates and
// merges layers and runs four filters on the current layer.
//
// Every change is an edit of the drawing window's Canvas, so it is recorded and applied
// through the one edit path and replays the same everywhere. The window holds no
// document data: it draws the list again from the paper after every change.
//
// A gesture (the opacity slider or a reorder drag) belongs to the paper it began on. It
// ends on any release, on a lost capture and when the list is cleared; when by then that
// paper is no longer the active one, or it plays back, the opacity the slider changed
// goes back to what it was and nothing is recorded. The slider's change is live in the
// list only; the paper is recomposed and the record written once, at the release.
//
// On a shared canvas layer i belongs to member slot i / layers-per-member: only the
// member's own layers are selected, other members' rows are darkened, and the menus
// that reshape the stack are off; the eye and mode icons act on every row.
//
// GUI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "document/canvas.h"
#include "model/app_model.h"
#include "model/tool_windows.h"
#include "ui/controls.h"
#include "ui/display_surface.h"
#include "ui/form.h"
#include "ui/menu.h"

namespace brisolan {

class DrawingWindow;
struct Parts;
class Paper;

// The layer window's menus and items by command id, from 400 on (the end-to-end tests
// send them by name: kLayerCommandNames).
// clang-format off
#define BRISOLAN_LAYER_COMMANDS(X) \
    X(lcLayerMenu) X(lcNewMultiplyLayer) X(lcNewAddLayer) X(lcNewSubtractLayer) X(lcDeleteLayer) \
    X(lcEditMenu) X(lcCombineVisible) X(lcDuplicateLayer) X(lcMergeDown) \
    X(lcFilterMenu) X(lcFlipVertical) X(lcMirror) X(lcNegative) X(lcRotate180)
// clang-format on

enum LayerCommandId : UINT {
    lcBeforeFirst = 399,
#define BRISOLAN_LAYER_COMMAND_ID(name) name,
    BRISOLAN_LAYER_COMMANDS(BRISOLAN_LAYER_COMMAND_ID)
#undef BRISOLAN_LAYER_COMMAND_ID
};

struct LayerCommandName {
    const char* name;
    UINT id;
};
inline constexpr LayerCommandName kLayerCommandNames[] = {
#define BRISOLAN_LAYER_COMMAND_NAME(name) {#name, name},
    BRISOLAN_LAYER_COMMANDS(BRISOLAN_LAYER_COMMAND_NAME)
#undef BRISOLAN_LAYER_COMMAND_NAME
};

class LayerWindow : public ui::Form, public LayerListView, public ModelObserver {
public:
    // The window class other programs and tests look for; the name is fixed.
    static constexpr const wchar_t* kClassName = L"TLayerWindow";
    // A row of the list and the window's fixed width.
    static constexpr int32_t kRowWidth = 175;
    static constexpr int32_t kRowHeight = 50;
    static constexpr int32_t kWindowWidth = 210;
    static constexpr int32_t kMinHeight = 120;

    LayerWindow(Parts& parts, AppModel& model);
    ~LayerWindow() override;

    // Creates the window (hidden), joins the tool windows (Parts::windows) and puts it at its
    // default place, then at the place kept in the settings.
    bool Create();

    // LayerListView
    void UpdateList(const Paper* paper) override;
    void ClearList() override;
    void ShowMemory(const Paper& paper) override;
    // The plain caption and an empty status line: no document is active.
    void ShowNoMemory();

    void SetDefaultPosition() override;
    void ModelChanged(ModelChange change) override;

    // The layer under a client point, or -1 (the point's x is not looked at).
    int32_t HitTestRow(int32_t x, int32_t y) const;
    // The height of the list above the status line.
    int32_t VisibleHeight() const;

    // The menu commands (also sent by id through the menu bar).
    void NewLayer(uint8_t mode);
    void DeleteCurrentLayer();
    void CombineVisibleLayers();
    void DuplicateCurrentLayer();
    void MergeCurrentDown();
    void FlipCurrentVertical();
    void MirrorCurrent();
    void NegativeCurrent();
    void RotateCurrent180();
    // One edit of the current layer of the active document, with the wait cursor; the
    // main window is activated again afterwards when asked.
    void EditCurrentLayer(EditResult (Canvas::*edit)(int32_t), bool activateMain);

    // The opening handlers of the three menus: they enable the items for the state now.
    void EnableLayerMenu();
    void EnableEditMenu();
    void EnableFilterMenu();

    // One step of the reorder drag's autoscroll (the 100 ms timer).
    void AutoScrollStep();

    // State for tests.
    bool SliderActive() const { return sliderActive_; }
    bool Dragging() const { return dragging_; }
    int32_t DragIndex() const { return dragIndex_; }
    const ui::DisplaySurface& ListSurface() const { return listSurface_; }

    ui::MenuBar menuBar;
    ui::StatusBar statusBar;
    ui::ScrollBar scrollBar;
    ui::Timer autoScrollTimer;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormPaint(HDC dc) override;
    void FormResize() override;
    void FormMouseDown(ui::MouseButton button, unsigned shift, int x, int y) override;
    void FormMouseMove(unsigned shift, int x, int y) override;
    void FormMouseUp(ui::MouseButton button, unsigned shift, int x, int y) override;
    bool FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
    // Keys go on to the program's shortcuts.
    void FormKeyDown(WORD& key, unsigned shift) override;
    bool PaintsItself() const override { return true; }

private:
    // Who may select and edit which layers of the paper shown.
    struct Ownership {
        bool shared = false;
        int32_t memberSlot = 0;
        int32_t layersPerMember = 1;
        bool Owns(int32_t layer) const { return !shared || layer / layersPerMember == memberSlot; }
    };

    // The active drawing window when it takes input from the list (not playing back).
    DrawingWindow* InputWindow() const;
    Ownership OwnershipOf(DrawingWindow& window) const;
    void BuildMenus();
    void SetTexts(Language language);
    void BuildIcons();
    // Draws the list for the paper into the list surface (the grey list without one).
    void RenderList(const Paper* paper);
    void DrawLayerRow(const Paper& paper, const Ownership& owner, ui::DisplaySurface& surface,
                      int32_t top, int32_t layer);
    void PaintList();
    void DisableScrollBar();
    void RangeScrollBar(int32_t listHeight, int32_t visible);
    // Sizes the list surface to the client area above the status line, never 0 x 0.
    void SizeListSurface();
    // Recomposes the paper, repaints its window, marks the preview stale and redraws the list.
    void RefreshDocument(DrawingWindow& window);
    void ActivateMainWindow();

    // Gestures.
    bool GestureActive() const { return sliderActive_ || dragging_; }
    // The gesture's paper is still the active one and takes input.
    bool GestureStillValid() const;
    // Ends the gesture without recording; the slider's opacity goes back when its paper
    // is still there.
    void CancelGesture();
    void BeginGesture(DrawingWindow& window);

    Parts& parts_;
    AppModel& model_;

    ui::DisplaySurface listSurface_;
    ui::DisplaySurface rowBase_;
    ui::DisplaySurface dragRowSurface_;
    ui::DisplaySurface eyeIcons_[2];   // 0 hidden, 1 visible
    ui::DisplaySurface modeIcons_[4];  // by layer mode

    bool sliderActive_ = false;
    bool dragging_ = false;
    int32_t dragX_ = 0;
    int32_t dragY_ = 0;
    int32_t dragIndex_ = 0;
    // The paper a gesture began on, its window, and the opacity the slider started from.
    DrawingWindow* gestureWindow_ = nullptr;
    HWND gestureHandle_ = nullptr;
    const Paper* gesturePaper_ = nullptr;
    uint8_t gestureOldOpacity_ = 255;
};

}  // namespace brisolan
