// The key state of Windows for IsKeyDown (ui/keys.h): as the current input
// message sees it (GetKeyState, not the asynchronous state). Application::Initialize
// makes it the platform's key state.
#pragma once

#include "ui/keys.h"

namespace brisolan::ui {

KeyStateSource& SystemKeyState();

}  // namespace brisolan::ui
