/*
 * Wraps a QTimer that passes each timeout to the game's timerHasFired with the id last given to
 * setTimer; the game must outlive it while the timer runs.
 */
#include "QVLTimer.h"

#include "VelmorGame.h"

#include <QTimer>

QVLTimer::QVLTimer(VelmorGame* game) : game(game), timer(new QTimer(this))
{
    connect(timer, &QTimer::timeout, this, &QVLTimer::QVLTimerSlot);
}

void QVLTimer::setTimer(int id, int ms)
{
    timerId = id;
    timer->start(ms);
}

void QVLTimer::stop()
{
    timer->stop();
}

bool QVLTimer::isActive() const
{
    return timer->isActive();
}

int QVLTimer::interval() const
{
    return timer->interval();
}

int QVLTimer::remainingTime() const
{
    return timer->remainingTime();
}

void QVLTimer::QVLTimerSlot()
{
    game->timerHasFired(timerId);
}
