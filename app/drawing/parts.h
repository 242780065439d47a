// Parts: what the painting program's windows and menu commands reach of the program
// around them, each part by itself: the frame (the owner of boxes and dialogs, with
// its MDI client), its menu bar, the open settings key, the model, the documents, the
// update tick, the tool windows, the one tool state and the files part (opening files,
// and what the file dialogs remember). The main window makes the parts and hands them
// out; nothing below it needs the main window itself.
#pragma once

#include "drawing/documents.h"
#include "drawing/tool_mode.h"
#include "model/app_model.h"
#include "model/tool_windows.h"
#include "ui/form.h"
#include "ui/menu.h"
#include "ui/registry.h"

namespace brisolan {

class FileOpening;
class UpdateTick;

struct Parts {
    ui::Form& frame;
    ui::MenuBar& menuBar;
    ui::RegKey& settingsKey;
    AppModel& model;
    Documents& documents;
    UpdateTick& tick;
    ToolWindows& windows;
    ToolMode& tools;
    FileOpening& files;
};

}  // namespace brisolan
