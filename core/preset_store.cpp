/*
 * Keeps presets in memory: OpenKey returns a key bound to the value map for its path, and that
 * key's Read and Write look up or replace named values. The store's FailOpen and FailWrite flags
 * force those calls to fail.
 */
#include "preset_store.h"

namespace brisolan {

namespace {
class TMemoryPresetKey : public TPresetKey {
public:
    TMemoryPresetKey(TMemoryPresetStore& store, std::map<std::string, TStoredValue>& values)
        : Store(store), Values(values) {}

    TReadStatus Read(const char* name, TStoredValue& out) override {
        auto it = Values.find(name);
        if (it == Values.end()) return TReadStatus::Absent;
        out = it->second;
        return TReadStatus::Ok;
    }

    bool Write(const char* name, uint32_t type, const uint8_t* data, size_t size) override {
        if (Store.FailWrite) return false;
        TStoredValue& v = Values[name];
        v.Type = type;
        v.Data.assign(data, data + size);
        return true;
    }

private:
    TMemoryPresetStore& Store;
    std::map<std::string, TStoredValue>& Values;
};
}  // namespace

std::unique_ptr<TPresetKey> TMemoryPresetStore::OpenKey(const std::string& path) {
    if (FailOpen) return nullptr;
    // Keys[path] makes an empty map for a new path; the key keeps references to it and to the
    // store, so both must outlive the key.
    return std::make_unique<TMemoryPresetKey>(*this, Keys[path]);
}

}  // namespace brisolan
