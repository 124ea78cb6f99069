// The legal-move check of one roll: both forced-move flags, then the move test for every
// occupied place with every die of the roll, as the board asks when the player moves.
#include "BGGameFlow.h"
#include "BGGameMessages.h"
#include "BGGameRules.h"
#include "BGHostServices.h"
#include "BGMoveGenerator.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{

// One object fills all three interface parameters of BGGameRules, so the benchmarks below pass its
// address three times. The overrides do no work, which keeps timers, sound, messages and storage
// out of the measured time.
class NullHost : public BGHostServices, public BGGameMessages, public BGGameFlow
{
public:
    // A constant answer keeps runs comparable: 0 for a nonzero n, 1 when n is 0.
    unsigned int Rand(unsigned int n) override { return n ? 0 : 1; }
    void SRand(unsigned int) override {}
    qint64 currentTime() override { return 0; }
    void StartTimer(int, int) override {}
    void SoundStart(int) override {}
    void CallDatabase(const QString&, short) override {}
    void GetNewRandomNumbers(unsigned short, unsigned long) override {}
    bool MsgBox(const QString&, const QString&, int) override { return true; }
    void Do_SendGameMsg(int, int) override {}
    void BotGameMsg(int, int) override {}
    void Do_Receive_Player(int, int, int) override {}
    void Redraw() override {}
    void EndMove() override {}
    void DoEndGame_Loser(int) override {}
    void DoEndMatch_Loser(int) override {}
    void ML_addMove(int, int, int) override {}
    void ML_WriteFile() override {}
    void Do_RatedMatchStart() override {}
    void Do_RatedMatchSave(bool) override {}
    void SetStateOwnerToSelf() override {}
    void SetOwnMoveTimer() override {}
    void SetOpponentMoveTimer() override {}
};

// Each side numbers the points from its own end, so own[p] and opp[25 - p] are the same point:
// own[6] lies on opp[19]. Both generators keep at least one of the two at zero.
struct Position {
    int own[26];
    int opp[26];
};

// Checkers spread one or two to a point with scattered opponent points: many single steps per die.
std::vector<Position> spreadPositions(int count)
{
    // The fixed seed gives the same positions on each run with the same standard library, so
    // timings can be compared.
    std::mt19937 rng(99);
    std::vector<Position> out;
    for (int n = 0; n < count; ++n) {
        Position p{};
        int left = 15;
        while (left > 0) {
            const int point = std::uniform_int_distribution<int>(1, 24)(rng);
            // With at most two to a point, 15 checkers cover at most 15 of the 24 points. At least
            // nine stay free, so the opponent loop below can finish.
            if (p.own[point] < 2) {
                ++p.own[point];
                --left;
            }
        }
        left = 15;
        while (left > 0) {
            const int point = std::uniform_int_distribution<int>(1, 24)(rng);
            if (p.own[point] == 0) {
                const int k = std::min(left, std::uniform_int_distribution<int>(1, 3)(rng));
                // A point can be drawn again, hence the addition. The minimum keeps the total at
                // 15: with 2 left and a draw of 3, only 2 are placed.
                p.opp[25 - point] += k;
                left -= k;
            }
        }
        out.push_back(p);
    }
    return out;
}

// The opponent holds seven points; kept only where the double cannot be played in full, so the
// search has to go through every play.
std::vector<Position> blockedPositions(int count, int die)
{
    std::mt19937 rng(7 * die);
    std::vector<Position> out;
    const int dice[4] = {die, die, die, die};
    while (int(out.size()) < count) {
        Position p{};
        for (int i = 0; i < 7; ++i) {
            const int point = std::uniform_int_distribution<int>(1, 24)(rng);
            // Assignment, not addition: a point drawn twice still holds 2 checkers.
            p.opp[25 - point] = 2;
        }
        int opp = 0;
        for (int i = 1; i <= 24; ++i)
            opp += p.opp[i];
        // Whatever is not on the points goes to index 0, so the side still totals 15. Six distinct
        // points hold 12 checkers and leave 3 here.
        p.opp[0] = 15 - opp;
        int left = 15;
        while (left > 0) {
            const int point = std::uniform_int_distribution<int>(1, 24)(rng);
            if (p.opp[25 - point] == 0) {
                ++p.own[point];
                --left;
            }
        }
        BGPosition pos;
        std::copy(p.own, p.own + 26, pos.own);
        std::copy(p.opp, p.opp + 26, pos.opp);
        // Rejected positions are drawn afresh, so the loop runs until count of them allow fewer
        // than four steps of this die.
        if (BGMoveGenerator::maxDicePlayable(pos, dice, 4) < 4)
            out.push_back(p);
    }
    return out;
}

// Loads the position into the rules object, then the roll, and only then computes the two flags
// from both. The returned sum gives the caller a result that depends on every move test.
int checkRoll(BGGameRules& rules, const Position& p, int d0, int d1)
{
    std::copy(p.own, p.own + 26, rules.ownBoard);
    std::copy(p.opp, p.opp + 26, rules.oppBoard);
    rules.setRoll(d0, d1);
    rules.highDieForced = rules.CheckHighDice();
    rules.bothDiceForced = rules.CheckTwoDicePossible();
    int valid = 0;
    for (int from = 1; from <= 25; ++from) {
        if (rules.ownBoard[from] <= 0)
            continue;
        valid += rules.TestValidMove(from, d0);
        // A double needs one test per place: 3-3 asks once, while 6-5 asks for 6 and for 5.
        if (d1 != d0)
            valid += rules.TestValidMove(from, d1);
    }
    return valid;
}

void BM_LegalMoveCheck(benchmark::State& state)
{
    const int d0 = int(state.range(0));
    const int d1 = int(state.range(1));
    NullHost host;
    BGGameRules rules(&host, &host, &host);
    rules.ownSeat = -1;
    const std::vector<Position> positions = spreadPositions(256);
    size_t i = 0;
    for (auto _ : state) {
        // Without a use of the result the optimiser could drop the check. The positions were built
        // before the loop, so their cost is not timed.
        benchmark::DoNotOptimize(checkRoll(rules, positions[i], d0, d1));
        i = (i + 1) % positions.size();
    }
    state.SetLabel("per roll");
}

void BM_LegalMoveCheckBlockedDouble(benchmark::State& state)
{
    const int die = int(state.range(0));
    NullHost host;
    BGGameRules rules(&host, &host, &host);
    rules.ownSeat = -1;
    // Uses fewer positions than the spread case, because each one has to pass the filter for this
    // die.
    const std::vector<Position> positions = blockedPositions(64, die);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(checkRoll(rules, positions[i], die, die));
        i = (i + 1) % positions.size();
    }
    state.SetLabel("per roll");
}

} // namespace

// Doubles search up to four steps deep; the small doubles move the most checkers.
BENCHMARK(BM_LegalMoveCheck)
    ->Args({1, 1})
    ->Args({2, 2})
    ->Args({3, 3})
    ->Args({6, 6})
    ->Args({2, 1})
    ->Args({6, 5})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_LegalMoveCheckBlockedDouble)->DenseRange(1, 6)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
