/*
 * A composite filter that holds cloned child filters, each given a chain number, plus a flat table
 * of maps with one entry per child parameter in install order. It also holds host-facing controls
 * that each drive one or more maps through a min..max range. Control values live in m_Params and
 * reach the children under m_Lock, through ActivatePreset (every map) or ApplyControls (only
 * filters a changed control drives). ProcessBlock cuts a host block into slices no longer than the
 * work buffers, and RunChains runs each chain's nodes in series, adding the last node's output
 * into the output, so separate chains sum in parallel. Latency is recomputed after any change that
 * may move it, and the display functions send a control value through one of its maps into a
 * child's descriptor.
 */
#include "filterwrap.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qvassert.h"
#include "qvnumeric.h"

static const char kSource[] = "Common/filterwrap";

// Work buffers never grow past this many samples: a host announcing or sending a longer
// block gets it processed in slices of this length instead of an unbounded allocation.
static const uint32 kMaxSlice = 65536;

CFilterNode::~CFilterNode()
{
    // The node owns its filter and frees it through Delete; an empty node frees nothing.
    if (m_pFilter) m_pFilter->Delete();
}

CControlParam::CControlParam() : m_lMapCount(0), m_fDefault(0.0f), m_lDisplay(0)
{
    for (int32& lMap : m_lMaps) lMap = 0;
    m_szName[0] = '\0';
    m_szLabel[0] = '\0';
}

CFilterWrap::CFilterWrap()
    : m_lUniqueID(0),
      m_lFilterCount(0),
      m_lControlCount(0),
      m_lParamCount(0),
      m_pWork{nullptr, nullptr},
      m_bStarted(false),
      m_bOnlyStereo(false),
      m_pInputCopy{nullptr, nullptr},
      m_dwBufferSize(0)
{
    SetEffectName("Construct-A-Filter");
}

CFilterWrap::~CFilterWrap() { ReleaseBuffers(); }

IObject* CFilterWrap::Create() { return new (std::nothrow) CFilterWrap; }

void CFilterWrap::SetEffectName(const char* pName) { QVCopyName(m_szEffectName, pName, QV_EFFECT_NAME_SIZE); }

void CFilterWrap::GetEffectName(char* pText) { std::strcpy(pText, m_szEffectName); }
int32 CFilterWrap::GetUniqueID() { return m_lUniqueID; }
int32 CFilterWrap::GetParameterCount() { return m_lControlCount; }

void CFilterWrap::SetOnlyStereo(bool bOnlyStereo) { m_bOnlyStereo = bOnlyStereo; }
bool CFilterWrap::IsOnlyStereo() { return m_bOnlyStereo; }

// ---------------------------------------------------------------------------------------
// Building

