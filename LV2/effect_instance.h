// The one place where the LV2 adapter meets an effect of the suite: creation, the format
// it runs in, its controls and presets, its blocks and its latency. Everything else in the
// adapter only translates between LV2 and these calls. Today it drives the catalogue's
// CFilterWrap itself; the shared host layer under every format takes its place without
// the rest of the adapter changing.
#pragma once

#include <cstdint>

class CFilterWrap;

class CQVEffectInstance {
public:
    // Effect lEffect of the catalogue, or null when there is no such effect or memory is
    // short.
    static CQVEffectInstance* Create(int lEffect);
    ~CQVEffectInstance();
    CQVEffectInstance(const CQVEffectInstance&) = delete;
    CQVEffectInstance& operator=(const CQVEffectInstance&) = delete;

    // Sets the effect up for dwChannels (1 or 2) at dwRate, for blocks of up to dwMaxBlock
    // frames, at its first preset. Allocates; false when memory is short.
    bool Prepare(uint32_t dwRate, uint32_t dwChannels, uint32_t dwMaxBlock);

    int32_t GetControlCount() const;
    // The control value whose number in the control's units (hertz, decibels, the n of a
    // ratio, percent) is dNumber at the prepared rate; the nearer end of the control
    // where no value shows it. Allocates nothing, so it may run on the audio thread.
    float ControlValueForNumber(int32_t lControl, double dNumber) const;
    void SetControl(int32_t lControl, float fValue);
    void SetPreset(int32_t lPreset);

    // Clears the effect's memory of past input.
    void Reset();
    // One block of at most the prepared size: two channels, or one (the second pointers
    // are not read). An output may be an input. An effect that only works on two channels gets a mono input on both and
    // gives its first output.
    void Process(float* const* ppIn, float* const* ppOut, uint32_t dwFrames);
    // Frames by which the output lags the input.
    uint32_t GetLatency() const;

private:
    explicit CQVEffectInstance(CFilterWrap* pEffect) : m_pEffect(pEffect) {}

    CFilterWrap* m_pEffect;
    float m_fRate = 0.0f;
    uint32_t m_dwChannels = 2;
    bool m_bPair = false;  // mono signal through an effect that needs two channels
    float* m_pSpare = nullptr; // the dropped second output when paired
};
