// The other player's offers and answers as this side applies them: resigns, doubles, time-outs,
// the no-hit forfeit, the match lost on time, pauses and the clock snapshot. Every value passes
// the range check; only the other seat's player (or the local bot) is heard.
#include "BGMessageCodes.h"
#include "BGRangeCheck.h"
#include "QVLGame.h"

#include <QDebug>
#include <QPointer>

namespace
{
// Applies the other player's offers, answers, pauses and clock data to this side's phases, score,
// cube and ticks. ReceiveCubeMessage first filters by code, sender and, for part of the codes, by
// the state of play, and then handles the message in one switch. An offer pushes both phases and
// puts the own side in an answering phase; an answer to an own offer pops them and either resumes
// play or ends the game. Points are added to the score before a game is ended, because the ending
// compares the score with the match length. Message boxes let other events run, so members are
// touched after one only if the object still exists.
enum { TimerMessageBox = 104, ButtonRoll = 0x08 };
}

// An own resign offer saves only the own phase: the other side's phase returns only when one
// was saved, never the stale bottom of an empty stack.
void QVLGame::returnOppPhaseOfOwnOffer()
{
    if (oppPhaseDepth > 0)
        oppPhase = popOpponentGamePhase();
}

// Returns false for a code that is not handled here. Returns true for the listed codes even when
// the message is ignored or its value refused, so true does not mean that anything changed.
bool QVLGame::ReceiveCubeMessage(int fromUser, int low, int value, char* data, int len)
{
    switch (low) {
    case MSG_RESIGNREQUEST:
    case MSG_ACCEPTRESIGN:
    case MSG_CUBING:
    case MSG_ACCEPTCUBE:
    case MSG_REJECTRESIGN:
    case MSG_REJECTCUBE:
    case MSG_OFFER_TIMEOUT:
    case MSG_ACCEPT_TIMEOUT_RESIGN:
    case MSG_REJECT_TIMEOUT_RESIGN:
    case MSG_NOHIT_RESIGN:
    case MSG_MATCH_OVER:
    case MSG_REQUESTPAUSE:
    case MSG_PAUSERESPONSE:
    case MSG_FINISHEDPAUSE:
    case MSG_TIMERINFO:
        break;
    default:
        return false;
    }
    if (!isFromOpponent(fromUser)) {
        qWarning() << "Backgammon: message" << low << "from user" << fromUser << "ignored";
        return true;
    }
    // Offers, the answers that go back to the game, and pauses keep both sides in play.
    switch (low) {
    case MSG_RESIGNREQUEST:
    case MSG_CUBING:
    case MSG_ACCEPTCUBE:
    case MSG_REJECTRESIGN:
    case MSG_OFFER_TIMEOUT:
    case MSG_REJECT_TIMEOUT_RESIGN:
    case MSG_REQUESTPAUSE:
    case MSG_PAUSERESPONSE:
    case MSG_FINISHEDPAUSE:
        // The listed codes not tested here either end the game or the match, or carry the clock
        // snapshot.
        if (!playFits("offer, answer or pause message"))
            return true;
        break;
    default:
        break;
    }
    // Boxes and game ends below can destroy this object; the pointer then becomes null and the
    // cases stop using members.
    QPointer<QVLGame> self(this);

    switch (low) {
    case MSG_RESIGNREQUEST:
        if (!BGRangeCheck::check(BGRangeCheck::Points, value, "resign offer"))
            return true;
        gamePoints = value;
        // Both phases are saved before they are overwritten; a rejected offer needs them to return
        // to play.
        pushGamePhase(GmPhs(ownPhase));
        pushOpponentGamePhase(GmPhs(oppPhase));
        ownPhase = PhaseAnswerResign;
        oppPhase = PhaseAwaitResignAnswer;
        // The own side has to answer, so the clock passes to it. With resignHaltsClock its tick
        // stays stopped while the player decides.
        if (matchClockOn) {
            StartTimer(TimerOppMove, 0);
            matchClock.SetOwnMoveTimer();
            StartTimer(TimerOwnMove, resignHaltsClock ? 0 : 1000);
        } else if (moveTimerOn) {
            StartTimer(TimerOppMove, 0);
        }
        Redraw();
        return true;

    case MSG_ACCEPTRESIGN:
        if (!BGRangeCheck::check(BGRangeCheck::Points, value, "accepted resign"))
            return true;
        // The own resign was accepted, so the other side, 1, gets the points and the own side, 0,
        // is recorded as forfeiting.
        increalscore(1, value);
        ML_addMove(0, MovForfeit, value);
        // Popped before endGameLost, which sets the own phase itself; a later pop would overwrite
        // that phase with the one from before the offer.
        ownPhase = popGamePhase();
        returnOppPhaseOfOwnOffer();
        Redraw();
        endGameLost(value);
        return true;

    case MSG_CUBING:
        // The cube pictures end at 64: a double past them is not taken up.
        if (cubeExponent >= 6 || !BGRangeCheck::check(BGRangeCheck::CubeExponent, value, "double")) {
            qWarning() << "Backgammon: double at cube exponent" << cubeExponent << "ignored";
            return true;
        }
        // Holds the offered exponent, not points. AnswerDouble sends it back with the take or
        // drop, and the offering side uses it to record a drop. cubeExponent does not change until
        // the take.
        gamePoints = value;
        pushGamePhase(GmPhs(ownPhase));
        pushOpponentGamePhase(GmPhs(oppPhase));
        ownPhase = PhaseAnswerDouble;
        oppPhase = PhaseAwaitDoubleAnswer;
        Redraw();
        if (moveTimerOn) {
            StartTimer(TimerOppMove, 0);
            startOwnMoveTimer(false);
        }
        if (matchClockOn) {
            StartTimer(TimerOppMove, 0);
            // The clock is turned to the own side before its one-second tick starts.
            matchClock.SetOwnMoveTimer();
            StartTimer(TimerOwnMove, 1000);
        }
        return true;

    case MSG_ACCEPTCUBE:
        // Refused before the pops, so the phases and stacks keep their state.
        if (cubeExponent >= 6) {
            qWarning() << "Backgammon: take at cube exponent" << cubeExponent << "ignored";
            return true;
        }
        // Removes what DoACube pushed. The values are then replaced, because after a take the own
        // side goes on to its roll.
        ownPhase = popGamePhase();
        oppPhase = popOpponentGamePhase();
        ownPhase = PhaseBeforeRoll;
        oppPhase = PhaseOpponentTurn;
        startOwnMoveTimer(false);
        if (moveTimerOn || matchClockOn)
            StartTimer(TimerOppMove, 0);
        // The other side took the cube and owns it, which closes the own cube area to a further
        // double.
        cubeOwner = 1;
        ownTurn = true;
        setButton(ButtonRoll);
        // Raised before the take is recorded: from exponent 0 it becomes 1 and the take is written
        // as 2, the same value DoACube wrote for the double.
        cubeExponent += 1;
        ML_addMove(1, MovTake, 1 << cubeExponent);
        Redraw();
        return true;

    case MSG_REJECTRESIGN:
        // Against the bot the offer locked the own side too: it returns, or the user could never
        // act again.
        if (!botMatch || ownPhaseDepth > 0)
            ownPhase = popGamePhase();
        returnOppPhaseOfOwnOffer();
        CenterBox(QStringLiteral("Resign Rejected"));
        UpdateScreen();
        // Play goes on from the interrupted turn, so the clock's move setting is not renewed.
        startOwnMoveTimer(false);
        if (moveTimerOn || matchClockOn)
            StartTimer(TimerOppMove, 0);
        ownTurn = true;
        StartTimer(TimerMessageBox, 2000);
        return true;

    case MSG_REJECTCUBE: {
        ownPhase = popGamePhase();
        oppPhase = popOpponentGamePhase();
        // The win is worth the cube before the double: at exponent 1 the own side scores 2.
        const int cube = 1 << cubeExponent;
        increalscore(0, cube);
        setButton(ButtonRoll);
        // The drop is recorded at the offered value, taken from the exponent that came back. If
        // that is out of range, the next exponent is used, capped at 6: at exponent 2 the record
        // shows 8 while 4 points are won.
        const int offered = BGRangeCheck::check(BGRangeCheck::CubeExponent, value, "dropped double")
                                ? value
                                : qMin(cubeExponent + 1, 6);
        ML_addMove(1, MovDrop, 1 << offered);
        endGameWon(cube, 0);
        return true;
    }

    case MSG_OFFER_TIMEOUT:
        // A repeated offer would push the answering phase itself, and one answer would then no
        // longer bring play back.
        if (ownPhase == PhaseAnswerTimeout)
            return true;
        if (!BGRangeCheck::check(BGRangeCheck::MatchLength, value, "time-out offer"))
            return true;
        if (moveTimerOn || matchClockOn)
            StartTimer(TimerOwnMove, 0);
        // Runs while the phases are still those from before the question.
        Do_RatedMatchSave(false);
        gamePoints = value;
        pushGamePhase(GmPhs(ownPhase));
        pushOpponentGamePhase(GmPhs(oppPhase));
        ownPhase = PhaseAnswerTimeout;
        oppPhase = PhaseAwaitTimeoutAnswer;
        Redraw();
        return true;

    case MSG_ACCEPT_TIMEOUT_RESIGN:
        if (!BGRangeCheck::check(BGRangeCheck::Points, value, "time-out win"))
            return true;
        increalscore(1, value);
        ML_addMove(0, MovForfeit, value);
        // A time-out offer saves both phases, so both are popped without a depth test, unlike an
        // own resign.
        ownPhase = popGamePhase();
        oppPhase = popOpponentGamePhase();
        endGameLost(value);
        return true;

    case MSG_REJECT_TIMEOUT_RESIGN:
        ownPhase = popGamePhase();
        oppPhase = popOpponentGamePhase();
        // The game continues with the own side to act, so its tick starts again.
        ownTurn = true;
        StartTimer(TimerMessageBox, 2000);
        if (moveTimerOn)
            startOwnMoveTimer(false);
        if (matchClockOn) {
            StartTimer(TimerOwnMove, 1000);
            matchClock.SetOwnMoveTimer();
            StartTimer(TimerOppMove, 0);
        }
        // Shown after phases and ticks are set, since messages can arrive while it is open. No
        // member is used after it.
        MsgBox(
            QStringLiteral("***************** Lucky!*****************\nYour opponent rejected your time-out resign."),
            QStringLiteral("Attention"), 0);
        return true;

    case MSG_NOHIT_RESIGN:
        if (!BGRangeCheck::check(BGRangeCheck::Points, value, "no-hit forfeit"))
            return true;
        increalscore(0, value);
        // Set before endGameWon, because the winner's ending reads this flag to choose its text
        // and then clears it.
        oppNoHitLoss = true;
        ML_addMove(1, MovForfeit, value);
        clearButton(ButtonRoll);
        Do_SendGameMsg(MSG_ACCEPT_NOHIT_RESIGN, value);
        endGameWon(value, 0);
        // Ending the game can open a box, so the object is checked before its timers are used.
        if (self && (moveTimerOn || matchClockOn))
            StartTimer(TimerOwnMove, 0);
        return true;

    case MSG_MATCH_OVER: {
        StartTimer(TimerOppMove, 0);
        // The winner gets what is missing to the match length: at 4 in a match to 7 that is 3
        // points. The score then equals the length, so the match end is called directly.
        const int points = getrealmatchlength() - getrealscore(0);
        ML_addMove(1, MovForfeit, points);
        increalscore(0, points);
        DoEndMatch_Winner(points, 1);
        return true;
    }

    case MSG_REQUESTPAUSE: {
        // Remembered so that a yes can be compared with the phases at the time of the question.
        const int askedOwn = ownPhase;
        const int askedOpp = oppPhase;
        bool yes =
            MsgBox3(QStringLiteral("Your opponent wants to pause - click Yes or No"), QStringLiteral("Pause Request"));
        if (!self)
            return true;
        // A yes given after the game moved on would pause a different situation: it is a no.
        if (yes && (ownPhase != askedOwn || oppPhase != askedOpp)) {
            qInfo() << "Backgammon: pause answered after the game moved on, refused";
            yes = false;
        }
        if (yes) {
            Do_SendGameMsg2(fromUser, MSG_PAUSERESPONSE, 1, nullptr, 0);
            // Both phases are saved under the pause before PhasePaused replaces them.
            pushGamePhase(GmPhs(ownPhase));
            pushOpponentGamePhase(GmPhs(oppPhase));
            ownPhase = oppPhase = PhasePaused;
            // Started before the box opens, so the pause is already counted while the player reads
            // it.
            StartTimer(TimerPause, 1000);
            MsgBox(QStringLiteral("You are now paused."), QStringLiteral("Pause Request"), 0);
            if (!self)
                return true;
        } else {
            Do_SendGameMsg2(fromUser, MSG_PAUSERESPONSE, 0, nullptr, 0);
        }
        Redraw();
        return true;
    }

    case MSG_PAUSERESPONSE:
        // Only 1 is a yes; any other value leaves the phases and timers alone.
        if (value == 1) {
            pushGamePhase(GmPhs(ownPhase));
            pushOpponentGamePhase(GmPhs(oppPhase));
            ownPhase = oppPhase = PhasePaused;
            StartTimer(TimerPause, 1000);
            MsgBox(QStringLiteral("Your are now paused."), QStringLiteral("Pause Request"), 0);
        } else {
            MsgBox(QStringLiteral("Your opponent rejected the Pause Request"), QStringLiteral("Pause Request"), 0);
        }
        if (self)
            Redraw();
        return true;

    case MSG_FINISHEDPAUSE:
        // Play restarts once both sides are ready. If the own side already is, this message ends
        // the pause; otherwise the other side is marked ready and the game stays paused.
        if (ownPhase == PhasePausedReady) {
            EndPause();
            MsgBox(QStringLiteral("Your opponent is ready to play - Game Restarted"), QStringLiteral("Play Alert"), 0);
        } else if (oppPhase == PhasePaused) {
            StartTimer(TimerOppReady, 1000);
            oppPhase = PhasePausedReady;
            MsgBox(QStringLiteral("Your opponent is ready to play"), QStringLiteral("Play Alert"), 0);
        }
        if (self)
            Redraw();
        return true;

    case MSG_TIMERINFO: {
        _BGClockSave save;
        // Bytes that cannot be read leave the running clock as it was.
        if (!save.fromBytes(data, len))
            return true;
        matchClock.RestoreValues(&save);
        // The snapshot has the sender's view, in which own and other side are reversed. The swap
        // has to follow the restore, which would otherwise overwrite it.
        matchClock.SwapValues();
        return true;
    }
    }
    return true;
}
