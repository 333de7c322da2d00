// Exposes one effect of the suite to an Audio Unit host: the effect's controls are the
// host parameters (IDs 0..N-1, range 0..1), its presets the factory presets, its value
// texts the parameter value strings, and every render slice one block of the host layer
// (Quillmark/hosted.h), which owns every rule of running the effect (set-up order,
// channel pairing of the Stereoizer on a mono stream, latency, texts). This class only
// translates the SDK's calls. The same class serves every effect of the bundle.
#pragma once

#include <cstdio>
#include <cstring>
#include <new>

#include "hosted.h"
#include "platform/AudioUnitSDK/AUBase.h"

class QVBaseUnit : public AUEffectBase {
public:
    enum : UInt32 { kBlockSize = 1024, kTextSize = 60, kPresetNameSize = 25 };

    // The unit of the effect whose code is lCode; throws std::bad_alloc when it cannot be
    // had (the entry function answers the host with memFullErr).
    QVBaseUnit(ComponentInstance instance, int32 lCode)
        : AUEffectBase(instance, true), m_pHost(CQVHostedEffect::CreateByCode(lCode, kQVUnitPolicy)), m_pAUPresets(nullptr)
    {
        if (!m_pHost) throw std::bad_alloc();
        const int32 lControls = m_pHost->GetControlCount();
        for (int32 i = 0; i < lControls; ++i) Globals().SetParameter(AudioUnitParameterID(i), m_pHost->GetValue(i));

        const int32 lPresets = m_pHost->GetPresetCount();
        if (lPresets > 0) {
            m_pAUPresets = new AUPreset[lPresets];
            for (int32 i = 0; i < lPresets; ++i) {
                char szName[kPresetNameSize] = {};
                m_pHost->GetPresetName(i, szName);
                m_pAUPresets[i].presetNumber = i;
                m_pAUPresets[i].presetName = CFStringCreateWithCString(kCFAllocatorDefault, szName, kCFStringEncodingUTF8);
            }
            NewFactoryPresetSet(m_pAUPresets[0]);
        }
    }

    ~QVBaseUnit() override
    {
        if (m_pAUPresets) {
            for (int32 i = 0; i < m_pHost->GetPresetCount(); ++i)
                if (m_pAUPresets[i].presetName) CFRelease(m_pAUPresets[i].presetName);
            delete[] m_pAUPresets;
        }
        delete m_pHost;
    }

    OSStatus Version() override { return 0x00010003; }

    OSStatus Initialize() override
    {
        const OSStatus result = AUEffectBase::Initialize();
        if (result != noErr) return result;
        m_pHost->Prepare(SampleRateAsInteger(), GetNumberOfChannels(), kBlockSize);
        return noErr;
    }

    void Cleanup() override
    {
        m_pHost->Reset();
        AUEffectBase::Cleanup();
    }

    OSStatus Reset(AudioUnitScope scope, AudioUnitElement element) override
    {
        m_pHost->Reset();
        return AUEffectBase::Reset(scope, element);
    }

    OSStatus GetPropertyInfo(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element,
                             UInt32& outDataSize, Boolean& outWritable) override
    {
        if (id == kAudioUnitProperty_ParameterStringFromValue && scope == kAudioUnitScope_Global) {
            // The record's size on this machine: parameter ID, value pointer, result string.
            outDataSize = sizeof(AudioUnitParameterStringFromValue);
            outWritable = false;
            return noErr;
        }
        return AUEffectBase::GetPropertyInfo(id, scope, element, outDataSize, outWritable);
    }

    OSStatus GetProperty(AudioUnitPropertyID id, AudioUnitScope scope, AudioUnitElement element, void* outData) override
    {
        if (id == kAudioUnitProperty_ParameterStringFromValue && scope == kAudioUnitScope_Global)
            return ValueText(*static_cast<AudioUnitParameterStringFromValue*>(outData));
        return AUEffectBase::GetProperty(id, scope, element, outData);
    }

    OSStatus SetParameter(AudioUnitParameterID id, AudioUnitScope scope, AudioUnitElement element,
                          AudioUnitParameterValue value, UInt32 bufferOffsetInFrames) override
    {
        m_pHost->SetValue(int32(id), value);
        return AUBase::SetParameter(id, scope, element, value, bufferOffsetInFrames);
    }

