// PreviewWindow: the navigator (class "TPreviewWindow"), an always-on-top tool window
// that shows the active drawing window's whole paper reduced into its client area, a
// red frame around the part the drawing window shows, and moves that view when the
// user drags over it.
//
// The pictures are the paper's (its preview image and preview-window buffer). The
// preview image is rebuilt from the composite only while the preview is stale (it was
// resized, or another document is shown); otherwise a redraw copies the small image
// and draws the frame. The drag is polled: a press starts it, each TrackDrag (the
// update tick, and the pointer moving over the captured picture) maps the pointer to
// the paper and scrolls the drawing window; the release, the loss of the capture or a
// left button found up ends it. GUI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "model/app_model.h"
#include "model/tool_windows.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace brisolan {

struct Parts;

class PreviewWindow : public ui::Form, public PreviewView, public ModelObserver {
public:
    // The class other programs and the tests look for; the name is fixed.
    static constexpr const wchar_t* kClassName = L"TPreviewWindow";

    PreviewWindow(Parts& parts, AppModel& model);
    ~PreviewWindow() override;

    // Creates the window (hidden), joins the tool windows and keeps its
    // place in "PreviewX", "PreviewY", "PreviewWidth", "PreviewHeight".
    bool Create();

    // PreviewView
    void Redraw() override;
    void Clear() override;
    void MarkStale() override { stale_ = true; }
    void TrackDrag() override;
    bool Dragging() const override { return dragging_; }
    bool ShowsWindow(const DrawingWindow& window) const override;
    void ShowWindow(DrawingWindow& window) override;
    void SizeFor(const Paper& paper) override;

    // Left 0, top 40.
    void SetDefaultPosition() override;
    bool Stale() const { return stale_; }
    // Nothing to show in: minimised, or no client area.
    bool ClientEmpty() const;

    void ModelChanged(ModelChange change) override;

    ui::PaintBox paintBox;  // the picture, sized and centred by Redraw

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void FormResize() override;
    void FormKeyDown(WORD& key, unsigned shift) override;
    void FormKeyUp(WORD& key, unsigned shift) override;
    void FormPaint(HDC dc) override;
    bool PaintsItself() const override { return true; }

private:
    void PictureDown(ui::MouseButton button);
    void PictureUp(ui::MouseButton button);
    void PaintPicture(HDC dc);
    void EndDrag() { dragging_ = false; }
    // The rebuild of a stale preview for the paper (also without a client area).
    void Rebuild(const Paper& paper);

    Parts& parts_;
    AppModel& model_;
    bool stale_ = true;
    uint64_t shownSerial_ = 0;  // the window ShowWindow made current; 0 none
    uint64_t drawnSerial_ = 0;  // the window whose picture the buffer holds; 0 none
    bool cleared_ = true;       // showing nothing (button face)
    bool dragging_ = false;
    POINT dragCursor_ = {};  // the pointer's screen position at the press or last step
};

}  // namespace brisolan
