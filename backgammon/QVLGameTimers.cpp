// The game's timers (ids 100 to 124) and the end of the own move. The host's timers repeat, so a
// timer meant to fire once stops itself before it acts.
#include "BGGameMsgCodec.h"
#include "BGMessageCodes.h"
#include "QVLGame.h"

#include <cstdlib>
#include <cstring>

// Each fired id leads to one action, and an id without a case is ignored. StartTimer with 0 stops
// a timer. The one-shot cases do this first, so that an action which starts the same timer again
// is not cancelled by a late stop. The two move clocks and the pause ids stay running here and are
// left to their tick methods.
void QVLGame::OnTimerFired(unsigned int id)
{
    switch (id) {
    case TimerOpeningTie:
    case TimerReceivedBox:
    case TimerOwnDoubleBox:
        StartTimer(int(id), 0);
        Redraw();
        break;
    case TimerNewGame:
        NewGameTick();
        break;
    case TimerNoMove:
        StartTimer(TimerNoMove, 0);
        // The saved phase must come back before EndMove. On the own side EndMove empties the phase
        // stack and sets the next phase; on the bot's side it reads ownPhase to decide which move
        // records to clear.
        ownPhase = popGamePhase();
        EndMove();
        Redraw();
        break;
    case TimerOwnMove:
        OwnClockTick();
        break;
    case TimerAutoBearOff:
        StartTimer(TimerAutoBearOff, 0);
        ownPhase = popGamePhase();
        Do_AutoBearOff();
        // The automatic bear-off can take the last checker; that wins the game as a click would.
        if (ownBoard[0] == 15 && ownPhase == PhaseOpponentTurn)
            WinByBearOff();
        break;
    case TimerRestoreQuestion:
        RestoreQuestion();
        break;
    case TimerOppMove:
        OppClockTick();
        break;
    case TimerBot:
        StartTimer(TimerBot, 0);
        // Step 1 asks for BOT_DoMove(1) and steps 2 to 4 for BOT_DoMove(2); with any other step
        // the timer just ends.
        if (botStep == 1)
            BOT_DoMove(1);
        else if (botStep >= 2 && botStep <= 4)
            BOT_DoMove(2);
        break;
    case TimerBotReplayEnd:
        StartTimer(TimerBotReplayEnd, 0);
        EndMove();
        break;
    case TimerBotReplay:
        StartTimer(TimerBotReplay, 0);
        BOT_CycleBOTMove();
        break;
    case TimerOppMoveLater:
        StartTimer(TimerOppMoveLater, 0);
        StartTimer(TimerOppMove, matchClockOn ? 1000 : ownMoveTime());
        matchClock.SetOpponentMoveTimer();
        break;
    case TimerPause:
    case TimerOwnReady:
    case TimerOppReady:
        PauseTick(int(id));
        break;
    default:
        break;
    }
}

void QVLGame::NewGameTick()
{
    StartTimer(TimerNewGame, 0);
    for (int i = 0; i < 4; ++i)
        setrealdice(i, 0);
    // Both sides go back to the opening roll, and both move timers stop so that no move time runs
    // during it.
    ownPhase = oppPhase = PhaseOpeningRoll;
    StartTimer(TimerOwnMove, 0);
    StartTimer(TimerOppMove, 0);
    setButtonBit(ButtonRoll, true);
    Redraw();
}

void QVLGame::RestoreQuestion()
{
    StartTimer(TimerRestoreQuestion, 0);
    const QString who = QString::fromLatin1(playerNames[1] ? playerNames[1] : "");
    // A box of type 3 answers yes or no; the host's boxes give no third answer.
    const bool yes =
        MsgBox3(QStringLiteral("Do you want to restore it?"), QStringLiteral("Previous Match Found with ") + who);
    ownPhase = PhaseBeforeRoll;
    if (yes) {
        // A restored match must not reach the lines below, which cancel it and tell the opponent
        // to remove the saved file.
        Do_RatedMatchRestore(false);
        return;
    }
    Do_RatedMatchCancel();
    Do_SendGameMsg2(seatUserIds[1], MSG_REMOVESAVEDFILE, 0, nullptr, 0);
    ownPhase = PhaseMatchStart;
    // A length already chosen is kept; without one the match goes to 1 point under the no-hit rule
    // and to 3 otherwise.
    if (chosenMatchLength <= 0)
        chosenMatchLength = noHitRule ? 1 : 3;
    if (ownSeat >= 0)
        DrawOpeningOptions();
    UpdateScreen();
}

