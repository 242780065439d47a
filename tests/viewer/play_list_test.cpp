// The play list's orders and the entry that plays.
#include "play_list.h"

#include <gtest/gtest.h>

#include "ui/text.h"

namespace brisolan::viewer {
namespace {

PlayList ListOf(std::initializer_list<std::pair<const char*, double>> entries) {
    PlayList list;
    for (const auto& [name, time] : entries) {
        std::string key = std::string("C:\\w\\") + name;
        list.Add(PlayEntry{std::wstring(key.begin(), key.end()), time});
    }
    return list;
}

std::vector<std::wstring> Names(const PlayList& list) {
    return list.FileNames();
}

TEST(PlayListTest, ByDateNewestFirstAndEqualTimesKeepTheirOrder) {
    PlayList list = ListOf({{"a", 2}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 1}, {"f", 2}});
    list.SortByDate();
    EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"d", L"a", L"c", L"f", L"b", L"e"}));
    // Sorting again changes nothing: the order is stable.
    list.SortByDate();
    EXPECT_EQ(Names(list), (std::vector<std::wstring>{L"d", L"a", L"c", L"f", L"b", L"e"}));
}

TEST(PlayListTest, ByNameComparesTheFullPathsByteByByte) {
    PlayList list;
    // Code page 932 lead bytes sort after every ASCII name, upper case before lower.
    // The list holds wide paths, but the bytes decide: "ー" (0x81 0x5B) sorts before
    // "ア" (0x83 0x41) although U+30FC comes after U+30A2.
    for (const char* key :
         {"C:\\w\\b.wpe", "C:\\w\\\x83\x65.wpe", "C:\\w\\B.wpe", "C:\\v\\z.wpe", "C:\\w\\a.wpe",
          "C:\\w\\a.wpe", "C:\\w\\\x83\x41.wpe", "C:\\w\\\x81\x5B.wpe"}) {
        list.Add(PlayEntry{ui::Cp932ToWide(key), 0});
    }
    list.currentIndex = 5;  // the second of the two equal names
    list.SortByName();
    std::vector<std::string> keys;
    for (const PlayEntry& e : list.entries) keys.push_back(ui::WideToCp932(e.path));
    EXPECT_EQ(keys, (std::vector<std::string>{"C:\\v\\z.wpe", "C:\\w\\B.wpe", "C:\\w\\a.wpe",
                                              "C:\\w\\a.wpe", "C:\\w\\b.wpe", "C:\\w\\\x81\x5B.wpe",
                                              "C:\\w\\\x83\x41.wpe", "C:\\w\\\x83\x65.wpe"}));
    EXPECT_EQ(list.currentIndex, 3);  // still the same entry, not its equal twin
}

TEST(PlayListTest, TheCurrentEntryStaysCurrentWhereverItMoves) {
    // Every time is equal: following the entry by its time would pick the first one.
    PlayList list = ListOf({{"c", 5}, {"a", 5}, {"d", 5}, {"b", 5}});
    list.currentIndex = 2;  // "d", the third entry
    list.SortByName();
    EXPECT_EQ(list.Current().path, L"C:\\w\\d");
    EXPECT_EQ(list.currentIndex, 3);
    list.SortByDate();
    EXPECT_EQ(list.Current().path, L"C:\\w\\d");
    EXPECT_EQ(list.currentIndex, 3);
}

TEST(PlayListTest, AdvanceWrapsAndASingleFileRepeats) {
    PlayList list = ListOf({{"a", 0}, {"b", 0}, {"c", 0}});
    list.currentIndex = 1;
    EXPECT_EQ(list.Advance(), 2);
    EXPECT_EQ(list.Advance(), 0);
    list.SetSingle(L"C:\\w\\x.wpe");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Advance(), 0);
    EXPECT_EQ(list.Advance(), 0);
    EXPECT_EQ(list[0].time, 0);
    PlayList empty;
    EXPECT_EQ(empty.Advance(), -1);
    EXPECT_FALSE(empty.Valid(0));
    EXPECT_FALSE(list.Valid(-1));
    EXPECT_FALSE(list.Valid(1));
}

TEST(PlayListTest, AddStopsAtTheLimit) {
    for (int32_t limit : {0, 1, 3}) {
        PlayList list;
        for (int32_t i = 0; i < limit; ++i) ASSERT_TRUE(list.Add(PlayEntry{L"x", 0}, limit));
        EXPECT_FALSE(list.Add(PlayEntry{L"y", 0}, limit)) << limit;
        EXPECT_EQ(list.Count(), limit);
        for (const PlayEntry& e : list.entries) EXPECT_EQ(e.path, L"x");
    }
}

TEST(PlayListTest, EventFileExtensionAndFileName) {
    struct Case {
        const wchar_t* path;
        bool wpe;
        const wchar_t* name;
    };
    const Case cases[] = {
        {L"C:\\a\\b.wpe", true, L"b.wpe"},
        {L"C:\\a\\B.WPE", true, L"B.WPE"},
        {L"b.Wpe", true, L"b.Wpe"},
        {L"C:\\a\\b.wpex", false, L"b.wpex"},
        {L"C:\\a\\b.txt", false, L"b.txt"},
        {L"C:\\a.wpe\\b", false, L"b"},
        {L"C:\\a\\wpe", false, L"wpe"},
        {L"C:\\a\\b.txt.wpe", true, L"b.txt.wpe"},
        {L"Z:/tmp/c.wpe", true, L"c.wpe"},
        {L"D:x.wpe", true, L"x.wpe"},
        {L"", false, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasWpeExtension(c.path), c.wpe) << c.path;
        EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
    }
}

}  // namespace
}  // namespace brisolan::viewer
