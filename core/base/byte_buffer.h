// A growable byte buffer with separate read and write positions, a thin file
// wrapper, and a writer that replaces a file only once the new one is complete.
//
// Every byte the program stores or sends passes through these classes: the event
// stream, the event part of layered image files and the network buffers. Much of
// that data comes from outside (files, peers), so the buffer never touches memory
// outside its block whatever positions, offsets or counts it is given: a read past
// the stored data returns 0 and moves nothing, a write or patch that would land
// outside the block stores nothing. Valid callers see none of this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace brisolan {

// The largest file ReadWholeFile reads into memory unless the caller asks for less.
// Positions are 32-bit, and no stream or image file of a 6399-pixel canvas comes near.
constexpr int64_t kMaxLoadFileSize = int64_t{1} << 30;

// Paths are wide from the shell to the open call: a std::filesystem::path opens
// through the wide API on Windows (any name the shell gives works) and as bytes on
// POSIX. Code page 932 stays inside file formats, never in a file's name.
using FilePath = std::filesystem::path;

enum class FileReadStatus : uint8_t {
    Ok,
    CannotOpen,  // no file at the path, or it cannot be opened
    TooLarge,    // more bytes than the caller accepts (never more than kMaxLoadFileSize)
    ReadFailed,  // not a regular file, a short read, or the file grew while it was read
    OutOfMemory,
};

// The one way the program reads a whole file into memory. out is replaced only on Ok.
FileReadStatus ReadWholeFile(const FilePath& path, std::vector<uint8_t>& out,
                             int64_t maxSize = kMaxLoadFileSize);
// The same into a block of the caller's: allocate(size) returns room for size bytes,
// or null when there is none (OutOfMemory). Nothing is allocated unless the size fits.
FileReadStatus ReadWholeFile(const FilePath& path, const std::function<uint8_t*(size_t)>& allocate,
                             int64_t maxSize = kMaxLoadFileSize);
// The first maxBytes of a file that may hold more: for formats whose data ends before
// whatever trailing bytes a writer left. Short files are read whole.
FileReadStatus ReadFileHead(const FilePath& path, std::vector<uint8_t>& out, int64_t maxBytes);

class ByteBuffer {
public:
    // Allocates capacity bytes (zeroed); the capacity is also the growth step. An
    // allocation that fails leaves an empty buffer, which grows on the first write.
    explicit ByteBuffer(int32_t capacity);
    ~ByteBuffer();
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // Makes room for n more bytes at the write position: grows the block by
    // max(n, growth step) when needed. False when the block cannot grow (it would
    // pass 2 GiB, or memory ran out); nothing changes then.
    bool Reserve(int32_t n);

    // offset 0 appends and advances the write position. Any other offset stores at
    // write position + offset and moves nothing (a negative offset patches bytes
    // already written). A store that would fall outside the block does nothing.
    void WriteByte(uint8_t value, int32_t offset = 0);
    void WriteWord(uint16_t value, int32_t offset = 0);
    void WriteSmallInt(int16_t value, int32_t offset = 0);
    void WriteInt(int32_t value, int32_t offset = 0);
    // Appends n bytes. False (nothing written) for a negative n or a failed growth.
    bool WriteBuffer(const void* src, int32_t n);

    // Read the value at read position + offset; offset 0 advances. A value that is
    // not wholly inside the stored data reads as 0 and nothing moves.
    uint8_t ReadByte(int32_t offset = 0);
    uint16_t ReadWord(int32_t offset = 0);
    int16_t ReadSmallInt(int32_t offset = 0);
    // All or nothing: false (nothing copied, nothing moved) when fewer than n bytes remain.
    bool ReadBuffer(void* dst, int32_t n);

    // Move a position by n. The read position may run ahead of the write position
    // (Remaining turns negative) but both stay within 0..capacity.
    void SkipRead(int32_t n);
    void SkipWrite(int32_t n);  // adopts bytes put at WritePointer after a Reserve
    void SetWritePos(int32_t n);
    void ResetRead() { readPos_ = 0; }
    void Clear() { readPos_ = writePos_ = 0; }

    int32_t Remaining() const { return writePos_ - readPos_; }
    // Read position as a percentage of the data; 100 when there is nothing.
    float ReadProgress() const;

