// In-place fast Fourier transforms in single precision: the complex transform of NC
// values and the real transform of 2NC samples, each by its twiddle recurrence, and a
// plan that works the recurrences' factors and the reordering out once for one length
// and then transforms with vector butterflies (the same floats).
//
// Packing: NC counts complex values, ND floats. The real transform of 2NC samples x[n]
// packs X[k] = 1/(2NC) * sum x[n] e^(+2 pi i k n / 2NC) as: slot 0 X[0] (DC), slot 1
// X[NC] (Nyquist), slots 2k, 2k+1 the real and imaginary part of X[k] for 0 < k < NC. The
// inverse takes the same packing back to the samples. NC is a power of two.
#pragma once

#include <cstdint>

typedef int32_t int32;

// Single-precision circle constants: the transforms' factors and the noise reduction's
// windows are built from them.
const float kQVPi = 3.1415927f;
const float kQVTwoPi = 6.2831855f;

void QVRealFFT(float* x, int NC, bool bForward);
// Forward scaled by 1 / ND, the inverse by 2.
void QVComplexFFT(float* x, int NC, bool bForward);
// The bit-reversal permutation of the ND / 2 complex values at x.
void QVBitReverse(float* x, int ND);

// QVRealFFT for one length from tables: what a filter that transforms every frame at the
// same length runs. Init allocates; Transform allocates nothing.
class CQVFFTPlan {
public:
    CQVFFTPlan() : m_lSize(0), m_pfTwiddles(nullptr), m_plSwaps(nullptr), m_lSwapCount(0) {}
    ~CQVFFTPlan() { Free(); }
    CQVFFTPlan(const CQVFFTPlan&) = delete;
    CQVFFTPlan& operator=(const CQVFFTPlan&) = delete;

    // Tables for a real transform of lSize samples (a power of two, at least 2); false,
    // and no plan, when memory is short or the size is not one.
    bool Init(int32 lSize);
    void Free();
    bool IsReady() const { return m_pfTwiddles != nullptr; }
    int32 GetSize() const { return m_lSize; }

    // QVRealFFT(x, size / 2, bForward), exactly.
    void Transform(float* x, bool bForward) const;

    // Floats of the tables for a transform of lSize real samples.
    static int32 TwiddleCount(int32 lSize);

private:
    int32 m_lSize;
    float* m_pfTwiddles; // the transforms' factors, TwiddleCount(m_lSize) floats
    int32* m_plSwaps;    // index pairs QVBitReverse swaps
    int32 m_lSwapCount;  // indices in m_plSwaps
};
