// The LV2 plug-ins as hosts run them, through lilv: each stereo plug-in (the effects, then
// the library filters) against the same effect in memory through the host layer on the
// same audio, timed in turns in one run so that both see the same machine, at the block
// sizes hosts use ("adapter/effect", the median over rounds of the ratio of their DSP
// times: at most 1.03), and the cost of a decaying tail against that of noise
// ("tail/noise": at most 1.2).
#ifdef QV_LV2_PATH

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "direct_process.h"
#include "plugin_names.h"

namespace {

// The bundle as hosts find it, through LV2_PATH.
LilvWorld* World()
{
    static LilvWorld* world = [] {
        ::setenv("LV2_PATH", QV_LV2_PATH, 1);
        LilvWorld* w = lilv_world_new();
        lilv_world_load_all(w);
        return w;
    }();
    return world;
}

// The stereo plug-in that carries the effect.
const LilvPlugin* FindPlugin(const QVHostable& entry)
{
    LilvNode* uri = lilv_new_uri(World(), QVLV2URI(entry, false).c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(World()), uri);
    lilv_node_free(uri);
    return plugin;
}

double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A stereo plug-in as a host holds it: instantiated at the bench's rate by a host that
// says its largest block (as most do, so the plug-in prepares its effect for it), every
// port at its default (the first preset's values). Like most hosts it connects the audio
// ports before every run.
class CBenchPlugin {
public:
    explicit CBenchPlugin(const QVHostable& entry, uint32_t dwMaxBlock = qvbench::kBlock)
    {
        const LilvPlugin* plugin = FindPlugin(entry);
        if (!plugin) return;
        m_Map = {this, [](LV2_URID_Map_Handle handle, const char* pURI) -> LV2_URID {
                     std::vector<std::string>& uris = static_cast<CBenchPlugin*>(handle)->m_Uris;
                     for (size_t i = 0; i < uris.size(); ++i)
                         if (uris[i] == pURI) return LV2_URID(i + 1);
                     uris.push_back(pURI);
                     return LV2_URID(uris.size());
                 }};
        m_lBlock = int32_t(dwMaxBlock);
        const LV2_Options_Option options[] = {
            {LV2_OPTIONS_INSTANCE, 0, m_Map.map(this, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
             m_Map.map(this, LV2_ATOM__Int), &m_lBlock},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
        };
        const LV2_Feature mapFeature = {LV2_URID__map, &m_Map};
        const LV2_Feature optionsFeature = {LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        const LV2_Feature* features[] = {&mapFeature, &optionsFeature, nullptr};
        m_pInstance = lilv_plugin_instantiate(plugin, qvbench::kRate, features);
        if (!m_pInstance) return;
        const uint32_t dwPorts = lilv_plugin_get_num_ports(plugin);
        m_Values.resize(dwPorts);
        std::vector<float> minimum(dwPorts), maximum(dwPorts);
        lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), m_Values.data());
        for (uint32_t p = 4; p < dwPorts; ++p) lilv_instance_connect_port(m_pInstance, p, &m_Values[p]);
        lilv_instance_activate(m_pInstance);
        m_pDirect = static_cast<const QVLV2DirectProcess*>(
            lilv_instance_get_extension_data(m_pInstance, QV_LV2_DIRECT_PROCESS_URI));
        // A first run of no frames applies the port values and clears the effect, as a
        // host's first run() after activation does.
        float fNone = 0.0f;
        float* pNone[2] = {&fNone, &fNone};
        Run(pNone, pNone, 0);
    }
    ~CBenchPlugin()
    {
        if (!m_pInstance) return;
        lilv_instance_deactivate(m_pInstance);
        lilv_instance_free(m_pInstance);
    }
    CBenchPlugin(const CBenchPlugin&) = delete;
    CBenchPlugin& operator=(const CBenchPlugin&) = delete;

