/*
 * Turns a parameter descriptor and a display context into the text, the unformatted number and the
 * label a host shows. Each of these first swaps in the descriptor's tempo variant when the context
 * carries a usable tempo. The file also lists every filter descriptor of the library, and holds
 * the shared number and text rules that descriptors point their function pointers at.
 */
#include "filterdescriptor.h"

#include <cmath>
#include <cstdio>
#include <cstring>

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

const QVParamDescriptor& QVResolveDisplay(const QVParamDescriptor& param, const QVDisplayContext& context)
{
    // A tempo counts only when it is finite and above zero, so NaN, infinity, zero and negative
    // tempos all keep the plain display; the variant is taken only when the descriptor has one.
    const bool bTempo = std::isfinite(context.dTempo) && context.dTempo > 0.0;
    return bTempo && param.pWithTempo ? *param.pWithTempo : param;
}

void QVParamText(const QVParamDescriptor& param, float fValue, const QVDisplayContext& context, char* pText)
{
    const QVParamDescriptor& shown = QVResolveDisplay(param, context);
    // The text function gets the first say, and returning false hands the value on to the pattern.
    if (shown.pfnText && shown.pfnText(fValue, context, pText)) return;
    // With no pattern or no number function there is nothing to format, and pText is left exactly
    // as the caller gave it.
    if (!shown.pRender || !shown.pfnNumber) return;
    const double dNumber = shown.pfnNumber(fValue, context);
    // A text size of 0 or below means the library-wide QV_DISPLAY_SIZE.
    const size_t uSize = shown.lTextSize > 0 ? size_t(shown.lTextSize) : size_t(QV_DISPLAY_SIZE);
    // A whole-number display truncates the number toward zero.
    if (std::strcmp(shown.pRender, "%d") == 0)
        std::snprintf(pText, uSize, "%d", QVTruncate(dNumber));
    else
        std::snprintf(pText, uSize, shown.pRender, dNumber);
}

double QVParamNumber(const QVParamDescriptor& param, float fValue, const QVDisplayContext& context)
{
    const QVParamDescriptor& shown = QVResolveDisplay(param, context);
    return shown.pfnNumber ? shown.pfnNumber(fValue, context) : std::nan("");
}

const char* QVParamLabel(const QVParamDescriptor& param, const QVDisplayContext& context)
{
    return QVResolveDisplay(param, context).pLabel;
}

const QVFilterDescriptor* const* QVFilterDescriptors(int32* plCount)
{
    // A function-local static, built once; this order is the order tools and tests walk the
    // filters in.
    static const QVFilterDescriptor* const kAll[] = {
        &CBiQuadFilter::s_Descriptor, &CCompander::s_Descriptor,     &CNoiseReduction::s_Descriptor,
        &CDelayFilter::s_Descriptor,  &CClip::s_Descriptor,          &CMonoFilter::s_Descriptor,
        &CEcho::s_Descriptor,         &CDJEcho::s_Descriptor,        &CReverb::s_Descriptor,
        &CChorus::s_Descriptor,       &CMultiFilter::s_Descriptor,   &CSteroidFilter::s_Descriptor,
        &CToneRemove::s_Descriptor,   &CNoiseGate::s_Descriptor,     &CGain::s_Descriptor,
        &CFade::s_Descriptor,         &CNoise::s_Descriptor,         &CRectify::s_Descriptor,
        &CRingMod::s_Descriptor,
    };
    // The count comes from the array's own size, so adding an entry keeps it right; plCount may be
    // null when only the list is wanted.
    if (plCount) *plCount = int32(sizeof kAll / sizeof kAll[0]);
    return kAll;
}

namespace qvdisplay {

const QVWord kOff[1] = {{"Off", 0.0f}};

double LevelNumber(float fValue, const QVDisplayContext&)
{
    const double dValue = fValue;
    // Natural log times 20: 1.0 gives 0, and 0, negatives and NaN all fail the comparison and give
    // the -150 floor.
    return dValue > 3.16e-8 ? 20.0 * std::log(dValue) : -150.0;
}

bool LevelText(float fValue, const QVDisplayContext&, char* pText)
{
    QVLevelText(fValue, pText);
    return true;
}

// 0.5 gives 0, 0.75 gives 50, 0 gives -100 and 1 gives 100.
double MixNumber(float fValue, const QVDisplayContext&) { return double((fValue - 0.5f) * 200.0f); }

double PlainNumber(float fValue, const QVDisplayContext&) { return double(fValue); }

bool OffText(float fValue, const QVDisplayContext&, char* pText)
{
    // Only exactly zero shows the word (-0.0f compares equal too); any other value returns false
    // so the pattern writes the number.
    if (fValue != 0.0f) return false;
    std::strcpy(pText, "Off");
    return true;
}

} // namespace qvdisplay
