// quillmark run as a process on small files made here: formats, lengths and rates,
// latency compensation, every error path, chains, library filters, and renders compared
// sample for sample with the same effects run in memory through the library.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "Quillmark/catalogue.h"
#include "libraryfilters.h"
#include "tool_test_support.h"

namespace {

using qvtest::Slurp;
using qvtest::TempDir;

// ---------------------------------------------------------------------------------------
// Running the program

struct Result {
    // Exit status as Wait decodes it: the program's own code after a normal exit, or 128 plus the
    // signal number when a signal ended the run.
    int code = -1;
    // Everything the run wrote to standard output and standard error, read back from files once
    // the process has ended, so no pipe has to be drained while it runs.
    std::string out, err;
};

// Starts the program in a child process with standard output and error sent to the two named files
// (created or truncated, mode 0644) and returns the pid without waiting. Standard input is
// inherited. Wait collects the status, so a caller can act on the running process in between, as
// the interrupt tests do.
pid_t Spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err)
{
    // fork returns 0 in the child and the child's pid in the parent, so only the child takes the
    // branch below.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The files are opened in the child after the fork, so the parent's descriptors stay
        // untouched. dup2 then puts them on descriptors 1 and 2, where the program finds them
        // after execv.
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        // argv[0] is the program's own path, followed by each argument unchanged. The const_cast
        // is only there because execv takes non-const pointers.
        std::vector<char*> argv{const_cast<char*>(QUILLMARK_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execv needs the argument list closed by a null pointer.
        argv.push_back(nullptr);
        ::execv(QUILLMARK_PATH, argv.data());
        ::_exit(127);
    }
    // The parent returns here. The child never does, because execv replaces it or _exit(127) ends
    // it, so a program that cannot be started shows up as exit status 127.
    return pid;
}

// Blocks until the child ends and folds its status into one number, as a shell does: the exit code
// for a normal exit, otherwise 128 plus the signal. For example, SIGKILL (9) gives 137 and SIGINT
// (2) gives 130.
int Wait(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the program to completion with the given arguments in a fresh temporary folder that holds
// its out and err files, then returns the code and both texts. The folder is removed afterwards,
// so each call leaves nothing behind in the folders the tests inspect.
Result Quillmark(const std::vector<std::string>& args)
{
    // mkdtemp replaces the six X characters in place, which is why the template is a writable
    // array and not a literal.
    char tmpl[] = "/tmp/quillmark-run-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    Result r;
    r.code = Wait(Spawn(args, dir + "/out", dir + "/err"));
    r.out = Slurp(dir + "/out");
    r.err = Slurp(dir + "/err");
    // The folder name is quoted for the shell so the rm command sees it as one argument.
    std::system(("rm -rf '" + dir + "'").c_str());
    return r;
}

// ---------------------------------------------------------------------------------------
// Audio files and the library in memory

struct Audio {
    // Defaults that a failed Read leaves in place.
    uint32_t rate = 44100, channels = 2;
    // Frame i of channel c sits at index i * channels + c.
    std::vector<float> frames; // interleaved
    // Frames, not samples: 20 floats of stereo are 10 frames.
    size_t Length() const { return frames.size() / channels; }
};

// Writes the audio and returns it as the file gives it back (what quillmark reads).
Audio Read(const std::string& path, int* pFormat = nullptr)
{
    // Reads a file back with libsndfile: its rate, channel count, every frame as float and, when
    // asked, the full format word with both major type and subtype.
    SF_INFO info = SF_INFO();
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    Audio a;
    EXPECT_NE(f, nullptr) << path;
    // A failed open records a non-fatal failure, and the test goes on with an empty Audio of the
    // default rate and channels, so later checks fail instead of crashing.
    if (!f) return a;
    a.rate = uint32_t(info.samplerate);
    a.channels = uint32_t(info.channels);
    // The buffer is sized from the header's frame count, and the expectation requires that many
    // frames to be read, so a file whose header promises more audio than it holds fails here.
    a.frames.resize(size_t(info.frames) * a.channels);
    EXPECT_EQ(sf_readf_float(f, a.frames.data(), info.frames), info.frames);
    // The format holds type and subtype together, for example SF_FORMAT_FLAC | SF_FORMAT_PCM_16.
    // Callers compare it whole or mask it with SF_FORMAT_TYPEMASK.
    if (pFormat) *pFormat = info.format;
    sf_close(f);
    return a;
}

// Writes the frames in the given format, then returns Read of the same file. The caller therefore
// holds the samples as the file stores them (16-bit rounding, lossy Vorbis), which is exactly what
// the program reads, and exact comparisons against InMemory depend on that.
Audio Write(const std::string& path, const Audio& a, int format)
{
    SF_INFO info = SF_INFO();
    info.samplerate = int(a.rate);
    info.channels = int(a.channels);
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    // sf_strerror(nullptr) reports why the last open failed.
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    if (f) {
        // sf_writef_float counts frames, so Length() is passed, not the sample count.
        sf_writef_float(f, a.frames.data(), sf_count_t(a.Length()));
        sf_close(f);
    }
    return Read(path);
}

// Music-like test signal: two tones, a decaying noise burst every 1/8 s.
Audio Signal(uint32_t rate, uint32_t channels, double seconds, uint32_t seed = 1)
{
    Audio a;
    a.rate = rate;
    a.channels = channels;
    // The frame count is truncated from seconds times rate: 0.4 s at 44100 Hz gives 17640 frames,
    // and 0.3 s at 22050 Hz gives 6615.
    const size_t n = size_t(seconds * rate);
    a.frames.resize(n * channels);
    // A seeded generator makes the same seed give the same signal on every run. Tests pass
    // different seeds when their files must differ.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        // fmod restarts the envelope every 0.125 s. exp(-40 * elapsed) is 1 at each restart and
        // about 0.018 (e^-4) after 0.1 s.
        const double burst = std::exp(-std::fmod(t, 0.125) * 40.0);
        for (uint32_t c = 0; c < channels; ++c) {
            // Channel c carries a low tone of 110 + 50c Hz (110 Hz left, 160 Hz right), so the
            // channels differ, plus a 3300 Hz tone and noise. The noise is drawn per sample, so
            // each channel gets its own. The peak stays at or below 0.3 + 0.15 + 0.3 = 0.75, so no
            // integer format clips it.
            const double x = 0.3 * std::sin(2 * M_PI * (110.0 + 50 * c) * t) + 0.15 * std::sin(2 * M_PI * 3300.0 * t) +
                             0.3 * burst * noise(rng);
            a.frames[i * channels + c] = float(x);
        }
    }
    return a;
}

// Linear search of the catalogue by exact, case-sensitive short name. A name that is missing
// records a non-fatal failure and yields nullptr.
const QVEffectInfo* Effect(const char* pShortName)
{
    for (int i = 0; i < QVCatalogueCount(); ++i)
        if (std::strcmp(QVCatalogue()[i].pShortName, pShortName) == 0) return &QVCatalogue()[i];
    ADD_FAILURE() << pShortName;
    return nullptr;
}

// The preset name is filled into a zeroed 64-byte buffer and returned up to its first NUL.
std::string PresetName(CFilterWrap* p, int32 lPreset)
{
    char sz[64] = {};
    p->GetPresetNameIndexed(lPreset, sz);
    return sz;
}

// The effect run the way a host runs it, in memory: preset 0, rate, channels, block
// size, the chosen preset, reset, blocks of 512; an effect that needs or makes two
// channels on mono gets the signal on both inputs and the stream turns stereo. Then the
// expected delay is trimmed from the start with silence pushed in at the end.
Audio InMemory(const std::vector<std::pair<const QVEffectInfo*, int32>>& chain, const Audio& in,
               const std::vector<uint32_t>& delays)
{
    // Total delay of the chain: for Bass Boost, Sharpener, Compactor the stages {0, 1024, 0} add
    // up to 1024.
    uint32_t delay = 0;
    for (uint32_t d : delays) delay += d;
    const uint32_t block = 512;
    uint32_t ch = in.channels;
    // The effects run for delay frames beyond the input's end, so that after trimming the start, n
    // frames remain. For example, 13230 input frames with a delay of 1024 give 14254.
    const size_t n = in.Length(), total = n + delay;
    // There are always two planar buffers, even for mono input. The second stays zero until a
    // two-channel stage fills it.
    std::vector<float> planar[2];
    for (uint32_t c = 0; c < 2; ++c) {
        // Zero-filled and one block longer than total. Everything from frame n on stays zero,
        // which is the silence pushed in at the end.
        planar[c].assign(total + block, 0.0f);
        // De-interleaves the input. The c < ch guard leaves the second buffer silent for mono.
        for (size_t i = 0; i < n && c < ch; ++i) planar[c][i] = in.frames[i * ch + c];
    }
    for (const auto& stage : chain) {
        CFilterWrap* p = stage.first->pCreate();
        // A mono stream going into an effect whose bTwoChannels is set is run as a pair of
        // identical inputs.
        const bool pair = ch == 1 && stage.first->bTwoChannels;
        p->SetPreset(0);
        p->SetSampleRate(in.rate);
        p->SetChannels(pair ? 2 : ch);
        p->SetBlockSize(block);
        p->SetPreset(stage.second);
        p->Reset();
        // Fresh zeroed output buffers of the same size as the input. They are swapped in after the
        // stage, so each stage reads the previous one's result.
        std::vector<float> out[2] = {std::vector<float>(planar[0].size()), std::vector<float>(planar[0].size())};
        // Blocks of 512 up to total, with a shorter last block. With total 14254 there are 27 full
        // blocks (13824 frames) and then one block of 430.
        for (size_t i = 0; i < total; i += block) {
            const uint32_t frames = uint32_t(std::min<size_t>(block, total - i));
            // The second input is the right channel for stereo, the same left buffer again for a
            // pair, and nullptr for a plain mono stage.
            float* ppIn[2] = {&planar[0][i], ch == 2 ? &planar[1][i] : (pair ? &planar[0][i] : nullptr)};
            float* ppOut[2] = {&out[0][i], (ch == 2 || pair) ? &out[1][i] : nullptr};
            p->ProcessBlock(ppIn, ppOut, frames, false);
        }
        // The stage's output becomes the next stage's input. The old buffers go out of scope with
        // out.
        planar[0].swap(out[0]);
        if (ch == 2 || pair) planar[1].swap(out[1]);
        // After a pair stage, the stream stays stereo for every following stage and for the
        // result.
        if (pair) ch = 2;
        // Delete releases the instance made by pCreate, so each stage starts from a new one.
        p->Delete();
    }
    Audio a;
    a.rate = in.rate;
    a.channels = ch;
    a.frames.resize(n * ch);
    // Re-interleaves n frames taken from frame delay onward: output frame i is planar[c][i +
    // delay]. The latency is dropped from the front and the length equals the input's.
    for (size_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < ch; ++c) a.frames[i * ch + c] = planar[c][i + delay];
    return a;
}

// Processing delay of each effect: the Sharpener's noise reduction delays by its
// 1024-sample window; no other effect of the catalogue delays its signal.
uint32_t ExpectedLatency(const QVEffectInfo* p) { return std::strcmp(p->pShortName, "Sharpener") == 0 ? 1024 : 0; }

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------------------------------
// Listing

TEST(Quillmark, ListsEveryEffectAndLibraryFilter)
{
    // Without options, list prints full descriptions. With --names it prints only short names.
    const Result list = Quillmark({"list"});
    EXPECT_EQ(list.code, 0) << list.err;
    const Result names = Quillmark({"list", "--names"});
    std::string expected;
    // The expected --names text is one short name per line, in catalogue order, and must match
    // exactly.
    for (int i = 0; i < QVCatalogueCount(); ++i) {
        const QVEffectInfo& e = QVCatalogue()[i];
        expected += std::string(e.pShortName) + "\n";
        // The effect's four-character code, taken from lCode's bytes from high to low. The char
        // cast keeps only the low byte of each shift, and the fifth element ends the string.
        char code[5] = {char(e.lCode >> 24), char(e.lCode >> 16), char(e.lCode >> 8), char(e.lCode), 0};
        EXPECT_TRUE(Contains(list.out, e.pShortName)) << e.pShortName;
        EXPECT_TRUE(Contains(list.out, code)) << code;
        CFilterWrap* p = e.pCreate();
        // Every preset name of every effect must appear in the full listing.
        for (int32 k = 0; k < p->GetPresetCount(); ++k) EXPECT_TRUE(Contains(list.out, PresetName(p, k)));
        p->Delete();
    }
    EXPECT_EQ(names.out, expected);
    EXPECT_TRUE(Contains(list.out, "Library filters"));
    // The library filters follow under their own heading, each by name.
    for (int i = 0; i < QVLibraryFilterCount(); ++i)
        EXPECT_TRUE(Contains(list.out, QVLibraryFilters()[i].pName)) << QVLibraryFilters()[i].pName;
    EXPECT_GE(QVLibraryFilterCount(), 19) << "the elementary and the additional filters";
}

TEST(Quillmark, InfoShowsControlsPresetsAndLatency)
{
    // The effect is asked for by its lower-case short name.
    const Result r = Quillmark({"info", "sharpener"});
    EXPECT_EQ(r.code, 0) << r.err;
    for (const char* part : {"Tessary Sharpener (qvsh)", "Latency: 1024 samples", "the highs come out one latency early", "Range", "Sharpness",
                             "Noise Reduction", "Enhance Highs", "Distortion", "Add Clarity", "51", "Hz"})
        EXPECT_TRUE(Contains(r.out, part)) << part << "\n" << r.out;
    // An effect without delay reports 0 samples, and its info has no Alignment text.
    EXPECT_TRUE(Contains(Quillmark({"info", "compactor"}).out, "Latency: 0 samples"));
    EXPECT_FALSE(Contains(Quillmark({"info", "compactor"}).out, "Alignment"));
    EXPECT_TRUE(Contains(Quillmark({"info", "compander"}).out, "Default"));
}

// ---------------------------------------------------------------------------------------
// Renders against the library

// Every effect, mono and stereo: the render equals the effect run in memory, sample for
// sample, lined up by the effect's delay.
TEST(Quillmark, EveryEffectMatchesTheLibraryInMemory)
{
    TempDir dir;
    for (uint32_t channels : {1u, 2u}) {
        // The channel count doubles as the seed, so mono uses seed 1 and stereo seed 2. Write
        // returns the 16-bit samples the program will read.
        const Audio in = Write(dir / "in.wav", Signal(44100, channels, 0.4, channels), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        for (int i = 0; i < QVCatalogueCount(); ++i) {
            const QVEffectInfo* e = &QVCatalogue()[i];
            // With --quiet the render must print nothing on standard output.
            const Result r = Quillmark({"render", e->pShortName, dir / "in.wav", dir / "out.wav", "--quiet"});
            ASSERT_EQ(r.code, 0) << e->pShortName << ": " << r.err;
            EXPECT_EQ(r.out, "");
            const Audio out = Read(dir / "out.wav");
            // Preset 0, as the program uses without --preset, lined up by the effect's known
            // latency.
            const Audio expected = InMemory({{e, 0}}, in, {ExpectedLatency(e)});
            // An effect that needs or makes two channels writes a mono file as stereo.
            EXPECT_EQ(out.channels, e->bTwoChannels ? 2u : channels) << e->pShortName;
            EXPECT_EQ(out.rate, 44100u);
            // ASSERT stops this test before the loop below indexes past a shorter vector.
            ASSERT_EQ(out.frames.size(), expected.frames.size()) << e->pShortName;
            size_t mismatches = 0;
            // Floats are compared exactly, with no tolerance, and the mismatches are counted so
            // the message shows how many.
            for (size_t k = 0; k < out.frames.size(); ++k) mismatches += out.frames[k] != expected.frames[k];
            EXPECT_EQ(mismatches, 0u) << e->pShortName << " " << channels << " channel(s)";
        }
    }
}

TEST(Quillmark, NamesCodesAndPresetsSelectTheSameRender)
{
    TempDir dir;
    const Audio in = Write(dir / "in.flac", Signal(48000, 2, 0.25), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const QVEffectInfo* compactor = Effect("Compactor");
    CFilterWrap* p = compactor->pCreate();
    // Preset 2's name is read from the library, so the test follows whatever that name is.
    const std::string preset2 = PresetName(p, 2);
    p->Delete();
    const Audio expected = InMemory({{compactor, 2}}, in, {0});
    std::string lower = preset2;
    // Lower-cased through unsigned char, because std::tolower on a negative char is undefined.
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    // The same effect and preset in five spellings: lower-case short name, full name with preset
    // name, four-character code with --preset=2 joined, mixed case with a dash and a lower-case
    // preset name, and the plug-in file name.
    const std::vector<std::vector<std::string>> variants = {{"compactor", "--preset", "2"},
                                                            {"Tessary Compactor", "--preset", preset2},
                                                            {"qvcp", "--preset=2"},
                                                            {"TESSARY-compactor", "--preset", lower},
                                                            {"TessaryCompacter", "--preset", "2"}}; // the VST file
    for (const std::vector<std::string>& args : variants) {
        // The effect and both files come first, then that variant's options.
        std::vector<std::string> cmd = {"render", args[0], dir / "in.flac", dir / "out.wav"};
        cmd.insert(cmd.end(), args.begin() + 1, args.end());
        const Result r = Quillmark(cmd);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(Read(dir / "out.wav").frames, expected.frames) << args[0];
    }
}

TEST(Quillmark, ChainRunsEffectsInOrderEachWithItsOwnSettings)
{
    TempDir dir;
    const Audio in = Signal(44100, 2, 0.3);
    // Written as 32-bit float, which stores every sample unchanged, so in can serve as the input
    // of the expectation without being read back.
    Write(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // '+' separates stages. Each --preset applies to the effect written before it, and the files
    // follow the last stage.
    const Result r = Quillmark({"render", "Bass Boost", "--preset", "1", "+", "Sharpener", "+", "Compactor", "--preset",
                             "Intense", dir / "in.wav", dir / "out.wav"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "Bass Boost + Sharpener + Compactor"));
    const Audio expected =
        InMemory({{Effect("Bass Boost"), 1}, {Effect("Sharpener"), 0}, {Effect("Compactor"), 1}}, in, {0, 1024, 0});
    EXPECT_EQ(Read(dir / "out.wav").frames, expected.frames);
}

TEST(Quillmark, SetChangesOnlyWhatItNames)
{
    TempDir dir;
    Write(dir / "in.wav", Signal(44100, 2, 0.2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Setting a control to its preset-0 value changes nothing; another value does.
    CFilterWrap* p = Effect("Bass Boost")->pCreate();
    p->SetPreset(0);
    char value[32];
    // Nine significant digits are enough to round-trip any float, so the program parses back the
    // very value preset 0 holds.
    std::snprintf(value, sizeof value, "Strength=%.9g", double(p->GetParameter(1)));
    p->Delete();
    ASSERT_EQ(Quillmark({"render", "bass boost", dir / "in.wav", dir / "a.wav"}).code, 0);
    // Sets the control by name to its current value. The whole file must come out byte for byte
    // the same as the plain render.
    ASSERT_EQ(Quillmark({"render", "bass boost", dir / "in.wav", dir / "b.wav", "--set", value}).code, 0);
    // Sets control 1 by index instead of by name.
    ASSERT_EQ(Quillmark({"render", "bass boost", dir / "in.wav", dir / "c.wav", "--set", "1=0.05"}).code, 0);
    EXPECT_EQ(Slurp(dir / "a.wav"), Slurp(dir / "b.wav"));
    EXPECT_NE(Slurp(dir / "a.wav"), Slurp(dir / "c.wav"));
}

TEST(Quillmark, RateCheckReportsTheRealTimeFactor)
{
    TempDir dir;
    Write(dir / "in.wav", Signal(44100, 2, 0.5), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const Result r = Quillmark({"render", "sharpener", dir / "in.wav", dir / "out.wav", "--rate-check"});
    EXPECT_EQ(r.code, 0) << r.err;
    double factor = 0;
    // Parsing starts at the words "real-time factor", which are followed by a number and an x.
    ASSERT_EQ(std::sscanf(r.out.substr(r.out.find("real-time factor")).c_str(), "real-time factor %lfx", &factor), 1)
        << r.out;
    // The test requires the reported factor to be above 1.
    EXPECT_GT(factor, 1.0);
}

// The README's demo: the bundled example through every effect, one line each.
TEST(Quillmark, DemoRendersTheExampleThroughEveryEffect)
{
    TempDir dir;
    // Environment variables point the script at the built program and an output folder. Both of
    // its output streams go to the log.
    const std::string cmd = std::string("QUILLMARK='") + QUILLMARK_PATH + "' QUILLMARK_OUT='" + (dir / "out") + "' '" +
                            QUILL_SOURCE_DIR + "/tools/demo.sh' > '" + (dir / "log") + "' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << Slurp(dir / "log");
    const std::string log = Slurp(dir / "log");
    int lines = 0;
    // Counts the occurrences of " RMS " in the log, moving one character past each find. The test
    // expects one per effect.
    for (size_t at = 0; (at = log.find(" RMS ", at)) != std::string::npos; ++at) ++lines;
    EXPECT_EQ(lines, QVCatalogueCount()) << log;
    const Audio example = Read(std::string(QUILL_SOURCE_DIR) + "/examples/groove.flac");
    EXPECT_EQ(example.channels, 2u);
    // The bundled example must be stereo and at least 3 seconds long.
    EXPECT_GE(example.Length(), 3u * example.rate);
    for (int i = 0; i < QVCatalogueCount(); ++i) {
        std::string file = QVCatalogue()[i].pShortName;
        // The output name is the short name lower-cased, with spaces turned into dashes: Bass
        // Boost becomes bass-boost.
        for (char& c : file) c = c == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(c)));
        const Audio out = Read(dir / ("out/" + file + ".wav"));
        EXPECT_EQ(out.Length(), example.Length()) << file;
        EXPECT_EQ(out.rate, example.rate) << file;
    }
}

// ---------------------------------------------------------------------------------------
// Formats, lengths, rates, latency

TEST(Quillmark, FormatsRatesAndLengthsSurvive)
{
    TempDir dir;
    // When bits is nullptr no --bits option is given, and outFormat is the format the program
    // picks by itself for that file name.
    const struct {
        const char* in;
        int inFormat;
        const char* out;
        const char* bits;
        int outFormat;
        uint32_t rate, channels;
    } cases[] = {
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "b.wav", nullptr, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2},
        {"a.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "b.aiff", "16", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 48000, 1},
        {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "b.flac", nullptr, SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000, 2},
        {"a.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "b.wav", "24", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 22050, 2},
        {"a.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "b.ogg", nullptr, SF_FORMAT_OGG | SF_FORMAT_VORBIS, 32000, 1},
        {"a.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "b.aif", "32f", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 88200, 1},
    };
    for (const auto& c : cases) {
        // The length is taken after the file round-trip, so for Ogg it is what libsndfile decodes.
        const size_t length = Write(dir / c.in, Signal(c.rate, c.channels, 0.3), c.inFormat).Length();
        std::vector<std::string> cmd = {"render", "Sharpener", dir / c.in, dir / c.out};
        // --bits takes 16, 24 or 32f.
        if (c.bits) cmd.insert(cmd.end(), {"--bits", c.bits});
        const Result r = Quillmark(cmd);
        ASSERT_EQ(r.code, 0) << c.in << " -> " << c.out << ": " << r.err;
        int format = 0;
        const Audio out = Read(dir / c.out, &format);
        // Type and subtype are compared together, so a wrong sample width fails just like a wrong
        // container.
        EXPECT_EQ(format, c.outFormat) << c.out;
        EXPECT_EQ(out.rate, c.rate) << c.out;
        EXPECT_EQ(out.channels, c.channels) << c.out;
        // The Sharpener's 1024-sample delay must not change the length in any format.
        EXPECT_EQ(out.Length(), length) << c.in << " -> " << c.out;
    }
}

// With its noise reduction at 0 the Sharpener's low band is the input delayed by the
// filter bank; a low tone burst (which the high band rejects) comes out where it went
// in, not 1024 samples late.
TEST(Quillmark, SharpenerDelayIsCompensated)
{
    TempDir dir;
    Audio in;
    in.rate = 48000;
    in.channels = 1;
    // 12000 samples is 0.25 s at 48000 Hz.
    in.frames.assign(12000, 0.0f);
    for (size_t i = 0; i < in.frames.size(); ++i) {
        // A Gaussian envelope centred on sample 5000 with sigma 0.004 s (192 samples) carries a
        // 300 Hz tone. Nearly all of it lies within about 4232 to 5768.
        const double t = (double(i) - 5000.0) / 48000.0;
        in.frames[i] = float(0.5 * std::exp(-t * t / (2 * 0.004 * 0.004)) * std::sin(2 * M_PI * 300.0 * t));
    }
    Write(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Block sizes that divide 1024 evenly, do not (100), and exceed it (4096) must all give the
    // same alignment.
    for (const char* block : {"512", "100", "4096"}) {
        const Result r = Quillmark({"render", "sharpener", dir / "in.wav", dir / "out.wav", "--set", "Noise Reduction=0",
                                 "--set", "Range=1", "--block", block});
        ASSERT_EQ(r.code, 0) << r.err;
        const Audio out = Read(dir / "out.wav");
        ASSERT_EQ(out.Length(), in.Length());
        // The lag of best correlation between input and output.
        int best = 0;
        double bestValue = -1e30;
        // Lags of ±1100 would reveal an uncompensated 1024-sample delay. Indices run from 2000 -
        // 1100 = 900 to 8000 + 1100 = 9100, inside the 12000 frames.
        for (int lag = -1100; lag <= 1100; ++lag) {
            double sum = 0;
            for (size_t i = 2000; i < 8000; ++i) sum += double(in.frames[i]) * out.frames[size_t(int(i) + lag)];
            // The comma operator keeps both assignments under the if. A strict > keeps the first
            // of equal maxima.
            if (sum > bestValue) bestValue = sum, best = lag;
        }
        // The best lag must lie within one sample of zero.
        EXPECT_LE(std::abs(best), 1) << "block " << block;
    }
}

// The noise reduction alone, as a library filter at strength 0: an impulse at 100 comes
// out at 100 (its 1024-sample delay trimmed), and nothing of it is lost at the end.
TEST(Quillmark, LibraryNoiseReductionImpulseStaysInPlace)
{
    TempDir dir;
    // Position 1500 is only 100 frames before the end of 1600, so a tail lost after trimming the
    // delay would take the impulse with it.
    for (size_t at : {size_t(100), size_t(1500)}) {
        Audio in;
        in.rate = 44100;
        in.channels = 1;
        in.frames.assign(1600, 0.0f);
        in.frames[at] = 1.0f;
        Write(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // The noise reduction as a library filter, run in small blocks of 64.
        const Result r = Quillmark({"render", "noise reduction", dir / "in.wav", dir / "out.wav", "--set",
                                 "Noise Reduction=0", "--block", "64"});
        ASSERT_EQ(r.code, 0) << r.err;
        const Audio out = Read(dir / "out.wav");
        ASSERT_EQ(out.Length(), in.Length());
        size_t peak = 0;
        // Mono, so the sample index is the frame index. The largest magnitude wins, with the first
        // such sample kept on ties.
        for (size_t i = 0; i < out.frames.size(); ++i)
            if (std::fabs(out.frames[i]) > std::fabs(out.frames[peak])) peak = i;
        EXPECT_EQ(peak, at);
        // The impulse keeps its sign and most of its height.
        EXPECT_GT(out.frames[peak], 0.5f);
    }
}

TEST(Quillmark, LibraryFilterRunsWithEveryParameterAControl)
{
    TempDir dir;
    const Audio in = Write(dir / "in.wav", Signal(44100, 2, 0.2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The compander at its defaults has unity gain, and with 10 ms of look-ahead the
    // audio still lines up; full compression at a low threshold changes it.
    ASSERT_EQ(Quillmark({"render", "Compander", dir / "in.wav", dir / "a.wav", "--set", "Delay=0.5"}).code, 0);
    // One --set with two assignments separated by a comma: the first by control name, the second
    // by index.
    const Result set = Quillmark({"render", "compander", dir / "in.wav", dir / "b.wav", "--set", "Compress=1,2=0.5"});
    ASSERT_EQ(set.code, 0) << set.err;
    const Audio a = Read(dir / "a.wav"), b = Read(dir / "b.wav");
    ASSERT_EQ(a.frames.size(), in.frames.size());
    double diffDefault = 0, diffSet = 0;
    for (size_t i = 0; i < in.frames.size(); ++i) {
        // The largest absolute difference from the input over all samples.
        diffDefault = std::max(diffDefault, double(std::fabs(a.frames[i] - in.frames[i])));
        diffSet = std::max(diffSet, double(std::fabs(b.frames[i] - in.frames[i])));
    }
    EXPECT_LT(diffDefault, 1e-3);
    EXPECT_GT(diffSet, 0.05);
    // Threshold is the name of two controls, so a name alone is refused with exit 2 and both
    // indices are listed.
    const Result ambiguous = Quillmark({"render", "compander", dir / "in.wav", dir / "c.wav", "--set", "Threshold=0.5"});
    EXPECT_EQ(ambiguous.code, 2);
    EXPECT_TRUE(Contains(ambiguous.err, "several controls named 'Threshold' (2, 4)")) << ambiguous.err;
}

// Every library filter, by its name, mono and stereo: a complete file of finite samples.
TEST(Quillmark, EveryLibraryFilterRenders)
{
    TempDir dir;
    for (uint32_t channels : {1u, 2u}) {
        // The same file feeds every filter at each channel count.
        const Audio in = Write(dir / "in.wav", Signal(44100, channels, 0.3), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        for (int i = 0; i < QVLibraryFilterCount(); ++i) {
            const char* pName = QVLibraryFilters()[i].pName;
            const Result r = Quillmark({"render", pName, dir / "in.wav", dir / "out.wav", "--quiet"});
            ASSERT_EQ(r.code, 0) << pName << ": " << r.err;
            const Audio out = Read(dir / "out.wav");
            // Filters whose bTwoChannels is set turn mono into stereo.
            EXPECT_EQ(out.channels, QVLibraryFilters()[i].bTwoChannels ? 2u : channels) << pName;
            ASSERT_EQ(out.Length(), in.Length()) << pName;
            size_t bad = 0;
            // Counts NaN and infinite samples.
            for (float x : out.frames) bad += !std::isfinite(x);
            EXPECT_EQ(bad, 0u) << pName;
        }
    }
}

// A mono file through an effect that needs or makes two channels: a stereo file whose
// channels both carry sound, never silence. The echoes bounce between the channels, so
// their repeats sound after the input has stopped.
TEST(Quillmark, MonoThroughATwoChannelEffectWritesStereoSound)
{
    TempDir dir;
    // One second of mono at 44100 Hz, 44100 frames.
    Audio burst = Signal(44100, 1, 1.0);
    for (size_t i = 4410; i < burst.frames.size(); ++i) burst.frames[i] = 0.0f; // 0.1 s of sound
    Write(dir / "in.wav", burst, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const struct {
        const char* pEffect;
        bool bRepeats; // sound after the input stops
    } cases[] = {{"Monofier", false}, {"Stereoizer", false}, {"Mono Mixer", false},
                 {"Cross Delay", false}, {"Echo", true}, {"DJ Echo", true}};
    for (const auto& c : cases) {
        const Result r = Quillmark({"render", c.pEffect, dir / "in.wav", dir / "out.wav", "--quiet"});
        ASSERT_EQ(r.code, 0) << c.pEffect << ": " << r.err;
        const Audio out = Read(dir / "out.wav");
        ASSERT_EQ(out.channels, 2u) << c.pEffect;
        ASSERT_EQ(out.Length(), burst.Length()) << c.pEffect;
        double energy[2] = {0.0, 0.0}, after = 0.0;
        for (size_t i = 0; i < out.Length(); ++i)
            for (uint32_t ch = 0; ch < 2; ++ch) {
                const double x = out.frames[i * 2 + ch];
                energy[ch] += x * x;
                // Energy from frame 8820 (0.2 s) onward, summed over both channels. That is a full
                // 0.1 s after the input falls silent.
                if (i >= 8820) after += x * x; // from 0.2 s on
            }
        // Sums of squared samples, so 1.0 demands real signal across the frames, not a stray
        // value.
        EXPECT_GT(energy[0], 1.0) << c.pEffect << ": the left channel is silent";
        EXPECT_GT(energy[1], 1.0) << c.pEffect << ": the right channel is silent";
        if (c.bRepeats) {
            EXPECT_GT(after, 0.1) << c.pEffect << ": no echo";
        }
    }
}

// Values in the units a control shows: info prints the text a host shows for them, and a
// render with a value in units equals one with the control value it stands for.
TEST(Quillmark, ValuesInUnits)
{
    const struct {
        // The arguments that follow "info".
        std::vector<std::string> args; // info ...
        std::string shown;             // in the control's line
    } cases[] = {
        {{"bass boost", "--set", "Frequency=120Hz"}, "Frequency        "},
        {{"bass boost", "--set", "Frequency=120 Hz"}, " 120 Hz "},
        {{"bass boost", "--set", "Frequency=0.12kHz"}, " 120 Hz "},
        {{"bass boost", "--set", "Strength=6dB"}, " 6.0 dB "},
        {{"bass boost", "--set", "strength=6 DB"}, " 6.0 dB "},
        {{"compactor", "--set", "Compression=4:1"}, " 4.00:1 "},
        {{"expander", "--set", "Expansion=1:2"}, " 1:2.00 "},
        {{"tone compressor", "--set", "Threshold=-12dB"}, " -12.0 dB "},
        {{"noise gate", "--set", "Release=0.5s"}, " 500 ms "},
        {{"reverb", "--set", "Damping=25%"}, " 25 % "},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"info"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Quillmark(args);
        ASSERT_EQ(r.code, 0) << c.args[2] << ": " << r.err;
        EXPECT_TRUE(Contains(r.out, c.shown)) << c.args[2] << "\n" << r.out;
        // Every info call given --set notes that the values given were used.
        EXPECT_TRUE(Contains(r.out, "with the values given")) << r.out;
    }

    // The render with 120Hz is the render with the value info reports for it.
    const Result info = Quillmark({"info", "bass boost", "--set", "Frequency=120Hz"});
    // Finds the Frequency row (control 0). The value is read as six characters starting 23
    // characters after the start of that match.
    const size_t at = info.out.find("   0  Frequency");
    ASSERT_NE(at, std::string::npos) << info.out;
    const std::string value = info.out.substr(at + 23, 6);
    EXPECT_TRUE(Contains(info.out.substr(at, 60), "120 Hz")) << info.out;
    TempDir dir;
    Write(dir / "in.wav", Signal(48000, 2, 0.2), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(Quillmark({"render", "bass boost", dir / "in.wav", dir / "a.wav", "--set", "Frequency=120Hz"}).code, 0);
    // A render with the control value info printed must produce the same file as the one given in
    // Hz.
    ASSERT_EQ(Quillmark({"render", "bass boost", dir / "in.wav", dir / "b.wav", "--set", "Frequency=" + value}).code, 0);
    ASSERT_EQ(Quillmark({"render", "bass boost", dir / "in.wav", dir / "c.wav"}).code, 0);
    EXPECT_EQ(Slurp(dir / "a.wav"), Slurp(dir / "b.wav")) << value;
    // The default render must differ, so the equality above is not trivial.
    EXPECT_NE(Slurp(dir / "a.wav"), Slurp(dir / "c.wav"));

    const struct {
        std::vector<std::string> args;
        std::string message;
    } errors[] = {
        {{"tone compressor", "--set", "Frequency=5Hz"}, "Frequency: 5 Hz is out of reach; 10 Hz to 24000 Hz at 48000 Hz"},
        {{"bass boost", "--set", "Strength=6Hz"}, "Strength is shown in dB, not Hz; for example Strength="},
        {{"bass boost", "--set", "Strength=4:1"}, "Strength shows no ratio"},
        {{"compactor", "--set", "Compression=1:4"}, "Compression shows ratios as n:1"},
        {{"compactor", "--set", "Compression=4dB"}, "Compression shows no unit 'dB'"},
        {{"echo", "--set", "Delay A=100ms"}, "Delay A cannot be given in units"}, // "Off" at 0
        {{"tone compressor", "--set", "Width=50%"}, "Width shows no unit '%'"},
        {{"bass boost", "--set", "Strength=2"}, "the value must lie between 0 and 1, or in the units it shows"},
    };
    for (const auto& e : errors) {
        std::vector<std::string> args = {"info"};
        args.insert(args.end(), e.args.begin(), e.args.end());
        // Each error comes from info, not from a render, with exit code 2 and nothing on standard
        // output.
        const Result r = Quillmark(args);
        EXPECT_EQ(r.code, 2) << e.message;
        EXPECT_TRUE(Contains(r.err, e.message)) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

// The conventions of command-line tools: help everywhere, a version, short options,
// unknown options refused as options, and a bare command that is a mistake.
TEST(Quillmark, CommandLineConventions)
{
    // No command at all is an error: exit 2, usage on standard error, nothing on standard output.
    const Result bare = Quillmark({});
    EXPECT_EQ(bare.code, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_TRUE(Contains(bare.err, "usage:")) << bare.err;

    const Result help = Quillmark({"--help"});
    EXPECT_EQ(help.code, 0);
    // "help", "-h" and "--help" print the same text.
    EXPECT_EQ(Quillmark({"help"}).out, help.out);
    EXPECT_EQ(Quillmark({"-h"}).out, help.out);
    // Each command appears in the overview and has its own help. "help cmd", "cmd --help" and "cmd
    // -h" must all match.
    for (const char* pCommand : {"list", "info", "render", "analyze", "plot"}) {
        EXPECT_TRUE(Contains(help.out, std::string("  quillmark ") + pCommand)) << pCommand;
        const Result one = Quillmark({"help", pCommand});
        EXPECT_EQ(one.code, 0) << pCommand;
        EXPECT_TRUE(Contains(one.out, std::string("usage: quillmark ") + pCommand)) << one.out;
        for (const char* pHelp : {"--help", "-h"}) {
            const Result asked = Quillmark({pCommand, pHelp});
            EXPECT_EQ(asked.code, 0) << pCommand;
            EXPECT_EQ(asked.out, one.out) << pCommand;
        }
    }
    EXPECT_TRUE(Contains(Quillmark({"help", "render"}).out, "-q, --quiet"));
    // A misspelled command name in help is refused with exit 2 and a suggestion.
    const Result unknown = Quillmark({"help", "rendr"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_TRUE(Contains(unknown.err, "did you mean 'render'")) << unknown.err;

    const Result version = Quillmark({"--version"});
    EXPECT_EQ(version.code, 0);
    // rfind with position 0 tests whether the version text starts with the program's name.
    EXPECT_EQ(version.out.rfind("quillmark ", 0), 0u) << version.out;

    // Short options and long ones, -o for the output: the same render.
    TempDir dir;
    Write(dir / "in.wav", Signal(44100, 2, 0.2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const Result longer = Quillmark({"render", "bass boost", "--preset", "1", "--set", "Strength=0.3", dir / "in.wav",
                                     dir / "a.wav", "--quiet", "--type", "wav"});
    ASSERT_EQ(longer.code, 0) << longer.err;
    // Short forms -q, -p, -s, -o and -t. -q comes before the effect name, and the output is given
    // with -o instead of as the second file.
    const Result shorter = Quillmark({"render", "-q", "bass boost", "-p", "1", "-s", "Strength=0.3", dir / "in.wav",
                                      "-o", dir / "b.wav", "-t", "wav"});
    ASSERT_EQ(shorter.code, 0) << shorter.err;
    EXPECT_EQ(shorter.out, "") << "-q is quiet";
    EXPECT_EQ(Slurp(dir / "a.wav"), Slurp(dir / "b.wav"));

    // Unknown options are options, wherever they stand, never file names.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"render", "bass boost", "--frob", dir / "in.wav", dir / "c.wav"},
          std::vector<std::string>{"render", "bass boost", dir / "in.wav", dir / "c.wav", "-x"},
          std::vector<std::string>{"analyze", "--frob", dir / "in.wav"}}) {
        const Result r = Quillmark(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(Contains(r.err, "is not an option of")) << r.err;
        // Exactly one newline, so the refusal is one line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // None of the refused renders created c.wav.
    EXPECT_FALSE(std::ifstream(dir / "c.wav").good());

    // After "--" a name that starts with '-' is a file.
    Write(dir / "-take.wav", Signal(44100, 2, 0.2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Run through the shell inside the folder, so the relative names that start with '-' reach the
    // program unchanged.
    const std::string dashed = "cd '" + dir.Path() + "' && '" + QUILLMARK_PATH +
                               "' render 'bass boost' -q -- -take.wav -out.wav";
    EXPECT_EQ(std::system(dashed.c_str()), 0);
    EXPECT_TRUE(std::ifstream(dir / "-out.wav").good());
    // Without "--", -take.wav is taken for an option and refused. The error text is discarded.
    const std::string refused = "cd '" + dir.Path() + "' && '" + QUILLMARK_PATH +
                                "' render 'bass boost' -q -take.wav -out2.wav 2>/dev/null";
    EXPECT_NE(std::system(refused.c_str()), 0) << "without '--' it is an option";
    EXPECT_FALSE(std::ifstream(dir / "-out2.wav").good());
}

// Many files into a folder: folders searched recursively, one bad file reported while the
// others are rendered as a single render would, the exit status saying some failed; a
// second run with --skip-existing resumes; names from a pattern; the JSON summary.
TEST(Quillmark, BatchRendersFoldersAndResumes)
{
    TempDir dir;
    // A nested folder, to show that the search goes into subfolders.
    ASSERT_EQ(std::system(("mkdir -p '" + dir / "in/sub" + "'").c_str()), 0);
    Write(dir / "in/a.wav", Signal(48000, 2, 0.6, 1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    Write(dir / "in/sub/b.flac", Signal(44100, 1, 0.6, 2), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    { std::ofstream(dir / "in/sub/bad.wav") << "not audio"; }
    { std::ofstream(dir / "in/notes.txt") << "not audio, not looked at"; }
    // Single renders with preset 1 of both good inputs are the reference for the batch outputs.
    ASSERT_EQ(Quillmark({"render", "compactor", "-p", "1", dir / "in/a.wav", dir / "a.wav", "-q"}).code, 0);
    ASSERT_EQ(Quillmark({"render", "compactor", "-p", "1", dir / "in/sub/b.flac", dir / "b.flac", "-q"}).code, 0);

    // One worker and two workers must give the same results.
    for (const char* pJobs : {"1", "2"}) {
        const std::string out = dir / (std::string("out") + pJobs);
        // A folder as input, -o naming the output folder, and -j setting the number of workers.
        const Result r = Quillmark({"render", "compactor", "-p", "1", dir / "in", "-o", out, "-j", pJobs});
        // The test expects exit code 6 when some files fail and the others are rendered.
        EXPECT_EQ(r.code, 6) << r.err;
        EXPECT_TRUE(Contains(r.err, "bad.wav")) << r.err;
        // The workers' messages (the failure, warnings of loud renders) stay whole lines.
        size_t failures = 0;
        // Walks standard error line by line. Every line must start with the program's prefix, and
        // lines that are not warnings count as failures.
        for (size_t at = 0; at < r.err.size(); at = r.err.find('\n', at) + 1) {
            EXPECT_EQ(r.err.compare(at, 11, "quillmark: "), 0) << r.err;
            failures += r.err.compare(at, 20, "quillmark: warning: ") != 0;
        }
        EXPECT_EQ(failures, 1u) << r.err;
        // Three files are counted among the four in the tree, because notes.txt is not taken as
        // input.
        EXPECT_TRUE(Contains(r.out, "3 file(s): 2 rendered, 1 failed, 0 skipped")) << r.out;
        // The output mirrors the input tree, so sub/b.flac lands in out/sub.
        EXPECT_EQ(Read(out + "/a.wav").frames, Read(dir / "a.wav").frames) << pJobs;
        EXPECT_EQ(Read(out + "/sub/b.flac").frames, Read(dir / "b.flac").frames) << pJobs;
        EXPECT_FALSE(std::ifstream(out + "/sub/bad.wav").good());
        EXPECT_FALSE(std::ifstream(out + "/notes.txt").good());
    }

    // Resuming: what exists is left alone, and the JSON says so.
    { std::ofstream(dir / "out1/a.wav") << "kept"; }
    // No -p 1 this time. With --skip-existing, a.wav (replaced by "kept") and sub/b.flac from the
    // one-worker run are both left alone.
    const Result again = Quillmark({"render", "compactor", dir / "in", "-o", dir / "out1", "--skip-existing", "--json"});
    EXPECT_EQ(again.code, 6);
    EXPECT_EQ(Slurp(dir / "out1/a.wav"), "kept");
    // --json puts the summary on standard output as one JSON document.
    const nlohmann::json j = nlohmann::json::parse(again.out);
    EXPECT_EQ(j["skipped"], 2);
    EXPECT_EQ(j["failed"], 1);
    EXPECT_EQ(j["rendered"], 0);
    ASSERT_EQ(j["files"].size(), 3u);
    // The third entry is bad.wav, reported with its name in the message.
    EXPECT_EQ(j["files"][2]["status"], "failed");
    EXPECT_TRUE(Contains(j["files"][2]["message"].get<std::string>(), "bad.wav"));

    // Names from a pattern, the format from the name; files named one by one.
    const Result named = Quillmark({"render", "bass boost", "+", "compactor", dir / "in/a.wav", dir / "in/sub/b.flac",
                                    "-o", dir / "named", "--name", "{stem}-{effect}.flac", "--json"});
    ASSERT_EQ(named.code, 0) << named.err;
    int format = 0;
    Read(dir / "named/a-bass-boost+compactor.flac", &format);
    // The .flac in the pattern makes the output FLAC even for a WAV input. Only the major type is
    // compared.
    EXPECT_EQ(format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    EXPECT_TRUE(std::ifstream(dir / "named/b-bass-boost+compactor.flac").good());
    const nlohmann::json n = nlohmann::json::parse(named.out);
    EXPECT_EQ(n["rendered"], 2);
    EXPECT_EQ(n["files"][0]["status"], "ok");
    // Each file's entry carries the measured loudness after the render.
    EXPECT_TRUE(n["files"][0]["after"]["loudnessLufs"].is_number());

    const struct {
        std::vector<std::string> args;
        std::string message;
    } refused[] = {
        {{"render", "compactor", dir / "in", "-o", dir / "x", "--name", "{stm}.wav"}, "unknown part '{stm}'"},
        {{"render", "compactor", dir / "in", "-o", dir / "x", "--name", "same.wav"}, "would both be written to"},
        {{"render", "compactor", dir / "in", "-o", dir / "x", "-j", "0"}, "--jobs 0"},
        {{"render", "compactor", dir / "in/a.wav", dir / "in/sub/b.flac", "-o", dir / "a.wav"}, "is a file"},
        {{"render", "compactor", dir / "in/a.wav", dir / "in/sub/b.flac", "-o", "-"}, "'-o -' takes one input"},
    };
    for (const auto& c : refused) {
        const Result r = Quillmark(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    }
    // A refused command creates no output folder.
    EXPECT_FALSE(std::ifstream(dir / "x").good()) << "nothing made for a refused command";
}

// GNU parallel spreads an archive over hosts, one quillmark per file; here the local host
// only (":"). Every file comes out as a single render makes it, and the same command run
// again finds everything done and changes nothing.
TEST(Quillmark, GnuParallelRecipeRunsLocally)
{
    // The test is skipped, not failed, when parallel is not on the PATH.
    if (std::system("command -v parallel >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed (./quill setup)";
    TempDir dir;
    ASSERT_EQ(std::system(("mkdir -p '" + dir / "archive/b" + "' '" + dir / "out" + "'").c_str()), 0);
    const std::vector<std::string> names = {"archive/one.wav", "archive/two.wav", "archive/b/three.flac"};
    // Seeds 1 to 3 give each file its own content. Names ending in .flac are written as FLAC, the
    // others as WAV.
    for (size_t i = 0; i < names.size(); ++i)
        Write(dir / names[i], Signal(44100, 2, 0.3, uint32_t(i + 1)),
              names[i].find(".flac") != std::string::npos ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16 : SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The README's recipe, with the local host instead of a list of hosts.
    const std::string recipe = "cd '" + dir.Path() + "' && find archive -type f | sort | parallel --will-cite -S : -j 2 '" +
                               QUILLMARK_PATH + "' render compactor {} out/{/.}.flac --skip-existing --quiet";
    ASSERT_EQ(std::system(recipe.c_str()), 0);
    for (const std::string& name : names) {
        // The name between the last '/' and the last '.': archive/b/three.flac gives three.
        const std::string stem = name.substr(name.rfind('/') + 1, name.rfind('.') - name.rfind('/') - 1);
        ASSERT_EQ(Quillmark({"render", "compactor", dir / name, dir / ("single-" + stem + ".flac"), "-q"}).code, 0);
        EXPECT_EQ(Read(dir / ("out/" + stem + ".flac")).frames, Read(dir / ("single-" + stem + ".flac")).frames) << name;
    }
    const std::string before = Slurp(dir / "out/one.flac");
    { std::ofstream(dir / "out/two.flac", std::ios::trunc) << "kept"; } // as if another host had it
    // The second run must still exit 0, even though two.flac now holds no audio, because
    // --skip-existing leaves it untouched.
    ASSERT_EQ(std::system(recipe.c_str()), 0) << "safe to run again";
    // one.flac is unchanged byte for byte.
    EXPECT_EQ(Slurp(dir / "out/one.flac"), before);
    EXPECT_EQ(Slurp(dir / "out/two.flac"), "kept");
}

// What list and info say, as JSON: every effect and filter; one effect's controls with
// the texts a host shows.
TEST(Quillmark, ListAndInfoAsJson)
{
    const Result list = Quillmark({"list", "--json"});
    ASSERT_EQ(list.code, 0) << list.err;
    const nlohmann::json all = nlohmann::json::parse(list.out);
    // One JSON entry per effect and per library filter, effects first, as the kind of the first
    // and last entries shows.
    ASSERT_EQ(int(all.size()), QVCatalogueCount() + QVLibraryFilterCount());
    EXPECT_EQ(all[0]["name"], QVCatalogue()[0].pName);
    EXPECT_EQ(all[0]["vstName"], QVCatalogue()[0].pVSTName);
    EXPECT_EQ(all[0]["kind"], "effect");
    EXPECT_EQ(all.back()["kind"], "library filter");

    // A --set in units also shapes the JSON of info.
    const Result info = Quillmark({"info", "compactor", "--json", "--set", "Compression=4:1"});
    ASSERT_EQ(info.code, 0) << info.err;
    const nlohmann::json j = nlohmann::json::parse(info.out);
    EXPECT_EQ(j["name"], "Tessary Compactor");
    EXPECT_EQ(j["code"], "qvcp");
    // text is the control's value as a host shows it, and textAtZero is what it shows at value 0.
    EXPECT_EQ(j["controls"][0]["text"], "4.00:1");
    EXPECT_EQ(j["controls"][0]["textAtZero"], "1.00:1");
    EXPECT_GE(j["presets"].size(), 2u);
    // A single render's summary as JSON.
    TempDir dir;
    Write(dir / "in.wav", Signal(44100, 1, 0.2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const Result r = Quillmark({"render", "monofier", dir / "in.wav", dir / "out.wav", "--json"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json one = nlohmann::json::parse(r.out);
    EXPECT_EQ(one["status"], "ok");
    EXPECT_EQ(one["channels"], 2);
    // 0.2 s at 44100 Hz is 8820 frames. The monofier turns the mono input into two channels.
    EXPECT_EQ(one["frames"], 8820);
}

// ---------------------------------------------------------------------------------------
// Errors

TEST(Quillmark, EveryErrorIsOneLineAndTouchesNothing)
{
    TempDir dir;
    Write(dir / "in.wav", Signal(44100, 2, 0.1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    Audio surround = Signal(44100, 1, 0.1);
    surround.channels = 3;
    // 4410 mono samples relabelled as three channels. 4410 is divisible by 3, so the resize keeps
    // all of them as 1470 frames.
    surround.frames.resize(surround.frames.size() / 3 * 3);
    Write(dir / "six.wav", surround, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    Audio fast = Signal(44100, 1, 0.01);
    // Only the header's rate changes: 441 frames declared at 2000000000 Hz.
    fast.rate = 2000000000;
    Write(dir / "fast.wav", fast, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    { std::ofstream(dir / "text.wav") << "not audio at all"; }
    const std::string in = dir / "in.wav", out = dir / "out.wav";
    // The input's bytes, to check that no case touches it.
    const std::string inBefore = Slurp(in);

    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;
    } cases[] = {
        {{"render", "bass bost", in, out}, 2, "unknown effect 'bass bost'; did you mean 'Bass Boost'?"},
        {{"render", "qvzz", in, out}, 2, "unknown effect 'qvzz'"},
        {{"render", "TessaryMonoiser", in, out}, 2, "did you mean 'TessaryMonoizer'"},
        {{"render", "compactor", in, out, "--preset", "Intens"}, 2,
         "unknown preset 'Intens' for Tessary Compactor; did you mean 'Intense'?"},
        {{"render", "compactor", in, out, "--preset", "7"}, 2, "Tessary Compactor has no preset 7"},
        {{"render", "bass boost", in, out, "--set", "Strenght=0.5"}, 2,
         "unknown control 'Strenght' for Tessary Bass Boost; did you mean 'Strength'?"},
        {{"render", "bass boost", in, out, "--set", "Strength=1.5"}, 2, "the value must lie between 0 and 1"},
        {{"render", "bass boost", in, out, "--set", "Strength=-0.1"}, 2, "the value must lie between 0 and 1"},
        {{"render", "bass boost", in, out, "--set", "Strength=loud"}, 2, "'loud' is not a number"},
        {{"render", "bass boost", in, out, "--set", "Strength=nan"}, 2, "'nan' is not a number"},
        {{"render", "bass boost", dir / "missing.wav", out}, 1, "input file '" + dir / "missing.wav" + "' does not exist"},
        {{"render", "bass boost", dir / "text.wav", out}, 1, "not an audio file in a supported format"},
        {{"render", "bass boost", dir / "six.wav", out}, 1, "has 3 channels; quillmark renders mono and stereo files only"},
        {{"render", "stereoizer", "+", "reverb", dir / "fast.wav", out}, 1,
         "has a sample rate of 2000000000 Hz; quillmark renders rates up to 4000000 Hz"},
        {{"render", "bass boost", in, dir / "out.mp3"}, 2, "unknown output format '.mp3'"},
        {{"render", "bass boost", in, dir / "out.flac", "--bits", "32f"}, 2, "FLAC holds no float samples"},
        {{"render", "bass boost", in, in}, 1, "is the input file"},
        {{"render", "bass boost", in, dir / "no/such/folder.wav"}, 1, "output folder '" + dir / "no/such" + "' does not exist"},
        {{"render", "bass boost", in}, 2, "needs an input and an output file"},
        {{"frobnicate"}, 2, "unknown command 'frobnicate'"},
        {{"render", "bass boost", in, out, "--tail", "-1"}, 2, "--tail -1: give a number of seconds from 0 to 3600"},
        {{"render", "bass boost", in, out, "--normalize", "loud"}, 2, "--normalize loud: give a number of LUFS from -70 to 0"},
        {{"render", "bass boost", in, out, "--gain", "3 LUFS"}, 2, "--gain 3 LUFS: give a number of dB"},
        {{"render", "bass boost", in, "-"}, 2, "give the format of standard output with --type (-t)"},
        {{"render", "bass boost", in, "-", "-t", "aiff"}, 2, "AIFF, 32-bit float cannot be written to a pipe"},
        {{"render", "bass boost", in, out, "--type", "mp3"}, 2, "--type mp3 is not an output format"},
        {{"render", "bass boost", in, out, "--raw-input", "48000:2:16"}, 2, "--raw-input describes standard input"},
        {{"render", "bass boost", "-", out, "--raw-input", "48000:2"}, 2, "write RATE:CHANNELS:BITS"},
        {{"render", "bass boost", in, out, "--no-clobber"}, 1, "exists; --no-clobber keeps it"},
        {{"analyze"}, 2, "'analyze' needs one or more files"},
    };
    // Before each case, out.wav and out.mp3 hold "precious", so any output the command writes
    // shows up.
    for (const auto& c : cases) {
        { std::ofstream(out) << "precious"; }
        { std::ofstream(dir / "out.mp3") << "precious"; }
        const Result r = Quillmark(c.args);
        EXPECT_EQ(r.code, c.code) << c.message << "\n" << r.err;
        // rfind with position 0 checks that the message starts with the program's prefix.
        EXPECT_EQ(r.err.rfind("quillmark: ", 0), 0u) << r.err;
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Slurp(out), "precious") << c.message;
        EXPECT_EQ(Slurp(in), inBefore);
        // Six entries are expected: in.wav, six.wav, fast.wav, text.wav, out.wav and out.mp3.
        // Anything more is a file left behind.
        EXPECT_EQ(dir.Files().size(), 6u) << "no temporary file left for: " << c.message;
    }
}

// True once the process holds a file open in the folder: the render's temporary file,
// which has no name there (O_TMPFILE) until it is complete.
bool WritingInto(pid_t pid, const std::string& folder)
{
    // Looks at descriptors 3 to 63 of the process in /proc; 0 to 2 are its standard streams. It
    // yields false once the process is gone, because readlink then fails.
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 3; fd < 64; ++fd) {
        char target[4096];
        // readlink does not add a NUL, so only n bytes of the target are used.
        const ssize_t n = ::readlink((fds + std::to_string(fd)).c_str(), target, sizeof target - 1);
        // The target must start with the folder and a slash but not name in.wav, which the render
        // reads from the same folder.
        if (n > 0 && std::string(target, size_t(n)).rfind(folder + "/", 0) == 0 &&
            std::string(target, size_t(n)).find("in.wav") == std::string::npos)
            return true;
    }
    return false;
}

// A render stopped by a signal, even one it cannot catch, leaves the old output and no
// temporary file, named or hidden.
TEST(Quillmark, InterruptOrKillLeavesTheOldOutputAndNothingElse)
{
    TempDir dir;
    // A 20-second input, so the render is still running when the signal arrives.
    Write(dir / "in.wav", Signal(44100, 2, 20.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const struct {
        int signal, code;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 130}, {SIGKILL, 128 + SIGKILL}};
    for (const auto& c : cases) {
        { std::ofstream(dir / "out.wav") << "precious"; }
        // Two Sharpeners with blocks of 8 make the render slow. Standard error goes to a file
        // beside the folder, so the folder's listing stays in.wav and out.wav.
        const pid_t pid = Spawn({"render", "Sharpener", "+", "Sharpener", dir / "in.wav", dir / "out.wav", "--block", "8"},
                                "/dev/null", dir.Path() + "-stderr");
        bool started = false;
        // Polls up to 2000 times at 5 ms, about 10 s, until the output is being written.
        for (int i = 0; i < 2000 && !started; ++i) {
            started = WritingInto(pid, dir.Path());
            if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(started);
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // some samples written
        ::kill(pid, c.signal);
        EXPECT_EQ(Wait(pid), c.code) << c.signal;
        // Only a signal the program can catch leaves the "interrupted" message. SIGKILL cannot be
        // caught.
        if (c.code == 130) {
            EXPECT_TRUE(Contains(Slurp(dir.Path() + "-stderr"), "quillmark: interrupted"));
        }
        EXPECT_EQ(Slurp(dir / "out.wav"), "precious") << c.signal;
        // Exactly these two names: no temporary file remains, named or not.
        EXPECT_EQ(dir.Files(), (std::vector<std::string>{"in.wav", "out.wav"})) << c.signal;
    }
    ::unlink((dir.Path() + "-stderr").c_str());
}

// A stream cannot be taken back: an interrupted render to standard output says that
// the audio there ends early.
TEST(Quillmark, InterruptedStreamSaysItEndsEarly)
{
    TempDir dir;
    Write(dir / "in.wav", Signal(44100, 2, 20.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The program's standard output is the file stream.wav, standing in for a pipe's reader.
    const pid_t pid = Spawn({"render", "Sharpener", "+", "Sharpener", dir / "in.wav", "-", "-t", "wav", "--block", "8"},
                            dir / "stream.wav", dir / "stderr");
    struct stat st = {};
    // Waits, for up to about 10 s, until stream.wav exists and holds at least 10000 bytes.
    for (int i = 0; i < 2000 && (::stat((dir / "stream.wav").c_str(), &st) != 0 || st.st_size < 10000); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(pid, SIGINT);
    EXPECT_EQ(Wait(pid), 130);
    EXPECT_TRUE(Contains(Slurp(dir / "stderr"), "quillmark: interrupted; the audio on standard output ends early"))
        << Slurp(dir / "stderr");
    // What was streamed before the interrupt still opens as audio.
    const Audio partial = Read(dir / "stream.wav");
    EXPECT_GT(partial.Length(), 0u);
    // Shorter than the 882000 frames of the full input.
    EXPECT_LT(partial.Length(), 20u * 44100u);
}

// ---------------------------------------------------------------------------------------
// Terminal behaviour

TEST(Quillmark, ProgressBarOnlyOnATerminal)
{
    TempDir dir;
    Write(dir / "in.wav", Signal(44100, 2, 3.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Here both output streams are files, not a terminal.
    const Result piped = Quillmark({"render", "sharpener", dir / "in.wav", dir / "a.wav", "--block", "16"});
    EXPECT_EQ(piped.code, 0);
    EXPECT_EQ(piped.err, "") << "quiet when standard error is not a terminal";
    EXPECT_TRUE(Contains(piped.out, "Sharpener")) << "the summary line";
    EXPECT_TRUE(Contains(piped.out, "dBFS"));

    const struct {
        bool quiet;
        unsigned short columns;
    } cases[] = {{false, 80}, {false, 50}, {false, 24}, {true, 80}};
    for (const auto& c : cases) {
        const bool quiet = c.quiet;
        int master = -1;
        winsize size{};
        size.ws_row = 24;
        size.ws_col = c.columns;
        // forkpty gives the child a pseudo-terminal of the given size on its standard streams and
        // returns the master side to the parent.
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            // &a[0] gives execv writable pointers into strings that outlive the call.
            std::vector<std::string> args = {QUILLMARK_PATH, "render", "sharpener", dir / "in.wav", dir / "b.wav",
                                             "--block", "16"};
            if (quiet) args.push_back("--quiet");
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(&a[0]);
            argv.push_back(nullptr);
            ::execv(QUILLMARK_PATH, argv.data());
            ::_exit(127);
        }
        std::string shown;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(master, buf, sizeof buf)) > 0) shown.append(buf, size_t(n));
        ::close(master);
        // The child's exit status is collected after its output has been read to the end.
        EXPECT_EQ(Wait(pid), 0);
        // "x real time" is only required at 50 columns or more. Narrower bars need only the
        // percentage and the x.
        const bool bWide = c.columns >= 50;
        // The bar must appear exactly when --quiet is absent.
        EXPECT_EQ(Contains(shown, "% ") && Contains(shown, "x") && (!bWide || Contains(shown, "x real time")), !quiet)
            << shown;
        // Each state of the bar (the summary line after it is a plain line of output)
        // fits the width, so the terminal never wraps it.
        size_t start = 0;
        // Splits at each \r or \n, since each carriage return redraws the bar. The ESC [ K
        // erase-line sequence is removed before measuring, and pieces with a '%' are bar states
        // that must be narrower than the terminal.
        while (start < shown.size()) {
            size_t end = shown.find_first_of("\r\n", start);
            if (end == std::string::npos) end = shown.size();
            std::string piece = shown.substr(start, end - start);
            for (size_t at; (at = piece.find("\033[K")) != std::string::npos;) piece.erase(at, 3);
            if (Contains(piece, "%")) {
                EXPECT_LT(piece.size(), size_t(c.columns)) << c.columns << " columns: '" << piece << "'";
            }
            // Steps past the separator character.
            start = end + 1;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Faults found on real files

// A file whose header promises more audio than it holds: what is there is rendered and
// kept, the lengths are named, and the exit status is its own.
TEST(Quillmark, TruncatedInputIsRenderedAndReported)
{
    TempDir dir;
    const struct {
        const char* name;
        int format;
        uint32_t channels;
    } cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
        {"in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1},
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
    };
    for (const auto& c : cases) {
        Write(dir / c.name, Signal(48000, c.channels, 2.0), c.format);
        const std::string whole = Slurp(dir / c.name);
        // Cut the file after its header and about half a second of samples.
        const size_t bytesPerSecond = 48000u * c.channels * ((c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 ? 2 : (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 ? 3 : 4);
        // Keeps half a second's bytes plus 200: 96200 for the first case, 72200 for 24-bit mono,
        // 96200 for float mono.
        qvtest::WriteText(dir / c.name, whole.substr(0, bytesPerSecond / 2 + 200));
        // The frames libsndfile can still read from the cut file are what a render can keep.
        const size_t present = Read(dir / c.name).Length();
        const Result r = Quillmark({"render", "compactor", dir / c.name, dir / "out.wav"});
        // The test expects exit code 4 for input cut short.
        EXPECT_EQ(r.code, 4) << r.err;
        char expected[64];
        // For example, 24000 frames present prints "input ends after 0.50 s of 2.00 s".
        std::snprintf(expected, sizeof expected, "input ends after %.2f s of 2.00 s", present / 48000.0);
        EXPECT_TRUE(Contains(r.err, expected)) << expected << "\n" << r.err;
        EXPECT_EQ(Read(dir / "out.wav").Length(), present) << "what was there is kept";
        // analyze reports the same condition with the same code.
        EXPECT_EQ(Quillmark({"analyze", dir / c.name}).code, 4);
        // The complete file passes.
        Write(dir / c.name, Signal(48000, c.channels, 2.0), c.format);
        EXPECT_EQ(Quillmark({"render", "compactor", dir / c.name, dir / "out.wav"}).code, 0);
    }
}

// A FLAC file cut short: its decoder fails where the data ends; what came before is kept.
TEST(Quillmark, TruncatedFlacKeepsWhatDecoded)
{
    TempDir dir;
    Write(dir / "in.flac", Signal(48000, 2, 2.0), SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    const std::string whole = Slurp(dir / "in.flac");
    // Cut at half its bytes, inside the compressed audio.
    qvtest::WriteText(dir / "in.flac", whole.substr(0, whole.size() / 2));
    const Result r = Quillmark({"render", "compactor", dir / "in.flac", dir / "out.wav"});
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_TRUE(Contains(r.err, "is cut short: input ends after ")) << r.err;
    EXPECT_TRUE(Contains(r.err, " of 2.00 s (")) << r.err;
    const size_t kept = Read(dir / "out.wav").Length();
    EXPECT_GT(kept, 0u);
    // At most 2 s at 48000 Hz, which is 96000 frames.
    EXPECT_LT(kept, 96000u);
}

// Samples beyond full scale: counted where integer output clips them, named where float
// output keeps them.
TEST(Quillmark, ClippingAndOverFullScaleAreReported)
{
    TempDir dir;
    Audio in = Signal(44100, 2, 0.5);
    // Halving keeps the signal's own peak at or below 0.375.
    for (float& x : in.frames) x *= 0.5f;
    const size_t over = 123;
    // 123 samples at every 50th interleaved index, alternating +1.5 and -1.5. 20 * log10(1.5) is
    // about 3.52, so the peak reads +3.5 dBFS.
    for (size_t i = 0; i < over; ++i) in.frames[i * 50] = (i % 2 ? -1.5f : 1.5f);
    Write(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // The test expects the gain effect's default render to keep all 123 samples above full scale,
    // so 16-bit output clips each of them.
    const Result integer = Quillmark({"render", "gain", dir / "in.wav", dir / "out.wav", "--bits", "16"});
    EXPECT_EQ(integer.code, 0) << integer.err;
    EXPECT_TRUE(Contains(integer.err, "warning: '" + dir / "out.wav" + "': 123 samples clipped")) << integer.err;
    EXPECT_TRUE(Contains(integer.err, "+3.5 dBFS")) << integer.err;
    // FLAC holds integer samples too, so it clips the same samples.
    const Result flac = Quillmark({"render", "gain", dir / "in.wav", dir / "out.flac"});
    EXPECT_TRUE(Contains(flac.err, "123 samples clipped")) << flac.err;
    // Float WAV keeps values above 1.0, so nothing is clipped and only the peak is named.
    const Result floating = Quillmark({"render", "gain", dir / "in.wav", dir / "out.wav"});
    EXPECT_EQ(floating.code, 0);
    EXPECT_FALSE(Contains(floating.err, "clipped")) << floating.err;
    EXPECT_TRUE(Contains(floating.err, "peaks at +3.5 dBFS")) << floating.err;
    // Control 0 at 0.3, with the test expecting nothing above full scale and so an empty standard
    // error.
    const Result quiet = Quillmark({"render", "gain", "--set", "0=0.3", dir / "in.wav", dir / "out.wav", "--bits", "16"});
    EXPECT_EQ(quiet.err, "") << "nothing over full scale, nothing to say";
}

// NaN and infinite input samples: counted, warned about, rendered as silence, and the
// levels stay numbers.
TEST(Quillmark, NonFiniteInputSamplesAreCountedAndSilenced)
{
    TempDir dir;
    Audio in = Signal(44100, 2, 1.0); // long enough for a loudness
    const float awkward[] = {NAN, INFINITY, -INFINITY};
    // 30 samples at 100, 400, and so on up to 8800, cycling NaN, +inf and -inf, ten of each.
    for (size_t i = 0; i < 30; ++i) in.frames[100 + i * 300] = awkward[i % 3];
    Write(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Result r = Quillmark({"render", "compactor", dir / "in.wav", dir / "out.wav"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Contains(r.err, "holds 30 samples that are not numbers (NaN or infinite)")) << r.err;
    // The printed levels stay numbers.
    EXPECT_FALSE(Contains(r.out, "inf")) << r.out;
    EXPECT_FALSE(Contains(r.out, "nan")) << r.out;
    size_t bad = 0;
    for (float x : Read(dir / "out.wav").frames) bad += !std::isfinite(x);
    EXPECT_EQ(bad, 0u);
    const Result analyze = Quillmark({"analyze", dir / "in.wav"});
    EXPECT_TRUE(Contains(analyze.err, "holds 30 samples")) << analyze.err;
}

// What happens to a file that is already there: write-protected ones need --force,
// --no-clobber keeps any, and a symbolic link is written through to its target.
TEST(Quillmark, ExistingOutputsAreTreatedAsAsked)
{
    TempDir dir;
    Write(dir / "in.wav", Signal(44100, 2, 0.1), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    const std::string in = dir / "in.wav", out = dir / "out.wav";
    const struct {
        mode_t mode;
        std::vector<std::string> options;
        int code;
        const char* message;
    } cases[] = {
        {0444, {}, 1, "is write-protected; --force replaces it"},
        {0444, {"--force"}, 0, ""},
        {0644, {"--no-clobber"}, 1, "exists; --no-clobber keeps it"},
        {0444, {"--no-clobber"}, 1, "exists; --no-clobber keeps it"},
        {0644, {}, 0, ""},
        {0644, {"--force", "--no-clobber"}, 2, "contradict"},
    };
    for (const auto& c : cases) {
        ::unlink(out.c_str());
        { std::ofstream(out) << "precious"; }
        ::chmod(out.c_str(), c.mode);
        std::vector<std::string> args = {"render", "compactor", in, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = Quillmark(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        // For cases with an empty message, Contains is always true.
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        // The old content survives exactly when the command fails.
        EXPECT_EQ(Slurp(out) == "precious", c.code != 0) << c.message;
        struct stat st;
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        // Even a file replaced with --force keeps its permission bits.
        EXPECT_EQ(st.st_mode & 0777, c.mode) << "the file keeps its mode";
        // Only in.wav and out.wav: no temporary file remains.
        EXPECT_EQ(dir.Files().size(), 2u);
    }
    ::chmod(out.c_str(), 0644);
    ::unlink(out.c_str());

    // Through a chain of links into another folder: the links stay, the last target
    // gets the audio; a new file when the link dangles.
    ::mkdir((dir / "real").c_str(), 0755);
    { std::ofstream(dir / "real/target.wav") << "old"; }
    // hop.wav points relatively at real/target.wav, out.wav points at hop.wav by absolute path,
    // and dangling.wav points at real/new.wav, which does not exist yet.
    ASSERT_EQ(::symlink("real/target.wav", (dir / "hop.wav").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "hop.wav").c_str(), out.c_str()), 0);
    ASSERT_EQ(::symlink("real/new.wav", (dir / "dangling.wav").c_str()), 0);
    for (const char* link : {"out.wav", "dangling.wav"}) {
        const Result r = Quillmark({"render", "compactor", in, dir / link, "--quiet"});
        EXPECT_EQ(r.code, 0) << r.err;
        struct stat st;
        // lstat examines the link itself, not its target.
        ASSERT_EQ(::lstat((dir / link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link << " is still a link";
    }
    // 0.1 s at 44100 Hz is 4410 frames, written through both links into the real folder.
    EXPECT_EQ(Read(dir / "real/target.wav").Length(), 4410u);
    EXPECT_EQ(Read(dir / "real/new.wav").Length(), 4410u);
    std::vector<std::string> real;
    for (const std::string& f : dir.Files()) real.push_back(f);
    // The folder holds only the original names, with nothing added beside the links.
    EXPECT_EQ(real, (std::vector<std::string>{"dangling.wav", "hop.wav", "in.wav", "out.wav", "real"}));
}

// Tags travel from the input to the output wherever its format holds them; those it
// cannot hold are named.
TEST(Quillmark, TagsAreCopied)
{
    TempDir dir;
    const std::vector<std::pair<int, std::string>> tags = {{SF_STR_TITLE, "Session Take 3"},
                                                           {SF_STR_ARTIST, "The Quills"},
                                                           {SF_STR_ALBUM, "Night Work"},
                                                           {SF_STR_DATE, "2026"},
                                                           {SF_STR_COMMENT, "room mic"},
                                                           {SF_STR_TRACKNUMBER, "7"},
                                                           {SF_STR_GENRE, "Jazz"}};
    {
        const Audio a = Signal(44100, 2, 0.2);
        // Field order is frames, samplerate, channels, format, sections, seekable.
        SF_INFO info = {0, 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 0, 0};
        SNDFILE* f = sf_open((dir / "in.flac").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        // The tags are set before any samples are written.
        for (const auto& t : tags) sf_set_string(f, t.first, t.second.c_str());
        sf_writef_float(f, a.frames.data(), sf_count_t(a.Length()));
        sf_close(f);
    }
    // Files, then the streams written to a pipe (FLAC and WAV headers of their own).
    for (const char* out : {"out.flac", "out.wav", "out.ogg", "out.aiff", "stream.flac", "stream.wav"}) {
        // For the stream names, the output is "-" with the type taken from the text after
        // "stream." (substr(7)): flac or wav.
        const bool stream = std::string(out).rfind("stream", 0) == 0;
        const Result r = stream ? Quillmark({"render", "compactor", dir / "in.flac", "-", "-t", std::string(out).substr(7)})
                                : Quillmark({"render", "compactor", dir / "in.flac", dir / out});
        ASSERT_EQ(r.code, 0) << out << ": " << r.err;
        // Standard output is saved in binary mode so libsndfile can open it as a file.
        if (stream) std::ofstream(dir / out, std::ios::binary) << r.out;
        SF_INFO info = SF_INFO();
        SNDFILE* f = sf_open((dir / out).c_str(), SFM_READ, &info);
        ASSERT_NE(f, nullptr);
        size_t kept = 0;
        for (const auto& t : tags) {
            const char* p = sf_get_string(f, t.first);
            // A tag counts as kept only if it is present with the same text. Every tag lost must
            // be named on standard error.
            if (p && t.second == p) ++kept;
            else EXPECT_TRUE(Contains(r.err, "holds no")) << out << " lost tag " << t.second << " without a word";
        }
        sf_close(f);
        // AIFF holds title, artist and comment, not the album or date.
        const bool aiff = std::string(out) == "out.aiff";
        // AIFF keeps 3 of the 7 tags. The four it drops are named in one warning, and only for
        // AIFF.
        EXPECT_EQ(kept, aiff ? 3u : tags.size()) << out;
        EXPECT_EQ(Contains(r.err, "holds no date, album, track number, genre tag; dropped"), aiff) << r.err;
    }
}

// Float WAV as other tools expect it: sox reads it without a warning.
TEST(Quillmark, FloatWavIsReadWithoutComplaint)
{
    // Skipped when sox is not on the PATH.
    if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
    TempDir dir;
    Write(dir / "in.wav", Signal(44100, 2, 0.2), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    for (const char* bits : {"32f", "16", "24"}) {
        for (uint32_t channels : {1u, 2u}) {
            // When channels is 1, in.wav is rewritten as a mono 24-bit file.
            if (channels == 1) Write(dir / "in.wav", Signal(44100, 1, 0.2), SF_FORMAT_WAV | SF_FORMAT_PCM_24);
            ASSERT_EQ(Quillmark({"render", "compactor", dir / "in.wav", dir / "out.wav", "--bits", bits}).code, 0);
            // sox converts the render and then describes it with --i. Everything either writes to
            // standard error lands in log, which must stay empty.
            const std::string cmd = "sox '" + dir / "out.wav" + "' '" + dir / "copy.wav" + "' 2> '" + dir / "log" +
                                    "'; sox --i '" + dir / "out.wav" + "' >/dev/null 2>> '" + dir / "log" + "'";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
            EXPECT_EQ(Slurp(dir / "log"), "") << bits << " " << channels;
            const Audio copy = Read(dir / "copy.wav"), out = Read(dir / "out.wav");
            ASSERT_EQ(copy.frames.size(), out.frames.size()) << bits;
            // The copy sox made must match the render within 1e-6 per sample.
            for (size_t i = 0; i < out.frames.size(); ++i) ASSERT_NEAR(copy.frames[i], out.frames[i], 1e-6) << bits;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Loudness

// A 997 Hz sine at -20 dBFS peak, written here.
Audio Sine(uint32_t channels, double seconds, double peakDb = -20.0)
{
    // 48000 Hz, mono or with the same sample in every channel.
    Audio a;
    a.rate = 48000;
    a.channels = channels;
    const size_t n = size_t(seconds * a.rate);
    // 10^(peakDb / 20): -20 dB gives 0.1, and -400 dB gives 1e-20, which is silence to any meter
    // but not exact zeros.
    const double amplitude = std::pow(10.0, peakDb / 20.0);
    for (size_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            a.frames.push_back(float(amplitude * std::sin(2 * M_PI * 997.0 * double(i) / a.rate)));
    return a;
}

// Returns the number that follows the which-th occurrence (counted from 0) of before, or NAN when
// there are fewer occurrences. strtod reads a sign and digits and stops at the first other
// character: "peak -20.0 dBFS" with "peak " gives -20.
double Figure(const std::string& text, const std::string& before, size_t which = 0)
{
    size_t at = 0;
    for (size_t k = 0; k <= which; ++k) {
        at = text.find(before, at);
        if (at == std::string::npos) return NAN;
        at += before.size();
    }
    return std::strtod(text.c_str() + at, nullptr);
}

TEST(Quillmark, AnalyzeMeasuresKnownSignals)
{
    TempDir dir;
    Write(dir / "mono.wav", Sine(1, 5.0), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    Write(dir / "stereo.wav", Sine(2, 5.0), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    Write(dir / "silence.wav", Sine(2, 1.0, -400.0), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const Result r = Quillmark({"analyze", dir / "mono.wav", dir / "stereo.wav", dir / "silence.wav"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The first line is the mono file. stereo holds the remaining lines, and Figure reads the
    // first match in them.
    const size_t line2 = r.out.find('\n') + 1;
    const std::string mono = r.out.substr(0, line2), stereo = r.out.substr(line2);
    EXPECT_TRUE(Contains(mono, "mono.wav")) << r.out;
    for (const std::string& line : {mono, stereo}) {
        EXPECT_NEAR(Figure(line, "peak "), -20.0, 0.05) << line;
        EXPECT_NEAR(Figure(line, "true peak "), -20.0, 0.05) << line;
        // The RMS of a sine is its peak minus 3.01 dB: -20 gives -23.
        EXPECT_NEAR(Figure(line, "RMS "), -23.0, 0.05) << line;
    }
    // For loudness the channels add their mean squares, so two equal channels read 3 dB above one:
    // -23 LUFS mono, -20 stereo.
    EXPECT_NEAR(Figure(mono, "loudness "), -23.0, 0.05) << mono;
    EXPECT_NEAR(Figure(stereo, "loudness "), -20.0, 0.05) << stereo;
    // Silence reads -inf LUFS.
    EXPECT_TRUE(Contains(r.out, "-inf LUFS")) << "silence has no loudness\n" << r.out;
    const Result missing = Quillmark({"analyze", dir / "none.wav", dir / "mono.wav"});
    // A missing file fails the command with exit code 1, but the other files are still measured.
    EXPECT_EQ(missing.code, 1) << "one bad file fails the command";
    EXPECT_TRUE(Contains(missing.out, "mono.wav")) << "and the others are still measured";
}

TEST(Quillmark, GainAndNormalizeSetTheLevel)
{
    TempDir dir;
    Write(dir / "in.wav", Sine(1, 5.0), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    const std::string in = dir / "in.wav", out = dir / "out.wav";
    // The summary gives the levels before and after.
    const Result plain = Quillmark({"render", "gain", in, out, "--gain", "-6dB"});
    ASSERT_EQ(plain.code, 0) << plain.err;
    EXPECT_NEAR(Figure(plain.out, "peak "), -20.0, 0.05) << plain.out;
    EXPECT_NEAR(Figure(plain.out, "-> "), -26.0, 0.05) << plain.out;
    EXPECT_NEAR(Figure(plain.out, "loudness "), -23.0, 0.05) << plain.out;
    EXPECT_NEAR(Figure(plain.out, "-> ", 3), -29.0, 0.05) << plain.out;
    EXPECT_TRUE(Contains(plain.out, "gain -6.0 dB")) << plain.out;

    const struct {
        std::vector<std::string> options;
        int code;
        double lufs;          // of the output, when written
        const char* said;
    } cases[] = {
        {{"--normalize", "-16LUFS"}, 0, -16.0, "gain +7.0 dB (normalized from -23.0 to -16.0 LUFS)"},
        {{"--normalize=-30"}, 0, -30.0, "gain -7.0 dB"},
        {{"--normalize", "-16 LUFS", "--bits", "16"}, 0, -16.0, "gain +7.0 dB"},
        {{"--normalize", "-1LUFS", "--bits", "16"}, 5, NAN, "takes +22.0 dB and the peak to +2.0 dBFS"},
        {{"--normalize", "-1LUFS", "--bits", "16", "--allow-clip"}, 0, NAN, "samples clipped"},
        {{"--normalize", "-1LUFS"}, 0, -1.0, "peaks at +2.0 dBFS"},
    };
    // From -23 LUFS: -16 needs +7 dB and -30 needs -7 dB. -1 needs +22 dB, taking the -20 dBFS
    // peak to +2 dBFS, so 16-bit output is refused with exit 5 unless --allow-clip is given, while
    // float output keeps the peak.
    for (const auto& c : cases) {
        ::unlink(out.c_str());
        std::vector<std::string> args = {"render", "gain", in, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = Quillmark(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_TRUE(Contains(r.out + r.err, c.said)) << c.said << "\n" << r.out << r.err;
        // The output exists exactly when the command succeeds.
        EXPECT_EQ(::access(out.c_str(), F_OK) == 0, c.code == 0);
        if (!std::isnan(c.lufs)) {
            // The loudness is measured independently with analyze.
            EXPECT_NEAR(Figure(Quillmark({"analyze", out}).out, "loudness "), c.lufs, 0.05);
        }
        // Two files (in and out) after success, one after a refusal.
        EXPECT_EQ(dir.Files().size(), c.code == 0 ? 2u : 1u) << "the first pass leaves nothing behind";
    }
    // Silence has no loudness to bring anywhere: no gain, and a word about it.
    Write(dir / "silence.wav", Sine(1, 1.0, -400.0), SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    // Near-silence at -400 dB has no measurable loudness. No gain is applied, and the output keeps
    // the input's samples.
    const Result silence = Quillmark({"render", "gain", dir / "silence.wav", dir / "quiet.wav", "--normalize", "-16"});
    EXPECT_EQ(silence.code, 0);
    EXPECT_TRUE(Contains(silence.err, "too quiet to measure its loudness; --normalize applied no gain")) << silence.err;
    EXPECT_EQ(Read(dir / "quiet.wav").frames, Read(dir / "silence.wav").frames);

    // A value that is not a number, a value in dB, one outside -70 to 0, a gain that is not a
    // number, and --gain with --normalize together. Each is exit code 2.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--normalize", "loud"}, {"--normalize", "-16dB"}, {"--normalize", "5"}, {"--gain", "x"},
             {"--gain", "3", "--normalize", "-16"}}) {
        std::vector<std::string> args = {"render", "gain", in, out};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_EQ(Quillmark(args).code, 2) << bad[0] << " " << bad[1];
    }
}

// --tail renders past the input's end: a reverb's decay is kept.
TEST(Quillmark, TailRendersTheDecay)
{
    TempDir dir;
    Audio in;
    in.rate = 44100;
    in.channels = 1;
    // 4410 frames is 0.1 s. The impulse at 4000 leaves only 410 frames of the input for its
    // reverberation.
    in.frames.assign(4410, 0.0f);
    in.frames[4000] = 1.0f; // just before the end: its reverberation comes after
    Write(dir / "in.wav", in, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(Quillmark({"render", "reverb", dir / "in.wav", dir / "none.wav"}).code, 0);
    EXPECT_EQ(Read(dir / "none.wav").Length(), 4410u) << "no tail unless asked";
    const Result r = Quillmark({"render", "reverb", dir / "in.wav", dir / "tail.wav", "--tail", "0.5"});
    ASSERT_EQ(r.code, 0) << r.err;
    const Audio out = Read(dir / "tail.wav");
    // A 0.5 s tail is 22050 frames at 44100 Hz, added to the input's length.
    ASSERT_EQ(out.Length(), 4410u + 22050u);
    const std::vector<float> none = Read(dir / "none.wav").frames;
    // The first 4410 samples are identical to the render without a tail.
    EXPECT_TRUE(std::equal(none.begin(), none.end(), out.frames.begin())) << "the same render, then the tail";
    double late = 0;
    // From 0.25 s (11025 frames) after the input's end to the end of the tail.
    for (size_t i = 4410 + 11025; i < out.Length(); ++i) late = std::max(late, double(std::fabs(out.frames[i])));
    EXPECT_GT(late, 1e-4) << "the reverberation still sounds a quarter second after the input's end";
    EXPECT_EQ(Quillmark({"render", "reverb", dir / "in.wav", dir / "x.wav", "--tail", "-1"}).code, 2);
}

// ---------------------------------------------------------------------------------------
// Pipes

std::string Shell(const std::string& cmd, int* pCode = nullptr)
{
    // Runs the command through the shell. *pCode gets the exit code, or -1 when the command did
    // not exit normally. The return value is always an empty string, and the command's output goes
    // wherever it redirects it.
    const int status = std::system(cmd.c_str());
    if (pCode) *pCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return "";
}

TEST(Quillmark, PipesInAndOut)
{
    TempDir dir;
    // The program's path in single quotes, for the shell commands below.
    const std::string q = std::string("'") + QUILLMARK_PATH + "'";
    Write(dir / "in.wav", Signal(48000, 2, 1.0), SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // The direct file-to-file render is the reference for every piped variant.
    ASSERT_EQ(Quillmark({"render", "compactor", dir / "in.wav", dir / "direct.wav"}).code, 0);
    const Audio direct = Read(dir / "direct.wav");
    int code = -1;

    // WAV in and out, the messages on standard error.
    Shell("cat '" + dir / "in.wav" + "' | " + q + " render compactor - - -t wav > '" + dir / "piped.wav" + "' 2> '" +
              dir / "err" + "'",
          &code);
    EXPECT_EQ(code, 0) << Slurp(dir / "err");
    // Reading from and writing to pipes must give the same samples as files.
    EXPECT_EQ(Read(dir / "piped.wav").frames, direct.frames);
    EXPECT_TRUE(Contains(Slurp(dir / "err"), "Compactor")) << "the summary goes to standard error";
    // With the audio on standard output, the summary goes to standard error and names standard
    // output as the destination.
    EXPECT_TRUE(Contains(Slurp(dir / "err"), "standard output"));

    // FLAC and Ogg streams in (kept whole first), AIFF as it comes.
    for (const auto& f : {std::make_pair("in.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16),
                          std::make_pair("in.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS),
                          std::make_pair("in.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24)}) {
        Write(dir / f.first, Signal(48000, 2, 1.0), f.second);
        // A file render of each format is that format's reference.
        ASSERT_EQ(Quillmark({"render", "compactor", dir / f.first, dir / "file.wav"}).code, 0);
        // TMPDIR points at the test folder, so any copy of the stream kept while reading lands
        // where the count below can see it.
        Shell("cat '" + dir / f.first + "' | TMPDIR='" + dir.Path() + "' " + q + " render compactor - '" + dir / "stream.wav" +
                  "' 2> '" + dir / "err" + "'",
              &code);
        EXPECT_EQ(code, 0) << f.first << ": " << Slurp(dir / "err");
        EXPECT_EQ(Read(dir / "stream.wav").frames, Read(dir / "file.wav").frames) << f.first;
    }
    // Nine entries: in.wav, direct.wav, piped.wav, err, in.flac, in.ogg, in.aiff, file.wav and
    // stream.wav. Nothing is left of any kept stream.
    EXPECT_EQ(dir.Files().size(), 9u) << "nothing left of the kept streams (TMPDIR is the test's folder)";

    // Raw samples in, 16-bit WAV and raw out.
    {
        std::vector<int16_t> raw;
        const Audio in = Read(dir / "in.wav");
        // The input was stored as 16-bit, so x * 32768 recovers whole numbers, and lrint gives
        // back exactly the stored samples.
        for (float x : in.frames) raw.push_back(int16_t(std::lrint(x * 32768.0f)));
        std::ofstream(dir / "in.raw", std::ios::binary).write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size() * 2));
    }
    // The input is described by --raw-input as RATE:CHANNELS:BITS, and the output is raw.
    Shell(q + " render compactor - - --raw-input 48000:2:16 --type raw < '" + dir / "in.raw" + "' > '" + dir / "out.raw" + "' 2>/dev/null", &code);
    EXPECT_EQ(code, 0);
    // Raw output is 32-bit float with no header: 48000 frames times 2 channels times 4 bytes is
    // 384000 bytes.
    EXPECT_EQ(Slurp(dir / "out.raw").size(), direct.frames.size() * 4) << "32-bit float, no header";
    Shell(q + " render compactor - '" + dir / "raw.wav" + "' --raw-input 48000:2:16 < '" + dir / "in.raw" + "'", &code);
    EXPECT_EQ(code, 0);
    // Raw input rendered to a WAV file matches the direct render.
    EXPECT_EQ(Read(dir / "raw.wav").frames, direct.frames);

    // Through sox, as the README shows it.
    if (std::system("command -v sox >/dev/null") == 0) {
        // sox writes WAV to a pipe, the program renders it to a 16-bit WAV stream, and sox reads
        // that back.
        Shell("sox '" + dir / "in.wav" + "' -t wav - | " + q + " render compactor - - -t wav --bits 16 2>/dev/null | sox -t wav - '" +
                  dir / "sox.wav" + "' 2> '" + dir / "soxerr" + "'",
              &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Slurp(dir / "soxerr"), "") << "sox reads the stream without a warning";
        EXPECT_EQ(Read(dir / "sox.wav").Length(), direct.Length());
    }

    // FLAC out: the same samples and tags as a FLAC file.
    for (const char* bits : {"16", "24"}) {
        SF_INFO info = {0, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0, 0};
        SNDFILE* f = sf_open((dir / "tagged.wav").c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr);
        sf_set_string(f, SF_STR_TITLE, "Take 3");
        sf_set_string(f, SF_STR_ARTIST, "The Quills");
        const Audio loud = Signal(48000, 2, 0.5);
        std::vector<float> hot;
        // Doubling takes peaks up to 1.5, so integer FLAC clips some samples.
        for (float x : loud.frames) hot.push_back(2.0f * x); // some of it clips
        sf_writef_float(f, hot.data(), sf_count_t(loud.Length()));
        sf_close(f);
        // The FLAC file render at the same bits is the stream's reference.
        ASSERT_EQ(Quillmark({"render", "gain", dir / "tagged.wav", dir / "file.flac", "--bits", bits}).code, 0);
        Shell("cat '" + dir / "tagged.wav" + "' | " + q + " render gain - - -t flac --bits " + bits + " > '" +
                  dir / "stream.flac" + "' 2>/dev/null",
              &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Read(dir / "stream.flac").frames, Read(dir / "file.flac").frames) << bits;
        SF_INFO back = SF_INFO();
        SNDFILE* g = sf_open((dir / "stream.flac").c_str(), SFM_READ, &back);
        ASSERT_NE(g, nullptr);
        // The stream's subtype follows --bits: a value starting with '1' means 16-bit, otherwise
        // 24-bit.
        EXPECT_EQ(back.format, SF_FORMAT_FLAC | (bits[0] == '1' ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24));
        EXPECT_STREQ(sf_get_string(g, SF_STR_TITLE), "Take 3");
        EXPECT_STREQ(sf_get_string(g, SF_STR_ARTIST), "The Quills");
        sf_close(g);
    }

    // What cannot go to a pipe, and what a pipe needs to be told.
    const Result aiff = Quillmark({"render", "compactor", dir / "in.wav", "-", "-t", "aiff"});
    EXPECT_EQ(aiff.code, 2);
    EXPECT_TRUE(Contains(aiff.err, "cannot be written to a pipe")) << aiff.err;
    // Standard output as the destination without --type is refused, and no audio reaches standard
    // output.
    const Result untyped = Quillmark({"render", "compactor", dir / "in.wav", "-"});
    EXPECT_EQ(untyped.code, 2);
    EXPECT_TRUE(Contains(untyped.err, "--type")) << untyped.err;
    EXPECT_EQ(untyped.out, "");
}

} // namespace
