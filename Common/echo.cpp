#include "echo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "qvassert.h"
#include "qvnumeric.h"

static const char kSource[] = "Common/echo";

// No tap line is longer than this many samples (43 s at 48 kHz), whatever sample rate
// or tempo a host announces: it bounds the four buffers the taps allocate.
static const float kLongestLine = 2097152.0f;

CEchoUnit::CEchoUnit()
    : m_lChannels(0), m_fGain(0.0f), m_fFeedback(0.0f), m_fDamp(0.0f), m_fHold(0.0f), m_fLast{0.0f, 0.0f}, m_bActive(false)
{
}

// Each line gets trunc(delay) + 1 slots, the delay bounded by kLongestLine. The
// feedback goes to line (c + 1) modulo the channel count, so a tap is switched on only
// with at least one channel; a tap switched off keeps its settings and what its lines
// hold. The third argument is not used (the filters pass their sample rate): the delay
// comes in samples already. More than MAX_CHANNELS is a programming error of the owning
// filter: it stops the program with this line in the failure text, so keep the
// condition on the line it is known by when editing above.
void CEchoUnit::Init(int32 lChannels, float fDelay, float, float fGain, float fFeedback, float fDamp)
{
    QV_ASSERT(kSource, lChannels <= MAX_CHANNELS);
    if (!(double(fDelay) > 0.0001) || lChannels < 1) {
        m_bActive = false;
        return;
    }
    m_lChannels = lChannels;
    m_fDamp = fDamp;
    m_fHold = 1.0f - fDamp;
    for (int32 c = 0; c < lChannels; ++c) m_DelayUnit[c].SetDelayLength(QVDelayLength(fDelay, kLongestLine));
    m_fGain = fGain;
    m_fFeedback = fFeedback;
    m_bActive = true;
}

// Each channel reads its own line's far end and feeds the other channel's line, so the
// echoes bounce between left and right. A damped value of 1000 or more in magnitude (or
// one that is not a number) is taken as 0, which stops a runaway loop.
// A subnormal value (exponent field 0, not zero) of the damped echo or of what goes back
// into the line becomes +0: a decaying tail would otherwise circulate below the normal
// range, where every operation on it is many times slower. Zeros keep their sign, so
// where no subnormal arises nothing changes.
float CEchoUnit::ProcessSample(int32 c, float x)
{
    if (!m_bActive) return 0.0f;
    const float d = m_DelayUnit[c].GetLastSample();
    float f = d * m_fDamp + m_fHold * m_fLast[c];
    if (!(f > -1000.0f && f < 1000.0f)) f = 0.0f;
    if (QVIsSubnormal(f)) f = 0.0f;
    m_fLast[c] = f;
    float w = f * m_fFeedback + x;
    if (QVIsSubnormal(w)) w = 0.0f;
    m_DelayUnit[(c + 1) % m_lChannels].PutSample(w);
    return f * m_fGain;
}

void CEchoUnit::StartProcess()
{
    for (int32 c = 0; c < m_lChannels; ++c) {
        m_DelayUnit[c].StartProcess();
        m_fLast[c] = 0.0f;
    }
}

void CEchoUnit::StopProcess()
{
    for (int32 c = 0; c < m_lChannels; ++c) m_DelayUnit[c].StopProcess();
}

void CEchoUnit::Reset()
{
    for (int32 c = 0; c < m_lChannels; ++c) {
        m_DelayUnit[c].Clear();
        m_fLast[c] = 0.0f;
    }
}

// ---------------------------------------------------------------------------------------
// CEchoBase

namespace {

// p other than 0 ("Off") shows the delay in milliseconds, or in beats while the host
// gives a tempo (the DJ echo).
double EchoDelayNumber(float p, const QVDisplayContext&)
{
    return p == 0.0f ? std::nan("") : double(p) * 1000.0;
}
double DJDelayNumber(float p, const QVDisplayContext&)
{
    return p == 0.0f ? std::nan("") : double(p) * 2000.0;
}
// The beat count is printed with 0.05 added, in float: 0.1 (0.4 beats) shows 0.5.
double BeatsNumber(float p, const QVDisplayContext&) { return p == 0.0f ? std::nan("") : double(p * 4.0f + 0.05f); }
double FeedbackNumber(float p, const QVDisplayContext&) { return double(p - 0.5f) * 200.0; }
double DampingNumber(float p, const QVDisplayContext&) { return double(p * 100.0f); }

const QVParamDescriptor kBeatsDelay = {"Delay", "beats", 0.0f, QV_UNIT_BEATS, "%1.1f", false, BeatsNumber,
                                       qvdisplay::OffText, qvdisplay::kOff, 1, 0, nullptr};

#define QV_ECHO_DELAY(name, fDefault, number, tempo)                                                           \
    {name, "ms", fDefault, QV_UNIT_MS, "%d", false, number, qvdisplay::OffText, qvdisplay::kOff, 1, 0, tempo}
#define QV_ECHO_SHARED_PARAMS                                                                                   \
    {"Feedback", "", 0.4f, QV_UNIT_NONE, "%.1f", false, FeedbackNumber, nullptr, nullptr, 0, 0, nullptr},       \
        {"Damping", "", 0.5f, QV_UNIT_PERCENT, "%.1f", false, DampingNumber, nullptr, nullptr, 0, 0, nullptr},  \
        {"Mix", "", 0.5f, QV_UNIT_NONE, "%d", false, qvdisplay::MixNumber, nullptr, nullptr, 0, 0, nullptr}

const QVParamDescriptor kEchoParams[CEchoBase::PARAM_COUNT] = {
    QV_ECHO_DELAY("Delay A", 0.1f, EchoDelayNumber, nullptr),
    QV_ECHO_DELAY("Delay B", 0.0f, EchoDelayNumber, nullptr),
    QV_ECHO_SHARED_PARAMS,
};

const QVParamDescriptor kDJEchoParams[CEchoBase::PARAM_COUNT] = {
    QV_ECHO_DELAY("Delay A", 0.1f, DJDelayNumber, &kBeatsDelay),
    QV_ECHO_DELAY("Delay B", 0.0f, DJDelayNumber, &kBeatsDelay),
    QV_ECHO_SHARED_PARAMS,
};

#undef QV_ECHO_DELAY
#undef QV_ECHO_SHARED_PARAMS

} // namespace

