// The bot relay's answer time with gnubg started for each request and with gnubg kept running, over
// the same table of bot requests asked in turn of both. gnubg times its own evaluation inside its
// session; what is left of an answer's time is the relay's share (starting gnubg, handing the request
// over, reading the answer). Medians in ms per path, and cold/warm ratios.
#include "BGBotRequest.h"
#include "LocalBotRelay.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

struct Times {
    std::vector<double> answer, relay;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Checkers per point of one side in its own numbering, [1..24].
using Points = std::vector<std::pair<int, int>>;

// The bot plays green, on roll; the human red.
BGBotRequest botRequest(const Points& bot, const Points& human, int d1, int d2, int length = 0, int scoreHuman = 0,
                        int scoreBot = 0, bool crawford = false)
{
    int red[26] = {}, green[26] = {};
    for (const auto& [point, count] : bot)
        green[point] = count;
    for (const auto& [point, count] : human)
        red[point] = count;
    BGBotRequest b;
    b.diceRed = d1;
    b.diceGreen = d2;
    b.matchLength = length;
    b.scoreRed = scoreHuman;
    b.scoreGreen = scoreBot;
    b.crawford = crawford;
    b.points = BGBotRequest::pointsText(red, green);
    int botOn = 0, humanOn = 0;
    for (int p = 1; p <= 24; ++p) {
        botOn += green[p];
        humanOn += red[p];
    }
    b.offGreen = 15 - botOn;
    b.offRed = 15 - humanOn;
    return b;
}

// Cube decisions and plays of a money game and of a match, as a bot's turns ask them.
std::vector<LocalBotRelay::Request> table()
{
    const Points opening = {{24, 2}, {13, 5}, {8, 3}, {6, 5}};
    const Points race = {{6, 5}, {5, 4}, {4, 3}, {3, 2}, {2, 1}};
    const Points raceBehind = {{7, 2}, {6, 4}, {5, 3}, {4, 3}, {3, 3}};
    const Points bearing = {{6, 2}, {5, 3}, {4, 2}, {3, 3}, {2, 2}, {1, 1}};
    const Points middle = {{24, 1}, {18, 2}, {13, 4}, {8, 2}, {6, 4}, {5, 2}};
    const std::vector<BGBotRequest> requests = {
        botRequest(opening, opening, 0, 0),
        botRequest(opening, opening, 3, 1),
        botRequest(opening, opening, 6, 5),
        botRequest(race, raceBehind, 0, 0),
        botRequest(bearing, raceBehind, 6, 3),
        botRequest(middle, opening, 0, 0, 7, 3, 2),
        botRequest(middle, opening, 4, 4, 7, 3, 2),
        botRequest(opening, opening, 2, 1, 5, 4, 2, true),
        botRequest(race, raceBehind, 5, 2, 5, 4, 2, true),
        botRequest(middle, middle, 6, 2, 5, 0, 4),
    };
    std::vector<LocalBotRelay::Request> out;
    for (const BGBotRequest& b : requests) {
        LocalBotRelay::Request r;
        if (LocalBotRelay::parse(b.text(), &r))
            out.push_back(r);
    }
    return out;
}

// One answer's time, and gnubg's own share of it; false when gnubg did not answer.
bool ask(const LocalBotRelay& relay, const LocalBotRelay::Request& r, Times* times)
{
    double gnubgMs = 0;
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(relay.answer(r, &gnubgMs));
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (gnubgMs <= 0)
        return false;
    times->answer.push_back(ms);
    times->relay.push_back(ms - gnubgMs);
    return true;
}

void coldAndWarm(benchmark::State& state)
{
    const QString gnubg = LocalBotRelay::findGnubg();
    if (gnubg.isEmpty()) {
        state.SkipWithError("gnubg is not installed");
        return;
    }
    const std::vector<LocalBotRelay::Request> requests = table();
    if (requests.size() != 10) {
        state.SkipWithError("a request of the table does not parse");
        return;
    }
    LocalBotRelay cold(gnubg, LocalBotRelay::Runs::OnePerRequest);
    LocalBotRelay warm(gnubg);
    Times coldTimes, warmTimes, unused;
    // The warm relay's first answer waits for gnubg's start; later ones do not.
    if (!ask(warm, requests.front(), &unused)) {
        state.SkipWithError("gnubg does not answer");
        return;
    }
    for (auto _ : state) {
        for (int round = 0; round < state.range(0); ++round) {
            for (const LocalBotRelay::Request& r : requests) {
                if (!ask(cold, r, &coldTimes) || !ask(warm, r, &warmTimes)) {
                    state.SkipWithError("gnubg did not answer a request");
                    return;
                }
            }
        }
    }
    const double coldAnswer = median(coldTimes.answer), coldRelay = median(coldTimes.relay);
    const double warmAnswer = median(warmTimes.answer), warmRelay = median(warmTimes.relay);
    state.counters["cold_answer_ms"] = coldAnswer;
    state.counters["cold_relay_ms"] = coldRelay;
    state.counters["warm_answer_ms"] = warmAnswer;
    state.counters["warm_relay_ms"] = warmRelay;
    state.counters["answer_cold_per_warm"] = coldAnswer / warmAnswer;
    state.counters["relay_cold_per_warm"] = coldRelay / warmRelay;
    std::printf("%zu answers a path; medians in ms\n"
                "cold: answer %.1f, relay share (answer - gnubg's evaluation) %.1f, share of the answer %.2f\n"
                "warm: answer %.1f, relay share (answer - gnubg's evaluation) %.1f, share of the answer %.2f\n"
                "cold/warm: answer %.1f, relay share %.1f\n",
                coldTimes.answer.size(), coldAnswer, coldRelay, coldRelay / coldAnswer, warmAnswer, warmRelay,
                warmRelay / warmAnswer, coldAnswer / warmAnswer, coldRelay / warmRelay);
}

} // namespace

// The argument: rounds over the table.
BENCHMARK(coldAndWarm)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
