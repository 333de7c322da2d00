// Writes the effect pages of the help from their templates, taking every fact the
// catalogue knows from the effects themselves: names, deliverable, code, each control's
// name, unit label and the texts a host shows at 0 and at 1, each preset's name and the
// texts of its control values. The templates keep what only a person can write.
//
//   quill_helpgen <template folder> <output folder> <edition title>
//
// reads "<slug>.html.in" for every effect of the catalogue (the slug is the effect's short
// name in lower case with hyphens for spaces: "Bass Boost" -> "bass-boost") and writes
// "<slug>.html". In a template:
//   @QV_TITLE@    the edition, e.g. "Sondrel"
//   @QV_EFFECT@   the effect's short name, e.g. "Bass Boost"
//   @QV_FACTS@    the list of its host name, VST plug-in, effect code and LV2 plug-ins
//   @QV_PICTURES@ the effect's measured pictures: its frequency response with every preset
//                 overlaid and, for a dynamics effect, its static curve; each an SVG
//                 "<slug>-response.svg", "<slug>-static.svg" written next to the page by
//                 the code of `quillmark plot`, with a text alternative
//   @controls     a block, up to a line "@end", of one line "<control name>: <what it
//                 does>" per control in the effect's order; becomes the controls table
//   @presets      likewise for the presets, "<preset name>: <character>"; the block may
//                 be empty (the table then has no character column)
// Names that do not match the effect's, missing or extra templates and unknown
// placeholders stop the build with a message naming the template line.
//
//   quill_helpgen --filters <template> <output folder> <edition title>
//
// writes the page of the library filters (the host layer's entries after the effects)
// from one template, "<page>.html.in" -> "<page>.html". Outside the blocks, @QV_TITLE@ and
// @QV_FILTERS@ (links to every filter's section). One block per library filter, in the
// host layer's order:
//   @filter <short name>      e.g. "@filter Noise Gate"
//   ...                       what the filter does, HTML
//   @render <sets>            optional: the control values of the renderer example, as
//                             --set takes them ("Frequency=120Hz,Q=0.7")
//   @picture <kind> [<sets>]  optional, repeatable: a measured picture, "response" or
//                             "static", at the defaults changed by <sets>, written as
//                             "<slug>-<kind>.svg" next to the page
//   @end
// becomes a section with the id <slug>: the name, the text, the facts (the renderer
// command, the LV2 plug-ins, the code), the controls with unit, range and default as the
// host layer shows them, and the pictures. Values are checked as the renderer checks
// --set at 48 kHz; a name out of order, a value no control takes or a missing block stops
// the build.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "catalogue.h"
#include "plot/chart.h"
#include "plot/measure.h"
#include "plot/plot.h"
#include "plotcommand.h"
#include "registry.h"
#include "plugin_names.h"

namespace fs = std::filesystem;

