// The winner's end of a game and of a match come with the match flow; until then the calls are
// recorded through the test link.
#include "QVLGame.h"

void QVLGame::DoEndGame_Winner(int points)
{
    note("DoEndGame_Winner", points, 0);
}

void QVLGame::DoEndMatch_Winner(int points, short reason)
{
    note("DoEndMatch_Winner", points, reason);
}
