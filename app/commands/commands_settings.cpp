// The language items: the model switches the texts and tells every window, the main
// window ticks the item of the language; the brush window selects the brush's tab
// again.
#include "commands/commands.h"
#include "drawing/parts.h"
#include "model/tool_windows.h"
#include "panels/brush_panel.h"

namespace brisolan {

void BindSettingsCommands(Parts& parts, CommandSet& commands) {
    AppModel* model = &parts.model;
    ToolWindows* windows = &parts.windows;
    auto choose = [model, windows](Language language) {
        model->SetLanguage(language);
        if (BrushView* brush = windows->brush)
            brush->SelectBrushTab(TabOfKind(model->CurrentBrush().kind));
    };
    commands.Bind(cmJapanese, [choose] { choose(langJapanese); });
    commands.Bind(cmEnglish, [choose] { choose(langEnglish); });
}

}  // namespace brisolan
