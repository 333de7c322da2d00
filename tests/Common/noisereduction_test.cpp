/*
 * Exercises CNoiseReduction, a single-parameter noise reduction that analyses audio in 1024-sample
 * frames advanced by 256-sample hops and delays its output by one window. Render streams a signal
 * through ProcessBlock in fixed blocks, so most tests compare whole outputs between filters fed
 * the same input in different ways: cut into other blocks, in place and adding, after Reset or a
 * block size change, or from a clone. Other tests check the analysis and synthesis windows, how
 * the internal stores are sized from the block size, the level sines come out at for several
 * strengths, the refusal of oversized blocks and unusable shapes, allocation-free steady
 * processing, and a fuzz run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "noisereduction.h"
#include "support/alloc_counter.h"
#include "support/filter_fuzz.h"

namespace {

// The window length is also the delay from input to output; the hop spaces the computed frames and
// sets the period of the ripple a constant shows.
const int kDelay = 1024;    // window length
const int kPeriod = 256;    // hop
// A middle strength, displayed as 0.36, used throughout as a typical setting.
const float kSharpenerStrength = 0.3609f;

typedef std::vector<float> Signal;

Signal Noise(size_t frames, unsigned seed, float amplitude = 0.5f)
{
    // A fixed seed keeps each signal reproducible, so outputs can be compared exactly.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    Signal x(frames);
    for (float& v : x) v = u(rng);
    return x;
}

Signal Sine(size_t frames, float amplitude, double hz)
{
    Signal x(frames);
    // Phase is computed at 48000 Hz, the base default rate.
    for (size_t i = 0; i < frames; ++i) x[i] = amplitude * float(std::sin(2.0 * M_PI * hz * double(i) / 48000.0));
    return x;
}

// Streams one or two channels through the filter in blocks of dwBlock frames (the last
// one shorter), out of place and replacing. An empty right channel means mono.
void Render(CNoiseReduction& filter, const Signal& left, const Signal& right, uint32 dwBlock, Signal& outLeft,
            Signal& outRight)
{
    outLeft.assign(left.size(), 0.0f);
    outRight.assign(right.size(), 0.0f);
    for (size_t s = 0; s < left.size(); s += dwBlock) {
        // The last block takes what is left: 6000 frames in blocks of 512 make 11 full blocks and
        // one of 368.
        const uint32 n = uint32(std::min<size_t>(dwBlock, left.size() - s));
        // ProcessBlock takes non-const channel pointers, hence the const_cast. A null right
        // pointer makes the run mono.
        float* ppIn[2] = {const_cast<float*>(left.data()) + s, right.empty() ? nullptr : const_cast<float*>(right.data()) + s};
        float* ppOut[2] = {outLeft.data() + s, right.empty() ? nullptr : outRight.data() + s};
        // ASSERT here only returns from Render. A result of 0 means the block was refused.
        ASSERT_EQ(filter.ProcessBlock(ppIn, ppOut, n, false), 1);
    }
}

// Each call makes a fresh filter, so every result starts from silent history.
Signal RenderMono(float fStrength, const Signal& x, uint32 dwBlock = 512)
{
    CNoiseReduction filter;
    filter.SetParameter(0, fStrength);
    Signal y, unused;
    Render(filter, x, Signal(), dwBlock, y, unused);
    return y;
}

float PeakAfter(const Signal& y, size_t from)
{
    float peak = 0.0f;
    // Callers pass a start past the delay and start-up, so the transient does not count.
    for (size_t i = from; i < y.size(); ++i) peak = std::max(peak, std::fabs(y[i]));
    return peak;
}

// ---------------------------------------------------------------------------------------
// Identity and texts

TEST(NoiseReduction, IdentityNamesAndTexts)
{
    CNoiseReduction filter;
    char szText[64];
    filter.GetEffectName(szText);
    EXPECT_STREQ(szText, "NoiseReduction");
    EXPECT_EQ(filter.GetUniqueID(), QVFourCC('Q', 'V', 'n', 'r'));
    EXPECT_EQ(filter.GetParameterCount(), 1);
    EXPECT_EQ(filter.GetParameter(0), 0.5f);
    filter.GetParameterName(0, szText);
    EXPECT_STREQ(szText, "Noise Reduction");

    // The label is cleared to an empty string for every index, in range or not. Name and display
    // leave the buffer alone for any index other than 0.
    for (int32 lIndex : {-1, 0, 1, 5}) {
        std::strcpy(szText, "untouched");
        filter.GetParameterLabel(lIndex, szText);
        EXPECT_STREQ(szText, "") << "index " << lIndex;
        if (lIndex == 0) continue;
        std::strcpy(szText, "untouched");
        filter.GetParameterName(lIndex, szText);
        filter.GetParameterDisplay(lIndex, szText);
        EXPECT_STREQ(szText, "untouched") << "index " << lIndex;
    }

    const struct {
        float fValue;
        const char* szDisplay;
    } displays[] = {{0.5f, "0.50"}, {kSharpenerStrength, "0.36"}, {0.0f, "0.00"}, {1.0f, "1.00"}, {0.672f, "0.67"}};
    for (const auto& d : displays) {
        filter.SetParameter(0, d.fValue);
        filter.GetParameterDisplay(0, szText);
        EXPECT_STREQ(szText, d.szDisplay);
    }
}

TEST(NoiseReduction, CloneCopiesStrengthAndBlockSizeCreateIsDefault)
{
    CNoiseReduction original;
    original.SetParameter(0, 0.9f);
    // Clone copies the block size of 300, but Create starts at the defaults 0.5 and 512.
    original.SetBlockSize(300);
    CNoiseReduction* pClone = static_cast<CNoiseReduction*>(original.Clone());
    CNoiseReduction* pFresh = static_cast<CNoiseReduction*>(original.Create());
    ASSERT_NE(pClone, nullptr);
    ASSERT_NE(pFresh, nullptr);
    EXPECT_EQ(pClone->GetParameter(0), 0.9f);
    EXPECT_EQ(pClone->GetBlockSize(), 300u);
    EXPECT_EQ(pFresh->GetParameter(0), 0.5f);
    EXPECT_EQ(pFresh->GetBlockSize(), 512u);

    const Signal x = Noise(4096, 3);
    Signal a, b, unused;
    Render(original, x, Signal(), 300, a, unused);
    Render(*pClone, x, Signal(), 300, b, unused);
    // The same strength, block size and input give identical output from original and clone.
    EXPECT_EQ(a, b);
    pClone->Delete();
    pFresh->Delete();
}

// ---------------------------------------------------------------------------------------
// Filter bank

TEST(NoiseReduction, WindowsAreSymmetricAndTheAnalysisWindowSumsToTwo)
{
    CNoiseReduction filter;
    // The window size equals the 1024-sample delay, and both window tables are indexed over that
    // length.
    ASSERT_EQ(filter.GetWindowSize(), kDelay);
    const float* a = filter.GetAnalysisWindow();
    const float* s = filter.GetSynthesisWindow();
    double sum = 0.0;
    for (int i = 0; i < kDelay; ++i) {
        sum += a[i];
        // The analysis window must be symmetric to 1e-7, the synthesis one only to 1e-4.
        EXPECT_NEAR(a[i], a[kDelay - 1 - i], 1e-7);
        EXPECT_NEAR(s[i], s[kDelay - 1 - i], 1e-4);
    }
    // The analysis taps add up to 2.
    EXPECT_NEAR(sum, 2.0, 1e-5);
    // The interpolating factor of the synthesis window crosses zero every 256 samples
    // from the centre; the analysis one every 512, so 256 off-centre it is still large.
    EXPECT_LT(std::fabs(s[511 - 256]), std::fabs(s[511]) * 0.01f);
    EXPECT_GT(std::fabs(a[511 - 256]), std::fabs(a[511]) * 0.2f);
}

TEST(NoiseReduction, StoresAreSizedForTheBlockSizeWithinBounds)
{
    // The expected shift is 2 × max(block, 256) + 1024, with blocks above 65536 treated as 65536.
    // So 257 gives 514 + 1024 = 1538, both 64 and 0 give 1536, and 0xFFFFFFFF gives the same as
    // 65536.
    const struct {
        uint32 dwBlock;
        int32 lShift;
    } cases[] = {{512, 2048}, {64, 1536}, {0, 1536}, {256, 1536}, {257, 1538}, {1024, 3072},
                 {65536, 2 * 65536 + 1024}, {0xFFFFFFFFu, 2 * 65536 + 1024}};
    for (const auto& c : cases) {
        CNoiseReduction filter;
        EXPECT_EQ(filter.SetBlockSize(c.dwBlock), 1);
        // GetBlockSize reports the size asked for, uncapped, while the store sizing is bounded.
        EXPECT_EQ(filter.GetBlockSize(), c.dwBlock);
        EXPECT_EQ(filter.GetShiftSize(), c.lShift) << "block size " << c.dwBlock;
    }
}

TEST(NoiseReduction, ImpulseComesOutOneWindowLaterAtStrengthZero)
{
    Signal x(8192, 0.0f);
    x[100] = 1.0f;
    const Signal y = RenderMono(0.0f, x);
    // Finds the index of the largest magnitude, using a comparator on absolute values.
    const size_t peak = size_t(std::max_element(y.begin(), y.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) - y.begin());
    // The impulse at sample 100 comes out 1024 samples later, at 1124, scaled to about 0.868.
    EXPECT_EQ(peak, 100u + kDelay);
    EXPECT_NEAR(y[peak], 0.868f, 0.01f);
    // Time aliasing of the folded frames leaves small echoes one transform away; the
    // rest is rounding.
    for (size_t i = 0; i < y.size(); ++i) {
        if (i == peak) continue;
        // Only the two samples 512 away from the peak may reach 0.02; every other sample must stay
        // under 1e-6.
        const float limit = (i + 512 == peak || i == peak + 512) ? 0.02f : 1e-6f;
        ASSERT_LT(std::fabs(y[i]), limit) << "sample " << i;
    }
}

TEST(NoiseReduction, StrengthZeroPassesAConstantWithThePeriodicWindowRipple)
{
    // A constant 1.0 at strength 0 keeps its level, apart from the ripple the overlapping frames
    // give.
    const Signal y = RenderMono(0.0f, Signal(8192, 1.0f));
    float lo = 2.0f, hi = -2.0f;
    // Starts at 2048 so the delay and start-up are past; from there the output repeats every 256
    // samples to within 1e-6.
    for (size_t i = 2 * kDelay; i < y.size(); ++i) {
        lo = std::min(lo, y[i]);
        hi = std::max(hi, y[i]);
        if (i + kPeriod < y.size()) {
            ASSERT_NEAR(y[i], y[i + kPeriod], 1e-6f) << "sample " << i;
        }
    }
    // The ripple spans about 0.852 to 1.0.
    EXPECT_NEAR(lo, 0.852f, 0.003f);
    EXPECT_NEAR(hi, 1.0f, 0.001f);
    // Nothing comes out of the first frame: it reads only the initial silence.
    for (int i = 0; i < kPeriod; ++i) ASSERT_EQ(y[size_t(i)], 0.0f);
}

// One row of the sine table: strength, input amplitude, expected output peak and its tolerance.
struct SineCase {
    float fStrength;
    float fAmplitude;
    float fExpected;
    float fTolerance;
};

class SineLevels : public ::testing::TestWithParam<SineCase> {};

// Loud partials pass, quiet ones are pushed down the harder the higher the strength.
TEST_P(SineLevels, OneKilohertzSineComesOutAtTheExpectedPeak)
{
    const SineCase& c = GetParam();
    // Half a second at 48000 Hz; PeakAfter skips the first 4096 samples.
    const Signal y = RenderMono(c.fStrength, Sine(24000, c.fAmplitude, 1000.0));
    EXPECT_NEAR(PeakAfter(y, 4096), c.fExpected, c.fTolerance);
}

// Strength 0 passes both levels. At 0.3609 the 0.5 sine loses about 8% while the 0.01 one falls to
// 0.003; at full strength 0.5 drops to 0.37 and 0.01 to 0.0003.
INSTANTIATE_TEST_SUITE_P(NoiseReduction, SineLevels,
                         ::testing::Values(SineCase{0.0f, 0.5f, 0.5f, 0.002f}, SineCase{0.0f, 0.01f, 0.01f, 0.00004f},
                                           SineCase{kSharpenerStrength, 0.5f, 0.46f, 0.01f},
                                           SineCase{kSharpenerStrength, 0.01f, 0.003f, 0.0001f},
                                           SineCase{1.0f, 0.5f, 0.37f, 0.005f},
                                           SineCase{1.0f, 0.01f, 0.0003f, 0.00003f}));

// The DC and Nyquist values share slot pair 0 and are shaped as one complex value: with
// both present they get the same gain, where shaping them apart would not (0.6 and 0.8
// give gains 1.20 and 1.51 at full strength).
TEST(NoiseReduction, DcAndNyquistAreShapedTogether)
{
    Signal x(8192);
    // A DC level of 0.3 plus a ±0.4 alternation, which is the Nyquist component.
    for (size_t i = 0; i < x.size(); ++i) x[i] = 0.3f + ((i & 1) ? -0.4f : 0.4f);
    const Signal y = RenderMono(1.0f, x);
    double dc = 0.0, nyquist = 0.0;
    // Eight hops are measured after twice the delay, so every frame in the span is steady.
    const size_t from = 2 * kDelay, count = 8 * kPeriod;
    for (size_t i = from; i < from + count; ++i) {
        dc += y[i];
        // Multiplying by the alternating sign turns the Nyquist component into a plain sum like
        // the DC one.
        nyquist += (i & 1) ? -y[i] : y[i];
    }
    // Each gain is the measured mean divided by its input amplitude.
    const double dcGain = dc / double(count) / 0.3, nyquistGain = nyquist / double(count) / 0.4;
    EXPECT_NEAR(dcGain / nyquistGain, 1.0, 0.01);
    EXPECT_GT(dcGain, 1.4) << "a magnitude of 1 at q = 1.8 is raised";
}

// Frames are computed only when the output runs short, so how the stream is cut into
// blocks changes nothing, down to single samples and blocks shorter than a hop.
TEST(NoiseReduction, BlockPartitionDoesNotChangeTheOutput)
{
    // The two sides carry different signals, so a mix-up between channels would show.
    const Signal left = Noise(6000, 11), right = Sine(6000, 0.3f, 440.0);
    CNoiseReduction reference;
    reference.SetParameter(0, kSharpenerStrength);
    Signal refLeft, refRight;
    Render(reference, left, right, 512, refLeft, refRight);
    // Every size is at most the default block size of 512, including sizes below, at and just
    // around the 256-sample hop.
    for (uint32 dwBlock : {1u, 64u, 100u, 255u, 256u, 257u, 511u}) {
        CNoiseReduction filter;
        filter.SetParameter(0, kSharpenerStrength);
        Signal outLeft, outRight;
        Render(filter, left, right, dwBlock, outLeft, outRight);
        // Exact equality, not a tolerance: the partition must not even change rounding.
        EXPECT_EQ(outLeft, refLeft) << "blocks of " << dwBlock;
        EXPECT_EQ(outRight, refRight) << "blocks of " << dwBlock;
    }
}

TEST(NoiseReduction, RefusesBlocksOverTheBlockSizeWithoutTouchingAnything)
{
    const Signal x = Noise(2048, 5);
    CNoiseReduction refused, plain;
    Signal in(600, 0.25f), out(600, 7.0f);
    float* ppIn[2] = {in.data(), in.data()};
    float* ppOut[2] = {out.data(), out.data()};
    // 600 frames exceed the default block size of 512, so both the replacing and the adding call
    // answer 0.
    EXPECT_EQ(refused.ProcessBlock(ppIn, ppOut, 600, false), 0);
    EXPECT_EQ(refused.ProcessBlock(ppIn, ppIn, 600, true), 0);
    // Neither the output nor the input buffer was written.
    EXPECT_EQ(out, Signal(600, 7.0f));
    EXPECT_EQ(in, Signal(600, 0.25f));
    // The refused block left no trace in the history.
    Signal a, b, unused;
    // Run from its current state, the refused filter matches one that never saw the block.
    Render(refused, x, Signal(), 512, a, unused);
    Render(plain, x, Signal(), 512, b, unused);
    EXPECT_EQ(a, b);

    // Once the block size allows it, the block is processed as by a fresh filter.
    EXPECT_EQ(refused.SetBlockSize(1024), 1);
    // After the size is raised to 1024, the same block is accepted.
    EXPECT_EQ(refused.ProcessBlock(ppIn, ppOut, 600, false), 1);
    CNoiseReduction fresh;
    fresh.SetBlockSize(1024);
    Signal expected;
    Render(fresh, in, Signal(), 600, expected, unused);
    // The result matches a fresh filter given the same block size and input.
    EXPECT_EQ(out, expected);
    EXPECT_EQ(out[0], 0.0f) << "the delay starts with silence";
}

TEST(NoiseReduction, AddsInPlaceAndSkipsAbsentChannels)
{
    const Signal left = Noise(3000, 21), right = Noise(3000, 22);
    CNoiseReduction stereo;
    Signal refLeft, refRight;
    // The reference stereo run, replacing, in blocks of 500.
    Render(stereo, left, right, 500, refLeft, refRight);

    // Mono: the right output is never written, the left equals the stereo run's.
    CNoiseReduction mono;
    Signal monoLeft, unused;
    Render(mono, left, Signal(), 500, monoLeft, unused);
    // The left output of a mono run is bit-identical to the stereo run's left.
    EXPECT_EQ(monoLeft, refLeft);

    // In place and adding onto what the buffers held.
    CNoiseReduction adding;
    Signal bufLeft = left, bufRight = right;
    for (size_t s = 0; s < left.size(); s += 500) {
        Signal heldLeft(bufLeft.begin() + long(s), bufLeft.begin() + long(s + 500));
        Signal heldRight(bufRight.begin() + long(s), bufRight.begin() + long(s + 500));
        float* pp[2] = {bufLeft.data() + s, bufRight.data() + s};
        // The true flag adds the filtered block onto the buffer; input and output are the same
        // arrays here.
        ASSERT_EQ(adding.ProcessBlock(pp, pp, 500, true), 1);
        for (size_t i = 0; i < 500; ++i) {
            // Each sample must be exactly what the buffer held plus the replacing run's output.
            ASSERT_EQ(bufLeft[s + i], heldLeft[i] + refLeft[s + i]);
            ASSERT_EQ(bufRight[s + i], heldRight[i] + refRight[s + i]);
        }
    }

    float absent = 3.0f;
    // Left has no input and right has no output, so neither channel is written and the value 3.0
    // stays as it was.
    float* ppIn[2] = {nullptr, &absent};
    float* ppOut[2] = {&absent, nullptr};
    EXPECT_EQ(stereo.ProcessBlock(ppIn, ppOut, 1, false), 1);
    EXPECT_EQ(absent, 3.0f);
}

// Both channel slots follow every block size, whatever channel count was announced.
TEST(NoiseReduction, ChannelCountNeverLeavesASlotUndersized)
{
    const Signal left = Noise(4096, 31), right = Noise(4096, 32);
    CNoiseReduction reference;
    reference.SetBlockSize(1024);
    Signal refLeft, refRight;
    Render(reference, left, right, 1024, refLeft, refRight);
    // Channel counts from 0 to 64 are announced; the two-channel output must match the reference
    // in every case.
    for (uint32 dwChannels : {0u, 1u, 3u, 64u}) {
        CNoiseReduction filter;
        // The count is set before the block size, so the stores that SetBlockSize builds come
        // after it.
        filter.SetChannels(dwChannels);
        filter.SetBlockSize(1024);
        Signal outLeft, outRight;
        Render(filter, left, right, 1024, outLeft, outRight);
        EXPECT_EQ(outLeft, refLeft) << dwChannels << " channels";
        EXPECT_EQ(outRight, refRight) << dwChannels << " channels";
    }
}

TEST(NoiseReduction, ResetAndBlockSizeRestartTheHistory)
{
    const Signal first = Noise(3000, 41), second = Noise(3000, 42);
    Signal expected, unused, out;
    CNoiseReduction fresh;
    Render(fresh, second, Signal(), 512, expected, unused);

    CNoiseReduction filter;
    Render(filter, first, Signal(), 512, out, unused);
    // Reset answers 1 and clears the history, so the second signal comes out as from a fresh
    // filter.
    EXPECT_EQ(filter.Reset(), 1);
    Render(filter, second, Signal(), 512, out, unused);
    EXPECT_EQ(out, expected);

    Render(filter, first, Signal(), 512, out, unused);
    // Changing the block size also clears the history.
    filter.SetBlockSize(1024);
    Render(filter, second, Signal(), 512, out, unused);
    EXPECT_EQ(out, expected);
}

// A host announcing the block size it already announced changes nothing: no rebuilt
// tables, no lost history (the output continues as if nothing had been said).
TEST(NoiseReduction, AnUnchangedBlockSizeKeepsTheHistory)
{
    const Signal first = Noise(3000, 41), second = Noise(3000, 42);
    Signal expected, out, unused;
    CNoiseReduction reference, filter;
    // Both filters start at 512, so the later repeat on filter alone is the only difference
    // between them.
    for (CNoiseReduction* p : {&reference, &filter}) p->SetBlockSize(512);
    Render(reference, first, Signal(), 512, out, unused);
    Render(reference, second, Signal(), 512, expected, unused);
    Render(filter, first, Signal(), 512, out, unused);
    // The same size as before keeps the history, so the output continues across the call.
    filter.SetBlockSize(512);
    Render(filter, second, Signal(), 512, out, unused);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(filter.GetBlockSize(), 512u);
}

TEST(NoiseReduction, StoresCapTheLongestBlock)
{
    CNoiseReduction filter;
    // The largest block size a host can announce; the stores stop at kMaxBlockSize.
    filter.SetBlockSize(0xFFFFFFFFu);
    const uint32 dwMax = CNoiseReduction::kMaxBlockSize;
    Signal in(dwMax + 1, 0.5f), out(dwMax + 1, 9.0f);
    float* ppIn[2] = {in.data(), in.data()};
    float* ppOut[2] = {out.data(), out.data()};
    // One frame over the cap is refused and leaves the output untouched.
    EXPECT_EQ(filter.ProcessBlock(ppIn, ppOut, dwMax + 1, false), 0);
    EXPECT_EQ(out[0], 9.0f);
    EXPECT_EQ(filter.ProcessBlock(ppIn, ppOut, dwMax, false), 1);
    // At the cap the block is processed; the first output sample is 0 from the initial silent
    // delay.
    EXPECT_EQ(out[0], 0.0f);
    // out[dwMax] lies past the processed block, so it keeps 9.0.
    EXPECT_EQ(out[dwMax], 9.0f);
}

// Shapes that would give an empty transform or a zero hop (processing could then
// never advance) leave the filter refusing blocks until it is rebuilt.
TEST(NoiseReduction, UnusableFilterBankShapesRefuseBlocks)
{
    CNoiseReduction filter;
    Signal buffer(64, 0.5f);
    float* pp[2] = {buffer.data(), buffer.data()};
    // Each row is given to Init with 2 as its last argument, and every one must leave ProcessBlock
    // answering 0.
    const int32 shapes[][3] = {{0, 2, 2}, {40, 2, 2}, {9, 0, 2}, {9, 2, 0}, {3, 2, 16}, {-1, 2, 2}};
    for (const auto& shape : shapes) {
        filter.Init(shape[0], shape[1], shape[2], 2);
        EXPECT_EQ(filter.ProcessBlock(pp, pp, 64, false), 0) << shape[0] << " " << shape[1] << " " << shape[2];
    }
    // Rebuilding the same object with a usable shape restores processing, so the refusals do not
    // stick.
    filter.Init(9, 2, 2, 2);
    EXPECT_EQ(filter.ProcessBlock(pp, pp, 64, false), 1);
}

TEST(NoiseReduction, SteadyStateProcessingAllocatesNothing)
{
    CNoiseReduction filter;
    filter.SetParameter(0, kSharpenerStrength);
    const Signal x = Noise(512, 51);
    Signal left = x, right = x;
    float* pp[2] = {left.data(), right.data()};
    // A first block outside the scope lets the filter finish any setup before counting starts.
    ASSERT_EQ(filter.ProcessBlock(pp, pp, 512, false), 1);
    // Counts heap allocations from here until the scope is read.
    qvtest::AllocationScope scope;
    for (int block = 0; block < 40; ++block) {
        left = x;
        right = x;
        // Blocks alternate between 64 and 512 frames and between adding and replacing, with a
        // strength change after each block.
        ASSERT_EQ(filter.ProcessBlock(pp, pp, block % 3 == 0 ? 64u : 512u, block % 2 == 0), 1);
        filter.SetParameter(0, float(block % 10) / 10.0f);
    }
    // Reset must not allocate either.
    filter.Reset();
    EXPECT_EQ(scope.Count(), 0u);
}

TEST(NoiseReduction, SurvivesWildParametersAndBlocks)
{
    CNoiseReduction prototype;
    // Three fuzz runs, one per seed, each given the prototype and a count of 120.
    for (unsigned seed : {1u, 2u, 3u}) qvtest::FuzzFilter(prototype, seed, 120);
}

} // namespace
