// The bytes of a file hand-over (the WM_COPYDATA payload a second start sends to the
// running instance, see single_instance.h), read and written without Win32, so that the
// native build can test and fuzz the parsing of what another process sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brisolan::ui {

// A hand-over is at most this many bytes (path and terminating zero).
constexpr uint32_t kMaxHandOverBytes = 32768;

// The two forms a hand-over travels in, told apart by dwData. A path that code page
// 932 carries unchanged travels as its code page 932 bytes and one zero byte with
// dwData 0, as it always has. Any other path travels as UTF-16 (little-endian code
// units and one zero unit) with dwData kWideHandOver: a receiver that knows only the
// first form refuses it instead of opening a mangled path.
constexpr uintptr_t kCp932HandOver = 0;
constexpr uintptr_t kWideHandOver = 0x42735755;  // "BsWU"

// What a hand-over's bytes hold: code page 932 bytes (still to be converted) or the
// UTF-16 path itself.
struct HandOverPath {
    bool wide = false;
    std::string cp932;  // !wide: the bytes before the first zero byte
    std::wstring path;  // wide: the code units before the first zero unit
};

// Reads a hand-over's kind (dwData) and bytes (lpData, cbData). data of 1 to
// kMaxHandOverBytes bytes is taken (an even count for the UTF-16 form); the path ends
// at the first zero byte (zero unit) or at the end of the data, whichever comes first,
// and is copied out. False for anything else, other kinds included, and for no data.
bool ParseHandOver(uintptr_t kind, const uint8_t* data, size_t size, HandOverPath& out);

// The UTF-16 form's bytes for a path: each code unit little-endian, then a zero unit.
std::vector<uint8_t> WideHandOverBytes(std::wstring_view path);

}  // namespace brisolan::ui
