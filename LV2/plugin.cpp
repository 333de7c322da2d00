// The LV2 face of the suite: one descriptor per plug-in of the generated table, each
// instance an effect of the host layer (CQVHostedEffect, the stream policy). The adapter
// only translates: instantiation creates and prepares the effect, a changed port becomes
// SetValue (a port in units through the layer's FindValue), run() becomes Process, the
// latency port reads GetLatency. Pairing, slicing and the set-up order are the layer's.
// The one thing the adapter adds is LV2's own bypass: a cross-fade between the effect and
// its input delayed by the effect's latency, so switching neither clicks nor jumps in time.
// (For measurements it also answers one private extension, direct_process.h.)
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "direct_process.h"
#include "hosted.h"
#include "plugin_table.h"

namespace {

// Rates the effects are offered at; beyond them instantiation answers null.
const double kMinRate = 1.0;
const double kMaxRate = 768000.0;
// Blocks prepared for when the host does not say, and the most prepared for whatever it
// says (the layer runs longer blocks in slices).
const uint32_t kDefaultBlock = 4096;
const uint32_t kMaxBlock = 65536;
// The bypass cross-fade.
const double kFadeSeconds = 0.01;
// The bypass's delay follows the effect's latency without allocating up to the latency at
// instantiation or this long, whichever is longer (the longest latency a control can set
// today is the Compander's 20 ms look-ahead); beyond, the dry signal is delayed by that.
// An effect that never has a latency keeps no past at all: its dry signal is the input.
const double kDryDelaySeconds = 0.05;

enum { kMaxControls = QV_MAX_CONTROLS };

// The last samples of a channel's input, oldest first from the write position, so that the
// input delayed by up to its capacity can be read back in block copies.
class CHistory {
public:
    ~CHistory() { delete[] m_pData; }
    bool Allocate(uint32_t dwCapacity)
    {
        m_pData = new (std::nothrow) float[dwCapacity]();
        m_dwCapacity = dwCapacity;
        return m_pData != nullptr;
    }
    void Clear()
    {
        if (m_pData) std::memset(m_pData, 0, sizeof(float) * m_dwCapacity);
        m_dwWrite = 0;
    }
    uint32_t Capacity() const { return m_dwCapacity; }
    // pDry[i] = the input dwDelay frames before pSource[i], for i < dwFrames; dwDelay is
    // at most the capacity.
    void Delayed(float* pDry, const float* pSource, uint32_t dwFrames, uint32_t dwDelay) const
    {
        const uint32_t dwOld = dwFrames < dwDelay ? dwFrames : dwDelay;
        uint32_t dwRead = dwOld ? (m_dwWrite + m_dwCapacity - dwDelay) % m_dwCapacity : 0;
        for (uint32_t dwDone = 0; dwDone < dwOld;) {
            const uint32_t n = std::min(dwOld - dwDone, m_dwCapacity - dwRead);
            std::memcpy(pDry + dwDone, m_pData + dwRead, sizeof(float) * n);
            dwDone += n;
            dwRead = (dwRead + n) % m_dwCapacity;
        }
        if (dwFrames > dwOld) std::memcpy(pDry + dwOld, pSource, sizeof(float) * (dwFrames - dwOld));
    }
    void Append(const float* pSource, uint32_t dwFrames)
    {
        if (m_dwCapacity == 0) return;
        if (dwFrames >= m_dwCapacity) {
            std::memcpy(m_pData, pSource + (dwFrames - m_dwCapacity), sizeof(float) * m_dwCapacity);
            m_dwWrite = 0;
            return;
        }
        for (uint32_t dwDone = 0; dwDone < dwFrames;) {
            const uint32_t n = std::min(dwFrames - dwDone, m_dwCapacity - m_dwWrite);
            std::memcpy(m_pData + m_dwWrite, pSource + dwDone, sizeof(float) * n);
            dwDone += n;
            m_dwWrite = (m_dwWrite + n) % m_dwCapacity;
        }
    }

private:
    float* m_pData = nullptr;
    uint32_t m_dwCapacity = 0;
    uint32_t m_dwWrite = 0;
};

class CPlugin {
public:
    CPlugin(const QVLV2Plugin& plugin, CQVHostedEffect* pEffect);
    ~CPlugin()
    {
        for (float*& p : m_pBuffers) delete[] p;
        delete m_pEffect;
    }
    CPlugin(const CPlugin&) = delete;
    CPlugin& operator=(const CPlugin&) = delete;

