// Bass Boost: a low shelf raising the frequencies below its corner, followed by a
// compander that limits the boosted signal; more boost also means less level into it.
#include "biquad.h"
#include "compander.h"
#include "definition.h"

namespace {

constexpr QVFilterDef kFilters[] = {
    /* 0 */ QVFilterRow<CBiQuadFilter>(0, {{CBiQuadFilter::FILTER, 0.84f}, {CBiQuadFilter::FREQUENCY, 0.4195f},
                                           {CBiQuadFilter::Q, 0.475f}, {CBiQuadFilter::GAIN, 0.6164f}}),
    /* 1 */ QVFilterRow<CCompander>(0, {{CCompander::PRE_GAIN, 0.4128f}, {CCompander::COMPRESS, 1.0f},
                                        {CCompander::COMP_THRESHOLD, 0.95f}, {CCompander::EXPAND, 0.49f},
                                        {CCompander::EXP_THRESHOLD, 0.465f}, {CCompander::ATTACK, 0.0f},
                                        {CCompander::RELEASE, 0.125f}, {CCompander::SMOOTHING, 0.68f},
                                        {CCompander::POST_GAIN, 0.51f}}),
};

// Map 13 (Delay) keeps its installation default.
constexpr QVMapDef kMaps[] = {
    // map, filter, parameter, at 0, at 1, fixed value, control
    {0, 0, CBiQuadFilter::FILTER, 0.0f, 1.0f, 0.84f, -1},
    {1, 0, CBiQuadFilter::FREQUENCY, 0.205f, 0.92f, 0.38f, 0},
    {2, 0, CBiQuadFilter::Q, 0.0f, 1.0f, 0.475f, -1},
    {3, 0, CBiQuadFilter::GAIN, 0.505f, 1.0f, 0.675f, 1},
    {4, 1, CCompander::PRE_GAIN, 0.505f, 0.095f, 0.505f, 1},
    {5, 1, CCompander::COMPRESS, 0.0f, 1.0f, 1.0f, -1},
    {6, 1, CCompander::COMP_THRESHOLD, 0.0f, 1.0f, 0.95f, -1},
    {7, 1, CCompander::EXPAND, 0.0f, 1.0f, 0.49f, -1},
    {8, 1, CCompander::EXP_THRESHOLD, 0.0f, 1.0f, 0.465f, -1},
    {9, 1, CCompander::ATTACK, 0.0f, 1.0f, 0.0f, -1},
    {10, 1, CCompander::RELEASE, 0.0f, 1.0f, 0.125f, -1},
    {11, 1, CCompander::SMOOTHING, 0.0f, 1.0f, 0.68f, -1},
    {12, 1, CCompander::POST_GAIN, 0.0f, 1.0f, 0.51f, -1},
};

constexpr QVControlDef kControls[] = {
    // name, label, initial value, display, driven maps
    {"Frequency", "Hz", 0.3f, 0, {1}},
    {"Strength", "dB", 0.225f, 0, {3, 4}},
};

constexpr QVPresetDef kPresets[] = {
    {"More Bass", {0.3f, 0.225f}},
    {"Reduce Highs", {0.82f, 0.405f}},
    {"Muffle", {0.41f, 0.77f}},
    {"Low Low Low", {0.201f, 0.903f}},
};

} // namespace

constexpr QVEffectDefinition kQVBassBoost =
    QVDefineEffect("Tessary Bass Boost", QVFourCC('q', 'v', 'b', 'b'), kFilters, kMaps, kControls, kPresets);
