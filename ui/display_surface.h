// DisplaySurface: the 32-bit surface whose pixels live in a device-independent bitmap section
// selected into a memory device context, so the buffer the kernels write is copied to a
// window in one blit (the tool windows' pictures, the clipboard). The paper's own
// surfaces are plain memory; windows show them through WindowPaintTarget.
//
// The section is bottom-up (positive height), 32 bits per pixel, uncompressed: its
// memory order is exactly Plane's bottom-up layout and Surface's B, G, R, A bytes. The
// pixel memory belongs to the section; the surface only borrows it.
//
// SetSize builds the new section and context first and swaps them in only when both
// exist: when the platform cannot create them the surface keeps its old size and pixels
// and SetSize returns false. A surface that never got a section (its very first one
// failed) is 0 x 0 with no pixels, which every kernel treats as empty; GetDC then
// reports the missing context. GUI thread only.
#pragma once

#include <cstdint>

#include "pixels/surface.h"

struct HDC__;
struct HBITMAP__;
struct HWND__;

namespace brisolan::ui {

class DisplaySurface : public Surface {
public:
    DisplaySurface();  // 4 x 4, every pixel 0xFF000000
    ~DisplaySurface() override;

    // The same W and H as now (after a side below 1 became 2): nothing happens, the
    // pixels stay. Otherwise a new section of that size, every pixel 0xFF000000.
    bool SetSize(int32_t W, int32_t H) override;

    // Frees the surface (short-lived surfaces of the colour window and the openers).
    static void DestroySurface(DisplaySurface* surface);

    // The memory device context. Without one the missing-context report runs (by
    // default a message box "表示用画像ではありません(TrueCanvasError)") and the result is
    // null; blits to a null context draw nothing.
    HDC__* GetDC();
    bool HasDC() const { return dc_ != nullptr; }

    // Sizes the surface to W x H and copies the W x H area at (0, 0) of SourceDC in,
    // then makes every pixel opaque. False when the surface could not be sized.
    bool CopyFromDC(HDC__* sourceDc, int32_t W, int32_t H);

    // Copies the surface into the window's client area: with stretch false unscaled at
    // (X, Y); with stretch true a surface of exactly the client size at (0, 0), any other
    // size stretched over the whole client area (nearest pixel, COLORONCOLOR).
    void DrawToWindow(HWND__* wnd, int32_t X, int32_t Y, bool stretch);
    // The same onto a paint box's canvas (canvas) of width x height pixels.
    void DrawToPaintBox(HDC__* canvas, int32_t width, int32_t height, int32_t X, int32_t Y,
                        bool stretch);

    // Replaces the missing-context report (null restores the message box); for tests and
    // for a program that routes its message boxes elsewhere. Returns the previous one.
    using MissingContextReport = void (*)();
    static MissingContextReport SetMissingContextReport(MissingContextReport report);

private:
    void ReleaseSection();

    HDC__* dc_ = nullptr;
    HBITMAP__* section_ = nullptr;
    void* previous_ = nullptr;  // the bitmap selected into dc_ before the section
};

}  // namespace brisolan::ui
