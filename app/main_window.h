// MainWindow: the painting program's main window, the MDI frame that holds the drawing
// windows, the menu bar and the status bar. It makes the program's parts (the
// documents, the pen path, the update tick, the shortcut keys) and wires them to the
// application, the drawing windows (as their DrawingWindowHost) and the menu commands;
// it keeps the open settings key and the frame's placement, opens files by their
// kind, does the start-up work at the first activation, and closes the application in
// order: drawing windows, tool windows, itself. The menu commands live in the
// commands_*.cpp files by area; the shared state (language, brush) in the app model;
// the tool state and the tool windows are parts it keeps and hands out.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app_model.h"
#include "commands.h"
#include "document/paper.h"
#include "documents.h"
#include "drawing_window.h"
#include "parts.h"
#include "pen_router.h"
#include "program_files.h"
#include "shortcuts.h"
#include "tool_mode.h"
#include "tool_windows.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/registry.h"
#include "update_tick.h"

namespace brisolan {

class Canvas;
class DrawingWindow;

// A local date (the capture names carry today's).
struct LocalDate {
    int year = 0, month = 0, day = 0;
};

class MainWindow : public ui::Form, public ModelObserver, public DrawingWindowHost {
public:
    explicit MainWindow(AppModel& model);
    ~MainWindow() override;

    // Creates the main window (hidden) and runs FormCreate.
    bool Create();

    AppModel& Model() override { return model_; }
    ToolWindows& Windows() override { return windows; }
    ToolMode& Tools() override { return tools; }

    // The tool windows and the program's other windows, as each joins; the one tool
    // state (tool, temporary modes, vertices, palette picture).
    ToolWindows windows;
    ToolMode tools;
    // The drawing windows and their canvases; the active one is the document the
    // commands act on.
    Documents documents;
    // The pen path: the mouse's and the tablet's samples into the active document's
    // strokes, the open stroke's window and the tablet binding.
    PenRouter pen;
    // The timed work, a pass at a time.
    UpdateTick tick;
    // The keys that are not menu shortcuts, from the drawing windows and the tool
    // windows.
    Shortcuts shortcuts;
    // What the windows and commands reach of the program: the parts above, the frame,
    // its menu bar, the settings key and the model.
    Parts parts;

    // Opens a file by its extension and returns the drawing window it made, or null.
    // Layered image files (".wpb", any case), bitmaps (".bmp") and JPEG files (".jpg")
    // open; other extensions open nothing and say nothing.
    DrawingWindow* OpenFile(const std::filesystem::path& path);
    // Opens a layered image file into a new drawing window, fitted to the paper. A
    // missing, unknown or damaged file is reported and changes nothing: no window is
    // left and the active one keeps its state.
    DrawingWindow* OpenPaperFile(const std::filesystem::path& path);
    // Tests observe the files the program opens through this; when set it replaces
    // the readers.
    std::function<DrawingWindow*(const std::filesystem::path& path)> openFileHook;
    // Opens a bitmap or JPEG file as a new document of one layer (at most 5000 pixels
    // each side) after the user agreed that its event history cannot be exported. A
    // missing or unreadable picture is reported; no window is left then.
    DrawingWindow* OpenBitmapFile(const std::filesystem::path& path);
    DrawingWindow* OpenJpegFile(const std::filesystem::path& path);

    // The first-activation work (language, brush preset, recovery, command-line file).
    // Runs once: at the application's first activation, or from the loop once every
    // form exists when no activation comes.
    void RunFirstActivation();
    // The language the first activation chooses: the Japanese value of the settings
    // key, else the system's "sLanguage" ("JPN" is Japanese), else Japanese.
    static Language ChooseLanguage(const ui::RegKey& settings);

    // Event files (event_import.cpp): a .wpe played back into a new drawing window at
    // scale (coordinates, widths and paper sizes multiplied). A missing or refused file
    // is reported and leaves no window.
    DrawingWindow* ImportEventFile(const std::filesystem::path& path, float scale);
    // Asks the playback size in the import-size dialog; false when cancelled.
    bool AskImportScale(float& scale);
    // Asks the playback size, then imports the file at it. accepted (when given) tells
    // whether the size was chosen; returns the window opened, null when none was.
    DrawingWindow* ImportAskingScale(const std::filesystem::path& path, bool* accepted = nullptr);
    // Tests answer the import-size dialog through this instead of showing it.
    std::function<bool(float& scale)> importScaleHook;

    ui::RegKey settingsKey;
    bool firstActivation = true;
    std::filesystem::path commandLineFile;   // the first command-line argument
    std::wstring lastEventFileName;          // the event-file save dialog's last name
    std::function<LocalDate()> todaySource;  // tests: the date a capture is named by
    bool closing = false;                    // the close was accepted; shut-down is under way

    ui::MenuBar menuBar;
    ui::StatusBar statusBar;

    void ModelChanged(ModelChange change) override;

    // DrawingWindowHost: the drawing windows' side of the documents, the pen path,
    // the update tick and the shortcut keys.
    POINT NextWindowPlace() const override { return documents.NextPlace(); }
    uint64_t NewWindowSerial() override { return ++lastWindowSerial_; }
    void WindowCreated(HWND hwnd, DrawingWindow& window) override;
    void WindowDestroyed(HWND hwnd, DrawingWindow& window) override;
    void WantTick(bool active) override { tick.SetMode(active); }
    PenRouter& Pen() override { return pen; }
    void KeyDown(DrawingWindow& window, WORD key) override {
        shortcuts.DrawingWindowKeyDown(window, key);
    }
    void KeyUp(DrawingWindow& window, WORD key) override {
        shortcuts.DrawingWindowKeyUp(window, key);
    }

protected:
    void FormCreate() override;
    void FormClose(ui::CloseAction& action) override;
    void FormDestroy() override;
    // A double click on the empty frame opens a file.
    void FormDblClick() override;
    bool FormMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

private:
    void AppActivate();
    void ShowHint();
    void ActiveFormChanged();
    // WM_COPYDATA from a second start; the result is the message's.
    LRESULT ReceiveFileHandOver(const COPYDATASTRUCT* data);
    void RegisterCursors();
    void ApplyPlacement();
    void SavePlacement();

    AppModel& model_;
    CommandSet commands_;
    // The active drawing window the model last told of (its serial; 0: none).
    uint64_t toldActive_ = 0;
    uint64_t lastWindowSerial_ = 0;
};

}  // namespace brisolan
