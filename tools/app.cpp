#include "app.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "audiofile.h"
#include "cli.h"
#include "errors.h"
#include "pipeline.h"
#include "plotcommand.h"
#include "loudness.h"
#include "names.h"
#include "registry.h"
#include "renderer.h"

namespace {

// A control value as JSON: the shortest decimal that reads back as the same float.
double FloatJson(float f)
{
    for (int digits = 1; digits < 9; ++digits) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%.*g", digits, double(f));
        if (std::strtof(sz, nullptr) == f) return std::strtod(sz, nullptr);
    }
    return double(f);
}

// Effects whose output does not line up with the input as a whole after the render
// trims their latency: part of their defined sound, said in `info`.
struct QVAlignmentNote {
    const char* pCode;
    const char* pText;
};
const QVAlignmentNote kAlignmentNotes[] = {
    {"qvsh", "Alignment: the lows pass the noise reduction, which delays them by the latency, and the highs do\n"
             "not; the two bands are summed with that offset (the effect's own sound). A render lines the lows\n"
             "up with the input, so the highs come out one latency early."},
};

// Rate at which list and info show value texts and latencies.
const uint32 kInfoRate = 48000;

// The effects size their delay lines by the sample rate, so a header claiming billions
// of samples a second would have each effect of a chain allocate hundreds of megabytes.
// The bound is the one the Audio Unit components accept.
const uint32 kMostRate = 4000000;

std::string Joined(const std::vector<std::string>& items)
{
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
    return out;
}

int List(const QVCommandLine& cl)
{
    if (cl.json) {
        nlohmann::json all = nlohmann::json::array();
        for (const QVRunnable& r : QVRunnables()) {
            if (cl.namesOnly && !r.pEffect) continue;
            QVEffectPtr effect = QVCreate(r);
            nlohmann::json controls = nlohmann::json::array(), presets = nlohmann::json::array();
            for (int32 c = 0; c < effect->GetControlCount(); ++c) controls.push_back(QVControlName(*effect, c));
            for (int32 p = 0; p < effect->GetPresetCount(); ++p) presets.push_back(QVPresetName(*effect, p));
            nlohmann::json j = {{"name", r.name}, {"shortName", r.shortName}, {"code", r.code},
                                {"kind", r.pEffect ? "effect" : "library filter"}, {"twoChannels", r.pHostable->bTwoChannels},
                                {"controls", controls}, {"presets", presets}};
            if (!r.vstName.empty()) j["vstName"] = r.vstName;
            all.push_back(j);
        }
        std::printf("%s\n", all.dump(2).c_str());
        return QV_EXIT_OK;
    }
    bool bFilters = false;
    if (!cl.namesOnly) std::printf("Effects:\n");
    for (const QVRunnable& r : QVRunnables()) {
        if (cl.namesOnly) {
            if (r.pEffect) std::printf("%s\n", r.shortName.c_str());
            continue;
        }
        if (r.pFilter && !bFilters) {
            std::printf("\nLibrary filters (one filter, every parameter a control):\n");
            bFilters = true;
        }
        QVEffectPtr effect = QVCreate(r);
        std::vector<std::string> controls, presets;
        for (int32 c = 0; c < effect->GetControlCount(); ++c) controls.push_back(QVControlName(*effect, c));
        for (int32 p = 0; p < effect->GetPresetCount(); ++p) presets.push_back(QVPresetName(*effect, p));
        std::printf("  %-16s %s  controls: %s\n", r.shortName.c_str(), r.code.c_str(), Joined(controls).c_str());
        if (r.pEffect) std::printf("  %-16s       presets:  %s\n", "", Joined(presets).c_str());
    }
    return QV_EXIT_OK;
}

