// TBsMain: the painting program's main window, the MDI frame that holds the drawing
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

#include "stroke.h"
#include "texts.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/registry.h"

namespace brisolan {

class TDrawWindow;

// The settings key of the painting program, under the registry root.
extern const wchar_t kSettingsPath[];
// The autosave file in ExeFolder.
extern const char kAutosaveFileName[];

// The running program's folder with its trailing separator (code page 932), set when
// the main window is created.
extern std::string ExeFolder;

class TBsMain : public ui::Form, public TLanguageClient {
public:
    TBsMain();
    ~TBsMain() override;

    // Creates the main window (hidden) and runs FormCreate.
    bool Create();

    // Drawing windows: the active one (null when none is active), how many there
    // are, and their list, which they join when created and leave when destroyed.
    TDrawWindow* ActiveDrawWindow() const;
    int DrawWindowCount() const { return static_cast<int>(drawWindows_.size()); }
    void AddDrawWindow(HWND hwnd, TDrawWindow* window);
    void RemoveDrawWindow(HWND hwnd);
    // Where the next drawing window goes in the MDI client area: (n - 1) x 16 pixels
    // from its corner, n counting the new window.
    POINT NextDrawWindowPlace() const;

    // Opens a file by its extension and returns the drawing window it made, or null.
    TDrawWindow* OpenFile(const std::string& path);
    // Tests observe the files the program opens through this; when set it replaces
    // the readers.
    std::function<TDrawWindow*(const std::string& path)> OpenFileHook;

    // The tool windows that the Window menu shows, hides and places; each registers
    // itself when created.
    enum TToolRole { trTools, trColor, trBrush, trPreview, trLayer, trCount };
    void SetToolWindow(TToolRole role, ui::Form* form) { toolWindows_[role] = form; }
    ui::Form* ToolWindow(TToolRole role) const { return toolWindows_[role]; }

    // The first-activation work (language, brush preset, recovery, command-line file).
    // Runs once: at the application's first activation, or from the loop once every
    // form exists when no activation comes.
    void RunFirstActivation();
    // The language the first activation chooses: the Japanese value of the settings
    // key, else the system's "sLanguage" ("JPN" is Japanese), else Japanese.
    static TLanguage ChooseLanguage(const ui::RegKey& settings);

    // Fields.
    std::unique_ptr<TStroke> Brush;  // the current brush
    ui::RegKey SettingsKey;
    bool EventWait = false;
    bool FirstActivation = true;
    bool ToolWindowsShown = false;
    uint32_t LastTabPoll = 0;
    uint32_t LastStatusTime = 0;
    uint32_t PlaybackStart = 0;
    int32_t ShownColor = 0;
    bool EraserSwitched = false;
    uint8_t KindBeforeEraser = 0;
    int32_t NextMemberSlot = 0;
    std::string CommandLineFile;  // the first command-line argument (code page 932)
    bool Closing = false;         // the close was accepted; shut-down is under way

    ui::MenuBar MainMenu1;
    ui::StatusBar StatusBar;

    // Handlers.
    void AppActivate();
    void AppDeactivate();
    void ShowHint();
    void UpdateMenuItems();
    void Window1Click();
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
    void N24Click();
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
    void ToggleTool(TToolRole role);

    std::vector<std::pair<HWND, TDrawWindow*>> drawWindows_;
    ui::Form* toolWindows_[trCount] = {};
};

extern TBsMain* BsMain;

}  // namespace brisolan
