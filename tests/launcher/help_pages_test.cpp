// The built help pages of both editions: every page names its edition and links only to
// files that exist, the index leads to every effect of the catalogue, and each effect page
// shows the effect's controls and presets exactly as hosts of either plug-in format show
// them; the library filters' page shows every filter's controls as the host layer does,
// its LV2 plug-ins and a renderer command that works; the renderer's page names every
// command and option of quillmark. And the page generator: templates that disagree with
// the catalogue or the host layer stop it.
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "catalogue.h"
#include "hosted.h"
#include "plugin_names.h"
#include "editions.h"
#include "process.h"

namespace fs = std::filesystem;
using qvtest::Edition;
using qvtest::kEditions;
using Rows = std::vector<std::vector<std::string>>;

namespace {

// "Bass Boost" -> "bass-boost": the file name of an effect's page.
std::string Slug(const std::string& shortName)
{
    // Each space becomes a hyphen and every other character is lowercased, with nothing else
    // changed. "Bass Boost" gives "bass-boost", and any punctuation passes through as it is.
    std::string slug;
    for (char ch : shortName)
        slug += ch == ' ' ? '-' : char(std::tolower(static_cast<unsigned char>(ch)));
    return slug;
}

// Turns the entities the pages use back into text. "&amp;" comes last so that "&amp;lt;" becomes
// "&lt;" and not "<". None of the entity patterns holds a regex metacharacter, so each matches
// literally, and any other entity stays as written.
std::string Unescape(std::string html)
{
    static const std::pair<const char*, const char*> kEntities[] = {
        {"&ndash;", "\u2013"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [pEntity, pText] : kEntities)
        html = std::regex_replace(html, std::regex(pEntity), pText);
    return html;
}

// The rows of the page's table of the given class, each a list of cell texts; header first.
Rows TableRows(const std::string& page, const std::string& tableClass)
{
    std::smatch table;
    // "[^]" matches any character, newlines too, and the lazy "*?" stops at the first "</table>".
    // Only the first table whose class attribute is exactly tableClass is read. A page without one
    // gives no rows, which then differs from any expected table.
    if (!std::regex_search(page, table, std::regex("<table class=\"" + tableClass + "\">([^]*?)</table>")))
        return {};
    Rows rows;
    const std::string body = table[1];
    // A cell is a th or td with any attributes. Inner markup is not stripped, so a cell holding
    // tags keeps them in its text.
    static const std::regex kRow("<tr>([^]*?)</tr>"), kCell("<t[hd][^>]*>([^]*?)</t[hd]>");
    for (std::sregex_iterator row(body.begin(), body.end(), kRow), end; row != end; ++row) {
        const std::string cells = (*row)[1];
        rows.emplace_back();
        // The default-constructed end from the row loop serves here too, since every default
        // sregex_iterator is the end iterator.
        for (std::sregex_iterator cell(cells.begin(), cells.end(), kCell); cell != end; ++cell)
            rows.back().push_back(Unescape((*cell)[1]));
    }
    return rows;
}

// The first n cells of every row: the part the catalogue knows.
Rows Leading(const Rows& rows, std::size_t n)
{
    Rows lead;
    for (const std::vector<std::string>& row : rows)
        lead.emplace_back(row.begin(), row.begin() + std::min(n, row.size()));
    return lead;
}

fs::path PagePath(const Edition& edition, const QVEffectInfo& info)
{
    // Effect pages sit in the "effects" folder of an edition's built help pages, named by the slug
    // of the short name.
    return qvtest::HelpPages(qvtest::BuiltApp(edition), edition) / "effects" / (Slug(info.pShortName) + ".html");
}

// Walks every .html file of each edition's help pages, checking placeholders, title and links. It
// then requires the set of effect pages to equal the catalogue, and the index to link every effect
// and the three topic pages.
TEST(HelpPages, LinksResolveAndEveryEffectHasAPage)
{
    for (const Edition* edition : kEditions) {
        const fs::path pages = qvtest::HelpPages(qvtest::BuiltApp(*edition), *edition);
        std::set<std::string> effectPages, catalogue, linkedFromIndex;
        int pageCount = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(pages)) {
            if (entry.path().extension() != ".html")
                continue;
            pageCount++;
            std::string text = qvtest::ReadFile(entry.path());
            // Any '@' left means a placeholder went unreplaced, so no page may contain a literal
            // '@' either.
            EXPECT_EQ(text.find('@'), std::string::npos) << entry.path() << " keeps a template placeholder";
            EXPECT_NE(text.find(std::string("<title>")), std::string::npos) << entry.path();
            EXPECT_NE(text.find(std::string(edition->title) + " Help"), std::string::npos) << entry.path();
            // The value must have at least one character before a quote or '#', and no ':' at all.
            // So "#anchor" links and anything with a scheme such as "https:" are skipped, while
            // "page.html#part" is checked as "page.html". Each link resolves against the linking
            // page's folder.
            static const std::regex kLink("(?:href|src)=\"([^\"#:]+)[\"#]");
            for (std::sregex_iterator link(text.begin(), text.end(), kLink), end; link != end; ++link) {
                EXPECT_TRUE(fs::is_regular_file(entry.path().parent_path() / (*link)[1].str()))
                    << entry.path() << " links to missing " << (*link)[1];
                // Links are kept as written, relative to the page, so the check below looks for
                // "effects/<slug>.html".
                if (entry.path().filename() == "index.html")
                    linkedFromIndex.insert((*link)[1]);
            }
            // Only a file whose direct parent folder is "effects" counts as an effect page, keyed
            // by its stem.
            if (entry.path().parent_path().filename() == "effects")
                effectPages.insert(entry.path().stem().string());
        }
        for (int e = 0; e < QVCatalogueCount(); ++e) {
            const std::string slug = Slug(QVCatalogue()[e].pShortName);
            catalogue.insert(slug);
            EXPECT_EQ(linkedFromIndex.count("effects/" + slug + ".html"), 1u) << "index lacks " << slug;
        }
        // Set equality means no effect lacks a page and no page lacks an effect.
        EXPECT_EQ(effectPages, catalogue);
        for (const char* pTopic : {"topics/getting-started.html", "topics/renderer.html", "filters/library-filters.html"})
            EXPECT_EQ(linkedFromIndex.count(pTopic), 1u) << "index lacks " << pTopic;
        // For example, 12 effects require exactly 16 .html files, and any stray page fails the
        // count.
        EXPECT_EQ(pageCount, QVCatalogueCount() + 4)
            << "index, getting started, the renderer, the library filters and one page per effect";
    }
}

// The parameter is an index into the catalogue.
class EffectPage : public ::testing::TestWithParam<int> {};

// Each edition's page of the effect against a new instance of it in each plug-in format:
// controls (name, unit label, the texts at 0 and at 1) and presets (name, the text and
// label of every control), in the effect's order.
TEST_P(EffectPage, TablesShowWhatHostsShow)
{
    const QVEffectInfo& info = QVCatalogue()[GetParam()];
    for (const QVFormatPolicy* pPolicy : {&kQVUnitPolicy, &kQVVSTPolicy}) {
        // The hosted instance is deleted once both expected tables are built, before any page is
        // read.
        CQVHostedEffect* pHosted = CQVHostedEffect::Create(GetParam(), *pPolicy);
        ASSERT_NE(pHosted, nullptr);
        CFilterWrap* pEffect = &pHosted->Effect();
        // Calls one of the wrapper's indexed text getters through a member pointer, into a zeroed
        // 64-byte buffer. A getter that writes nothing yields an empty string.
        auto text = [&](void (CFilterWrap::*get)(int32, char*), int32 lIndex) {
            char szText[64] = {};
            (pEffect->*get)(lIndex, szText);
            return std::string(szText);
        };
        // These header rows mirror the page tables. The preset header gets each control's name
        // appended, giving one column per control after "Preset".
        Rows controls{{"Control", "Unit", "Range"}}, presets{{"Preset"}};
        for (int32 c = 0; c < info.lControlCount; ++c) {
            presets[0].push_back(text(&CFilterWrap::GetParameterName, c));
            // Setting 0 and then 1 reads the texts at both ends of the normalized range. For
            // example, "20" at 0 and "200" at 1 give "20 – 200", joined by the en dash that
            // Unescape makes of "&ndash;".
            pEffect->SetParameter(c, 0.0f);
            std::string range = text(&CFilterWrap::GetParameterDisplay, c);
            pEffect->SetParameter(c, 1.0f);
            range += " \u2013 " + text(&CFilterWrap::GetParameterDisplay, c);
            controls.push_back({presets[0].back(), text(&CFilterWrap::GetParameterLabel, c), range});
        }
        for (int32 p = 0; p < info.lPresetCount; ++p) {
            char szName[64] = {};
            // The name is read by index before the preset is applied.
            EXPECT_TRUE(pEffect->GetPresetNameIndexed(p, szName));
            pEffect->SetPreset(p);
            presets.push_back({szName});
            for (int32 c = 0; c < info.lControlCount; ++c) {
                // Each cell is the display text plus a space and the unit label when there is one,
                // so "3" and "dB" give "3 dB".
                const std::string label = text(&CFilterWrap::GetParameterLabel, c);
                presets.back().push_back(text(&CFilterWrap::GetParameterDisplay, c) + (label.empty() ? "" : " " + label));
            }
        }
        delete pHosted;

        for (const Edition* edition : kEditions) {
            SCOPED_TRACE(std::string(edition->title) + (pPolicy == &kQVVSTPolicy ? ", VST" : ", Audio Unit"));
            const std::string page = qvtest::ReadFile(PagePath(*edition, info));
            ASSERT_FALSE(page.empty()) << PagePath(*edition, info);
            EXPECT_NE(page.find("<h1>" + std::string(info.pShortName) + "</h1>"), std::string::npos);
            // The 32-bit code is unpacked most significant byte first. char() keeps the low byte
            // of each shift, and the fifth byte ends the string.
            char code[5] = {char(info.lCode >> 24), char(info.lCode >> 16), char(info.lCode >> 8), char(info.lCode), 0};
            // The definition list must hold these entries adjacent and in this order, with no
            // whitespace between the tags.
            EXPECT_NE(page.find("<dd>" + std::string(info.pName) + "</dd><dt>VST plug-in</dt><dd>" + info.pVSTName +
                                "</dd><dt>Effect code</dt><dd class=\"mono\">" + code + "</dd><dt>LV2 plug-in</dt>"),
                      std::string::npos);
            // The LV2 plug-ins, as the bundle names them.
            EXPECT_NE(page.find("<dd class=\"mono\">" + QVLV2URI(info, false) + "</dd>"), std::string::npos);
            // The mono plug-in line must appear exactly when QVHasMonoForm reports a mono form.
            EXPECT_EQ(page.find("<dd class=\"mono\">" + QVLV2URI(info, true) + " (mono)</dd>") != std::string::npos,
                      QVHasMonoForm(info));
            // Only the cells the host can supply are compared: three per control row, and the
            // preset header's width per preset row. Further page columns are ignored.
            EXPECT_EQ(Leading(TableRows(page, "controls"), 3), controls);
            EXPECT_EQ(Leading(TableRows(page, "presets"), presets[0].size()), presets);
        }
    }
}

// Test names are the short names without spaces, as gtest names cannot hold them, and the range
// covers every catalogue index.
INSTANTIATE_TEST_SUITE_P(Catalogue, EffectPage, ::testing::Range(0, QVCatalogueCount()),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::regex_replace(QVCatalogue()[info.param].pShortName, std::regex(" "), "");
                         });

