// Multi-mode filter: a biquad of selectable type whose frequency a low-frequency
// oscillator sweeps, with a wet/dry mix. Rather than recompute coefficients per sample it
// precomputes 16 coefficient sets, one per step of the oscillator's cycle, and
// interpolates between neighbours while it runs.
//
// CSweptBiQuad holds the oscillator, its table and the parameters 0..6 that the
// multi-mode and the steroid filter share; each of them adds its own filter chain.
#pragma once

#include "biquad.h"
#include "filter.h"
#include "filtertools.h"

// The type selector of the swept filters: the values of FilterType, 8 and above (and any
// other value) acting as the high shelf.
typedef int32 MFilterType;

class CSweptBiQuad : public CFilter {
public:
    enum { TABLE_SIZE = 16 };
    enum { SINE = 0, TRIANGLE = 1, SAW = 2, SQUARE = 3, RANDOM = 4 };

    enum { FILTER, FREQUENCY, Q, GAIN, LFO, RATE, MAGNITUDE, SHARED_PARAM_COUNT };

    // Names of the type and the oscillator shape the parameters select, "???" outside.
    void GetFilterChoice(char* pText);
    void GetLFOChoice(char* pText);

    // The displays of the shared parameters 0..6, which both filters' descriptors list
    // (QV_SWEPT_BIQUAD_PARAMS).
    static bool TypeText(float p, const QVDisplayContext& context, char* pText);
    static bool ShapeText(float p, const QVDisplayContext& context, char* pText);
    static double WordNumber(float p, const QVDisplayContext& context);
    static double FrequencyNumber(float p, const QVDisplayContext& context);
    static double QNumber(float p, const QVDisplayContext& context);
    static double GainNumber(float p, const QVDisplayContext& context);
    static double RateNumber(float p, const QVDisplayContext& context);
    static double MagnitudeNumber(float p, const QVDisplayContext& context);
    static const QVWord s_TypeWords[8];
    static const QVWord s_ShapeWords[5];

protected:
    CSweptBiQuad();

    // Oscillator rate and increment, then the table, from the shared parameters (the
    // caller holds the lock).
    void ActivateSweep();
    void CalcLFO();
    void CalcFilter();
    void CalcTaps(_FilterTaps* pTaps, MFilterType type, float fQ, float fGainDB);

    // One sample through one biquad; the input is not checked.
    static float Filter(_FilterTaps* pTaps, _FilterState* pState, float x)
    {
        return QVBiQuadStep(*pTaps, *pState, x);
    }

    // Runs a block: per sample the oscillator advances and each channel present gets its
    // coefficients in m_Current[c]; fnChain(c, x) filters the sample with them, and the
    // result is mixed with the dry input. A missing pointer ends the channel loop.
    template <class Chain>
    void SweepBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd, Chain fnChain)
    {
        int lChannels = 0;
        while (lChannels < 2 && ppIn[lChannels] && ppOut[lChannels]) ++lChannels;
        for (uint32 i = 0; i < dwFrames; ++i) {
            AdvanceOscillator(lChannels);
            for (int c = 0; c < lChannels; ++c) {
                SelectTaps(c);
                const float x = ppIn[c][i];
                QVStore(ppOut[c][i], fnChain(c, x) * m_fWet + x * m_fDry, bAdd);
            }
        }
    }

    // Per sample: advance the oscillator (drawing new random targets for the first
    // lChannels channels when due), then pick each channel's coefficients.
    void AdvanceOscillator(int lChannels);
    void SelectTaps(int c);

    // Oscillator part of Reset: position 0 and new random targets.
    void ResetOscillator();

    _FilterTaps m_Table[TABLE_SIZE]; // modulation value, frequency, coefficients per step
    _FilterTaps m_Current[2];        // coefficients in use per channel
    float m_fRate;                   // oscillator rate, Hz
    double m_dIncrement;             // table steps per sample, kept below one cycle
    double m_dPhase;                 // position in steps, kept within one cycle
    int32 m_lLastStep;
    int32 m_lPhaseOffset;            // steps channel 1 runs ahead of channel 0
    bool m_bRandom;
    int32 m_lRandomFrom[2];
    int32 m_lRandomTo[2];
    int32 m_lCountdown;
    double m_dChangePhase;
    float m_fWet;
    float m_fDry;
    CQVRandom m_Random;

    // Where each channel's coefficients come from at this sample: entries A and B and the
    // fraction of the way from A to B.
    int32 m_lEntryA[2];
    int32 m_lEntryB[2];
    double m_dFraction;
};

// The descriptor rows of the shared parameters 0..6, with their defaults.
#define QV_SWEPT_BIQUAD_PARAMS                                                                                     \
    {"Filter", "", 0.0f, QV_UNIT_NONE, nullptr, false, CSweptBiQuad::WordNumber, CSweptBiQuad::TypeText,            \
     CSweptBiQuad::s_TypeWords, 8, 0, nullptr},                                                                    \
        {"Frequency", "Hz", 0.6f, QV_UNIT_HZ, "%d", true, CSweptBiQuad::FrequencyNumber, nullptr, nullptr, 0, 0,   \
         nullptr},                                                                                                 \
        {"Q", "", 0.5f, QV_UNIT_NONE, "%.2f", true, CSweptBiQuad::QNumber, nullptr, nullptr, 0, 0, nullptr},        \
        {"Gain", "dB", 0.5f, QV_UNIT_DB, "%.2f", false, CSweptBiQuad::GainNumber, nullptr, nullptr, 0, 0, nullptr}, \
        {"LFO", "", 0.0f, QV_UNIT_NONE, nullptr, false, CSweptBiQuad::WordNumber, CSweptBiQuad::ShapeText,          \
         CSweptBiQuad::s_ShapeWords, 5, 0, nullptr},                                                               \
        {"Rate", "Hz", 0.5f, QV_UNIT_HZ, "%.2f", true, CSweptBiQuad::RateNumber, nullptr, nullptr, 0, 0, nullptr}, \
        {"Magnitude", "dB", 0.0f, QV_UNIT_NONE, "%.2f", false, CSweptBiQuad::MagnitudeNumber, nullptr, nullptr, 0,  \
         0, nullptr}

class CMultiFilter : public CSweptBiQuad {
public:
    enum { PHASE = SHARED_PARAM_COUNT, MIX, PARAM_COUNT };

    static const QVFilterDescriptor s_Descriptor;

    CMultiFilter();

    int32 ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd) override;
    int32 Reset() override;
    void ActivatePreset() override;

protected:
    _FilterState m_State[2];
};
