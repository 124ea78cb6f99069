// One full redraw of the board as the engine runs it after every change: the running-game
// scenario with the match clock on, on a 788 x 514 canvas (3D) and 793 x 503 (flat), through
// the real image provider. Goal: at most 3 ms per redraw.
#include "QVLGame.h"
#include "QVLImageProvider.h"
#include "support/BGScenarios.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace
{

void redraw(benchmark::State& state, bool flat)
{
    QVLImageProvider provider;
    qvlImageProvider = &provider;
    {
        QVLGame game(nullptr);
        game.tableNumber = 1;
        game.flatBoard = flat;
        BGScenarios::setUp(game, QStringLiteral("running"));
        game.matchClockOn = true;
        game.SetGameSize(flat ? 793 : 788, flat ? 503 : 514);
        for (auto _ : state)
            game.MainDraw();
    }
    qvlImageProvider = nullptr;
}

void BM_Redraw3D(benchmark::State& state)
{
    redraw(state, false);
}
void BM_RedrawFlat(benchmark::State& state)
{
    redraw(state, true);
}

BENCHMARK(BM_Redraw3D)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawFlat)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
