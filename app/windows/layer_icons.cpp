/*
 * Draws the layer window's icons into display surfaces by painting a framed background, then
 * discs, lines, filled rectangles and a small GDI text label over it. FrameIcon sizes the surface
 * to kLayerIconWidth by kLayerIconHeight and clears it, and both public functions start with it,
 * so a surface can be redrawn in place. DrawLabel is the one step that goes through GDI, and it
 * restores full alpha afterwards. The mode icon takes its disc colour and label from a four-entry
 * table indexed by the mode.
 */
#include "windows/layer_icons.h"

#include <windows.h>

namespace brisolan {

namespace {

// kFace is the background of the visible eye and of every mode icon; kFrame is the one-pixel
// border.
constexpr uint32_t kFace = 0xFFD8D8D8;
constexpr uint32_t kFrame = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// Fills the whole surface, then draws four one-pixel edges; for the 25 by 50 icon the right edge
// is column 24 and the bottom edge is row 49.
void FrameIcon(ui::DisplaySurface& icon, uint32_t background) {
    icon.SetSize(kLayerIconWidth, kLayerIconHeight);
    icon.Fill(background);
    icon.FillRect(0, 0, kLayerIconWidth, 1, kFrame);
    icon.FillRect(0, kLayerIconHeight - 1, kLayerIconWidth, 1, kFrame);
    icon.FillRect(0, 0, 1, kLayerIconHeight, kFrame);
    icon.FillRect(kLayerIconWidth - 1, 0, 1, kLayerIconHeight, kFrame);
}

// A short text in small letters, centred at y, in a faint colour.
void DrawLabel(ui::DisplaySurface& icon, const wchar_t* text, int y, COLORREF color) {
    // Without a device context the label is skipped and the icon keeps what was drawn so far.
    HDC dc = icon.GetDC();
    if (!dc) return;
    // The negative height asks for a character height of 9 rather than a cell height, and
    // non-antialiased output gives hard-edged glyphs with no blended fringe.
    HFONT font = CreateFontW(-9, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, L"Arial");
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, color);
    // A 12-pixel band centred on y, kept inside the frame columns: y = 40 gives rows 34 to 46.
    RECT r = {1, y - 6, kLayerIconWidth - 1, y + 6};
    DrawTextW(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
    // Pending GDI drawing is flushed before the pixels are changed directly, so the text is
    // already in place when alpha is set.
    GdiFlush();
    // GDI leaves the alpha byte alone or clears it: every pixel is opaque again.
    icon.OrPixels(0xFF000000);
}

}  // namespace

void DrawEyeIcon(ui::DisplaySurface& icon, bool visible) {
    const uint32_t background = visible ? kFace : 0xFFB8B8B8;
    const uint32_t skin = visible ? 0xFFF2C8A0 : 0xFF9C9C9C;
    const uint32_t outline = visible ? 0xFF805030 : 0xFF707070;
    FrameIcon(icon, background);
    // The head in profile, looking right, with its nose.
    icon.DrawDab(outline, false, 11.5f, 24.5f, 9.5f, 1.0f);
    icon.DrawDab(skin, false, 11.5f, 24.5f, 8.5f, 1.0f);
    icon.DrawDab(outline, false, 20.5f, 26.0f, 2.5f, 1.0f);
    icon.DrawDab(skin, false, 20.0f, 26.0f, 1.8f, 1.0f);
    // Open eye: a white dab with a dark dab shifted right inside it; closed eye: two one-pixel
    // horizontal lines.
    if (visible) {
        icon.DrawDab(kWhite, false, 16.0f, 21.5f, 2.6f, 1.0f);
        icon.DrawDab(0xFF202060, false, 16.8f, 21.5f, 1.4f, 1.0f);
    } else {
        icon.DrawLine(0xFF404040, false, 13.5f, 21.5f, 18.5f, 21.5f);
        icon.DrawLine(0xFF404040, false, 13.5f, 22.5f, 18.5f, 22.5f);
    }
}

void DrawModeIcon(ui::DisplaySurface& icon, uint8_t mode) {
    struct Look {
        uint32_t disc;
        const wchar_t* label;
    };
    static constexpr Look kLooks[4] = {
        {0xFF3060D0, L"MU"},  // multiply
        {0xFFE060A0, L"AD"},  // add
        {0xFF505050, L"SU"},  // subtract
        {0xFF30A050, L"AL"},  // alpha
    };
    // A mode of 4 or more takes the first entry rather than reading past the table.
    const Look& look = kLooks[mode < 4 ? mode : 0];
    FrameIcon(icon, kFace);
    DrawLabel(icon, look.label, 40, RGB(0xA8, 0xA8, 0xA8));
    icon.DrawDab(look.disc, false, 12.5f, 20.5f, 9.0f, 1.0f);
    const int cx = 12, cy = 20;
    switch (mode) {
        case 0:  // a multiplication sign
            // d runs from -4 to 4, so 2 by 2 blocks trace both diagonals from x 8 to 16, crossing
            // at (12, 20).
            for (int d = -4; d <= 4; ++d) {
                icon.FillRect(cx + d, cy + d, 2, 2, kWhite);
                icon.FillRect(cx + d, cy - d, 2, 2, kWhite);
            }
            break;
        case 1:  // plus
            // An 11 by 2 bar from cx - 5 to cx + 5, and for plus an upright 2 by 11 bar crossing
            // it.
            icon.FillRect(cx - 5, cy, 11, 2, kWhite);
            icon.FillRect(cx, cy - 5, 2, 11, kWhite);
            break;
        case 2:  // minus
            icon.FillRect(cx - 5, cy, 11, 2, kWhite);
            break;
        default:  // equals
            // Two bars six rows apart, at cy - 3 and cy + 3.
            icon.FillRect(cx - 5, cy - 3, 11, 2, kWhite);
            icon.FillRect(cx - 5, cy + 3, 11, 2, kWhite);
            break;
    }
}

}  // namespace brisolan
