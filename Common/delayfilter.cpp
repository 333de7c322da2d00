/*
 * Stereo cross-feed filter: each output channel mixes its own input (dry) with the partner
 * channel's input sent through a delay line. ActivatePreset turns the parameters into the dry and
 * wet levels and the line lengths. ProcessBlock, Reset, StartProcess and StopProcess take the same
 * lock, so a preset change lands between blocks. Until StartProcess gives the lines buffers, the
 * delayed signal is silence.
 */
#include "delayfilter.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "qvnumeric.h"

namespace {

// A parameter of 0 has no number (NaN). Otherwise p * 100 ms: 0.1 shows 10, and 1 shows 100, the
// longest delay ActivatePreset allows.
double DelayNumber(float p, const QVDisplayContext&) { return p == 0.0f ? std::nan("") : double(p * 100.0f); }

const QVParamDescriptor kParams[CDelayFilter::PARAM_COUNT] = {
    {"Delay Left", "ms", 0.1f, QV_UNIT_MS, "%d", false, DelayNumber, qvdisplay::OffText, qvdisplay::kOff, 1, 0,
     nullptr},
    {"Delay Right", "ms", 0.2f, QV_UNIT_MS, "%d", false, DelayNumber, qvdisplay::OffText, qvdisplay::kOff, 1, 0,
     nullptr},
    {"Mix", "", 0.5f, QV_UNIT_NONE, "%d", false, qvdisplay::MixNumber, nullptr, nullptr, 0, 0, nullptr},
};

} // namespace

const QVFilterDescriptor CDelayFilter::s_Descriptor = {"Delay", QVFourCC('Q', 'V', 'd', 'l'),
                                                       QVCreateFilter<CDelayFilter>, PARAM_COUNT, kParams,
                                                       QV_OUTSIDE_CLEAR_ABOVE};

CDelayFilter::CDelayFilter() : m_fMix(0.0f), m_fDry(1.0f)
{
    SetDescriptor(&s_Descriptor);
    ActivatePreset();
}

CDelayFilter::~CDelayFilter() {}

void CDelayFilter::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    const float fMix = GetParameter(MIX);
    m_fMix = fMix;
    m_fDry = 1.0f - fMix;
    // Up to 100 ms; the line of length L delays by max(L - 1, 1) samples.
    const float fLongest = m_fSampleRate / 10.0f;
    for (int c = 0; c < 2; ++c) {
        // The controls move the delays block by block: room for the longest, once per rate.
        m_DelayUnit[c].Reserve(QVDelayLength(fLongest, fLongest));
        m_DelayUnit[c].SetDelayLength(QVDelayLength(fLongest * GetParameter(DELAY_LEFT + c), fLongest));
    }
}

int32 CDelayFilter::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    // Each output needs both inputs: its own dry and its partner's delayed.
    const float* const pIn[2] = {ppIn[0], ppIn[1]};
    // Without both inputs nothing is written, even to the outputs that exist.
    if (!pIn[0] || !pIn[1]) return 1;
    float* const pOut[2] = {ppOut[0], ppOut[1]};
    const float fDry = m_fDry;
    const float fMix = m_fMix;
    // In chunks: both delayed partners first, so that in-place buffers feed each line
    // the unprocessed partner samples, then the mixes.
    const uint32 kChunk = 256;
    // The chunk size bounds this stack scratch to 2 x 256 floats however long the block is.
    float fDelayed[2][kChunk];
    for (uint32 dwDone = 0; dwDone < dwFrames; dwDone += kChunk) {
        const uint32 n = dwFrames - dwDone < kChunk ? dwFrames - dwDone : kChunk;
        // A line whose output is null is neither read nor written, so its history stops advancing.
        for (int c = 0; c < 2; ++c)
            if (pOut[c]) m_DelayUnit[c].GetAndPutSamples(pIn[1 - c] + dwDone, fDelayed[c], n);
        for (int c = 0; c < 2; ++c) {
            if (!pOut[c]) continue;
            const float* const x = pIn[c] + dwDone;
            const float* const d = fDelayed[c];
            float* const y = pOut[c] + dwDone;
            // With bAdd the mix is summed into what the output already holds.
            if (bAdd)
                for (uint32 i = 0; i < n; ++i) y[i] += x[i] * fDry + d[i] * fMix;
            else
                for (uint32 i = 0; i < n; ++i) y[i] = x[i] * fDry + d[i] * fMix;
        }
    }
    return 1;
}

int32 CDelayFilter::Reset()
{
    CFilterLock lock(m_Lock);
    m_DelayUnit[0].Clear();
    m_DelayUnit[1].Clear();
    return 1;
}

void CDelayFilter::StartProcess()
{
    CFilterLock lock(m_Lock);
    m_DelayUnit[0].StartProcess();
    m_DelayUnit[1].StartProcess();
}

void CDelayFilter::StopProcess()
{
    CFilterLock lock(m_Lock);
    m_DelayUnit[0].StopProcess();
    m_DelayUnit[1].StopProcess();
}
