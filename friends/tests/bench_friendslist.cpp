// Rebuilds of a friends list of 1,000 friends: a rebuild runs on every status report, so it has
// to stay cheap (the goal is well under 20 ms). One case files everyone into a single group,
// the worst case for the in-group placement; the other spreads them over 20 groups.
#include "friendsList.h"

#include <QCoreApplication>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace
{

void fill(friendsList& model, int friends, int groupCount)
{
    QRandomGenerator rng(7);
    for (int i = 0; i < friends; ++i) {
        const QByteArray name = "player_" + QByteArray::number(rng.bounded(100000)) + "_" + QByteArray::number(i);
        const QByteArray group = "Group " + QByteArray::number(i % groupCount);
        const ushort status = ushort(rng.bounded(3) == 0 ? 0 : 16 + rng.bounded(4));
        const ushort weight = ushort(rng.bounded(8) == 0 ? 41 : 0);
        model.addToFriendsList(PlayerItem(uint(1000 + i), name.constData(), group.constData(), status, 0, weight,
                                          ushort(rng.bounded(60)), 0));
    }
    for (int i = 0; i < 20; ++i) {
        const QByteArray name = "blocked_" + QByteArray::number(i);
        model.addToBlockedList(PlayerItem(uint(5000 + i), name.constData(), "", 0, 0, 0, 0, 0));
    }
}

void rebuild(benchmark::State& state)
{
    friendsList model;
    fill(model, int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        model.defaultGroupPopList();
    state.counters["rows"] = model.rowCount();
}

// A status report: the record changes and every row is refiled.
void statusReport(benchmark::State& state)
{
    friendsList model;
    fill(model, int(state.range(0)), int(state.range(1)));
    model.defaultGroupPopList();
    uint id = 1000;
    for (auto _ : state) {
        model.updateFriendsStatus(id, (id & 1) ? CS_BUSY : CS_ONLINE);
        id = 1000 + (id - 999) % uint(state.range(0));
    }
}

// Reading every role of every row, as a view does after the reset.
void readAllRows(benchmark::State& state)
{
    friendsList model;
    fill(model, int(state.range(0)), int(state.range(1)));
    model.defaultGroupPopList();
    for (auto _ : state) {
        const int rows = model.rowCount();
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model.index(row, 0);
            for (int role = friendsList::IdRole; role <= friendsList::UserIDRole; ++role)
                benchmark::DoNotOptimize(model.data(index, role));
        }
    }
}

// A login's reports: every friend filed, then the one rebuild that runs once the burst is read.
void loginBurst(benchmark::State& state)
{
    for (auto _ : state) {
        friendsList model;
        fill(model, int(state.range(0)), int(state.range(1)));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(model.rowCount());
    }
}

} // namespace

BENCHMARK(rebuild)->Args({1000, 1})->Args({1000, 20})->Unit(benchmark::kMillisecond);
BENCHMARK(statusReport)->Args({1000, 1})->Args({1000, 20})->Unit(benchmark::kMillisecond);
BENCHMARK(readAllRows)->Args({1000, 1})->Args({1000, 20})->Unit(benchmark::kMillisecond);
BENCHMARK(loginBurst)->Args({1000, 1})->Args({1000, 20})->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The model's rebuild after a burst of friend reports runs on a timer of the event loop.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
