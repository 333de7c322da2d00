#include "noisereduction.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <new>

#include "exactvector.h"
#include "fft.h"
#include "qvnumeric.h"

// The spectral step turns the normalized transform of a 512-sample frame back into the
// plain sum, so a bin's magnitude reads as the amplitude of the component in it.
static const float kMagnitudeScale = 512.0f;

namespace {

const QVParamDescriptor kParams[CNoiseReduction::PARAM_COUNT] = {
    {"Noise Reduction", "", 0.5f, QV_UNIT_NONE, "%.2f", false, qvdisplay::PlainNumber, nullptr, nullptr, 0, 0,
     nullptr},
};

} // namespace

const QVFilterDescriptor CNoiseReduction::s_Descriptor = {"NoiseReduction", QVFourCC('Q', 'V', 'n', 'r'),
                                                          QVCreateFilter<CNoiseReduction>, PARAM_COUNT, kParams,
                                                          QV_OUTSIDE_CLEAR};

CNoiseReduction::CNoiseReduction()
    : m_lFFTSize(0),
      m_lWindowSize(0),
      m_lInputHop(0),
      m_lOutputHop(0),
      m_lShiftSize(0),
      m_pfAnalysis(nullptr),
      m_pfSynthesis(nullptr),
      m_pfWork(nullptr),
      m_fStrength(0.0f),
      m_dwBlockCapacity(0)
{
    SetDescriptor(&s_Descriptor);
    ActivatePreset();
    Init(9, 2, 2, 2);
}

CNoiseReduction::~CNoiseReduction() { Finish(); }

void CNoiseReduction::Delete() { delete this; }

void CNoiseReduction::ActivatePreset() { m_fStrength.store(GetParameter(0), std::memory_order_relaxed); }

// Rebuilding the tables also clears the running state, so an unchanged size (a host
// announcing the same block again) leaves both alone.
int32 CNoiseReduction::SetBlockSize(uint32 dwSize)
{
    if (dwSize == m_dwBlockSize && m_dwBlockCapacity != 0) return 1;
    CFilter::SetBlockSize(dwSize);
    Init(9, 2, 2, 2);
    return 1;
}

void CNoiseReduction::Init(int32 lOrder, int32 lFactor, int32 lDivider, int32)
{
    CFilterLock lock(m_Lock);
    Finish();
    m_dwBlockCapacity = 0;
    // Only Init(9, 2, 2, 2) is ever used; other shapes must still give a transform of at
    // least 2 samples and hops of at least one sample, or processing could never advance.
    if (lOrder < 1 || lOrder > 16 || lFactor < 1 || lFactor > 16 || lDivider < 1 || lDivider > (1 << lOrder)) {
        m_lFFTSize = m_lWindowSize = m_lInputHop = m_lOutputHop = m_lShiftSize = 0;
        m_dwLatency = 0;
        return;
    }
    m_lFFTSize = 1 << lOrder;
    m_lWindowSize = lFactor * m_lFFTSize;
    // Output sample t is made from input sample t - N.
    m_dwLatency = uint32(m_lWindowSize);
    m_lInputHop = m_lOutputHop = m_lFFTSize / lDivider;

    m_pfAnalysis = new (std::nothrow) float[m_lWindowSize];
    m_pfSynthesis = new (std::nothrow) float[m_lWindowSize];
    m_pfWork = new (std::nothrow) float[m_lFFTSize];
    m_FFT.Init(m_lFFTSize);

    // A host may announce any block size; the stores are sized for at most
    // kMaxBlockSize and longer blocks are refused like any block over the block size.
    const uint32 dwBlock = m_dwBlockSize < kMaxBlockSize ? m_dwBlockSize : kMaxBlockSize;
    const int32 lBlock = int32(dwBlock);
    m_lShiftSize = (m_lInputHop < lBlock ? 2 * lBlock : 2 * m_lInputHop) + m_lWindowSize;
    // Both channel slots are always sized, whatever the channel count: a slot left at an
    // older, smaller size would overflow when a stereo block arrives later.
    bool bStores = true;
    for (int c = 0; c < 2; ++c) {
        m_InBuffer[c].SetBufferSize(m_lShiftSize);
        m_OutBuffer[c].SetBufferSize(m_lShiftSize);
        bStores = bStores && m_InBuffer[c].HasBuffer() && m_OutBuffer[c].HasBuffer();
    }
    if (!m_pfAnalysis || !m_pfSynthesis || !m_pfWork || !m_FFT.IsReady() || !bStores) {
        Finish();
        return;
    }
    m_dwBlockCapacity = dwBlock;

    std::memset(m_pfAnalysis, 0, sizeof(float) * size_t(m_lWindowSize));
    std::memset(m_pfSynthesis, 0, sizeof(float) * size_t(m_lWindowSize));
    CreateWindows();
    Reset();
}

