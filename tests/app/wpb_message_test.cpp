// What the user is told when a layered image file cannot be read as it should: the
// core returns a status and the program shows its box. Answered by the test responder
// like every box, and once as a real box under Wine (owner-less, captioned "警告", a
// single button, relabelled Yes for the broken event part).
#include <windows.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "app_test_support.h"
#include "filing/file_messages.h"
#include "model/texts.h"

namespace brisolan {
namespace {

// An unknown file is told in the language's words; the damaged event part has only a
// Japanese text, shown in either language with the language's Yes button.
TEST(WpbResultMessages, EachResultShowsItsWarningInTheLanguage) {
    const wchar_t* const broken = L"イベントデータ部が壊れています。イベントデータ出力は無効です。";
    struct Case {
        Language language;
        WpbResult result;
        const wchar_t* text;  // null: no box
        const wchar_t* okLabel;
    };
    const Case cases[] = {
        {langJapanese, WpbResult::UnknownFormat, L"未知の形式です！", L""},
        {langJapanese, WpbResult::BrokenEventPart, broken, L"はい(&Y)"},
        {langEnglish, WpbResult::UnknownFormat, L"Unknown file format!", L""},
        {langEnglish, WpbResult::BrokenEventPart, broken, L"&Yes"},
        {langJapanese, WpbResult::Ok, nullptr, nullptr},
        {langEnglish, WpbResult::WriteFailed, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.result) << " language " << int(c.language));
        test::MessageBoxRecorder boxes;
        ShowWpbResult(MessageTableFor(c.language), c.result);
        if (!c.text) {
            EXPECT_TRUE(boxes.calls.empty());
            continue;
        }
        ASSERT_EQ(boxes.calls.size(), 1u);
        const ui::MessageBoxCall& box = boxes.calls[0];
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.title, L"警告");
        EXPECT_EQ(box.type, UINT(MB_OK | MB_ICONWARNING));
        EXPECT_EQ(box.okLabel, c.okLabel);
        EXPECT_TRUE(box.ownerless);
    }
}

// The real box: a helper thread reads it and presses its button.
struct SeenBox {
    bool found = false;
    HWND owner = nullptr;
    std::wstring text;
    std::wstring button;
    int buttons = 0;
};

std::wstring Text(HWND w) {
    wchar_t buf[512];
    GetWindowTextW(w, buf, 512);
    return buf;
}

BOOL CALLBACK CountButton(HWND child, LPARAM counter) {
    wchar_t cls[32];
    GetClassNameW(child, cls, 32);
    if (lstrcmpiW(cls, L"Button") == 0 && IsWindowVisible(child))
        ++*reinterpret_cast<int*>(counter);
    return TRUE;
}

SeenBox ShowAndRead(WpbResult result) {
    SeenBox seen;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        for (int i = 0; i < 500 && !stop; ++i) {
            HWND box = FindWindowW(L"#32770", L"警告");
            if (box) {
                seen.found = true;
                seen.owner = GetWindow(box, GW_OWNER);
                seen.text = Text(GetDlgItem(box, 0xFFFF));
                seen.button = Text(GetDlgItem(box, IDOK));
                EnumChildWindows(box, CountButton, reinterpret_cast<LPARAM>(&seen.buttons));
                PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
                return;
            }
            Sleep(20);
        }
    });
    ShowWpbResult(MessageTableFor(langJapanese), result);
    stop = true;
    reader.join();
    return seen;
}

TEST(WpbResultMessages, RealBoxesHaveASingleButtonAndNoOwner) {
    SeenBox seen = ShowAndRead(WpbResult::UnknownFormat);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_EQ(seen.text, L"未知の形式です！");
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.button, L"OK");

    seen = ShowAndRead(WpbResult::BrokenEventPart);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_EQ(seen.text, L"イベントデータ部が壊れています。イベントデータ出力は無効です。");
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.button, L"はい(&Y)");
    // The relabelling hook is gone: the next box is a plain one again.
    EXPECT_EQ(ShowAndRead(WpbResult::UnknownFormat).button, L"OK");
}

}  // namespace
}  // namespace brisolan
