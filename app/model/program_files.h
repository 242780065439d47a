// Where the painting program keeps its settings and its autosave file.
#pragma once

#include <filesystem>

namespace brisolan {

// The settings key of the painting program, under the registry root.
extern const wchar_t kSettingsPath[];
// The autosave file's name, and its path: in the program's folder.
extern const wchar_t kAutosaveFileName[];
std::filesystem::path AutosavePath();

}  // namespace brisolan
