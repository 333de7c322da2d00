// Crisper: a high shelf raising the frequencies above its corner, followed by a
// compander that limits the boosted signal at a fixed input level.
#include "biquad.h"
#include "compander.h"
#include "definition.h"

namespace {

constexpr QVFilterDef kFilters[] = {
    /* 0 */ QVFilterRow<CBiQuadFilter>(0, {{CBiQuadFilter::FILTER, 0.94f}, {CBiQuadFilter::FREQUENCY, 0.7154f},
                                           {CBiQuadFilter::Q, 0.475f}, {CBiQuadFilter::GAIN, 0.656f}}),
    /* 1 */ QVFilterRow<CCompander>(0, {{CCompander::PRE_GAIN, 0.505f}, {CCompander::COMPRESS, 1.0f},
                                        {CCompander::COMP_THRESHOLD, 0.95f}, {CCompander::EXPAND, 0.49f},
                                        {CCompander::EXP_THRESHOLD, 0.465f}, {CCompander::ATTACK, 0.005f},
                                        {CCompander::RELEASE, 0.035f}, {CCompander::SMOOTHING, 0.115f},
                                        {CCompander::POST_GAIN, 0.51f}}),
};

// Map 13 (Delay) keeps its installation default.
constexpr QVMapDef kMaps[] = {
    // map, filter, parameter, at 0, at 1, fixed value, control
    {0, 0, CBiQuadFilter::FILTER, 0.0f, 1.0f, 0.94f, -1},
    {1, 0, CBiQuadFilter::FREQUENCY, 0.3f, 0.92f, 0.715f, 0},
    {2, 0, CBiQuadFilter::Q, 0.0f, 1.0f, 0.475f, -1},
    {3, 0, CBiQuadFilter::GAIN, 0.505f, 1.0f, 0.655f, 1},
    {4, 1, CCompander::PRE_GAIN, 0.0f, 1.0f, 0.505f, -1},
    {5, 1, CCompander::COMPRESS, 0.0f, 1.0f, 1.0f, -1},
    {6, 1, CCompander::COMP_THRESHOLD, 0.0f, 1.0f, 0.95f, -1},
    {7, 1, CCompander::EXPAND, 0.0f, 1.0f, 0.49f, -1},
    {8, 1, CCompander::EXP_THRESHOLD, 0.0f, 1.0f, 0.465f, -1},
    {9, 1, CCompander::ATTACK, 0.0f, 1.0f, 0.005f, -1},
    {10, 1, CCompander::RELEASE, 0.0f, 1.0f, 0.035f, -1},
    {11, 1, CCompander::SMOOTHING, 0.0f, 1.0f, 0.115f, -1},
    {12, 1, CCompander::POST_GAIN, 0.0f, 1.0f, 0.51f, -1},
};

constexpr QVControlDef kControls[] = {
    // name, label, initial value, display, driven maps
    {"Frequency", "Hz", 0.67f, 0, {1}},
    {"Strength", "dB", 0.305f, 0, {3}},
};

constexpr QVPresetDef kPresets[] = {
    {"Crispety", {0.67f, 0.305f}},
    {"Chrunchety", {0.575f, 0.515f}},
    {"Chrunched", {0.36f, 0.635f}},
};

} // namespace

constexpr QVEffectDefinition kQVCrisper =
    QVDefineEffect("Tessary Crisper", QVFourCC('q', 'v', 'c', 'r'), kFilters, kMaps, kControls, kPresets);
