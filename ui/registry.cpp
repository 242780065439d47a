#include "ui/registry.h"

#include <vector>

#include "ui/seams.h"
#include "ui/text.h"

namespace brisolan::ui {

RegKey& RegKey::operator=(RegKey&& other) noexcept {
    if (this != &other) {
        Close();
        key_ = other.key_;
        other.key_ = nullptr;
    }
    return *this;
}

bool RegKey::Open(const std::wstring& path, bool create) {
    Close();
    std::wstring full = RegistryRoot();
    if (!full.empty() && !path.empty()) full += L'\\';
    full += path;
    LONG rc;
    if (create)
        rc = RegCreateKeyExW(HKEY_CURRENT_USER, full.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                             nullptr, &key_, nullptr);
    else {
        rc = RegOpenKeyExW(HKEY_CURRENT_USER, full.c_str(), 0, KEY_READ | KEY_WRITE, &key_);
        // A key we may not write (the system's settings) is still read.
        if (rc == ERROR_ACCESS_DENIED)
            rc = RegOpenKeyExW(HKEY_CURRENT_USER, full.c_str(), 0, KEY_READ, &key_);
    }
    if (rc != ERROR_SUCCESS) key_ = nullptr;
    return key_ != nullptr;
}

void RegKey::Close() {
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
}

bool RegKey::ValueExists(const wchar_t* name) const {
    return key_ &&
           RegQueryValueExW(key_, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

bool RegKey::ReadInt(const wchar_t* name, int32_t& value) const {
    if (!key_) return false;
    DWORD type = 0, data = 0, size = sizeof(data);
    if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(data))
        return false;
    value = static_cast<int32_t>(data);
    return true;
}

bool RegKey::ReadBool(const wchar_t* name, bool& value) const {
    int32_t v = 0;
    if (!ReadInt(name, v)) return false;
    value = v != 0;
    return true;
}

bool RegKey::ReadString(const wchar_t* name, std::wstring& value) const {
    if (!key_) return false;
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    std::vector<wchar_t> buf(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got) !=
        ERROR_SUCCESS)
        return false;
    // The stored text may or may not carry its terminator; stop at the first NUL.
    size_t chars = got / sizeof(wchar_t);
    size_t len = 0;
    while (len < chars && buf[len] != L'\0') ++len;
    value.assign(buf.data(), len);
    return true;
}

bool RegKey::ReadStringCp932(const wchar_t* name, std::string& value) const {
    std::wstring w;
    if (!ReadString(name, w)) return false;
    value = WideToCp932(w);
    return true;
}

bool RegKey::WriteInt(const wchar_t* name, int32_t value) {
    DWORD data = static_cast<DWORD>(value);
    return key_ && RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                                  sizeof(data)) == ERROR_SUCCESS;
}

bool RegKey::WriteString(const wchar_t* name, const std::wstring& value) {
    return key_ && RegSetValueExW(
                       key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

bool RegKey::WriteStringCp932(const wchar_t* name, const std::string& value) {
    return WriteString(name, Cp932ToWide(value));
}

bool RegKey::DeleteValue(const wchar_t* name) {
    return key_ && RegDeleteValueW(key_, name) == ERROR_SUCCESS;
}

bool DeleteRegistryTree(const std::wstring& pathUnderCurrentUser) {
    if (pathUnderCurrentUser.empty()) return false;  // never the whole of HKEY_CURRENT_USER
    return RegDeleteTreeW(HKEY_CURRENT_USER, pathUnderCurrentUser.c_str()) == ERROR_SUCCESS;
}

}  // namespace brisolan::ui