CFilter* CFilterWrap::InstallFilter(CFilter* pFilter, bool bControls, int32 lChannel)
{
    // The wrap installs a clone, so the caller keeps pFilter; the returned pointer is the wrap's
    // own copy, owned by its node. A null filter or a failed clone returns nullptr and changes
    // nothing.
    CFilter* pCopy = pFilter ? static_cast<CFilter*>(pFilter->Clone()) : nullptr;
    if (!pCopy) return nullptr;

    CFilterLock lock(m_Lock);
    QV_ASSERT(kSource, m_lFilterCount < QV_MAX_FILTERS);
    int32 lFirst = 0;
    // A filter's maps sit together in install order, so the new filter's first map is the sum of
    // the earlier filters' parameter counts: after filters of 3 and 5 parameters it is map 8.
    for (int32 i = 0; i < m_lFilterCount; ++i) lFirst += m_Nodes[i].m_lParams;
    const int32 k = m_lFilterCount;
    const int32 lParams = pCopy->GetParameterCount();
    QV_ASSERT(kSource, lFirst + lParams <= QV_MAX_MAPS);

    CFilterNode& node = m_Nodes[k];
    // A negative chain becomes 0 here; only SetFilterChannel can make a node negative, which takes
    // it out of processing and latency.
    node.m_lChannel = lChannel < 0 ? 0 : lChannel;
    node.m_pFilter = pCopy;
    node.m_lParams = lParams;

    for (int32 j = 0; j < lParams; ++j) {
        CParamMap& map = m_Maps[lFirst + j];
        // A new map spans 0..1, so a control value reaches the child unchanged; m_fValue starts at
        // the child's current value and is what a map without a control sends.
        map.m_fMin = 0.0f;
        map.m_fMax = 1.0f;
        map.m_fValue = pCopy->GetParameter(j);
        if (bControls) {
            // Each child parameter gets its own control whose default is the child's current
            // value, so exposing it changes nothing audible.
            const int32 c = AllocateParameter();
            map.m_lControl = c;
            CControlParam& control = m_Controls[c];
            control.m_lMaps[0] = lFirst + j;
            control.m_lMapCount = 1;
            control.m_lDisplay = 0;
            control.m_fDefault = map.m_fValue;
            char szText[256] = "";
            pCopy->GetParameterLabel(j, szText);
            QVCopyName(control.m_szLabel, szText, QV_CONTROL_TEXT_SIZE);
            // Cleared between the two calls so a child that writes no name does not leave its
            // label behind as the name.
            szText[0] = '\0';
            pCopy->GetParameterName(j, szText);
            QVCopyName(control.m_szName, szText, QV_CONTROL_TEXT_SIZE);
        } else {
            // -1 marks a fixed map whose stored value is sent as it is.
            map.m_lControl = -1;
        }
        map.m_lParam = j;
        map.m_lFilter = k;
    }
    m_lParamCount += lParams;
    m_lFilterCount = k + 1;

    // The newcomer gets the size the other children got: the buffer size when buffers exist,
    // otherwise the announced block size held to kMaxSlice.
    pCopy->SetBlockSize(m_dwBufferSize ? m_dwBufferSize : (m_dwBlockSize < kMaxSlice ? m_dwBlockSize : kMaxSlice));
    // A wrap that is already running starts the newcomer so every child is in the same state.
    if (m_bStarted) pCopy->StartProcess();
    UpdateLatency();
    return pCopy;
}

int32 CFilterWrap::AllocateParameter()
{
    QV_ASSERT(kSource, m_lControlCount < QV_MAX_CONTROLS);
    // Each new control adds one slot to m_Params and to every preset, so control indices line up
    // across all of them.
    m_Params.AddParameter();
    for (int32 i = 0; i < m_lPresetCount; ++i) m_pPresets[i].AddParameter();
    return m_lControlCount++;
}

bool CFilterWrap::SetControlName(int32 lControlID, const char* pName, const char* pLabel)
{
    QV_ASSERT(kSource, lControlID < m_lControlCount);
    QVCopyName(m_Controls[lControlID].m_szName, pName, QV_CONTROL_TEXT_SIZE);
    QVCopyName(m_Controls[lControlID].m_szLabel, pLabel, QV_CONTROL_TEXT_SIZE);
    return true;
}

CParamMap* CFilterWrap::GetParamMap(int32 lParamID)
{
    QV_ASSERT(kSource, lParamID < m_lParamCount);
    return &m_Maps[lParamID];
}

CControlParam* CFilterWrap::GetControlParam(int32 lControlID)
{
    QV_ASSERT(kSource, lControlID < m_lControlCount);
    return &m_Controls[lControlID];
}

CFilterNode* CFilterWrap::GetFilterNode(int32 lFilterID)
{
    QV_ASSERT(kSource, lFilterID < m_lFilterCount);
    return &m_Nodes[lFilterID];
}

void CFilterWrap::SetFilterChannel(int32 lFilterID, int32 lChannel)
{
    QV_ASSERT(kSource, lFilterID < m_lFilterCount);
    m_Nodes[lFilterID].m_lChannel = lChannel;
    UpdateLatency();
}

// ---------------------------------------------------------------------------------------
// Controls

