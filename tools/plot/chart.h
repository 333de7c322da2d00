// Line charts drawn with cairo: a title, notes under it, axes with units and a grid, a
// legend, curves. Written as SVG or PNG by the output's extension. The axis layer is the
// small part cairo leaves to us: ticks at 1-2-5 steps on linear axes and at 2 and 5 of
// each decade on log axes.
#pragma once

#include <string>
#include <vector>

struct QVSeries {
    std::string label;          // in the legend; empty: not listed
    std::vector<double> x, y;
    int iColor = 0;             // index into the palette; -1: the reference grey
    bool bDashed = false;
};

struct QVAxis {
    std::string label;          // with its unit, e.g. "Frequency (Hz)"
    double dMin = 0.0, dMax = 1.0;
    bool bLog = false;
};

struct QVChart {
    std::string title;
    std::vector<std::string> notes;  // one line each, under the title
    QVAxis x, y;
    std::vector<QVSeries> series;
};

struct QVChartStyle {
    int iWidth = 960, iHeight = 600;  // of each chart: pixels of a PNG, points of an SVG
    int iTotalHeight = 0;             // when non-zero, the picture's height, shared by the charts
    bool bDark = false;               // light lines on a dark background
};

// "svg" or "png" from a path's extension (any case), or "" for anything else.
std::string QVChartFormat(const std::string& path);

// Draws the charts one above the other into the file, each at the style's size (so the
// picture is that wide and that many times as high, unless a total height is given); throws a file error (QVError) when it
// cannot be written and a usage error for an extension other than .svg or .png.
void QVDrawCharts(const std::vector<QVChart>& charts, const QVChartStyle& style, const std::string& path);

// An axis range that holds every finite value of the series' y between dFloor and
// dCeiling, widened to whole dStep and to at least dMinSpan.
void QVFitAxis(QVAxis& axis, const std::vector<QVSeries>& series, double dStep, double dMinSpan, double dFloor,
               double dCeiling);

// Frees what cairo and fontconfig keep for the life of the process (fonts, their
// configuration), for programs checked for leaks at exit; call it last, drawing no more.
void QVReleaseChartFonts();
