// Mono mixer: sums both channels and pans the sum back onto them with an equal-power law.
#pragma once

#include "filter.h"

class CMonoFilter : public CFilter {
public:
    enum { PAN, PARAM_COUNT };

    static const QVFilterDescriptor s_Descriptor;

    CMonoFilter();

    int32 ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd) override;
    void ActivatePreset() override;

protected:
    float m_fLeftGain;  // sqrt(1 - pan)
    float m_fRightGain; // sqrt(pan)
};
