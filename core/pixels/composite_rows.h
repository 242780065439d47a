// Row kernels behind Surface's compositing: n pixels of 0xAARRGGBB, the destination row d
// changed in place from the source row s (or a colour, or mask weights).
//
// Each kernel exists twice: the scalar reference (...Ref), written with the blend
// tables exactly as the rule reads, and the fast form (SSE2 where the compiler targets
// it, which x86-64 always does) that the surface uses. The fast forms must give the
// same bytes for every input; tests compare the two exhaustively over the 8-bit pairs
// and opacities. B, G and R are treated alike; A of the destination is kept by every
// kernel here.
//
// Opacity arguments are 1..255 (callers handle 0, and copy whole pixels where the rule
// says so at 255).
#pragma once

#include <cstdint>

namespace brisolan::composite {

// d := s for a short run (a tile row or less): a loop of 16-byte moves, where a call of
// memmove, or the string move a compiler makes of a copy it knows to be short, costs
// more than the copy.
void CopyShortRun(uint32_t* d, const uint32_t* s, int32_t n);

// d := lerp step of d toward s with weight opacity (below 255).
void BlendRowRef(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity);
void BlendRow(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity);

// d := lerp step of d toward color with weight opacity (below 255).
void FillBlendRowRef(uint32_t* d, int32_t n, uint32_t color, uint8_t opacity);
void FillBlendRow(uint32_t* d, int32_t n, uint32_t color, uint8_t opacity);

// d := lerp step of d toward color with weight m[i] (any weight, 0 leaves d).
void MaskBlendRowRef(uint32_t* d, const uint8_t* m, int32_t n, uint32_t color);
void MaskBlendRow(uint32_t* d, const uint8_t* m, int32_t n, uint32_t color);

// 255: d := min(255, d + s); else d := min(255, d + MulTable[opacity][s]).
void AddRowRef(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity);
void AddRow(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity);

// 255: d := max(0, d - s); else d := max(0, d - MulTable[opacity][s]).
void SubtractRowRef(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity);
void SubtractRow(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity);

// 255: d := MulDivTable[d][s]; else d := MulTable[d][FadeTable[opacity][s]].
void MultiplyRowRef(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity);
void MultiplyRow(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity);
// The fast forms MultiplyRow chooses between by what the processor has (AVX-512 with its
// byte instructions at opacity 255, else AVX2, else SSE2), named so that tests can check
// each one. Each can be called on any processor that has its instructions; the AVX-512
// form passes opacities below 255 to the AVX2 one.
void MultiplyRowSse2(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity);
void MultiplyRowAvx2(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity);
void MultiplyRowAvx512(uint32_t* d, const uint32_t* s, int32_t n, uint8_t opacity);
bool CpuHasAvx2();
bool CpuHasAvx512();  // AVX-512 BW, VBMI and VBMI2, with the system saving their registers

}  // namespace brisolan::composite
