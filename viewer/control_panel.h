// The viewer's control panel (class ControlPanel): a tool window beside the playback
// window with the folder button, the play list, its order, slow playback, the delay
// between files, window tracking and the maker's banner.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "playback_window.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace brisolan::viewer {

extern const wchar_t kPanelCaption[];
extern const wchar_t kFolderPrompt[];
extern const wchar_t kHomePage[];

class ControlPanel : public ui::Form, public PlaybackPanel {
public:
    ControlPanel() = default;
    ~ControlPanel() override;

    bool Create();

    // What the first activation does, also when none comes (a start on a display
    // without a window manager): the timers start and the command-line file plays.
    // Runs once.
    void RunFirstActivation();
    uint32_t DelayMs() const override;
    bool PlayingSlowly() const override { return slowCheck.Checked(); }
    bool Tracking() const override { return trackCheck.Checked(); }
    bool SortedByName() const override { return orderChoice.ItemIndex() == 1; }
    ui::ListBox& FileList() override { return fileList; }
    ui::Form& PanelWindow() override { return *this; }

    void PickFolder();
    void PlaySelectedEntry();
    void ApplyOrder();
    void OpenHomePage();
    void KeepPlaybackBeside();

    std::wstring commandLineFile;  // the first command-line argument, or empty
    bool firstActivation = true;

    ui::Button folderButton;
    ui::ListBox fileList;
    ui::RadioGroup orderChoice;
    ui::CheckBox slowCheck;
    ui::Label delayLabel;
    ui::SpinEdit delayEdit;
    ui::Label delayUnitLabel;
    ui::CheckBox trackCheck;
    ui::PaintBox banner;
    ui::Timer trackTimer;

    // Seams: the folder browser (true and the chosen folder, or false when
    // cancelled) and the shell's "open" of a web page.
    static std::function<bool(HWND owner, std::wstring& folder)> ChooseFolder;
    static std::function<void(const std::wstring& url)> OpenUrl;

protected:
    void FormCreate() override;
    void FormActivate() override;
    void FormClose(ui::CloseAction& action) override;

private:
    static void PaintBanner(HDC dc, int w, int h);
};

extern ControlPanel* controlPanel;

// The shell's folder browser with the viewer's prompt, file-system folders only.
bool BrowseForFolder(HWND owner, std::wstring& folder);

}  // namespace brisolan::viewer
