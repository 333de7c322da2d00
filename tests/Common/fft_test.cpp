// The transforms against a direct DFT in double precision, their inverses, and the
// plan's tables against the recurrences they were taken from.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "fft.h"

namespace {

typedef std::vector<float> Signal;

// Seeded with a fixed mt19937, so each run and each size gets the same samples, uniform between
// -amplitude and amplitude.
Signal Noise(size_t frames, unsigned seed, float amplitude)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    Signal x(frames);
    for (float& v : x) v = u(rng);
    return x;
}

// Direct O(n²) sum with the exponent +2πi·k·j/n, in double precision; the transforms under test
// are checked against this sign convention.
std::complex<double> Dft(const std::vector<std::complex<double>>& x, int k)
{
    const int n = int(x.size());
    std::complex<double> sum = 0.0;
    for (int j = 0; j < n; ++j) sum += x[j] * std::polar(1.0, 2.0 * M_PI * double(k) * double(j) / double(n));
    return sum;
}

class TransformSizes : public ::testing::TestWithParam<int> {};

TEST_P(TransformSizes, RealTransformPacksThePositiveSpectrumAndInvertsExactly)
{
    const int M = GetParam();
    const Signal x = Noise(size_t(M), unsigned(M), 1.0f);
    std::vector<std::complex<double>> reference(x.begin(), x.end());
    Signal spectrum = x;
    // The second argument counts complex pairs, so M floats are passed as M / 2.
    QVRealFFT(spectrum.data(), M / 2, true);
    for (int k = 0; k <= M / 2; ++k) {
        const std::complex<double> expected = Dft(reference, k) / double(M);
        // Bins 0 and M/2 are purely real and share the first pair: spectrum[0] holds DC and
        // spectrum[1] the Nyquist bin, e.g. bin 4 for M = 8; every other bin k sits at 2k, 2k + 1.
        const std::complex<double> got = k == 0 ? std::complex<double>(spectrum[0], 0.0)
                                         : k == M / 2 ? std::complex<double>(spectrum[1], 0.0)
                                                      : std::complex<double>(spectrum[2 * k], spectrum[2 * k + 1]);
        EXPECT_NEAR(std::abs(got - expected), 0.0, 1e-6) << "bin " << k;
    }
    Signal back = spectrum;
    QVRealFFT(back.data(), M / 2, false);
    for (int n = 0; n < M; ++n) EXPECT_NEAR(back[n], x[n], 2e-6) << "sample " << n;
}

TEST_P(TransformSizes, ComplexTransformScalesForwardByOneOverTwoNC)
{
    const int NC = GetParam() / 2;
    const Signal x = Noise(size_t(2 * NC), 7, 1.0f);
    std::vector<std::complex<double>> reference(static_cast<size_t>(NC));
    for (int j = 0; j < NC; ++j) reference[j] = std::complex<double>(x[2 * j], x[2 * j + 1]);
    Signal spectrum = x;
    QVComplexFFT(spectrum.data(), NC, true);
    for (int k = 0; k < NC; ++k) {
        const std::complex<double> expected = Dft(reference, k) / double(2 * NC);
        EXPECT_NEAR(std::abs(std::complex<double>(spectrum[2 * k], spectrum[2 * k + 1]) - expected), 0.0, 1e-6);
    }
    QVComplexFFT(spectrum.data(), NC, false);
    for (int n = 0; n < 2 * NC; ++n) EXPECT_NEAR(spectrum[n], x[n], 2e-6) << "float " << n;
}

// The plan's table-driven vector transform gives QVRealFFT's floats, both ways.
TEST_P(TransformSizes, PlanGivesTheRecurrencesFloats)
{
    const int M = GetParam();
    CQVFFTPlan plan;
    ASSERT_TRUE(plan.Init(M));
    for (bool bForward : {true, false}) {
        const Signal x = Noise(size_t(M), unsigned(M) + 11u, 1.0f);
        Signal expected = x, got = x;
        QVRealFFT(expected.data(), M / 2, bForward);
        plan.Transform(got.data(), bForward);
        // memcmp demands bit-identical floats, stricter than ==, which would accept +0 against -0.
        for (int n = 0; n < M; ++n)
            ASSERT_EQ(std::memcmp(&expected[n], &got[n], sizeof(float)), 0) << "float " << n << " forward " << bForward;
    }
}

INSTANTIATE_TEST_SUITE_P(FFT, TransformSizes, ::testing::Values(2, 4, 8, 64, 512, 4096));

TEST(FFTPlan, RefusesLengthsThatAreNotPowersOfTwo)
{
    CQVFFTPlan plan;
    // Zero, one and negative sizes are refused along with non-powers of two; each failed Init
    // leaves the plan not ready.
    for (int32 lSize : {0, 1, 3, 6, 12, 1000, -8}) {
        EXPECT_FALSE(plan.Init(lSize)) << lSize;
        EXPECT_FALSE(plan.IsReady());
    }
    // A plan that has refused sizes still accepts a valid one afterwards.
    EXPECT_TRUE(plan.Init(512));
    EXPECT_EQ(plan.GetSize(), 512);
}

TEST(FFT, BitReverseReordersComplexValues)
{
    const struct {
        int nComplex;
        std::vector<int> order;
    } cases[] = {{1, {0}}, {2, {0, 1}}, {8, {0, 4, 2, 6, 1, 5, 3, 7}}, {16, {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}}};
    for (const auto& c : cases) {
        Signal x(size_t(2 * c.nComplex));
        for (int i = 0; i < c.nComplex; ++i) {
            x[2 * i] = float(i);
            x[2 * i + 1] = float(-i);
        }
        // The count is in floats, and each real part moves together with its negated imaginary
        // partner.
        QVBitReverse(x.data(), 2 * c.nComplex);
        for (int i = 0; i < c.nComplex; ++i) {
            EXPECT_EQ(x[2 * i], float(c.order[i])) << c.nComplex << " values, slot " << i;
            EXPECT_EQ(x[2 * i + 1], -float(c.order[i]));
        }
    }
}

} // namespace
