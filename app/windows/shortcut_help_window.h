// ShortcutHelpWindow: the short-cut help, a fixed-size window that stays on top, opens
// centred on the screen and shows one page with a read-only list of the shortcuts.
#pragma once

#include "model/app_model.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace brisolan {

class ToolWindows;

class ShortcutHelpWindow : public ui::Form, public ModelObserver {
public:
    ShortcutHelpWindow(AppModel& model, ToolWindows& windows);
    ~ShortcutHelpWindow() override;

    bool Create();
    void ModelChanged(ModelChange change) override;

    ui::PageControl pages;
    ui::TabSheet* helpPage = nullptr;
    ui::Memo helpText;

protected:
    void FormCreate() override;
    void FormDestroy() override;

private:
    void SetTexts(Language language);

    AppModel& model_;
    ToolWindows& windows_;
};

}  // namespace brisolan