fs::path FiltersPage(const Edition& edition)
{
    return qvtest::HelpPages(qvtest::BuiltApp(edition), edition) / "filters" / "library-filters.html";
}

// The section of the library filters' page about one filter.
std::string FilterSection(const std::string& page, const QVHostable& entry)
{
    // The section runs from its exact opening tag up to, not including, the next "</section>". If
    // no closing tag follows, find gives npos and substr takes the rest of the page.
    const std::string start = "<section id=\"" + std::string(entry.szSlug) + "\">";
    const std::size_t at = page.find(start);
    if (at == std::string::npos)
        return "";
    return page.substr(at, page.find("</section>", at) - at);
}

class FilterOnPage : public ::testing::TestWithParam<int> {};

// Each filter's section of each edition's page against a new instance as hosts of either
// plug-in format create it: the controls (name, unit label, the texts at 0 and at 1, the
// text and label at preset 0), the LV2 plug-ins as the bundle names them.
TEST_P(FilterOnPage, ShowsWhatHostsShow)
{
    // Indices come from the instantiation below, which starts after the catalogue effects in the
    // hostables list.
    const QVHostable& entry = QVHostables()[GetParam()];
    ASSERT_NE(entry.pFilter, nullptr);
    for (const QVFormatPolicy* pPolicy : {&kQVUnitPolicy, &kQVVSTPolicy}) {
        // The unique_ptr releases the instance even when an assertion returns early.
        std::unique_ptr<CQVHostedEffect> hosted(CQVHostedEffect::Create(entry, *pPolicy));
        ASSERT_NE(hosted, nullptr);
        CFilterWrap* pEffect = &hosted->Effect();
        auto text = [&](void (CFilterWrap::*get)(int32, char*), int32 lIndex) {
            char szText[64] = {};
            (pEffect->*get)(lIndex, szText);
            return std::string(szText);
        };
        Rows controls{{"Control", "Unit", "Range", "Default"}};
        // The control count comes from the instance itself, not from a catalogue entry.
        for (int32 c = 0; c < pEffect->GetParameterCount(); ++c) {
            const std::string label = text(&CFilterWrap::GetParameterLabel, c);
            // The preset is reapplied for every control because earlier iterations left their
            // controls at 1, so "Default" is always the text at preset 0.
            pEffect->SetPreset(0);
            std::string atDefault = text(&CFilterWrap::GetParameterDisplay, c) + (label.empty() ? "" : " " + label);
            pEffect->SetParameter(c, 0.0f);
            std::string range = text(&CFilterWrap::GetParameterDisplay, c);
            pEffect->SetParameter(c, 1.0f);
            range += " \u2013 " + text(&CFilterWrap::GetParameterDisplay, c);
            controls.push_back({text(&CFilterWrap::GetParameterName, c), label, range, atDefault});
        }
        for (const Edition* edition : kEditions) {
            SCOPED_TRACE(std::string(edition->title) + (pPolicy == &kQVVSTPolicy ? ", VST" : ", Audio Unit"));
            const std::string section = FilterSection(qvtest::ReadFile(FiltersPage(*edition)), entry);
            ASSERT_FALSE(section.empty()) << "no section " << entry.szSlug;
            EXPECT_NE(section.find("<h2>" + std::string(entry.pShortName) + "</h2>"), std::string::npos);
            // Here whole rows are compared, all four columns.
            EXPECT_EQ(TableRows(section, "controls"), controls);
            EXPECT_NE(section.find("<dd class=\"mono\">" + QVLV2URI(entry, false) + "</dd>"), std::string::npos);
            EXPECT_EQ(section.find("<dd class=\"mono\">" + QVLV2URI(entry, true) + " (mono)</dd>") != std::string::npos,
                      QVHasMonoForm(entry));
        }
    }
}

