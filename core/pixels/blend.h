// The four 256 x 256 blend tables through which every opacity-weighted blend of the
// painting core runs, and the lerp step that reads them.
//
// The tables are computed by the compiler (constinit), so they exist before any code
// of the program runs, static initializers of other files included: nothing has to
// build them first and nothing can see them half-built. BuildBlendTables() remains
// for the start-up sequence; it only checks a few entries in debug builds.
//
// Every entry is an exact integer quotient truncated toward zero. Peers replay each
// other's strokes and files store the pixels, so the quirks below are kept on purpose
// (a weight of 255 through LerpTable gives 254 for white over black, not 255).
#pragma once

#include <cstdint>

namespace brisolan {

// A 256 x 256 byte table indexed [row][column] (row * 256 + column in memory).
struct BlendTable {
    uint8_t v[256][256];
    constexpr const uint8_t* operator[](int row) const { return v[row]; }
};

// LerpTable[a][b]: the signed step Trunc(2 * a * k / 255) stored modulo 256, where
// k = b for b < 128 and b - 256 otherwise.
extern const BlendTable LerpTable;
// MulTable[a][b] = a * b div 255.
extern const BlendTable MulTable;
// FadeTable[a][b] = 255 - a * (255 - b) div 255: b faded toward white, keeping the
// fraction a / 255 of its darkness.
extern const BlendTable FadeTable;
// MulDivTable[a][b] = a * b div 255 (the same values as MulTable; read by the
// full-opacity multiply).
extern const BlendTable MulDivTable;

// Kept for the start-up sequence; the tables are already complete (see above).
// Idempotent and safe from any constructor or static initializer.
void BuildBlendTables();

// The lerp step: moves byte o toward byte t by weight a (0..255) in one table read.
// Weight 0 keeps o; weight 255 gives t with the lowest bit of o (254 for 255 over 0).
inline uint8_t LerpStep(uint8_t o, uint8_t t, uint8_t a) {
    const int k = (t >> 1) - (o >> 1);  // -127..127
    return static_cast<uint8_t>(o + LerpTable[a][k & 255]);
}

}  // namespace brisolan
