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
    std::string name, label, atZero, atOne;
};

struct Preset {
    std::string name;
    std::vector<std::string> values; // display text of each control
};

struct EffectFacts {
    const QVEffectInfo* pInfo;
    std::vector<Control> controls;
    std::vector<Preset> presets;
};

// What a host shows of one effect, read from a new instance of it as the host layer
// creates it; texts of values are asked for without setting them.
EffectFacts ReadEffect(const QVEffectInfo& info)
{
    const QVHostable* pEntry = QVFindHostable(info.lCode);
    std::unique_ptr<CQVHostedEffect> effect(pEntry ? CQVHostedEffect::Create(*pEntry, kQVStreamPolicy) : nullptr);
    if (!effect)
        throw std::runtime_error(std::string("cannot create ") + info.pName);
    auto text = [&](int32 c, float v) {
        char sz[64] = {};
        effect->GetValueText(c, v, sz);
        return std::string(sz);
    };
    EffectFacts facts{&info, {}, {}};
    for (int32 c = 0; c < effect->GetControlCount(); ++c) {
        char szName[64] = {}, szLabel[64] = {};
        effect->GetControlName(c, szName);
        effect->GetControlLabel(c, szLabel);
        facts.controls.push_back(Control{szName, szLabel, text(c, 0.0f), text(c, 1.0f)});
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

// The measured pictures of an effect, written into the output folder, and the page's
// HTML that shows them. The effect is created and set up through the renderer's registry,
// so the pictures are what `quillmark plot` draws and what a user hears.
std::string Pictures(const QVEffectInfo& info, const fs::path& output, const std::string& slug)
{
    const QVRunnable* pRunnable = nullptr;
    for (const QVRunnable& r : QVRunnables())
        if (r.pEffect == &info)
            pRunnable = &r;
    if (!pRunnable)
        throw std::runtime_error(std::string(info.pName) + " is not in the renderer's registry");
    QVEffectPtr effect = QVCreate(*pRunnable);
    QVPlotRequest request;
    request.variants = QVPresetVariants(*effect);
    request.kinds = {"response"};
    if (QVIsDynamics(&effect->Effect()))
        request.kinds.push_back("static");
    // Sized for the page's column, so the text reads at the page's own size.
    QVChartStyle style;
    style.iWidth = 760;
    style.iHeight = 500;
    std::string html;
    const std::vector<QVChart> charts = QVMakePlotCharts(*effect, info.pShortName, request);
    for (std::size_t i = 0; i < charts.size(); ++i) {
        const std::string file = slug + "-" + request.kinds[i] + ".svg";
        std::string how = charts[i].notes.front();
        how[0] = char(std::tolower(static_cast<unsigned char>(how[0])));
        QVDrawCharts({charts[i]}, style, (output / file).string());
        html += "<figure class=\"plot\"><img src=\"" + file + "\" width=\"" + std::to_string(style.iWidth) +
                "\" height=\"" + std::to_string(style.iHeight) + "\" alt=\"" + Escape(QVDescribeChart(charts[i])) +
                "\"><figcaption>" + Escape(charts[i].title) + ", every preset overlaid, measured by running the effect: " +
                Escape(how) + ".</figcaption></figure>\n";
    }
    return "<h2>Measured response</h2>\n" + html.substr(0, html.size() - 1);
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

    std::string Substitute(std::string line) const
    {
        const std::pair<const char*, std::string> kValues[] = {
            {"@QV_TITLE@", m_Title},
            {"@QV_EFFECT@", Escape(m_Facts.pInfo->pShortName)},
            {"@QV_FACTS@", FactsList(*m_Facts.pInfo)},
            {"@QV_PICTURES@", m_Pictures},
        };
        std::string out;
        for (std::size_t at = 0; at < line.size();) {
            bool bReplaced = false;
            for (const auto& [pName, value] : kValues) {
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
                Fail("unknown placeholder at \"" + line.substr(at, 20) + "\" (write &#64; for an at sign)");
            out += line[at++];
        }
        return out;
    }

    fs::path m_Path;
    const EffectFacts& m_Facts;
    std::string m_Title;
    std::string m_Pictures;
    std::ifstream* m_pIn = nullptr;
    int m_lLine = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::cerr << "usage: quill_helpgen <template folder> <output folder> <edition title>\n";
        return 2;
    }
    const fs::path templates = argv[1], output = argv[2];
    const std::string title = argv[3];
    try {
        std::set<std::string> expected;
        fs::create_directories(output);
        for (int e = 0; e < QVCatalogueCount(); ++e) {
            const QVEffectInfo& info = QVCatalogue()[e];
            const std::string slug = QVEffectSlug(info);
            expected.insert(slug + ".html.in");
            const EffectFacts facts = ReadEffect(info);
            std::string page =
                Template(templates / (slug + ".html.in"), facts, title, Pictures(info, output, slug)).Render();
            std::ofstream out(output / (slug + ".html"), std::ios::binary);
            out << page;
            if (!out.flush())
                throw std::runtime_error((output / (slug + ".html")).string() + ": cannot write");
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(templates))
            if (!expected.count(entry.path().filename().string()))
                throw std::runtime_error(entry.path().string() + ": no effect of the catalogue has this page");
        QVReleaseChartFonts(); // a sanitizer build runs this program at build time, leak check included
    } catch (const std::exception& error) { // QVError included: a picture that could not be written
        std::cerr << "quill_helpgen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
