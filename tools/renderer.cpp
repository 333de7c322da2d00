#include "renderer.h"

#include <algorithm>
#include <iterator>
#include <chrono>
#include <cmath>
#include <cstring>

#include "errors.h"
#include "loudness.h"

void CQVLevelMeter::Add(const float* pfFrames, uint32 dwSamples)
{
    m_qwSamples += dwSamples;
    if (m_bRms) {
        for (uint32 i = 0; i < dwSamples; ++i) {
            const float x = pfFrames[i];
            m_fPeak = std::max(m_fPeak, std::fabs(x));
            m_dSumSquares += double(x) * double(x);
        }
        return;
    }
    // Eight running maxima side by side in two vectors, each kept as std::max keeps one (a
    // sample that is no number never wins), then the largest of them: the same peak as
    // one by one, since the order of the comparisons does not change the largest.
    typedef float Lanes __attribute__((vector_size(16)));
    typedef int32_t Bits __attribute__((vector_size(16)));
    const Bits kMagnitude = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    Lanes peakA = {m_fPeak, m_fPeak, m_fPeak, m_fPeak}, peakB = peakA;
    const float* p = pfFrames;
    const float* const pEnd = pfFrames + dwSamples;
    for (; pEnd - p >= 8; p += 8) {
        Bits a, b;
        std::memcpy(&a, p, sizeof a);
        std::memcpy(&b, p + 4, sizeof b);
        const Lanes fabsA = Lanes(a & kMagnitude), fabsB = Lanes(b & kMagnitude);
        peakA = peakA < fabsA ? fabsA : peakA;
        peakB = peakB < fabsB ? fabsB : peakB;
    }
    for (int k = 0; k < 4; ++k) m_fPeak = std::max(m_fPeak, std::max(peakA[k], peakB[k]));
    for (; p < pEnd; ++p) m_fPeak = std::max(m_fPeak, std::fabs(*p));
}

uint64_t QVSilenceNonFinite(float* pfSamples, size_t samples)
{
    // A look for an exponent of all ones over the whole block first, with no branch per
    // sample (vector code); only a block that has one is gone through again.
    uint32_t dwAllOnes = 0;
    for (size_t i = 0; i < samples; ++i) {
        uint32_t dwBits;
        std::memcpy(&dwBits, pfSamples + i, sizeof dwBits);
        dwAllOnes |= uint32_t((dwBits & 0x7F800000u) == 0x7F800000u);
    }
    uint64_t qwFound = 0;
    if (dwAllOnes)
        for (size_t i = 0; i < samples; ++i)
            if (!std::isfinite(pfSamples[i])) {
                pfSamples[i] = 0.0f;
                ++qwFound;
            }
    return qwFound;
}

double CQVLevelMeter::Rms() const { return m_qwSamples ? std::sqrt(m_dSumSquares / double(m_qwSamples)) : 0.0; }

double CQVLevelMeter::Decibels(double dLevel) { return QVDecibels(dLevel); }

void QVPrepareStage(const QVRenderStage& stage, uint32 dwRate, uint32 dwChannels, uint32 dwBlock)
{
    CQVHostedEffect& e = *stage.pEffect;
    e.SetPreset(stage.lPreset);
    for (const auto& set : stage.sets) e.SetValue(set.first, set.second);
    e.Prepare(dwRate, dwChannels, dwBlock);
}

uint32 QVChainChannels(const std::vector<QVRenderStage>& stages, uint32 dwChannels)
{
    for (const QVRenderStage& stage : stages)
        if (dwChannels == 1 && stage.pEffect->PairsChannels()) dwChannels = 2;
    return dwChannels;
}

// Each effect knows its own delay (its slowest chain); the stages run in series.
uint32 QVChainLatency(const std::vector<QVRenderStage>& stages)
{
    uint32 dwLatency = 0;
    for (const QVRenderStage& stage : stages) dwLatency += stage.pEffect->GetLatency();
    return dwLatency;
}

namespace {

// Between the files' interleaved frames and the effects' channels, in the two shapes a
// stream has (written out so that each compiles to vector code).
void Deinterleave(const float* pfFrames, uint32 dwChannels, uint32 dwFrames, float* pfLeft, float* pfRight)
{
    if (dwChannels == 1) {
        std::memcpy(pfLeft, pfFrames, size_t(dwFrames) * sizeof(float));
        return;
    }
    for (size_t i = 0; i < dwFrames; ++i) {
        pfLeft[i] = pfFrames[2 * i];
        pfRight[i] = pfFrames[2 * i + 1];
    }
}

void Interleave(const float* pfLeft, const float* pfRight, uint32 dwChannels, uint32 dwFrames, float* pfFrames)
{
    if (dwChannels == 1) {
        std::memcpy(pfFrames, pfLeft, size_t(dwFrames) * sizeof(float));
        return;
    }
    for (size_t i = 0; i < dwFrames; ++i) {
        pfFrames[2 * i] = pfLeft[i];
        pfFrames[2 * i + 1] = pfRight[i];
    }
}

} // namespace

