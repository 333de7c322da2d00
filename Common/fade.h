// Fader: scales the signal by the square of its control, shown in dB.
#pragma once

#include "filter.h"

class CFade : public CFilter {
public:
    enum { FADE, PARAM_COUNT };

    static const QVFilterDescriptor s_Descriptor;

    CFade();

    int32 ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd) override;
    int32 Reset() override;
    void ActivatePreset() override;

protected:
    float m_fGain;
};
