// The inner loop of the rotated view: one run of destination pixels whose source
// positions all lie on the paper. Exposed so that tests can hold the vector forms
// against the plain one.
#pragma once

#include <cstdint>

namespace brisolan::view_kernels {

// n pixels from source position (px, py) in 16.16 stepping (ux, uy); `top` is the
// paper's top row and `stride` its (negative: rows are bottom-up) row step.
void RotatedRunScalar(const uint32_t* top, intptr_t stride, uint32_t px, uint32_t py, uint32_t ux,
                      uint32_t uy, uint32_t* o, int64_t n);
#if defined(__SSE2__)
void RotatedRunSse2(const uint32_t* top, intptr_t stride, uint32_t px, uint32_t py, uint32_t ux,
                    uint32_t uy, uint32_t* o, int64_t n);
void RotatedRunAvx2(const uint32_t* top, intptr_t stride, uint32_t px, uint32_t py, uint32_t ux,
                    uint32_t uy, uint32_t* o, int64_t n);  // needs AVX2
#endif
// The fastest form this processor has.
void RotatedRun(const uint32_t* top, intptr_t stride, uint32_t px, uint32_t py, uint32_t ux,
                uint32_t uy, uint32_t* o, int64_t n);

}  // namespace brisolan::view_kernels
