// LayerFacts: what the program around a paper reads of its layer stack, and no more:
// how many layers there are and which is current, each layer's mode, opacity,
// visibility, thumbnail and pixels, which stack edits are possible now, and the memory
// the layers and their undo take. It changes nothing: the layers change through the
// Canvas that owns the paper. Valid while the paper keeps its layer stack.
#pragma once

#include <cstdint>

namespace brisolan {

class LayerStack;
class Surface;

class LayerFacts {
public:
    explicit LayerFacts(const LayerStack& stack) : stack_(&stack) {}

    int32_t Count() const;
    int32_t LastIndex() const;
    int32_t CurrentIndex() const;
    bool IsValidIndex(int32_t layer) const;
    uint32_t PaperColor() const;  // 0x00RRGGBB

    uint8_t Mode(int32_t layer) const;
    uint8_t Opacity(int32_t layer) const;
    bool Visible(int32_t layer) const;
    const Surface* Thumbnail(int32_t layer) const;
    // The layer's pixel (0x00RRGGBB) at a point on the paper; false without an image.
    bool Pixel(int32_t layer, int32_t x, int32_t y, uint32_t& color) const;

    bool CanAddLayer() const;
    bool CanDeleteLayer() const;
    bool CanMergeDown(int32_t layer) const;
    // The run of visible layers a combination would merge (see LayerStack).
    bool CanCombineVisible(uint8_t& mode, int32_t& first, int32_t& count) const;
    bool CanUndo(int32_t layer) const;

    int64_t ImageMemory() const;
    int64_t UndoMemory() const;

private:
    const LayerStack* stack_;
};

}  // namespace brisolan
