/*
 * Keeps the one table of file kinds and answers two questions from it: which row a path's
 * extension belongs to, and what the file dialogs' filter strings are. Each filter walks the rows
 * in table order, keeping those whose flags fit the dialog and whose chosen name is not null.
 */
#include "filing/file_kinds.h"

#include <cwctype>
#include <iterator>

namespace brisolan {
namespace {

// ".jpeg" opens from the Open dialog but not by name, as the program always did.
const FileKindRow kFileKinds[] = {
    {L".wpb", FileKind::LayeredImage, fuOpensByName | fuOpenDialog | fuSaves,
     L"Brisolan1.1 形式 (*.wpb)", L"Brisolan形式 (画像データ) *.wpb"},
    {L".bmp", FileKind::Bitmap, fuOpensByName | fuOpenDialog | fuSaves | fuCompositeOnly,
     L"Windows ﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙ形式 (*.bmp)", L"Windowsビットマップファイル(*.bmp)"},
    {L".jpg", FileKind::Jpeg, fuOpensByName | fuOpenDialog | fuSaves | fuCompositeOnly,
     L"JPEG format (*.jpg)", L"JPEGファイル (*.jpg)"},
    {L".jpeg", FileKind::Jpeg, fuOpenDialog | fuSaves | fuCompositeOnly, nullptr, nullptr},
    {L".wpe", FileKind::EventFile, fuOpensByName, L"Brisolanイベント形式 (*.wpe)", nullptr},
};

std::wstring Lower(std::wstring text) {
    // Each character is lower-cased so extensions match in any case, e.g. "PIC.JPG" finds the .jpg
    // row.
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring Pattern(const FileKindRow& row) {
    return std::wstring(L"*") + row.extension;
}

// "name|*.ext" for each row that wants and has an entry, joined by "|".
template <typename Wants>
std::wstring Entries(const wchar_t* FileKindRow::*name, Wants wants) {
    std::wstring filter;
    for (const FileKindRow& row : kFileKinds) {
        // The pointer to member picks openName or saveName; a null name drops the row, so .jpeg,
        // having neither, never gets an entry of its own.
        if (!(row.*name) || !wants(row)) continue;
        if (!filter.empty()) filter += L"|";
        filter += std::wstring(row.*name) + L"|" + Pattern(row);
    }
    return filter;
}

}  // namespace

const FileKindRow* FileKindOf(const std::filesystem::path& path) {
    // A path without an extension gives an empty string, which no row has, so the result is null.
    const std::wstring extension = Lower(path.extension().wstring());
    for (const FileKindRow& row : kFileKinds)
        if (extension == row.extension) return &row;
    return nullptr;
}

std::wstring OpenDialogFilter() {
    const auto opens = [](const FileKindRow& row) {
        // A row needs both fuOpenDialog and an openName; .jpeg lacks the name and .wpe the flag,
        // so the leading entry lists *.wpb; *.bmp; *.jpg.
        return (row.uses & fuOpenDialog) != 0 && row.openName;
    };
    std::wstring shown, patterns;
    for (const FileKindRow& row : kFileKinds) {
        if (!opens(row)) continue;
        // The shown list separates patterns with "; " for reading, the pattern part with a bare
        // ";".
        shown += (shown.empty() ? L"" : L"; ") + Pattern(row);
        patterns += (patterns.empty() ? L"" : L";") + Pattern(row);
    }
    return L"読み込み可能ﾌｧｲﾙ (" + shown + L")|" + patterns + L"|" +
           Entries(&FileKindRow::openName, opens);
}

std::wstring SaveDialogFilter() {
    return Entries(&FileKindRow::saveName,
                   [](const FileKindRow& row) { return (row.uses & fuSaves) != 0; });
}

std::wstring CopyDialogFilter() {
    return Entries(&FileKindRow::saveName, [](const FileKindRow& row) {
        // Only rows that both save and hold the composite alone qualify, giving the bitmap and
        // JPEG entries.
        return (row.uses & fuSaves) && (row.uses & fuCompositeOnly);
    });
}

std::wstring EventDialogFilter() {
    return Entries(&FileKindRow::openName,
                   [](const FileKindRow& row) { return row.kind == FileKind::EventFile; });
}

}  // namespace brisolan
