// The renderer's parts in-process, against composites made of small test filters: name
// matching, command-line parsing, file I/O and atomic writing, latency and the render loop.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "audiofile.h"
#include "cli.h"
#include "compander.h"
#include "delayfilter.h"
#include "noisereduction.h"
#include "pipeline.h"
#include "errors.h"
#include "names.h"
#include "renderer.h"
#include "tool_test_support.h"
#include "support/test_filters.h"

namespace {

using qvtest::Slurp;
using qvtest::TempDir;
using qvtest::WriteText;

// ---------------------------------------------------------------------------------------
// Fixtures

// Delays each channel by round(p0 * 100) samples; also remembers the sample rate it was
// last activated at, to show when the renderer applies the controls.
class CSampleDelay : public CFilter {
public:
    // Declares the single parameter and then runs ActivatePreset at once, so a new filter starts
    // with m_dwDelay, m_dwLatency and m_dwActivatedRate already derived from that parameter's
    // starting value.
    CSampleDelay()
    {
        m_Params.Init(1);
        ActivatePreset();
    }
    // Allocates with nothrow, so a failed allocation returns null instead of throwing; state is
    // copied over through the CFilter base pointer.
    IObject* Clone() override
    {
        CSampleDelay* p = new (std::nothrow) CSampleDelay;
        if (p) p->Copy(static_cast<CFilter*>(this));
        return p;
    }
    // Unlike Clone, gives a fresh instance without copying this one's settings.
    IObject* Create() override { return new (std::nothrow) CSampleDelay; }
    // The ID is built from four characters by QVFourCC.
    int32 GetUniqueID() override { return QVFourCC('Q', 'V', 't', 'd'); }
    void GetParameterName(int32 lIndex, char* pText) override
    {
        // Only index 0 has a name; any other index leaves pText untouched.
        if (lIndex == 0) std::strcpy(pText, "Delay");
    }
    void ActivatePreset() override
    {
        // The parameter maps to samples as p0 * 100, rounded: DelayValue(37) gives 0.37f, 0.37f *
        // 100 is just above 37.0, and lround makes it exactly 37. Latency is set to the same count
        // so a host can trim exactly the samples this filter holds back.
        m_dwDelay = uint32(std::lround(GetParameter(0) * 100.0f));
        m_dwLatency = m_dwDelay;
        // Records the rate in force when the preset was activated, so a test can see whether the
        // sample rate was set before the controls were applied.
        m_dwActivatedRate = GetSampleRate();
    }
    int32 Reset() override
    {
        // Refills both histories with 128 zeros, so after a reset the first m_dwDelay output
        // samples of each channel are silence.
        for (auto& h : m_History) h.assign(128, 0.0f);
        m_dwPos = 0;
        return 1;
    }
    int32 ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd) override
    {
        // Each channel restarts from the same saved position, so both channels stay in step; dwPos
        // stays at m_dwPos if both channels are skipped.
        uint32 dwPos = m_dwPos;
        for (int c = 0; c < 2; ++c) {
            // A channel with a missing input or output buffer is skipped, which lets the filter
            // run on a mono stream.
            if (!ppIn[c] || !ppOut[c]) continue;
            dwPos = m_dwPos;
            for (uint32 i = 0; i < dwFrames; ++i, dwPos = (dwPos + 1) % 128) {
                m_History[c][dwPos] = ppIn[c][i];
                // Reads the slot written m_dwDelay frames ago in the 128-slot ring: at dwPos 5
                // with a delay of 37 it reads (5 + 128 - 37) % 128 = 96. A delay of 0 reads back
                // the sample just stored, so output equals input.
                const float y = m_History[c][(dwPos + 128 - m_dwDelay) % 128];
                // With bAdd the delayed sample is mixed into what is already in the output buffer
                // instead of replacing it.
                ppOut[c][i] = bAdd ? ppOut[c][i] + y : y;
            }
        }
        // The position is stored once, after all channels, so every channel of the next block
        // starts where this block ended.
        m_dwPos = dwPos;
        return 1;
    }

    // Public so tests can read the values ActivatePreset derived.
    uint32 m_dwDelay = 0;
    uint32 m_dwActivatedRate = 0;

private:
    // One 128-sample ring per channel, holding the most recent inputs.
    std::vector<float> m_History[2] = {std::vector<float>(128), std::vector<float>(128)};
    uint32 m_dwPos = 0;
};

// out0 = in0 + in1 and out1 = in0 - in1: shows what reaches each input.
class CSumDiff : public CFilter {
public:
    // Same nothrow pattern as CSampleDelay::Clone: null on allocation failure.
    IObject* Clone() override
    {
        CSumDiff* p = new (std::nothrow) CSumDiff;
        if (p) p->Copy(static_cast<CFilter*>(this));
        return p;
    }
    // Needs both inputs and both outputs; if any buffer is missing it reports success and leaves
    // the outputs untouched.
    int32 ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd) override
    {
        if (!ppIn[0] || !ppIn[1] || !ppOut[0] || !ppOut[1]) return 1;
        for (uint32 i = 0; i < dwFrames; ++i) {
            // Both inputs are read before either output is written, so the sums stay right even
            // when an output buffer is the same memory as an input.
            const float a = ppIn[0][i], b = ppIn[1][i];
            ppOut[0][i] = (bAdd ? ppOut[0][i] : 0.0f) + a + b;
            ppOut[1][i] = (bAdd ? ppOut[1][i] : 0.0f) + a - b;
        }
        return 1;
    }
};

