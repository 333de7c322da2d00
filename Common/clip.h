// Hard clipper: drives the signal into +-1 and scales the clipped result.
#pragma once

#include "filter.h"

class CClip : public CFilter {
public:
    enum { CLIP, LEVEL, PARAM_COUNT };

    static const QVFilterDescriptor s_Descriptor;

    CClip();

    int32 ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd) override;
    int32 Reset() override;
    void ActivatePreset() override;

protected:
    float m_fDrive;   // linear input gain, 0 to +60 dB
    float m_fOutGain; // linear output gain
};
