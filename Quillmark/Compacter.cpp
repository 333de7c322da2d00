// Compactor: one compander compressing above its upper threshold; the single control
// "Compression" raises the ratio, lowers the threshold and trims the post gain together.
#include "compander.h"
#include "definition.h"

namespace {

constexpr QVFilterDef kFilters[] = {
    /* 0 */ QVFilterRow<CCompander>(0, {{CCompander::PRE_GAIN, 0.505f}, {CCompander::COMPRESS, 0.995f},
                                        {CCompander::COMP_THRESHOLD, 0.735f}, {CCompander::EXPAND, 0.0f},
                                        {CCompander::EXP_THRESHOLD, 0.4f}, {CCompander::ATTACK, 0.005f},
                                        {CCompander::RELEASE, 0.045f}, {CCompander::SMOOTHING, 0.455f},
                                        {CCompander::POST_GAIN, 0.372f}}),
};

// Map 0 names control 1, which does not exist: no control lists it and it is not fixed,
// so Pre Gain stays as installed. Map 9 (Delay) keeps its installation default.
constexpr QVMapDef kMaps[] = {
    // map, filter, parameter, at 0, at 1, fixed value, control
    {0, 0, CCompander::PRE_GAIN, 0.505f, 1.0f, 0.505f, 1},
    {1, 0, CCompander::COMPRESS, 0.0f, 0.995f, 0.77f, 0},
    {2, 0, CCompander::COMP_THRESHOLD, 0.965f, 0.735f, 0.785f, 0},
    {3, 0, CCompander::EXPAND, 0.0f, 1.0f, 0.0f, -1},
    {4, 0, CCompander::EXP_THRESHOLD, 0.0f, 1.0f, 0.4f, -1},
    {5, 0, CCompander::ATTACK, 0.0f, 1.0f, 0.005f, -1},
    {6, 0, CCompander::RELEASE, 0.0f, 1.0f, 0.045f, -1},
    {7, 0, CCompander::SMOOTHING, 0.51f, 0.445f, 0.455f, -1},
    {8, 0, CCompander::POST_GAIN, 0.51f, 0.372f, 0.455f, 0},
};

constexpr QVControlDef kControls[] = {
    // name, label, initial value, display, driven maps
    {"Compression", "", 1.0f, 0, {1, 2, 8}},
};

constexpr QVPresetDef kPresets[] = {
    {"Moderate", {0.635f}},
    {"Intense", {1.0f}},
    {"Slight", {0.185f}},
};

} // namespace

constexpr QVEffectDefinition kQVCompacter =
    QVDefineEffect("Tessary Compactor", QVFourCC('q', 'v', 'c', 'p'), kFilters, kMaps, kControls, kPresets);
