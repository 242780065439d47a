#include "files/wpb_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "base/byte_buffer.h"
#include "base/parallel.h"
#include "layers/layer.h"
#include "layers/layer_stack.h"
#include "records/event_stream.h"
#include "tiles/tiled_image.h"

namespace brisolan {

namespace {

constexpr int32_t kMaxRunCount = 124;  // the largest count byte of a run

void PutInt32(uint8_t* p, uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t GetInt32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Modes 0..2 compare the colour bytes only; their alpha byte is never stored.
constexpr uint32_t CompareMask(bool alpha) {
    return alpha ? 0xFFFFFFFFu : 0x00FFFFFFu;
}

}  // namespace

void FormatWpbHeader(const WpbHeader& h, uint8_t out[WpbHeaderSize]) {
    std::memset(out, 0, WpbHeaderSize);
    std::memcpy(out, WpbMagic, 4);
    PutInt32(out + 4, static_cast<uint32_t>(h.noPixels));
    PutInt32(out + 8, static_cast<uint32_t>(h.width));
    PutInt32(out + 12, static_cast<uint32_t>(h.height));
    PutInt32(out + 16, h.paperColor);
    out[20] = h.lastLayer;
    out[21] = h.currentLayer;
    out[22] = h.exportDisabled;
    PutInt32(out + 24, static_cast<uint32_t>(h.eventLength));
}

WpbHeader ParseWpbHeader(const uint8_t in[WpbHeaderSize]) {
    WpbHeader h;
    h.noPixels = static_cast<int32_t>(GetInt32(in + 4));
    h.width = static_cast<int32_t>(GetInt32(in + 8));
    h.height = static_cast<int32_t>(GetInt32(in + 12));
    h.paperColor = GetInt32(in + 16);
    h.lastLayer = in[20];
    h.currentLayer = in[21];
    h.exportDisabled = in[22];
    h.eventLength = static_cast<int32_t>(GetInt32(in + 24));
    return h;
}

// ---- Run-length coding -------------------------------------------------------------------

int64_t WpbCodedBound(int64_t count, bool alpha) {
    if (count <= 0) return 0;
    return count * WpbPixelBytes(alpha) + count / 2 + 1;
}

namespace {

// A pixel's bytes in file order, R, G, B (or A, R, G, B), stored as one little-endian
// word: the byte after the pixel is overwritten by the next one (or is slack).
template <bool Alpha>
inline uint8_t* StorePixel(uint8_t* o, uint32_t p) {
    const uint32_t v = Alpha ? __builtin_bswap32(p) : __builtin_bswap32(p << 8);
    std::memcpy(o, &v, 4);
    return o + WpbPixelBytes(Alpha);
}

template <bool Alpha>
inline uint32_t LoadPixel(const uint8_t* p) {
    if (Alpha) return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

// The blocks of px[0, count): with final false only while a block's look-ahead is in
// hand (its bytes then do not depend on what follows). Returns the pixels coded and
// advances o past the bytes written.
template <bool Alpha>
size_t CodeBlocks(const uint32_t* px, size_t count, bool final, uint8_t*& out) {
    constexpr uint32_t mask = CompareMask(Alpha);
    const size_t stop =
        final ? count : (count >= WpbMaxBlockPixels ? count - WpbMaxBlockPixels + 1 : 0);
    uint8_t* o = out;
    size_t p = 0;
    while (p < stop) {
        const size_t left = count - p;
        const size_t most = left < WpbMaxBlockPixels ? left : WpbMaxBlockPixels;
        const uint32_t first = px[p];
        if (left == 1) {
            *o++ = 1;
            o = StorePixel<Alpha>(o, first);
            p += 1;
        } else if (((px[p + 1] ^ first) & mask) == 0) {
            size_t k = 2;
            while (k < most && ((px[p + k] ^ first) & mask) == 0) ++k;
            *o++ = static_cast<uint8_t>(k);
            o = StorePixel<Alpha>(o, first);
            p += k;
        } else {
            // The count is known only at the end of the literal: its pixels are stored
            // as they are scanned and the count byte filled in afterwards.
            uint8_t* count = o++;
            o = StorePixel<Alpha>(o, first);
            o = StorePixel<Alpha>(o, px[p + 1]);
            size_t k = 2;
            while (k < most && ((px[p + k] ^ px[p + k - 1]) & mask) != 0) {
                o = StorePixel<Alpha>(o, px[p + k]);
                ++k;
            }
            *count = static_cast<uint8_t>(255 - k);
            p += k;
        }
    }
    out = o;
    return p;
}

}  // namespace

size_t WpbEncoder::CodeBlocks(size_t count, bool final) {
    uint8_t* o = out_ + n_;
    const size_t done = alpha_ ? brisolan::CodeBlocks<true>(buffer_.get(), count, final, o)
                               : brisolan::CodeBlocks<false>(buffer_.get(), count, final, o);
    n_ = static_cast<size_t>(o - out_);
    return done;
}

uint32_t* WpbEncoder::Reserve(size_t n) {
    if (held_ + n > capacity_) {
        const size_t capacity = held_ + n;
        std::unique_ptr<uint32_t[]> grown(new uint32_t[capacity]);
        if (held_ > 0) std::memcpy(grown.get(), buffer_.get(), held_ * sizeof(uint32_t));
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    return buffer_.get() + held_;
}

void WpbEncoder::Commit(size_t n) {
    const size_t count = held_ + n;
    const size_t done = CodeBlocks(count, false);
    held_ = count - done;  // fewer than a block's look-ahead
    if (held_ > 0 && done > 0)
        std::memmove(buffer_.get(), buffer_.get() + done, held_ * sizeof(uint32_t));
}

void WpbEncoder::Put(const uint32_t* pixels, size_t n) {
    if (n == 0) return;
    std::memcpy(Reserve(n), pixels, n * sizeof(uint32_t));
    Commit(n);
}

size_t WpbEncoder::Finish() {
    if (held_ > 0) CodeBlocks(held_, true);
    held_ = 0;
    return n_;
}

// The fast form takes runs and literals of up to kShortBlock pixels without a loop
// whose length depends on the data; the other (the reference) takes every block pixel
// by pixel. Both give the same pixels and refuse the same data.
template <bool Alpha, bool Fast>
bool WpbDecoder::GetPixels(uint32_t* dst, size_t count) {
    constexpr size_t pixelBytes = WpbPixelBytes(Alpha);
    constexpr size_t kShortBlock = 8;
    size_t i = 0;
    // First what is left of a block that an earlier call began.
    if (runLeft_ > 0) {
        const size_t take = std::min(runLeft_, count);
        std::fill(dst, dst + take, runPixel_);
        runLeft_ -= take;
        i = take;
    } else if (literalLeft_ > 0) {
        const size_t take = std::min(literalLeft_, count);
        const uint8_t* s = src_ + pos_;
        for (size_t k = 0; k < take; ++k, s += pixelBytes) dst[k] = LoadPixel<Alpha>(s);
        pos_ += take * pixelBytes;
        literalLeft_ -= take;
        i = take;
    }
    // Then whole blocks; a block that reaches past count is kept for the next call.
    // Locals, not members, in the loop: stores through dst could alias the members.
    const uint8_t* const src = src_;
    const size_t n = n_;
    size_t pos = pos_;
    while (i < count) {
        if (pos >= n) return false;  // the data ends before the pixels do
        const uint8_t c = src[pos++];
        if (c == 0) return false;
        if (c <= kMaxRunCount) {
            if (n - pos < pixelBytes) return false;
            const uint32_t pixel = LoadPixel<Alpha>(src + pos);
            pos += pixelBytes;
            if (Fast && c <= kShortBlock && count - i >= kShortBlock) {
                // A short run as kShortBlock pixels: no loop whose end depends on the
                // data. Those past the run lie below count and the next blocks fill them
                // (or, on damage, the call fails).
                for (size_t k = 0; k < kShortBlock; ++k) dst[i + k] = pixel;
                i += c;
                continue;
            }
            const size_t take = std::min<size_t>(c, count - i);
            for (size_t k = 0; k < take; ++k) dst[i + k] = pixel;
            i += take;
            if (take < c) {
                runLeft_ = c - take;
                runPixel_ = pixel;
            }
        } else {
            const size_t k = 255 - c;
            if (Fast && k <= kShortBlock && count - i >= kShortBlock &&
                n - pos >= kShortBlock * pixelBytes + 1) {
                // A short literal likewise, each pixel one word read and turned (the
                // bytes present reach a byte past the last).
                const uint8_t* s = src + pos;
                for (size_t j = 0; j < kShortBlock; ++j, s += pixelBytes) {
                    uint32_t v;
                    std::memcpy(&v, s, 4);
                    dst[i + j] = Alpha ? __builtin_bswap32(v) : __builtin_bswap32(v) >> 8;
                }
                pos += k * pixelBytes;
                i += k;
                continue;
            }
            if ((n - pos) / pixelBytes < k) return false;
            const size_t take = std::min(k, count - i);
            const uint8_t* s = src + pos;
            for (size_t j = 0; j < take; ++j, s += pixelBytes) dst[i + j] = LoadPixel<Alpha>(s);
            pos += take * pixelBytes;
            i += take;
            literalLeft_ = k - take;
        }
    }
    pos_ = pos;
    return true;
}

bool WpbDecoder::Get(uint32_t* dst, size_t count) {
    if (reference_)
        return alpha_ ? GetPixels<true, false>(dst, count) : GetPixels<false, false>(dst, count);
    return alpha_ ? GetPixels<true, true>(dst, count) : GetPixels<false, true>(dst, count);
}

size_t WpbEncode(const uint32_t* pixels, size_t count, bool alpha, uint8_t* out) {
    WpbEncoder encoder(alpha, out);
    encoder.Put(pixels, count);
    return encoder.Finish();
}

bool WpbDecode(const uint8_t* src, size_t n, bool alpha, uint32_t* dst, size_t count) {
    WpbDecoder decoder(src, n, alpha);
    return decoder.Get(dst, count) && decoder.AtEnd();
}

bool WpbDecodeRef(const uint8_t* src, size_t n, bool alpha, uint32_t* dst, size_t count) {
    WpbDecoder decoder(src, n, alpha, true);
    return decoder.Get(dst, count) && decoder.AtEnd();
}

size_t EncodeLayerImage(const TiledImage& image, bool alpha, uint8_t* out) {
    const int32_t w = image.Width(), h = image.Height();
    WpbEncoder encoder(alpha, out);
    if (w < 1 || h < 1) return encoder.Finish();
    const uint32_t fill = image.FillColor();
    uint32_t fillRow[TileSize];
    std::fill_n(fillRow, TileSize, fill);
    // Memory order of a surface: the bottom row first. Each row is gathered from its
    // tiles straight into the coder's buffer, whole tile rows as copies of constant size
    // (wide moves rather than a string move or a loop of single pixels).
    for (int32_t y = h - 1; y >= 0; --y) {
        const int32_t ty = TileGrid::TileOf(y), oy = TileGrid::OffsetInTile(y);
        uint32_t* row = encoder.Reserve(static_cast<size_t>(w));
        for (int32_t x0 = 0; x0 < w; x0 += TileSize) {
            const int32_t n = std::min(TileSize, w - x0);
            const Surface* tile = image.GetTile(TileGrid::TileOf(x0), ty);
            const uint32_t* from = tile ? tile->PixelRow(oy) : fillRow;
            if (n == TileSize)
                std::memcpy(row + x0, from, sizeof fillRow);
            else
                std::memcpy(row + x0, from, sizeof(uint32_t) * n);
        }
        encoder.Commit(static_cast<size_t>(w));
    }
    return encoder.Finish();
}

bool DecodeLayerImage(const uint8_t* src, size_t n, bool alpha, TiledImage& image) {
    const int32_t w = image.Width(), h = image.Height();
    WpbDecoder decoder(src, n, alpha);
    if (w < 1 || h < 1) return decoder.AtEnd();
    const uint32_t fill = image.FillColor();
    std::vector<uint32_t> band(static_cast<size_t>(w) * TileSize);
    // The pixels come bottom row first, so the tile rows are filled from the bottom up.
    for (int32_t ty = TileGrid::TileOf(h - 1); ty >= 0; --ty) {
        const int32_t y0 = ty * TileSize, y1 = std::min(h, y0 + TileSize);
        for (int32_t y = y1 - 1; y >= y0; --y) {
            if (!decoder.Get(&band[static_cast<size_t>(y - y0) * w], static_cast<size_t>(w)))
                return false;
        }
        for (int32_t x0 = 0; x0 < w; x0 += TileSize) {
            const int32_t tw = std::min(TileSize, w - x0);
            // A tile whose colour bytes all equal the fill colour's would be released by
            // Compact, so it is not made at all.
            bool uniform = true;
            for (int32_t y = y0; y < y1 && uniform; ++y)
                uniform = PixelsHaveColor(&band[static_cast<size_t>(y - y0) * w + x0], tw, fill);
            if (uniform) continue;
            // A whole tile is written below in full: no fill first.
            Surface* tile = tw == TileSize && y1 - y0 == TileSize
                                ? image.TileToOverwrite(TileGrid::TileOf(x0), ty)
                                : image.WritableTile(TileGrid::TileOf(x0), ty);
            if (!tile) continue;  // beyond the grid: cannot happen for a side <= 6399
            // Whole tile rows as copies of constant size (wide moves, not a string move).
            for (int32_t y = y0; y < y1; ++y) {
                const uint32_t* from = &band[static_cast<size_t>(y - y0) * w + x0];
                if (tw == TileSize)
                    std::memcpy(tile->PixelRow(y - y0), from, sizeof(uint32_t) * TileSize);
                else
                    std::memcpy(tile->PixelRow(y - y0), from, sizeof(uint32_t) * tw);
            }
        }
    }
    return decoder.AtEnd();
}

// ---- Byte sources and sinks ----------------------------------------------------------------

namespace {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual int64_t Remaining() const = 0;
    // The next n bytes (n <= Remaining()), valid until the next call; null when they
    // could not be read.
    virtual const uint8_t* Take(size_t n) = 0;
    // The same, valid as long as holder is: the bytes are read into it when the source
    // does not keep them itself.
    virtual const uint8_t* TakeKept(size_t n, std::unique_ptr<uint8_t[]>& holder) = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t n) : data_(data), n_(n) {}
    int64_t Remaining() const override { return static_cast<int64_t>(n_ - pos_); }
    const uint8_t* Take(size_t n) override {
        if (n > n_ - pos_) return nullptr;
        const uint8_t* p = data_ + pos_;
        pos_ += n;
        return p;
    }
    const uint8_t* TakeKept(size_t n, std::unique_ptr<uint8_t[]>&) override { return Take(n); }

private:
    const uint8_t* data_;
    size_t n_;
    size_t pos_ = 0;
};

class FileSource : public ByteSource {
public:
    bool Open(const FilePath& path) {
        if (!file_.OpenRead(path)) return false;
        size_ = file_.Size();
        return size_ >= 0;
    }
    int64_t Remaining() const override { return size_ - pos_; }
    const uint8_t* Take(size_t n) override {
        if (static_cast<int64_t>(n) > Remaining() || n > size_t{INT32_MAX}) return nullptr;
        if (n > capacity_) {
            // Not zeroed: only the bytes read are used, and untouched pages of a large
            // layer buffer then cost no memory.
            buffer_.reset(new (std::nothrow) uint8_t[n]);
            capacity_ = buffer_ ? n : 0;
            if (!buffer_) return nullptr;
        }
        return ReadInto(buffer_.get(), n) ? buffer_.get() : nullptr;
    }
    const uint8_t* TakeKept(size_t n, std::unique_ptr<uint8_t[]>& holder) override {
        if (static_cast<int64_t>(n) > Remaining() || n > size_t{INT32_MAX}) return nullptr;
        holder.reset(new (std::nothrow) uint8_t[n > 0 ? n : 1]);
        return holder && ReadInto(holder.get(), n) ? holder.get() : nullptr;
    }

private:
    bool ReadInto(uint8_t* to, size_t n) {
        if (n > 0 && file_.Read(to, static_cast<int32_t>(n)) != static_cast<int32_t>(n))
            return false;
        pos_ += static_cast<int64_t>(n);
        return true;
    }

