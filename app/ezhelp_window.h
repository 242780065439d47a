// TEzHelpWindow: the short-cut help, a fixed-size window that stays on top, opens
// centred on the screen and shows one page with a read-only list of the shortcuts.
#pragma once

#include "texts.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace brisolan {

class TEzHelpWindow : public ui::Form, public TLanguageClient {
public:
    TEzHelpWindow();
    ~TEzHelpWindow() override;

    bool Create();
    void ApplyLanguage(int language) override;

    ui::PageControl PageControl1;
    ui::TabSheet* TabSheet1 = nullptr;
    ui::Memo Memo1;

protected:
    void FormCreate() override;
    void FormDestroy() override;
};

extern TEzHelpWindow* EzHelpWindow;

}  // namespace brisolan
