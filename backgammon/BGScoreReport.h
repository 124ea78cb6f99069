#pragma once

#include <QByteArray>

// The score texts a player's game reports to the lobby server: the current score line and the
// final result of a match, finished or not.
class BGScoreReport
{
public:
    struct Side {
        QByteArray nick; // used up to 63 characters
        int score = 0;
        int pips = 0;
    };
    enum Reason : int { Normal = 0, TimedOut = 1, Resigned = 2 };

    // own and other as the own seat sees them; cubeOwner 0 own, else the other player.
    static QByteArray currentScore(const Side& own, const Side& other, int matchLength, int cubeExponent,
                                   int cubeOwner);
    // Empty when nothing is to be reported (an unfinished match that has not got past its
    // opening roll).
    static QByteArray finalResult(const Side& own, const Side& other, int matchLength, int reason, bool matchClockOn,
                                  bool pastOpeningRoll);
};
