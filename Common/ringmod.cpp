#include "ringmod.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "biquad.h"
#include "filtertools.h"

static const char kSource[] = "Common/ringmod";

static const double kTwoPi = 6.283185307179586;

// 10 x (fs / dTop)^p on the library's logarithmic frequency scale.
static float ModulatorFrequency(float p, float fs, double dTop)
{
    return QVBiQuadFrequency(p, std::log10(double(fs) / dTop));
}

namespace {

// The display scales by fs / 20, the oscillator by fs / 20.01.
double FrequencyNumber(float p, const QVDisplayContext& context)
{
    return double(ModulatorFrequency(p, context.fSampleRate, 20.0));
}

const QVParamDescriptor kParams[CRingMod::PARAM_COUNT] = {
    {"Frequency", "Hz", 0.2f, QV_UNIT_HZ, "%.2f", true, FrequencyNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Amount", "dB", 0.5f, QV_UNIT_DB, "%.2f", false, qvdisplay::LevelNumber, qvdisplay::LevelText, nullptr, 0, 0,
     nullptr},
};

} // namespace

const QVFilterDescriptor CRingMod::s_Descriptor = {"RingMod", QVFourCC('Q', 'V', 'r', 'm'), QVCreateFilter<CRingMod>,
                                                   PARAM_COUNT, kParams, QV_OUTSIDE_LEAVE};

CRingMod::CRingMod() : m_fDepth(0.0f), m_dPhase(0.0), m_dStep(0.0)
{
    SetDescriptor(&s_Descriptor);
    ActivatePreset();
}

// The step is brought into one period so that the wrap in ProcessBlock needs a single
// subtraction; a non-finite step (from a wild parameter or a zero rate) stops the oscillator.
void CRingMod::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    const float p1 = m_Params.GetParameter(1);
    m_fDepth = p1 * p1;
    const float f = ModulatorFrequency(m_Params.GetParameter(0), m_fSampleRate, 20.01);
    const double dStep = double(f) * kTwoPi / double(m_fSampleRate);
    m_dStep = std::isfinite(dStep) ? std::fmod(dStep, kTwoPi) : 0.0;
}

// The phase is wrapped in double before it is rounded to float for the sine: unwrapped,
// after some minutes its float rounding step would exceed a sample's advance.
int32 CRingMod::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    const double dDepth = m_fDepth;
    for (uint32 i = 0; i < dwFrames; ++i) {
        m_dPhase += m_dStep;
        if (m_dPhase >= kTwoPi) m_dPhase -= kTwoPi;
        const double dModulator = std::sin(double(float(m_dPhase))) * dDepth + 1.0;
        for (int c = 0; c < 2; ++c)
            if (ppIn[c] && ppOut[c]) QVStore(ppOut[c][i], float(dModulator * double(ppIn[c][i])), bAdd);
    }
    return 1;
}

int32 CRingMod::Reset()
{
    m_dPhase = 0.0;
    return 1;
}
