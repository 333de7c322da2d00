// lv2_generate BUNDLE_DIR BINARY TABLE_CPP: writes the LV2 bundle's Turtle files
// (manifest.ttl, quillmark.ttl, presets.ttl) into BUNDLE_DIR and the adapter's plug-in
// table into TABLE_CPP, all from the host layer's list (the effects of the catalogue,
// then the library filters): names, controls, ranges, defaults, texts and presets are
// read from the effects as the host layer runs them, never kept by hand.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "plugin_names.h"

// Allocations, counted so that the generator can tell which controls' numbers can be read
// on the audio thread.
namespace {
size_t g_lAllocations = 0;
} // namespace

// Every form is replaced, so that all of them allocate and free alike (a sanitizer's own
// forms would otherwise meet these).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++g_lAllocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size)
{
    if (void* p = operator new(size, std::nothrow)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

const char kVendor[] = "Tessary, Inc.";
// The rates at which a control's numbers must be the same and every preset must read back
// exactly; a control whose numbers depend on the rate keeps its 0..1 port.
const uint32 kCheckRates[] = {8000, 22050, 44100, 48000, 88200, 96000, 192000, 768000};
// The rate at which the bundle's numbers (ranges, defaults, presets) are taken.
const uint32 kTextRate = 44100;

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "lv2_generate: %s\n", message.c_str());
    std::exit(1);
}

