// The LV2 plug-ins as hosts run them, through lilv: each effect's stereo plug-in against
// the same effect in memory on the same audio, timed in turns in one run so that both see
// the same machine ("adapter/effect", the ratio of their DSP times: at most 1.03), and the
// cost of a decaying tail against that of noise ("tail/noise": at most 1.2).
#ifdef QV_LV2_PATH

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "catalogue.h"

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

// The stereo plug-in that carries the effect: the one of that name.
const LilvPlugin* FindPlugin(const char* pName)
{
    const LilvPlugins* plugins = lilv_world_get_all_plugins(World());
    LILV_FOREACH (plugins, i, plugins) {
        const LilvPlugin* plugin = lilv_plugins_get(plugins, i);
        LilvNode* name = lilv_plugin_get_name(plugin);
        const bool bMatch = name && std::strcmp(lilv_node_as_string(name), pName) == 0;
        lilv_node_free(name);
        if (bMatch) return plugin;
    }
    return nullptr;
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
    explicit CBenchPlugin(const QVEffectInfo& info)
    {
        const LilvPlugin* plugin = FindPlugin(info.pName);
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

void RunAdapter(benchmark::State& state, const QVEffectInfo* pInfo)
{
    CBenchPlugin plugin(*pInfo);
    CFilterWrap* pEffect = pInfo->pCreate();
    if (!plugin.Valid() || !pEffect) {
        state.SkipWithError("plug-in or effect could not be built");
        if (pEffect) pEffect->Release();
        return;
    }
    // The effect at the plug-in's defaults, set up in the order the plug-in uses.
    pEffect->SetPreset(0);
    pEffect->SetSampleRate(qvbench::kRate);
    pEffect->SetChannels(2);
    pEffect->SetBlockSize(qvbench::kBlock);
    pEffect->SetPreset(0);
    pEffect->Reset();

    const unsigned frames = qvbench::kRate;
    const std::vector<float> source[2] = {qvbench::TestSignal(frames, 1), qvbench::TestSignal(frames, 2)};
    std::vector<float> a[2] = {std::vector<float>(qvbench::kBlock), std::vector<float>(qvbench::kBlock)};
    std::vector<float> b[2] = {std::vector<float>(qvbench::kBlock), std::vector<float>(qvbench::kBlock)};
    // Thread CPU time: on a shared machine, time spent waiting for a core counts for neither.
    double adapter = 0.0, effect = 0.0;
    unsigned position = 0;
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            for (unsigned i = 0; i < qvbench::kBlock; ++i) a[c][i] = b[c][i] = source[c][(position + i) % frames];
        float* pa[2] = {a[0].data(), a[1].data()};
        float* pb[2] = {b[0].data(), b[1].data()};
        // In turns, each first every other block, so that neither always finds the
        // other's data in the cache.
        const bool bAdapterFirst = (position / qvbench::kBlock) % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const double t0 = ThreadSeconds();
            if ((turn == 0) == bAdapterFirst) {
                plugin.Run(pa, qvbench::kBlock);
                adapter += ThreadSeconds() - t0;
            } else {
                pEffect->ProcessBlock(pb, pb, qvbench::kBlock, false);
                effect += ThreadSeconds() - t0;
            }
        }
        benchmark::DoNotOptimize(a[0].data());
        benchmark::DoNotOptimize(b[0].data());
        position = (position + qvbench::kBlock) % frames;
    }
    state.counters["adapter/effect"] = effect > 0.0 ? adapter / effect : 0.0;
    pEffect->Release();
}

// Denormals: 10 s of the tail an effect leaves when its input falls silent cost at most
// 1.2 times the 10 s of noise before it (counter "tail/noise").
void RunTail(benchmark::State& state, const QVEffectInfo* pInfo)
{
    CBenchPlugin plugin(*pInfo);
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
    for (int i = 0; i < QVCatalogueCount(); ++i) {
        const QVEffectInfo* pInfo = &QVCatalogue()[i];
        benchmark::RegisterBenchmark((std::string("LV2Adapter/") + pInfo->pClassName).c_str(), RunAdapter, pInfo);
        benchmark::RegisterBenchmark((std::string("LV2Tail/") + pInfo->pClassName).c_str(), RunTail, pInfo)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace

#endif
