// One running instance per program: a named mutex tells a second start, which hands
// its command-line file to the running instance's main window (found by its window
// class) with WM_COPYDATA, brings that window forward and ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/hand_over.h"

namespace brisolan::ui {

class InstanceMutex {
public:
    // Creates the named mutex without owning it and holds it until destroyed.
    explicit InstanceMutex(const wchar_t* name);
    ~InstanceMutex();
    InstanceMutex(const InstanceMutex&) = delete;
    InstanceMutex& operator=(const InstanceMutex&) = delete;
    // Another instance created the mutex first. A mutex that cannot be created at
    // all counts as a first start.
    bool AlreadyRunning() const { return alreadyRunning_; }

private:
    HANDLE mutex_ = nullptr;
    bool alreadyRunning_ = false;
};

struct FileHandOver {
    ULONG_PTR kind = kCp932HandOver;  // dwData
    std::vector<uint8_t> data;        // lpData, cbData bytes
};

// Whether code page 932 carries the path unchanged (its bytes turn back into it).
bool FitsCp932(const std::wstring& path);

// The WM_COPYDATA payload of a second start for the path (made absolute by the caller).
FileHandOver BuildFileHandOver(const std::wstring& path);

// Reads a hand-over that another process sent, in either form (ParseHandOver, then the
// code page 932 bytes converted); the path is copied out, as the data is gone once the
// message returns. False for anything ParseHandOver refuses.
bool ReadFileHandOver(const COPYDATASTRUCT* cds, std::wstring& path);

// The second start: finds the top-level window of className (waiting a little for a
// first instance that is still starting), sends it the path when one is given (made
// absolute first, as the running instance has another current folder) and waits for
// its answer, brings the window that has its input to the foreground (its dialog when
// one is up) and restores the found window (or its owner) when minimised. False when
// no such window appeared.
bool HandOverToRunningInstance(const wchar_t* className, const std::wstring& path);

// The command line's first argument with its quotes removed; empty when none.
std::wstring FirstCommandLineArgument();

}  // namespace brisolan::ui
