// DisplaySurface on Win32: a bottom-up 32-bit DIB section in a memory DC.
#include "ui/display_surface.h"

#include <windows.h>

namespace brisolan::ui {
namespace {

void ShowMissingContext() {
    MessageBoxW(nullptr, L"表示用画像ではありません(TrueCanvasError)", L"エラー",
                MB_OK | MB_ICONERROR);
}

DisplaySurface::MissingContextReport g_missingContextReport = nullptr;

// A new section of W x H pixels with its own memory DC, or nothing.
struct Section {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    void* bits = nullptr;

    bool Create(int32_t W, int32_t H) {
        BITMAPINFO bmi = {};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = W;
        bmi.bmiHeader.biHeight = H;  // positive: bottom-up
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        HDC screen = ::GetDC(nullptr);
        bitmap = CreateDIBSection(screen, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap != nullptr) dc = CreateCompatibleDC(screen);
        ::ReleaseDC(nullptr, screen);
        if (bitmap == nullptr || dc == nullptr || bits == nullptr) return false;
        previous = SelectObject(dc, bitmap);
        return previous != nullptr && previous != HGDI_ERROR;
    }

    void Destroy() {
        if (dc != nullptr) {
            if (previous != nullptr && previous != HGDI_ERROR) SelectObject(dc, previous);
            DeleteDC(dc);
        }
        if (bitmap != nullptr) DeleteObject(bitmap);
        *this = Section{};
    }
};

}  // namespace

DisplaySurface::DisplaySurface() : Surface(NoStorageTag{}) {
    SetSize(4, 4);
}

DisplaySurface::~DisplaySurface() {
    ReleaseSection();
}

void DisplaySurface::DestroySurface(DisplaySurface* surface) {
    delete surface;
}

bool DisplaySurface::SetSize(int32_t W, int32_t H) {
    // Normalised first, so that a minimised window (0 x 0) does not make a new
    // section on every repaint.
    if (W < 1) W = 2;
    if (H < 1) H = 2;
    if (W == width_ && H == height_ && dc_ != nullptr) return true;
    if (!IsSizeAllowed(W, H, 4)) return false;
    Section fresh;
    if (!fresh.Create(W, H) || !AdoptStorage(static_cast<uint8_t*>(fresh.bits), W, H, 4)) {
        fresh.Destroy();
        return false;
    }
    // The surface now uses the new memory; only then does the old section go.
    Section old{reinterpret_cast<HDC>(dc_), reinterpret_cast<HBITMAP>(section_),
                static_cast<HGDIOBJ>(previous_), nullptr};
    old.Destroy();
    dc_ = fresh.dc;
    section_ = fresh.bitmap;
    previous_ = fresh.previous;
    OrPixels(0xFF000000u);  // the section comes zeroed
    return true;
}

void DisplaySurface::ReleaseSection() {
    ReleaseStorage();  // the pixels belong to the section
    Section old{reinterpret_cast<HDC>(dc_), reinterpret_cast<HBITMAP>(section_),
                static_cast<HGDIOBJ>(previous_), nullptr};
    old.Destroy();
    dc_ = nullptr;
    section_ = nullptr;
    previous_ = nullptr;
}

HDC__* DisplaySurface::GetDC() {
    if (dc_ == nullptr) {
        (g_missingContextReport != nullptr ? g_missingContextReport : ShowMissingContext)();
        return nullptr;
    }
    return dc_;
}

DisplaySurface::MissingContextReport DisplaySurface::SetMissingContextReport(
    MissingContextReport report) {
    const MissingContextReport old = g_missingContextReport;
    g_missingContextReport = report;
    return old;
}

bool DisplaySurface::CopyFromDC(HDC__* sourceDc, int32_t W, int32_t H) {
    if (!SetSize(W, H) || dc_ == nullptr) return false;
    BitBlt(dc_, 0, 0, width_, height_, sourceDc, 0, 0, SRCCOPY);
    GdiFlush();  // the blit must be done before the memory is touched
    OrPixels(0xFF000000u);
    return true;
}

void DisplaySurface::DrawToPaintBox(HDC__* canvas, int32_t width, int32_t height, int32_t X,
                                    int32_t Y, bool stretch) {
    if (dc_ == nullptr || canvas == nullptr) return;
    if (!stretch) {
        BitBlt(canvas, X, Y, width_, height_, dc_, 0, 0, SRCCOPY);
    } else if (width == width_ && height == height_) {
        BitBlt(canvas, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
    } else {
        // The default stretch mode blends lines away when shrinking; take whole pixels.
        const int oldMode = SetStretchBltMode(canvas, COLORONCOLOR);
        StretchBlt(canvas, 0, 0, width, height, dc_, 0, 0, width_, height_, SRCCOPY);
        if (oldMode != 0) SetStretchBltMode(canvas, oldMode);
    }
}

void DisplaySurface::DrawToWindow(HWND__* wnd, int32_t X, int32_t Y, bool stretch) {
    if (dc_ == nullptr || wnd == nullptr) return;
    RECT client;
    if (!GetClientRect(wnd, &client)) return;
    HDC wdc = ::GetDC(wnd);
    if (wdc == nullptr) return;
    DrawToPaintBox(wdc, client.right - client.left, client.bottom - client.top, X, Y, stretch);
    ::ReleaseDC(wnd, wdc);
}

}  // namespace brisolan::ui
