#include "steroidfilter.h"

#include <cstdio>
#include <cstring>

static const char kSource[] = "Common/steroidfilter";

// Stage count of a normalized value: trunc(p x 0.9999 x 8 + 1), 1..8, in double.
static double StageValue(float p) { return double(p) * 0.9999 * 8.0 + 1.0; }

namespace {

double PhaseNumber(float p, const QVDisplayContext&) { return double(p * 180.0f); }
double StagesNumber(float p, const QVDisplayContext&) { return StageValue(p); }

const QVParamDescriptor kParams[CSteroidFilter::PARAM_COUNT] = {
    QV_SWEPT_BIQUAD_PARAMS,
    {"Phase", "Degrees", 0.5f, QV_UNIT_DEGREES, "%.2f", false, PhaseNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Stages", "", 0.25f, QV_UNIT_COUNT, "%d", false, StagesNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Feedback", "", 0.3f, QV_UNIT_NONE, "%.2f", false, qvdisplay::PlainNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Mix", "Wet / Dry", 1.0f, QV_UNIT_NONE, "%d", false, qvdisplay::MixNumber, nullptr, nullptr, 0, 0, nullptr},
};

} // namespace

const QVFilterDescriptor CSteroidFilter::s_Descriptor = {"Steroid Filter", QVFourCC('Q', 'V', 's', 'f'),
                                                         QVCreateFilter<CSteroidFilter>, PARAM_COUNT, kParams,
                                                         QV_OUTSIDE_CLEAR_ABOVE};

CSteroidFilter::CSteroidFilter() : m_Stages(), m_fFeedbackIn(), m_fFeedback(0.0f), m_lStageCount(1)
{
    SetDescriptor(&s_Descriptor);
    ActivatePreset();
    Reset();
}

// "Phase" shifts channel 1 by up to half a cycle (8 steps); the stage count is held to
// 1..8. A feedback beyond the 0.95 of the parameter range makes the loop unstable, but the
// stages' runaway guard keeps it bounded.
void CSteroidFilter::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    m_lPhaseOffset = QVTruncClamp(m_Params.GetParameter(7) * 8.0f, 0, TABLE_SIZE / 2);
    m_fWet = m_Params.GetParameter(10);
    m_fDry = 1.0f - m_fWet;
    m_fFeedback = float(double(m_Params.GetParameter(9)) * 0.95);
    m_lStageCount = QVTruncClamp(StageValue(QVFiniteOrZero(m_Params.GetParameter(8))), 1, MAX_STAGES);
    ActivateSweep();
}

int32 CSteroidFilter::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    // All stages run the channel's coefficients, each with its own history; the cascade's
    // output, scaled by the feedback, joins the next input sample.
    SweepBlock(ppIn, ppOut, dwFrames, bAdd, [this](int c, float x) {
        float s = x + m_fFeedbackIn[c];
        for (int32 k = 0; k < m_lStageCount; ++k) s = Filter(&m_Current[c], &m_Stages[c][k], s);
        m_fFeedbackIn[c] = s * m_fFeedback;
        return s;
    });
    return 1;
}

int32 CSteroidFilter::Reset()
{
    ResetOscillator();
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < MAX_STAGES; ++k) m_Stages[c][k] = _FilterState();
        m_fFeedbackIn[c] = 0.0f;
    }
    return 1;
}