// The renderer command a filter's section shows, run as a user would run it (with a short
// recording for in.wav): it renders.
TEST_P(FilterOnPage, RendererCommandWorks)
{
    const QVHostable& entry = QVHostables()[GetParam()];
    std::smatch command;
    // Only one edition's page is run. The command must end in " in.wav out.wav", and everything
    // before that is captured.
    const std::string section = FilterSection(qvtest::ReadFile(FiltersPage(qvtest::kSondrel)), entry);
    ASSERT_TRUE(std::regex_search(section, command, std::regex("<dd class=\"mono\">(quillmark render [^<]*) in\\.wav out\\.wav</dd>")))
        << section;
    qvtest::TempFolder temp;
    // in.wav becomes the example recording and out.wav a file in a temporary folder, both
    // single-quoted for the shell, with -q added. The source-folder macro joins the neighbouring
    // string literals.
    const std::string line = Unescape(command[1]) + " '" QUILL_SOURCE_DIR "/examples/groove.flac' '" +
                             (temp.path() / "out.wav").string() + "' -q";
    // The built renderer's folder goes first on PATH, so the page's bare program name runs the
    // build under test.
    const std::string path = fs::path(QUILLMARK_PATH).parent_path().string() + ":" + std::getenv("PATH");
    qvtest::ProcessResult run = qvtest::RunProgram("/bin/sh", {{"PATH", path}}, {"-c", line}, true);
    EXPECT_EQ(run.exitStatus, 0) << line << "\n" << run.output;
    EXPECT_TRUE(fs::is_regular_file(temp.path() / "out.wav")) << line;
}

