#include "clip.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "qvnumeric.h"

namespace {

double ClipNumber(float p, const QVDisplayContext&) { return double(p * 60.0f); }

// "Level" starts at 0: silent until it is set.
const QVParamDescriptor kParams[CClip::PARAM_COUNT] = {
    {"Clip", "dB", 0.0f, QV_UNIT_DB, "%.2f", false, ClipNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Level", "dB", 0.0f, QV_UNIT_DB, "%.2f", false, qvdisplay::LevelNumber, qvdisplay::LevelText, nullptr, 0, 0,
     nullptr},
};

} // namespace

const QVFilterDescriptor CClip::s_Descriptor = {"Clip", QVFourCC('Q', 'V', 'c', 'l'), QVCreateFilter<CClip>,
                                                PARAM_COUNT, kParams, QV_OUTSIDE_LEAVE};

CClip::CClip() : m_fDrive(1.0f), m_fOutGain(0.0f)
{
    SetDescriptor(&s_Descriptor);
    ActivatePreset(); // 0 dB drive, level 0: silent until the level is set
}

// The gains are read by every sample of a running block, so they change under the lock:
// a new setting lands between two blocks, never inside one.
void CClip::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    const float fLevel = m_Params.GetParameter(1);
    const float fDriveDB = m_Params.GetParameter(0) * 60.0f / 20.0f;
    m_fDrive = float(std::pow(10.0, double(fDriveDB)));
    m_fOutGain = fLevel * fLevel;
}

int32 CClip::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    if (!ppIn || !ppOut) return 1;
    const float fDrive = m_fDrive;
    const float fOutGain = m_fOutGain;
    for (int c = 0; c < 2; ++c) {
        const float* pIn = ppIn[c];
        float* pOut = ppOut[c];
        if (!pIn || !pOut) continue;
        // One loop per output mode; the clamp as comparisons and selections (a NaN
        // stays NaN), so that the loops vectorize.
        if (bAdd) {
            for (uint32 i = 0; i < dwFrames; ++i) {
                const float x = pIn[i] * fDrive;
                pOut[i] += (x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x)) * fOutGain;
            }
        } else {
            for (uint32 i = 0; i < dwFrames; ++i) {
                const float x = pIn[i] * fDrive;
                pOut[i] = (x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x)) * fOutGain;
            }
        }
    }
    return 1;
}

int32 CClip::Reset() { return 1; }