const QVFilterDescriptor CEcho::s_Descriptor = {"Echo", QVFourCC('Q', 'V', 'e', 'c'), QVCreateFilter<CEcho>,
                                                PARAM_COUNT, kEchoParams, QV_OUTSIDE_CLEAR};

const QVFilterDescriptor CDJEcho::s_Descriptor = {"DJEcho", QVFourCC('Q', 'd', 'e', 'c'), QVCreateFilter<CDJEcho>,
                                                  PARAM_COUNT, kDJEchoParams, QV_OUTSIDE_CLEAR};

CEchoBase::CEchoBase(const QVFilterDescriptor* pDescriptor) : m_fMix(0.0f), m_fDry(1.0f)
{
    SetDescriptor(pDescriptor);
}

// The levels change under the lock with the taps, so a new setting lands between two
// blocks, never inside one.
void CEchoBase::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    const float fFeedback = (GetParameter(FEEDBACK) - 0.5f) * 1.99f;
    const float fDampRoot = GetParameter(DAMPING) * -0.99f + 1.0f;
    const float fDamp = fDampRoot * fDampRoot;
    m_fMix = GetParameter(MIX);
    m_fDry = 1.0f - m_fMix;
    // A delay parameter at 1 gives the longest delay; a host value beyond it is held
    // there, so what a tap allocates stays what the filter can show.
    const float fLongest = DelaySamples(1.0f);
    for (int32 t = 0; t < 2; ++t) {
        float fDelay = DelaySamples(GetParameter(DELAY_A + t));
        if (fDelay > fLongest) fDelay = fLongest;
        m_EchoUnit[t].Init(2, fDelay, m_fSampleRate, m_fMix, fFeedback, fDamp);
    }
}

// Channel 0 is processed before channel 1 at each sample index and reads its input
// before writing its output, which makes in-place buffers safe.
int32 CEchoBase::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    if (!ppIn || !ppOut) return 1;
    for (uint32 i = 0; i < dwFrames; ++i)
        for (int32 c = 0; c < 2; ++c) {
            if (!ppIn[c] || !ppOut[c]) continue;
            const float x = ppIn[c][i];
            float s = 0.0f;
            s += m_EchoUnit[0].ProcessSample(c, x);
            s += m_EchoUnit[1].ProcessSample(c, x);
            const float y = x * m_fDry + s;
            if (bAdd)
                ppOut[c][i] += y;
            else
                ppOut[c][i] = y;
        }
    return 1;
}

int32 CEchoBase::Reset()
{
    CFilterLock lock(m_Lock);
    m_EchoUnit[0].Reset();
    m_EchoUnit[1].Reset();
    return 1;
}

// Only the taps switched on get storage; one switched on later stays silent until the
// next StartProcess.
void CEchoBase::StartProcess()
{
    CFilterLock lock(m_Lock);
    m_EchoUnit[0].StartProcess();
    m_EchoUnit[1].StartProcess();
}

void CEchoBase::StopProcess()
{
    CFilterLock lock(m_Lock);
    m_EchoUnit[0].StopProcess();
    m_EchoUnit[1].StopProcess();
}

// ---------------------------------------------------------------------------------------
// CEcho: up to one second per tap.

CEcho::CEcho() : CEchoBase(&s_Descriptor) { ActivatePreset(); }

float CEcho::DelaySamples(float p) { return p * m_fSampleRate; }

// ---------------------------------------------------------------------------------------
// CDJEcho: up to two seconds per tap, or four beats at the host's tempo.

CDJEcho::CDJEcho() : CEchoBase(&s_Descriptor), m_dTempo(0.0) { ActivatePreset(); }

double CDJEcho::CurrentTempo() const
{
    const double dTempo = m_pTempo ? *m_pTempo : 0.0;
    return std::isfinite(dTempo) && dTempo > 0.0 ? dTempo : 0.0;
}

// m_dTempo is written under the lock together with the delays it was used for.
void CDJEcho::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    m_dTempo = CurrentTempo();
    CEchoBase::ActivatePreset();
}

// The delays follow a tempo change at the first block after it (a tempo set before
// StartProcess included); the lines are resized then, in this block.
int32 CDJEcho::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    if (CurrentTempo() != m_dTempo) ActivatePreset();
    return CEchoBase::ProcessBlock(ppIn, ppOut, dwFrames, bAdd);
}

float CDJEcho::DelaySamples(float p)
{
    if (m_dTempo != 0.0) return float(double(p * 60.0f * m_fSampleRate * 4.0f) / m_dTempo);
    return p * m_fSampleRate + p * m_fSampleRate;
}
