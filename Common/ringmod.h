// Ring modulator: multiplies the signal by 1 + depth x sin(phase) of a 10 Hz to about
// fs / 2 oscillator.
#pragma once

#include "filter.h"

class CRingMod : public CFilter {
public:
    enum { FREQUENCY, AMOUNT, PARAM_COUNT };

    static const QVFilterDescriptor s_Descriptor;

    CRingMod();

    int32 ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd) override;
    int32 Reset() override;
    void ActivatePreset() override;

protected:
    float m_fDepth;
    double m_dPhase; // radians, kept within one period
    double m_dStep;  // radians per sample, within one period
};