int Info(const QVCommandLine& cl)
{
    const QVStageArgs& args = cl.stages[0];
    const QVRunnable& r = QVFindRunnable(args.effect);
    QVEffectPtr effect = QVCreate(r);
    CQVHostedEffect& e = *effect;
    e.Prepare(kInfoRate, 2, 0); // texts and latency at the rate shown
    // The values a host would hold after the preset and the --set options given.
    if (!args.preset.empty()) e.SetPreset(QVFindPreset(e, args.preset));
    const bool bSets = !args.sets.empty() || !args.preset.empty();
    for (const std::string& set : args.sets) {
        const std::pair<int32, float> value = QVParseSet(e, set);
        e.SetValue(value.first, value.second);
    }
    e.Prepare(kInfoRate, 2, 0); // the latency follows the values

    if (cl.json) {
        nlohmann::json controls = nlohmann::json::array(), presets = nlohmann::json::array();
        for (int32 c = 0; c < e.GetControlCount(); ++c)
            controls.push_back({{"index", c}, {"name", QVControlName(e, c)}, {"label", QVControlLabel(e, c)},
                                {"value", FloatJson(e.GetValue(c))}, {"text", QVValueText(e, c, e.GetValue(c))},
                                {"textAtZero", QVValueText(e, c, 0.0f)}, {"textAtOne", QVValueText(e, c, 1.0f)}});
        for (int32 n = 0; n < e.GetPresetCount(); ++n) {
            nlohmann::json values = nlohmann::json::array();
            for (int32 c = 0; c < e.GetControlCount(); ++c) values.push_back(FloatJson(e.Effect().GetPresetParameterIndexed(n, c)));
            presets.push_back({{"index", n}, {"name", QVPresetName(e, n)}, {"values", values}});
        }
        const nlohmann::json j = {{"name", QVEffectName(e)}, {"code", r.code},
                                  {"kind", r.pEffect ? "effect" : "library filter"},
                                  {"rate", kInfoRate}, {"latencySamples", e.GetLatency()},
                                  {"twoChannels", r.pHostable->bTwoChannels}, {"controls", controls},
                                  {"presets", presets}};
        std::printf("%s\n", j.dump(2).c_str());
        return QV_EXIT_OK;
    }

    std::printf("%s (%s)%s\n", QVEffectName(e).c_str(), r.code.c_str(), r.pFilter ? ", library filter" : "");
    std::printf("Latency: %u samples at %u Hz\n", e.GetLatency(), kInfoRate);
    for (const QVAlignmentNote& note : kAlignmentNotes)
        if (r.code == note.pCode) std::printf("%s\n", note.pText);
    if (r.pHostable->bTwoChannels)
        std::printf("Two channels: a mono file is heard on both inputs and written as stereo\n");
    const std::string at = bSets ? std::string("with the values given") : std::string("at preset 0");
    std::printf("Controls (value 0..1 %s; text at that value; text from 0 to 1):\n", at.c_str());
    for (int32 c = 0; c < e.GetControlCount(); ++c) {
        const float v = e.GetValue(c);
        std::printf("  %2d  %-16s %6.4f  %-14s  %s .. %s\n", c, QVControlName(e, c).c_str(), double(v),
                    QVValueText(e, c, v).c_str(), QVValueText(e, c, 0.0f).c_str(), QVValueText(e, c, 1.0f).c_str());
    }
    std::printf("Presets:\n");
    CFilterWrap& table = e.Effect(); // the factory presets' stored values
    for (int32 n = 0; n < e.GetPresetCount(); ++n) {
        std::string values;
        for (int32 c = 0; c < e.GetControlCount(); ++c) {
            char sz[32];
            std::snprintf(sz, sizeof sz, "%.4g", double(table.GetPresetParameterIndexed(n, c)));
            values += (c ? "  " : "") + QVControlName(e, c) + "=" + sz;
        }
        std::printf("  %2d  %-18s %s\n", n, QVPresetName(e, n).c_str(), values.c_str());
    }
    return QV_EXIT_OK;
}

