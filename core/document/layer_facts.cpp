/*
 * Answers read-only questions about a paper's layer stack by passing each call on to the
 * LayerStack wrapped by Paper::ReadLayers, adding work only for the count, the paper colour and
 * pixel reads.
 */
#include "document/layer_facts.h"

#include "document/paper.h"
#include "layers/layer_stack.h"
#include "tiles/tiled_image.h"

namespace brisolan {

LayerFacts Paper::ReadLayers() const {
    // Dereferences layers_, so the paper must hold a stack; the facts keep a pointer to it.
    return LayerFacts(*layers_);
}

int32_t LayerFacts::Count() const {
    // Indices run from 0 to LastIndex, so a last index of 4 gives 5 layers.
    return stack_->LastIndex() + 1;
}

int32_t LayerFacts::LastIndex() const {
    return stack_->LastIndex();
}

int32_t LayerFacts::CurrentIndex() const {
    return stack_->CurrentIndex();
}

bool LayerFacts::IsValidIndex(int32_t layer) const {
    return stack_->IsValidIndex(layer);
}

uint32_t LayerFacts::PaperColor() const {
    // Clears the top byte to leave 0x00RRGGBB.
    return stack_->PaperColor() & 0x00FFFFFFu;
}

uint8_t LayerFacts::Mode(int32_t layer) const {
    return stack_->GetLayerMode(layer);
}

uint8_t LayerFacts::Opacity(int32_t layer) const {
    return stack_->GetLayerOpacity(layer);
}

bool LayerFacts::Visible(int32_t layer) const {
    return stack_->GetLayerVisible(layer) != 0;
}

const Surface* LayerFacts::Thumbnail(int32_t layer) const {
    return stack_->GetLayerThumbnail(layer);
}

bool LayerFacts::Pixel(int32_t layer, int32_t x, int32_t y, uint32_t& color) const {
    const Layer* l = stack_->GetLayer(layer);
    // An index without a layer returns false and leaves color unchanged.
    if (!l) return false;
    color = l->Image().GetPixel(x, y) & 0x00FFFFFFu;
    return true;
}

bool LayerFacts::CanAddLayer() const {
    return stack_->CanAddLayer();
}

bool LayerFacts::CanDeleteLayer() const {
    return stack_->CanDeleteLayer();
}

bool LayerFacts::CanMergeDown(int32_t layer) const {
    return stack_->CanMergeDown(layer);
}

bool LayerFacts::CanCombineVisible(uint8_t& mode, int32_t& first, int32_t& count) const {
    return stack_->CanCombineVisible(mode, first, count);
}

bool LayerFacts::CanUndo(int32_t layer) const {
    return stack_->CanUndo(layer);
}

int64_t LayerFacts::ImageMemory() const {
    return stack_->GetImageMemory();
}

int64_t LayerFacts::UndoMemory() const {
    return stack_->GetUndoMemory();
}

}  // namespace brisolan
