// The side panels, the clock strip, the pause panels, the match-start panel and the board
// messages come with the next drawing step; until then they draw nothing.
#include "QVLGame.h"

void QVLGame::DrawPanels() {}
void QVLGame::DrawPanels_Flat() {}
void QVLGame::DrawTimer() {}
void QVLGame::DrawFlatTimer() {}
void QVLGame::DrawPausePanels() {}
void QVLGame::DrawOpeningOptions() {}
void QVLGame::DrawMessages() {}
void QVLGame::CenterBox(QString) {}
void QVLGame::MsgBox4(QString, QString) {}
void QVLGame::CenterBox2(QString, QString) {}
void QVLGame::DrawPauseTimer() {}
void QVLGame::DrawPauseWaitForOpp() {}
void QVLGame::DrawPauseOppWaitingForYou() {}
