/*
 * Turns a plot request into finished charts: it prepares the hosted effect at the request's rate,
 * picks the kinds of chart, writes notes naming the settings shown, then measures each kind
 * through measure.h and fits the y axis to the curves. Compared settings each get one curve at one
 * shared level, while a single setting gets curves at several levels or frequencies. The effect
 * must be prepared before any control text is read, because the host's value texts depend on the
 * rate. QVDescribeChart turns a finished chart into one paragraph of text that gives each curve's
 * lowest and highest point.
 */
#include "plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "errors.h"
#include "measure.h"

namespace {

// Input levels of the frequency response: a dynamics effect answers a quiet and a loud
// signal differently, so it gets three; compared settings share one level.
const double kDynamicsLevels[] = {-40.0, -20.0, -6.0};
// A plain effect gets a quiet and a loud curve, drawn with palette colours 0 and 1.
const double kPlainLevels[] = {-30.0, -6.0};
// Each compared setting is measured at this single level, so its curves differ only by the
// setting.
const double kCompareLevel = -20.0;
// Frequencies of the static curve: the middle of the band, and a bass tone where a
// detector ripples with the waveform.
const double kStaticFrequency = 1000.0, kStaticLowFrequency = 100.0;

// The pattern must take exactly one double. The result is cut to fit the 64-byte buffer.
std::string Format(const char* pFormat, double v)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, pFormat, v);
    return sz;
}

// For example, 100 gives "100 Hz" and 12500 gives "12.5 kHz".
std::string Hertz(double f) { return f >= 1000.0 ? Format("%g kHz", f / 1000.0) : Format("%g Hz", f); }

// A control's value as a host shows it: its name, the text at the value, the unit label.
// The effect is prepared at the rate measured, so the host layer's texts are at that rate.
std::string ControlText(CQVHostedEffect& e, int32 c, float fValue)
{
    // The buffers are zeroed so that a text the host leaves unwritten reads as empty; the check on
    // szLabel[0] depends on this.
    char szName[64] = {}, szText[64] = {}, szLabel[64] = {};
    e.GetControlName(c, szName);
    e.GetValueText(c, fValue, szText);
    e.GetControlLabel(c, szLabel);
    std::string text = std::string(szName) + " " + szText;
    // The unit is appended only when the host gives one, so that unitless controls get no trailing
    // space.
    if (szLabel[0]) text += std::string(" ") + szLabel;
    return text;
}

// Every control of a setting, after the preset and the sets, at the rate measured.
std::vector<std::string> ControlTexts(CQVHostedEffect& e, const QVPlotVariant& v)
{
    std::vector<float> values;
    // Starts from the preset's value of every control, indexed like the host's controls.
    for (int32 c = 0; c < e.GetControlCount(); ++c) values.push_back(e.Effect().GetPresetParameterIndexed(v.lPreset, c));
    // Sets are applied in order, so a later set of the same control wins. Indices outside the
    // control count are ignored.
    for (const auto& set : v.sets)
        if (set.first >= 0 && set.first < int32(values.size())) values[size_t(set.first)] = set.second;
    std::vector<std::string> texts;
    for (int32 c = 0; c < int32(values.size()); ++c) texts.push_back(ControlText(e, c, values[size_t(c)]));
    return texts;
}

// One note: the lead, then the items joined with " · " (the chart wraps it to its width).
std::string NoteLine(const std::string& lead, const std::vector<std::string>& items)
{
    std::string line = lead;
    // The first item gets no separator before it. With no items, the line is the lead alone.
    for (size_t i = 0; i < items.size(); ++i) line += (i ? " \xC2\xB7 " : "") + items[i];
    return line;
}

// How every measurement feeds the effect (measure.h says why).
const char* const kChannelNote = "into the left input, both outputs' power together";

// Copies the curve's points, so the series does not depend on the measurement after it is built.
QVSeries Series(const std::string& label, const QVCurve& curve, int iColor, bool bDashed = false)
{
    QVSeries s;
    s.label = label;
    s.x = curve.x;
    s.y = curve.y;
    s.iColor = iColor;
    s.bDashed = bDashed;
    return s;
}

