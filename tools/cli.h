// The command line of quillmark, parsed into plain text fields; names are resolved
// against the effects afterwards (registry.h), so parsing needs no effect at all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct QVStageArgs {
    std::string effect;             // as typed: name, short name or code
    std::string preset;             // as typed, or empty for preset 0
    std::vector<std::string> sets;  // "CONTROL=VALUE", in the order given
};

struct QVCommandLine {
    std::string command;            // "list", "info", "render", "plot" or "help"
    std::vector<QVStageArgs> stages;
    std::string input, output;
    uint32_t block = 512;
    std::string bits;               // "", "16", "24" or "32f"
    bool quiet = false;
    bool rateCheck = false;
    bool namesOnly = false;         // list --names
    // plot: the kind of picture ("" for the effect's set), the sample rate, whether the
    // presets or the --set options are compared, where each --set option's values start
    // in the stage's sets, the dark background, the picture's size (0: the default).
    std::string kind;
    uint32_t rate = 48000;
    bool compare = false;
    std::vector<size_t> setStarts;
    bool dark = false;
    uint32_t width = 0, height = 0;
};

// Throws a usage error (QVError) for anything it cannot make sense of.
QVCommandLine QVParseCommandLine(const std::vector<std::string>& args);

// The kinds of picture 'plot' draws ("response", "static", "spectrum", "level";
// tools/plot/plot.h says what each shows).
const std::vector<std::string>& QVPlotKinds();

// The help text.
const char* QVUsageText();
