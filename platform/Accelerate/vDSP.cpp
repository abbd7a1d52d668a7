/*
 * Converts and scales sample arrays one element at a time, with separate strides for reading and
 * writing.
 */
#include "Accelerate/vDSP.h"

#include <cmath>

void vDSP_vflt16(const int16_t* A, vDSP_Stride IA, float* C, vDSP_Stride IC, vDSP_Length N) {
    for (vDSP_Length n = 0; n < N; ++n) C[long(n) * IC] = float(A[long(n) * IA]);
}

void vDSP_vsmul(const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC,
                vDSP_Length N) {
    // Read once, so writing C cannot change the factor midway.
    const float b = *B;
    for (vDSP_Length n = 0; n < N; ++n) C[long(n) * IC] = A[long(n) * IA] * b;
}

void vDSP_vfix16(const float* A, vDSP_Stride IA, int16_t* C, vDSP_Stride IC, vDSP_Length N) {
    for (vDSP_Length n = 0; n < N; ++n) {
        const float v = A[long(n) * IA];
        // NaN has no integer value; silence is the harmless answer.
        float t = std::isnan(v) ? 0.0f : std::trunc(v);
        // Converting an out-of-range float to int16_t is undefined, so 40000.0 becomes 32767
        // first.
        if (t > 32767.0f) t = 32767.0f;
        if (t < -32768.0f) t = -32768.0f;
        C[long(n) * IC] = int16_t(t);
    }
}
