#include "cli.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "errors.h"
#include "names.h"

const char* QVUsageText()
{
    return "usage:\n"
           "  quillmark list [--names]\n"
           "  quillmark info EFFECT [--preset P] [--set C=V ...]\n"
           "  quillmark render EFFECT [+ EFFECT ...] INPUT OUTPUT [options]\n"
           "  quillmark analyze FILE...\n"
           "  quillmark plot EFFECT [--preset P] [--set C=V ...] [plot options] -o FILE.svg|FILE.png\n"
           "  quillmark --version\n"
           "\n"
           "EFFECT is an effect or library filter: its name with or without the vendor prefix, in any\n"
           "case (\"bass boost\", \"Tessary Bass Boost\"), or its code (\"qvbb\"). Effects joined with '+'\n"
           "run in that order. --preset and --set apply to the effect named last before them.\n"
           "INPUT or OUTPUT '-' is standard input or output (the output as wav, flac or raw: --type).\n"
           "analyze prints each file's peak, true peak, RMS and integrated loudness (EBU R128).\n"
           "\n"
           "options:\n"
           "  --preset NAME|N        factory preset by name or number (default 0)\n"
           "  --set CONTROL=VALUE    control by name or number; VALUE 0..1, or in the control's units\n"
           "                         (120Hz, 6dB, 4:1, 1:2); repeat, or separate with ','\n"
           "  --block N              frames per block, 1..65536 (default 512)\n"
           "  --bits 16|24|32f       output samples (default: 32f for WAV/AIFF, 24 for FLAC)\n"
           "  -t, --type TYPE        output format wav, aiff, flac, ogg or raw (default: the extension's)\n"
           "  --raw-input R:C:BITS   read headerless little-endian samples: rate, channels, 16|24|32f\n"
           "  --tail SECONDS         render this long past the input's end (echo and reverb decays)\n"
           "  --gain DB              change the output's level by DB decibels\n"
           "  --normalize LUFS       bring the output to this integrated loudness, e.g. -16LUFS\n"
           "  --allow-clip           normalize even when integer output then clips\n"
           "  --force                replace a write-protected output\n"
           "  --no-clobber           never replace an existing output\n"
           "  --rate-check           fail (exit 3) when the effects ran slower than real time\n"
           "  --quiet                no progress bar and no summary line\n"
           "\n"
           "plot options:\n"
           "  --kind response|static|spectrum|level   one picture (default: the frequency\n"
           "                         response, and the static curve of a dynamics effect)\n"
           "  --compare              overlay every preset, or each --set option as one setting\n"
           "  --input FILE           draw what the effect does to a file (spectrum, level)\n"
           "  --rate R               sample rate, 8000..384000 Hz (default 48000)\n"
           "  --dark                 light lines on a dark background\n"
           "  --size WxH             the picture's size in pixels, 320x200..4000x4000\n"
           "                         (default 960 wide, 600 high for each picture in it)\n"
           "\n"
           "The output format follows the output's extension: .wav, .aiff, .flac or .ogg.\n"
           "Warnings (clipped samples, output over 0 dBFS, NaN input, dropped tags) go to stderr.\n"
           "Exit status: 0 done, 1 file problem, 2 command-line problem, 3 slower than real time,\n"
           "4 input cut short (what was there is rendered and written), 5 --normalize would clip\n"
           "integer output (nothing written), 130 interrupted. A file output appears only when\n"
           "the render succeeded (or with status 4); a pipe output may end early on failure.\n";
}

namespace {

std::string QVNumberText(double v)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%g", v);
    return sz;
}

const std::vector<std::string> kCommands = {"list", "info", "render", "analyze", "plot", "help"};
const std::vector<std::string> kOptions = {"--preset",     "--set",    "--block",    "--bits",   "--rate-check", "--quiet",
                                           "--names",      "--type",   "--raw-input", "--tail",  "--gain",       "--normalize",
                                           "--allow-clip", "--force",  "--no-clobber", "--kind", "--rate",       "--compare",
                                           "--input",      "--dark",   "--size"};


uint32_t ParseRate(const std::string& text)
{
    errno = 0;
    char* pEnd = nullptr;
    const long long v = std::strtoll(text.c_str(), &pEnd, 10);
    if (text.empty() || *pEnd != '\0' || errno != 0 || v < 8000 || v > 384000)
        throw QVUsageError("--rate " + text + ": give a sample rate from 8000 to 384000 Hz");
    return uint32_t(v);
}