// The progress bar: only on a terminal, at most ten updates a second, one line that fits
// the terminal's width (asked anew at each update, so a resized window is followed): the
// bar shrinks first, then the time left and the words go. The speed is audio time per
// wall-clock second, reading and writing included (--rate-check gives the effects' own).
class CProgressBar {
public:
    explicit CProgressBar(uint32 dwRate) : m_dwRate(dwRate) {}
    void Update(uint64_t qwDone, uint64_t qwTotal, double dSeconds)
    {
        const bool bEnd = qwDone >= qwTotal;
        if (bEnd ? m_bEndShown : dSeconds - m_dLast < 0.1) return;
        m_bEndShown = bEnd;
        m_dLast = dSeconds;
        const double dFraction = qwTotal ? double(qwDone) / double(qwTotal) : 1.0;
        const double dFactor = dSeconds > 0.0 ? (double(qwDone) / m_dwRate) / dSeconds : 0.0;
        const double dLeft = qwDone ? dSeconds * double(qwTotal - qwDone) / double(qwDone) : 0.0;
        char szPercent[16], szSpeed[48], szLeft[32];
        std::snprintf(szPercent, sizeof szPercent, " %3d%%", int(dFraction * 100.0));
        std::snprintf(szSpeed, sizeof szSpeed, "  %.1fx real time", dFactor);
        std::snprintf(szLeft, sizeof szLeft, "  %d:%02d left", int(dLeft) / 60, int(dLeft) % 60);
        // The last column stays empty: a terminal wraps a line that fills it.
        const int iRoom = Columns() - 1;
        std::string text = std::string(szPercent) + szSpeed + szLeft;
        if (int(text.size()) + 12 > iRoom) text = std::string(szPercent) + szSpeed;
        if (int(text.size()) + 12 > iRoom) {
            std::snprintf(szSpeed, sizeof szSpeed, " %.1fx", dFactor);
            text = std::string(szPercent) + szSpeed;
        }
        const int iWidth = std::min(30, iRoom - int(text.size()) - 2);
        std::string line;
        if (iWidth >= 5) {
            const int iFilled = int(dFraction * iWidth);
            line = "[" + std::string(size_t(iFilled), '#') + std::string(size_t(iWidth - iFilled), '.') + "]";
        }
        line += text;
        if (int(line.size()) > iRoom) line.resize(size_t(std::max(iRoom, 0)));
        std::fprintf(stderr, "\r%s\033[K", line.c_str());
        m_bShown = true;
    }
    ~CProgressBar()
    {
        if (m_bShown) std::fprintf(stderr, "\r\033[K");
    }

private:
    static int Columns()
    {
        winsize size{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
        return 80;
    }

    uint32 m_dwRate;
    double m_dLast = 0.0; // the first figures come after a tenth of a second, when they mean something
    bool m_bShown = false;
    bool m_bEndShown = false;
};

// The input as the effects get it: samples that are no numbers (NaN, infinite) become
// silence, counted, so that neither the effects nor the levels are poisoned by them;
// the levels before the effects are measured here.
class CCheckedSource : public IQVSource {
public:
    CCheckedSource(IQVSource& source, uint32 dwRate, uint32 dwChannels, QVMeasure measure = QVMeasure::kAll)
        : m_Source(source), m_dwChannels(dwChannels), m_Meter(dwRate, dwChannels, measure) {}
    uint32 Read(float* pfFrames, uint32 dwFrames) override
    {
        const uint32 n = m_Source.Read(pfFrames, dwFrames);
        m_qwNonFinite += QVSilenceNonFinite(pfFrames, size_t(n) * m_dwChannels);
        m_Meter.Add(pfFrames, n);
        m_qwFrames += n;
        return n;
    }
    uint64_t NonFinite() const { return m_qwNonFinite; }
    uint64_t Frames() const { return m_qwFrames; }
    QVLevels Levels() const { return m_Meter.Levels(); }

private:
    IQVSource& m_Source;
    uint32 m_dwChannels;
    CQVLoudnessMeter m_Meter;
    uint64_t m_qwNonFinite = 0;
    uint64_t m_qwFrames = 0;
};

// The output's last step: the gain, then the levels after it, then the sink.
class CGainSink : public IQVSink {
public:
    CGainSink(IQVSink& sink, double dGainDb, uint32 dwRate, uint32 dwChannels, QVMeasure measure = QVMeasure::kAll)
        : m_Sink(sink), m_fGain(float(std::pow(10.0, dGainDb / 20.0))), m_bGain(dGainDb != 0.0),
          m_dwChannels(dwChannels), m_Meter(dwRate, dwChannels, measure) {}
    void Write(const float* pfFrames, uint32 dwFrames) override
    {
        if (m_bGain) {
            m_Buffer.resize(size_t(dwFrames) * m_dwChannels);
            for (size_t i = 0; i < m_Buffer.size(); ++i) m_Buffer[i] = pfFrames[i] * m_fGain;
            pfFrames = m_Buffer.data();
        }
        m_Meter.Add(pfFrames, dwFrames);
        m_Sink.Write(pfFrames, dwFrames);
    }
    QVLevels Levels() const { return m_Meter.Levels(); }

private:
    IQVSink& m_Sink;
    float m_fGain;
    bool m_bGain;
    uint32 m_dwChannels;
    CQVLoudnessMeter m_Meter;
    std::vector<float> m_Buffer;
};

// The first pass of --normalize: the render at unity gain, measured and kept in an
// anonymous file (in the output's folder, or the temporary folder for a pipe), read back
// for the second pass with the gain applied. Nothing of it outlives the process.
class CScratch : public IQVSink, public IQVSource {
public:
    CScratch(const std::string& folder, uint32 dwRate, uint32 dwChannels)
        : m_iFd(QVOpenAnonymousFile(folder, "the first pass")), m_dwChannels(dwChannels), m_Meter(dwRate, dwChannels) {}
    ~CScratch() override { ::close(m_iFd); }
    void Write(const float* pfFrames, uint32 dwFrames) override
    {
        m_Meter.Add(pfFrames, dwFrames);
        const char* p = reinterpret_cast<const char*>(pfFrames);
        size_t n = size_t(dwFrames) * m_dwChannels * sizeof(float);
        while (n > 0) {
            const ssize_t k = ::write(m_iFd, p, n);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) throw QVFileError(std::string("cannot keep the first pass: ") + std::strerror(errno ? errno : ENOSPC));
            p += k;
            n -= size_t(k);
        }
    }
    void Rewind()
    {
        if (::lseek(m_iFd, 0, SEEK_SET) != 0) throw QVFileError(std::string("cannot read the first pass: ") + std::strerror(errno));
    }
    uint32 Read(float* pfFrames, uint32 dwFrames) override
    {
        const size_t frameBytes = m_dwChannels * sizeof(float);
        char* p = reinterpret_cast<char*>(pfFrames);
        size_t done = 0, want = size_t(dwFrames) * frameBytes;
        while (done < want) {
            const ssize_t k = ::read(m_iFd, p + done, want - done);
            if (k < 0 && errno == EINTR) continue;
            if (k < 0) throw QVFileError(std::string("cannot read the first pass: ") + std::strerror(errno));
            if (k == 0) break;
            done += size_t(k);
        }
        return uint32(done / frameBytes);
    }
    QVLevels Levels() const { return m_Meter.Levels(); }

private:
    int m_iFd = -1;
    uint32 m_dwChannels;
    CQVLoudnessMeter m_Meter;
};

std::string Seconds(uint64_t qwFrames, uint32 dwRate)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%.2f s", double(qwFrames) / double(dwRate));
    return sz;
}

void Warn(const std::string& message)
{
    std::fflush(stdout);
    std::fprintf(stderr, "quillmark: warning: %s\n", message.c_str());
}

