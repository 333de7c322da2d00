/*
 * Turns the quillmark command line into a QVCommandLine and builds the help texts from the same
 * option declarations. QVParser declares every command and option once in CLI11; the values land
 * in raw text fields and are checked afterwards by the Parse helpers, so every error is a
 * QVUsageError in the program's own words. QVParseCommandLine handles the no-argument,
 * unknown-command and help cases itself, marks words after "--", and parses the rest. It then
 * reads the positional words, --preset and --set back in the order given to build the effect
 * chain, and finishes with per-command checks. QVUsageText assembles help from kCommands, kIntro,
 * kOutro and OptionLines over a parser kept for help only.
 */
#include "cli.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "errors.h"
#include "names.h"

namespace {

// %g keeps range bounds short in messages: 384000 prints as "384000", -70.0 as "-70" and 0.5 as
// "0.5".
std::string QVNumberText(double v)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%g", v);
    return sz;
}


// Only a whole decimal number passes: pEnd must reach the end, so "48k" or "48000.0" fail, and
// errno catches overflow. Example: "44100" gives 44100, while "4000" is below 8000 and throws.
uint32_t ParseRate(const std::string& text)
{
    // strtoll sets errno only on failure, so a value left over from an earlier call would
    // otherwise reject valid text.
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
    // sscanf returns 2 only when both numbers were read and nothing follows them; the trailing %c
    // turns "800x600px" or a trailing space into 3, and "800x" gives 1. Both fail.
    if (std::sscanf(text.c_str(), "%ux%u%c", &w, &h, &extra) != 2 || w < 320 || h < 200 || w > 4000 || h > 4000)
        throw QVUsageError("--size " + text + ": give WIDTHxHEIGHT in pixels, from 320x200 to 4000x4000");
    width = w;
    height = h;
}

// Matches the kind exactly, case included, and returns the stored string; otherwise throws with a
// suggestion and the list of kinds.
std::string ParseKind(const std::string& text)
{
    for (const std::string& k : QVPlotKinds())
        if (k == text) return k;
    throw QVUsageError("unknown kind '" + text + "'" + QVDidYouMean(text, QVPlotKinds()) +
                       " (kinds: " + QVQuotedList(QVPlotKinds(), ", ") + ")");
}

// Parsed the same way as ParseRate, but the range is 1 to 65536 frames.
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
    // Reset for the same reason as in ParseRate: strtod sets errno only on overflow or underflow.
    errno = 0;
    char* pEnd = nullptr;
    const double v = std::strtod(text.c_str(), &pEnd);
    std::string rest = pEnd ? pEnd : "";
    while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    // The text after the number, with leading spaces dropped, must be empty or the unit as
    // QVNormalizeName compares it. Example: "-16 LUFS" gives -16, while "-16dB" for --normalize is
    // refused.
    const bool bUnit = rest.empty() || QVNormalizeName(rest) == QVNormalizeName(unit);
    // pEnd at the start means no number was read. The negated range test also refuses NaN, which
    // strtod accepts and which fails every comparison.
    if (text.empty() || pEnd == text.c_str() || !bUnit || errno != 0 || !(v >= dLow && v <= dHigh))
        throw QVUsageError(option + " " + text + ": give a number of " + (unit == "s" ? "seconds" : unit) + " from " +
                           QVNumberText(dLow) + " to " + QVNumberText(dHigh) + ", for example " + option + " " + example);
    return v;
}

// Splits at every comma, and each piece must hold '='. "Strength=0.5,Mix=1" adds two entries; an
// empty text or a trailing comma leaves a piece without '=' and throws.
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



