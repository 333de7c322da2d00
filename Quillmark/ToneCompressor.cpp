// Tone Compressor: a band cut out with a band-pass (chain 1) and compressed, the rest of
// the signal through a notch of the same frequency and Q (chain 0).
#include "biquad.h"
#include "compander.h"
#include "definition.h"

namespace {

// Filters 0 and 1 share frequency and Q and differ only in their FILTER value, so the notch on
// chain 0 and the band-pass on chain 1 split at the same band. Installation gives them maps 0–3
// and 4–7, and the compander gets maps from 8. Values must run in parameter order without gaps, or
// the build fails.
constexpr QVFilterDef kFilters[] = {
    /* 0 */ QVFilterRow<CBiQuadFilter>(0, {{CBiQuadFilter::FILTER, 0.482f}, {CBiQuadFilter::FREQUENCY, 0.41f},
                                           {CBiQuadFilter::Q, 0.0f}, {CBiQuadFilter::GAIN, 0.5f}}),
    /* 1 */ QVFilterRow<CBiQuadFilter>(1, {{CBiQuadFilter::FILTER, 0.343f}, {CBiQuadFilter::FREQUENCY, 0.41f},
                                           {CBiQuadFilter::Q, 0.0f}, {CBiQuadFilter::GAIN, 0.5f}}),
    /* 2 */ QVFilterRow<CCompander>(1, {{CCompander::PRE_GAIN, 1.0f}, {CCompander::COMPRESS, 1.0f},
                                        {CCompander::COMP_THRESHOLD, 1.0f}, {CCompander::EXPAND, 0.0f},
                                        {CCompander::EXP_THRESHOLD, 0.4f}, {CCompander::ATTACK, 0.02f},
                                        {CCompander::RELEASE, 0.04f}, {CCompander::SMOOTHING, 0.5f},
                                        {CCompander::POST_GAIN, 0.0f}}),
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
    {6, 1, CBiQuadFilter::Q, 1.0f, 0.0f, 0.577f, 1},
    {7, 1, CBiQuadFilter::GAIN, 0.0f, 1.0f, 0.5f, -1},
    {8, 2, CCompander::PRE_GAIN, 0.562f, 1.0f, 0.5f, 3},
    {9, 2, CCompander::COMPRESS, 0.0f, 1.0f, 0.0f, 2},
    {10, 2, CCompander::COMP_THRESHOLD, 0.0f, 1.0f, 1.0f, -1},
    {11, 2, CCompander::EXPAND, 0.0f, 1.0f, 0.0f, -1},
    {12, 2, CCompander::EXP_THRESHOLD, 0.0f, 1.0f, 0.4f, -1},
    {13, 2, CCompander::ATTACK, 0.0f, 1.0f, 0.02f, -1},
    {14, 2, CCompander::RELEASE, 0.0f, 1.0f, 0.04f, -1},
    {15, 2, CCompander::SMOOTHING, 0.0f, 1.0f, 0.5f, -1},
    {16, 2, CCompander::POST_GAIN, 0.438f, 0.0f, 0.5f, 3},
};

constexpr QVControlDef kControls[] = {
    // name, label, initial value, display, driven maps
    {"Frequency", "Hz", 0.41f, 0, {1, 5}},
    {"Width", "", 1.0f, QV_DISPLAY_PERCENT, {2, 6}},
    {"Compression", "", 1.0f, 0, {9}},
    {"Threshold", "dB", 1.0f, 1, {8, 16}},
};

// Each row holds one value per control, in control order: Frequency, Width, Compression,
// Threshold. A missing or extra value fails at compile time. Compress Mids repeats the controls'
// initial values.
constexpr QVPresetDef kPresets[] = {
    {"Compress Mids", {0.41f, 1.0f, 1.0f, 1.0f}},
    {"Compress Highs", {0.948f, 0.761f, 0.925f, 1.0f}},
    {"Compress Lows", {0.306f, 0.731f, 0.933f, 0.687f}},
};

} // namespace

// The tables are checked at compile time, so tables that do not fit stop the build. The name must
// be kQV plus the source name that effectlist.def lists, and the catalogue strips the vendor
// prefix to form the short name.
constexpr QVEffectDefinition kQVToneCompressor =
    QVDefineEffect("Tessary Tone Compressor", QVFourCC('q', 'v', 't', 'c'), kFilters, kMaps, kControls, kPresets);
