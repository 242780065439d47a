// The Edit menu's commands: undo, copy of the composed picture to the clipboard, paste
// of a clipboard bitmap into the current layer, the paper colour, and the four filters
// and two quarter turns of the whole picture. The commands that change the picture go
// through the canvas, which records them and applies the record; paste alone is not
// recorded, so the canvas marks its recording as no longer reproducing the paper (the
// document's event export goes off).
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/numeric.h"
#include "commands/commands.h"
#include "commands/main_menu.h"
#include "document/canvas.h"
#include "document/layer_facts.h"
#include "drawing/drawing_window.h"
#include "drawing/parts.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "pixels/surface.h"
#include "ui/app.h"
#include "ui/system_services.h"
#include "view/view_layout.h"

namespace brisolan {
namespace {

// The clipboard may be held by another program for a moment.
bool OpenClipboardWithRetry(HWND owner) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (OpenClipboard(owner)) return true;
        Sleep(20);
    }
    return false;
}

// The active window when the Edit commands may change its picture: a local paper
// that is neither played back nor in a stroke.
DrawingWindow* EditableWindow(Parts& main) {
    DrawingWindow* window = main.documents.Active();
    if (!window || !window->PaperReady() || window->playing || window->GetCanvas()->InStroke() ||
        window->GetPaper()->Sharing().shared)
        return nullptr;
    return window;
}

void EditMenuOpening(Parts& main) {
    DrawingWindow* window = main.documents.Active();
    if (!window) return;
    ui::MenuBar& menu = main.menuBar;
    const Paper& paper = *window->GetPaper();
    const bool canUndo =
        paper.HasLayers() && paper.ReadLayers().CanUndo(paper.ReadLayers().CurrentIndex());
    bool pictureCommands = true;
    if (window->playing) {
        menu.SetEnabled(cmUndo, false);
        pictureCommands = false;
    } else {
        // Undo works on a shared canvas too (it records into the own member's stream).
        menu.SetEnabled(cmUndo, canUndo);
        pictureCommands = !paper.Sharing().shared;
    }
    EnableCommands(menu, cfLocalPicture, pictureCommands);
}

void Undo(Parts& main) {
    if (DrawingWindow* window = main.documents.Active()) window->Undo();
}

// The composite as a device-independent bitmap in movable memory (bottom-up, 32 bits
// per pixel), the clipboard form that every process can read and from which the system
// offers a device bitmap too; null when the memory cannot be had.
HGLOBAL DibOfComposite(const Surface& composite) {
    const int32_t w = composite.Width(), h = composite.Height();
    const size_t rowBytes = sizeof(uint32_t) * static_cast<size_t>(w);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + rowBytes * h);
    if (!memory) return nullptr;
    auto* header = static_cast<BITMAPINFOHEADER*>(GlobalLock(memory));
    if (!header) {
        GlobalFree(memory);
        return nullptr;
    }
    *header = {};
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = w;
    header->biHeight = h;
    header->biPlanes = 1;
    header->biBitCount = 32;
    header->biCompression = BI_RGB;
    header->biSizeImage = static_cast<DWORD>(rowBytes * h);
    auto* rows = reinterpret_cast<uint8_t*>(header + 1);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(rows + rowBytes * static_cast<size_t>(h - 1 - y), composite.PixelRow(y),
                    rowBytes);
    GlobalUnlock(memory);
    return memory;
}

void CopyView(Parts& main) {
    DrawingWindow* window = main.documents.Active();
    if (!window || !window->PaperReady()) return;
    const Paper& paper = *window->GetPaper();
    paper.ComposeAll();
    paper.UpdatePreviewAll();
    window->RefreshView();
    bool copied = false;
    {
        ui::WaitCursor wait;
        HGLOBAL dib = DibOfComposite(paper.Composite());
        if (dib && OpenClipboardWithRetry(main.frame.Handle())) {
            EmptyClipboard();
            // The clipboard owns the memory once it took it.
            copied = SetClipboardData(CF_DIB, dib) != nullptr;
            CloseClipboard();
        }
        if (dib && !copied) GlobalFree(dib);
    }
    if (!copied)
        ui::ShowMessageBox(main.frame.Handle(), main.model.Messages().msgClipboardFailed, L"エラー",
                           MB_OK | MB_ICONERROR);
    window->RefreshView();
}