// The levels of a file or of a render, in the same columns for analyze and the summary.
std::string LevelColumns(const QVLevels& a, const QVLevels* pAfter)
{
    auto col = [&](double dA, double dB, const char* pUnit, bool bAmplitude) {
        const std::string a = QVDecibelText(bAmplitude ? QVDecibels(dA) : dA);
        const std::string b = QVDecibelText(bAmplitude ? QVDecibels(dB) : dB);
        char sz[64];
        if (pAfter) std::snprintf(sz, sizeof sz, "%6s -> %6s %s", a.c_str(), b.c_str(), pUnit);
        else std::snprintf(sz, sizeof sz, "%6s %s", a.c_str(), pUnit);
        return std::string(sz);
    };
    const QVLevels& b = pAfter ? *pAfter : a;
    return "peak " + col(a.dPeak, b.dPeak, "dBFS", true) + "   true peak " +
           col(a.dTruePeak, b.dTruePeak, "dBTP", true) + "   RMS " + col(a.dRms, b.dRms, "dBFS", true) +
           "   loudness " + col(a.dLufs, b.dLufs, "LUFS", false);
}

void ReportInput(const std::string& name, const CCheckedSource& source)
{
    if (source.NonFinite())
        Warn("'" + name + "' holds " + std::to_string(source.NonFinite()) +
             " samples that are not numbers (NaN or infinite); they were taken as silence");
}

// Throws the "input ended early" status when the file holds less than its header says.
void CheckLength(const std::string& name, const CQVInputFile& input, uint64_t qwRead)
{
    const std::string why = input.ReadError().empty() ? "" : " (" + input.ReadError() + ")";
    if (input.ClaimedFrames() <= int64_t(qwRead)) {
        if (!why.empty())
            throw QVError(QV_EXIT_TRUNCATED, "'" + name + "' is cut short: input ends after " + Seconds(qwRead, input.Rate()) + why);
        return;
    }
    const std::string read = Seconds(qwRead, input.Rate()), claimed = Seconds(uint64_t(input.ClaimedFrames()), input.Rate());
    // Short files in frames, where hundredths of a second do not tell them apart.
    const std::string frames = read != claimed ? "" : " (" + std::to_string(qwRead) + " of " +
                                                          std::to_string(input.ClaimedFrames()) + " frames)";
    throw QVError(QV_EXIT_TRUNCATED, "'" + name + "' is cut short: input ends after " + read + " of " + claimed + frames + why);
}

int Analyze(const QVCommandLine& cl, const volatile std::sig_atomic_t* pInterrupt)
{
    int iExit = QV_EXIT_OK;
    for (const std::string& file : cl.files) {
        try {
            CQVInputFile input(file);
            CCheckedSource source(input, input.Rate(), input.Channels());
            std::vector<float> buffer(size_t(4096) * input.Channels());
            while (source.Read(buffer.data(), 4096) == 4096)
                if (pInterrupt && *pInterrupt) throw QVError(QV_EXIT_INTERRUPTED, "interrupted");
            std::printf("%s   %s\n", LevelColumns(source.Levels(), nullptr).c_str(), file.c_str());
            ReportInput(file, source);
            CheckLength(file, input, source.Frames());
        } catch (const QVError& e) {
            if (e.ExitCode() == QV_EXIT_INTERRUPTED) throw;
            std::fflush(stdout);
            std::fprintf(stderr, "quillmark: %s\n", e.what());
            iExit = e.ExitCode();
        }
    }
    return iExit;
}

// What became of one file of a render: for the batch's table and the JSON summary.
struct QVFileReport {
    std::string input, output;
    std::string status = "failed"; // "ok", "cut short", "skipped", "failed", "interrupted"
    int exitCode = QV_EXIT_FILE;
    std::string message;
    bool bLevels = false;
    QVLevels before, after;
    uint64_t qwFrames = 0;
    uint32 dwRate = 0, dwChannels = 0;
    uint64_t qwClipped = 0;
    double dGainDb = 0.0;
    double dSeconds = 0.0; // wall clock
};

