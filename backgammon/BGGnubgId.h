#pragma once

#include <QByteArray>

// GNU Backgammon's Position ID (14 characters) and Match ID (12 characters).
class BGGnubgId
{
public:
    // The Match ID fields in their published order.
    struct MatchFields {
        int cubeLog2 = 0;
        int cubeOwner = 3; // 0 player 0, 1 player 1, 3 centred
        int diceOwner = 0; // player on roll, or who did roll
        int crawford = 0;
        int gameState = 1; // 0 none, 1 playing, 2 over, 3 resigned, 4 dropped
        int turn = 0;      // player who must act next
        int doubled = 0;
        int resign = 0;
        int die1 = 0;
        int die2 = 0;
        int matchLength = 0;
        int score0 = 0;
        int score1 = 0;
    };

    // Boards in the rules' layout ([1..24] points, [25] bar, each in its own numbering).
    static QByteArray positionId(const int* notOnRoll, const int* onRoll);
    static QByteArray matchId(const MatchFields& fields);
};
