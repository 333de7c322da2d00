/*
 * Checks the built Audio Unit bundle from the outside, as a host would. It loads the bundle's
 * binary with dlopen, reads the registration file, and drives each registered component through
 * the host API, comparing what it reports and renders with the same effect created in memory.
 * Bundle is a singleton built on first use and shared by every test. Unit opens and closes one
 * instance, and Source feeds it input through a render callback. Render pulls output from the
 * unit, and Reference builds the effect to compare against. The parameterized suite runs once per
 * component index, and each instance is named after the component's entry symbol.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue.h"
#include "support/alloc_counter.h"
#include "support/stereo_block.h"
#include "platform/AudioUnitSDK/AUHostAPI.h"

namespace {

// One line of the registration file, resolved. proc is null when dlsym finds no such entry symbol,
// and info is null when no catalogue effect has the subtype's code; SetUp asserts that both are
// set.
struct Component {
    std::string subtype, name, entry;
    ComponentEntryProc proc;
    const QVEffectInfo* info;
};

// The bundle, loaded once: its registration file names the entries to look up.
class Bundle {
public:
    // The function-local static is built on the first call and reused by every later test. A load
    // failure is kept in error rather than thrown, so each test that checks error fails with the
    // dlerror text.
    static Bundle& Get()
    {
        static Bundle bundle;
        return bundle;
    }
    std::vector<Component> components;
    std::string error;

private:
    Bundle()
    {
        const std::string dir = QV_AU_BUNDLE;
        // RTLD_NOW resolves every symbol at load, so an unresolved reference in the binary is
        // reported here through dlerror rather than later in a test.
        void* handle = dlopen((dir + "/Contents/MacOS/Quillmark").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = dlerror();
            return;
        }
        // If the registration file cannot be opened, the first getline fails and components stays
        // empty, which the catalogue-count test then reports.
        std::ifstream registration(dir + "/Contents/Resources/Quillmark.components");
        std::string line;
        while (std::getline(registration, line)) {
            // Blank lines and lines starting with '#' are skipped.
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            std::string type, subtype, manufacturer, name, entry;
            // Fields are tab-separated in the order type, subtype, manufacturer, name, entry. type
            // and manufacturer are read only to step past them, and a missing trailing field is
            // left empty.
            std::getline(fields, type, '\t');
            std::getline(fields, subtype, '\t');
            std::getline(fields, manufacturer, '\t');
            std::getline(fields, name, '\t');
            std::getline(fields, entry, '\t');
            Component c{subtype, name, entry, reinterpret_cast<ComponentEntryProc>(dlsym(handle, entry.c_str())), nullptr};
            // The first four characters of the subtype are packed into the code that QVFindEffect
            // looks up in the catalogue.
            const int32 code = QVFourCC(subtype[0], subtype[1], subtype[2], subtype[3]);
            c.info = QVFindEffect(code);
            components.push_back(c);
        }
    }
};

// One open unit, closed at the end of the scope.
class Unit {
public:
    explicit Unit(const Component& c)
    {
        // EXPECT rather than ASSERT, since a constructor cannot return early from an ASSERT. On
        // failure unit stays null and the destructor skips CloseComponent.
        EXPECT_EQ(OpenComponentWithEntry(c.proc, &unit), noErr);
    }
    ~Unit()
    {
        if (unit) CloseComponent(unit);
    }
    Unit(const Unit&) = delete;
    Unit& operator=(const Unit&) = delete;

    OSStatus Format(UInt32 inChannels, UInt32 outChannels, Float64 rate = 44100.0)
    {
        // Input is set before output, and the first error is returned without touching the output
        // scope.
        OSStatus result = SetFormat(kAudioUnitScope_Input, inChannels, rate);
        if (result == noErr) result = SetFormat(kAudioUnitScope_Output, outChannels, rate);
        return result;
    }
    OSStatus SetFormat(AudioUnitScope scope, UInt32 channels, Float64 rate)
    {
        AudioStreamBasicDescription format = {};
        UInt32 size = sizeof format;
        // The current format is read first so that every other field keeps the unit's own value;
        // only the channel count and the rate are changed.
        AudioUnitGetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, &size);
        format.mChannelsPerFrame = channels;
        format.mSampleRate = rate;
        return AudioUnitSetProperty(unit, kAudioUnitProperty_StreamFormat, scope, 0, &format, sizeof format);
    }
    float Parameter(AudioUnitParameterID id)
    {
        // -1 lies outside the 0 to 1 range the unit reports, so a failed read cannot pass for a
        // real value.
        float value = -1.0f;
        EXPECT_EQ(AudioUnitGetParameter(unit, id, kAudioUnitScope_Global, 0, &value), noErr);
        return value;
    }
    // The value text of a parameter, at the given value or (null) the current one.
    std::string Text(AudioUnitParameterID id, const float* pValue, OSStatus* pResult = nullptr)
    {
        // A null value pointer asks for the text of the current value.
        AudioUnitParameterStringFromValue record = {id, pValue, nullptr};
        UInt32 size = sizeof record;
        const OSStatus result =
            AudioUnitGetProperty(unit, kAudioUnitProperty_ParameterStringFromValue, kAudioUnitScope_Global, 0, &record, &size);
        if (pResult) *pResult = result;
        std::string text;
        // outString stays null when the property fails, which yields an empty string. When it is
        // set, the caller owns it and releases it once it has been copied into the 128-byte
        // buffer.
        if (record.outString) {
            char buffer[128];
            EXPECT_TRUE(CFStringGetCString(record.outString, buffer, sizeof buffer, kCFStringEncodingUTF8));
            text = buffer;
            CFRelease(record.outString);
        }
        return text;
    }

    AudioUnit unit = nullptr;
};

// Feeds a unit from fixed channel data through a render callback.
struct Source {
    std::vector<float> channels[2];
    UInt32 position = 0;
    bool silent = false;

    static OSStatus Render(void* refCon, AudioUnitRenderActionFlags* flags, const AudioTimeStamp*, UInt32, UInt32 frames,
                           AudioBufferList* data)
    {
        Source* self = static_cast<Source*>(refCon);
        for (UInt32 c = 0; c < data->mNumberBuffers; ++c) {
            float* out = static_cast<float*>(data->mBuffers[c].mData);
            for (UInt32 i = 0; i < frames; ++i) {
                const std::vector<float>& ch = self->channels[c];
                // The empty() check keeps the modulo from dividing by zero when a channel has no
                // data.
                out[i] = self->silent || ch.empty() ? 0.0f : ch[(self->position + i) % ch.size()];
            }
        }
        // When silent, zeros are written and the silence flag is set, which is the input state the
        // silence test relies on.
        if (self->silent) *flags |= kAudioUnitRenderAction_OutputIsSilence;
        self->position += frames;
        return noErr;
    }
    void Attach(AudioUnit unit)
    {
        // The unit calls Render with this Source as refCon, so the Source must stay alive while
        // the unit can still pull input.
        AURenderCallbackStruct callback = {&Source::Render, this};
        ASSERT_EQ(AudioUnitSetProperty(unit, kAudioUnitProperty_SetRenderCallback, kAudioUnitScope_Input, 0, &callback,
                                       sizeof callback),
                  noErr);
    }
};

// Deterministic for a given seed: the same seed always gives the same uniform samples in [-0.5,
// 0.5).
std::vector<float> Noise(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.5f, 0.5f);
    std::vector<float> x(n);
    for (float& v : x) v = d(rng);
    return x;
}

// Renders nFrames into host buffers (or, with bInPlace, into the unit's own) and
// returns the output channels.
std::vector<std::vector<float>> Render(AudioUnit unit, UInt32 channels, UInt32 frames, bool bInPlace,
                                       AudioUnitRenderActionFlags* pFlags = nullptr)
{
    // Prefilled with 99.0f so that any sample the unit leaves unwritten shows up as a mismatch.
    std::vector<std::vector<float>> out(channels, std::vector<float>(frames, 99.0f));
    std::unique_ptr<AudioBufferList, decltype(&std::free)> list(
        static_cast<AudioBufferList*>(std::calloc(1, sizeof(AudioBufferList) + sizeof(AudioBuffer))), &std::free);
    list->mNumberBuffers = channels;
    for (UInt32 c = 0; c < channels; ++c) {
        list->mBuffers[c].mNumberChannels = 1;
        // 4 bytes per float sample, so 512 frames means 2048 bytes.
        list->mBuffers[c].mDataByteSize = frames * 4;
        // A null mData asks the unit to render into its own buffers and to point mData at them.
        list->mBuffers[c].mData = bInPlace ? nullptr : out[c].data();
    }
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp stamp = {};
    const OSStatus result = AudioUnitRender(unit, &flags, &stamp, 0, frames, list.get());
    EXPECT_EQ(result, noErr);
    if (pFlags) *pFlags = flags;
    // In place, the samples sit in the unit's buffers and are copied out at once into the returned
    // vectors.
    if (bInPlace && result == noErr)
        for (UInt32 c = 0; c < channels; ++c) {
            const float* p = static_cast<const float*>(list->mBuffers[c].mData);
            out[c].assign(p, p + frames);
        }
    return out;
}

// The same effect in memory, prepared as the adapter prepares it: preset 0 on opening;
// at initialization the stream's rate with every control applied again at that rate (so
// a preset picked before the rate was known sounds at the right rate), the channels, the
// block size, a reset.
std::unique_ptr<CFilterWrap, void (*)(CFilterWrap*)> Reference(const QVEffectInfo& info, UInt32 channels, uint32 rate)
{
    // The deleter calls Delete rather than delete, so the effect is released through its own
    // interface.
    std::unique_ptr<CFilterWrap, void (*)(CFilterWrap*)> effect(info.pCreate(), [](CFilterWrap* p) { p->Delete(); });
    effect->SetPreset(0);
    effect->SetSampleRate(rate);
    effect->ActivatePreset();
    effect->SetChannels(channels);
    effect->SetBlockSize(1024);
    effect->Reset();
    return effect;
}

class AudioUnitHost : public ::testing::TestWithParam<int> {
protected:
    // ASSERT in SetUp aborts the test body, so every test can rely on component, proc and info
    // being set.
    void SetUp() override
    {
        Bundle& bundle = Bundle::Get();
        ASSERT_TRUE(bundle.error.empty()) << bundle.error;
        // The instantiated range may be larger than the registered list; this turns an index past
        // the end into a failure instead of an out-of-range read.
        ASSERT_LT(size_t(GetParam()), bundle.components.size());
        component = &bundle.components[size_t(GetParam())];
        ASSERT_NE(component->proc, nullptr) << component->entry;
        ASSERT_NE(component->info, nullptr) << component->subtype;
    }
    const QVEffectInfo& Info() const { return *component->info; }
    const Component* component = nullptr;
};

TEST(AudioUnitBundle, RegistersEveryEffectOfTheCatalogue)
{
    Bundle& bundle = Bundle::Get();
    ASSERT_TRUE(bundle.error.empty()) << bundle.error;
    // ASSERT on the count first, so the loop below cannot index past the registered components.
    ASSERT_EQ(int(bundle.components.size()), QVCatalogueCount());
    for (int i = 0; i < QVCatalogueCount(); ++i) {
        const Component& c = bundle.components[size_t(i)];
        ASSERT_NE(c.info, nullptr) << c.subtype;
        EXPECT_EQ(c.entry, c.info->pUnitEntry);
        EXPECT_NE(c.proc, nullptr) << c.entry;
        // The registered name must be "Tessary: " followed by the effect's short name.
        EXPECT_EQ(c.name, std::string("Tessary: ") + c.info->pShortName);
    }
}

TEST_P(AudioUnitHost, IdentityLatencyAndTail)
{
    Unit u(*component);
    // No format has been set yet, so the expected latency below is the reference effect's delay at
    // 44100 Hz, expressed in seconds as samples divided by rate.
    EXPECT_EQ(CallComponentVersion(u.unit), 0x00010003);
    Float64 value = 0;
    UInt32 size = sizeof value;
    EXPECT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &value, &size), noErr);
    EXPECT_EQ(value, Float64(Reference(Info(), 2, 44100)->GetLatency()) / 44100.0);
    EXPECT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_TailTime, kAudioUnitScope_Global, 0, &value, &size), noErr);
    EXPECT_EQ(value, 0.5);
    // Room for four entries is offered, but exactly two must come back: 1 in to 1 out, and 2 in to
    // 2 out.
    AUChannelInfo channels[4] = {};
    size = sizeof channels;
    EXPECT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_SupportedNumChannels, kAudioUnitScope_Global, 0, channels, &size),
              noErr);
    ASSERT_EQ(size, 2 * sizeof(AUChannelInfo));
    EXPECT_EQ(channels[0].inChannels, 1);
    EXPECT_EQ(channels[0].outChannels, 1);
    EXPECT_EQ(channels[1].inChannels, 2);
    EXPECT_EQ(channels[1].outChannels, 2);
    // The unit must support the render call and refuse the in-place process call.
    EXPECT_EQ(CallComponentCanDo(u.unit, kAudioUnitRenderSelect), 1);
    EXPECT_EQ(CallComponentCanDo(u.unit, kAudioUnitProcessSelect), 0);
}

TEST_P(AudioUnitHost, ChannelConfigurations)
{
    struct Case {
        UInt32 in, out;
        OSStatus expected;
    };
    // Mismatched channel counts are accepted by the format property, which Format asserts, and
    // refused only when the unit is initialized. Each case opens a fresh unit so no earlier format
    // carries over.
    for (const Case& c : {Case{1, 1, noErr}, Case{2, 2, noErr}, Case{1, 2, kAudioUnitErr_FormatNotSupported},
                          Case{2, 1, kAudioUnitErr_FormatNotSupported}}) {
        SCOPED_TRACE(testing::Message() << c.in << " in, " << c.out << " out");
        Unit u(*component);
        ASSERT_EQ(u.Format(c.in, c.out), noErr);
        EXPECT_EQ(AudioUnitInitialize(u.unit), c.expected);
    }
}

TEST_P(AudioUnitHost, ParametersAndTheirInfo)
{
    Unit u(*component);
    std::unique_ptr<CFilterWrap, void (*)(CFilterWrap*)> effect(Info().pCreate(), [](CFilterWrap* p) { p->Delete(); });
    effect->SetPreset(0);
    const UInt32 n = UInt32(Info().lControlCount);

    // One spare slot, so a unit that wrote an extra id would show up as a size mismatch rather
    // than an overflow.
    std::vector<AudioUnitParameterID> ids(n + 1);
    UInt32 size = UInt32(ids.size() * sizeof(AudioUnitParameterID));
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterList, kAudioUnitScope_Global, 0, ids.data(), &size), noErr);
    ASSERT_EQ(size, n * sizeof(AudioUnitParameterID));

    for (UInt32 i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ids[i], i);
        // The reference applies preset 0 with SetPreset, matching what the unit does on opening.
        EXPECT_EQ(u.Parameter(i), effect->GetParameter(int32(i))) << "preset 0 is applied and copied to the host";
        AudioUnitParameterInfo info;
        size = sizeof info;
        ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, i, &info, &size), noErr);
        char name[32], label[32];
        effect->GetParameterName(int32(i), name);
        effect->GetParameterLabel(int32(i), label);
        EXPECT_STREQ(info.name, name);
        char text[64];
        ASSERT_TRUE(CFStringGetCString(info.cfNameString, text, sizeof text, kCFStringEncodingUTF8));
        EXPECT_STREQ(text, name);
        ASSERT_TRUE(CFStringGetCString(info.unitName, text, sizeof text, kCFStringEncodingUTF8));
        EXPECT_STREQ(text, label);
        EXPECT_EQ(info.unit, 26u);
        EXPECT_EQ(info.minValue, 0.0f);
        EXPECT_EQ(info.maxValue, 1.0f);
        EXPECT_EQ(info.flags, 0xC8200010u);
        // Before any change, the reported default is the preset-0 value.
        EXPECT_EQ(info.defaultValue, effect->GetParameter(int32(i)));
        // Both CFStrings in the parameter info belong to the caller and are released after each
        // query.
        CFRelease(info.cfNameString);
        CFRelease(info.unitName);

        // The reported default follows the last value set.
        ASSERT_EQ(AudioUnitSetParameter(u.unit, i, kAudioUnitScope_Global, 0, 0.7f, 0), noErr);
        EXPECT_EQ(u.Parameter(i), 0.7f);
        ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, i, &info, &size), noErr);
        EXPECT_EQ(info.defaultValue, 0.7f);
        CFRelease(info.cfNameString);
        CFRelease(info.unitName);
    }

    AudioUnitParameterInfo info;
    size = sizeof info;
    // The out-of-range message goes to stdout, so it is captured and flushed before it is
    // compared.
    testing::internal::CaptureStdout();
    EXPECT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Global, n, &info, &size),
              kAudioUnitErr_InvalidParameter);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: filter parameter id out of range!\n");
    // A valid id in the input scope is refused too; parameters exist only in the global scope.
    EXPECT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ParameterInfo, kAudioUnitScope_Input, 0, &info, &size),
              kAudioUnitErr_InvalidParameter);
}

TEST_P(AudioUnitHost, ValueTextsLeaveTheControlAsItWas)
{
    Unit u(*component);
    std::unique_ptr<CFilterWrap, void (*)(CFilterWrap*)> effect(Info().pCreate(), [](CFilterWrap* p) { p->Delete(); });
    effect->SetPreset(0);
    const UInt32 n = UInt32(Info().lControlCount);
    // For each control, its text is checked at the current value and at three probe values, each
    // against the reference set to that value. The current-value text is checked again afterwards
    // to show that probing did not change the control.
    for (UInt32 i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        char expected[64];
        effect->GetParameterDisplay(int32(i), expected);
        EXPECT_EQ(u.Text(i, nullptr), expected);
        for (float value : {0.0f, 0.25f, 1.0f}) {
            effect->SetParameter(int32(i), value);
            effect->GetParameterDisplay(int32(i), expected);
            EXPECT_EQ(u.Text(i, &value), expected) << value;
        }
        // Puts the reference back at preset 0, to match a unit whose control the probes must not
        // have moved.
        effect->SetPreset(0);
        effect->GetParameterDisplay(int32(i), expected);
        EXPECT_EQ(u.Text(i, nullptr), expected) << "the probe is undone";
        EXPECT_EQ(u.Parameter(i), effect->GetParameter(int32(i)));
    }
    // Both an id one past the end and the largest id give an empty text and InvalidParameter.
    OSStatus result = noErr;
    const float value = 0.5f;
    EXPECT_EQ(u.Text(n, &value, &result), "");
    EXPECT_EQ(result, kAudioUnitErr_InvalidParameter);
    EXPECT_EQ(u.Text(0xFFFFFFFFu, nullptr, &result), "");
    EXPECT_EQ(result, kAudioUnitErr_InvalidParameter);
}

TEST_P(AudioUnitHost, FactoryPresets)
{
    Unit u(*component);
    std::unique_ptr<CFilterWrap, void (*)(CFilterWrap*)> effect(Info().pCreate(), [](CFilterWrap* p) { p->Delete(); });
    CFArrayRef presets = nullptr;
    UInt32 size = sizeof presets;
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_FactoryPresets, kAudioUnitScope_Global, 0, &presets, &size), noErr);
    ASSERT_EQ(CFArrayGetCount(presets), Info().lPresetCount);

    AUPreset current = {};
    size = sizeof current;
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &current, &size), noErr);
    EXPECT_EQ(current.presetNumber, 0) << "preset 0 is current after opening";
    CFRelease(current.presetName);

    // Walking from the last preset down means the very first choice already differs from preset 0,
    // which is current after opening.
    for (CFIndex p = CFArrayGetCount(presets) - 1; p >= 0; --p) {
        SCOPED_TRACE(p);
        const AUPreset* entry = static_cast<const AUPreset*>(CFArrayGetValueAtIndex(presets, p));
        ASSERT_EQ(entry->presetNumber, p);
        char name[32], expected[32];
        ASSERT_TRUE(CFStringGetCString(entry->presetName, name, sizeof name, kCFStringEncodingUTF8));
        effect->GetPresetNameIndexed(int32(p), expected);
        EXPECT_STREQ(name, expected);

        // The caller's name does not matter: the unit reports its own entry.
        AUPreset choice = {SInt32(p), nullptr};
        ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &choice, sizeof choice),
                  noErr);
        for (int32 c = 0; c < Info().lControlCount; ++c)
            EXPECT_EQ(u.Parameter(AudioUnitParameterID(c)), effect->GetPresetParameterIndexed(int32(p), c));
        ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &current, &size), noErr);
        EXPECT_EQ(current.presetNumber, p);
        ASSERT_TRUE(CFStringGetCString(current.presetName, name, sizeof name, kCFStringEncodingUTF8));
        EXPECT_STREQ(name, expected);
        CFRelease(current.presetName);
    }
    // One past the last preset is refused through the older CurrentPreset property. Since the loop
    // ended on preset 0, the check after it shows that the number did not move.
    AUPreset beyond = {SInt32(Info().lPresetCount), nullptr};
    EXPECT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, &beyond, sizeof beyond),
              kAudioUnitErr_InvalidPropertyValue);
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_CurrentPreset, kAudioUnitScope_Global, 0, &current, &size), noErr);
    EXPECT_EQ(current.presetNumber, 0) << "a refused preset changes nothing";
    CFRelease(presets);
}

TEST_P(AudioUnitHost, RendersLikeTheEffectInMemoryInPlaceOrNot)
{
    for (UInt32 channels : {1u, 2u}) {
        for (bool bInPlace : {true, false}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, in place " << bInPlace);
            Unit u(*component);
            ASSERT_EQ(u.Format(channels, channels, 48000.0), noErr);
            Source source;
            source.channels[0] = Noise(8192, 1);
            source.channels[1] = Noise(8192, 2);
            source.Attach(u.unit);
            ASSERT_EQ(AudioUnitInitialize(u.unit), noErr);

            // A throwaway reference is built only to ask IsOnlyStereo. A mono unit wrapping a
            // stereo-only effect is compared with a stereo reference fed channel 0 on both inputs,
            // and only channel 0 of its output is checked.
            const bool bStereoOnly = channels == 1 && Reference(Info(), 2, 48000)->IsOnlyStereo();
            auto effect = Reference(Info(), bStereoOnly ? 2 : channels, 48000);
            std::vector<float> in[2], out[2];
            UInt32 position = 0;
            // The slices total 4103 frames, inside the 8192 noise samples, so the source never
            // wraps and position + frames stays in range. The 7-frame slice checks an odd, short
            // block, and the 2048-frame slice is larger than the reference's block size of 1024.
            for (UInt32 frames : {512u, 1024u, 2048u, 7u, 512u}) {
                const auto rendered = Render(u.unit, channels, frames, bInPlace);
                for (UInt32 c = 0; c < 2; ++c) {
                    const std::vector<float>& src = source.channels[bStereoOnly ? 0 : c];
                    in[c].assign(src.begin() + position, src.begin() + position + frames);
                    out[c].assign(frames, 0.0f);
                }
                // A plain mono effect gets a null second channel on both sides.
                float* ppIn[2] = {in[0].data(), channels == 2 || bStereoOnly ? in[1].data() : nullptr};
                float* ppOut[2] = {out[0].data(), channels == 2 || bStereoOnly ? out[1].data() : nullptr};
                qvtest::ProcessInSlices(*effect, ppIn, ppOut, frames);
                for (UInt32 c = 0; c < channels; ++c)
                    ASSERT_EQ(rendered[c], out[c]) << "slice of " << frames << " frames, channel " << c;
                position += frames;
            }
        }
    }
}

TEST_P(AudioUnitHost, SteadyRenderAllocatesNothing)
{
    for (UInt32 channels : {1u, 2u}) {
        Unit u(*component);
        ASSERT_EQ(u.Format(channels, channels), noErr);
        Source source;
        source.channels[0] = Noise(4096, 5);
        source.channels[1] = Noise(4096, 6);
        source.Attach(u.unit);
        ASSERT_EQ(AudioUnitInitialize(u.unit), noErr);
        AudioUnitRenderActionFlags flags = 0;
        AudioTimeStamp stamp = {};
        std::vector<float> out[2] = {std::vector<float>(512), std::vector<float>(512)};
        // The buffer list lives on the stack with AudioBufferList's alignment, so the counted
        // renders allocate nothing on the test's side.
        alignas(AudioBufferList) unsigned char storage[sizeof(AudioBufferList) + sizeof(AudioBuffer)] = {};
        AudioBufferList* list = reinterpret_cast<AudioBufferList*>(storage);
        list->mNumberBuffers = channels;
        auto render = [&](bool bInPlace) {
            for (UInt32 c = 0; c < channels; ++c) list->mBuffers[c] = {1, 512 * 4, bInPlace ? nullptr : out[c].data()};
            return AudioUnitRender(u.unit, &flags, &stamp, 0, 512, list);
        };
        // One render in place and one into host buffers before counting, so anything set up by the
        // first render of each kind happens outside the count.
        ASSERT_EQ(render(true), noErr);
        ASSERT_EQ(render(false), noErr);
        // Control changes (on the host's control thread) may allocate; render may not.
        size_t allocations = 0;
        for (int i = 0; i < 20; ++i) {
            // Only the render sits inside the counting scope. The parameter change that follows,
            // stepping 0 to 0.95 in 0.05 steps, lies outside it.
            qvtest::AllocationScope scope;
            ASSERT_EQ(render(i % 2 == 0), noErr);
            allocations += scope.Count();
            AudioUnitSetParameter(u.unit, 0, kAudioUnitScope_Global, 0, 0.05f * float(i), 0);
        }
        // Also the Stereoizer, whose control changes the length of its delay lines in
        // render: the lines keep room for their longest delay.
        EXPECT_EQ(allocations, 0u) << channels << " channels";
    }
}

// A unit picks its preset when it is opened (and a host may pick another) before it
// learns the stream's rate. Once initialized it sounds, and its texts read, as an effect
// set up at that rate from the start with that preset.
TEST_P(AudioUnitHost, PresetPickedBeforeTheRateSoundsAtTheRate)
{
    // The last preset is set right after opening, while the unit still has no format and so no
    // rate of its own.
    const SInt32 lPreset = SInt32(Info().lPresetCount - 1);
    Unit u(*component);
    AUPreset choice = {lPreset, nullptr};
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_PresentPreset, kAudioUnitScope_Global, 0, &choice, sizeof choice),
              noErr);
    ASSERT_EQ(u.Format(2, 2, 22050.0), noErr);
    Source source;
    source.channels[0] = Noise(4096, 11);
    source.channels[1] = Noise(4096, 12);
    source.Attach(u.unit);
    ASSERT_EQ(AudioUnitInitialize(u.unit), noErr);

    std::unique_ptr<CFilterWrap, void (*)(CFilterWrap*)> effect(Info().pCreate(), [](CFilterWrap* p) { p->Delete(); });
    // The reference learns the rate before the preset, the order the unit's result must match.
    effect->SetSampleRate(22050);
    effect->SetChannels(2);
    effect->SetBlockSize(1024);
    effect->SetPreset(lPreset);
    effect->Reset();
    for (int32 c = 0; c < Info().lControlCount; ++c) {
        char szText[64] = {};
        effect->GetParameterDisplay(c, szText);
        EXPECT_EQ(u.Text(AudioUnitParameterID(c), nullptr), szText) << "control " << c;
    }
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        // 2048 frames, within the 4096 noise samples, so the source never wraps.
        in[c].assign(source.channels[c].begin(), source.channels[c].begin() + 2048);
        out[c].assign(2048, 0.0f);
    }
    float* ppIn[2] = {in[0].data(), in[1].data()};
    float* ppOut[2] = {out[0].data(), out[1].data()};
    const auto rendered = Render(u.unit, 2, 2048, false);
    qvtest::ProcessInSlices(*effect, ppIn, ppOut, 2048);
    for (int c = 0; c < 2; ++c) EXPECT_EQ(rendered[size_t(c)], out[c]) << "channel " << c;
}

// The unit reports the effect's own delay at the stream's rate: the Sharpener's 1024
// samples of look-ahead, nothing for the others, whatever the rate.
TEST_P(AudioUnitHost, ReportsTheEffectsOwnLatency)
{
    for (Float64 dRate : {44100.0, 96000.0}) {
        Unit u(*component);
        ASSERT_EQ(u.Format(2, 2, dRate), noErr);
        ASSERT_EQ(AudioUnitInitialize(u.unit), noErr);
        Float64 value = -1;
        UInt32 size = sizeof value;
        EXPECT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_Latency, kAudioUnitScope_Global, 0, &value, &size), noErr);
        // The 'qvsh' effect delays by 1024 samples: 1024 / 44100 ≈ 0.02322 s and 1024 / 96000 ≈
        // 0.01067 s. Every other effect reports 0 at both rates.
        const Float64 dSamples = Info().lCode == QVFourCC('q', 'v', 's', 'h') ? 1024.0 : 0.0;
        EXPECT_EQ(value, dSamples / dRate) << dRate;
    }
}

TEST_P(AudioUnitHost, SilenceIsReportedOnlyAfterLatencyAndTail)
{
    Unit u(*component);
    ASSERT_EQ(u.Format(2, 2, 44100.0), noErr);
    Source source;
    source.channels[0] = Noise(512, 3);
    source.channels[1] = Noise(512, 4);
    source.Attach(u.unit);
    ASSERT_EQ(AudioUnitInitialize(u.unit), noErr);
    AudioUnitRenderActionFlags flags = 0;
    // Two rounds, each beginning with one sounding slice, show that the silence count starts over
    // once sound returns.
    for (int round = 0; round < 2; ++round) {
        source.silent = false;
        Render(u.unit, 2, 512, true, &flags);
        EXPECT_EQ(flags & kAudioUnitRenderAction_OutputIsSilence, 0u);
        source.silent = true;
        // Latency plus 0.5 s of tail at 44100 Hz: 22050 frames (44 silent slices still
        // sound, the 45th not), or 23074 with the Sharpener's 1024 samples (46, the 47th).
        const int lSilentAt = Info().lCode == QVFourCC('q', 'v', 's', 'h') ? 47 : 45;
        for (int slice = 1; slice <= lSilentAt; ++slice) {
            Render(u.unit, 2, 512, true, &flags);
            EXPECT_EQ((flags & kAudioUnitRenderAction_OutputIsSilence) != 0, slice == lSilentAt) << "slice " << slice;
        }
    }
}

TEST_P(AudioUnitHost, ResetBeforeInitializeAndRenderErrors)
{
    Unit u(*component);
    // Reset is accepted before Initialize and again after Uninitialize.
    EXPECT_EQ(AudioUnitReset(u.unit, kAudioUnitScope_Global, 0), noErr);
    AudioUnitRenderActionFlags flags = 0;
    AudioTimeStamp stamp = {};
    AudioBufferList list = {1, {{1, 0, nullptr}}};
    EXPECT_EQ(AudioUnitRender(u.unit, &flags, &stamp, 0, 64, &list), kAudioUnitErr_Uninitialized);
    ASSERT_EQ(u.Format(1, 1), noErr);
    ASSERT_EQ(AudioUnitInitialize(u.unit), noErr);
    // Once initialized, with neither a render callback nor a connection, a normal request gets
    // NoConnection. The next two calls still have no input, yet get TooManyFramesToProcess for 1
    // << 20 = 1048576 frames and ParamError for a null list. Both checks therefore come before the
    // input check.
    EXPECT_EQ(AudioUnitRender(u.unit, &flags, &stamp, 0, 64, &list), kAudioUnitErr_NoConnection);
    EXPECT_EQ(AudioUnitRender(u.unit, &flags, &stamp, 0, 1u << 20, &list), kAudioUnitErr_TooManyFramesToProcess);
    EXPECT_EQ(AudioUnitRender(u.unit, &flags, &stamp, 0, 64, nullptr), kAudio_ParamError);
    EXPECT_EQ(AudioUnitUninitialize(u.unit), noErr);
    EXPECT_EQ(AudioUnitReset(u.unit, kAudioUnitScope_Global, 0), noErr);
}

TEST_P(AudioUnitHost, ClassInfoRestoresTheHostParameters)
{
    Unit u(*component);
    const UInt32 n = UInt32(Info().lControlCount);
    // Control i is set to 0.1 × (i + 1), so each control holds a value that can be told apart from
    // the others.
    for (UInt32 i = 0; i < n; ++i) ASSERT_EQ(AudioUnitSetParameter(u.unit, i, kAudioUnitScope_Global, 0, 0.1f * float(i + 1), 0), noErr);
    CFPropertyListRef state = nullptr;
    UInt32 size = sizeof state;
    ASSERT_EQ(AudioUnitGetProperty(u.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, &size), noErr);
    for (UInt32 i = 0; i < n; ++i) AudioUnitSetParameter(u.unit, i, kAudioUnitScope_Global, 0, 0.9f, 0);
    // Read after every control is moved to 0.9; restoring the class info must leave this text
    // unchanged.
    const std::string textChanged = u.Text(0, nullptr);
    // The property value is the address of the CFPropertyListRef, which matches how ClassInfo was
    // read above.
    ASSERT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &state, sizeof state), noErr);
    for (UInt32 i = 0; i < n; ++i) EXPECT_EQ(u.Parameter(i), 0.1f * float(i + 1));
    EXPECT_EQ(u.Text(0, nullptr), textChanged) << "the effect keeps its values until the host sets parameters";
    CFRelease(state);

    // Four arbitrary bytes as the class info must be refused with InvalidPropertyValue.
    CFDataRef garbage = CFDataCreate(kCFAllocatorDefault, reinterpret_cast<const uint8_t*>("junk"), 4);
    EXPECT_EQ(AudioUnitSetProperty(u.unit, kAudioUnitProperty_ClassInfo, kAudioUnitScope_Global, 0, &garbage, sizeof garbage),
              kAudioUnitErr_InvalidPropertyValue);
    CFRelease(garbage);
}

// A host that wires two units into a ring gets an error from the render, not a stack
// overflow; the same units render again once the ring is broken.
TEST(AudioUnitConnections, RingOfUnitsRefusesToRender)
{
    const Bundle& bundle = Bundle::Get();
    ASSERT_GE(bundle.components.size(), 2u) << bundle.error;
    Unit a(bundle.components[0]), b(bundle.components[1]);
    auto connect = [](AudioUnit to, AudioUnit from) {
        const AudioUnitConnection connection = {from, 0, 0};
        return AudioUnitSetProperty(to, kAudioUnitProperty_MakeConnection, kAudioUnitScope_Input, 0, &connection,
                                    sizeof connection);
    };
    // a takes its input from b and b from a, so pulling a would recurse without end; the render
    // must refuse with CannotDoInCurrentContext.
    ASSERT_EQ(connect(a.unit, b.unit), noErr);
    ASSERT_EQ(connect(b.unit, a.unit), noErr);
    ASSERT_EQ(AudioUnitInitialize(a.unit), noErr);
    ASSERT_EQ(AudioUnitInitialize(b.unit), noErr);
    std::vector<float> left(256), right(256);
    AudioBufferList* list = static_cast<AudioBufferList*>(std::calloc(1, sizeof(AudioBufferList) + sizeof(AudioBuffer)));
    list->mNumberBuffers = 2;
    list->mBuffers[0] = {1, 256 * 4, left.data()};
    list->mBuffers[1] = {1, 256 * 4, right.data()};
    AudioUnitRenderActionFlags flags = 0;
    const AudioTimeStamp stamp = {};
    EXPECT_EQ(AudioUnitRender(a.unit, &flags, &stamp, 0, 256, list), kAudioUnitErr_CannotDoInCurrentContext);

    Source source;
    // Both channels get the same noise. b then takes input from the callback, and its connection
    // is cleared by a connection from a null unit, so a pulls through b from the Source.
    source.channels[0] = source.channels[1] = Noise(256, 3);
    source.Attach(b.unit);
    ASSERT_EQ(connect(b.unit, nullptr), noErr);
    EXPECT_EQ(AudioUnitRender(a.unit, &flags, &stamp, 0, 256, list), noErr);
    std::free(list);
}

std::string EffectName(const testing::TestParamInfo<int>& info)
{
    const Bundle& bundle = Bundle::Get();
    // An index past the registered components still gets a name, "missing" plus the index, so the
    // suite instantiates and SetUp reports the gap.
    if (size_t(info.param) >= bundle.components.size()) return "missing" + std::to_string(info.param);
    return bundle.components[size_t(info.param)].entry;
}

// Range(0, 11) yields indexes 0 through 10, eleven instances; any index past the registered
// components fails in SetUp.
INSTANTIATE_TEST_SUITE_P(AllEffects, AudioUnitHost, ::testing::Range(0, 11), EffectName);

} // namespace