// "Compress Low" -> "compress" + separator + "low": lower case, any other character the
// separator, never two in a row nor one at either end.
std::string Slug(const std::string& name, char separator)
{
    std::string slug;
    for (char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            slug += char(std::tolower(static_cast<unsigned char>(c)));
        else if (!slug.empty() && slug.back() != separator)
            slug += separator;
    }
    while (!slug.empty() && slug.back() == separator) slug.pop_back();
    return slug;
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The shortest decimal text, without exponent (Turtle reads a number with one as a
// double, which hosts do not take for a float port), that reads back as f the way a host
// reads it: a double, then the port's float.
std::string Number(float f)
{
    char text[96];
    for (int decimals = 0; decimals <= 60; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, double(f));
        if (float(std::strtod(text, nullptr)) == f) break;
    }
    std::string s = text;
    if (s.find('.') == std::string::npos) s += ".0"; // a decimal, not an integer
    return s;
}

// ---------------------------------------------------------------------------------------
// Units

// A port's unit as hosts draw it: what the number is in, as the effect describes the
// control (CFilterWrap::GetControlUnit), and the pattern hosts write the port value with.
struct PortUnit {
    QVUnit eUnit = QV_UNIT_NONE;
    std::string render; // empty: the port has no unit
};

// The name and symbol written for a unit; an empty symbol for a plain number or a count,
// whose texts carry no unit.
void UnitNames(QVUnit eUnit, const char** ppLabel, const char** ppSymbol)
{
    switch (eUnit) {
    case QV_UNIT_HZ: *ppLabel = "hertz", *ppSymbol = "Hz"; return;
    case QV_UNIT_DB: *ppLabel = "decibel", *ppSymbol = "dB"; return;
    case QV_UNIT_MS: *ppLabel = "millisecond", *ppSymbol = "ms"; return;
    case QV_UNIT_PERCENT: *ppLabel = "percent", *ppSymbol = "%"; return;
    case QV_UNIT_RATIO: *ppLabel = "ratio", *ppSymbol = ":1"; return;
    case QV_UNIT_INVERSE: *ppLabel = "ratio", *ppSymbol = "1:"; return;
    case QV_UNIT_DEGREES: *ppLabel = "degree", *ppSymbol = "degrees"; return;
    case QV_UNIT_BEATS: *ppLabel = "beat", *ppSymbol = "beats"; return;
    case QV_UNIT_OCTAVES: *ppLabel = "octave", *ppSymbol = "octaves"; return;
    case QV_UNIT_COUNT: *ppLabel = "count", *ppSymbol = ""; return;
    case QV_UNIT_NONE: break;
    }
    *ppLabel = "number", *ppSymbol = "";
}

// The effect's pattern for the port: the same, except that a whole-number display ("%d",
// the number truncated toward zero) becomes a pattern with decimals, since a host's
// pattern rounds: the fewest decimals (one at least) with which each number the bundle
// writes for the port (ends, presets) reads, truncated, as the effect's whole number.
// "150.9 Hz" where the effect shows "150": the port holds 150.91429 Hz. (Six decimals
// tell any float from the next whole number but the tiniest; the tests would show one.)
std::string RenderPattern(const char* pRender, const std::vector<float>& numbers)
{
    std::string pattern = pRender;
    const size_t lStart = pattern.find('%');
    if (lStart == std::string::npos) Fail(std::string("a render pattern without a number: ") + pRender);
    const size_t lEnd = pattern.find_first_of("dfi", lStart);
    if (lEnd == std::string::npos) Fail(std::string("a render pattern of unknown form: ") + pRender);
    if (pattern[lEnd] == 'f') return pattern;
    const int kMostDecimals = 6;
    for (int decimals = 1;; ++decimals) {
        const std::string number = "%." + std::to_string(decimals) + "f";
        bool bTruncates = true;
        for (float f : numbers) {
            char text[96];
            std::snprintf(text, sizeof text, number.c_str(), double(f));
            bTruncates = bTruncates && std::trunc(std::strtod(text, nullptr)) == std::trunc(double(f));
        }
        if (bTruncates || decimals == kMostDecimals)
            return pattern.substr(0, lStart) + number + pattern.substr(lEnd + 1);
    }
}

// The port's unit for the control's description and the numbers the bundle writes for it.
PortUnit PortUnitFor(const QVControlUnit& unit, const std::vector<float>& numbers)
{
    PortUnit result;
    result.eUnit = unit.eUnit;
    const char* pLabel;
    const char* pSymbol;
    UnitNames(unit.eUnit, &pLabel, &pSymbol);
    result.render = RenderPattern(unit.pRender, numbers);
    // The ratios' patterns hold their ":1" and "1:" already.
    if (unit.eUnit == QV_UNIT_PERCENT)
        result.render += "%%";
    else if (*pSymbol && unit.eUnit != QV_UNIT_RATIO && unit.eUnit != QV_UNIT_INVERSE)
        result.render += std::string(" ") + pSymbol;
    return result;
}

// The port's unit written inline: what hosts show next to the number.
std::string UnitTurtle(const PortUnit& unit)
{
    if (unit.render.empty()) return "";
    const char* pLabel;
    const char* pSymbol;
    UnitNames(unit.eUnit, &pLabel, &pSymbol);
    std::string s = "        units:unit [\n            a units:Unit ;\n            rdfs:label " + Quoted(pLabel) + " ;\n";
    if (*pSymbol) s += "            units:symbol " + Quoted(pSymbol) + " ;\n";
    return s + "            units:render " + Quoted(unit.render) + "\n        ] ;\n";
}

// ---------------------------------------------------------------------------------------
// Ports

// One word a control shows and the control value the port holds to show it.
struct ScalePoint {
    std::string label;
    float fValue;
};

struct ControlPort {
    std::string name, symbol;
    PortUnit unit;
    bool bNumber = false;   // the port speaks the effect's number
    bool bLogarithmic = false;
    float fMinimum = 0.0f, fMaximum = 1.0f, fDefault = 0.0f;
    std::vector<ScalePoint> words; // a control whose every text is a word: the words
    std::vector<float> presetValues; // the port value of each preset
};

// The control values of each preset, as the host layer applies them.
std::vector<std::vector<float>> PresetValues(CQVHostedEffect& effect)
{
    std::vector<std::vector<float>> values;
    for (int32 p = 0; p < effect.GetPresetCount(); ++p) {
        effect.SetPreset(p);
        std::vector<float> preset;
        for (int32 c = 0; c < effect.GetControlCount(); ++c) preset.push_back(effect.GetValue(c));
        values.push_back(preset);
    }
    effect.SetPreset(0);
    return values;
}

float ShownNumber(const CQVHostedEffect& effect, int32 lControl, float fValue)
{
    return float(effect.GetValueNumber(lControl, fValue));
}

// Whether the port may speak the control's number: the number rises or falls steadily over
// the whole range, the same at every rate, and each preset's number, as written in the
// bundle, reads back as exactly the preset's value (so loading it sounds like the preset).
// Controls whose numbers the effects make exact pass on their own.
bool SpeaksNumber(CQVHostedEffect& effect, int32 lControl, const std::vector<std::vector<float>>& presets)
{
    effect.Prepare(kTextRate, 2, 0);
    const QVControlValue range = effect.FindValue(lControl, 0.0);
    if (std::isnan(range.dLow)) return false;
    std::vector<float> ports;
    for (const std::vector<float>& preset : presets)
        ports.push_back(float(std::strtod(Number(ShownNumber(effect, lControl, preset[size_t(lControl)])).c_str(), nullptr)));
    bool bSpeaks = true;
    for (uint32 dwRate : kCheckRates) {
        effect.Prepare(dwRate, 2, 0);
        const QVControlValue at = effect.FindValue(lControl, 0.0);
        bSpeaks = at.dLow == range.dLow && at.dHigh == range.dHigh;
        for (size_t p = 0; bSpeaks && p < presets.size(); ++p) {
            const QVControlValue back = effect.FindValue(lControl, double(ports[p]));
            bSpeaks = back.bReachable && back.fValue == presets[p][size_t(lControl)];
        }
        if (!bSpeaks) break;
    }
    effect.Prepare(kTextRate, 2, 0);
    return bSpeaks;
}

// Whether reading the control's numbers leaves the effect as it was and allocates nothing:
// the plug-in reads them on the audio thread whenever a port in units moves. Two effects
// play the same noise; one is asked for numbers and values of the control meanwhile; their
// outputs must stay equal.
// (A filter's own display is, for now, formed by showing the filter the value for a
// moment, which makes some filters recompute, and the Chorus then draw new random sweeps.)
bool NumbersLeaveEffectAlone(const QVHostable& entry, int32 lControl)
{
    const uint32 kBlock = 512, kBlocks = 48;
    std::unique_ptr<CQVHostedEffect> asked(CQVHostedEffect::Create(entry, kQVStreamPolicy));
    std::unique_ptr<CQVHostedEffect> left(CQVHostedEffect::Create(entry, kQVStreamPolicy));
    if (!asked || !left) Fail("out of memory");
    asked->Prepare(kTextRate, 2, kBlock);
    left->Prepare(kTextRate, 2, kBlock);
    std::vector<float> a[2], b[2];
    uint32 dwSeed = 1;
    for (uint32 n = 0; n < kBlocks; ++n) {
        for (int c = 0; c < 2; ++c) {
            a[c].resize(kBlock);
            for (float& f : a[c]) {
                dwSeed = dwSeed * 1664525u + 1013904223u;
                f = float(int32(dwSeed)) * (0.5f / 2147483648.0f);
            }
            b[c] = a[c];
        }
        if (n % 8 == 1) {
            const size_t lBefore = g_lAllocations;
            const double dNumber = asked->GetValueNumber(lControl, float(n) / kBlocks);
            asked->FindValue(lControl, dNumber);
            if (g_lAllocations != lBefore) return false;
        }
        float* pA[2] = {a[0].data(), a[1].data()};
        float* pB[2] = {b[0].data(), b[1].data()};
        asked->Process(pA, pA, kBlock);
        left->Process(pB, pB, kBlock);
        for (int c = 0; c < 2; ++c)
            if (std::memcmp(a[c].data(), b[c].data(), sizeof(float) * kBlock) != 0) return false;
    }
    return true;
}

std::vector<ControlPort> ControlPorts(const QVHostable& entry, CQVHostedEffect& effect)
{
    effect.Prepare(kTextRate, 2, 0);
    const std::vector<std::vector<float>> presets = PresetValues(effect);
    std::vector<ControlPort> ports;
    std::set<std::string> symbols = {"in", "out", "in_l", "in_r", "out_l", "out_r", "latency", "enabled"};
    for (int32 c = 0; c < effect.GetControlCount(); ++c) {
        ControlPort port;
        char szName[64] = {};
        effect.GetControlName(c, szName);
        port.name = szName;
        port.symbol = Slug(port.name, '_');
        if (port.symbol.empty() || std::isdigit(static_cast<unsigned char>(port.symbol[0])))
            port.symbol = "c" + port.symbol;
        // A name met before (two "Threshold"s of one filter) gets its control's number.
        if (!symbols.insert(port.symbol).second) {
            port.symbol += "_" + std::to_string(c + 1);
            if (!symbols.insert(port.symbol).second) Fail("two ports named " + port.symbol);
        }
        QVControlUnit unit;
        effect.Effect().GetControlUnit(c, float(kTextRate), &unit);
        port.bNumber = unit.pRender && SpeaksNumber(effect, c, presets) && NumbersLeaveEffectAlone(entry, c);
        for (const std::vector<float>& preset : presets) {
            const float fValue = preset[size_t(c)];
            port.presetValues.push_back(port.bNumber ? ShownNumber(effect, c, fValue) : fValue);
        }
        if (port.bNumber) {
            const float fAtZero = ShownNumber(effect, c, 0.0f);
            const float fAtOne = ShownNumber(effect, c, 1.0f);
            port.fMinimum = std::fmin(fAtZero, fAtOne);
            port.fMaximum = std::fmax(fAtZero, fAtOne);
            std::vector<float> numbers = port.presetValues;
            numbers.push_back(fAtZero);
            numbers.push_back(fAtOne);
            port.unit = PortUnitFor(unit, numbers);
            // A logarithmic port needs numbers above zero.
            port.bLogarithmic = unit.bLogarithmic && port.fMinimum > 0.0f;
        } else if (!unit.pRender && unit.lWordCount >= 2) {
            // Every text is a word (a filter type, "Normal"/"Freeze"): the words as the
            // effect lists them.
            for (int32 w = 0; w < unit.lWordCount; ++w)
                port.words.push_back({unit.words[w].pText, unit.words[w].fValue});
        }
        port.fDefault = port.presetValues.empty() ? port.fMinimum : port.presetValues[0];
        ports.push_back(port);
    }
    return ports;
}

// The longest latency the effect reports at the bundle's rate, at its presets and with
// each control at either end (a look-ahead set by a control).
uint32 LongestLatency(CQVHostedEffect& effect)
{
    uint32 dwLongest = 0;
    for (int32 p = 0; p < effect.GetPresetCount(); ++p)
        for (int32 c = -1; c < effect.GetControlCount(); ++c)
            for (float fEnd : {0.0f, 1.0f}) {
                effect.SetPreset(p);
                if (c >= 0) effect.SetValue(c, fEnd);
                effect.Prepare(kTextRate, 2, 0); // applies the values
                dwLongest = std::max(dwLongest, effect.GetLatency());
            }
    effect.SetPreset(0);
    effect.Prepare(kTextRate, 2, 0);
    return dwLongest;
}

// ---------------------------------------------------------------------------------------
// The plug-ins

struct Plugin {
    const QVHostable* pEntry;
    bool bMono; // has a mono form
    uint32 dwLatency; // at the bundle's rate
    std::vector<ControlPort> controls;
    std::vector<std::string> presetNames;
};

std::string URI(const Plugin& plugin, bool bMono) { return QVLV2URI(*plugin.pEntry, bMono); }

std::string PresetURI(const Plugin& plugin, size_t lPreset)
{
    return URI(plugin, false) + ":preset:" + Slug(plugin.presetNames[lPreset], '-');
}

std::string Prefixes()
{
    return "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
           "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
           "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
           "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
           "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
           "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
           "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
           "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
           "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
           "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";
}

std::string AudioPort(const char* pDirection, int lIndex, const std::string& symbol, const std::string& name,
                      const std::string& group, const char* pDesignation)
{
    std::string s = "    lv2:port [\n        a lv2:" + std::string(pDirection) + "Port , lv2:AudioPort ;\n";
    s += "        lv2:index " + std::to_string(lIndex) + " ;\n";
    s += "        lv2:symbol " + Quoted(symbol) + " ;\n        lv2:name " + Quoted(name) + " ;\n";
    s += "        pg:group <" + group + "> ;\n        lv2:designation " + pDesignation + "\n    ]";
    return s;
}

std::string PluginTurtle(const Plugin& plugin, bool bMono)
{
    const std::string uri = URI(plugin, bMono);
    const std::string inGroup = uri + "#in", outGroup = uri + "#out";
    const char* pGroupClass = bMono ? "pg:MonoGroup" : "pg:StereoGroup";
    std::string s;
    s += "<" + inGroup + ">\n    a " + pGroupClass + " , pg:InputGroup ;\n    lv2:symbol \"in\" ;\n"
         "    lv2:name \"Input\" .\n\n";
    s += "<" + outGroup + ">\n    a " + pGroupClass + " , pg:OutputGroup ;\n    lv2:symbol \"out\" ;\n"
         "    lv2:name \"Output\" ;\n    pg:source <" + inGroup + "> .\n\n";
    s += "<" + uri + ">\n    a lv2:Plugin ;\n";
    s += "    doap:name " + Quoted(plugin.pEntry->pName + std::string(bMono ? " (Mono)" : "")) + " ;\n";
    s += "    lv2:project <urn:tessary:quillmark> ;\n";
    s += "    lv2:minorVersion 0 ;\n    lv2:microVersion 0 ;\n";
    s += "    lv2:optionalFeature lv2:hardRTCapable , opts:options , urid:map ;\n";
    s += "    opts:supportedOption bufsz:maxBlockLength ;\n";
    s += "    pg:mainInput <" + inGroup + "> ;\n    pg:mainOutput <" + outGroup + "> ;\n";

    std::vector<std::string> ports;
    int lIndex = 0;
    if (bMono) {
        ports.push_back(AudioPort("Input", lIndex++, "in", "In", inGroup, "pg:center"));
        ports.push_back(AudioPort("Output", lIndex++, "out", "Out", outGroup, "pg:center"));
    } else {
        ports.push_back(AudioPort("Input", lIndex++, "in_l", "In Left", inGroup, "pg:left"));
        ports.push_back(AudioPort("Input", lIndex++, "in_r", "In Right", inGroup, "pg:right"));
        ports.push_back(AudioPort("Output", lIndex++, "out_l", "Out Left", outGroup, "pg:left"));
        ports.push_back(AudioPort("Output", lIndex++, "out_r", "Out Right", outGroup, "pg:right"));
    }
    for (const ControlPort& control : plugin.controls) {
        std::string p = "    lv2:port [\n        a lv2:InputPort , lv2:ControlPort ;\n";
        p += "        lv2:index " + std::to_string(lIndex++) + " ;\n";
        p += "        lv2:symbol " + Quoted(control.symbol) + " ;\n        lv2:name " + Quoted(control.name) + " ;\n";
        p += "        lv2:default " + Number(control.fDefault) + " ;\n";
        p += "        lv2:minimum " + Number(control.fMinimum) + " ;\n";
        p += "        lv2:maximum " + Number(control.fMaximum) + " ;\n";
        p += UnitTurtle(control.unit);
        if (control.bLogarithmic) p += "        lv2:portProperty pprops:logarithmic ;\n";
        if (!control.words.empty()) {
            p += "        lv2:portProperty lv2:enumeration ;\n        lv2:scalePoint ";
            for (size_t w = 0; w < control.words.size(); ++w)
                p += "[\n            rdfs:label " + Quoted(control.words[w].label) + " ;\n            rdf:value " +
                     Number(control.words[w].fValue) + "\n        ]" + (w + 1 < control.words.size() ? " , " : " ;\n");
        }
        p.erase(p.size() - 3);
        ports.push_back(p + "\n    ]");
    }
    const uint32 dwLatency = plugin.dwLatency;
    ports.push_back("    lv2:port [\n        a lv2:OutputPort , lv2:ControlPort ;\n"
                    "        lv2:index " + std::to_string(lIndex++) + " ;\n"
                    "        lv2:symbol \"latency\" ;\n        lv2:name \"Latency\" ;\n"
                    "        lv2:designation lv2:latency ;\n"
                    "        lv2:portProperty lv2:reportsLatency , lv2:integer , pprops:notOnGUI ;\n"
                    "        lv2:minimum 0 ;\n        lv2:maximum " + std::to_string(dwLatency) + " ;\n"
                    "        units:unit units:frame\n    ]");
    ports.push_back("    lv2:port [\n        a lv2:InputPort , lv2:ControlPort ;\n"
                    "        lv2:index " + std::to_string(lIndex++) + " ;\n"
                    "        lv2:symbol \"enabled\" ;\n        lv2:name \"Enabled\" ;\n"
                    "        lv2:designation lv2:enabled ;\n        lv2:portProperty lv2:toggled ;\n"
                    "        lv2:default 1 ;\n        lv2:minimum 0 ;\n        lv2:maximum 1\n    ]");
    for (size_t i = 0; i < ports.size(); ++i) s += ports[i] + (i + 1 < ports.size() ? " ;\n" : " .\n\n");
    return s;
}

std::string PresetTurtle(const Plugin& plugin, size_t lPreset)
{
    std::string s = "<" + PresetURI(plugin, lPreset) + ">\n    a pset:Preset ;\n";
    s += "    lv2:appliesTo <" + URI(plugin, false) + ">";
    if (plugin.bMono) s += " ,\n        <" + URI(plugin, true) + ">";
    s += " ;\n    rdfs:label " + Quoted(plugin.presetNames[lPreset]) + " ;\n    lv2:port ";
    for (size_t c = 0; c < plugin.controls.size(); ++c) {
        const ControlPort& control = plugin.controls[c];
        s += "[\n        lv2:symbol " + Quoted(control.symbol) + " ;\n        pset:value " +
             Number(control.presetValues[lPreset]) + "\n    ]" + (c + 1 < plugin.controls.size() ? " , " : " .\n\n");
    }
    return s;
}

std::string ManifestTurtle(const std::vector<Plugin>& plugins, const std::string& binary)
{
    std::string s = Prefixes();
    for (const Plugin& plugin : plugins)
        for (bool bMono : {false, true}) {
            if (bMono && !plugin.bMono) continue;
            s += "<" + URI(plugin, bMono) + ">\n    a lv2:Plugin ;\n    lv2:binary <" + binary +
                 "> ;\n    rdfs:seeAlso <quillmark.ttl> .\n\n";
        }
    for (const Plugin& plugin : plugins)
        for (size_t p = 0; p < plugin.presetNames.size(); ++p) {
            s += "<" + PresetURI(plugin, p) + ">\n    a pset:Preset ;\n    lv2:appliesTo <" + URI(plugin, false) + ">";
            if (plugin.bMono) s += " ,\n        <" + URI(plugin, true) + ">";
            s += " ;\n    rdfs:seeAlso <presets.ttl> .\n\n";
        }
    return s;
}

std::string FloatLiteral(float f)
{
    char text[40];
    std::snprintf(text, sizeof text, "float(%a)", double(f));
    return text;
}

std::string TableSource(const std::vector<Plugin>& plugins)
{
    std::string s = "// Generated by lv2_generate from the host layer's list; not to be edited.\n"
                    "#include \"plugin_table.h\"\n\nnamespace {\n";
    for (size_t e = 0; e < plugins.size(); ++e) {
        const Plugin& plugin = plugins[e];
        if (plugin.controls.empty()) continue;
        s += "const QVLV2Control kControls" + std::to_string(e) + "[] = {\n";
        for (const ControlPort& c : plugin.controls)
            s += std::string("    {") + (c.bNumber ? "true" : "false") + ", " + FloatLiteral(c.fMinimum) + ", " +
                 FloatLiteral(c.fMaximum) + ", " + FloatLiteral(c.fDefault) + "}, // " + c.symbol + "\n";
        s += "};\n";
    }
    s += "} // namespace\n\nconst QVLV2Plugin kQVLV2Plugins[] = {\n";
    int lCount = 0;
    for (size_t e = 0; e < plugins.size(); ++e) {
        const Plugin& plugin = plugins[e];
        for (bool bMono : {false, true}) {
            if (bMono && !plugin.bMono) continue;
            const std::string controls = plugin.controls.empty() ? "nullptr" : "kControls" + std::to_string(e);
            s += "    {\"" + URI(plugin, bMono) + "\", \"" + plugin.pEntry->szSlug + "\", " + (bMono ? "1" : "2") +
                 ", " + controls + ", " + std::to_string(plugin.controls.size()) + ", " +
                 (plugin.dwLatency > 0 ? "true" : "false") + "},\n";
            ++lCount;
        }
    }
    s += "};\n\nconst int kQVLV2PluginCount = " + std::to_string(lCount) + ";\n";
    return s;
}

void Write(const std::string& path, const std::string& text)
{
    // Unchanged files keep their time, so what depends on them is not rebuilt.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::string old;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) old.append(buffer, n);
        std::fclose(f);
        if (old == text) return;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fclose(f) != 0)
        Fail("cannot write " + path);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) Fail("usage: lv2_generate BUNDLE_DIR BINARY TABLE_CPP");
    const std::string bundle = argv[1], binary = argv[2], table = argv[3];

    std::vector<Plugin> plugins;
    for (int e = 0; e < QVHostableCount(); ++e) {
        const QVHostable& entry = QVHostables()[e];
        CQVHostedEffect* pEffect = CQVHostedEffect::Create(entry, kQVStreamPolicy);
        if (!pEffect) Fail(std::string("cannot create ") + entry.pName);
        pEffect->Prepare(kTextRate, 2, 0);
        Plugin plugin;
        plugin.pEntry = &entry;
        plugin.bMono = QVHasMonoForm(entry);
        plugin.controls = ControlPorts(entry, *pEffect);
        plugin.dwLatency = LongestLatency(*pEffect);
        std::set<std::string> presetSlugs;
        for (int32 p = 0; p < pEffect->GetPresetCount(); ++p) {
            char szName[64] = {};
            pEffect->GetPresetName(p, szName);
            plugin.presetNames.push_back(szName);
            if (!presetSlugs.insert(Slug(szName, '-')).second) Fail(std::string("two presets named ") + szName);
        }
        delete pEffect;
        plugins.push_back(plugin);
    }

    std::string descriptions = Prefixes();
    descriptions += "<urn:tessary>\n    a foaf:Person ;\n    foaf:name " + Quoted(kVendor) + " .\n\n";
    descriptions += "<urn:tessary:quillmark>\n    a doap:Project ;\n    doap:name \"Quillmark\" ;\n"
                    "    doap:maintainer <urn:tessary> .\n\n";
    std::string presets = Prefixes();
    for (const Plugin& plugin : plugins) {
        descriptions += PluginTurtle(plugin, false);
        if (plugin.bMono) descriptions += PluginTurtle(plugin, true);
        for (size_t p = 0; p < plugin.presetNames.size(); ++p) presets += PresetTurtle(plugin, p);
    }
    Write(bundle + "/manifest.ttl", ManifestTurtle(plugins, binary));
    Write(bundle + "/quillmark.ttl", descriptions);
    Write(bundle + "/presets.ttl", presets);
    Write(table, TableSource(plugins));
    return 0;
}
