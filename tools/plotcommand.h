// quillmark plot: the effect's pictures into an SVG or PNG file (tools/plot/).
#pragma once

#include "cli.h"
#include "plot/plot.h"

// Every preset of the effect as a setting labelled with the preset's name.
std::vector<QVPlotVariant> QVPresetVariants(const CQVHostedEffect& effect);

// Runs the parsed plot command; throws QVError for the user's mistakes.
int QVPlotCommand(const QVCommandLine& cl);