void CFilterWrap::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    for (int32 i = 0; i < m_lParamCount; ++i) {
        const CParamMap& map = m_Maps[i];
        // Fixed maps go first and control maps after, so a control writing the same child
        // parameter as a fixed map wins.
        if (map.m_lControl >= 0) continue;
        QV_ASSERT(kSource, map.m_lFilter >= 0 && map.m_lFilter < m_lFilterCount);
        m_Nodes[map.m_lFilter].m_pFilter->SetParameter(map.m_lParam, map.m_fValue);
    }
    for (int32 c = 0; c < m_lControlCount; ++c) {
        CControlParam& control = m_Controls[c];
        const float v = m_Params.GetParameter(c);
        control.m_fDefault = v;
        QV_ASSERT(kSource, control.m_lMapCount <= QV_MAX_CONTROL_MAPS);
        for (int32 j = 0; j < control.m_lMapCount; ++j) {
            const int32 lMap = control.m_lMaps[j];
            QV_ASSERT(kSource, lMap >= 0 && lMap < m_lParamCount);
            const CParamMap& map = m_Maps[lMap];
            QV_ASSERT(kSource, map.m_lFilter >= 0 && map.m_lFilter < m_lFilterCount);
            // The control's 0..1 value spread over the map's range: min 0.2, max 0.6 and v 0.5
            // send 0.4; a min above max makes the control run backwards.
            const float fValue = map.m_fMin + (map.m_fMax - map.m_fMin) * v;
            m_Nodes[map.m_lFilter].m_pFilter->SetParameter(map.m_lParam, fValue);
        }
    }
    // A control may drive a filter's delay (a look-ahead, say).
    UpdateLatency();
}

// qwChanged has one bit per control and dwTouched one bit per filter, so these limits keep every
// index inside its word.
static_assert(QV_MAX_CONTROLS <= 64 && QV_MAX_FILTERS <= 32, "a change mask holds every control, a word every filter");

void CFilterWrap::ApplyControls(const float* pfValues, uint64_t qwChanged)
{
    CFilterLock lock(m_Lock);
    uint32 dwTouched = 0; // filters a changed control drives
    for (int32 c = 0; c < m_lControlCount; ++c) {
        // Only controls whose bit is set are stored; the other entries of pfValues are not read.
        if (!((qwChanged >> c) & 1u)) continue;
        const float v = pfValues[c];
        m_Params.SetParameter(c, v);
        CControlParam& control = m_Controls[c];
        control.m_fDefault = v;
        for (int32 j = 0; j < control.m_lMapCount; ++j) dwTouched |= 1u << m_Maps[control.m_lMaps[j]].m_lFilter;
    }
    // With nothing touched, no filter is recomputed and the latency stays as it was.
    if (!dwTouched) return;
    for (int32 i = 0; i < m_lFilterCount; ++i)
        if ((dwTouched >> i) & 1u) ApplyFilterMaps(i);
    UpdateLatency();
}

// Every map that sends to filter lFilter, in the full application's order, so that each
// parameter ends with the value its last writer sends; then one recomputation.
void CFilterWrap::ApplyFilterMaps(int32 lFilter)
{
    CFilter* pFilter = m_Nodes[lFilter].m_pFilter;
    for (int32 i = 0; i < m_lParamCount; ++i) {
        const CParamMap& map = m_Maps[i];
        // Writes go straight into the child's stored parameters without recomputing it; the single
        // ActivatePreset at the end does that once.
        if (map.m_lControl < 0 && map.m_lFilter == lFilter) pFilter->m_Params.SetParameter(map.m_lParam, map.m_fValue);
    }
    for (int32 c = 0; c < m_lControlCount; ++c) {
        const CControlParam& control = m_Controls[c];
        const float v = m_Params.GetParameter(c);
        for (int32 j = 0; j < control.m_lMapCount; ++j) {
            const CParamMap& map = m_Maps[control.m_lMaps[j]];
            if (map.m_lFilter != lFilter) continue;
            const float fValue = map.m_fMin + (map.m_fMax - map.m_fMin) * v;
            pFilter->m_Params.SetParameter(map.m_lParam, fValue);
        }
    }
    pFilter->ActivatePreset();
}

// A host's control change. The store, the re-application of every map and the mirror
// into the control record happen under the lock, so a control thread never races a
// preset change or a block. Indices outside the controls store nothing at all.
void CFilterWrap::SetParameter(int32 lIndex, float fValue)
{
    CFilterLock lock(m_Lock);
    // An index outside the controls still re-sends every map, but stores no value.
    const bool bInRange = ControlInRange(lIndex);
    if (bInRange) m_Params.SetParameter(lIndex, fValue);
    // ActivatePreset takes m_Lock again on this same thread, so the lock has to allow re-entry.
    ActivatePreset();
    if (bInRange) m_Controls[lIndex].m_fDefault = fValue;
}

