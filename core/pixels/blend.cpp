#include "pixels/blend.h"

#include <cassert>

namespace brisolan {

namespace {

// Integer formulas only: a floating-point build would need a reciprocal of 255 rounded
// upward to get the entries whose quotient is whole (MulTable[255][255]) right.
constexpr BlendTable MakeLerpTable() {
    BlendTable t{};
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const int k = b >= 128 ? b - 256 : b;
            t.v[a][b] = static_cast<uint8_t>((2 * a * k) / 255);  // C++ '/' truncates
        }
    }
    return t;
}

constexpr BlendTable MakeMulTable() {
    BlendTable t{};
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) t.v[a][b] = static_cast<uint8_t>(a * b / 255);
    }
    return t;
}

constexpr BlendTable MakeFadeTable() {
    BlendTable t{};
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) t.v[a][b] = static_cast<uint8_t>(255 - a * (255 - b) / 255);
    }
    return t;
}

}  // namespace

alignas(64) constinit const BlendTable LerpTable = MakeLerpTable();
alignas(64) constinit const BlendTable MulTable = MakeMulTable();
alignas(64) constinit const BlendTable FadeTable = MakeFadeTable();
alignas(64) constinit const BlendTable MulDivTable = MakeMulTable();

void BuildBlendTables() {
    assert(LerpTable[255][127] == 254 && LerpTable[255][129] == 2);
    assert(MulTable[255][255] == 255 && MulDivTable[128][255] == 128);
    assert(FadeTable[128][0] == 127);
}

}  // namespace brisolan
