/*
 * Wraps the program's one ToolMode in a tool window without a system menu. Painting, presses and
 * the keys' interface all forward to that shared ToolMode, while this window adds the buttons'
 * effect on the active drawing window, the 100 % double click, and the return to the top after the
 * application is activated. FormCreate joins the tool-window table under the Tools role, and
 * FormDestroy and the destructor leave it. Each clears the table's pointer only while it still
 * names this window.
 */
#include "windows/tools_window.h"

#include "document/paper.h"
#include "drawing/documents.h"
#include "drawing/drawing_window.h"
#include "drawing/parts.h"
#include "model/tool_windows.h"
#include "view/view.h"

namespace brisolan {

namespace {
// Posted to itself at each activation of the application: back above the other windows.
constexpr UINT kRaise = WM_APP + 0x217;
}  // namespace

ToolsWindow::ToolsWindow(Parts& parts) : parts_(parts), tools_(parts.tools) {}

ToolsWindow::~ToolsWindow() {
    parts_.windows.Leave(ToolRole::Tools, this);
    if (parts_.windows.tools == this) parts_.windows.tools = nullptr;
}

bool ToolsWindow::Create() {
    ui::FormOptions o;
    o.className = kClassName;
    o.style = ui::FormStyle::ToolWindow;
    o.sizeable = false;
    o.clientWidth = kPaletteWidth;
    o.clientHeight = kPaletteHeight;
    o.imeOff = true;
    o.background = -1;
    o.placeX = L"ToolX";
    o.placeY = L"ToolY";
    if (!ui::Form::Create(o)) return false;
    // No border icons: the system menu goes, and the frame is sized to the picture again.
    HWND h = Handle();
    // The system menu is removed only after the base Create has built the frame with it. The
    // window rectangle is then recomputed from the palette size with the new style, and
    // SWP_FRAMECHANGED makes the system apply the changed frame.
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(h, GWL_STYLE)) & ~WS_SYSMENU;
    SetWindowLongPtrW(h, GWL_STYLE, style);
    RECT r{0, 0, kPaletteWidth, kPaletteHeight};
    AdjustWindowRectEx(&r, style, FALSE, static_cast<DWORD>(GetWindowLongPtrW(h, GWL_EXSTYLE)));
    SetWindowPos(h, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return true;
}

void ToolsWindow::FormCreate() {
    parts_.windows.Join(ToolRole::Tools, this);
    parts_.windows.tools = this;
}

void ToolsWindow::FormDestroy() {
    parts_.windows.Leave(ToolRole::Tools, this);
    if (parts_.windows.tools == this) parts_.windows.tools = nullptr;
}

void ToolsWindow::SetDefaultPosition() {
    int left = 0, top = 0;
    if (ui::Form* preview = parts_.windows.Window(ToolRole::Preview);
        preview && preview->Handle()) {
        RECT r = preview->Bounds();
        left = r.left;
        top = r.bottom;
    } else if (parts_.frame.MdiClient()) {
        POINT p{0, 0};
        ClientToScreen(parts_.frame.MdiClient(), &p);
        left = p.x;
        top = p.y;
    }
    SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ToolsWindow::FormPaint(HDC) {
    tools_.PaintPalette(Handle());
}

void ToolsWindow::FormMouseDown(ui::MouseButton, unsigned, int x, int y) {
    // The double click carries no position, so FormDblClick reads this press instead.
    lastPress_ = POINT{x, y};
    tools_.ClearPoints();
    if (DrawingWindow* w = parts_.documents.Active(); w && w->PaperReady()) {
        w->RefreshView();
        const ViewTransform& view = w->GetPaper()->View();
        int32_t cx = 0, cy = 0;
        // The centre is measured once, before any rotation reset, and both zoom buttons zoom about
        // that client point.
        view.GetViewCenter(w->ClientWidth(), w->ClientHeight(), cx, cy);
        if (ToolMode::IsOnLineButton(x, y)) {
            w->ResetRotation();
            w->RefreshView();
        }
        if (ToolMode::IsOnZoomInButton(x, y)) w->ZoomInAt(false, cx, cy);
        if (ToolMode::IsOnZoomOutButton(x, y)) w->ZoomOutAt(false, cx, cy);
    }
    // The tool is chosen from the same press after the view work, and the palette is repainted to
    // show the choice.
    tools_.SelectToolAt(x, y);
    tools_.PaintPalette(Handle());
}

void ToolsWindow::FormDblClick() {
    const POINT p = lastPress_;
    // Only a double click inside x 1..62 and y 101..124, both inclusive, resets the zoom; for
    // example, (30, 110) does and (30, 125) does not.
    if (p.y < 101 || p.y > 124 || p.x < 1 || p.x > 62) return;
    DrawingWindow* w = parts_.documents.Active();
    if (!w || !w->PaperReady()) return;
    int32_t cx = 0, cy = 0;
    w->GetPaper()->View().GetViewCenter(w->ClientWidth(), w->ClientHeight(), cx, cy);
    w->ZoomResetAt(false, cx, cy);
}

bool ToolsWindow::FormMessage(UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
    if (msg == WM_ACTIVATEAPP && wp) {
        // The activation may raise the main window over the palette where no window
        // manager keeps the stay-on-top order: it comes back once that is done.
        PostMessageW(Handle(), kRaise, 0, 0);
        // Returning false leaves the activation to the default handling; the raise runs later,
        // from the posted message.
        return false;
    }
    if (msg == kRaise) {
        // Only a visible palette is put back on top; a hidden one is left alone.
        if (IsWindowVisible(Handle()))
            SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        result = 0;
        return true;
    }
    return false;
}

void ToolsWindow::FormKeyDown(WORD& key, unsigned shift) {
    if (parts_.windows.shortcuts) parts_.windows.shortcuts->ShortcutKey(key, shift);
}

// ---- The keys' side -------------------------------------------------------------------

void ToolsWindow::SetTool(ToolKind tool) {
    tools_.SetTool(tool);  // also when it was the tool
}

void ToolsWindow::SetFillMode(bool fill) {
    tools_.SetFillMode(fill);
}

void ToolsWindow::PaintPalette() {
    if (Handle()) tools_.PaintPalette(Handle());
}

void ToolsWindow::UpdateKeyModes(DrawingWindow&) {
    tools_.UpdateKeyModes();
}

void ToolsWindow::ApplyCursor(DrawingWindow& window) {
    tools_.ApplyCursor(window);
}

void ToolsWindow::EndScroll() {
    tools_.EndScroll();
}

bool ToolsWindow::EndMove(const Paper& paper, int32_t& dx, int32_t& dy) {
    return tools_.EndMove(paper.View().angle, paper.View().GetScale(), dx, dy);
}

}  // namespace brisolan
