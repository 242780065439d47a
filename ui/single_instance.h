// One running instance per program: a named mutex tells a second start, which hands
// its command-line file to the running instance's main window (found by its window
// class) with WM_COPYDATA, brings that window forward and ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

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

// A hand-over is at most this long (path and terminating zero).
constexpr uint32_t kMaxHandOverBytes = 32768;

// The WM_COPYDATA payload of a second start: the path in code page 932 followed by
// one zero byte; it travels with dwData 0 and cbData equal to its size.
std::vector<uint8_t> BuildFileHandOver(const std::string& cp932Path);

// Reads a hand-over that another process sent. Only dwData 0 with data of 1 to
// kMaxHandOverBytes bytes is taken; the path ends at the first zero byte or at
// cbData, whichever comes first, and is copied out (the data is gone once the
// message returns). False for anything else.
bool ReadFileHandOver(const COPYDATASTRUCT* cds, std::string& cp932Path);

// The second start: finds the top-level window of className (waiting a little for a
// first instance that is still starting), sends it the path when one is given (made
// absolute first, as the running instance has another current folder), brings it to
// the foreground and restores it (or its owner) when minimised. False when no such
// window appeared.
bool HandOverToRunningInstance(const wchar_t* className, const std::wstring& path);

// The command line's first argument with its quotes removed; empty when none.
std::wstring FirstCommandLineArgument();

}  // namespace brisolan::ui
