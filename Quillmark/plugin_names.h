// How an effect is named outside the catalogue: the slug of its help page and of its LV2
// plug-ins, and the URIs of those plug-ins. The bundle's generator and the help generator
// both take them from here.
#pragma once

#include <cctype>
#include <string>

#include "catalogue.h"
#include "monofilter.h"

// The short name in lower case with hyphens for spaces: "Bass Boost" -> "bass-boost".
inline std::string QVEffectSlug(const QVEffectInfo& info)
{
    std::string slug;
    for (const char* p = info.pShortName; *p; ++p)
        slug += *p == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(*p)));
    return slug;
}

// Whether the effect has a mono form: not when it exists to work on a pair of channels,
// widening them (its Audio Unit form is only-stereo) or mixing them into one (it holds
// the mono mixer). False also when memory is short.
inline bool QVHasMonoForm(const QVEffectInfo& info)
{
    CFilterWrap* pEffect = info.pCreate();
    if (!pEffect) return false;
    bool bMono = !pEffect->IsOnlyStereo();
    for (int32 i = 0; bMono && i < pEffect->GetFilterCount(); ++i)
        if (dynamic_cast<CMonoFilter*>(pEffect->GetFilterNode(i)->m_pFilter)) bMono = false;
    pEffect->Release();
    return bMono;
}

// "urn:tessary:quillmark:bass-boost", or with ":mono" for the mono form.
inline std::string QVLV2URI(const QVEffectInfo& info, bool bMono)
{
    return "urn:tessary:quillmark:" + QVEffectSlug(info) + (bMono ? ":mono" : "");
}
