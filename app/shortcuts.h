// The keys that are not menu shortcuts: tool choice, brush kind and preset, zoom,
// clearing and filling the current layer and the colour under the cursor. The main
// window's ShortcutKey takes them from the drawing windows and from every tool window;
// the drawing window's own key handlers add the Alt tap and the end of a hand drag or
// layer move.
//
// The tool windows the keys act on are reached through the registry (tool_windows.h);
// until a window exists its entry is null and the keys change the app model alone.
#pragma once

#include <windows.h>

#include <cstdint>

namespace brisolan {

class DrawingWindow;
class MainWindow;

// Virtual keys of the zoom rows.
inline constexpr WORD kKeyPlus = 187;
inline constexpr WORD kKeyMinus = 189;

// Points the tool windows' keys (ToolWindows::shortcuts) at the main window's
// ShortcutKey.
void ConnectToolWindowKeys(MainWindow& main);

// The drawing window's key handlers: the key goes to ShortcutKey; Alt presses count
// for the Alt tap, whose release within 250 ms (without auto-repeat) ends a view
// rotation; any release ends a hand drag or a layer move (which is recorded).
void DrawingWindowKeyDown(MainWindow& main, DrawingWindow& window, WORD key);
void DrawingWindowKeyUp(MainWindow& main, DrawingWindow& window, WORD key);

}  // namespace brisolan
