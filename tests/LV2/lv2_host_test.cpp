// The LV2 bundle as hosts see it: discovered through LV2_PATH by lilv, described by its
// Turtle files, instantiated and run through lilv alone (the adapter's code is not linked
// here), presets applied through lilv's state API. The audio is compared bit for bit with
// the same effect run in memory through the host layer (hosted.h), as the renderer runs it.
#include <gtest/gtest.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/units/units.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "hosted.h"
#include "support/alloc_counter.h"

// The C allocator, counted per thread, so that a run that calls malloc directly (not
// through operator new) is caught too. Sanitizer builds keep their own allocator.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QV_COUNT_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_COUNT_MALLOC 0
#endif
#endif
#ifndef QV_COUNT_MALLOC
#define QV_COUNT_MALLOC 1
#endif

namespace {
thread_local size_t t_lMallocs = 0;
} // namespace

#if QV_COUNT_MALLOC
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
__attribute__((visibility("default"))) void* malloc(size_t size)
{
    ++t_lMallocs;
    return __libc_malloc(size);
}
__attribute__((visibility("default"))) void* calloc(size_t count, size_t size)
{
    ++t_lMallocs;
    return __libc_calloc(count, size);
}
__attribute__((visibility("default"))) void* realloc(void* p, size_t size)
{
    ++t_lMallocs;
    return __libc_realloc(p, size);
}
}
#endif

namespace {

// Calls of malloc, calloc and realloc by this thread inside a scope (always 0 in the
// sanitizer builds, whose allocator is their own; operator new is counted there too).
class CMallocScope {
public:
    size_t Count() const { return t_lMallocs - m_lStart; }

private:
    size_t m_lStart = t_lMallocs;
};

const char kURIBase[] = "urn:tessary:quillmark:";

// The plug-ins the bundle must carry, in the host layer's order (the effects of the
// catalogue, then the library filters), whether each has a mono form besides the stereo
// one, and the latency it reports at 44.1 kHz at its first preset.
struct Expected {
    const char* pSlug;
    bool bMono;
    const char* pEffectName;
    uint32_t dwLatency;
};

const Expected kExpected[] = {
    {"bass-boost", true, "Tessary Bass Boost", 0},
    {"compactor", true, "Tessary Compactor", 0},
    {"crisper", true, "Tessary Crisper", 0},
    {"dual-compressor", true, "Tessary Dual Compressor", 0},
    {"dual-expander", true, "Tessary Dual Expander", 0},
    {"expander", true, "Tessary Expander", 0},
    {"monofier", false, "Tessary Monofier", 0},
    {"sharpener", true, "Tessary Sharpener", 1024},
    {"stereoizer", false, "Tessary Stereoizer", 0},
    {"tone-compressor", true, "Tessary Tone Compressor", 0},
    {"tone-expander", true, "Tessary Tone Expander", 0},
    {"biquad", true, "Biquad", 0},
    {"clipper", true, "Clipper", 0},
    {"compander", true, "Compander", 0},
    {"cross-delay", false, "Cross Delay", 0},
    {"mono-mixer", false, "Mono Mixer", 0},
    {"noise-reduction", true, "Noise Reduction", 1024},
    {"echo", false, "Echo", 0}, // its echoes cross between the channels
    {"dj-echo", false, "DJ Echo", 0},
    {"reverb", true, "Reverb", 0},
    {"chorus", true, "Chorus", 0},
    {"multi-filter", true, "Multi Filter", 0},
    {"steroid-filter", true, "Steroid Filter", 0},
    {"tone-remover", true, "Tone Remover", 0},
    {"noise-gate", true, "Noise Gate", 0},
    {"gain", true, "Gain", 0},
    {"fade", true, "Fade", 0},
    {"noise", true, "Noise", 0},
    {"rectifier", true, "Rectifier", 0},
    {"ring-modulator", true, "Ring Modulator", 0},
};

struct Form {
    int lEffect; // index into the host layer's list
    bool bMono;
    std::string URI() const { return kURIBase + std::string(kExpected[lEffect].pSlug) + (bMono ? ":mono" : ""); }
    uint32_t Channels() const { return bMono ? 1 : 2; }
};

std::vector<Form> Forms()
{
    std::vector<Form> forms;
    for (int e = 0; e < int(sizeof kExpected / sizeof kExpected[0]); ++e) {
        forms.push_back({e, false});
        if (kExpected[e].bMono) forms.push_back({e, true});
    }
    return forms;
}

std::string FormName(const ::testing::TestParamInfo<Form>& info)
{
    std::string name = std::string(kExpected[info.param.lEffect].pSlug) + (info.param.bMono ? "_mono" : "");
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
}

// ---------------------------------------------------------------------------------------
// The host: a lilv world that found the bundle through LV2_PATH, and a URID map.

class CWorld {
public:
    static CWorld& Get()
    {
        static CWorld world;
        return world;
    }

    LilvWorld* World() const { return m_pWorld; }
    LV2_URID_Map* Map() { return &m_Map; }
    LV2_URID Urid(const char* pURI) { return m_Map.map(m_Map.handle, pURI); }

    const LilvPlugin* Plugin(const std::string& uri) const
    {
        LilvNode* node = lilv_new_uri(m_pWorld, uri.c_str());
        const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(m_pWorld), node);
        lilv_node_free(node);
        return p;
    }

    // A node for a URI, kept for the world's life.
    const LilvNode* Node(const std::string& uri)
    {
        auto it = m_Nodes.find(uri);
        if (it == m_Nodes.end()) it = m_Nodes.emplace(uri, lilv_new_uri(m_pWorld, uri.c_str())).first;
        return it->second;
    }

private:
    CWorld()
    {
        ::setenv("LV2_PATH", QV_LV2_PATH, 1);
        m_pWorld = lilv_world_new();
        lilv_world_load_all(m_pWorld);
        m_Map.handle = this;
        m_Map.map = [](LV2_URID_Map_Handle handle, const char* pURI) -> LV2_URID {
            std::vector<std::string>& uris = static_cast<CWorld*>(handle)->m_Uris;
            for (size_t i = 0; i < uris.size(); ++i)
                if (uris[i] == pURI) return LV2_URID(i + 1);
            uris.push_back(pURI);
            return LV2_URID(uris.size());
        };
    }
    ~CWorld()
    {
        for (auto& node : m_Nodes) lilv_node_free(node.second);
        lilv_world_free(m_pWorld);
    }

