// Helpers of the viewer's in-process tests: a scratch folder, event files written from
// known records, a session of the two viewer windows with a fake clock and recorded
// message boxes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/system_services.h"

namespace brisolan::test {

// This run's scratch folder, with its trailing separator.
const std::wstring& ScratchFolder();
// A new empty folder below the scratch folder, with its trailing separator.
std::wstring NewFolder(const std::wstring& name);

// Event records as bytes.
std::vector<uint8_t> NewPaperRecord(int w, int h, uint16_t code = 0x0200);
std::vector<uint8_t> FillLayerRecord(uint8_t r, uint8_t g, uint8_t b);
std::vector<uint8_t> FillRectRecord(int x, int y, int w, int h, uint8_t r, uint8_t g, uint8_t b);
std::vector<uint8_t> EndRecord();
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts);

// Writes bytes to a file; the file's modification time is set when time is not 0
// (FILETIME ticks).
void WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes,
                    uint64_t fileTime = 0);
// A playable file: a W x H paper filled with one colour (3 steps).
std::wstring WritePlainFile(const std::wstring& path, int w, int h, uint8_t r = 255, uint8_t g = 0,
                            uint8_t b = 0, uint64_t fileTime = 0);

// Message boxes answered with OK and recorded.
class MessageBoxRecorder {
public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();
    std::vector<ui::MessageBoxCall> calls;
};

// A clock the test moves by hand.
class FakeClock {
public:
    FakeClock();
    ~FakeClock();
    uint32_t now = 100000;
};

// The playback window and the control panel, created as the program creates them and
// freed at the end; the command-line file (if any) plays once the posted
// first-activation work has run.
class ViewerSession {
public:
    explicit ViewerSession(const std::wstring& commandLineFile = L"");
    ~ViewerSession();
    bool Ok() const { return ok_; }
    // Idle passes until the current file has ended (or maxPasses ran); true when it did.
    bool PlayToEnd(int maxPasses = 100000);
    std::wstring Caption() const;

private:
    bool ok_ = false;
};

void ProcessMessages();

}  // namespace brisolan::test
