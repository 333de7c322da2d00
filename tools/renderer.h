// The render engine: runs a chain of effects over a stream of frames the way a host runs
// a plug-in, and lines the output up with the input by the effects' processing delay.
#pragma once

#include <csignal>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "audiofile.h"
#include "hosted.h"

// Peak and RMS level of everything it was shown, over all channels. Without bRms it
// finds the peak only (Rms() stays 0), at a fraction of the cost: the peak does not
// depend on the order the samples are compared in, so it is found in several lanes at
// once, while the sum of squares keeps the order of the samples.
class CQVLevelMeter {
public:
    explicit CQVLevelMeter(bool bRms = true) : m_bRms(bRms) {}
    void Add(const float* pfFrames, uint32 dwSamples);
    float Peak() const { return m_fPeak; }
    double Rms() const;
    bool MeasuresRms() const { return m_bRms; }
    // 20 log10 of a level, with a floor of -150 dB for silence.
    static double Decibels(double dLevel);

private:
    bool m_bRms;
    float m_fPeak = 0.0f;
    double m_dSumSquares = 0.0;
    uint64_t m_qwSamples = 0;
};

// Replaces the samples that are no numbers (NaN, infinite) with silence; returns how many.
uint64_t QVSilenceNonFinite(float* pfSamples, size_t samples);

struct QVRenderStage {
    CQVHostedEffect* pEffect = nullptr;         // not owned
    int32 lPreset = 0;                          // factory preset to apply
    std::vector<std::pair<int32, float>> sets;  // then these control values, in order
};

struct QVRenderOptions {
    uint32 dwBlock = 512;
    // Called after every block with the frames done so far (input and tail), the total
    // expected and the seconds spent so far; may be empty.
    std::function<void(uint64_t qwDone, uint64_t qwTotal, double dSeconds)> progress;
    // When it becomes non-zero the render stops with an "interrupted" error.
    const volatile std::sig_atomic_t* pInterrupt = nullptr;
    // Frames rendered past the input's end, with silence going in: an echo's or a
    // reverb's decay.
    uint64_t qwTail = 0;
    // Whether the result's levels (in, out) are measured: a caller with meters of its own
    // saves their cost.
    bool bLevels = true;
};

struct QVRenderResult {
    uint64_t qwFrames = 0;         // frames written (those read and the tail)
    uint64_t qwRead = 0;           // frames read
    uint32 dwLatency = 0;          // samples trimmed from the start and flushed at the end
    double dEffectSeconds = 0.0;   // time spent inside the effects
    CQVLevelMeter in, out;
};

// Sets an effect up as the host layer does before its first block: the chosen preset and
// control values are stored, then Prepare sets the stream's rate, channel count and block
// size, applies the values (so their rate-dependent settings follow the stream's rate)
// and resets the running state.
void QVPrepareStage(const QVRenderStage& stage, uint32 dwRate, uint32 dwChannels, uint32 dwBlock);

// The channels a chain writes for a stream of dwChannels: an effect that pairs channels
// (hosted.h) turns a mono stream into stereo for itself and every stage after it.
uint32 QVChainChannels(const std::vector<QVRenderStage>& stages, uint32 dwChannels);

// The delay of the whole chain, in samples (the sum of the stages', as prepared).
uint32 QVChainLatency(const std::vector<QVRenderStage>& stages);

// Prepares the stages and renders the source (dwChannels of 1 or 2, interleaved) into the
// sink (QVChainChannels of them, interleaved) in blocks of dwBlock frames. The chain's
// delay is trimmed from the start of the output and flushed out at the end with silence,
// so the sink receives exactly as many frames as the source gave, aligned with them, and
// then the tail the options ask for.
QVRenderResult QVRender(const std::vector<QVRenderStage>& stages, IQVSource& source, IQVSink& sink,
                        uint32 dwRate, uint32 dwChannels, uint64_t qwExpectedFrames, const QVRenderOptions& options);
