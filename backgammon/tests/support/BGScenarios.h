#pragma once

#include <QImage>
#include <QStringList>

class QVLGame;

// Named board scenarios for tests and for looking at: "opening", "running", "bearoff", "cube".
namespace BGScenarios
{
QStringList names();
// Puts the game into the scenario's state (seat, phase, checkers, dice, cube, highlights).
// False for an unknown name.
bool setUp(QVLGame& game, const QString& name);
// Draws the scenario in one style on a game at table 1 of a fresh image provider and returns the
// canvas that provider serves to the game page; a null image for an unknown name.
QImage render(const QString& name, bool flat);
} // namespace BGScenarios
