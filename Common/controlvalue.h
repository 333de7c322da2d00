// From a number in the units a control shows (120 Hz, -6 dB, 4:1) back to the control's
// normalized value: what a user types on a command line, or what a host writes into a
// port that speaks the effect's units.
#pragma once

#include "filterwrap.h"

struct QVControlValue {
    // Some value of 0..1 shows the number (to the precision of a float).
    bool bReachable = false;
    // The control value: of all values that match the number (below), the one with the
    // shortest decimal form, so that a number written from a preset's value reads back as
    // exactly that value.
    float fValue = 0.0f;
    // The lowest and highest number the control shows over 0..1; NaN when its text is not
    // a number that rises or falls steadily with the value (then nothing is reachable).
    double dLow = 0.0;
    double dHigh = 0.0;
};

// How the number asked for is meant.
enum QVNumberMatch {
    // As a float a port or a preset file holds: the values whose number, rounded to a
    // float, comes closest to it (a number written from a value reads back as that value).
    QV_MATCH_EXACT,
    // As a person types it: the values whose text shows the number as the display writes
    // it ("120" on a display of whole hertz, "4.70:1" for 4.7), else the closest. A whole
    // number is typed rounded to the nearest.
    QV_MATCH_SHOWN,
};

// The control value of lControl whose number at fRate is dNumber. Pure arithmetic on the
// effect's tables (GetControlNumber, GetControlText, GetControlUnit): it takes no lock and
// allocates nothing, so a plug-in may call it on the audio thread. Searchable are the
// controls whose unit says numeric and monotonic; any other answers not reachable with a
// NaN range.
QVControlValue QVFindControlValue(const CFilterWrap& effect, int32 lControl, double dNumber, float fRate,
                                  QVNumberMatch match = QV_MATCH_EXACT);
