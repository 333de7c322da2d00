// Stereo cross-feed: each output channel mixes its dry input with the other channel's
// input delayed by up to 100 ms. The Stereoizer widens the image with two of them.
#pragma once

#include "delayunit.h"
#include "filter.h"

class CDelayFilter : public CFilter {
public:
    enum { DELAY_LEFT, DELAY_RIGHT, MIX, PARAM_COUNT };

    static const QVFilterDescriptor s_Descriptor;

    CDelayFilter();
    ~CDelayFilter() override;

    int32 ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd) override;
    int32 Reset() override;
    void StartProcess() override;
    void StopProcess() override;
    void ActivatePreset() override;

protected:
    // Line c delays the input of channel 1 - c for output channel c.
    CDelayUnit m_DelayUnit[2];
    float m_fMix;
    float m_fDry;
};
