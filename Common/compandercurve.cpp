/*
 * Evaluates the compander's static curve, as a scalar definition and as a block form that must
 * give the same floats. QVCurveBlock copies levels into 256-sample chunks padded to whole vectors,
 * runs both vector halves over each chunk in CurvePasses, then recomputes with QVCurveScalar only
 * the lanes those halves marked.
 */
#include "compandercurve.h"

#include <cmath>

float QVCurveScalar(const QVCurveConstants& k, float x)
{
    // The logarithm runs in double and is rounded to float; this rounding is what the vector half
    // must reproduce.
    float d = std::fabs(x) > 0.00001f ? float(20.0 * std::log10(double(x))) : -100.0f;
    d = d + k.fPreGain;
    // Compression is tested first; between the thresholds d passes unchanged. Example: slope 0.5,
    // threshold -20, offset -10: d = -10 becomes -15.
    if (d > k.fCompThreshold)
        d = d * k.fCompSlope + k.fCompOffset;
    else if (d < k.fExpThreshold)
        d = d * k.fExpSlope + k.fExpThreshold - k.fExpOffset;
    return float(std::pow(10.0, double((d + k.fMakeUpGain + k.fPostGain) / 20.0f)));
}

namespace {

using qvvec::kLanes;
using qvvec::vi;

const unsigned kChunk = 256;

struct CurveChunk {
    alignas(32) float fLevel[kChunk];
    alignas(32) float fExponent[kChunk];
    alignas(32) float fCurve[kChunk];
    alignas(32) int32_t lFix[kChunk]; // non-zero: QVCurveScalar recomputes this lane
};

} // namespace

// Both halves over nVector levels (whole vectors, at most kChunk); returns whether any
// lane needs the scalar curve.
QV_TARGET_CLONES
static bool CurvePasses(const QVCurveConstants& k, CurveChunk& v, unsigned nVector)
{
    vi any = {};
    for (unsigned j = 0; j < nVector; j += kLanes) {
        const vi f = QVCurveExponent(k, v.fLevel + j, v.fExponent + j);
        __builtin_memcpy(v.lFix + j, &f, sizeof f);
        any |= f;
    }
    for (unsigned j = 0; j < nVector; j += kLanes) {
        vi fix;
        __builtin_memcpy(&fix, v.lFix + j, sizeof fix);
        fix |= QVCurvePower(v.fExponent + j, v.fCurve + j);
        __builtin_memcpy(v.lFix + j, &fix, sizeof fix);
        any |= fix;
    }
    return qvvec::Any(any);
}

void QVCurveBlock(const QVCurveConstants& k, const float* pLevel, float* pCurve, uint32_t dwCount)
{
    CurveChunk v;
    for (uint32_t dwDone = 0; dwDone < dwCount; dwDone += kChunk) {
        const unsigned n = dwCount - dwDone < kChunk ? unsigned(dwCount - dwDone) : kChunk;
        const unsigned nVector = (n + kLanes - 1) & ~(kLanes - 1);
        // Padding with 1.0 keeps every lane in range; padded results are never copied out, since
        // the loop below stops at n.
        for (unsigned i = 0; i < nVector; ++i) v.fLevel[i] = i < n ? pLevel[dwDone + i] : 1.0f;
        const bool bFix = CurvePasses(k, v, nVector);
        for (unsigned i = 0; i < n; ++i)
            pCurve[dwDone + i] = bFix && v.lFix[i] ? QVCurveScalar(k, v.fLevel[i]) : v.fCurve[i];
    }
}
