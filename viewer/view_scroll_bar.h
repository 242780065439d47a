// A scroll-bar control of the playback window. Its position is kept here, not in
// the control: the control holds its thumb at most at maximum - page + 1, while the
// window keeps positions up to maximum - client side and clamps them itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>

#include "ui/controls.h"
#include "view_layout.h"

namespace brisolan::viewer {

class ViewScrollBar : public ui::Control {
public:
    bool Create(HWND parent, bool vertical);
    // Places the bar, sets its range, page and the position, and redraws it.
    void Apply(const BarLayout& layout);
    // The position the bar shows (the window's own value; not clamped here).
    void SetPosition(int32_t position);

    int32_t position = 0;
    int32_t maximum = 0;
    int32_t smallChange = 1;
    int32_t largeChange = 1;
    // After a scroll by the user has moved Position.
    std::function<void()> onScroll;

    bool Scroll(WORD code) override;

private:
    void Sync(bool withRange);
    int32_t page_ = 0;
};

}  // namespace brisolan::viewer
