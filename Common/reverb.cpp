/*
 * Runs the stereo reverb engine and wraps it as a filter. The constructor of revmodel carves one
 * fixed storage array into the delay buffers of all comb and all-pass stages. Each setter stores a
 * user value and calls update, which derives the values the stages actually use. The process
 * template sums both inputs into the parallel combs, runs them through the series all-passes and
 * cross-mixes the channels by width. CReverb owns one heap revmodel: StartProcess creates it,
 * StopProcess deletes it, and ActivatePreset pushes the stored parameters into it, all under
 * m_Lock.
 */
#include "reverb.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// Input gain of the combs; in freeze, update sets the gain to 0 instead.
const float kFixedGain = 0.015f;
const float kScaleDamp = 0.4f;
// Room size p maps to comb feedback 0.7 + 0.28 p, from 0.7 to 0.98; for example, p = 0.5 gives
// 0.84, the constructor's default.
const float kScaleRoom = 0.28f;
const float kOffsetRoom = 0.7f;
// Mode values at or above this freeze the model, both here and in ModeText.
const float kFreezeMode = 0.5f;

// Sums each stage's left and right lengths: tuning plus tuning + spread. The combs give 2 x 11024
// + 8 x 23 = 22232, the all-passes 2 x 1563 + 4 x 23 = 3218, so the total is 25450.
constexpr int32 StorageNeeded()
{
    int32 lTotal = 0;
    for (int32 k = 0; k < revmodel::NUM_COMBS; ++k) lTotal += 2 * revmodel::kCombTuning[k] + revmodel::STEREO_SPREAD;
    for (int32 k = 0; k < revmodel::NUM_ALLPASSES; ++k)
        lTotal += 2 * revmodel::kAllpassTuning[k] + revmodel::STEREO_SPREAD;
    return lTotal;
}
// The constructor's pointer walk relies on this sum, so changing a tuning without STORAGE_SIZE
// stops the build here.
static_assert(StorageNeeded() == revmodel::STORAGE_SIZE, "the stages fill the storage exactly");

} // namespace

// ---------------------------------------------------------------------------------------
// Stages

void comb::mute()
{
    for (int32 i = 0; i < m_lSize; ++i) m_pBuffer[i] = 0.0f;
}

void allpass::mute()
{
    for (int32 i = 0; i < m_lSize; ++i) m_pBuffer[i] = 0.0f;
}

// ---------------------------------------------------------------------------------------
// revmodel

revmodel::revmodel()
{
    // Buffers are laid end to end, left then right for each stage. By the static_assert, pNext
    // ends exactly at the end of m_fStorage.
    float* pNext = m_fStorage;
    for (int32 k = 0; k < NUM_COMBS; ++k) {
        m_CombL[k].setbuffer(pNext, kCombTuning[k]);
        pNext += kCombTuning[k];
        m_CombR[k].setbuffer(pNext, kCombTuning[k] + STEREO_SPREAD);
        pNext += kCombTuning[k] + STEREO_SPREAD;
    }
    for (int32 k = 0; k < NUM_ALLPASSES; ++k) {
        m_AllpassL[k].setbuffer(pNext, kAllpassTuning[k]);
        pNext += kAllpassTuning[k];
        m_AllpassR[k].setbuffer(pNext, kAllpassTuning[k] + STEREO_SPREAD);
        pNext += kAllpassTuning[k] + STEREO_SPREAD;
        // The all-pass feedback is fixed at 0.5; update never touches it.
        m_AllpassL[k].setfeedback(0.5f);
        m_AllpassR[k].setfeedback(0.5f);
    }
    m_fWet = 0.5f;
    m_fRoomSize = 0.84f;
    m_fDry = 0.6f;
    m_fDamping = 0.2f;
    m_fWidth = 1.0f;
    m_fMode = 0.0f;
    // update must run before the first process call so that the combs get their feedback and
    // damping, and the wet gains are set.
    update();
    // m_fMode is 0 here, so mute really clears the storage, which is otherwise left uninitialised.
    mute();
}

// A frozen model keeps its tail: muting it would end the sustain.
void revmodel::mute()
{
    if (m_fMode >= kFreezeMode) return;
    for (int32 k = 0; k < NUM_COMBS; ++k) {
        m_CombL[k].mute();
        m_CombR[k].mute();
    }
    for (int32 k = 0; k < NUM_ALLPASSES; ++k) {
        m_AllpassL[k].mute();
        m_AllpassR[k].mute();
    }
}

void revmodel::setroomsize(float fValue)
{
    // Stores the feedback value rather than p; getroomsize inverts the mapping.
    m_fRoomSize = kScaleRoom * fValue + kOffsetRoom;
    update();
}

float revmodel::getroomsize() const { return (m_fRoomSize - kOffsetRoom) / kScaleRoom; }

void revmodel::setdamp(float fValue)
{
    // p = 0.5 gives a damping of 0.2, the constructor's default.
    m_fDamping = kScaleDamp * fValue;
    update();
}

