// NetWindow: the shared-canvas session's settings and start (class "TNetWindow"): a
// tool window with three pages (stand by as host, connect as member, the canvas and
// connection settings) and the 250 ms timer that drives the join hand-shake. It
// remembers the address, the two user names and the canvas size in the settings key;
// passwords, port, member limit and layer count are never stored.
//
// The session (NetSession) starts from the two buttons and runs the timer's steps;
// this window holds only the fields and their limits.
#pragma once

#include <functional>
#include <string>

#include "model/app_model.h"
#include "ui/controls.h"
#include "ui/form.h"
#include "ui/registry.h"

namespace brisolan {

class ToolWindows;

class NetWindow : public ui::Form, public ModelObserver {
public:
    static constexpr const wchar_t* kClassName = L"TNetWindow";
    static constexpr int kNameLimit = 14;
    static constexpr int kAddressLimit = 15;
    static constexpr UINT kTimerMs = 250;

    // settings: the open settings key the fields are kept in.
    // windows: joined as the network window while the object exists; the chat window
    // is found there.
    NetWindow(AppModel& model, ToolWindows& windows, ui::RegKey& settings);
    ~NetWindow() override;

    bool Create();
    void ModelChanged(ModelChange change) override;

    // Disables both buttons and the five text fields and starts the timer; the other
    // way back at the end of a session.
    void LockControls();
    void UnlockControls();

    std::function<void()> onStandby;  // "Stand by": start as host
    std::function<void()> onConnect;  // "Connect": start as member
    std::function<void()> onTimer;    // every 250 ms while a session runs

    ui::PageControl pages;
    ui::Label serverUserLabel, serverPasswordLabel;
    ui::Edit serverUser, serverPassword;
    ui::Button standby;
    ui::Label ipLabel, clientUserLabel, clientPasswordLabel;
    ui::Edit ip, clientUser, clientPassword;
    ui::Button connect;
    ui::Label widthLabel, heightLabel, portLabel, membersLabel, layersLabel;
    ui::SpinEdit width, height, port, maxMembers, layers;
    ui::Timer timer;

protected:
    void FormCreate() override;
    void FormDestroy() override;
    void SetDefaultPosition() override;

private:
    void SetTexts(Language language);
    void ReadSettings();
    void WriteSettings();

    AppModel& model_;
    ToolWindows& windows_;
    ui::RegKey& settings_;
};

// A key filter for the address field: digits, the dot and Backspace.
void AddressKeysOnly(wchar_t& key);

}  // namespace brisolan
