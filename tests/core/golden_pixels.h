// Pixels pinned by a hash, with a copy of the expected values kept beside the test
// data, so that a failing hash says where the pictures part: the first value that
// differs, its position, the expected and the actual value.
//
// The copies are raw little-endian uint32 arrays in tests/data/golden/<name>.pixels.
// When pixel code changes on purpose, run the core tests with BRISOLAN_WRITE_GOLDEN=1
// to write them anew (and update the pinned hashes the failures print).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_golden {

// One picture (or any grid of values) of a golden test: its name and its values row
// by row, width values a row.
struct Plane {
    std::string name;
    std::vector<uint32_t> values;
    int32_t width;
};

inline std::filesystem::path PlanePath(const std::string& name) {
    return std::filesystem::path(BRISOLAN_TEST_DATA) / "golden" / (name + ".pixels");
}

// Writes the planes when BRISOLAN_WRITE_GOLDEN is set; does nothing otherwise.
inline void Record(const std::vector<Plane>& planes) {
    if (!std::getenv("BRISOLAN_WRITE_GOLDEN")) return;
    for (const Plane& p : planes) {
        std::filesystem::create_directories(PlanePath(p.name).parent_path());
        std::ofstream out(PlanePath(p.name), std::ios::binary | std::ios::trunc);
        for (uint32_t v : p.values) {
            const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
            out.write(b, 4);
        }
    }
}

// Where the planes first differ from their golden copies, for a failure message.
inline std::string FirstDifference(const std::vector<Plane>& planes) {
    std::ostringstream s;
    for (const Plane& p : planes) {
        std::ifstream in(PlanePath(p.name), std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
        if (!in && bytes.empty()) {
            s << "\n" << p.name << ": no golden copy at " << PlanePath(p.name).string();
            continue;
        }
        const size_t n = bytes.size() / 4;
        if (n != p.values.size()) {
            s << "\n" << p.name << ": " << p.values.size() << " values, the golden copy has " << n;
            continue;
        }
        for (size_t i = 0; i < n; ++i) {
            const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
            const uint32_t want = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
            if (want == p.values[i]) continue;
            char line[160];
            std::snprintf(line, sizeof line,
                          "\n%s: first difference at (%d, %d): expected 0x%08X, actual 0x%08X",
                          p.name.c_str(), int(i % size_t(p.width)), int(i / size_t(p.width)),
                          want, p.values[i]);
            s << line;
            return s.str();
        }
    }
    return s.str().empty() ? "\nevery plane equals its golden copy: only the hash differs"
                           : s.str();
}

}  // namespace testing_golden
