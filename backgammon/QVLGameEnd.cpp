// The end of a game and of a match. Each client ends every game by itself: the winner's side
// through its own last checker or the other side's answer, the loser's side through the other
// side's message or its own answer. The callers have already added the points to the winner's
// score.
#include "BGMessageCodes.h"
#include "QVLGame.h"

#include <QFile>

#include <algorithm>

namespace
{

enum { SoundGameWon = 3, SoundGameLost = 6, SoundMatchWon = 7, SoundMatchLost = 1 };

} // namespace

void QVLGame::resetForNextGame()
{
    SetNewBoard();
    for (int i = 0; i < 4; ++i) {
        oppDice[i] = 0;
        setrealdice(i, 0);
        turnMoves[i] = BGMoveRecord();
        oppTurnMoves[i] = BGMoveRecord();
    }
    cubeExponent = cubeOwner = 0;
}

void QVLGame::resultBox(const QString& text)
{
    DrawPanels();
    CenterBox2(text, QString());
    UpdateScreen();
}

// A full redraw, so that buttons cleared with the match's end go too; the redraw draws the box.
void QVLGame::showMatchResult(const QString& first, const QString& second)
{
    matchResultLines = QStringList{first, second};
    Redraw();
    UpdateScreen();
}

void QVLGame::DoEndGame_Winner(int points)
{
    stopTurnTicks();
    if (ownSeat >= 0) {
        ML_EndGame(0, points);
        ML_NewGame(getrealscore(0), getrealscore(1));
    }
    for (int i = 0; i < 4; ++i)
        setrealdice(i, 0);
    ownPhase = oppPhase = PhaseOpeningRoll;
    StartTimer(TimerOwnMove, 0);
    StartTimer(TimerOppMove, 0);
    Redraw();
    ownTurn = true;
    lastGameWinner = 0;

    if (ownSeat < 0) {
        playSound(SoundGameWon);
        resultBox(QString::fromLatin1(playerNames[0] ? playerNames[0] : "") + QStringLiteral(" won the game!"));
    } else if (!oppNoHitLoss) {
        playSound(SoundGameWon);
        resultBox(QStringLiteral("Game Over!"));
    } else {
        playSound(SoundGameWon);
        DrawPanels();
        MsgBox(QStringLiteral("Your opponent hit you,\nand you won the game!"), QStringLiteral("Game Over"), 2);
        oppNoHitLoss = false;
    }

    setButtonBit(0x80, true);
    setButtonBit(0x40, false);
    setButtonBit(ButtonUndo, false);
    setButtonBit(ButtonDone | ButtonRoll, false);
    setButtonBit(0x10, true);

    resetForNextGame();
    ownPhase = PhaseOpeningRoll;
    StartTimer(TimerOwnMove, 0);
    StartTimer(TimerOppMove, 0);
    StartTimer(TimerNewGame, 1500);
}

void QVLGame::DoEndGame_Loser(int points)
{
    stopTurnTicks();
    if (ownSeat >= 0) {
        ML_EndGame(1, points);
        ML_NewGame(getrealscore(0), getrealscore(1));
    }
    ownPhase = PhaseLocked;
    resetForNextGame();
    setButtonBit(0x80, true);
    setButtonBit(0x40, false);
    setButtonBit(ButtonUndo, false);
    setButtonBit(ButtonDone | ButtonRoll, false);
    setButtonBit(0x10, true);
    ownTurn = true;
    lastGameWinner = 1;

    playSound(SoundGameLost);
    if (ownSeat < 0) {
        resultBox(QString::fromLatin1(playerNames[1] ? playerNames[1] : "") + QStringLiteral(" won the game!"));
    } else if (!ownNoHitLoss) {
        resultBox(QStringLiteral("Game Over!"));
    } else {
        DrawPanels();
        MsgBox(QStringLiteral("You hit your opponent,\nand you lost the game!"), QStringLiteral("Game Over"), 2);
    }
    StartTimer(TimerNewGame, 2000);
}

void QVLGame::deleteAutosave()
{
    note("DeleteAutosave", 0, 0);
    DeleteMLXFile();
}

void QVLGame::matchStartAgain()
{
    ownPhase = PhaseMatchStart;
    if (chosenMatchLength <= 0)
        chosenMatchLength = noHitRule ? 1 : 3;
    if (ownSeat >= 0)
        DrawOpeningOptions();
    UpdateScreen();
}

