// IsKeyDown reads the key state as the current input message sees it: the thread's
// key-state table, which SetKeyboardState writes directly.
#include "ui/keys.h"

#include <windows.h>
#include <gtest/gtest.h>

#include "ui/key_state.h"

namespace brisolan {
namespace {

// The fixture saves the thread's key-state table and restores it in TearDown, so keys a test
// presses do not reach later tests; it also installs and then removes the platform source.
class KeyStateTable : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GetKeyboardState(saved_));
        SetPlatformKeyState(&ui::SystemKeyState());  // as Application::Initialize does
    }
    void TearDown() override {
        SetKeyboardState(saved_);
        SetPlatformKeyState(nullptr);
    }

    // This writes only the local table; the press takes effect once SetKeyboardState is called.
    static void Press(BYTE (&state)[256], int vk, BYTE value) { state[vk] = value; }

    BYTE saved_[256] = {};
};

TEST_F(KeyStateTable, HighBitMeansDown) {
    BYTE state[256] = {};
    Press(state, VK_SHIFT, 0x80);
    Press(state, VK_CONTROL, 0x01);  // toggled only: not down
    // With 0x81 the key is down and toggled; only the high bit decides.
    Press(state, 'A', 0x81);
    ASSERT_TRUE(SetKeyboardState(state));
    EXPECT_TRUE(IsKeyDown(VK_SHIFT));
    EXPECT_FALSE(IsKeyDown(VK_CONTROL));
    EXPECT_TRUE(IsKeyDown('A'));
    EXPECT_FALSE(IsKeyDown(VK_SPACE));

    // Rewriting the table makes the next call see the key as up, so the state is read fresh on
    // each call.
    state[VK_SHIFT] = 0;
    ASSERT_TRUE(SetKeyboardState(state));
    EXPECT_FALSE(IsKeyDown(VK_SHIFT));
}

TEST_F(KeyStateTable, FakeSourceOverridesThePlatform) {
    BYTE state[256] = {};
    state[VK_MENU] = 0x80;
    ASSERT_TRUE(SetKeyboardState(state));
    FakeKeyState fake;
    {
        // While this scope lives, the fake source, with no keys set, answers, and Alt reads as up
        // even though the table holds it down.
        ScopedKeyStateSource scope(fake);
        EXPECT_FALSE(IsKeyDown(VK_MENU));
    }
    EXPECT_TRUE(IsKeyDown(VK_MENU));
}

TEST(Keys, FakeSourceIsInstalledAndRestored) {
    FakeKeyState fake;
    fake.SetDown(0x10, true);
    {
        ScopedKeyStateSource scope(fake);
        EXPECT_TRUE(IsKeyDown(0x10));
        EXPECT_FALSE(IsKeyDown(0x11));
        fake.SetDown(0x10, false);
        EXPECT_FALSE(IsKeyDown(0x10));
    }
    // Outside the scope, changes to the fake no longer matter; the answer comes from the platform.
    fake.SetDown(0x10, true);
    EXPECT_EQ(IsKeyDown(0x10), PlatformKeyState().IsKeyDown(0x10));
}

}  // namespace
}  // namespace brisolan
