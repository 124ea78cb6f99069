#pragma once

#include "BGTableOptions.h"
#include "QVLGame.h"

#include <QPoint>

// Where a player clicks on the board (board coordinates, as the game page hands them on): the
// middle of each place's click area, the Roll and Done buttons, and the match-start panel's Ok
// button and length arrows as its rows stand.
namespace BGClicks
{

inline QPoint placePoint(int place, bool flat)
{
    if (flat) {
        if (place == 25)
            return {315, 300};
        if (place >= 19)
            return {350 + (place - 19) * 40, 100};
        if (place <= 6)
            return {350 + (6 - place) * 40, 300};
        if (place <= 12)
            return {64 + (12 - place) * 40, 300};
        return {64 + (place - 13) * 40, 100};
    }
    if (place == 25)
        return {365, 300};
    if (place >= 19)
        return {413 + (place - 19) * 40, 100};
    if (place <= 6)
        return {416 + (6 - place) * 48, 300};
    if (place <= 12)
        return {69 + (12 - place) * 48, 300};
    // The upper left row leans: at y = 100 by 13 units.
    return {110 + (place - 13) * 40, 100};
}

inline QPoint rollPoint(bool flat)
{
    return flat ? QPoint(300, 235) : QPoint(360, 175);
}

inline QPoint donePoint(bool flat)
{
    return flat ? QPoint(450, 240) : QPoint(520, 180);
}

inline QPoint okPoint(const QVLGame* g)
{
    const int yc = 218 + (matchClockAvailable ? 0 : 5) + 30 * (botPlayerOptionAvailable ? 1 : 0) +
                   30 * (g->promptNoHit ? 1 : 0) + 70 * (g->matchClockOn ? 1 : 0);
    return {420, yc + 10};
}

inline QPoint lengthDownPoint()
{
    return matchClockAvailable ? QPoint(497, 102) : QPoint(500, 197);
}

inline QPoint lengthUpPoint()
{
    return matchClockAvailable ? QPoint(497, 84) : QPoint(500, 179);
}

} // namespace BGClicks
