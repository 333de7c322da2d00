/*
 * Adapts one catalogue effect to a plug-in instance. Create builds the effect, Prepare configures
 * it for a rate, channel count and block size, and Process hands it two-pointer channel arrays. A
 * mono host on a stereo-only effect runs the effect in stereo: the left input feeds both channels,
 * and the right result goes to a spare buffer that is never read.
 */
#include "effect_instance.h"

#include <cmath>
#include <new>

#include "catalogue.h"
#include "controlvalue.h"

CQVEffectInstance* CQVEffectInstance::Create(int lEffect)
{
    // Out-of-range indices give null before anything is created.
    if (lEffect < 0 || lEffect >= QVCatalogueCount()) return nullptr;
    // The VST form: loading a program there and a preset here sound the same.
    CFilterWrap* pEffect = QVCatalogue()[lEffect].pCreate();
    if (!pEffect) return nullptr;
    CQVEffectInstance* p = new (std::nothrow) CQVEffectInstance(pEffect);
    // If the wrapper cannot be allocated, the effect is released so that it does not leak.
    if (!p) pEffect->Release();
    return p;
}

CQVEffectInstance::~CQVEffectInstance()
{
    delete[] m_pSpare;
    m_pEffect->Release();
}

bool CQVEffectInstance::Prepare(uint32_t dwRate, uint32_t dwChannels, uint32_t dwMaxBlock)
{
    // Prepare must run before Process, which reads m_bPair, m_pSpare and m_dwChannels.
    m_bPair = dwChannels == 1 && m_pEffect->IsOnlyStereo();
    if (m_bPair) {
        // The spare buffer holds one maximum-sized block, so Process needs dwFrames no larger than
        // dwMaxBlock.
        m_pSpare = new (std::nothrow) float[dwMaxBlock];
        if (!m_pSpare) return false;
    }
    m_fRate = float(dwRate);
    m_dwChannels = dwChannels;
    // The order the renderer and the hosts' plug-ins use: preset, rate, channels, size.
    m_pEffect->SetPreset(0);
    m_pEffect->SetSampleRate(dwRate);
    m_pEffect->SetChannels(m_bPair ? 2 : dwChannels);
    m_pEffect->SetBlockSize(dwMaxBlock);
    m_pEffect->Reset();
    // Fails when the effect accepts a smaller block than the host may send.
    return m_pEffect->GetBlockSize() >= dwMaxBlock;
}

int32_t CQVEffectInstance::GetControlCount() const { return m_pEffect->GetParameterCount(); }

float CQVEffectInstance::ControlValueForNumber(int32_t lControl, double dNumber) const
{
    const QVControlValue found = QVFindControlValue(*m_pEffect, lControl, dNumber, m_fRate, QV_MATCH_EXACT);
    if (found.bReachable) return found.fValue;
    const double dAtZero = m_pEffect->GetControlNumber(lControl, 0.0f, m_fRate);
    const double dAtOne = m_pEffect->GetControlNumber(lControl, 1.0f, m_fRate);
    // If no value gives the number exactly, the nearer of the two ends is used.
    return std::fabs(dNumber - dAtOne) < std::fabs(dNumber - dAtZero) ? 1.0f : 0.0f;
}

void CQVEffectInstance::SetControl(int32_t lControl, float fValue) { m_pEffect->SetParameter(lControl, fValue); }
void CQVEffectInstance::SetPreset(int32_t lPreset) { m_pEffect->SetPreset(lPreset); }
void CQVEffectInstance::Reset() { m_pEffect->Reset(); }

void CQVEffectInstance::Process(float* const* ppIn, float* const* ppOut, uint32_t dwFrames)
{
    const bool bStereo = m_dwChannels == 2;
    // With one channel and no pairing, the right pointers are null.
    float* pIn[2] = {ppIn[0], bStereo ? ppIn[1] : (m_bPair ? ppIn[0] : nullptr)};
    float* pOut[2] = {ppOut[0], bStereo ? ppOut[1] : (m_bPair ? m_pSpare : nullptr)};
    m_pEffect->ProcessBlock(pIn, pOut, dwFrames, false);
}

uint32_t CQVEffectInstance::GetLatency() const { return m_pEffect->GetLatency(); }
