#include "measure.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include <fftw3.h>

#include "audiofile.h"
#include "compander.h"
#include "errors.h"
#include "noisegate.h"

namespace {

const double kPi = 3.14159265358979323846;
const uint32_t kChannels = 2; // the signal on the left input; both outputs are read
const uint32_t kBlock = 512;

// Interleaved stereo frames in memory, as a source and a sink of the render engine.
class CMemorySource : public IQVSource {
public:
    explicit CMemorySource(const std::vector<float>& frames) : m_Frames(frames) {}
    uint32_t Read(float* pfFrames, uint32_t dwFrames) override
    {
        const size_t left = m_Frames.size() / kChannels - m_Pos;
        const uint32_t n = uint32_t(std::min<size_t>(left, dwFrames));
        std::copy_n(m_Frames.begin() + long(m_Pos * kChannels), size_t(n) * kChannels, pfFrames);
        m_Pos += n;
        return n;
    }

private:
    const std::vector<float>& m_Frames;
    size_t m_Pos = 0;
};

class CMemorySink : public IQVSink {
public:
    void Write(const float* pfFrames, uint32_t dwFrames) override
    {
        m_Frames.insert(m_Frames.end(), pfFrames, pfFrames + size_t(dwFrames) * kChannels);
    }
    std::vector<float> m_Frames;
};

// Runs the stage over interleaved stereo input; the output is aligned with the input
// (the engine trims the effect's delay).
std::vector<float> Run(const QVRenderStage& stage, const std::vector<float>& input, uint32_t dwRate)
{
    CMemorySource source(input);
    CMemorySink sink;
    sink.m_Frames.reserve(input.size());
    QVRenderOptions options;
    options.dwBlock = kBlock;
    QVRender({stage}, source, sink, dwRate, kChannels, input.size() / kChannels, options);
    return sink.m_Frames;
}

// One steady tone of a test signal: dwSettle frames to let the effect settle, then
// dwMeasure frames that are analysed.
struct Tone {
    double dFrequency, dAmplitude;
    size_t settle, measure, start = 0; // start: first measured frame
};

// The tones one after the other, phase continuous, on the left input; the right is silent.
std::vector<float> Synthesize(std::vector<Tone>& tones, uint32_t dwRate)
{
    size_t total = 0;
    for (const Tone& t : tones) total += t.settle + t.measure;
    std::vector<float> frames;
    frames.reserve(total * kChannels);
    double dPhase = 0.0;
    for (Tone& t : tones) {
        const double dStep = 2.0 * kPi * t.dFrequency / dwRate;
        for (size_t i = 0; i < t.settle + t.measure; ++i) {
            if (i == t.settle) t.start = frames.size() / kChannels;
            frames.push_back(float(t.dAmplitude * std::sin(dPhase)));
            frames.push_back(0.0f);
            dPhase = std::fmod(dPhase + dStep, 2.0 * kPi);
        }
    }
    return frames;
}

// The magnitude of the component at dFrequency in a window of one channel, Hann weighted.
// With the same window on input and output their ratio is the effect's gain at that
// frequency.
double Component(const std::vector<float>& frames, const Tone& t, uint32_t dwRate, uint32_t dwChannel)
{
    std::complex<double> sum = 0.0;
    const double dStep = 2.0 * kPi * t.dFrequency / dwRate;
    const double n = double(t.measure);
    for (size_t i = 0; i < t.measure; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * (double(i) + 0.5) / n);
        sum += w * double(frames[(t.start + i) * kChannels + dwChannel]) * std::polar(1.0, -dStep * double(i));
    }
    return std::abs(sum);
}

// The output's component: both channels' power together.
double OutputComponent(const std::vector<float>& frames, const Tone& t, uint32_t dwRate)
{
    return std::hypot(Component(frames, t, dwRate, 0), Component(frames, t, dwRate, 1));
}

double Decibels(double dRatio) { return dRatio > 1e-15 ? 20.0 * std::log10(dRatio) : -300.0; }

size_t Frames(double dSeconds, uint32_t dwRate) { return size_t(std::ceil(dSeconds * dwRate)); }

