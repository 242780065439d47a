// The run-length coding of layer pixels. Input: byte 0 bit 0 chooses mode 3 (A, R,
// G, B pixels); bytes 1-2 the width and 3-4 the height (1..300 each); the rest is
// coded data. Invariants: the decoder never writes beyond the pixels asked for nor
// reads beyond the data (the buffers are exact, so ASan sees any overrun); decoded
// pixels re-encode and decode to themselves; the banded layer decoder agrees with
// the flat one. When the data does not decode, the same bytes taken as pixels must
// round-trip through the encoder within its worst-case bound.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "files/wpb_file.h"
#include "tiles/tiled_image.h"

using namespace brisolan;

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "rle_decode: %s\n", what);
        __builtin_trap();
    }
}

void CheckRoundTrip(const std::vector<uint32_t>& px, bool alpha) {
    const size_t bound = size_t(WpbCodedBound(int64_t(px.size()), alpha));
    std::unique_ptr<uint8_t[]> coded(new uint8_t[bound + WpbCodedSlack]);
    const size_t n = WpbEncode(px.data(), px.size(), alpha, coded.get());
    Check(n <= bound, "coded length beyond the bound");
    std::vector<uint32_t> back(px.size());
    Check(WpbDecode(coded.get(), n, alpha, back.data(), back.size()), "own coding refused");
    const uint32_t mask = alpha ? 0xFFFFFFFF : 0x00FFFFFF;
    for (size_t i = 0; i < px.size(); ++i) Check(back[i] == (px[i] & mask), "round trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const bool alpha = data[0] & 1;
    const int32_t w = 1 + (data[1] | data[2] << 8) % 300;
    const int32_t h = 1 + (data[3] | data[4] << 8) % 300;
    const size_t count = size_t(w) * h;
    // Exact-size copies, so that a read or write past either end is an ASan report.
    const size_t n = size - 5;
    std::unique_ptr<uint8_t[]> coded(new uint8_t[n ? n : 1]);
    std::memcpy(coded.get(), data + 5, n);
    std::unique_ptr<uint32_t[]> pixels(new uint32_t[count]);

    // The fast decoder and the reference agree on every input.
    const bool decoded = WpbDecode(coded.get(), n, alpha, pixels.get(), count);
    std::unique_ptr<uint32_t[]> reference(new uint32_t[count]);
    Check(WpbDecodeRef(coded.get(), n, alpha, reference.get(), count) == decoded,
          "reference decoder disagrees");
    Check(!decoded || std::memcmp(pixels.get(), reference.get(), count * 4) == 0,
          "reference decoder gave other pixels");

    if (!decoded) {
        std::vector<uint32_t> px;
        for (size_t i = 0; i + 4 <= n; i += 4) {
            uint32_t v;
            std::memcpy(&v, coded.get() + i, 4);
            px.push_back(v);
        }
        CheckRoundTrip(px, alpha);
        return 0;
    }
    CheckRoundTrip(std::vector<uint32_t>(pixels.get(), pixels.get() + count), alpha);

    TiledImage image;
    image.SetSize(w, h);
    image.SetFillColor(alpha ? 0 : 0x00FFFFFF);
    Check(DecodeLayerImage(coded.get(), n, alpha, image), "banded decoder refused");
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            // Memory order: the bottom row comes first.
            const uint32_t flat = pixels[size_t(h - 1 - y) * w + x];
            const uint32_t got = image.GetPixel(x, y);
            if (image.HasTileAt(x, y))
                Check(got == flat, "banded pixel");
            else
                Check((got & 0xFFFFFF) == (flat & 0xFFFFFF), "absent tile colour");
        }
    }
    return 0;
}
