// Resigns: the own offer and its question, the answer to the other side's offer, the answer to a
// time-out offer, and the end of a match on the clock.
#include "BGMessageCodes.h"
#include "BGTableLink.h"
#include "QVLGame.h"
#include "QVLPrompter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

namespace
{
enum { ButtonRoll = 0x08 };
}

int QVLGame::ResignQuestion(int cube)
{
    const QString text = QCoreApplication::translate("QVLGame", "Do you want to resign?");
    QStringList buttons;
    for (int n = 1; n <= 3; ++n)
        buttons << QStringLiteral("  %1 points  ").arg(n * cube);
    buttons << QStringLiteral("  Cancel  ");
    const int chosen = tableLink ? tableLink->ChoiceBox(text, buttons, 3) : externChoiceBox(text, buttons, 3, 18);
    return chosen >= 0 && chosen <= 2 ? chosen + 1 : 0;
}

void QVLGame::SendResign()
{
    if (oppPhase == PhaseAnswerResign || resignDialogOpen)
        return;
    resignDialogOpen = true;
    const int cube = 1 << cubeExponent;
    const int askedOwn = ownPhase;
    const int askedOpp = oppPhase;
    const int askedExponent = cubeExponent;
    QPointer<QVLGame> self(this);
    const int n = ResignQuestion(cube);
    if (!self)
        return;
    resignDialogOpen = false;
    if (n < 1 || n > 3)
        return;
    if (ownPhase != askedOwn || oppPhase != askedOpp || cubeExponent != askedExponent) {
        qInfo() << "Backgammon: resign answered after the game moved on, dropped";
        return;
    }
    gamePoints = n * cube;
    if (ownSeat >= 0) {
        // In a bot match the send rule keeps the offer off the table; the bot hears it by timer.
        Do_SendGameMsg(MSG_RESIGNREQUEST, gamePoints);
        if (botMatch && ownBoard[0] != 15) {
            botStep = 4;
            pauseSeconds = gamePoints;
            StartTimer(TimerBot, 750);
        }
    }
    pushGamePhase(GmPhs(ownPhase));
    ownPhase = PhaseLocked;
    if (moveTimerOn) {
        StartTimer(TimerOwnMove, 0);
        StartTimer(TimerOppMove, 0);
    }
    if (matchClockOn) {
        StartTimer(TimerOwnMove, 0);
        matchClock.SetOpponentMoveTimer();
        StartTimer(TimerOppMove, resignHaltsClock ? 0 : 1000);
    }
}

void QVLGame::ResignMatch(int points)
{
    if (points <= 0)
        return;
    increalscore(1, points);
    if (getrealscore(1) >= getrealmatchlength())
        DoEndMatch_Loser(points);
}

void QVLGame::AnswerResign(bool accept)
{
    ownPhase = popGamePhase();
    oppPhase = popOpponentGamePhase();
    if (!accept) {
        Do_SendGameMsg(MSG_REJECTRESIGN, gamePoints);
        Redraw();
        resumeOppTurnTimer();
        return;
    }
    increalscore(0, gamePoints);
    ML_addMove(1, MovForfeit, gamePoints);
    ownButtons = qint8(quint8(ownButtons) & ~ButtonRoll);
    sendButtons();
    Do_SendGameMsg(MSG_ACCEPTRESIGN, gamePoints);
    // The end of the game may show a modal box, inside which the game can go away.
    QPointer<QVLGame> self(this);
    endGameWon(gamePoints, 0);
    if (!self)
        return;
    stopBothTicks();
    Do_RatedMatchSave(false);
}

void QVLGame::AnswerTimeout(bool takeWin)
{
    ownPhase = popGamePhase();
    oppPhase = popOpponentGamePhase();
    if (!takeWin) {
        Do_SendGameMsg(MSG_REJECT_TIMEOUT_RESIGN, gamePoints);
        Redraw();
        if (moveTimerOn || matchClockOn)
            StartTimer(TimerOwnMove, 0);
        if (matchClockOn)
            matchClock.SetOpponentMoveTimer();
        return;
    }
    increalscore(0, gamePoints);
    ML_addMove(1, MovForfeit, gamePoints);
    ownButtons = qint8(quint8(ownButtons) & ~ButtonRoll);
    sendButtons();
    Do_SendGameMsg(MSG_ACCEPT_TIMEOUT_RESIGN, gamePoints);
    QPointer<QVLGame> self(this);
    endGameWon(gamePoints, 1);
    if (self)
        stopBothTicks();
}

// The own reserve has run out: the match is lost on time, here and (by MSG_MATCH_OVER) there.
void QVLGame::ClockTimeOut()
{
    if (matchClockOn) {
        StartTimer(TimerOwnMove, 0);
        StartTimer(TimerOppMove, 0);
    }
    pushGamePhase(GmPhs(ownPhase));
    ownPhase = PhaseLocked;
    QPointer<QVLGame> self(this);
    if (ownSeat < 0) {
        const QString name = QString::fromLatin1(playerNames[0] ? playerNames[0] : "");
        MsgBox(QStringLiteral("%1 timed out.\nMatch Over").arg(name), QStringLiteral("Match Over"), 0);
        return;
    }
    const int length = getrealmatchlength();
    Do_SendGameMsg(MSG_MATCH_OVER, length);
    // The match is settled before the box opens: nothing that happens while it is open can undo it.
    const int points = length - getrealscore(1);
    setrealscore(1, length);
    ML_addMove(0, MovForfeit, points);
    MsgBox(QStringLiteral("       You timed out.          \n           Match Over       "),
           QStringLiteral("Match Over"), 0);
    if (!self)
        return;
    ownPhase = PhaseBeforeRoll;
    oppPhase = PhaseOpponentTurn;
    Redraw();
    DoEndMatch_Loser(points);
}
