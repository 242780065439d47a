// Where the painting program keeps its settings and its autosave file.
#pragma once

#include <filesystem>

namespace brisolan {

// The settings key of the painting program, under the registry root.
extern const wchar_t kSettingsPath[];
// The autosave file in ExeFolder.
extern const wchar_t kAutosaveFileName[];
// The running program's folder, set when the main window is created.
extern std::filesystem::path ExeFolder;

}  // namespace brisolan
