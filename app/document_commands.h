// The document, edit and view commands that more than one way in reaches: the menu
// handlers, the drop onto the frame, the frame's double click and the shortcut keys.
// Each acts on the active drawing window of the main window and does nothing without
// one.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace brisolan {

class DrawingWindow;
class MainWindow;
struct LocalDate;
class Paper;

// --- Files ------------------------------------------------------------------------------
// The folder of the file last chosen in a file dialog (registry value "Path", with its
// trailing separator); empty when there is none.
std::wstring LastFolder(MainWindow& main);
void SetLastFolder(MainWindow& main, const std::filesystem::path& file);

// Saves the active document by the path's extension (".wpb" with its history, ".bmp",
// ".jpg" or ".jpeg" of the composed canvas) and says so; a failed write or an unknown
// extension is reported and false. The paper's name is not changed here.
bool SaveImageFile(MainWindow& main, DrawingWindow& window, const std::filesystem::path& path);
// The save dialog for an event file, named after the paper when there is one with a
// name, else as at its last use; returns the chosen path, empty when cancelled.
std::wstring AskEventFileName(MainWindow& main, const Paper* paper);
// Asks for an event file and writes the active window's history into it (the session
// recording on a shared canvas). False when nothing was written.
bool ExportEventFile(MainWindow& main);
// Opens the dropped files of a WM_DROPFILES handle (at most 32) and releases it.
void OpenDroppedFiles(MainWindow& main, HDROP drop);
// Saves the active window's composed canvas as "<folder><year>-<month>-<day>-<n>.bmp"
// with the first free n; returns the file written, or an empty path.
std::filesystem::path CaptureActiveWindow(MainWindow& main);

// The JPEG writer's quality (1..100): the preferences set it; until then the registry
// value "JpegQuality" of the settings key, else 80.
int32_t JpegQuality(MainWindow& main);

// Today's local date for capture names: the main window's todaySource when set (tests
// set it), else the clock's.
LocalDate Today(MainWindow& main);

// --- The paper ----------------------------------------------------------------------------
// After a command changed the paper: with refit, a window in the normal state is fitted
// to the paper and its bars centred; then the paper is recomposed (unless the caller
// has just done so) and shown, and the preview marked stale.
void RefreshPaper(DrawingWindow& window, bool refit, bool compose = true);

// The paper point at the centre of the window's client area.
POINT ViewCenter(DrawingWindow& window);

}  // namespace brisolan
