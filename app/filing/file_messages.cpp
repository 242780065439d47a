/*
 * Turns a layered image reader's status into the matching owner-less warning box, its text taken
 * from the message table.
 */
#include "filing/file_messages.h"

#include <windows.h>

#include "model/texts.h"
#include "ui/system_services.h"

namespace brisolan {

void ShowWpbResult(const MessageTable& texts, WpbResult result) {
    ui::MessageBoxCall box;
    box.title = L"警告";
    box.type = MB_OK | MB_ICONWARNING;
    box.ownerless = true;
    switch (result) {
        case WpbResult::UnknownFormat:
            box.text = texts.msgUnknownFormat;
            break;
        case WpbResult::BrokenEventPart:
            box.text = texts.msgWpbBrokenEventPart;
            box.okLabel = texts.labelYes;
            break;
        // These results return before any box is shown.
        case WpbResult::Ok:
        case WpbResult::WriteFailed:
            return;
    }
    ui::ShowMessageBox(nullptr, box);
}

}  // namespace brisolan
