// FileOpening: the painting program's part that opens files into new drawing windows,
// by their kind (file_kinds.h): layered image files, bitmaps and JPEG files, and event
// files played back at a size asked in the import-size dialog. A missing, unknown or
// damaged file is reported and changes nothing: no window is left and the active one
// keeps its state.
#pragma once

#include <filesystem>
#include <functional>

#include "drawing/parts.h"
#include "filing/file_kinds.h"

namespace brisolan {

class DrawingWindow;

// A local date (the capture names carry today's).
struct LocalDate {
    int year = 0, month = 0, day = 0;
};

// Whether path names an existing file (not a folder).
bool FileExists(const std::filesystem::path& path);

class FileOpening {
public:
    explicit FileOpening(Parts& parts) : parts_(parts) {}

    // Opens a file by its extension (the kinds that open by name: a drop, a second
    // start's hand-over, the command line, the recovery); other extensions open nothing
    // and say nothing. Returns the drawing window made, or null.
    DrawingWindow* OpenFile(const std::filesystem::path& path);
    // A file chosen in the Open dialog: the kinds that open there.
    DrawingWindow* OpenChosenFile(const std::filesystem::path& path);
    // Tests observe the files OpenFile opens through this; when set it replaces it.
    std::function<DrawingWindow*(const std::filesystem::path& path)> openFileHook;

    // A layered image file, fitted to the paper.
    DrawingWindow* OpenPaperFile(const std::filesystem::path& path);
    // A bitmap or JPEG file as a document of one layer (at most MaxPictureSide pixels
    // each side), once the user agreed that its event history cannot be exported.
    DrawingWindow* OpenPicture(const std::filesystem::path& path, FileKind kind);

    // An event file played back into a new drawing window at scale (coordinates,
    // widths and paper sizes multiplied); the update tick plays the rest.
    DrawingWindow* ImportEventFile(const std::filesystem::path& path, float scale);
    // Asks the playback size in the import-size dialog; false when cancelled.
    bool AskImportScale(float& scale);
    // Asks the playback size, then imports the file at it. accepted (when given) tells
    // whether the size was chosen; returns the window opened, null when none was.
    DrawingWindow* ImportAskingScale(const std::filesystem::path& path, bool* accepted = nullptr);
    // Tests answer the import-size dialog through this instead of showing it.
    std::function<bool(float& scale)> importScaleHook;

    // The event-file save dialog's last name (AskEventFileName, document_files.h).
    std::wstring lastEventFileName;
    // Tests: the date a quick capture is named by; null: the clock's.
    std::function<LocalDate()> todaySource;

private:
    DrawingWindow* Open(FileKind kind, const std::filesystem::path& path);
    void ShowError(const std::wstring& text);

    Parts& parts_;
};

}  // namespace brisolan
