// Brush presets in the registry under HKEY_CURRENT_USER.
#include <windows.h>

#include "preset_store.h"

namespace brisolan {

namespace {
class RegistryPresetKey : public PresetKey {
public:
    explicit RegistryPresetKey(HKEY key) : key_(key) {}
    ~RegistryPresetKey() override { RegCloseKey(key_); }
    RegistryPresetKey(const RegistryPresetKey&) = delete;
    RegistryPresetKey& operator=(const RegistryPresetKey&) = delete;

    ReadStatus Read(const char* name, StoredValue& out) override {
        DWORD type = 0, size = 0;
        // With no buffer, this first query only reports the value's type and its size in bytes.
        LONG rc = RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size);
        if (rc == ERROR_FILE_NOT_FOUND) return ReadStatus::Absent;
        if (rc != ERROR_SUCCESS) return ReadStatus::Failed;
        // Preset values are a few bytes; anything large is not one of ours. Its type
        // is still reported so that the caller refuses it as a wrong value.
        out.type = type;
        if (size > 64) {
            // Sixty-five zero bytes, one more than the limit, mark the value as too long without
            // reading its data.
            out.data.assign(64 + 1, 0);
            return ReadStatus::Ok;
        }
        out.data.assign(size, 0);
        DWORD got = size;
        rc = RegQueryValueExA(key_, name, nullptr, &type,
                              out.data.empty() ? nullptr : out.data.data(), &got);
        // The size check catches a value whose length changed between the two queries.
        if (rc != ERROR_SUCCESS || got != size) return ReadStatus::Failed;
        out.type = type;
        return ReadStatus::Ok;
    }

    bool Write(const char* name, uint32_t type, const uint8_t* data, size_t size) override {
        return RegSetValueExA(key_, name, 0, type, data, static_cast<DWORD>(size)) == ERROR_SUCCESS;
    }

private:
    HKEY key_;
};

class RegistryPresetStore : public PresetStore {
public:
    explicit RegistryPresetStore(std::string root) : root_(std::move(root)) {}

    std::unique_ptr<PresetKey> OpenKey(const std::string& path) override {
        // An empty root puts keys directly under HKEY_CURRENT_USER; otherwise root "A" and path
        // "B" give "A\B".
        const std::string full = root_.empty() ? path : root_ + "\\" + path;
        HKEY key = nullptr;
        // RegCreateKeyExA opens the key, or creates it when it is absent, so a new path opens as
        // an empty key.
        const LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, full.c_str(), 0, nullptr, 0,
                                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
        if (rc != ERROR_SUCCESS) return nullptr;
        // The key object owns the handle and closes it when destroyed; its copy operations are
        // deleted, so the handle is closed only once.
        return std::make_unique<RegistryPresetKey>(key);
    }

private:
    std::string root_;
};
}  // namespace

std::unique_ptr<PresetStore> CreateRegistryPresetStore(const std::string& root) {
    return std::make_unique<RegistryPresetStore>(root);
}

}  // namespace brisolan