namespace {

struct Control {
    std::string name, label, atZero, atOne, atDefault; // texts without the label
};

struct Preset {
    std::string name;
    std::vector<std::string> values; // display text of each control
};

struct EffectFacts {
    const QVHostable* pEntry;
    const QVEffectInfo* pInfo; // null for a library filter
    std::vector<Control> controls;
    std::vector<Preset> presets;
};

// What a host shows of one effect or library filter, read from a new instance of it as the
// host layer creates it; texts of values are asked for without setting them.
EffectFacts ReadFacts(const QVHostable& entry)
{
    std::unique_ptr<CQVHostedEffect> effect(CQVHostedEffect::Create(entry, kQVStreamPolicy));
    if (!effect)
        throw std::runtime_error(std::string("cannot create ") + entry.pName);
    auto text = [&](int32 c, float v) {
        char sz[64] = {};
        effect->GetValueText(c, v, sz);
        return std::string(sz);
    };
    EffectFacts facts{&entry, entry.pEffect, {}, {}};
    for (int32 c = 0; c < effect->GetControlCount(); ++c) {
        char szName[64] = {}, szLabel[64] = {};
        effect->GetControlName(c, szName);
        effect->GetControlLabel(c, szLabel);
        facts.controls.push_back(Control{szName, szLabel, text(c, 0.0f), text(c, 1.0f), text(c, effect->GetValue(c))});
    }
    for (int32 p = 0; p < effect->GetPresetCount(); ++p) {
        char szName[64] = {};
        effect->GetPresetName(p, szName);
        effect->SetPreset(p); // stores the preset's values, which GetValue answers at once
        Preset preset{szName, {}};
        for (int32 c = 0; c < effect->GetControlCount(); ++c) preset.values.push_back(text(c, effect->GetValue(c)));
        facts.presets.push_back(preset);
    }
    return facts;
}

EffectFacts ReadEffect(const QVEffectInfo& info)
{
    const QVHostable* pEntry = QVFindHostable(info.lCode);
    if (!pEntry)
        throw std::runtime_error(std::string("cannot create ") + info.pName);
    return ReadFacts(*pEntry);
}

std::string Escape(const std::string& text)
{
    std::string html;
    for (char ch : text) {
        switch (ch) {
        case '&': html += "&amp;"; break;
        case '<': html += "&lt;"; break;
        case '>': html += "&gt;"; break;
        case '"': html += "&quot;"; break;
        default: html += ch;
        }
    }
    return html;
}

// A value as hosts show it: the display text followed by the unit label, if any.
std::string WithLabel(const std::string& value, const std::string& label)
{
    return Escape(label.empty() ? value : value + " " + label);
}

std::string Code(int32 lCode)
{
    std::string code;
    for (int shift = 24; shift >= 0; shift -= 8)
        code += char((uint32(lCode) >> shift) & 0xFF);
    return code;
}

// The LV2 plug-ins' URIs: the stereo form, and the mono form where there is one.
std::string LV2Facts(const QVEffectInfo& info)
{
    std::string facts = "<dt>LV2 plug-in</dt><dd class=\"mono\">" + Escape(QVLV2URI(info, false)) + "</dd>";
    if (QVHasMonoForm(info)) facts += "<dd class=\"mono\">" + Escape(QVLV2URI(info, true)) + " (mono)</dd>";
    return facts;
}

std::string FactsList(const QVEffectInfo& info)
{
    return "<dl class=\"facts\"><dt>Name in your host</dt><dd>" + Escape(info.pName) +
           "</dd><dt>VST plug-in</dt><dd>" + Escape(info.pVSTName) +
           "</dd><dt>Effect code</dt><dd class=\"mono\">" + Escape(Code(info.lCode)) + "</dd>" + LV2Facts(info) +
           "</dl>";
}

// One "<name>: <text>" line of a block, with the template line it came from.
struct Entry {
    std::string name, text;
    int line;
};

const QVRunnable& RunnableOf(const QVHostable& entry)
{
    for (const QVRunnable& r : QVRunnables())
        if (r.pHostable == &entry)
            return r;
    throw std::runtime_error(std::string(entry.pName) + " is not in the renderer's registry");
}

// One chart as an SVG "<file>" in the output folder, and the page's figure that shows it:
// the text alternative says what each curve does, the caption is the chart's title, then
// `what` (", every preset overlaid, measured by running the effect"), then how it was
// measured, then `after` (HTML).
// Sized for the page's column, so the text reads at the page's own size.
QVChartStyle PageChartStyle()
{
    QVChartStyle style;
    style.iWidth = 760;
    style.iHeight = 500;
    return style;
}

std::string Figure(const QVChart& chart, const fs::path& output, const std::string& file, const std::string& what,
                   const std::string& after = "")
{
    const QVChartStyle style = PageChartStyle();
    std::string how = chart.notes.front();
    how[0] = char(std::tolower(static_cast<unsigned char>(how[0])));
    QVDrawCharts({chart}, style, (output / file).string());
    return "<figure class=\"plot\"><img src=\"" + file + "\" width=\"" + std::to_string(style.iWidth) +
           "\" height=\"" + std::to_string(style.iHeight) + "\" alt=\"" + Escape(QVDescribeChart(chart)) +
           "\"><figcaption>" + Escape(chart.title) + Escape(what) + ": " + Escape(how) + "." + after +
           "</figcaption></figure>\n";
}

// The measured pictures of an effect, written into the output folder, and the page's
// HTML that shows them. The effect is created and set up through the renderer's registry,
// so the pictures are what `quillmark plot` draws and what a user hears.
std::string Pictures(const QVEffectInfo& info, const fs::path& output, const std::string& slug)
{
    QVEffectPtr effect = QVCreate(RunnableOf(QVHostableOf(info)));
    QVPlotRequest request;
    request.variants = QVPresetVariants(*effect);
    request.kinds = {"response"};
    if (QVIsDynamics(&effect->Effect()))
        request.kinds.push_back("static");
    std::string html;
    const std::vector<QVChart> charts = QVMakePlotCharts(*effect, info.pShortName, request);
    for (std::size_t i = 0; i < charts.size(); ++i)
        html += Figure(charts[i], output, slug + "-" + request.kinds[i] + ".svg",
                       ", every preset overlaid, measured by running the effect");
    return "<h2>Measured response</h2>\n" + html.substr(0, html.size() - 1);
}

// A template line with its placeholders ("@NAME@") filled in; any other "@" stops the build
// with `where` ("<template>:<line>") in the message.
using Placeholders = std::vector<std::pair<const char*, std::string>>;

std::string Substitute(const std::string& line, const Placeholders& values, const std::string& where)
{
    std::string out;
    for (std::size_t at = 0; at < line.size();) {
        bool bReplaced = false;
        for (const auto& [pName, value] : values) {
            if (line.compare(at, std::char_traits<char>::length(pName), pName) == 0) {
                out += value;
                at += std::char_traits<char>::length(pName);
                bReplaced = true;
                break;
            }
        }
        if (bReplaced)
            continue;
        if (line[at] == '@')
            throw std::runtime_error(where + ": unknown placeholder at \"" + line.substr(at, 20) +
                                     "\" (write &#64; for an at sign)");
        out += line[at++];
    }
    return out;
}

class Template {
public:
    Template(fs::path path, const EffectFacts& facts, std::string title, std::string pictures)
        : m_Path(std::move(path)), m_Facts(facts), m_Title(std::move(title)), m_Pictures(std::move(pictures))
    {
    }

