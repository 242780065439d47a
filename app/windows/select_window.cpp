/*
 * Keeps a hidden tool window whose picture lists the active paper's selection slots, and lets a
 * release on a row make that slot current. The window registers itself in the shared window table
 * for its whole lifetime. FormCreate builds the off-screen slot surface, the paint box and the
 * timer. Both the paint box's paint and each timer tick call DrawSlots, which redraws the surface
 * from the active paper and copies it to the paint box. Nothing is drawn until a drawing window
 * with a ready paper is active.
 */
#include "windows/select_window.h"

#include "document/paper.h"
#include "drawing/documents.h"
#include "drawing/drawing_window.h"
#include "drawing/parts.h"
#include "layers/selection.h"
#include "model/tool_windows.h"
#include "panels/slot_list.h"
#include "pixels/surface.h"
#include "ui/window_paint_target.h"

namespace brisolan {

namespace {
constexpr int kListLeft = 0;
constexpr int kListTop = 40;
constexpr int kListWidth = 81;
constexpr int kListHeight = 161;
constexpr UINT kTimerInterval = 250;
}  // namespace

SelectWindow::SelectWindow(Parts& parts) : parts_(parts) {
    parts_.windows.select = this;
}

SelectWindow::~SelectWindow() {
    // The timer is stopped first so that no tick reaches DrawSlots while the window goes away; the
    // table entry is cleared only while it still names this window.
    timer.SetEnabled(false);
    if (parts_.windows.select == this) parts_.windows.select = nullptr;
}

bool SelectWindow::Create() {
    ui::FormOptions o;
    o.className = kClassName;
    o.caption = L"選択範囲Win";  // never translated
    o.style = ui::FormStyle::ToolWindow;
    // The client area is the list's box plus the 40-pixel band above it, 81 x 201 in all.
    o.clientWidth = kListLeft + kListWidth;
    o.clientHeight = kListTop + kListHeight;
    o.imeOff = true;
    o.placeX = L"SelectX";  // the settings' names are fixed
    o.placeY = L"SelectY";
    return ui::Form::Create(o);
}

void SelectWindow::FormCreate() {
    slotList_ = std::make_unique<Surface>();
    slotList_->SetSize(kSlotListWidth, kSlotListHeight);
    paintBox.Create(Handle(), kListLeft, kListTop, kListWidth, kListHeight);
    paintBox.onPaint = [this](HDC) { DrawSlots(); };
    paintBox.onMouseUp = [this](ui::MouseButton, unsigned, int, int y) { ListUp(y); };
    timer.SetInterval(kTimerInterval);
    timer.onTimer = [this] { DrawSlots(); };
    timer.SetEnabled(true);
}

void SelectWindow::FormDestroy() {
    timer.SetEnabled(false);
    slotList_.reset();
}

void SelectWindow::SetDefaultPosition() {
    if (!Handle()) return;
    const RECT own = Bounds();
    const int width = own.right - own.left;
    // Without a tools window the left stays at minus the window's own width, so its right edge
    // meets x = 0; for example, a width of 89 gives a left of -89. Under the preview window only
    // the top changes.
    int left = -width, top = 0;
    if (ui::Form* tools = parts_.windows.Window(ToolRole::Tools); tools && tools->Handle()) {
        const RECT t = tools->Bounds();
        left = t.left - width;
        top = t.top;
    } else if (ui::Form* preview = parts_.windows.Window(ToolRole::Preview);
               preview && preview->Handle()) {
        top = preview->Bounds().bottom;
    }
    SetWindowPos(Handle(), nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SelectWindow::DrawSlots() {
    DrawingWindow* window = parts_.documents.Active();
    if (!slotList_ || !window || !window->PaperReady()) return;
    const SelectionSlots* slots = window->GetPaper()->Selections();
    if (!slots) return;
    DrawSlotList(*slots, *slotList_);
    // The paint handler's DC goes unused: each draw opens its own target on the paint box, so a
    // timer tick can draw outside WM_PAINT.
    ui::WindowPaintTarget target(paintBox.Handle());
    target.Blit(*slotList_, 0, 0, slotList_->Width(), slotList_->Height(), 0, 0);
}

void SelectWindow::ListUp(int y) {
    DrawingWindow* window = parts_.documents.Active();
    if (!window || !window->PaperReady()) return;
    // The capture brings releases from anywhere: only one over the list chooses.
    if (y >= paintBox.ClientHeight()) return;
    const int32_t slot = SlotAtRow(y);
    const SelectionSlots* slots = window->GetPaper()->Selections();
    // A negative slot from SlotAtRow, or a row past the paper's highest slot, chooses nothing and
    // leaves the view untouched.
    if (slot < 0 || !slots || slot > slots->HighestSlot()) return;
    window->GetCanvas()->SelectSelectionSlot(slot);
    window->RefreshView();
}

void SelectWindow::FormKeyDown(WORD& key, unsigned shift) {
    if (parts_.windows.shortcuts) parts_.windows.shortcuts->ShortcutKey(key, shift);
}

}  // namespace brisolan
