// What the layer, soak and load tests share: an effect of the host layer set up as a
// host sets one up, and a fingerprint of long outputs that need not be kept to be compared.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "hosted.h"

namespace qvtest {

typedef std::unique_ptr<CQVHostedEffect> HostedPtr;

// Entry lIndex of the host layer's list, ready for its first stereo block: created (preset
// 0 applied), prepared for the rate, two channels and the block size. Null when memory is
// short.
inline HostedPtr NewHostedEffect(int lIndex, uint32 dwRate, uint32 dwBlock, const QVFormatPolicy& policy = kQVVSTPolicy,
                                 uint32 dwChannels = 2)
{
    HostedPtr p(CQVHostedEffect::Create(lIndex, policy));
    if (p) p->Prepare(dwRate, dwChannels, dwBlock);
    return p;
}

const uint64_t kHashStart = 14695981039346656037ull;

// FNV-1a over the bits of the samples, continuing qwHash.
inline void HashSamples(uint64_t& qwHash, const float* pSamples, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &pSamples[i], sizeof bits);
        for (int b = 0; b < 4; ++b) qwHash = (qwHash ^ ((bits >> (8 * b)) & 0xFF)) * 1099511628211ull;
    }
}

// Every control value of the composite and every parameter of every installed filter.
inline std::vector<float> EffectState(CFilterWrap& effect)
{
    std::vector<float> state;
    for (int32 c = 0; c < effect.GetParameterCount(); ++c) state.push_back(effect.GetParameter(c));
    for (int32 f = 0; f < effect.GetFilterCount(); ++f) {
        CFilter* pFilter = effect.GetFilterNode(f)->m_pFilter;
        for (int32 i = 0; i < pFilter->GetParameterCount(); ++i) state.push_back(pFilter->GetParameter(i));
    }
    return state;
}

// What the host layer's deferred application is held to: the changes that land before a
// block, applied between blocks the way the composite applies a whole parameter set
// (SetPreset of a set holding every value: all stored, then one full application of every
// map). A value set and overwritten before any block heard it leaves no trace (a delay
// line resized to it and back would otherwise keep the blend of both resizes).
class CBetweenBlocks {
public:
    explicit CBetweenBlocks(CFilterWrap& effect) : m_Effect(effect), m_lSlot(effect.GetPresetCount())
    {
        for (int32 c = 0; c < effect.GetParameterCount(); ++c) m_Values.push_back(effect.GetParameter(c));
        effect.AddPreset("Between blocks");
    }
    void SetValue(int32 lControl, float fValue)
    {
        if (lControl < 0 || lControl >= int32(m_Values.size())) return;
        m_Values[size_t(lControl)] = fValue;
        m_bPending = true;
    }
    void SetPreset(int32 lPreset)
    {
        if (lPreset < 0 || lPreset >= m_lSlot) return;
        for (size_t c = 0; c < m_Values.size(); ++c) m_Values[c] = m_Effect.GetPresetParameterIndexed(lPreset, int32(c));
        m_bPending = true;
    }
    // Before each block.
    void Apply()
    {
        if (!m_bPending) return;
        m_Effect.CreatePreset(m_lSlot, "Between blocks", m_Values.data());
        m_Effect.SetPreset(m_lSlot);
        m_bPending = false;
    }

private:
    CFilterWrap& m_Effect;
    int32 m_lSlot;
    std::vector<float> m_Values;
    bool m_bPending = false;
};

} // namespace qvtest
