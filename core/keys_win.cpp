// The key state as the current input message sees it (GetKeyState, not the
// asynchronous state): a key counts as down when the high bit is set.
#include <windows.h>

#include "keys.h"

namespace brisolan {

namespace {

class Win32KeyState : public KeyStateSource {
public:
    bool IsKeyDown(int32_t virtualKey) const override {
        return (static_cast<uint16_t>(GetKeyState(virtualKey)) & 0x8000u) != 0;
    }
};

}  // namespace

KeyStateSource& PlatformKeyState() {
    static Win32KeyState state;
    return state;
}

}  // namespace brisolan