void CFilterWrap::GetParameterName(int32 lIndex, char* pText)
{
    // Any index outside the controls leaves an empty text.
    pText[0] = '\0';
    if (ControlInRange(lIndex)) std::strcpy(pText, m_Controls[lIndex].m_szName);
}

void CFilterWrap::GetParameterLabel(int32 lIndex, char* pText)
{
    pText[0] = '\0';
    if (ControlInRange(lIndex)) std::strcpy(pText, m_Controls[lIndex].m_szLabel);
}

// One code path for the live text and any other: the value the control holds, at the
// effect's rate. Only the two values are read under the lock.
void CFilterWrap::GetParameterDisplay(int32 lIndex, char* pText)
{
    pText[0] = '\0';
    if (!ControlInRange(lIndex)) return;
    float fValue, fRate;
    {
        CFilterLock lock(m_Lock);
        // The wrap's own stored control value, read together with the rate so both belong to the
        // same moment.
        fValue = GetParameter(lIndex);
        fRate = m_fSampleRate;
    }
    // Formatting runs outside the lock, on the two copied values only.
    GetControlText(lIndex, fValue, fRate, pText);
}

const QVParamDescriptor* CFilterWrap::DisplayedParam(int32 lIndex, float fValue, float* pfSent) const
{
    const CControlParam& control = m_Controls[lIndex];
    // m_lDisplay chooses which of the control's maps speaks for its display; a choice outside its
    // maps gives no display, and callers leave the text empty.
    if (control.m_lDisplay < 0 || control.m_lDisplay >= control.m_lMapCount) return nullptr;
    const CParamMap& map = m_Maps[control.m_lMaps[control.m_lDisplay]];
    const QVFilterDescriptor* pDescriptor = m_Nodes[map.m_lFilter].m_pFilter->GetDescriptor();
    // A child without a descriptor, or a parameter beyond it, also gives no display.
    if (!pDescriptor || !pDescriptor->InRange(map.m_lParam)) return nullptr;
    *pfSent = map.m_fMin + (map.m_fMax - map.m_fMin) * fValue;
    return &pDescriptor->pParams[map.m_lParam];
}

QVDisplayContext CFilterWrap::ControlContext(float fRate) const
{
    QVDisplayContext context;
    context.fSampleRate = fRate;
    // The tempo is read through the pointer at call time; without a reference the context has no
    // tempo.
    context.dTempo = m_pTempo ? *m_pTempo : 0.0;
    return context;
}

// The frequency display: (fs / 20)^v x 10 Hz, in the steps of single precision.
static float ControlFrequency(float v, float fRate)
{
    // Each step is rounded to float. At 48000 Hz, a is 2400, so v 0 gives 10 Hz, v 1 gives 24000
    // Hz and v 0.5 gives about 490 Hz.
    const float a = fRate / 20.0f;
    const float b = float(std::log10(double(a)) * double(v));
    const float c = b + 1.0f;
    return float(std::pow(10.0, double(c)));
}

void CFilterWrap::GetControlText(int32 lIndex, float fValue, float fRate, char* pText) const
{
    pText[0] = '\0';
    if (!ControlInRange(lIndex)) return;
    const float v = fValue;
    switch (m_Controls[lIndex].m_lDisplay) {
    case QV_DISPLAY_FREQUENCY:
        std::snprintf(pText, QV_DISPLAY_SIZE, "%.2f", double(ControlFrequency(v, fRate)));
        break;
    case QV_DISPLAY_LEVEL:
        // The level display squares the control first, so a control at 0.5 shows the level text of
        // 0.25.
        QVLevelText(v * v, pText);
        break;
    case QV_DISPLAY_PERCENT: {
        const float p = v * 100.0f;
        // Truncated toward zero: 0.999 shows "99".
        std::snprintf(pText, QV_DISPLAY_SIZE, "%d", QVTruncate(p));
        break;
    }
    default: {
        float fSent = 0.0f;
        if (const QVParamDescriptor* pParam = DisplayedParam(lIndex, v, &fSent))
            QVParamText(*pParam, fSent, ControlContext(fRate), pText);
        break;
    }
    }
}