// "−40 dBFS", with a true minus sign.
std::string Dbfs(double dLevel) { return (dLevel < 0 ? "\xE2\x88\x92" : "") + Format("%g dBFS", std::fabs(dLevel)); }

} // namespace

// A file input defaults to spectrum and level. A compander or noise gate defaults to response and
// static. Any other effect defaults to response only.
std::vector<std::string> QVDefaultPlotKinds(CFilterWrap* pEffect, bool bFile)
{
    if (bFile) return {"spectrum", "level"};
    if (QVIsDynamics(pEffect)) return {"response", "static"};
    return {"response"};
}

std::vector<QVChart> QVMakePlotCharts(CQVHostedEffect& effect, const std::string& sName, const QVPlotRequest& request)
{
    CQVHostedEffect* p = &effect;
    // Prepared for two channels, the layout that every measurement in measure.cpp uses.
    effect.Prepare(request.dwRate, 2, 0);
    // A copy, so that missing legend labels can be filled in below without touching the request.
    std::vector<QVPlotVariant> variants = request.variants;
    if (variants.empty()) throw QVUsageError("nothing to plot: no setting of the effect");
    // More than one variant means comparing curves in one chart, one curve per setting.
    const bool bCompare = variants.size() > 1;
    const std::vector<std::string> kinds =
        request.kinds.empty() ? QVDefaultPlotKinds(&effect.Effect(), !request.input.empty()) : request.kinds;
    const uint32 dwRate = request.dwRate;
    const std::string rate = Format("%g Hz", double(dwRate));

    // What the picture holds: the settings (one, or what the compared ones share).
    std::vector<std::string> settingNotes;
    if (bCompare) {
        std::vector<std::string> first = ControlTexts(effect, variants[0]), same;
        // A control is listed only when its text matches in every variant. If two settings differ
        // only in one control, the note lists all the others; if every control differs, no note is
        // written.
        for (size_t i = 0; i < first.size(); ++i) {
            bool bSame = true;
            for (const QVPlotVariant& v : variants) bSame = bSame && ControlTexts(effect, v)[i] == first[i];
            if (bSame) same.push_back(first[i]);
        }
        if (!same.empty()) settingNotes.push_back(NoteLine("Every curve: ", same));
    } else {
        // A setting with no sets is named by its preset's label; otherwise the note says
        // "Settings".
        const std::string lead = variants[0].sets.empty() ? "Preset " + variants[0].label + ": "
                                                           : "Settings: ";
        settingNotes.push_back(NoteLine(lead, ControlTexts(effect, variants[0])));
    }
    // Legend texts of compared set variants: the controls that differ, as a host shows them.
    for (QVPlotVariant& v : variants)
        if (bCompare && v.label.empty()) {
            // Builds a label only for compared variants that have none, from their own sets as
            // "name value unit" and joined with ", ". Controls that come from the preset are left
            // out.
            std::vector<std::string> texts;
            for (const auto& set : v.sets) texts.push_back(ControlText(effect, set.first, set.second));
            std::string label;
            for (const std::string& t : texts) label += (label.empty() ? "" : ", ") + t;
            v.label = label;
        }

    const bool bFileKinds = std::all_of(kinds.begin(), kinds.end(), [](const std::string& k) {
        return k == "spectrum" || k == "level";
    });
    // Checked before any measurement, so a bad combination fails without rendering anything.
    if (!request.input.empty() && !bFileKinds)
        throw QVUsageError("--input draws a file's spectrum and level; --kind " + kinds.front() +
                           " measures the effect alone, so leave out one of them");

    std::vector<QVChart> charts;
    for (const std::string& kind : kinds) {
        QVChart chart;
        chart.notes = settingNotes;
        if (kind == "response") {
            chart.title = sName + ": frequency response";
            // The top matches the last frequency that QVMeasureResponse measures: at 44100 Hz,
            // 0.45 of the rate is 19845 Hz, which is below the 20 kHz cap.
            chart.x = QVAxis{"Frequency (Hz)", 20.0, std::min(20000.0, 0.45 * dwRate), true};
            chart.y.label = "Gain (dB)";
            if (bCompare) {
                for (size_t i = 0; i < variants.size(); ++i) {
                    const QVRenderStage stage{p, variants[i].lPreset, variants[i].sets};
                    chart.series.push_back(
                        Series(variants[i].label, QVMeasureResponse(stage, dwRate, kCompareLevel), int(i)));
                }
                // Inserted at the front, so the measuring conditions come before the setting
                // notes.
                chart.notes.insert(chart.notes.begin(), "Steady sines at " + Dbfs(kCompareLevel) + ", " + std::string(kChannelNote) + "; " + rate);
            } else {
                const QVRenderStage stage{p, variants[0].lPreset, variants[0].sets};
                const bool bDynamics = QVIsDynamics(&effect.Effect());
                // A dynamics effect gets three levels, since it answers quiet and loud input
                // differently.
                std::vector<double> levels(bDynamics ? std::begin(kDynamicsLevels) : std::begin(kPlainLevels),
                                           bDynamics ? std::end(kDynamicsLevels) : std::end(kPlainLevels));
                for (size_t i = 0; i < levels.size(); ++i)
                    chart.series.push_back(Series(Dbfs(levels[i]) + " in", QVMeasureResponse(stage, dwRate, levels[i]), int(i)));
                chart.notes.insert(chart.notes.begin(), "Steady sines at each input level, " + std::string(kChannelNote) + "; " + rate);
            }
            // The y range moves in 6 dB steps, spans at least 12 dB, and is kept between −60 and
            // +36 dB.
            QVFitAxis(chart.y, chart.series, 6.0, 12.0, -60.0, 36.0);
        } else if (kind == "static") {
            chart.title = sName + ": static curve";
            chart.x = QVAxis{"Input level (dBFS)", -80.0, 6.0, false};
            chart.y.label = "Output level (dBFS)";
            // The 1:1 line uses the reference grey (−1) and is dashed. The negative colour also
            // keeps it out of QVDescribeChart.
            QVSeries identity;
            identity.label = "1:1";
            identity.x = {-80.0, 6.0};
            identity.y = {-80.0, 6.0};
            identity.iColor = -1;
            identity.bDashed = true;
            if (bCompare) {
                for (size_t i = 0; i < variants.size(); ++i) {
                    const QVRenderStage stage{p, variants[i].lPreset, variants[i].sets};
                    chart.series.push_back(Series(variants[i].label, QVMeasureStatic(stage, dwRate, kStaticFrequency), int(i)));
                }
                chart.notes.insert(chart.notes.begin(), "Steady " + Hertz(kStaticFrequency) + " sines, " + kChannelNote +
                                                            "; levels of a sine's peak (output from its RMS); " + rate);
            } else {
                const QVRenderStage stage{p, variants[0].lPreset, variants[0].sets};
                chart.series.push_back(Series(Hertz(kStaticFrequency), QVMeasureStatic(stage, dwRate, kStaticFrequency), 0));
                chart.series.push_back(
                    Series(Hertz(kStaticLowFrequency), QVMeasureStatic(stage, dwRate, kStaticLowFrequency), 1, true));
                chart.notes.insert(chart.notes.begin(), "Steady sines, " + std::string(kChannelNote) +
                                                            "; levels of a sine's peak (output from its RMS); " + rate);
            }
            // Added after the measured curves, so these keep palette colours from 0.
            chart.series.push_back(identity);
            QVFitAxis(chart.y, chart.series, 10.0, 40.0, -100.0, 30.0);
            // Keeps the bottom at or above −100 dBFS, even after the range is widened.
            chart.y.dMin = std::max(chart.y.dMin, -100.0);
        } else if (kind == "spectrum" || kind == "level") {
            if (request.input.empty())
                throw QVUsageError("--kind " + kind + " draws a file: add --input FILE");
            if (bCompare) throw QVUsageError("--kind " + kind + " draws one setting; leave out --compare");
            const QVRenderStage stage{p, variants[0].lPreset, variants[0].sets};
            const QVFileMeasurement m = QVMeasureFile(stage, request.input);
            // When the path has no '/', npos + 1 wraps to 0 and the whole path is kept.
            const std::string file = request.input.substr(request.input.find_last_of('/') + 1);
            const std::string what = Format("%.1f s", m.dSeconds) + " of " + file + ", left channel; " +
                                     Format("%g Hz", double(m.dwRate));
            if (kind == "spectrum") {
                chart.title = sName + ": long-term average spectrum";
                chart.x = QVAxis{"Frequency (Hz)", 20.0, std::min(20000.0, 0.45 * m.dwRate), true};
                chart.y.label = "Band level, 1/6 octave (dBFS)";
                // "before" is drawn in the reference grey, so QVDescribeChart reports only the
                // "after" curve.
                chart.series.push_back(Series("before", m.spectrumBefore, -1));
                chart.series.push_back(Series("after", m.spectrumAfter, 0));
                QVFitAxis(chart.y, chart.series, 10.0, 40.0, -120.0, 12.0);
            } else {
                chart.title = sName + ": level over time";
                // The floor of 0.1 s keeps the axis from collapsing for a very short file.
                chart.x = QVAxis{"Time (s)", 0.0, std::max(m.dSeconds, 0.1), false};
                chart.y.label = "RMS level, 50 ms (dBFS)";
                chart.series.push_back(Series("before", m.levelBefore, -1));
                chart.series.push_back(Series("after", m.levelAfter, 0));
                QVFitAxis(chart.y, chart.series, 10.0, 40.0, -100.0, 12.0);
            }
            chart.notes.insert(chart.notes.begin(), what);
        } else {
            throw QVUsageError("unknown kind '" + kind + "'"); // the command line admits QVPlotKinds() only
        }
        charts.push_back(chart);
    }
    return charts;
}

