/*
 * Draws one or more charts stacked top to bottom into a single SVG or PNG file through cairo.
 * QVDrawCharts divides the picture's height evenly among the charts and passes each slice to Draw.
 * Draw lays out the title and wrapped notes, the grid and tick labels, the clipped curves and a
 * legend on the right, whose width sets the plot's right edge. Ticks picks log or linear tick
 * values, and CMapper turns axis values into pixels. QVFitAxis rounds a y range around the data
 * out to whole steps.
 */
#include "chart.h"

#include <algorithm>
#include <cairo-svg.h>
#include <cairo.h>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fontconfig/fontconfig.h>

#include "errors.h"

namespace {

struct Rgb {
    double r, g, b;
};

// Unpacks 0xRRGGBB into three channels from 0 to 1.
Rgb Hex(unsigned v) { return Rgb{((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }

// Colours told apart by people with the common colour-vision deficiencies; the dark
// palette swaps the darkest for lighter ones of the same hues.
const unsigned kLight[] = {0x0072B2, 0xD55E00, 0x009E73, 0xCC79A7, 0xE69F00, 0x56B4E9, 0x000000, 0x8C564B};
const unsigned kDark[] = {0x56B4E9, 0xFF8C42, 0x3FD0A0, 0xE89AC7, 0xF0E442, 0x9DB4FF, 0xFFFFFF, 0xC49C94};

// Colours for one background. paper fills the picture; ink draws the title, tick labels and axis
// labels; muted draws the notes and the frame; grid and minorGrid draw the grid lines. reference
// draws curves with a negative colour index, and pPalette points to the 8 curve colours.
struct Theme {
    Rgb paper, ink, muted, grid, minorGrid, reference;
    const unsigned* pPalette;
};

const Theme kLightTheme{Hex(0xFFFFFF), Hex(0x1F2328), Hex(0x59636E), Hex(0xC8CED4), Hex(0xE8ECEF), Hex(0x8A939C), kLight};
const Theme kDarkTheme{Hex(0x16191D), Hex(0xE6EAEE), Hex(0xA8B1BA), Hex(0x4A525A), Hex(0x2C3238), Hex(0x8A939C), kDark};

const char* kFont = "DejaVu Sans";

void SetColour(cairo_t* cr, const Rgb& c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

double TextWidth(cairo_t* cr, const std::string& text)
{
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.x_advance;
}

// Text with its anchor: dAlignX 0 left, 0.5 centre, 1 right; the baseline at y.
void Text(cairo_t* cr, const std::string& text, double x, double y, double dAlignX)
{
    cairo_move_to(cr, x - dAlignX * TextWidth(cr, text), y);
    cairo_show_text(cr, text.c_str());
}

void Font(cairo_t* cr, double dSize, bool bBold = false)
{
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, bBold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, dSize);
}

// Tick numbers, negative ones with a true minus sign.
std::string Number(double v)
{
    char sz[32];
    // Values within 1e-9 of zero print as 0, so a tick that lands a little off zero after the
    // steps in Ticks add up does not show a minus.
    if (std::fabs(v) < 1e-9) v = 0.0;
    std::snprintf(sz, sizeof sz, "%g", std::fabs(v));
    // The sign is put before the %g text of the magnitude, so -12 prints as the minus sign
    // followed by 12.
    return (v < 0 ? "\xE2\x88\x92" : "") + std::string(sz);
}

// "20", "500", "1k", "20k": frequencies the way audio people write them.
std::string LogLabel(double v)
{
    // Example: 2000 gives "2k" and 1500 gives "1.5k"; values below 1000 print as they are.
    if (v >= 1000.0) return Number(v / 1000.0) + "k";
    return Number(v);
}

// bMajor chooses grid over minorGrid for x lines, and bLabel decides whether an x tick gets a
// label; y ticks are all drawn and labelled alike.
struct Tick {
    double v;
    bool bMajor, bLabel;
};

std::vector<Tick> Ticks(const QVAxis& axis)
{
    std::vector<Tick> ticks;
    if (axis.bLog) {
        // Log axes get ticks at 1 to 9 times each decade, starting from the decade at or below
        // dMin, with 0.1% of slack at both ends; dMin must be above 0. Only 1, 2 and 5 are major
        // and labelled. Example: 20 to 20000 labels 20, 50, 100, 200, 500, 1k, 2k, 5k, 10k and
        // 20k.
        for (double decade = std::pow(10.0, std::floor(std::log10(axis.dMin))); decade <= axis.dMax; decade *= 10.0)
            for (int m = 1; m <= 9; ++m) {
                const double v = decade * m;
                if (v < axis.dMin * 0.999 || v > axis.dMax * 1.001) continue;
                const bool bMajor = m == 1 || m == 2 || m == 5;
                ticks.push_back(Tick{v, bMajor, bMajor});
            }
        return ticks;
    }
    const double dSpan = axis.dMax - axis.dMin;
    // Linear axes take the smallest of 1, 2, 2.5, 5 or 10 times a power of ten that gives at most
    // ten intervals. Example: a span of 70 gives a dRaw of 7 and a dPow of 1, so the step is 10.
    const double dRaw = dSpan / 10.0;
    const double dPow = std::pow(10.0, std::floor(std::log10(dRaw)));
    double dStep = dPow * 10.0;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (dPow * m >= dRaw) {
            dStep = dPow * m;
            break;
        }
    // Decibel axes read best in steps of 3 or 6 when those fit.
    if (dSpan >= 12 && dSpan <= 96 && std::fmod(dSpan, 6.0) == 0.0) dStep = dSpan <= 48 ? 6.0 : 12.0;
    // Starts at the first multiple of the step at or above dMin; the small tolerances keep
    // rounding from dropping the end ticks. Under the dB rule above, a span of 36 gets steps of 6
    // and a span of 60 steps of 12, so -60 to 0 gives -60, -48, and so on up to 0.
    for (double v = std::ceil(axis.dMin / dStep - 1e-9) * dStep; v <= axis.dMax + dStep * 1e-6; v += dStep)
        ticks.push_back(Tick{v, true, true});
    return ticks;
}

// A curve wholly outside the y range (a gate closed at every frequency) would leave only
// its legend entry; the entry says where it went.
std::string OffScale(const QVSeries& series, const QVAxis& axis)
{
    // A series counts as below only if every finite value lies below dMin, and likewise for above;
    // a series with no finite value gets no note.
    bool bBelow = true, bAbove = true, bAny = false;
    for (double v : series.y)
        if (std::isfinite(v)) {
            bAny = true;
            bBelow = bBelow && v < axis.dMin;
            bAbove = bAbove && v > axis.dMax;
        }
    if (!bAny) return "";
    return bBelow ? " (below)" : bAbove ? " (above)" : "";
}

// Maps a value from dMin..dMax to the pixel range dFrom..dTo, linearly or in log10 for a log axis.
// Y is built with y1 and y0 swapped so that larger values go up. It keeps a reference to the axis,
// which must outlive it. On a log axis, values at or below 0 are raised to 1e-30.
class CMapper {
public:
    CMapper(const QVAxis& axis, double dFrom, double dTo) : m_Axis(axis), m_dFrom(dFrom), m_dTo(dTo) {}
    double operator()(double v) const
    {
        const double a = m_Axis.bLog ? std::log10(m_Axis.dMin) : m_Axis.dMin;
        const double b = m_Axis.bLog ? std::log10(m_Axis.dMax) : m_Axis.dMax;
        const double t = ((m_Axis.bLog ? std::log10(std::max(v, 1e-30)) : v) - a) / (b - a);
        return m_dFrom + t * (m_dTo - m_dFrom);
    }

private:
    const QVAxis& m_Axis;
    double m_dFrom, m_dTo;
};

void Draw(cairo_t* cr, const QVChart& chart, const QVChartStyle& style, double h)
{
    const Theme& theme = style.bDark ? kDarkTheme : kLightTheme;
    const double w = style.iWidth;
    // A picture smaller than 0.75 of 960 by 600 in either direction gets text at 0.85 size; 640 by
    // 400, for example, gives 0.667 and so s is 0.85. Every size below is multiplied by s.
    const double s = std::min(w / 960.0, h / 600.0) < 0.75 ? 0.85 : 1.0; // smaller text on small pictures
    SetColour(cr, theme.paper);
    cairo_paint(cr);

    // Legend width decides the plot's right edge.
    Font(cr, 14 * s);
    double dLegend = 0.0;
    int iEntries = 0;
    for (const QVSeries& series : chart.series)
        if (!series.label.empty()) {
            dLegend = std::max(dLegend, TextWidth(cr, series.label + OffScale(series, chart.y)));
            ++iEntries;
        }
    // The legend's sample line runs from 16 to 44 past the plot's edge and its text starts at 52,
    // so 56 plus the widest label, off-scale note included, covers it.
    const double dLegendWidth = iEntries ? dLegend + 56 * s : 0.0;

    // Notes wrap at spaces to the picture's width.
    Font(cr, 14 * s);
    std::vector<std::string> notes;
    for (const std::string& note : chart.notes) {
        std::string line;
        size_t at = 0;
        // Using at <= size still gives an empty note one empty line. Continuation lines are
        // indented by four spaces, and a word wider than the picture stays on a line of its own.
        while (at <= note.size()) {
            size_t space = note.find(' ', at);
            if (space == std::string::npos) space = note.size();
            const std::string word = note.substr(at, space - at);
            if (!line.empty() && TextWidth(cr, line + " " + word) > w - 36 * s) {
                notes.push_back(line);
                line = "    " + word;
            } else {
                line += (line.empty() ? "" : " ") + word;
            }
            at = space + 1;
        }
        notes.push_back(line);
    }
    // The plot starts below the title, one 21-unit line per wrapped note and a 14-unit gap; with
    // two note lines at s = 1 that is 40 + 42 + 14 = 96.
    const double dTop = (40 + 21 * notes.size()) * s + 14 * s;
    const double x0 = 78 * s, x1 = w - 24 * s - dLegendWidth, y0 = dTop, y1 = h - 64 * s;
    const CMapper X(chart.x, x0, x1), Y(chart.y, y1, y0);

    // Title and notes.
    SetColour(cr, theme.ink);
    Font(cr, 20 * s, true);
    Text(cr, chart.title, 18 * s, 30 * s, 0.0);
    Font(cr, 14 * s);
    SetColour(cr, theme.muted);
    for (size_t i = 0; i < notes.size(); ++i) Text(cr, notes[i], 18 * s, (30 + 21 * (i + 1)) * s, 0.0);

    // Grid, ticks and their labels.
    cairo_set_line_width(cr, 1.0);
    const std::vector<Tick> xTicks = Ticks(chart.x), yTicks = Ticks(chart.y);
    for (const Tick& t : xTicks) {
        SetColour(cr, t.bMajor ? theme.grid : theme.minorGrid);
        // Rounding to a whole pixel and adding 0.5 centres a 1-wide line on one pixel so that it
        // is not smeared over two.
        const double px = std::round(X(t.v)) + 0.5;
        cairo_move_to(cr, px, y0);
        cairo_line_to(cr, px, y1);
        cairo_stroke(cr);
    }
    for (const Tick& t : yTicks) {
        SetColour(cr, theme.grid);
        const double py = std::round(Y(t.v)) + 0.5;
        cairo_move_to(cr, x0, py);
        cairo_line_to(cr, x1, py);
        cairo_stroke(cr);
    }
    Font(cr, 13 * s);
    SetColour(cr, theme.ink);
    for (const Tick& t : xTicks)
        if (t.bLabel) Text(cr, chart.x.bLog ? LogLabel(t.v) : Number(t.v), X(t.v), y1 + 19 * s, 0.5);
    for (const Tick& t : yTicks) Text(cr, Number(t.v), x0 - 8 * s, Y(t.v) + 4.5 * s, 1.0);

    // Frame and axis labels.
    SetColour(cr, theme.muted);
    cairo_set_line_width(cr, 1.2);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_stroke(cr);
    Font(cr, 14 * s);
    SetColour(cr, theme.ink);
    Text(cr, chart.x.label, (x0 + x1) / 2, h - 22 * s, 0.5);
    // A quarter turn makes the y label read upward, centred beside the plot; save and restore undo
    // the transform afterwards.
    cairo_save(cr);
    cairo_translate(cr, 22 * s, (y0 + y1) / 2);
    cairo_rotate(cr, -M_PI / 2);
    Text(cr, chart.y.label, 0, 0, 0.5);
    cairo_restore(cr);

    // Curves, clipped to the plot.
    cairo_save(cr);
    cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    cairo_clip(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Earlier curves are drawn wider, so that a curve lying on another still shows at
    // its edges.
    int iCurves = 0;
    // Only curves with a colour index of 0 or more count here; reference curves (a negative index)
    // are drawn thin in the reference colour.
    for (const QVSeries& series : chart.series) iCurves += series.iColor >= 0;
    auto style_ = [&](const QVSeries& series) {
        SetColour(cr, series.iColor < 0 ? theme.reference : Hex(theme.pPalette[series.iColor % 8]));
        // Each later curve is one unit narrower, with at most 3 extra units. With 4 curves, index
        // 0 is 5.5 wide, index 1 is 4.5, index 2 is 3.5 and index 3 is 2.5 (all times s). Indices
        // wrap around the 8 palette colours.
        const int iBelow = std::max(0, std::min(iCurves - 1 - series.iColor, 3));
        cairo_set_line_width(cr, (series.iColor < 0 ? 1.5 : 2.5 + 1.0 * iBelow) * s);
        const double dashes[] = {7 * s, 5 * s};
        // A dash count of 0 turns dashing off, so a solid curve does not inherit the dashes of the
        // one before it.
        cairo_set_dash(cr, dashes, series.bDashed ? 2 : 0, 0);
    };
    for (const QVSeries& series : chart.series) {
        style_(series);
        bool bPen = false;
        for (size_t i = 0; i < series.x.size() && i < series.y.size(); ++i) {
            // A non-finite value lifts the pen, leaving a gap in the curve instead of a line
            // through it.
            if (!std::isfinite(series.y[i])) {
                bPen = false;
                continue;
            }
            // Far outside values stay on the edge so the line leaves the plot visibly.
            const double py = Y(std::clamp(series.y[i], chart.y.dMin - 1e3, chart.y.dMax + 1e3));
            if (bPen) cairo_line_to(cr, X(series.x[i]), py);
            else cairo_move_to(cr, X(series.x[i]), py);
            bPen = true;
        }
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    // Legend, beside the plot.
    Font(cr, 14 * s);
    double ly = y0 + 12 * s;
    for (const QVSeries& series : chart.series) {
        if (series.label.empty()) continue;
        style_(series);
        // Legend samples use one fixed width, whatever the width of their curve.
        cairo_set_line_width(cr, (series.iColor < 0 ? 1.5 : 3.0) * s);
        cairo_move_to(cr, x1 + 16 * s, ly);
        cairo_line_to(cr, x1 + 44 * s, ly);
        cairo_stroke(cr);
        SetColour(cr, theme.ink);
        Text(cr, series.label + OffScale(series, chart.y), x1 + 52 * s, ly + 5 * s, 0.0);
        ly += 24 * s;
    }
}

// cairo's write callback: a short fwrite becomes a write error, which cairo then reports through
// the surface status.
cairo_status_t WriteToFile(void* pClosure, const unsigned char* pData, unsigned int length)
{
    return std::fwrite(pData, 1, length, static_cast<FILE*>(pClosure)) == length ? CAIRO_STATUS_SUCCESS
                                                                                   : CAIRO_STATUS_WRITE_ERROR;
}

} // namespace

std::string QVChartFormat(const std::string& path)
{
    const size_t dot = path.find_last_of('.');
    // A dot inside a folder name is not an extension, so "out.d/chart" gives "". The comparison
    // ignores case, so "A.PNG" gives "png".
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext == "svg" || ext == "png" ? ext : "";
}

void QVDrawCharts(const std::vector<QVChart>& charts, const QVChartStyle& style, const std::string& path)
{
    const std::string format = QVChartFormat(path);
    if (format.empty()) throw QVUsageError("'" + path + "': the picture's name must end in .svg or .png");
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile) throw QVFileError("cannot write '" + path + "'");
    // iTotalHeight, when set, replaces iHeight times the number of charts. Each chart gets an
    // equal, possibly fractional, slice; taking at least 1 chart avoids dividing by zero.
    const int iTotal = style.iTotalHeight ? style.iTotalHeight : style.iHeight * int(charts.size());
    const double dEach = double(iTotal) / double(std::max<size_t>(charts.size(), 1));
    // An SVG streams to the file while it is drawn; a PNG is drawn in memory and written after all
    // the charts.
    cairo_surface_t* pSurface = format == "svg"
                                    ? cairo_svg_surface_create_for_stream(WriteToFile, pFile, style.iWidth, iTotal)
                                    : cairo_image_surface_create(CAIRO_FORMAT_RGB24, style.iWidth, iTotal);
    // An SVG as large in a browser as the PNG of the same size: pixels, not points.
    if (format == "svg") cairo_svg_surface_set_document_unit(pSurface, CAIRO_SVG_UNIT_PX);
    cairo_t* cr = cairo_create(pSurface);
    for (size_t i = 0; i < charts.size(); ++i) {
        cairo_save(cr);
        // Each chart is moved to its slice and clipped to it, so Draw works from 0 and cannot
        // paint over its neighbour.
        cairo_translate(cr, 0, dEach * double(i));
        cairo_rectangle(cr, 0, 0, style.iWidth, dEach);
        cairo_clip(cr);
        Draw(cr, charts[i], style, dEach);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    // A PNG write error is kept first. Otherwise the surface status after finish reports SVG write
    // errors and drawing errors.
    if (format == "png") status = cairo_surface_write_to_png_stream(pSurface, WriteToFile, pFile);
    cairo_surface_finish(pSurface);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(pSurface);
    cairo_surface_destroy(pSurface);
    const bool bClosed = std::fclose(pFile) == 0;
    if (status != CAIRO_STATUS_SUCCESS || !bClosed) {
        // On any failure the partly written file is removed before the error is thrown.
        std::remove(path.c_str());
        throw QVFileError("cannot write '" + path + "'");
    }
}

void QVFitAxis(QVAxis& axis, const std::vector<QVSeries>& series, double dStep, double dMinSpan, double dFloor,
               double dCeiling)
{
    // Finite values are clamped into dFloor..dCeiling, so a deep notch cannot stretch the axis
    // beyond them.
    double lo = 1e300, hi = -1e300;
    for (const QVSeries& s : series)
        for (double v : s.y)
            if (std::isfinite(v)) {
                lo = std::min(lo, std::max(v, dFloor));
                hi = std::max(hi, std::min(v, dCeiling));
            }
    // With no finite values at all, the range is built around 0.
    if (lo > hi) lo = hi = 0.0;
    // Half a unit of headroom is added before rounding outward to whole steps: data from -3.2 to 0
    // with a step of 6 gives -6 to 6.
    lo = std::floor((lo - 0.5) / dStep) * dStep;
    hi = std::ceil((hi + 0.5) / dStep) * dStep;
    // A span that is too narrow grows upward first, then downward, a step at a time. With a step
    // of 6 and a minimum of 24, -6..6 becomes -6..12 and then -12..12. dStep must be above 0.
    while (hi - lo < dMinSpan) {
        hi += dStep;
        if (hi - lo < dMinSpan) lo -= dStep;
    }
    axis.dMin = lo;
    axis.dMax = hi;
}

void QVReleaseChartFonts()
{
    // Resets cairo's static data and shuts down fontconfig, releasing their font caches.
    cairo_debug_reset_static_data();
    FcFini();
}
