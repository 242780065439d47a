// Importing an event file: the import-size dialog and the playback that the import
// starts in a new drawing window (the update tick plays the rest).
#include "event_import.h"

#include <filesystem>
#include <memory>

#include "document/canvas.h"
#include "drawing_window.h"
#include "main_window.h"
#include "texts.h"
#include "ui/app.h"
#include "ui/system_services.h"
#include "view/view_layout.h"

namespace brisolan {

namespace {

// The custom sizes, by the list's index.
constexpr float kCustomScales[] = {0.5f, 2.0f, 3.0f, 4.0f, 5.0f};

bool FileExists(const std::filesystem::path& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

// ---- The import-size dialog ------------------------------------------------------------

bool ImportSizeDialog::Create() {
    ui::FormOptions o;
    o.className = kClassName;
    o.caption = L"Import event file";  // English in both languages
    o.style = ui::FormStyle::Dialog;
    o.clientWidth = 265;
    o.clientHeight = 206;
    o.sizeable = false;
    o.centered = true;
    return ui::Form::Create(o);
}

void ImportSizeDialog::FormCreate() {
    HWND h = Handle();
    // A group box paints only its frame and caption: the form's background must be
    // painted under it too, or its inside stays black.
    SetWindowLongPtrW(h, GWL_STYLE, GetWindowLongPtrW(h, GWL_STYLE) & ~WS_CLIPCHILDREN);
    sizeGroup.Create(h, L"Play back size", 8, 8, 249, 66,
                     {L"Play back at default size", L"Play back at custom size"});
    sizeGroup.SetItemIndex(0);
    sizeGroup.onClick = [this] { SizeChoiceChanged(); };
    customGroup.Create(h, L"Custom size", 8, 82, 249, 76);
    modifyLabel.Create(h, L"Modify size", 20, 108, 90, 16);
    scaleList.Create(h, 120, 104, 120, 160);
    for (const wchar_t* item : {L"0.5", L"2.0", L"3.0", L"4.0", L"5.0"}) scaleList.Add(item);
    scaleList.SetItemIndex(1);
    okButton.Create(h, L"OK", 48, 170, 80, 26);
    okButton.modalResult = IDOK;
    cancelButton.Create(h, L"Cancel", 138, 170, 80, 26);
    cancelButton.modalResult = IDCANCEL;
    SizeChoiceChanged();
}

void ImportSizeDialog::SizeChoiceChanged() {
    const bool custom = sizeGroup.ItemIndex() == 1;
    scaleList.SetEnabled(custom);
    customGroup.SetEnabled(custom);
    modifyLabel.SetEnabled(custom);
}

float ImportSizeDialog::ChosenScale() const {
    if (sizeGroup.ItemIndex() != 1) return 1.0f;
    const int index = scaleList.ItemIndex();
    if (index < 0 || index >= static_cast<int>(std::size(kCustomScales))) return 1.0f;
    return kCustomScales[index];
}

bool MainWindow::AskImportScale(float& scale) {
    if (importScaleHook) return importScaleHook(scale);
    // Made for this question and freed with it, whichever way it is answered.
    ImportSizeDialog dialog;
    if (!dialog.Create()) return false;
    const bool ok = dialog.ShowModal() == IDOK;
    if (ok) scale = dialog.ChosenScale();
    dialog.Destroy();
    return ok;
}

DrawingWindow* MainWindow::ImportAskingScale(const std::filesystem::path& path, bool* accepted) {
    float scale = 1.0f;
    const bool ok = AskImportScale(scale);
    if (accepted) *accepted = ok;
    return ok ? ImportEventFile(path, scale) : nullptr;
}

// ---- The import --------------------------------------------------------------------------

DrawingWindow* MainWindow::ImportEventFile(const std::filesystem::path& path, float scale) {
    if (!FileExists(path)) {
        ui::ShowMessageBox(Handle(), model_.Messages().msgFileNotFound, L"エラー",
                           MB_OK | MB_ICONERROR);
        return nullptr;
    }
    // The file is read, checked and its first record applied before any window
    // changes: a refused file leaves the user's windows as they were.
    auto canvas = std::make_unique<Canvas>();
    bool sized = canvas->StartPlayback(path, scale);
    if (sized) {
        // The first record sizes the paper: one that does not (another record, a size
        // refused after scaling) leaves nothing to play on.
        const Canvas::PlaybackStep first = canvas->PlayStep();
        sized = !first.ended && canvas->GetPaper().HasLayers();
    }
    if (!sized) {
        ui::ShowMessageBox(Handle(), model_.Messages().msgDangerousData, L"エラー",
                           MB_OK | MB_ICONERROR);
        return nullptr;
    }

    canvas->GetPaper().DeferPreview(true);  // until the playback ends (see UpdateTick::PlayOneStep)
    DrawingWindow* window = documents.Open(std::move(canvas));
    if (!window) return nullptr;
    const uint32_t now = ui::Now();
    window->playing = 1;
    window->stopRequested = 0;
    window->lastStepTime = now;
    window->playbackStart = now;
    window->UpdateCaption();  // with the playback's progress

    tick.PlaybackStarted();
    return window;
}

}  // namespace brisolan
