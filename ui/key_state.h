// The key state of Windows for the core's IsKeyDown (keys.h): as the current input
// message sees it (GetKeyState, not the asynchronous state). Application::Initialize
// makes it the platform's key state.
#pragma once

#include "keys.h"

namespace brisolan::ui {

KeyStateSource& SystemKeyState();

}  // namespace brisolan::ui
