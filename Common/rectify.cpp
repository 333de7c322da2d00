/*
 * Mixes a full-wave rectified signal with the dry input: each sample's doubled magnitude, less a
 * running sum of the last HISTORY such values divided by 200, is weighted by the parameter and
 * added to the input weighted by one minus it. Each channel has its own history ring and sum, and
 * both share one position.
 */
#include "rectify.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "filtertools.h"

static const char kSource[] = "Common/rectify";

namespace {

double RectifyNumber(float p, const QVDisplayContext&) { return double(p * 100.0f); }

const QVParamDescriptor kParams[CRectify::PARAM_COUNT] = {
    {"Rectify", "%", 0.9f, QV_UNIT_PERCENT, "%.1f", false, RectifyNumber, nullptr, nullptr, 0, 0, nullptr},
};

} // namespace

const QVFilterDescriptor CRectify::s_Descriptor = {"Rectifier", QVFourCC('Q', 'V', 'r', 'c'),
                                                   QVCreateFilter<CRectify>, PARAM_COUNT, kParams, QV_OUTSIDE_LEAVE};

CRectify::CRectify() : m_fWet(0.0f), m_fDry(1.0f)
{
    // Zeroes the rings, sums and position, which the initializer list leaves unset, so the sum
    // matches the ring before the first block.
    Reset();
    SetDescriptor(&s_Descriptor);
    ActivatePreset();
}

void CRectify::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    // For example, the default 0.9 gives 90% rectified and 10% dry.
    m_fWet = m_Params.GetParameter(0);
    m_fDry = 1.0f - m_fWet;
}

// The sum is kept by adding the newest value and subtracting the one it replaces. A
// non-finite input enters the history as 0: it would otherwise stay in the sum for good.
int32 CRectify::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    for (uint32 i = 0; i < dwFrames; ++i) {
        // The position advances once per frame, before either channel, so both channels use the
        // same slot; it wraps from HISTORY - 1 to 0.
        if (++m_lPosition >= HISTORY) m_lPosition = 0;
        for (int c = 0; c < 2; ++c) {
            if (!ppIn[c] || !ppOut[c]) continue;
            const float x = ppIn[c][i];
            float r = 2.0f * std::fabs(x);
            if (!std::isfinite(r)) r = 0.0f;
            float& fOldest = m_fHistory[c][m_lPosition];
            m_fSum[c] = m_fSum[c] + r - fOldest;
            fOldest = r;
            QVStore(ppOut[c][i], (r + m_fSum[c] / -200.0f) * m_fWet + x * m_fDry, bAdd);
        }
    }
    return 1;
}

int32 CRectify::Reset()
{
    std::memset(m_fHistory, 0, sizeof m_fHistory);
    m_fSum[0] = m_fSum[1] = 0.0f;
    m_lPosition = 0;
    return 1;
}
