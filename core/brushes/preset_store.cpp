/*
 * An in-memory preset store: OpenKey hands out a key bound to the value map under its path, and
 * reads and writes go straight into that map; failOpen and failWrite make every open or write
 * fail.
 */
#include "brushes/preset_store.h"

namespace brisolan {

namespace {
class MemoryPresetKey : public PresetKey {
public:
    MemoryPresetKey(MemoryPresetStore& store, std::map<std::string, StoredValue>& values)
        : store_(store), values_(values) {}

    ReadStatus Read(const char* name, StoredValue& out) override {
        auto it = values_.find(name);
        if (it == values_.end()) return ReadStatus::Absent;
        out = it->second;
        return ReadStatus::Ok;
    }

    bool Write(const char* name, uint32_t type, const uint8_t* data, size_t size) override {
        // A refused write leaves any existing value unchanged.
        if (store_.failWrite) return false;
        StoredValue& v = values_[name];
        v.type = type;
        v.data.assign(data, data + size);
        return true;
    }

private:
    MemoryPresetStore& store_;
    std::map<std::string, StoredValue>& values_;
};
}  // namespace

std::unique_ptr<PresetKey> MemoryPresetStore::OpenKey(const std::string& path) {
    if (failOpen) return nullptr;
    // keys[path] creates the entry on first open; std::map references stay valid while the store
    // lives.
    return std::make_unique<MemoryPresetKey>(*this, keys[path]);
}

}  // namespace brisolan