float revmodel::getdamp() const { return m_fDamping / kScaleDamp; }

void revmodel::setwet(float fValue)
{
    m_fWet = fValue;
    update();
}

void revmodel::setwidth(float fValue)
{
    m_fWidth = fValue;
    update();
}

// Any value of 0.5 or more means freeze; getmode reports it as 0 or 1.
void revmodel::setmode(float fValue)
{
    m_fMode = fValue;
    update();
}

// Frozen: no new input, lossless combs, so the current tail sustains.
void revmodel::update()
{
    // Width 1 gives wet1 = wet and wet2 = 0, so the channels stay apart. Width 0 gives both gains
    // 0.5 x wet, so each output hears the same mix of the two channels.
    m_fWet1 = (m_fWidth * 0.5f + 0.5f) * m_fWet;
    m_fWet2 = (1.0f - m_fWidth) * 0.5f * m_fWet;
    if (m_fMode >= kFreezeMode) {
        m_fRoomSizeInUse = 1.0f;
        m_fDampingInUse = 0.0f;
        m_fInputGain = 0.0f;
    } else {
        m_fRoomSizeInUse = m_fRoomSize;
        m_fDampingInUse = m_fDamping;
        m_fInputGain = kFixedGain;
    }
    // Only the combs change here; the all-passes keep their fixed feedback.
    for (int32 k = 0; k < NUM_COMBS; ++k) {
        m_CombL[k].setfeedback(m_fRoomSizeInUse);
        m_CombR[k].setfeedback(m_fRoomSizeInUse);
        m_CombL[k].setdamp(m_fDampingInUse);
        m_CombR[k].setdamp(m_fDampingInUse);
    }
}

void revmodel::processreplace(float* pInL, float* pInR, float* pOutL, float* pOutR, int32 lFrames, int32 lSkip)
{
    process<false>(pInL, pInR, pOutL, pOutR, lFrames, lSkip);
}

void revmodel::processmix(float* pInL, float* pInR, float* pOutL, float* pOutR, int32 lFrames, int32 lSkip)
{
    process<true>(pInL, pInR, pOutL, pOutR, lFrames, lSkip);
}

// A missing right input is taken from the left, so a mono source still feeds both comb
// banks. The right result is stored only where the right channel has both its buffers:
// storing it into the left output instead would overwrite (or, mixing, double) the left
// result, and in place its dry term would read the processed left sample.
template <bool bMix>
void revmodel::process(float* pInL, float* pInR, float* pOutL, float* pOutR, int32 lFrames, int32 lSkip)
{
    if (!pInL || !pOutL) return;
    // bRight is taken before a missing right input is replaced, so without pInR nothing is written
    // to pOutR.
    const bool bRight = pInR && pOutR;
    if (!pInR) pInR = pInL;
    for (int32 i = 0; i < lFrames; ++i) {
        // Both channels feed one mono comb input; in freeze the gain is 0, so no new signal
        // enters.
        float x = (*pInL + *pInR) * m_fInputGain;
        // In the mixing form, a non-finite sum is replaced by 0 before it reaches the stages.
        if (bMix && QVIsNonFinite(x)) x = 0.0f;
        float outL = 0.0f;
        float outR = 0.0f;
        for (int32 k = 0; k < NUM_COMBS; ++k) {
            outL += m_CombL[k].process(x);
            outR += m_CombR[k].process(x);
        }
        for (int32 k = 0; k < NUM_ALLPASSES; ++k) {
            outL = m_AllpassL[k].process(outL);
            outR = m_AllpassR[k].process(outR);
        }
        // Example: with outL = 1, outR = 0, width 0.5 and wet 1, the left output gets 0.75 of
        // outL, and the right output gets 0.25 of it.
        const float fLeft = outL * m_fWet1 + outR * m_fWet2 + *pInL * m_fDry;
        *pOutL = bMix ? *pOutL + fLeft : fLeft;
        if (bRight) {
            const float fRight = outR * m_fWet1 + outL * m_fWet2 + *pInR * m_fDry;
            *pOutR = bMix ? *pOutR + fRight : fRight;
        }
        // When pInR aliases pInL, both pointers advance together and stay equal.
        pInL += lSkip;
        pInR += lSkip;
        pOutL += lSkip;
        // An unused right output pointer is not advanced, so a null one stays null.
        if (bRight) pOutR += lSkip;
    }
}

// ---------------------------------------------------------------------------------------
// CReverb

