#include "chorus.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "qvassert.h"
#include "qvnumeric.h"

static const char kSource[] = "Common/chorus";

// Slots of a voice's one-second line: the sample rate truncated, at least 1 (a rate
// below 1 Hz would ask for an empty line) and at most 2^20, which bounds the eight
// buffers the voices allocate whatever rate a host announces.
static unsigned int OneSecond(float fSampleRate)
{
    const float kLongest = 1048576.0f;
    if (!(fSampleRate >= 1.0f)) return 1;
    if (fSampleRate > kLongest) fSampleRate = kLongest;
    return static_cast<unsigned int>(fSampleRate);
}

CChorusUnit::CChorusUnit() : m_lChannels(0), m_dDelay(0.0), m_fMix(0.0f), m_fFeedback(0.0f) {}

// The oscillator keeps running through Init (its phases survive unless bReset asks for
// a restart on a new channel count), so that a parameter change does not jump the sweep.
// A line already running is resized with its history blended in.
//
// Every setting arrives converted by the owning filter: fDelay and fDepth in samples,
// fRateHz in Hz, fPhaseDelay in cycles, fMix the voice's output level. Depth and rate
// are nominal; the oscillator draws the values it uses from them with the two
// variations. One second of line holds any base delay plus swing the parameters give
// (at most 110 ms).
//
// More than MAX_CHANNELS is a programming error of the owning filter: it stops the
// program with this line in the failure text; keep the condition here when editing.
void CChorusUnit::Init(int32 lChannels, float fDelay, float fDepth, float fDepthRand, float fRateHz, float fRateRand,
                       float fPhaseDelay, float fSampleRate, float fMix, float fFeedback, bool bReset)
{
    QV_ASSERT(kSource, lChannels <= MAX_CHANNELS);
    m_lChannels = lChannels;
    m_LFO.Init(lChannels, double(fDepth), double(fDepthRand), double(fRateHz), double(fRateRand), double(fPhaseDelay),
               double(fSampleRate), bReset);
    const unsigned int dwLength = OneSecond(fSampleRate);
    for (int32 c = 0; c < lChannels; ++c) m_DelayUnit[c].SetDelayLength(dwLength);
    m_dDelay = double(fDelay);
    m_fMix = fMix;
    m_fFeedback = fFeedback;
}

// The line is read at the base delay plus the oscillator (the delay line raises reads
// below 2 samples and holds those beyond its length at the far end, NaN included). A
// value fed back that is not finite is stored as silence: it would otherwise circulate
// in the loop for good. So is a subnormal one (exponent field 0, not zero): a decaying
// tail would otherwise circulate below the normal range, where every operation on it
// is many times slower; zeros keep their sign, so where no subnormal arises nothing
// changes.
float CChorusUnit::ProcessSample(int32 c, float x)
{
    const float d = float(double(m_LFO.GetValue(c)) + m_dDelay);
    const float y = m_DelayUnit[c].GetSample(d);
    float v = y * m_fFeedback + x;
    if (QVIsNonFinite(v) || QVIsSubnormal(v)) v = 0.0f;
    m_DelayUnit[c].PutSample(v);
    return y * m_fMix;
}

void CChorusUnit::Reset()
{
    for (int32 c = 0; c < m_lChannels; ++c) m_DelayUnit[c].Clear();
    m_LFO.Reset();
}

void CChorusUnit::StartProcess()
{
    for (int32 c = 0; c < m_lChannels; ++c) m_DelayUnit[c].StartProcess();
}

void CChorusUnit::StopProcess()
{
    for (int32 c = 0; c < m_lChannels; ++c) m_DelayUnit[c].StopProcess();
}

// ---------------------------------------------------------------------------------------
// CChorus

// trunc(p x 0.999 x 4) + 1 voices; a host value outside 0..1 is held to 1..4.
static int32 LayerCount(int32 lTruncated)
{
    if (lTruncated < 1) return 1;
    return lTruncated > CChorus::MAX_LAYERS ? int32(CChorus::MAX_LAYERS) : lTruncated;
}

