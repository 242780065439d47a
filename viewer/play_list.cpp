#include "play_list.h"

#include <algorithm>
#include <numeric>

namespace brisolan::viewer {

void TPlayList::Clear() {
    Entries.clear();
    CurrentIndex = 0;
}

bool TPlayList::Add(TPlayEntry Entry, int32_t Limit) {
    if (Count() >= Limit) return false;
    Entries.push_back(std::move(Entry));
    return true;
}

void TPlayList::SetSingle(const std::wstring& Path, const std::string& NameKey) {
    Entries.assign(1, TPlayEntry{Path, NameKey, 0});
    CurrentIndex = 0;
}

// The current entry is followed by its identity, not by its time: equal times (every
// single file has time 0) would otherwise pick another entry, and the slideshow would
// skip or repeat files.
template <typename Less>
void TPlayList::StableSort(Less less) {
    if (Count() < 2) return;
    std::vector<int32_t> order(Entries.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return less(Entries[static_cast<size_t>(a)], Entries[static_cast<size_t>(b)]);
    });
    std::vector<TPlayEntry> sorted;
    sorted.reserve(Entries.size());
    int32_t current = CurrentIndex;
    for (size_t i = 0; i < order.size(); ++i) {
        if (order[i] == CurrentIndex) current = static_cast<int32_t>(i);
        sorted.push_back(std::move(Entries[static_cast<size_t>(order[i])]));
    }
    Entries.swap(sorted);
    CurrentIndex = current;
}

void TPlayList::SortByName() {
    StableSort([](const TPlayEntry& a, const TPlayEntry& b) {
        // Byte-wise: compare as unsigned bytes, as code page 932 lead bytes are >= 0x81.
        return std::lexicographical_compare(a.NameKey.begin(), a.NameKey.end(), b.NameKey.begin(),
                                            b.NameKey.end(), [](char x, char y) {
                                                return static_cast<unsigned char>(x) <
                                                       static_cast<unsigned char>(y);
                                            });
    });
}

void TPlayList::SortByDate() {
    StableSort([](const TPlayEntry& a, const TPlayEntry& b) { return a.Time > b.Time; });
}

void TPlayList::Sort(ListOrder Order) {
    if (Order == ListOrder::ByName)
        SortByName();
    else
        SortByDate();
}

int32_t TPlayList::Advance() {
    if (Empty()) return -1;
    CurrentIndex = Valid(CurrentIndex + 1) ? CurrentIndex + 1 : 0;
    return CurrentIndex;
}

std::vector<std::wstring> TPlayList::FileNames() const {
    std::vector<std::wstring> names;
    names.reserve(Entries.size());
    for (const TPlayEntry& e : Entries) names.push_back(FileNameOf(e.Path));
    return names;
}

std::wstring FileNameOf(const std::wstring& Path) {
    size_t cut = Path.find_last_of(L"\\/:");
    return cut == std::wstring::npos ? Path : Path.substr(cut + 1);
}

bool HasWpeExtension(const std::wstring& Path) {
    std::wstring name = FileNameOf(Path);
    size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring ext = name.substr(dot);
    // Upper-casing of ASCII letters only, as the extension test has always done.
    for (wchar_t& c : ext)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return ext == L".WPE";
}

}  // namespace brisolan::viewer
