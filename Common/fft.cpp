#include "fft.h"

#include <cmath>
#include <new>
#include <utility>

#include "exactvector.h"

// -2 sin^2(theta / 2) and sin(theta): the increments of the twiddle recurrence
// w' = w + w * (wpr + i wpi), which turns w by theta per step without a sine per step.
static void TwiddleIncrement(float fTheta, float& wpr, float& wpi)
{
    const double dHalf = std::sin(0.5 * double(fTheta));
    wpr = float(-2.0 * dHalf * dHalf);
    wpi = float(std::sin(double(fTheta)));
}

static void AdvanceTwiddle(float& wr, float& wi, float wpr, float wpi)
{
    const float fOld = wr;
    wr = fOld * wpr - wi * wpi + wr;
    wi = wi * wpr + fOld * wpi + wi;
}

namespace {

// Where a transform loop takes its twiddle factors from, one factor per step: the
// recurrence itself, starting at 1 and turning by fTheta per step...
class RecurrenceTwiddle {
public:
    explicit RecurrenceTwiddle(float fTheta) : m_wr(1.0f), m_wi(0.0f) { TwiddleIncrement(fTheta, m_wpr, m_wpi); }
    float Re() const { return m_wr; }
    float Im() const { return m_wi; }
    void Next() { AdvanceTwiddle(m_wr, m_wi, m_wpr, m_wpi); }

private:
    float m_wr, m_wi, m_wpr, m_wpi;
};

// ...or a table the recurrence filled: real and imaginary parts lStride floats apart,
// one step lStep floats on.
class TableTwiddle {
public:
    TableTwiddle(const float* p, int lStride, int lStep) : m_p(p), m_lStride(lStride), m_lStep(lStep) {}
    float Re() const { return m_p[0]; }
    float Im() const { return m_p[m_lStride]; }
    void Next() { m_p += m_lStep; }

private:
    const float* m_p;
    int m_lStride;
    int m_lStep;
};

// One butterfly pass of QVComplexFFT (groups of span mmax floats) over ND floats.
template <class Twiddle>
void ButterflyPass(float* x, int ND, int mmax, Twiddle w)
{
    const int delta = mmax << 1;
    for (int m = 0; m < mmax; m += 2) {
        const float wr = w.Re();
        const float wi = w.Im();
        for (int i = m; i < ND; i += delta) {
            const int j = i + mmax;
            const float fRe = wr * x[j] - wi * x[j + 1];
            const float fIm = wr * x[j + 1] + wi * x[j];
            x[j] = x[i] - fRe;
            x[j + 1] = x[i + 1] - fIm;
            x[i] += fRe;
            x[i + 1] += fIm;
        }
        w.Next();
    }
}

// The split step of QVRealFFT on 2NC floats: it forms the spectrum of the real sequence from
// the complex transform of its even and odd samples (forward, c2 = -0.5), or prepares
// the inverse complex transform (c2 = 0.5).
template <class Twiddle>
void SplitStep(float* x, int NC, bool bForward, Twiddle w)
{
    const float c1 = 0.5f;
    const float c2 = bForward ? -0.5f : 0.5f;
    float xr, xi;
    if (bForward) {
        xr = x[0];
        xi = x[1];
    } else {
        xr = x[1];
        xi = 0.0f;
        x[1] = 0.0f;
    }
    const int N2p1 = (NC << 1) + 1;
    for (int i = 0; i <= NC >> 1; ++i) {
        const float wr = w.Re();
        const float wi = w.Im();
        const int i1 = i << 1;
        const int i2 = i1 + 1;
        const int i3 = N2p1 - i2;
        const int i4 = i3 + 1;
        // Value 0's mirror is value NC, that is value 0 again: it is read from and
        // written to xr, xi, so that slot pair 0 can receive DC and Nyquist.
        const float fMirrorRe = i == 0 ? xr : x[i3];
        const float fMirrorIm = i == 0 ? xi : x[i4];
        const float h1r = c1 * (x[i1] + fMirrorRe);
        const float h1i = c1 * (x[i2] - fMirrorIm);
        const float h2r = -c2 * (x[i2] + fMirrorIm);
        const float h2i = c2 * (x[i1] - fMirrorRe);
        x[i1] = h1r + wr * h2r - wi * h2i;
        x[i2] = h1i + wr * h2i + wi * h2r;
        const float fRe = h1r - wr * h2r + wi * h2i;
        const float fIm = -h1i + wr * h2i + wi * h2r;
        if (i == 0) {
            xr = fRe;
            xi = fIm;
        } else {
            x[i3] = fRe;
            x[i4] = fIm;
        }
        w.Next();
    }
    if (bForward) x[1] = xr;
}

// The scaling that ends QVComplexFFT: 1 / ND forward, 2 inverse.
void ScaleTransform(float* x, int ND, bool bForward)
{
    const float fScale = bForward ? 1.0f / float(ND) : 2.0f;
    for (int i = 0; i < ND; ++i) x[i] *= fScale;
}

} // namespace

