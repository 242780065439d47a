// ToolsWindow: the tool palette, a small always-on-top tool window (class
// "TToolsWindow") whose client area is the 63 x 151 palette picture. It shows the
// program's one ToolMode (Parts::tools); a press on a button chooses its tool (the zoom buttons
// zoom the active drawing window about its centre), a double click on the hand and rotate row sets
// 100 %. Its place is kept as "ToolX"/"ToolY" in the settings.
#pragma once

#include "drawing/tool_mode.h"
#include "model/tool_windows.h"
#include "ui/form.h"

namespace brisolan {

struct Parts;

class ToolsWindow : public ui::Form, public ToolModeKeys {
public:
    static constexpr const wchar_t* kClassName = L"TToolsWindow";

    explicit ToolsWindow(Parts& parts);
    ~ToolsWindow() override;

    bool Create();
    ToolMode& Tools() { return tools_; }

    // Below the preview window, aligned with its left edge; without one, at the main
    // window's client corner.
    void SetDefaultPosition() override;

    // The keys' side of the palette: the tool choice, the palette picture and the
    // temporary modes.
    void SetTool(ToolKind tool) override;
    void SetFillMode(bool fill) override;
    void PaintPalette() override;
    void UpdateKeyModes(DrawingWindow& window) override;
    void ApplyCursor(DrawingWindow& window) override;
    void EndScroll() override;
    bool EndMove(const Paper& paper, int32_t& dx, int32_t& dy) override;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormPaint(HDC dc) override;
    void FormMouseDown(ui::MouseButton button, unsigned shift, int x, int y) override;
    void FormDblClick() override;
    void FormKeyDown(WORD& key, unsigned shift) override;
    bool PaintsItself() const override { return true; }
    bool FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

private:
    Parts& parts_;
    ToolMode& tools_;
    POINT lastPress_{};
};

}  // namespace brisolan
