// Shortcuts: the keys that are not menu shortcuts: tool choice, brush kind and preset,
// zoom, clearing and filling the current layer and the colour under the cursor. Key
// takes them from the drawing windows and from every tool window (ToolWindows::
// shortcuts); the drawing window's own key handlers add the Alt tap and the end of a
// hand drag or layer move.
//
// The tool windows the keys act on are the ones given (tool_windows.h); until a window
// exists its entry is null and the keys change the tool state or the model alone.
#pragma once

#include <windows.h>

#include <cstdint>

#include "model/tool_windows.h"

namespace brisolan {

class AppModel;
class Documents;
class DrawingWindow;
class ToolMode;

// Virtual keys of the zoom rows.
inline constexpr WORD kKeyPlus = 187;
inline constexpr WORD kKeyMinus = 189;

class Shortcuts final : public ShortcutKeys {
public:
    Shortcuts(Documents& documents, AppModel& model, ToolWindows& windows, ToolMode& tools);

    // One key, for the active document.
    void Key(WORD key);
    // A tool window's key (0 when it was used).
    void ShortcutKey(uint16_t& key, unsigned shift) override;

    // The drawing window's key handlers: the key goes to Key; Alt presses count for
    // the Alt tap, whose release within 250 ms (without auto-repeat) ends a view
    // rotation; any release ends a hand drag or a layer move (which is recorded).
    void DrawingWindowKeyDown(DrawingWindow& window, WORD key);
    void DrawingWindowKeyUp(DrawingWindow& window, WORD key);

private:
    bool ChooseTool(WORD key);
    bool ChooseBrush(WORD key);

    Documents& documents_;
    AppModel& model_;
    ToolWindows& windows_;
    ToolMode& tools_;
};

}  // namespace brisolan
