// The Window menu's commands: the layout of the drawing windows and the tool windows'
// visibility and places.
#include <utility>
#include <vector>

#include "commands/commands.h"
#include "drawing/parts.h"
#include "model/tool_windows.h"

namespace brisolan {
namespace {

const std::pair<UINT, ToolRole> kToolItems[] = {
    {cmToggleToolsWindow, ToolRole::Tools}, {cmToggleColorWindow, ToolRole::Color},
    {cmToggleBrushWindow, ToolRole::Brush}, {cmTogglePreviewWindow, ToolRole::Preview},
    {cmToggleLayerWindow, ToolRole::Layer},
};

// The tool items are ticked while their window is visible; one whose window does not
// exist is disabled.
void WindowMenuOpening(Parts& parts) {
    for (auto [id, role] : kToolItems) {
        ui::Form* f = parts.windows.Window(role);
        parts.menuBar.SetEnabled(id, f != nullptr);
        parts.menuBar.SetChecked(id, f && f->Visible());
    }
}

void ToggleToolWindow(ToolWindows& windows, ToolRole role) {
    if (ui::Form* f = windows.Window(role)) {
        if (f->Visible())
            f->Hide();
        else
            f->Show();
    }
}

// The tools window is left as it is.
void ShowAllTools(ToolWindows& windows) {
    for (ToolRole role : {ToolRole::Color, ToolRole::Brush, ToolRole::Preview, ToolRole::Layer})
        if (ui::Form* f = windows.Window(role)) f->Show();
}

void PlaceToolsAtDefault(ToolWindows& windows) {
    for (ToolRole role :
         {ToolRole::Brush, ToolRole::Color, ToolRole::Layer, ToolRole::Preview, ToolRole::Tools})
        if (ui::Form* f = windows.Window(role)) f->SetDefaultPosition();
}

// From the last drawing window in the MDI order to the first.
void MinimizeDrawingWindows(Parts& parts) {
    std::vector<ui::Form*> children = parts.frame.MdiChildren();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        (*it)->SetWindowState(ui::WindowState::Minimized);
}

}  // namespace

void BindWindowCommands(Parts& parts, CommandSet& commands) {
    Parts* p = &parts;
    commands.Bind(cmWindowMenu, [p] { WindowMenuOpening(*p); });
    commands.Bind(cmCascadeWindows,
                  [p] { SendMessageW(p->frame.MdiClient(), WM_MDICASCADE, 0, 0); });
    commands.Bind(cmTileWindows,
                  [p] { SendMessageW(p->frame.MdiClient(), WM_MDITILE, MDITILE_HORIZONTAL, 0); });
    commands.Bind(cmArrangeIcons,
                  [p] { SendMessageW(p->frame.MdiClient(), WM_MDIICONARRANGE, 0, 0); });
    commands.Bind(cmMinimizeWindows, [p] { MinimizeDrawingWindows(*p); });
    commands.Bind(cmShowAllTools, [p] { ShowAllTools(p->windows); });
    commands.Bind(cmDefaultToolPlaces, [p] { PlaceToolsAtDefault(p->windows); });
    for (auto [id, role] : kToolItems)
        commands.Bind(id, [p, role] { ToggleToolWindow(p->windows, role); });
}

}  // namespace brisolan