namespace {

const QVWord kModeWords[] = {{"Normal", 0.0f}, {"Freeze", 1.0f}};

bool ModeText(float p, const QVDisplayContext&, char* pText)
{
    std::strcpy(pText, p >= kFreezeMode ? "Freeze" : "Normal");
    return true;
}
// The mode has no number of its own: NaN is returned for every value, and ModeText supplies the
// words.
double WordNumber(float, const QVDisplayContext&) { return std::nan(""); }
// Shows the comb feedback the model will use, from 0.7 to 0.98.
double RoomNumber(float p, const QVDisplayContext&) { return double(p * kScaleRoom + kOffsetRoom); }
double PercentNumber(float p, const QVDisplayContext&) { return double(p * 100.0f); }

// The entries must follow the enum order MODE to DRY_LEVEL, because ActivatePreset reads them by
// index.
const QVParamDescriptor kParams[CReverb::PARAM_COUNT] = {
    {"Mode", "mode", 0.0f, QV_UNIT_NONE, nullptr, false, WordNumber, ModeText, kModeWords, 2, 0, nullptr},
    {"Room size", "size", 0.5f, QV_UNIT_NONE, "%0.3f", false, RoomNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Damping", "%", 0.5f, QV_UNIT_PERCENT, "%d", false, PercentNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Width", "%", 1.0f, QV_UNIT_PERCENT, "%d", false, PercentNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Wet level", "dB", 0.44f, QV_UNIT_NONE, "%0.3f", false, qvdisplay::PlainNumber, nullptr, nullptr, 0, 0, nullptr},
    {"Dry level", "dB", 0.95f, QV_UNIT_NONE, "%0.3f", false, qvdisplay::PlainNumber, nullptr, nullptr, 0, 0, nullptr},
};

} // namespace

const QVFilterDescriptor CReverb::s_Descriptor = {"Reverb", QVFourCC('Q', 'V', 'r', 'v'), QVCreateFilter<CReverb>,
                                                  PARAM_COUNT, kParams, QV_OUTSIDE_LEAVE};

// ActivatePreset returns at once here, since m_pModel is still null.
CReverb::CReverb() : m_pModel(nullptr)
{
    SetDescriptor(&s_Descriptor);
    ActivatePreset();
}

CReverb::~CReverb() { StopProcess(); }

// A second call keeps the running model and its tail.
void CReverb::StartProcess()
{
    CFilterLock lock(m_Lock);
    if (m_pModel) return;
    // If the allocation fails, m_pModel stays null, and ProcessBlock leaves the output untouched.
    m_pModel = new (std::nothrow) revmodel;
    // Replaces the new model's built-in defaults with the stored parameters.
    ActivatePreset();
}

void CReverb::StopProcess()
{
    CFilterLock lock(m_Lock);
    // Deleting null does nothing, so repeated calls and the destructor's call are harmless.
    delete m_pModel;
    m_pModel = nullptr;
}

int32 CReverb::Reset()
{
    CFilterLock lock(m_Lock);
    // In freeze, mute returns at once, so the tail survives Reset.
    if (m_pModel) m_pModel->mute();
    return 1;
}

// Without a model the values wait in m_Params until StartProcess creates one.
void CReverb::ActivatePreset()
{
    CFilterLock lock(m_Lock);
    if (!m_pModel) return;
    // The order of these calls does not change the result: every setter except setdry reruns
    // update from all stored values, and setdry's value is used directly.
    m_pModel->setmode(m_Params.GetParameter(0));
    m_pModel->setroomsize(m_Params.GetParameter(1));
    m_pModel->setdamp(m_Params.GetParameter(2));
    m_pModel->setwet(m_Params.GetParameter(4));
    m_pModel->setdry(m_Params.GetParameter(5));
    m_pModel->setwidth(m_Params.GetParameter(3));
}

// Before StartProcess, or without a left channel, the output is left as it is.
int32 CReverb::ProcessBlock(float** ppIn, float** ppOut, uint32 dwFrames, bool bAdd)
{
    CFilterLock lock(m_Lock);
    if (!m_pModel || !ppIn || !ppOut || !ppIn[0] || !ppOut[0]) return 1;
    // Local copies, so that slicing can advance the pointers without touching the caller's arrays.
    float* pIn[2] = {ppIn[0], ppIn[1]};
    float* pOut[2] = {ppOut[0], ppOut[1]};
    // The engine counts frames in a signed integer: longer blocks go in slices.
    const uint32 dwSliceMax = uint32(INT32_MAX);
    while (dwFrames > 0) {
        // Example: for 3,000,000,000 frames, the first slice has 2,147,483,647 frames and the
        // second 852,516,353.
        const uint32 dwSlice = dwFrames < dwSliceMax ? dwFrames : dwSliceMax;
        if (bAdd)
            m_pModel->processmix(pIn[0], pIn[1], pOut[0], pOut[1], int32(dwSlice), 1);
        else
            m_pModel->processreplace(pIn[0], pIn[1], pOut[0], pOut[1], int32(dwSlice), 1);
        for (int c = 0; c < 2; ++c) {
            // Null channels stay null, so the model's missing-right handling holds in every slice.
            if (pIn[c]) pIn[c] += dwSlice;
            if (pOut[c]) pOut[c] += dwSlice;
        }
        dwFrames -= dwSlice;
    }
    return 1;
}
