// Rectifier: full-wave rectifies the signal and removes its moving average over the last
// 200 samples, mixed with the dry input.
#pragma once

#include "filter.h"

class CRectify : public CFilter {
public:
    enum { RECTIFY, PARAM_COUNT };

    static const QVFilterDescriptor s_Descriptor;

    enum { HISTORY = 200 };

    CRectify();

    int32 ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd) override;
    int32 Reset() override;
    void ActivatePreset() override;

protected:
    float m_fWet;
    float m_fDry;
    float m_fHistory[2][HISTORY]; // rectified values per channel
    float m_fSum[2];              // running sum of each channel's history
    int32 m_lPosition;            // shared slot of the newest value
};
