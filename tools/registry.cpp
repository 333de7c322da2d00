/*
 * Turns the text users type into what the host layer gives: the list of runnables, built once from
 * the hostables table, lookups of effects, presets and controls by code, name or number, and the
 * conversion of "CONTROL=VALUE" into a control's normalized value. Each name getter reads into a
 * zeroed 64-byte buffer, so an empty answer comes back as "". QVParseSet uses the effect's current
 * sample rate through FindValue, so the effect must be prepared before values in units are parsed.
 * Every failure is a usage error naming the range or the closest names.
 */
#include "registry.h"

#include <cerrno>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "errors.h"
#include "names.h"

namespace {

bool IsNumber(const std::string& text, long& value)
{
    // strtol consumes nothing from "" and leaves pEnd on the terminator, so without this check an
    // empty text would pass as 0.
    if (text.empty()) return false;
    errno = 0;
    char* pEnd = nullptr;
    value = std::strtol(text.c_str(), &pEnd, 10);
    // The whole text must be digits after optional leading space: "3 " and "3a" are names, not
    // numbers; errno catches values beyond long.
    return *pEnd == '\0' && errno == 0;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    // For "  ab\t", first is 2 and the last non-blank is 3, giving substr(2, 2) = "ab".
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

std::string QVCodeText(int32 lCode)
{
    std::string out;
    // The most significant byte comes first, so the four characters read in the order the code's
    // bytes are written.
    for (int shift = 24; shift >= 0; shift -= 8) out += char((uint32(lCode) >> shift) & 0xFF);
    return out;
}

std::string QVEffectName(const CQVHostedEffect& effect)
{
    char sz[64] = {};
    effect.GetEffectName(sz);
    return sz;
}

std::string QVControlName(const CQVHostedEffect& effect, int32 lControl)
{
    char sz[64] = {};
    effect.GetControlName(lControl, sz);
    return sz;
}

std::string QVControlLabel(const CQVHostedEffect& effect, int32 lControl)
{
    char sz[64] = {};
    effect.GetControlLabel(lControl, sz);
    return sz;
}

std::string QVPresetName(const CQVHostedEffect& effect, int32 lPreset)
{
    char sz[64] = {};
    effect.GetPresetName(lPreset, sz);
    return sz;
}

std::string QVValueText(const CQVHostedEffect& effect, int32 lControl, float fValue)
{
    char sz[64] = {};
    effect.GetValueText(lControl, fValue, sz);
    const std::string label = QVControlLabel(effect, lControl);
    return label.empty() ? std::string(sz) : std::string(sz) + " " + label;
}

const std::vector<QVRunnable>& QVRunnables()
{
    // Built on the first call and kept for the program's life, so the references QVFindRunnable
    // returns stay valid.
    static const std::vector<QVRunnable> all = [] {
        std::vector<QVRunnable> list;
        for (int i = 0; i < QVHostableCount(); ++i) {
            const QVHostable& entry = QVHostables()[i];
            QVRunnable r;
            r.name = entry.pName;
            r.shortName = entry.pShortName;
            r.filterName = entry.szFilterName;
            // Only effects have a VST file name; library filters keep vstName empty.
            if (entry.pEffect) r.vstName = entry.pEffect->pVSTName;
            r.code = QVCodeText(entry.lCode);
            r.pEffect = entry.pEffect;
            r.pFilter = entry.pFilter;
            r.pHostable = &entry;
            list.push_back(r);
        }
        return list;
    }();
    return all;
}

const QVRunnable& QVFindRunnable(const std::string& typed)
{
    const std::vector<QVRunnable>& all = QVRunnables();
    // An exact code is tried over all entries before any name, so a code wins even if another
    // entry's name also matches; among names the first in list order is returned.
    for (const QVRunnable& r : all)
        if (r.code == typed) return r;
    for (const QVRunnable& r : all)
        if (QVSameName(typed, r.name) || QVSameName(typed, r.shortName) || QVSameName(typed, r.filterName) ||
            QVSameName(typed, r.vstName))
            return r;
    // Suggestions come from short names and VST names only.
    std::vector<std::string> names;
    for (const QVRunnable& r : all) {
        names.push_back(r.shortName);
        if (!r.vstName.empty()) names.push_back(r.vstName);
    }
    throw QVUsageError("unknown effect '" + typed + "'" + QVDidYouMean(typed, names) + " ('quillmark list' shows them all)");
}

QVEffectPtr QVCreate(const QVRunnable& runnable)
{
    CQVHostedEffect* pHosted = CQVHostedEffect::Create(*runnable.pHostable, kQVStreamPolicy);
    // A null from Create becomes an error with the file exit code.
    if (!pHosted) throw QVError(QV_EXIT_FILE, "out of memory creating " + runnable.name);
    return QVEffectPtr(pHosted);
}

// A preset or control by number, or by name; what is "preset" or "control".
static int32 FindByNameOrNumber(const CQVHostedEffect& effect, const std::string& typed, int32 lCount,
                                const std::string& what, std::string (*pName)(const CQVHostedEffect&, int32))
{
    long n = 0;
    // A numeric text is only ever an index, never a name; "-1" or a number equal to the count is
    // rejected with the valid range.
    if (IsNumber(typed, n)) {
        if (n >= 0 && n < lCount) return int32(n);
        throw QVUsageError(QVEffectName(effect) + " has no " + what + " " + typed + "; its " + what +
                           "s are numbered 0 to " + std::to_string(lCount - 1));
    }
    std::vector<std::string> names;
    std::vector<int32> found;
    for (int32 i = 0; i < lCount; ++i) {
        names.push_back(pName(effect, i));
        if (QVSameName(typed, names.back())) found.push_back(i);
    }
    // A name shared by several entries is refused rather than guessed, listing their numbers, for
    // example "2, 5".
    if (found.size() == 1) return found[0];
    if (found.size() > 1) {
        std::string numbers;
        for (size_t i = 0; i < found.size(); ++i) numbers += (i ? ", " : "") + std::to_string(found[i]);
        throw QVUsageError(QVEffectName(effect) + " has several " + what + "s named '" + typed + "' (" + numbers +
                           "); give the " + what + "'s number instead");
    }
    throw QVUsageError("unknown " + what + " '" + typed + "' for " + QVEffectName(effect) +
                       QVDidYouMean(typed, names) + " (" + what + "s: " + QVQuotedList(names, ", ") + ")");
}

int32 QVFindPreset(const CQVHostedEffect& effect, const std::string& typed)
{
    return FindByNameOrNumber(effect, typed, effect.GetPresetCount(), "preset", QVPresetName);
}

int32 QVFindControl(const CQVHostedEffect& effect, const std::string& typed)
{
    return FindByNameOrNumber(effect, typed, effect.GetControlCount(), "control", QVControlName);
}

namespace {

std::string NumberText(double d)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%g", d);
    return sz;
}

std::string Lower(std::string text)
{
    // The cast keeps tolower defined for bytes above 127.
    for (char& ch : text) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// How a control writes a ratio: "4.00:1" (n:1), "1:1.81" (1:n), or not at all (0).
int RatioForm(const CQVHostedEffect& effect, int32 lControl)
{
    char sz[64] = {};
    // The form is judged from the text shown at value 0 alone: no colon gives 0, "1:..." gives 2,
    // any other colon gives 1.
    effect.GetValueText(lControl, 0.0f, sz);
    const std::string text = sz;
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return 0;
    return text.substr(0, colon) == "1" ? 2 : 1;
}

// "a:b" with two plain numbers.
bool ParseRatio(const std::string& text, double& a, double& b)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    const std::string left = Trim(text.substr(0, colon)), right = Trim(text.substr(colon + 1));
    char* pEnd = nullptr;
    a = std::strtod(left.c_str(), &pEnd);
    // An empty side is refused explicitly since strtod on "" also ends on the terminator; " 4 : 1"
    // gives a = 4 and b = 1.
    if (left.empty() || *pEnd != '\0' || !std::isfinite(a)) return false;
    b = std::strtod(right.c_str(), &pEnd);
    return !right.empty() && *pEnd == '\0' && std::isfinite(b);
}

// How to write the control's value in units, for messages: "120Hz", "4:1", or "".
std::string UnitExample(const CQVHostedEffect& effect, int32 lControl)
{
    const int iRatio = RatioForm(effect, lControl);
    if (iRatio == 1) return "4:1";
    if (iRatio == 2) return "1:2";
    const std::string label = QVControlLabel(effect, lControl);
    if (label.empty()) return "";
    char sz[64] = {};
    // The current value's text with the label appended without a space, such as "120" and "Hz"
    // giving "120Hz".
    effect.GetValueText(lControl, effect.GetValue(lControl), sz);
    return Trim(sz) + label;
}

} // namespace

std::pair<int32, float> QVParseSet(const CQVHostedEffect& effect, const std::string& set, bool bReach)
{
    // With no '=', the whole text is taken as the control and the value text is empty, which is
    // then refused as not a number.
    const size_t eq = set.find('=');
    const int32 lControl = QVFindControl(effect, Trim(set.substr(0, eq)));
    const std::string name = QVControlName(effect, lControl);
    const std::string text = eq == std::string::npos ? "" : Trim(set.substr(eq + 1));
    const std::string what = "--set " + set + ": ";
    const std::string label = QVControlLabel(effect, lControl);
    const std::string example = UnitExample(effect, lControl);
    const std::string inUnits = example.empty() ? "" : ", or in the units it shows, for example " + name + "=" + example;

    double dNumber = 0.0;
    double a = 0.0, b = 0.0;
    // A ratio is tried first; an n:1 control takes a and a 1:n control takes b, so "4:1" gives 4
    // and "1:2" gives 2.
    if (ParseRatio(text, a, b)) {
        const int iForm = RatioForm(effect, lControl);
        if (iForm == 0)
            throw QVUsageError(what + name + " shows no ratio; give a value from 0 to 1" + inUnits);
        if (iForm == 1 && b != 1.0) throw QVUsageError(what + name + " shows ratios as n:1, for example " + name + "=4:1");
        if (iForm == 2 && a != 1.0) throw QVUsageError(what + name + " shows ratios as 1:n, for example " + name + "=1:2");
        dNumber = iForm == 1 ? a : b;
    } else {
        char* pEnd = nullptr;
        dNumber = std::strtod(text.c_str(), &pEnd);
        // pEnd at the start means no digits were read; whatever follows the number becomes the
        // unit.
        if (text.empty() || pEnd == text.c_str() || !std::isfinite(dNumber))
            throw QVUsageError(what + "'" + text + "' is not a number; give a value from 0 to 1" + inUnits);
        const std::string unit = Trim(pEnd);
        if (unit.empty()) {
            // A bare number is the normalized value itself, 0 to 1 inclusive, and skips FindValue.
            if (dNumber < 0.0 || dNumber > 1.0)
                throw QVUsageError(what + "the value must lie between 0 and 1" + inUnits);
            return {lControl, float(dNumber)};
        }
        // The unit the control shows, or the same with a factor of a thousand (kHz, s).
        const std::string typed = Lower(unit), shown = Lower(label);
        // A control showing ratios takes no unit, nor does one with no label.
        if (shown.empty() || RatioForm(effect, lControl) != 0)
            throw QVUsageError(what + name + " shows no unit '" + unit + "'; give a value from 0 to 1" + inUnits);
        // Units compare without case: with label "Hz", "2.5kHz" gives 2500; with label "ms",
        // "0.2s" gives 200.
        if (typed == "k" + shown) dNumber *= 1000.0;
        else if (shown == "ms" && typed == "s") dNumber *= 1000.0;
        else if (typed != shown)
            throw QVUsageError(what + name + " is shown in " + label + ", not " + unit + "; for example " + name + "=" +
                               example);
    }
    const QVControlValue found = effect.FindValue(lControl, dNumber, QV_MATCH_SHOWN);
    // d == d is false only for NaN, so a NaN dLow marks a control with no values in units; an
    // unreachable number with bReach false returns 0 only when a range exists.
    if (!found.bReachable && !bReach && found.dLow == found.dLow) return {lControl, 0.0f};
    if (!found.bReachable) {
        if (!(found.dLow == found.dLow) || !(found.dHigh == found.dHigh))
            throw QVUsageError(what + name + " cannot be given in units; give a value from 0 to 1");
        const bool bRatio = RatioForm(effect, lControl) != 0;
        auto shown = [&](double d) {
            if (bRatio) return RatioForm(effect, lControl) == 1 ? NumberText(d) + ":1" : "1:" + NumberText(d);
            return NumberText(d) + (label.empty() ? "" : " " + label);
        };
        // The range is written the way the control shows values, with the rate it was found at.
        throw QVUsageError(name + ": " + shown(dNumber) + " is out of reach; " + shown(found.dLow) + " to " +
                           shown(found.dHigh) + " at " + std::to_string(effect.GetSampleRate()) + " Hz");
    }
    // A reachable number yields the normalized value FindValue found for it.
    return {lControl, found.fValue};
}
