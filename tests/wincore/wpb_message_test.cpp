// The layered image file reader's messages as real message boxes under Wine: owner-less,
// captioned "警告", with the texts of the file format, and a single button (Yes for the
// broken event part). A helper thread reads the box and presses its button.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "wpb_file.h"

namespace brisolan {
namespace {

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

SeenBox ShowAndRead(WpbMessage m) {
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
    WpbMessageBox(m);
    stop = true;
    reader.join();
    return seen;
}

std::wstring Wide(const char* utf8) {
    wchar_t buf[512];
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buf, 512);
    return buf;
}

TEST(WpbMessageBox, UnknownFormatIsAWarningWithOk) {
    const SeenBox seen = ShowAndRead(WpbMessage::UnknownFormat);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.owner, nullptr);
    EXPECT_EQ(seen.text, L"未知の形式です！");
    EXPECT_EQ(seen.text, Wide(WpbMessageText(WpbMessage::UnknownFormat)));
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.button, L"OK");
}

TEST(WpbMessageBox, BrokenEventPartHasASingleYesButton) {
    const SeenBox seen = ShowAndRead(WpbMessage::BrokenEventPart);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.text, L"イベントデータ部が壊れています。イベントデータ出力は無効です。");
    EXPECT_EQ(seen.buttons, 1);
    EXPECT_EQ(seen.button, L"はい(&Y)");
    // The relabelling hook is gone: the next box is a plain one again.
    EXPECT_EQ(ShowAndRead(WpbMessage::UnknownFormat).button, L"OK");
}

}  // namespace
}  // namespace brisolan