// Renders cl.input into cl.output and fills the report as it goes; throws QVError. In a
// batch there is no progress bar, and each worker's lines are whole lines. Without
// bThreads the file is read, rendered and written on the caller's thread alone: for a
// batch whose workers keep every core busy already, where reading and writing threads
// would only add hand-overs and copies.
int RenderFile(const QVCommandLine& cl, const volatile std::sig_atomic_t* pInterrupt, QVFileReport& report,
               bool bBatch, bool bThreads = true)
{
    const auto started = std::chrono::steady_clock::now();
    // Everything the command line names is checked before any file is touched.
    std::vector<QVEffectPtr> effects;
    std::vector<QVRenderStage> stages;
    std::string chain;
    for (const QVStageArgs& args : cl.stages) {
        const QVRunnable& r = QVFindRunnable(args.effect);
        effects.push_back(QVCreate(r));
        QVRenderStage stage;
        stage.pEffect = effects.back().get();
        if (!args.preset.empty()) stage.lPreset = QVFindPreset(*stage.pEffect, args.preset);
        // Checked here at the effect's own rate; values in units are found again at the
        // file's rate once it is known.
        for (const std::string& set : args.sets) stage.sets.push_back(QVParseSet(*stage.pEffect, set, false));
        stages.push_back(stage);
        chain += (chain.empty() ? "" : " + ") + r.shortName;
    }
    const int iFormat = QVOutputFormat(cl.output, cl.bits, cl.type);
    QVRawFormat raw;
    if (!cl.rawInput.empty()) raw = QVParseRawFormat(cl.rawInput);
    QVOutputPolicy policy;
    policy.force = cl.force;
    policy.noClobber = cl.noClobber;
    const bool bPipeOut = QVIsPipeName(cl.output);
    const std::string outName = bPipeOut ? "standard output" : cl.output;
    // With the audio on standard output, every word goes to standard error.
    std::FILE* pReport = bPipeOut ? stderr : stdout;

    CQVInputFile input(cl.input, cl.rawInput.empty() ? nullptr : &raw);
    const std::string inName = QVIsPipeName(cl.input) ? "standard input" : cl.input;
    if (input.Channels() > 2)
        throw QVFileError("'" + inName + "' has " + std::to_string(input.Channels()) +
                          " channels; quillmark renders mono and stereo files only");
    if (input.Rate() > kMostRate)
        throw QVFileError("'" + inName + "' has a sample rate of " + std::to_string(input.Rate()) +
                          " Hz; quillmark renders rates up to " + std::to_string(kMostRate) + " Hz");
    QVCheckOutputPath(cl.input, cl.output, policy);
    const uint32 dwRate = input.Rate(), dwChannels = input.Channels();
    for (size_t i = 0; i < stages.size(); ++i) {
        stages[i].pEffect->Prepare(dwRate, 2, 0);
        stages[i].sets.clear();
        for (const std::string& set : cl.stages[i].sets) stages[i].sets.push_back(QVParseSet(*stages[i].pEffect, set));
    }
    // A chain with an effect that makes stereo writes a mono file as stereo.
    const uint32 dwOutChannels = QVChainChannels(stages, dwChannels);

    QVRenderOptions options;
    options.dwBlock = cl.block;
    options.pInterrupt = pInterrupt;
    options.bLevels = false; // the source and the sink below measure
    options.qwTail = uint64_t(std::llround(cl.tail * dwRate));
    std::unique_ptr<CProgressBar> bar;
    if (!cl.quiet && !bBatch && ::isatty(STDERR_FILENO)) {
        bar.reset(new CProgressBar(dwRate));
        options.progress = [&bar](uint64_t d, uint64_t t, double s) { bar->Update(d, t, s); };
    }
    // Decoding and the input's levels run ahead on a thread of their own, the gain, the
    // output's levels and encoding behind on another (pipeline.h). The levels are measured
    // only when something reports them; otherwise the peak alone, which the warnings need.
    const QVMeasure measure = !cl.quiet || cl.json || cl.hasNormalize ? QVMeasure::kAll : QVMeasure::kPeak;
    CCheckedSource source(input, dwRate, dwChannels, measure);
    const size_t depth = bThreads ? 3 : 0;
    CQVReadAheadSource readAhead(source, dwChannels, kQVPipelineChunkFrames, depth);
    const uint64_t qwExpected = input.Frames() > 0 ? uint64_t(input.Frames()) + options.qwTail : 0;

    QVRenderResult result;
    double dGain = cl.hasGain ? cl.gain : 0.0;
    std::string gainNote;
    std::unique_ptr<CScratch> scratch;
    try {
        if (cl.hasNormalize) {
            const std::string folder = bPipeOut ? QVTemporaryFolder() : QVFolderOf(QVResolveOutput(cl.output));
            scratch.reset(new CScratch(folder, dwRate, dwOutChannels));
            result = QVRender(stages, readAhead, *scratch, dwRate, dwChannels, uint64_t(input.Frames()), options);
            const QVLevels first = scratch->Levels();
            char sz[160];
            if (!std::isfinite(first.dLufs)) {
                Warn("the rendered audio is too quiet to measure its loudness; --normalize applied no gain");
            } else {
                dGain = cl.normalize - first.dLufs;
                const double dPeak = QVDecibels(first.dPeak) + dGain;
                std::snprintf(sz, sizeof sz, "gain %+.1f dB (normalized from %.1f to %.1f LUFS)", dGain, first.dLufs,
                              cl.normalize);
                gainNote = sz;
                if (QVIsIntegerFormat(iFormat) && first.dPeak * std::pow(10.0, dGain / 20.0) > 1.0 && !cl.allowClip) {
                    std::snprintf(sz, sizeof sz, "normalizing to %.1f LUFS takes %+.1f dB and the peak to %+.1f dBFS, "
                                  "which clips %s output; nothing was written (--allow-clip writes it clipped)",
                                  cl.normalize, dGain, dPeak, QVDescribeFormat(iFormat).c_str());
                    throw QVError(QV_EXIT_WOULD_CLIP, sz);
                }
            }
        }
        CQVAtomicOutput output(cl.output, iFormat, dwRate, dwOutChannels, policy, input.Tags(), qwExpected);
        CGainSink gain(output, dGain, dwRate, dwOutChannels, measure);
        CQVWriteBehindSink sink(gain, dwOutChannels, kQVPipelineChunkFrames, depth);
        if (scratch) {
            scratch->Rewind();
            std::vector<float> buffer(size_t(cl.block) * dwOutChannels);
            while (const uint32 n = scratch->Read(buffer.data(), cl.block)) {
                if (pInterrupt && *pInterrupt) throw QVError(QV_EXIT_INTERRUPTED, "interrupted; nothing was written");
                sink.Write(buffer.data(), n);
            }
        } else {
            result = QVRender(stages, readAhead, sink, dwRate, dwChannels, uint64_t(input.Frames()), options);
        }
        sink.Finish(); // the levels after are complete once the writing thread is done
        bar.reset();
        output.Commit();

        readAhead.Stop();
        const QVLevels before = source.Levels(), after = gain.Levels();
        report.bLevels = true;
        report.before = before;
        report.after = after;
        report.qwFrames = source.Frames() + options.qwTail;
        report.dwRate = dwRate;
        report.dwChannels = dwOutChannels;
        report.qwClipped = output.Clipped();
        report.dGainDb = dGain;
        report.status = "ok";
        report.exitCode = QV_EXIT_OK;
        report.dSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (!cl.quiet && !cl.json) {
            // One write, so that the lines of a batch's workers stay whole.
            std::string lines = chain;
            if (lines.size() < 16) lines.resize(16, ' ');
            lines += " " + LevelColumns(before, &after) + "   " + outName + "\n";
            if (cl.hasGain) gainNote = "gain " + QVDecibelText(cl.gain, true) + " dB";
            if (!gainNote.empty()) lines += gainNote + "\n";
            std::fputs(lines.c_str(), pReport);
        }
        ReportInput(inName, source);
        if (output.Clipped())
            Warn("'" + outName + "': " + std::to_string(output.Clipped()) + " samples clipped (the render peaks at " +
                 QVDecibelText(QVDecibels(after.dPeak), true) + " dBFS); lower the level with --gain");
        else if (after.dPeak > 1.0)
            Warn("'" + outName + "' peaks at " + QVDecibelText(QVDecibels(after.dPeak), true) +
                 " dBFS, over full scale (kept in float; integer formats would clip)");
        if (!output.DroppedTags().empty()) {
            std::string tags;
            for (const std::string& t : output.DroppedTags()) tags += (tags.empty() ? "" : ", ") + t;
            Warn("'" + outName + "' (" + QVDescribeFormat(iFormat) + ") holds no " + tags + " tag; dropped");
        }
    } catch (const QVError& e) {
        if (bPipeOut && e.ExitCode() == QV_EXIT_INTERRUPTED)
            throw QVError(QV_EXIT_INTERRUPTED, "interrupted; the audio on standard output ends early");
        throw;
    }
    readAhead.Stop();
    CheckLength(inName, input, source.Frames());

    if (cl.rateCheck) {
        // Audio time through the effects (the flushed tail included) per second spent in them.
        const double dAudio = double(result.qwFrames + result.dwLatency) / dwRate;
        const double dFactor = result.dEffectSeconds > 0.0 ? dAudio / result.dEffectSeconds : 1e9;
        if (!cl.quiet && !cl.json) std::fprintf(pReport, "real-time factor %.1fx\n", dFactor);
        if (dFactor < 1.0) {
            char sz[128];
            std::snprintf(sz, sizeof sz, "%s ran slower than real time (%.2fx); '%s' was written", chain.c_str(),
                          dFactor, outName.c_str());
            throw QVError(QV_EXIT_SLOW, sz);
        }
    }
    return QV_EXIT_OK;
}


