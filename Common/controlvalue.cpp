#include "controlvalue.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// The number a text shows: "4.70:1" and "1:2.00" give the ratio's n, "-150" and
// "-150.00" both -150; NaN for a word.
double ShownNumber(const char* pText)
{
    const char* pStart = pText;
    if (std::strncmp(pStart, "1:", 2) == 0) pStart += 2;
    char* pEnd = nullptr;
    const double d = std::strtod(pStart, &pEnd);
    return pEnd == pStart ? std::nan("") : d;
}

// A typed number written as the control writes its numbers: a whole number rounded to the
// nearest, others through the pattern, cut to the text's size.
void WriteTyped(const QVControlUnit& unit, double dNumber, char* pText)
{
    const size_t uSize = size_t(unit.lTextSize);
    if (std::strcmp(unit.pRender, "%d") == 0)
        std::snprintf(pText, uSize, "%.0f", dNumber);
    else
        std::snprintf(pText, uSize, unit.pRender, dNumber);
}

// The number a control shows at a value, turned so that it rises with the value: for an
// exact match the number as a float (what a port or a preset file holds), for a shown
// match the number its text shows.
struct Shown {
    const CFilterWrap& effect;
    int32 lControl;
    float fRate;
    bool bRising;
    QVNumberMatch match;
    double operator()(uint32_t v) const
    {
        double d;
        if (match == QV_MATCH_SHOWN) {
            char szText[QV_DISPLAY_SIZE + 8];
            effect.GetControlText(lControl, FromBits(v), fRate, szText);
            d = ShownNumber(szText);
        } else {
            d = double(float(effect.GetControlNumber(lControl, FromBits(v), fRate)));
        }
        return bRising ? d : -d;
    }
};

// The first v in [lo, hi] whose number is at least x (hi + 1 when none is).
uint32_t FirstAtLeast(const Shown& shown, uint32_t lo, uint32_t hi, double x)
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
// A number computed in single precision may step back by an ulp here and there, which
// splits a stretch: the decimals next to the pick are tried as well, each accepted when it
// shows the target.
uint32_t ShortestDecimal(const Shown& shown, uint32_t a, uint32_t b, uint32_t pick, double target)
{
    const double dA = FromBits(a);
    const double dPick = FromBits(pick);
    double dScale = 1.0;
    for (int digits = 0; digits <= 9; ++digits, dScale *= 10.0) {
        const float c = float(std::ceil(dA * dScale) / dScale);
        const uint32_t u = Bits(c);
        if (c >= 0.0f && u >= a && u <= b && shown(u) == target) return u;
        const float fNear = float(std::round(dPick * dScale) / dScale);
        const uint32_t uNear = Bits(fNear);
        if (fNear >= 0.0f && uNear <= kOneBits && shown(uNear) == target) return uNear;
    }
    return a;
}

} // namespace

QVControlValue QVFindControlValue(const CFilterWrap& effect, int32 lControl, double dNumber, float fRate,
                                  QVNumberMatch match)
{
    QVControlValue result;
    const double dAtZero = effect.GetControlNumber(lControl, 0.0f, fRate);
    const double dAtOne = effect.GetControlNumber(lControl, 1.0f, fRate);
    result.dLow = std::fmin(dAtZero, dAtOne);
    result.dHigh = std::fmax(dAtZero, dAtOne);

    // Only a number that moves steadily one way over the whole range can be searched.
    QVControlUnit unit;
    effect.GetControlUnit(lControl, fRate, &unit);
    if (!unit.bNumeric || !unit.bMonotonic) {
        result.dLow = result.dHigh = std::nan("");
        return result;
    }

    // What is searched for: the number as a float, or the number the typed number's text
    // shows.
    const Shown shown{effect, lControl, fRate, dAtOne >= dAtZero, match};
    double x = double(float(dNumber));
    if (match == QV_MATCH_SHOWN) {
        char szTyped[QV_DISPLAY_SIZE + 8];
        WriteTyped(unit, dNumber, szTyped);
        x = ShownNumber(szTyped);
    }
    if (!shown.bRising) x = -x;
    if (!(x >= shown(0) && x <= shown(kOneBits))) return result;
    result.bReachable = true;

    // The number nearest x that the control reaches, and the stretch of values showing it.
    const uint32_t first = FirstAtLeast(shown, 0, kOneBits, x);
    uint32_t pick = first > kOneBits ? kOneBits : first;
    if (pick > 0 && std::fabs(shown(pick - 1) - x) <= std::fabs(shown(pick) - x)) --pick;
    const double target = shown(pick);
    const uint32_t low = FirstAtLeast(shown, 0, pick, target);
    const uint32_t high = FirstAtLeast(shown, pick, kOneBits, std::nextafter(target, INFINITY)) - 1;
    result.fValue = FromBits(ShortestDecimal(shown, low, high, pick, target));
    return result;
}
