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
    std::string command;            // "list", "info", "render", "analyze", "plot", "help" or "version"
    // help: the text to print and the exit status (0 when asked for, 2 for a bare
    // "quillmark", which is a command line missing its command).
    std::string helpText;
    int helpExit = 0;
    std::vector<QVStageArgs> stages;
    std::string input, output;      // "-" for standard input and output
    std::vector<std::string> files; // analyze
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
    std::string type;               // --type: the output's format, "" for its extension's
    std::string rawInput;           // --raw-input RATE:CHANNELS:BITS, or ""
    double tail = 0.0;              // --tail, seconds past the input's end
    bool hasGain = false;           // --gain
    double gain = 0.0;              // dB
    bool hasNormalize = false;      // --normalize
    double normalize = 0.0;         // LUFS
    bool allowClip = false;         // --allow-clip: normalize even when integer output clips
    bool force = false;             // --force: replace a write-protected output
    bool noClobber = false;         // --no-clobber: never replace an output
    // Many files: the inputs (files and folders) when -o names a folder or several inputs
    // are given; the outputs' names from a pattern; workers; resuming.
    std::vector<std::string> inputs;
    bool outputOption = false;      // the output came with -o
    std::string namePattern;        // --name, "" for the input's own name
    unsigned jobs = 0;              // -j, 0 for the cores
    bool skipExisting = false;      // --skip-existing
    bool json = false;              // --json: list, info, render: the report as JSON on stdout
};

// The longest --tail, in seconds: an hour.
const double kQVMostTail = 3600.0;

// Throws a usage error (QVError) for anything it cannot make sense of.
QVCommandLine QVParseCommandLine(const std::vector<std::string>& args);

// The kinds of picture 'plot' draws ("response", "static", "spectrum", "level";
// tools/plot/plot.h says what each shows).
const std::vector<std::string>& QVPlotKinds();

// The help text of every command (what "quillmark help" prints), or of one command
// ("quillmark help render", "quillmark render --help"); empty for an unknown command.
std::string QVUsageText(const std::string& command = "");
