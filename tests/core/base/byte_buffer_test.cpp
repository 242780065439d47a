#include "base/byte_buffer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/resource.h>

#include <csignal>
#endif

#include "test_files.h"

using namespace brisolan;
namespace fs = std::filesystem;

namespace {

using testing_files::Bytes;
using testing_files::ReadAll;
using testing_files::Stored;
using testing_files::WriteAll;

using MemoryFileTest = testing_files::TempFolderTest;

}  // namespace

TEST(ByteBuffer, GrowsByAtLeastTheStepAndKeepsTheWholeBlock) {
    ByteBuffer m(4);
    m.WriteByte(0xAA);
    const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ASSERT_TRUE(m.WriteBuffer(ten, 10));
    EXPECT_EQ(m.Capacity(), 4 + 10);  // grows by max(n, step)
    EXPECT_EQ(m.WritePos(), 11);
    EXPECT_EQ(Stored(m), (Bytes{0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    m.WriteInt(-1);  // 3 bytes spare: grows by the step
    EXPECT_EQ(m.Capacity(), 18);
    // New space is zeroed, so stray reads of it are at least deterministic.
    EXPECT_EQ(m.Memory()[15], 0);
    EXPECT_EQ(m.Memory()[17], 0);
}

TEST(ByteBuffer, WritersAreLittleEndianAndPatchWithoutMoving) {
    ByteBuffer m(8);
    m.WriteInt(0x12345678);
    m.WriteSmallInt(-2);
    m.WriteWord(0xABCD);
    m.WriteByte(0x7F);
    EXPECT_EQ(Stored(m), (Bytes{0x78, 0x56, 0x34, 0x12, 0xFE, 0xFF, 0xCD, 0xAB, 0x7F}));

    ByteBuffer twenty(64);
    const Bytes zeros(20, 0);
    twenty.WriteBuffer(zeros.data(), 20);
    twenty.WriteWord(0x0201, -8);
    EXPECT_EQ(twenty.WritePos(), 20);
    Bytes expected(20, 0);
    expected[12] = 0x01;
    expected[13] = 0x02;
    EXPECT_EQ(Stored(twenty), expected);
}

TEST(ByteBuffer, PatchesOutsideTheBlockStoreNothing) {
    ByteBuffer m(16);
    const Bytes four{1, 2, 3, 4};
    m.WriteBuffer(four.data(), 4);
    m.WriteWord(0xFFFF, -5);  // would start before byte 0
    m.WriteInt(-1, 100);      // far past the block
    m.WriteByte(9, 11);       // past the data but inside the block: allowed
    EXPECT_EQ(Stored(m), four);
    EXPECT_EQ(m.Memory()[15], 9);
    EXPECT_EQ(m.Capacity(), 16);
    EXPECT_FALSE(m.WriteBuffer(four.data(), -1));
    EXPECT_EQ(m.WritePos(), 4);
}

TEST(ByteBuffer, ReadersAdvanceOnlyWithoutOffsetAndNeverReadPastTheData) {
    ByteBuffer m(16);
    const Bytes data{0x10, 0x34, 0x12, 0xFE, 0xFF, 0x99};
    m.WriteBuffer(data.data(), int32_t(data.size()));
    EXPECT_EQ(m.ReadWord(1), 0x1234);  // peek
    EXPECT_EQ(m.ReadPos(), 0);
    EXPECT_EQ(m.ReadByte(), 0x10);
    EXPECT_EQ(m.ReadWord(), 0x1234);
    EXPECT_EQ(m.ReadSmallInt(), -2);
    EXPECT_EQ(m.ReadPos(), 5);
    EXPECT_EQ(m.ReadWord(), 0);  // only one byte left: 0, and nothing moves
    EXPECT_EQ(m.ReadPos(), 5);
    EXPECT_EQ(m.ReadByte(-10), 0);  // before byte 0
    EXPECT_EQ(m.ReadByte(), 0x99);
    EXPECT_EQ(m.ReadByte(), 0);
    EXPECT_EQ(m.ReadPos(), 6);
}

TEST(ByteBuffer, ReadBufferIsAllOrNothing) {
    ByteBuffer m(32);
    Bytes nine(9, 7);
    m.WriteBuffer(nine.data(), 9);
    uint8_t out[10] = {};
    EXPECT_FALSE(m.ReadBuffer(out, 10));
    EXPECT_EQ(m.ReadPos(), 0);
    EXPECT_EQ(out[0], 0);
    EXPECT_FALSE(m.ReadBuffer(out, -1));
    EXPECT_TRUE(m.ReadBuffer(out, 9));
    EXPECT_EQ(m.ReadPos(), 9);
    EXPECT_EQ(out[8], 7);
}

TEST(ByteBuffer, PositionsProgressAndClamping) {
    ByteBuffer m(256);
    EXPECT_EQ(m.ReadProgress(), 100.0f);
    Bytes data(200, 1);
    m.WriteBuffer(data.data(), 200);
    m.SkipRead(50);
    EXPECT_EQ(m.ReadProgress(), 25.0f);
    EXPECT_EQ(m.Remaining(), 150);

    // Dropping a trailing 2-byte record leaves its bytes in the block.
    m.WriteWord(0xFFFF);
    m.SkipWrite(-2);
    EXPECT_EQ(m.WritePos(), 200);
    EXPECT_EQ(m.Memory()[200], 0xFF);

    // The read position may run ahead of the data, never out of the block.
    m.SkipRead(200);
    EXPECT_EQ(m.Remaining(), -50);
    m.SkipRead(1 << 30);
    EXPECT_EQ(m.ReadPos(), m.Capacity());
    m.SkipRead(-(1 << 30));
    EXPECT_EQ(m.ReadPos(), 0);

    // Write positions stay inside the block, so a later append cannot overrun it.
    m.SkipWrite(1 << 30);
    EXPECT_EQ(m.WritePos(), 256);
    m.SetWritePos(-5);
    EXPECT_EQ(m.WritePos(), 0);
    m.SetWritePos(256);
    m.WriteInt(0x01020304);
    EXPECT_EQ(m.WritePos(), 260);
    EXPECT_GE(m.Capacity(), 260);

    m.Clear();
    EXPECT_EQ(m.WritePos(), 0);
    EXPECT_EQ(m.ReadPos(), 0);
    EXPECT_EQ(m.ReadProgress(), 100.0f);
    EXPECT_GE(m.Capacity(), 260);
}

TEST(ByteBuffer, CopyBytesIsOverlapSafe) {
    uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CopyBytes(b, b + 2, 5);
    EXPECT_EQ(Bytes(b, b + 8), (Bytes{1, 2, 1, 2, 3, 4, 5, 8}));
    CopyBytes(b + 2, b, 5);
    EXPECT_EQ(Bytes(b, b + 8), (Bytes{1, 2, 3, 4, 5, 4, 5, 8}));
    CopyBytes(b, b + 1, -3);
    EXPECT_EQ(b[1], 2);
}

TEST_F(MemoryFileTest, LoadFromFileReadsWholeFilesAndRefusesTheRest) {
    const Bytes content{0x00, 0x02, 0x80, 0x02, 0xE0, 0x01, 0xFF, 0xFF};
    WriteAll(Path("eight"), content);
    WriteAll(Path("empty"), {});
    fs::create_directories(Path("folder"));

    ByteBuffer m(65536);
    ASSERT_TRUE(m.LoadFromFile(Path("eight").c_str()));
    EXPECT_EQ(Stored(m), content);
    EXPECT_EQ(m.Capacity(), 8);
    EXPECT_EQ(m.ReadPos(), 0);
    EXPECT_EQ(m.GrowthStep(), 65536);

    // Each refusal leaves the loaded contents exactly as they were.
    EXPECT_FALSE(m.LoadFromFile(Path("missing").c_str()));
    EXPECT_FALSE(m.LoadFromFile(Path("folder").c_str()));
    EXPECT_FALSE(m.LoadFromFile(Path("eight").c_str(), 7));
    EXPECT_FALSE(m.LoadFromFile(FilePath()));
    // Over the 1 GiB limit (a sparse file: nothing is written to the disk).
    WriteAll(Path("huge"), {});
    fs::resize_file(Path("huge"), uintmax_t(kMaxLoadFileSize) + 1);
    EXPECT_FALSE(m.LoadFromFile(Path("huge").c_str()));
    EXPECT_EQ(Stored(m), content);
    EXPECT_EQ(m.Capacity(), 8);

    ASSERT_TRUE(m.LoadFromFile(Path("empty").c_str()));
    EXPECT_EQ(m.WritePos(), 0);
    EXPECT_EQ(m.ReadPos(), 0);
    m.WriteWord(0x1234);  // an empty block still grows
    EXPECT_EQ(Stored(m), (Bytes{0x34, 0x12}));
}

TEST_F(MemoryFileTest, FileReportsWhatReallyHappened) {
    File f;
    EXPECT_FALSE(f.OpenRead(Path("missing").c_str()));
    EXPECT_FALSE(f.IsOpen());
    uint8_t b[4];
    EXPECT_EQ(f.Read(b, 4), 0);
    EXPECT_EQ(f.Write(b, 4), 0);
    EXPECT_FALSE(f.OpenWrite(Path("no/such/folder").c_str()));
    EXPECT_EQ(FileSizeOf(Path("missing").c_str()), -1);

    ASSERT_TRUE(f.OpenWrite(Path("ints").c_str()));
    EXPECT_TRUE(f.WriteInt(-2));
    EXPECT_TRUE(f.WriteInt(0x12345678));
    EXPECT_EQ(f.Write("\x01\x02", 2), 2);
    EXPECT_TRUE(f.Close());
    EXPECT_TRUE(f.Close());  // closing twice is harmless
    EXPECT_EQ(ReadAll(Path("ints")),
              (Bytes{0xFE, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x01, 0x02}));
    EXPECT_EQ(FileSizeOf(Path("ints").c_str()), 10);

    ASSERT_TRUE(f.OpenRead(Path("ints").c_str()));
    EXPECT_EQ(f.Size(), 10);
    bool ok = false;
    EXPECT_EQ(f.ReadInt(&ok), -2);
    EXPECT_TRUE(ok);
    EXPECT_EQ(f.ReadInt(), 0x12345678);
    EXPECT_EQ(f.ReadInt(&ok), 0);  // two bytes left: a short read gives 0
    EXPECT_FALSE(ok);
    EXPECT_TRUE(f.Failed());
    f.Close();
}

TEST_F(MemoryFileTest, AtomicWriterReplacesOnlyOnCommit) {
    // A Japanese name: paths reach the open call wide, never through a code page.
    const FilePath target = dir_ / u8"テスト.wpe";
    WriteAll(target, {1, 2, 3});

    {
        AtomicFileWriter out;
        ASSERT_TRUE(out.Open(target));
        EXPECT_TRUE(out.Write("new!", 4));
        EXPECT_EQ(ReadAll(target), (Bytes{1, 2, 3}));  // untouched until the commit
    }  // abandoned: the temporary file goes, the target stays
    EXPECT_EQ(ReadAll(target), (Bytes{1, 2, 3}));
    EXPECT_EQ(FilesInDir(), 1u);

    ASSERT_TRUE(WriteFileAtomically(target, "new!", 4));
    EXPECT_EQ(ReadAll(target), (Bytes{'n', 'e', 'w', '!'}));
    EXPECT_EQ(FilesInDir(), 1u);
    ByteBuffer m(16);
    ASSERT_TRUE(m.LoadFromFile(target));
    EXPECT_EQ(m.WritePos(), 4);

    EXPECT_FALSE(WriteFileAtomically(Path("no/such/folder/x.wpe"), "x", 1));
    EXPECT_FALSE(WriteFileAtomically("", "x", 1));
    // The target is a folder: the rename fails and the temporary file is removed.
    fs::create_directories(Path("folder.wpe"));
    EXPECT_FALSE(WriteFileAtomically(Path("folder.wpe"), "x", 1));
    EXPECT_FALSE(fs::exists(Path("folder.wpe~tmp")));
}

TEST_F(MemoryFileTest, WideNamesReachTheFileSystemUnchanged) {
    // Kana and kanji, and Hangul, which code page 932 cannot hold at all: a name that
    // passed through it would come out as '?' and could not even be created.
    for (const char8_t* name : {u8"絵の具テスト.wpb", u8"한글.wpe"}) {
        SCOPED_TRACE(reinterpret_cast<const char*>(name));
        const FilePath path = dir_ / name;
        const Bytes content = {'W', 'P', 'B', '2', 0xFF};
        ASSERT_TRUE(WriteFileAtomically(path, content.data(), content.size()));
        std::vector<fs::path> listed;
        for (const auto& entry : fs::directory_iterator(dir_))
            listed.push_back(entry.path().filename());
        EXPECT_EQ(listed, std::vector<fs::path>{fs::path(name)});

        Bytes read;
        ASSERT_EQ(ReadWholeFile(path, read), FileReadStatus::Ok);
        EXPECT_EQ(read, content);
        EXPECT_EQ(FileSizeOf(path), 5);
        File f;
        ASSERT_TRUE(f.OpenRead(path));
        EXPECT_EQ(f.Size(), 5);
        f.Close();
        fs::remove(path);
    }
}

TEST_F(MemoryFileTest, ReadWholeFileRefusesWhatItCannotReadWhole) {
    const Bytes content{1, 2, 3, 4, 5, 6, 7, 8};
    WriteAll(Path("eight"), content);
    WriteAll(Path("huge"), {});
    fs::resize_file(Path("huge"), uintmax_t(kMaxLoadFileSize) + 1);  // sparse
    fs::create_directories(Path("folder"));
    struct Case {
        const char* name;
        int64_t maxSize;
        FileReadStatus status;
    };
    const Case cases[] = {
        {"eight", 8, FileReadStatus::Ok},
        {"eight", 7, FileReadStatus::TooLarge},
        {"missing", kMaxLoadFileSize, FileReadStatus::CannotOpen},
        // More than 1 GiB is refused whatever the caller accepts.
        {"huge", int64_t{4} << 30, FileReadStatus::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out = {0xAA};
        EXPECT_EQ(ReadWholeFile(Path(c.name), out, c.maxSize), c.status);
        EXPECT_EQ(out, c.status == FileReadStatus::Ok ? content : Bytes{0xAA});
    }
    // A folder opens on some systems but is never read as a file.
    Bytes out;
    EXPECT_NE(ReadWholeFile(Path("folder"), out), FileReadStatus::Ok);
    // The head of a longer file is read instead of refusing it.
    ASSERT_EQ(ReadFileHead(Path("eight"), out, 3), FileReadStatus::Ok);
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
    ASSERT_EQ(ReadFileHead(Path("eight"), out, 100), FileReadStatus::Ok);
    EXPECT_EQ(out, content);
    // An allocation that fails is reported, not read into.
    EXPECT_EQ(ReadWholeFile(Path("eight"), [](size_t) -> uint8_t* { return nullptr; }),
              FileReadStatus::OutOfMemory);
}

#if !defined(_WIN32)
// A full disk, simulated with the file-size limit: the failure shows up only when
// buffered bytes are flushed, and must still be reported and leave the old file.
TEST_F(MemoryFileTest, AtomicWriterReportsAFullDiskAndKeepsTheOldFile) {
    const std::string target = Path("picture.wpb");
    WriteAll(target, {9, 9, 9});
    const Bytes big(100000, 0x55);

    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 50000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    AtomicFileWriter out;
    const bool opened = out.Open(target.c_str());
    out.Write(big.data(), big.size());
    const bool committed = out.Commit();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(opened);
    EXPECT_FALSE(committed);
    EXPECT_EQ(ReadAll(target), (Bytes{9, 9, 9}));
    EXPECT_EQ(FilesInDir(), 1u);
}
#endif
