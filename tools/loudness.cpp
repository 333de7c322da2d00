/*
 * Combines a libebur128 state with a CQVLevelMeter in one meter. Add feeds each block to the level
 * meter and, when loudness is measured, to libebur128 as well. Levels reads both back and leaves
 * NaN for anything not measured or not readable. If libebur128 fails while adding, its state is
 * dropped, so the levels that follow carry only peak and RMS. QVDecibels and QVDecibelText turn a
 * level into dB and then into text for messages.
 */
#include "loudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <ebur128.h>

#include "renderer.h"

struct CQVLoudnessMeter::State {
    ebur128_state* pEbu = nullptr;
    uint32_t dwChannels = 1;
    CQVLevelMeter level; // peak and RMS
    explicit State(bool bRms) : level(bRms) {}
};

// The level meter is told to measure RMS for kAll and kPeakRms and not for kPeak; only kAll
// creates a libebur128 state.
CQVLoudnessMeter::CQVLoudnessMeter(uint32_t dwRate, uint32_t dwChannels, QVMeasure what)
    : m_pState(new State(what != QVMeasure::kPeak))
{
    // A channel count of 0 counts as 1 here, both for the sample count in Add and for the
    // true-peak loop in Levels.
    m_pState->dwChannels = dwChannels ? dwChannels : 1;
    // A rate or channel count libebur128 does not take leaves loudness unmeasured.
    if (what == QVMeasure::kAll)
        m_pState->pEbu = ebur128_init(dwChannels, dwRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
}

CQVLoudnessMeter::~CQVLoudnessMeter()
{
    if (m_pState->pEbu) ebur128_destroy(&m_pState->pEbu);
}

void CQVLoudnessMeter::Add(const float* pfFrames, uint32_t dwFrames)
{
    State& s = *m_pState;
    s.level.Add(pfFrames, dwFrames * s.dwChannels);
    // A failed add stops loudness measurement for the rest of the stream; Levels then reports true
    // peak and LUFS as NaN.
    if (s.pEbu && ebur128_add_frames_float(s.pEbu, pfFrames, dwFrames) != EBUR128_SUCCESS) {
        ebur128_destroy(&s.pEbu);
        s.pEbu = nullptr;
    }
}

QVLevels CQVLoudnessMeter::Levels() const
{
    const State& s = *m_pState;
    QVLevels levels;
    levels.dPeak = s.level.Peak();
    const double dNan = std::numeric_limits<double>::quiet_NaN();
    levels.dRms = s.level.MeasuresRms() ? s.level.Rms() : dNan;
    levels.dTruePeak = levels.dLufs = dNan;
    if (!s.pEbu) return levels;
    double dLufs = 0.0;
    if (ebur128_loudness_global(s.pEbu, &dLufs) == EBUR128_SUCCESS) levels.dLufs = dLufs;
    // True peak is the largest value over all channels; if any channel cannot be read, the whole
    // value becomes NaN.
    levels.dTruePeak = 0.0;
    for (uint32_t c = 0; c < s.dwChannels; ++c) {
        double dPeak = 0.0;
        if (ebur128_true_peak(s.pEbu, c, &dPeak) != EBUR128_SUCCESS) {
            levels.dTruePeak = dNan;
            break;
        }
        levels.dTruePeak = std::max(levels.dTruePeak, dPeak);
    }
    return levels;
}

// 20 log10 of 3.16e-8 is about -150.006, so every level at or below it maps to exactly -150, which
// QVDecibelText prints as "-inf".
double QVDecibels(double dLevel) { return dLevel > 3.16e-8 ? 20.0 * std::log10(dLevel) : -150.0; }

std::string QVDecibelText(double dDecibels, bool bSign)
{
    if (std::isnan(dDecibels)) return "n/a";
    if (std::isinf(dDecibels) || dDecibels <= -150.0) return "-inf";
    char sz[32];
    std::snprintf(sz, sizeof sz, bSign ? "%+.1f" : "%.1f", dDecibels);
    // No "-0.0": a level just below 0 dB shows as 0.0 (or +0.0 with a sign).
    std::string text = sz;
    if (text == "-0.0") text = bSign ? "+0.0" : "0.0";
    return text;
}
