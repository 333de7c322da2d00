// The effect object of the host layer; the list of what a host can run and creation
// from it are in hostlist.cpp, so that a plug-in carrying one effect links nothing of the
// others.
#include "hosted.h"

#include <cstring>
#include <new>
#include <thread>

// The longest slice a block is processed in, whatever block size a host announces (the
// composite's own work buffers stop there too).
static const uint32 kMaxSlice = 65536;

// ---------------------------------------------------------------------------------------
// Creation

CQVHostedEffect* CQVHostedEffect::Adopt(CFilterWrap* pEffect, bool bComplete)
{
    if (!pEffect) return nullptr;
    if (!bComplete || pEffect->GetParameterCount() > QV_MAX_CONTROLS) {
        pEffect->Delete();
        return nullptr;
    }
    CQVHostedEffect* pHosted = new (std::nothrow) CQVHostedEffect(pEffect);
    if (!pHosted) pEffect->Delete();
    return pHosted;
}

// Preset 0 is applied at once, on the creating thread: a new effect sounds as its first
// preset, and its values, texts and set name are those of preset 0 before any block.
CQVHostedEffect::CQVHostedEffect(CFilterWrap* pEffect)
    : m_pEffect(pEffect),
      m_lControls(pEffect->GetParameterCount()),
      m_lPresets(pEffect->GetPresetCount()),
      m_lCode(pEffect->GetUniqueID()),
      m_bPairs(pEffect->IsOnlyStereo()),
      m_fValues(),
      m_qwPending(0),
      m_qwNextBlock(0),
      m_lCurrentPreset(0),
      m_szSetName(),
      m_dwRate(pEffect->GetSampleRate()),
      m_dwLatency(0),
      m_dwChannels(2),
      m_dwBlock(pEffect->GetBlockSize()),
      m_dwSlice(pEffect->GetBlockSize()),
      m_dwSpare(0),
      m_bPrepared(false),
      m_pSpare(nullptr),
      m_fTaken()
{
    if (m_lPresets > 0) m_pEffect->SetPreset(0);
    for (int32 c = 0; c < m_lControls; ++c) m_fValues[c] = m_fTaken[c] = m_pEffect->GetParameter(c);
    m_pEffect->GetPresetName(m_szSetName);
    m_dwLatency.store(m_pEffect->GetLatency());
}

CQVHostedEffect::~CQVHostedEffect()
{
    m_pEffect->Delete();
    delete[] m_pSpare;
}

// ---------------------------------------------------------------------------------------
// Set-up and processing

void CQVHostedEffect::Prepare(uint32 dwRate, uint32 dwChannels, uint32 dwMaxBlock)
{
    CFilterLock lock(m_pEffect->GetLock());
    ApplyPending(false);
    if (dwRate == 0) dwRate = m_pEffect->GetSampleRate();
    if (dwMaxBlock == 0) dwMaxBlock = m_dwBlock ? m_dwBlock : 1;
    m_dwChannels = dwChannels > 2 ? 2 : dwChannels;

    const bool bNewRate = dwRate != m_pEffect->GetSampleRate();
    if (bNewRate || !m_bPrepared) m_pEffect->SetSampleRate(dwRate);
    m_pEffect->SetChannels(m_dwChannels == 1 && m_bPairs ? 2 : m_dwChannels);
    m_pEffect->SetBlockSize(dwMaxBlock); // unchanged: nothing happens
    m_dwBlock = dwMaxBlock;
    // Blocks run in slices of at most the prepared size, and never longer than what a
    // host's absurd announcement could be given buffers for.
    m_dwSlice = dwMaxBlock < kMaxSlice ? dwMaxBlock : kMaxSlice;
    if (m_bPairs && m_dwSpare < m_dwSlice) {
        float* pSpare = new (std::nothrow) float[m_dwSlice]();
        if (pSpare) {
            delete[] m_pSpare;
            m_pSpare = pSpare;
            m_dwSpare = m_dwSlice;
        }
    }
    // Coefficients that depend on the rate follow it at once, so that processing and the
    // value texts (which are computed at the current rate) agree.
    if (bNewRate) m_pEffect->ActivatePreset();
    m_pEffect->Reset();
    m_bPrepared = true;
    m_dwRate.store(dwRate, std::memory_order_relaxed);
    m_dwLatency.store(m_pEffect->GetLatency(), std::memory_order_relaxed);
}

void CQVHostedEffect::Reset()
{
    CFilterLock lock(m_pEffect->GetLock());
    m_pEffect->Reset();
    m_dwLatency.store(m_pEffect->GetLatency(), std::memory_order_relaxed);
}

void CQVHostedEffect::LockValues() const
{
    for (int n = 0; m_Spin.test_and_set(std::memory_order_acquire); ++n)
        if (n >= 64) std::this_thread::yield(); // the holder was preempted mid-copy
}

void CQVHostedEffect::ApplyPending(bool bBlock)
{
    LockValues();
    const uint64_t qwChanged = m_qwPending;
    m_qwPending = 0;
    if (qwChanged)
        for (int32 c = 0; c < m_lControls; ++c) m_fTaken[c] = m_fValues[c];
    if (bBlock) ++m_qwNextBlock;
    UnlockValues();
    if (!qwChanged) return;
    m_pEffect->ApplyControls(m_fTaken, qwChanged);
    m_dwLatency.store(m_pEffect->GetLatency(), std::memory_order_relaxed);
}

