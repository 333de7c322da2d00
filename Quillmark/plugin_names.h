// How an effect is named outside the catalogue: the slug of its help page and of its LV2
// plug-ins, and the URIs of those plug-ins. The slugs are the host layer's (hosted.h); the
// bundle's generator and the help generator both take the names from here.
#pragma once

#include <string>

#include "hosted.h"

// The host layer's entry of a catalogue effect.
inline const QVHostable& QVHostableOf(const QVEffectInfo& info) { return *QVFindHostable(info.lCode); }

// The short name in lower case with hyphens for spaces: "Bass Boost" -> "bass-boost".
inline std::string QVEffectSlug(const QVEffectInfo& info) { return QVHostableOf(info).szSlug; }

// Whether the effect has a mono form: not when it exists to work on a pair of channels
// (widening them, mixing them into one, crossing them).
inline bool QVHasMonoForm(const QVHostable& entry) { return !entry.bTwoChannels; }
inline bool QVHasMonoForm(const QVEffectInfo& info) { return QVHasMonoForm(QVHostableOf(info)); }

// "urn:tessary:quillmark:bass-boost", or with ":mono" for the mono form.
inline std::string QVLV2URI(const QVHostable& entry, bool bMono)
{
    return "urn:tessary:quillmark:" + std::string(entry.szSlug) + (bMono ? ":mono" : "");
}
inline std::string QVLV2URI(const QVEffectInfo& info, bool bMono) { return QVLV2URI(QVHostableOf(info), bMono); }
