/*
 * Implements the shared object model: CFilterPreset owns a name and a heap array of values, and
 * CFilter keeps its current values in one such preset (m_Params) beside a table of stored ones,
 * answering identity, labels and displays from its descriptor when it has one. SetParameter,
 * SetPreset and Copy all end in ActivatePreset, so a derived class can recompute what it derives
 * from the values. AddRef, Release and the copies between the table and the current values hold
 * the object's lock; building or resizing the table does not.
 */
#include "filter.h"

#include <cstring>
#include <new>

#include "qvassert.h"

static const char kSource[] = "Common/filter";

std::atomic<int32> CFilter::m_slAllocated{0};

void QVCopyName(char* pDest, const char* pSource, unsigned uSize)
{
    if (!pDest || uSize == 0) return;
    if (!pSource) pSource = "";
    std::strncpy(pDest, pSource, uSize);
    // strncpy leaves no terminator when the source fills the field, so the last byte is set: a
    // 30-character name in 24 bytes keeps 23 characters.
    pDest[uSize - 1] = '\0';
}

// ---------------------------------------------------------------------------------------
// CFilterPreset

CFilterPreset::CFilterPreset() : m_pfValues(nullptr), m_lParamCount(0)
{
    QVCopyName(m_szName, "Init", NAME_SIZE);
}

CFilterPreset::~CFilterPreset() { delete[] m_pfValues; }

void CFilterPreset::Init(int32 lCount)
{
    delete[] m_pfValues;
    m_pfValues = nullptr;
    m_lParamCount = 0;
    if (lCount <= 0) return;
    m_pfValues = new (std::nothrow) float[lCount];
    // On a failed allocation the count stays 0, so the bounds checks of GetParameter and
    // SetParameter keep every index away from the null array.
    if (!m_pfValues) return;
    for (int32 i = 0; i < lCount; ++i) m_pfValues[i] = 0.0f;
    m_lParamCount = lCount;
}

float CFilterPreset::GetParameter(int32 lIndex) const
{
    return (lIndex >= 0 && lIndex < m_lParamCount) ? m_pfValues[lIndex] : 0.0f;
}

void CFilterPreset::SetParameter(int32 lIndex, float fValue)
{
    if (lIndex >= 0 && lIndex < m_lParamCount) m_pfValues[lIndex] = fValue;
}

// Keeps the first values that fit; new values are 0.0. Unchanged when allocation fails.
void CFilterPreset::Resize(int32 lCount)
{
    float* pValues = new (std::nothrow) float[lCount];
    if (!pValues) return;
    for (int32 i = 0; i < lCount; ++i) pValues[i] = i < m_lParamCount ? m_pfValues[i] : 0.0f;
    delete[] m_pfValues;
    m_pfValues = pValues;
    m_lParamCount = lCount;
}

void CFilterPreset::AddParameter() { Resize(m_lParamCount + 1); }

void CFilterPreset::RemoveParameter()
{
    // With one value or none left, Init(0) frees the array and leaves a null pointer rather than
    // allocating zero floats.
    if (m_lParamCount < 2)
        Init(0);
    else
        Resize(m_lParamCount - 1);
}

void CFilterPreset::CopyPreset(CFilterPreset* pSource)
{
    if (m_lParamCount != pSource->GetParameterCount()) Init(pSource->GetParameterCount());
    QV_ASSERT(kSource, m_lParamCount == pSource->GetParameterCount());
    for (int32 i = 0; i < m_lParamCount; ++i) m_pfValues[i] = pSource->m_pfValues[i];
    SetName(pSource->m_szName);
}

void CFilterPreset::SetName(const char* pName) { QVCopyName(m_szName, pName, NAME_SIZE); }

// ---------------------------------------------------------------------------------------
// CFilter

CFilter::CFilter()
    : m_pTempo(nullptr),
      m_dwSampleRate(48000),
      m_fSampleRate(48000.0f),
      m_dwBlockSize(512),
      m_dwChannels(2),
      m_pPresets(nullptr),
      m_lPresetCount(0),
      m_Lock(nullptr),
      m_lRefCount(1),
      m_dwLatency(0),
      m_pDescriptor(nullptr)
{
    MPCreateCriticalRegion(&m_Lock);
    m_Params.Init(0);
    ++m_slAllocated;
}

CFilter::~CFilter()
{
    --m_slAllocated;
    MPDeleteCriticalRegion(m_Lock);
    delete[] m_pPresets;
}

int32 CFilter::QueryInterface(const _GUID& iid, void** ppOut)
{
    if (!ppOut) return QV_E_NOINTERFACE;
    if (iid == IID_IUnknown || iid == IID_Object || iid == IID_AudioEffect) {
        *ppOut = this;
        // The pointer handed out carries its own reference, which the caller ends with Release.
        AddRef();
        return 0;
    }
    *ppOut = nullptr;
    return QV_E_NOINTERFACE;
}

int32 CFilter::AddRef()
{
    CFilterLock lock(m_Lock);
    return ++m_lRefCount;
}

