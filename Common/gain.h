// Gain stage: a fixed gain of -20 to +20 dB.
#pragma once

#include "filter.h"

class CGain : public CFilter {
public:
    enum { GAIN, PARAM_COUNT };

    static const QVFilterDescriptor s_Descriptor;

    CGain();

    int32 ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd) override;
    int32 Reset() override;
    void ActivatePreset() override;

protected:
    float m_fGain;
};
