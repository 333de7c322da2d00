#include "noise.h"

#include <cstdio>
#include <cstring>

static const char kSource[] = "Common/noise";

namespace {

double FilterNumber(float p, const QVDisplayContext&) { return double(p * 100.0f); }

// "Filter" has no label: the caller's buffer is left as it was.
const QVParamDescriptor kParams[CNoise::PARAM_COUNT] = {
    {"Signal", "dB", 0.5f, QV_UNIT_DB, "%.2f", false, qvdisplay::LevelNumber, qvdisplay::LevelText, nullptr, 0, 0,
     nullptr},
    {"Filter", nullptr, 0.1f, QV_UNIT_PERCENT, "%.1f", false, FilterNumber, nullptr, nullptr, 0, 0, nullptr},
};

} // namespace

const QVFilterDescriptor CNoise::s_Descriptor = {"Noise", QVFourCC('Q', 'V', 'n', 'z'), QVCreateFilter<CNoise>,
                                                 PARAM_COUNT, kParams, QV_OUTSIDE_LEAVE};

CNoise::CNoise() : m_fGain(0.0f), m_fNew(1.0f), m_fOld(0.0f), m_fState{0.0f, 0.0f}
{
    SetDescriptor(&s_Descriptor);
    ActivatePreset();
}

// c runs from 1 (no filtering) down to 0.01; dividing the level by c keeps the filtered
// noise roughly as loud as the white noise. A "Filter" value outside 0..1 would make the
// recursion unstable (or NaN) and poison the state for good, so it is held in range.
void CNoise::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    const float p0 = m_Params.GetParameter(0);
    const float c = 1.0f - 0.99f * QVClampUnit(m_Params.GetParameter(1));
    m_fGain = p0 * p0 / c;
    m_fNew = c * c;
    m_fOld = 1.0f - c * c;
}

// Both channels draw from the one sequence, channel 0's whole block first.
int32 CNoise::ProcessBlock(float**, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    for (int c = 0; c < 2; ++c) {
        float* pOut = ppOut[c];
        if (!pOut) continue;
        float s = m_fState[c];
        for (uint32 i = 0; i < dwFrames; ++i) {
            const float w = float(m_Random.Next() & 0xfff) * 0.0004884005f - 1.0f;
            s = w * m_fNew + m_fOld * s;
            QVStore(pOut[i], s * m_fGain, bAdd);
        }
        m_fState[c] = s;
    }
    return 1;
}

int32 CNoise::Reset()
{
    m_fState[0] = m_fState[1] = 0.0f;
    return 1;
}
