// The cube, resign, pause, time-out and clock messages come with the cube part of the receiver;
// until then they are recorded and change nothing.
#include "QVLGame.h"

void QVLGame::ReceiveCubeMessage(int, int code, int value, char*, int)
{
    note("Do_Receive_Player", code, value);
}

bool QVLGame::MouseDownCubeArea(int, int, int)
{
    return false;
}
