#pragma once

// One side's view of a position: own checkers in own numbering, the opponent's in the
// opponent's numbering ([0] borne off, [1..24] points, [25] bar; opponent point k is own 25 - k).
struct BGPosition {
    int own[26];
    int opp[26];
};

// The standard rules of backgammon for the side to move: single steps and the full search
// behind the forced-move rule (use both dice when any play uses both, the higher die when only
// one can be used, as many dice of a double as can be played).
class BGMoveGenerator
{
public:
    // 0 checker on the bar, 1 a checker outside the home board, 3 all home with some off,
    // 2 all home and none off.
    static int status(const int* board);
    // Highest of points 6..1 holding a checker, 0 when none.
    static int highestHomePoint(const int* board);
    // A point 1..24 is open unless the opponent holds it with two or more checkers.
    static bool isOpen(const BGPosition& pos, int point);
    // The rule part of a step: bar first, no bear-off from outside, a higher die bears off only
    // from the highest home point. Checker presence and landing are not looked at.
    static bool ruleAllows(const int* own, int from, int die);
    // A complete single step: a checker on from, the rule part and an open landing point.
    static bool canStep(const BGPosition& pos, int from, int die);
    static bool anyStep(const BGPosition& pos, int die);
    // Plays a step known to be possible; returns the hit point in opponent numbering or 0.
    static int step(BGPosition& pos, int from, int die);
    // Most dice of the given ones (all equal, or two different) that one play can use.
    static int maxDicePlayable(const BGPosition& pos, const int* dice, int count);
    // True when some legal complete play with the given remaining dice starts by moving a checker
    // from `from` with `die`.
    static bool startsLegalPlay(const BGPosition& pos, const int* dice, int count, int from, int die);
    // True when `end` is the position some legal complete play of the dice (all equal, or two
    // different) leads to from `pos`. Plays are told apart by where they end, so a checker borne
    // off with either die is one play.
    static bool endsLegalPlay(const BGPosition& pos, const int* dice, int count, const BGPosition& end);
};