    std::string Render()
    {
        std::ifstream in(m_Path);
        if (!in)
            throw std::runtime_error(m_Path.string() + ": missing; every effect of the catalogue needs its page");
        m_pIn = &in;
        std::string line, page;
        bool bControls = false, bPresets = false;
        while (std::getline(in, line)) {
            ++m_lLine;
            if (line == "@controls") {
                Once(bControls, line);
                page += ControlsTable(Block(line));
            } else if (line == "@presets") {
                Once(bPresets, line);
                page += PresetsTable(Block(line));
            } else {
                page += Substitute(line) + "\n";
            }
        }
        if (!bControls || !bPresets)
            Fail("needs an @controls and an @presets block");
        return page;
    }

private:
    [[noreturn]] void Fail(const std::string& message, int line = 0) const
    {
        throw std::runtime_error(m_Path.string() + ":" + std::to_string(line ? line : m_lLine) + ": " + message);
    }

    void Once(bool& bSeen, const std::string& directive) const
    {
        if (bSeen)
            Fail(directive + " appears twice");
        bSeen = true;
    }

    // The entries up to "@end".
    std::vector<Entry> Block(const std::string& directive)
    {
        std::vector<Entry> entries;
        std::string line;
        for (;;) {
            if (!std::getline(*m_pIn, line))
                Fail(directive + " block without @end");
            ++m_lLine;
            if (line == "@end")
                return entries;
            if (line.find_first_not_of(" \t") == std::string::npos)
                continue;
            if (line[0] == '<' || line[0] == '@') // the page goes on: the block was not closed
                Fail(directive + " block without @end");
            std::size_t colon = line.find(": ");
            if (colon == std::string::npos || colon == 0)
                Fail("expected \"<name>: <text>\" in " + directive);
            entries.push_back(Entry{line.substr(0, colon), line.substr(colon + 2), m_lLine});
        }
    }

    // Entries must name the effect's items one for one, in the effect's order.
    void Match(const std::vector<Entry>& entries, const std::vector<std::string>& names, const char* kind) const
    {
        const char* pEffect = m_Facts.pInfo->pName;
        for (std::size_t i = 0; i < entries.size() && i < names.size(); ++i)
            if (entries[i].name != names[i])
                Fail(std::string(kind) + " " + std::to_string(i + 1) + " of " + pEffect + " is \"" + names[i] +
                         "\", not \"" + entries[i].name + "\"",
                     entries[i].line);
        if (entries.size() != names.size())
            Fail(std::string(kind) + " count: " + pEffect + " has " + std::to_string(names.size()) +
                 ", the template describes " + std::to_string(entries.size()));
    }

