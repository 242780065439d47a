// The File menu's document commands (open, close, save, save as, save a copy, import
// and export of the event history), the drop of files onto the frame and the quick
// capture of the View menu. Files open through FileOpening (file_opening.h), and
// save and export through document_files.h.
//
// A write that fails is reported and changes nothing else: the document keeps its
// name and caption, the registry keeps its folder, and the writers leave any previous
// file as it was.
#include <string>

#include "commands/commands.h"
#include "document/canvas.h"
#include "document/layer_facts.h"
#include "drawing/drawing_window.h"
#include "drawing/parts.h"
#include "filing/document_files.h"
#include "filing/file_kinds.h"
#include "filing/file_opening.h"
#include "model/texts.h"
#include "ui/app.h"
#include "ui/system_services.h"
#include "ui/text.h"

namespace brisolan {

namespace {

// The active window when it may be saved: a document that is not in a stroke.
DrawingWindow* SavableWindow(Parts& parts) {
    DrawingWindow* window = parts.documents.Active();
    if (!window || !window->PaperReady() || window->GetCanvas()->InStroke()) return nullptr;
    return window;
}

// --- Open -----------------------------------------------------------------------------

void OpenByDialog(Parts& main) {
    ui::FileDialogRequest request = FileDialog(main, false, OpenDialogFilter(), L"wpb");
    std::wstring chosen;
    if (!ui::RunFileDialog(main.frame.Handle(), request, chosen)) return;
    const std::filesystem::path path = chosen;
    SetLastFolder(main, path);
    ui::WaitCursor wait;
    main.files.OpenChosenFile(path);
}

// Plays an event file chosen in the open dialog at the size asked next; the folder is
// remembered once a size was chosen, whether or not the file could be played.
void ImportByDialog(Parts& main) {
    ui::FileDialogRequest request = FileDialog(main, false, EventDialogFilter(), L"wpe");
    std::wstring chosen;
    if (!ui::RunFileDialog(main.frame.Handle(), request, chosen)) return;
    const std::filesystem::path path = chosen;
    bool accepted = false;
    main.files.ImportAskingScale(path, &accepted);
    if (accepted) SetLastFolder(main, path);
}

// --- Save -----------------------------------------------------------------------------

// Saves under a chosen name; on success the document takes that name.
void SaveUnderChosenName(Parts& main, DrawingWindow& window, const std::wstring& presetName) {
    ui::FileDialogRequest request = FileDialog(main, true, SaveDialogFilter(), L"wpb");
    request.fileName = presetName;
    std::wstring chosen;
    if (!ui::RunFileDialog(main.frame.Handle(), request, chosen)) return;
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
bool SaveOverPictureAgreed(Parts& main, DrawingWindow& window, const std::filesystem::path& path) {
    const FileKindRow* kind = FileKindOf(path);
    if (!kind || !(kind->uses & fuCompositeOnly)) return true;
    std::wstring lost;
    if (window.pictureFileSize.width > 0)
        lost += FillIn(main.model.Messages().msgSaveLosesCutPixels,
                       {window.pictureFileSize.width, window.pictureFileSize.height,
                        window.pictureKeptSize.width, window.pictureKeptSize.height}) +
                L"\n";
    const int32_t layers = window.GetPaper()->ReadLayers().LastIndex() + 1;
    if (layers > 1) lost += FillIn(main.model.Messages().msgSaveFlattensLayers, {layers}) + L"\n";
    if (lost.empty()) return true;
    return ui::ShowMessageBox(main.frame.Handle(),
                              lost + L"\n" + main.model.Messages().msgSaveOverAnyway, L"Brisolan",
                              MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void Save(Parts& main) {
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

void SaveAs(Parts& main) {
    if (DrawingWindow* window = SavableWindow(main)) SaveUnderChosenName(main, *window, L"");
}

void SaveCopy(Parts& main) {
    DrawingWindow* window = SavableWindow(main);
    if (!window) return;
    const Paper& paper = *window->GetPaper();
    ui::FileDialogRequest request =
        FileDialog(main, true, CopyDialogFilter(), L"bmp", L"ファイルの複製を保存");
    if (HasName(paper)) request.fileName = PaperPath(paper).stem().wstring();
    std::wstring chosen;
    if (!ui::RunFileDialog(main.frame.Handle(), request, chosen)) return;
    const std::filesystem::path path = chosen;
    if (SaveImageFile(main, *window, path)) SetLastFolder(main, path);
}

void CloseDocument(Parts& main) {
    if (DrawingWindow* window = main.documents.Active()) window->Close();
}

// --- The File menu ----------------------------------------------------------------------

void FileMenuOpening(Parts& main) {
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

void BindDocumentCommands(Parts& parts, CommandSet& commands) {
    Parts* w = &parts;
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
