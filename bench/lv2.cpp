// The LV2 adapter's cost: every effect's stereo plug-in, loaded from the bundle's shared
// object as a host loads it, run block by block against the same effect in memory on the
// same audio, the two timed in turns in one run so that both see the same machine. The
// counter "adapter/effect" is the ratio of their DSP times (target: at most 1.03).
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

void RunAdapter(benchmark::State& state, const QVEffectInfo* pInfo)
{
    const LilvPlugin* plugin = FindPlugin(pInfo->pName);
    // A host that says its largest block, as most do: the plug-in prepares the effect for
    // it, as the effect here is prepared.
    static std::vector<std::string> uris;
    LV2_URID_Map map = {&uris, [](LV2_URID_Map_Handle, const char* pURI) -> LV2_URID {
                            for (size_t i = 0; i < uris.size(); ++i)
                                if (uris[i] == pURI) return LV2_URID(i + 1);
                            uris.push_back(pURI);
                            return LV2_URID(uris.size());
                        }};
    const int32_t lBlock = int32_t(qvbench::kBlock);
    LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, map.map(map.handle, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
         map.map(map.handle, LV2_ATOM__Int), &lBlock},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    const LV2_Feature mapFeature = {LV2_URID__map, &map};
    const LV2_Feature optionsFeature = {LV2_OPTIONS__options, options};
    const LV2_Feature* features[] = {&mapFeature, &optionsFeature, nullptr};
    LilvInstance* instance = plugin ? lilv_plugin_instantiate(plugin, qvbench::kRate, features) : nullptr;
    CFilterWrap* pEffect = pInfo->pCreateFor(QV_VST);
    if (!instance || !pEffect) {
        state.SkipWithError("plug-in or effect could not be built");
        if (instance) lilv_instance_free(instance);
        if (pEffect) pEffect->Release();
        return;
    }
    // The plug-in's ports at their defaults, which are the first preset's values; the
    // effect at that preset.
    pEffect->SetPreset(0);
    pEffect->SetSampleRate(qvbench::kRate);
    pEffect->SetChannels(2);
    pEffect->SetBlockSize(qvbench::kBlock);
    pEffect->SetPreset(0);
    pEffect->Reset();
    const uint32_t dwPorts = lilv_plugin_get_num_ports(plugin);
    std::vector<float> values(dwPorts), minimum(dwPorts), maximum(dwPorts);
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), values.data());

    const unsigned frames = qvbench::kRate;
    const std::vector<float> source[2] = {qvbench::TestSignal(frames, 1), qvbench::TestSignal(frames, 2)};
    std::vector<float> a[2] = {std::vector<float>(qvbench::kBlock), std::vector<float>(qvbench::kBlock)};
    std::vector<float> b[2] = {std::vector<float>(qvbench::kBlock), std::vector<float>(qvbench::kBlock)};
    // Ports 0..3 are in_l, in_r, out_l, out_r: processed in place, as the effect is.
    for (uint32_t p = 0; p < dwPorts; ++p)
        lilv_instance_connect_port(instance, p, p < 4 ? a[p % 2].data() : &values[p]);
    lilv_instance_activate(instance);

    // Thread CPU time: on a shared machine, time spent waiting for a core counts for neither.
    double adapter = 0.0, effect = 0.0;
    unsigned position = 0;
    for (auto _ : state) {
        for (int c = 0; c < 2; ++c)
            for (unsigned i = 0; i < qvbench::kBlock; ++i) a[c][i] = b[c][i] = source[c][(position + i) % frames];
        float* pb[2] = {b[0].data(), b[1].data()};
        // In turns, each first every other block, so that neither always finds the
        // other's data in the cache.
        const bool bAdapterFirst = (position / qvbench::kBlock) % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const double t0 = ThreadSeconds();
            if ((turn == 0) == bAdapterFirst) {
                lilv_instance_run(instance, qvbench::kBlock);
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
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    pEffect->Release();
}

const bool kRegistered = [] {
    for (int i = 0; i < QVCatalogueCount(); ++i) {
        const QVEffectInfo* pInfo = &QVCatalogue()[i];
        benchmark::RegisterBenchmark((std::string("LV2Adapter/") + pInfo->pClassName).c_str(), RunAdapter, pInfo);
    }
    return true;
}();

} // namespace

#endif