    LilvWorld* m_pWorld;
    LV2_URID_Map m_Map;
    std::vector<std::string> m_Uris;
    std::map<std::string, LilvNode*> m_Nodes;
};

const char kPreset[] = "http://lv2plug.in/ns/ext/presets#Preset";
const char kLatency[] = "http://lv2plug.in/ns/lv2core#latency";
const char kEnabled[] = "http://lv2plug.in/ns/lv2core#enabled";

// ---------------------------------------------------------------------------------------
// One plug-in instance with its port buffers, driven only through lilv.

class CInstance {
public:
    CInstance(const Form& form, double dRate, const LV2_Feature* const* ppFeatures = nullptr)
        : m_Form(form), m_pPlugin(CWorld::Get().Plugin(form.URI()))
    {
        if (!m_pPlugin) return;
        const uint32_t dwPorts = lilv_plugin_get_num_ports(m_pPlugin);
        m_Values.assign(dwPorts, 0.0f);
        m_Minimum.assign(dwPorts, 0.0f);
        m_Maximum.assign(dwPorts, 0.0f);
        m_Default.assign(dwPorts, 0.0f);
        lilv_plugin_get_port_ranges_float(m_pPlugin, m_Minimum.data(), m_Maximum.data(), m_Default.data());
        for (uint32_t i = 0; i < dwPorts; ++i) m_Values[i] = std::isnan(m_Default[i]) ? 0.0f : m_Default[i];
        m_pInstance = lilv_plugin_instantiate(m_pPlugin, dRate, ppFeatures);
        if (!m_pInstance) return;
        // Control ports read and write the values; audio ports stay unconnected until
        // ConnectAudio.
        for (uint32_t i = 0; i < dwPorts; ++i) {
            const bool bAudio = lilv_port_is_a(m_pPlugin, lilv_plugin_get_port_by_index(m_pPlugin, i),
                                               CWorld::Get().Node(LV2_CORE__AudioPort));
            lilv_instance_connect_port(m_pInstance, i, bAudio ? nullptr : &m_Values[i]);
        }
    }
    ~CInstance()
    {
        if (m_pInstance) lilv_instance_free(m_pInstance);
    }
    CInstance(const CInstance&) = delete;
    CInstance& operator=(const CInstance&) = delete;

    bool Valid() const { return m_pInstance != nullptr; }
    const LilvPlugin* Plugin() const { return m_pPlugin; }
    LilvInstance* Instance() const { return m_pInstance; }

    uint32_t Port(const char* pSymbol) const
    {
        LilvNode* symbol = lilv_new_string(CWorld::Get().World(), pSymbol);
        const LilvPort* port = lilv_plugin_get_port_by_symbol(m_pPlugin, symbol);
        lilv_node_free(symbol);
        return port ? lilv_port_get_index(m_pPlugin, port) : UINT32_MAX;
    }
    uint32_t DesignatedPort(const char* pDesignation, const char* pClass) const
    {
        const LilvPort* port = lilv_plugin_get_port_by_designation(m_pPlugin, CWorld::Get().Node(pClass),
                                                                    CWorld::Get().Node(pDesignation));
        return port ? lilv_port_get_index(m_pPlugin, port) : UINT32_MAX;
    }
    float& Value(uint32_t dwPort) { return m_Values.at(dwPort); }
    float& Value(const char* pSymbol) { return m_Values.at(Port(pSymbol)); }
    float Minimum(uint32_t dwPort) const { return m_Minimum.at(dwPort); }
    float Maximum(uint32_t dwPort) const { return m_Maximum.at(dwPort); }
    float Default(uint32_t dwPort) const { return m_Default.at(dwPort); }

    // The control ports, in the effect's order: inputs that are neither audio nor enabled.
    std::vector<uint32_t> ControlPorts() const
    {
        std::vector<uint32_t> ports;
        const uint32_t dwEnabled = DesignatedPort(kEnabled, LV2_CORE__InputPort);
        for (uint32_t i = 0; i < m_Values.size(); ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(m_pPlugin, i);
            if (lilv_port_is_a(m_pPlugin, port, CWorld::Get().Node(LV2_CORE__ControlPort)) &&
                lilv_port_is_a(m_pPlugin, port, CWorld::Get().Node(LV2_CORE__InputPort)) && i != dwEnabled)
                ports.push_back(i);
        }
        return ports;
    }

    // The audio ports of a direction, in order (left, right).
    std::vector<uint32_t> AudioPorts(const char* pDirection) const
    {
        std::vector<uint32_t> ports;
        for (uint32_t i = 0; i < m_Values.size(); ++i) {
            const LilvPort* port = lilv_plugin_get_port_by_index(m_pPlugin, i);
            if (lilv_port_is_a(m_pPlugin, port, CWorld::Get().Node(LV2_CORE__AudioPort)) &&
                lilv_port_is_a(m_pPlugin, port, CWorld::Get().Node(pDirection)))
                ports.push_back(i);
        }
        return ports;
    }

    void ConnectAudio(float* const* ppIn, float* const* ppOut)
    {
        const std::vector<uint32_t> in = AudioPorts(LV2_CORE__InputPort), out = AudioPorts(LV2_CORE__OutputPort);
        for (size_t c = 0; c < in.size(); ++c) lilv_instance_connect_port(m_pInstance, in[c], ppIn[c]);
        for (size_t c = 0; c < out.size(); ++c) lilv_instance_connect_port(m_pInstance, out[c], ppOut[c]);
    }

    // Sets the port values of a preset through lilv's state API.
    bool ApplyPreset(const LilvNode* preset)
    {
        lilv_world_load_resource(CWorld::Get().World(), preset);
        LilvState* state = lilv_state_new_from_world(CWorld::Get().World(), CWorld::Get().Map(), preset);
        if (!state) return false;
        lilv_state_restore(state, m_pInstance, SetPortValue, this, 0, nullptr);
        lilv_state_free(state);
        return true;
    }

private:
    static void SetPortValue(const char* pSymbol, void* pUser, const void* pValue, uint32_t size, uint32_t type)
    {
        CInstance* p = static_cast<CInstance*>(pUser);
        ASSERT_EQ(type, CWorld::Get().Urid(LV2_ATOM__Float));
        ASSERT_EQ(size, sizeof(float));
        const uint32_t dwPort = p->Port(pSymbol);
        ASSERT_NE(dwPort, UINT32_MAX) << pSymbol;
        std::memcpy(&p->m_Values[dwPort], pValue, sizeof(float));
    }

