// The LV2 face of the suite: one descriptor per plug-in of the generated table, each
// instance an effect behind CQVEffectInstance. Ports that speak the effect's units are
// turned into control values here; the bypass cross-fades between the effect and its
// input delayed by the effect's latency, so switching neither clicks nor jumps in time.
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "effect_instance.h"
#include "plugin_table.h"

namespace {

// Rates the effects are offered at; beyond them instantiation answers null.
const double kMinRate = 1.0;
const double kMaxRate = 768000.0;
// Blocks prepared for when the host does not say, and the most prepared for whatever it
// says; longer blocks are run in slices of this size.
const uint32_t kDefaultBlock = 4096;
const uint32_t kMaxBlock = 65536;
// The bypass cross-fade.
const double kFadeSeconds = 0.01;

enum { kMaxControls = 40 };

class CPlugin {
public:
    CPlugin(const QVLV2Plugin& plugin, CQVEffectInstance* pEffect) : m_Plugin(plugin), m_pEffect(pEffect) {}
    ~CPlugin()
    {
        for (float*& p : m_pBuffers) delete[] p;
        delete m_pEffect;
    }
    CPlugin(const CPlugin&) = delete;
    CPlugin& operator=(const CPlugin&) = delete;

    bool Prepare(uint32_t dwRate, uint32_t dwMaxBlock);
    void Connect(uint32_t dwPort, void* pData);
    void Activate();
    void Run(uint32_t dwFrames);

private:
    enum { kDry0, kDry1, kSilence, kSink0, kSink1, kDelay0, kDelay1, kBufferCount };

    void ReadControls();
    void RunSlice(uint32_t dwOffset, uint32_t dwFrames);

    const QVLV2Plugin& m_Plugin;
    CQVEffectInstance* m_pEffect;
    uint32_t m_dwMaxBlock = 0;
    uint32_t m_dwLatency = 0;
    float* m_pBuffers[kBufferCount] = {};

    // Connected ports (null: not connected).
    const float* m_pIn[2] = {};
    float* m_pOut[2] = {};
    const float* m_pControls[kMaxControls] = {};
    float* m_pLatency = nullptr;
    const float* m_pEnabled = nullptr;

    // The last port value converted for each control, and whether there is one yet.
    float m_fPortValues[kMaxControls] = {};
    bool m_bPortKnown[kMaxControls] = {};