// Levels as JSON: numbers in dB (null where not measured or silent).
nlohmann::json LevelsJson(const QVLevels& levels)
{
    auto number = [](double d) { return std::isfinite(d) ? nlohmann::json(d) : nlohmann::json(); };
    return {{"peakDbfs", number(QVDecibels(levels.dPeak))},
            {"truePeakDbtp", number(std::isfinite(levels.dTruePeak) ? QVDecibels(levels.dTruePeak) : levels.dTruePeak)},
            {"rmsDbfs", number(QVDecibels(levels.dRms))},
            {"loudnessLufs", number(levels.dLufs)}};
}

nlohmann::json ReportJson(const QVFileReport& r)
{
    nlohmann::json j = {{"input", r.input}, {"output", r.output}, {"status", r.status}, {"exit", r.exitCode}};
    if (!r.message.empty()) j["message"] = r.message;
    if (r.bLevels) {
        j["frames"] = r.qwFrames;
        j["rate"] = r.dwRate;
        j["channels"] = r.dwChannels;
        j["seconds"] = r.dSeconds;
        j["gainDb"] = r.dGainDb;
        j["clippedSamples"] = r.qwClipped;
        j["before"] = LevelsJson(r.before);
        j["after"] = LevelsJson(r.after);
    }
    return j;
}