int32 CFilter::Release()
{
    int32 lCount;
    {
        CFilterLock lock(m_Lock);
        lCount = --m_lRefCount;
    }
    // The count is read under the lock but the object is deleted after leaving it: the destructor
    // deletes the critical region, which the lock's destructor would otherwise exit after it was
    // gone.
    if (lCount != 0) return lCount;
    delete this;
    return 0;
}

// A filter of the library answers from its class's descriptor; the bare object has
// no name, no parameters of its own description and no displays.
IObject* CFilter::Clone()
{
    if (!m_pDescriptor) return nullptr;
    CFilter* pCopy = m_pDescriptor->pfnCreate();
    // Copy brings over the format and current values and runs ActivatePreset; the stored preset
    // table is not copied.
    if (pCopy) pCopy->Copy(static_cast<CFilter*>(this));
    return pCopy;
}

IObject* CFilter::Create() { return m_pDescriptor ? m_pDescriptor->pfnCreate() : nullptr; }
const char* CFilter::GetName() { return "CFilter"; }
void CFilter::Walk(int32) {}

void CFilter::GetEffectName(char* pText)
{
    std::strcpy(pText, m_pDescriptor ? m_pDescriptor->pName : "Stinkin' no name filter");
}

int32 CFilter::GetUniqueID() { return m_pDescriptor ? m_pDescriptor->lUniqueID : 0; }

int32 CFilter::GetParameterCount()
{
    return m_pDescriptor ? m_pDescriptor->lParamCount : m_Params.GetParameterCount();
}

void CFilter::GetParameterLabel(int32 lIndex, char* pText)
{
    if (!m_pDescriptor) return;
    if (!m_pDescriptor->InRange(lIndex)) {
        const QVLabelOutside eOutside = m_pDescriptor->eLabelOutside;
        // Out of range, the descriptor decides: QV_OUTSIDE_CLEAR empties the text for any index,
        // QV_OUTSIDE_CLEAR_ABOVE only for indexes above 0 (so past the last parameter but not at
        // -1), anything else leaves the caller's buffer as it was.
        if (eOutside == QV_OUTSIDE_CLEAR || (eOutside == QV_OUTSIDE_CLEAR_ABOVE && lIndex > 0)) pText[0] = '\0';
        return;
    }
    const char* pLabel = QVParamLabel(m_pDescriptor->pParams[lIndex], GetDisplayContext());
    if (pLabel) std::strcpy(pText, pLabel);
}

void CFilter::GetParameterDisplay(int32 lIndex, char* pText)
{
    if (!m_pDescriptor || !m_pDescriptor->InRange(lIndex)) return;
    QVParamText(m_pDescriptor->pParams[lIndex], GetParameter(lIndex), GetDisplayContext(), pText);
}

void CFilter::GetParameterName(int32 lIndex, char* pText)
{
    if (m_pDescriptor && m_pDescriptor->InRange(lIndex)) std::strcpy(pText, m_pDescriptor->pParams[lIndex].pName);
}

QVDisplayContext CFilter::GetDisplayContext() const
{
    QVDisplayContext context;
    context.fSampleRate = m_fSampleRate;
    // Without a tempo reference the displays see a tempo of 0.
    context.dTempo = m_pTempo ? *m_pTempo : 0.0;
    return context;
}

void CFilter::SetDescriptor(const QVFilterDescriptor* pDescriptor)
{
    m_pDescriptor = pDescriptor;
    m_Params.Init(pDescriptor->lParamCount);
    // Only the defaults are loaded; ActivatePreset is not called, so the constructor applies them
    // itself, as CFade's does.
    for (int32 i = 0; i < pDescriptor->lParamCount; ++i) m_Params.SetParameter(i, pDescriptor->pParams[i].fDefault);
}

int32 CFilter::ProcessBlock(float**, float**, uint32, bool) { return 0; }
int32 CFilter::Reset() { return 0; }
void CFilter::StartProcess() {}
void CFilter::StopProcess() {}
void CFilter::Delete() { delete this; }
void CFilter::ActivatePreset() {}

void CFilter::SetParameter(int32 lIndex, float fValue)
{
    // No lock here; an index the preset does not hold is ignored, yet ActivatePreset still runs.
    m_Params.SetParameter(lIndex, fValue);
    ActivatePreset();
}

float CFilter::GetParameter(int32 lIndex) { return m_Params.GetParameter(lIndex); }

int32 CFilter::SetSampleRate(uint32 dwRate)
{
    m_dwSampleRate = dwRate;
    m_fSampleRate = float(dwRate);
    return 0;
}

int32 CFilter::SetChannels(uint32 dwChannels)
{
    m_dwChannels = dwChannels;
    return 0;
}

int32 CFilter::SetBlockSize(uint32 dwSize)
{
    m_dwBlockSize = dwSize;
    return 0;
}

bool CFilter::Copy(IAudioEffect* pSource) { return Copy(static_cast<CFilter*>(pSource)); }

bool CFilter::Copy(CFilter* pSource)
{
    SetSampleRate(pSource->m_dwSampleRate);
    SetChannels(pSource->m_dwChannels);
    SetBlockSize(pSource->m_dwBlockSize);
    m_Params.CopyPreset(&pSource->m_Params);
    // Format first, values after, then ActivatePreset, so what the derived class computes reflects
    // both.
    ActivatePreset();
    return true;
}

