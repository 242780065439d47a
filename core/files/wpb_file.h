// The layered image file (.wpb): a whole canvas with its size, paper colour, every
// layer's mode, opacity, visibility and run-length coded pixels, the current layer and
// the canvas's event history, so that a reopened canvas goes on recording.
//
// Layout (little-endian, no checksum):
//   header, 32 bytes: "WPB2", int32 no-pixels flag (written 0), int32 width, int32
//     height, u32 paper colour 0x00RRGGBB, u8 last layer index, u8 current layer,
//     u8 export-disabled flag, u8 0, int32 event length, int32 0;
//   per layer, bottom first: u8 mode, u8 opacity, u8 visible, u8 0, int32 0, int32 N,
//     then N bytes of coded pixels;
//   the event part: exactly event-length bytes of the event stream, ending in evEnd.
//
// Pixel coding: the layer image in surface memory order (bottom row first, each row
// left to right), a pixel being R, G, B (modes 0..2, compared on 24 bits) or A, R, G, B
// (mode 3, 32 bits), as blocks that each begin with a count byte c: 1..124 is a run
// (one pixel standing for c equal pixels), 125..255 a literal (255 - c pixels). The
// encoder writes runs and literals of 2..120 pixels and a run of 1 only for a single
// last pixel; its output is part of the format's contract (files are compared byte for
// byte), so it must not be "improved".
//
// Files come from outside: the reader bounds every field by the bytes present and the
// layer's size, builds the canvas apart from any paper, and hands it over only once
// the whole file has been checked. A damaged file therefore changes nothing. The
// writer replaces a file only when the new one is complete (AtomicFileWriter).
//
// The paper's own entry points are Paper::SaveToFile and Paper::LoadFromFile
// (document/paper.h). GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/byte_buffer.h"

namespace brisolan {

class TiledImage;
class LayerStack;

inline constexpr int32_t WpbHeaderSize = 32;
inline constexpr int32_t WpbLayerHeadSize = 12;    // the 8-byte layer record and its N
inline constexpr int32_t WpbMaxBlockPixels = 120;  // the longest run or literal written
inline constexpr int32_t WpbMaxSide = 6399;        // what the tile grid holds
inline constexpr uint8_t WpbMagic[4] = {'W', 'P', 'B', '2'};

struct WpbHeader {
    int32_t noPixels = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t paperColor = 0x00FFFFFF;
    uint8_t lastLayer = 0;
    uint8_t currentLayer = 0;
    uint8_t exportDisabled = 0;
    int32_t eventLength = 0;
};

// The 32 header bytes, reserved fields 0.
void FormatWpbHeader(const WpbHeader& h, uint8_t out[WpbHeaderSize]);
// The fields as stored (the magic is not checked here).
WpbHeader ParseWpbHeader(const uint8_t in[WpbHeaderSize]);

// ---- Run-length coding -------------------------------------------------------------------

// Bytes per coded pixel: 3 (R, G, B) for modes 0..2, 4 (A, R, G, B) for mode 3.
constexpr int32_t WpbPixelBytes(bool alpha) {
    return alpha ? 4 : 3;
}
// The most bytes the encoder can write for count pixels. Every block but a final single
// pixel covers at least two pixels, so there are at most count / 2 + 1 count bytes
// besides the pixel bytes (3.5 bytes a pixel at worst for modes 0..2, 4.5 for mode 3).
int64_t WpbCodedBound(int64_t count, bool alpha);

// Encodes a stream of pixels fed in pieces (rows, bands) into out, which must have
// room for WpbCodedBound of the whole stream plus WpbCodedSlack bytes. Only the last
// pixels fed are held back (fewer than a block's look-ahead), so the bytes equal those
// of coding the whole stream at once.
inline constexpr int32_t WpbCodedSlack = 4;  // the coder stores whole words
class WpbEncoder {
public:
    WpbEncoder(bool alpha, uint8_t* out) : alpha_(alpha), out_(out) {}
    void Put(const uint32_t* pixels, size_t n);
    // Room for the next n pixels, behind those held back; fill it, then Commit(n).
    uint32_t* Reserve(size_t n);
    void Commit(size_t n);
    // Codes what is held back; returns the coded length N of the whole stream.
    size_t Finish();

private:
    // Codes blocks from the start of the buffer; with final false it stops while fewer
    // than a look-ahead's worth of pixels remain. Returns the pixels coded.
    size_t CodeBlocks(size_t count, bool final);

