#pragma once

#include <QImage>
#include <QSize>
#include <QStringList>

class QVLGame;

// Named board scenarios for tests and for looking at: "opening", "running", "bearoff", "cube",
// "clock", "paused", "matchstart", "matchnarrow", "question", "endofgame", "resign", "botstart",
// "matchwon", "matchlost", "matchwatched".
namespace BGScenarios
{
QStringList names();
// Puts the game into the scenario's state (seat, phase, checkers, dice, cube, highlights).
// False for an unknown name.
bool setUp(QVLGame& game, const QString& name);
// The canvas size of the scenario in the style: the board, 35 higher while its clock runs.
QSize boardSize(const QString& name, bool flat);
// Draws the scenario in one style on a game at table 1 of a fresh image provider and returns the
// canvas that provider serves to the game page; a null image for an unknown name.
QImage render(const QString& name, bool flat);
} // namespace BGScenarios
