// The cost of automation through the host layer: every effect of the catalogue with one
// control moved every block ("Move"), and with the preset switched every 16 blocks
// ("Preset"), each against the same effect with its controls still, stereo 48 kHz in
// 512-frame blocks. Both run side by side in every iteration, timed in the thread's own
// processor time, so the counter "ratio" (moving / still) compares them under the same
// conditions; the target is at most 1.25.
#include <time.h>

#include <memory>
#include <string>

#include "bench_support.h"
#include "hosted.h"

namespace {

enum Automation { kMoveControl, kSwitchPreset };

const int kBlocksPerRound = 64;

// The calling thread's processor time: other work on a shared machine does not count.
double ThreadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct Runner {
    std::unique_ptr<CQVHostedEffect> effect;
    std::vector<float> buffer[2] = {std::vector<float>(qvbench::kBlock), std::vector<float>(qvbench::kBlock)};

    explicit Runner(int lIndex) : effect(CQVHostedEffect::Create(lIndex, kQVVSTPolicy))
    {
        if (effect) effect->Prepare(qvbench::kRate, 2, qvbench::kBlock);
    }
    void Block(const std::vector<float> (&source)[2], unsigned position)
    {
        const unsigned frames = unsigned(source[0].size());
        for (int c = 0; c < 2; ++c)
            for (unsigned i = 0; i < qvbench::kBlock; ++i) buffer[c][i] = source[c][(position + i) % frames];
        float* pp[2] = {buffer[0].data(), buffer[1].data()};
        effect->Process(pp, pp, qvbench::kBlock);
        benchmark::DoNotOptimize(buffer[0].data());
        benchmark::DoNotOptimize(buffer[1].data());
    }
};

void RunAutomation(benchmark::State& state, int lIndex, Automation automation)
{
    Runner still(lIndex), moving(lIndex);
    if (!still.effect || !moving.effect) {
        state.SkipWithError("effect could not be built");
        return;
    }
    const unsigned frames = qvbench::kRate;
    const std::vector<float> source[2] = {qvbench::TestSignal(frames, 1), qvbench::TestSignal(frames, 2)};
    unsigned position = 0;
    uint64_t qwBlock = 0;
    double dStill = 0.0, dMoving = 0.0;
    for (auto _ : state) {
        const double t0 = ThreadSeconds();
        for (int b = 0; b < kBlocksPerRound; ++b) still.Block(source, (position + unsigned(b) * qvbench::kBlock) % frames);
        const double t1 = ThreadSeconds();
        for (int b = 0; b < kBlocksPerRound; ++b, ++qwBlock) {
            if (automation == kMoveControl) {
                // A slow triangle sweep of the first control, a new value every block.
                const float fPhase = float(qwBlock % 512) / 256.0f;
                moving.effect->SetValue(0, fPhase < 1.0f ? fPhase : 2.0f - fPhase);
            } else if (qwBlock % 16 == 0) {
                moving.effect->SetPreset(int32((qwBlock / 16) % uint64_t(moving.effect->GetPresetCount())));
            }
            moving.Block(source, (position + unsigned(b) * qvbench::kBlock) % frames);
        }
        const double t2 = ThreadSeconds();
        dStill += t1 - t0;
        dMoving += t2 - t1;
        state.SetIterationTime(t2 - t1);
        position = (position + kBlocksPerRound * qvbench::kBlock) % frames;
    }
    const double dFrames = double(state.iterations()) * kBlocksPerRound * qvbench::kBlock;
    state.counters["x realtime"] = benchmark::Counter(dFrames / qvbench::kRate, benchmark::Counter::kIsRate);
    state.counters["ratio"] = dMoving / dStill;
}

const bool kRegistered = [] {
    for (int i = 0; i < QVCatalogueCount(); ++i) {
        const std::string name = QVHostables()[i].szSlug;
        benchmark::RegisterBenchmark(("Hosted/Move/" + name).c_str(), RunAutomation, i, kMoveControl)->UseManualTime();
        benchmark::RegisterBenchmark(("Hosted/Preset/" + name).c_str(), RunAutomation, i, kSwitchPreset)->UseManualTime();
    }
    return true;
}();

} // namespace
