// The LV2 plug-ins as hosts run them, through lilv: each stereo plug-in (the effects, then
// the library filters) against the same effect in memory through the host layer on the
// same audio, timed in turns in one run so that both see the same machine
// ("adapter/effect", the median over rounds of the ratio of their DSP times: at most
// 1.03), and the cost of a decaying tail against that of noise ("tail/noise": at most 1.2).
#ifdef QV_LV2_PATH

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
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
// port at its default (the first preset's values), processing in place.
class CBenchPlugin {
public:
    explicit CBenchPlugin(const QVHostable& entry)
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
        m_lBlock = int32_t(qvbench::kBlock);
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
    void Run(float* const* pp, uint32_t dwFrames)
    {
        for (uint32_t p = 0; p < 4; ++p) lilv_instance_connect_port(m_pInstance, p, pp[p % 2]);
        lilv_instance_run(m_pInstance, dwFrames);
    }

private:
    LilvInstance* m_pInstance = nullptr;
    std::vector<float> m_Values;
    std::vector<std::string> m_Uris;
    LV2_URID_Map m_Map = {};
    int32_t m_lBlock = 0;
};

// The effect in memory through the host layer at the plug-in's defaults (its first preset),
// prepared as the plug-in prepares it; the two take turns round by round (a round is
// kRoundBlocks blocks, each side first in every other round, so that neither always finds
// the other's data in the cache), and the counter is the median of the rounds' ratios:
// on a shared machine a round that another process disturbed moves the median little.
void RunAdapter(benchmark::State& state, const QVHostable* pEntry)
{
    const int kRounds = 41;
    const unsigned kRoundBlocks = 24;
    CBenchPlugin plugin(*pEntry);
    std::unique_ptr<CQVHostedEffect> effect(CQVHostedEffect::Create(*pEntry, kQVStreamPolicy));
    if (!plugin.Valid() || !effect) {
        state.SkipWithError("plug-in or effect could not be built");
        return;
    }
    effect->Prepare(qvbench::kRate, 2, qvbench::kBlock);

    const unsigned frames = qvbench::kRate;
    const std::vector<float> source[2] = {qvbench::TestSignal(frames, 1), qvbench::TestSignal(frames, 2)};
    // A round's audio is laid out before it is timed; each side works on it in place.
    const unsigned kRoundFrames = kRoundBlocks * qvbench::kBlock;
    std::vector<float> buffers[2][2];
    for (auto& side : buffers)
        for (auto& channel : side) channel.resize(kRoundFrames);
    // Thread CPU time: on a shared machine, time spent waiting for a core counts for neither.
    std::vector<double> ratios;
    for (auto _ : state) {
        ratios.clear();
        unsigned position = 0;
        for (int round = 0; round < kRounds; ++round) {
            for (auto& side : buffers)
                for (int c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < kRoundFrames; ++i) side[c][i] = source[c][(position + i) % frames];
            position = (position + kRoundFrames) % frames;
            double seconds[2] = {0.0, 0.0};
            for (int turn = 0; turn < 2; ++turn) {
                const int side = (turn + round) % 2; // 0: the plug-in, 1: the effect
                const double t0 = ThreadSeconds();
                for (unsigned n = 0; n < kRoundBlocks; ++n) {
                    float* pp[2] = {buffers[side][0].data() + n * qvbench::kBlock,
                                    buffers[side][1].data() + n * qvbench::kBlock};
                    if (side == 0)
                        plugin.Run(pp, qvbench::kBlock);
                    else
                        effect->Process(pp, pp, qvbench::kBlock);
                }
                seconds[side] = ThreadSeconds() - t0;
                benchmark::DoNotOptimize(buffers[side][0].data());
            }
            if (seconds[1] > 0.0) ratios.push_back(seconds[0] / seconds[1]);
        }
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["adapter/effect"] = ratios.empty() ? 0.0 : ratios[ratios.size() / 2];
}

// Denormals: 10 s of the tail an effect leaves when its input falls silent cost at most
// 1.2 times the 10 s of noise before it (counter "tail/noise").
void RunTail(benchmark::State& state, const QVHostable* pEntry)
{
    CBenchPlugin plugin(*pEntry);
    if (!plugin.Valid()) {
        state.SkipWithError("plug-in could not be built");
        return;
    }
    const unsigned kSeconds = 10;
    const unsigned frames = qvbench::kRate;
    const std::vector<float> source[2] = {qvbench::TestSignal(frames, 3), qvbench::TestSignal(frames, 4)};
    std::vector<float> buffer[2] = {std::vector<float>(qvbench::kBlock), std::vector<float>(qvbench::kBlock)};
    float* pp[2] = {buffer[0].data(), buffer[1].data()};
    double noise = 0.0, tail = 0.0;
    for (auto _ : state) {
        for (int part = 0; part < 2; ++part) {
            const double t0 = ThreadSeconds();
            for (unsigned position = 0; position + qvbench::kBlock <= kSeconds * frames; position += qvbench::kBlock) {
                for (int c = 0; c < 2; ++c)
                    for (unsigned i = 0; i < qvbench::kBlock; ++i)
                        buffer[c][i] = part == 0 ? source[c][(position + i) % frames] : 0.0f;
                plugin.Run(pp, qvbench::kBlock);
                benchmark::DoNotOptimize(buffer[0].data());
            }
            (part == 0 ? noise : tail) += ThreadSeconds() - t0;
        }
    }
    state.counters["tail/noise"] = noise > 0.0 ? tail / noise : 0.0;
}

const bool kRegistered = [] {
    for (int i = 0; i < QVHostableCount(); ++i) {
        const QVHostable* pEntry = &QVHostables()[i];
        benchmark::RegisterBenchmark((std::string("LV2Adapter/") + pEntry->szSlug).c_str(), RunAdapter, pEntry)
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
