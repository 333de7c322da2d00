/*
 * Translates VST 2.4 host calls into calls on the one hosted effect held in m_pHost. The
 * constructor builds the effect and copies its preset and control counts into the VST record. It
 * then prepares the effect at the host's current rate and block size. Later rate or block-size
 * changes prepare it again and refresh the reported initial delay from the effect's latency.
 * Program and parameter calls pass their indices straight through, while resume, suspend and
 * startProcess reset the effect.
 */
#include "effect.h"

#include <cstring>
#include <new>

namespace {

const char kVendor[] = "Tessary, Inc.";
const VstInt32 kVendorVersion = 1000;

// The whole-hertz rate the effect runs at, or 0 (keep the current rate) for a rate no
// filter could work with. Rates above this bound are not audio rates; they would only
// size delay lines absurdly.
const float kMaxRate = 1536000.0f;

uint32 EffectRate(float rate)
{
    if (!(rate >= 1.0f && rate <= kMaxRate)) return 0; // also catches NaN
    // The cast truncates, so 44100.9 runs as 44100.
    return uint32(rate);
}

// A VST plug-in always runs two channels.
const uint32 kChannels = 2;

} // namespace

CEffect::CEffect(audioMasterCallback audioMaster) : AudioEffectX(audioMaster, 0, 0), m_pHost(nullptr)
{
    // With nothrow, a failed allocation gives null instead of throwing; Adopt is told both whether
    // the effect exists and whether it is complete.
    CQVEffect* pEffect = new (std::nothrow) CQVEffect;
    m_pHost = CQVHostedEffect::Adopt(pEffect, pEffect && pEffect->IsComplete());
    // On a null host the constructor sets oome and stops, leaving the program and parameter counts
    // at the zeros given to the base class.
    if (!m_pHost) {
        oome = true;
        return;
    }
    // Each count goes both into the class member and into the cEffect record the host reads.
    numPrograms = cEffect.numPrograms = m_pHost->GetPresetCount();
    numParams = cEffect.numParams = m_pHost->GetControlCount();
    setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    __hasVuDeprecated(true);
    canProcessReplacing(true);
    setUniqueID(m_pHost->GetCode());
    // sampleRate and blockSize are the base class's current values; a non-positive block size is
    // passed as 0.
    m_pHost->Prepare(EffectRate(sampleRate), kChannels, blockSize > 0 ? uint32(blockSize) : 0);
    // Resetting here also sets the initial delay before the host first reads it.
    resume();
}

CEffect::~CEffect() { delete m_pHost; }

void CEffect::updateInitialDelay()
{
    const uint32 latency = m_pHost->GetLatency();
    // Clamped to the field's range: a latency of 3,000,000,000 frames is reported as
    // 2,147,483,647.
    setInitialDelay(latency < uint32(INT32_MAX) ? VstInt32(latency) : INT32_MAX);
}

// ---------------------------------------------------------------------------------------
// Programs and parameters

// An index outside the presets changes nothing but the program number the host reads back.
void CEffect::setProgram(VstInt32 program)
{
    curProgram = program;
    m_pHost->SetPreset(program);
}

void CEffect::setProgramName(char* name) { m_pHost->SetSetName(name); }
void CEffect::getProgramName(char* name) { m_pHost->GetSetName(name); }

bool CEffect::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) { return m_pHost->GetPresetName(index, text); }

void CEffect::setParameter(VstInt32 index, float value) { m_pHost->SetValue(index, value); }
float CEffect::getParameter(VstInt32 index) { return m_pHost->GetValue(index); }
void CEffect::getParameterName(VstInt32 index, char* text) { m_pHost->GetControlName(index, text); }
void CEffect::getParameterLabel(VstInt32 index, char* label) { m_pHost->GetControlLabel(index, label); }
void CEffect::getParameterDisplay(VstInt32 index, char* text) { m_pHost->GetValueText(index, text); }

// ---------------------------------------------------------------------------------------
// Format and processing

void CEffect::setSampleRate(float rate)
{
    AudioEffectX::setSampleRate(rate);
    // Only the rate changes here, and the block size goes as 0.
    m_pHost->Prepare(EffectRate(rate), kChannels, 0);
    // Runs after every Prepare, since preparing at a new rate or block size can change the
    // latency.
    updateInitialDelay();
}

void CEffect::setBlockSize(VstInt32 size)
{
    AudioEffectX::setBlockSize(size);
    // A rate of 0 keeps the rate already prepared, so only the block size changes.
    m_pHost->Prepare(0, kChannels, size > 0 ? uint32(size) : 0);
    updateInitialDelay();
}

void CEffect::suspend()
{
    m_pHost->Reset();
    AudioEffectX::resume();
}

void CEffect::resume()
{
    m_pHost->Reset();
    updateInitialDelay();
    AudioEffectX::resume();
}

VstInt32 CEffect::startProcess()
{
    m_pHost->Reset();
    return 0;
}

VstInt32 CEffect::stopProcess() { return 0; }

void CEffect::processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames)
{
    // A negative frame count is processed as 0 frames.
    m_pHost->Process(inputs, outputs, sampleFrames > 0 ? uint32(sampleFrames) : 0);
}

// ---------------------------------------------------------------------------------------
// Identity

bool CEffect::getEffectName(char* name)
{
    m_pHost->GetEffectName(name);
    return true;
}

bool CEffect::getProductString(char* text)
{
    // The product string is the same text as the effect name.
    m_pHost->GetEffectName(text);
    return true;
}

bool CEffect::getVendorString(char* text)
{
    std::strcpy(text, kVendor);
    return true;
}

VstInt32 CEffect::getVendorVersion() { return kVendorVersion; }
VstInt32 CEffect::getPlugCategory() { return kPlugCategEffect; }