    Form m_Form;
    const LilvPlugin* m_pPlugin;
    LilvInstance* m_pInstance = nullptr;
    std::vector<float> m_Values, m_Minimum, m_Maximum, m_Default;
};

// The longest block any test runs, and the block size a plug-in prepares for when the host
// does not say (longer blocks run in slices of it, which the reference is prepared for too:
// an effect such as the stereo Noise, drawing each block's channels in turn from one
// generator, sounds as the slices fall).
const uint32_t kLongestBlock = 5000;
const uint32_t kPluginBlock = 4096;

// The same effect in memory through the host layer, with the stream policy, set up as a
// plug-in instance is: prepared for the rate, channels and block size at instantiation,
// then at activation given the port values (the preset, values set after it landing with
// it in one application) and prepared again, which applies them and clears the running
// state. With bRendered, in the renderer's order instead: the preset, then one Prepare.
// The effects of the catalogue sound the same either way; a few library filters do not,
// because each set-up draws from their random generators (the Chorus's sweeps at every
// application of values, the Multi Filter's at every clearing).
class CReference {
public:
    CReference(const Form& form, uint32_t dwRate, int32 lPreset = 0, uint32_t dwBlock = kPluginBlock,
               const std::vector<std::pair<int32, float>>& values = {}, bool bRendered = false)
        : m_pEffect(CQVHostedEffect::Create(form.lEffect, kQVStreamPolicy)), m_dwChannels(form.Channels())
    {
        if (!bRendered) m_pEffect->Prepare(dwRate, m_dwChannels, dwBlock);
        m_pEffect->SetPreset(lPreset);
        for (const auto& value : values) m_pEffect->SetValue(value.first, value.second);
        m_pEffect->Prepare(bRendered ? dwRate : 0, m_dwChannels, bRendered ? dwBlock : 0);
    }
    ~CReference() { delete m_pEffect; }
    CReference(const CReference&) = delete;
    CReference& operator=(const CReference&) = delete;

    CQVHostedEffect& Effect() { return *m_pEffect; }
    void Process(float* const* ppIn, float* const* ppOut, uint32_t dwFrames)
    {
        float* pIn[2] = {ppIn[0], m_dwChannels == 2 ? ppIn[1] : nullptr};
        float* pOut[2] = {ppOut[0], m_dwChannels == 2 ? ppOut[1] : nullptr};
        m_pEffect->Process(pIn, pOut, dwFrames);
    }

private:
    CQVHostedEffect* m_pEffect;
    uint32_t m_dwChannels;
};

// The value control lControl holds at preset lPreset.
float PresetValue(const Form& form, int32 lPreset, int32 lControl)
{
    std::unique_ptr<CQVHostedEffect> effect(CQVHostedEffect::Create(form.lEffect, kQVStreamPolicy));
    effect->SetPreset(lPreset);
    return effect->GetValue(lControl);
}

// Noise whose loudness rises and falls (so that the dynamics effects work), the channels
// different.
std::vector<float> Signal(size_t lFrames, uint32_t dwSeed)
{
    std::vector<float> signal(lFrames);
    uint32_t seed = dwSeed;
    for (size_t i = 0; i < lFrames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = float(int32_t(seed)) * (1.0f / 2147483648.0f);
        const float envelope = float(0.05 + 0.9 * std::fabs(std::sin(double(i) * 0.0007)));
        signal[i] = noise * envelope;
    }
    return signal;
}

// Odd, zero and long blocks, longer than the plug-in prepares for when the host does
// not say.
const uint32_t kBlocks[] = {1, 0, 17, 512, 0, 4095, kLongestBlock, 333, 1024, 64, 3};

// Runs the plug-in and the reference over the same input in the same blocks; before each
// block, step(block, frame) may change port values and the reference's controls alike.
// Returns the frames whose outputs differ.
template <class Step>
size_t CompareRun(CInstance& plugin, CReference& reference, uint32_t dwChannels, size_t lFrames, Step step,
                  bool bInPlace = false)
{
    std::vector<float> in[2] = {Signal(lFrames, 1), Signal(lFrames, 2)};
    std::vector<float> out[2] = {std::vector<float>(lFrames), std::vector<float>(lFrames)};
    std::vector<float> expected[2] = {std::vector<float>(lFrames), std::vector<float>(lFrames)};
    std::vector<float> work[2] = {in[0], in[1]};
    size_t lDone = 0;
    for (size_t b = 0; lDone < lFrames; ++b) {
        const uint32_t dwBlock = uint32_t(std::min<size_t>(kBlocks[b % (sizeof kBlocks / sizeof kBlocks[0])], lFrames - lDone));
        step(b, lDone);
        float* pIn[2] = {in[0].data() + lDone, in[1].data() + lDone};
        float* pWork[2] = {work[0].data() + lDone, work[1].data() + lDone};
        float* pOut[2] = {out[0].data() + lDone, out[1].data() + lDone};
        float* pExpected[2] = {expected[0].data() + lDone, expected[1].data() + lDone};
        if (bInPlace)
            plugin.ConnectAudio(pWork, pWork);
        else
            plugin.ConnectAudio(pIn, pOut);
        lilv_instance_run(plugin.Instance(), dwBlock);
        reference.Process(pIn, pExpected, dwBlock);
        lDone += dwBlock;
    }
    size_t lDiffer = 0;
    for (uint32_t c = 0; c < dwChannels; ++c)
        for (size_t i = 0; i < lFrames; ++i) {
            const float fGot = bInPlace ? work[c][i] : out[c][i];
            if (std::memcmp(&fGot, &expected[c][i], sizeof(float)) != 0) ++lDiffer;
        }
    return lDiffer;
}

const uint32_t kRates[] = {44100, 48000, 96000};
const size_t kFrames = 24000;

class LV2Plugin : public ::testing::TestWithParam<Form> {};

// ---------------------------------------------------------------------------------------
// The bundle as a whole

