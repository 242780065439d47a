// A registry key of the current user, opened under the registry root (see seams.h).
// Integers and booleans are 32-bit REG_DWORD values (booleans 0 or 1), texts REG_SZ.
// Reads succeed only when the value exists with a fitting type, so a caller keeps
// its default otherwise.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace brisolan::ui {

class RegKey {
public:
    RegKey() = default;
    ~RegKey() { Close(); }
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    RegKey(RegKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    RegKey& operator=(RegKey&& other) noexcept;

    // Opens path (backslash-separated) under the registry root; with create, makes
    // the missing keys. False when the key is absent or cannot be opened.
    bool Open(const std::wstring& path, bool create);
    bool IsOpen() const { return key_ != nullptr; }
    void Close();

    bool ValueExists(const wchar_t* name) const;
    bool ReadInt(const wchar_t* name, int32_t& value) const;
    bool ReadBool(const wchar_t* name, bool& value) const;
    bool ReadString(const wchar_t* name, std::wstring& value) const;
    // The same text as code page 932 bytes, for values that end up in files or on the wire.
    bool ReadStringCp932(const wchar_t* name, std::string& value) const;
    bool WriteInt(const wchar_t* name, int32_t value);
    bool WriteBool(const wchar_t* name, bool value) { return WriteInt(name, value ? 1 : 0); }
    bool WriteString(const wchar_t* name, const std::wstring& value);
    bool WriteStringCp932(const wchar_t* name, const std::string& value);
    bool DeleteValue(const wchar_t* name);

    HKEY Handle() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Deletes a key with everything below it, relative to HKEY_CURRENT_USER (tests use it
// to remove their scratch roots).
bool DeleteRegistryTree(const std::wstring& pathUnderCurrentUser);

}  // namespace brisolan::ui
