#include "keys.h"

namespace brisolan {

namespace {

KeyStateSource* g_keySource = nullptr;  // null: the platform's key state

#if !defined(_WIN32)
// The native build has no input messages: nothing is ever down.
class NoKeyState : public KeyStateSource {
public:
    bool IsKeyDown(int32_t) const override { return false; }
};
#endif

}  // namespace

#if !defined(_WIN32)
KeyStateSource& PlatformKeyState() {
    static NoKeyState state;
    return state;
}
#endif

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