    std::string ControlsTable(const std::vector<Entry>& entries) const
    {
        std::vector<std::string> names;
        for (const Control& control : m_Facts.controls)
            names.push_back(control.name);
        Match(entries, names, "control");
        std::string html = "<table class=\"controls\">\n"
                           "<tr><th>Control</th><th>Unit</th><th class=\"num\">Range</th><th>What it does</th></tr>\n";
        for (std::size_t i = 0; i < names.size(); ++i) {
            const Control& control = m_Facts.controls[i];
            html += "<tr><td>" + Escape(control.name) + "</td><td>" + Escape(control.label) + "</td><td class=\"num\">" +
                    Escape(control.atZero) + " &ndash; " + Escape(control.atOne) + "</td><td>" + entries[i].text +
                    "</td></tr>\n";
        }
        return html + "</table>\n";
    }

    std::string PresetsTable(const std::vector<Entry>& entries) const
    {
        std::vector<std::string> names;
        for (const Preset& preset : m_Facts.presets)
            names.push_back(preset.name);
        if (!entries.empty())
            Match(entries, names, "preset");
        std::string html = "<table class=\"presets\">\n<tr><th>Preset</th>";
        for (const Control& control : m_Facts.controls)
            html += "<th class=\"num\">" + Escape(control.name) + "</th>";
        html += entries.empty() ? "</tr>\n" : "<th>Character</th></tr>\n";
        for (std::size_t p = 0; p < names.size(); ++p) {
            html += "<tr><td>" + Escape(names[p]) + "</td>";
            for (std::size_t c = 0; c < m_Facts.controls.size(); ++c)
                html += "<td class=\"num\">" + WithLabel(m_Facts.presets[p].values[c], m_Facts.controls[c].label) + "</td>";
            html += entries.empty() ? "</tr>\n" : "<td>" + entries[p].text + "</td></tr>\n";
        }
        return html + "</table>\n";
    }

    std::string Substitute(const std::string& line) const
    {
        return ::Substitute(line,
                            {{"@QV_TITLE@", m_Title},
                             {"@QV_EFFECT@", Escape(m_Facts.pInfo->pShortName)},
                             {"@QV_FACTS@", FactsList(*m_Facts.pInfo)},
                             {"@QV_PICTURES@", m_Pictures}},
                            m_Path.string() + ":" + std::to_string(m_lLine));
    }

    fs::path m_Path;
    const EffectFacts& m_Facts;
    std::string m_Title;
    std::string m_Pictures;
    std::ifstream* m_pIn = nullptr;
    int m_lLine = 0;
};

// A word for a shell: as it is when it holds only characters no shell treats specially,
// else in single quotes.
std::string ShellWord(const std::string& word)
{
    bool bPlain = !word.empty();
    for (char ch : word)
        bPlain = bPlain && (std::isalnum(static_cast<unsigned char>(ch)) || std::string("_=:.,+-/%@").find(ch) != std::string::npos);
    return bPlain ? word : "'" + word + "'";
}

// "A=1,B C=2" -> {"A=1", "B C=2"}, as --set takes them.
std::vector<std::string> SplitSets(const std::string& text)
{
    std::vector<std::string> sets;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        if (comma > start)
            sets.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return sets;
}

// The page of the library filters, from one template that holds what a person writes about
// each filter; the rest comes from the host layer (see the top of this file).
class FiltersPage {
public:
    FiltersPage(fs::path path, fs::path output, std::string title)
        : m_Path(std::move(path)), m_Output(std::move(output)), m_Title(std::move(title))
    {
        for (int i = 0; i < QVHostableCount(); ++i)
            if (QVHostables()[i].pFilter)
                m_Filters.push_back(&QVHostables()[i]);
        m_Links = "<ul class=\"filters\">";
        for (const QVHostable* pEntry : m_Filters)
            m_Links += std::string("<li><a href=\"#") + pEntry->szSlug + "\">" + Escape(pEntry->pShortName) + "</a></li>";
        m_Links += "</ul>";
    }

