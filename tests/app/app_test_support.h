// Helpers of the in-process tests of the painting program: message pumping, a
// scratch registry root and program folder (set up by the test main), recorded
// message boxes, and the program's forms created and closed around a test.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/seams.h"

namespace brisolan::test {

// Handles messages until pred holds or timeoutMs has passed; returns pred().
bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs = 2000);
// Handles messages for about ms milliseconds.
void PumpFor(DWORD ms);

// The scratch registry root (under HKEY_CURRENT_USER) and program folder of this run.
const std::wstring& ScratchRoot();
const std::wstring& ScratchFolder();
// Empties the scratch registry root.
void ClearScratchRegistry();

// The message table as the program found it, before any test changed the language.
extern std::wstring InitialCloseApplicationText;

// Records every message box and answers it.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(int answer = IDOK);
    ~MessageBoxRecorder();
    std::vector<ui::MessageBoxCall> calls;
    int answer;
};

// Creates the program's forms (the main window shown) before a test and closes the
// application after it, as the user would.
class PennaroSession {
public:
    // beforeShow runs once the forms exist, before any message is handled.
    explicit PennaroSession(const std::filesystem::path& commandLineFile = {},
                            const std::function<void()>& beforeShow = {});
    ~PennaroSession();
    bool Ok() const { return ok_; }
    // Closes the main window through its close request; true when the forms are gone.
    bool Close();

private:
    bool ok_ = false;
};

}  // namespace brisolan::test
