// The files of the active document that more than one way in reaches: its save by
// extension, the export of its event history, the quick capture, the drop of files
// onto the frame, and the file dialogs that start in the last folder. The File menu's
// handlers, the frame (dropped files) and the shared canvas's session (the event-file
// dialog) use them; those that act on the active drawing window do nothing without one.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "ui/system_services.h"

namespace brisolan {

class DrawingWindow;
class Paper;
struct LocalDate;
struct Parts;

// The folder of the file last chosen in a file dialog (registry value "Path", with its
// trailing separator); empty when there is none.
std::wstring LastFolder(Parts& parts);
void SetLastFolder(Parts& parts, const std::filesystem::path& file);
// A file dialog's request starting in the last folder; a save dialog asks before it
// overwrites and hides the read-only box.
ui::FileDialogRequest FileDialog(Parts& parts, bool save, const std::wstring& filter,
                                 const wchar_t* defaultExt, const wchar_t* title = L"");

// Whether the paper has a file name ("NONAME" is none), and that name as a path.
bool HasName(const Paper& paper);
std::filesystem::path PaperPath(const Paper& paper);

// The error and information boxes of the file commands, owned by the frame.
void ShowFileError(Parts& parts, const std::wstring& text);
void ShowFileInformation(Parts& parts, const std::wstring& text);

// Saves the active document by the path's extension (".wpb" with its history, ".bmp",
// ".jpg" or ".jpeg" of the composed canvas) and says so; a failed write or an unknown
// extension is reported and false. The paper's name is not changed here.
bool SaveImageFile(Parts& parts, DrawingWindow& window, const std::filesystem::path& path);
// The save dialog for an event file, named after the paper when there is one with a
// name, else as at its last use; returns the chosen path, empty when cancelled.
std::wstring AskEventFileName(Parts& parts, const Paper* paper);
// Asks for an event file and writes the active window's history into it (the session
// recording on a shared canvas). False when nothing was written.
bool ExportEventFile(Parts& parts);
// Opens the dropped files of a WM_DROPFILES handle (at most 32) and releases it.
void OpenDroppedFiles(Parts& parts, HDROP drop);
// Saves the active window's composed canvas as "<folder><year>-<month>-<day>-<n>.bmp"
// with the first free n; returns the file written, or an empty path.
std::filesystem::path CaptureActiveWindow(Parts& parts);

// The JPEG writer's quality (1..100): the preferences set it; until then the registry
// value "JpegQuality" of the settings key, else 80.
int32_t JpegQuality(Parts& parts);

// Today's local date for capture names: the file part's todaySource when set (tests
// set it), else the clock's.
LocalDate Today(Parts& parts);

}  // namespace brisolan
