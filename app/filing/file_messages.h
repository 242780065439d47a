// What the user is told about a file the core read or wrote: the core returns a
// status, the program shows its message from the message table.
#pragma once

#include "files/wpb_file.h"

namespace brisolan {

struct MessageTable;

// The layered image file reader's warnings: an unknown or damaged file (OK), and a
// damaged event part (a single Yes button). Both are owner-less warning boxes
// captioned "警告". Nothing is shown for the other results.
void ShowWpbResult(const MessageTable& texts, WpbResult result);

}  // namespace brisolan