    OSStatus GetParameterInfo(AudioUnitScope scope, AudioUnitParameterID id, AudioUnitParameterInfo& outInfo) override
    {
        if (scope != kAudioUnitScope_Global) return AUBase::GetParameterInfo(scope, id, outInfo);
        if (int32(id) >= m_pHost->GetControlCount() || int32(id) < 0) {
            std::printf("Error: filter parameter id out of range!\n");
            return AUBase::GetParameterInfo(scope, id, outInfo);
        }
        char szName[QV_CONTROL_TEXT_SIZE] = {};
        char szLabel[QV_CONTROL_TEXT_SIZE] = {};
        m_pHost->GetControlName(int32(id), szName);
        m_pHost->GetControlLabel(int32(id), szLabel);
        outInfo.cfNameString = CFStringCreateWithCString(kCFAllocatorDefault, szName, kCFStringEncodingUTF8);
        std::strncpy(outInfo.name, szName, sizeof(outInfo.name) - 1);
        outInfo.name[sizeof(outInfo.name) - 1] = '\0';
        outInfo.unit = kAudioUnitParameterUnit_CustomUnit;
        outInfo.unitName = CFStringCreateWithCString(kCFAllocatorDefault, szLabel, kCFStringEncodingUTF8);
        outInfo.minValue = 0.0f;
        outInfo.maxValue = 1.0f;
        // The current value stands as the default (what the host set last).
        outInfo.defaultValue = m_pHost->GetValue(int32(id));
        outInfo.flags |= kAudioUnitParameterFlag_HasCFNameString | kAudioUnitParameterFlag_CFNameRelease |
                         kAudioUnitParameterFlag_IsReadable | kAudioUnitParameterFlag_IsWritable |
                         kAudioUnitParameterFlag_ValuesHaveStrings;
        return noErr;
    }

    OSStatus GetPresets(CFArrayRef* outData) const override
    {
        if (!outData) return noErr;
        const int32 lPresets = m_pHost->GetPresetCount();
        CFMutableArrayRef array = CFArrayCreateMutable(kCFAllocatorDefault, lPresets, nullptr);
        if (!array) return memFullErr;
        for (int32 i = 0; i < lPresets; ++i) CFArrayAppendValue(array, &m_pAUPresets[i]);
        *outData = array;
        return noErr;
    }

    OSStatus NewFactoryPresetSet(const AUPreset& newFactoryPreset) override
    {
        const SInt32 n = newFactoryPreset.presetNumber;
        if (n < 0 || n >= m_pHost->GetPresetCount()) return kAudioUnitErr_InvalidPropertyValue;
        m_pHost->SetPreset(n);
        const int32 lControls = m_pHost->GetControlCount();
        for (int32 i = 0; i < lControls; ++i) Globals().SetParameter(AudioUnitParameterID(i), m_pHost->GetValue(i));
        SetAFactoryPresetAsCurrent(m_pAUPresets[n]);
        return noErr;
    }

    // The effect's own delay (the Sharpener's look-ahead; 0 for most) at the unit's rate.
    Float64 GetLatency() override
    {
        const Float64 dRate = GetSampleRate();
        return dRate > 0.0 ? Float64(m_pHost->GetLatency()) / dRate : 0.0;
    }
    Float64 GetTailTime() override { return 0.5; }
    bool SupportsTail() override { return true; }

    UInt32 SupportedNumChannels(const AUChannelInfo** outInfo) override
    {
        static const AUChannelInfo kChannels[2] = {{1, 1}, {2, 2}};
        if (outInfo) *outInfo = kChannels;
        return 2;
    }

    OSStatus ProcessBufferLists(AudioUnitRenderActionFlags& ioActionFlags, const AudioBufferList& inBuffer,
                                AudioBufferList& outBuffer, UInt32 nFrames) override
    {
        const bool bSilent = IsInputSilent(ioActionFlags, nFrames);
        float* ppIn[2] = {nullptr, nullptr};
        float* ppOut[2] = {nullptr, nullptr};
        const UInt32 dwChannels = GetNumberOfChannels() <= 1 ? GetNumberOfChannels() : 2;
        for (UInt32 c = 0; c < dwChannels; ++c) {
            ppIn[c] = static_cast<float*>(inBuffer.mBuffers[c].mData);
            ppOut[c] = static_cast<float*>(outBuffer.mBuffers[c].mData);
        }
        m_pHost->Process(ppIn, ppOut, nFrames);
        if (bSilent)
            ioActionFlags |= kAudioUnitRenderAction_OutputIsSilence;
        else
            ioActionFlags &= ~AudioUnitRenderActionFlags(kAudioUnitRenderAction_OutputIsSilence);
        return noErr;
    }

    CQVHostedEffect* GetHost() { return m_pHost; }

private:
    uint32 SampleRateAsInteger()
    {
        const Float64 dRate = GetSampleRate();
        return dRate >= 1.0 && dRate < 4294967296.0 ? uint32(dRate) : 0;
    }

    // The text of a value the host asks about, or of the current value; the effect is
    // untouched either way.
    OSStatus ValueText(AudioUnitParameterStringFromValue& record)
    {
        if (record.inParamID >= UInt32(m_pHost->GetControlCount())) return kAudioUnitErr_InvalidParameter;
        const int32 lID = int32(record.inParamID);
        char szText[kTextSize] = {};
        if (record.inValue)
            m_pHost->GetValueText(lID, *record.inValue, szText);
        else
            m_pHost->GetValueText(lID, szText);
        szText[kTextSize - 1] = '\0';
        record.outString = CFStringCreateWithCString(kCFAllocatorDefault, szText, kCFStringEncodingUTF8);
        return noErr;
    }

    CQVHostedEffect* m_pHost;
    AUPreset* m_pAUPresets;
};