    std::string Render()
    {
        std::ifstream in(m_Path);
        if (!in)
            throw std::runtime_error(m_Path.string() + ": missing");
        std::string line, page;
        std::size_t next = 0; // the filter the next block describes
        while (std::getline(in, line)) {
            ++m_lLine;
            if (line.rfind("@filter ", 0) == 0) {
                const std::string name = line.substr(8);
                if (next == m_Filters.size())
                    Fail("filter " + std::to_string(next + 1) + " \"" + name + "\": the host layer has " +
                         std::to_string(m_Filters.size()) + " library filters");
                if (name != m_Filters[next]->pShortName)
                    Fail("library filter " + std::to_string(next + 1) + " is \"" + m_Filters[next]->pShortName +
                         "\", not \"" + name + "\"");
                page += Section(*m_Filters[next++], in);
            } else if (!line.empty() && line[0] == '@' && line.find('@', 1) == std::string::npos) {
                Fail("unknown directive \"" + line + "\"");
            } else {
                page += Substitute(line) + "\n";
            }
        }
        if (next != m_Filters.size())
            Fail("library filter count: the host layer has " + std::to_string(m_Filters.size()) +
                 ", the template describes " + std::to_string(next));
        return page;
    }

private:
    [[noreturn]] void Fail(const std::string& message) const
    {
        throw std::runtime_error(m_Path.string() + ":" + std::to_string(m_lLine) + ": " + message);
    }

    // A filter's section from its block: the prose, then the facts, controls and pictures.
    std::string Section(const QVHostable& entry, std::istream& in)
    {
        const EffectFacts facts = ReadFacts(entry);
        const std::string slug = entry.szSlug;
        QVEffectPtr effect = QVCreate(RunnableOf(entry));
        effect->Prepare(48000, 2, 0); // values in units are found at the rate the pictures are drawn at
        std::string prose, pictures, example;
        bool bExample = false;
        std::string line;
        for (;;) {
            if (!std::getline(in, line))
                Fail(std::string("@filter ") + entry.pShortName + " without @end");
            ++m_lLine;
            if (line == "@end")
                break;
            if (line.rfind("@render", 0) == 0) {
                if (bExample)
                    Fail("@render appears twice in " + std::string(entry.pShortName));
                bExample = true;
                for (const std::string& set : Sets(*effect, line.substr(7)))
                    example += " --set " + ShellWord(set);
            } else if (line.rfind("@picture ", 0) == 0) {
                pictures += Picture(entry, *effect, line.substr(9));
            } else if (line.rfind("@filter", 0) == 0) {
                Fail(std::string("@filter ") + entry.pShortName + " without @end");
            } else {
                prose += Substitute(line) + "\n";
            }
        }
        std::string html = "<section id=\"" + slug + "\">\n<h2>" + Escape(entry.pShortName) + "</h2>\n" + prose;
        html += "<dl class=\"facts\"><dt>Renderer</dt><dd class=\"mono\">quillmark render " + slug + Escape(example) +
                " in.wav out.wav</dd>";
        if (!QVHasMonoForm(entry))
            html += "<dd>Works on a pair of channels: a mono file is heard on both inputs and written as stereo.</dd>";
        html += "<dt>LV2 plug-in</dt><dd class=\"mono\">" + Escape(QVLV2URI(entry, false)) + "</dd>";
        if (QVHasMonoForm(entry))
            html += "<dd class=\"mono\">" + Escape(QVLV2URI(entry, true)) + " (mono)</dd>";
        html += "<dt>Filter code</dt><dd class=\"mono\">" + Escape(Code(entry.lCode)) + "</dd></dl>\n";
        html += "<table class=\"controls\">\n<tr><th>Control</th><th>Unit</th><th class=\"num\">Range</th>"
                "<th class=\"num\">Default</th></tr>\n";
        for (const Control& control : facts.controls)
            html += "<tr><td>" + Escape(control.name) + "</td><td>" + Escape(control.label) + "</td><td class=\"num\">" +
                    Escape(control.atZero) + " &ndash; " + Escape(control.atOne) + "</td><td class=\"num\">" +
                    WithLabel(control.atDefault, control.label) + "</td></tr>\n";
        return html + "</table>\n" + pictures + "</section>\n";
    }

    // "A=1,B=2dB": each checked as the renderer checks --set, on a new instance at 48 kHz.
    std::vector<std::string> Sets(const CQVHostedEffect& effect, const std::string& text) const
    {
        std::vector<std::string> sets = SplitSets(text);
        for (std::string& set : sets) {
            set.erase(0, set.find_first_not_of(' '));
            try {
                QVParseSet(effect, set);
            } catch (const std::exception& error) {
                Fail(error.what());
            }
        }
        return sets;
    }