// Only the pointer is kept; the tempo is read through it on each GetDisplayContext, so the double
// must stay alive while the filter can use it.
void CFilter::SetTempoReference(double* pTempo) { m_pTempo = pTempo; }

// ---------------------------------------------------------------------------------------
// Preset table. Every size change builds a new table and copies the surviving records.

int32 CFilter::AddPreset(const char* pName)
{
    const int32 lParams = m_Params.GetParameterCount();
    CFilterPreset* pTable = new (std::nothrow) CFilterPreset[m_lPresetCount + 1];
    // On a failed allocation the table is unchanged and 0 comes back.
    if (!pTable) return 0;
    for (int32 i = 0; i < m_lPresetCount; ++i) {
        pTable[i].Init(lParams);
        pTable[i].CopyPreset(&m_pPresets[i]);
    }
    CFilterPreset& last = pTable[m_lPresetCount];
    last.SetName(pName);
    // The new record gets the current parameter count, all values 0.0.
    last.Init(lParams);
    delete[] m_pPresets;
    m_pPresets = pTable;
    // The old count is the new record's index: with 3 presets the new one is 3 and the count
    // becomes 4.
    return m_lPresetCount++;
}

void CFilter::RemovePreset(int32 lPreset)
{
    QV_ASSERT(kSource, lPreset >= 0);
    if (lPreset >= m_lPresetCount) return;
    CFilterPreset* pTable = nullptr;
    // Removing the only preset leaves a null table and a count of 0.
    if (m_lPresetCount > 1) {
        pTable = new (std::nothrow) CFilterPreset[m_lPresetCount - 1];
        if (!pTable) return;
        for (int32 i = 0, j = 0; i < m_lPresetCount; ++i)
            if (i != lPreset) pTable[j++].CopyPreset(&m_pPresets[i]);
    }
    delete[] m_pPresets;
    m_pPresets = pTable;
    --m_lPresetCount;
}

void CFilter::SetPresetCount(int32 lCount)
{
    delete[] m_pPresets;
    m_pPresets = nullptr;
    m_lPresetCount = 0;
    // Every old record is discarded first; a count of 0 or less, or a failed allocation, leaves no
    // table and a count of 0.
    if (lCount <= 0) return;
    m_pPresets = new (std::nothrow) CFilterPreset[lCount];
    if (!m_pPresets) return;
    const int32 lParams = GetParameterCount();
    for (int32 i = 0; i < lCount; ++i) m_pPresets[i].Init(lParams);
    m_lPresetCount = lCount;
}

bool CFilter::CreatePreset(int32 lPreset, const char* pName, const float* pValues)
{
    if (!PresetInRange(lPreset)) return false;
    CFilterPreset& preset = m_pPresets[lPreset];
    preset.SetName(pName);
    const int32 lCount = GetParameterCount();
    // pValues must hold GetParameterCount() floats; values past the record's own count are dropped
    // by its SetParameter.
    for (int32 i = 0; i < lCount; ++i) preset.SetParameter(i, pValues[i]);
    return true;
}

// The current values are shared with the control thread's SetParameter and with
// ActivatePreset, so the copy is made under the object's (re-entrant) lock.
void CFilter::SetPreset(int32 lPreset)
{
    if (!PresetInRange(lPreset)) return;
    CFilterLock lock(m_Lock);
    // The lock is re-entrant, so an ActivatePreset that takes it again, as CFade's does, does not
    // block.
    m_Params.CopyPreset(&m_pPresets[lPreset]);
    ActivatePreset();
}

void CFilter::WritePreset(int32 lPreset)
{
    if (!PresetInRange(lPreset)) return;
    CFilterLock lock(m_Lock);
    m_pPresets[lPreset].CopyPreset(&m_Params);
}

void CFilter::SetPresetName(const char* pName)
{
    CFilterLock lock(m_Lock);
    m_Params.SetName(pName);
}

bool CFilter::SetPresetName(int32 lPreset, const char* pName)
{
    if (!PresetInRange(lPreset)) return false;
    m_pPresets[lPreset].SetName(pName);
    return true;
}

void CFilter::GetPresetName(char* pText)
{
    CFilterLock lock(m_Lock);
    // pText must hold NAME_SIZE bytes; the name is always terminated within them.
    std::strcpy(pText, m_Params.m_szName);
}

bool CFilter::GetPresetNameIndexed(int32 lPreset, char* pText)
{
    if (!PresetInRange(lPreset)) return false;
    std::strcpy(pText, m_pPresets[lPreset].m_szName);
    return true;
}

bool CFilter::SetPresetParameter(int32 lPreset, int32 lIndex, float fValue)
{
    if (!PresetInRange(lPreset)) return false;
    m_pPresets[lPreset].SetParameter(lIndex, fValue);
    return true;
}

float CFilter::GetPresetParameterIndexed(int32 lPreset, int32 lIndex)
{
    if (!PresetInRange(lPreset)) return 0.0f;
    return m_pPresets[lPreset].GetParameter(lIndex);
}
