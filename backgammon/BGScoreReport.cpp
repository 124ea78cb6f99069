/*
 * Formats two sides' nicks, scores and pip counts into plain-text reports held as bytes. Both
 * public functions clip the nicks first and then go through one printf-style helper, which
 * measures the text before writing it. They work from their arguments alone and keep no state, so
 * they can be called in any order.
 */
#include "BGScoreReport.h"

#include <cstdarg>
#include <cstdio>

namespace
{

// printf into bytes: nicks are taken as the bytes they are, not as UTF-8.
QByteArray cformat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring pass uses up args, so the writing pass needs its own copy, taken beforehand.
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    QByteArray out(qMax(n, 0), '\0');
    // n leaves out the terminating zero; the extra byte passed below lands on the terminator
    // QByteArray keeps behind its data. A formatting error makes n negative and the result empty.
    if (n > 0)
        std::vsnprintf(out.data(), size_t(n) + 1, format, again);
    va_end(again);
    return out;
}

QByteArray nick(const BGScoreReport::Side& side)
{
    return side.nick.left(63);
}

} // namespace

QByteArray BGScoreReport::currentScore(const Side& own, const Side& other, int matchLength, int cubeExponent,
                                       int cubeOwner)
{
    const QByteArray ownNick = nick(own);
    const QByteArray otherNick = nick(other);
    const int w = qMax(ownNick.size(), otherNick.size());
    // Two passes: this one puts the column width into the format and turns %% into %, the next
    // fills in the values. With nicks of 4 and 7 bytes w is 7, and %-7s lines up the colons.
    const QByteArray format = cformat("Match Length = %%d\n%%-%ds:   Pips: %%d   Score: %%d\n"
                                      "%%-%ds:   Pips: %%d   Score: %%d",
                                      w, w);
    QByteArray text = cformat(format.constData(), matchLength, ownNick.constData(), own.pips, own.score,
                              otherNick.constData(), other.pips, other.score);
    if (cubeExponent == 0) {
        text += "\nCube not turned";
    } else {
        const QByteArray owner = cubeOwner != 0 ? otherNick : ownNick;
        // Exponent 3 prints 8; the bound keeps the shift within an int.
        text += cformat("\n%s's Cube = %d", owner.constData(), 1 << qBound(0, cubeExponent, 30));
    }
    return text;
}

QByteArray BGScoreReport::finalResult(const Side& own, const Side& other, int matchLength, int reason,
                                      bool matchClockOn, bool pastOpeningRoll)
{
    // On equal scores the other player leads.
    const bool ownLeads = own.score > other.score;
    const Side& leader = ownLeads ? own : other;
    const Side& trailer = ownLeads ? other : own;
    const QByteArray lead = nick(leader);
    const QByteArray trail = nick(trailer);

    if (leader.score >= matchLength) {
        const QByteArray points = matchLength < 2 ? QByteArray("(1 pt)") : cformat("(%d pts)", matchLength);
        const char* format = nullptr;
        if (reason == Resigned)
            format = "Match Finished %s: %s {%d} over %s {%d} because %s resigned";
        else if (reason == TimedOut && matchClockOn)
            format = "Match Finished %s: %s {%d} over %s {%d} because %s timed out the Match Clock.";
        else if (reason == TimedOut)
            format = "Match Finished %s: %s {%d} over %s {%d} because %s timed out the Timer.";
        // With a reason the line shows the match length as the winner's score, without one the
        // score reached: a match to 5 won with 7 points prints {5} after a resignation and {7}
        // after a normal end.
        if (format) {
            return cformat(format, points.constData(), lead.constData(), matchLength, trail.constData(), trailer.score,
                           trail.constData());
        }
        return cformat("Match Finished %s: %s {%d} over %s {%d}", points.constData(), lead.constData(), leader.score,
                       trail.constData(), trailer.score);
    }
    if (own.score < 1 && other.score < 1 && !pastOpeningRoll)
        return QByteArray();
    if (matchLength < 2) {
        return cformat("Match Incomplete (1 pt) : %s {%d, Pipcount: %d} over %s {%d, Pipcount: %d}", lead.constData(),
                       leader.score, leader.pips, trail.constData(), trailer.score, trailer.pips);
    }
    return cformat("Match Incomplete (%d pts) : %s {%d, Pipcount: %d} over %s {%d, Pipcount: %d}", matchLength,
                   lead.constData(), leader.score, leader.pips, trail.constData(), trailer.score, trailer.pips);
}
