// lv2_generate BUNDLE_DIR BINARY TABLE_CPP: writes the LV2 bundle's Turtle files
// (manifest.ttl, quillmark.ttl, presets.ttl) into BUNDLE_DIR and the adapter's plug-in
// table into TABLE_CPP, all from the catalogue: names, controls, ranges, defaults and
// presets are read from the effects themselves, never kept by hand.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "catalogue.h"
#include "controlvalue.h"
#include "plugin_names.h"

namespace {

const char kVendor[] = "Tessary, Inc.";
// The rates at which a control's numbers must be the same and every preset must read back
// exactly; a control whose numbers depend on the rate keeps its 0..1 port.
const float kCheckRates[] = {8000.0f, 22050.0f, 44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f, 768000.0f};
// The rate at which the bundle's numbers (ranges, defaults, presets) are taken.
const float kTextRate = 44100.0f;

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

enum class Unit { kPlain, kHertz, kDecibel, kRatio, kInverseRatio, kPercent };

struct PortUnit {
    Unit unit = Unit::kPlain;
    int lDecimals = 0; // digits the display shows after the point
};

// The unit of the number a control shows, read from its label, its display mode and its
// text: "Hz", "dB", "n:1", "1:n", percent. Interim, until the effects describe the unit
// of each control themselves.
PortUnit ControlUnit(const CFilterWrap& effect, int32 lControl, float fRate)
{
    CFilterWrap& e = const_cast<CFilterWrap&>(effect);
    char szLabel[64] = {};
    e.GetParameterLabel(lControl, szLabel);
    char szText[64] = {};
    effect.GetControlText(lControl, 0.5f, fRate, szText);
    const std::string label = szLabel, text = szText;

    PortUnit result;
    if (const char* pPoint = std::strchr(szText, '.')) {
        ++pPoint;
        while (std::isdigit(static_cast<unsigned char>(*pPoint))) {
            ++result.lDecimals;
            ++pPoint;
        }
    }
    if (label == "Hz")
        result.unit = Unit::kHertz;
    else if (label == "dB")
        result.unit = Unit::kDecibel;
    else if (text.size() > 2 && text.compare(text.size() - 2, 2, ":1") == 0)
        result.unit = Unit::kRatio;
    else if (text.compare(0, 2, "1:") == 0)
        result.unit = Unit::kInverseRatio;
    else if (e.GetControlParam(lControl)->m_lDisplay == QV_DISPLAY_PERCENT)
        result.unit = Unit::kPercent;
    return result;
}

// The port's unit written inline: what hosts show next to the number.
std::string UnitTurtle(const PortUnit& unit)
{
    const char* pLabel = nullptr;
    const char* pSymbol = nullptr;
    std::string render;
    const std::string number = "%." + std::to_string(unit.lDecimals) + "f";
    switch (unit.unit) {
    case Unit::kPlain: return "";
    case Unit::kHertz: pLabel = "hertz", pSymbol = "Hz", render = number + " Hz"; break;
    case Unit::kDecibel: pLabel = "decibel", pSymbol = "dB", render = number + " dB"; break;
    case Unit::kRatio: pLabel = "ratio", pSymbol = ":1", render = number + ":1"; break;
    case Unit::kInverseRatio: pLabel = "ratio", pSymbol = "1:", render = "1:" + number; break;
    case Unit::kPercent: pLabel = "percent", pSymbol = "%", render = number + "%%"; break;
    }
    return "        units:unit [\n            a units:Unit ;\n            rdfs:label " + Quoted(pLabel) +
           " ;\n            units:symbol " + Quoted(pSymbol) + " ;\n            units:render " + Quoted(render) +
           "\n        ] ;\n";
}

// ---------------------------------------------------------------------------------------
// Ports

struct ControlPort {
    std::string name, symbol;
    PortUnit unit;
    bool bNumber = false;   // the port speaks the effect's number
    bool bLogarithmic = false;
    float fMinimum = 0.0f, fMaximum = 1.0f, fDefault = 0.0f;
    std::vector<float> presetValues; // the port value of each preset
};

float ShownNumber(const CFilterWrap& effect, int32 lControl, float fValue, float fRate)
{
    return float(effect.GetControlNumber(lControl, fValue, fRate));
}

// Whether the port may speak the control's number: the number rises or falls steadily over
// the whole range, the same at every rate, and each preset's number, as written in the
// bundle, reads back as exactly the preset's value (so loading it sounds like the preset).
bool SpeaksNumber(const CFilterWrap& effect, int32 lControl)
{
    const QVControlValue range = QVFindControlValue(effect, lControl, 0.0, kTextRate);
    if (std::isnan(range.dLow)) return false;
    CFilterWrap& e = const_cast<CFilterWrap&>(effect);
    for (float fRate : kCheckRates) {
        const QVControlValue at = QVFindControlValue(effect, lControl, 0.0, fRate);
        if (at.dLow != range.dLow || at.dHigh != range.dHigh) return false;
        for (int32 p = 0; p < effect.GetPresetCount(); ++p) {
            const float fValue = e.GetPresetParameterIndexed(p, lControl);
            const std::string text = Number(ShownNumber(effect, lControl, fValue, kTextRate));
            const float fPort = float(std::strtod(text.c_str(), nullptr));
            const QVControlValue back = QVFindControlValue(effect, lControl, double(fPort), fRate);
            if (!back.bReachable || back.fValue != fValue) return false;
        }
    }
    return true;
}

// A display is logarithmic when the number's logarithm follows the control value more
// closely than the number itself does.
bool IsLogarithmic(const CFilterWrap& effect, int32 lControl, float fRate)
{
    const double a = ShownNumber(effect, lControl, 0.0f, fRate), b = ShownNumber(effect, lControl, 1.0f, fRate);
    if (!(a > 0.0 && b > 0.0)) return false;
    double dLinear = 0.0, dLog = 0.0;
    for (int i = 1; i < 8; ++i) {
        const double v = i / 8.0;
        const double n = ShownNumber(effect, lControl, float(v), fRate);
        dLinear += std::fabs((n - a) / (b - a) - v);
        dLog += std::fabs(std::log(n / a) / std::log(b / a) - v);
    }
    return dLog < dLinear;
}

std::vector<ControlPort> ControlPorts(CFilterWrap& effect)
{
    const float fRate = kTextRate;
    std::vector<ControlPort> ports;
    std::set<std::string> symbols = {"in", "out", "in_l", "in_r", "out_l", "out_r", "latency", "enabled"};
    for (int32 c = 0; c < effect.GetParameterCount(); ++c) {
        ControlPort port;
        char szName[64] = {};
        effect.GetParameterName(c, szName);
        port.name = szName;
        port.symbol = Slug(port.name, '_');
        if (port.symbol.empty() || std::isdigit(static_cast<unsigned char>(port.symbol[0])))
            port.symbol = "c" + port.symbol;
        if (!symbols.insert(port.symbol).second) Fail("two ports named " + port.symbol);
        port.bNumber = SpeaksNumber(effect, c);
        if (port.bNumber) {
            port.unit = ControlUnit(effect, c, fRate);
            const float fAtZero = ShownNumber(effect, c, 0.0f, fRate);
            const float fAtOne = ShownNumber(effect, c, 1.0f, fRate);
            port.fMinimum = std::fmin(fAtZero, fAtOne);
            port.fMaximum = std::fmax(fAtZero, fAtOne);
            port.bLogarithmic = IsLogarithmic(effect, c, fRate);
        }
        for (int32 p = 0; p < effect.GetPresetCount(); ++p) {
            const float fValue = effect.GetPresetParameterIndexed(p, c);
            port.presetValues.push_back(port.bNumber ? ShownNumber(effect, c, fValue, fRate) : fValue);
        }
        port.fDefault = port.presetValues.empty() ? port.fMinimum : port.presetValues[0];
        ports.push_back(port);
    }
    return ports;
}

// ---------------------------------------------------------------------------------------
// The plug-ins

struct Plugin {
    const QVEffectInfo* pInfo;
    int lEffect;
    bool bMono; // has a mono form
    std::vector<ControlPort> controls;
    std::vector<std::string> presetNames;
};

std::string URI(const Plugin& plugin, bool bMono) { return QVLV2URI(*plugin.pInfo, bMono); }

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
    s += "    doap:name " + Quoted(plugin.pInfo->pName + std::string(bMono ? " (Mono)" : "")) + " ;\n";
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
        p.erase(p.size() - 3);
        ports.push_back(p + "\n    ]");
    }
    const uint32 dwLatency = [&] {
        CFilterWrap* p = plugin.pInfo->pCreate();
        if (!p) Fail("out of memory");
        p->SetSampleRate(44100);
        const uint32 dw = p->GetLatency();
        p->Release();
        return dw;
    }();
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
    std::string s = "// Generated by lv2_generate from the catalogue; not to be edited.\n"
                    "#include \"plugin_table.h\"\n\nnamespace {\n";
    for (const Plugin& plugin : plugins) {
        s += "const QVLV2Control kControls" + std::to_string(plugin.lEffect) + "[] = {\n";
        for (const ControlPort& c : plugin.controls)
            s += std::string("    {") + (c.bNumber ? "true" : "false") + ", " + FloatLiteral(c.fMinimum) + ", " +
                 FloatLiteral(c.fMaximum) + ", " + FloatLiteral(c.fDefault) + "}, // " + c.symbol + "\n";
        s += "};\n";
    }
    s += "} // namespace\n\nconst QVLV2Plugin kQVLV2Plugins[] = {\n";
    int lCount = 0;
    for (const Plugin& plugin : plugins)
        for (bool bMono : {false, true}) {
            if (bMono && !plugin.bMono) continue;
            const std::string e = std::to_string(plugin.lEffect);
            s += "    {\"" + URI(plugin, bMono) + "\", " + e + ", " + (bMono ? "1" : "2") + ", kControls" + e + ", " +
                 std::to_string(plugin.controls.size()) + "},\n";
            ++lCount;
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
    for (int e = 0; e < QVCatalogueCount(); ++e) {
        const QVEffectInfo& info = QVCatalogue()[e];
        CFilterWrap* pEffect = info.pCreate();
        if (!pEffect) Fail("out of memory");
        Plugin plugin;
        plugin.pInfo = &info;
        plugin.lEffect = e;
        plugin.bMono = QVHasMonoForm(info);
        plugin.controls = ControlPorts(*pEffect);
        std::set<std::string> presetSlugs;
        for (int32 p = 0; p < pEffect->GetPresetCount(); ++p) {
            char szName[64] = {};
            pEffect->GetPresetNameIndexed(p, szName);
            plugin.presetNames.push_back(szName);
            if (!presetSlugs.insert(Slug(szName, '-')).second) Fail(std::string("two presets named ") + szName);
        }
        pEffect->Release();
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
