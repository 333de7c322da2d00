// Everything the renderer can run, found by the names users type: the eleven effects of
// the catalogue and the library filters, as the host layer lists and creates them
// (hosted.h). The renderer is a stream host: it creates every effect under the stream
// policy, so an effect that needs or makes two channels hears a mono file on both inputs
// and writes stereo.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Quillmark/catalogue.h"
#include "hosted.h"

struct QVRunnable {
    std::string name;         // "Tessary Bass Boost", or the library filter's name
    std::string shortName;    // "Bass Boost"
    std::string code;         // "qvbb", "QVcp"
    std::string filterName;   // a library filter's own name ("NoiseReduction"); empty for effects
    std::string vstName;      // the VST plug-in's file name ("TessaryBassBoost"); empty for filters
    const QVEffectInfo* pEffect = nullptr;
    const QVLibraryFilterInfo* pFilter = nullptr;
    const QVHostable* pHostable = nullptr;
};

using QVEffectPtr = std::unique_ptr<CQVHostedEffect>;

// The eleven effects, then the library filters.
const std::vector<QVRunnable>& QVRunnables();

// By code (exact) or name (case, spaces and punctuation ignored; the VST file name too);
// throws a usage error with the closest names otherwise.
const QVRunnable& QVFindRunnable(const std::string& typed);

// A new instance as the renderer runs it (the stream policy), with preset 0 applied, as a
// host loads it; throws when memory is short.
QVEffectPtr QVCreate(const QVRunnable& runnable);

// A preset by name or number; a control by name or number. Each throws a usage error
// naming the effect and the closest names.
int32 QVFindPreset(const CQVHostedEffect& effect, const std::string& typed);
int32 QVFindControl(const CQVHostedEffect& effect, const std::string& typed);

// A control value from "CONTROL=VALUE": a plain number from 0 to 1 is the control's
// normalized value; a number with a unit ("120Hz", "6 dB", "50%") or a ratio ("4:1") is
// in the units the control shows, found through the host layer at the effect's current
// rate (so prepare the effect at the stream's rate first). Throws a usage error for a
// unit the control does not show and for a number no value reaches, naming the range
// (unless bReach is false: a check before the stream's rate is known, which the rate may
// widen or narrow; the value is then 0).
std::pair<int32, float> QVParseSet(const CQVHostedEffect& effect, const std::string& set, bool bReach = true);

// Text helpers over the host layer.
std::string QVCodeText(int32 lCode);
std::string QVEffectName(const CQVHostedEffect& effect);
std::string QVControlName(const CQVHostedEffect& effect, int32 lControl);
std::string QVControlLabel(const CQVHostedEffect& effect, int32 lControl);
std::string QVPresetName(const CQVHostedEffect& effect, int32 lPreset);
// The text a host shows for the control at fValue, with its unit: "120 Hz", "4.00:1".
std::string QVValueText(const CQVHostedEffect& effect, int32 lControl, float fValue);