    bool m_bResetPending = true;
    // The bypass: gain of the effect's output against the dry signal, where it is going,
    // and its step per frame.
    float m_fWet = 1.0f;
    float m_fWetTarget = 1.0f;
    float m_fFadeStep = 1.0f;
};

bool CPlugin::Prepare(uint32_t dwRate, uint32_t dwMaxBlock)
{
    if (m_Plugin.lControlCount > kMaxControls) return false;
    m_dwMaxBlock = dwMaxBlock;
    if (!m_pEffect->Prepare(dwRate, m_Plugin.dwChannels, dwMaxBlock)) return false;
    m_dwLatency = m_pEffect->GetLatency();
    for (int i = 0; i < kBufferCount; ++i) {
        const uint32_t dwSize = i >= kDelay0 ? (m_dwLatency ? m_dwLatency : 1) : dwMaxBlock;
        m_pBuffers[i] = new (std::nothrow) float[dwSize]();
        if (!m_pBuffers[i]) return false;
    }
    const double dFade = std::ceil(double(dwRate) * kFadeSeconds);
    m_fFadeStep = float(1.0 / (dFade > 1.0 ? dFade : 1.0));
    return true;
}

void CPlugin::Connect(uint32_t dwPort, void* pData)
{
    const uint32_t dwChannels = m_Plugin.dwChannels;
    const uint32_t dwFirstControl = QVLV2FirstControlPort(m_Plugin);
    if (dwPort < dwChannels)
        m_pIn[dwPort] = static_cast<const float*>(pData);
    else if (dwPort < dwFirstControl)
        m_pOut[dwPort - dwChannels] = static_cast<float*>(pData);
    else if (dwPort < QVLV2LatencyPort(m_Plugin))
        m_pControls[dwPort - dwFirstControl] = static_cast<const float*>(pData);
    else if (dwPort == QVLV2LatencyPort(m_Plugin))
        m_pLatency = static_cast<float*>(pData);
    else if (dwPort == QVLV2EnabledPort(m_Plugin))
        m_pEnabled = static_cast<const float*>(pData);
}

// The effect starts from silence, with the port values of the first run, and the bypass
// starts where the enabled port stands, without a fade.
void CPlugin::Activate()
{
    m_bResetPending = true;
    std::memset(m_pBuffers[kDelay0], 0, sizeof(float) * (m_dwLatency ? m_dwLatency : 1));
    std::memset(m_pBuffers[kDelay1], 0, sizeof(float) * (m_dwLatency ? m_dwLatency : 1));
}

// A port value is converted only when it changed. NaN changes nothing; other values are
// held to the port's range.
void CPlugin::ReadControls()
{
    for (int32_t c = 0; c < m_Plugin.lControlCount; ++c) {
        if (!m_pControls[c]) continue;
        const float fPort = *m_pControls[c];
        if (std::isnan(fPort) || (m_bPortKnown[c] && fPort == m_fPortValues[c])) continue;
        m_fPortValues[c] = fPort;
        m_bPortKnown[c] = true;
        const QVLV2Control& control = m_Plugin.pControls[c];
        const float fNumber = std::fmin(std::fmax(fPort, control.fMinimum), control.fMaximum);
        m_pEffect->SetControl(c, control.bNumber ? m_pEffect->ControlValueForNumber(c, fNumber) : fNumber);
    }
    if (m_pEnabled && !std::isnan(*m_pEnabled)) m_fWetTarget = *m_pEnabled > 0.5f ? 1.0f : 0.0f;
}

void CPlugin::Run(uint32_t dwFrames)
{
    if (m_pLatency) *m_pLatency = float(m_dwLatency);
    ReadControls();
    if (m_bResetPending) {
        m_pEffect->Reset();
        m_fWet = m_fWetTarget;
        m_bResetPending = false;
    }
    for (uint32_t dwDone = 0; dwDone < dwFrames;) {
        const uint32_t dwSlice = dwFrames - dwDone < m_dwMaxBlock ? dwFrames - dwDone : m_dwMaxBlock;
        RunSlice(dwDone, dwSlice);
        dwDone += dwSlice;
    }
}

void CPlugin::RunSlice(uint32_t dwOffset, uint32_t dwFrames)
{
    const uint32_t dwChannels = m_Plugin.dwChannels;
    float* pIn[2] = {};
    float* pOut[2] = {};
    for (uint32_t c = 0; c < dwChannels; ++c) {
        // The effect reads an input it does not write, or one that is also its output.
        pIn[c] = m_pIn[c] ? const_cast<float*>(m_pIn[c]) + dwOffset : m_pBuffers[kSilence];
        pOut[c] = m_pOut[c] ? m_pOut[c] + dwOffset : m_pBuffers[kSink0 + c];
    }

    // The dry signal, taken before the effect may overwrite its input: the input delayed
    // by the effect's latency. The history holds the last latency's worth of input, oldest
    // first, so the delayed signal is the history followed by the input.
    const bool bDry = !(m_fWet == 1.0f && m_fWetTarget == 1.0f);
    const uint32_t L = m_dwLatency;
    for (uint32_t c = 0; c < dwChannels; ++c) {
        float* pDry = m_pBuffers[kDry0 + c];
        float* pHistory = m_pBuffers[kDelay0 + c];
        const float* pSource = pIn[c];
        if (bDry) {
            if (dwFrames <= L) {
                std::memcpy(pDry, pHistory, sizeof(float) * dwFrames);
            } else {
                std::memcpy(pDry, pHistory, sizeof(float) * L);
                std::memcpy(pDry + L, pSource, sizeof(float) * (dwFrames - L));
            }
        }
        if (L == 0) continue;
        if (dwFrames >= L) {
            std::memcpy(pHistory, pSource + (dwFrames - L), sizeof(float) * L);
        } else {
            std::memmove(pHistory, pHistory + dwFrames, sizeof(float) * (L - dwFrames));
            std::memcpy(pHistory + (L - dwFrames), pSource, sizeof(float) * dwFrames);
        }
    }

    m_pEffect->Process(pIn, pOut, dwFrames);
    if (!bDry) return;

    const float fWet = m_fWet;
    float fNow = fWet;
    for (uint32_t c = 0; c < dwChannels; ++c) {
        const float* pDry = m_pBuffers[kDry0 + c];
        float* p = pOut[c];
        fNow = fWet;
        for (uint32_t i = 0; i < dwFrames; ++i) {
            if (fNow != m_fWetTarget) {
                fNow = fNow < m_fWetTarget ? std::fmin(fNow + m_fFadeStep, m_fWetTarget)
                                           : std::fmax(fNow - m_fFadeStep, m_fWetTarget);
            }
            // The ends are exact: all effect, or all input.
            if (fNow == 0.0f)
                p[i] = pDry[i];
            else if (fNow != 1.0f)
                p[i] = p[i] * fNow + pDry[i] * (1.0f - fNow);
        }
    }
    m_fWet = fNow;
}

// ---------------------------------------------------------------------------------------
// The descriptor functions

// The host's largest block, when it says through the options feature.
uint32_t HostMaxBlock(const LV2_Feature* const* ppFeatures)
{
    const LV2_URID_Map* pMap = nullptr;
    const LV2_Options_Option* pOptions = nullptr;
    for (const LV2_Feature* const* pp = ppFeatures; pp && *pp; ++pp) {
        if (!(*pp)->URI) continue;
        if (std::strcmp((*pp)->URI, LV2_URID__map) == 0) pMap = static_cast<const LV2_URID_Map*>((*pp)->data);
        if (std::strcmp((*pp)->URI, LV2_OPTIONS__options) == 0)
            pOptions = static_cast<const LV2_Options_Option*>((*pp)->data);
    }
    if (!pMap || !pMap->map || !pOptions) return 0;
    const LV2_URID maxBlock = pMap->map(pMap->handle, LV2_BUF_SIZE__maxBlockLength);
    const LV2_URID atomInt = pMap->map(pMap->handle, "http://lv2plug.in/ns/ext/atom#Int");
    for (const LV2_Options_Option* p = pOptions; p->key != 0 || p->value != nullptr; ++p)
        if (p->context == LV2_OPTIONS_INSTANCE && p->key == maxBlock && maxBlock != 0 && p->type == atomInt &&
            p->size == sizeof(int32_t) && p->value) {
            const int32_t lValue = *static_cast<const int32_t*>(p->value);
            return lValue > 0 ? uint32_t(lValue) : 0;
        }
    return 0;
}

const QVLV2Plugin* FindPlugin(const LV2_Descriptor* pDescriptor);

LV2_Handle Instantiate(const LV2_Descriptor* pDescriptor, double dRate, const char*,
                       const LV2_Feature* const* ppFeatures)
{
    const QVLV2Plugin* pPlugin = FindPlugin(pDescriptor);
    if (!pPlugin || !(dRate >= kMinRate && dRate <= kMaxRate)) return nullptr;
    uint32_t dwBlock = HostMaxBlock(ppFeatures);
    if (dwBlock == 0) dwBlock = kDefaultBlock;
    if (dwBlock > kMaxBlock) dwBlock = kMaxBlock;

    CQVEffectInstance* pEffect = CQVEffectInstance::Create(pPlugin->lEffect);
    if (!pEffect) return nullptr;
    CPlugin* p = new (std::nothrow) CPlugin(*pPlugin, pEffect);
    if (!p) {
        delete pEffect;
        return nullptr;
    }
    if (!p->Prepare(uint32_t(dRate), dwBlock)) {
        delete p;
        return nullptr;
    }
    return p;
}

void ConnectPort(LV2_Handle instance, uint32_t dwPort, void* pData) { static_cast<CPlugin*>(instance)->Connect(dwPort, pData); }
void Activate(LV2_Handle instance) { static_cast<CPlugin*>(instance)->Activate(); }
void Run(LV2_Handle instance, uint32_t dwFrames) { static_cast<CPlugin*>(instance)->Run(dwFrames); }
void Deactivate(LV2_Handle) {}
void Cleanup(LV2_Handle instance) { delete static_cast<CPlugin*>(instance); }
const void* ExtensionData(const char*) { return nullptr; }

// One descriptor per table entry, made on the first call.
const std::vector<LV2_Descriptor>& Descriptors()
{
    static const std::vector<LV2_Descriptor> descriptors = [] {
        std::vector<LV2_Descriptor> list;
        for (int i = 0; i < kQVLV2PluginCount; ++i)
            list.push_back(LV2_Descriptor{kQVLV2Plugins[i].pURI, Instantiate, ConnectPort, Activate, Run, Deactivate,
                                          Cleanup, ExtensionData});
        return list;
    }();
    return descriptors;
}

const QVLV2Plugin* FindPlugin(const LV2_Descriptor* pDescriptor)
{
    const std::vector<LV2_Descriptor>& descriptors = Descriptors();
    for (size_t i = 0; i < descriptors.size(); ++i)
        if (pDescriptor == &descriptors[i]) return &kQVLV2Plugins[i];
    return nullptr;
}

} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t dwIndex)
{
    const std::vector<LV2_Descriptor>& descriptors = Descriptors();
    return dwIndex < descriptors.size() ? &descriptors[dwIndex] : nullptr;
}
