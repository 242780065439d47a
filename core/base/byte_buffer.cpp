/*
 * Keeps an in-memory byte buffer with separate read and write positions and reads and writes whole
 * files. ByteBuffer stores integers little-endian, grows through Reserve in zeroed blocks, and can
 * be filled at once from a file through ReadWholeFile's allocate callback. ReadFileInto is the one
 * reader behind ReadWholeFile and ReadFileHead, and it does its reading through File.
 * AtomicFileWriter writes to a side file and renames it over the target only after a flush to
 * disk, so the target holds either its old bytes or the complete new ones.
 */
#include "base/byte_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "base/file_platform.h"

namespace brisolan {

namespace {

// The largest block the buffer may own, because sizes and positions are held in int32_t.
constexpr int64_t kMaxBlock = std::numeric_limits<int32_t>::max();

int32_t ClampPos(int64_t pos, int32_t limit) {
    return static_cast<int32_t>(std::clamp<int64_t>(pos, 0, limit));
}

}  // namespace

// ---- ByteBuffer ----

ByteBuffer::Block ByteBuffer::ZeroedBlock(size_t size) {
    return Block(static_cast<uint8_t*>(std::calloc(size, 1)));
}

// A negative capacity counts as zero. The requested capacity also becomes the growth step, so a
// buffer built with 0 grows by exactly what each Reserve asks for. capacity_ records the size only
// if the block was obtained.
ByteBuffer::ByteBuffer(int32_t capacity) {
    if (capacity < 0) capacity = 0;
    growthStep_ = capacity;
    if (capacity > 0) data_ = ZeroedBlock(static_cast<size_t>(capacity));
    if (data_) capacity_ = capacity;
}

ByteBuffer::~ByteBuffer() = default;

// Makes room for n more bytes past writePos_. For example, with capacity 1024, step 1024, write
// position 1000 and n 100, 1100 exceeds 1024, so the block grows to 1024 + 1024 = 2048. On any
// failure the old block stays as it was.
bool ByteBuffer::Reserve(int32_t n) {
    if (n < 0) return false;
    if (int64_t{writePos_} + n <= capacity_) return true;
    // writePos_ <= capacity_ always holds, so this covers write position + n.
    const int64_t grown = int64_t{capacity_} + std::max(n, growthStep_);
    if (grown > kMaxBlock) return false;
    Block block = ZeroedBlock(static_cast<size_t>(grown));
    if (!block) return false;
    // The whole old block moves, not only the data; the new part starts zeroed so
    // that nothing stale or random can ever be read back from it.
    if (capacity_ > 0) std::memcpy(block.get(), data_.get(), static_cast<size_t>(capacity_));
    data_ = std::move(block);
    capacity_ = static_cast<int32_t>(grown);
    return true;
}

template <typename T>
void ByteBuffer::WriteValue(T value, int32_t offset) {
    constexpr int32_t size = sizeof(T);
    if (!Reserve(size)) return;
    // The offset is relative to the write position. A nonzero offset patches bytes near the end
    // without moving writePos_, and a write that Fits rejects against capacity_ is dropped
    // silently.
    const int64_t pos = int64_t{writePos_} + offset;
    if (!Fits(pos, size, capacity_)) return;
    using U = std::make_unsigned_t<T>;
    const U bits = static_cast<U>(value);
    uint8_t* p = data_.get() + pos;
    // Least significant byte first: 0x01020304 is stored as 04 03 02 01.
    for (int32_t i = 0; i < size; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
    if (offset == 0) writePos_ += size;
}

template <typename T>
T ByteBuffer::ReadValue(int32_t offset) {
    constexpr int32_t size = sizeof(T);
    // Reads may only cover bytes already written, so the limit is writePos_, not capacity_. Out of
    // range gives 0 and leaves readPos_ unchanged.
    const int64_t pos = int64_t{readPos_} + offset;
    if (!Fits(pos, size, writePos_)) return 0;
    using U = std::make_unsigned_t<T>;
    const uint8_t* p = data_.get() + pos;
    U bits = 0;
    // Assembling the value in the unsigned type and casting back keeps the sign: the bytes FF FF
    // read as an int16_t give -1.
    for (int32_t i = 0; i < size; ++i) bits = static_cast<U>(bits | (U{p[i]} << (8 * i)));
    if (offset == 0) readPos_ += size;
    return static_cast<T>(bits);
}

void ByteBuffer::WriteByte(uint8_t value, int32_t offset) {
    WriteValue<uint8_t>(value, offset);
}
void ByteBuffer::WriteWord(uint16_t value, int32_t offset) {
    WriteValue<uint16_t>(value, offset);
}
void ByteBuffer::WriteSmallInt(int16_t value, int32_t offset) {
    WriteValue<int16_t>(value, offset);
}
void ByteBuffer::WriteInt(int32_t value, int32_t offset) {
    WriteValue<int32_t>(value, offset);
}

bool ByteBuffer::WriteBuffer(const void* src, int32_t n) {
    if (n < 0 || !Reserve(n)) return false;
    if (n > 0) std::memmove(data_.get() + writePos_, src, static_cast<size_t>(n));
    writePos_ += n;
    return true;
}

uint8_t ByteBuffer::ReadByte(int32_t offset) {
    return ReadValue<uint8_t>(offset);
}
uint16_t ByteBuffer::ReadWord(int32_t offset) {
    return ReadValue<uint16_t>(offset);
}
int16_t ByteBuffer::ReadSmallInt(int32_t offset) {
    return ReadValue<int16_t>(offset);
}

bool ByteBuffer::ReadBuffer(void* dst, int32_t n) {
    if (n < 0 || !Fits(readPos_, n, writePos_)) return false;
    if (n > 0) std::memmove(dst, data_.get() + readPos_, static_cast<size_t>(n));
    readPos_ += n;
    return true;
}

void ByteBuffer::SkipRead(int32_t n) {
    // The new position is clamped into 0..capacity_, so a negative n moves back but never below 0.
    readPos_ = ClampPos(int64_t{readPos_} + n, capacity_);
}
void ByteBuffer::SkipWrite(int32_t n) {
    writePos_ = ClampPos(int64_t{writePos_} + n, capacity_);
}
void ByteBuffer::SetWritePos(int32_t n) {
    writePos_ = ClampPos(n, capacity_);
}

// The percentage of the written bytes already read. For example, read position 50 of 200 gives 25.
// An empty buffer reports 100.
float ByteBuffer::ReadProgress() const {
    if (capacity_ == 0 || writePos_ == 0) return 100.0f;
    return static_cast<float>(readPos_) / static_cast<float>(writePos_) * 100.0f;
}

bool ByteBuffer::LoadFromFile(const FilePath& path, int64_t maxSize) {
    Block block;
    int32_t n = 0;
    // The reader calls this once with the final size. n keeps that size for capacity_, and malloc
    // leaves the block unzeroed.
    const auto allocate = [&](size_t size) -> uint8_t* {
        n = static_cast<int32_t>(size);
        if (size == 0) return nullptr;
        block.reset(static_cast<uint8_t*>(std::malloc(size)));  // the file fills it whole
        return block.get();
    };
    // Capping at kMaxBlock keeps the int32_t cast of the size exact. On failure the buffer's old
    // contents stay untouched.
    if (ReadWholeFile(path, allocate, std::min(maxSize, kMaxBlock)) != FileReadStatus::Ok)
        return false;
    data_ = std::move(block);
    // The whole file counts as written and nothing as read. An empty file leaves no block and a
    // capacity of 0.
    capacity_ = writePos_ = n;
    readPos_ = 0;
    return true;
}

// ---- Whole files ----

namespace {

// Reads the file's first bytes, at most maxSize of them: with head unset a longer file
// is TooLarge, and a file that grows while it is read is refused as not read whole.
FileReadStatus ReadFileInto(const FilePath& path, const std::function<uint8_t*(size_t)>& allocate,
                            int64_t maxSize, bool head) {
    File file;
    if (!file.OpenRead(path)) return FileReadStatus::CannotOpen;
    const int64_t size = file.Size();
    if (size < 0) return FileReadStatus::ReadFailed;
    // The caller's limit is further capped by kMaxLoadFileSize. In head mode a longer file is
    // simply cut at the limit.
    maxSize = std::min(maxSize, kMaxLoadFileSize);
    if (!head && size > maxSize) return FileReadStatus::TooLarge;
    const int64_t want = std::min(size, maxSize);
    uint8_t* dst = allocate(static_cast<size_t>(want));
    // A null pointer is acceptable only for an empty file.
    if (dst == nullptr && want > 0) return FileReadStatus::OutOfMemory;
    // The file is read in 16 MiB pieces so that each Read count fits int32_t.
    constexpr int64_t kChunk = int64_t{1} << 24;
    for (int64_t done = 0; done < want;) {
        const auto n = static_cast<int32_t>(std::min(kChunk, want - done));
        if (file.Read(dst + done, n) != n) return FileReadStatus::ReadFailed;
        done += n;
    }
    uint8_t extra;
    // After the expected bytes, one more successful byte means the file grew during the read.
    if (!head && file.Read(&extra, 1) != 0) return FileReadStatus::ReadFailed;
    return file.Failed() ? FileReadStatus::ReadFailed : FileReadStatus::Ok;
}

FileReadStatus ReadFileIntoVector(const FilePath& path, std::vector<uint8_t>& out, int64_t maxSize,
                                  bool head) {
    std::vector<uint8_t> bytes;
    const auto allocate = [&](size_t size) -> uint8_t* {
        try {
            // An allocation failure becomes a null pointer, which the reader reports as
            // OutOfMemory.
            bytes.resize(size);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return bytes.data();
    };
    const FileReadStatus status = ReadFileInto(path, allocate, maxSize, head);
    // out is replaced only on success, so on any failure the caller keeps its earlier contents.
    if (status == FileReadStatus::Ok) out.swap(bytes);
    return status;
}

}  // namespace

FileReadStatus ReadWholeFile(const FilePath& path, std::vector<uint8_t>& out, int64_t maxSize) {
    return ReadFileIntoVector(path, out, maxSize, false);
}

FileReadStatus ReadWholeFile(const FilePath& path, const std::function<uint8_t*(size_t)>& allocate,
                             int64_t maxSize) {
    return ReadFileInto(path, allocate, maxSize, false);
}

FileReadStatus ReadFileHead(const FilePath& path, std::vector<uint8_t>& out, int64_t maxBytes) {
    return ReadFileIntoVector(path, out, maxBytes, true);
}

// ---- File ----

bool File::OpenRead(const FilePath& path) {
    // Reopening first closes any open handle and clears the failure flag. An empty path fails
    // without calling the platform.
    Close();
    failed_ = false;
    writing_ = false;
    if (path.empty()) return false;
    handle_ = PlatformOpen(path, false);
    return handle_ != nullptr;
}

bool File::OpenWrite(const FilePath& path) {
    Close();
    failed_ = false;
    writing_ = true;
    if (path.empty()) return false;
    handle_ = PlatformOpen(path, true);
    if (handle_ == nullptr) return false;
    // Writers hand over many small pieces (records, rows, runs); a large buffer keeps
    // the system calls few, which matters most under Wine.
    std::setvbuf(handle_, nullptr, _IOFBF, 1 << 16);
    return true;
}

int32_t File::Read(void* dst, int32_t n) {
    if (handle_ == nullptr || n <= 0) return 0;
    const size_t got = std::fread(dst, 1, static_cast<size_t>(n), handle_);
    // A short read at end of file is not a failure. Only a stream error sets failed_.
    if (got < static_cast<size_t>(n) && std::ferror(handle_)) failed_ = true;
    return static_cast<int32_t>(got);
}

int32_t File::Write(const void* src, int32_t n) {
    if (n <= 0) return 0;
    if (handle_ == nullptr) {
        failed_ = true;
        return 0;
    }
    const size_t put = std::fwrite(src, 1, static_cast<size_t>(n), handle_);
    if (put < static_cast<size_t>(n)) failed_ = true;
    return static_cast<int32_t>(put);
}

bool File::WriteAll(const void* src, size_t n) {
    auto p = static_cast<const uint8_t*>(src);
    while (n > 0) {
        // Pieces of at most 1 GiB keep each count within int32_t.
        const int32_t chunk = static_cast<int32_t>(std::min<size_t>(n, size_t{1} << 30));
        if (Write(p, chunk) != chunk) return false;
        p += chunk;
        n -= static_cast<size_t>(chunk);
    }
    return !failed_;
}

int32_t File::ReadInt(bool* ok) {
    uint8_t b[4];
    const bool whole = Read(b, 4) == 4;
    if (ok != nullptr) *ok = whole;
    if (!whole) {
        failed_ = true;
        return 0;
    }
    // The bytes are assembled least significant byte first, matching ByteBuffer's order.
    return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                uint32_t{b[3]} << 24);
}

bool File::WriteInt(int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    return Write(b, 4) == 4;
}

int64_t File::Size() {
    if (handle_ == nullptr) return -1;
    // Buffered writes are flushed first, so the size includes them.
    if (writing_ && std::fflush(handle_) != 0) failed_ = true;
    return PlatformFileSize(handle_);
}

bool File::Flush(bool toDisk) {
    if (handle_ == nullptr) return false;
    if (std::fflush(handle_) != 0 || (toDisk && !PlatformFlushToDisk(handle_))) failed_ = true;
    return !failed_;
}

bool File::Close() {
    if (handle_ == nullptr) return true;
    // The result reflects every earlier failure on this file, not only fclose, because failed_
    // stays set until the next Open.
    if (std::fclose(handle_) != 0) failed_ = true;
    handle_ = nullptr;
    return !failed_;
}

// ---- free functions ----

int64_t FileSizeOf(const FilePath& path) {
    File file;
    if (!file.OpenRead(path)) return -1;
    return file.Size();
}

void CopyBytes(const void* src, void* dst, int64_t n) {
    if (n > 0) std::memmove(dst, src, static_cast<size_t>(n));
}

// ---- AtomicFileWriter ----

bool AtomicFileWriter::Open(const FilePath& target) {
    Discard();
    if (target.empty()) return false;
    target_ = target;
    temp_ = target_;
    // The data goes to the target's name with "~tmp" appended, and the target itself is untouched
    // until Commit.
    temp_ += "~tmp";
    if (!file_.OpenWrite(temp_)) {
        temp_.clear();
        return false;
    }
    return true;
}

bool AtomicFileWriter::Commit() {
    if (temp_.empty()) return false;
    bool ok = file_.IsOpen() && !file_.Failed() && file_.Flush(true);
    // Close comes first in the expression so that it runs even when the flush already failed.
    ok = file_.Close() && ok;
    if (ok) ok = PlatformRenameOver(temp_, target_);
    std::error_code ec;
    // If the flush, close or rename failed, the side file is removed and the target keeps its old
    // bytes.
    if (!ok) std::filesystem::remove(temp_, ec);
    temp_.clear();
    return ok;
}

void AtomicFileWriter::Discard() {
    // A writer that was never opened, or was already committed, has nothing to remove.
    if (temp_.empty()) return;
    file_.Close();
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    temp_.clear();
}

bool WriteFileAtomically(const FilePath& path, const void* data, size_t n) {
    AtomicFileWriter out;
    return out.Open(path) && out.Write(data, n) && out.Commit();
}

}  // namespace brisolan
