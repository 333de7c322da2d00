// Tone Expander: a band cut out with a band-pass (chain 1) and expanded, the rest of the
// signal through a notch of the same frequency and Q (chain 0).
#include "biquad.h"
#include "compander.h"
#include "definition.h"

namespace {

// This is the same notch and band-pass pair as the Tone Compressor at another frequency. Here the
// compander has compression at 0 and expansion at 0.94, the Expansion control's initial value, and
// Delay keeps the class default.
constexpr QVFilterDef kFilters[] = {
    /* 0 */ QVFilterRow<CBiQuadFilter>(0, {{CBiQuadFilter::FILTER, 0.482f}, {CBiQuadFilter::FREQUENCY, 0.187f},
                                           {CBiQuadFilter::Q, 0.127f}, {CBiQuadFilter::GAIN, 0.5f}}),
    /* 1 */ QVFilterRow<CBiQuadFilter>(1, {{CBiQuadFilter::FILTER, 0.343f}, {CBiQuadFilter::FREQUENCY, 0.187f},
                                           {CBiQuadFilter::Q, 0.127f}, {CBiQuadFilter::GAIN, 0.5f}}),
    /* 2 */ QVFilterRow<CCompander>(1, {{CCompander::PRE_GAIN, 0.828f}, {CCompander::COMPRESS, 0.0f},
                                        {CCompander::COMP_THRESHOLD, 1.0f}, {CCompander::EXPAND, 0.94f},
                                        {CCompander::EXP_THRESHOLD, 0.9882f}, {CCompander::ATTACK, 0.066f},
                                        {CCompander::RELEASE, 0.197f}, {CCompander::SMOOTHING, 0.956f},
                                        {CCompander::POST_GAIN, 0.172f}}),
};

// Map 17 (Delay) keeps its installation default.
constexpr QVMapDef kMaps[] = {
    // map, filter, parameter, at 0, at 1, fixed value, control
    {0, 0, CBiQuadFilter::FILTER, 0.0f, 1.0f, 0.482f, -1},
    {1, 0, CBiQuadFilter::FREQUENCY, 0.0f, 1.0f, 0.6f, 0},
    {2, 0, CBiQuadFilter::Q, 1.0f, 0.0f, 0.577f, 1},
    {3, 0, CBiQuadFilter::GAIN, 0.0f, 1.0f, 0.5f, -1},
    {4, 1, CBiQuadFilter::FILTER, 0.0f, 1.0f, 0.343f, -1},
    {5, 1, CBiQuadFilter::FREQUENCY, 0.0f, 1.0f, 0.6f, 0},
    {6, 1, CBiQuadFilter::Q, 1.0f, 0.0f, 0.0f, 1},
    {7, 1, CBiQuadFilter::GAIN, 0.0f, 1.0f, 0.5f, -1},
    {8, 2, CCompander::PRE_GAIN, 1.0f, 0.438f, 1.0f, 3},
    {9, 2, CCompander::COMPRESS, 0.0f, 1.0f, 0.0f, -1},
    {10, 2, CCompander::COMP_THRESHOLD, 0.0f, 1.0f, 1.0f, -1},
    {11, 2, CCompander::EXPAND, 0.0f, 1.0f, 1.0f, 2},
    {12, 2, CCompander::EXP_THRESHOLD, 0.803f, 1.0f, 0.971f, 2},
    {13, 2, CCompander::ATTACK, 0.0f, 1.0f, 0.066f, -1},
    {14, 2, CCompander::RELEASE, 0.0f, 1.0f, 0.197f, -1},
    {15, 2, CCompander::SMOOTHING, 0.0f, 1.0f, 0.956f, -1},
    {16, 2, CCompander::POST_GAIN, 0.0f, 0.562f, 0.0f, 3},
};

// Expansion drives EXPAND (0 to 1) and its threshold (0.803 to 1) together, and it displays map
// 11. Threshold runs opposite to the Tone Compressor's: pre-gain falls from 1 to 0.438 while
// post-gain rises from 0 to 0.562, and it displays map 16. No control drives compression (map 9).
constexpr QVControlDef kControls[] = {
    // name, label, initial value, display, driven maps
    {"Frequency", "Hz", 0.187f, 0, {1, 5}},
    {"Width", "", 0.873f, QV_DISPLAY_PERCENT, {2, 6}},
    {"Expansion", "", 0.94f, 0, {11, 12}},
    {"Threshold", "dB", 0.306f, 1, {8, 16}},
};

// Dynamic Bass repeats the controls' initial values. Each row needs exactly four values, in
// control order, or QVDefineEffect rejects the tables.
constexpr QVPresetDef kPresets[] = {
    {"Hiss Reduction", {0.843f, 0.903f, 0.94f, 0.276f}},
    {"Dynamic Bass", {0.187f, 0.873f, 0.94f, 0.306f}},
    {"Voice Auto Mute", {0.5f, 0.933f, 0.948f, 0.351f}},
};

} // namespace

// The code 'qvtx' is what QVFindEffect matches against. The only-stereo flag keeps its default,
// false, so the Audio Unit form does not force two channels.
constexpr QVEffectDefinition kQVToneExpander =
    QVDefineEffect("Tessary Tone Expander", QVFourCC('q', 'v', 't', 'x'), kFilters, kMaps, kControls, kPresets);
