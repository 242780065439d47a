#include "filing/file_opening.h"

#include <windows.h>

#include <fstream>
#include <memory>

#include "document/canvas.h"
#include "drawing/drawing_window.h"
#include "drawing/update_tick.h"
#include "files/image_files.h"
#include "filing/event_import.h"
#include "filing/file_messages.h"
#include "model/texts.h"
#include "pixels/surface.h"
#include "ui/app.h"
#include "ui/system_services.h"
#include "ui/text.h"

namespace brisolan {
namespace {

// Whether the file begins like a layered image file: "WPB2", or "WPB " that older
// versions wrote (the reader then refuses it with its own warning). A file shorter
// than the four bytes is no such file.
bool HasLayeredImageMagic(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    if (!in.read(magic, 4)) return false;
    return magic[0] == 'W' && magic[1] == 'P' && magic[2] == 'B' &&
           (magic[3] == '2' || magic[3] == ' ');
}

// The reader of a picture kind; the other kinds are no pictures.
ImageResult ReadPicture(FileKind kind, Surface& picture, const std::filesystem::path& path,
                        PictureSize& file) {
    switch (kind) {
        case FileKind::Bitmap:
            return LoadFromBMP(picture, path, &file);
        case FileKind::Jpeg:
            return LoadFromJPEG(picture, path, &file);
        case FileKind::LayeredImage:
        case FileKind::EventFile:
            break;
    }
    return ImageResult::UnknownFormat;
}

}  // namespace

bool FileExists(const std::filesystem::path& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

void FileOpening::ShowError(const std::wstring& text) {
    ui::ShowMessageBox(parts_.frame.Handle(), text, L"エラー", MB_OK | MB_ICONERROR);
}

DrawingWindow* FileOpening::OpenFile(const std::filesystem::path& path) {
    if (openFileHook) return openFileHook(path);
    const FileKindRow* row = FileKindOf(path);
    if (!row || !(row->uses & fuOpensByName)) return nullptr;
    return Open(row->kind, path);
}

DrawingWindow* FileOpening::OpenChosenFile(const std::filesystem::path& path) {
    const FileKindRow* row = FileKindOf(path);
    if (!row || !(row->uses & fuOpenDialog)) return nullptr;
    return Open(row->kind, path);
}

DrawingWindow* FileOpening::Open(FileKind kind, const std::filesystem::path& path) {
    switch (kind) {
        case FileKind::LayeredImage:
            return OpenPaperFile(path);
        case FileKind::Bitmap:
        case FileKind::Jpeg:
            return OpenPicture(path, kind);
        case FileKind::EventFile:
            return ImportAskingScale(path);
    }
    return nullptr;
}

DrawingWindow* FileOpening::OpenPaperFile(const std::filesystem::path& path) {
    if (!FileExists(path)) {
        ShowError(parts_.model.Messages().msgFileNotFound);
        return nullptr;
    }
    if (!HasLayeredImageMagic(path)) {
        ShowError(parts_.model.Messages().msgUnknownFormat);
        return nullptr;
    }
    // The file is read and checked before any window changes: a refused file leaves
    // the user's windows (and a maximised one's state) as they were.
    auto canvas = std::make_unique<Canvas>();
    const WpbResult result = canvas->LoadFromFile(path);
    ShowWpbResult(parts_.model.Messages(), result);
    if (!WpbLoaded(result)) return nullptr;

    return parts_.documents.Open(std::move(canvas));
}

DrawingWindow* FileOpening::OpenPicture(const std::filesystem::path& path, FileKind kind) {
    if (!FileExists(path)) {
        ShowError(parts_.model.Messages().msgFileNotFound);
        return nullptr;
    }
    // The picture is read (at most MaxPictureSide each side) and the document built
    // before anything is asked or any window changes: a picture the readers refuse
    // leaves none behind, and only one that opens asks about the export.
    std::unique_ptr<Canvas> canvas;
    PictureSize file;
    {
        ui::WaitCursor wait;
        Surface picture;
        const ImageResult read = ReadPicture(kind, picture, path, file);
        if (read == ImageResult::Ok) {
            canvas = std::make_unique<Canvas>();
            // Opening the document composes it.
            if (!canvas->NewPaperFromPicture(picture).applied) canvas.reset();
        }
    }
    if (!canvas) {
        ShowError(parts_.model.Messages().msgUnknownFormat);
        return nullptr;
    }
    if (ui::ShowMessageBox(parts_.frame.Handle(), parts_.model.Messages().msgExportWillBeDisabled,
                           L"Brisolan", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return nullptr;
    DrawingWindow* window = parts_.documents.Open(std::move(canvas));
    if (!window) return nullptr;
    window->GetCanvas()->SetName(ui::WideToUtf8(path.wstring()));
    window->UpdateCaption();
    const Paper& paper = *window->GetPaper();
    if (file.width > paper.Width() || file.height > paper.Height()) {
        window->pictureFileSize = file;
        window->pictureKeptSize = PictureSize{paper.Width(), paper.Height()};
    }
    return window;
}

// ---- Event files -------------------------------------------------------------------------

bool FileOpening::AskImportScale(float& scale) {
    if (importScaleHook) return importScaleHook(scale);
    // Made for this question and freed with it, whichever way it is answered.
    ImportSizeDialog dialog;
    if (!dialog.Create()) return false;
    const bool ok = dialog.ShowModal() == IDOK;
    if (ok) scale = dialog.ChosenScale();
    dialog.Destroy();
    return ok;
}

DrawingWindow* FileOpening::ImportAskingScale(const std::filesystem::path& path, bool* accepted) {
    float scale = 1.0f;
    const bool ok = AskImportScale(scale);
    if (accepted) *accepted = ok;
    return ok ? ImportEventFile(path, scale) : nullptr;
}

DrawingWindow* FileOpening::ImportEventFile(const std::filesystem::path& path, float scale) {
    if (!FileExists(path)) {
        ShowError(parts_.model.Messages().msgFileNotFound);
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
        ShowError(parts_.model.Messages().msgDangerousData);
        return nullptr;
    }

    canvas->GetPaper().DeferPreview(true);  // until the playback ends (see UpdateTick::PlayOneStep)
    DrawingWindow* window = parts_.documents.Open(std::move(canvas));
    if (!window) return nullptr;
    const uint32_t now = ui::Now();
    window->playing = 1;
    window->stopRequested = 0;
    window->lastStepTime = now;
    window->playbackStart = now;
    window->UpdateCaption();  // with the playback's progress

    parts_.tick.PlaybackStarted();
    return window;
}

}  // namespace brisolan
