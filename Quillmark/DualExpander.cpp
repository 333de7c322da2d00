// Dual Expander: overlapping high (chain 0) and low (chain 1) bands, each expanded by its
// own amount and driven into its compander at its own level.
#include "biquad.h"
#include "compander.h"
#include "definition.h"

namespace {

// Rows are indexed by the maps' filter column: maps 0–3 set row 0, 4–7 row 1, 8–16 row 2 and 17–25
// row 3. An uncontrolled parameter here equals its map's fixed value. A controlled one equals at 0
// + initial × (at 1 − at 0): row 1's Frequency is 0.058 + 0.351 × 0.942 = 0.3886, and row 2's Pre
// Gain is 0.5018 + 0.806 × 0.2372 ≈ 0.693.
constexpr QVFilterDef kFilters[] = {
    /* 0 */ QVFilterRow<CBiQuadFilter>(0, {{CBiQuadFilter::FILTER, 0.197f}, {CBiQuadFilter::FREQUENCY, 0.3331f},
                                           {CBiQuadFilter::Q, 0.489f}, {CBiQuadFilter::GAIN, 0.0f}}),
    /* 1 */ QVFilterRow<CBiQuadFilter>(1, {{CBiQuadFilter::FILTER, 0.0f}, {CBiQuadFilter::FREQUENCY, 0.3886f},
                                           {CBiQuadFilter::Q, 0.489f}, {CBiQuadFilter::GAIN, 0.0f}}),
    /* 2 */ QVFilterRow<CCompander>(0, {{CCompander::PRE_GAIN, 0.693f}, {CCompander::COMPRESS, 0.825f},
                                        {CCompander::COMP_THRESHOLD, 1.0f}, {CCompander::EXPAND, 0.891f},
                                        {CCompander::EXP_THRESHOLD, 0.971f}, {CCompander::ATTACK, 0.029f},
                                        {CCompander::RELEASE, 0.051f}, {CCompander::SMOOTHING, 0.825f},
                                        {CCompander::POST_GAIN, 0.496f}}),
    /* 3 */ QVFilterRow<CCompander>(1, {{CCompander::PRE_GAIN, 0.6685f}, {CCompander::COMPRESS, 0.825f},
                                        {CCompander::COMP_THRESHOLD, 1.0f}, {CCompander::EXPAND, 0.891f},
                                        {CCompander::EXP_THRESHOLD, 0.971f}, {CCompander::ATTACK, 0.029f},
                                        {CCompander::RELEASE, 0.058f}, {CCompander::SMOOTHING, 0.847f},
                                        {CCompander::POST_GAIN, 0.423f}}),
};

// Maps 26 (a second fixed map for the low band's Post Gain) and 27 (its Delay) keep
// their installation defaults. The high band's Delay has no map.
constexpr QVMapDef kMaps[] = {
    // map, filter, parameter, at 0, at 1, fixed value, control
    {0, 0, CBiQuadFilter::FILTER, 0.0f, 1.0f, 0.197f, -1},
    {1, 0, CBiQuadFilter::FREQUENCY, 0.0f, 0.949f, 0.6f, 0},
    {2, 0, CBiQuadFilter::Q, 0.0f, 1.0f, 0.489f, -1},
    {3, 0, CBiQuadFilter::GAIN, 0.0f, 1.0f, 0.0f, -1},
    {4, 1, CBiQuadFilter::FILTER, 0.0f, 1.0f, 0.0f, -1},
    {5, 1, CBiQuadFilter::FREQUENCY, 0.058f, 1.0f, 0.6f, 0},
    {6, 1, CBiQuadFilter::Q, 0.0f, 1.0f, 0.489f, -1},
    {7, 1, CBiQuadFilter::GAIN, 0.0f, 1.0f, 0.0f, -1},
    {8, 2, CCompander::PRE_GAIN, 0.5018f, 0.739f, 0.5f, 4},
    {9, 2, CCompander::COMPRESS, 0.0f, 0.956f, 0.825f, -1},
    {10, 2, CCompander::COMP_THRESHOLD, 1.0f, 0.679f, 1.0f, -1},
    {11, 2, CCompander::EXPAND, 0.0f, 0.891f, 0.0f, 2},
    {12, 2, CCompander::EXP_THRESHOLD, 0.854f, 0.971f, 0.4f, 2},
    {13, 2, CCompander::ATTACK, 0.0f, 1.0f, 0.029f, -1},
    {14, 2, CCompander::RELEASE, 0.0f, 1.0f, 0.051f, -1},
    {15, 2, CCompander::SMOOTHING, 0.0f, 1.0f, 0.825f, -1},
    {16, 2, CCompander::POST_GAIN, 0.0f, 0.628f, 0.496f, -1},
    {17, 3, CCompander::PRE_GAIN, 0.482f, 0.745f, 0.5f, 3},
    {18, 3, CCompander::COMPRESS, 0.0f, 0.956f, 0.825f, -1},
    {19, 3, CCompander::COMP_THRESHOLD, 1.0f, 0.672f, 1.0f, -1},
    {20, 3, CCompander::EXPAND, 0.0f, 0.891f, 0.0f, 1},
    {21, 3, CCompander::EXP_THRESHOLD, 0.854f, 0.971f, 0.4f, 1},
    {22, 3, CCompander::ATTACK, 0.0f, 1.0f, 0.029f, -1},
    {23, 3, CCompander::RELEASE, 0.0f, 1.0f, 0.058f, -1},
    {24, 3, CCompander::SMOOTHING, 0.5f, 1.0f, 0.847f, -1},
    {25, 3, CCompander::POST_GAIN, 0.0f, 0.628f, 0.423f, -1},
};

// A control's position in this array is the number used in the maps' control column and the slot
// its value fills in each preset. Frequency drives maps 1 and 5, so both bands' corners move at
// once. Expand Low drives the Expand and threshold maps of row 3, and Expand High those of row 2.
// Each Level drives its band's Pre Gain, not its Post Gain.
constexpr QVControlDef kControls[] = {
    // name, label, initial value, display, driven maps
    {"Frequency", "Hz", 0.351f, 1, {1, 5}},
    {"Expand Low", "", 1.0f, 0, {20, 21}},
    {"Expand High", "", 1.0f, 0, {11, 12}},
    {"Low Level", "dB", 0.709f, 0, {17}},
    {"High Level", "dB", 0.806f, 0, {8}},
};

// Each preset gives one value per control, in the order above, and Explosive repeats the initial
// values. Expand Lows sets High Level to 0, so map 8 gives the high band's Pre Gain 0.5018.
constexpr QVPresetDef kPresets[] = {
    {"ExpandHighs", {0.388f, 0.0f, 0.866f, 0.0f, 0.955f}},
    {"Explosive", {0.351f, 1.0f, 1.0f, 0.709f, 0.806f}},
    {"Expand Lows", {0.41f, 1.0f, 0.0f, 0.791f, 0.0f}},
};

} // namespace

// The filter, map, control and preset arrays are passed together, so the indexes between them must
// stay in step whenever any one of them changes.
constexpr QVEffectDefinition kQVDualExpander =
    QVDefineEffect("Tessary Dual Expander", QVFourCC('q', 'v', 'd', 'e'), kFilters, kMaps, kControls, kPresets);
