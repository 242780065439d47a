// ColorWindow: the floating colour palette. A hue bar, a square that blends white,
// the hue and black, sixteen stock colours the user can overwrite and a swatch of the
// current colour on the paper colour. It sets the colour of the program's current
// brush and, the other way round, places its markers on the closest match of a colour
// picked elsewhere or of a playing file's brush, following the model (core/
// color_square.h does the arithmetic).
#pragma once

#include <cstdint>

#include "model/app_model.h"
#include "model/tool_windows.h"
#include "ui/controls.h"
#include "ui/display_surface.h"
#include "ui/form.h"
#include "ui/tool_tip.h"

namespace brisolan {

class Documents;

class ColorWindow : public ui::Form, public ModelObserver, public ColorView {
public:
    // documents: whose active window's zoom and paper the window follows; windows:
    // joined while the window exists.
    ColorWindow(AppModel& model, Documents& documents, ToolWindows& windows);
    ~ColorWindow() override;

    bool Create();
    void ModelChanged(ModelChange change) override;

    // ColorView
    uint32_t PaintPicker(bool fromPicker, uint32_t color) override;
    void FindColor(uint32_t color) override;

    // At the right edge of the full-screen area, just above the brush window.
    void SetDefaultPosition() override;

    // Pointer input, in each paint box's coordinates.
    void SquareMouseDown(int x, int y);
    void SquareMouseMove(int x, int y);
    void HueMouseDown(int y);
    void HueMouseMove(int y);
    void StockMouseDown(ui::MouseButton button, int x, int y);
    void EndDrags();

    // The default of a stock slot (1..16) when the registry holds none: a grey ramp.
    static uint32_t DefaultStockColor(int slot) { return slot * 0x050505u + 0x808080u; }

    int hueRow = 0;
    int squareX = 0;
    int squareY = 127;
    uint32_t stockColors[16] = {};
    bool squareDrag = false;
    bool hueDrag = false;

    ui::PaintBox stockBox;   // the sixteen stock colours
    ui::PaintBox swatchBox;  // the current colour
    ui::PaintBox squareBox;  // the blend square
    ui::PaintBox hueBox;     // the hue bar
    ui::ToolTip toolTip;     // the hints of the stock colours and the swatch
    ui::DisplaySurface stockSurface, swatchSurface, squareSurface, hueSurface;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormPaint(HDC dc) override;
    bool PaintsItself() const override { return true; }
    void FormKeyDown(WORD& key, unsigned shift) override;

private:
    void SetTexts();
    void CopyToBox(ui::DisplaySurface& surface, ui::PaintBox& box);
    void PickFromSquare();

    // The current brush's colour as the window last set or followed it.
    void FollowColor(uint32_t color);

    AppModel& model_;
    Documents& documents_;
    ToolWindows& windows_;
    uint32_t followedColor_ = 0;
    Surface huePicture_;
    Surface hueMarker_;
    Surface squareMarker_;
};

}  // namespace brisolan