void CQVHostedEffect::Process(float** ppIn, float** ppOut, uint32 dwFrames)
{
    if (!ppIn || !ppOut) return;
    if (!m_bPrepared) Prepare(0, m_dwChannels, 0);
    CFilterLock lock(m_pEffect->GetLock());
    ApplyPending(true);

    float* pIn[2] = {nullptr, nullptr};
    float* pOut[2] = {nullptr, nullptr};
    for (uint32 c = 0; c < m_dwChannels; ++c) {
        pIn[c] = ppIn[c];
        pOut[c] = ppOut[c];
    }
    uint32 dwSlice = m_dwSlice;
    if (m_dwChannels == 1 && m_bPairs) {
        // The mono stream on both inputs (the effect copies an input that is also an
        // output aside before it writes), the second output where the caller wants it.
        pIn[1] = ppIn[0];
        pOut[1] = ppOut[1] ? ppOut[1] : m_pSpare;
        if (pOut[1] == m_pSpare && m_dwSpare < dwSlice) dwSlice = m_dwSpare; // its growth failed
    }
    if (dwSlice == 0) return;
    for (uint32 dwDone = 0; dwDone < dwFrames;) {
        const uint32 n = dwFrames - dwDone < dwSlice ? dwFrames - dwDone : dwSlice;
        float* pSliceIn[2], *pSliceOut[2];
        for (int c = 0; c < 2; ++c) {
            pSliceIn[c] = pIn[c] ? pIn[c] + dwDone : nullptr;
            pSliceOut[c] = pOut[c] ? (pOut[c] == m_pSpare ? m_pSpare : pOut[c] + dwDone) : nullptr;
        }
        m_pEffect->ProcessBlock(pSliceIn, pSliceOut, n, false);
        dwDone += n;
    }
}

// ---------------------------------------------------------------------------------------
// Controls and presets

template <typename T>
T CQVHostedEffect::Read(const T& shared) const
{
    LockValues();
    const T value = shared;
    UnlockValues();
    return value;
}

float CQVHostedEffect::GetValue(int32 lControl) const
{
    return lControl >= 0 && lControl < m_lControls ? Read(m_fValues[lControl]) : 0.0f;
}

uint64_t CQVHostedEffect::SetValue(int32 lControl, float fValue)
{
    LockValues();
    if (lControl >= 0 && lControl < m_lControls) {
        m_fValues[lControl] = fValue;
        m_qwPending |= uint64_t(1) << lControl;
    }
    const uint64_t qwBlock = m_qwNextBlock;
    UnlockValues();
    return qwBlock;
}

uint64_t CQVHostedEffect::GetNextBlock() const { return Read(m_qwNextBlock); }

bool CQVHostedEffect::GetPresetName(int32 lPreset, char* pText) const
{
    return m_pEffect->GetPresetNameIndexed(lPreset, pText);
}

// The preset's values and name are read from the effect's preset table, which nothing
// changes after construction, then stored all at once: the whole preset lands in one block.
uint64_t CQVHostedEffect::SetPreset(int32 lPreset)
{
    if (lPreset < 0 || lPreset >= m_lPresets) return GetNextBlock();
    float fValues[QV_MAX_CONTROLS];
    for (int32 c = 0; c < m_lControls; ++c) fValues[c] = m_pEffect->GetPresetParameterIndexed(lPreset, c);
    char szName[CFilterPreset::NAME_SIZE] = {};
    m_pEffect->GetPresetNameIndexed(lPreset, szName);

    LockValues();
    for (int32 c = 0; c < m_lControls; ++c) m_fValues[c] = fValues[c];
    if (m_lControls > 0) m_qwPending |= m_lControls >= 64 ? ~uint64_t(0) : (uint64_t(1) << m_lControls) - 1;
    std::memcpy(m_szSetName, szName, sizeof m_szSetName);
    m_lCurrentPreset = lPreset;
    const uint64_t qwBlock = m_qwNextBlock;
    UnlockValues();
    return qwBlock;
}

int32 CQVHostedEffect::GetCurrentPreset() const { return Read(m_lCurrentPreset); }

void CQVHostedEffect::GetSetName(char* pText) const
{
    LockValues();
    std::memcpy(pText, m_szSetName, sizeof m_szSetName);
    UnlockValues();
}

void CQVHostedEffect::SetSetName(const char* pName)
{
    char szName[CFilterPreset::NAME_SIZE];
    QVCopyName(szName, pName ? pName : "", sizeof szName);
    LockValues();
    std::memcpy(m_szSetName, szName, sizeof m_szSetName);
    UnlockValues();
}

// ---------------------------------------------------------------------------------------
// Names and texts

void CQVHostedEffect::GetEffectName(char* pText) const { m_pEffect->GetEffectName(pText); }
void CQVHostedEffect::GetControlName(int32 lControl, char* pText) const { m_pEffect->GetParameterName(lControl, pText); }
void CQVHostedEffect::GetControlLabel(int32 lControl, char* pText) const { m_pEffect->GetParameterLabel(lControl, pText); }

void CQVHostedEffect::GetValueText(int32 lControl, char* pText) const
{
    GetValueText(lControl, GetValue(lControl), pText);
}

void CQVHostedEffect::GetValueText(int32 lControl, float fValue, char* pText) const
{
    m_pEffect->GetControlText(lControl, fValue, float(GetSampleRate()), pText);
}

QVControlValue CQVHostedEffect::FindValue(int32 lControl, double dNumber, QVNumberMatch match) const
{
    return QVFindControlValue(*m_pEffect, lControl, dNumber, float(GetSampleRate()), match);
}

double CQVHostedEffect::GetValueNumber(int32 lControl, float fValue) const
{
    return m_pEffect->GetControlNumber(lControl, fValue, float(GetSampleRate()));
}
