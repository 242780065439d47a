// Text at the program's boundaries. Everything shown on screen is UTF-16 and goes
// through the W functions; files, registry strings kept as bytes, window-message
// payloads and the network carry code page 932 (Shift-JIS) bytes.
#pragma once

#include <string>
#include <string_view>

namespace brisolan::ui {

std::wstring Utf8ToWide(std::string_view s);
std::string WideToUtf8(std::wstring_view s);
// Code page 932 both ways. Characters that CP932 cannot hold become '?'.
std::wstring Cp932ToWide(std::string_view s);
std::string WideToCp932(std::wstring_view s);

}  // namespace brisolan::ui
