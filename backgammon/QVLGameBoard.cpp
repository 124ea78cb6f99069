// The board drawing's entry points until the board rendering fills them in: nothing is drawn, the
// canvas is shown as it is.
#include "QVLGame.h"

void QVLGame::MainDraw2()
{
    UpdateScreen();
}

void QVLGame::MainDraw2_Flat()
{
    UpdateScreen();
}

void QVLGame::DrawOpeningOptions() {}