// A composite effect of test filters with one control per filter parameter and two
// presets; the delay control is control 0 when a delay is installed first.
class CTestEffect : public CFilterWrap {
public:
    CTestEffect() { SetEffectName("Test Effect"); }
    // Returns the effect itself so installs can be chained, as in Add(CSampleDelay(),
    // 0)->Add(CSampleDelay(), 1).
    CTestEffect* Add(CFilter&& prototype, int32 lChain)
    {
        InstallFilter(&prototype, true, lChain);
        return this;
    }
    // Used by the mono-to-stereo test: with this set, the chain reports two channels from this
    // effect on, even for a mono source.
    void SetStereoOnly() { SetOnlyStereo(true); }
    // Preset 0 gets fFirst and preset 1 gets fSecond for control 0; the render tests pick lPreset
    // 1, so AddPresets(0.0f, DelayValue(37)) renders with a 37-sample delay.
    void AddPresets(float fFirst, float fSecond)
    {
        AddPreset("First");
        AddPreset("Second");
        SetPresetParameter(0, 0, fFirst);
        SetPresetParameter(1, 0, fSecond);
    }
    // Gives the filter at install position i, for tests that inspect a filter's fields after the
    // renderer has prepared it.
    CFilter* Filter(int32 i) { return GetFilterNode(i)->m_pFilter; }
};

// Inverse of CSampleDelay's scaling: 40 samples become 0.40f, which ActivatePreset rounds back to
// 40.
float DelayValue(uint32 dwSamples) { return float(dwSamples) / 100.0f; }

// A test effect as the host layer runs it; the effect stays reachable through Effect().
std::unique_ptr<CQVHostedEffect> Hosted(CTestEffect* pEffect)
{
    // The returned pointer is the only handle the test keeps; render stages hold raw pointers from
    // get() and must not be used after it is destroyed.
    return std::unique_ptr<CQVHostedEffect>(CQVHostedEffect::Adopt(pEffect, true));
}

// The static_cast is valid only for a hosted effect built by Hosted from a CTestEffect.
CTestEffect& Inside(CQVHostedEffect& hosted) { return static_cast<CTestEffect&>(hosted.Effect()); }

// Serves interleaved frames from memory, as a file reader would, ending with a short read and then
// zero.
class CMemorySource : public IQVSource {
public:
    CMemorySource(const std::vector<float>& frames, uint32 dwChannels) : m_Frames(frames), m_dwChannels(dwChannels) {}
    uint32_t Read(float* pf, uint32_t dwFrames) override
    {
        // Frames left are the remaining floats divided by the channel count; a trailing partial
        // frame is never served.
        const size_t left = (m_Frames.size() - m_Pos) / m_dwChannels;
        // At the end this is smaller than dwFrames, and once everything is served it is 0.
        const uint32_t n = uint32_t(std::min<size_t>(left, dwFrames));
        std::copy(m_Frames.begin() + m_Pos, m_Frames.begin() + m_Pos + n * m_dwChannels, pf);
        m_Pos += n * m_dwChannels;
        return n;
    }

private:
    std::vector<float> m_Frames;
    uint32 m_dwChannels;
    size_t m_Pos = 0;
};

class CMemorySink : public IQVSink {
public:
    // Appends dwFrames * channels floats, so channels must be set to the stream's channel count
    // before rendering; it starts at 2.
    void Write(const float* pf, uint32_t dwFrames) override { frames.insert(frames.end(), pf, pf + dwFrames * channels); }
    std::vector<float> frames;
    uint32 channels = 2;
};

