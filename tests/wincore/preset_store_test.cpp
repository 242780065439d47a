// Brush presets in the real registry, under a scratch key of HKEY_CURRENT_USER.
#include "brushes/preset_store.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brushes/brush.h"
#include "ui/registry.h"
#include "ui/text.h"

namespace brisolan {
namespace {

class RegistryPresets : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps each run's root apart, so test processes running at the same time
        // never share preset keys.
        root_ = "Software\\BrisolanTest\\presets" + std::to_string(GetCurrentProcessId());
        // Clears anything a crashed run with the same process id left behind, so every test starts
        // with no preset keys.
        RegDeleteTreeA(HKEY_CURRENT_USER, root_.c_str());
        store_ = ui::CreateRegistryPresetStore(ui::Cp932ToWide(root_));
    }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CURRENT_USER, root_.c_str());
        // RegDeleteKeyA refuses a key that still has subkeys, so the shared parent goes only after
        // the last process's tree is gone.
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\BrisolanTest");  // only when empty
    }

    // Presets live under the scratch root at the sub-path the brush derives from kind and slot,
    // the same path the store writes to.
    std::string KeyPath(BrushKind kind, int slot) const {
        return root_ + "\\" + Brush::PresetKeyPath(kind, slot);
    }
    bool KeyExists(BrushKind kind, int slot) const {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath(kind, slot).c_str(), 0, KEY_READ, &key) !=
            ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }
    void Seed(BrushKind kind, int slot, const char* name, DWORD type, std::vector<BYTE> data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath(kind, slot).c_str(), 0, nullptr, 0,
                                  KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(key, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // Type and bytes of a stored value, or type REG_NONE when absent.
    std::pair<DWORD, std::vector<BYTE>> Query(BrushKind kind, int slot, const char* name) {
        // Values over 64 bytes make RegGetValueA fail, so they read back as REG_NONE; every preset
        // value here is 4 or 8 bytes.
        std::vector<BYTE> data(64);
        DWORD type = REG_NONE, size = static_cast<DWORD>(data.size());
        if (RegGetValueA(HKEY_CURRENT_USER, KeyPath(kind, slot).c_str(), name, RRF_RT_ANY, &type,
                         data.data(), &size) != ERROR_SUCCESS)
            return {REG_NONE, {}};
        // On success, size holds the byte count actually written, so the vector ends at the
        // value's real length.
        data.resize(size);
        return {type, data};
    }

    std::string root_;
    std::unique_ptr<PresetStore> store_;
};

TEST_F(RegistryPresets, EmptySlotGivesDefaultsAndLeavesAnEmptyKey) {
    Brush b;
    EXPECT_FALSE(KeyExists(bkWatercolor, 2));
    // An empty slot still counts as a successful load: the store creates the key, writes no
    // values, and the brush keeps its watercolor defaults.
    EXPECT_TRUE(b.LoadPreset(*store_, bkWatercolor, 2));
    EXPECT_TRUE(KeyExists(bkWatercolor, 2));
    EXPECT_EQ(Query(bkWatercolor, 2, "WIDTH").first, static_cast<DWORD>(REG_NONE));
    EXPECT_EQ(b.width, 16.0f);
    EXPECT_EQ(b.effect, 65.0f);
    EXPECT_EQ(b.envMix, 40.0f);
    EXPECT_EQ(b.speed, 30.0f);
    EXPECT_EQ(b.minSize, 0.0f);
    EXPECT_EQ(b.gamma, 1.0f);
    EXPECT_TRUE(b.pressureSize && b.pressureOpacity);
    EXPECT_FALSE(b.softEdge);
}

TEST_F(RegistryPresets, SeededValuesAreRead) {
    Seed(bkEraser, 1, "WIDTH", REG_BINARY, {0, 0, 0, 0, 0, 0, 0x3E, 0x40});  // 30.0
    // Only two values are seeded; everything else, such as pressureOpacity and gamma, must come
    // back as the eraser defaults.
    Seed(bkEraser, 1, "ifEDGE", REG_DWORD, {0, 0, 0, 0});
    Brush b;
    EXPECT_TRUE(b.LoadPreset(*store_, bkEraser, 1));
    EXPECT_EQ(b.width, 30.0f);
    EXPECT_EQ(b.gamma, 1.0f);
    EXPECT_TRUE(b.pressureOpacity);
    EXPECT_FALSE(b.softEdge);
}

TEST_F(RegistryPresets, WrongTypeEndsTheLoad) {
    // MIN is read before WIDTH and GAMMA after it, so the wrong-typed WIDTH stops the load between
    // them.
    Seed(bkPen, 4, "MIN", REG_BINARY, {0, 0, 0, 0, 0, 0, 0x49, 0x40});  // 50.0
    Seed(bkPen, 4, "WIDTH", REG_DWORD, {30, 0, 0, 0});
    Seed(bkPen, 4, "GAMMA", REG_BINARY, {0, 0, 0, 0, 0, 0, 0, 0x40});  // 2.0, not reached
    Brush b;
    EXPECT_FALSE(b.LoadPreset(*store_, bkPen, 4));
    // MIN was already applied when the load failed, while WIDTH and GAMMA keep the pen defaults of
    // 1.5 and 1.0.
    EXPECT_EQ(b.minSize, 50.0f);
    EXPECT_EQ(b.width, 1.5f);
    EXPECT_EQ(b.gamma, 1.0f);

    // A value far larger than any preset value is refused as well.
    Seed(bkPen, 5, "MIN", REG_BINARY, std::vector<BYTE>(4096, 0x40));
    EXPECT_FALSE(b.LoadPreset(*store_, bkPen, 5));
    // The earlier load left minSize at 50, so 75 here shows that a refused load does not keep
    // values from a previous load.
    EXPECT_EQ(b.minSize, 75.0f);
}

// Nine values means WIDTH, the three if flags and the five other parameters checked below.
TEST_F(RegistryPresets, SaveWritesNineTypedValues) {
    Brush b;
    b.SetWidth(16);
    b.SetMinSize(12.5f);
    b.SetGamma(2);
    b.SetPressureOpacity(true);
    ASSERT_TRUE(b.SavePreset(*store_, bkBlurNew, 3));

    auto width = Query(bkBlurNew, 3, "WIDTH");
    EXPECT_EQ(width.first, static_cast<DWORD>(REG_BINARY));
    // WIDTH is stored as an 8-byte REG_BINARY value.
    EXPECT_EQ(width.second, (std::vector<BYTE>{0, 0, 0, 0, 0, 0, 0x30, 0x40}));
    // Flags are stored as 4-byte REG_DWORD values, and true is stored as 1.
    for (const char* flag : {"ifSIZE", "ifTRANSPARENCY", "ifEDGE"}) {
        auto v = Query(bkBlurNew, 3, flag);
        EXPECT_EQ(v.first, static_cast<DWORD>(REG_DWORD)) << flag;
        EXPECT_EQ(v.second.size(), 4u) << flag;
    }
    EXPECT_EQ(Query(bkBlurNew, 3, "ifTRANSPARENCY").second, (std::vector<BYTE>{1, 0, 0, 0}));
    for (const char* param : {"MIN", "GAMMA", "EFFECT", "ENV", "SPEED"})
        EXPECT_EQ(Query(bkBlurNew, 3, param).second.size(), 8u) << param;

    // A fresh brush reads the values back, so the saved bytes round-trip to the same settings.
    Brush back;
    ASSERT_TRUE(back.LoadPreset(*store_, bkBlurNew, 3));
    EXPECT_EQ(back.width, 16.0f);
    EXPECT_EQ(back.minSize, 12.5f);
    EXPECT_EQ(back.gamma, 2.0f);
    EXPECT_TRUE(back.pressureOpacity);
    EXPECT_FALSE(back.pressureSize);
}

// A key the registry refuses to create: saving reports it, loading keeps the defaults.
TEST_F(RegistryPresets, RefusedKeyIsReported) {
    // A 300-character key name is over the registry's 255-character limit for a key name, so the
    // key can never be created.
    auto bad = ui::CreateRegistryPresetStore(ui::Cp932ToWide(root_ + "\\" + std::string(300, 'k')));
    Brush b;
    EXPECT_FALSE(b.SavePreset(*bad, bkPen, 1));
    EXPECT_FALSE(b.LoadPreset(*bad, bkPen, 1));
    // The failed load leaves the pen defaults of 75 and 1.5 in place.
    EXPECT_EQ(b.minSize, 75.0f);
    EXPECT_EQ(b.width, 1.5f);
}

}  // namespace
}  // namespace brisolan