TEST(LV2Bundle, CarriesEveryEffectInBothFormsAndNothingElse)
{
    LilvWorld* world = CWorld::Get().World();
    const LilvPlugins* plugins = lilv_world_get_all_plugins(world);
    ASSERT_EQ(sizeof kExpected / sizeof kExpected[0], size_t(QVHostableCount()));
    for (int e = 0; e < QVHostableCount(); ++e) {
        EXPECT_STREQ(QVHostables()[e].szSlug, kExpected[e].pSlug);
        EXPECT_EQ(QVHostables()[e].bTwoChannels, !kExpected[e].bMono) << kExpected[e].pSlug;
    }
    size_t lOurs = 0;
    LILV_FOREACH (plugins, i, plugins)
        if (std::strncmp(lilv_node_as_uri(lilv_plugin_get_uri(lilv_plugins_get(plugins, i))), kURIBase,
                         sizeof kURIBase - 1) == 0)
            ++lOurs;
    EXPECT_EQ(lOurs, Forms().size());
    // Only the effects that exist to work on a pair of channels have no mono form.
    for (const Expected& expected : kExpected)
        EXPECT_EQ(CWorld::Get().Plugin(kURIBase + std::string(expected.pSlug) + ":mono") != nullptr, expected.bMono)
            << expected.pSlug;
}

// ---------------------------------------------------------------------------------------
// Each plug-in's description

TEST_P(LV2Plugin, DescribesItselfAsTheEffect)
{
    const Form form = GetParam();
    const LilvPlugin* plugin = CWorld::Get().Plugin(form.URI());
    ASSERT_NE(plugin, nullptr) << form.URI();
    const QVHostable& info = QVHostables()[form.lEffect];
    EXPECT_STREQ(info.pName, kExpected[form.lEffect].pEffectName);

    LilvNode* name = lilv_plugin_get_name(plugin);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(lilv_node_as_string(name), std::string(info.pName) + (form.bMono ? " (Mono)" : ""));
    lilv_node_free(name);
    LilvNode* author = lilv_plugin_get_author_name(plugin);
    ASSERT_NE(author, nullptr);
    EXPECT_STREQ(lilv_node_as_string(author), "Tessary, Inc.");
    lilv_node_free(author);

    // A host that offers no feature at all (lv2apply) can load it; it is fit for real time.
    LilvNodes* required = lilv_plugin_get_required_features(plugin);
    EXPECT_EQ(lilv_nodes_size(required), 0u);
    lilv_nodes_free(required);
    EXPECT_TRUE(lilv_plugin_has_feature(plugin, CWorld::Get().Node(LV2_CORE__hardRTCapable)));
    EXPECT_TRUE(lilv_plugin_has_latency(plugin));
}

TEST_P(LV2Plugin, PortsFollowTheEffectsControls)
{
    const Form form = GetParam();
    CInstance host(form, 44100.0);
    ASSERT_TRUE(host.Valid());
    CReference reference(form, 44100);
    CQVHostedEffect& effect = reference.Effect();

    // Audio: in_l, in_r, out_l, out_r or in, out.
    const std::vector<uint32_t> in = host.AudioPorts(LV2_CORE__InputPort), out = host.AudioPorts(LV2_CORE__OutputPort);
    ASSERT_EQ(in.size(), form.Channels());
    ASSERT_EQ(out.size(), form.Channels());
    const std::vector<std::string> inNames = form.bMono ? std::vector<std::string>{"in"}
                                                        : std::vector<std::string>{"in_l", "in_r"};
    const std::vector<std::string> outNames = form.bMono ? std::vector<std::string>{"out"}
                                                         : std::vector<std::string>{"out_l", "out_r"};
    for (size_t c = 0; c < in.size(); ++c) {
        EXPECT_EQ(host.Port(inNames[c].c_str()), in[c]);
        EXPECT_EQ(host.Port(outNames[c].c_str()), out[c]);
    }

    // One control per effect control, named after it, its symbol the name in lower case
    // with "_" for other characters; the range either the numbers the control shows at
    // its ends, or 0..1.
    const std::vector<uint32_t> controls = host.ControlPorts();
    ASSERT_EQ(int32(controls.size()), effect.GetControlCount());
    std::set<std::string> symbols;
    for (int32 c = 0; c < effect.GetControlCount(); ++c) {
        char szName[64] = {};
        effect.GetControlName(c, szName);
        std::string symbol;
        for (const char* p = szName; *p; ++p)
            symbol += std::isalnum(static_cast<unsigned char>(*p)) ? char(std::tolower(static_cast<unsigned char>(*p))) : '_';
        // A name met before in the effect takes the control's number (the Compander's
        // second "Threshold" is threshold_5).
        if (!symbols.insert(symbol).second) symbol += "_" + std::to_string(c + 1);
        EXPECT_EQ(host.Port(symbol.c_str()), controls[c]) << szName;
        const LilvPort* port = lilv_plugin_get_port_by_index(host.Plugin(), controls[c]);
        LilvNode* portName = lilv_port_get_name(host.Plugin(), port);
        EXPECT_STREQ(lilv_node_as_string(portName), szName);
        lilv_node_free(portName);

        const float fLow = host.Minimum(controls[c]), fHigh = host.Maximum(controls[c]);
        if (fLow == 0.0f && fHigh == 1.0f) continue; // the control value itself
        const float fAtZero = float(effect.GetValueNumber(c, 0.0f));
        const float fAtOne = float(effect.GetValueNumber(c, 1.0f));
        EXPECT_EQ(fLow, std::fmin(fAtZero, fAtOne)) << szName;
        EXPECT_EQ(fHigh, std::fmax(fAtZero, fAtOne)) << szName;
    }

    // The latency output and the enabled input, by designation.
    const uint32_t dwLatency = host.DesignatedPort(kLatency, LV2_CORE__OutputPort);
    ASSERT_EQ(dwLatency, host.Port("latency"));
    const uint32_t dwEnabled = host.DesignatedPort(kEnabled, LV2_CORE__InputPort);
    ASSERT_EQ(dwEnabled, host.Port("enabled"));
    EXPECT_EQ(host.Default(dwEnabled), 1.0f);
    EXPECT_EQ(host.Minimum(dwEnabled), 0.0f);
    EXPECT_EQ(host.Maximum(dwEnabled), 1.0f);
    EXPECT_TRUE(lilv_port_has_property(host.Plugin(), lilv_plugin_get_port_by_index(host.Plugin(), dwEnabled),
                                       CWorld::Get().Node(LV2_CORE__toggled)));
    EXPECT_TRUE(lilv_port_has_property(host.Plugin(), lilv_plugin_get_port_by_index(host.Plugin(), dwLatency),
                                       CWorld::Get().Node(LV2_CORE__reportsLatency)));

    // The latency port is written by every run, even one of no frames.
    host.Value(dwLatency) = -1.0f;
    lilv_instance_activate(host.Instance());
    std::vector<float> buffer(64, 0.0f);
    float* pBuffers[2] = {buffer.data(), buffer.data()};
    host.ConnectAudio(pBuffers, pBuffers);
    lilv_instance_run(host.Instance(), 0);
    EXPECT_EQ(host.Value(dwLatency), float(effect.GetLatency()));
    EXPECT_EQ(host.Value(dwLatency), float(kExpected[form.lEffect].dwLatency));
    lilv_instance_deactivate(host.Instance());
}