    uint8_t* Memory() { return data_.get(); }
    const uint8_t* Memory() const { return data_.get(); }
    uint8_t* ReadPointer() { return data_.get() + readPos_; }
    uint8_t* WritePointer() { return data_.get() + writePos_; }
    int32_t ReadPos() const { return readPos_; }
    int32_t WritePos() const { return writePos_; }  // also the length of the data
    int32_t Capacity() const { return capacity_; }
    int32_t GrowthStep() const { return growthStep_; }

    // Replaces the block with the whole file (ReadWholeFile): capacity = write
    // position = its size, read position 0. False, with the buffer unchanged, when the
    // file cannot be opened, is larger than maxSize, or cannot be read whole.
    bool LoadFromFile(const FilePath& path, int64_t maxSize = kMaxLoadFileSize);

private:
    // Whether [pos, pos + size) lies within [0, limit).
    static bool Fits(int64_t pos, int64_t size, int64_t limit) {
        return pos >= 0 && size >= 0 && pos + size <= limit;
    }
    template <typename T>
    void WriteValue(T value, int32_t offset);
    template <typename T>
    T ReadValue(int32_t offset);

    // Blocks come zeroed from calloc: a large one is fresh pages from the system, so
    // the zeroes cost nothing until a page is written.
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    using Block = std::unique_ptr<uint8_t[], Free>;
    static Block ZeroedBlock(size_t size);

    Block data_;
    int32_t readPos_ = 0;
    int32_t capacity_ = 0;
    int32_t writePos_ = 0;
    int32_t growthStep_ = 0;
};

// One open file (or none). Opens, reads and writes report what really happened:
// a failed open returns false and leaves no handle, Read and Write return the
// bytes actually moved, and every short read or write is remembered in Failed()
// so that a writer can check once at the end.
class File {
public:
    File() = default;
    ~File() { Close(); }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool OpenRead(const FilePath& path);   // an existing file, read-only, at offset 0
    bool OpenWrite(const FilePath& path);  // created or truncated, at offset 0
    bool IsOpen() const { return handle_ != nullptr; }

    int32_t Read(void* dst, int32_t n);         // bytes read; 0 when closed or n <= 0
    int32_t Write(const void* src, int32_t n);  // bytes written; 0 when closed or n <= 0
    bool WriteAll(const void* src, size_t n);   // any length; false unless all went out
    // 4 bytes little-endian; a short read gives 0 (and *ok false when asked).
    int32_t ReadInt(bool* ok = nullptr);
    bool WriteInt(int32_t value);

    int64_t Size();  // size of the open file in bytes; -1 when unknown
    // Pushes buffered bytes to the system, and with toDisk to the disk itself.
    bool Flush(bool toDisk = false);
    bool Failed() const { return failed_; }
    // Closes the handle when one is open. False when buffered bytes could not be
    // written out (a full disk often shows only here) or any earlier write fell short.
    bool Close();

private:
    std::FILE* handle_ = nullptr;
    bool writing_ = false;
    bool failed_ = false;
};

// Size in bytes of the file; -1 when it cannot be opened.
int64_t FileSizeOf(const FilePath& path);
// Overlap-safe byte move; nothing for n <= 0.
void CopyBytes(const void* src, void* dst, int64_t n);

// Writes a file so that a failure never destroys what was there: the bytes go to
// a temporary file beside the target, which replaces the target only when every
// write, the flush and the close succeeded. Without Commit (or when it fails) the
// temporary file is removed and any existing target is left exactly as it was.
//
//     AtomicFileWriter out;
//     if (!out.Open(path)) return false;
//     out.Write(header, 32); ...
//     return out.Commit();
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    ~AtomicFileWriter() { Discard(); }
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool Open(const FilePath& target);
    bool Write(const void* src, size_t n) { return file_.WriteAll(src, n); }
    bool WriteInt(int32_t value) { return file_.WriteInt(value); }
    // Sends what was written so far to the disk (the commit then has less left to wait
    // for); false when the file has failed.
    bool FlushToDisk() { return !file_.Failed() && file_.Flush(true); }
    // True when the target now holds exactly the bytes written.
    bool Commit();
    // Abandons the new file; the target is untouched.
    void Discard();

    const FilePath& TempName() const { return temp_; }

private:
    File file_;
    FilePath target_;
    FilePath temp_;
};

// The whole of data as the file, through AtomicFileWriter.
bool WriteFileAtomically(const FilePath& path, const void* data, size_t n);

}  // namespace brisolan