// The part of the clipboard bitmap that lands on a W x H paper, opaque; false when the
// clipboard holds no readable bitmap.
bool ReadClipboardBitmap(HWND owner, int32_t paperW, int32_t paperH, Surface& out) {
    if (!OpenClipboardWithRetry(owner)) return false;
    bool ok = false;
    if (HBITMAP source = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP))) {
        BITMAP bm = {};
        if (GetObjectW(source, sizeof(bm), &bm) && bm.bmWidth > 0 && bm.bmHeight > 0) {
            const int32_t w = std::min<int32_t>(bm.bmWidth, paperW);
            const int32_t h = std::min<int32_t>(bm.bmHeight, paperH);
            HDC screen = GetDC(nullptr);
            HDC from = CreateCompatibleDC(screen);
            HDC to = CreateCompatibleDC(screen);
            BITMAPINFO info = {};
            info.bmiHeader.biSize = sizeof(info.bmiHeader);
            info.bmiHeader.biWidth = w;
            info.bmiHeader.biHeight = -h;
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            HBITMAP section = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
            if (from && to && section && out.SetSize(w, h) && out.Width() == w &&
                out.Height() == h) {
                HGDIOBJ oldFrom = SelectObject(from, source);
                HGDIOBJ oldTo = SelectObject(to, section);
                ok = BitBlt(to, 0, 0, w, h, from, 0, 0, SRCCOPY) != 0;
                GdiFlush();
                SelectObject(from, oldFrom);
                SelectObject(to, oldTo);
                if (ok) {
                    const auto* pixels = static_cast<const uint32_t*>(bits);
                    for (int32_t y = 0; y < h; ++y) {
                        uint32_t* row = out.PixelRow(y);
                        const uint32_t* src = pixels + static_cast<size_t>(y) * w;
                        for (int32_t x = 0; x < w; ++x) row[x] = src[x] | 0xFF000000u;
                    }
                }
            }
            if (section) DeleteObject(section);
            if (to) DeleteDC(to);
            if (from) DeleteDC(from);
            ReleaseDC(nullptr, screen);
        }
    }
    CloseClipboard();
    return ok;
}

void Paste(Parts& main) {
    DrawingWindow* window = EditableWindow(main);
    if (!window) return;
    if (!IsClipboardFormatAvailable(CF_BITMAP)) {
        ui::MessageBoxCall box;
        box.text = main.model.Messages().msgClipboardNotBitmap;
        box.title = L"警告";
        box.type = MB_OK | MB_ICONWARNING;
        box.okLabel = main.model.Messages().labelYes;
        ui::ShowMessageBox(main.frame.Handle(), box);
        return;
    }
    if (ui::ShowMessageBox(main.frame.Handle(), main.model.Messages().msgExportWillBeDisabled,
                           L"Brisolan", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    Canvas& canvas = *window->GetCanvas();
    const Paper& paper = canvas.GetPaper();
    {
        ui::WaitCursor wait;
        Surface bitmap;
        if (!ReadClipboardBitmap(main.frame.Handle(), paper.Width(), paper.Height(), bitmap))
            return;
        if (!canvas.PastePicture(bitmap).applied) return;
    }
    paper.ComposeAll();
    paper.UpdatePreviewAll();
    window->RefreshView();
    window->UpdateCaption();
}

void SetPaperColor(Parts& main) {
    DrawingWindow* window = EditableWindow(main);
    if (!window) return;
    const uint32_t color = main.model.CurrentBrush().color;
    if (!window->GetCanvas()->SetPaperColor(color).applied) return;
    RefreshPaper(*window, false);
    if (main.windows.color) main.windows.color->ShowColor(color);
}

// A filter or quarter turn: its record, then the record that empties every undo ring.
template <typename Edit>
void TransformPaper(Parts& main, bool refit, Edit edit) {
    DrawingWindow* window = EditableWindow(main);
    if (!window) return;
    Canvas& canvas = *window->GetCanvas();
    {
        ui::WaitCursor wait;
        if (!edit(canvas).applied) return;
        canvas.ClearAllUndo();
        const Paper& paper = canvas.GetPaper();
        paper.ComposeAll();
        paper.UpdatePreviewAll();
    }
    RefreshPaper(*window, refit, false);
}

}  // namespace

void BindEditCommands(Parts& parts, CommandSet& commands) {
    Parts* w = &parts;
    commands.Bind(cmEditMenu, [w] { EditMenuOpening(*w); });
    commands.Bind(cmUndo, [w] { Undo(*w); });
    commands.Bind(cmCopyView, [w] { CopyView(*w); });
    commands.Bind(cmPaste, [w] { Paste(*w); });
    commands.Bind(cmSetPaperColor, [w] { SetPaperColor(*w); });
    commands.Bind(cmFlipVertical, [w] {
        TransformPaper(*w, false, [](Canvas& c) { return c.FlipPaperVertical(); });
    });
    commands.Bind(cmFlipHorizontal,
                  [w] { TransformPaper(*w, false, [](Canvas& c) { return c.MirrorPaper(); }); });
    commands.Bind(cmInvertColors,
                  [w] { TransformPaper(*w, false, [](Canvas& c) { return c.NegativePaper(); }); });
    commands.Bind(cmRotate180,
                  [w] { TransformPaper(*w, true, [](Canvas& c) { return c.RotatePaper180(); }); });
    commands.Bind(cmRotateRight, [w] {
        TransformPaper(*w, true, [](Canvas& c) { return c.RotatePaperRight(); });
    });
    commands.Bind(cmRotateLeft,
                  [w] { TransformPaper(*w, true, [](Canvas& c) { return c.RotatePaperLeft(); }); });
}

}  // namespace brisolan
