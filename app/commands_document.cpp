// The File menu's document commands (open, close, save, save as, save a copy, import
// and export of the event history), the drop of files onto the frame and the quick
// capture of the View menu. Files open through FileOpening (file_opening.h).
//
// A write that fails is reported and changes nothing else: the document keeps its
// name and caption, the registry keeps its folder, and the writers leave any previous
// file as it was.
#include <algorithm>
#include <memory>
#include <string>

#include "commands.h"
#include "document/canvas.h"
#include "document/layer_facts.h"
#include "document_commands.h"
#include "drawing_window.h"
#include "file_kinds.h"
#include "file_opening.h"
#include "files/image_files.h"
#include "main_window.h"
#include "pixels/surface.h"
#include "preferences_dialog.h"
#include "texts.h"
#include "tool_windows.h"
#include "ui/app.h"
#include "ui/system_services.h"
#include "ui/text.h"
#include "view/view_layout.h"

namespace brisolan {

namespace {

constexpr char kNoName[] = "NONAME";
// At most this many dropped files open at once.
constexpr UINT kMaxDroppedFiles = 32;

void ShowError(MainWindow& main, const std::wstring& text) {
    ui::ShowMessageBox(main.Handle(), text, L"エラー", MB_OK | MB_ICONERROR);
}

void ShowInformation(MainWindow& main, const std::wstring& text) {
    ui::ShowMessageBox(main.Handle(), text, L"情報", MB_OK | MB_ICONINFORMATION);
}

bool HasName(const Paper& paper) {
    return paper.Name() != kNoName;
}

std::filesystem::path PaperPath(const Paper& paper) {
    return std::filesystem::path(ui::Utf8ToWide(paper.Name()));
}

ui::FileDialogRequest Dialog(MainWindow& main, bool save, const std::wstring& filter,
                             const wchar_t* defaultExt, const wchar_t* title = L"") {
    ui::FileDialogRequest r;
    r.save = save;
    r.filter = filter;
    r.defaultExt = defaultExt;
    r.title = title;
    r.initialDir = LastFolder(main);
    r.overwritePrompt = save;
    r.hideReadOnly = save;
    return r;
}

// The active window when it may be saved: a document that is not in a stroke.
DrawingWindow* SavableWindow(MainWindow& main) {
    DrawingWindow* window = main.documents.Active();
    if (!window || !window->PaperReady() || window->GetCanvas()->InStroke()) return nullptr;
    return window;
}

// --- Open -----------------------------------------------------------------------------

void OpenByDialog(MainWindow& main) {
    ui::FileDialogRequest request = Dialog(main, false, OpenDialogFilter(), L"wpb");
    std::wstring chosen;
    if (!ui::RunFileDialog(main.Handle(), request, chosen)) return;
    const std::filesystem::path path = chosen;
    SetLastFolder(main, path);
    ui::WaitCursor wait;
    main.files.OpenChosenFile(path);
}

// Plays an event file chosen in the open dialog at the size asked next; the folder is
// remembered once a size was chosen, whether or not the file could be played.
void ImportByDialog(MainWindow& main) {
    ui::FileDialogRequest request = Dialog(main, false, EventDialogFilter(), L"wpe");
    std::wstring chosen;
    if (!ui::RunFileDialog(main.Handle(), request, chosen)) return;
    const std::filesystem::path path = chosen;
    bool accepted = false;
    main.files.ImportAskingScale(path, &accepted);
    if (accepted) SetLastFolder(main, path);
}

// --- Save -----------------------------------------------------------------------------

// Saves under a chosen name; on success the document takes that name.
void SaveUnderChosenName(MainWindow& main, DrawingWindow& window, const std::wstring& presetName) {
    ui::FileDialogRequest request = Dialog(main, true, SaveDialogFilter(), L"wpb");
    request.fileName = presetName;
    std::wstring chosen;
    if (!ui::RunFileDialog(main.Handle(), request, chosen)) return;
    const std::filesystem::path path = chosen;
    if (!SaveImageFile(main, window, path)) return;
    SetLastFolder(main, path);
    window.GetCanvas()->SetName(ui::WideToUtf8(path.wstring()));
    window.UpdateCaption();
    window.pictureFileSize = window.pictureKeptSize = PictureSize{};
}

// Before writing the document back over its bitmap or JPEG file: what would be lost,
// said in a confirmation. True when nothing is lost (re-encoding a JPEG is not counted)
// or the user agrees.
bool SaveOverPictureAgreed(MainWindow& main, DrawingWindow& window,
                           const std::filesystem::path& path) {
    const FileKindRow* kind = FileKindOf(path);
    if (!kind || !(kind->uses & fuCompositeOnly)) return true;
    std::wstring lost;
    if (window.pictureFileSize.width > 0)
        lost += FillIn(main.Model().Messages().msgSaveLosesCutPixels,
                       {window.pictureFileSize.width, window.pictureFileSize.height,
                        window.pictureKeptSize.width, window.pictureKeptSize.height}) +
                L"\n";
    const int32_t layers = window.GetPaper()->ReadLayers().LastIndex() + 1;
    if (layers > 1) lost += FillIn(main.Model().Messages().msgSaveFlattensLayers, {layers}) + L"\n";
    if (lost.empty()) return true;
    return ui::ShowMessageBox(main.Handle(),
                              lost + L"\n" + main.Model().Messages().msgSaveOverAnyway, L"Brisolan",
                              MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void Save(MainWindow& main) {
    DrawingWindow* window = SavableWindow(main);
    if (!window) return;
    const Paper& paper = *window->GetPaper();
    if (!HasName(paper)) {
        SaveUnderChosenName(main, *window, L"*.wpb");
        return;
    }
    // A document opened from a picture is written back in that picture's format, once
    // the user agreed to lose what that format cannot hold; otherwise under a new name.
    const std::filesystem::path path = PaperPath(paper);
    if (!SaveOverPictureAgreed(main, *window, path)) {
        SaveUnderChosenName(main, *window, L"");
        return;
    }
    if (!SaveImageFile(main, *window, path)) return;
    SetLastFolder(main, path);
    window->pictureFileSize = window->pictureKeptSize = PictureSize{};
}

void SaveAs(MainWindow& main) {
    if (DrawingWindow* window = SavableWindow(main)) SaveUnderChosenName(main, *window, L"");
}

void SaveCopy(MainWindow& main) {
    DrawingWindow* window = SavableWindow(main);
    if (!window) return;
    const Paper& paper = *window->GetPaper();
    ui::FileDialogRequest request =
        Dialog(main, true, CopyDialogFilter(), L"bmp", L"ファイルの複製を保存");
    if (HasName(paper)) request.fileName = PaperPath(paper).stem().wstring();
    std::wstring chosen;
    if (!ui::RunFileDialog(main.Handle(), request, chosen)) return;
    const std::filesystem::path path = chosen;
    if (SaveImageFile(main, *window, path)) SetLastFolder(main, path);
}

void CloseDocument(MainWindow& main) {
    if (DrawingWindow* window = main.documents.Active()) window->Close();
}

// --- The File menu ----------------------------------------------------------------------

void FileMenuOpening(MainWindow& main) {
    ui::MenuBar& menu = main.menuBar;
    for (UINT id : {cmCloseFile, cmSaveFile, cmSaveFileAs, cmSaveCopy, cmExportEvents})
        menu.SetEnabled(id, false);
    menu.SetEnabled(cmOpenFile, true);
    DrawingWindow* window = main.documents.Active();
    if (!window) return;
    menu.SetEnabled(cmCloseFile, true);
    const Paper& paper = *window->GetPaper();
    if (paper.Sharing().shared) {
        menu.SetEnabled(cmExportEvents, true);
    } else if (!window->playing) {
        for (UINT id : {cmSaveFile, cmSaveFileAs, cmSaveCopy}) menu.SetEnabled(id, true);
        // A history played at a size it cannot hold is refused with a word on why.
        menu.SetEnabled(cmExportEvents, !paper.EventExportDisabled() ||
                                            window->GetCanvas()->PlayedHistoryInexact());
    }
}

}  // namespace

// --- Shared helpers -----------------------------------------------------------------------

std::wstring LastFolder(MainWindow& main) {
    std::wstring folder;
    if (!main.settingsKey.ReadString(L"Path", folder)) folder.clear();
    return folder;
}

void SetLastFolder(MainWindow& main, const std::filesystem::path& file) {
    std::wstring folder = file.parent_path().wstring();
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    main.settingsKey.WriteString(L"Path", folder);
}

int32_t JpegQuality(MainWindow& main) {
    // The preferences hold the quality while they exist (they write it at exit).
    if (PreferencesDialog* preferences = main.parts.windows.preferences)
        return preferences->JpegQuality();
    int32_t quality = 80;
    if (!main.settingsKey.ReadInt(L"JpegQuality", quality)) quality = 80;
    return std::clamp(quality, MinJpegQuality, MaxJpegQuality);
}

LocalDate Today(MainWindow& main) {
    if (main.todaySource) return main.todaySource();
    SYSTEMTIME t = {};
    GetLocalTime(&t);
    return LocalDate{t.wYear, t.wMonth, t.wDay};
}

bool SaveImageFile(MainWindow& main, DrawingWindow& window, const std::filesystem::path& path) {
    Canvas& canvas = *window.GetCanvas();
    const FileKindRow* kind = FileKindOf(path);
    const bool known = kind && (kind->uses & fuSaves);
    bool written = false;
    if (known) {
        ui::WaitCursor wait;
        const Surface& composite = canvas.GetPaper().Composite();
        switch (kind->kind) {
            case FileKind::LayeredImage:
                written = canvas.SaveToFile(path) == WpbResult::Ok;
                break;
            case FileKind::Bitmap:
                written = SaveToBMP(composite, path) == ImageResult::Ok;
                break;
            case FileKind::Jpeg:
                written = SaveToJPEG(composite, path, JpegQuality(main)) == ImageResult::Ok;
                break;
            case FileKind::EventFile:  // exported, never saved
                break;
        }
    }
    if (!known)
        ShowError(main, main.Model().Messages().msgUnknownFormat);
    else if (!written)
        ShowError(main, main.Model().Messages().msgWriteFailed);
    else
        ShowInformation(main, main.Model().Messages().msgSaved);
    return written;
}

std::wstring AskEventFileName(MainWindow& main, const Paper* paper) {
    // The dialog keeps the name of its last use for a document without one.
    std::wstring& lastName = main.lastEventFileName;
    ui::FileDialogRequest request =
        Dialog(main, true, EventDialogFilter(), L"wpe", L"イベントファイルの保存");
    if (paper && HasName(*paper)) lastName = PaperPath(*paper).stem().wstring() + L".wpe";
    request.fileName = lastName;
    std::wstring chosen;
    if (!ui::RunFileDialog(main.Handle(), request, chosen)) return {};
    lastName = std::filesystem::path(chosen).filename().wstring();
    return chosen;
}

bool ExportEventFile(MainWindow& main) {
    DrawingWindow* window = main.documents.Active();
    if (!window || !window->PaperReady()) return false;
    Canvas& canvas = *window->GetCanvas();
    const Paper& paper = canvas.GetPaper();
    EventStream* session = window->shared ? window->shared->SessionRecording() : nullptr;
    // The buffer that is written must not be in the middle of a stroke record.
    if (canvas.InStroke() || (session && session->InWriteStroke())) return false;
    if (!paper.Sharing().shared && paper.EventExportDisabled()) {
        if (canvas.PlayedHistoryInexact())
            ShowError(main, main.Model().Messages().msgScaledHistoryNotExported);
        return false;
    }

    const std::wstring chosen = AskEventFileName(main, &paper);
    if (chosen.empty()) return false;
    const std::filesystem::path path = chosen;

    bool written = false;
    {
        ui::WaitCursor wait;
        if (session) {
            const int32_t length = session->Buffer().WritePos();
            session->AddEndMark();
            written = session->Buffer().WritePos() == length + 2 && session->SaveToFile(path);
            session->RemoveEndMark();
        } else {
            written = canvas.ExportEvents(path);
        }
    }
    if (!written) {
        ShowError(main, main.Model().Messages().msgWriteFailed);
        return false;
    }
    ShowInformation(main, main.Model().Messages().msgExported);
    SetLastFolder(main, path);
    return true;
}

void OpenDroppedFiles(MainWindow& main, HDROP drop) {
    {
        ui::WaitCursor wait;
        const UINT count = std::min(DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0), kMaxDroppedFiles);
        for (UINT i = 0; i < count; ++i) {
            // A name that would not fit a path is skipped rather than cut to another one.
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            if (length == 0 || length >= MAX_PATH) continue;
            std::wstring name(length + 1, L'\0');
            name.resize(DragQueryFileW(drop, i, name.data(), length + 1));
            main.files.OpenFile(std::filesystem::path(name));
        }
    }
    DragFinish(drop);
}

std::filesystem::path CaptureActiveWindow(MainWindow& main) {
    DrawingWindow* window = main.documents.Active();
    if (!window || !window->PaperReady()) return {};
    std::wstring base = LastFolder(main);
    if (base.empty() && !main.settingsKey.ValueExists(L"Path")) base = ui::ProgramFolder();
    const LocalDate d = Today(main);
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
        ShowError(main, main.Model().Messages().msgWriteFailed);
        return {};
    }
    ShowInformation(main, main.Model().Messages().msgCaptured + L" - " + path.wstring());
    return path;
}

void BindDocumentCommands(MainWindow& window, CommandSet& commands) {
    MainWindow* w = &window;
    commands.Bind(cmFileMenu, [w] { FileMenuOpening(*w); });
    commands.Bind(cmOpenFile, [w] { OpenByDialog(*w); });
    commands.Bind(cmCloseFile, [w] { CloseDocument(*w); });
    commands.Bind(cmSaveFile, [w] { Save(*w); });
    commands.Bind(cmSaveFileAs, [w] { SaveAs(*w); });
    commands.Bind(cmSaveCopy, [w] { SaveCopy(*w); });
    commands.Bind(cmImportEvents, [w] { ImportByDialog(*w); });
    commands.Bind(cmExportEvents, [w] { ExportEventFile(*w); });
    commands.Bind(cmQuickSaveBitmap, [w] { CaptureActiveWindow(*w); });
}

}  // namespace brisolan
