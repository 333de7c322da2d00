#include "libraryfilters.h"

#include <new>

#include "biquad.h"
#include "chorus.h"
#include "clip.h"
#include "compander.h"
#include "delayfilter.h"
#include "echo.h"
#include "fade.h"
#include "gain.h"
#include "monofilter.h"
#include "multifilter.h"
#include "noise.h"
#include "noisegate.h"
#include "noisereduction.h"
#include "rectify.h"
#include "reverb.h"
#include "ringmod.h"
#include "steroidfilter.h"
#include "toneremove.h"

namespace {

template <class T>
CFilter* Make()
{
    return new (std::nothrow) T;
}

// The elementary filters the effects are built from, then the additional filters.
const QVLibraryFilterInfo kFilters[] = {
    {"Biquad", Make<CBiQuadFilter>, false},
    {"Clipper", Make<CClip>, false},
    {"Compander", Make<CCompander>, false},
    {"Cross Delay", Make<CDelayFilter>, true},
    {"Mono Mixer", Make<CMonoFilter>, true},
    {"Noise Reduction", Make<CNoiseReduction>, false},
    // The echoes feed each other's channel (CEchoUnit): on one channel alone the second
    // line never hears anything, so a mono stream pairs them and they bounce in stereo.
    {"Echo", Make<CEcho>, true},
    {"DJ Echo", Make<CDJEcho>, true},
    {"Reverb", Make<CReverb>, false},
    {"Chorus", Make<CChorus>, false},
    {"Multi Filter", Make<CMultiFilter>, false},
    {"Steroid Filter", Make<CSteroidFilter>, false},
    {"Tone Remover", Make<CToneRemove>, false},
    {"Noise Gate", Make<CNoiseGate>, false},
    {"Gain", Make<CGain>, false},
    {"Fade", Make<CFade>, false},
    {"Noise", Make<CNoise>, false},
    {"Rectifier", Make<CRectify>, false},
    {"Ring Modulator", Make<CRingMod>, false},
};

} // namespace

CLibraryEffect::CLibraryEffect(const char* pName, CFilter* pPrototype)
{
    SetEffectName(pName);
    SetUniqueID(pPrototype->GetUniqueID());
    const bool bInstalled = InstallFilter(pPrototype, true, 0) != nullptr;
    // The controls start at 0; the preset carries the filter's own values.
    AddPreset("Default");
    for (int32 c = 0; c < GetParameterCount(); ++c) SetPresetParameter(0, c, GetControlParam(c)->m_fDefault);
    m_bComplete = bInstalled && GetPresetCount() == 1 && m_Params.GetParameterCount() == pPrototype->GetParameterCount();
}

const QVLibraryFilterInfo* QVLibraryFilters() { return kFilters; }
int QVLibraryFilterCount() { return int(sizeof(kFilters) / sizeof(kFilters[0])); }
