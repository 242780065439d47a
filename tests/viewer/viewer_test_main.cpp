// The in-process tests of the viewer. They run under Wine on an X display, with their
// files in a scratch folder of this run.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "control_panel.h"
#include "playback_window.h"
#include "ui/app.h"
#include "viewer_program.h"
#include "viewer_test_support.h"

namespace brisolan::test {
namespace {

// This run's scratch folder with its trailing backslash; it stays empty until main fills it, so
// ScratchFolder and NewFolder only give usable paths while the tests run.
std::wstring scratch;

// The folder must end with a separator, because the search pattern and the child paths are built
// by appending straight onto it. Files are deleted and subfolders are emptied depth-first, then
// the folder itself is removed; every failure is ignored, and a missing folder only reaches
// RemoveDirectoryW.
void DeleteTree(const std::wstring& folder) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            // Skipping these entries keeps the recursion from walking back into the same folder or
            // its parent.
            if (name == L"." || name == L"..") continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                DeleteTree(folder + name + L"\\");
            else
                DeleteFileW((folder + name).c_str());
        } while (FindNextFileW(h, &fd));
        // The search handle is closed before the folder itself is removed.
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

void Append(std::vector<uint8_t>& out, std::initializer_list<int> bytes) {
    for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
}
// This writes a 16-bit little-endian word, low byte first, so 0x0125 gives 0x25 then 0x01; bits
// above 16 are dropped.
void AppendWord(std::vector<uint8_t>& out, int v) {
    Append(out, {v & 0xFF, (v >> 8) & 0xFF});
}

}  // namespace

const std::wstring& ScratchFolder() {
    return scratch;
}

// Any earlier folder of that name is deleted first, so a test starts empty even if the same name
// was used before in this run.
std::wstring NewFolder(const std::wstring& name) {
    std::wstring folder = scratch + name + L"\\";
    DeleteTree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// The record is six bytes: the code word, then the width and height words.
std::vector<uint8_t> NewPaperRecord(int w, int h, uint16_t code) {
    std::vector<uint8_t> r;
    AppendWord(r, code);
    AppendWord(r, w);
    AppendWord(r, h);
    return r;
}

// The record is six bytes: code 0x0125, a zero byte, then red, green and blue.
std::vector<uint8_t> FillLayerRecord(uint8_t red, uint8_t green, uint8_t blue) {
    std::vector<uint8_t> r;
    AppendWord(r, 0x0125);
    Append(r, {0, red, green, blue});
    return r;
}

// The record is fourteen bytes: code 0x0128, a zero byte, four words for x, y, w and h, then three
// colour bytes.
std::vector<uint8_t> FillRectRecord(int x, int y, int w, int h, uint8_t red, uint8_t green,
                                    uint8_t blue) {
    std::vector<uint8_t> r;
    AppendWord(r, 0x0128);
    Append(r, {0});
    for (int v : {x, y, w, h}) AppendWord(r, v);
    Append(r, {red, green, blue});
    return r;
}

std::vector<uint8_t> EndRecord() {
    return {0xFF, 0xFF};
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

void WriteFileBytes(const std::wstring& path, const std::vector<uint8_t>& bytes,
                    uint64_t fileTime) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failing ASSERT only returns from this helper; the calling test keeps running.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (!bytes.empty())
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The time is set after the write, so the write cannot overwrite it; only the last-write time
    // changes. The 64-bit tick count is split into its low and high DWORDs.
    if (fileTime) {
        FILETIME ft = {static_cast<DWORD>(fileTime), static_cast<DWORD>(fileTime >> 32)};
        SetFileTime(h, nullptr, nullptr, &ft);
    }
    CloseHandle(h);
}

std::wstring WritePlainFile(const std::wstring& path, int w, int h, uint8_t r, uint8_t g, uint8_t b,
                            uint64_t fileTime) {
    WriteFileBytes(path, Join({NewPaperRecord(w, h), FillLayerRecord(r, g, b), EndRecord()}),
                   fileTime);
    return path;
}

MessageBoxRecorder::MessageBoxRecorder() {
    // The responder captures this recorder, which must outlive every message box; each box is
    // recorded and answered IDOK.
    ui::SetMessageBoxResponder([this](const ui::MessageBoxCall& call) {
        calls.push_back(call);
        return IDOK;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    ui::SetMessageBoxResponder(nullptr);
}

FakeClock::FakeClock() {
    // The ui clock reads now at each call, so a test moves time by assigning to it.
    ui::SetClock([this] { return now; });
}

FakeClock::~FakeClock() {
    ui::SetClock(nullptr);
}

void ProcessMessages() {
    ui::Application::Get().ProcessMessages();
}

ViewerSession::ViewerSession(const std::wstring& commandLineFile) {
    ok_ = viewer::CreateForms(commandLineFile);
    // The windows are shown only when creation succeeded; the pump that follows runs the posted
    // first-activation work either way.
    if (ok_) viewer::ShowForms();
    ProcessMessages();
}

ViewerSession::~ViewerSession() {
    // FreeForms runs even when creation failed; the pump then handles the destroy messages before
    // the next test.
    viewer::FreeForms();
    ProcessMessages();
}

// Each pass runs one idle step. The result is false when the window is gone or maxPasses run out
// while still playing; once playing stops, it is whether waiting is nonzero.
bool ViewerSession::PlayToEnd(int maxPasses) {
    for (int i = 0; i < maxPasses; ++i) {
        if (!viewer::playbackWindow || !viewer::playbackWindow->Handle()) return false;
        if (!viewer::playbackWindow->playing) return viewer::playbackWindow->waiting != 0;
        bool done = false;
        viewer::playbackWindow->AppIdle(done);
    }
    return false;
}

std::wstring ViewerSession::Caption() const {
    return viewer::playbackWindow ? viewer::playbackWindow->Caption() : std::wstring();
}

}  // namespace brisolan::test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // The application is initialised before any test creates a window.
    brisolan::ui::Application::Get().Initialize(GetModuleHandleW(nullptr));
    // Classes of their own: a viewer that an end-to-end script starts meanwhile finds
    // windows by their class and must not take these for its running instance.
    brisolan::viewer::PlaybackClassName = L"TForm1-viewer-tests";
    brisolan::viewer::PanelClassName = L"TForm2-viewer-tests";
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // The process id in the name keeps runs that overlap from sharing a folder.
    brisolan::test::scratch =
        std::wstring(temp) + L"brisolan-viewer-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(brisolan::test::scratch.c_str(), nullptr);
    int rc = RUN_ALL_TESTS();
    // The scratch folder is removed after every test has run; the exit code is still
    // RUN_ALL_TESTS's result.
    brisolan::test::DeleteTree(brisolan::test::scratch);
    return rc;
}
