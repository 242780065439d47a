#include "ui/key_state.h"

#include <windows.h>

namespace brisolan::ui {

namespace {

// A key counts as down when the high bit of its state is set.
class Win32KeyState : public KeyStateSource {
public:
    bool IsKeyDown(int32_t virtualKey) const override {
        return (static_cast<uint16_t>(GetKeyState(virtualKey)) & 0x8000u) != 0;
    }
};

}  // namespace

KeyStateSource& SystemKeyState() {
    static Win32KeyState state;
    return state;
}

}  // namespace brisolan::ui
