// Pennshow, the viewer of event files.
#include <windows.h>

#include "viewer_program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return brisolan::viewer::ViewerMain(instance);
}
