// Files and bytes for the core tests: a fresh temporary folder per test, whole-file
// reads and writes, and the bytes a memory block or event packet holds.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/byte_buffer.h"
#include "records/event_stream.h"

namespace brisolan::testing_files {

using Bytes = std::vector<uint8_t>;

// The bytes written so far (0 .. WritePos).
inline Bytes Stored(const ByteBuffer& m) {
    return Bytes(m.Memory(), m.Memory() + m.WritePos());
}
inline Bytes Data(const EventStream& p) {
    return Stored(p.Buffer());
}

// The whole file; empty when it cannot be read.
inline Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file with the bytes.
inline void WriteAll(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A fresh folder per test, removed afterwards; the name is unique because tests may run
// as parallel processes.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("brisolan_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(rd()) + "_" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    size_t FilesInDir() const {
        return size_t(std::distance(std::filesystem::directory_iterator(dir_),
                                    std::filesystem::directory_iterator()));
    }

    std::filesystem::path dir_;
};

}  // namespace brisolan::testing_files
