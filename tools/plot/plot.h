// The pictures of an effect: what `quillmark plot` draws and the help pages show, built
// from measurements (measure.h) into charts (chart.h). One piece of code for both, so a
// help page shows exactly the picture the command draws.
#pragma once

#include <string>
#include <vector>

#include "chart.h"
#include "hosted.h"

// The kinds of picture, as typed after --kind (QVPlotKinds(), cli.h):
//   response  frequency response (magnitude over 20 Hz .. 20 kHz)
//   static    static curve (output level over input level)
//   spectrum  long-term average spectrum of a file, before and after (needs a file)
//   level     level over time of a file, before and after (needs a file)

// One setting of the effect to measure: a preset, then control values, as on a command line.
struct QVPlotVariant {
    std::string label;  // the preset's name, or for compared sets "" (the controls' texts then)
    int32 lPreset = 0;
    std::vector<std::pair<int32, float>> sets;
};

struct QVPlotRequest {
    std::vector<std::string> kinds;  // empty: the set for the effect's class
    std::vector<QVPlotVariant> variants;  // one, or several to overlay
    uint32 dwRate = 48000;
    std::string input;               // a file for "spectrum" and "level"
};

// The kinds drawn when none is asked for: the frequency response, and the static curve
// for an effect with a level detector; for a file, its spectrum and level over time.
std::vector<std::string> QVDefaultPlotKinds(CFilterWrap* pEffect, bool bFile);


// Measures the effect (a new instance, as the registry creates it; its settings and rate
// are changed) and builds one chart per kind, titled with sName. Throws a usage error for a
// kind the request cannot give (a file kind without a file).
std::vector<QVChart> QVMakePlotCharts(CQVHostedEffect& effect, const std::string& sName, const QVPlotRequest& request);

// A text alternative for a chart: what it shows, its axes and each curve's range.
std::string QVDescribeChart(const QVChart& chart);