// Long enough for a level detector to settle on the first tone.
const double kFirstSettle = 0.6;

} // namespace

QVCurve QVMeasureResponseAt(const QVRenderStage& stage, uint32_t dwRate, double dLevelDb,
                            const std::vector<double>& frequencies)
{
    const double dAmplitude = std::pow(10.0, dLevelDb / 20.0);
    std::vector<Tone> tones;
    for (double f : frequencies) {
        // Filters settle within a few periods; the analysis window holds at least six
        // periods, so that the Hann window separates the tone from its mirror image.
        const double dSettle = tones.empty() ? kFirstSettle : std::max(0.04, 3.0 / f);
        tones.push_back(Tone{f, dAmplitude, Frames(dSettle, dwRate), Frames(std::max(0.02, 6.0 / f), dwRate)});
    }
    const std::vector<float> input = Synthesize(tones, dwRate);
    const std::vector<float> output = Run(stage, input, dwRate);
    QVCurve curve;
    for (const Tone& t : tones) {
        curve.x.push_back(t.dFrequency);
        curve.y.push_back(Decibels(OutputComponent(output, t, dwRate) / Component(input, t, dwRate, 0)));
    }
    return curve;
}

QVCurve QVMeasureResponse(const QVRenderStage& stage, uint32_t dwRate, double dLevelDb, int iPointsPerOctave)
{
    std::vector<double> frequencies;
    const double dTop = std::min(20000.0, 0.45 * dwRate);
    for (int i = 0;; ++i) {
        const double f = 20.0 * std::pow(2.0, double(i) / iPointsPerOctave);
        if (f > dTop * 1.0001) break;
        frequencies.push_back(f);
    }
    if (frequencies.back() < dTop * 0.999) frequencies.push_back(dTop);
    return QVMeasureResponseAt(stage, dwRate, dLevelDb, frequencies);
}

QVCurve QVMeasureStatic(const QVRenderStage& stage, uint32_t dwRate, double dFrequency, double dFromDb, double dToDb,
                        double dStepDb)
{
    std::vector<Tone> tones;
    // A whole number of periods, so that the RMS of a steady tone is exact.
    const double dPeriods = std::ceil(0.05 * dFrequency);
    const size_t measure = size_t(std::lround(dPeriods * dwRate / dFrequency));
    for (double dLevel = dFromDb; dLevel <= dToDb + 1e-9; dLevel += dStepDb)
        tones.push_back(Tone{dFrequency, std::pow(10.0, dLevel / 20.0),
                             Frames(tones.empty() ? kFirstSettle : 0.1, dwRate), measure});
    const std::vector<float> output = Run(stage, Synthesize(tones, dwRate), dwRate);
    QVCurve curve;
    for (const Tone& t : tones) {
        double dSum = 0.0;
        for (size_t i = 0; i < t.measure * kChannels; ++i) {
            const double v = output[t.start * kChannels + i];
            dSum += v * v;
        }
        curve.x.push_back(Decibels(t.dAmplitude));
        curve.y.push_back(Decibels(std::sqrt(2.0 * dSum / double(t.measure))));
    }
    return curve;
}

