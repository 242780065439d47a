/*
 * Converts between UTF-16 and byte encodings through two helpers. Each helper calls the Win32
 * conversion twice: once with no buffer to learn the length, then again to fill a string of
 * exactly that length.
 */
#include "ui/text.h"

#include <windows.h>

namespace brisolan::ui {
namespace {

std::wstring ToWide(UINT codePage, std::string_view s) {
    // Empty input returns at once. A failed sizing call reports 0, which likewise gives an empty
    // string instead of a negative length.
    if (s.empty()) return {};
    int n = MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::string FromWide(UINT codePage, std::wstring_view s) {
    if (s.empty()) return {};
    int n = WideCharToMultiByte(codePage, 0, s.data(), static_cast<int>(s.size()), nullptr, 0,
                                nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, s.data(), static_cast<int>(s.size()), out.data(), n,
                            nullptr, nullptr);
    return out;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view s) {
    return ToWide(CP_UTF8, s);
}
std::string WideToUtf8(std::wstring_view s) {
    return FromWide(CP_UTF8, s);
}
std::wstring Cp932ToWide(std::string_view s) {
    return ToWide(932, s);
}
std::string WideToCp932(std::wstring_view s) {
    return FromWide(932, s);
}

}  // namespace brisolan::ui