// What each command is for: its synopsis and the words under it in the help.
struct QVCommandHelp {
    const char* pName;
    const char* pSynopsis;
    const char* pAbout;
};
// The order of this table sets the order of the usage lines, the subcommands created in QVParser,
// and the names offered by QVDidYouMean.
const QVCommandHelp kCommands[] = {
    {"list", "quillmark list [--names]", "the eleven effects and the library filters, their controls and presets"},
    {"info", "quillmark info EFFECT [--preset P] [--set C=V ...]",
     "one effect: latency, controls with their texts (after --preset and --set), presets"},
    {"render", "quillmark render EFFECT [+ EFFECT ...] INPUT OUTPUT [options]\n"
               "  quillmark render EFFECT [+ EFFECT ...] INPUT... -o FOLDER [options]",
     "runs the effects over INPUT and writes OUTPUT ('-' for standard input or output)"},
    {"analyze", "quillmark analyze FILE...", "each file's peak, true peak, RMS and integrated loudness (EBU R128)"},
    {"plot", "quillmark plot EFFECT [--preset P] [--set C=V ...] [plot options] -o FILE.svg|FILE.png",
     "measured pictures of an effect: frequency response, static curve, a file's spectrum and level"},
    {"help", "quillmark help [COMMAND]", "this text, or one command's"},
};

// Shown in the full help and under the help of info, render and plot.
const char* const kIntro =
    "EFFECT is an effect or library filter: its name with or without the vendor prefix, in any\n"
    "case (\"bass boost\", \"Tessary Bass Boost\"), its VST file name (\"TessaryBassBoost\"), or its\n"
    "code (\"qvbb\"). Effects joined with '+' run in that order. --preset and --set apply to the\n"
    "effect named last before them. A control's value is 0..1, or in the units it shows\n"
    "(120Hz, 6dB, 4:1). INPUT or OUTPUT '-' is standard input or output (the output as wav,\n"
    "flac or raw: --type).\n";

// Shown in the full help and under render's help.
const char* const kOutro =
    "The output format follows the output's extension: .wav, .aiff, .flac or .ogg.\n"
    "Warnings (clipped samples, output over 0 dBFS, NaN input, dropped tags) go to stderr.\n"
    "Exit status: 0 done, 1 file problem, 2 command-line problem, 3 slower than real time,\n"
    "4 input cut short (what was there is rendered and written), 5 --normalize would clip\n"
    "integer output (nothing written), 6 some files of a batch failed, 130 interrupted.\n"
    "A file output appears only when the render succeeded (or with status 4); a pipe output\n"
    "may end early on failure.\n";

// The options of every command, declared once: the parser reads them and the help
// prints them from here. The values land in raw text first and are checked after the
// parse, so every message is the program's own.
struct QVParser {
    CLI::App app{"", "quillmark"};
    // Subcommands by name. The parse finds the command that was given by asking each of them
    // whether it parsed.
    std::map<std::string, CLI::App*> commands;
    // Per command: the positional words and the chain options, read back in order.
    std::map<std::string, CLI::Option*> words, presets, sets;
    std::map<std::string, std::vector<std::string>> wordValues, presetValues, setValues;
    // Raw option texts, checked only after the parse; an empty text means the option was not
    // given.
    std::string block, bits, type, rawInput, tail, gain, normalize, output;
    std::string kind, rate, input, size;
    bool quiet = false, rateCheck = false, names = false, allowClip = false, force = false, noClobber = false;
    bool compare = false, dark = false, version = false, skipExisting = false, json = false;
    std::string jobs, name;
    std::string helpTopic;

