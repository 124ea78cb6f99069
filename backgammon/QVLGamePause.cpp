// Pauses and the match clock in play: the pause request and Ready, the clock ticks of both
// sides with their time-outs, the pause counters and the clock strip's texts.
#include "BGMessageCodes.h"
#include "QVLGame.h"

namespace
{
// Tells whether a side in this phase has a decision to make. The clock strip asks it about both
// sides to choose whose move time to show.
bool acting(int phase)
{
    return phase == PhaseOpeningRoll || phase == PhaseBeforeRoll || phase == PhaseMoving ||
           phase == PhaseAnswerResign || phase == PhaseAnswerDouble;
}

bool paused(int phase)
{
    return phase == PhasePaused || phase == PhasePausedReady;
}
} // namespace

// Only sends the request; the own phase does not change here.
void QVLGame::RequestPause()
{
    if (pauseAllowed != 1)
        return;
    Do_SendGameMsg2(seatUserIds[1], MSG_REQUESTPAUSE, 0, nullptr, 0);
}

// The pause ends when both sides are ready. The first to press Ready waits in PhasePausedReady
// with a counter running; the second finds the other side already there and ends the pause. In
// both cases the other side is told.
void QVLGame::PauseReady()
{
    if (oppPhase == PhasePaused) {
        StartTimer(TimerOwnReady, 1000);
        ownPhase = PhasePausedReady;
        Do_SendGameMsg2(seatUserIds[1], MSG_FINISHEDPAUSE, 0, nullptr, 0);
    } else if (oppPhase == PhasePausedReady) {
        EndPause();
        Do_SendGameMsg2(seatUserIds[1], MSG_FINISHEDPAUSE, 0, nullptr, 0);
    }
    Redraw();
}

// A tick has two meanings. With the match clock it is one step of counting, and the time-out comes
// from matchClock; with the move timer the tick itself means that the time is up.
void QVLGame::OwnClockTick()
{
    if (paused(ownPhase)) {
        // A tick that falls into a pause is noted and not counted against the player.
        ownTickPaused = 1;
        StartTimer(TimerOwnMove, 0);
        return;
    }
    if (oppPhase == PhaseAnswerResign || seatedCount == 1)
        return;
    if (!moveTimerOn) {
        if (!matchClockOn)
            return;
        // The result is held until the clock has been drawn, so the strip shows the final time
        // before the time-out is handled.
        const bool out = matchClock.CheckOwnTimer();
        if (flatBoard)
            DrawFlatTimer();
        else
            DrawTimer();
        if (out)
            ClockTimeOut();
        else
            UpdateScreen();
        return;
    }
    // The move timer has run out: the other side decides whether to take the win.
    StartTimer(TimerOwnMove, 0);
    StartTimer(TimerOppMove, 0);
    // Both phases are pushed before they are overwritten, so play can return to them if the win is
    // not taken.
    pushGamePhase(GmPhs(ownPhase));
    pushOpponentGamePhase(GmPhs(oppPhase));
    ownPhase = PhaseAwaitTimeoutAnswer;
    oppPhase = PhaseAnswerTimeout;
    // A watcher's game follows the time-out on screen but must not make the offer.
    if (ownSeat >= 0)
        Do_SendGameMsg(MSG_OFFER_TIMEOUT, getrealmatchlength());
    CenterBox(QStringLiteral("You timed out, waiting for opponent"));
    UpdateScreen();
}

void QVLGame::OppClockTick()
{
    if (paused(ownPhase)) {
        oppTickPaused = 1;
        StartTimer(TimerOppMove, 0);
        return;
    }
    if (ownPhase == PhaseAnswerTimeout || seatedCount == 1)
        return;
    if (!moveTimerOn) {
        if (!matchClockOn)
            return;
        const bool out = matchClock.CheckOpponentTimer();
        if (flatBoard)
            DrawFlatTimer();
        else
            DrawTimer();
        if (out) {
            // The other client declares its own time-out; this side only keeps the match.
            StartTimer(TimerOppMove, 0);
            StartTimer(TimerOwnMove, 0);
            Do_RatedMatchSave(false);
        } else {
            UpdateScreen();
        }
        return;
    }
    StartTimer(TimerOppMove, 0);
    // A time-out on the move timer is worth the whole match: 7 points in a match to 7.
    gamePoints = getrealmatchlength();
}

// Each tick adds one to its counter, so the counters hold seconds only while these timers run at
// 1000 ms, as PauseReady starts its own.
void QVLGame::PauseTick(int id)
{
    switch (id) {
    case TimerPause:
        ++pauseSeconds;
        DrawPauseTimer();
        break;
    case TimerOwnReady:
        ++pauseWaitSeconds;
        DrawPauseWaitForOpp();
        break;
    case TimerOppReady:
        ++pauseOppWaitSeconds;
        DrawPauseOppWaitingForYou();
        break;
    default:
        break;
    }
}

// Returns false, with the outputs untouched, when the match clock is off or neither side is to
// act. Any of the pointers may be null. The own side is tested first, so its time is shown if both
// sides are acting.
bool QVLGame::ClockStripTexts(QString* oppReserve, QString* moveTime, QString* ownReserve) const
{
    if (!matchClockOn)
        return false;
    char text[BGClock::TextSize] = {};
    QString move;
    if (acting(ownPhase)) {
        matchClock.GetOwnMovetime(text);
        move = QStringLiteral("-->> ") + QString::fromLatin1(text);
    } else if (acting(oppPhase) || ownPhase == PhaseAwaitDoubleAnswer) {
        matchClock.GetOpponentMovetime(text);
        move = QString::fromLatin1(text) + QStringLiteral(" <<--");
    } else {
        return false;
    }
    if (moveTime)
        *moveTime = move;
    matchClock.GetOpponentGametime(text);
    if (oppReserve)
        *oppReserve = QString::fromLatin1(text);
    matchClock.GetOwnGametime(text);
    if (ownReserve)
        *ownReserve = QString::fromLatin1(text);
    return true;
}