// One file, as the command line names it.
int Render(const QVCommandLine& cl, const volatile std::sig_atomic_t* pInterrupt)
{
    QVFileReport report;
    report.input = cl.input;
    report.output = cl.output;
    int iExit = QV_EXIT_OK;
    std::error_code ec;
    // A job run again (by hand, by a script, by GNU parallel) leaves what it finished.
    if (cl.skipExisting && !QVIsPipeName(cl.output) && std::filesystem::exists(cl.output, ec)) {
        report.status = "skipped";
        report.exitCode = QV_EXIT_OK;
        if (cl.json) std::printf("%s\n", ReportJson(report).dump(2).c_str());
        else if (!cl.quiet) std::printf("skipped: '%s' exists\n", cl.output.c_str());
        return QV_EXIT_OK;
    }
    try {
        iExit = RenderFile(cl, pInterrupt, report, false);
    } catch (const QVError& e) {
        // The JSON says what happened to the file; the message goes out as always.
        if (!cl.json || !report.bLevels) throw;
        report.status = e.ExitCode() == QV_EXIT_TRUNCATED ? "cut short" : "failed";
        report.exitCode = e.ExitCode();
        report.message = e.what();
        std::fflush(stdout);
        std::fprintf(stderr, "quillmark: %s\n", e.what());
        iExit = e.ExitCode();
    }
    if (cl.json) {
        std::FILE* pOut = QVIsPipeName(cl.output) ? stderr : stdout;
        std::fprintf(pOut, "%s\n", ReportJson(report).dump(2).c_str());
    }
    return iExit;
}

const char* const kAudioExtensions[] = {".wav", ".wave", ".aif", ".aiff", ".aifc", ".flac", ".ogg", ".oga"};

bool IsAudioName(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* p : kAudioExtensions)
        if (ext == p) return true;
    return false;
}

// A batch output's name from the pattern: {name} {stem} {ext} {effect}.
std::string OutputName(const std::string& pattern, const std::filesystem::path& input, const std::string& effect)
{
    const std::string ext = input.extension().string();
    const std::map<std::string, std::string> tokens = {{"name", input.filename().string()},
                                                       {"stem", input.stem().string()},
                                                       {"ext", ext.empty() ? "" : ext.substr(1)},
                                                       {"effect", effect}};
    std::string out;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '{') {
            out += pattern[i];
            continue;
        }
        const size_t close = pattern.find('}', i);
        const std::string token = close == std::string::npos ? "" : pattern.substr(i + 1, close - i - 1);
        const auto found = tokens.find(token);
        if (found == tokens.end())
            throw QVUsageError("--name " + pattern + ": unknown part '{" + token +
                               "}'; use {name}, {stem}, {ext} and {effect}");
        out += found->second;
        i = close;
    }
    if (out.empty() || out.find('/') != std::string::npos)
        throw QVUsageError("--name " + pattern + ": the pattern must make a file name (no '/')");
    return out;
}

