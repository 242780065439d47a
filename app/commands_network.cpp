// The Network menu: the three web pages, the network window and the end of every
// shared canvas; and the lobby program's start of a session (WM_NETSTART).
#include <string>

#include "chat_window.h"
#include "commands.h"
#include "drawing_window.h"
#include "parts.h"
#include "net_session.h"
#include "net_window.h"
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

bool AnyNetworked() {
    return netSession && netSession->IsAnyNetworked();
}

// A text cut to at most maxBytes bytes of code page 932, never inside a character.
std::wstring CutCp932(const std::wstring& text, size_t maxBytes) {
    std::wstring cut;
    size_t bytes = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character.
        const size_t units = (text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size()) ? 2 : 1;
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

void LobbyStart() {
    if (AnyNetworked() || !netWindow || !netSession || !chatWindow) return;
    ui::RegKey key;
    key.Open(kLobbyConfigPath, true);
    bool isServer = false;
    if (!key.ReadBool(L"IsServer", isServer)) {
        chatWindow->Show();
        chatWindow->AddLogLine(L"<ロビーの設定が読めない為 開始しません>");
        return;
    }
    netWindow->Show();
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
        netWindow->serverUser.SetText(text(L"User", NetWindow::kNameLimit));
        netWindow->serverPassword.SetText(text(L"Password", NetWindow::kNameLimit));
        number(L"X", netWindow->width);
        number(L"Y", netWindow->height);
        number(L"Port", netWindow->port);
        number(L"MaxConnections", netWindow->maxMembers);
        number(L"Layer", netWindow->layers);
        netSession->StartServer();
    } else {
        netWindow->clientUser.SetText(text(L"User", NetWindow::kNameLimit));
        netWindow->clientPassword.SetText(text(L"Password", NetWindow::kNameLimit));
        number(L"Port", netWindow->port);
        netWindow->ip.SetText(text(L"IPAddress", NetWindow::kAddressLimit));
        netSession->StartClient();
    }
    netWindow->Hide();
    chatWindow->Show();
}

void BindNetworkCommands(Parts& parts, CommandSet& commands) {
    commands.Bind(cmNetworkMenu,
                  [&parts] { parts.menuBar.SetEnabled(cmFinishNetwork, AnyNetworked()); });
    commands.Bind(cmOpenHomepage, [] { ui::OpenInShell(kHomepageAddress); });
    commands.Bind(cmOpenUploadPage, [] { ui::OpenInShell(kUploadAddress); });
    commands.Bind(cmOpenLatestPage, [] { ui::OpenInShell(kLatestAddress); });
    commands.Bind(cmShowNetworkWindow, [] {
        if (chatWindow) chatWindow->Show();
        if (netWindow) netWindow->Show();
    });
    commands.Bind(cmFinishNetwork, [] {
        // The shared canvas closes through its own confirmation; declined, it stays.
        if (AnyNetworked()) netSession->CanvasWindow()->Close();
    });
}

}  // namespace brisolan
