// The Window menu's commands: the layout of the drawing windows and the tool windows'
// visibility and places.
#include <utility>
#include <vector>

#include "commands.h"
#include "main_window.h"

namespace brisolan {
namespace {

using ToolRole = MainWindow::ToolRole;

const std::pair<UINT, ToolRole> kToolItems[] = {
    {cmToggleToolsWindow, MainWindow::trTools}, {cmToggleColorWindow, MainWindow::trColor},
    {cmToggleBrushWindow, MainWindow::trBrush}, {cmTogglePreviewWindow, MainWindow::trPreview},
    {cmToggleLayerWindow, MainWindow::trLayer},
};

// The tool items are ticked while their window is visible; one whose window does not
// exist is disabled.
void WindowMenuOpening(MainWindow& window) {
    for (auto [id, role] : kToolItems) {
        ui::Form* f = window.ToolWindow(role);
        window.menuBar.SetEnabled(id, f != nullptr);
        window.menuBar.SetChecked(id, f && f->Visible());
    }
}

void ToggleToolWindow(MainWindow& window, ToolRole role) {
    if (ui::Form* f = window.ToolWindow(role)) {
        if (f->Visible())
            f->Hide();
        else
            f->Show();
    }
}

// The tools window is left as it is.
void ShowAllTools(MainWindow& window) {
    for (ToolRole role :
         {MainWindow::trColor, MainWindow::trBrush, MainWindow::trPreview, MainWindow::trLayer})
        if (ui::Form* f = window.ToolWindow(role)) f->Show();
}

void PlaceToolsAtDefault(MainWindow& window) {
    for (ToolRole role : {MainWindow::trBrush, MainWindow::trColor, MainWindow::trLayer,
                          MainWindow::trPreview, MainWindow::trTools})
        if (ui::Form* f = window.ToolWindow(role)) f->SetDefaultPosition();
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
    commands.Bind(cmShowAllTools, [w] { ShowAllTools(*w); });
    commands.Bind(cmDefaultToolPlaces, [w] { PlaceToolsAtDefault(*w); });
    for (auto [id, role] : kToolItems) commands.Bind(id, [w, role] { ToggleToolWindow(*w, role); });
}

}  // namespace brisolan