    QVParser()
    {
        app.set_help_flag("-h,--help", "this text");
        app.add_flag("--version", version, "the program's version");
        for (const QVCommandHelp& c : kCommands) {
            CLI::App* sub = app.add_subcommand(c.pName, c.pAbout);
            sub->set_help_flag("-h,--help", "this command's options");
            // With extras allowed, CLI11 leaves unknown words in remaining() instead of throwing;
            // QVParseCommandLine reports the first of them with a suggestion.
            sub->allow_extras(); // unknown options are refused with the program's own words
            commands[c.pName] = sub;
        }
        CLI::App* list = commands["list"];
        list->add_flag("--names", names, "only the effects' names, one a line");
        list->add_flag("--json", json, "everything as JSON");
        commands["info"]->add_flag("--json", json, "everything as JSON");
        // Gives list a positional so that stray words reach the "takes no arguments" message
        // rather than a CLI11 error.
        words["list"] = list->add_option("words", wordValues["list"]);

        // The three chain commands share the positional words, --preset and --set. Each option may
        // repeat, and allow_extra_args(false) makes each occurrence take exactly one value, so the
        // word after it stays positional.
        for (const char* pChain : {"info", "render", "plot"}) {
            CLI::App* sub = commands[pChain];
            words[pChain] = sub->add_option("words", wordValues[pChain]);
            presets[pChain] = sub->add_option("-p,--preset", presetValues[pChain],
                                              "factory preset by name or number (default 0)")
                                  ->type_name("NAME|N")
                                  ->allow_extra_args(false);
            sets[pChain] = sub->add_option("-s,--set", setValues[pChain],
                                           "control by name or number; VALUE 0..1, or in the control's units "
                                           "(120Hz, 6dB, 4:1, 1:2); repeat, or separate with ','")
                               ->type_name("CONTROL=VALUE")
                               ->allow_extra_args(false);
        }

        CLI::App* render = commands["render"];
        // Both render and plot bind -o to the same output field.
        render->add_option("-o,--output", output, "the output file, or the folder of a batch: every INPUT (files, "
                                                  "and folders searched recursively) is rendered into it")
            ->type_name("FILE|DIR");
        render->add_option("--name", name, "a batch's output names: {name} (the input's, the default), {stem}, "
                                           "{ext} (without the dot), {effect}; e.g. '{stem}-{effect}.flac'")
            ->type_name("PATTERN");
        render->add_option("-j,--jobs", jobs, "files rendered at once in a batch (default: the cores)")->type_name("N");
        render->add_flag("--skip-existing", skipExisting, "leave an output that exists (resume a batch or a script)");
        render->add_flag("--json", json, "the summary as JSON on standard output (of every file in a batch)");
        render->add_option("--block", block, "frames per block, 1..65536 (default 512)")->type_name("N");
        render->add_option("--bits", bits, "output samples (default: 32f for WAV/AIFF, 24 for FLAC)")->type_name("16|24|32f");
        render->add_option("-t,--type", type, "output format wav, aiff, flac, ogg or raw (default: the extension's)")
            ->type_name("TYPE");
        render->add_option("--raw-input", rawInput, "read headerless little-endian samples: rate, channels, 16|24|32f")
            ->type_name("R:C:BITS");
        render->add_option("--tail", tail, "render this long past the input's end (echo and reverb decays)")
            ->type_name("SECONDS");
        render->add_option("--gain", gain, "change the output's level by DB decibels")->type_name("DB");
        render->add_option("--normalize", normalize, "bring the output to this integrated loudness, e.g. -16LUFS")
            ->type_name("LUFS");
        render->add_flag("--allow-clip", allowClip, "normalize even when integer output then clips");
        render->add_flag("--force", force, "replace a write-protected output");
        render->add_flag("--no-clobber", noClobber, "never replace an existing output");
        render->add_flag("--rate-check", rateCheck, "fail (exit 3) when the effects ran slower than real time");
        render->add_flag("-q,--quiet", quiet, "no progress bar and no summary line");

        // analyze's words are its files; help's words are handled before the parse in
        // QVParseCommandLine.
        words["analyze"] = commands["analyze"]->add_option("words", wordValues["analyze"]);

        CLI::App* plot = commands["plot"];
        plot->add_option("-o,--output", output, "the picture's file, .svg or .png")->type_name("FILE");
        plot->add_option("--kind", kind, "one picture (default: the frequency response, and the static curve "
                                         "of a dynamics effect)")
            ->type_name("response|static|spectrum|level");
        plot->add_flag("--compare", compare, "overlay every preset, or each --set option as one setting");
        plot->add_option("--input", input, "draw what the effect does to a file (spectrum, level)")->type_name("FILE");
        plot->add_option("--rate", rate, "sample rate, 8000..384000 Hz (default 48000)")->type_name("R");
        plot->add_flag("--dark", dark, "light lines on a dark background");
        plot->add_option("--size", size, "the picture's size in pixels, 320x200..4000x4000 (default 960 wide, "
                                         "600 high for each picture in it)")
            ->type_name("WxH");

        words["help"] = commands["help"]->add_option("words", wordValues["help"]);

        // An option with one value given twice: the last one counts, as in most tools.
        for (const auto& c : commands)
            for (CLI::Option* opt : c.second->get_options())
                if (opt->get_type_size() != 0 && opt != words[c.first] && opt != presets[c.first] && opt != sets[c.first])
                    opt->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
};

// "  -p, --preset NAME|N   factory preset ..." for each option of a command but its help.
std::string OptionLines(const CLI::App& sub)
{
    std::string text;
    // Skips positionals, which have no long name, and the help flag. A long-only option is
    // indented by four spaces to line up with "-x, ". The value name is added only for options
    // that take a value, since flags have type size 0.
    for (const CLI::Option* opt : sub.get_options()) {
        if (opt->get_lnames().empty() || opt == sub.get_help_ptr()) continue;
        std::string names;
        for (const std::string& n : opt->get_snames()) names += "-" + n + ", ";
        for (const std::string& n : opt->get_lnames()) names += "--" + n;
        if (opt->get_snames().empty()) names = "    " + names;
        if (!opt->get_type_name().empty() && opt->get_type_size() != 0) names += " " + opt->get_type_name();
        // The description in a column of its own, wrapped to fit 90 columns.
        std::vector<std::string> lines(1);
        const std::string description = opt->get_description();
        for (size_t at = 0; at < description.size();) {
            size_t end = description.find(' ', at);
            if (end == std::string::npos) end = description.size();
            const std::string word = description.substr(at, end - at);
            // Greedy wrapping at 63 characters, so that 27 columns of indent plus 63 make 90. A
            // single word longer than 63 still gets a line of its own, unbroken.
            if (!lines.back().empty() && lines.back().size() + 1 + word.size() > 63) lines.emplace_back();
            lines.back() += (lines.back().empty() ? "" : " ") + word;
            at = end + 1;
        }
        const std::string indent(27, ' ');
        // The names column is 25 wide after two spaces. "    --raw-input R:C:BITS" is 24
        // characters and gets one space of padding; anything longer than 24 goes on a line of its
        // own, and its description starts on the next line.
        if (names.size() > 24) text += "  " + names + "\n" + indent;
        else text += "  " + names + std::string(25 - names.size(), ' ');
        for (size_t i = 0; i < lines.size(); ++i) text += (i ? indent : "") + lines[i] + "\n";
    }
    return text;
}

// Built once on first use and used only for help text. A parse builds its own QVParser, because
// the options write into the parser's fields.
const QVParser& HelpParser()
{
    static const QVParser parser;
    return parser;
}

// The candidates QVDidYouMean chooses from for an unknown command.
std::vector<std::string> CommandNames()
{
    std::vector<std::string> names;
    for (const QVCommandHelp& c : kCommands) names.push_back(c.pName);
    return names;
}

// Every long name of the command, --help included, for suggestions after an unknown option.
std::vector<std::string> OptionNames(const CLI::App& sub)
{
    std::vector<std::string> names;
    for (const CLI::Option* opt : sub.get_options())
        for (const std::string& n : opt->get_lnames()) names.push_back("--" + n);
    return names;
}

} // namespace

