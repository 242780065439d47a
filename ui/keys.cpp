#include "ui/keys.h"

namespace brisolan {

namespace {

// Without a platform key state (the native build, or before the program set one)
// nothing is ever down.
class NoKeyState : public KeyStateSource {
public:
    bool IsKeyDown(int32_t) const override { return false; }
};

NoKeyState g_noKeys;
KeyStateSource* g_platformKeys = &g_noKeys;
KeyStateSource* g_keySource = nullptr;  // null: the platform's key state

}  // namespace

KeyStateSource& PlatformKeyState() {
    return *g_platformKeys;
}

void SetPlatformKeyState(KeyStateSource* source) {
    g_platformKeys = source ? source : &g_noKeys;
}

KeyStateSource* SetKeyStateSource(KeyStateSource* source) {
    KeyStateSource* previous = g_keySource;
    g_keySource = source;
    return previous;
}

bool IsKeyDown(int32_t virtualKey) {
    return g_keySource ? g_keySource->IsKeyDown(virtualKey)
                       : PlatformKeyState().IsKeyDown(virtualKey);
}

}  // namespace brisolan
