// The viewer's play list: the event files of a folder, a drop or a single file, in
// the order the user chose, and the entry being played. The window code fills it and
// shows it. Paths are wide, as the shell gives them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brisolan::viewer {

// A folder gives at most this many entries; a drop at most the first kMaxDropFiles files.
inline constexpr int32_t kMaxFolderEntries = 4094;
inline constexpr int32_t kMaxDropFiles = 32;

enum class ListOrder : int32_t { ByDate = 0, ByName = 1 };

struct PlayEntry {
    std::wstring path;  // full path
    double time = 0;    // the file's modification time in days; 0 for a single file
};

class PlayList {
public:
    int32_t Count() const { return static_cast<int32_t>(entries.size()); }
    bool Empty() const { return entries.empty(); }
    bool Valid(int32_t index) const { return index >= 0 && index < Count(); }
    const PlayEntry& operator[](int32_t index) const { return entries[static_cast<size_t>(index)]; }
    const PlayEntry& Current() const { return (*this)[currentIndex]; }

    void Clear();
    // Appends an entry; false (nothing added) once the list holds limit entries.
    bool Add(PlayEntry entry, int32_t limit = kMaxFolderEntries);
    // A list of one file with time 0, which is the current entry.
    void SetSingle(const std::wstring& path);

    // Stable orders: by name the full paths ascending, byte by byte as code page 932
    // spells them (the order the viewer has always shown); by date the newest first. Entries that
    // compare equal keep their order. The current entry stays the current one wherever it moves.
    // Nothing happens for fewer than two entries.
    void SortByName();
    void SortByDate();
    void Sort(ListOrder order);

    // The entry after the current one, back to the first after the last; it becomes
    // the current entry. -1 for an empty list.
    int32_t Advance();

    // The entries' file names without their folders, in list order.
    std::vector<std::wstring> FileNames() const;

    std::vector<PlayEntry> entries;
    int32_t currentIndex = 0;

private:
    template <typename Less>
    void StableSort(Less less);
};

// The part of a path after its last folder separator.
std::wstring FileNameOf(const std::wstring& path);
// Whether the path's extension, upper-cased, is ".WPE".
bool HasWpeExtension(const std::wstring& path);

}  // namespace brisolan::viewer