// A port in units shows what the effect shows: the port's render format, applied to the
// port value of each preset, writes the effect's number at that preset, followed by the
// words the effect's text has after it (":1" of "22.68:1"), then the unit's symbol ("653.4
// Hz", "1:4.38"). Where the effect shows a whole number, truncated toward zero from the
// exact number ("653" for 653.4 Hz), the port shows decimals, and its text, read as a
// number, truncates to the effect's: a host's format rounds, and a rounded "653" would show
// 653.6 Hz as 654 where the effect shows 653. Elsewhere the two numbers are equal.
TEST_P(LV2Plugin, UnitsShowWhatTheEffectShows)
{
    const Form form = GetParam();
    CInstance host(form, 44100.0);
    ASSERT_TRUE(host.Valid());
    CReference reference(form, 44100);
    CQVHostedEffect& effect = reference.Effect();
    LilvWorld* world = CWorld::Get().World();
    const std::vector<uint32_t> controls = host.ControlPorts();
    LilvNodes* presets = lilv_plugin_get_related(host.Plugin(), CWorld::Get().Node(kPreset));
    for (size_t c = 0; c < controls.size(); ++c) {
        const LilvPort* port = lilv_plugin_get_port_by_index(host.Plugin(), controls[c]);
        LilvNodes* units = lilv_port_get_value(host.Plugin(), port, CWorld::Get().Node(LV2_UNITS__unit));
        if (!units) continue;
        // A port with a unit holds the number: its range is the numbers at the control's ends.
        const float fAtZero = float(effect.GetValueNumber(int32(c), 0.0f));
        const float fAtOne = float(effect.GetValueNumber(int32(c), 1.0f));
        EXPECT_EQ(host.Minimum(controls[c]), std::fmin(fAtZero, fAtOne)) << "control " << c;
        EXPECT_EQ(host.Maximum(controls[c]), std::fmax(fAtZero, fAtOne)) << "control " << c;
        LilvNode* render = lilv_world_get(world, lilv_nodes_get_first(units), CWorld::Get().Node(LV2_UNITS__render), nullptr);
        LilvNode* symbol = lilv_world_get(world, lilv_nodes_get_first(units), CWorld::Get().Node(LV2_UNITS__symbol), nullptr);
        lilv_nodes_free(units);
        ASSERT_NE(render, nullptr);
        const std::string format = lilv_node_as_string(render);
        const std::string unitSymbol = symbol ? lilv_node_as_string(symbol) : "";
        lilv_node_free(render);
        lilv_node_free(symbol);
        QVControlUnit unit;
        effect.Effect().GetControlUnit(int32(c), 44100.0f, &unit);
        ASSERT_NE(unit.pRender, nullptr) << "control " << c;
        const bool bTruncates = std::strchr(unit.pRender, 'd') != nullptr;

        // Each preset's port value, read through lilv's state API, shown by the format.
        LILV_FOREACH (nodes, i, presets) {
            const LilvNode* preset = lilv_nodes_get(presets, i);
            CInstance loaded(form, 44100.0);
            ASSERT_TRUE(loaded.ApplyPreset(preset));
            const float fPort = loaded.Value(controls[c]);
            char szShown[64];
            std::snprintf(szShown, sizeof szShown, format.c_str(), double(fPort));
            const QVControlValue value = effect.FindValue(int32(c), fPort);
            ASSERT_TRUE(value.bReachable);
            char szText[64] = {};
            effect.GetValueText(int32(c), value.fValue, szText);
            // The numbers, after an inverse ratio's "1:".
            const bool bInverse = std::strncmp(szText, "1:", 2) == 0;
            ASSERT_EQ(std::strncmp(szShown, "1:", 2) == 0, bInverse) << szShown << " shows " << szText;
            char* pShownEnd = nullptr;
            char* pTextEnd = nullptr;
            const double dShown = std::strtod(szShown + (bInverse ? 2 : 0), &pShownEnd);
            const double dText = std::strtod(szText + (bInverse ? 2 : 0), &pTextEnd);
            ASSERT_NE(pTextEnd, szText + (bInverse ? 2 : 0)) << szText << " is not a number";
            EXPECT_EQ(bTruncates ? std::trunc(dShown) : dShown, dText) << szShown << " shows " << szText;
            // After the number: the text's words, then the unit's symbol (a ratio's is in
            // its words already).
            std::string tail = pTextEnd;
            if (!unitSymbol.empty() && tail != unitSymbol && !bInverse)
                tail += unitSymbol == "%" ? unitSymbol : " " + unitSymbol;
            EXPECT_EQ(std::string(pShownEnd), tail) << szShown << " shows " << szText;
        }
    }
    lilv_nodes_free(presets);
}

// A control whose every text is a word (a filter type, the Reverb's "Normal"/"Freeze") lists
// its words as scale points of its 0..1 port, an enumeration: each point's value shows its
// word, and every word the control shows over its range is listed. Other ports list none.
TEST_P(LV2Plugin, WordsAreScalePoints)
{
    const Form form = GetParam();
    CInstance host(form, 44100.0);
    ASSERT_TRUE(host.Valid());
    CReference reference(form, 44100);
    const std::vector<uint32_t> controls = host.ControlPorts();
    for (size_t c = 0; c < controls.size(); ++c) {
        const LilvPort* port = lilv_plugin_get_port_by_index(host.Plugin(), controls[c]);
        std::set<std::string> words;
        bool bWords = true;
        for (int k = 0; k <= 1000; ++k) {
            char szText[64] = {};
            reference.Effect().GetValueText(int32(c), float(k / 1000.0), szText);
            bWords = bWords && szText[0] && !std::strpbrk(szText, "0123456789");
            words.insert(szText);
        }
        LilvScalePoints* points = lilv_port_get_scale_points(host.Plugin(), port);
        if (!bWords || words.size() < 2) {
            EXPECT_EQ(points, nullptr) << "control " << c;
            if (points) lilv_scale_points_free(points);
            continue;
        }
        ASSERT_NE(points, nullptr) << "control " << c;
        EXPECT_TRUE(lilv_port_has_property(host.Plugin(), port, CWorld::Get().Node(LV2_CORE__enumeration)));
        EXPECT_EQ(host.Minimum(controls[c]), 0.0f);
        EXPECT_EQ(host.Maximum(controls[c]), 1.0f);
        std::set<std::string> listed;
        LILV_FOREACH (scale_points, i, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, i);
            const std::string label = lilv_node_as_string(lilv_scale_point_get_label(point));
            const float fValue = lilv_node_as_float(lilv_scale_point_get_value(point));
            char szText[64] = {};
            reference.Effect().GetValueText(int32(c), fValue, szText);
            EXPECT_EQ(label, szText) << "at " << fValue;
            EXPECT_TRUE(listed.insert(label).second) << label << " listed twice";
        }
        EXPECT_EQ(listed, words);
        lilv_scale_points_free(points);
    }
}

