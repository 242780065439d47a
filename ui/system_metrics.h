// The screen's metrics as the view needs them (SM_CXFULLSCREEN, SM_CYFULLSCREEN).
#pragma once

#include "view/view.h"

namespace brisolan::ui {

// The Win32 metrics, also registered as the platform's (SetPlatformSystemMetrics)
// the first time this runs. Every window that lays out a view calls it first.
SystemMetricsSource& UseWindowsSystemMetrics();

}  // namespace brisolan::ui