    bool Valid() const { return m_pInstance != nullptr; }
    // Ports 0..3 are in_l, in_r, out_l, out_r.
    void Run(float* const* ppIn, float* const* ppOut, uint32_t dwFrames)
    {
        for (uint32_t p = 0; p < 2; ++p) lilv_instance_connect_port(m_pInstance, p, ppIn[p]);
        for (uint32_t p = 0; p < 2; ++p) lilv_instance_connect_port(m_pInstance, 2 + p, ppOut[p]);
        lilv_instance_run(m_pInstance, dwFrames);
    }
    // The instance's effect without run()'s port handling (see direct_process.h); null when
    // the bundle does not offer it.
    bool HasDirect() const { return m_pDirect && m_pDirect->process; }
    void RunDirect(float* const* ppIn, float* const* ppOut, uint32_t dwFrames)
    {
        m_pDirect->process(lilv_instance_get_handle(m_pInstance), ppIn, ppOut, dwFrames);
    }

private:
    LilvInstance* m_pInstance = nullptr;
    const QVLV2DirectProcess* m_pDirect = nullptr;
    std::vector<float> m_Values;
    std::vector<std::string> m_Uris;
    LV2_URID_Map m_Map = {};
    int32_t m_lBlock = 0;
};

// Sets of audio buffers (input left and right, output left and right) of one length, every
// set laid out alike against page boundaries, each channel 256 bytes further past one than
// the channel before it (so that no two share cache sets): sides that take turns on them
// find their data in the same places. A loop that loads what it has just stored elsewhere
// runs slower when the two addresses match modulo a page, so where buffers lie can move
// the smallest filters' times by several percent.
class CBenchBuffers {
public:
    CBenchBuffers(int lSets, unsigned dwFrames)
    {
        const size_t dwChannelBytes = (dwFrames * sizeof(float) + kPage - 1) / kPage * kPage + 256;
        const size_t dwSetBytes = (4 * dwChannelBytes + kPage - 1) / kPage * kPage;
        m_pArena.reset(static_cast<char*>(std::aligned_alloc(kPage, size_t(lSets) * dwSetBytes)));
        if (!m_pArena) return;
        m_Sets.resize(size_t(lSets));
        for (int set = 0; set < lSets; ++set)
            for (int c = 0; c < 4; ++c)
                m_Sets[size_t(set)][c] =
                    reinterpret_cast<float*>(m_pArena.get() + size_t(set) * dwSetBytes + size_t(c) * dwChannelBytes);
    }
    bool Valid() const { return m_pArena != nullptr; }
    // In: [0], [1]; out: [2], [3].
    float* const* Set(int lSet) const { return m_Sets[size_t(lSet)].data(); }

private:
    static constexpr size_t kPage = 4096;
    struct CFree {
        void operator()(char* p) const { std::free(p); }
    };
    std::unique_ptr<char, CFree> m_pArena;
    std::vector<std::array<float*, 4>> m_Sets;
};

// Filters that keep their state in the object and read it back after every sample they
// write run faster or slower by where the object lies against the buffers modulo a page
// (the Steroid Filter's cascade by up to 18 %). A spacer of another size ahead of each
// instance spreads the instances over the page, so that a figure taken over several
// instances is a mean over several placements rather than one placement repeated.
class CBenchSpacers {
public:
    void Next() { m_Spacers.emplace_back(new char[(1 + 23 * m_Spacers.size()) * 64]); }

private:
    std::vector<std::unique_ptr<char[]>> m_Spacers;
};

// What the adapter adds, at the plug-in's defaults (its first preset), in blocks of the
// size the plug-in's host announced: one instance run as hosts run it, through run(),
// against a second instance whose effect is driven directly through the host layer
// (direct_process.h), so that both run the same machine code; a third instance driven
// directly is a control, whose ratio to the second ("effect/effect") is what the
// measurement itself wavers by. The same effect made through the host layer in the bench
// itself runs along ("adapter/linked"): the same instructions, linked into the bench at
// other addresses, can run a few percent faster or slower than in the shared object, and
// which way changes from build to build.
//
// The four take turns round by round, and what could favour one is the same for all: the
// same audio, laid out just before each turn and the output cleared (so each starts with
// both in the cache), read from and written to buffers laid out alike (CBenchBuffers);
// which goes first and which set of buffers each uses change from round to round. Input
// and output are separate buffers: in place, the layer first copies the input aside into
// the effect's own buffer, and where the heap put that buffer decides how often the
// smallest filters' loads seem to alias earlier stores, a matter of several percent. For
// the same reason each of the four is made kInstances times and the rounds go to each
// quartet in turn, each quartet hearing its own continuous stream.
//
// The counters: for each quartet the median over its rounds (on a shared machine a round
// that another process disturbed moves a median little), then the geometric mean over the
// quartets; of the ratios, and of the plug-in's time per run() beyond the direct effect's
// ("adapter ns/run": the host's five calls into the plug-in, four connect_port and one run,
// and what run() adds, all of what the ratio is made of for the smallest filters, whose
// blocks cost a few hundred nanoseconds).
void RunAdapter(benchmark::State& state, const QVHostable* pEntry)
{
    const int kInstances = 3;
    const int kSides = 4; // the plug-in, the effect, the control, the linked effect
    const int kRounds = 2 * kInstances * kSides * kSides; // every order with every set, twice
    const unsigned kBlock = unsigned(state.range(0));
    const unsigned kRoundFrames = 12288; // a quarter of a second at every block size
    std::unique_ptr<CBenchPlugin> plugins[kInstances][3];
    std::unique_ptr<CQVHostedEffect> linked[kInstances];
    CBenchSpacers spacers;
    for (int k = 0; k < kInstances; ++k) {
        for (auto& plugin : plugins[k]) {
            spacers.Next();
            plugin.reset(new CBenchPlugin(*pEntry, kBlock));
            if (!plugin->Valid() || !plugin->HasDirect()) {
                state.SkipWithError("plug-in could not be built, or runs no effect directly");
                return;
            }
        }
        spacers.Next();
        linked[k].reset(CQVHostedEffect::Create(*pEntry, kQVStreamPolicy));
        if (!linked[k]) {
            state.SkipWithError("effect could not be built");
            return;
        }
        linked[k]->Prepare(qvbench::kRate, 2, kBlock);
    }

    const unsigned frames = qvbench::kRate;
    const std::vector<float> source[2] = {qvbench::TestSignal(frames, 1), qvbench::TestSignal(frames, 2)};
    const CBenchBuffers buffers(kSides, kRoundFrames);
    if (!buffers.Valid()) {
        state.SkipWithError("no memory for the buffers");
        return;
    }

    // Thread CPU time: on a shared machine, time spent waiting for a core counts for neither.
    std::vector<double> ratios[kInstances], controls[kInstances], linkedRatios[kInstances], extra[kInstances];
    unsigned positions[kInstances] = {};
    for (auto _ : state) {
        for (int k = 0; k < kInstances; ++k) {
            ratios[k].clear();
            controls[k].clear();
            linkedRatios[k].clear();
            extra[k].clear();
        }
        for (int round = 0; round < kRounds; ++round) {
            const int k = round % kInstances;
            const int order = round / kInstances % kSides;
            const int rotation = round / (kInstances * kSides) % kSides;
            double seconds[kSides] = {};
            for (int turn = 0; turn < kSides; ++turn) {
                const int side = (turn + order) % kSides;
                float* const* set = buffers.Set((side + rotation) % kSides);
                for (int c = 0; c < 2; ++c) {
                    for (unsigned i = 0; i < kRoundFrames; ++i) set[c][i] = source[c][(positions[k] + i) % frames];
                    std::memset(set[2 + c], 0, sizeof(float) * kRoundFrames);
                }
                const double t0 = ThreadSeconds();
                for (unsigned done = 0; done < kRoundFrames; done += kBlock) {
                    float* pIn[2] = {set[0] + done, set[1] + done};
                    float* pOut[2] = {set[2] + done, set[3] + done};
                    if (side == 0)
                        plugins[k][0]->Run(pIn, pOut, kBlock);
                    else if (side < 3)
                        plugins[k][side]->RunDirect(pIn, pOut, kBlock);
                    else
                        linked[k]->Process(pIn, pOut, kBlock);
                }
                seconds[side] = ThreadSeconds() - t0;
                benchmark::DoNotOptimize(set[2]);
            }
            positions[k] = (positions[k] + kRoundFrames) % frames;
            if (seconds[1] > 0.0 && seconds[3] > 0.0) {
                ratios[k].push_back(seconds[0] / seconds[1]);
                controls[k].push_back(seconds[2] / seconds[1]);
                linkedRatios[k].push_back(seconds[0] / seconds[3]);
                extra[k].push_back((seconds[0] - seconds[1]) * 1e9 / double(kRoundFrames / kBlock));
            }
        }
    }
    const auto median = [](std::vector<double>& values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    double ratio = 1.0, control = 1.0, linkedRatio = 1.0, ns = 0.0;
    for (int k = 0; k < kInstances; ++k) {
        ratio *= median(ratios[k]);
        control *= median(controls[k]);
        linkedRatio *= median(linkedRatios[k]);
        ns += median(extra[k]) / kInstances;
    }
    state.counters["adapter/effect"] = std::pow(ratio, 1.0 / kInstances);
    state.counters["effect/effect"] = std::pow(control, 1.0 / kInstances);
    state.counters["adapter/linked"] = std::pow(linkedRatio, 1.0 / kInstances);
    state.counters["adapter ns/run"] = ns;
}

// Denormals: 10 s of the tail an effect leaves when its input falls silent cost at most
// 1.2 times 10 s of noise (counter "tail/noise"). Two instances hear the same 10 s of noise;
// then one goes on with noise and the other hears silence, and the next 10 s of both are
// timed in turns, chunk by chunk (each first in every other chunk, the two sets of buffers
// passed between them), so that a stretch in which the shared machine was slower weighs on
// both alike. Three such pairs, spread over the page (CBenchSpacers), each hearing the same
// audio: every chunk counts at the least time any pair took for it, since whatever else
// happens on the machine only ever adds time (the cheapest filters take a few microseconds
// per chunk, which one interruption can double).
void RunTail(benchmark::State& state, const QVHostable* pEntry)
{
    const int kPairs = 3;
    const unsigned kChunkBlocks = 24;
    const unsigned kChunkFrames = kChunkBlocks * qvbench::kBlock;
    const unsigned frames = qvbench::kRate;
    const unsigned kChunks = 10 * frames / kChunkFrames; // 10 s, to the chunk
    const std::vector<float> source[2] = {qvbench::TestSignal(frames, 3), qvbench::TestSignal(frames, 4)};
    const CBenchBuffers buffers(2, kChunkFrames);
    if (!buffers.Valid()) {
        state.SkipWithError("no memory for the buffers");
        return;
    }
    // The least time of each chunk over the pairs: [0] noise, [1] tail.
    std::vector<double> least[2] = {std::vector<double>(kChunks), std::vector<double>(kChunks)};
    CBenchSpacers spacers;
    for (auto _ : state) {
        for (auto& times : least) std::fill(times.begin(), times.end(), 1e30);
        for (int pair = 0; pair < kPairs; ++pair) {
            // The instance made first hears the tail in every other pair.
            const int tail = 1 - pair % 2;
            std::unique_ptr<CBenchPlugin> plugins[2];
            for (auto& plugin : plugins) {
                spacers.Next();
                plugin.reset(new CBenchPlugin(*pEntry));
                if (!plugin->Valid()) {
                    state.SkipWithError("plug-in could not be built");
                    return;
                }
            }
            unsigned position = 0;
            for (unsigned chunk = 0; chunk < 2 * kChunks; ++chunk) {
                const bool bTimed = chunk >= kChunks;
                for (int turn = 0; turn < 2; ++turn) {
                    const int side = (turn + int(chunk)) % 2;
                    const bool bSilent = bTimed && side == tail;
                    float* const* set = buffers.Set((side + int(chunk) / 2) % 2);
                    for (int c = 0; c < 2; ++c)
                        for (unsigned i = 0; i < kChunkFrames; ++i)
                            set[c][i] = bSilent ? 0.0f : source[c][(position + i) % frames];
                    const double t0 = ThreadSeconds();
                    for (unsigned done = 0; done < kChunkFrames; done += qvbench::kBlock) {
                        float* pIn[2] = {set[0] + done, set[1] + done};
                        float* pOut[2] = {set[2] + done, set[3] + done};
                        plugins[side]->Run(pIn, pOut, qvbench::kBlock);
                    }
                    const double seconds = ThreadSeconds() - t0;
                    double& shortest = least[side == tail ? 1 : 0][bTimed ? chunk - kChunks : 0];
                    if (bTimed && seconds < shortest) shortest = seconds;
                    benchmark::DoNotOptimize(set[2]);
                }
                position = (position + kChunkFrames) % frames;
            }
        }
    }
    double noise = 0.0, tail = 0.0;
    for (unsigned chunk = 0; chunk < kChunks; ++chunk) {
        noise += least[0][chunk];
        tail += least[1][chunk];
    }
    state.counters["tail/noise"] = noise > 0.0 ? tail / noise : 0.0;
}

const bool kRegistered = [] {
    for (int i = 0; i < QVHostableCount(); ++i) {
        const QVHostable* pEntry = &QVHostables()[i];
        // Blocks of 256 to 1024 frames, the defaults of most hosts (512 in the bench's other
        // figures), and 64, a live set-up's, where the host's own calls weigh as much.
        benchmark::RegisterBenchmark((std::string("LV2Adapter/") + pEntry->szSlug).c_str(), RunAdapter, pEntry)
            ->ArgName("block")
            ->Arg(64)
            ->Arg(256)
            ->Arg(512)
            ->Arg(1024)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("LV2Tail/") + pEntry->szSlug).c_str(), RunTail, pEntry)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

#endif
