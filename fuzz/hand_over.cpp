// The hand-over message a second start sends to the running instance, as the running
// instance reads it (ui/hand_over.h). Input: byte 0 picks the kind (0 the code page 932
// form, 1 the UTF-16 form, else the next 8 bytes are the kind as sent); the rest is the
// data. Invariants: the documented rules decide what is taken; the path is the data up
// to the first zero byte (zero unit); a UTF-16 path written out again reads back the
// same.
#include "ui/hand_over.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace brisolan::ui;

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "hand_over: %s\n", what);
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uintptr_t kind = data[0] == 0 ? kCp932HandOver : kWideHandOver;
    size_t pos = 1;
    if (data[0] > 1) {
        uint64_t raw = 0;
        for (int i = 0; i < 8 && pos < size; ++i) raw |= uint64_t{data[pos++]} << (8 * i);
        kind = static_cast<uintptr_t>(raw);
    }
    // An exact copy, so that a read past its end is an ASan report; an empty one is null.
    const size_t n = size - pos;
    std::vector<uint8_t> bytes(data + pos, data + size);
    const uint8_t* p = n ? bytes.data() : nullptr;

    HandOverPath got;
    const bool taken = ParseHandOver(kind, p, n, got);
    const bool expected = n >= 1 && n <= kMaxHandOverBytes &&
                          (kind == kCp932HandOver || (kind == kWideHandOver && n % 2 == 0));
    Check(taken == expected, "taken against the rules");
    if (!taken) return 0;
    Check(got.wide == (kind == kWideHandOver), "form");
    if (!got.wide) {
        Check(got.path.empty(), "a code page 932 hand-over gave a wide path");
        Check(got.cp932.size() <= n && std::memcmp(got.cp932.data(), p, got.cp932.size()) == 0,
              "code page 932 bytes differ");
        Check(got.cp932.size() == n || p[got.cp932.size()] == 0, "path ends before a zero");
        Check(std::memchr(got.cp932.data(), 0, got.cp932.size()) == nullptr, "zero in the path");
        return 0;
    }
    Check(got.cp932.empty(), "a UTF-16 hand-over gave code page 932 bytes");
    const size_t units = got.path.size();
    Check(units * 2 <= n, "path longer than the data");
    for (size_t i = 0; i < units; ++i)
        Check(got.path[i] != 0 && got.path[i] == wchar_t(p[2 * i] | p[2 * i + 1] << 8),
              "code unit differs");
    Check(units * 2 == n || (p[2 * units] | p[2 * units + 1]) == 0, "path ends before a zero");
    // Written out again: the data up to its first zero unit, and one zero unit.
    const std::vector<uint8_t> again = WideHandOverBytes(got.path);
    Check(again.size() == units * 2 + 2 && std::memcmp(again.data(), p, units * 2) == 0,
          "written form differs");
    HandOverPath back;
    Check(ParseHandOver(kWideHandOver, again.data(), again.size(), back) && back.path == got.path,
          "written form reads back differently");
    return 0;
}
