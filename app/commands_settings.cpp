// The language items: the model switches the texts and tells every window, the main
// window ticks the item of the language.
#include "commands.h"
#include "main_window.h"

namespace brisolan {

void BindSettingsCommands(MainWindow& window, CommandSet& commands) {
    AppModel* model = &window.Model();
    commands.Bind(cmJapanese, [model] { model->SetLanguage(langJapanese); });
    commands.Bind(cmEnglish, [model] { model->SetLanguage(langEnglish); });
}

}  // namespace brisolan
