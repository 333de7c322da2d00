#include "catalogue.h"

#include <cstring>
#include <new>

#include "effects.h"

namespace {

template <class T>
CFilterWrap* Create()
{
    T* pEffect = new (std::nothrow) T;
    if (pEffect && !pEffect->IsComplete()) {
        pEffect->Delete();
        pEffect = nullptr;
    }
    return pEffect;
}

// The channel needs the list names.
const bool QV_ANY_CHANNELS = false;
const bool QV_TWO_CHANNELS = true;

// What the definitions do not say themselves: class, deliverable and entry names.
struct CatalogueRow {
    const QVEffectDefinition* pDefinition;
    const char* pClassName;
    const char* pVSTName;
    const char* pUnitEntry;
    CFilterWrap* (*pCreate)();
    bool bTwoChannels;
};

const CatalogueRow kRows[] = {
#define QV_EFFECT(Source, Class, Deliverable, UnitEntry, Channels) \
    {&kQV##Source, #Class, #Deliverable, #UnitEntry, Create<Class>, Channels},
#include "effectlist.def"
#undef QV_EFFECT
};

constexpr int kCount = int(sizeof(kRows) / sizeof(kRows[0]));

// Every effect name begins with the vendor's name and a space.
const char kVendorPrefix[] = "Tessary ";

struct Catalogue {
    QVEffectInfo entries[kCount];
    Catalogue()
    {
        for (int i = 0; i < kCount; ++i) {
            const CatalogueRow& row = kRows[i];
            const QVEffectDefinition& definition = *row.pDefinition;
            const char* pName = definition.pName;
            const std::size_t prefix = sizeof(kVendorPrefix) - 1;
            entries[i] = QVEffectInfo{pName,
                                      std::strncmp(pName, kVendorPrefix, prefix) == 0 ? pName + prefix : pName,
                                      definition.lCode,
                                      row.pClassName,
                                      row.pVSTName,
                                      row.pUnitEntry,
                                      row.pCreate,
                                      row.bTwoChannels,
                                      definition.lControlCount,
                                      definition.lPresetCount,
                                      &definition};
        }
    }
};

// Built on first use from the definitions, which are constants and so ready before any
// code runs; name, code and counts are thereby never written twice.
const Catalogue& TheCatalogue()
{
    static const Catalogue catalogue;
    return catalogue;
}

} // namespace

const QVEffectInfo* QVCatalogue() { return TheCatalogue().entries; }

int QVCatalogueCount() { return kCount; }

const QVEffectInfo* QVFindEffect(int32 lCode)
{
    for (const QVEffectInfo& info : TheCatalogue().entries)
        if (info.lCode == lCode) return &info;
    return nullptr;
}
