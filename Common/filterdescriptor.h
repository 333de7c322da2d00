// What a library filter is, without an instance: its identity (name, code, how to make
// one) and, per parameter, its name, label, default and display. A parameter's text is a
// pure function of the value and a display context (sample rate, host tempo), so a host
// can show the text of a value it has not set, on any thread, and a composite can show
// its controls' texts from its tables alone. Hosts that draw units themselves read the
// unit, the printf pattern the number is written with, the scale, and the words a choice
// shows with a value for each.
#pragma once

#include <cstdint>
#include <new>

#include "qvnumeric.h"

typedef int32_t int32;
class CFilter;

// What a display depends on besides the value.
struct QVDisplayContext {
    float fSampleRate = 48000.0f;
    // The host's tempo in beats per minute; 0 (or anything not finite and positive) when
    // the host gives none.
    double dTempo = 0.0;
};

// The unit a parameter's number is in.
enum QVUnit {
    QV_UNIT_NONE,      // a plain number, or a word
    QV_UNIT_HZ,
    QV_UNIT_DB,
    QV_UNIT_MS,
    QV_UNIT_PERCENT,
    QV_UNIT_RATIO,     // "n:1", the number is n
    QV_UNIT_INVERSE,   // "1:n", the number is n
    QV_UNIT_DEGREES,
    QV_UNIT_BEATS,
    QV_UNIT_OCTAVES,
    QV_UNIT_COUNT,     // a whole number of things (layers, stages, harmonics)
};

// One word a parameter shows, with a value that shows it.
struct QVWord {
    const char* pText;
    float fValue;
};

struct QVParamDescriptor {
    const char* pName;
    // nullptr: the parameter has no label, and the caller's buffer is left as it was.
    const char* pLabel;
    float fDefault;
    QVUnit eUnit;
    // The pattern the number is written with ("%.2f", "%.2f:1", "1:%.2f"; "%d" for a whole
    // number: the number truncated toward zero); nullptr when the text is always a word.
    const char* pRender;
    // The number grows with a power of the value (frequencies, rates).
    bool bLogarithmic;
    // The number the text shows before it is formatted (before a whole-number display
    // truncates it, so that nearby values keep apart); NaN where the text is a word.
    double (*pfnNumber)(float fValue, const QVDisplayContext& context);
    // Texts that are not the number through the pattern (words, a floor like "-150"):
    // writes the text and returns true, or returns false to let the pattern write it.
    bool (*pfnText)(float fValue, const QVDisplayContext& context, char* pText);
    // The words pfnText shows, with a value for each (nullptr, 0 when none).
    const QVWord* pWords;
    int32 lWordCount;
    // Bytes the text may take with its terminator; 0 for QV_DISPLAY_SIZE.
    int32 lTextSize;
    // Another display used while the host gives a tempo (nullptr when the tempo does not
    // matter).
    const QVParamDescriptor* pWithTempo;
};

// What GetParameterLabel writes for an index the filter does not have.
enum QVLabelOutside {
    QV_OUTSIDE_LEAVE,       // nothing
    QV_OUTSIDE_CLEAR,       // an empty text
    QV_OUTSIDE_CLEAR_ABOVE, // an empty text above the last parameter, nothing below 0
};

struct QVFilterDescriptor {
    const char* pName;
    int32 lUniqueID;
    CFilter* (*pfnCreate)();
    int32 lParamCount;
    const QVParamDescriptor* pParams;
    QVLabelOutside eLabelOutside;

    bool InRange(int32 lIndex) const { return lIndex >= 0 && lIndex < lParamCount; }
};

// The display of a parameter in a context (the tempo variant when the context has a tempo).
const QVParamDescriptor& QVResolveDisplay(const QVParamDescriptor& param, const QVDisplayContext& context);

// The text of a value, as the filter shows it holding that value.
void QVParamText(const QVParamDescriptor& param, float fValue, const QVDisplayContext& context, char* pText);
// The number that text shows before formatting; NaN where it is a word.
double QVParamNumber(const QVParamDescriptor& param, float fValue, const QVDisplayContext& context);
// The label in a context; nullptr when the parameter has none.
const char* QVParamLabel(const QVParamDescriptor& param, const QVDisplayContext& context);

// Every filter of the library, for tools and tests that go through all of them.
const QVFilterDescriptor* const* QVFilterDescriptors(int32* plCount);

// A new default object of the descriptor's class; nullptr when allocation fails.
template <class T>
CFilter* QVCreateFilter()
{
    return new (std::nothrow) T;
}

// Shared number rules of the library's displays.
namespace qvdisplay {
// The level text's number: 20 x ln(x), and -150 at or below 3.16e-8 (QVLevelText).
double LevelNumber(float fValue, const QVDisplayContext&);
bool LevelText(float fValue, const QVDisplayContext&, char* pText);
// (p - 0.5) x 200 truncated: the wet/dry mix of several filters.
double MixNumber(float fValue, const QVDisplayContext&);
// p itself.
double PlainNumber(float fValue, const QVDisplayContext&);
// "Off" at exactly 0 (a delay that is switched off).
bool OffText(float fValue, const QVDisplayContext&, char* pText);
extern const QVWord kOff[1];
} // namespace qvdisplay