// The default port values are the first preset's. The effects of the catalogue sound as
// the renderer plays them, too.
TEST_P(LV2Plugin, DefaultsSoundLikeTheFirstPreset)
{
    const Form form = GetParam();
    const bool bCatalogue = QVHostables()[form.lEffect].pEffect != nullptr;
    for (uint32_t dwRate : kRates)
        for (bool bRendered : {false, true}) {
            if (bRendered && !bCatalogue) continue;
            CInstance host(form, dwRate);
            ASSERT_TRUE(host.Valid());
            CReference reference(form, dwRate, 0, kPluginBlock, {}, bRendered);
            lilv_instance_activate(host.Instance());
            EXPECT_EQ(CompareRun(host, reference, form.Channels(), kFrames, [](size_t, size_t) {}), 0u)
                << dwRate << (bRendered ? " rendered" : "");
            lilv_instance_deactivate(host.Instance());
        }
}

// Every factory preset, applied through lilv's state API, sounds exactly like the effect at
// that preset, at each rate, in any blocks, in place or not.
TEST_P(LV2Plugin, PresetsSoundLikeTheEffectsPresets)
{
    const Form form = GetParam();
    const LilvPlugin* plugin = CWorld::Get().Plugin(form.URI());
    ASSERT_NE(plugin, nullptr);
    LilvNodes* presets = lilv_plugin_get_related(plugin, CWorld::Get().Node(kPreset));
    CReference names(form, 44100);
    const int32 lPresets = names.Effect().GetPresetCount();
    ASSERT_EQ(int32(lilv_nodes_size(presets)), lPresets);

    std::vector<bool> seen(size_t(lPresets), false);
    LILV_FOREACH (nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        lilv_world_load_resource(CWorld::Get().World(), preset);
        LilvNodes* labels = lilv_world_find_nodes(CWorld::Get().World(), preset,
                                                  CWorld::Get().Node("http://www.w3.org/2000/01/rdf-schema#label"), nullptr);
        ASSERT_EQ(lilv_nodes_size(labels), 1u);
        const std::string label = lilv_node_as_string(lilv_nodes_get_first(labels));
        lilv_nodes_free(labels);

        int32 lPreset = -1;
        for (int32 p = 0; p < lPresets; ++p) {
            char szName[64] = {};
            names.Effect().GetPresetName(p, szName);
            if (label == szName) lPreset = p;
        }
        ASSERT_GE(lPreset, 0) << label;
        seen[size_t(lPreset)] = true;

        for (uint32_t dwRate : kRates)
            for (bool bInPlace : {false, true}) {
                CInstance host(form, dwRate);
                ASSERT_TRUE(host.Valid());
                ASSERT_TRUE(host.ApplyPreset(preset));
                CReference reference(form, dwRate, lPreset);
                lilv_instance_activate(host.Instance());
                EXPECT_EQ(CompareRun(host, reference, form.Channels(), kFrames, [](size_t, size_t) {}, bInPlace), 0u)
                    << label << " at " << dwRate << (bInPlace ? " in place" : "");
                lilv_instance_deactivate(host.Instance());
            }
    }
    lilv_nodes_free(presets);
    for (size_t p = 0; p < seen.size(); ++p) EXPECT_TRUE(seen[p]) << "preset " << p << " missing";
}

// Port values changed while running take effect at the next block, exactly as the same
// control values set on the effect; NaN changes nothing; values beyond the port's range
// (infinities too) act as the range's end.
TEST_P(LV2Plugin, PortChangesNaNAndOutOfRangeValues)
{
    const Form form = GetParam();
    const uint32_t dwRate = 48000;
    CInstance host(form, dwRate);
    ASSERT_TRUE(host.Valid());
    CReference reference(form, dwRate);
    const std::vector<uint32_t> controls = host.ControlPorts();
    const float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();

    // The control value a port value at one of the port's ends stands for.
    auto EndValue = [&](int32 c, bool bHigh) {
        const uint32_t dwPort = controls[size_t(c)];
        const float fEnd = bHigh ? host.Maximum(dwPort) : host.Minimum(dwPort);
        if (host.Minimum(dwPort) == 0.0f && host.Maximum(dwPort) == 1.0f) return fEnd;
        const QVControlValue v = reference.Effect().FindValue(c, fEnd);
        EXPECT_TRUE(v.bReachable);
        return v.fValue;
    };

    // A port is read when its value moved since the last run that read it (NaN is never
    // read), and only then is the control set again: the reference follows that rule, for
    // effects (the Chorus) whose every application of a value draws new random sweeps.
    std::vector<float> read;
    for (uint32_t dwPort : controls) read.push_back(host.Value(dwPort));
    auto Set = [&](int32 c, float fPort, float fValue) {
        host.Value(controls[size_t(c)]) = fPort;
        if (std::isnan(fPort) || fPort == read[size_t(c)]) return;
        read[size_t(c)] = fPort;
        reference.Effect().SetValue(c, fValue);
    };

    lilv_instance_activate(host.Instance());
    const size_t lDiffer = CompareRun(host, reference, form.Channels(), kFrames, [&](size_t b, size_t) {
        if (b == 0) return;
        const int32 c = int32(b % controls.size());
        const uint32_t dwPort = controls[size_t(c)];
        switch (b % 5) {
        case 0: Set(c, kNaN, 0.0f); break; // nothing changes
        case 1: Set(c, kInf, EndValue(c, true)); break;
        case 2: Set(c, -1e9f, EndValue(c, false)); break;
        // Beyond the maximum whatever its sign (twice a negative maximum is below it).
        case 3: Set(c, host.Maximum(dwPort) + std::fabs(host.Maximum(dwPort)) + 1.0f, EndValue(c, true)); break;
        default: Set(c, host.Default(dwPort), PresetValue(form, 0, c)); break; // the first preset's
        }
    });
    EXPECT_EQ(lDiffer, 0u);
    lilv_instance_deactivate(host.Instance());
}

