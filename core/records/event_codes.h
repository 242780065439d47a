// The 16-bit codes that start every event record.
//
// The code alone fixes the layout and length of the record that follows it; the layouts
// live in one place, the table of record kinds (event_records.h). A stroke record has
// no code of its own: its code is the brush kind (0..4) it was drawn with.
#pragma once

#include <cstdint>

#include "brushes/brush.h"  // BrushKind, which doubles as the code of a stroke record

namespace brisolan {

enum EventCode : uint16_t {
    evStroke = 0,                        // codes 0..4, one per BrushKind
    evStrokeLast = kBrushKindCount - 1,  // the highest stroke code

    evNewLayer = 0x0100,
    evDeleteLayer = 0x0101,
    evCombineVisible = 0x0102,
    evDuplicateLayer = 0x0103,
    evMoveLayer = 0x0104,
    evMergeDown = 0x0105,

    evUndo = 0x0110,
    evSelectLayer = 0x0111,
    evLayerVisible = 0x0112,
    evLayerOpacity = 0x0113,
    evLayerMode = 0x0114,
    evLayerSolo = 0x0115,

    evFlipLayerVertical = 0x0120,
    evMirrorLayer = 0x0121,
    evRotateLayer180 = 0x0122,
    evNegativeLayer = 0x0123,
    evClearLayer = 0x0124,
    evFillLayer = 0x0125,
    evOffsetLayer = 0x0126,
    evClearRect = 0x0127,
    evFillRect = 0x0128,
    evClearPolygon = 0x0129,
    evFillPolygon = 0x0130,
    evLine = 0x0131,

    evNewPaper = 0x0200,
    evPaperColor = 0x0201,
    evResizePaper = 0x0202,
    evResamplePaper = 0x0203,
    evRotatePaperRight = 0x0204,
    evRotatePaperLeft = 0x0205,
    evClearAllUndo = 0x0206,
    evClearLayerUndo = 0x0207,
    evNewPaperAlt = 0x0208,  // laid out as evNewPaper; accepted in files, never written or applied

    evFlipPaperVertical = 0x0210,
    evMirrorPaper = 0x0211,
    evRotatePaper180 = 0x0212,
    evNegativePaper = 0x0213,

    evEnd = 0xFFFF,
};

constexpr bool IsStrokeCode(uint32_t code) {
    return code <= evStrokeLast;
}

}  // namespace brisolan