double CFilterWrap::GetControlNumber(int32 lIndex, float fValue, float fRate) const
{
    // NaN for an index outside the controls, as for a display that is a word.
    if (!ControlInRange(lIndex)) return std::nan("");
    const float v = fValue;
    switch (m_Controls[lIndex].m_lDisplay) {
    case QV_DISPLAY_FREQUENCY:
        return double(ControlFrequency(v, fRate));
    case QV_DISPLAY_LEVEL:
        return qvdisplay::LevelNumber(v * v, ControlContext(fRate));
    case QV_DISPLAY_PERCENT:
        return double(v * 100.0f); // shown truncated
    default: {
        float fSent = 0.0f;
        const QVParamDescriptor* pParam = DisplayedParam(lIndex, v, &fSent);
        return pParam ? QVParamNumber(*pParam, fSent, ControlContext(fRate)) : std::nan("");
    }
    }
}

void CFilterWrap::GetControlUnit(int32 lIndex, float fRate, QVControlUnit* pUnit) const
{
    *pUnit = QVControlUnit();
    // An index outside the controls keeps the default unit record.
    if (!ControlInRange(lIndex)) return;
    switch (m_Controls[lIndex].m_lDisplay) {
    case QV_DISPLAY_FREQUENCY:
        pUnit->eUnit = QV_UNIT_HZ;
        pUnit->pRender = "%.2f";
        pUnit->bLogarithmic = true;
        break;
    case QV_DISPLAY_LEVEL:
        pUnit->eUnit = QV_UNIT_DB;
        pUnit->pRender = "%.2f";
        break;
    case QV_DISPLAY_PERCENT:
        pUnit->eUnit = QV_UNIT_PERCENT;
        pUnit->pRender = "%d";
        break;
    default: {
        float fSent = 0.0f;
        // The value 0 only finds the descriptor; the sent value is not used here.
        const QVParamDescriptor* pParam = DisplayedParam(lIndex, 0.0f, &fSent);
        if (!pParam) return;
        const QVDisplayContext context = ControlContext(fRate);
        const QVParamDescriptor& shown = QVResolveDisplay(*pParam, context);
        pUnit->eUnit = shown.eUnit;
        pUnit->pRender = shown.pRender;
        // The default text size stays unless the descriptor names one.
        if (shown.lTextSize > 0) pUnit->lTextSize = shown.lTextSize;
        pUnit->bLogarithmic = shown.bLogarithmic;
        // The words the map can reach: a word's filter value taken back through the map,
        // kept when the control value found shows the word.
        const CParamMap& map = m_Maps[m_Controls[lIndex].m_lMaps[m_Controls[lIndex].m_lDisplay]];
        for (int32 w = 0; w < shown.lWordCount && pUnit->lWordCount < QV_MAX_CONTROL_WORDS; ++w) {
            const float fSpan = map.m_fMax - map.m_fMin;
            // The map run backwards: over 0..0.5, a word at 0.25 comes back as control value 0.5.
            // A zero span gives 0, NaN becomes 0, and anything past 1 is held at 1.
            float v = fSpan != 0.0f ? (shown.pWords[w].fValue - map.m_fMin) / fSpan : 0.0f;
            if (!(v >= 0.0f)) v = 0.0f;
            if (v > 1.0f) v = 1.0f;
            char szText[QV_DISPLAY_SIZE + 8];
            GetControlText(lIndex, v, fRate, szText);
            // A word is kept only when the text at that control value really is the word, so words
            // the map cannot reach are dropped; at most QV_MAX_CONTROL_WORDS are kept.
            if (std::strcmp(szText, shown.pWords[w].pText) == 0)
                pUnit->words[pUnit->lWordCount++] = QVControlWord{shown.pWords[w].pText, v};
        }
        break;
    }
    }
    // A display with no pattern is words only and is not probed; bNumeric and bMonotonic keep
    // their defaults.
    if (!pUnit->pRender) return;
    // Numeric and monotonic over 0..1, from the numbers at 0 and at 64 steps to 1. A
    // number that stays put between two steps (a count of a few voices) is a choice
    // rather than a number to search.
    const int kProbes = 64;
    double dPrevious = GetControlNumber(lIndex, 0.0f, fRate);
    bool bNumeric = std::isfinite(dPrevious);
    bool bRising = true, bFalling = true;
    for (int i = 1; i <= kProbes && bNumeric; ++i) {
        const double d = GetControlNumber(lIndex, float(i) / float(kProbes), fRate);
        bNumeric = std::isfinite(d);
        // Strict comparisons: two neighbouring probes with the same number clear both directions,
        // and a non-finite number ends the loop as not numeric.
        if (!(d > dPrevious)) bRising = false;
        if (!(d < dPrevious)) bFalling = false;
        dPrevious = d;
    }
    pUnit->bNumeric = bNumeric;
    pUnit->bMonotonic = bNumeric && (bRising || bFalling);
}

