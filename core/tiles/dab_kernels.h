// The row blend of the image dabs: colour c (alpha byte 255) into pixels o..o + n - 1 of
// one 64-pixel row with weights w[0..n), which have zeros in the 16 bytes around them;
// full: weight 255 may occur and stores c. Exposed so that tests can hold the vector
// forms against the plain one.
#pragma once

#include <cstdint>

namespace brisolan::dab_kernels {

void BlendRowScalar(uint32_t* row, int64_t o, int64_t n, const uint8_t* w, uint32_t c, bool full);
#if defined(__SSE2__)
void BlendRowSse2(uint32_t* row, int64_t o, int64_t n, const uint8_t* w, uint32_t c, bool full);
void BlendRowAvx2(uint32_t* row, int64_t o, int64_t n, const uint8_t* w, uint32_t c,
                  bool full);  // needs AVX2
#endif

}  // namespace brisolan::dab_kernels