    File file_;
    int64_t size_ = 0;
    int64_t pos_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t capacity_ = 0;
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(const void* p, size_t n) = 0;
};

class FileSink : public ByteSink {
public:
    explicit FileSink(AtomicFileWriter& out) : out_(out) {}
    bool Write(const void* p, size_t n) override { return out_.Write(p, n); }

private:
    AtomicFileWriter& out_;
};

// Coding buffers of one size, each used by one piece at a time.
class BufferPool {
public:
    // Up to count buffers of n bytes, as many as there is memory for.
    BufferPool(int32_t count, size_t n) {
        free_.reserve(static_cast<size_t>(count));  // Give never allocates
        for (int32_t k = 0; k < count; ++k) {
            // Not zeroed: pages the coding never reaches are never made resident.
            std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[n]);
            if (!buffer) break;
            free_.push_back(buffer.get());
            owned_.push_back(std::move(buffer));
        }
    }
    int32_t Size() const { return static_cast<int32_t>(owned_.size()); }
    // A free buffer: there is one while no more pieces than Size() run at once.
    uint8_t* Take() {
        const std::lock_guard<std::mutex> hold(lock_);
        uint8_t* b = free_.back();
        free_.pop_back();
        return b;
    }
    void Give(uint8_t* b) {
        const std::lock_guard<std::mutex> hold(lock_);
        free_.push_back(b);
    }

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<uint8_t[]>> owned_;
    std::vector<uint8_t*> free_;
};

class VectorSink : public ByteSink {
public:
    explicit VectorSink(std::vector<uint8_t>& out) : out_(out) {}
    bool Write(const void* p, size_t n) override {
        const auto* b = static_cast<const uint8_t*>(p);
        out_.insert(out_.end(), b, b + n);
        return true;
    }

private:
    std::vector<uint8_t>& out_;
};

// The fewest coded bytes that can stand for count pixels: runs of 124 (the pixel size
// of modes 0..2, the smaller one, since the mode is not known yet).
int64_t MinCodedSize(int64_t count) {
    return (count + kMaxRunCount - 1) / kMaxRunCount * (1 + WpbPixelBytes(false));
}

// One layer's record and coded bytes as read, with its layer in the stack.
struct LayerBytes {
    Layer* layer = nullptr;
    const uint8_t* coded = nullptr;
    size_t n = 0;
    std::unique_ptr<uint8_t[]> kept;  // holds the coded bytes when the source does not
};

// Reads layer i's record and coded bytes, and adds the layer to the stack (made with the
// first layer) with its mode, opacity and visibility; its pixels are left to decode.
WpbStatus ReadLayerRecord(ByteSource& src, const WpbHeader& h, int64_t count, int32_t i,
                          std::unique_ptr<LayerStack>& stack, LayerBytes& out) {
    if (src.Remaining() < WpbLayerHeadSize) return WpbStatus::Damaged;
    const uint8_t* rec = src.Take(WpbLayerHeadSize);
    if (!rec) return WpbStatus::ReadFailed;
    const uint8_t mode = rec[0], opacity = rec[1], visible = rec[2];
    const int64_t n = static_cast<int32_t>(GetInt32(rec + 8));
    // The layer must leave room for the event part that follows it.
    if (!IsLayerMode(mode) || n < MinCodedSize(count) || n > src.Remaining() - h.eventLength)
        return WpbStatus::Damaged;
    const uint8_t* coded = src.TakeKept(static_cast<size_t>(n), out.kept);
    if (!coded) return WpbStatus::ReadFailed;
    if (!stack) stack = std::make_unique<LayerStack>(h.width, h.height);
    if (i == 0) {
        stack->GetLayer(0)->SetMode(mode);
    } else if (!stack->AddLayer(mode)) {
        return WpbStatus::OutOfMemory;
    }
    stack->SetLayerOpacity(i, opacity);
    // Only the two values the writer uses; anything else keeps the default.
    if (visible <= 1) stack->SetLayerVisible(i, visible);
    out.layer = stack->GetLayer(i);
    out.coded = coded;
    out.n = static_cast<size_t>(n);
    return WpbStatus::Loaded;
}

WpbStatus ReadWpb(ByteSource& src, bool thumbnails, WpbContent& content) {
    content = WpbContent{};
    if (src.Remaining() < WpbHeaderSize) return WpbStatus::UnknownFormat;
    const uint8_t* head = src.Take(WpbHeaderSize);
    if (!head) return WpbStatus::ReadFailed;
    if (std::memcmp(head, WpbMagic, 4) != 0) return WpbStatus::UnknownFormat;
    const WpbHeader h = ParseWpbHeader(head);
    if (h.noPixels != 0) return WpbStatus::NoPixels;
    if (h.width < 1 || h.width > WpbMaxSide || h.height < 1 || h.height > WpbMaxSide)
        return WpbStatus::Damaged;
    if (h.lastLayer >= MaxLayers || h.currentLayer > h.lastLayer || h.eventLength < 0)
        return WpbStatus::Damaged;
    const int64_t count = int64_t{h.width} * h.height;
    // Every layer needs its head and some coded bytes: a file far too short for its
    // header is refused before anything is allocated.
    const int64_t layers = int64_t{h.lastLayer} + 1;
    if (layers * (WpbLayerHeadSize + MinCodedSize(count)) + h.eventLength > src.Remaining())
        return WpbStatus::Damaged;

    std::unique_ptr<LayerStack> stack;
    try {
        // The layers' records are read in their order, each with its layer made in the
        // stack, and their pixels decoded side by side on the worker threads: a layer is
        // read while those below it are decoded. The first layer that fails (in file
        // order) gives the result.
        InTurn turn;
        std::mutex failureLock;
        int32_t failedLayer = h.lastLayer + 1;
        WpbStatus failure = WpbStatus::Loaded;
        const auto fail = [&](int32_t i, WpbStatus status) {
            const std::lock_guard<std::mutex> hold(failureLock);
            if (i < failedLayer) failedLayer = i, failure = status;
        };
        ParallelFor(h.lastLayer + 1, [&](int32_t i) {
            LayerBytes bytes;
            WpbStatus status = WpbStatus::Loaded;
            const bool entered = turn.Enter(i);
            try {
                if (entered) status = ReadLayerRecord(src, h, count, i, stack, bytes);
            } catch (const std::bad_alloc&) {
                status = WpbStatus::OutOfMemory;
            }
            turn.Leave(i, status == WpbStatus::Loaded);
            if (!entered) return;  // an earlier layer failed
            if (status != WpbStatus::Loaded) return fail(i, status);
            try {
                TiledImage& image = bytes.layer->Image();
                if (!DecodeLayerImage(bytes.coded, bytes.n, bytes.layer->Mode() == lmAlpha, image))
                    return fail(i, WpbStatus::Damaged);
                if (thumbnails) image.RenderThumbnail(bytes.layer->Thumbnail());
            } catch (const std::bad_alloc&) {
                fail(i, WpbStatus::OutOfMemory);
            }
        });
        if (failure != WpbStatus::Loaded) return failure;
        stack->Flow().Reset();
        stack->SetCurrent(h.currentLayer);
        stack->SetPaperColor(h.paperColor & 0x00FFFFFFu);

        if (h.eventLength > src.Remaining()) return WpbStatus::Damaged;
        if (h.eventLength > 0) {
            const uint8_t* events = src.Take(static_cast<size_t>(h.eventLength));
            if (!events) return WpbStatus::ReadFailed;
            const EventScan scan = ScanEventStream(events, static_cast<size_t>(h.eventLength));
            // Only the history up to its first end record counts: anything behind it
            // would sit behind the end record in the recording and never be played.
            if (scan.stop == StreamStop::EndRecord &&
                (scan.firstCode == evNewPaper || scan.firstCode == evNewPaperAlt)) {
                content.events.assign(events, events + scan.end);
                content.eventsUsable = true;
            }
        }
    } catch (const std::bad_alloc&) {
        content.events.clear();
        content.eventsUsable = false;
        return WpbStatus::OutOfMemory;
    }
    content.header = h;
    content.layers = std::move(stack);
    return WpbStatus::Loaded;
}

bool WriteWpb(ByteSink& out, const LayerStack& stack, bool exportDisabled, const uint8_t* events,
              size_t eventLength) {
    const Layer* bottom = stack.GetLayer(0);
    if (!bottom || eventLength > size_t{INT32_MAX}) return false;
    const int32_t w = bottom->Image().Width(), h = bottom->Image().Height();
    WpbHeader header;
    header.width = w;
    header.height = h;
    header.paperColor = stack.PaperColor();
    header.lastLayer = static_cast<uint8_t>(stack.LastIndex());
    header.currentLayer = static_cast<uint8_t>(stack.CurrentIndex());
    header.exportDisabled = exportDisabled ? 1 : 0;
    header.eventLength = static_cast<int32_t>(eventLength);
    uint8_t head[WpbHeaderSize];
    FormatWpbHeader(header, head);
    if (!out.Write(head, sizeof head)) return false;

    const int64_t count = int64_t{w} * h;
    bool anyAlpha = false;
    for (int32_t i = 0; i <= stack.LastIndex(); ++i) anyAlpha |= stack.GetLayerMode(i) == lmAlpha;
    // The layers are coded side by side, each on a worker thread into a buffer sized for
    // the worst case of the widest pixel in use, and written in their order, each by the
    // thread that coded it once the one below is written: the others go on coding
    // meanwhile. One buffer per thread, as many as there is memory for (at least one).
    const int32_t layers = stack.LastIndex() + 1;
    const int64_t bound = WpbCodedBound(count, anyAlpha) + WpbCodedSlack;
    BufferPool pool(std::min(WorkerThreads(), layers), static_cast<size_t>(bound));
    if (pool.Size() == 0) return false;
    InTurn turn;
    ParallelFor(layers, pool.Size(), [&](int32_t i) {
        const Layer& layer = *stack.GetLayer(i);
        uint8_t rec[WpbLayerHeadSize] = {};
        rec[0] = layer.Mode(), rec[1] = layer.Opacity(), rec[2] = layer.Visible();
        uint8_t* coded = pool.Take();
        size_t n = 0;
        bool ok = !turn.Failed();
        try {
            if (ok) n = EncodeLayerImage(layer.Image(), layer.Mode() == lmAlpha, coded);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        PutInt32(rec + 8, static_cast<uint32_t>(n));
        // Every turn ends, whatever happens in it: the later layers wait for it.
        try {
            if (turn.Enter(i) && ok) ok = out.Write(rec, WpbLayerHeadSize) && out.Write(coded, n);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        turn.Leave(i, ok);
        pool.Give(coded);
    });
    if (turn.Failed()) return false;
    return eventLength == 0 || out.Write(events, eventLength);
}

}  // namespace

WpbStatus ReadWpbFile(const FilePath& path, bool thumbnails, WpbContent& content) {
    content = WpbContent{};
    // Streamed layer by layer, not read whole: a large canvas's file may pass the
    // whole-file limit, and holding it beside the decoded layers would double the peak.
    FileSource src;
    if (!src.Open(path)) return WpbStatus::ReadFailed;
    return ReadWpb(src, thumbnails, content);
}

WpbStatus ReadWpbMemory(const uint8_t* data, size_t n, bool thumbnails, WpbContent& content) {
    MemorySource src(data, n);
    return ReadWpb(src, thumbnails, content);
}

bool WriteWpbFile(const FilePath& path, const LayerStack& layers, bool exportDisabled,
                  const uint8_t* events, size_t eventLength) {
    AtomicFileWriter file;
    if (!file.Open(path)) return false;
    FileSink sink(file);
    try {
        if (!WriteWpb(sink, layers, exportDisabled, events, eventLength)) return false;
    } catch (const std::bad_alloc&) {
        return false;  // the writer's destructor removes the temporary file
    }
    return file.Commit();
}

bool WriteWpbMemory(std::vector<uint8_t>& out, const LayerStack& layers, bool exportDisabled,
                    const uint8_t* events, size_t eventLength) {
    out.clear();
    VectorSink sink(out);
    try {
        return WriteWpb(sink, layers, exportDisabled, events, eventLength);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

}  // namespace brisolan