void QVBitReverse(float* x, int ND)
{
    int m = 0;
    for (int i = 0, j = 0; i < ND; i += 2, j += m) {
        if (j > i) {
            const float fRe = x[j];
            const float fIm = x[j + 1];
            x[j] = x[i];
            x[j + 1] = x[i + 1];
            x[i] = fRe;
            x[i + 1] = fIm;
        }
        for (m = ND >> 1; m >= 2 && j >= m; m >>= 1) j -= m;
    }
}

void QVComplexFFT(float* x, int NC, bool forward)
{
    const int ND = NC << 1;
    QVBitReverse(x, ND);
    for (int mmax = 2; mmax < ND; mmax <<= 1)
        ButterflyPass(x, ND, mmax, RecurrenceTwiddle(forward ? kQVTwoPi / float(mmax) : -kQVTwoPi / float(mmax)));
    ScaleTransform(x, ND, forward);
}

// The real transform of 2NC samples runs as a complex transform of NC values (even
// samples as real parts, odd ones as imaginary parts) and a split step that separates
// the two interleaved spectra; the inverse splits first and transforms after.
void QVRealFFT(float* x, int NC, bool forward)
{
    const float fTheta = kQVPi / float(NC);
    if (forward) {
        QVComplexFFT(x, NC, forward);
        SplitStep(x, NC, true, RecurrenceTwiddle(fTheta));
    } else {
        SplitStep(x, NC, false, RecurrenceTwiddle(-fTheta));
        QVComplexFFT(x, NC, forward);
    }
}

// ---------------------------------------------------------------------------------------
// The plan: transforms from tables
//
// A plan transforms one length, so the factors the recurrences of QVComplexFFT and
// QVRealFFT produce are worked out once, by the same recurrences, and read from tables; so is
// the bit-reversal permutation, as the list of swaps QVBitReverse makes. The butterflies
// then run several at a time: within a pass no two touch the same value, and each one
// still computes exactly the operations QVComplexFFT writes out.

// Floats of the tables for a transform of lSize real samples: per direction the passes
// of the complex transform (the factor of each butterfly pair, real parts then imaginary
// parts, each twice, once per float of a complex value) and the split step's factors.
int32 CQVFFTPlan::TwiddleCount(int32 lSize)
{
    const int32 NC = lSize / 2;
    return 2 * (2 * (lSize - 2) + 2 * (NC / 2 + 1));
}