// The range is half-open: from the first index after the catalogue up to QVHostableCount() - 1.
INSTANTIATE_TEST_SUITE_P(LibraryFilters, FilterOnPage, ::testing::Range(QVCatalogueCount(), QVHostableCount()),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::regex_replace(QVHostables()[info.param].pShortName, std::regex(" "), "");
                         });

TEST(HelpPages, FiltersPageLinksEveryFilter)
{
    for (const Edition* edition : kEditions) {
        const std::string page = qvtest::ReadFile(FiltersPage(*edition));
        // Each filter needs an in-page link to its section's id on every edition's page.
        for (int i = QVCatalogueCount(); i < QVHostableCount(); ++i)
            EXPECT_NE(page.find("<a href=\"#" + std::string(QVHostables()[i].szSlug) + "\">"), std::string::npos)
                << edition->title << ": " << QVHostables()[i].szSlug;
    }
}

// The renderer's page keeps up with the program: every command and long option that
// "quillmark help" and "quillmark help COMMAND" print is on it (the check the manual page
// passes in the package test).
TEST(HelpPages, RendererPageNamesEveryCommandAndOption)
{
    // The checking program gets the renderer first, then one renderer page per edition, and its
    // exit status alone decides the case.
    std::vector<std::string> arguments{QUILLMARK_PATH};
    for (const Edition* edition : kEditions)
        arguments.push_back((qvtest::HelpPages(qvtest::BuiltApp(*edition), *edition) / "topics/renderer.html").string());
    qvtest::ProcessResult run = qvtest::RunProgram(QV_NAMES_EVERY_OPTION, {}, arguments, true);
    EXPECT_EQ(run.exitStatus, 0) << run.output;
}