// Bypassed, the output is the input delayed by the latency, once the short fade is over;
// enabled again, the output is the effect's, which kept running meanwhile.
TEST_P(LV2Plugin, BypassFadesToTheDelayedInputAndBack)
{
    const Form form = GetParam();
    const uint32_t dwRate = 44100;
    CInstance host(form, dwRate);
    ASSERT_TRUE(host.Valid());
    CReference reference(form, dwRate);
    const uint32_t dwLatency = reference.Effect().GetLatency();
    const uint32_t dwEnabled = host.Port("enabled");
    const size_t lFrames = 30000, lOff = 5000, lOn = 20000, lFade = 441; // 10 ms
    std::vector<float> in[2] = {Signal(lFrames, 7), Signal(lFrames, 8)};
    std::vector<float> out[2] = {std::vector<float>(lFrames), std::vector<float>(lFrames)};
    std::vector<float> wet[2] = {std::vector<float>(lFrames), std::vector<float>(lFrames)};
    lilv_instance_activate(host.Instance());
    const uint32_t dwBlock = 100;
    for (size_t lDone = 0; lDone < lFrames; lDone += dwBlock) {
        host.Value(dwEnabled) = (lDone >= lOff && lDone < lOn) ? 0.0f : 1.0f;
        float* pIn[2] = {in[0].data() + lDone, in[1].data() + lDone};
        float* pOut[2] = {out[0].data() + lDone, out[1].data() + lDone};
        float* pWet[2] = {wet[0].data() + lDone, wet[1].data() + lDone};
        host.ConnectAudio(pIn, pOut);
        lilv_instance_run(host.Instance(), dwBlock);
        reference.Process(pIn, pWet, dwBlock);
    }
    for (uint32_t c = 0; c < form.Channels(); ++c) {
        size_t lWrong = 0, lClicks = 0;
        for (size_t i = 0; i < lFrames; ++i) {
            const float fDry = i >= dwLatency ? in[c][i - dwLatency] : 0.0f;
            const bool bEffect = i < lOff || i >= lOn + lFade;
            const bool bDry = i >= lOff + lFade && i < lOn;
            if (bEffect && std::memcmp(&out[c][i], &wet[c][i], sizeof(float)) != 0) ++lWrong;
            if (bDry && out[c][i] != fDry) ++lWrong;
            // In the fades the output lies between the two signals.
            if (!bEffect && !bDry) {
                const float lo = std::fmin(fDry, wet[c][i]), hi = std::fmax(fDry, wet[c][i]);
                if (!(out[c][i] >= lo - 1e-6f && out[c][i] <= hi + 1e-6f)) ++lClicks;
            }
        }
        EXPECT_EQ(lWrong, 0u) << "channel " << c;
        EXPECT_EQ(lClicks, 0u) << "channel " << c;
    }
    lilv_instance_deactivate(host.Instance());
}

// After activation a run allocates nothing of its own: not with the bypass switching,
// not with blocks longer than the plug-in prepared for, not converting port values. A
// control change allocates what the effect itself allocates for it (a delay line whose
// length changes), no more.
TEST_P(LV2Plugin, RunAllocatesNothing)
{
    const Form form = GetParam();
    CInstance host(form, 44100.0);
    ASSERT_TRUE(host.Valid());
    CReference reference(form, 44100);
    const std::vector<uint32_t> controls = host.ControlPorts();
    std::vector<float> buffer[2] = {Signal(20000, 3), Signal(20000, 4)};
    float* pBuffers[2] = {buffer[0].data(), buffer[1].data()};
    host.ConnectAudio(pBuffers, pBuffers);
    lilv_instance_activate(host.Instance());
    lilv_instance_run(host.Instance(), 64);
    std::vector<float> mirror[2] = {Signal(20000, 3), Signal(20000, 4)};
    float* pMirror[2] = {mirror[0].data(), mirror[1].data()};
    reference.Process(pMirror, pMirror, 64);
    size_t lEffectOwn = 0, lRun = 0, lEffectMallocs = 0, lRunMallocs = 0;
    for (int step = 0; step < 40; ++step) {
        for (size_t c = 0; c < controls.size(); ++c) {
            const uint32_t dwPort = controls[c];
            const float t = float((step * 7 + int(c)) % 11) / 10.0f;
            const float fLow = host.Minimum(dwPort), fHigh = host.Maximum(dwPort);
            const float fPort = fLow + (fHigh - fLow) * t;
            if (fPort == host.Value(dwPort)) continue;
            host.Value(dwPort) = fPort;
            const float fValue = fLow == 0.0f && fHigh == 1.0f
                                     ? fPort
                                     : reference.Effect().FindValue(int32(c), fPort).fValue;
            reference.Effect().SetValue(int32(c), fValue);
        }
        const uint32_t dwFrames = step == 20 ? 20000 : uint32_t(step * 37 % 700);
        {
            // What the effect allocates itself for the changes, over the same block.
            qvtest::AllocationScope own;
            CMallocScope ownMallocs;
            reference.Process(pMirror, pMirror, dwFrames);
            lEffectOwn += own.Count();
            lEffectMallocs += ownMallocs.Count();
        }
        host.Value("enabled") = step % 3 == 0 ? 0.0f : 1.0f;
        qvtest::AllocationScope scope;
        CMallocScope mallocs;
        lilv_instance_run(host.Instance(), dwFrames);
        lRun += scope.Count();
        lRunMallocs += mallocs.Count();
    }
    EXPECT_EQ(lRun, lEffectOwn);
    EXPECT_EQ(lRunMallocs, lEffectMallocs);
    // With the controls still, nothing at all.
    float& fEnabled = host.Value("enabled");
    qvtest::AllocationScope still;
    CMallocScope stillMallocs;
    for (int step = 0; step < 10; ++step) {
        fEnabled = step % 2 == 0 ? 0.0f : 1.0f;
        lilv_instance_run(host.Instance(), step == 5 ? 20000 : uint32_t(step * 91 % 700));
    }
    EXPECT_EQ(still.Count(), 0u);
    EXPECT_EQ(stillMallocs.Count(), 0u);
    lilv_instance_deactivate(host.Instance());
}

