// The host layer's list of everything a host can run, the format policies and creation
// from the list (hosted.h).
#include <cctype>
#include <cstring>
#include <new>
#include <vector>

#include "definition.h"
#include "hosted.h"

// VST sets neither flag, Audio Unit honours each definition's own only-stereo flag, and streams
// pair every entry that needs or makes two channels.
const QVFormatPolicy kQVVSTPolicy = {false, false};
const QVFormatPolicy kQVUnitPolicy = {true, false};
const QVFormatPolicy kQVStreamPolicy = {false, true};

// ---------------------------------------------------------------------------------------
// The list

namespace {

void MakeSlug(const char* pShortName, char* pSlug, std::size_t size)
{
    std::size_t n = 0;
    // Copies at most size - 1 characters so the terminator always fits; only spaces become
    // hyphens, so "DJ Echo" gives "dj-echo".
    for (const char* p = pShortName; *p && n + 1 < size; ++p)
        pSlug[n++] = *p == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(*p)));
    pSlug[n] = '\0';
}

struct HostableList {
    std::vector<QVHostable> entries;
    HostableList()
    {
        for (int i = 0; i < QVCatalogueCount(); ++i) {
            const QVEffectInfo& info = QVCatalogue()[i];
            // The slug and filter name start empty; a catalogue effect keeps its filter name
            // empty.
            QVHostable entry{info.pName, info.pShortName, info.lCode, {}, {}, info.bTwoChannels, &info, nullptr};
            MakeSlug(info.pShortName, entry.szSlug, sizeof entry.szSlug);
            entries.push_back(entry);
        }
        for (int i = 0; i < QVLibraryFilterCount(); ++i) {
            const QVLibraryFilterInfo& info = QVLibraryFilters()[i];
            // The filter itself knows its code and its own name.
            CFilter* pFilter = info.pCreate();
            // A filter that cannot be created is left out of the list, so entries after it sit one
            // index lower than in the library's table.
            if (!pFilter) continue;
            // The short name is the list name itself, and the code comes from this temporary
            // filter, which is deleted below.
            QVHostable entry{info.pName, info.pName, pFilter->GetUniqueID(), {}, {}, info.bTwoChannels, nullptr, &info};
            char szName[64] = {};
            pFilter->GetEffectName(szName);
            QVCopyName(entry.szFilterName, szName, sizeof entry.szFilterName);
            pFilter->Delete();
            MakeSlug(info.pName, entry.szSlug, sizeof entry.szSlug);
            entries.push_back(entry);
        }
    }
};

const HostableList& TheList()
{
    // Built once on first use; the vector never changes afterwards, so pointers into it stay
    // valid.
    static const HostableList list;
    return list;
}

// A new composite for the entry as the policy runs it, or null.
CFilterWrap* NewEffect(const QVHostable& entry, const QVFormatPolicy& policy)
{
    const bool bPaired = policy.bPairTwoChannels && entry.bTwoChannels;
    if (entry.pEffect) {
        const QVEffectDefinition& definition = *entry.pEffect->pDefinition;
        // Pairing forces only-stereo; otherwise it follows the definition only under the Audio
        // Unit policy. For example, a two-channel effect under the stream policy gives true, and
        // under VST gives false.
        const bool bOnlyStereo = bPaired || (policy.bUnitOnlyStereo && definition.bUnitOnlyStereo);
        CCatalogueEffect* pEffect = new (std::nothrow) CCatalogueEffect(definition, bOnlyStereo);
        if (pEffect && !pEffect->IsComplete()) {
            pEffect->Delete();
            pEffect = nullptr;
        }
        return pEffect;
    }
    CFilter* pPrototype = entry.pFilter->pCreate();
    if (!pPrototype) return nullptr;
    CLibraryEffect* pEffect = new (std::nothrow) CLibraryEffect(entry.pName, pPrototype);
    // The prototype is deleted here whether or not the composite was built.
    pPrototype->Delete();
    if (pEffect && !pEffect->IsComplete()) {
        pEffect->Delete();
        return nullptr;
    }
    // Applied only to a complete composite.
    if (pEffect) pEffect->SetOnlyStereo(bPaired);
    return pEffect;
}

} // namespace

const QVHostable* QVHostables() { return TheList().entries.data(); }
int QVHostableCount() { return int(TheList().entries.size()); }

const QVHostable* QVFindHostable(int32 lCode)
{
    for (const QVHostable& entry : TheList().entries)
        if (entry.lCode == lCode) return &entry;
    return nullptr;
}

const QVHostable* QVFindHostableBySlug(const char* pSlug)
{
    for (const QVHostable& entry : TheList().entries)
        if (std::strcmp(entry.szSlug, pSlug) == 0) return &entry;
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Creation

CQVHostedEffect* CQVHostedEffect::Create(const QVHostable& entry, const QVFormatPolicy& policy)
{
    CFilterWrap* pEffect = NewEffect(entry, policy);
    // NewEffect already discarded incomplete composites, so non-null means complete; Adopt still
    // refuses effects with more than QV_MAX_CONTROLS controls.
    return Adopt(pEffect, pEffect != nullptr);
}

CQVHostedEffect* CQVHostedEffect::Create(int lIndex, const QVFormatPolicy& policy)
{
    if (lIndex < 0 || lIndex >= QVHostableCount()) return nullptr;
    return Create(QVHostables()[lIndex], policy);
}

CQVHostedEffect* CQVHostedEffect::CreateByCode(int32 lCode, const QVFormatPolicy& policy)
{
    const QVHostable* pEntry = QVFindHostable(lCode);
    return pEntry ? Create(*pEntry, policy) : nullptr;
}