// Every example command of the renderer's page runs as printed: in a folder holding the
// files the examples name (a short recording under each name), each line that starts with
// quillmark or sox (a pipeline through quillmark) exits with status 0. The recipes for
// other computers (find | parallel) are left out: they need those computers.
TEST(HelpPages, RendererPageExamplesRun)
{
    qvtest::TempFolder temp;
    const std::string path = fs::path(QUILLMARK_PATH).parent_path().string() + ":" + std::getenv("PATH");
    auto shell = [&](const std::string& line) {
        // Every line gets its own shell that first changes into the temporary folder. Relative
        // names in the examples resolve there, and one example's cd never reaches the next.
        return qvtest::RunProgram("/bin/sh", {{"PATH", path}}, {"-c", "cd '" + temp.path().string() + "' && " + line}, true);
    };
    // Builds the files the examples name: vocal.wav, rendered from the example recording, copied
    // as mix, in, podcast and episode. It adds AIFF and FLAC forms, the nested session and takes
    // folders, and a raw 16-bit capture taken from standard output.
    const qvtest::ProcessResult setup = shell(
        "quillmark render gain '" QUILL_SOURCE_DIR "/examples/groove.flac' vocal.wav -q && "
        "for f in mix in podcast episode; do cp vocal.wav $f.wav; done && "
        "quillmark render gain vocal.wav take.aiff -q && quillmark render gain vocal.wav master.flac -q && "
        "mkdir -p session/part takes && cp vocal.wav session/a.wav && cp vocal.wav session/part/b.wav && "
        "cp vocal.wav takes/one.wav && cp vocal.wav takes/two.wav && "
        "quillmark render gain vocal.wav - -t raw --bits 16 -q > capture.raw");
    ASSERT_EQ(setup.exitStatus, 0) << setup.output;

    const std::string page = qvtest::ReadFile(qvtest::HelpPages(qvtest::BuiltApp(qvtest::kSondrel), qvtest::kSondrel) /
                                              "topics/renderer.html");
    // Examples are read only from pre/code blocks, each block unescaped before it is split into
    // lines.
    static const std::regex kBlock("<pre><code>([^]*?)</code></pre>");
    int iRun = 0;
    for (std::sregex_iterator block(page.begin(), page.end(), kBlock), end; block != end; ++block) {
        std::istringstream lines(Unescape((*block)[1]));
        std::string line;
        while (std::getline(lines, line)) {
            // Only lines that start with one of the two program names run. A command continued
            // over several lines would run just its first line.
            if (line.rfind("quillmark ", 0) != 0 && line.rfind("sox ", 0) != 0)
                continue;
            const qvtest::ProcessResult run = shell(line);
            EXPECT_EQ(run.exitStatus, 0) << line << "\n" << run.output;
            ++iRun;
        }
    }
    // Requiring at least 20 runs makes a page whose blocks lost their markup fail instead of
    // passing with nothing run.
    EXPECT_GE(iRun, 20) << "the page's examples were not found";
}

