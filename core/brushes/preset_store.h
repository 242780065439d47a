// Where brush presets live: one key per preset under the user's settings root,
// holding typed values. The painting core reads and writes presets only through
// this interface; the programs back it with the registry (ui::CreateRegistryPresetStore),
// tests with MemoryPresetStore.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace brisolan {

// Value types, numbered as the registry numbers them.
constexpr uint32_t kValueBinary = 3;  // REG_BINARY
constexpr uint32_t kValueDword = 4;   // REG_DWORD

struct StoredValue {
    uint32_t type = 0;
    std::vector<uint8_t> data;
};

enum class ReadStatus { Absent, Ok, Failed };

// An open key. Destroying it closes the key.
class PresetKey {
public:
    virtual ~PresetKey() = default;
    // Absent when the key holds no value of that name; Failed when it holds one that
    // cannot be read.
    virtual ReadStatus Read(const char* name, StoredValue& out) = 0;
    // Creates or replaces the value; false when the store refused it.
    virtual bool Write(const char* name, uint32_t type, const uint8_t* data, size_t size) = 0;
};

class PresetStore {
public:
    virtual ~PresetStore() = default;
    // Opens the key at path (backslash-separated, relative to the store's root),
    // creating it and its parents when absent. Null when that fails.
    virtual std::unique_ptr<PresetKey> OpenKey(const std::string& path) = 0;
};

// An in-memory store: keys by path, values by name. Keys count as created as soon
// as they are opened, as in the registry.
class MemoryPresetStore : public PresetStore {
public:
    std::unique_ptr<PresetKey> OpenKey(const std::string& path) override;

    bool HasKey(const std::string& path) const { return keys.count(path) != 0; }
    std::map<std::string, std::map<std::string, StoredValue>> keys;
    // For tests of the failure paths: every open fails, or every write fails.
    bool failOpen = false;
    bool failWrite = false;
};

}  // namespace brisolan