// An empty command gives the full text, a known command gives its own text, and any other name
// gives "", which QVParseCommandLine turns into an error.
std::string QVUsageText(const std::string& command)
{
    const QVParser& parser = HelpParser();
    if (command.empty()) {
        std::string text = "usage:\n";
        for (const QVCommandHelp& c : kCommands) text += std::string("  ") + c.pSynopsis + "\n";
        text += "  quillmark --version\n\n";
        text += kIntro;
        text += "\nrender options:\n" + OptionLines(*parser.commands.at("render"));
        text += "\nplot options (and --preset, --set):\n";
        // Plot's entries for --preset and --set are removed here. The first match is each option's
        // own line, because both come before --compare, whose description also mentions --set.
        std::string plot = OptionLines(*parser.commands.at("plot"));
        // --preset and --set are shown once, with render's.
        for (const char* pShown : {"--preset", "--set"}) {
            const size_t at = plot.find(pShown);
            if (at == std::string::npos) continue;
            const size_t lineStart = plot.rfind('\n', at) == std::string::npos ? 0 : plot.rfind('\n', at) + 1;
            size_t lineEnd = plot.find('\n', at);
            // An entry runs over the wrapped lines that begin with the indent, and stops at the
            // next option's line: "  -s, --set" after --preset and "  -o, --output" after --set.
            // The erase takes the closing newline too.
            while (lineEnd != std::string::npos && plot.compare(lineEnd + 1, 4, "    ") == 0 &&
                   plot.compare(lineEnd + 1, 5, "    -") != 0)
                lineEnd = plot.find('\n', lineEnd + 1);
            plot.erase(lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd + 1 - lineStart);
        }
        text += plot;
        text += "\nlist options:\n" + OptionLines(*parser.commands.at("list"));
        text += "\nEvery command takes -h, --help; 'quillmark help COMMAND' shows one command.\n\n";
        text += kOutro;
        return text;
    }
    for (const QVCommandHelp& c : kCommands)
        if (command == c.pName) {
            std::string text = std::string("usage: ") + c.pSynopsis + "\n" + c.pAbout + "\n";
            const std::string options = OptionLines(*parser.commands.at(c.pName));
            if (!options.empty()) text += "\noptions:\n" + options;
            if (command == "info" || command == "render" || command == "plot") text += std::string("\n") + kIntro;
            if (command == "render") text += std::string("\n") + kOutro;
            return text;
        }
    return "";
}