void ParseSize(const std::string& text, uint32_t& width, uint32_t& height)
{
    unsigned w = 0, h = 0;
    char extra = 0;
    if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &extra) != 2 || w < 320 || h < 200 || w > 4000 || h > 4000)
        throw QVUsageError("--size " + text + ": give WIDTHxHEIGHT in pixels, from 320x200 to 4000x4000");
    width = w;
    height = h;
}

std::string ParseKind(const std::string& text)
{
    for (const std::string& k : QVPlotKinds())
        if (k == text) return k;
    throw QVUsageError("unknown kind '" + text + "'" + QVDidYouMean(text, QVPlotKinds()) +
                       " (kinds: " + QVQuotedList(QVPlotKinds(), ", ") + ")");
}

uint32_t ParseBlock(const std::string& text)
{
    errno = 0;
    char* pEnd = nullptr;
    const long long v = std::strtoll(text.c_str(), &pEnd, 10);
    if (text.empty() || *pEnd != '\0' || errno != 0 || v < 1 || v > 65536)
        throw QVUsageError("--block " + text + ": give a number of frames from 1 to 65536");
    return uint32_t(v);
}

// A number in a range, with an optional unit after it ("-16LUFS", "-16 LUFS", "3dB").
double ParseNumber(const std::string& option, const std::string& text, const std::string& unit, double dLow,
                   double dHigh, const std::string& example)
{
    errno = 0;
    char* pEnd = nullptr;
    const double v = std::strtod(text.c_str(), &pEnd);
    std::string rest = pEnd ? pEnd : "";
    while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    const bool bUnit = rest.empty() || QVNormalizeName(rest) == QVNormalizeName(unit);
    if (text.empty() || pEnd == text.c_str() || !bUnit || errno != 0 || !(v >= dLow && v <= dHigh))
        throw QVUsageError(option + " " + text + ": give a number of " + (unit == "s" ? "seconds" : unit) + " from " +
                           QVNumberText(dLow) + " to " + QVNumberText(dHigh) + ", for example " + option + " " + example);
    return v;
}

void SplitSets(const std::string& text, std::vector<std::string>& sets)
{
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string one = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (one.find('=') == std::string::npos)
            throw QVUsageError("--set " + one + ": write CONTROL=VALUE, for example --set Strength=0.5");
        sets.push_back(one);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

} // namespace

const std::vector<std::string>& QVPlotKinds()
{
    static const std::vector<std::string> kinds = {"response", "static", "spectrum", "level"};
    return kinds;
}

