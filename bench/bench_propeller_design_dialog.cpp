// The design dialogs' path for the vortex design (a worker thread, progress
// through queued signals into a window-modal progress dialog, the result
// handed back to the GUI thread) against the same seeded design called
// directly: the difference is the dialog's overhead.
#include <QApplication>
#include <QEventLoop>
#include <QWidget>
#include <benchmark/benchmark.h>

#include "offscreen_app.h"

#include "propeller/quorvel.h"
#include "propeller/ui/design_support.h"

using namespace halvane;

namespace {

QApplication& app() { return halvane::bench::offscreen_app(); }

constexpr uint64_t SEED = 11;

void BM_VortexDesignEngine(benchmark::State& state) {
    const quorvel::QuorvelProp prop{quorvel::QuorvelCondition{}};
    for (auto _ : state) benchmark::DoNotOptimize(prop.design_harada({}, 60, SEED));
}
BENCHMARK(BM_VortexDesignEngine)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VortexDesignDialogPath(benchmark::State& state) {
    app();
    QWidget owner;
    DesignRunner runner(&owner);
    const auto prop = std::make_shared<const quorvel::QuorvelProp>(quorvel::QuorvelCondition{});
    for (auto _ : state) {
        QEventLoop loop;
        std::optional<quorvel::QuorvelResult> got;
        QObject::connect(&runner, &DesignRunner::finished, &loop, &QEventLoop::quit);
        runner.start(
            QStringLiteral("空力設計"), QStringLiteral("渦法(Harada)で計算中..."),
            [prop](const quorvel::Progress& progress) { return prop->design_harada(progress, 60, SEED); },
            [&](std::optional<quorvel::QuorvelResult> result, std::exception_ptr) { got = std::move(result); });
        loop.exec();
        benchmark::DoNotOptimize(got);
    }
}
BENCHMARK(BM_VortexDesignDialogPath)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