    // "@picture KIND [CONTROL=VALUE,...]": the filter measured at its defaults and those
    // values, drawn by the code of `quillmark plot`, with the command that draws the same.
    std::string Picture(const QVHostable& entry, CQVHostedEffect& effect, const std::string& spec)
    {
        const std::string kind = spec.substr(0, spec.find(' '));
        if (kind != "response" && kind != "static")
            Fail("@picture " + kind + ": a filter's page shows a \"response\" or a \"static\" curve");
        const std::vector<std::string> sets =
            Sets(effect, kind.size() < spec.size() ? spec.substr(kind.size() + 1) : std::string());
        QVPlotVariant variant;
        variant.label = "Default";
        std::string command = std::string("quillmark plot ") + entry.szSlug;
        for (const std::string& set : sets) {
            variant.sets.push_back(QVParseSet(effect, set));
            command += " --set " + ShellWord(set);
        }
        const std::string file = std::string(entry.szSlug) + "-" + kind + ".svg";
        const QVChartStyle style = PageChartStyle();
        command += " --kind " + kind + " --size " + std::to_string(style.iWidth) + "x" + std::to_string(style.iHeight) +
                   " -o " + file;
        QVPlotRequest request;
        request.variants = {variant};
        request.kinds = {kind};
        const QVChart chart = QVMakePlotCharts(effect, entry.pShortName, request).front();
        return Figure(chart, m_Output, file, ", measured by running the filter",
                      " Settings: " + Escape(sets.empty() ? "the defaults" : Join(sets)) +
                          ". The same picture: <code>" + Escape(command) + "</code>.");
    }

    static std::string Join(const std::vector<std::string>& sets)
    {
        std::string text;
        for (const std::string& set : sets)
            text += (text.empty() ? "" : ", ") + set;
        return text;
    }

    std::string Substitute(const std::string& line) const
    {
        return ::Substitute(line, {{"@QV_TITLE@", m_Title}, {"@QV_FILTERS@", m_Links}},
                            m_Path.string() + ":" + std::to_string(m_lLine));
    }

    fs::path m_Path, m_Output;
    std::string m_Title;
    std::vector<const QVHostable*> m_Filters; // in the host layer's order
    std::string m_Links;                      // @QV_FILTERS@: a link to each filter's section
    int m_lLine = 0;
};

} // namespace

void Write(const fs::path& path, const std::string& page)
{
    std::ofstream out(path, std::ios::binary);
    out << page;
    if (!out.flush())
        throw std::runtime_error(path.string() + ": cannot write");
}

int main(int argc, char** argv)
{
    const bool bFilters = argc == 5 && std::string(argv[1]) == "--filters";
    if (argc != 4 && !bFilters) {
        std::cerr << "usage: quill_helpgen <template folder> <output folder> <edition title>\n"
                     "       quill_helpgen --filters <template> <output folder> <edition title>\n";
        return 2;
    }
    const fs::path templates = argv[argc - 3], output = argv[argc - 2];
    const std::string title = argv[argc - 1];
    try {
        fs::create_directories(output);
        if (bFilters) {
            Write(output / templates.stem(), FiltersPage(templates, output, title).Render());
        } else {
            std::set<std::string> expected;
            for (int e = 0; e < QVCatalogueCount(); ++e) {
                const QVEffectInfo& info = QVCatalogue()[e];
                const std::string slug = QVEffectSlug(info);
                expected.insert(slug + ".html.in");
                const EffectFacts facts = ReadEffect(info);
                Write(output / (slug + ".html"),
                      Template(templates / (slug + ".html.in"), facts, title, Pictures(info, output, slug)).Render());
            }
            for (const fs::directory_entry& entry : fs::directory_iterator(templates))
                if (!expected.count(entry.path().filename().string()))
                    throw std::runtime_error(entry.path().string() + ": no effect of the catalogue has this page");
        }
        QVReleaseChartFonts(); // a sanitizer build runs this program at build time, leak check included
    } catch (const std::exception& error) { // QVError included: a picture that could not be written
        std::cerr << "quill_helpgen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