namespace {

// Band levels of the left channel: Welch average over Hann windows, summed into sixth-
// octave bands from 20 Hz, in dB where a full-scale sine is 0 dB.
QVCurve Spectrum(const std::vector<float>& frames, uint32_t dwRate)
{
    const int n = 8192;
    std::vector<double> in(n), power(n / 2 + 1, 0.0), window(n);
    std::vector<std::complex<double>> out(n / 2 + 1);
    double dWindowPower = 0.0;
    for (int i = 0; i < n; ++i) {
        window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * (i + 0.5) / n);
        dWindowPower += window[i] * window[i];
    }
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    const size_t frames_ = frames.size() / kChannels;
    int iWindows = 0;
    for (size_t start = 0; start == 0 || start + n <= frames_; start += n / 2) {
        for (int i = 0; i < n; ++i)
            in[i] = start + i < frames_ ? window[i] * frames[(start + i) * kChannels] : 0.0;
        fftw_execute(plan);
        for (int k = 0; k <= n / 2; ++k) power[k] += std::norm(out[k]);
        ++iWindows;
    }
    fftw_destroy_plan(plan);
    QVCurve curve;
    const double dBin = double(dwRate) / n;
    for (int b = 0;; ++b) {
        const double dCentre = 20.0 * std::pow(2.0, b / 6.0);
        if (dCentre > std::min(20000.0, 0.45 * dwRate)) break;
        const int k0 = int(std::ceil(dCentre * std::pow(2.0, -1.0 / 12) / dBin));
        const int k1 = int(std::floor(dCentre * std::pow(2.0, 1.0 / 12) / dBin));
        if (k1 < k0 || k0 < 1) continue;
        double dSum = 0.0;
        for (int k = k0; k <= k1; ++k) dSum += power[k];
        // Parseval: mean square in the band = 2 sum |X|^2 / (N * sum w^2); a sine of
        // peak A has mean square A^2 / 2.
        const double dMeanSquare = 2.0 * dSum / iWindows / (double(n) * dWindowPower);
        curve.x.push_back(dCentre);
        curve.y.push_back(10.0 * std::log10(std::max(2.0 * dMeanSquare, 1e-20)));
    }
    return curve;
}

QVCurve LevelOverTime(const std::vector<float>& frames, uint32_t dwRate)
{
    QVCurve curve;
    const size_t step = std::max<size_t>(1, dwRate / 20), total = frames.size() / kChannels;
    for (size_t start = 0; start < total; start += step) {
        const size_t end = std::min(total, start + step);
        double dSum = 0.0;
        for (size_t i = start; i < end; ++i) dSum += double(frames[i * kChannels]) * frames[i * kChannels];
        curve.x.push_back(double(start + end) / 2.0 / dwRate);
        curve.y.push_back(std::max(-120.0, Decibels(std::sqrt(2.0 * dSum / double(end - start)))));
    }
    return curve;
}

} // namespace

QVFileMeasurement QVMeasureFile(const QVRenderStage& stage, const std::string& path)
{
    CQVInputFile file(path);
    if (file.Channels() < 1 || file.Channels() > 2)
        throw QVFileError("'" + path + "' has " + std::to_string(file.Channels()) +
                          " channels; quillmark plots mono and stereo files only");
    if (file.Rate() < 8000 || file.Rate() > 384000)
        throw QVFileError("'" + path + "' has a sample rate of " + std::to_string(file.Rate()) +
                          " Hz; quillmark plots rates from 8000 to 384000 Hz");
    std::vector<float> input;
    std::vector<float> block(4096 * size_t(file.Channels()));
    for (;;) {
        const uint32_t n = file.Read(block.data(), 4096);
        for (uint32_t i = 0; i < n; ++i) {
            input.push_back(block[size_t(i) * file.Channels()]);
            input.push_back(block[size_t(i) * file.Channels() + file.Channels() - 1]);
        }
        if (n < 4096) break;
    }
    if (input.empty()) throw QVFileError("'" + path + "' holds no audio");
    const std::vector<float> output = Run(stage, input, file.Rate());
    QVFileMeasurement m;
    m.dwRate = file.Rate();
    m.dSeconds = double(input.size() / kChannels) / file.Rate();
    m.spectrumBefore = Spectrum(input, file.Rate());
    m.spectrumAfter = Spectrum(output, file.Rate());
    m.levelBefore = LevelOverTime(input, file.Rate());
    m.levelAfter = LevelOverTime(output, file.Rate());
    return m;
}

bool QVIsDynamics(CFilterWrap* pEffect)
{
    for (int32 i = 0; i < pEffect->GetFilterCount(); ++i) {
        const CFilterNode* pNode = pEffect->GetFilterNode(i);
        if (pNode && pNode->m_pFilter &&
            (dynamic_cast<CCompander*>(pNode->m_pFilter) || dynamic_cast<CNoiseGate*>(pNode->m_pFilter)))
            return true;
    }
    return false;
}
