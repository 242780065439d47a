// MainWindow: the painting program's main window, the MDI frame that holds the drawing
// windows, the menu bar and the status bar. It owns the current brush and the open
// settings key, does the start-up work at the first activation, and closes the
// application in order: drawing windows, tool windows, itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "brush.h"
#include "texts.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/registry.h"

namespace brisolan {

class DrawingWindow;

// The settings key of the painting program, under the registry root.
extern const wchar_t kSettingsPath[];
// The autosave file in ExeFolder.
extern const char kAutosaveFileName[];

// The running program's folder with its trailing separator (code page 932), set when
// the main window is created.
extern std::string ExeFolder;

class MainWindow : public ui::Form, public LanguageClient {
public:
    MainWindow();
    ~MainWindow() override;

    // Creates the main window (hidden) and runs FormCreate.
    bool Create();

    // Drawing windows: the active one (null when none is active), how many there
    // are, and their list, which they join when created and leave when destroyed.
    DrawingWindow* ActiveDrawWindow() const;
    int DrawWindowCount() const { return static_cast<int>(drawWindows_.size()); }
    void AddDrawWindow(HWND hwnd, DrawingWindow* window);
    void RemoveDrawWindow(HWND hwnd);
    // Where the next drawing window goes in the MDI client area: (n - 1) x 16 pixels
    // from its corner, n counting the new window.
    POINT NextDrawWindowPlace() const;

    // Opens a file by its extension and returns the drawing window it made, or null.
    DrawingWindow* OpenFile(const std::string& path);
    // Tests observe the files the program opens through this; when set it replaces
    // the readers.
    std::function<DrawingWindow*(const std::string& path)> openFileHook;

    // The tool windows that the Window menu shows, hides and places; each registers
    // itself when created.
    enum ToolRole { trTools, trColor, trBrush, trPreview, trLayer, trCount };
    void SetToolWindow(ToolRole role, ui::Form* form) { toolWindows_[role] = form; }
    ui::Form* ToolWindow(ToolRole role) const { return toolWindows_[role]; }

    // The first-activation work (language, brush preset, recovery, command-line file).
    // Runs once: at the application's first activation, or from the loop once every
    // form exists when no activation comes.
    void RunFirstActivation();
    // The language the first activation chooses: the Japanese value of the settings
    // key, else the system's "sLanguage" ("JPN" is Japanese), else Japanese.
    static Language ChooseLanguage(const ui::RegKey& settings);

    // Fields.
    std::unique_ptr<Brush> brush;  // the current brush
    ui::RegKey settingsKey;
    bool eventWait = false;
    bool firstActivation = true;
    bool toolWindowsShown = false;
    uint32_t lastTabPoll = 0;
    uint32_t lastStatusTime = 0;
    uint32_t playbackStart = 0;
    int32_t shownColor = 0;
    bool eraserSwitched = false;
    uint8_t kindBeforeEraser = 0;
    int32_t nextMemberSlot = 0;
    std::string commandLineFile;  // the first command-line argument (code page 932)
    bool closing = false;         // the close was accepted; shut-down is under way

    ui::MenuBar menuBar;
    ui::StatusBar statusBar;

    // Handlers.
    void AppActivate();
    void AppDeactivate();
    void ShowHint();
    void UpdateMenuItems();
    void WindowMenuOpening();
    void WindowCascadeItemClick();
    void WindowTileItemClick();
    void WindowArrangeItemClick();
    void WindowMinimizeItemClick();
    void ShowAllToolItemClick();
    void DefaultToolPosItemClick();
    void ToolWinItemClick() { ToggleTool(trTools); }
    void ColorWinItemClick() { ToggleTool(trColor); }
    void BrushWinItemClick() { ToggleTool(trBrush); }
    void PreviewWinItemClick() { ToggleTool(trPreview); }
    void LayerWinItemClick() { ToggleTool(trLayer); }
    void JapaneseItemClick();
    void EnglishItemClick();
    void EventWaitItemClick();
    void ShowShortcutHelp();
    void FileExitItemClick() { Close(); }
    // WM_COPYDATA from a second start; the result is the message's.
    LRESULT WMCopyData(const COPYDATASTRUCT* data);

    void ApplyLanguage(int language) override;

protected:
    void FormCreate() override;
    void FormClose(ui::CloseAction& action) override;
    void FormDestroy() override;
    bool FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

private:
    void BuildMenu();
    void RegisterCursors();
    void ApplyPlacement();
    void SavePlacement();
    void ToggleTool(ToolRole role);

    std::vector<std::pair<HWND, DrawingWindow*>> drawWindows_;
    ui::Form* toolWindows_[trCount] = {};
};

extern MainWindow* mainWindow;

}  // namespace brisolan
