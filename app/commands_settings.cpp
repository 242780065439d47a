// The language items: the model switches the texts and tells every window, the main
// window ticks the item of the language; the brush window selects the brush's tab
// again.
#include "panels/brush_panel.h"
#include "commands.h"
#include "main_window.h"
#include "tool_windows.h"

namespace brisolan {

void BindSettingsCommands(MainWindow& window, CommandSet& commands) {
    AppModel* model = &window.Model();
    MainWindow* main = &window;
    auto choose = [model, main](Language language) {
        model->SetLanguage(language);
        if (BrushView* brush = toolWindows.brush)
            brush->SelectBrushTab(TabOfKind(model->CurrentBrush().kind));
    };
    commands.Bind(cmJapanese, [choose] { choose(langJapanese); });
    commands.Bind(cmEnglish, [choose] { choose(langEnglish); });
}

}  // namespace brisolan
