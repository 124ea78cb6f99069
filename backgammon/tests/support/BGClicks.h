#pragma once

#include "BGTableOptions.h"
#include "QVLGame.h"
#include "VelmorGame.h"
#include "support/BGFakeTable.h"

#include <QPoint>
#include <QtGlobal>

#include <algorithm>
#include <initializer_list>

// Clicks on a player's board as the game page sends them (through the lobby's hot-spot test),
// the click points of the places and buttons, and a player's next roll set by hand.
inline void click(QVLGame* g, int x, int y, int button = 1)
{
    checkGameHotSpots(g, x, y);
    g->MouseDown(x, y, button);
}

// A point in the middle of a place's click area.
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

// The next roll of the game's own dice.
inline void script(QVLGame* g, int a, int b)
{
    g->nextRoll[0] = g->encrypt(a);
    g->nextRoll[1] = g->encrypt(b);
}

// One action by whichever player can act (roll, one checker, done), delivered; false when none can.
inline bool actOnce(BGFakeTable& t, std::initializer_list<QVLGame*> players, bool flat)
{
    for (QVLGame* g : players) {
        if ((g->ownPhase == PhaseOpeningRoll && (g->ownButtons & 0x08)) || g->ownPhase == PhaseBeforeRoll) {
            const QPoint p = rollPoint(flat);
            click(g, p.x(), p.y());
            t.deliver();
            return true;
        }
        if (g->ownPhase != PhaseMoving)
            continue;
        if (g->FinishedMove_own()) {
            const QPoint p = donePoint(flat);
            click(g, p.x(), p.y());
            t.deliver();
            return true;
        }
        const bool doubles = g->decrypt(g->dice[2]) != 0;
        for (int slot = 0; slot < (doubles ? 4 : 2); ++slot) {
            const int die = g->decrypt(g->dice[slot]);
            if (die <= 0)
                continue;
            for (int from = 25; from >= 1; --from) {
                if (g->ownBoard[from] <= 0 || !g->TestValidMove(from, die))
                    continue;
                int before[26];
                std::copy(g->ownBoard, g->ownBoard + 26, before);
                const QPoint p = placePoint(from, flat);
                click(g, p.x(), p.y(), slot == 1 ? 2 : 1);
                t.deliver();
                if (!std::equal(before, before + 26, g->ownBoard) || g->ownPhase != PhaseMoving)
                    return true;
            }
        }
        QString b;
        for (int i = 0; i < 26; ++i)
            b += QString::number(g->ownBoard[i]) + ",";
        b += " opp ";
        for (int i = 0; i < 26; ++i)
            b += QString::number(g->oppBoard[i]) + ",";
        qWarning("no legal move found: seat %d dice %d %d %d %d swapped %d board %s", g->ownSeat,
                 g->decrypt(g->dice[0]), g->decrypt(g->dice[1]), g->decrypt(g->dice[2]), g->decrypt(g->dice[3]),
                 g->diceSwapped, qPrintable(b));
        return false;
    }
    return false;
}
