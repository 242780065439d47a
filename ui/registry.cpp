/*
 * Reads and writes values of registry keys under HKEY_CURRENT_USER, below the path given by
 * RegistryRoot. Every typed read goes through ReadRaw, which limits the size, and checks type and
 * length itself; every write goes through WriteRaw. The preset store wraps the same class behind
 * PresetStore and PresetKey, converting CP932 key and value names to UTF-16.
 */
#include "ui/registry.h"

#include <cstring>
#include <vector>

#include "ui/system_services.h"
#include "ui/text.h"

namespace brisolan::ui {

RegKey& RegKey::operator=(RegKey&& other) noexcept {
    if (this != &other) {
        // The handle this object holds is closed first, and other is left null so its destructor
        // closes nothing.
        Close();
        key_ = other.key_;
        other.key_ = nullptr;
    }
    return *this;
}

bool RegKey::Open(const std::wstring& path, bool create) {
    Close();
    std::wstring full = RegistryRoot();
    // A backslash is added only between two non-empty parts, so an empty root or path gives no
    // stray separator.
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
    // On failure key_ is reset, so a later call sees a closed key rather than whatever the failed
    // call left.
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

ReadStatus RegKey::ReadRaw(const wchar_t* name, DWORD& type, std::vector<uint8_t>& data,
                           size_t maxSize) const {
    if (!key_) return ReadStatus::Failed;
    DWORD size = 0;
    // The first query gives only type and size, telling a missing value (Absent) from other errors
    // (Failed).
    LONG rc = RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) return ReadStatus::Absent;
    if (rc != ERROR_SUCCESS) return ReadStatus::Failed;
    if (size > maxSize) {
        // An oversized value is not read. Instead Ok comes back with maxSize + 1 zero bytes and
        // its type, so each caller's size check refuses it. A 12-byte value read by ReadInt yields
        // 5 bytes, and 5 != 4 fails.
        data.assign(maxSize + 1, 0);
        return ReadStatus::Ok;
    }
    data.assign(size, 0);
    DWORD got = size;
    rc = RegQueryValueExW(key_, name, nullptr, &type, data.empty() ? nullptr : data.data(), &got);
    // A size that differs between the two queries counts as failure.
    if (rc != ERROR_SUCCESS || got != size) return ReadStatus::Failed;
    return ReadStatus::Ok;
}

bool RegKey::WriteRaw(const wchar_t* name, DWORD type, const void* data, size_t size) {
    return key_ && RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data),
                                  static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

bool RegKey::ReadInt(const wchar_t* name, int32_t& value) const {
    DWORD type = 0;
    std::vector<uint8_t> data;
    // Only a REG_DWORD of exactly four bytes is accepted.
    if (ReadRaw(name, type, data, sizeof(DWORD)) != ReadStatus::Ok || type != REG_DWORD ||
        data.size() != sizeof(DWORD))
        return false;
    DWORD v = 0;
    std::memcpy(&v, data.data(), sizeof v);
    // The bits are kept as they are, so 0xFFFFFFFF reads as -1.
    value = static_cast<int32_t>(v);
    return true;
}

bool RegKey::ReadBool(const wchar_t* name, bool& value) const {
    int32_t v = 0;
    if (!ReadInt(name, v)) return false;
    value = v != 0;
    return true;
}

bool RegKey::ReadString(const wchar_t* name, std::wstring& value) const {
    // Texts of the programs are short; a longer value is not one of theirs.
    constexpr size_t kMaxTextBytes = size_t{1} << 20;
    DWORD type = 0;
    std::vector<uint8_t> data;
    if (ReadRaw(name, type, data, kMaxTextBytes) != ReadStatus::Ok ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || data.size() > kMaxTextBytes)
        return false;
    // The stored text may or may not carry its terminator; stop at the first NUL.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    value.assign(text.c_str());
    return true;
}

bool RegKey::ReadStringCp932(const wchar_t* name, std::string& value) const {
    std::wstring w;
    if (!ReadString(name, w)) return false;
    value = WideToCp932(w);
    return true;
}

bool RegKey::WriteInt(const wchar_t* name, int32_t value) {
    const DWORD data = static_cast<DWORD>(value);
    return WriteRaw(name, REG_DWORD, &data, sizeof(data));
}

bool RegKey::WriteString(const wchar_t* name, const std::wstring& value) {
    // The size includes the terminating NUL.
    return WriteRaw(name, REG_SZ, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
}

bool RegKey::WriteStringCp932(const wchar_t* name, const std::string& value) {
    return WriteString(name, Cp932ToWide(value));
}

bool RegKey::DeleteValue(const wchar_t* name) {
    return key_ && RegDeleteValueW(key_, name) == ERROR_SUCCESS;
}

bool DeleteRegistryTree(const std::wstring& pathUnderCurrentUser) {
    if (pathUnderCurrentUser.empty()) return false;  // never the whole of HKEY_CURRENT_USER
    // The path is taken from HKEY_CURRENT_USER itself, without RegistryRoot in front.
    return RegDeleteTreeW(HKEY_CURRENT_USER, pathUnderCurrentUser.c_str()) == ERROR_SUCCESS;
}

// ---- The preset store ----

namespace {

class RegistryPresetKey : public PresetKey {
public:
    explicit RegistryPresetKey(RegKey key) : key_(std::move(key)) {}

    ReadStatus Read(const char* name, StoredValue& out) override {
        // Preset values are a few bytes; anything large is not one of ours. Its type
        // is still reported so that the caller refuses it as a wrong value.
        DWORD type = 0;
        // The 64-byte cap goes through ReadRaw, so a larger value arrives as 65 zero bytes
        // together with its real type. out.type is set only on Ok.
        const ReadStatus status = key_.ReadRaw(Cp932ToWide(name).c_str(), type, out.data, 64);
        if (status == ReadStatus::Ok) out.type = type;
        return status;
    }

    bool Write(const char* name, uint32_t type, const uint8_t* data, size_t size) override {
        return key_.WriteRaw(Cp932ToWide(name).c_str(), type, data, size);
    }

private:
    RegKey key_;
};

class RegistryPresetStore : public PresetStore {
public:
    explicit RegistryPresetStore(std::wstring root) : root_(std::move(root)) {}

    std::unique_ptr<PresetKey> OpenKey(const std::string& path) override {
        const std::wstring wide = Cp932ToWide(path);
        RegKey key;
        // Keys are always opened with create, so opening a preset path creates it. The path goes
        // below root_, and Open adds RegistryRoot in front of both.
        if (!key.Open(root_.empty() ? wide : root_ + L"\\" + wide, true)) return nullptr;
        return std::make_unique<RegistryPresetKey>(std::move(key));
    }

private:
    std::wstring root_;
};

}  // namespace

std::unique_ptr<PresetStore> CreateRegistryPresetStore(const std::wstring& root) {
    return std::make_unique<RegistryPresetStore>(root);
}

}  // namespace brisolan::ui
