#pragma once
// Premultiplied pixels laid one to one over a canvas (OVER), through a constant coverage: the
// arithmetic of pixman's OVER with a solid mask, to the bit, eight pixels a step (AVX2 where the
// processor has it), and groups of fully transparent pixels skipped. Vignettes, frames and
// layers are mostly such pixels.
#include <cstddef>
#include <cstdint>

#include "platform/render/geometry.hpp"
#include "platform/render/kernels.hpp"

namespace tavo::render {

// `source` is the pixel that lands on (area.left, area.top), its rows `source_stride` pixels
// apart; `coverage` 0..255 multiplies every source channel first (255 leaves them). `area` must
// lie within the canvas.
void lay_over(const Canvas& canvas, const PixelBox& area, const std::uint32_t* source,
              std::size_t source_stride, int coverage);

}  // namespace tavo::render
