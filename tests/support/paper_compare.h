// Comparing two papers the way the determinism checks need: everything a replay
// decides must be equal byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/paper.h"
#include "layers/layer_stack.h"
#include "pixels/surface.h"

namespace brisolan {

// Size, current layer, paper colour, every layer's properties, undo depth and pixels
// (all 32 bits), and the composite (both are recomposed first).
inline void ExpectSamePaper(const Paper& live, const Paper& replay) {
    ASSERT_EQ(replay.Width(), live.Width());
    ASSERT_EQ(replay.Height(), live.Height());
    const LayerStack& a = *live.Layers();
    const LayerStack& b = *replay.Layers();
    ASSERT_EQ(b.LastIndex(), a.LastIndex());
    EXPECT_EQ(b.CurrentIndex(), a.CurrentIndex());
    EXPECT_EQ(b.PaperColor(), a.PaperColor());
    for (int32_t l = 0; l <= a.LastIndex(); ++l) {
        SCOPED_TRACE("layer " + std::to_string(l));
        const Layer& la = *a.GetLayer(l);
        const Layer& lb = *b.GetLayer(l);
        EXPECT_EQ(lb.Mode(), la.Mode());
        EXPECT_EQ(lb.Opacity(), la.Opacity());
        EXPECT_EQ(lb.Visible(), la.Visible());
        EXPECT_EQ(lb.UndoCount(), la.UndoCount());
        for (int32_t y = 0; y < live.Height(); ++y)
            for (int32_t x = 0; x < live.Width(); ++x)
                ASSERT_EQ(lb.Image().GetPixel(x, y), la.Image().GetPixel(x, y)) << x << "," << y;
    }
    live.ComposeAll();
    replay.ComposeAll();
    for (int32_t y = 0; y < live.Height(); ++y)
        ASSERT_EQ(std::memcmp(live.Composite().Row(y), replay.Composite().Row(y),
                              size_t(live.Width()) * 4),
                  0)
            << "composite row " << y;
}

}  // namespace brisolan
