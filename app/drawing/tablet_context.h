// The tablet binding as the preferences dialog sees it: whether the tablet library is
// loaded, and closing and opening its context for a window (which reads the device's
// axes again and builds a fresh system context, after the tablet was changed). The
// tablet input registers its object with the preferences dialog; until then the
// pointer is null and the dialog's OK leaves the tablet alone.
#pragma once

#include <windows.h>

namespace brisolan {

class TabletContext {
public:
    virtual bool Loaded() const = 0;
    virtual void Close() = 0;
    virtual bool Open(HWND window) = 0;

protected:
    ~TabletContext() = default;
};

}  // namespace brisolan