void QVLGame::DoEndMatch_Winner(int points, short reason)
{
    if (matchClockOn || moveTimerOn) {
        StartTimer(TimerOwnMove, 0);
        StartTimer(TimerOppMove, 0);
    }
    if (ownSeat >= 0) {
        ML_EndMatch(0, points);
        // Only the winner reports a match between two people.
        if (getrealscore(1) < getrealscore(0)) {
            ReportFinalResults(reason);
            ReportCurrentScore();
            Do_RatedMatchFinish();
        }
    }
    ownPhase = oppPhase = PhaseMatchOver;
    matchResultLines.clear();
    Redraw();

    if (ownSeat < 0) {
        showMatchResult(QString::fromLatin1(playerNames[0] ? playerNames[0] : "") + QStringLiteral(" won the match"),
                        QStringLiteral("Final score %1 - %2").arg(getrealscore(0)).arg(getrealscore(1)));
    } else if (!oppNoHitLoss) {
        // The score goes into the box: the length and the other score are cleared below, so a
        // later redraw's panels no longer show it.
        showMatchResult(QStringLiteral("Match Over!"),
                        QStringLiteral("You won the match %1 - %2").arg(getrealscore(0)).arg(getrealscore(1)));
    } else {
        DrawPanels();
        MsgBox(QStringLiteral("Your opponent hit you,\nand you won the match! "), QStringLiteral("Match Over"), 2);
        oppNoHitLoss = false;
    }
    playSound(SoundMatchWon);

    if (matchLogOn)
        ML_SaveMatFile(1);
    deleteAutosave();

    restoredMatch = false;
    setrealmatchlength(0);
    setrealscore(1, 0);
    cubeExponent = cubeOwner = 0;
    if (ownSeat == 1 || botMatch)
        startPanelOnClick = true;
}

void QVLGame::DoEndMatch_Loser(int points)
{
    setButtonBit(ButtonRoll, false);
    setButtonBit(0x40, false);
    stopTurnTicks();
    if (ownSeat >= 0) {
        ML_EndMatch(1, points);
        // The bot cannot report its own win; the human reports it.
        if (botMatch && getrealscore(0) < getrealscore(1)) {
            ReportFinalResults(0);
            ReportCurrentScore();
            Do_RatedMatchFinish();
        } else if (!botMatch) {
            // The winner's report drops the site's copy, but this side's last store may reach the
            // site after it: this side drops the copy as well, after its own last store.
            cancelStoredMatch();
        }
    }
    playSound(SoundMatchLost);
    ownPhase = oppPhase = PhaseMatchOver;
    matchResultLines.clear();
    const QString winner = QString::fromLatin1(playerNames[1] ? playerNames[1] : "");
    const int winnerScore = getrealscore(1);
    const int loserScore = getrealscore(0);
    if (ownSeat < 0) {
        showMatchResult(winner + QStringLiteral(" won the match"),
                        QStringLiteral("Final score %1 - %2").arg(winnerScore).arg(loserScore));
    } else if (!ownNoHitLoss) {
        showMatchResult(QStringLiteral("Match Over"),
                        QStringLiteral("%1 won the match %2 - %3").arg(winner).arg(winnerScore).arg(loserScore));
    } else {
        Redraw();
        MsgBox(QStringLiteral("You hit your opponent,\nand lost the match."), QStringLiteral("Match Over"), 2);
    }
    if (matchLogOn)
        ML_SaveMatFile(1);
    deleteAutosave();
    if (ownSeat == 1 || botMatch) {
        restoredMatch = false;
        startPanelOnClick = true;
    }
}

void QVLGame::WinByBearOff()
{
    int kind = 2;
    if (oppBoard[0] >= 1)
        kind = 1;
    else if (oppBoard[25] >= 1 || std::any_of(oppBoard + 19, oppBoard + 25, [](int n) { return n >= 1; }))
        kind = 3;
    const int points = kind * (1 << qBound(0, cubeExponent, 6));
    increalscore(0, points);
    if (getrealscore(0) < getrealmatchlength())
        DoEndGame_Winner(points);
    else
        DoEndMatch_Winner(points, 0);
}

void QVLGame::EndGame()
{
    const int length = getrealmatchlength();
    const int own = getrealscore(0);
    const int opp = getrealscore(1);
    if (!ownNick || ownSeat < 0 || length <= 0 || own >= length || opp >= length)
        return;
    const bool begun = own > 0 || opp > 0 || (ownPhase >= PhaseOpeningRolled && oppPhase >= PhaseOpeningRolled);
    if (begun && seatedCount2 <= 0) {
        SetStateOwnerToSelf();
        Do_RatedMatchSave(false);
        ML_WriteFile();
        ReportFinalResults(0);
    } else if (!begun && seatedCount2 == 1) {
        Do_RatedMatchCancel();
    }
}
