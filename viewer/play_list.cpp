#include "play_list.h"

#include <algorithm>
#include <numeric>

#include "ui/text.h"

namespace brisolan::viewer {

void PlayList::Clear() {
    entries.clear();
    currentIndex = 0;
}

bool PlayList::Add(PlayEntry entry, int32_t limit) {
    if (Count() >= limit) return false;
    entries.push_back(std::move(entry));
    return true;
}

void PlayList::SetSingle(const std::wstring& path) {
    entries.assign(1, PlayEntry{path, 0});
    currentIndex = 0;
}

// The current entry is followed by its identity, not by its time: equal times (every
// single file has time 0) would otherwise pick another entry, and the slideshow would
// skip or repeat files.
template <typename Less>
void PlayList::StableSort(Less less) {
    if (Count() < 2) return;
    std::vector<int32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return less(entries[static_cast<size_t>(a)], entries[static_cast<size_t>(b)]);
    });
    std::vector<PlayEntry> sorted;
    sorted.reserve(entries.size());
    int32_t current = currentIndex;
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == currentIndex) current = static_cast<int32_t>(i);
        sorted.push_back(std::move(entries[static_cast<size_t>(order[i])]));
    }
    entries.swap(sorted);
    currentIndex = current;
}

void PlayList::SortByName() {
    // The keys are made once, not at every comparison: StableSort compares entries in
    // place, so an entry's key is found by its index in the list.
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const PlayEntry& e : entries) keys.push_back(ui::WideToCp932(e.path));
    const PlayEntry* first = entries.data();
    StableSort([&](const PlayEntry& a, const PlayEntry& b) {
        const std::string& ka = keys[static_cast<size_t>(&a - first)];
        const std::string& kb = keys[static_cast<size_t>(&b - first)];
        // Byte-wise: compare as unsigned bytes, as code page 932 lead bytes are >= 0x81.
        return std::lexicographical_compare(
            ka.begin(), ka.end(), kb.begin(), kb.end(), [](char x, char y) {
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
    });
}

void PlayList::SortByDate() {
    StableSort([](const PlayEntry& a, const PlayEntry& b) { return a.time > b.time; });
}

void PlayList::Sort(ListOrder order) {
    if (order == ListOrder::ByName)
        SortByName();
    else
        SortByDate();
}

int32_t PlayList::Advance() {
    if (Empty()) return -1;
    currentIndex = Valid(currentIndex + 1) ? currentIndex + 1 : 0;
    return currentIndex;
}

std::vector<std::wstring> PlayList::FileNames() const {
    std::vector<std::wstring> names;
    names.reserve(entries.size());
    for (const PlayEntry& e : entries) names.push_back(FileNameOf(e.path));
    return names;
}

std::wstring FileNameOf(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

bool HasWpeExtension(const std::wstring& path) {
    std::wstring name = FileNameOf(path);
    size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring ext = name.substr(dot);
    // Upper-casing of ASCII letters only, as the extension test has always done.
    for (wchar_t& c : ext)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return ext == L".WPE";
}

}  // namespace brisolan::viewer
