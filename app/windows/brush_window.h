// BrushWindow: the floating brush panel. It edits the program's current brush
// directly: four kind tabs, five presets per tab with a save button, three pressure
// toggles, five value bars with arrows, the pressure curve and a preview of the brush
// size. The picture is the brush panel's (core/brush_panel.h), rebuilt for every
// change and copied to the one paint box; the caption names the brush or shows the
// value being changed. Presets reach the registry only through the save button.
//
// It follows the model: a change of the brush made elsewhere is shown with the
// brush's name (a new kind selects the kind's tab, whose chosen preset loads, as a
// press on the tab would), and a playing file's brush is shown while it plays.
#pragma once

#include <memory>
#include <string>

#include "model/app_model.h"
#include "model/tool_windows.h"
#include "panels/brush_panel.h"
#include "ui/controls.h"
#include "ui/display_surface.h"
#include "ui/form.h"
#include "ui/tool_tip.h"

namespace brisolan {

class Documents;

class BrushWindow : public ui::Form, public ModelObserver, public BrushView {
public:
    // documents: whose active window's zoom and paper the window follows; windows:
    // joined while the window exists.
    BrushWindow(AppModel& model, Documents& documents, ToolWindows& windows);
    ~BrushWindow() override;

    bool Create();
    void ModelChanged(ModelChange change) override;

    // BrushView
    void ShowBrush(const Brush& brush, bool withCaption = true) override;
    void SelectBrushTab(int tab) override;
    int GetPresetIndex() override;
    int PreviousPreset() override;
    int NextPreset() override;

    // The bottom-right corner of the full-screen area.
    void SetDefaultPosition() override;
    // Caption = prefix + the name of the brush's kind; other kinds leave it.
    void ShowBrushName(const Brush& brush);

    // Pointer input on the panel, in panel coordinates (the paint box's handlers).
    void PanelMouseDown(int x, int y);
    void PanelMouseMove(int x, int y);
    void PanelMouseUp();
    void PanelDoubleClick();

    int PresetIndexOfTab(int tab) const { return presetIndex_[tab & 3]; }
    bool BlurFormer() const { return blurFormer_; }
    bool Dragging() const;
    const ui::DisplaySurface& Panel() const { return panelBuffer_; }

    ui::PaintBox paintBox;
    ui::Timer incTimer;    // auto-repeat of a held arrow
    ui::Timer alphaTimer;  // the cross-fade after a tab change
    ui::ToolTip toolTip;   // shows the panel's hint beside the pointer

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormPaint(HDC dc) override;
    bool PaintsItself() const override { return true; }
    void FormKeyDown(WORD& key, unsigned shift) override;

private:
    enum DragKind { dragNone = -1, dragGamma = pbCount };
    void ShowValueCaption(PanelBarId bar, bool integerPart);
    void ShowGammaCaption();
    void SetCaptionText(const std::wstring& text);
    void RepeatTick();
    void FadeTick();
    void StopDrags();
    // The window's own change of the brush, told to the model (not followed again).
    void BrushEdited();
    bool PlaybackRunning() const;
    float ViewScale() const;

    AppModel& model_;
    Documents& documents_;
    ToolWindows& windows_;
    BrushPanel panel_;
    ui::DisplaySurface panelBuffer_;
    std::wstring captionPrefix_;
    int presetIndex_[4] = {};
    bool blurFormer_ = false;
    int lastMouseX_ = 0;
    int lastMouseY_ = 0;
    bool fading_ = false;
    uint32_t fadeStart_ = 0;
    int repeatBar_ = -1;  // the bar whose arrow is held
    float repeatDirection_ = 0;
    uint32_t repeatStart_ = 0;
    bool saveFlash_ = false;
    bool drag_[pbCount + 1] = {};   // the bars by PanelBarId, then the curve
    bool editing_ = false;          // the window is telling the model of its own change
    int32_t followedKind_ = bkPen;  // the brush kind whose tab the window last showed
};

}  // namespace brisolan