// ---------------------------------------------------------------------------------------
// Format and processing state

int32 CFilterWrap::SetSampleRate(uint32 dwRate)
{
    CFilterLock lock(m_Lock);
    // The wrap's own rate first, then each child's, then the latency, which a child may derive
    // from the rate.
    CFilter::SetSampleRate(dwRate);
    for (int32 i = 0; i < m_lFilterCount; ++i) m_Nodes[i].m_pFilter->SetSampleRate(dwRate);
    UpdateLatency();
    return 1;
}

int32 CFilterWrap::SetChannels(uint32 dwChannels)
{
    CFilterLock lock(m_Lock);
    CFilter::SetChannels(dwChannels);
    for (int32 i = 0; i < m_lFilterCount; ++i) m_Nodes[i].m_pFilter->SetChannels(dwChannels);
    return 1;
}

void CFilterWrap::ReleaseBuffers()
{
    for (int i = 0; i < 2; ++i) {
        delete[] m_pWork[i];
        delete[] m_pInputCopy[i];
        m_pWork[i] = m_pInputCopy[i] = nullptr;
    }
    m_dwBufferSize = 0;
}

// Work and input-copy buffers of dwSize samples, cleared so that a filter reading the
// unused work channel of a mono block sees silence. On failure the old ones stay.
bool CFilterWrap::AllocateBuffers(uint32 dwSize)
{
    float* pNew[4];
    for (int i = 0; i < 4; ++i) {
        // The trailing () zero-fills; a size of 0 still allocates one sample.
        pNew[i] = new (std::nothrow) float[dwSize ? dwSize : 1]();
        if (!pNew[i]) {
            // All four buffers or none: a failure frees what this call allocated, and the old
            // buffers stay.
            for (int j = 0; j < i; ++j) delete[] pNew[j];
            return false;
        }
    }
    // The old buffers go only after all four new ones exist.
    ReleaseBuffers();
    m_pWork[0] = pNew[0];
    m_pWork[1] = pNew[1];
    m_pInputCopy[0] = pNew[2];
    m_pInputCopy[1] = pNew[3];
    m_dwBufferSize = dwSize;
    return true;
}

int32 CFilterWrap::SetBlockSize(uint32 dwSize)
{
    CFilterLock lock(m_Lock);
    const uint32 dwBuffer = dwSize < kMaxSlice ? dwSize : kMaxSlice;
    // An unchanged size changes nothing: the filters keep their tables and their state.
    if (dwSize == m_dwBlockSize && dwBuffer == m_dwBufferSize && m_pWork[0]) return 1;
    CFilter::SetBlockSize(dwSize);
    // If allocation fails, m_dwBufferSize keeps the old size and the children are told that size,
    // the one the buffers really have.
    if (dwBuffer != m_dwBufferSize || !m_pWork[0]) AllocateBuffers(dwBuffer);
    for (int32 i = 0; i < m_lFilterCount; ++i) m_Nodes[i].m_pFilter->SetBlockSize(m_dwBufferSize);
    UpdateLatency();
    return 1;
}

void CFilterWrap::StartProcess()
{
    CFilterLock lock(m_Lock);
    m_bStarted = true;
    for (int32 i = 0; i < m_lFilterCount; ++i) m_Nodes[i].m_pFilter->StartProcess();
    UpdateLatency();
}

void CFilterWrap::StopProcess()
{
    CFilterLock lock(m_Lock);
    m_bStarted = false;
    for (int32 i = 0; i < m_lFilterCount; ++i) m_Nodes[i].m_pFilter->StopProcess();
}

