// The population at room entry: 500 user records arrive one after the other, each placed and the
// whole list regrouped, as the lobby does for every arriving member. Goal: under 100 ms in all.
#include "populationList.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace
{

QList<PlayerItem> arrivals(int count)
{
    QList<PlayerItem> list;
    QRandomGenerator rng(17);
    for (int i = 0; i < count; ++i) {
        const QByteArray nick = "Player_" + QByteArray::number(rng.bounded(100000)) + (i % 3 ? "x" : "Y");
        PlayerItem p(uint(1000 + i), nick.constData(), nullptr, 16, 0, quint16(rng.bounded(30, 52)), 3, 0);
        p.ratings[0] = int(rng.bounded(2200));
        p.ranking = int(rng.bounded(600));
        list.append(p);
    }
    return list;
}

void roomEntry(benchmark::State& state)
{
    const QList<PlayerItem> players = arrivals(int(state.range(0)));
    for (auto _ : state) {
        populationList pop;
        pop.currentSortOrder = int(state.range(1));
        pop.addToFriendsList(players.at(7));
        for (const PlayerItem& p : players)
            pop.addAndRegroup(p);
        benchmark::DoNotOptimize(pop.rowCount());
    }
}

} // namespace

BENCHMARK(roomEntry)->Args({500, 0})->Args({500, 1})->Args({500, 2})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
