// The pictures of quillmark plot: the measurements against what the effects are known to
// do, the files as an image decoder and an XML parser read them, and the command as a
// process.
#include <gtest/gtest.h>

#include <cairo.h>
#include <libxml/parser.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "errors.h"
#include "plot/chart.h"
#include "plot/measure.h"
#include "plot/plot.h"
#include "registry.h"
#include "tool_test_support.h"

namespace {

using qvtest::Slurp;
using qvtest::TempDir;

const uint32_t kRate = 48000;

// ---------------------------------------------------------------------------------------
// Measurements

// The audio-EQ cookbook's magnitude of a low pass or a peaking section, in double
// precision, from the frequency, Q and gain the controls show. The texts are rounded
// (a corner of 331.4 Hz shows as "331 Hz"), so the cases keep Q moderate, where that
// rounding moves the curve by far less than the tolerance.
double CookbookDb(int iType, double f0, double q, double dGainDb, double f, double fs)
{
    const double w0 = 2.0 * M_PI * f0 / fs, alpha = std::sin(w0) / (2.0 * q), c = std::cos(w0);
    const double a = std::pow(10.0, dGainDb / 40.0);
    double b[3], d[3];
    if (iType == 0) {
        b[0] = (1 - c) / 2, b[1] = 1 - c, b[2] = (1 - c) / 2;
        d[0] = 1 + alpha, d[1] = -2 * c, d[2] = 1 - alpha;
    } else {
        b[0] = 1 + alpha * a, b[1] = -2 * c, b[2] = 1 - alpha * a;
        d[0] = 1 + alpha / a, d[1] = -2 * c, d[2] = 1 - alpha / a;
    }
    const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * f / fs), z2 = z1 * z1;
    return 20.0 * std::log10(std::abs((b[0] + b[1] * z1 + b[2] * z2) / (d[0] + d[1] * z1 + d[2] * z2)));
}

struct BiquadCase {
    const char* pSets;  // Filter, Frequency, Q, Gain
    int iType;          // 0 low pass, 5 peaking
};

class PlotBiquad : public ::testing::TestWithParam<BiquadCase> {};

TEST_P(PlotBiquad, MeasuredResponseMatchesTheCookbookWithinATenthOfADecibel)
{
    QVEffectPtr effect = QVCreate(QVFindRunnable("Biquad"));
    CQVHostedEffect* h = effect.get();
    CFilterWrap* p = &h->Effect();
    QVRenderStage stage{h, 0, {}};
    std::string sets = GetParam().pSets;
    for (size_t at = 0; at < sets.size();) {
        const size_t comma = std::min(sets.find(',', at), sets.size());
        stage.sets.push_back(QVParseSet(*h, sets.substr(at, comma - at)));
        at = comma + 1;
    }
    auto number = [&](int32 c) {
        float v = p->GetPresetParameterIndexed(0, c);
        for (const auto& s : stage.sets)
            if (s.first == c) v = s.second;
        return p->GetControlNumber(c, v, float(kRate));
    };
    const double f0 = number(1), q = number(2), g = number(3);
    ASSERT_TRUE(std::isfinite(f0) && std::isfinite(q) && std::isfinite(g));
    const std::vector<double> frequencies = {50.0, 300.0, f0, 2500.0, 9000.0};
    const QVCurve curve = QVMeasureResponseAt(stage, kRate, -20.0, frequencies);
    ASSERT_EQ(curve.y.size(), frequencies.size());
    for (size_t i = 0; i < frequencies.size(); ++i)
        EXPECT_NEAR(curve.y[i], CookbookDb(GetParam().iType, f0, q, g, frequencies[i], kRate), 0.1)
            << "at " << frequencies[i] << " Hz, corner " << f0 << " Hz, Q " << q << ", gain " << g << " dB";
}

INSTANTIATE_TEST_SUITE_P(Sections, PlotBiquad,
                         ::testing::Values(BiquadCase{"Filter=0,Frequency=0.55,Q=0.6", 0},
                                           BiquadCase{"Filter=0.7,Frequency=0.6,Q=0.5,Gain=0.7", 5},
                                           BiquadCase{"Filter=0.7,Frequency=0.45,Q=0.55,Gain=0.3", 5}));

