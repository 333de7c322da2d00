#include "controlvalue.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Control values are searched over the non-negative floats of 0..1, whose bit patterns
// sort as the values do.
uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

float FromBits(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

const uint32_t kOneBits = 0x3f800000u; // 1.0f

// The number a control shows, as the float a port or a typed value compares with.
struct Shown {
    const CFilterWrap& effect;
    int32 lControl;
    float fRate;
    bool bRising;
    // The number at v, turned so that it rises with v.
    float operator()(uint32_t v) const
    {
        const float f = float(effect.GetControlNumber(lControl, FromBits(v), fRate));
        return bRising ? f : -f;
    }
};

// The first v in [lo, hi] whose number is at least x (hi + 1 when none is).
uint32_t FirstAtLeast(const Shown& shown, uint32_t lo, uint32_t hi, float x)
{
    uint32_t end = hi + 1;
    while (lo < end) {
        const uint32_t mid = lo + (end - lo) / 2;
        if (shown(mid) >= x)
            end = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The value in [a, b] with the fewest decimal digits (a itself when none is shorter).
uint32_t ShortestDecimal(const Shown& shown, uint32_t a, uint32_t b, float target)
{
    const double dA = FromBits(a);
    double dScale = 1.0;
    for (int digits = 0; digits <= 9; ++digits, dScale *= 10.0) {
        const float c = float(std::ceil(dA * dScale) / dScale);
        const uint32_t u = Bits(c);
        if (c >= 0.0f && u >= a && u <= b && shown(u) == target) return u;
    }
    return a;
}

} // namespace

// Interim: both kinds of match compare numbers.
QVControlValue QVFindControlValue(const CFilterWrap& effect, int32 lControl, double dNumber, float fRate,
                                  QVNumberMatch)
{
    QVControlValue result;
    const double dAtZero = effect.GetControlNumber(lControl, 0.0f, fRate);
    const double dAtOne = effect.GetControlNumber(lControl, 1.0f, fRate);
    result.dLow = std::fmin(dAtZero, dAtOne);
    result.dHigh = std::fmax(dAtZero, dAtOne);
    const Shown shown{effect, lControl, fRate, dAtOne >= dAtZero};

    // Only a number that moves steadily one way over the whole range can be searched.
    bool bSteady = std::isfinite(dAtZero) && std::isfinite(dAtOne) && dAtZero != dAtOne;
    const int kProbes = 64;
    float fLast = shown(0);
    for (int i = 1; i <= kProbes && bSteady; ++i) {
        const float f = shown(Bits(float(i) / float(kProbes)));
        bSteady = !(f < fLast); // also false for NaN
        fLast = f;
    }
    if (!bSteady) {
        result.dLow = result.dHigh = std::nan("");
        return result;
    }

    const float x = shown.bRising ? float(dNumber) : -float(dNumber);
    if (!(x >= shown(0) && x <= shown(kOneBits))) return result;
    result.bReachable = true;

    // The number nearest x that the control reaches, and the stretch of values showing it.
    const uint32_t first = FirstAtLeast(shown, 0, kOneBits, x);
    uint32_t pick = first > kOneBits ? kOneBits : first;
    if (pick > 0 && std::fabs(shown(pick - 1) - x) <= std::fabs(shown(pick) - x)) --pick;
    const float target = shown(pick);
    const uint32_t low = FirstAtLeast(shown, 0, pick, target);
    const uint32_t high = FirstAtLeast(shown, pick, kOneBits, std::nextafter(target, INFINITY)) - 1;
    result.fValue = FromBits(ShortestDecimal(shown, low, high, target));
    return result;
}
