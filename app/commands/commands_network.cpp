// The Network menu: the three web pages, the network window and the end of every
// shared canvas; and the lobby program's start of a session (WM_NETSTART).
#include <string>

#include "commands/commands.h"
#include "drawing/drawing_window.h"
#include "drawing/parts.h"
#include "model/tool_windows.h"
#include "session/chat_window.h"
#include "session/net_session.h"
#include "session/net_window.h"
#include "ui/registry.h"
#include "ui/system_services.h"
#include "ui/text.h"

namespace brisolan {

// The maker's web pages. Placeholders under a reserved domain until the maker's
// addresses are known; they live here and nowhere else.
const wchar_t kHomepageAddress[] = L"https://www.brisolan.invalid/";
const wchar_t kUploadAddress[] = L"https://www.brisolan.invalid/upload/";
const wchar_t kLatestAddress[] = L"https://www.brisolan.invalid/latest/";

// The lobby program leaves a session's values here.
const wchar_t kLobbyConfigPath[] = L"Software\\Stellwane\\Vantorel\\BsConfig";

namespace {

bool AnyNetworked(const ToolWindows& windows) {
    return windows.session && windows.session->IsAnyNetworked();
}

// A text cut to at most maxBytes bytes of code page 932, never inside a character.
std::wstring CutCp932(const std::wstring& text, size_t maxBytes) {
    std::wstring cut;
    size_t bytes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character.
        const size_t units =
            (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
        const std::wstring ch = text.substr(i, units);
        const size_t width = ui::WideToCp932(ch).size();
        if (bytes + width > maxBytes) break;
        bytes += width;
        cut += ch;
        i += units - 1;
    }
    return cut;
}

}  // namespace

void LobbyStart(Parts& parts) {
    ToolWindows& windows = parts.windows;
    if (AnyNetworked(windows) || !windows.network || !windows.session || !windows.chat) return;
    ui::RegKey key;
    key.Open(kLobbyConfigPath, true);
    bool isServer = false;
    if (!key.ReadBool(L"IsServer", isServer)) {
        windows.chat->Show();
        windows.chat->AddLogLine(L"<ロビーの設定が読めない為 開始しません>");
        return;
    }
    windows.network->Show();
    auto text = [&](const wchar_t* name, size_t maxBytes) {
        std::wstring value;
        key.ReadString(name, value);  // missing: empty
        return CutCp932(value, maxBytes);
    };
    auto number = [&](const wchar_t* name, ui::SpinEdit& field) {
        int32_t value = 0;
        if (key.ReadInt(name, value)) field.SetValue(value);  // held to the field's limits
    };
    if (isServer) {
        windows.network->serverUser.SetText(text(L"User", NetWindow::kNameLimit));
        windows.network->serverPassword.SetText(text(L"Password", NetWindow::kNameLimit));
        number(L"X", windows.network->width);
        number(L"Y", windows.network->height);
        number(L"Port", windows.network->port);
        number(L"MaxConnections", windows.network->maxMembers);
        number(L"Layer", windows.network->layers);
        windows.session->StartServer();
    } else {
        windows.network->clientUser.SetText(text(L"User", NetWindow::kNameLimit));
        windows.network->clientPassword.SetText(text(L"Password", NetWindow::kNameLimit));
        number(L"Port", windows.network->port);
        windows.network->ip.SetText(text(L"IPAddress", NetWindow::kAddressLimit));
        windows.session->StartClient();
    }
    windows.network->Hide();
    windows.chat->Show();
}

void BindNetworkCommands(Parts& parts, CommandSet& commands) {
    commands.Bind(cmNetworkMenu, [&parts] {
        parts.menuBar.SetEnabled(cmFinishNetwork, AnyNetworked(parts.windows));
    });
    commands.Bind(cmOpenHomepage, [] { ui::OpenInShell(kHomepageAddress); });
    commands.Bind(cmOpenUploadPage, [] { ui::OpenInShell(kUploadAddress); });
    commands.Bind(cmOpenLatestPage, [] { ui::OpenInShell(kLatestAddress); });
    commands.Bind(cmShowNetworkWindow, [&parts] {
        if (parts.windows.chat) parts.windows.chat->Show();
        if (parts.windows.network) parts.windows.network->Show();
    });
    commands.Bind(cmFinishNetwork, [&parts] {
        // The shared canvas closes through its own confirmation; declined, it stays.
        if (AnyNetworked(parts.windows)) parts.windows.session->CanvasWindow()->Close();
    });
}

}  // namespace brisolan