namespace {

double LayersNumber(float p, const QVDisplayContext&)
{
    const int32 lTruncated = QVTruncate(double(p) * 0.999 * 4.0);
    return LayerCount(lTruncated < CChorus::MAX_LAYERS ? lTruncated + 1 : CChorus::MAX_LAYERS);
}
double HundredNumber(float p, const QVDisplayContext&) { return double(p) * 100.0; }
double FeedbackNumber(float p, const QVDisplayContext&) { return double(p - 0.5f) * 200.0; }
double RateNumber(float p, const QVDisplayContext&) { return double(float(std::pow(10.0, double(p) * 3.0) / 100.0)); }
double DepthNumber(float p, const QVDisplayContext&) { return double(p) * 10.0; }
double PhaseNumber(float p, const QVDisplayContext&) { return double(p) * 360.0; }

// The delay shows four characters: 45.50 shows 45.5.
const QVParamDescriptor kParams[CChorus::PARAM_COUNT] = {
    {"Layers", "", 0.415f, QV_UNIT_COUNT, "%d", false, LayersNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Delay", "ms", 0.455f, QV_UNIT_MS, "%.2f", false, HundredNumber, nullptr, nullptr, 0, 5, nullptr},
    {"Feedback", "", 0.585f, QV_UNIT_NONE, "%.1f", false, FeedbackNumber, nullptr, nullptr, 0, 0, nullptr},
    {"LFO Rate", "hz", 0.48f, QV_UNIT_HZ, "%.2f", true, RateNumber, nullptr, nullptr, 0, 0, nullptr},
    {"LFO Depth", "ms", 0.925f, QV_UNIT_MS, "%.2f", false, DepthNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Rate Rand", "", 0.82f, QV_UNIT_PERCENT, "%.2f", false, HundredNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Depth Rand", "", 0.79f, QV_UNIT_PERCENT, "%.2f", false, HundredNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Phase Delay", "degrees", 0.5f, QV_UNIT_DEGREES, "%.1f", false, PhaseNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Mix", "", 0.795f, QV_UNIT_NONE, "%d", false, qvdisplay::MixNumber, nullptr, nullptr, 0, 0, nullptr},
};

} // namespace

const QVFilterDescriptor CChorus::s_Descriptor = {"Chorus", QVFourCC('Q', 'V', 'c', 'h'), QVCreateFilter<CChorus>,
                                                  PARAM_COUNT, kParams, QV_OUTSIDE_CLEAR};

CChorus::CChorus() : m_lLayers(1), m_fMix(0.0f), m_fDry(1.0f)
{
    for (int32 k = 0; k < MAX_LAYERS; ++k) m_ChorusUnit[k].Seed(uint32(k + 1));
    SetDescriptor(&s_Descriptor);
    ActivatePreset();
}

// Voices at or above the layer count keep their old settings and are not used. Each
// active voice gets the same settings, but draws its own random rates and depths.
void CChorus::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    const float fs = m_fSampleRate;
    const float fRate = float(std::pow(10.0, double(GetParameter(LFO_RATE) * 3.0f)) / 100.0);
    const float fDepth = GetParameter(LFO_DEPTH) * fs / 100.0f;
    const float fRateRand = GetParameter(RATE_RAND);
    const float fDepthRand = GetParameter(DEPTH_RAND);
    const float fFeedback = (GetParameter(FEEDBACK) - 0.5f) * 1.99f;
    const float fPhase = GetParameter(PHASE_DELAY);
    m_fMix = GetParameter(MIX);
    m_fDry = 1.0f - m_fMix;
    m_lLayers = LayerCount(QVTruncate(1.0f + GetParameter(LAYERS) * 0.999f * 4.0f));
    // The swept delay never falls below zero: the base is at least the depth.
    float fDelay = GetParameter(DELAY) * fs / 10.0f;
    if (fDepth > fDelay) fDelay = fDepth;
    const float fLevel = float(double(m_fMix) / std::sqrt(double(m_lLayers)));
    for (int32 k = 0; k < m_lLayers; ++k)
        m_ChorusUnit[k].Init(2, fDelay, fDepth, fDepthRand, fRate, fRateRand, fPhase, fs, fLevel, fFeedback, false);
}

// All oscillators advance once per frame, then each present channel sums the voices.
// The input sample is read before the output is written, so in place is safe.
int32 CChorus::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    const bool bPresent[2] = {ppIn && ppOut && ppIn[0] && ppOut[0], ppIn && ppOut && ppIn[1] && ppOut[1]};
    const int32 lLayers = m_lLayers;
    for (uint32 i = 0; i < dwFrames; ++i) {
        for (int32 k = 0; k < lLayers; ++k) m_ChorusUnit[k].Increment();
        for (int32 c = 0; c < 2; ++c) {
            if (!bPresent[c]) continue;
            const float x = ppIn[c][i];
            float s = 0.0f;
            for (int32 k = 0; k < lLayers; ++k) s += m_ChorusUnit[k].ProcessSample(c, x);
            const float y = x * m_fDry + s;
            if (bAdd)
                ppOut[c][i] += y;
            else
                ppOut[c][i] = y;
        }
    }
    return 1;
}

// Reset clears every voice, active or not, and restarts the sweeps; the drawn rates and
// depths stay. Start and stop concern the active voices: one that becomes active later
// has no storage (and adds silence) until the next StartProcess. All three take the
// lock, since they change what a block on another thread reads.
int32 CChorus::Reset()
{
    CFilterLock lock(m_Lock);
    for (int32 k = 0; k < MAX_LAYERS; ++k) m_ChorusUnit[k].Reset();
    return 1;
}

void CChorus::StartProcess()
{
    CFilterLock lock(m_Lock);
    for (int32 k = 0; k < m_lLayers; ++k) m_ChorusUnit[k].StartProcess();
}

void CChorus::StopProcess()
{
    CFilterLock lock(m_Lock);
    for (int32 k = 0; k < m_lLayers; ++k) m_ChorusUnit[k].StopProcess();
}
