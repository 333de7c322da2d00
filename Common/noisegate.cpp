#include "noisegate.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "filtertools.h"

static const char kSource[] = "Common/noisegate";

namespace {

// "Attack" and "Release" show p x 100 and p x 1000 while the ramps last (p + 0.001) s and
// 10 x (p + 0.001) s.
double ThresholdNumber(float p, const QVDisplayContext&) { return double(p * 100.0f - 100.0f); }
double AttackNumber(float p, const QVDisplayContext&) { return double(p * 100.0f); }
double ReleaseNumber(float p, const QVDisplayContext&) { return double(p * 1000.0f); }

const QVParamDescriptor kParams[CNoiseGate::PARAM_COUNT] = {
    {"Threshold", "dB", 0.8f, QV_UNIT_DB, "%d", false, ThresholdNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Attack", "ms", 0.02f, QV_UNIT_MS, "%.2f", false, AttackNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Release", "ms", 0.04f, QV_UNIT_MS, "%d", false, ReleaseNumber, nullptr, nullptr, 0, 0, nullptr},
};

} // namespace

const QVFilterDescriptor CNoiseGate::s_Descriptor = {"Noise Gate", QVFourCC('Q', 'V', 'n', 'g'),
                                                     QVCreateFilter<CNoiseGate>, PARAM_COUNT, kParams,
                                                     QV_OUTSIDE_LEAVE};

CNoiseGate::CNoiseGate()
    : m_fAttackStep(0.0f), m_fReleaseStep(0.0f), m_fThreshold(0.0f), m_fNegThreshold(0.0f), m_lGateState(CLOSED),
      m_fGateGain(0.0f)
{
    SetDescriptor(&s_Descriptor);
    ActivatePreset();
}

// The state and the gain are left as they are: a change lands on the running ramp. The
// ramp times are held to what 0..1 gives: a negative or NaN step would drive the gain out
// of 0..1 and keep it there after the parameter is set right again.
void CNoiseGate::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    const float fs = m_fSampleRate;
    m_fThreshold = float(std::pow(10.0, double((m_Params.GetParameter(0) * 100.0f - 100.0f) / 20.0f)));
    m_fNegThreshold = -m_fThreshold;
    m_fAttackStep = 1.0f / ((QVClampUnit(m_Params.GetParameter(1)) + 0.001f) * fs);
    m_fReleaseStep = 1.0f / (10.0f * fs * (QVClampUnit(m_Params.GetParameter(2)) + 0.001f));
}

void CNoiseGate::Init(uint32 dwSampleRate, float fAttack, float fRelease, float fThreshold)
{
    SetSampleRate(dwSampleRate);
    m_Params.SetParameter(1, fAttack);
    m_Params.SetParameter(2, fRelease);
    m_Params.SetParameter(0, fThreshold);
    ActivatePreset();
}

// Every present channel is scaled by the gain from before this frame's update; a loud
// sample on either channel (re-)opens the gate from whatever gain it has.
int32 CNoiseGate::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    // Settings, state and channel pointers live in locals for the block: the compiler
    // cannot tell that the output does not overlap them, so it would reload them from
    // memory after every sample written, and how fast that runs would then depend on where
    // the object and the buffers happen to lie (loads that seem to alias earlier stores).
    const float* pIn[2] = {ppIn[0], ppIn[1]};
    float* pOut[2] = {ppOut[0], ppOut[1]};
    const bool bChannel[2] = {pIn[0] && pOut[0], pIn[1] && pOut[1]};
    const float fThreshold = m_fThreshold;
    const float fNegThreshold = m_fNegThreshold;
    const float fAttackStep = m_fAttackStep;
    const float fReleaseStep = m_fReleaseStep;
    int32 lGateState = m_lGateState;
    float fGateGain = m_fGateGain;
    for (uint32 i = 0; i < dwFrames; ++i) {
        for (int c = 0; c < 2; ++c) {
            if (!bChannel[c]) continue;
            const float x = pIn[c][i];
            if (x >= fThreshold || x <= fNegThreshold) lGateState = OPENING;
            QVStore(pOut[c][i], x * fGateGain, bAdd);
        }
        if (lGateState == OPENING) {
            fGateGain += fAttackStep;
            if (fGateGain >= 1.0f) {
                fGateGain = 1.0f;
                lGateState = RELEASING;
            }
        } else if (lGateState == RELEASING) {
            fGateGain -= fReleaseStep;
            if (!(fGateGain > 0.0f)) {
                fGateGain = 0.0f;
                lGateState = CLOSED;
            }
        }
    }
    m_lGateState = lGateState;
    m_fGateGain = fGateGain;
    return 1;
}

int32 CNoiseGate::Reset()
{
    m_lGateState = CLOSED;
    m_fGateGain = 0.0f;
    return 1;
}