bool CQVFFTPlan::Init(int32 lSize)
{
    Free();
    if (lSize < 2 || lSize > (1 << 24) || (lSize & (lSize - 1)) != 0) return false;
    m_pfTwiddles = new (std::nothrow) float[TwiddleCount(lSize)];
    m_plSwaps = new (std::nothrow) int32[lSize];
    if (!m_pfTwiddles || !m_plSwaps) {
        Free();
        return false;
    }
    m_lSize = lSize;
    const int ND = lSize;
    const int NC = ND / 2;
    float* p = m_pfTwiddles;
    for (int forward = 1; forward >= 0; --forward) {
        for (int mmax = 2; mmax < ND; mmax <<= 1) {
            RecurrenceTwiddle w(forward ? kQVTwoPi / float(mmax) : -kQVTwoPi / float(mmax));
            for (int m = 0; m < mmax; m += 2, w.Next()) {
                p[m] = p[m + 1] = w.Re();
                p[mmax + m] = p[mmax + m + 1] = w.Im();
            }
            p += 2 * mmax;
        }
    }
    for (int forward = 1; forward >= 0; --forward) {
        const float fTheta = kQVPi / float(NC);
        RecurrenceTwiddle w(forward ? fTheta : -fTheta);
        for (int i = 0; i <= NC >> 1; ++i, w.Next()) {
            p[2 * i] = w.Re();
            p[2 * i + 1] = w.Im();
        }
        p += 2 * (NC / 2 + 1);
    }
    // The swaps of QVBitReverse, in its order.
    m_lSwapCount = 0;
    int m = 0;
    for (int i = 0, j = 0; i < ND; i += 2, j += m) {
        if (j > i) {
            m_plSwaps[m_lSwapCount++] = i;
            m_plSwaps[m_lSwapCount++] = j;
        }
        for (m = ND >> 1; m >= 2 && j >= m; m >>= 1) j -= m;
    }
    return true;
}

using qvvec::Load;
using qvvec::Store;
using qvvec::vf;

// The butterfly passes of QVComplexFFT on ND floats after the reordering, with the factors of
// pfTable. Passes of four or more butterflies per group run four complex values at once:
// t = w x[j] is wr x - wi y and wr y + wi x, the same products and sums per float.
QV_TARGET_CLONES
static void ButterflyPasses(float* x, int ND, const float* pfTable)
{
    for (int mmax = 2; mmax < ND; mmax <<= 1) {
        const int delta = mmax << 1;
        const float* const pfWr = pfTable;
        const float* const pfWi = pfTable + mmax;
        pfTable += 2 * mmax;
        if (mmax >= 8) {
            for (int g = 0; g < ND; g += delta)
                for (int m = 0; m < mmax; m += 8) {
                    float* const pi = x + g + m;
                    float* const pj = pi + mmax;
                    const vf xi = Load(pi);
                    const vf xj = Load(pj);
                    const vf a = Load(pfWr + m) * xj;
                    const vf b = Load(pfWi + m) * __builtin_shufflevector(xj, xj, 1, 0, 3, 2, 5, 4, 7, 6);
                    const vf t = __builtin_shufflevector(a - b, a + b, 0, 9, 2, 11, 4, 13, 6, 15);
                    Store(pj, xi - t);
                    Store(pi, xi + t);
                }
        } else {
            ButterflyPass(x, ND, mmax, TableTwiddle(pfWr, mmax, 2));
        }
    }
}

void CQVFFTPlan::Free()
{
    delete[] m_pfTwiddles;
    delete[] m_plSwaps;
    m_pfTwiddles = nullptr;
    m_plSwaps = nullptr;
    m_lSwapCount = 0;
    m_lSize = 0;
}

void CQVFFTPlan::Transform(float* x, bool bForward) const
{
    const int ND = m_lSize;
    const int NC = ND / 2;
    const float* const pfPasses = m_pfTwiddles + (bForward ? 0 : 2 * (ND - 2));
    const TableTwiddle split(m_pfTwiddles + 4 * (ND - 2) + (bForward ? 0 : 2 * (NC / 2 + 1)), 1, 2);
    if (!bForward) SplitStep(x, NC, false, split);
    for (int32 k = 0; k < m_lSwapCount; k += 2) {
        const int i = m_plSwaps[k];
        const int j = m_plSwaps[k + 1];
        std::swap(x[i], x[j]);
        std::swap(x[i + 1], x[j + 1]);
    }
    ButterflyPasses(x, ND, pfPasses);
    ScaleTransform(x, ND, bForward);
    if (bForward) SplitStep(x, NC, true, split);
}
