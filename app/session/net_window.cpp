/*
 * Shows the network window: a fixed-size, stay-on-top tool window with host, client and
 * canvas-settings tab pages. Its buttons and timer only forward to the onStandby, onConnect and
 * onTimer callbacks set by the session. FormCreate builds the controls, reads stored values, then
 * observes the model so a language change relabels everything through SetTexts. LockControls and
 * UnlockControls switch the connection fields off and on and run the timer for the session's
 * duration. FormDestroy stops the timer and writes the address, user names and canvas size back to
 * the settings key.
 */
#include "session/net_window.h"

#include "model/texts.h"
#include "model/tool_windows.h"
#include "session/chat_window.h"
#include "ui/registry.h"

namespace brisolan {

namespace {
constexpr int kClientWidth = 300;  // the three tabs side by side
constexpr int kClientHeight = 176;
}  // namespace

// Swallows a key by setting it to 0. Only digits, the dot and backspace pass, so typing "a" does
// nothing.
void AddressKeysOnly(wchar_t& key) {
    if (!((key >= L'0' && key <= L'9') || key == L'.' || key == L'\b')) key = 0;
}

// Registers as the tool windows' network window for the lifetime of the object.
NetWindow::NetWindow(AppModel& model, ToolWindows& windows, ui::RegKey& settings)
    : model_(model), windows_(windows), settings_(settings) {
    windows_.network = this;
}

// Unregisters only if the slot still names this window, so a newer network window stays
// registered.
NetWindow::~NetWindow() {
    model_.RemoveObserver(this);
    if (windows_.network == this) windows_.network = nullptr;
}

bool NetWindow::Create() {
    ui::FormOptions o;
    o.className = kClassName;  // the lobby's side and the tests find it by this name
    o.caption = CaptionText(capNetWindow, model_.CurrentLanguage());
    o.style = ui::FormStyle::ToolWindow;
    o.stayOnTop = true;
    o.clientWidth = kClientWidth;
    o.clientHeight = kClientHeight;
    o.sizeable = false;
    return ui::Form::Create(o);
}

// SWP_NOSIZE keeps the current size. Nothing moves when the chat window is absent or not yet
// created.
void NetWindow::SetDefaultPosition() {
    // At the chat window's left edge, 10 pixels below it.
    if (!windows_.chat || !windows_.chat->Handle()) return;
    RECT chat;
    GetWindowRect(windows_.chat->Handle(), &chat);
    SetWindowPos(Handle(), nullptr, chat.left, chat.bottom + 10, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The tab control is inset 4 pixels on each side of the fixed client area. Labels start empty and
// get their texts from SetTexts.
void NetWindow::FormCreate() {
    pages.Create(Handle(), 4, 4, kClientWidth - 8, kClientHeight - 8);
    const Language language = model_.CurrentLanguage();
    auto limit = [](ui::Edit& edit, int characters) {
        SendMessageW(edit.Handle(), EM_LIMITTEXT, characters, 0);
    };

    HWND server = pages.AddPage(CaptionText(capNetServerPage, language)).Handle();
    serverUserLabel.Create(server, L"", 8, 12, 80, 16);
    serverUser.Create(server, L"HOST", 96, 10, 110, 20);
    limit(serverUser, kNameLimit);
    serverPasswordLabel.Create(server, L"", 8, 40, 80, 16);
    serverPassword.Create(server, L"", 96, 38, 110, 20, ES_PASSWORD);
    // Shows each typed character as '*'.
    SendMessageW(serverPassword.Handle(), EM_SETPASSWORDCHAR, L'*', 0);
    limit(serverPassword, kNameLimit);
    standby.Create(server, L"", 96, 80, 110, 26);
    standby.onClick = [this] {
        if (onStandby) onStandby();
    };

    HWND client = pages.AddPage(CaptionText(capNetClientPage, language)).Handle();
    ipLabel.Create(client, L"", 8, 12, 80, 16);
    // Starts at the loopback address; the key filter allows only digits and dots.
    ip.Create(client, L"127.0.0.1", 96, 10, 110, 20);
    limit(ip, kAddressLimit);
    ip.onKeyPress = AddressKeysOnly;
    clientUserLabel.Create(client, L"", 8, 40, 80, 16);
    clientUser.Create(client, L"GUEST", 96, 38, 110, 20);
    limit(clientUser, kNameLimit);
    clientPasswordLabel.Create(client, L"", 8, 68, 80, 16);
    clientPassword.Create(client, L"", 96, 66, 110, 20, ES_PASSWORD);
    SendMessageW(clientPassword.Handle(), EM_SETPASSWORDCHAR, L'*', 0);
    limit(clientPassword, kNameLimit);
    connect.Create(client, L"Connect", 96, 100, 110, 26);
    connect.onClick = [this] {
        if (onConnect) onConnect();
    };

    HWND settings = pages.AddPage(CaptionText(capNetSettingsPage, language)).Handle();
    widthLabel.Create(settings, L"", 8, 10, 80, 16);
    width.Create(settings, 96, 8, 90, 20, 1, 3000, 600);
    heightLabel.Create(settings, L"", 8, 34, 80, 16);
    height.Create(settings, 96, 32, 90, 20, 1, 3000, 600);
    portLabel.Create(settings, L"", 8, 58, 80, 16);
    // The port field allows 0, but both starts refuse to run with port 0.
    port.Create(settings, 96, 56, 90, 20, 0, 65535, 9001);
    membersLabel.Create(settings, L"", 8, 82, 80, 16);
    // Members range from 2 to 4 and layers from 1 to 4.
    maxMembers.Create(settings, 96, 80, 90, 20, 2, 4, 3);
    layersLabel.Create(settings, L"", 8, 106, 80, 16);
    layers.Create(settings, 96, 104, 90, 20, 1, 4, 2);
    // A typed value is held to the field's limits when the field is left.
    for (ui::SpinEdit* spin : {&width, &height, &port, &maxMembers, &layers}) {
        spin->onKeyPress = ui::DigitsOnly;
    }

    // Ticks at the session's kTimerMs interval, but runs only between LockControls and
    // UnlockControls.
    timer.SetInterval(kTimerMs);
    timer.onTimer = [this] {
        if (onTimer) onTimer();
    };
    // Stored values are read before the observer is added. SetTexts then fills every label in the
    // current language.
    ReadSettings();
    model_.AddObserver(this);
    SetTexts(language);
}

// The timer is stopped first, so onTimer cannot fire into a window being torn down.
void NetWindow::FormDestroy() {
    timer.SetEnabled(false);
    model_.RemoveObserver(this);
    WriteSettings();
}

void NetWindow::ModelChanged(ModelChange change) {
    if (change == ModelChange::Language) SetTexts(model_.CurrentLanguage());
}

void NetWindow::SetTexts(Language language) {
    SetCaption(CaptionText(capNetWindow, language));
    pages.SetTabCaption(0, CaptionText(capNetServerPage, language));
    pages.SetTabCaption(1, CaptionText(capNetClientPage, language));
    pages.SetTabCaption(2, CaptionText(capNetSettingsPage, language));
    for (ui::Label* label : {&serverUserLabel, &clientUserLabel})
        label->SetText(CaptionText(capNetLabelUser, language));
    for (ui::Label* label : {&serverPasswordLabel, &clientPasswordLabel})
        label->SetText(CaptionText(capNetLabelPassword, language));
    standby.SetText(CaptionText(capNetButtonStandby, language));
    ipLabel.SetText(CaptionText(capNetLabelIP, language));
    widthLabel.SetText(CaptionText(capNetLabelNetWidth, language));
    heightLabel.SetText(CaptionText(capNetLabelNetHeight, language));
    portLabel.SetText(CaptionText(capNetLabelPort, language));
    membersLabel.SetText(CaptionText(capNetLabelMan, language));
    layersLabel.SetText(CaptionText(capNetLabelLayer, language));
}

// Only the address, the two user names, the width and the height are stored. Passwords, port,
// member count and layer count always start from their defaults.
void NetWindow::ReadSettings() {
    const ui::RegKey& key = settings_;
    std::wstring text;
    // Stored texts are held to the fields' limits as typed ones are.
    if (key.ReadString(L"NetIP", text)) ip.SetText(text.substr(0, kAddressLimit));
    if (key.ReadString(L"NetClientUser", text)) clientUser.SetText(text.substr(0, kNameLimit));
    if (key.ReadString(L"NetServerUser", text)) serverUser.SetText(text.substr(0, kNameLimit));
    int32_t value = 0;
    if (key.ReadInt(L"NetWidth", value)) width.SetValue(value);
    if (key.ReadInt(L"NetHeight", value)) height.SetValue(value);
}

// Nothing is written when the settings key is not open.
void NetWindow::WriteSettings() {
    if (!settings_.IsOpen()) return;
    ui::RegKey& key = settings_;
    key.WriteString(L"NetIP", ip.Text());
    key.WriteString(L"NetClientUser", clientUser.Text());
    key.WriteString(L"NetServerUser", serverUser.Text());
    key.WriteInt(L"NetWidth", width.Value());
    key.WriteInt(L"NetHeight", height.Value());
}

// The canvas-settings fields are not in this list and stay enabled. Enabling the timer starts the
// handshake steps through onTimer.
void NetWindow::LockControls() {
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &standby, &connect, &serverUser, &serverPassword, &ip, &clientUser, &clientPassword})
        c->SetEnabled(false);
    timer.SetEnabled(true);
}

// Stopping the timer also stops the handshake steps driven by onTimer.
void NetWindow::UnlockControls() {
    for (ui::Control* c : std::initializer_list<ui::Control*>{
             &standby, &connect, &serverUser, &serverPassword, &ip, &clientUser, &clientPassword})
        c->SetEnabled(true);
    timer.SetEnabled(false);
}

}  // namespace brisolan
