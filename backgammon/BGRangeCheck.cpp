#include "BGRangeCheck.h"

#include "BGGameMsgCodec.h"
#include "BGMessageCodes.h"
#include "GmPhs.h"

#include <QDebug>

#include <cstring>

namespace
{

struct Range {
    const char* name;
    int low;
    int high;
};

// One row per kind, in the order of BGRangeCheck::Kind.
const Range kRanges[BGRangeCheck::KindCount] = {
    {"board index", 0, 25},      {"move from", 1, 25},         {"move to", 0, 24},     {"die slot", 0, 3},
    {"hit point", 0, 24},        {"die value", 1, 6},          {"opening die", 0, 6},  {"cube exponent", 0, 6},
    {"match length", 1, 64},     {"clock preset index", 0, 3}, {"phase depth", 0, 11}, {"stone colour", 0, 5},
    {"flat stone colour", 0, 7}, {"board colour", 0, 2},       {"points", 1, 192},     {"checker count", 0, 15},
    {"stored die", -6, 6},       {"move record from", 0, 25},  {"phase", 0, 23},       {"cube owner", 0, 1},
};

struct Payload {
    int code;
    int minimum;
};

const Payload kPayloads[] = {
    {MSG_GAMESTATE, BGRangeCheck::GameStateRead},
    {MSG_2REHASH, BGRangeCheck::RehashSize},
    {MSG_TIMERINFO, BGRangeCheck::TimerInfoSize},
    {MSG_DORESTORE, BGRangeCheck::StoredBlockSize},
};

bool validKind(BGRangeCheck::Kind kind)
{
    return kind >= 0 && kind < BGRangeCheck::KindCount;
}

} // namespace

int BGRangeCheck::lowest(Kind kind)
{
    return validKind(kind) ? kRanges[kind].low : 0;
}

int BGRangeCheck::highest(Kind kind)
{
    return validKind(kind) ? kRanges[kind].high : -1;
}

const char* BGRangeCheck::name(Kind kind)
{
    return validKind(kind) ? kRanges[kind].name : "unknown";
}

bool BGRangeCheck::inRange(Kind kind, int value)
{
    return validKind(kind) && value >= kRanges[kind].low && value <= kRanges[kind].high;
}

bool BGRangeCheck::check(Kind kind, int value, const char* where)
{
    if (inRange(kind, value))
        return true;
    qWarning().nospace() << "Backgammon: " << (where ? where : "") << ": " << name(kind) << " " << value
                         << " out of range, ignored";
    return false;
}

int BGRangeCheck::orZero(Kind kind, int value, const char* where)
{
    return check(kind, value, where) ? value : 0;
}

bool BGRangeCheck::gameStateFits(const BGGameStateData& s, const char* where)
{
    for (const int* board : {s.ownBoard, s.oppBoard}) {
        int checkers = 0;
        for (int i = 0; i < 26; ++i) {
            if (!check(CheckerCount, board[i], where))
                return false;
            checkers += board[i];
        }
        if (checkers != 15) {
            qWarning().nospace() << "Backgammon: " << (where ? where : "") << ": " << checkers
                                 << " checkers on a side, ignored";
            return false;
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (!check(StoredDie, s.ownDice[i], where) || !check(StoredDie, s.oppDice[i], where))
            return false;
    }
    // Length 0: no match under way, none started yet or the winner's side after one.
    if ((s.matchLength != 0 && !check(MatchLength, s.matchLength, where)) ||
        !check(CubeExponent, s.cubeExponent, where) || !check(CubeOwner, s.cubeOwner, where) ||
        !check(ClockPreset, s.clockIndex, where) || !check(Phase, s.ownPhase, where) ||
        !check(Phase, s.oppPhase, where))
        return false;
    // A side at rest has no game under way: before a match, at its end, or at the start panel.
    auto atRest = [](int phase) { return phase == PhaseIdle || phase == PhaseMatchOver || phase == PhaseMatchStart; };
    auto scoreRefused = [&] {
        qWarning().nospace() << "Backgammon: " << (where ? where : "") << ": score " << s.ownScore << "-" << s.oppScore
                             << " in a match to " << s.matchLength << " after its end, ignored";
        return false;
    };
    if (!atRest(s.ownPhase) || !atRest(s.oppPhase)) {
        if (!playFits(s.matchLength, s.ownScore, s.oppScore, where))
            return false;
    } else if (s.matchLength > 0) {
        // The loser's side keeps the length and the winner's final score, past the length by the
        // last game's points: at most three times the cube, or the match length for a time-out win.
        const int limit = s.matchLength + qMax(3 * (1 << s.cubeExponent), s.matchLength);
        if (s.ownScore < 0 || s.ownScore > limit || s.oppScore < 0 || s.oppScore > limit)
            return scoreRefused();
    } else if (s.ownScore != 0 && s.oppScore != 0) {
        // The winner's side after a match has cleared the length and the other side's score.
        return scoreRefused();
    }
    return true;
}

bool BGRangeCheck::playFits(int matchLength, int ownScore, int oppScore, const char* where, bool starting)
{
    const char* at = where ? where : "";
    if (matchLength == 0) {
        qWarning().nospace() << "Backgammon: " << at << ": play without a match length, ignored";
        return false;
    }
    if (!check(MatchLength, matchLength, where))
        return false;
    if (starting && (ownScore != 0 || oppScore != 0)) {
        // An honest start sends the new match first, which clears both scores.
        qWarning().nospace() << "Backgammon: " << at << ": score " << ownScore << "-" << oppScore
                             << " at the start of a match to " << matchLength << ", ignored";
        return false;
    }
    // Reaching the length ends the match at once: a game goes on only while both are short of it.
    if (ownScore >= 0 && ownScore < matchLength && oppScore >= 0 && oppScore < matchLength)
        return true;
    qWarning().nospace() << "Backgammon: " << at << ": score " << ownScore << "-" << oppScore << " in a match to "
                         << matchLength << ", ignored";
    return false;
}

bool BGRangeCheck::textFits(const char* text, int size)
{
    return text && size > 0 && std::memchr(text, 0, size_t(size)) != nullptr;
}

int BGRangeCheck::payloadMinimum(int code)
{
    for (const Payload& p : kPayloads) {
        if (p.code == (code & 0xff))
            return p.minimum;
    }
    return 0;
}

bool BGRangeCheck::payloadFits(int code, int len)
{
    const int minimum = payloadMinimum(code);
    if (len >= minimum)
        return true;
    qWarning().nospace() << "Backgammon: game message " << (code & 0xff) << " with " << len << " bytes, " << minimum
                         << " needed, ignored";
    return false;
}
