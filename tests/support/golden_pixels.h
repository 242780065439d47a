// Pixels pinned by a hash, with a copy of the expected values kept beside the test
// data, so that a failing hash says where the pictures part: the first value that
// differs, its position, the expected and the actual value.
//
// The copies are raw little-endian uint32 arrays in tests/data/golden/<name>.pixels,
// or run-length coded in <name>.runs where the values are many and mostly repeat
// (RecordRuns, ReadRuns). When pixel code changes on purpose, run the core tests with
// BRISOLAN_WRITE_GOLDEN=1 to write them anew (and update the pinned hashes the failures
// print).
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
                          p.name.c_str(), int(i % size_t(p.width)), int(i / size_t(p.width)), want,
                          p.values[i]);
            s << line;
            return s.str();
        }
    }
    return s.str().empty() ? "\nevery plane equals its golden copy: only the hash differs"
                           : s.str();
}

// Run-length coding of a sequence of values: blocks that each begin with a count c,
// then c values as they are when c < 2^31, else one value repeated c - 2^31 times.
inline std::vector<uint32_t> RunLengthCode(const std::vector<uint32_t>& values) {
    std::vector<uint32_t> out;
    size_t literal = SIZE_MAX;  // where the open literal block's count is
    for (size_t i = 0; i < values.size();) {
        size_t run = 1;
        while (i + run < values.size() && values[i + run] == values[i]) ++run;
        if (run >= 3) {
            out.push_back(0x80000000u | uint32_t(run));
            out.push_back(values[i]);
            literal = SIZE_MAX;
        } else {
            if (literal == SIZE_MAX) {
                literal = out.size();
                out.push_back(0);
            }
            for (size_t k = 0; k < run; ++k) out.push_back(values[i + k]);
            out[literal] += uint32_t(run);
        }
        i += run;
    }
    return out;
}

inline std::filesystem::path RunsPath(const std::string& name) {
    return std::filesystem::path(BRISOLAN_TEST_DATA) / "golden" / (name + ".runs");
}

// Writes the values run-length coded when BRISOLAN_WRITE_GOLDEN is set.
inline void RecordRuns(const std::string& name, const std::vector<uint32_t>& values) {
    if (!std::getenv("BRISOLAN_WRITE_GOLDEN")) return;
    std::filesystem::create_directories(RunsPath(name).parent_path());
    std::ofstream out(RunsPath(name), std::ios::binary | std::ios::trunc);
    for (uint32_t v : RunLengthCode(values)) {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        out.write(b, 4);
    }
}

// The values of a run-length coded copy; false when there is none or it is damaged.
inline bool ReadRuns(const std::string& name, std::vector<uint32_t>& values) {
    std::ifstream in(RunsPath(name), std::ios::binary);
    if (!in) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint32_t> coded(bytes.size() / 4);
    for (size_t i = 0; i < coded.size(); ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + 4 * i);
        coded[i] = b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24;
    }
    values.clear();
    for (size_t i = 0; i < coded.size();) {
        const uint32_t c = coded[i++];
        if (c & 0x80000000u) {
            if (i >= coded.size()) return false;
            values.insert(values.end(), c & 0x7FFFFFFFu, coded[i++]);
        } else {
            if (coded.size() - i < c) return false;
            values.insert(values.end(), coded.begin() + long(i), coded.begin() + long(i + c));
            i += c;
        }
    }
    return true;
}

}  // namespace testing_golden
