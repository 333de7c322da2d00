// The plug-ins of the LV2 bundle as the adapter needs them: written at build time by
// lv2_generate from the host layer's list, together with the bundle's Turtle files, so the two can
// never disagree on URIs, ports, ranges or defaults.
#pragma once

#include <cstdint>

// One input control port.
struct QVLV2Control {
    // The port holds the number the effect shows (hertz, decibels, ...), converted inside;
    // otherwise it holds the control value itself (0..1).
    bool bNumber;
    float fMinimum;
    float fMaximum;
    float fDefault;
};

struct QVLV2Plugin {
    const char* pURI;
    const char* pSlug;  // the host layer's slug of the effect
    uint32_t dwChannels; // 1: mono form, 2: stereo form
    const QVLV2Control* pControls;
    int32_t lControlCount;
    // Whether any preset or control can give the effect a latency (the bypass then keeps
    // the input's recent past to delay the dry signal by it).
    bool bLatency;
};

// Port order of every plug-in: the audio inputs, the audio outputs (one or two each), the
// controls in the effect's order, then the latency output and the enabled input.
inline uint32_t QVLV2FirstControlPort(const QVLV2Plugin& plugin) { return 2 * plugin.dwChannels; }
inline uint32_t QVLV2LatencyPort(const QVLV2Plugin& plugin)
{
    return QVLV2FirstControlPort(plugin) + uint32_t(plugin.lControlCount);
}
inline uint32_t QVLV2EnabledPort(const QVLV2Plugin& plugin) { return QVLV2LatencyPort(plugin) + 1; }
inline uint32_t QVLV2PortCount(const QVLV2Plugin& plugin) { return QVLV2EnabledPort(plugin) + 1; }

extern const QVLV2Plugin kQVLV2Plugins[];
extern const int kQVLV2PluginCount;
