#pragma once

#include <QObject>

class QTimer;
class VelmorGame;

// One repeating timer of a game for one timer id; its ticks go to the game's timerHasFired.
class QVLTimer : public QObject
{
    Q_OBJECT

public:
    explicit QVLTimer(VelmorGame* game);

    // Keeps the id and (re)starts the timer with the interval; a running timer restarts from zero.
    void setTimer(int id, int ms);
    void stop();
    bool isActive() const;
    int interval() const;
    int remainingTime() const;

public slots:
    void QVLTimerSlot();

private:
    VelmorGame* game; // not owned: the game owns its timers
    QTimer* timer;    // child object
    int timerId = 0;
};
