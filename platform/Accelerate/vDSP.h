#pragma once
// The few vector routines the audio path uses to scale 16-bit samples by a
// volume: widen to float, multiply by a scalar, narrow back. Plain scalar
// loops; the strides are honoured as the platform defines them.
#include <cstdint>

using vDSP_Stride = long;
using vDSP_Length = unsigned long;

// C[n*IC] = float(A[n*IA]).
void vDSP_vflt16(const int16_t* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N);

// C[n*IC] = A[n*IA] * *B.
void vDSP_vsmul(const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC,
                vDSP_Length N);

// C[n*IC] = int16(A[n*IA]) rounded toward zero (1.5 → 1, −1.5 → −1), as the
// platform's routine does; values outside the 16-bit range are clamped so
// an over-loud volume saturates instead of wrapping round.
void vDSP_vfix16(const float* A, vDSP_Stride IA, int16_t* C, vDSP_Stride IC, vDSP_Length N);
