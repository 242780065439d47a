// Pennaro, the painting program.
#include <windows.h>

#include "program/program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    return brisolan::ProgramMain(instance);
}
