// The in-process tests of the painting program and its user-interface layer. They
// run under Wine on an X display, with the registry and the program folder pointed
// at scratch places of this run.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

#include "app_test_support.h"
#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "program/main_window.h"
#include "program/program.h"
#include "ui/app.h"
#include "ui/registry.h"
#include "ui/system_services.h"
#include "windows/brush_window.h"
#include "windows/color_window.h"
#include "windows/layer_window.h"
#include "windows/preview_window.h"
#include "windows/tools_window.h"

namespace brisolan::test {
namespace {

// The registry path under HKEY_CURRENT_USER for this run, made unique by the process id in main.
std::wstring rootPath;
// Ends with a backslash, which DeleteFolder needs because it appends "*" and file names directly.
std::wstring folderPath;

// Deletes the files directly inside folder, then the folder; folder must end with a backslash.
void DeleteFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name != L"." && name != L"..") DeleteFileW((folder + name).c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

// Null while there is no main window; otherwise the window for role, cast to W without a check.
template <typename W>
W* ToolWindowAs(ToolRole role) {
    return TheMainWindow() ? static_cast<W*>(TheMainWindow()->windows.Window(role)) : nullptr;
}
}  // namespace

BrushWindow* TheBrushWindow() {
    return ToolWindowAs<BrushWindow>(ToolRole::Brush);
}
ColorWindow* TheColorWindow() {
    return ToolWindowAs<ColorWindow>(ToolRole::Color);
}
LayerWindow* TheLayerWindow() {
    return ToolWindowAs<LayerWindow>(ToolRole::Layer);
}
PreviewWindow* ThePreviewWindow() {
    return ToolWindowAs<PreviewWindow>(ToolRole::Preview);
}
ToolsWindow* TheToolsWindow() {
    return ToolWindowAs<ToolsWindow>(ToolRole::Tools);
}
// Dereferences the main window unchecked, so a main window must exist.
const MessageTable& Texts() {
    return TheMainWindow()->Model().Messages();
}

const std::wstring& ScratchRoot() {
    return rootPath;
}
const std::wstring& ScratchFolder() {
    return folderPath;
}

// Deletes the whole tree, then creates the root again, so the root exists and is empty.
void ClearScratchRegistry() {
    ui::DeleteRegistryTree(rootPath);
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, rootPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    if (key) RegCloseKey(key);
}

bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs) {
    ui::Application& app = ui::Application::Get();
    DWORD start = GetTickCount();
    while (!pred()) {
        // The unsigned DWORD subtraction stays correct when the tick count wraps. At the timeout,
        // pred is checked once more, so a result made true by the last pump still counts.
        if (GetTickCount() - start > timeoutMs) return pred();
        app.ProcessMessages();
        if (!pred()) Sleep(5);
    }
    return true;
}

void PumpFor(DWORD ms) {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        ui::Application::Get().ProcessMessages();
        Sleep(5);
    }
}

void Pump() {
    ui::Application::Get().ProcessMessages();
}

// AdjustWindowRectEx turns the wanted client size into a window size using the window's current
// styles (no menu), so that a 400 x 300 client area gets the size of its frame added.
void SetClientSize(HWND window, int w, int h) {
    RECT r{0, 0, w, h};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

uint32_t ClientPixel(HWND window, int x, int y) {
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    // COLORREF holds 0x00BBGGRR; the channels are reordered, so red 0x12, green 0x34 and blue 0x56
    // give 0x123456.
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

void RunningProgramTest::SetUp() {
    // Settings are cleared before the session starts, so each test begins with an empty registry.
    ClearScratchRegistry();
    session_ = std::make_unique<PennaroSession>();
    ASSERT_TRUE(session_->Ok());
    ASSERT_TRUE(PumpUntil([] { return TheMainWindow() && !TheMainWindow()->firstActivation; }));
    // Boxes recorded during startup are dropped, so a test sees only its own.
    boxes.calls.clear();
}

void RunningProgramTest::TearDown() {
    // Set before the reset, because destroying the session closes the application, which asks this
    // question.
    boxes.answer = IDYES;  // the application's close question
    session_.reset();
}

DrawingWindow* RunningProgramTest::NewWindow(int32_t w, int32_t h, int cw, int ch) {
    DrawingWindow* window = TheMainWindow()->documents.Open();
    if (!window) return nullptr;
    window->GetCanvas()->NewPaper(w, h);
    window->PaperSized();
    SetClientSize(window->Handle(), cw, ch);
    window->RecomposeAndRefresh();
    Pump();
    return window;
}

MessageBoxRecorder::MessageBoxRecorder(int answer) : answer(answer) {
    ui::SetMessageBoxResponder([this](const ui::MessageBoxCall& call) {
        calls.push_back(call);
        return this->answer;
    });
}

MessageBoxRecorder::~MessageBoxRecorder() {
    ui::SetMessageBoxResponder(nullptr);
}

// beforeShow runs after the forms exist but before Show and before any message is processed.
PennaroSession::PennaroSession(const std::filesystem::path& commandLineFile,
                               const std::function<void()>& beforeShow) {
    ok_ = CreateForms(commandLineFile);
    if (ok_ && beforeShow) beforeShow();
    if (ok_) TheMainWindow()->Show();
    ui::Application::Get().ProcessMessages();
}

PennaroSession::~PennaroSession() {
    // Close runs only while the main window still has a handle; FreeForms runs in every case.
    if (TheMainWindow() && TheMainWindow()->Handle()) Close();
    FreeForms();
    ui::Application::Get().ProcessMessages();
}

bool PennaroSession::Close() {
    if (!TheMainWindow() || !TheMainWindow()->Handle()) return true;
    TheMainWindow()->Close();
    ui::Application::Get().ProcessMessages();
    return TheMainWindow() == nullptr || TheMainWindow()->Handle() == nullptr;
}

}  // namespace brisolan::test

int main(int argc, char** argv) {
    using namespace brisolan;
    testing::InitGoogleTest(&argc, argv);
    ui::Application::Get().Initialize(GetModuleHandleW(nullptr));

    DWORD pid = GetCurrentProcessId();
    // The process id keeps separate runs in separate registry roots and folders.
    test::rootPath = L"Software\\BrisolanTests\\app-" + std::to_wstring(pid);
    // Cleared before it becomes the program's registry root, so nothing left from an earlier run
    // is read.
    test::ClearScratchRegistry();
    ui::SetRegistryRoot(test::rootPath);

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    test::folderPath = std::wstring(temp) + L"brisolan-app-" + std::to_wstring(pid) + L"\\";
    CreateDirectoryW(test::folderPath.c_str(), nullptr);
    ui::SetProgramFolder(test::folderPath);

    int rc = RUN_ALL_TESTS();

    // Both scratch places are removed after the tests, whatever their result; rc is returned
    // unchanged.
    ui::DeleteRegistryTree(test::rootPath);
    test::DeleteFolder(test::folderPath);
    return rc;
}
