// The host layer: every rule a host follows to run an effect of the suite, in one place,
// under every plug-in format (VST, Audio Unit) and stream host (the renderer). A format's
// adapter translates its host's calls into calls of this layer and nothing more.
//
// What it owns:
//   - the list of everything a host can run (QVHostables): the effects of the catalogue,
//     then the library filters, each with name, short name, code and slug;
//   - creation by index, code or list entry with the completeness check, under a format
//     policy (QVFormatPolicy) that says how effects needing two channels are run;
//   - set-up in one order (CQVHostedEffect::Prepare), after which processing never
//     allocates; blocks longer than prepared are processed in slices;
//   - controls and presets set from any thread and applied at the start of the next block
//     on the audio thread (see "Threads" below);
//   - texts of control values as functions of (control, value, rate), and the way back
//     from a number in the control's units to a value;
//   - latency in samples, and channel pairing (a mono stream into an effect that needs
//     two channels).
//
// Set-up order. Create() builds the effect and applies preset 0, so a new effect sounds
// as its first preset. Prepare(rate, channels, largest block) then sets the rate, the
// channel count and the block size, applies every control value anew (so coefficients
// that depend on the rate follow the new rate), and resets the running state; it
// allocates everything processing needs. Prepare may be called again at any time outside
// processing (a new rate or block size); what did not change costs nothing, and an
// unchanged block size leaves every filter's tables and state alone. Without Prepare an
// effect runs at 48000 Hz, two channels, blocks of 512 frames (prepared on the first
// block, the one time processing may allocate).
//
// Threads. Processing (Process) runs on one audio thread. Every control, preset, name and
// text call may come from any other thread at any time:
//   - SetValue and SetPreset store at once (GetValue answers the new value at once) and
//     return the number of the block whose start applies the change (blocks are counted
//     from 0 by Process calls); a preset lands whole, all its values in the same block;
//   - at the start of each block the audio thread takes the pending values and sends only
//     the parameter maps of the controls that changed, each filter recomputing its
//     coefficients once (CFilterWrap::ApplyControls). The result equals the same changes
//     applied between blocks with CFilterWrap::SetParameter/SetPreset, bit for bit;
//   - the pending values sit behind a spin lock held only for a copy of a few values; the
//     effect's own lock is taken by the audio thread and by format changes (Prepare,
//     Reset), never by a control or preset call, so the audio thread never waits for a
//     control thread for longer than that copy. Texts and numbers of control values are
//     computed from the effect's tables (CFilterWrap::GetControlText), without any lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "catalogue.h"
#include "controlvalue.h"
#include "libraryfilters.h"

// How a format runs effects that need or make two channels, as a value.
struct QVFormatPolicy {
    // Honour the only-stereo flag of a definition's Audio Unit form (the Stereoizer): on a
    // mono stream such an effect hears the stream on both inputs. Other effects that need
    // two channels get the mono stream as it is (the Monofier then writes silence).
    bool bUnitOnlyStereo;
    // Every effect that needs or makes two channels (Monofier, Stereoizer, the library's
    // Mono Mixer, Cross Delay, Echo and DJ Echo) hears a mono stream on both inputs and writes two outputs
    // when the caller gives two.
    bool bPairTwoChannels;
};

// VST: always two channels, no flag set.
extern const QVFormatPolicy kQVVSTPolicy;
// Audio Unit: the definitions' only-stereo flag.
extern const QVFormatPolicy kQVUnitPolicy;
// Streams (the renderer, plug-in formats with mono ports): every two-channel effect paired.
extern const QVFormatPolicy kQVStreamPolicy;

// One thing a host can run: an effect of the catalogue or a library filter.
struct QVHostable {
    const char* pName;      // as reported: "Tessary Bass Boost", "Noise Reduction"
    const char* pShortName; // "Bass Boost", "Noise Reduction"
    int32 lCode;            // 'qvbb'; a library filter's own code ('QVnr', ...)
    char szSlug[32];        // short name in lower case, spaces to '-': "bass-boost", "dj-echo"
    char szFilterName[32];  // a library filter's own name ("NoiseReduction"); empty for effects
    bool bTwoChannels;      // needs or makes two channels
    const QVEffectInfo* pEffect;        // the catalogue entry, or null
    const QVLibraryFilterInfo* pFilter; // the library filter, or null
};

// The effects of the catalogue in catalogue order, then the library filters.
const QVHostable* QVHostables();
int QVHostableCount();
// The first entry with this code, or null.
const QVHostable* QVFindHostable(int32 lCode);
// The entry with this slug, or null.
const QVHostable* QVFindHostableBySlug(const char* pSlug);

class CQVHostedEffect {
public:
    // ---- Creation. Each returns a new effect with preset 0 applied, or null when memory
    // is short or the effect came out incomplete. The caller deletes it.
    static CQVHostedEffect* Create(const QVHostable& entry, const QVFormatPolicy& policy);
    static CQVHostedEffect* Create(int lIndex, const QVFormatPolicy& policy); // index into QVHostables()
    static CQVHostedEffect* CreateByCode(int32 lCode, const QVFormatPolicy& policy);
    // An effect the caller built itself (a VST plug-in links only its own definition),
    // owned from now on; bComplete is the effect's own completeness check. Null (and the
    // effect destroyed) when pEffect is null or incomplete.
    static CQVHostedEffect* Adopt(CFilterWrap* pEffect, bool bComplete);
    ~CQVHostedEffect();
    CQVHostedEffect(const CQVHostedEffect&) = delete;
    CQVHostedEffect& operator=(const CQVHostedEffect&) = delete;