// The same seed always gives the same samples; values stay within -0.9 to 0.9, which lets the
// level-meter test plant a -0.99 that no noise sample can beat.
std::vector<float> Noise(size_t n, uint32 seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.9f, 0.9f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// Returns the QVError that f throws; any other exception type passes through. If nothing is thrown
// it records a non-fatal failure and returns an error with code -1 and an empty message, so the
// caller's checks still run.
template <class F>
QVError CatchError(F f)
{
    try {
        f();
    } catch (const QVError& e) {
        return e;
    }
    ADD_FAILURE() << "no error thrown";
    return QVError(-1, "");
}

// ---------------------------------------------------------------------------------------
// Names

TEST(RenderNames, NormalizeAndMatch)
{
    // Normalizing lowercases and drops spaces and hyphens; two names match when their normalized
    // forms are equal.
    EXPECT_EQ(QVNormalizeName("Tessary Bass-Boost"), "tessarybassboost");
    EXPECT_TRUE(QVSameName("bass boost", "Bass Boost"));
    EXPECT_TRUE(QVSameName("noise reduction", "NoiseReduction"));
    // Two empty names never match, so an empty argument cannot select an effect.
    EXPECT_FALSE(QVSameName("", ""));
    // A prefix alone is not a match, even though suggestions accept it.
    EXPECT_FALSE(QVSameName("bass", "Bass Boost"));
    // Three edits: k to s, e to i, and an inserted g.
    EXPECT_EQ(QVEditDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(QVEditDistance("", "abc"), 3u);
}

TEST(RenderNames, Suggestions)
{
    // Suggestions come from this list in its own order, so "expand" gives Expander before Dual
    // Expander.
    const std::vector<std::string> names = {"Bass Boost", "Compactor", "Crisper", "Expander", "Dual Expander"};
    struct Case {
        const char* typed;
        std::vector<std::string> expected;
    } cases[] = {
        {"bass bost", {"Bass Boost"}},
        {"compacter", {"Compactor"}},
        {"bass", {"Bass Boost"}},
        {"expand", {"Expander", "Dual Expander"}},
        {"zzzzzz", {}},
        {"", {}},
    };
    // Covers a near typo, a prefix, several hits, nothing close, and the empty string.
    for (const Case& c : cases) EXPECT_EQ(QVClosestNames(c.typed, names), c.expected) << c.typed;
    // DidYouMean formats the best suggestion as a message suffix, and gives an empty string when
    // there is none.
    EXPECT_EQ(QVDidYouMean("crispr", names), "; did you mean 'Crisper'?");
    EXPECT_EQ(QVDidYouMean("qqqqqq", names), "");
    // The last item is joined with "or", the others with commas.
    EXPECT_EQ(QVQuotedList({"a", "b", "c"}), "'a', 'b' or 'c'");
}

// ---------------------------------------------------------------------------------------
// Command line

std::vector<std::string> Split(const std::string& line)
{
    // Splits on spaces outside double quotes, drops the quote marks themselves and skips empty
    // tokens, so render "Bass Boost" in.wav yields three tokens. There is no escape character, and
    // quoted text joins any letters touching it.
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        else if (c == ' ' && !quoted) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else cur += c;
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

TEST(RenderCommandLine, Parses)
{
    // The preset and the --set follow the effect and attach to it; with no --block given, the
    // block size is 512 frames.
    QVCommandLine cl = QVParseCommandLine(Split("render \"Bass Boost\" in.wav out.flac --preset 2 --set Strength=0.3"));
    ASSERT_EQ(cl.stages.size(), 1u);
    EXPECT_EQ(cl.stages[0].effect, "Bass Boost");
    EXPECT_EQ(cl.stages[0].preset, "2");
    EXPECT_EQ(cl.stages[0].sets, std::vector<std::string>{"Strength=0.3"});
    EXPECT_EQ(cl.input, "in.wav");
    EXPECT_EQ(cl.output, "out.flac");
    EXPECT_EQ(cl.block, 512u);

    // A lone "+" starts a new stage, and options keep attaching to the latest effect even after
    // the file names: the trailing --set Compression=1 goes to qvcp. --set=A,B is split at the
    // commas into separate settings.
    cl = QVParseCommandLine(Split("render \"Bass Boost\" --set=Frequency=0.1,Strength=0.2 + qvcp --preset Intense "
                                  "a.wav b.wav --block=64 --bits 16 --quiet --rate-check --set Compression=1"));
    ASSERT_EQ(cl.stages.size(), 2u);
    EXPECT_EQ(cl.stages[0].sets, (std::vector<std::string>{"Frequency=0.1", "Strength=0.2"}));
    EXPECT_EQ(cl.stages[1].effect, "qvcp");
    EXPECT_EQ(cl.stages[1].preset, "Intense");
    EXPECT_EQ(cl.stages[1].sets, std::vector<std::string>{"Compression=1"});
    EXPECT_EQ(cl.block, 64u);
    EXPECT_EQ(cl.bits, "16");
    EXPECT_TRUE(cl.quiet && cl.rateCheck);

    // An empty command line asks for help instead of failing.
    EXPECT_EQ(QVParseCommandLine({}).command, "help");
    EXPECT_TRUE(QVParseCommandLine(Split("list --names")).namesOnly);
    // The effect named to info is stored as a stage, the same as for render.
    EXPECT_EQ(QVParseCommandLine(Split("info qvsh")).stages[0].effect, "qvsh");
}

TEST(RenderCommandLine, RefusesWithAReason)
{
    // Each line must fail with a message that contains the listed text, and with the usage exit
    // code.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {"rendr x a b", "unknown command 'rendr'; did you mean 'render'?"},
        {"render", "name an effect"},
        {"render x a.wav", "needs an input and an output file, got 1"},
        {"render x a.wav b.wav c.wav", "got 3"},
        {"render x + a.wav b.wav", "got 1"},
        {"render + x a b", "'+' joins two effects"},
        {"render x a b --block 0", "--block 0: give a number of frames from 1 to 65536"},
        {"render x a b --block 70000", "from 1 to 65536"},
        {"render x a b --block 12x", "--block 12x"},
        {"render x a b --preset", "--preset needs a value"},
        {"render x a b --set Strength", "write CONTROL=VALUE"},
        {"render x a b --sett A=1", "did you mean '--set'?"},
        {"render --preset 1 x a b", "comes before any effect"},
        {"info x --block 5", "not an option of 'info'"},
        {"info x y", "'info' takes one effect"},
        {"list extra", "'list' takes no arguments"},
    };
    for (const auto& c : cases) {
        // Only the message and exit code are checked; the parsed result is discarded.
        const QVError e = CatchError([&] { QVParseCommandLine(Split(c.line)); });
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.line << " -> " << e.what();
        EXPECT_EQ(e.ExitCode(), QV_EXIT_USAGE) << c.line;
    }
}

// ---------------------------------------------------------------------------------------
// Formats and files

TEST(RenderFiles, OutputFormatFromExtension)
{
    // The extension decides the container case-insensitively, and a dot in a folder name is
    // ignored; with no --bits, WAV and AIFF get float samples, FLAC 24-bit and OGG Vorbis.
    const struct {
        const char* path;
        const char* bits;
        int format;
    } cases[] = {
        {"a.wav", "", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"dir.x/a.WAV", "16", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"a.aiff", "", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"a.aif", "24", SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {"a.flac", "", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"a.flac", "16", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"a.ogg", "", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"a.wav", "32f", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    };
    for (const auto& c : cases) EXPECT_EQ(QVOutputFormat(c.path, c.bits), c.format) << c.path << " " << c.bits;

    // Refusals cover an unknown extension, a file with no extension, float in FLAC, --bits for OGG
    // and an unknown bit depth.
    const struct {
        const char* path;
        const char* bits;
        const char* message;
    } refused[] = {
        {"a.mp3", "", "unknown output format '.mp3'; use .wav, .aiff, .flac or .ogg"},
        {"dir.wav/a", "", "(no extension)"},
        {"a.flac", "32f", "FLAC holds no float samples"},
        {"a.ogg", "16", "--bits does not apply to OGG"},
        {"a.wav", "8", "--bits 8 is not a sample format"},
    };
    for (const auto& c : refused) {
        const QVError e = CatchError([&] { QVOutputFormat(c.path, c.bits); });
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        EXPECT_EQ(e.ExitCode(), QV_EXIT_USAGE);
    }
    EXPECT_EQ(QVDescribeFormat(SF_FORMAT_FLAC | SF_FORMAT_PCM_16), "FLAC, 16-bit");
}

// Every writable format reads back with its rate, channel count and length, sample for
// sample where the format is lossless for the data written.
TEST(RenderFiles, RoundTripEveryFormat)
{
    TempDir dir;
    const struct {
        const char* name;
        const char* bits;
        // Sixteen-bit formats hold 32768 steps per unit and 24-bit ones 8388608, so data already
        // on that grid reads back bit for bit; float output holds the 24-bit grid exactly as well.
        int steps; // the data is quantized to this many steps per unit; 0: lossy
    } cases[] = {
        {"a.wav", "16", 32768}, {"a.wav", "24", 8388608}, {"a.wav", "", 8388608}, {"a.aiff", "16", 32768},
        {"a.aiff", "24", 8388608}, {"a.aif", "", 8388608}, {"a.flac", "16", 32768}, {"a.flac", "", 8388608},
        {"a.ogg", "", 0},
    };
    for (const auto& c : cases)
        for (uint32 channels : {1u, 2u}) {
            // The rate differs with the channel count, so a header that mixes up rate or channels
            // is caught.
            const uint32 rate = channels == 1 ? 22050 : 48000;
            const size_t frames = 3001;
            // The seed is the channel count, so mono and stereo get different data.
            std::vector<float> data = Noise(frames * channels, channels);
            if (!c.steps) // a lossy coder keeps a tone, not white noise
                for (size_t i = 0; i < data.size(); ++i) data[i] = 0.5f * float(std::sin(double(i / channels) * 0.06));
            const int steps = c.steps ? c.steps : 32768;
            // Snaps each sample to the format's grid: 0.3 becomes round(0.3 * 32768) / 32768 =
            // 9830 / 32768, about 0.29999, which 16-bit storage keeps exactly.
            for (float& x : data) x = std::round(x * steps) / float(steps);
            const std::string path = dir / c.name;
            {
                CQVAtomicOutput out(path, QVOutputFormat(path, c.bits), rate, channels);
                out.Write(data.data(), uint32(frames));
                out.Commit();
            }
            CQVInputFile in(path);
            EXPECT_EQ(in.Rate(), rate) << c.name;
            EXPECT_EQ(in.Channels(), channels) << c.name;
            EXPECT_EQ(in.Frames(), int64_t(frames)) << c.name;
            // Asks for four frames more than the file holds, into a buffer with room to spare, so
            // Read must stop at the end of the file and return exactly frames.
            std::vector<float> back(frames * channels + 8);
            EXPECT_EQ(in.Read(back.data(), uint32(frames + 4)), frames) << c.name;
            back.resize(frames * channels);
            if (c.steps) {
                EXPECT_EQ(back, data) << c.name << " " << c.bits << " " << channels;
            } else {
                double err = 0, sig = 0;
                for (size_t i = 0; i < data.size(); ++i) {
                    err += (back[i] - data[i]) * (back[i] - data[i]);
                    sig += data[i] * data[i];
                }
                // Error energy below 1% of signal energy is the -20 dB the message states.
                EXPECT_LT(err, 0.01 * sig) << "Vorbis keeps a tone within -20 dB";
            }
        }
    // Repeated cases reuse the same name, so only a.wav, a.aiff, a.aif, a.flac and a.ogg remain.
    EXPECT_EQ(dir.Files().size(), 5u) << "only the five targets, no temporary files";
}

// A decoder that delivers more frames than asked for (libsndfile's VOX ADPCM does for an
// odd count) must neither write past the caller's frames nor lose or repeat any.
// Packed formats (VOX ADPCM decodes more than asked for), read through a buffer, and
// plain samples, read straight into large requests, in pieces small and large.
TEST(RenderFiles, ReadsNeverDeliverMoreThanAsked)
{
    const struct {
        const char* pName;
        int iFormat;
        uint32 channels;
    } cases[] = {{"speech.vox", SF_FORMAT_RAW | SF_FORMAT_VOX_ADPCM, 1},
                 {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
                 {"pcm.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string path = dir / c.pName;
        const sf_count_t frames = 20001;
        {
            // Frame count 0 (filled in on reading), 8000 Hz, the case's channels and format, no
            // sections, not seekable.
            SF_INFO info = {0, 8000, int(c.channels), c.iFormat, 0, 0};
            SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
            ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
            const std::vector<float> tone = Noise(size_t(frames) * c.channels, 5);
            sf_writef_float(f, tone.data(), frames);
            sf_close(f);
        }
        std::vector<float> whole(size_t(frames + 16) * c.channels);
        // The reference is read in one request with 16 frames to spare, and trimmed to what was
        // actually delivered.
        const uint32 dwWhole = CQVInputFile(path).Read(whole.data(), uint32(frames + 16));
        ASSERT_GT(dwWhole, 0u);
        whole.resize(size_t(dwWhole) * c.channels);

        CQVInputFile in(path);
        std::vector<float> pieces;
        const float kCanary = 12345.0f;
        // Request sizes cycle through small and large counts, so pieces straddle the decoder's own
        // block boundaries in different places.
        const uint32 kAsks[] = {7, 5000, 1, 9000, 3, 5};
        for (size_t k = 0;; ++k) {
            const uint32 dwAsk = kAsks[k % 6];
            // Eight frames past the request are filled with a canary value that any write beyond
            // the asked-for frames would overwrite.
            std::vector<float> buffer(size_t(dwAsk + 8) * c.channels, kCanary);
            const uint32 n = in.Read(buffer.data(), dwAsk);
            ASSERT_LE(n, dwAsk);
            for (size_t i = size_t(dwAsk) * c.channels; i < buffer.size(); ++i)
                ASSERT_EQ(buffer[i], kCanary) << c.pName << ": written past the frames asked for";
            pieces.insert(pieces.end(), buffer.begin(), buffer.begin() + long(n * c.channels));
            // A read shorter than asked marks the end of the file.
            if (n < dwAsk) break;
        }
        // Equal to the single large read, so no frame was lost or repeated between pieces.
        EXPECT_EQ(pieces, whole) << c.pName;
    }
}

TEST(RenderFiles, AtomicOutputLeavesTargetAloneUntilCommit)
{
    TempDir dir;
    const std::string target = dir / "out.wav";
    // The target starts with known text and mode 0640, to check both the content and the
    // permissions after each step.
    WriteText(target, "precious");
    ::chmod(target.c_str(), 0640);
    const std::vector<float> data(200, 0.25f);
    {
        CQVAtomicOutput out(target, QVOutputFormat(target, ""), 44100, 2);
        out.Write(data.data(), 100);
        EXPECT_EQ(Slurp(target), "precious");
        // The listing shows only the target while writing, so the output in progress is not
        // visible under any name in the folder.
        EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.wav"}) << "the temporary file has no name until the commit";
        // Destroyed without Commit: as after a failure.
    }
    // The output was destroyed without Commit, so the old content must be untouched and nothing
    // left behind.
    EXPECT_EQ(Slurp(target), "precious");
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.wav"});
    {
        CQVAtomicOutput out(target, QVOutputFormat(target, ""), 44100, 2);
        out.Write(data.data(), 100);
        out.Commit();
    }
    EXPECT_EQ(CQVInputFile(target).Frames(), 100);
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The replacement keeps the permissions of the file it replaced.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a replaced file keeps its permissions";
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.wav"});
}

} // namespace

// The flushes to disk the render makes, counted: this definition stands in for the C
// library's within this test program and passes each call on to the kernel.
static int g_iFsyncs = 0;
// Has C linkage and sits outside the anonymous namespace so it replaces the library's fsync for
// this program; calling the kernel through syscall rather than fsync keeps it from calling itself.
extern "C" int fsync(int iFd)
{
    ++g_iFsyncs;
    return int(::syscall(SYS_fsync, iFd));
}

namespace {

// An output that replaces a file (directly or through a link) is flushed to disk before
// it takes the file's place, so a crash cannot leave a half file where the old one was;
// a new file is not (a crash costs at most the new file), as with sox and cp.
TEST(RenderFiles, OnlyAnOutputThatReplacesAFileIsFlushedToDisk)
{
    const struct {
        const char* pWhat;
        bool bExisting, bLink;
        int iFsyncs;
    } cases[] = {{"new file", false, false, 0},
                 {"existing file", true, false, 1},
                 {"link to an existing file", true, true, 1},
                 {"link to no file yet", false, true, 0}};
    for (const auto& c : cases) {
        TempDir dir;
        const std::string real = dir / "real.wav";
        // The link is relative, so it resolves to real.wav in the same folder.
        const std::string target = c.bLink ? dir / "link.wav" : real;
        if (c.bExisting) WriteText(real, "earlier render");
        if (c.bLink) {
            ASSERT_EQ(::symlink("real.wav", target.c_str()), 0);
        }
        const std::vector<float> data(2 * 3000, 0.25f);
        CQVAtomicOutput out(target, QVOutputFormat(target, ""), 44100, 2);
        out.Write(data.data(), 3000);
        // The count is reset right before Commit, so only flushes made by the commit are counted.
        g_iFsyncs = 0;
        out.Commit();
        EXPECT_EQ(g_iFsyncs, c.iFsyncs) << c.pWhat;
        // Through a link the data lands in the file the link points to, so the link is followed,
        // not replaced by a plain file.
        EXPECT_EQ(CQVInputFile(real).Frames(), 3000) << c.pWhat;
    }
}

TEST(RenderFiles, InputAndOutputPathErrors)
{
    TempDir dir;
    const std::string audio = dir / "in.wav";
    {
        const std::vector<float> data(20, 0.1f);
        CQVAtomicOutput out(audio, QVOutputFormat(audio, ""), 44100, 1);
        out.Write(data.data(), 20);
        out.Commit();
    }
    // A text file and a folder both named like audio, and a hard link to the real input under
    // another name.
    WriteText(dir / "text.wav", "this is not audio");
    ::mkdir((dir / "folder.wav").c_str(), 0755);
    ::link(audio.c_str(), (dir / "alias.wav").c_str());

    const struct {
        std::string input;
        const char* message;
    } inputs[] = {
        {dir / "missing.wav", "does not exist"},
        {dir / "text.wav", "not an audio file in a supported format"},
        {dir / "folder.wav", "is a folder"},
    };
    for (const auto& c : inputs) {
        // Opening the file alone must raise the error, before any read.
        const QVError e = CatchError([&] { CQVInputFile in(c.input); });
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        EXPECT_EQ(e.ExitCode(), QV_EXIT_FILE);
    }

    const struct {
        std::string output;
        std::string message;
    } outputs[] = {
        {dir / "nowhere/out.wav", "output folder '" + dir / "nowhere' does not exist"},
        {dir / "folder.wav", "is a folder"},
        {audio, "is the input file"},
        {dir / "alias.wav", "is the input file"},
        {dir.Path() + "/./in.wav", "is the input file"},
    };
    for (const auto& c : outputs) {
        const QVError e = CatchError([&] { QVCheckOutputPath(audio, c.output); });
        EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.output << ": " << e.what();
        EXPECT_EQ(e.ExitCode(), QV_EXIT_FILE);
    }
    // A new file next to the input is accepted.
    EXPECT_NO_THROW(QVCheckOutputPath(audio, dir / "new.wav"));
}

// ---------------------------------------------------------------------------------------
// Latency

TEST(RenderLatency, ChainsAddUpAndTheLongestCounts)
{
    const struct {
        std::vector<std::pair<uint32, int32>> filters; // delay, chain
        uint32 expected;
    } cases[] = {
        {{}, 0},
        {{{7, 0}}, 7},
        {{{7, 0}, {5, 0}}, 12},          // one chain: in series
        {{{7, 0}, {30, 1}}, 30},         // two chains: the longer one
        {{{7, 0}, {5, 0}, {10, 2}}, 12}, // chain numbers with a gap
    };
    for (const auto& c : cases) {
        CTestEffect* pEffect = new CTestEffect;
        for (const auto& f : c.filters) pEffect->Add(CSampleDelay(), f.second);
        auto hosted = Hosted(pEffect);
        std::vector<QVRenderStage> stages(1);
        stages[0].pEffect = hosted.get();
        // Control i sets filter i's delay, since each filter has one parameter and controls follow
        // install order.
        for (size_t i = 0; i < c.filters.size(); ++i) stages[0].sets.push_back({int32(i), DelayValue(c.filters[i].first)});
        // Prepared at 44100 Hz, stereo, 512-frame blocks before the latency is asked for.
        QVPrepareStage(stages[0], 44100, 2, 512);
        EXPECT_EQ(QVChainLatency(stages), c.expected);
    }
    CTestEffect e;
    e.Add(CSampleDelay(), 0)->Add(CSampleDelay(), 1);
    // Control 1 is the second filter's delay, set to 40 samples before that filter is taken out of
    // processing.
    e.SetParameter(1, DelayValue(40));
    e.SetFilterChannel(1, -1);
    EXPECT_EQ(e.GetLatency(), 0u) << "a filter out of processing adds nothing";
}

// The library's filters answer from their own settings: the noise reduction its window,
// the compander its look-ahead (a line of L slots delays by L - 2 samples).
TEST(RenderLatency, LibraryFilters)
{
    CNoiseReduction nr;
    EXPECT_EQ(nr.GetLatency(), 1024u);
    const struct {
        uint32 rate;
        float delay;
        uint32 expected;
    } cases[] = {
        {48000, 0.0f, 0},     {48000, 1.0f, 959},  {44100, 0.5f, 440}, {48000, 99.0f / 960.0f, 98}, // L = 100
        {48000, 1.0f / 960.0f, 0}, {48000, 5.0f, 959}, {48000, -1.0f, 0},
    };
    for (const auto& c : cases) {
        CCompander compander;
        compander.SetSampleRate(c.rate);
        compander.SetParameter(CCompander::DELAY, c.delay);
        EXPECT_EQ(compander.GetLatency(), c.expected) << c.rate << " " << c.delay;
    }
    CDelayFilter cross; // its delay is the effect itself, not a processing delay
    EXPECT_EQ(cross.GetLatency(), 0u);
}

// ---------------------------------------------------------------------------------------
// The render loop

struct LoopCase {
    // Frames of input, the render block size in frames, and the stream's channel count.
    uint32 channels, frames, block;
    std::vector<uint32> delays; // one stage per delay
};

class RenderLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(RenderLoop, OutputMatchesInputInLengthAndTime)
{
    const LoopCase& c = GetParam();
    std::vector<std::unique_ptr<CQVHostedEffect>> effects;
    std::vector<QVRenderStage> stages;
    uint32 total = 0;
    for (size_t i = 0; i < c.delays.size(); ++i) {
        // Each stage is one delay whose preset 1 sets the case's delay; the expected total latency
        // is the sum over all stages.
        CTestEffect* pEffect = new CTestEffect;
        pEffect->Add(CSampleDelay(), 0);
        pEffect->AddPresets(0.0f, DelayValue(c.delays[i]));
        effects.push_back(Hosted(pEffect));
        QVRenderStage stage;
        stage.pEffect = effects.back().get();
        // Selects preset 1, the one carrying the delay; preset 0 delays nothing.
        stage.lPreset = 1;
        stages.push_back(stage);
        total += c.delays[i];
    }
    const std::vector<float> input = Noise(size_t(c.frames) * c.channels, c.frames);
    CMemorySource source(input, c.channels);
    CMemorySink sink;
    sink.channels = c.channels;
    QVRenderOptions options;
    options.dwBlock = c.block;
    uint64_t lastDone = 0, calls = 0;
    // Progress must never go back and must always report the full input length as the total.
    options.progress = [&](uint64_t done, uint64_t all, double) {
        EXPECT_GE(done, lastDone);
        EXPECT_EQ(all, c.frames);
        lastDone = done;
        ++calls;
    };
    const QVRenderResult r = QVRender(stages, source, sink, 44100, c.channels, c.frames, options);
    EXPECT_EQ(r.dwLatency, total);
    EXPECT_EQ(r.qwFrames, c.frames);
    // Exact equality shows the renderer dropped exactly the chain's latency from the start and
    // flushed as many frames at the end.
    EXPECT_EQ(sink.frames, input) << "delays trimmed, tail flushed: the output is the input";
    EXPECT_EQ(lastDone, c.frames);
    EXPECT_GT(calls, 0u);
    // The output holds the same samples as the input, so the two meters must give the same peak.
    EXPECT_FLOAT_EQ(r.in.Peak(), r.out.Peak());
}

// Covers no delay, a delay longer than the block, mono, two and three stages, one-frame blocks,
// input shorter than the delay (10 frames, 90 delay), empty input and a block larger than the
// input.
INSTANTIATE_TEST_SUITE_P(Cases, RenderLoop,
                         ::testing::Values(LoopCase{2, 1000, 512, {0}}, LoopCase{2, 1000, 512, {37}},
                                           LoopCase{1, 1000, 64, {100}}, LoopCase{2, 1024, 512, {100, 28}},
                                           LoopCase{2, 777, 1, {3}}, LoopCase{1, 10, 512, {90}},
                                           LoopCase{2, 0, 512, {5}}, LoopCase{2, 5000, 4096, {64, 1, 99}}));

// A tail: the delayed signal comes out whole, then silence goes in for as long as asked,
// and the progress counts it.
TEST(RenderLoop, TailFollowsTheAlignedOutput)
{
    for (uint32 block : {1u, 64u, 512u}) {
        CTestEffect* pEffect = new CTestEffect;
        pEffect->Add(CSampleDelay(), 0);
        pEffect->AddPresets(0.0f, DelayValue(37));
        auto hosted = Hosted(pEffect);
        QVRenderStage stage;
        stage.pEffect = hosted.get();
        stage.lPreset = 1;
        const std::vector<float> input = Noise(1000 * 2, 9);
        CMemorySource source(input, 2);
        CMemorySink sink;
        sink.channels = 2;
        QVRenderOptions options;
        options.dwBlock = block;
        // Asks for 300 frames of tail after the 1000 input frames.
        options.qwTail = 300;
        uint64_t lastDone = 0, lastAll = 0;
        options.progress = [&](uint64_t done, uint64_t all, double) {
            EXPECT_GE(done, lastDone);
            lastDone = done;
            lastAll = all;
        };
        const QVRenderResult r = QVRender({stage}, source, sink, 44100, 2, 1000, options);
        // 1300 frames written, 1000 read: the tail is counted in the output but not as input.
        EXPECT_EQ(r.qwFrames, 1300u);
        EXPECT_EQ(r.qwRead, 1000u);
        std::vector<float> expected = input;
        // The input followed by 300 frames of silence, 600 zero floats for two channels.
        expected.resize(1300 * 2, 0.0f);
        EXPECT_EQ(sink.frames, expected) << block;
        EXPECT_EQ(lastDone, 1300u);
        EXPECT_EQ(lastAll, 1300u);
    }
}

// On a mono stream an effect that pairs channels hears the signal on both inputs and the
// stream turns stereo from it on; an effect that does not stays mono.
TEST(RenderLoop, PairedEffectMakesAMonoStreamStereo)
{
    // 300 mono samples, used for both the paired and the plain case.
    const std::vector<float> input = Noise(300, 3);
    for (bool bStereoOnly : {true, false}) {
        CTestEffect* pEffect = new CTestEffect;
        pEffect->Add(CSumDiff(), 0);
        if (bStereoOnly) pEffect->SetStereoOnly();
        auto hosted = Hosted(pEffect);
        CTestEffect* pAfter = new CTestEffect; // a plain effect after it
        pAfter->Add(CSampleDelay(), 0);
        auto after = Hosted(pAfter);
        std::vector<QVRenderStage> stages(2);
        stages[0].pEffect = hosted.get();
        stages[1].pEffect = after.get();
        // With a mono source the channel count after the chain depends on whether the first effect
        // pairs channels; a stereo source stays stereo either way.
        ASSERT_EQ(QVChainChannels(stages, 1), bStereoOnly ? 2u : 1u);
        EXPECT_EQ(QVChainChannels(stages, 2), 2u);
        CMemorySource source(input, 1);
        CMemorySink sink;
        // The sink is told the chain's output channel count, so it appends the right number of
        // floats per frame.
        sink.channels = QVChainChannels(stages, 1);
        QVRender(stages, source, sink, 44100, 1, 300, QVRenderOptions());
        ASSERT_EQ(sink.frames.size(), input.size() * sink.channels);
        for (size_t i = 0; i < input.size(); ++i) {
            if (bStereoOnly) {
                // The mono signal reaches both inputs, so out0 = x + x and out1 = x - x = 0.
                ASSERT_EQ(sink.frames[2 * i], input[i] + input[i]) << i;
                ASSERT_EQ(sink.frames[2 * i + 1], 0.0f) << i;
            } else {
                ASSERT_EQ(sink.frames[i], 0.0f) << "a two-input effect unpaired hears one input: " << i;
            }
        }
        EXPECT_EQ(Inside(*hosted).GetChannels(), bStereoOnly ? 2u : 1u);
        // The plain effect after the paired one is run with the same channel count as the stream
        // at that point.
        EXPECT_EQ(Inside(*after).GetChannels(), bStereoOnly ? 2u : 1u);
    }
}

TEST(RenderLoop, ControlsAreAppliedAtTheStreamRateAfterThePreset)
{
    CTestEffect* pEffect = new CTestEffect;
    // Both filters are in chain 0: control 0 is the delay and control 1 the scale filter's
    // parameter.
    pEffect->Add(CSampleDelay(), 0)->Add(qvtest::CScaleFilter(), 0);
    // Preset 1 sets control 0 to 0.2, which CSampleDelay rounds to a delay of 20 samples.
    pEffect->AddPresets(0.1f, 0.2f);
    auto hosted = Hosted(pEffect);
    QVRenderStage stage;
    stage.pEffect = hosted.get();
    stage.lPreset = 1;
    // Both settings address control 1; only the later one is to take effect.
    stage.sets = {{1, 0.5f}, {1, 0.125f}};
    QVPrepareStage(stage, 22050, 2, 256);
    CTestEffect& e = Inside(*hosted);
    auto* pDelay = static_cast<CSampleDelay*>(e.Filter(0));
    auto* pScale = static_cast<qvtest::CScaleFilter*>(e.Filter(1));
    // The rate recorded at activation is 22050, so the stream's rate was set before the preset was
    // applied.
    EXPECT_EQ(pDelay->m_dwActivatedRate, 22050u) << "settings computed for the file's rate";
    EXPECT_EQ(pDelay->m_dwDelay, 20u) << "preset 1";
    EXPECT_FLOAT_EQ(pScale->m_fGain, 0.5f) << "the last --set wins";
    EXPECT_EQ(e.GetBlockSize(), 256u);
    EXPECT_TRUE(e.IsStarted()) << "reset starts the effect";
    EXPECT_GE(pScale->m_lResets, 1);
}

TEST(RenderLoop, InterruptStopsTheRender)
{
    CTestEffect* pEffect = new CTestEffect;
    pEffect->Add(CSampleDelay(), 0);
    auto hosted = Hosted(pEffect);
    QVRenderStage stage;
    stage.pEffect = hosted.get();
    // 20000 floats are 10000 stereo frames, matching the frame count given to QVRender.
    CMemorySource source(Noise(20000, 1), 2);
    CMemorySink sink;
    // A volatile sig_atomic_t, the kind of flag a signal handler can set.
    volatile std::sig_atomic_t flag = 0;
    QVRenderOptions options;
    options.pInterrupt = &flag;
    options.progress = [&](uint64_t done, uint64_t, double) {
        // Raises the flag once 2048 frames are reported done, as an interrupt arriving mid-render.
        if (done >= 2048) flag = 1;
    };
    const QVError err = CatchError([&] { QVRender({stage}, source, sink, 44100, 2, 10000, options); });
    EXPECT_EQ(err.ExitCode(), QV_EXIT_INTERRUPTED);
    // The render must stop with exactly the 2048 frames already reported, and no more written.
    EXPECT_EQ(sink.frames.size(), 2u * 2048u);
}

TEST(RenderLoop, LevelMeter)
{
    CQVLevelMeter m;
    std::vector<float> sine(4800);
    // A period of 48 samples, so 4800 samples are exactly 100 periods.
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = 0.5f * float(std::sin(2.0 * M_PI * double(i) / 48.0));
    m.Add(sine.data(), uint32(sine.size()));
    EXPECT_NEAR(m.Peak(), 0.5f, 1e-6f);
    // A sine of amplitude A has RMS A / sqrt(2): 0.5 / 1.41421 gives about 0.35355.
    EXPECT_NEAR(m.Rms(), 0.5 / std::sqrt(2.0), 1e-6);
    // 20 * log10(0.5) is about -6.0206 dB; silence gives -150 instead of minus infinity.
    EXPECT_NEAR(CQVLevelMeter::Decibels(0.5), -6.0206, 1e-4);
    EXPECT_EQ(CQVLevelMeter::Decibels(0.0), -150.0);
    EXPECT_EQ(CQVLevelMeter().Rms(), 0.0);

    // The peak alone, found in lanes, is the peak found one sample after another, at any
    // length and wherever the largest sample is; a sample that is no number never wins.
    for (const size_t n : {0, 1, 7, 8, 9, 31, 4801}) {
        std::vector<float> noise = Noise(n, uint32_t(n) + 3);
        // Steps of 1 + n / 5 put the loud sample at the start, inside and near the end; for 4801
        // the positions are 0, 961, 1922 and so on.
        for (size_t at = 0; at < n; at += 1 + n / 5) {
            std::vector<float> x = noise;
            // At magnitude 0.99 it beats every noise sample, whose magnitude is at most 0.9, so
            // the expected peak is 0.99 whatever its sign.
            x[at] = -0.99f;
            // A NaN right after the loud sample, wrapping to the start; short vectors skip it,
            // since for n of 1 it would overwrite the loud sample.
            if (n > 2) x[(at + 1) % n] = std::numeric_limits<float>::quiet_NaN();
            CQVLevelMeter both, peak(false);
            // The data is added in two uneven halves, so the peak must carry over between calls.
            both.Add(x.data(), uint32(n / 2));
            both.Add(x.data() + n / 2, uint32(n - n / 2));
            peak.Add(x.data(), uint32(n / 2));
            peak.Add(x.data() + n / 2, uint32(n - n / 2));
            EXPECT_EQ(peak.Peak(), both.Peak()) << n << " " << at;
            EXPECT_EQ(peak.Peak(), 0.99f) << n << " " << at;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Reading ahead and writing behind

// Fails after a number of frames, as a file that breaks partway.
class CFailingSource : public IQVSource {
public:
    CFailingSource(IQVSource& source, uint64_t qwFailAt) : m_Source(source), m_qwFailAt(qwFailAt) {}
    uint32_t Read(float* pf, uint32_t dwFrames) override
    {
        // Throws before reading whenever the request would reach past m_qwFailAt, so with a limit
        // of 3072 and 1024-frame reads three reads succeed and the fourth fails.
        if (m_qwDone + dwFrames > m_qwFailAt) throw QVFileError("broken");
        const uint32_t n = m_Source.Read(pf, dwFrames);
        m_qwDone += n;
        return n;
    }

private:
    IQVSource& m_Source;
    uint64_t m_qwFailAt, m_qwDone = 0;
};

class CFailingSink : public IQVSink {
public:
    void Write(const float*, uint32_t dwFrames) override
    {
        // The frames are counted first, so the write that takes the total past 1000 is the one
        // that throws.
        m_qwDone += dwFrames;
        if (m_qwDone > 1000) throw QVFileError("disk full");
    }
    uint64_t m_qwDone = 0;
};

TEST(Pipeline, ReadAheadAndWriteBehindPassEverySampleInOrder)
{
    const struct {
        // Chunk and read sizes that do not divide each other, requests of one frame, and an empty
        // stream.
        uint32 channels, frames, chunk, read;
    } cases[] = {{2, 10000, 4096, 512}, {1, 777, 100, 1}, {2, 0, 64, 512}, {1, 4096, 1024, 4096}, {2, 5000, 7, 13}};
    // Through the threads, and on the caller's thread (depth 0).
    for (const size_t depth : {2, 0})
        for (const auto& c : cases) {
            const std::vector<float> input = Noise(size_t(c.frames) * c.channels, c.frames + 1);
            CMemorySource memory(input, c.channels);
            // Chunk is the number of frames moved per transfer; depth 0 runs everything on the
            // caller's thread.
            CQVReadAheadSource ahead(memory, c.channels, c.chunk, depth);
            CMemorySink sink;
            sink.channels = c.channels;
            {
                CQVWriteBehindSink behind(sink, c.channels, c.chunk, depth);
                std::vector<float> block(size_t(c.read) * c.channels);
                uint32_t n;
                while ((n = ahead.Read(block.data(), c.read)) > 0) behind.Write(block.data(), n);
                // After the end, a further read still returns 0.
                EXPECT_EQ(ahead.Read(block.data(), c.read), 0u) << "the end stays the end";
                // Finish comes before the scope ends, so everything written has reached the sink
                // before it is compared.
                behind.Finish();
            }
            EXPECT_EQ(sink.frames, input) << c.channels << " " << c.frames << " " << c.chunk << " " << c.read << " " << depth;
        }
}

TEST(Pipeline, ErrorsReachTheCallerAfterWhatCameBefore)
{
    const std::vector<float> input = Noise(2 * 5000, 4);
    CMemorySource memory(input, 2);
    CFailingSource failing(memory, 3072); // three chunks, then the error
    CQVReadAheadSource ahead(failing, 2, 1024, 2);
    std::vector<float> block(2 * 512);
    uint64_t done = 0;
    const QVError e = CatchError([&] {
        while (uint32_t n = ahead.Read(block.data(), 512)) done += n;
    });
    EXPECT_STREQ(e.what(), "broken");
    // 3072 frames are three full chunks: everything read before the failure is delivered before
    // the error.
    EXPECT_EQ(done, 3072u) << "every frame read before the error arrives";

    for (const size_t depth : {2, 0}) {
        CFailingSink full;
        const QVError w = CatchError([&] {
            // One hundred writes of 100 mono frames, far past the 1000 the sink accepts, so the
            // error must surface by Finish at the latest.
            CQVWriteBehindSink behind(full, 1, 256, depth);
            std::vector<float> mono(100, 0.5f);
            for (int i = 0; i < 100; ++i) behind.Write(mono.data(), 100);
            behind.Finish();
        });
        EXPECT_STREQ(w.what(), "disk full") << depth;
    }

    // Stopped early (the caller failed): no thread is left behind and nothing blocks.
    CMemorySource more(Noise(2 * 100000, 5), 2);
    CQVReadAheadSource abandoned(more, 2, 256, 2);
    abandoned.Read(block.data(), 10);
    // Stop is called with read-ahead still pending; the test is done if it returns without
    // hanging.
    abandoned.Stop();
}

} // namespace