// Many files into a folder, by several workers. Each file is independent: one that fails
// is reported and the others go on; the exit status says whether any failed.
int RenderBatch(const QVCommandLine& cl, const volatile std::sig_atomic_t* pInterrupt)
{
    namespace fs = std::filesystem;
    // The chain is checked before any file is touched.
    std::string effect;
    for (const QVStageArgs& args : cl.stages) {
        const QVRunnable& r = QVFindRunnable(args.effect);
        QVEffectPtr e = QVCreate(r);
        if (!args.preset.empty()) QVFindPreset(*e, args.preset);
        for (const std::string& set : args.sets) QVParseSet(*e, set, false); // reach: at each file's rate
        effect += (effect.empty() ? "" : "+") + std::string(r.pHostable->szSlug);
    }
    const std::string pattern = cl.namePattern.empty() ? "{name}" : cl.namePattern;
    if (QVIsPipeName(cl.output)) throw QVUsageError("a batch writes files into a folder; '-o -' takes one input");
    const fs::path folder = cl.output;
    std::error_code ec;
    if (fs::exists(folder, ec) && !fs::is_directory(folder, ec))
        throw QVUsageError("'" + cl.output + "' is a file; with several inputs -o names a folder");
    if (!cl.rawInput.empty()) throw QVUsageError("--raw-input reads one stream; a batch reads files");

    std::vector<QVFileReport> reports;
    auto add = [&](const fs::path& input, const fs::path& output) {
        QVFileReport r;
        r.input = input.string();
        r.output = output.string();
        reports.push_back(r);
    };
    for (const std::string& in : cl.inputs) {
        if (QVIsPipeName(in)) throw QVUsageError("a batch reads files; '-' (standard input) takes one render");
        if (fs::is_directory(in, ec)) {
            std::vector<fs::path> found;
            for (fs::recursive_directory_iterator it(in, ec), end; !ec && it != end; it.increment(ec))
                if (it->is_regular_file(ec) && IsAudioName(it->path())) found.push_back(it->path());
            std::sort(found.begin(), found.end());
            for (const fs::path& f : found)
                add(f, folder / fs::relative(f, in).parent_path() / OutputName(pattern, f, effect));
        } else {
            add(in, folder / OutputName(pattern, fs::path(in), effect));
        }
    }
    if (reports.empty()) throw QVUsageError("no audio files in " + QVQuotedList(cl.inputs, ", "));
    std::map<std::string, std::string> seen;
    for (const QVFileReport& r : reports) {
        const auto done = seen.emplace(fs::weakly_canonical(r.output, ec).string(), r.input);
        if (!done.second)
            throw QVUsageError("'" + done.first->second + "' and '" + r.input + "' would both be written to '" +
                               r.output + "'; give --name a pattern that tells them apart");
    }

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    unsigned jobs = cl.jobs ? cl.jobs : cores;
    jobs = std::min<unsigned>(jobs, unsigned(reports.size()));
    // Fewer workers than cores leave room for each file's reading and writing threads;
    // as many or more keep every core busy with files alone.
    const bool bThreads = jobs < cores;
    std::atomic<size_t> next{0};
    std::mutex printing;
    auto work = [&]() {
        for (size_t i; (i = next++) < reports.size();) {
            QVFileReport& r = reports[i];
            if (pInterrupt && *pInterrupt) {
                r.status = "interrupted";
                r.exitCode = QV_EXIT_INTERRUPTED;
                continue;
            }
            if (cl.skipExisting && fs::exists(r.output, ec)) {
                r.status = "skipped";
                r.exitCode = QV_EXIT_OK;
                continue;
            }
            QVCommandLine one = cl;
            one.input = r.input;
            one.output = r.output;
            try {
                fs::create_directories(fs::path(r.output).parent_path(), ec);
                RenderFile(one, pInterrupt, r, true, bThreads);
            } catch (const QVError& e) {
                r.status = e.ExitCode() == QV_EXIT_TRUNCATED ? "cut short"
                           : e.ExitCode() == QV_EXIT_INTERRUPTED ? "interrupted" : "failed";
                r.exitCode = e.ExitCode();
                r.message = e.what();
                const std::lock_guard<std::mutex> lock(printing);
                std::fflush(stdout);
                std::fprintf(stderr, "quillmark: %s\n", e.what());
            } catch (const std::exception& e) {
                r.status = "failed";
                r.exitCode = QV_EXIT_FILE;
                r.message = e.what();
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned w = 1; w < jobs; ++w) workers.emplace_back(work);
    work();
    for (std::thread& t : workers) t.join();

    size_t rendered = 0, failed = 0, skipped = 0;
    bool bInterrupted = false;
    for (const QVFileReport& r : reports) {
        rendered += r.status == "ok";
        skipped += r.status == "skipped";
        failed += r.status != "ok" && r.status != "skipped";
        bInterrupted = bInterrupted || r.exitCode == QV_EXIT_INTERRUPTED;
    }
    if (cl.json) {
        nlohmann::json files = nlohmann::json::array();
        for (const QVFileReport& r : reports) files.push_back(ReportJson(r));
        const nlohmann::json j = {{"files", files}, {"rendered", rendered}, {"failed", failed}, {"skipped", skipped}};
        std::printf("%s\n", j.dump(2).c_str());
    } else if (!cl.quiet) {
        std::printf("\n%zu file(s): %zu rendered, %zu failed, %zu skipped\n", reports.size(), rendered, failed, skipped);
        for (const QVFileReport& r : reports) {
            const std::string loudness = r.bLevels ? QVDecibelText(r.after.dLufs) + " LUFS" : "";
            std::printf("  %-11s %10s  %s -> %s%s\n", r.status.c_str(), loudness.c_str(), r.input.c_str(),
                        r.output.c_str(), r.message.empty() ? "" : ("  (" + r.message + ")").c_str());
        }
    }
    if (bInterrupted) return QV_EXIT_INTERRUPTED;
    return failed ? QV_EXIT_SOME_FAILED : QV_EXIT_OK;
}

} // namespace

int QVRunQuillmark(const std::vector<std::string>& args, const volatile std::sig_atomic_t* pInterrupt)
{
    try {
        const QVCommandLine cl = QVParseCommandLine(args);
        if (cl.command == "version") {
            std::printf("quillmark %s\n", QUILL_VERSION);  // the project's version, set by the build
            return QV_EXIT_OK;
        }
        if (cl.command == "list") return List(cl);
        if (cl.command == "info") return Info(cl);
        if (cl.command == "render") {
            // A batch: several inputs, or an input into a folder named by -o.
            std::error_code ec;
            const bool bBatch = cl.outputOption && (cl.inputs.size() > 1 || std::filesystem::is_directory(cl.inputs[0], ec) ||
                                                    std::filesystem::is_directory(cl.output, ec) || cl.output.back() == '/');
            return bBatch ? RenderBatch(cl, pInterrupt) : Render(cl, pInterrupt);
        }
        if (cl.command == "plot") return QVPlotCommand(cl);
        if (cl.command == "analyze") return Analyze(cl, pInterrupt);
        // Asked for, the help goes to standard output; a bare "quillmark" is a mistake.
        std::fputs(cl.helpText.c_str(), cl.helpExit ? stderr : stdout);
        return cl.helpExit;
    } catch (const QVError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "quillmark: %s\n", e.what());
        return e.ExitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillmark: %s\n", e.what());
        return QV_EXIT_FILE;
    }
}
