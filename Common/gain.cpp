/*
 * Gain stage: one normalized parameter, shown as -20 to +20 dB, becomes a linear factor in
 * ActivatePreset, and ProcessBlock applies it under the same lock, so a new gain lands between
 * blocks.
 */
#include "gain.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "filtertools.h"

static const char kSource[] = "Common/gain";

namespace {

// The shown level matches the applied factor: p = 0.25 gives -10 dB, and ActivatePreset gives
// 10^((0.25 - 0.5) x 2) = 10^-0.5.
double GainNumber(float p, const QVDisplayContext&) { return double(p * 40.0f - 20.0f); }

const QVParamDescriptor kParams[CGain::PARAM_COUNT] = {
    {"Gain", "dB", 0.5f, QV_UNIT_DB, "%.2f", false, GainNumber, nullptr, nullptr, 0, 0, nullptr},
};

} // namespace

const QVFilterDescriptor CGain::s_Descriptor = {"Gain", QVFourCC('Q', 'V', 'g', 'n'), QVCreateFilter<CGain>,
                                                PARAM_COUNT, kParams, QV_OUTSIDE_LEAVE};

CGain::CGain() : m_fGain(1.0f)
{
    SetDescriptor(&s_Descriptor);
    // Derives m_fGain from the parameters so the first block already uses them.
    ActivatePreset();
}

// 0.1 at p = 0, 1 at 0.5, 10 at 1.
void CGain::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    m_fGain = float(std::pow(10.0, double((m_Params.GetParameter(0) - 0.5f) * 2.0f)));
}

int32 CGain::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    QVScaleBlock(ppIn, ppOut, dwFrames, bAdd, m_fGain);
    return 1;
}

int32 CGain::Reset() { return 1; }