QVRenderResult QVRender(const std::vector<QVRenderStage>& stages, IQVSource& source, IQVSink& sink,
                        uint32 dwRate, uint32 dwChannels, uint64_t qwExpectedFrames, const QVRenderOptions& options)
{
    const uint32 dwBlock = options.dwBlock;
    // Each stage is prepared for the channels that reach it.
    std::vector<uint32> channels;
    for (size_t i = 0; i < stages.size(); ++i) {
        channels.push_back(QVChainChannels({stages.begin(), stages.begin() + long(i)}, dwChannels));
        QVPrepareStage(stages[i], dwRate, channels.back(), dwBlock);
    }
    const uint32 dwOut = QVChainChannels(stages, dwChannels);

    QVRenderResult result;
    result.dwLatency = QVChainLatency(stages);

    // Planar ping-pong buffers: every stage reads one set and writes the other, so no
    // effect is ever asked to work in place.
    std::vector<float> interleaved(size_t(dwBlock) * dwOut);
    std::vector<float> planar[2][2];
    for (auto& set : planar)
        for (auto& channel : set) channel.assign(dwBlock, 0.0f);

    uint64_t qwRead = 0;
    uint64_t qwToFlush = result.dwLatency + options.qwTail;
    uint32 dwToTrim = result.dwLatency;
    bool bEnd = false;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration inEffects{};

    while (!bEnd || qwToFlush > 0) {
        if (options.pInterrupt && *options.pInterrupt)
            throw QVError(QV_EXIT_INTERRUPTED, "interrupted; nothing was written");

        uint32 dwFrames = 0;
        if (!bEnd) {
            dwFrames = source.Read(interleaved.data(), dwBlock);
            if (options.bLevels) result.in.Add(interleaved.data(), dwFrames * dwChannels);
            qwRead += dwFrames;
            bEnd = dwFrames < dwBlock;
        }
        // After the end, silence pushes the delayed signal and the tail out of the effects.
        if (bEnd && dwFrames < dwBlock && qwToFlush > 0) {
            const uint32 dwPad = uint32(std::min<uint64_t>(qwToFlush, dwBlock - dwFrames));
            std::fill(interleaved.begin() + size_t(dwFrames) * dwChannels,
                      interleaved.begin() + size_t(dwFrames + dwPad) * dwChannels, 0.0f);
            dwFrames += dwPad;
            qwToFlush -= dwPad;
        }
        if (dwFrames == 0) continue;

        Deinterleave(interleaved.data(), dwChannels, dwFrames, planar[0][0].data(), planar[0][1].data());

        const auto before = std::chrono::steady_clock::now();
        int cur = 0;
        for (size_t s = 0; s < stages.size(); ++s) {
            // A mono stream's second output is offered: a stage that pairs channels writes it.
            std::vector<float>* in = planar[cur];
            std::vector<float>* out = planar[1 - cur];
            float* ppIn[2] = {in[0].data(), channels[s] == 2 ? in[1].data() : nullptr};
            float* ppOut[2] = {out[0].data(), out[1].data()};
            stages[s].pEffect->Process(ppIn, ppOut, dwFrames);
            cur = 1 - cur;
        }
        inEffects += std::chrono::steady_clock::now() - before;

        const uint32 dwSkip = std::min(dwToTrim, dwFrames);
        dwToTrim -= dwSkip;
        const uint32 dwKeep = dwFrames - dwSkip;
        Interleave(planar[cur][0].data() + dwSkip, planar[cur][1].data() + dwSkip, dwOut, dwKeep, interleaved.data());
        if (dwKeep > 0) {
            sink.Write(interleaved.data(), dwKeep);
            if (options.bLevels) result.out.Add(interleaved.data(), dwKeep * dwOut);
            result.qwFrames += dwKeep;
        }
        if (options.progress) {
            // The tail counts as frames to render, once the delayed signal is out.
            const uint64_t qwPadded = result.dwLatency + options.qwTail - qwToFlush;
            const uint64_t qwTailDone = qwPadded > result.dwLatency ? qwPadded - result.dwLatency : 0;
            options.progress(qwRead + qwTailDone, std::max(qwExpectedFrames, qwRead) + options.qwTail,
                             std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
    }
    result.qwRead = qwRead;
    result.dEffectSeconds = std::chrono::duration<double>(inEffects).count();
    return result;
}