    bool Prepare(uint32_t dwRate, uint32_t dwMaxBlock);
    // Hosts may connect every port before every run: one store, and a look-up for null.
    void Connect(uint32_t dwPort, void* pData)
    {
        if (dwPort >= m_dwPorts) return;
        if (!pData) {
            pData = m_pUnconnected[dwPort];
            if (dwPort < m_dwAudioPorts) m_bSlow = true;
        }
        m_pPorts[dwPort] = pData;
    }
    void Activate();
    void Run(uint32_t dwFrames);
    // The private extension's block: the effect alone (see direct_process.h).
    void ProcessDirect(float* const* ppIn, float* const* ppOut, uint32_t dwFrames)
    {
        float* pIn[2] = {ppIn[0], m_bStereo ? ppIn[1] : nullptr};
        float* pOut[2] = {ppOut[0], m_bStereo ? ppOut[1] : nullptr};
        m_pEffect->Process(pIn, pOut, dwFrames);
    }

private:
    enum { kDry0, kDry1, kSilence, kSink0, kSink1, kBufferCount };
    enum { kMaxPorts = 4 + kMaxControls + 2 };

    void ReadControls();
    // The ways off the common path stay out of line, so that run() itself stays small.
    __attribute__((noinline)) void PortsChanged();
    __attribute__((noinline)) void ControlChanged(int32_t lControl, uint32_t dwBits);
    __attribute__((noinline)) void EnabledChanged(uint32_t dwBits);
    float ValueForNumber(int32_t lControl, float fNumber) const;
    __attribute__((noinline)) void RunSlow(uint32_t dwFrames);
    __attribute__((noinline)) void KeepPast(uint32_t dwFrames);
    void RunPiece(uint32_t dwOffset, uint32_t dwFrames);
    const float* In(uint32_t c) const { return static_cast<const float*>(m_pPorts[c]); }
    float* Out(uint32_t c) const { return static_cast<float*>(m_pPorts[m_Plugin.dwChannels + c]); }

    const QVLV2Plugin& m_Plugin;
    CQVHostedEffect* m_pEffect;
    // The bypass's and the unconnected ports' buffers hold this many frames; longer blocks
    // pass through them in pieces.
    uint32_t m_dwPiece = 0;
    float* m_pBuffers[kBufferCount] = {};
    CHistory m_History[2];

    // What each port is connected to, in port order (audio in, audio out, controls,
    // latency, enabled). A port the host leaves unconnected points at its stand-in: null
    // for audio (run() then takes the way that reads silence and drops output), the last
    // seen bits of a control or of the enabled port (so it changes nothing), a sink for
    // the latency.
    uint32_t m_dwPorts = 0;
    uint32_t m_dwAudioPorts = 0;
    int32_t m_lControls = 0;
    bool m_bStereo = false;
    bool m_bKeepsPast = false; // whether the input's past is kept for the bypass
    void* m_pPorts[kMaxPorts] = {};
    void* m_pUnconnected[kMaxPorts] = {};
    void** m_ppControls = nullptr; // m_pPorts from the first control on
    float m_fLatencySink = 0.0f;

    // Each control port's bits at the last run, so that an unchanged port costs one
    // compare; a change of bits then goes through ControlChanged, which converts only a
    // value that differs from the last one taken (not NaN; -0 equals +0). The bits start
    // as a NaN, which changes nothing, so that the first real value is taken.
    // Laid out as the ports from the first control on: the controls, a slot for the latency
    // port (unused), the enabled port.
    uint32_t m_dwSeen[kMaxControls + 2];
    // The last port value converted for each control, and whether there is one yet.
    float m_fPortValues[kMaxControls] = {};
    bool m_bPortKnown[kMaxControls] = {};

