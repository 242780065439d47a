// ToolsWindow: the tool palette, a small always-on-top tool window (class
// "TToolsWindow") whose client area is the 63 x 151 palette picture. It owns the
// program's one ToolMode; a press on a button chooses its tool (the zoom buttons zoom
// the active drawing window about its centre), a double click on the hand and rotate
// row sets 100 %. Its place is kept as "ToolX"/"ToolY" in the settings.
#pragma once

#include <functional>

#include "app_model.h"
#include "tool_mode.h"
#include "ui/form.h"

namespace brisolan {

class MainWindow;

class ToolsWindow : public ui::Form, public ModelObserver {
public:
    static constexpr const wchar_t* kClassName = L"TToolsWindow";

    ToolsWindow(MainWindow& main, AppModel& model);
    ~ToolsWindow() override;

    bool Create();
    ToolMode& Tools() { return tools_; }

    // Below the preview window, aligned with its left edge; without one, at the main
    // window's client corner.
    void SetDefaultPosition() override;
    void ModelChanged(ModelChange change) override;

    // Keys pressed while the palette has the focus go to the program's shortcuts.
    std::function<void(WORD& key, unsigned shift)> onShortcutKey;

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
    MainWindow& main_;
    AppModel& model_;
    ToolMode tools_;
    POINT lastPress_{};
};

// The running program's palette and its tool state; null while there is none.
extern ToolsWindow* toolsWindow;
ToolMode* CurrentToolMode();

}  // namespace brisolan
