// The viewer's start: one instance per session (a second start hands its file to the
// running viewer and ends), the playback window and the control panel, one idle loop
// for the program's whole life.
#pragma once

#include <windows.h>

#include <string>

namespace brisolan::viewer {

// The named mutex that marks a running viewer.
extern const wchar_t kViewerMutexName[];

// Creates the playback window, then the control panel, and arranges the first
// activation's work (the command-line file plays then). False when a window could not
// be created.
bool CreateForms(const std::wstring& commandLineFile);
// Shows both windows.
void ShowForms();
// Frees both windows (destroying them first when they are still there).
void FreeForms();

// The program entry.
int ViewerMain(HINSTANCE instance);

}  // namespace brisolan::viewer