    bool m_bResetPending = true;
    // Whether run() takes the slow way: a reset pending, a bypass on or fading, or an audio
    // port connected to null since; the slow way clears it when none holds any more.
    bool m_bSlow = true;
    // The bypass: gain of the effect's output against the dry signal, where it is going,
    // and its step per frame.
    float m_fWet = 1.0f;
    float m_fWetTarget = 1.0f;
    float m_fFadeStep = 1.0f;
};

// A quiet NaN: the "nothing seen yet" bits of a port.
const uint32_t kUnseen = 0x7fc00000u;

CPlugin::CPlugin(const QVLV2Plugin& plugin, CQVHostedEffect* pEffect) : m_Plugin(plugin), m_pEffect(pEffect)
{
    for (uint32_t& dwBits : m_dwSeen) dwBits = kUnseen;
}

bool CPlugin::Prepare(uint32_t dwRate, uint32_t dwMaxBlock)
{
    if (m_Plugin.lControlCount > kMaxControls || m_pEffect->GetControlCount() != m_Plugin.lControlCount ||
        m_Plugin.dwChannels < 1 || m_Plugin.dwChannels > 2)
        return false;
    m_dwPorts = QVLV2PortCount(m_Plugin);
    m_dwAudioPorts = 2 * m_Plugin.dwChannels;
    m_lControls = m_Plugin.lControlCount;
    m_bStereo = m_Plugin.dwChannels == 2;
    const uint32_t dwFirstControl = QVLV2FirstControlPort(m_Plugin);
    m_ppControls = m_pPorts + dwFirstControl;
    for (int32_t c = 0; c < m_Plugin.lControlCount; ++c) m_pUnconnected[dwFirstControl + c] = &m_dwSeen[c];
    m_pUnconnected[QVLV2LatencyPort(m_Plugin)] = &m_fLatencySink;
    m_pUnconnected[QVLV2EnabledPort(m_Plugin)] = &m_dwSeen[m_lControls + 1];
    for (uint32_t dwPort = 0; dwPort < m_dwPorts; ++dwPort) m_pPorts[dwPort] = m_pUnconnected[dwPort];
    m_pEffect->Prepare(dwRate, m_Plugin.dwChannels, dwMaxBlock);
    m_dwPiece = dwMaxBlock;
    for (int i = 0; i < kBufferCount; ++i) {
        m_pBuffers[i] = new (std::nothrow) float[m_dwPiece]();
        if (!m_pBuffers[i]) return false;
    }
    if (m_Plugin.bLatency || m_pEffect->GetLatency() > 0) {
        const double dDry = std::ceil(double(dwRate) * kDryDelaySeconds);
        const uint32_t dwDry = std::max(m_pEffect->GetLatency(), uint32_t(dDry)) + 1;
        for (CHistory& history : m_History)
            if (!history.Allocate(dwDry)) return false;
        m_bKeepsPast = true;
    }
    const double dFade = std::ceil(double(dwRate) * kFadeSeconds);
    m_fFadeStep = float(1.0 / (dFade > 1.0 ? dFade : 1.0));
    return true;
}

// The effect starts from silence, with the port values of the first run, and the bypass
// starts where the enabled port stands, without a fade.
void CPlugin::Activate()
{
    m_bResetPending = true;
    m_bSlow = true;
    for (CHistory& history : m_History) history.Clear();
}

// The control value a port in units stands for: the layer's way back from the number,
// or the nearer end where no value shows it.
float CPlugin::ValueForNumber(int32_t lControl, float fNumber) const
{
    const QVControlValue found = m_pEffect->FindValue(lControl, fNumber);
    if (found.bReachable) return found.fValue;
    const double dAtZero = m_pEffect->GetValueNumber(lControl, 0.0f);
    const double dAtOne = m_pEffect->GetValueNumber(lControl, 1.0f);
    return std::fabs(fNumber - dAtOne) < std::fabs(fNumber - dAtZero) ? 1.0f : 0.0f;
}

// Every run compares each control port's bits with those of the last run, all in one
// pass without a call (so run() saves next to no registers); only a change goes further.
void CPlugin::ReadControls()
{
    const int32_t lControls = m_lControls;
    void* const* ppControls = m_ppControls;
    const uint32_t* pSeen = m_dwSeen;
    uint32_t dwBits;
    std::memcpy(&dwBits, ppControls[lControls + 1], sizeof dwBits); // the enabled port
    uint32_t dwChanged = dwBits ^ pSeen[lControls + 1];
    for (int32_t c = 0; c < lControls; ++c) {
        std::memcpy(&dwBits, ppControls[c], sizeof dwBits);
        dwChanged |= dwBits ^ pSeen[c];
    }
    if (dwChanged) PortsChanged();
}

void CPlugin::PortsChanged()
{
    for (int32_t c = 0; c < m_lControls; ++c) {
        uint32_t dwBits;
        std::memcpy(&dwBits, m_ppControls[c], sizeof dwBits);
        if (dwBits != m_dwSeen[c]) ControlChanged(c, dwBits);
    }
    uint32_t dwBits;
    std::memcpy(&dwBits, m_ppControls[m_lControls + 1], sizeof dwBits); // the enabled port
    if (dwBits != m_dwSeen[m_lControls + 1]) EnabledChanged(dwBits);
}

// A port value is converted only when it changed. NaN changes nothing; other values are
// held to the port's range.
void CPlugin::ControlChanged(int32_t c, uint32_t dwBits)
{
    m_dwSeen[c] = dwBits;
    float fPort;
    std::memcpy(&fPort, &dwBits, sizeof fPort);
    if (std::isnan(fPort) || (m_bPortKnown[c] && fPort == m_fPortValues[c])) return;
    m_fPortValues[c] = fPort;
    m_bPortKnown[c] = true;
    const QVLV2Control& control = m_Plugin.pControls[c];
    const float fNumber = std::fmin(std::fmax(fPort, control.fMinimum), control.fMaximum);
    m_pEffect->SetValue(c, control.bNumber ? ValueForNumber(c, fNumber) : fNumber);
}

void CPlugin::EnabledChanged(uint32_t dwBits)
{
    m_dwSeen[m_lControls + 1] = dwBits;
    float fEnabled;
    std::memcpy(&fEnabled, &dwBits, sizeof fEnabled);
    if (std::isnan(fEnabled)) return;
    m_fWetTarget = fEnabled > 0.5f ? 1.0f : 0.0f;
    if (m_fWetTarget != m_fWet) m_bSlow = true;
}

void CPlugin::Run(uint32_t dwFrames)
{
    ReadControls();
    if (!m_bSlow) {
        // The common case: enabled, not fading, every audio port connected. The whole
        // block goes to the layer, the input kept only where a bypass delays it.
        if (m_bKeepsPast) KeepPast(dwFrames);
        const bool bStereo = m_bStereo;
        float* pIn[2] = {static_cast<float*>(m_pPorts[0]), bStereo ? static_cast<float*>(m_pPorts[1]) : nullptr};
        float* pOut[2] = {static_cast<float*>(m_pPorts[bStereo ? 2 : 1]),
                          bStereo ? static_cast<float*>(m_pPorts[3]) : nullptr};
        m_pEffect->Process(pIn, pOut, dwFrames);
    } else {
        RunSlow(dwFrames);
    }
    *static_cast<float*>(m_ppControls[m_lControls]) = float(m_pEffect->GetLatency()); // the latency port
}

void CPlugin::KeepPast(uint32_t dwFrames)
{
    for (uint32_t c = 0; c < m_Plugin.dwChannels; ++c) m_History[c].Append(In(c), dwFrames);
}

// The first run after activation, a bypass that is on or fading, or an audio port left
// unconnected: the block in pieces through the bypass's and the stand-ins' buffers.
void CPlugin::RunSlow(uint32_t dwFrames)
{
    if (m_bResetPending) {
        // The layer's set-up again at activation: the values just read are applied, then
        // the running state is cleared (nothing else changed, so nothing is allocated).
        m_pEffect->Prepare(0, m_Plugin.dwChannels, 0);
        m_fWet = m_fWetTarget;
        m_bResetPending = false;
    }
    // At least one piece, so that a run of no frames applies the port values too.
    uint32_t dwDone = 0;
    do {
        const uint32_t dwPiece = dwFrames - dwDone < m_dwPiece ? dwFrames - dwDone : m_dwPiece;
        RunPiece(dwDone, dwPiece);
        dwDone += dwPiece;
    } while (dwDone < dwFrames);
    bool bSlow = !(m_fWet == 1.0f && m_fWetTarget == 1.0f);
    for (uint32_t dwPort = 0; dwPort < m_dwAudioPorts; ++dwPort) bSlow = bSlow || !m_pPorts[dwPort];
    m_bSlow = bSlow;
}

void CPlugin::RunPiece(uint32_t dwOffset, uint32_t dwFrames)
{
    const uint32_t dwChannels = m_Plugin.dwChannels;
    float* pIn[2] = {};
    float* pOut[2] = {};
    for (uint32_t c = 0; c < dwChannels; ++c) {
        // The effect reads an input it does not write, or one that is also its output.
        pIn[c] = In(c) ? const_cast<float*>(In(c)) + dwOffset : m_pBuffers[kSilence];
        pOut[c] = Out(c) ? Out(c) + dwOffset : m_pBuffers[kSink0 + c];
    }

    // The dry signal, taken before the effect may overwrite its input: the input delayed
    // by the effect's latency.
    const bool bDry = !(m_fWet == 1.0f && m_fWetTarget == 1.0f);
    const uint32_t dwLatency = std::min(m_pEffect->GetLatency(), m_History[0].Capacity());
    for (uint32_t c = 0; c < dwChannels; ++c) {
        if (bDry) m_History[c].Delayed(m_pBuffers[kDry0 + c], pIn[c], dwFrames, dwLatency);
        m_History[c].Append(pIn[c], dwFrames);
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

    const QVHostable* pEntry = QVFindHostableBySlug(pPlugin->pSlug);
    CQVHostedEffect* pEffect = pEntry ? CQVHostedEffect::Create(*pEntry, kQVStreamPolicy) : nullptr;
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
void ProcessDirect(LV2_Handle instance, float* const* ppIn, float* const* ppOut, uint32_t dwFrames)
{
    static_cast<CPlugin*>(instance)->ProcessDirect(ppIn, ppOut, dwFrames);
}
const QVLV2DirectProcess kDirectProcess = {ProcessDirect};

const void* ExtensionData(const char* pURI)
{
    return pURI && std::strcmp(pURI, QV_LV2_DIRECT_PROCESS_URI) == 0 ? &kDirectProcess : nullptr;
}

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
