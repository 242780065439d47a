// The viewer's control panel (class TForm2): a tool window beside the playback
// window with the folder button, the play list, its order, slow playback, the delay
// between files, window tracking and the maker's banner.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ui/controls.h"
#include "ui/form.h"

namespace brisolan::viewer {

extern const wchar_t kPanelCaption[];
extern const wchar_t kFolderPrompt[];
extern const wchar_t kHomePage[];

class TForm2 : public ui::Form {
public:
    TForm2() = default;
    ~TForm2() override;

    bool Create();

    // What the first activation does, also when none comes (a start on a display
    // without a window manager): the timers start and the command-line file plays.
    // Runs once.
    void RunFirstActivation();
    // The delay between two files in milliseconds.
    uint32_t DelayMs() const;
    bool PlayingSlowly() const { return CheckBox1.Checked(); }
    bool Tracking() const { return CheckBox2.Checked(); }
    bool SortedByName() const { return RadioGroup1.ItemIndex() == 1; }

    void Button1Click();
    void ListBox1Click();
    void RadioGroup1Click();
    void Image1Click();
    void Timer1Timer();

    std::wstring CommandLineFile;  // the first command-line argument, or empty
    bool FirstActivation = true;

    ui::Button Button1;
    ui::ListBox ListBox1;
    ui::RadioGroup RadioGroup1;
    ui::CheckBox CheckBox1;
    ui::Label Label1;
    ui::SpinEdit SpinEdit1;
    ui::Label Label2;
    ui::CheckBox CheckBox2;
    ui::PaintBox Image1;
    ui::Timer Timer1;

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

extern TForm2* Form2;

// The shell's folder browser with the viewer's prompt, file-system folders only.
bool BrowseForFolder(HWND owner, std::wstring& folder);

}  // namespace brisolan::viewer
