#pragma once

#include "BGGameMsgCodec.h"

// A game state with the starting position on both boards and everything else at its default:
// the base the tests change one field of.
inline BGGameStateData bgStartingState()
{
    BGGameStateData s;
    for (int* board : {s.ownBoard, s.oppBoard}) {
        board[24] = 2;
        board[13] = 5;
        board[8] = 3;
        board[6] = 5;
    }
    return s;
}