int32 CFilterWrap::Reset()
{
    CFilterLock lock(m_Lock);
    // A reset on a wrap that is not running starts it first.
    if (!m_bStarted) StartProcess();
    for (int32 i = 0; i < m_lFilterCount; ++i) m_Nodes[i].m_pFilter->Reset();
    UpdateLatency();
    return 1;
}

void CFilterWrap::UpdateLatency()
{
    uint32 dwLatency = 0;
    for (int32 i = 0; i < m_lFilterCount; ++i) {
        const int32 lChain = m_Nodes[i].m_lChannel;
        // A node with a negative chain is bypassed and adds no delay.
        if (lChain < 0) continue;
        bool bCounted = false; // the chain was summed at its first node already
        // Each chain is summed once, at its first node.
        for (int32 j = 0; j < i && !bCounted; ++j) bCounted = m_Nodes[j].m_lChannel == lChain;
        if (bCounted) continue;
        uint32 dwChain = 0;
        for (int32 j = i; j < m_lFilterCount; ++j)
            if (m_Nodes[j].m_lChannel == lChain) dwChain += m_Nodes[j].m_pFilter->GetLatency();
        // Chains run side by side, so the wrap reports the longest one: a chain of 64 and 128
        // beside a chain of 256 gives 256.
        if (dwChain > dwLatency) dwLatency = dwChain;
    }
    m_dwLatency = dwLatency;
}

void CFilterWrap::SetTempoReference(double* pTempo)
{
    CFilter::SetTempoReference(pTempo); // the control texts' context
    for (int32 i = 0; i < m_lFilterCount; ++i) m_Nodes[i].m_pFilter->SetTempoReference(pTempo);
}

bool CFilterWrap::Copy(CFilter* pSource)
{
    // pSource is taken to be a CFilterWrap.
    CFilterWrap* pWrap = static_cast<CFilterWrap*>(pSource);
    CFilter::Copy(pSource);
    // The filter count is rebuilt one successful clone at a time, so a failed clone returns false
    // with the nodes copied so far counted.
    m_lFilterCount = 0;
    m_lControlCount = pWrap->m_lControlCount;
    m_lParamCount = pWrap->m_lParamCount;
    SetEffectName(pWrap->m_szEffectName);
    // Whole arrays are copied, including entries beyond the counts.
    for (int32 i = 0; i < QV_MAX_MAPS; ++i) m_Maps[i] = pWrap->m_Maps[i];
    for (int32 i = 0; i < QV_MAX_CONTROLS; ++i) m_Controls[i] = pWrap->m_Controls[i];
    for (int32 i = 0; i < pWrap->m_lFilterCount; ++i) {
        CFilterNode& node = m_Nodes[i];
        const CFilterNode& source = pWrap->m_Nodes[i];
        CFilter* pClone = static_cast<CFilter*>(source.m_pFilter->Clone());
        if (!pClone) return false;
        // A node's old filter is freed only after its replacement has been cloned.
        if (node.m_pFilter) node.m_pFilter->Delete();
        node.m_lParams = source.m_lParams;
        node.m_lChannel = source.m_lChannel;
        node.m_pFilter = pClone;
        ++m_lFilterCount;
    }
    UpdateLatency();
    return true;
}

// ---------------------------------------------------------------------------------------
// Blocks