std::string QVDescribeChart(const QVChart& chart)
{
    // The unit of an axis is the text in its label's last parentheses: "Gain (dB)" -> "dB".
    auto unit = [](const std::string& label) {
        // Takes the text between the last '(' and the last ')'. A label without both gives no
        // unit.
        const size_t open = label.find_last_of('('), close = label.find_last_of(')');
        return open != std::string::npos && close > open ? " " + label.substr(open + 1, close - open - 1) : std::string();
    };
    const std::string xUnit = unit(chart.x.label), yUnit = unit(chart.y.label);
    // Values within 0.05 of zero print as 0.0, so a tiny negative value never shows as "-0.0".
    auto y = [&](double v) { return Format("%.1f", std::fabs(v) < 0.05 ? 0.0 : v) + yUnit; };
    // Values of 1000 and above print as whole numbers; smaller ones print with three significant
    // digits, so 20 gives "20".
    auto x = [&](double v) { return Format(std::fabs(v) >= 1000.0 ? "%.0f" : "%.3g", v) + xUnit; };
    std::string text = chart.title + ". " + chart.y.label + " over " + chart.x.label + ", " + x(chart.x.dMin) +
                       " to " + x(chart.x.dMax) + ".";
    for (const QVSeries& s : chart.series) {
        // Skips series with no label, series with no points, and reference-grey series such as the
        // 1:1 line and "before" curves.
        if (s.label.empty() || s.y.empty() || s.iColor < 0) continue;
        size_t lo = 0, hi = 0;
        // The strict comparisons keep the first index of the minimum and of the maximum when a
        // value repeats. s.x is read at the same indices.
        for (size_t i = 0; i < s.y.size(); ++i) {
            if (s.y[i] < s.y[lo]) lo = i;
            if (s.y[i] > s.y[hi]) hi = i;
        }
        // A spread under 0.5 counts as flat: y from −0.2 to 0.1 reads "flat at 0.1 dB", reporting
        // the highest value.
        if (s.y[hi] - s.y[lo] < 0.5)
            text += " " + s.label + ": flat at " + y(s.y[hi]) + ".";
        else
            text += " " + s.label + ": lowest " + y(s.y[lo]) + " at " + x(s.x[lo]) + ", highest " + y(s.y[hi]) +
                    " at " + x(s.x[hi]) + ".";
    }
    return text;
}