// Above its threshold the Compactor's output rises by 1/ratio dB per input dB, the ratio
// its control shows; well below it, one for one.
TEST(PlotStaticCurve, CompactorIntenseHasTheSlopeOfItsRatio)
{
    QVEffectPtr effect = QVCreate(QVFindRunnable("Compactor"));
    CFilterWrap* p = &effect->Effect();
    const int32 lPreset = QVFindPreset(*effect, "Intense");
    const double dRatio = p->GetControlNumber(0, p->GetPresetParameterIndexed(lPreset, 0), float(kRate));
    ASSERT_GT(dRatio, 20.0);
    const QVCurve curve = QVMeasureStatic(QVRenderStage{effect.get(), lPreset, {}}, kRate, 1000.0, -80.0, 6.0, 2.0);
    auto slope = [&](double from, double to) {
        size_t a = 0, b = 0;
        for (size_t i = 0; i < curve.x.size(); ++i) {
            if (std::fabs(curve.x[i] - from) < 0.01) a = i;
            if (std::fabs(curve.x[i] - to) < 0.01) b = i;
        }
        return (curve.y[b] - curve.y[a]) / (curve.x[b] - curve.x[a]);
    };
    EXPECT_NEAR(slope(-10.0, 6.0), 1.0 / dRatio, 0.0005);
    EXPECT_NEAR(slope(-80.0, -50.0), 1.0, 0.01);
}

// A mono signal on both inputs is left as it is by every setting of the Monofier: its
// mix of two equal channels is that signal.
TEST(PlotResponse, MonofierMeasuresZeroDecibelsFlat)
{
    QVEffectPtr effect = QVCreate(QVFindRunnable("Monofier"));
    for (int32 n = 0; n < effect->GetPresetCount(); ++n)
        for (double level : {-40.0, -6.0}) {
            const QVCurve curve = QVMeasureResponse(QVRenderStage{effect.get(), n, {}}, kRate, level);
            ASSERT_GT(curve.y.size(), 100u);
            for (size_t i = 0; i < curve.y.size(); ++i)
                EXPECT_NEAR(curve.y[i], 0.0, 0.01) << "preset " << n << " at " << curve.x[i] << " Hz";
        }
}

// A file through a gain: the spectrum and the level over time move by the gain the
// control shows, in every band and every 50 ms, and the "before" curves are the file's.
TEST(PlotFile, GainMovesSpectrumAndLevelByItsDecibels)
{
    QVEffectPtr effect = QVCreate(QVFindRunnable("Gain"));
    CFilterWrap* p = &effect->Effect();
    const QVRenderStage stage{effect.get(), 0, {QVParseSet(*effect, "Gain=0.35")}};
    const double dGain = p->GetControlNumber(0, 0.35f, 44100.0f);
    ASSERT_NEAR(dGain, -6.0, 0.01);
    const QVFileMeasurement m = QVMeasureFile(stage, QUILL_SOURCE_DIR "/examples/groove.flac");
    EXPECT_EQ(m.dwRate, 44100u);
    EXPECT_NEAR(m.dSeconds, 4.0, 0.01);
    ASSERT_GT(m.spectrumBefore.y.size(), 40u);
    ASSERT_EQ(m.spectrumBefore.y.size(), m.spectrumAfter.y.size());
    for (size_t i = 0; i < m.spectrumBefore.y.size(); ++i)
        EXPECT_NEAR(m.spectrumAfter.y[i] - m.spectrumBefore.y[i], dGain, 0.01) << m.spectrumBefore.x[i] << " Hz";
    ASSERT_EQ(m.levelBefore.y.size(), 80u);
    for (size_t i = 0; i < m.levelBefore.y.size(); ++i) {
        if (m.levelBefore.y[i] > -100.0) {
            EXPECT_NEAR(m.levelAfter.y[i] - m.levelBefore.y[i], dGain, 0.01) << m.levelBefore.x[i] << " s";
        }
    }
}

// ---------------------------------------------------------------------------------------
// Files

