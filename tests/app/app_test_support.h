// Helpers of the in-process tests of the painting program: message pumping, a
// scratch registry root and program folder (set up by the test main), recorded
// message boxes, and the program's forms created and closed around a test.
#pragma once

#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "program/program.h"
#include "ui/system_services.h"

namespace brisolan {
class BrushWindow;
class ColorWindow;
class DrawingWindow;
class LayerWindow;
class PreviewWindow;
class ToolsWindow;
struct MessageTable;
}  // namespace brisolan

namespace brisolan::test {

// Handles messages until pred holds or timeoutMs has passed; returns pred().
bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs = 2000);
// Handles messages for about ms milliseconds.
void PumpFor(DWORD ms);
// Handles the messages waiting now.
void Pump();

// The running program's tool windows, as their classes; null while there is none.
BrushWindow* TheBrushWindow();
ColorWindow* TheColorWindow();
LayerWindow* TheLayerWindow();
PreviewWindow* ThePreviewWindow();
ToolsWindow* TheToolsWindow();
// The running program's message table, in its current language.
const MessageTable& Texts();

// Gives a window a client area of w x h, its frame kept as it is.
void SetClientSize(HWND window, int w, int h);
// The colour of a window's client pixel as the screen shows it, as 0xRRGGBB.
uint32_t ClientPixel(HWND window, int x, int y);

// The scratch registry root (under HKEY_CURRENT_USER) and program folder of this run.
const std::wstring& ScratchRoot();
const std::wstring& ScratchFolder();
// Empties the scratch registry root.
void ClearScratchRegistry();

// Hooks on the test program's operator new and delete.
struct AllocationHooks {
    // Allocations of at least this many bytes fail (0: none fail), so that a test can
    // make the paper refuse a reshape as it would when memory runs out.
    std::atomic<size_t> failFrom{0};
    // When the block at this address is deleted it is kept, and the next allocation
    // of keptSize bytes gets the same address (so that a test can make a new object
    // take a deleted one's place).
    std::atomic<void*> keepOnDelete{nullptr};
    std::atomic<size_t> keptSize{0};
    std::atomic<void*> keptBlock{nullptr};
};
extern AllocationHooks allocationHooks;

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

// A running program around each test: the forms created and shown, the first
// activation done and every message box recorded (answered with the answer given, and
// Yes to the application's close question at the end).
class RunningProgramTest : public testing::Test {
protected:
    explicit RunningProgramTest(int boxAnswer = IDOK) : boxes(boxAnswer) {}
    void SetUp() override;
    void TearDown() override;
    // A new drawing window with a sized w x h paper and a client area of cw x ch.
    DrawingWindow* NewWindow(int32_t w, int32_t h, int cw = 400, int ch = 300);

    MessageBoxRecorder boxes;
    std::unique_ptr<PennaroSession> session_;
};

}  // namespace brisolan::test