void CNoiseReduction::Finish()
{
    delete[] m_pfAnalysis;
    delete[] m_pfSynthesis;
    delete[] m_pfWork;
    m_FFT.Free();
    m_pfAnalysis = nullptr;
    m_pfSynthesis = nullptr;
    m_pfWork = nullptr;
}

// Hamming windows; with windows longer than the transform, the analysis window is
// shaped by an interpolating (sin x / x) factor that vanishes at multiples of the
// transform length from the centre and the synthesis window by one that vanishes at
// multiples of the output hop, then both are normalized so that the analysis window
// sums to 2: a sinusoid of amplitude a then shows a bin magnitude of about a.
void CNoiseReduction::CreateWindows()
{
    const int32 N = m_lWindowSize;
    const int32 M = m_lFFTSize;
    const int32 I = m_lOutputHop;
    for (int32 i = 0; i < N; ++i) {
        const float fPhase = float(i) * kQVTwoPi / float(N - 1);
        const float w = 0.54f - 0.46f * float(std::cos(double(fPhase)));
        m_pfAnalysis[i] = w;
        m_pfSynthesis[i] = w;
    }
    if (N <= M) return;

    float x = -float(N - 1) / 2.0f;
    for (int32 i = 0; i < N; ++i, x += 1.0f) {
        if (x == 0.0f) continue;
        const float d = x * kQVPi;
        const double dD = double(d);
        m_pfAnalysis[i] = float(double(m_pfAnalysis[i]) * (double(M) * std::sin(dD / double(M)) / dD));
        if (I != 0) m_pfSynthesis[i] = float(double(m_pfSynthesis[i]) * (double(I) * std::sin(dD / double(I)) / dD));
    }

    float fSum = 0.0f;
    for (int32 i = 0; i < N; ++i) fSum += m_pfAnalysis[i];
    const float fAnalysisScale = 2.0f / fSum;
    const float fSynthesisScale = fSum / 2.0f;
    for (int32 i = 0; i < N; ++i) {
        m_pfAnalysis[i] *= fAnalysisScale;
        m_pfSynthesis[i] *= fSynthesisScale;
    }
}

// Both run one transform length at a time, so that each slot still sums its terms in
// increasing sample order while the loops vectorize across slots.
void CNoiseReduction::FoldInput(const float* pfIn)
{
    const int32 M = m_lFFTSize;
    float* const pfWork = m_pfWork;
    for (int32 t = 0; t < M; ++t) pfWork[t] = 0.0f;
    for (int32 j0 = 0; j0 < m_lWindowSize; j0 += M) {
        const float* const pfFrom = pfIn + j0;
        const float* const pfWindow = m_pfAnalysis + j0;
        for (int32 t = 0; t < M; ++t) pfWork[t] += pfFrom[t] * pfWindow[t];
    }
}

void CNoiseReduction::UnfoldOutput(float* pfOut)
{
    const int32 M = m_lFFTSize;
    const float* const pfWork = m_pfWork;
    for (int32 j0 = 0; j0 < m_lWindowSize; j0 += M) {
        float* const pfTo = pfOut + j0;
        const float* const pfWindow = m_pfSynthesis + j0;
        for (int32 t = 0; t < M; ++t) pfTo[t] += pfWork[t] * pfWindow[t];
    }
}

// ---------------------------------------------------------------------------------------
// Processing

using qvvec::Load;
using qvvec::Store;
using qvvec::vf;
using qvvec::vi;