int32 CFilterWrap::ProcessBlock(float** ppIn, float** ppOut, uint32 dwSamples, bool bAdd)
{
    // Null channel arrays return 0 without taking the lock or touching any state.
    if (!ppIn || !ppOut) return 0;
    CFilterLock lock(m_Lock);
    // A block longer than announced raises the block size; the buffers still stop at kMaxSlice.
    if (dwSamples > m_dwBlockSize) SetBlockSize(dwSamples);
    // A host that never announced a block size still gets buffers before the first block.
    if (m_dwBufferSize < dwSamples && m_dwBufferSize < kMaxSlice) SetBlockSize(m_dwBlockSize);
    if (!m_bStarted) StartProcess();
    // A zero-length block still sets up buffers and starts processing, then returns at once.
    if (dwSamples == 0) return 1;

    if (m_dwBufferSize == 0) {
        // Not even the smallest buffer could be had: answer silence rather than garbage.
        if (!bAdd)
            for (int i = 0; i < 2 && ppOut[i]; ++i) std::memset(ppOut[i], 0, sizeof(float) * dwSamples);
        return 0;
    }

    for (uint32 dwDone = 0; dwDone < dwSamples;) {
        // The slice is the smaller of what remains and the buffer size: 150000 samples with
        // 65536-sample buffers run as 65536, 65536 and 18928.
        const uint32 dwSlice = dwSamples - dwDone < m_dwBufferSize ? dwSamples - dwDone : m_dwBufferSize;
        float* pIn[2] = {ppIn[0] ? ppIn[0] + dwDone : nullptr, ppIn[1] ? ppIn[1] + dwDone : nullptr};
        float* pOut[2] = {ppOut[0] ? ppOut[0] + dwDone : nullptr, ppOut[1] ? ppOut[1] + dwDone : nullptr};

        // Every chain must read the input as it was before the output is cleared or
        // added into, so an input channel that is also an output channel is copied aside.
        float* pSource[2];
        for (int i = 0; i < 2; ++i) {
            pSource[i] = pIn[i];
            // An input that is also either output would be changed by the clearing or by the first
            // chain's output, so it is copied aside first.
            if (pIn[i] && (pIn[i] == pOut[0] || pIn[i] == pOut[1])) {
                std::memcpy(m_pInputCopy[i], pIn[i], sizeof(float) * dwSlice);
                pSource[i] = m_pInputCopy[i];
            }
        }
        QV_ASSERT(kSource, dwSlice <= m_dwBlockSize);
        // Without bAdd the output is cleared, so the chains' last nodes can all add into it.
        if (!bAdd)
            for (int i = 0; i < 2 && pOut[i]; ++i) std::memset(pOut[i], 0, sizeof(float) * dwSlice);
        RunChains(pSource, pOut, dwSlice);
        dwDone += dwSlice;
    }
    return 1;
}

void CFilterWrap::RunChains(float** ppSource, float** ppOut, uint32 dwSamples)
{
    // Only nodes with a chain number of 0 or above are run.
    int32 lPending = 0;
    for (int32 i = 0; i < m_lFilterCount; ++i)
        if (m_Nodes[i].m_lChannel >= 0) ++lPending;

    // With no active nodes, each present source channel is copied to its output.
    if (lPending == 0) {
        for (int i = 0; i < 2; ++i)
            if (ppSource[i] && ppOut[i] && ppSource[i] != ppOut[i])
                std::memcpy(ppOut[i], ppSource[i], sizeof(float) * dwSamples);
        return;
    }

    // Chains run in increasing chain number; numbers without nodes are passed over.
    int32 lChain = -1;
    while (lPending > 0) {
        // Finds the smallest chain number above the one just run: nodes on chains 0, 3, 3 and 7
        // run as chains 0, 3 and 7.
        int32 lNext = INT32_MAX;
        for (int32 i = 0; i < m_lFilterCount; ++i) {
            const int32 n = m_Nodes[i].m_lChannel;
            if (n > lChain && n < lNext) lNext = n;
        }
        lChain = lNext;
        int32 lLeft = 0;
        for (int32 i = 0; i < m_lFilterCount; ++i)
            if (m_Nodes[i].m_lChannel == lChain) ++lLeft;
        lPending -= lLeft;

        bool bFirst = true;
        for (int32 i = 0; i < m_lFilterCount && lLeft > 0; ++i) {
            if (m_Nodes[i].m_lChannel != lChain) continue;
            --lLeft;
            CFilter* pFilter = m_Nodes[i].m_pFilter;
            // The first node reads the source and each later node reads m_pWork, which the node
            // before it wrote.
            float** ppFrom = bFirst ? ppSource : m_pWork;
            // The chain's last node adds into the output so chains sum. Middle nodes get m_pWork
            // as both input and output, so a child must be able to process in place; a single-node
            // chain reads the source and adds straight into the output.
            if (lLeft == 0)
                pFilter->ProcessBlock(ppFrom, ppOut, dwSamples, true);
            else
                pFilter->ProcessBlock(ppFrom, m_pWork, dwSamples, false);
            bFirst = false;
        }
    }
}