// The generator run on a copy of the page templates.
struct GeneratorRun {
    int exitStatus;
    std::string output;
};

// Runs the page generator on a template folder, an output folder and an edition title. Only the
// exit status and captured output are kept.
GeneratorRun Generate(const fs::path& templates, const fs::path& output, const char* pTitle)
{
    qvtest::ProcessResult result =
        qvtest::RunProgram(QV_HELPGEN, {}, {templates.string(), output.string(), pTitle}, true);
    return {result.exitStatus, result.output};
}

// With "--filters" the generator takes the single filters template file instead of a folder.
GeneratorRun GenerateFilters(const fs::path& templ, const fs::path& output, const char* pTitle)
{
    qvtest::ProcessResult result =
        qvtest::RunProgram(QV_HELPGEN, {}, {"--filters", templ.string(), output.string(), pTitle}, true);
    return {result.exitStatus, result.output};
}

// The bundles hold exactly what the generator writes from the templates.
TEST(HelpGenerator, BundlesHoldTheGeneratedPages)
{
    qvtest::TempFolder temp;
    for (const Edition* edition : kEditions) {
        // Each edition writes into its own folder. Effect pages are compared by file name with the
        // bundled copies, and must match byte for byte.
        const fs::path output = temp.path() / edition->title;
        GeneratorRun run = Generate(QV_HELP_TEMPLATES, output, edition->title);
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        for (int e = 0; e < QVCatalogueCount(); ++e) {
            const fs::path page = PagePath(*edition, QVCatalogue()[e]);
            EXPECT_EQ(qvtest::ReadFile(output / page.filename()), qvtest::ReadFile(page)) << page;
        }
        // The filters page goes into the same output folder and must equal the bundled one.
        run = GenerateFilters(QV_FILTERS_TEMPLATE, output, edition->title);
        ASSERT_EQ(run.exitStatus, 0) << run.output;
        EXPECT_EQ(qvtest::ReadFile(output / "library-filters.html"), qvtest::ReadFile(FiltersPage(*edition)));
    }
}

// Replaces the first match of `pattern` in a template; the case fails when nothing matches.
void Edit(const fs::path& templates, const char* pFile, const char* pPattern, const std::string& to)
{
    // The pattern is a regex and the replacement may use "$1"-style groups. A failed ASSERT only
    // returns from this helper, so callers must check HasFatalFailure afterwards.
    const std::string text = qvtest::ReadFile(templates / pFile);
    const std::regex pattern(pPattern);
    ASSERT_TRUE(std::regex_search(text, pattern)) << pFile << " has no " << pPattern;
    qvtest::WriteFile(templates / pFile, std::regex_replace(text, pattern, to, std::regex_constants::format_first_only));
}

// A named change to a template copy and the text the generator must print about it.
struct TemplateCase {
    const char* name;
    std::function<void(const fs::path&)> change;
    const char* message; // part of the generator's complaint
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const TemplateCase& c, std::ostream* out) { *out << c.name; }

// Each case makes one change to a fresh copy of the templates. The message only has to appear
// somewhere in the output, and the regex edits remove a line's text but keep its following
// newline.
const TemplateCase kTemplateCases[] = {
    {"MisspelledControl", [](const fs::path& t) { Edit(t, "bass-boost.html.in", "\nFrequency: ", "\nFrequenzy: "); },
     "bass-boost.html.in:24: control 1 of Tessary Bass Boost is \"Frequency\", not \"Frequenzy\""},
    {"MissingControl", [](const fs::path& t) { Edit(t, "crisper.html.in", "\nStrength: [^\n]*", ""); },
     "control count: Tessary Crisper has 2, the template describes 1"},
    {"ExtraControl", [](const fs::path& t) { Edit(t, "compactor.html.in", "@end", "Gain: more\n@end"); },
     "control count: Tessary Compactor has 1, the template describes 2"},
    {"PresetsOutOfOrder", [](const fs::path& t) { Edit(t, "expander.html.in", "(\nModerate: [^\n]*)(\nExplosive: [^\n]*)", "$2$1"); },
     "preset 1 of Tessary Expander is \"Moderate\", not \"Explosive\""},
    {"CharacterOfOnePresetMissing", [](const fs::path& t) { Edit(t, "stereoizer.html.in", "\nSubtle: [^\n]*", ""); },
     "preset count: Tessary Stereoizer has 2, the template describes 1"},
    {"UnclosedBlock", [](const fs::path& t) { Edit(t, "sharpener.html.in", "@end\n", ""); },
     "@controls block without @end"},
    {"SecondControlsBlock", [](const fs::path& t) { Edit(t, "monofier.html.in", "@presets", "@controls"); },
     "@controls appears twice"},
    {"NoPresetsBlock", [](const fs::path& t) { Edit(t, "dual-compressor.html.in", "@presets\n@end\n", ""); },
     "needs an @controls and an @presets block"},
    {"UnknownPlaceholder", [](const fs::path& t) { Edit(t, "tone-expander.html.in", "@QV_EFFECT@", "@QV_EFECT@"); },
     "unknown placeholder at \"@QV_EFECT@"},
    {"MissingTemplate", [](const fs::path& t) { fs::remove(t / "tone-compressor.html.in"); },
     "tone-compressor.html.in: missing"},
    {"TemplateWithoutEffect", [](const fs::path& t) { fs::copy_file(t / "expander.html.in", t / "reverb.html.in"); },
     "reverb.html.in: no effect of the catalogue has this page"},
};

