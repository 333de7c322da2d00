/*
 * Tests the biquad filter through its parameter interface and through its static per-sample step.
 * SetParameter and Init recompute the coefficient taps, and CBiQuadProbe exposes those taps so
 * tests can compare them bit for bit or read a tuned frequency back from them. RunChannel0 pushes
 * one block through ProcessBlock on channel 0 and returns it. Parameterised suites check how the
 * selector decodes and the steady-state response of each of the eight types. Other tests pin the
 * display texts, the precision of each coefficient step, the handling of non-finite and extreme
 * values, and whether history survives parameter changes and Reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "biquad.h"
#include "support/filter_contract.h"
#include "support/filter_fuzz.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// Indexed by the FilterType value, so its order must follow the types from LowPass through
// HighShelf.
const char* const kTypeNames[] = {"Low Pass", "High Pass", "Band Pass", "Notch",
                                  "All Pass", "EQ",        "Low Shelf", "High Shelf"};

// Derives from the filter only to reach m_Taps and adds no state, so it filters exactly as
// CBiQuadFilter does.
class CBiQuadProbe : public CBiQuadFilter {
public:
    const _FilterTaps& Taps() const { return m_Taps; }
};

std::string Display(CFilter& filter, int32 lIndex)
{
    return qvtest::ParameterText(filter, &CFilter::GetParameterDisplay, lIndex);
}

bool SameTaps(const _FilterTaps& a, const _FilterTaps& b)
{
    // Exact float equality on the five coefficients only; fModulation and fFrequency are not
    // compared.
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// Channel 0 through the filter, one block.
std::vector<float> RunChannel0(CFilter& filter, std::vector<float> x)
{
    // The same pointer array serves as input and output, so the copy x is overwritten and
    // returned; the second channel has no buffer.
    float* pp[2] = {x.data(), nullptr};
    filter.ProcessBlock(pp, pp, uint32(x.size()), false);
    return x;
}

// ---------------------------------------------------------------------------------------

TEST(BiQuad, IdentityAndDefaults)
{
    CBiQuadProbe filter;
    char szText[64];
    filter.GetEffectName(szText);
    EXPECT_STREQ(szText, "BiQuad Filter");
    EXPECT_EQ(filter.GetUniqueID(), QVFourCC('Q', 'V', 'b', 'q'));
    EXPECT_EQ(filter.GetParameterCount(), 4);
    // Selector 0 decodes to low pass. Q at 0.5 is Q = 1, and gain at 0.5 is 0 dB (see
    // QAndGainDisplays).
    const float kDefaults[] = {0.0f, 0.6f, 0.5f, 0.5f};
    for (int32 i = 0; i < 4; ++i) EXPECT_EQ(filter.GetParameter(i), kDefaults[i]) << i;
    EXPECT_EQ(filter.Taps().fModulation, 0.0f);
    EXPECT_EQ(filter.Taps().fFrequency, 0.0f);
    EXPECT_EQ(filter.SetBlockSize(1024), 1);
    EXPECT_EQ(filter.GetBlockSize(), 1024u);

    filter.SetParameter(0, 0.7f);
    CFilter* pClone = static_cast<CFilter*>(filter.Clone());
    EXPECT_EQ(pClone->GetParameter(0), 0.7f);
    const std::vector<float> noise = qvtest::NoiseBlock(100, 3);
    // The clone runs first and the original runs second, both from rest, so equal outputs also
    // show that the clone shares no history with the original.
    EXPECT_EQ(RunChannel0(*pClone, noise), RunChannel0(filter, noise));
    pClone->Delete();
    CFilter* pFresh = static_cast<CFilter*>(filter.Create());
    EXPECT_EQ(pFresh->GetParameter(0), 0.0f);
    EXPECT_EQ(pFresh->GetUniqueID(), filter.GetUniqueID());
    pFresh->Delete();
}

TEST(BiQuad, NamesAndLabels)
{
    CBiQuadFilter filter;
    // For indices outside 0..3 the name buffer is left as it was, but the label is still written,
    // as an empty string.
    const struct {
        int32 lIndex;
        const char* pName;
        const char* pLabel;
    } kCases[] = {{0, "Filter", ""}, {1, "Frequency", "Hz"}, {2, "Q", ""}, {3, "Gain", "dB"},
                  {4, "untouched", ""}, {-1, "untouched", ""}};
    for (const auto& c : kCases) {
        char szName[64] = "untouched", szLabel[64] = "untouched";
        filter.GetParameterName(c.lIndex, szName);
        filter.GetParameterLabel(c.lIndex, szLabel);
        EXPECT_STREQ(szName, c.pName) << c.lIndex;
        EXPECT_STREQ(szLabel, c.pLabel) << c.lIndex;
        if (c.lIndex < 0 || c.lIndex > 3) {
            EXPECT_EQ(Display(filter, c.lIndex), "untouched");
        }
    }
}

// Type decoding: the shown name and the coefficients both follow trunc(p x 8 x 0.999).
struct TypeCase {
    float p;
    int32 lType; // -1: no type named
};

class BiQuadType : public testing::TestWithParam<TypeCase> {};

TEST_P(BiQuadType, DecodesSelector)
{
    const TypeCase& c = GetParam();
    CBiQuadProbe filter;
    filter.SetParameter(0, c.p);
    EXPECT_EQ(Display(filter, 0), c.lType >= 0 ? kTypeNames[c.lType] : "???");
    char szChoice[64];
    filter.GetFilterChoice(szChoice);
    EXPECT_EQ(Display(filter, 0), szChoice);
    // Coefficients of the named type; a selector that names none filters as a high shelf.
    CBiQuadProbe reference;
    // The reference takes the same defaults for the other three parameters. A selector that names
    // no type must give exactly the high-shelf taps.
    reference.Init(FilterType(c.lType >= 0 ? c.lType : HighShelf), 0.0f, 0.6f, 0.5f, 0.5f);
    EXPECT_TRUE(SameTaps(filter.Taps(), reference.Taps()));
}

// Worked values of trunc(p × 7.992): 0.175 gives 1.40, so 1 (high pass). 0.125 gives 0.999, so 0,
// which keeps an exact boundary in the lower type. 0.84 gives 6.71, so 6, and 1.0 gives 7.99, so
// 7. 2.0 gives 15, which has no name. Negative, NaN and infinite inputs decode to 0 here, except
// -1e30.
INSTANTIATE_TEST_SUITE_P(Selector, BiQuadType,
                         testing::Values(TypeCase{0.175f, 1}, TypeCase{0.125f, 0}, TypeCase{0.84f, 6},
                                         TypeCase{1.0f, 7}, TypeCase{0.0f, 0}, TypeCase{0.5f, 3},
                                         TypeCase{-0.1f, 0}, TypeCase{kNaN, 0}, TypeCase{kInf, 0},
                                         TypeCase{-kInf, 0}, TypeCase{2.0f, -1}, TypeCase{1e30f, -1},
                                         TypeCase{-1e30f, -1}));

TEST(BiQuad, InitSelectsEveryType)
{
    for (int32 t = LowPass; t <= HighShelf; ++t) {
        CBiQuadFilter filter;
        filter.Init(FilterType(t), 123.0f, 0.3f, 0.7f, 0.9f);
        EXPECT_EQ(Display(filter, 0), kTypeNames[t]);
        // Init must store a selector value that decodes back to the requested type.
        EXPECT_EQ(QVBiQuadType(filter.GetParameter(0)), t);
        EXPECT_EQ(filter.GetParameter(1), 0.3f);
        EXPECT_EQ(filter.GetParameter(2), 0.7f);
        EXPECT_EQ(filter.GetParameter(3), 0.9f);
    }
}

// The tuned frequency, read back from the low-pass coefficients: b1 / a1 = (1 - c) / -2c.
double TunedFrequency(const _FilterTaps& taps, double dRate)
{
    // For low pass, b1 = (1 - c) / a0 and a1 = -2c / a0 with c = cos w0, so r = b1 / a1 gives c =
    // 1 / (1 - 2r). Only the default low-pass selector makes this valid.
    const double r = double(taps.b1) / double(taps.a1);
    return std::acos(1.0 / (1.0 - 2.0 * r)) * dRate / (2.0 * M_PI);
}

TEST(BiQuad, FrequencyMappingLimitAndDisplay)
{
    const struct {
        uint32 dwRate;
        float p;
        const char* pShown;
        double dTuned;
        double dTolerance;
    } kCases[] = {
        {44100, 1.0f, "24000", 44100.0 / 2.01, 0.5},  // limited below Nyquist, display unaffected
        {48000, 1.0f, "24000", 48000.0 / 2.01, 0.5},
        {96000, 1.0f, "24000", 23940.13, 0.5},        // top of the tuned scale
        {48000, 0.6f, "1066", 1065.31, 0.01},         // display and tuning use different spans
        {48000, 0.0f, "10", 10.0, 0.001},
    };
    for (const auto& c : kCases) {
        CBiQuadProbe filter;
        // The rate is set before the frequency so the taps read back were computed for it.
        filter.SetSampleRate(c.dwRate);
        filter.SetParameter(1, c.p);
        EXPECT_EQ(Display(filter, 1), c.pShown) << c.p;
        EXPECT_NEAR(TunedFrequency(filter.Taps(), c.dwRate), c.dTuned, c.dTolerance) << c.dwRate << " Hz, p " << c.p;
    }
}

// The steps of the coefficient computation in their stated precision, restated for the
// peaking EQ: exponent rounded to float, "+ 1" in float, power in double; Q through float;
// A = 10 ^ (dB / 40) in double; 2Q formed in float. A different order or precision moves
// the last bit of most coefficients.
TEST(BiQuad, CoefficientStepsKeepTheirPrecision)
{
    const struct {
        float p1, p2, p3;
    } kCases[] = {{0.1f, 0.3f, 0.61f}, {0.25f, 0.5f, 0.77f}, {0.6f, 0.9f, 0.13f}, {0.93f, 0.05f, 0.999f}};
    for (const auto& c : kCases) {
        float fExponent = float(double(c.p1) * std::log10(2394.01513671875));
        fExponent = fExponent + 1.0f;
        const float f = float(std::pow(10.0, double(fExponent)));
        // Q = 4 / 2^((0.7 - p2) × 10): p2 = 0.5 gives 1, p2 = 0 gives 0.03125 and p2 = 1 gives 32,
        // matching the displays below.
        const float fQ = float(4.0 / std::pow(2.0, double((0.7f - c.p2) * 10.0f)));
        // Gain in dB is p3 × 80 - 40, so p3 = 0.65 is +12 dB and A is about 1.995.
        const double A = std::pow(10.0, double(c.p3 * 80.0f - 40.0f) / 40.0);
        const double w0 = double(f) * 6.283185307179586 / 48000.0;
        // The product 2Q is formed in float before it is widened to double.
        const double alpha = std::sin(w0) / double(2.0f * fQ);
        // In a peaking EQ, a0 = 1 + alpha / A and the zeros use alpha × A.
        const double a0 = 1.0 + alpha / A;

        CBiQuadProbe filter;
        filter.Init(EQ, 0.0f, c.p1, c.p2, c.p3);
        // The library's frequency helper must reproduce the float rounding of the two exponent
        // steps exactly.
        EXPECT_EQ(QVBiQuadFrequency(c.p1, std::log10(2394.01513671875)), f);
        EXPECT_EQ(filter.Taps().b0, float((1.0 + alpha * A) / a0)) << c.p1;
        EXPECT_EQ(filter.Taps().b1, float(-2.0 * std::cos(w0) / a0)) << c.p1;
        EXPECT_EQ(filter.Taps().b2, float((1.0 - alpha * A) / a0)) << c.p1;
        EXPECT_EQ(filter.Taps().a2, float((1.0 - alpha / A) / a0)) << c.p1;
    }
}

TEST(BiQuad, QAndGainDisplays)
{
    // Gain shows one decimal and Q two, from the formulas restated in
    // CoefficientStepsKeepTheirPrecision.
    const struct {
        int32 lIndex;
        float p;
        const char* pShown;
    } kCases[] = {{2, 0.5f, "1.00"}, {2, 0.0f, "0.03"}, {2, 1.0f, "32.00"}, {3, 0.5f, "0.0"},
                  {3, 1.0f, "40.0"}, {3, 0.0f, "-40.0"}, {3, 0.65f, "12.0"}};
    for (const auto& c : kCases) {
        CBiQuadFilter filter;
        filter.SetParameter(c.lIndex, c.p);
        EXPECT_EQ(Display(filter, c.lIndex), c.pShown) << c.lIndex << " at " << c.p;
    }
}

TEST(BiQuad, WildValuesGiveBoundedDisplays)
{
    const float kWild[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, -100.0f, 100.0f};
    for (float v : kWild)
        for (int32 i = 0; i < 4; ++i) {
            CBiQuadFilter filter;
            filter.SetParameter(i, v);
            char szText[64];
            // The buffer is filled with 'x' so that only a terminator written by the filter can
            // end the text early.
            std::memset(szText, 'x', sizeof szText);
            filter.GetParameterDisplay(i, szText);
            EXPECT_LT(std::strlen(szText), size_t(QV_DISPLAY_SIZE)) << "parameter " << i << " at " << v;
        }
}

TEST(BiQuad, GainOnlyShapesEqAndShelves)
{
    for (int32 t = LowPass; t <= HighShelf; ++t) {
        CBiQuadProbe quiet, loud;
        quiet.Init(FilterType(t), 0.0f, 0.5f, 0.5f, 0.0f);
        loud.Init(FilterType(t), 0.0f, 0.5f, 0.5f, 1.0f);
        // Only the types after AllPass (EQ and the two shelves) may change their taps with gain;
        // the others must ignore it.
        EXPECT_EQ(SameTaps(quiet.Taps(), loud.Taps()), t <= AllPass) << kTypeNames[t];
    }
}

// Steady-state gain at DC, at the corner frequency and at Nyquist, for every type at
// Q = 1 and +12 dB (A = 10 ^ (12 / 40)).
struct ResponseCase {
    FilterType type;
    double dDC, dCorner, dNyquist;
};

class BiQuadResponse : public testing::TestWithParam<ResponseCase> {};

double SteadyGain(CFilter& filter, double dHz, double dRate)
{
    // Half a second at 48 kHz is left for the transient to settle; the gain is the RMS ratio over
    // the following second.
    const size_t kSettle = 24000, kMeasure = 48000;
    std::vector<float> x(kSettle + kMeasure);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = dHz == 0.0 ? 1.0f : float(std::cos(2.0 * M_PI * dHz * double(i) / dRate));
    const std::vector<float> y = RunChannel0(filter, x);
    double dIn = 0.0, dOut = 0.0;
    for (size_t i = kSettle; i < x.size(); ++i) {
        dIn += double(x[i]) * x[i];
        dOut += double(y[i]) * y[i];
    }
    return std::sqrt(dOut / dIn);
}

TEST_P(BiQuadResponse, SettlesAtCookbookGains)
{
    const ResponseCase& c = GetParam();
    const double dRate = 48000.0;
    // Frequency p = 0.5 tunes to 10 × √2394.015, about 489 Hz.
    const double dCorner = QVBiQuadFrequency(0.5f, std::log10(2394.01513671875));
    const struct {
        double dHz, dGain;
    } kPoints[] = {{0.0, c.dDC}, {dCorner, c.dCorner}, {dRate / 2.0, c.dNyquist}};
    for (const auto& point : kPoints) {
        CBiQuadFilter filter;
        filter.SetSampleRate(48000);
        // Q parameter 0.5 (Q = 1) and gain 0.65 (+12 dB), the same for every type.
        filter.Init(c.type, 0.0f, 0.5f, 0.5f, 0.65f);
        // The tolerance scales with the expected gain: 0.01 for an expected 0, about 0.05 for an
        // expected 3.98.
        EXPECT_NEAR(SteadyGain(filter, point.dHz, dRate), point.dGain, 0.01 * (1.0 + point.dGain))
            << kTypeNames[c.type] << " at " << point.dHz << " Hz";
    }
}

// kA is +6 dB and kA × kA is +12 dB. The EQ reaches +12 dB at its corner, and each shelf reaches
// +12 dB on its shelf side and +6 dB at the corner.
const double kA = std::pow(10.0, 12.0 / 40.0);
INSTANTIATE_TEST_SUITE_P(AllTypes, BiQuadResponse,
                         testing::Values(ResponseCase{LowPass, 1.0, 1.0, 0.0}, ResponseCase{HighPass, 0.0, 1.0, 1.0},
                                         ResponseCase{BandPass, 0.0, 1.0, 0.0}, ResponseCase{Notch, 1.0, 0.0, 1.0},
                                         ResponseCase{AllPass, 1.0, 1.0, 1.0}, ResponseCase{EQ, 1.0, kA * kA, 1.0},
                                         ResponseCase{LowShelf, kA * kA, kA, 1.0},
                                         ResponseCase{HighShelf, 1.0, kA, kA * kA}));

TEST(BiQuad, NonFiniteInputActsAsSilence)
{
    const float kBad[] = {kNaN, kInf, -kInf};
    for (float bad : kBad) {
        // The clean block holds 0 at positions 0 and 3, where the dirty copy gets the bad sample,
        // so equal outputs mean the bad sample was taken as 0 both as output and as history.
        std::vector<float> clean = {0.0f, -0.2f, 0.9f, 0.0f, 0.1f, 0.4f, -0.6f, 0.2f};
        std::vector<float> dirty = clean;
        dirty[0] = bad; // from rest
        dirty[3] = bad; // with a history
        CBiQuadFilter a, b;
        a.Init(HighPass, 0.0f, 0.7f, 0.6f, 0.5f);
        b.Init(HighPass, 0.0f, 0.7f, 0.6f, 0.5f);
        const std::vector<float> yClean = RunChannel0(a, clean), yDirty = RunChannel0(b, dirty);
        EXPECT_EQ(yDirty[0], 0.0f) << bad;
        EXPECT_EQ(yDirty, yClean) << "the bad sample is remembered as 0 (" << bad << ")";
    }
}

// The step on hand-made coefficients: underflow and overflow become 0, and a section
// running away is silenced for that sample and restarts from rest.
TEST(BiQuad, StepGuards)
{
    const struct {
        const char* pWhat;
        _FilterTaps taps;
        std::vector<float> x, y;
    } kCases[] = {
        {"runaway", {0, 0, 1.0f, 0, 0, -2.0f, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 1}, {1, 2, 4, 8, 16, 32, 0, 0, 1}},
        {"exactly 50 passes", {0, 0, 50.0f, 0, 0, 0, 0}, {1, -1, 0}, {50, -50, 0}},
        {"subnormal", {0, 0, 1e-30f, 1e-30f, 0, 0, 0}, {1e-10f, 1e-10f}, {0, 0}},
        {"overflow", {0, 0, 0x1p100f, 0, 0, 0, 0}, {0x1p100f, 0x1p-100f}, {0, 1}},
    };
    for (const auto& c : kCases) {
        _FilterTaps taps = c.taps;
        // Zeroed state means the section starts from rest.
        _FilterState state = {};
        for (size_t i = 0; i < c.x.size(); ++i)
            EXPECT_EQ(CBiQuadFilter::Filter(&taps, &state, c.x[i]), c.y[i]) << c.pWhat << " sample " << i;
    }
}

// Zero results leave as +0 whatever their sign (the fast path keeps +0 as it is, the guard
// turns -0 into +0), and the history remembers +0.
TEST(BiQuad, ZeroResultsArePositive)
{
    const struct {
        const char* pWhat;
        _FilterTaps taps;
    } kCases[] = {
        {"every term -0", {0, 0, -1.0f, -1.0f, -1.0f, 0, 0}},
        {"every term +0", {0, 0, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
        {"mixed signs", {0, 0, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f}},
    };
    for (const auto& c : kCases) {
        _FilterTaps taps = c.taps;
        _FilterState state = {};
        // Four samples, so that later samples also run on the remembered +0 history.
        for (int i = 0; i < 4; ++i) {
            const float y = CBiQuadFilter::Filter(&taps, &state, 0.0f);
            EXPECT_EQ(y, 0.0f) << c.pWhat;
            EXPECT_FALSE(std::signbit(y)) << c.pWhat << " sample " << i;
            EXPECT_FALSE(std::signbit(state.y1)) << c.pWhat << " sample " << i;
        }
    }
}

TEST(BiQuad, ResetClearsHistoryAndParametersKeepIt)
{
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    CBiQuadFilter fresh, used;
    const std::vector<float> yFresh = RunChannel0(fresh, impulse);
    RunChannel0(used, impulse);
    // Setting Q to its current value recomputes the taps but keeps the history, so the impulse
    // tail still rings into the following silent block.
    used.SetParameter(2, 0.5f); // same value: coefficients recomputed, history kept
    EXPECT_NE(RunChannel0(used, std::vector<float>(64, 0.0f)), std::vector<float>(64, 0.0f));
    // Reset reports success with 1 and clears history, so a new impulse gives exactly the fresh
    // response.
    EXPECT_EQ(used.Reset(), 1);
    EXPECT_EQ(RunChannel0(used, impulse), yFresh);
}

TEST(BiQuad, ChannelsAreIndependent)
{
    CBiQuadFilter filter;
    std::vector<float> left = qvtest::NoiseBlock(300, 5), right = left;
    float* pp[2] = {left.data(), right.data()};
    filter.ProcessBlock(pp, pp, 300, false);
    // Identical input on both channels must give identical output, which fails if the channels
    // share history.
    EXPECT_EQ(left, right);
}

TEST(BiQuad, BlockContract)
{
    CBiQuadFilter filter;
    filter.Init(EQ, 0.0f, 0.55f, 0.8f, 0.9f);
    qvtest::ExpectBlockContract(filter);
    qvtest::ExpectNoSteadyStateAllocation(filter);
}

TEST(BiQuad, Fuzz)
{
    CBiQuadFilter filter;
    qvtest::FuzzFilter(filter, 0xb1c0u);
}

} // namespace
