/*
 * Checks the output name, finds and creates the effect named by the first stage, prepares it at
 * the command's rate, then turns the preset, the --set options and --compare into the variants of
 * one plot request, measures them into charts and draws them to the output file. The variants take
 * one of three shapes: every preset with no controls set, one variant per --set option on top of
 * one preset, or a single variant of the preset with all the sets.
 */
#include "plotcommand.h"

#include <cstdio>

#include "errors.h"
#include "plot/chart.h"
#include "plot/plot.h"
#include "registry.h"

std::vector<QVPlotVariant> QVPresetVariants(const CQVHostedEffect& effect)
{
    std::vector<QVPlotVariant> variants;
    // Presets are numbered 0 to GetPresetCount()-1; each variant carries no control values, so it
    // shows the preset alone.
    for (int32 n = 0; n < effect.GetPresetCount(); ++n) variants.push_back(QVPlotVariant{QVPresetName(effect, n), n, {}});
    return variants;
}

int QVPlotCommand(const QVCommandLine& cl)
{
    // Everything the command line names is checked before anything is measured.
    if (QVChartFormat(cl.output).empty())
        throw QVUsageError("'" + cl.output + "': the picture's name must end in .svg or .png");
    // Only the first stage of the command line is plotted.
    const QVStageArgs& args = cl.stages[0];
    const QVRunnable& r = QVFindRunnable(args.effect);
    QVEffectPtr effect = QVCreate(r);
    CQVHostedEffect& e = *effect;
    // Values in units are found at the rate the pictures are measured at.
    e.Prepare(cl.rate, 2, 0);

    QVPlotRequest request;
    request.dwRate = cl.rate;
    request.input = cl.input;
    if (!cl.kind.empty()) request.kinds.push_back(cl.kind);
    // With no --preset, preset 0 is measured.
    const int32 lPreset = args.preset.empty() ? 0 : QVFindPreset(e, args.preset);
    std::vector<std::pair<int32, float>> sets;
    for (const std::string& set : args.sets) sets.push_back(QVParseSet(e, set));

    if (cl.compare && args.sets.empty()) {
        if (!args.preset.empty()) throw QVUsageError("--compare overlays every preset; leave out --preset");
        request.variants = QVPresetVariants(e);
    } else if (cl.compare) {
        // Each --set option is one setting, on top of the preset.
        for (size_t i = 0; i < cl.setStarts.size(); ++i) {
            // setStarts holds where each --set option's values begin in sets; with setStarts {0,
            // 2} and five sets, the first variant takes sets 0 and 1 and the second takes sets 2
            // to 4.
            const size_t end = i + 1 < cl.setStarts.size() ? cl.setStarts[i + 1] : sets.size();
            request.variants.push_back(
                QVPlotVariant{"", lPreset, std::vector<std::pair<int32, float>>(sets.begin() + long(cl.setStarts[i]),
                                                                                 sets.begin() + long(end))});
        }
    } else {
        request.variants.push_back(QVPlotVariant{QVPresetName(e, lPreset), lPreset, sets});
    }

    const std::vector<QVChart> charts = QVMakePlotCharts(e, r.shortName, request);
    QVChartStyle style;
    style.bDark = cl.dark;
    // A width of zero keeps the style's own size; the height is taken only together with a width.
    if (cl.width) {
        style.iWidth = int(cl.width);
        style.iTotalHeight = int(cl.height);
    }
    QVDrawCharts(charts, style, cl.output);
    return QV_EXIT_OK;
}