// The parameter is a whole TemplateCase.
class GeneratorTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(GeneratorTemplate, DisagreementStopsTheBuild)
{
    const TemplateCase& c = GetParam();
    qvtest::TempFolder temp;
    const fs::path templates = temp.path() / "templates";
    // Every case works on its own copy in a temporary folder, so the real templates stay
    // unchanged.
    fs::copy(QV_HELP_TEMPLATES, templates, fs::copy_options::recursive);
    c.change(templates);
    // Stops the case when Edit found nothing to change, so the generator is never judged on an
    // unchanged copy.
    ASSERT_FALSE(HasFatalFailure());
    GeneratorRun run = Generate(templates, temp.path() / "pages", "Sondrel");
    // The exit status must be exactly 1, not merely nonzero.
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, GeneratorTemplate, ::testing::ValuesIn(kTemplateCases),
                         [](const ::testing::TestParamInfo<TemplateCase>& info) { return info.param.name; });

// The library filters' template, changed: the generator names the line and the fault.
const TemplateCase kFiltersCases[] = {
    {"MisspelledFilter", [](const fs::path& t) { Edit(t, "library-filters.html.in", "@filter Echo\n", "@filter Ecco\n"); },
     ": library filter 7 is \"Echo\", not \"Ecco\""},
    {"MissingFilter",
     [](const fs::path& t) { Edit(t, "library-filters.html.in", "@filter Ring Modulator\n[^]*?@end\n", ""); },
     "library filter count: the host layer has 19, the template describes 18"},
    {"UnreachableValue", [](const fs::path& t) { Edit(t, "library-filters.html.in", "@render Gain=-6dB", "@render Gain=-60dB"); },
     "Gain: -60 dB is out of reach"},
    {"UnknownControl", [](const fs::path& t) { Edit(t, "library-filters.html.in", "@render Threshold=", "@render Treshold="); },
     "Treshold"},
    {"PictureOfAFile", [](const fs::path& t) { Edit(t, "library-filters.html.in", "@picture static\n", "@picture spectrum\n"); },
     "@picture spectrum: a filter's page shows a \"response\" or a \"static\" curve"},
    {"UnclosedBlock", [](const fs::path& t) { Edit(t, "library-filters.html.in", "(@filter Gain\n[^]*?@render[^\n]*\n)@end\n", "$1"); },
     "@filter Gain without @end"},
    {"UnknownDirective", [](const fs::path& t) { Edit(t, "library-filters.html.in", "@QV_FILTERS@", "@filters"); },
     "unknown directive \"@filters\""},
};

class FiltersTemplate : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(FiltersTemplate, DisagreementStopsTheBuild)
{
    const TemplateCase& c = GetParam();
    qvtest::TempFolder temp;
    // Only the filters template is copied, since that mode reads a single file.
    fs::copy_file(QV_FILTERS_TEMPLATE, temp.path() / "library-filters.html.in");
    c.change(temp.path());
    ASSERT_FALSE(HasFatalFailure());
    GeneratorRun run = GenerateFilters(temp.path() / "library-filters.html.in", temp.path() / "pages", "Sondrel");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, FiltersTemplate, ::testing::ValuesIn(kFiltersCases),
                         [](const ::testing::TestParamInfo<TemplateCase>& info) { return info.param.name; });

} // namespace