#if QV_COUNT_MALLOC
// The count above sees calls of malloc made in shared objects (lilv's instance record), not
// only those behind operator new.
TEST(LV2Bundle, MallocCountSeesSharedObjects)
{
    const LilvPlugin* plugin = CWorld::Get().Plugin(Forms()[0].URI());
    ASSERT_NE(plugin, nullptr);
    qvtest::AllocationScope news;
    CMallocScope mallocs;
    LilvInstance* instance = lilv_plugin_instantiate(plugin, 44100.0, nullptr);
    const size_t lNews = news.Count(), lMallocs = mallocs.Count();
    ASSERT_NE(instance, nullptr);
    lilv_instance_free(instance);
    EXPECT_GT(lMallocs, lNews);
}
#endif

// Rates from 1 Hz to 768 kHz are accepted; others are refused with null.
TEST_P(LV2Plugin, RatesFromOneHertzTo768kHz)
{
    const Form form = GetParam();
    for (double dRate : {1.0, 8000.0, 768000.0}) {
        CInstance host(form, dRate);
        ASSERT_TRUE(host.Valid()) << dRate;
        std::vector<float> buffer(600, 0.25f);
        float* pBuffers[2] = {buffer.data(), buffer.data()};
        host.ConnectAudio(pBuffers, pBuffers);
        lilv_instance_activate(host.Instance());
        lilv_instance_run(host.Instance(), 600);
        lilv_instance_deactivate(host.Instance());
    }
    for (double dRate : {0.0, 0.5, -44100.0, 768001.0, 1e12, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
        CInstance host(form, dRate);
        EXPECT_FALSE(host.Valid()) << dRate;
    }
}

// Hosts call in orders of their own: run before activate, activate twice, connect late,
// ports left unconnected (audio read as silence, outputs dropped), and several instances
// side by side, each as if alone.
TEST_P(LV2Plugin, CallOrdersUnconnectedPortsAndInstancesSideBySide)
{
    const Form form = GetParam();
    {
        CInstance host(form, 44100.0);
        ASSERT_TRUE(host.Valid());
        lilv_instance_run(host.Instance(), 128); // nothing connected: no audio at all
        lilv_instance_activate(host.Instance());
        lilv_instance_activate(host.Instance());
        lilv_instance_deactivate(host.Instance());
        lilv_instance_deactivate(host.Instance());
        lilv_instance_activate(host.Instance());
        std::vector<float> out(256, 1.0f);
        float* pNone[2] = {nullptr, nullptr};
        float* pOut[2] = {out.data(), out.data()};
        host.ConnectAudio(pNone, pOut);
        lilv_instance_run(host.Instance(), 256);
        // No input: the effect of silence, which is finite.
        for (float f : out) EXPECT_TRUE(std::isfinite(f));
    }

    // Two instances, run in turns, each matches its own reference.
    const uint32_t dwRate = 48000;
    CInstance a(form, dwRate), b(form, dwRate);
    ASSERT_TRUE(a.Valid() && b.Valid());
    CReference refA(form, dwRate);
    const std::vector<uint32_t> controls = a.ControlPorts();
    const uint32_t dwPort = controls.back();
    const int32 lLast = int32(controls.size() - 1);
    b.Value(dwPort) = a.Maximum(dwPort);
    const float fLast = a.Minimum(dwPort) == 0.0f && a.Maximum(dwPort) == 1.0f
                            ? 1.0f
                            : refA.Effect().FindValue(lLast, a.Maximum(dwPort)).fValue;
    CReference refB(form, dwRate, 0, kPluginBlock, {{lLast, fLast}});
    lilv_instance_activate(a.Instance());
    lilv_instance_activate(b.Instance());
    const size_t lFrames = 8000;
    std::vector<float> in[2] = {Signal(lFrames, 5), Signal(lFrames, 6)};
    std::vector<float> outA[2], outB[2], expA[2], expB[2];
    for (int c = 0; c < 2; ++c) outA[c] = outB[c] = expA[c] = expB[c] = std::vector<float>(lFrames);
    for (size_t lDone = 0; lDone < lFrames; lDone += 250) {
        float* pIn[2] = {in[0].data() + lDone, in[1].data() + lDone};
        float* pA[2] = {outA[0].data() + lDone, outA[1].data() + lDone};
        float* pB[2] = {outB[0].data() + lDone, outB[1].data() + lDone};
        float* pEA[2] = {expA[0].data() + lDone, expA[1].data() + lDone};
        float* pEB[2] = {expB[0].data() + lDone, expB[1].data() + lDone};
        a.ConnectAudio(pIn, pA);
        b.ConnectAudio(pIn, pB);
        lilv_instance_run(a.Instance(), 250);
        lilv_instance_run(b.Instance(), 250);
        refA.Process(pIn, pEA, 250);
        refB.Process(pIn, pEB, 250);
    }
    for (uint32_t c = 0; c < form.Channels(); ++c) {
        EXPECT_EQ(std::memcmp(outA[c].data(), expA[c].data(), lFrames * sizeof(float)), 0);
        EXPECT_EQ(std::memcmp(outB[c].data(), expB[c].data(), lFrames * sizeof(float)), 0);
    }
}

// A host that gives its largest block through the options feature gets buffers of that
// size at instantiation; blocks up to it run whole and the audio is the same.
TEST_P(LV2Plugin, HostsMaxBlockLength)
{
    const Form form = GetParam();
    CWorld& world = CWorld::Get();
    const int32_t lMaxBlock = 256;
    LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, world.Urid(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
         world.Urid(LV2_ATOM__Int), &lMaxBlock},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr},
    };
    const LV2_Feature mapFeature = {LV2_URID__map, world.Map()};
    const LV2_Feature optionsFeature = {LV2_OPTIONS__options, options};
    const LV2_Feature* features[] = {&mapFeature, &optionsFeature, nullptr};
    CInstance host(form, 44100.0, features);
    ASSERT_TRUE(host.Valid());
    CReference reference(form, 44100, 0, uint32_t(lMaxBlock));
    lilv_instance_activate(host.Instance());
    EXPECT_EQ(CompareRun(host, reference, form.Channels(), 12000, [](size_t, size_t) {}), 0u);
}

INSTANTIATE_TEST_SUITE_P(Bundle, LV2Plugin, ::testing::ValuesIn(Forms()), FormName);

} // namespace
