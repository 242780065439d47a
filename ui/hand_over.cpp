/*
 * Parses and builds file hand-over payloads. ParseHandOver checks the size and kind, then either
 * copies the code page 932 bytes or decodes little-endian UTF-16 units up to the first zero.
 * WideHandOverBytes writes the UTF-16 form, which ParseHandOver reads back under kWideHandOver.
 */
#include "ui/hand_over.h"

#include <cstring>
#include <utility>

namespace brisolan::ui {

bool ParseHandOver(uintptr_t kind, const uint8_t* data, size_t size, HandOverPath& out) {
    if (!data || size == 0 || size > kMaxHandOverBytes) return false;
    if (kind == kCp932HandOver) {
        const void* zero = std::memchr(data, 0, size);
        // With no zero byte, the whole buffer is the path; for example, bytes 'a', 'b', 0, 'c'
        // give length 2.
        const size_t length =
            zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - data) : size;
        out.wide = false;
        out.cp932.assign(reinterpret_cast<const char*>(data), length);
        out.path.clear();
        return true;
    }
    // An odd size is refused here, so the loop's data[i + 1] always stays inside the buffer.
    if (kind != kWideHandOver || size % 2 != 0) return false;
    // Read byte by byte: nothing says the sender's buffer is aligned.
    std::wstring wide;
    for (size_t i = 0; i < size; i += 2) {
        // Low byte first; for example, bytes 0x41, 0x00 give L'A'.
        const wchar_t c = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
        if (c == 0) break;
        wide.push_back(c);
    }
    out.wide = true;
    out.cp932.clear();
    out.path = std::move(wide);
    return true;
}

std::vector<uint8_t> WideHandOverBytes(std::wstring_view path) {
    std::vector<uint8_t> bytes;
    // The extra unit holds the terminating zero added after the loop.
    bytes.reserve((path.size() + 1) * 2);
    for (wchar_t c : path) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

}  // namespace brisolan::ui
