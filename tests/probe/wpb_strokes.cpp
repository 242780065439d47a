// Lists the stroke records in a layered image file's event history, one line each:
// the stroke's kind, then every point's recorded pressure (0..1024), first point first.
//
//   wpb_strokes FILE
#include <cstdint>
#include <cstdio>
#include <vector>

#include "files/wpb_file.h"
#include "records/event_codes.h"
#include "records/event_stream.h"

namespace {

// Little-endian; the top byte is widened to uint32_t first so that shifting it by 24 cannot
// overflow int.
int32_t Int32(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}
// Sign-extends the two bytes, so 0xFFFF reads as -1.
int Int16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}
int Word(const uint8_t* p) {
    return p[0] | p[1] << 8;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: wpb_strokes FILE\n", stderr);
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (!f) return 1;
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
        data.insert(data.end(), chunk, chunk + n);
    std::fclose(f);
    if (data.size() < brisolan::WpbHeaderSize) return 1;
    // Header bytes 24..27 hold the event history's length, and byte 20 holds the layer count less
    // one.
    const int32_t eventLength = Int32(&data[24]);
    const int layers = data[20] + 1;
    size_t pos = brisolan::WpbHeaderSize;
    // Skips each layer block: its head plus the length stored at offset 8 of that head. The event
    // history follows the last block.
    for (int i = 0; i < layers; ++i) {
        if (pos + brisolan::WpbLayerHeadSize > data.size()) return 1;
        pos += brisolan::WpbLayerHeadSize + static_cast<uint32_t>(Int32(&data[pos + 8]));
    }
    if (eventLength < 0 || pos + static_cast<size_t>(eventLength) > data.size()) return 1;
    const uint8_t* events = &data[pos];
    size_t at = 0;
    // Listing stops at the first incomplete record or at evEnd. Records read before that are still
    // printed.
    while (at < static_cast<size_t>(eventLength)) {
        size_t size = 0;
        if (brisolan::EventRecordSize(events + at, eventLength - at, &size) !=
            brisolan::RecordState::Complete)
            break;
        const uint8_t* r = events + at;
        const int code = Word(r);
        if (code == brisolan::evEnd) break;
        if (brisolan::IsStrokeCode(code)) {
            // Prints the code and the signed value at offset 23. Each point adds the signed value
            // 4 bytes into its 6-byte entry.
            std::printf("%d %d", code, Int16(r + 23));
            const int points = Word(r + 25);
            for (int k = 0; k < points; ++k)
                std::printf(" %d", Int16(r + brisolan::kStrokeHeaderSize + 6 * k + 4));
            std::printf("\n");
        }
        at += size;
    }
    return 0;
}