QVCommandLine QVParseCommandLine(const std::vector<std::string>& args)
{
    QVCommandLine cl;
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        cl.command = "help";
        return cl;
    }
    cl.command = args[0];
    bool bKnown = false;
    for (const std::string& c : kCommands) bKnown = bKnown || c == cl.command;
    if (!bKnown) throw QVUsageError("unknown command '" + cl.command + "'" + QVDidYouMean(cl.command, kCommands) +
                                    " (commands: list, info, render, analyze, plot)");

    std::vector<std::string> files;
    bool bExpectEffect = cl.command != "list" && cl.command != "analyze";
    for (size_t i = 1; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "-o" && cl.command == "plot") {
            if (i + 1 >= args.size()) throw QVUsageError("-o needs the picture's file name");
            cl.output = args[++i];
            continue;
        }
        if (arg == "-t" && cl.command == "render") arg = "--type";
        if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') {
            std::string value;
            bool bHasValue = false;
            const size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                bHasValue = true;
            }
            auto take = [&]() -> std::string {
                if (bHasValue) return value;
                if (i + 1 >= args.size()) throw QVUsageError(arg + " needs a value");
                return args[++i];
            };
            auto stage = [&]() -> QVStageArgs& {
                if (cl.stages.empty()) throw QVUsageError(arg + " comes before any effect; name the effect first");
                return cl.stages.back();
            };
            const bool bPlot = cl.command == "plot";
            const bool bInfo = cl.command == "info";
            if (arg == "--preset" && (cl.command == "render" || bPlot || bInfo)) stage().preset = take();
            else if (arg == "--set" && bPlot) {
                cl.setStarts.push_back(stage().sets.size());
                SplitSets(take(), stage().sets);
            } else if (arg == "--set" && (cl.command == "render" || bInfo)) SplitSets(take(), stage().sets);
            else if (arg == "--kind" && bPlot) cl.kind = ParseKind(take());
            else if (arg == "--rate" && bPlot) cl.rate = ParseRate(take());
            else if (arg == "--input" && bPlot) cl.input = take();
            else if (arg == "--compare" && bPlot && !bHasValue) cl.compare = true;
            else if (arg == "--dark" && bPlot && !bHasValue) cl.dark = true;
            else if (arg == "--size" && bPlot) ParseSize(take(), cl.width, cl.height);
            else if (arg == "--block" && cl.command == "render") cl.block = ParseBlock(take());
            else if (arg == "--bits" && cl.command == "render") cl.bits = take();
            else if (arg == "--rate-check" && cl.command == "render" && !bHasValue) cl.rateCheck = true;
            else if (arg == "--quiet" && cl.command == "render" && !bHasValue) cl.quiet = true;
            else if (arg == "--names" && cl.command == "list" && !bHasValue) cl.namesOnly = true;
            else if (arg == "--type" && cl.command == "render") cl.type = take();
            else if (arg == "--raw-input" && cl.command == "render") cl.rawInput = take();
            else if (arg == "--tail" && cl.command == "render")
                cl.tail = ParseNumber(arg, take(), "s", 0.0, kQVMostTail, "5");
            else if (arg == "--gain" && cl.command == "render") {
                cl.gain = ParseNumber(arg, take(), "dB", -100.0, 100.0, "-3dB");
                cl.hasGain = true;
            } else if (arg == "--normalize" && cl.command == "render") {
                cl.normalize = ParseNumber(arg, take(), "LUFS", -70.0, 0.0, "-16LUFS");
                cl.hasNormalize = true;
            } else if (arg == "--allow-clip" && cl.command == "render" && !bHasValue) cl.allowClip = true;
            else if (arg == "--force" && cl.command == "render" && !bHasValue) cl.force = true;
            else if (arg == "--no-clobber" && cl.command == "render" && !bHasValue) cl.noClobber = true;
            else
                throw QVUsageError("'" + args[i] + "' is not an option of '" + cl.command + "'" +
                                   QVDidYouMean(arg, kOptions) + "; see 'quillmark help'");
        } else if (arg == "+") {
            if (cl.command != "render" || bExpectEffect || cl.stages.empty())
                throw QVUsageError("'+' joins two effects: EFFECT + EFFECT");
            bExpectEffect = true;
        } else if (bExpectEffect) {
            cl.stages.push_back(QVStageArgs{arg, "", {}});
            bExpectEffect = false;
        } else {
            files.push_back(arg);
        }
    }

    if (cl.command == "help") return cl;
    if (cl.command == "list") {
        if (!files.empty()) throw QVUsageError("'list' takes no arguments, only --names");
        return cl;
    }
    if (cl.command == "analyze") {
        if (files.empty()) throw QVUsageError("'analyze' needs one or more files: quillmark analyze FILE...");
        cl.files = files;
        return cl;
    }
    if (cl.stages.empty() || bExpectEffect)
        throw QVUsageError("name an effect: quillmark " + cl.command + " EFFECT" +
                           (cl.command == "render" ? " INPUT OUTPUT" : "") + " ('quillmark list' shows them)");
    if (cl.command == "plot") {
        if (!files.empty() || cl.stages.size() != 1)
            throw QVUsageError("'plot' takes one effect: quillmark plot EFFECT -o FILE.svg");
        if (cl.output.empty()) throw QVUsageError("'plot' needs the picture's file: -o FILE.svg or -o FILE.png");
        return cl;
    }
    if (cl.command == "info") {
        if (!files.empty() || cl.stages.size() != 1) throw QVUsageError("'info' takes one effect: quillmark info EFFECT");
        return cl;
    }
    if (files.size() != 2)
        throw QVUsageError("'render' needs an input and an output file, got " + std::to_string(files.size()) +
                           " file name(s): quillmark render EFFECT INPUT OUTPUT");
    cl.input = files[0];
    cl.output = files[1];
    if (cl.hasGain && cl.hasNormalize) throw QVUsageError("--gain and --normalize both set the level; give one");
    if (cl.force && cl.noClobber) throw QVUsageError("--force and --no-clobber contradict each other; give one");
    if (!cl.rawInput.empty() && cl.input != "-")
        throw QVUsageError("--raw-input describes standard input; give the input as '-'");
    return cl;
}
