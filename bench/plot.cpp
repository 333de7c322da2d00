// quillmark plot's pictures: each effect and library filter measured at 48 kHz and drawn
// as `quillmark plot EFFECT -o FILE.png` draws it by default. Plots are interactive use,
// so the target is under a second each: "of a second" reports the time as that share.
#include <unistd.h>

#include <string>

#include "bench_support.h"
#include "plot/chart.h"
#include "plot/plot.h"
#include "plotcommand.h"
#include "registry.h"

namespace {

void DrawPicture(benchmark::State& state, const QVRunnable* pRunnable)
{
    const std::string path = "/tmp/quill-bench-plot-" + std::to_string(::getpid()) + ".png";
    for (auto _ : state) {
        QVEffectPtr effect = QVCreate(*pRunnable);
        QVPlotRequest request;
        request.variants = {QVPlotVariant{QVPresetName(*effect, 0), 0, {}}};
        QVDrawCharts(QVMakePlotCharts(*effect, pRunnable->shortName, request), QVChartStyle{}, path);
    }
    ::unlink(path.c_str());
    state.counters["of a second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate |
                                                                                        benchmark::Counter::kInvert);
}

const bool kRegistered = [] {
    for (const QVRunnable& r : QVRunnables())
        benchmark::RegisterBenchmark(("Plot/" + r.code + "/" + r.shortName).c_str(), DrawPicture, &r)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    return true;
}();

} // namespace
