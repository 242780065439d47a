// The Window menu's commands: the layout of the drawing windows and the tool windows'
// visibility and places.
#include <utility>
#include <vector>

#include "commands.h"
#include "main_window.h"
#include "tool_windows.h"

namespace brisolan {
namespace {

const std::pair<UINT, ToolRole> kToolItems[] = {
    {cmToggleToolsWindow, ToolRole::Tools}, {cmToggleColorWindow, ToolRole::Color},
    {cmToggleBrushWindow, ToolRole::Brush}, {cmTogglePreviewWindow, ToolRole::Preview},
    {cmToggleLayerWindow, ToolRole::Layer},
};

// The tool items are ticked while their window is visible; one whose window does not
// exist is disabled.
void WindowMenuOpening(MainWindow& window) {
    for (auto [id, role] : kToolItems) {
        ui::Form* f = toolWindows.Window(role);
        window.menuBar.SetEnabled(id, f != nullptr);
        window.menuBar.SetChecked(id, f && f->Visible());
    }
}

void ToggleToolWindow(ToolRole role) {
    if (ui::Form* f = toolWindows.Window(role)) {
        if (f->Visible())
            f->Hide();
        else
            f->Show();
    }
}

// The tools window is left as it is.
void ShowAllTools() {
    for (ToolRole role :
         {ToolRole::Color, ToolRole::Brush, ToolRole::Preview, ToolRole::Layer})
        if (ui::Form* f = toolWindows.Window(role)) f->Show();
}

void PlaceToolsAtDefault() {
    for (ToolRole role : {ToolRole::Brush, ToolRole::Color, ToolRole::Layer,
                          ToolRole::Preview, ToolRole::Tools})
        if (ui::Form* f = toolWindows.Window(role)) f->SetDefaultPosition();
}

// From the last drawing window in the MDI order to the first.
void MinimizeDrawingWindows(MainWindow& window) {
    std::vector<ui::Form*> children = window.MdiChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->SetWindowState(ui::WindowState::Minimized);
}

}  // namespace

void BindWindowCommands(MainWindow& window, CommandSet& commands) {
    MainWindow* w = &window;
    commands.Bind(cmWindowMenu, [w] { WindowMenuOpening(*w); });
    commands.Bind(cmCascadeWindows, [w] { SendMessageW(w->MdiClient(), WM_MDICASCADE, 0, 0); });
    commands.Bind(cmTileWindows,
                  [w] { SendMessageW(w->MdiClient(), WM_MDITILE, MDITILE_HORIZONTAL, 0); });
    commands.Bind(cmArrangeIcons, [w] { SendMessageW(w->MdiClient(), WM_MDIICONARRANGE, 0, 0); });
    commands.Bind(cmMinimizeWindows, [w] { MinimizeDrawingWindows(*w); });
    commands.Bind(cmShowAllTools, [] { ShowAllTools(); });
    commands.Bind(cmDefaultToolPlaces, [] { PlaceToolsAtDefault(); });
    for (auto [id, role] : kToolItems) commands.Bind(id, [w, role] { ToggleToolWindow(role); });
}

}  // namespace brisolan
