// The compander's static curve on its own: the output amplitude a detected linear level
// maps to, given the curve's constants. The scalar form is the definition; the vector
// halves (the level's logarithm to the power's argument, then the power) and the block
// form give exactly its floats, marking the lanes they cannot vouch for, which the
// scalar form then computes.
#pragma once

#include <cstdint>

#include "exactvector.h"

// What the curve reads (dB, slopes and offsets as the compander derives them).
struct QVCurveConstants {
    float fPreGain;
    float fCompThreshold;
    float fCompSlope;
    float fCompOffset;
    float fExpThreshold;
    float fExpSlope;
    float fExpOffset;
    float fMakeUpGain;
    float fPostGain;
};

// The curve at level x.
float QVCurveScalar(const QVCurveConstants& k, float x);

// The curve at dwCount levels, as the vector code evaluates it, lanes it cannot vouch for
// by QVCurveScalar: exactly QVCurveScalar's floats.
void QVCurveBlock(const QVCurveConstants& k, const float* pLevel, float* pCurve, uint32_t dwCount);

// The two halves for one vector of qvvec::kLanes levels, for code that interleaves them
// with other work (the compander's detector); each returns the lanes to recompute.
// The curve's first half for one vector of levels: 20 log10 x rounded to float (-100
// at or below 0.00001), pre gain, thresholds, make-up and post gain, / 20. Lanes whose
// logarithm might round to another float than the scalar library's are marked.
QV_VECTOR_INLINE qvvec::vi QVCurveExponent(const QVCurveConstants& k, const float* pLevel, float* pExponent)
{
    using namespace qvvec;
    const vf x = Load(pLevel);
    const vi bits = BitCast<vi>(x);
    // Levels the logarithm below cannot take: zero, subnormal, negative, not finite.
    // Those at or below 0.00001 in magnitude (NaN included) take -100 dB anyway.
    const vi inRange = ((bits >> 23) > 0) & ((bits >> 23) < 0xff);
    const vi tiny = ~(BitCast<vf>(bits & 0x7fffffff) > 0.00001f);
    vi uncertain;
    const vf level = RoundToFloat(LogOfFloat(x, 8.6858896380650365530225783783321), uncertain); // 20 log10 x
    vf d = tiny ? Splat(-100.0f) : level;
    d = d + k.fPreGain;
    const vf compressed = d * k.fCompSlope + k.fCompOffset;
    const vf expanded = d * k.fExpSlope + k.fExpThreshold - k.fExpOffset;
    d = d > k.fCompThreshold ? compressed : (d < k.fExpThreshold ? expanded : d);
    Store(pExponent, (d + k.fMakeUpGain + k.fPostGain) / 20.0f);
    return (~inRange | uncertain) & ~tiny;
}

// The curve's second half for one vector: 10^z rounded to float. It is 0 below -46
// (10^-46 < 2^-150); lanes above 38.5 (overflow, and the power's range left), NaN and
// those whose power might round otherwise than the library's are marked.
QV_VECTOR_INLINE qvvec::vi QVCurvePower(const float* pExponent, float* pCurve)
{
    using namespace qvvec;
    const vf z = Load(pExponent);
    vi uncertain;
    const vf power = RoundToFloat(TenTo(ToDouble(z)), uncertain);
    const vi zero = z < -46.0f;
    Store(pCurve, zero ? Splat(0.0f) : power);
    return ~(z <= 38.5f) | (uncertain & ~zero);
}
