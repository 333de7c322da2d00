// Measurements of an effect made by running it, through the render engine, on test
// signals: what the pictures of `quillmark plot` and the help pages show is what the
// effect does to sound, not a formula beside it.
//
// Every measurement runs the effect with two channels, the test signal on the left input
// and silence on the right, and reads the power of both outputs together. An effect that
// works on each channel alone answers on the left output only, so this is its plain
// channel gain; an effect that moves sound between the channels keeps what it moves. That
// is why a mono mixer measures 0 dB flat at every pan position: it sums the inputs (the
// left one carries all the signal) and spreads the sum with a constant-power pan law, so
// the two outputs together hold the input's power. (Feeding both inputs instead would
// measure the mixer's +3 dB of summing two equal channels, and reading the left output
// alone its pan position.)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "renderer.h"

struct QVCurve {
    std::vector<double> x, y;
};

// Magnitude response in dB (outputs over input, fundamental only) at log-spaced
// frequencies from 20 Hz to 20 kHz (those below the Nyquist frequency), with steady
// sines of peak level dLevelDb dBFS, stepped upward in frequency without a break so that
// a level detector stays settled; the first tone plays long enough to settle it.
QVCurve QVMeasureResponse(const QVRenderStage& stage, uint32_t dwRate, double dLevelDb, int iPointsPerOctave = 12);

// The same at the given frequencies (for tests).
QVCurve QVMeasureResponseAt(const QVRenderStage& stage, uint32_t dwRate, double dLevelDb,
                            const std::vector<double>& frequencies);

// Static curve: output level over input level, both in dBFS of a sine's peak (the output
// from the RMS of both channels together), for steady sines of dFrequency stepped upward from dFromDb to dToDb.
QVCurve QVMeasureStatic(const QVRenderStage& stage, uint32_t dwRate, double dFrequency, double dFromDb = -80.0,
                        double dToDb = 6.0, double dStepDb = 2.0);

// A recording and what the effect makes of it: long-term average spectrum (dB per band,
// over log-spaced band centres) and level over time (RMS in dBFS per 50 ms), before and
// after, from the left channel (a mono file's only channel).
struct QVFileMeasurement {
    QVCurve spectrumBefore, spectrumAfter, levelBefore, levelAfter;
    uint32_t dwRate = 0;
    double dSeconds = 0.0;
};
QVFileMeasurement QVMeasureFile(const QVRenderStage& stage, const std::string& path);

// True when the effect holds a level-dependent stage (a compander or noise gate), whose
// pictures are the static curve and responses at several levels.
bool QVIsDynamics(CFilterWrap* pEffect);