QVChart SmallChart()
{
    QVChart chart;
    chart.title = "Test & <chart>";
    chart.notes = {"a note with \"quotes\""};
    chart.x = QVAxis{"Frequency (Hz)", 20.0, 20000.0, true};
    chart.y = QVAxis{"Gain (dB)", -12.0, 12.0, false};
    QVSeries s;
    s.label = "curve";
    s.x = {20.0, 1000.0, 20000.0};
    s.y = {-3.0, 6.0, -300.0};
    chart.series.push_back(s);
    return chart;
}

// Pixels of a decoded PNG as 0xRRGGBB.
uint32_t Pixel(cairo_surface_t* png, int x, int y)
{
    const unsigned char* row = cairo_image_surface_get_data(png) + y * cairo_image_surface_get_stride(png);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

// Both backgrounds: the size asked for, the paper light or dark, and the first curve in
// its colour (blue on white, sky blue on the dark paper) somewhere in the picture.
TEST(PlotFiles, PngDecodesWithTheRequestedSizeOnEitherBackground)
{
    TempDir dir;
    for (bool bDark : {false, true}) {
        QVChartStyle style;
        style.iWidth = 700;
        style.iHeight = 410;
        style.bDark = bDark;
        QVDrawCharts({SmallChart(), SmallChart()}, style, dir / "a.png");
        cairo_surface_t* png = cairo_image_surface_create_from_png((dir / "a.png").c_str());
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(png), 700);
        EXPECT_EQ(cairo_image_surface_get_height(png), 820);
        cairo_surface_flush(png);
        EXPECT_EQ(Pixel(png, 2, 2), bDark ? 0x16191Du : 0xFFFFFFu);
        const uint32_t curve = bDark ? 0x56B4E9u : 0x0072B2u;
        int iCurvePixels = 0;
        for (int y = 0; y < 820; ++y)
            for (int x = 0; x < 700; ++x) iCurvePixels += Pixel(png, x, y) == curve;
        EXPECT_GT(iCurvePixels, 200);
        cairo_surface_destroy(png);
    }
}

TEST(PlotFiles, SvgParsesAsXmlWithTheRequestedSize)
{
    TempDir dir;
    QVChartStyle style;
    style.iWidth = 800;
    style.iTotalHeight = 900;
    QVDrawCharts({SmallChart(), SmallChart()}, style, dir / "a.SVG");
    xmlDocPtr doc = xmlReadFile((dir / "a.SVG").c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
    ASSERT_NE(doc, nullptr);
    xmlNodePtr root = xmlDocGetRootElement(doc);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "svg");
    xmlChar* w = xmlGetProp(root, BAD_CAST "width");
    xmlChar* h = xmlGetProp(root, BAD_CAST "height");
    EXPECT_STREQ(reinterpret_cast<const char*>(w), "800px");
    EXPECT_STREQ(reinterpret_cast<const char*>(h), "900px");
    xmlFree(w);
    xmlFree(h);
    xmlFreeDoc(doc);
}

TEST(PlotFiles, OtherExtensionsAreRefused)
{
    TempDir dir;
    EXPECT_THROW(QVDrawCharts({SmallChart()}, QVChartStyle{}, dir / "a.jpg"), QVError);
    EXPECT_TRUE(dir.Files().empty());
}

// ---------------------------------------------------------------------------------------
// The program

struct Outcome {
    int code;
    std::string err;
};

Outcome Quillmark(const TempDir& dir, const std::string& args)
{
    const int status = std::system((std::string(QUILLMARK_PATH) + " " + args + " >'" + (dir / "out") + "' 2>'" +
                                    (dir / "err") + "'")
                                       .c_str());
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir / "err")};
}