    // ---- Set-up and processing (see the order above). Not concurrent with Process.
    // A rate of 0 keeps the current rate, a block size of 0 the current block size;
    // channels: 1 (mono) or 2 (stereo; more count as 2).
    void Prepare(uint32 dwRate, uint32 dwChannels, uint32 dwMaxBlock);
    // Clears the running state (delay lines, detectors, filter histories); keeps values.
    void Reset();
    // One block of dwFrames frames. ppIn and ppOut each point to two channel pointers
    // (left, right). On a mono stream only the first of each is read, except that an
    // effect paired on a mono stream writes its second output into ppOut[1] when that is
    // not null. Input and output may be the same buffers. Pending control changes are
    // applied first; blocks longer than prepared run in slices of the prepared size.
    void Process(float** ppIn, float** ppOut, uint32 dwFrames);

    // ---- Controls, from any thread. An index outside the controls stores nothing.
    int32 GetControlCount() const { return m_lControls; }
    float GetValue(int32 lControl) const; // 0 outside the controls
    uint64_t SetValue(int32 lControl, float fValue);
    // The number of the block whose start applies what is set now.
    uint64_t GetNextBlock() const;

    // ---- Presets, from any thread. SetPreset outside the presets changes nothing.
    int32 GetPresetCount() const { return m_lPresets; }
    bool GetPresetName(int32 lPreset, char* pText) const; // false (text untouched) out of range
    uint64_t SetPreset(int32 lPreset);
    int32 GetCurrentPreset() const; // the preset last set (0 after creation)
    // The current parameter set's name: the last preset's, unless renamed. Renaming
    // changes the current set only, never a stored preset. Texts of up to 23 characters.
    void GetSetName(char* pText) const;
    void SetSetName(const char* pName);

    // ---- Names and texts, from any thread. Texts need 24 bytes, names and labels 20,
    // the effect name 30. Out of range: empty text.
    void GetEffectName(char* pText) const;
    int32 GetCode() const { return m_lCode; }
    void GetControlName(int32 lControl, char* pText) const;
    void GetControlLabel(int32 lControl, char* pText) const;
    // The text of the control's current value at the current rate.
    void GetValueText(int32 lControl, char* pText) const;
    // The text the control shows at fValue, at the current rate; the effect is untouched.
    void GetValueText(int32 lControl, float fValue, char* pText) const;
    // The value whose text is dNumber in the control's units (120 Hz, -6 dB, 4:1), at the
    // current rate, or bReachable false when no value shows it.
    QVControlValue FindValue(int32 lControl, double dNumber, QVNumberMatch match = QV_MATCH_EXACT) const;
    // The number the text at fValue shows, in the control's units, at the current rate
    // (FindValue's way there); NaN where the text is not a number.
    double GetValueNumber(int32 lControl, float fValue) const;

    // ---- Format facts.
    uint32 GetLatency() const { return m_dwLatency.load(std::memory_order_relaxed); } // samples
    uint32 GetSampleRate() const { return m_dwRate.load(std::memory_order_relaxed); }
    // Whether a mono stream reaches the effect on both inputs.
    bool PairsChannels() const { return m_bPairs; }

    // The effect itself, for tests and measurements that look inside; hosts never need it.
    CFilterWrap& Effect() { return *m_pEffect; }

private:
    explicit CQVHostedEffect(CFilterWrap* pEffect);
    // Sends what is pending to the effect (the audio thread at the start of a block, with
    // bBlock, which counts the block; or a format change), under the effect's lock.
    void ApplyPending(bool bBlock);

    // A spin lock around the shared values below: held for a copy of a few values only.
    void LockValues() const;
    void UnlockValues() const { m_Spin.clear(std::memory_order_release); }
    // One shared value, read under the spin lock.
    template <typename T>
    T Read(const T& shared) const;

    CFilterWrap* m_pEffect; // owned
    int32 m_lControls;
    int32 m_lPresets;
    int32 m_lCode;
    bool m_bPairs;

    // Shared between threads, under the spin lock.
    mutable std::atomic_flag m_Spin = ATOMIC_FLAG_INIT;
    float m_fValues[QV_MAX_CONTROLS];
    uint64_t m_qwPending;   // controls set since the audio thread last took them
    uint64_t m_qwNextBlock; // blocks started so far = number of the next block
    int32 m_lCurrentPreset;
    char m_szSetName[CFilterPreset::NAME_SIZE];

    std::atomic<uint32> m_dwRate;
    std::atomic<uint32> m_dwLatency;

    // The audio thread's own (and Prepare's).
    uint32 m_dwChannels;
    uint32 m_dwBlock;
    uint32 m_dwSlice; // longest piece of a block handed to the effect
    uint32 m_dwSpare; // samples in m_pSpare
    bool m_bPrepared;
    float* m_pSpare; // second output of a paired effect when the caller gives none
    float m_fTaken[QV_MAX_CONTROLS];
};