// Used by ParseKind and in its error message.
const std::vector<std::string>& QVPlotKinds()
{
    static const std::vector<std::string> kinds = {"response", "static", "spectrum", "level"};
    return kinds;
}

QVCommandLine QVParseCommandLine(const std::vector<std::string>& args)
{
    QVCommandLine cl;
    // No arguments at all print the full help, with the usage exit status in helpExit.
    if (args.empty()) {
        cl.command = "help";
        cl.helpText = QVUsageText();
        cl.helpExit = QV_EXIT_USAGE;
        return cl;
    }
    // A first word that is no option must be a command: say which one was meant.
    if (args[0].empty() || args[0][0] != '-') {
        bool bKnown = false;
        for (const QVCommandHelp& c : kCommands) bKnown = bKnown || args[0] == c.pName;
        if (!bKnown)
            throw QVUsageError("unknown command '" + args[0] + "'" + QVDidYouMean(args[0], CommandNames()) +
                               " (commands: list, info, render, analyze, plot, help)");
    }

    // "help COMMAND": the command named is a word here, not a command to parse.
    if (args[0] == "help") {
        if (args.size() > 2) throw QVUsageError("'help' takes one command: quillmark help render");
        cl.command = "help";
        cl.helpText = QVUsageText(args.size() == 2 ? args[1] : "");
        if (cl.helpText.empty())
            throw QVUsageError("unknown command '" + args[1] + "'" + QVDidYouMean(args[1], CommandNames()) +
                               " (commands: list, info, render, analyze, plot, help)");
        return cl;
    }

    // After "--" every word is a name, even one that starts with '-' ("-take1.wav"). The
    // parser ends a command's options there but hands the rest to no one, so those words
    // are marked as no option and unmarked below.
    const char kMark = '\x01';
    std::vector<std::string> words;
    bool bNamesOnly = false;
    for (const std::string& a : args) {
        // Only the first "--" switches to names and is dropped; a later "--" becomes a marked
        // name.
        if (a == "--" && !bNamesOnly) bNamesOnly = true;
        else words.push_back(bNamesOnly ? kMark + a : a);
    }
    QVParser p;
    std::vector<std::string> reversed(words.rbegin(), words.rend()); // CLI11 takes them last first
    try {
        p.app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        cl.command = "help";
        for (const auto& c : p.commands)
            if (c.second->parsed()) cl.helpText = QVUsageText(c.first);
        if (cl.helpText.empty()) cl.helpText = QVUsageText();
        return cl;
    } catch (const CLI::ArgumentMismatch& e) {
        // "--preset: 1 required TEXT missing"
        const std::string what = e.what();
        const size_t colon = what.find(':');
        throw QVUsageError((colon == std::string::npos ? what : what.substr(0, colon)) + " needs a value");
    } catch (const CLI::ParseError& e) {
        throw QVUsageError(std::string(e.what()) + "; see 'quillmark help'");
    }
    // Tested against the original words, so "--version list" or "--version -q" is refused.
    if (p.version) {
        if (args.size() != 1) throw QVUsageError("--version takes nothing else");
        cl.command = "version";
        return cl;
    }
    CLI::App* pSub = nullptr;
    for (const auto& c : p.commands)
        if (c.second->parsed()) {
            cl.command = c.first;
            pSub = c.second;
        }
    if (!pSub) throw QVUsageError("name a command: list, info, render, analyze, plot or help; see 'quillmark help'");

    // Anything that looks like an option and is not one of this command's.
    for (std::string extra : pSub->remaining()) {
        if (!extra.empty() && extra[0] == kMark) extra.erase(0, 1);
        std::string name = extra.substr(0, extra.find('='));
        throw QVUsageError("'" + extra + "' is not an option of '" + cl.command + "'" +
                           QVDidYouMean(name, OptionNames(*pSub)) + "; see 'quillmark help " + cl.command + "'");
    }

    // The chain: the positional words, --preset and --set in the order given.
    std::vector<std::string> files;
    // True while the next positional word names an effect. It starts true for chain commands, so
    // the first word is the effect.
    bool bExpectEffect = cl.command == "info" || cl.command == "render" || cl.command == "plot";
    const bool bChain = bExpectEffect;
    size_t iWord = 0, iPreset = 0, iSet = 0;
    // parse_order lists the options in the order they appeared. Stepping iWord, iPreset and iSet
    // through the value vectors in that order ties each --preset and --set to the effect named
    // last before it.
    for (const CLI::Option* opt : pSub->parse_order()) {
        if (opt == p.words[cl.command]) {
            std::string arg = p.wordValues[cl.command][iWord++];
            const bool bMarked = !arg.empty() && arg[0] == kMark;
            if (bMarked) arg.erase(0, 1);
            // '+' joins effects only in render, only after an effect, and never twice in a row.
            // "render a + + b", a leading '+', or "info a + b" all throw. A marked '+' is a file
            // name.
            if (arg == "+" && bChain && !bMarked) {
                if (cl.command != "render" || bExpectEffect || cl.stages.empty())
                    throw QVUsageError("'+' joins two effects: EFFECT + EFFECT");
                bExpectEffect = true;
            } else if (bExpectEffect) {
                // A new stage starts with no preset and no sets.
                cl.stages.push_back(QVStageArgs{arg, "", {}});
                bExpectEffect = false;
            } else {
                // Every other word is a file, even for info, plot and list; those commands refuse
                // files further down.
                files.push_back(arg);
            }
            continue;
        }
        const bool bPreset = bChain && opt == p.presets[cl.command];
        const bool bSet = bChain && opt == p.sets[cl.command];
        if (!bPreset && !bSet) continue;
        const std::string option = bPreset ? "--preset" : "--set";
        if (cl.stages.empty()) throw QVUsageError(option + " comes before any effect; name the effect first");
        if (bPreset) {
            // A second --preset for the same effect replaces the first.
            cl.stages.back().preset = p.presetValues[cl.command][iPreset++];
        } else {
            // For plot, each --set records where its pairs begin, so that --compare can draw each
            // --set as one setting. Example: "--set A=1,B=2 --set A=0" gives setStarts {0, 2}.
            if (cl.command == "plot") cl.setStarts.push_back(cl.stages.back().sets.size());
            SplitSets(p.setValues[cl.command][iSet++], cl.stages.back().sets);
        }
    }

    if (cl.command == "list") {
        // Any positional word is refused here; only the flags are copied.
        if (!files.empty()) throw QVUsageError("'list' takes no arguments, only --names");
        cl.namesOnly = p.names;
        cl.json = p.json;
        return cl;
    }
    if (cl.command == "analyze") {
        // At least one file is needed; analyze has no chain options.
        if (files.empty()) throw QVUsageError("'analyze' needs one or more files: quillmark analyze FILE...");
        cl.files = files;
        return cl;
    }
    // Catches a chain command with no effect, and one ending in '+', such as "render a in +".
    if (cl.stages.empty() || bExpectEffect)
        throw QVUsageError("name an effect: quillmark " + cl.command + " EFFECT" +
                           (cl.command == "render" ? " INPUT OUTPUT" : "") + " ('quillmark list' shows them)");
    if (cl.command == "plot") {
        // plot takes exactly one effect, no files, and needs -o; its other options are checked
        // only when they were given.
        if (!files.empty() || cl.stages.size() != 1)
            throw QVUsageError("'plot' takes one effect: quillmark plot EFFECT -o FILE.svg");
        if (p.output.empty()) throw QVUsageError("'plot' needs the picture's file: -o FILE.svg or -o FILE.png");
        cl.output = p.output;
        if (!p.kind.empty()) cl.kind = ParseKind(p.kind);
        if (!p.rate.empty()) cl.rate = ParseRate(p.rate);
        if (!p.size.empty()) ParseSize(p.size, cl.width, cl.height);
        cl.input = p.input;
        cl.compare = p.compare;
        cl.dark = p.dark;
        return cl;
    }
    if (cl.command == "info") {
        // info takes exactly one effect and no files.
        if (!files.empty() || cl.stages.size() != 1) throw QVUsageError("'info' takes one effect: quillmark info EFFECT");
        cl.json = p.json;
        return cl;
    }
    // With -o every file is an input, and the first one also fills input for a single render.
    // Without -o there must be exactly two files: the input and the output.
    if (!p.output.empty()) {
        // -o: every file named is an input; with one, it may be a single render.
        if (files.empty()) throw QVUsageError("'render' needs an input: quillmark render EFFECT INPUT... -o OUTPUT");
        cl.inputs = files;
        cl.outputOption = true;
        cl.input = files[0];
        cl.output = p.output;
    } else {
        if (files.size() != 2)
            throw QVUsageError("'render' needs an input and an output file, got " + std::to_string(files.size()) +
                               " file name(s): quillmark render EFFECT INPUT OUTPUT (or INPUT... -o FOLDER)");
        cl.inputs = {files[0]};
        cl.input = files[0];
        cl.output = files[1];
    }
    cl.namePattern = p.name;
    cl.skipExisting = p.skipExisting;
    cl.json = p.json;
    if (!p.jobs.empty()) {
        errno = 0;
        char* pEnd = nullptr;
        const long v = std::strtol(p.jobs.c_str(), &pEnd, 10);
        // Whole numbers from 1 to 256; text is checked only when --jobs was given, so an empty
        // string never reaches strtol.
        if (*pEnd != '\0' || errno != 0 || v < 1 || v > 256)
            throw QVUsageError("--jobs " + p.jobs + ": give a number of workers from 1 to 256");
        cl.jobs = unsigned(v);
    }
    if (!p.block.empty()) cl.block = ParseBlock(p.block);
    cl.bits = p.bits;
    cl.type = p.type;
    cl.rawInput = p.rawInput;
    // Seconds from 0 to kQVMostTail; "5s", "5 s" and "5" all give 5.
    if (!p.tail.empty()) cl.tail = ParseNumber("--tail", p.tail, "s", 0.0, kQVMostTail, "5");
    if (!p.gain.empty()) {
        cl.gain = ParseNumber("--gain", p.gain, "dB", -100.0, 100.0, "-3dB");
        // hasGain records that --gain was given, because 0 dB is a valid value of its own.
        cl.hasGain = true;
    }
    if (!p.normalize.empty()) {
        // Loudness from -70 to 0 LUFS, with the unit optional.
        cl.normalize = ParseNumber("--normalize", p.normalize, "LUFS", -70.0, 0.0, "-16LUFS");
        cl.hasNormalize = true;
    }
    cl.quiet = p.quiet;
    cl.rateCheck = p.rateCheck;
    cl.allowClip = p.allowClip;
    cl.force = p.force;
    cl.noClobber = p.noClobber;
    // These conflicts are checked only after every value has been parsed, so a malformed value is
    // reported first.
    if (cl.hasGain && cl.hasNormalize) throw QVUsageError("--gain and --normalize both set the level; give one");
    if (cl.force && cl.noClobber) throw QVUsageError("--force and --no-clobber contradict each other; give one");
    // --raw-input applies only when the input is '-', standard input.
    if (!cl.rawInput.empty() && cl.input != "-")
        throw QVUsageError("--raw-input describes standard input; give the input as '-'");
    return cl;
}
