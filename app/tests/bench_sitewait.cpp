// CPU time of waiting for a site reply that never comes: the wait sleeps in the event loop, so a
// five-second wait should cost the process only a few milliseconds of CPU ("cpu_ms" per wait).
#include "FakeSite.h"
#include "SitePaths.h"
#include "networkConnect.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{

void silentWait(benchmark::State& state)
{
    FakeSite site;
    if (!site.start()) {
        state.SkipWithError("the fake site does not start");
        return;
    }
    site.setReply(SitePaths::status, FakeSiteReply::silent());
    qputenv(networkConnect::siteBaseUrlEnv, site.baseUrl().toUtf8());
    double cpuMs = 0;
    for (auto _ : state) {
        networkConnect client(nullptr);
        client.requestInfo("Backgammon", "1", "nick", "", 0);
        const std::clock_t start = std::clock();
        benchmark::DoNotOptimize(client.waitForReply(int(state.range(0))));
        cpuMs += 1000.0 * double(std::clock() - start) / CLOCKS_PER_SEC;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(silentWait)->Arg(5000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