    bool alpha_;
    uint8_t* out_;
    size_t n_ = 0;
    std::unique_ptr<uint32_t[]> buffer_;  // held-back pixels, then the new ones
    size_t capacity_ = 0;
    size_t held_ = 0;
};

// Decodes coded pixels strictly: a count byte 0, a block that runs past the bytes
// present or past the pixels asked for, or bytes left over at the end is damage.
class WpbDecoder {
public:
    // reference: every block decoded pixel by pixel, the plain form the fast one is
    // tested against.
    WpbDecoder(const uint8_t* src, size_t n, bool alpha, bool reference = false)
        : src_(src), n_(n), alpha_(alpha), reference_(reference) {}
    // The next count pixels (0x00RRGGBB, or 0xAARRGGBB with alpha). False on damage.
    bool Get(uint32_t* dst, size_t count);
    // True when every byte has been used and no block is half spent.
    bool AtEnd() const { return pos_ == n_ && runLeft_ == 0 && literalLeft_ == 0; }

private:
    template <bool Alpha, bool Fast>
    bool GetPixels(uint32_t* dst, size_t count);

    const uint8_t* src_;
    size_t n_;
    bool alpha_;
    bool reference_;
    size_t pos_ = 0;
    size_t runLeft_ = 0;  // pixels still to give of the current run
    uint32_t runPixel_ = 0;
    size_t literalLeft_ = 0;  // pixels still to read of the current literal
};

// Whole-array forms. WpbEncode returns N (out as for WpbEncoder); WpbDecode requires
// the data to give exactly count pixels and to use every byte.
size_t WpbEncode(const uint32_t* pixels, size_t count, bool alpha, uint8_t* out);
bool WpbDecode(const uint8_t* src, size_t n, bool alpha, uint32_t* dst, size_t count);
// WpbDecode through the reference decoder.
bool WpbDecodeRef(const uint8_t* src, size_t n, bool alpha, uint32_t* dst, size_t count);

// A layer image coded in surface memory order, absent tiles as its fill colour, read
// straight from the tiles one row at a time (no full-size surface); out as for
// WpbEncoder.
size_t EncodeLayerImage(const TiledImage& image, bool alpha, uint8_t* out);
// Decodes a layer's coded pixels into image, which must be sized and hold no tiles.
// The result is tile for tile what loading a full decoded surface (LoadFromTTC) and
// compacting it would give: a tile exists where any pixel's colour bytes differ from
// the fill colour. False on damage (the image may then hold part of the pixels).
bool DecodeLayerImage(const uint8_t* src, size_t n, bool alpha, TiledImage& image);

// ---- Whole files ---------------------------------------------------------------------

enum class WpbStatus : uint8_t {
    Loaded,
    UnknownFormat,  // not "WPB2", or too short to hold a header
    Damaged,        // a field, count or length that the bytes present cannot back
    NoPixels,       // the no-pixels flag is set: no layers are stored
    ReadFailed,     // the file could not be opened or read
    OutOfMemory,
};

// A file read and checked in full, not yet given to a paper.
struct WpbContent {
    WpbHeader header;
    std::unique_ptr<LayerStack> layers;  // paper colour, layers, current layer set
    // The history up to and including its first evEnd, when the event part is a valid
    // stream; EventsUsable false when it is empty or damaged.
    std::vector<uint8_t> events;
    bool eventsUsable = false;
};

// Read a .wpb from a file or from memory. thumbnails are rendered unless the paper's
// previews are off. Anything but Loaded leaves content without layers.
WpbStatus ReadWpbFile(const FilePath& path, bool thumbnails, WpbContent& content);
WpbStatus ReadWpbMemory(const uint8_t* data, size_t n, bool thumbnails, WpbContent& content);

// Write layers with the given flags and event bytes (written as given: the caller puts
// the end record on) to a file (through a temporary file renamed over it) or to memory.
// False when anything could not be written; an existing file is then left as it was.
bool WriteWpbFile(const FilePath& path, const LayerStack& layers, bool exportDisabled,
                  const uint8_t* events, size_t eventLength);
bool WriteWpbMemory(std::vector<uint8_t>& out, const LayerStack& layers, bool exportDisabled,
                    const uint8_t* events, size_t eventLength);

// ---- What the paper's file entry points come to ---------------------------------------

// Paper::LoadFromFile and Paper::SaveToFile return this; the program shows the message
// that belongs to it (UnknownFormat and BrokenEventPart have one each).
enum class WpbResult : uint8_t {
    Ok,
    UnknownFormat,    // not loaded: not a layered image file, or damaged; nothing changed
    BrokenEventPart,  // loaded, but the history was damaged: dropped, event export disabled
    WriteFailed,      // not saved; an existing file is as it was
};
// Whether the paper now holds the file's canvas.
constexpr bool WpbLoaded(WpbResult r) {
    return r == WpbResult::Ok || r == WpbResult::BrokenEventPart;
}

}  // namespace brisolan
