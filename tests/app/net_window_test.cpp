// The network window's fields: defaults, limits, key filters, the five stored settings
// (read at creation, written at destruction; passwords and the rest never stored).
#include "session/net_window.h"

#include <gtest/gtest.h>

#include <memory>

#include "app_test_support.h"
#include "model/tool_windows.h"
#include "program/main_window.h"
#include "ui/registry.h"

namespace brisolan::test {
namespace {

// Checks that the network window reads its stored settings when it is created and writes them when
// it is destroyed. The test writes four values under the settings key and creates a session. It
// checks each field's starting value, then drives the fields with SetValue, SetText and WM_CHAR.
// Finally it closes and resets the session and reads the key back. Values must be written before
// the session exists and read only after it is gone.
ui::RegKey Settings() {
    ui::RegKey key;
    key.Open(kSettingsPath, true);
    return key;
}

TEST(NetWindowTest, FieldsLimitsFiltersAndStoredSettings) {
    ClearScratchRegistry();
    {
        // The block ends the key's lifetime before the session is created.
        ui::RegKey key = Settings();
        key.WriteString(L"NetIP", L"10.0.0.12345678901");  // longer than the field takes
        key.WriteString(L"NetServerUser", L"ホスト");
        key.WriteInt(L"NetWidth", 5000);                 // held to 3000
        key.WriteString(L"NetHeight", L"not a number");  // wrong type: the default stays
    }
    auto session = std::make_unique<PennaroSession>();
    ASSERT_TRUE(session->Ok());
    ASSERT_NE(TheMainWindow()->windows.network, nullptr);
    EXPECT_EQ(FindWindowW(NetWindow::kClassName, nullptr),
              TheMainWindow()->windows.network->Handle());
    // The stored address has 18 characters and only the first 15 are kept, so the field's limit is
    // 15.
    EXPECT_EQ(TheMainWindow()->windows.network->ip.Text(), L"10.0.0.12345678");
    EXPECT_EQ(TheMainWindow()->windows.network->serverUser.Text(), L"ホスト");
    // clientUser had no stored value and shows its default; height keeps 600 because NetHeight was
    // stored as a string.
    EXPECT_EQ(TheMainWindow()->windows.network->clientUser.Text(), L"GUEST");
    EXPECT_EQ(TheMainWindow()->windows.network->width.Value(), 3000);
    EXPECT_EQ(TheMainWindow()->windows.network->height.Value(), 600);
    EXPECT_EQ(TheMainWindow()->windows.network->port.Value(), 9001);
    EXPECT_EQ(TheMainWindow()->windows.network->maxMembers.Value(), 3);
    EXPECT_EQ(TheMainWindow()->windows.network->layers.Value(), 2);

    // Limits of the spin fields; the address takes digits, dots and Backspace only.
    struct Clamp {
        ui::SpinEdit* field;
        int set, expected;
    } clamps[] = {{&TheMainWindow()->windows.network->width, 0, 1},
                  {&TheMainWindow()->windows.network->height, 3001, 3000},
                  {&TheMainWindow()->windows.network->port, 70000, 65535},
                  {&TheMainWindow()->windows.network->maxMembers, 8, 4},
                  {&TheMainWindow()->windows.network->maxMembers, 1, 2},
                  {&TheMainWindow()->windows.network->layers, 0, 1}};
    // Each case sets a value outside the field's range and expects the nearer bound: width 0 gives
    // 1, port 70000 gives 65535, and maxMembers is held between 2 and 4.
    for (const Clamp& c : clamps) {
        c.field->SetValue(c.set);
        EXPECT_EQ(c.field->Value(), c.expected) << c.set;
    }
    TheMainWindow()->windows.network->ip.SetText(L"");
    // Of the six characters only '1', '.' and '2' get through, giving "1.2"; the letter, space and
    // minus are dropped.
    for (wchar_t key : {L'1', L'a', L'.', L' ', L'2', L'-'})
        SendMessageW(TheMainWindow()->windows.network->ip.Handle(), WM_CHAR, key, 0);
    EXPECT_EQ(TheMainWindow()->windows.network->ip.Text(), L"1.2");
    // Typed text stops at the limits: 14 characters for names and passwords.
    SendMessageW(TheMainWindow()->windows.network->clientPassword.Handle(), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(L""));
    // Of the 20 characters typed, 14 remain, and the field masks them with '*'.
    for (int i = 0; i < 20; ++i)
        SendMessageW(TheMainWindow()->windows.network->clientPassword.Handle(), WM_CHAR, L'x', 0);
    EXPECT_EQ(TheMainWindow()->windows.network->clientPassword.Text().size(), 14u);
    EXPECT_EQ(SendMessageW(TheMainWindow()->windows.network->clientPassword.Handle(),
                           EM_GETPASSWORDCHAR, 0, 0),
              L'*');

    TheMainWindow()->windows.network->clientUser.SetText(L"ゲスト");
    TheMainWindow()->windows.network->serverPassword.SetText(L"secret");
    TheMainWindow()->windows.network->port.SetValue(9123);
    // Close must succeed before reset destroys the session, which is when the settings are
    // written.
    EXPECT_TRUE(session->Close());
    session.reset();

    ui::RegKey key = Settings();
    std::wstring text;
    ASSERT_TRUE(key.ReadString(L"NetClientUser", text));
    EXPECT_EQ(text, L"ゲスト");
    ASSERT_TRUE(key.ReadString(L"NetIP", text));
    // The stored values are the ones left by the typing and clamping above: "1.2", width 1 and
    // height 3000.
    EXPECT_EQ(text, L"1.2");
    int32_t value = 0;
    ASSERT_TRUE(key.ReadInt(L"NetWidth", value));
    EXPECT_EQ(value, 1);
    ASSERT_TRUE(key.ReadInt(L"NetHeight", value));
    EXPECT_EQ(value, 3000);
    // No value holds the password, and the port is not kept either.
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD nameLength = 256, type = 0, size = 0;
        BYTE data[1024];
        size = sizeof data;
        if (RegEnumValueW(key.Handle(), i, name, &nameLength, nullptr, &type, data, &size) !=
            ERROR_SUCCESS)
            break;
        // A string holding "secret" would mean serverPassword was stored, and a DWORD of 9123
        // would mean the port was.
        if (type == REG_SZ) {
            EXPECT_EQ(std::wstring(reinterpret_cast<wchar_t*>(data)).find(L"secret"),
                      std::wstring::npos)
                << name;
        }
        if (type == REG_DWORD) {
            EXPECT_NE(*reinterpret_cast<DWORD*>(data), 9123u) << name;
        }
    }
}

}  // namespace
}  // namespace brisolan::test
