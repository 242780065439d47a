// The painting program's start: one instance per user session, the forms created in
// their fixed order, the message loop.
#pragma once

#include <windows.h>

#include <filesystem>

namespace brisolan {

class MainWindow;

// The named mutex that marks a running instance.
extern const wchar_t kInstanceMutexName[];

// Creates the app model, then the long-lived forms in their start order, the main
// window first, and arranges the first-activation work; commandLineFile is opened
// then. False when a form could not be created.
bool CreateForms(const std::filesystem::path& commandLineFile);
// The main window while the program's forms exist (for tests and tools that drive
// the running program); null before CreateForms and after FreeForms.
MainWindow* TheMainWindow();
// Frees the form objects (their windows are destroyed first when still there), then
// the app model.
void FreeForms();

// The program entry: a second start hands its file to the running instance and ends.
int ProgramMain(HINSTANCE instance);

}  // namespace brisolan
