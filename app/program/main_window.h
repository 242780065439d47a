// MainWindow: the painting program's main window, the MDI frame that holds the drawing
// windows, the menu bar and the status bar. It makes the program's parts (the
// documents, the pen path, the update tick, the shortcut keys, the opening of files)
// and wires them to the application, the drawing windows (as their DrawingWindowHost)
// and the menu commands; it keeps the open settings key and the frame's placement, does
// the start-up work at the first activation, and closes the application in order:
// drawing windows, tool windows, itself. The menu commands live in the
// commands_*.cpp files by area; the shared state (language, brush) in the app model;
// the tool state and the tool windows are parts it keeps and hands out.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "commands/commands.h"
#include "commands/shortcuts.h"
#include "document/paper.h"
#include "drawing/documents.h"
#include "drawing/drawing_window.h"
#include "drawing/parts.h"
#include "drawing/pen_router.h"
#include "drawing/tool_mode.h"
#include "drawing/update_tick.h"
#include "filing/file_opening.h"
#include "model/app_model.h"
#include "model/program_files.h"
#include "model/tool_windows.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/registry.h"

namespace brisolan {

class Canvas;
class DrawingWindow;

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
    // Opening files into new drawing windows by their kind.
    FileOpening files;

    // The first-activation work (language, brush preset, recovery, command-line file).
    // Runs once: at the application's first activation, or from the loop once every
    // form exists when no activation comes.
    void RunFirstActivation();
    // The language the first activation chooses: the Japanese value of the settings
    // key, else the system's "sLanguage" ("JPN" is Japanese), else Japanese.
    static Language ChooseLanguage(const ui::RegKey& settings);

    ui::RegKey settingsKey;
    bool firstActivation = true;
    std::filesystem::path commandLineFile;  // the first command-line argument
    bool closing = false;                   // the close was accepted; shut-down is under way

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