// The gain of every bin, g = q m^q / m with m = hypot(re, im) x 512 (q m^q / m =
// q m^(q - 1), the slope of m -> m^q, exactly 1 for q = 1), as vector code over eight
// bins at a time: the magnitude as a double square root, the power as exp(q ln m). The
// magnitude and the gain are rounded to float as the library's hypot and pow would
// round them except in lanes RoundToFloat flags; those, and lanes whose power argument
// is large or not finite, keep their values and are marked in pFix for the scalar
// computation. Returns the number of bins done (a multiple of eight).
QV_TARGET_CLONES
static int32 BinGains(float* x, int32 lBins, float fExponent, int32* pFix)
{
    using namespace qvvec;
    const vd q = Splat(double(fExponent));
    int32 k = 0;
    for (; k + int32(kLanes) <= lBins; k += kLanes) {
        float* const p = x + 2 * k;
        const vf lo = Load(p);
        const vf hi = Load(p + kLanes);
        const vf re = __builtin_shufflevector(lo, hi, 0, 2, 4, 6, 8, 10, 12, 14);
        const vf im = __builtin_shufflevector(lo, hi, 1, 3, 5, 7, 9, 11, 13, 15);
        const vd dr = ToDouble(re);
        const vd di = ToDouble(im);
        const vd sq = dr * dr + di * di;
        vd s;
        for (unsigned l = 0; l < kLanes; ++l) s[l] = __builtin_sqrt(sq[l]);
        vi uncertainMagnitude, uncertainGain;
        const vf m = RoundToFloat(s, uncertainMagnitude) * 512.0f;
        const vd w = q * LogOfFloat(m, 1.0);
        const vf g = RoundToFloat(q * Exp(w) / ToDouble(m), uncertainGain);
        const vi zero = m == 0.0f;
        // The logarithm takes normal floats; beyond |w| = 64 the power's relative error
        // could leave the window.
        const vf wf = ToFloat(w);
        const vi tame = (wf < 64.0f) & (wf > -64.0f) & (m >= 1.17549435e-38f) & (m <= 3.4028235e38f);
        const vi fix = uncertainMagnitude | ((uncertainGain | ~tame) & ~zero);
        const vf outRe = fix ? re : (zero ? Splat(0.0f) : re * g);
        const vf outIm = fix ? im : (zero ? Splat(0.0f) : im * g);
        Store(p, __builtin_shufflevector(outRe, outIm, 0, 8, 1, 9, 2, 10, 3, 11));
        Store(p + kLanes, __builtin_shufflevector(outRe, outIm, 4, 12, 5, 13, 6, 14, 7, 15));
        __builtin_memcpy(pFix + k, &fix, sizeof fix);
    }
    return k;
}

void CNoiseReduction::ShapeSpectrum(float* pfBins, int32 lBins, float fExponent)
{
    int32 lFix[kMaxVectorBins];
    const int32 lVector = lBins <= kMaxVectorBins ? BinGains(pfBins, lBins, fExponent, lFix) : 0;
    const double dExponent = double(fExponent);
    for (int32 b = 0; b < lBins; ++b) {
        if (b < lVector && !lFix[b]) continue;
        float* const pBin = pfBins + 2 * b;
        const float m = float(std::hypot(double(pBin[0]), double(pBin[1]))) * kMagnitudeScale;
        if (m != 0.0f) {
            const float g = float(dExponent * std::pow(double(m), dExponent) / double(m));
            pBin[0] *= g;
            pBin[1] *= g;
        } else {
            pBin[0] = 0.0f;
            pBin[1] = 0.0f;
        }
    }
}

// One analysis-synthesis frame of one channel: fold, transform, power law on every
// bin's magnitude, inverse transform, overlap-add.
void CNoiseReduction::ProcessFrame(CShiftBuffer& in, CShiftBuffer& out)
{
    // A strength change takes effect at the next frame.
    const float fStrength = m_fStrength.load(std::memory_order_relaxed);
    const float fExponent = (fStrength + fStrength) * 0.4f + 1.0f;
    FoldInput(in.GetBuffer() + in.GetReadPos());
    in.IncrementRead(m_lInputHop);
    m_FFT.Transform(m_pfWork, true);
    // Slot pair 0 holds DC and Nyquist; they are shaped as one complex value.
    ShapeSpectrum(m_pfWork, m_lFFTSize / 2, fExponent);
    m_FFT.Transform(m_pfWork, false);
    UnfoldOutput(out.GetBuffer() + out.GetWritePos());
    out.SetWritePos(out.GetWritePos() + m_lOutputHop);
}

int32 CNoiseReduction::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    // Also refuses everything when Init could not build the filter bank.
    if (dwFrames > m_dwBlockSize || dwFrames > m_dwBlockCapacity || !ppIn || !ppOut) return 0;
    const int32 lFrames = int32(dwFrames);
    for (int c = 0; c < 2; ++c) {
        if (!ppIn[c] || !ppOut[c]) continue;
        CShiftBuffer& in = m_InBuffer[c];
        CShiftBuffer& out = m_OutBuffer[c];
        in.ShiftIn(ppIn[c], lFrames);
        for (;;) {
            if (out.GetHeld() >= lFrames) {
                out.ShiftOut(ppOut[c], lFrames, bAdd);
                break;
            }
            if (in.GetHeld() < m_lInputHop) break;
            ProcessFrame(in, out);
        }
    }
    return 1;
}

// Each input store starts with a window's worth of silence, so the first frame reads
// valid history; the output stores start empty.
int32 CNoiseReduction::Reset()
{
    CFilterLock lock(m_Lock);
    for (int c = 0; c < 2; ++c) {
        m_InBuffer[c].Clear();
        m_InBuffer[c].SetReadPos(0);
        m_InBuffer[c].SetWritePos(m_lWindowSize);
        m_OutBuffer[c].Clear();
        m_OutBuffer[c].SetWritePos(0);
    }
    return 1;
}
