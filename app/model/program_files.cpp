#include "model/program_files.h"

#include "ui/system_services.h"

namespace brisolan {

// Both spellings are fixed: the settings key and the autosave file outlive the program.
const wchar_t kSettingsPath[] = L"Software\\Stellwane\\Brisolan";
const wchar_t kAutosaveFileName[] = L"$$$tmp.wpb";

std::filesystem::path AutosavePath() {
    return std::filesystem::path(ui::ProgramFolder()) / kAutosaveFileName;
}

}  // namespace brisolan
