// The zoom items of the View menu: one step in or out about the paper point at the
// centre of the active window.
#include "commands/commands.h"
#include "drawing/drawing_window.h"
#include "drawing/parts.h"

namespace brisolan {

namespace {

void Zoom(Parts& main, bool zoomIn) {
    DrawingWindow* window = main.documents.Active();
    if (!window || !window->PaperReady()) return;
    const POINT c = ViewCenter(*window);
    if (zoomIn)
        window->ZoomInAt(false, c.x, c.y);
    else
        window->ZoomOutAt(false, c.x, c.y);
}

}  // namespace

void BindViewCommands(Parts& parts, CommandSet& commands) {
    Parts* w = &parts;
    commands.Bind(cmZoomIn, [w] { Zoom(*w, true); });
    commands.Bind(cmZoomOut, [w] { Zoom(*w, false); });
}

}  // namespace brisolan
