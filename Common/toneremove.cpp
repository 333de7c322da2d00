/*
 * Removes a tone and its harmonics with a cascade of peaking biquad sections. ActivatePreset
 * derives the base frequency, bandwidth, cut and section count, and fills one coefficient set per
 * harmonic. ProcessBlock runs each channel's samples through the sections in order, each channel
 * with its own history per section. Reset clears only the histories, not the coefficients.
 */
#include "toneremove.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "filtertools.h"

static const char kSource[] = "Common/toneremove";

// The display runs on log10(2400), the filter on log10(2394.01513671875): 24000.0 is
// shown at p = 1 while the filter runs at 23940 Hz.
static const double kShownSpan = 2400.0;
static const double kTunedSpan = 2394.01513671875;

// Bandwidth of every section in octaves, 0..2.
static float Bandwidth(float p)
{
    // The square of p x sqrt 2: p = 1 gives about 2 octaves, and p = 0.1 gives 0.02.
    const float fRoot = p * 1.4142135f;
    return fRoot * fRoot;
}

namespace {

double FrequencyNumber(float p, const QVDisplayContext&)
{
    return double(QVBiQuadFrequency(p, std::log10(kShownSpan)));
}
double WidthNumber(float p, const QVDisplayContext&) { return double(Bandwidth(p)); }
// Maps 0..1 to -40..+40 dB, so p = 0.5 means no change.
double CutNumber(float p, const QVDisplayContext&) { return double(p * 80.0f) - 40.0; }
double HarmonicsNumber(float p, const QVDisplayContext&) { return double(p * 19.0f) + 1.0; }

const QVParamDescriptor kParams[CToneRemove::PARAM_COUNT] = {
    {"Frequency", "Hz", 0.1f, QV_UNIT_HZ, "%.1f", true, FrequencyNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Width", "", 0.1f, QV_UNIT_OCTAVES, "%.3f", false, WidthNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Cut", "dB", 0.5f, QV_UNIT_DB, "%.1f", false, CutNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Harmonics", "", 0.5f, QV_UNIT_COUNT, "%d", false, HarmonicsNumber, nullptr, nullptr, 0, 0, nullptr},
};

} // namespace

const QVFilterDescriptor CToneRemove::s_Descriptor = {"Tone Remover", QVFourCC('Q', 'V', 't', 'r'),
                                                      QVCreateFilter<CToneRemove>, PARAM_COUNT, kParams,
                                                      QV_OUTSIDE_CLEAR};

CToneRemove::CToneRemove() : m_lSections(1)
{
    // Taps and state start at zero before ActivatePreset fills the sections in use.
    std::memset(m_SectionTaps, 0, sizeof m_SectionTaps);
    std::memset(m_SectionState, 0, sizeof m_SectionState);
    SetDescriptor(&s_Descriptor);
    ActivatePreset();
}

// Peaking-equaliser sections with a bandwidth in octaves. fmax keeps every section below
// half the sample rate minus a twelfth of the bandwidth; the cascade stops at the first
// harmonic that reaches it.
void CToneRemove::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    const float fs = m_fSampleRate;
    float fGain = m_Params.GetParameter(2) * 80.0f - 40.0f;
    const float f0 = QVBiQuadFrequency(m_Params.GetParameter(0), std::log10(kTunedSpan));
    const float fBandwidth = Bandwidth(m_Params.GetParameter(1));
    // Example: at fs = 48000 with a bandwidth of 0.02, fMax = 24000 - 80 = 23920 Hz.
    const float fMax = fs * fBandwidth / -12.0f + fs * 0.5f;
    // p = 0.5 gives trunc(10.5) = 10 sections; a NaN parameter gives 1.
    const int32 lCount = QVTruncClamp(QVFiniteOrZero(m_Params.GetParameter(3)) * 19.0f + 1.0f, 1, MAX_SECTIONS);
    m_lSections = lCount;
    for (int32 k = 0; k < lCount; ++k) {
        float fk = float(k + 1) * f0;
        // A later harmonic ends the cascade at k. The first one is moved down to fMax instead, so
        // at least one section always runs.
        if (fk >= fMax) {
            if (k > 0) {
                m_lSections = k;
                break;
            }
            fk = fMax;
        }
        // The gain shrinks before the first section too. A cut of -40 dB gives -37.6 dB for the
        // first section and -35.344 dB for the second.
        fGain = fGain * 0.94f;
        const double A = std::pow(10.0, double(fGain) / 40.0);
        const double w = double(fk) * 6.283185307179586 / double(fs);
        const double s = std::sin(w);
        const double alpha = std::sinh(double(fBandwidth) * 0.34657359027997264 * w / s) * s;
        const double c = std::cos(w);
        const double a0 = 1.0 + alpha / A;
        _FilterTaps& taps = m_SectionTaps[k];
        taps.fFrequency = fk;
        taps.b0 = float((1.0 + alpha * A) / a0);
        // Peaking sections share one coefficient for b1 and a1.
        taps.b1 = taps.a1 = float(-2.0 * c / a0);
        taps.b2 = float((1.0 - alpha * A) / a0);
        taps.a2 = float((1.0 - alpha / A) / a0);
    }
}

// Each section is a Direct Form I step; a non-normal output becomes 0 and one beyond
// +-100 also clears the section's newest history, so a runaway section restarts.
int32 CToneRemove::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    // Read once, so that every channel and sample in the block uses the same section count.
    const int32 lSections = m_lSections;
    for (int c = 0; c < 2; ++c) {
        // A channel runs only when it has both an input and an output.
        if (!ppIn[c] || !ppOut[c]) continue;
        _FilterState* pStates = m_SectionState[c];
        for (uint32 i = 0; i < dwFrames; ++i) {
            float v = ppIn[c][i];
            for (int32 k = 0; k < lSections; ++k) {
                const _FilterTaps& t = m_SectionTaps[k];
                _FilterState& st = pStates[k];
                float y = t.b0 * v + t.b1 * st.x1 + t.b2 * st.x2 - t.a1 * st.y1 - t.a2 * st.y2;
                const uint32_t uExponent = QVExponentField(y);
                if (uExponent == 0 || uExponent == 0xffu) y = 0.0f;
                if (y > 100.0f || y < -100.0f) {
                    st.x1 = 0.0f;
                    st.y1 = 0.0f;
                    y = 0.0f;
                }
                // The input history takes the section's input v, and v becomes this section's
                // output for the next section.
                st.x2 = st.x1;
                st.x1 = v;
                st.y2 = st.y1;
                st.y1 = y;
                v = y;
            }
            // QVStore gets the bAdd flag, which selects adding into the output or replacing it.
            QVStore(ppOut[c][i], v, bAdd);
        }
    }
    return 1;
}

int32 CToneRemove::Reset()
{
    // Only the histories are cleared; the coefficients stay until the next ActivatePreset.
    std::memset(m_SectionState, 0, sizeof m_SectionState);
    return 1;
}
