// ShortcutHelpWindow: the short-cut help, a fixed-size window that stays on top, opens
// centred on the screen and shows one page with a read-only list of the shortcuts.
#pragma once

#include "texts.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace brisolan {

class ShortcutHelpWindow : public ui::Form, public LanguageClient {
public:
    ShortcutHelpWindow();
    ~ShortcutHelpWindow() override;

    bool Create();
    void ApplyLanguage(int language) override;

    ui::PageControl pages;
    ui::TabSheet* helpPage = nullptr;
    ui::Memo helpText;

protected:
    void FormCreate() override;
    void FormDestroy() override;
};

extern ShortcutHelpWindow* shortcutHelp;

}  // namespace brisolan
