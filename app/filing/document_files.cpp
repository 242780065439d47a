/*
 * Carries out the active document's file actions that several places reach: saving by extension,
 * exporting the event history, quick capture as a bitmap and opening dropped files. Each reports
 * its outcome in a box owned by the frame and takes its text from the model's message table. The
 * file dialogs start in the folder kept in the settings key's value "Path". Export and capture
 * return false or an empty path when there is no active window or its paper is not ready.
 */
#include "filing/document_files.h"

#include <algorithm>
#include <string>

#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "drawing/parts.h"
#include "files/image_files.h"
#include "filing/file_kinds.h"
#include "filing/file_opening.h"
#include "model/texts.h"
#include "model/tool_windows.h"
#include "pixels/surface.h"
#include "ui/app.h"
#include "ui/text.h"
#include "windows/preferences_dialog.h"

namespace brisolan {

namespace {

// A paper whose name equals this has no file name; HasName compares against it.
constexpr char kNoName[] = "NONAME";
// At most this many dropped files open at once.
constexpr UINT kMaxDroppedFiles = 32;

}  // namespace

void ShowFileError(Parts& parts, const std::wstring& text) {
    ui::ShowMessageBox(parts.frame.Handle(), text, L"エラー", MB_OK | MB_ICONERROR);
}

void ShowFileInformation(Parts& parts, const std::wstring& text) {
    ui::ShowMessageBox(parts.frame.Handle(), text, L"情報", MB_OK | MB_ICONINFORMATION);
}

bool HasName(const Paper& paper) {
    return paper.Name() != kNoName;
}

std::filesystem::path PaperPath(const Paper& paper) {
    return std::filesystem::path(ui::Utf8ToWide(paper.Name()));
}

ui::FileDialogRequest FileDialog(Parts& parts, bool save, const std::wstring& filter,
                                 const wchar_t* defaultExt, const wchar_t* title) {
    ui::FileDialogRequest r;
    r.save = save;
    r.filter = filter;
    r.defaultExt = defaultExt;
    r.title = title;
    r.initialDir = LastFolder(parts);
    r.overwritePrompt = save;
    r.hideReadOnly = save;
    return r;
}

std::wstring LastFolder(Parts& parts) {
    std::wstring folder;
    // A failed read clears the string, so the result is empty rather than whatever the read left
    // behind.
    if (!parts.settingsKey.ReadString(L"Path", folder)) folder.clear();
    return folder;
}

void SetLastFolder(Parts& parts, const std::filesystem::path& file) {
    std::wstring folder = file.parent_path().wstring();
    // The folder is stored with one trailing separator, e.g. C:\pics\a.bmp gives C:\pics\; a path
    // with no folder part stores an empty string.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    parts.settingsKey.WriteString(L"Path", folder);
}

int32_t JpegQuality(Parts& parts) {
    // The preferences hold the quality while they exist (they write it at exit).
    if (PreferencesDialog* preferences = parts.windows.preferences)
        return preferences->JpegQuality();
    // Without the preferences, a missing value falls back to 80 and a stored value is clamped, so
    // one above MaxJpegQuality is written at MaxJpegQuality.
    int32_t quality = 80;
    if (!parts.settingsKey.ReadInt(L"JpegQuality", quality)) quality = 80;
    return std::clamp(quality, MinJpegQuality, MaxJpegQuality);
}

LocalDate Today(Parts& parts) {
    // A set todaySource overrides the clock, so capture names can be fixed.
    if (parts.files.todaySource) return parts.files.todaySource();
    SYSTEMTIME t = {};
    GetLocalTime(&t);
    return LocalDate{t.wYear, t.wMonth, t.wDay};
}

bool SaveImageFile(Parts& parts, DrawingWindow& window, const std::filesystem::path& path) {
    Canvas& canvas = *window.GetCanvas();
    const FileKindRow* kind = FileKindOf(path);
    // A path counts only if its extension has a row that Save writes; .wpe has a row but not
    // fuSaves, so it is reported as an unknown format.
    const bool known = kind && (kind->uses & fuSaves);
    bool written = false;
    if (known) {
        // The wait cursor's scope ends before the result is reported below.
        ui::WaitCursor wait;
        const Surface& composite = canvas.GetPaper().Composite();
        switch (kind->kind) {
            case FileKind::LayeredImage:
                // Only the layered format writes through the canvas with its layers and history;
                // bitmap and JPEG write the flattened composite.
                written = canvas.SaveToFile(path) == WpbResult::Ok;
                break;
            case FileKind::Bitmap:
                written = SaveToBMP(composite, path) == ImageResult::Ok;
                break;
            case FileKind::Jpeg:
                written = SaveToJPEG(composite, path, JpegQuality(parts)) == ImageResult::Ok;
                break;
            case FileKind::EventFile:  // exported, never saved
                break;
        }
    }
    // Exactly one box is shown per call: unknown format, write failure or saved.
    if (!known)
        ShowFileError(parts, parts.model.Messages().msgUnknownFormat);
    else if (!written)
        ShowFileError(parts, parts.model.Messages().msgWriteFailed);
    else
        ShowFileInformation(parts, parts.model.Messages().msgSaved);
    return written;
}

std::wstring AskEventFileName(Parts& parts, const Paper* paper) {
    // The dialog keeps the name of its last use for a document without one.
    std::wstring& lastName = parts.files.lastEventFileName;
    ui::FileDialogRequest request =
        FileDialog(parts, true, EventDialogFilter(), L"wpe", L"イベントファイルの保存");
    // A named paper replaces the remembered name before the dialog opens, so even after a cancel,
    // C:\pics\cat.wpb leaves cat.wpe as the next default.
    if (paper && HasName(*paper)) lastName = PaperPath(*paper).stem().wstring() + L".wpe";
    request.fileName = lastName;
    std::wstring chosen;
    if (!ui::RunFileDialog(parts.frame.Handle(), request, chosen)) return {};
    // Only the file name is kept; the folder comes from LastFolder on the next use.
    lastName = std::filesystem::path(chosen).filename().wstring();
    return chosen;
}

bool ExportEventFile(Parts& parts) {
    DrawingWindow* window = parts.documents.Active();
    if (!window || !window->PaperReady()) return false;
    Canvas& canvas = *window->GetCanvas();
    const Paper& paper = canvas.GetPaper();
    // On a shared canvas the session recording is exported instead of the canvas's own history.
    EventStream* session = window->shared ? window->shared->SessionRecording() : nullptr;
    // The buffer that is written must not be in the middle of a stroke record.
    if (canvas.InStroke() || (session && session->InWriteStroke())) return false;
    // An unshared paper with export disabled refuses without a word unless its played history was
    // inexact, the one case that shows a message.
    if (!paper.Sharing().shared && paper.EventExportDisabled()) {
        if (canvas.PlayedHistoryInexact())
            ShowFileError(parts, parts.model.Messages().msgScaledHistoryNotExported);
        return false;
    }

    const std::wstring chosen = AskEventFileName(parts, &paper);
    if (chosen.empty()) return false;
    const std::filesystem::path path = chosen;

    bool written = false;
    {
        ui::WaitCursor wait;
        if (session) {
            // The end mark is added only around the save and removed whichever way it went; the
            // file counts as written only if the mark grew the buffer by exactly two positions and
            // SaveToFile succeeded.
            const int32_t length = session->Buffer().WritePos();
            session->AddEndMark();
            written = session->Buffer().WritePos() == length + 2 && session->SaveToFile(path);
            session->RemoveEndMark();
        } else {
            written = canvas.ExportEvents(path);
        }
    }
    if (!written) {
        ShowFileError(parts, parts.model.Messages().msgWriteFailed);
        return false;
    }
    ShowFileInformation(parts, parts.model.Messages().msgExported);
    // The folder is remembered only after a successful export.
    SetLastFolder(parts, path);
    return true;
}

void OpenDroppedFiles(Parts& parts, HDROP drop) {
    {
        ui::WaitCursor wait;
        // Index 0xFFFFFFFF asks for the number of dropped files; past the first 32 they are
        // ignored, so dropping 40 opens 32.
        const UINT count = std::min(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), kMaxDroppedFiles);
        for (UINT i = 0; i < count; ++i) {
            // A name that would not fit a path is skipped rather than cut to another one.
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            if (length == 0 || length >= MAX_PATH) continue;
            // The queried length excludes the terminator, so the buffer has one more slot;
            // resizing to the copied count drops the terminator again.
            std::wstring name(length + 1, L'\0');
            name.resize(DragQueryFileW(drop, i, name.data(), length + 1));
            // OpenFile decides by extension when no hook is set, so a dropped file of a kind that
            // does not open by name is passed over without a message.
            parts.files.OpenFile(std::filesystem::path(name));
        }
    }
    // The drop handle is released after the loop in every case, even when no name was usable.
    DragFinish(drop);
}

