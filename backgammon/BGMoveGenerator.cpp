/*
 * Decides which single steps and complete plays are legal for the side to move, holding no state
 * of its own. Checkers travel from high points to low, from the bar at 25 down to 0 for borne off.
 * canStep judges one step and step plays it; the searches play steps on copies of the position to
 * find how many dice one play can use. startsLegalPlay and endsLegalPlay measure a first step or a
 * final position against that number.
 */
#include "BGMoveGenerator.h"

#include <algorithm>

// The order of the tests matters: a checker on the bar outweighs one outside home, and the
// borne-off count decides between 2 and 3 only when neither exists.
int BGMoveGenerator::status(const int* board)
{
    if (board[25] > 0)
        return 0;
    for (int p = 7; p <= 24; ++p)
        if (board[p] > 0)
            return 1;
    return board[0] > 0 ? 3 : 2;
}

int BGMoveGenerator::highestHomePoint(const int* board)
{
    for (int p = 6; p >= 1; --p)
        if (board[p] > 0)
            return p;
    return 0;
}

// The two sides number points in opposite directions: own point 20 is the opponent's 25 - 20 = 5.
bool BGMoveGenerator::isOpen(const BGPosition& pos, int point)
{
    return pos.own[point] > 0 || pos.opp[25 - point] < 2;
}

bool BGMoveGenerator::ruleAllows(const int* own, int from, int die)
{
    if (from < 1 || from > 25 || die < 1 || die > 6)
        return false;
    switch (status(own)) {
    case 0:
        return from == 25;
    case 1:
        // Strictly greater, since from == die would bear a checker off while another is still
        // outside home.
        return from > die;
    default:
        // With die 6 and the highest checker on 4, point 4 may bear off but 3 may not; with die 3
        // both may move.
        return from >= die || from == highestHomePoint(own);
    }
}

bool BGMoveGenerator::canStep(const BGPosition& pos, int from, int die)
{
    if (from < 1 || from > 25 || die < 1 || die > 6 || pos.own[from] <= 0)
        return false;
    if (!ruleAllows(pos.own, from, die))
        return false;
    const int to = from - die;
    return to <= 0 || isOpen(pos, to);
}

bool BGMoveGenerator::anyStep(const BGPosition& pos, int die)
{
    for (int from = 25; from >= 1; --from)
        if (canStep(pos, from, die))
            return true;
    return false;
}

// Checks nothing, so canStep must have passed. A die larger than needed is clamped: from 4 with a
// 6 lands on 0, not -2. A hit checker goes to the opponent's bar.
int BGMoveGenerator::step(BGPosition& pos, int from, int die)
{
    const int to = std::max(from - die, 0);
    pos.own[from] -= 1;
    pos.own[to] += 1;
    if (to >= 1 && pos.opp[25 - to] == 1) {
        pos.opp[25 - to] = 0;
        pos.opp[25] += 1;
        return 25 - to;
    }
    return 0;
}

namespace
{

// Moves of a double can be taken from non-increasing points without losing a play, which keeps
// the search from visiting the same play in every order.
int doublesDepth(const BGPosition& pos, int die, int left, int maxFrom)
{
    int best = 0;
    for (int from = maxFrom; from >= 1; --from) {
        if (!BGMoveGenerator::canStep(pos, from, die))
            continue;
        if (left == 1)
            return 1;
        BGPosition next = pos;
        BGMoveGenerator::step(next, from, die);
        const int got = 1 + doublesDepth(next, die, left - 1, from);
        // All remaining dice are used, which no other branch can beat, so the search stops here.
        if (got == left)
            return left;
        best = std::max(best, got);
    }
    return best;
}

bool samePosition(const BGPosition& a, const BGPosition& b)
{
    return std::equal(a.own, a.own + 26, b.own) && std::equal(a.opp, a.opp + 26, b.opp);
}

// Whether some play of exactly `left` more steps, each with one of the dice, leads to `end`.
// Doubles take their steps from non-increasing points, as above.
bool reaches(const BGPosition& pos, const int* dice, int count, int left, int maxFrom, const BGPosition& end)
{
    if (left == 0)
        return samePosition(pos, end);
    const bool doubles = count > 1 && dice[0] == dice[1];
    for (int i = 0; i < count; ++i) {
        // Equal dice all lead to the same search, so trying the first is enough.
        if (doubles && i > 0)
            break;
        if (i > 0 && dice[i] == dice[i - 1])
            continue;
        int rest[4];
        int restCount = 0;
        for (int j = 0; j < count; ++j)
            if (j != i)
                rest[restCount++] = dice[j];
        for (int from = doubles ? maxFrom : 25; from >= 1; --from) {
            if (!BGMoveGenerator::canStep(pos, from, dice[i]))
                continue;
            BGPosition next = pos;
            BGMoveGenerator::step(next, from, dice[i]);
            if (reaches(next, rest, restCount, left - 1, from, end))
                return true;
        }
    }
    return false;
}

} // namespace

int BGMoveGenerator::maxDicePlayable(const BGPosition& pos, const int* dice, int count)
{
    if (count <= 0)
        return 0;
    if (count == 1)
        return anyStep(pos, dice[0]) ? 1 : 0;
    if (count == 2 && dice[0] != dice[1]) {
        bool one = false;
        // A die that cannot move at first may become playable after the other one, so both orders
        // are tried before settling for 1.
        for (int order = 0; order < 2; ++order) {
            const int first = dice[order];
            const int second = dice[1 - order];
            for (int from = 25; from >= 1; --from) {
                if (!canStep(pos, from, first))
                    continue;
                one = true;
                BGPosition next = pos;
                step(next, from, first);
                if (anyStep(next, second))
                    return 2;
            }
        }
        return one ? 1 : 0;
    }
    // Only dice[0] is looked at here, so the dice must all be equal.
    return doublesDepth(pos, dice[0], std::min(count, 4), 25);
}

bool BGMoveGenerator::startsLegalPlay(const BGPosition& pos, const int* dice, int count, int from, int die)
{
    if (count <= 0 || count > 4)
        return false;
    int rest[4];
    int restCount = 0;
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (!found && dice[i] == die)
            found = true;
        else
            rest[restCount++] = dice[i];
    }
    if (!found || !canStep(pos, from, die))
        return false;
    // Taken before the step is played. If best is 2 and this step leaves the other die unplayable,
    // 1 + 0 differs from 2 and the step is refused.
    const int best = maxDicePlayable(pos, dice, count);
    BGPosition next = pos;
    step(next, from, die);
    if (1 + maxDicePlayable(next, rest, restCount) != best)
        return false;
    // Only one die of two different ones can be used: it must be the higher one when that can move.
    if (best == 1 && count == 2 && rest[0] != die && rest[0] > die && anyStep(pos, rest[0]))
        return false;
    return true;
}

bool BGMoveGenerator::endsLegalPlay(const BGPosition& pos, const int* dice, int count, const BGPosition& end)
{
    if (count < 0 || count > 4)
        return false;
    // When nothing can move, best is 0 and reaches accepts only an end equal to pos.
    const int best = maxDicePlayable(pos, dice, count);
    // Only one of two different dice can be used: the higher one when it can move.
    if (best == 1 && count == 2 && dice[0] != dice[1]) {
        const int high = std::max(dice[0], dice[1]);
        const int low = std::min(dice[0], dice[1]);
        // As best is 1, the low die can move whenever the high one cannot.
        const int use = anyStep(pos, high) ? high : low;
        return reaches(pos, &use, 1, 1, 25, end);
    }
    return reaches(pos, dice, count, best, 25, end);
}
