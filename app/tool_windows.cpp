#include "tool_windows.h"

namespace brisolan {

ToolWindows toolWindows;

}  // namespace brisolan