std::filesystem::path CaptureActiveWindow(Parts& parts) {
    DrawingWindow* window = parts.documents.Active();
    if (!window || !window->PaperReady()) return {};
    std::wstring base = LastFolder(parts);
    // An empty folder falls back to the program folder only when no Path value exists; a stored
    // empty value leaves the name relative to the current folder.
    if (base.empty() && !parts.settingsKey.ValueExists(L"Path")) base = ui::ProgramFolder();
    const LocalDate d = Today(parts);
    // The numbers are not zero-padded, so month 3 and day 7 give "-3-7-" in the name.
    const std::wstring prefix = base + std::to_wstring(d.year) + L"-" + std::to_wstring(d.month) +
                                L"-" + std::to_wstring(d.day) + L"-";
    int n = 0;
    std::filesystem::path path;
    while (FileExists(path = prefix + std::to_wstring(n) + L".bmp")) ++n;
    bool written = false;
    {
        ui::WaitCursor wait;
        written = SaveToBMP(window->GetPaper()->Composite(), path) == ImageResult::Ok;
    }
    if (!written) {
        ShowFileError(parts, parts.model.Messages().msgWriteFailed);
        return {};
    }
    // The message carries the full path written.
    ShowFileInformation(parts, parts.model.Messages().msgCaptured + L" - " + path.wstring());
    return path;
}

}  // namespace brisolan