TEST(PlotCommand, DrawsThePictureAsked)
{
    TempDir dir;
    const Outcome run = Quillmark(dir, "plot compactor --compare --size 640x900 -o '" + (dir / "c.png") + "'");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    cairo_surface_t* png = cairo_image_surface_create_from_png((dir / "c.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 640);
    EXPECT_EQ(cairo_image_surface_get_height(png), 900);
    cairo_surface_destroy(png);
    const Outcome file = Quillmark(dir, "plot 'bass boost' --preset 1 --input " QUILL_SOURCE_DIR "/examples/groove.flac "
                                    "--kind spectrum --dark -o '" + (dir / "f.svg") + "'");
    EXPECT_EQ(file.code, 0) << file.err;
    EXPECT_NE(Slurp(dir / "f.svg").find("<svg"), std::string::npos);
}

#ifdef QV_LAUNCHER_BUILD_DIR
// The help pages' pictures are what the command draws: the same effect, presets and size
// give the same SVG (but for the number cairo gives each drawing surface in a process).
TEST(PlotCommand, HelpPagePicturesAreTheCommandsPictures)
{
    namespace fs = std::filesystem;
    TempDir dir;
    int iCompared = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(QV_LAUNCHER_BUILD_DIR)) {
        const std::string name = entry.path().filename().string();
        std::smatch m;
        static const std::regex kPicture("(.*)-(response|static)\\.svg");
        if (!std::regex_match(name, m, kPicture) || (m[1] != "compactor" && m[1] != "stereoizer")) continue;
        const Outcome run = Quillmark(dir, "plot " + m[1].str() + " --compare --kind " + m[2].str() +
                                               " --size 760x500 -o '" + (dir / "p.svg") + "'");
        ASSERT_EQ(run.code, 0) << run.err;
        static const std::regex kSurface("id=\"surface[0-9]+\"");
        EXPECT_EQ(std::regex_replace(Slurp(dir / "p.svg"), kSurface, ""),
                  std::regex_replace(Slurp(entry.path().string()), kSurface, ""))
            << entry.path();
        ++iCompared;
    }
    EXPECT_EQ(iCompared, 2 * 3); // two editions: the Compactor's two pictures, the Stereoizer's one
}

// Each picture of the library filters' page is what the command its caption names draws.
TEST(PlotCommand, FilterPagePicturesAreTheCommandsInTheirCaptions)
{
    namespace fs = std::filesystem;
    TempDir dir;
    int iCompared = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(QV_LAUNCHER_BUILD_DIR)) {
        if (entry.path().filename() != "library-filters.html") continue;
        const std::string page = Slurp(entry.path().string());
        static const std::regex kCommand("<code>quillmark (plot [^<]*) -o ([a-z-]+\\.svg)</code>");
        for (std::sregex_iterator m(page.begin(), page.end(), kCommand), end; m != end; ++m) {
            const Outcome run = Quillmark(dir, (*m)[1].str() + " -o '" + (dir / "p.svg") + "'");
            ASSERT_EQ(run.code, 0) << (*m)[1] << "\n" << run.err;
            static const std::regex kSurface("id=\"surface[0-9]+\"");
            const fs::path picture = entry.path().parent_path() / (*m)[2].str();
            EXPECT_EQ(std::regex_replace(Slurp(dir / "p.svg"), kSurface, ""),
                      std::regex_replace(Slurp(picture.string()), kSurface, ""))
                << picture;
            ++iCompared;
        }
    }
    EXPECT_GE(iCompared, 2 * 6); // two editions, the six filters whose pictures say something
}
#endif

struct BadCase {
    const char* pArgs;
    const char* pMessage;  // part of the one line on stderr
};

class PlotCommandErrors : public ::testing::TestWithParam<BadCase> {};

TEST_P(PlotCommandErrors, ExitTwoWithOneLineAndNoFile)
{
    TempDir dir;
    const Outcome run = Quillmark(dir, "plot -o '" + (dir / "p.svg") + "' " + GetParam().pArgs);
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(GetParam().pMessage), std::string::npos) << run.err;
    EXPECT_EQ(Slurp(dir / "p.svg"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlotCommandErrors,
    ::testing::Values(BadCase{"bas-bost", "did you mean 'Bass Boost'"}, BadCase{"compactor --kind statik", "did you mean 'static'"},
                      BadCase{"compactor --kind spectrum", "--input"},
                      BadCase{"compactor --kind static --input " QUILL_SOURCE_DIR "/examples/groove.flac", "--input"},
                      BadCase{"compactor --compare --input " QUILL_SOURCE_DIR "/examples/groove.flac", "--compare"}, BadCase{"compactor --preset Loud", "unknown preset"},
                      BadCase{"compactor --set Compression=2", "between 0 and 1"},
                      BadCase{"compactor --rate 100", "--rate 100"}, BadCase{"compactor --size 10x10", "--size"},
                      BadCase{"compactor -o x.jpg", "must end in .svg or .png"}));

} // namespace
