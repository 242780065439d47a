// The one registry wrapper of the programs, on the wide API: a key of the current
// user, opened under the registry root (see system_services.h). Integers and booleans are 32-bit
// REG_DWORD values (booleans 0 or 1), texts REG_SZ; raw values keep their own type.
// Reads succeed only when the value exists with a fitting type, so a caller keeps
// its default otherwise. Texts that the program stores as code page 932 bytes are
// converted here, and so are the names of stores that speak bytes (the preset store).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "brushes/preset_store.h"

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
    // A value's type and bytes as stored. Absent when there is no such value; a value
    // larger than maxSize gives its type and maxSize + 1 zero bytes, which no caller
    // that set the limit accepts.
    ReadStatus ReadRaw(const wchar_t* name, DWORD& type, std::vector<uint8_t>& data,
                       size_t maxSize) const;
    bool WriteRaw(const wchar_t* name, DWORD type, const void* data, size_t size);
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

// The brush presets in the registry: every preset path is taken relative to root
// (empty: the registry root itself), under the registry root. Preset paths and value
// names are code page 932 bytes.
std::unique_ptr<PresetStore> CreateRegistryPresetStore(const std::wstring& root = L"");

}  // namespace brisolan::ui
