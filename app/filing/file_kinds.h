// The kinds of file the painting program opens and saves, one row per extension: the
// kind (which says how it is read and written), where it opens (by name: a drop, a
// second start's hand-over, the command line; the Open dialog), whether Save writes it,
// its entries in the file dialogs' filters and what Save over such a file may lose.
// The opening part (file_opening.h), the document commands and the dialogs all read
// this table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace brisolan {

// How a file is read and written; file_opening.cpp and SaveImageFile switch on it.
enum class FileKind : uint8_t {
    LayeredImage,  // .wpb: the layers with the event history
    Bitmap,        // the composed canvas
    Jpeg,          // the composed canvas
    EventFile,     // .wpe: the event history, played back when opened
};

enum FileKindUse : unsigned {
    fuOpensByName = 1,    // OpenFile opens it
    fuOpenDialog = 2,     // the Open dialog opens it
    fuSaves = 4,          // SaveImageFile writes it
    fuCompositeOnly = 8,  // it holds the composed canvas only: Save over it flattens the
                          // layers (and loses what opening it cut away); a copy is saved so
};

struct FileKindRow {
    const wchar_t* extension;  // with its dot, lower case; matched in any case
    FileKind kind;
    unsigned uses;
    // Its entries in the dialogs' filters ("name|*.ext"), null for none: the Open
    // dialog's (and the event files' dialogs') and the Save dialogs'.
    const wchar_t* openName;
    const wchar_t* saveName;
};

// The row of a path's extension, or null for an extension no row has.
const FileKindRow* FileKindOf(const std::filesystem::path& path);

// The dialogs' filters, built from the rows.
std::wstring OpenDialogFilter();   // every kind the Open dialog opens, then each
std::wstring SaveDialogFilter();   // every kind Save writes
std::wstring CopyDialogFilter();   // the kinds of the composed canvas only
std::wstring EventDialogFilter();  // event files, to import and to export

}  // namespace brisolan
