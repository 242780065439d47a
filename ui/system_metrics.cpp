/*
 * Supplies the Win32 full-screen metrics through one static object, which a static initialiser
 * registers with SetPlatformSystemMetrics on the first call only; later calls just return it.
 */
#include "ui/system_metrics.h"

#include <windows.h>

namespace brisolan::ui {

namespace {
class WinSystemMetrics : public SystemMetricsSource {
public:
    int32_t FullScreenWidth() const override { return GetSystemMetrics(SM_CXFULLSCREEN); }
    int32_t FullScreenHeight() const override { return GetSystemMetrics(SM_CYFULLSCREEN); }
};
}  // namespace

SystemMetricsSource& UseWindowsSystemMetrics() {
    static WinSystemMetrics metrics;
    static const bool registered = (SetPlatformSystemMetrics(&metrics), true);
    (void)registered;
    return metrics;
}

}  // namespace brisolan::ui