// Ends the move of whichever side is on turn. In a bot match with ownTurn false it is the bot's
// move, which is reported and saved in the first branch; everything after that branch is the own
// move.
void QVLGame::EndMove()
{
    if (botMatch && !ownTurn) {
        // The bot's move has ended.
        ownTurn = false;
        const char* bot = playerNames[1] ? playerNames[1] : "";
        const int len = int(std::strlen(bot));
        Do_Receive_Player(-1, MSG_ENDMOVE, 0, const_cast<char*>(bot), len);
        Do_BOTSendGameMsg(MSG_ENDMOVE, 0, bot, len);
        for (int i = 0; i < 4; ++i) {
            turnMoves[i] = BGMoveRecord();
            if (ownPhase != PhaseMoving)
                oppTurnMoves[i] = BGMoveRecord();
        }
        // The save runs with the state owner set to the own player, so the previous nick is copied
        // first and put back afterwards.
        char keep[sizeof stateOwnerNick];
        std::memcpy(keep, stateOwnerNick, sizeof keep);
        SetStateOwnerToSelf();
        Do_RatedMatchSave(false);
        std::memcpy(stateOwnerNick, keep, sizeof keep);
        return;
    }

    ownPhaseDepth = oppPhaseDepth = savedOwnPhaseDepth = savedOppPhaseDepth = 0;
    if (matchClockOn) {
        char text[BGClock::TextSize] = {};
        matchClock.GetOwnGametime(text);
        // An own match time of 00:00 ends the move as a time-out. The return comes before the
        // board, the log entry and MSG_ENDMOVE, so the turn is not passed on.
        if (std::strcmp(text, "00:00") == 0) {
            if (flatBoard)
                DrawFlatTimer();
            else
                DrawTimer();
            ClockTimeOut();
            return;
        }
    }
    ReportCurrentScore();

    if (ownSeat >= 0) {
        const QByteArray board = BGGameMsgCodec::rehash(oppBoard, ownBoard);
        Do_SendGameMsg(MSG_2REHASH, 0, board.constData(), board.size());
    }

    ML_WriteFile();
    int moves[4][3];
    for (int i = 0; i < 4; ++i) {
        moves[i][0] = turnMoves[i].from;
        moves[i][1] = turnMoves[i].dieSlot;
        moves[i][2] = turnMoves[i].hitPoint;
    }
    // The roll is logged as a two-digit number: dice 5 and 3 give 53. Played dice are stored
    // negative, hence the abs. This has to precede the loop below, which clears the dice and the
    // move records.
    ML_addMove(0, MovRoll, std::abs(getrealdice(0)) * 10 + std::abs(getrealdice(1)), moves);

    for (int i = 0; i < 4; ++i) {
        oppDice[i] = 0;
        setrealdice(i, 0);
        turnMoves[i] = BGMoveRecord();
        if (oppPhase != PhaseMoving)
            oppTurnMoves[i] = BGMoveRecord();
    }
    ownTurn = false;

    // In a bot match the send itself starts the bot's step (timer 115 after 100 ms).
    if (ownSeat >= 0)
        Do_SendGameMsg(MSG_ENDMOVE, 0);

    // The opponent's timer starts and the own one stops. It ticks every 1000 ms with the match
    // clock, or runs for the whole move time with only the move timer on.
    if (matchClockOn) {
        StartTimer(TimerOppMove, 1000);
        matchClock.SetOpponentMoveTimer();
        StartTimer(TimerOwnMove, 0);
    } else if (moveTimerOn) {
        StartTimer(TimerOppMove, ownMoveTime());
        StartTimer(TimerOwnMove, 0);
    }

    ownPhase = PhaseOpponentTurn;
    oppPhase = PhaseBeforeRoll;

    setButtonBit(0x40, false);
    setButtonBit(ButtonUndo, false);
    setButtonBit(ButtonRoll, false);
    ownButtons = qint8(quint8(ownButtons) & ~ButtonDone);

    char keep[sizeof stateOwnerNick];
    std::memcpy(keep, stateOwnerNick, sizeof keep);
    SetStateOwnerToSelf();
    Do_RatedMatchSave(false);
    std::memcpy(stateOwnerNick, keep, sizeof keep);

    // New numbers are drawn only if the stored next roll decrypts to 0; a roll already waiting is
    // kept.
    if (decrypt(nextRoll[0]) == 0)
        SetRandomizedNumbers();

    matchClock.SaveValues(&clockSlot);
    char clock[_BGClockSave::Size];
    clockSlot.toBytes(clock);
    // Against the bot no one sits at the other seat; user 0 would be the whole table.
    if (seatUserIds[1] != 0)
        Do_SendGameMsg2(seatUserIds[1], MSG_TIMERINFO, 0, clock, _BGClockSave::Size);
}
