// Expander: one compander expanding below its lower threshold, with an "Expansion" and a
// "Gain" control.
#include "compander.h"
#include "definition.h"

namespace {

constexpr QVFilterDef kFilters[] = {
    /* 0 */ QVFilterRow<CCompander>(0, {{CCompander::PRE_GAIN, 0.5141f}, {CCompander::COMPRESS, 0.0f},
                                        {CCompander::COMP_THRESHOLD, 1.0f}, {CCompander::EXPAND, 0.4469f},
                                        {CCompander::EXP_THRESHOLD, 0.985f}, {CCompander::ATTACK, 0.03f},
                                        {CCompander::RELEASE, 0.1876f}, {CCompander::SMOOTHING, 0.71f},
                                        {CCompander::POST_GAIN, 0.642f}}),
};

// Map 9 (Delay) keeps its installation default.
constexpr QVMapDef kMaps[] = {
    // map, filter, parameter, at 0, at 1, fixed value, control
    {0, 0, CCompander::PRE_GAIN, 0.465f, 0.555f, 0.52f, 0},
    {1, 0, CCompander::COMPRESS, 0.0f, 1.0f, 0.0f, -1},
    {2, 0, CCompander::COMP_THRESHOLD, 0.0f, 1.0f, 1.0f, -1},
    {3, 0, CCompander::EXPAND, 0.0f, 0.82f, 0.69f, 0},
    {4, 0, CCompander::EXP_THRESHOLD, 0.0f, 1.0f, 0.985f, -1},
    {5, 0, CCompander::ATTACK, 0.0f, 1.0f, 0.03f, -1},
    {6, 0, CCompander::RELEASE, 0.095f, 0.265f, 0.235f, 0},
    {7, 0, CCompander::SMOOTHING, 0.52f, 0.59f, 0.71f, -1},
    {8, 0, CCompander::POST_GAIN, 0.5f, 1.0f, 0.505f, 1},
};

constexpr QVControlDef kControls[] = {
    // name, label, initial value, display, driven maps
    {"Expansion", "", 0.545f, 1, {0, 3, 6}},
    {"Gain", "dB", 0.284f, 0, {8}},
};

constexpr QVPresetDef kPresets[] = {
    {"Moderate", {0.545f, 0.284f}},
    {"Explosive", {1.0f, 0.285f}},
    {"Subtle", {0.201f, 0.03f}},
};

} // namespace

constexpr QVEffectDefinition kQVExpander =
    QVDefineEffect("Tessary Expander", QVFourCC('q', 'v', 'e', 'x'), kFilters, kMaps, kControls, kPresets);
