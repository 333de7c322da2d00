/*
 * Implements the fader: SetDescriptor loads the control's default, ActivatePreset turns the
 * control into a gain under the object's lock, and ProcessBlock scales every block by that gain
 * under the same lock.
 */
#include "fade.h"

#include <cstring>

#include "filtertools.h"

static const char kSource[] = "Common/fade";

namespace {

// The text is the level of the control value itself, not of the applied gain (its square).
const QVParamDescriptor kParams[CFade::PARAM_COUNT] = {
    {"Fade", "dB", 1.0f, QV_UNIT_DB, "%.2f", false, qvdisplay::LevelNumber, qvdisplay::LevelText, nullptr, 0, 0,
     nullptr},
};

} // namespace

const QVFilterDescriptor CFade::s_Descriptor = {"Fade", QVFourCC('Q', 'V', 'f', 'd'), QVCreateFilter<CFade>,
                                                PARAM_COUNT, kParams, QV_OUTSIDE_LEAVE};

CFade::CFade() : m_fGain(1.0f)
{
    SetDescriptor(&s_Descriptor);
    ActivatePreset();
}

void CFade::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    const float p = m_Params.GetParameter(0);
    // Squared: a control of 0.5 gives a gain of 0.25.
    m_fGain = p * p;
}

int32 CFade::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    QVScaleBlock(ppIn, ppOut, dwFrames, bAdd, m_fGain);
    return 1;
}

int32 CFade::Reset() { return 1; }
