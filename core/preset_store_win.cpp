// Brush presets in the registry under HKEY_CURRENT_USER.
#include <windows.h>

#include "preset_store.h"

namespace brisolan {

namespace {
class TRegistryPresetKey : public TPresetKey {
public:
    explicit TRegistryPresetKey(HKEY key) : key(key) {}
    ~TRegistryPresetKey() override { RegCloseKey(key); }
    TRegistryPresetKey(const TRegistryPresetKey&) = delete;
    TRegistryPresetKey& operator=(const TRegistryPresetKey&) = delete;

    TReadStatus Read(const char* name, TStoredValue& out) override {
        DWORD type = 0, size = 0;
        LONG rc = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
        if (rc == ERROR_FILE_NOT_FOUND) return TReadStatus::Absent;
        if (rc != ERROR_SUCCESS) return TReadStatus::Failed;
        // Preset values are a few bytes; anything large is not one of ours. Its type
        // is still reported so that the caller refuses it as a wrong value.
        out.Type = type;
        if (size > 64) {
            out.Data.assign(64 + 1, 0);
            return TReadStatus::Ok;
        }
        out.Data.assign(size, 0);
        DWORD got = size;
        rc = RegQueryValueExA(key, name, nullptr, &type,
                              out.Data.empty() ? nullptr : out.Data.data(), &got);
        if (rc != ERROR_SUCCESS || got != size) return TReadStatus::Failed;
        out.Type = type;
        return TReadStatus::Ok;
    }

    bool Write(const char* name, uint32_t type, const uint8_t* data, size_t size) override {
        return RegSetValueExA(key, name, 0, type, data, static_cast<DWORD>(size)) == ERROR_SUCCESS;
    }

private:
    HKEY key;
};

class TRegistryPresetStore : public TPresetStore {
public:
    explicit TRegistryPresetStore(std::string root) : root(std::move(root)) {}

    std::unique_ptr<TPresetKey> OpenKey(const std::string& path) override {
        const std::string full = root.empty() ? path : root + "\\" + path;
        HKEY key = nullptr;
        const LONG rc = RegCreateKeyExA(HKEY_CURRENT_USER, full.c_str(), 0, nullptr, 0,
                                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
        if (rc != ERROR_SUCCESS) return nullptr;
        return std::make_unique<TRegistryPresetKey>(key);
    }

private:
    std::string root;
};
}  // namespace

std::unique_ptr<TPresetStore> CreateRegistryPresetStore(const std::string& root) {
    return std::make_unique<TRegistryPresetStore>(root);
}

}  // namespace brisolan
