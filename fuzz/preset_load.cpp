// Brush presets read back from the settings store, which other programs and people can
// edit. Input: byte 0 the kind, byte 1 the slot (both also out of range), byte 2 bit 0 a
// store that fails every open, bit 1 values put under another key; then values, each a
// name byte (the nine preset names and one other), a type byte (mostly binary or dword),
// a length byte and that many data bytes. Invariants: the load succeeds exactly when the
// key opens and every preset value present has its type and size; the parameters stay
// in their ranges; a loaded preset saved and loaded again gives the same brush.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "brushes/brush.h"
#include "brushes/preset_store.h"

using namespace brisolan;

namespace {

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "preset_load: %s\n", what);
        __builtin_trap();
    }
}

const char* const kNames[10] = {"MIN",   "WIDTH",  "GAMMA",          "EFFECT", "ENV",
                                "SPEED", "ifSIZE", "ifTRANSPARENCY", "ifEDGE", "OTHER"};

bool SameParameters(const Brush& a, const Brush& b) {
    auto same = [](float x, float y) { return x == y || (std::isnan(x) && std::isnan(y)); };
    return same(a.minSize, b.minSize) && same(a.width, b.width) && same(a.gamma, b.gamma) &&
           same(a.effect, b.effect) && same(a.envMix, b.envMix) && same(a.speed, b.speed) &&
           a.pressureSize == b.pressureSize && a.pressureOpacity == b.pressureOpacity &&
           a.softEdge == b.softEdge;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const auto kind = static_cast<BrushKind>(data[0] % 6);
    const int32_t slot = data[1] % 7;
    const bool valid = kind < kBrushKindCount && slot >= 1 && slot <= 5;
    MemoryPresetStore store;
    store.failOpen = data[2] & 1;
    const std::string path =
        (data[2] & 2) ? std::string("Software\\Elsewhere") : Brush::PresetKeyPath(kind, slot);

    // Whether every preset value is of the type and size the load takes.
    bool wellFormed = true;
    auto& values = store.keys[path];
    for (size_t pos = 3; pos + 3 <= size;) {
        const char* name = kNames[data[pos] % 10];
        const uint8_t typeByte = data[pos + 1];
        const uint32_t type = typeByte < 128   ? kValueBinary
                              : typeByte < 250 ? kValueDword
                                               : typeByte;
        const size_t length = std::min<size_t>(data[pos + 2] % 16, size - pos - 3);
        StoredValue& v = values[name];
        v.type = type;
        v.data.assign(data + pos + 3, data + pos + 3 + length);
        pos += 3 + length;
    }
    if (!(data[2] & 2)) {
        for (int i = 0; i < 9; ++i) {
            auto it = values.find(kNames[i]);
            if (it == values.end()) continue;
            const uint32_t want = i < 6 ? kValueBinary : kValueDword;
            const size_t bytes = i < 6 ? 8 : 4;
            if (it->second.type != want || it->second.data.size() != bytes) wellFormed = false;
        }
    }

    Brush brush;
    brush.SetKind(valid ? kind : bkPen);
    const bool loaded = brush.LoadPreset(store, kind, slot);
    Check(loaded == (valid && !store.failOpen && wellFormed), "load result");
    if (!loaded) return 0;
    Check(brush.width >= 0.1f && brush.width <= 200.0f, "width out of range");
    for (float p : {brush.minSize, brush.effect, brush.envMix, brush.speed})
        Check(p >= 0.0f && p <= 256.0f, "parameter out of range");

    MemoryPresetStore again;
    Check(brush.SavePreset(again, kind, slot), "save");
    Brush reloaded;
    reloaded.SetKind(kind);
    Check(reloaded.LoadPreset(again, kind, slot), "reload");
    Check(SameParameters(brush, reloaded), "saved preset reads back differently");
    return 0;
}
