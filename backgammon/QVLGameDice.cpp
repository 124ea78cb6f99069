// The other side's turn as this side applies it: its dice, its checker moves and undos, and the
// end of its move. Every value passes the range check before it indexes a board or a die; the
// moves themselves are not judged again, since the other client may follow looser rules.
#include "BGGameMsgCodec.h"
#include "BGMessageCodes.h"
#include "BGRangeCheck.h"
#include "QVLGame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

// Replays the other side's turn on this side's copy of the boards. ReceiveDice stores the roll,
// ReceiveMove and ReceiveUndo change the boards, the used dice and the turn's move records, and
// ReceiveEndMove writes the turn to the move list before clearing it. It then scores a lost game
// or gives the turn to the own side. In both boards index 0 counts checkers borne off and 25 those
// on the bar.
enum { EvtNote = 30, SoundDiceIndex = 0, SoundHitIndex = 4, SoundMoveIndex = 8, SoundOppDiceIndex = 9 };

int byteOf(int value, int n)
{
    return BGGameMsgCodec::signedByteOf(quint32(value), n);
}

// from and to index oppBoard, slot indexes oppDice, and hit is a point of ownBoard, with no
// checker hit unless it is above 0.
struct MoveBytes {
    int from, to, slot, hit;
};

// The four bytes of a move or undo message, or false (with a trace) when one is out of range.
bool readMoveBytes(int value, MoveBytes* m, const char* where)
{
    // The fields are filled before they are checked, so after a false result they must not be used
    // as indexes.
    m->from = byteOf(value, 0);
    m->to = byteOf(value, 1);
    m->slot = byteOf(value, 2);
    m->hit = byteOf(value, 3);
    return BGRangeCheck::check(BGRangeCheck::MoveFrom, m->from, where) &&
           BGRangeCheck::check(BGRangeCheck::MoveTo, m->to, where) &&
           BGRangeCheck::check(BGRangeCheck::DieSlot, m->slot, where) &&
           BGRangeCheck::check(BGRangeCheck::HitPoint, m->hit, where);
}

} // namespace

void QVLGame::ReceiveDice(int fromUser, int value)
{
    if (fromUser == ownUserId)
        return; // the own roll coming back
    if (!playFits("dice message"))
        return;
    // A second byte of 0 marks a single opening die; otherwise both dice of a normal roll are
    // present and both are checked.
    const int first = byteOf(value, 0);
    const int second = byteOf(value, 1);
    if (!BGRangeCheck::check(BGRangeCheck::DieValue, first, "dice message") ||
        (second != 0 && !BGRangeCheck::check(BGRangeCheck::DieValue, second, "dice message")))
        return;

    if (second != 0) {
        oppDice[0] = first;
        oppDice[1] = second;
        debugLog.FMessage({EvtNote, MSG_DELIVEREDDICE},
                          QString::asprintf("Opponent dice: %d %d", first, second).toLatin1(), true);
        oppPhase = PhaseMoving;
        // The state is saved under the own nick, and the previous owner is put back afterwards.
        char keep[sizeof stateOwnerNick];
        std::memcpy(keep, stateOwnerNick, sizeof keep);
        SetStateOwnerToSelf();
        Do_RatedMatchSave(false);
        std::memcpy(stateOwnerNick, keep, sizeof keep);
        playSound(SoundOppDiceIndex);
        Redraw();
        return;
    }

    oppPhase = PhaseOpeningRolled;
    oppDice[0] = first;
    debugLog.FMessage({EvtNote, MSG_DELIVEREDDICE}, QString::asprintf("Opening dice: %d", first).toLatin1(), true);
    // The own opening die is still missing. The tick starts here only once a score exists, so not
    // at 0-0.
    if (getrealdice(0) == 0 && (getrealscore(0) > 0 || getrealscore(1) > 0))
        startOwnMoveTick(false);
    if (diceRollSound)
        playSound(SoundDiceIndex);
    HandleOpeningRoll();
}

void QVLGame::ReceiveMove(int value)
{
    MoveBytes m;
    if (!readMoveBytes(value, &m, "move message"))
        return;
    int record = 0;
    // A record with from 0 is free; the move goes into the first one.
    while (record < 4 && turnMoves[record].from != 0)
        ++record;
    if (record == 4)
        record = 0;
    // The hit point is recorded in the mover's numbering, which runs the other way: own point 20
    // becomes 5.
    turnMoves[record] = {m.from, m.slot, m.hit > 0 ? 25 - m.hit : 0};
    oppBoard[m.from] -= 1;
    oppBoard[m.to] += 1;
    // A hit takes a single checker, so the point becomes empty and the bar gains one.
    if (m.hit > 0) {
        ownBoard[25] += 1;
        ownBoard[m.hit] = 0;
        playSound(SoundHitIndex);
    } else {
        playSound(SoundMoveIndex);
    }
    // A negative die is a used one; its value stays readable for the move list.
    if (oppDice[m.slot] > 0)
        oppDice[m.slot] = -oppDice[m.slot];
    Redraw();
}

void QVLGame::ReceiveUndo(int value)
{
    MoveBytes m;
    if (!readMoveBytes(value, &m, "undo message"))
        return;
    // Searches from the end for the latest record in use: with records 0 and 1 filled it clears 1.
    int record = 3;
    while (record > 0 && turnMoves[record].from == 0)
        --record;
    turnMoves[record] = BGMoveRecord();
    oppBoard[m.from] += 1;
    oppBoard[m.to] -= 1;
    if (m.hit > 0) {
        // Reverses the hit: the checker leaves the bar and stands alone on its point again.
        ownBoard[25] -= 1;
        ownBoard[m.hit] = 1;
        playSound(SoundHitIndex);
    } else {
        playSound(SoundMoveIndex);
    }
    oppDice[m.slot] = -oppDice[m.slot];
    Redraw();
}

void QVLGame::ReceiveEndMove()
{
    if (!playFits("end of move message"))
        return;
    stopTurnTicks();
    int moves[4][3];
    for (int i = 0; i < 4; ++i) {
        moves[i][0] = turnMoves[i].from;
        moves[i][1] = turnMoves[i].dieSlot;
        moves[i][2] = turnMoves[i].hitPoint;
    }
    // Dice become a two-digit number without their used marks: 5 and -3 give 53. This must precede
    // the clearing below.
    ML_addMove(1, MovRoll, std::abs(oppDice[0] * 10) + std::abs(oppDice[1]), moves);

    if (ownBoard[0] != 15 && oppBoard[0] == 15) {
        // The other side bore off its last checker: the own side lost this game.
        int m = 2;
        // One checker borne off makes it a single loss. With none off, a checker on the bar or on
        // points 19 to 24, the winner's home, makes it triple; otherwise it is double.
        if (ownBoard[0] >= 1)
            m = 1;
        else if (ownBoard[25] > 0 || std::any_of(ownBoard + 19, ownBoard + 25, [](int n) { return n > 0; }))
            m = 3;
        // The bound keeps the shift between 1 and 64. A triple loss at exponent 2 costs 3 * 4 = 12
        // points.
        const int points = m * (1 << qBound(0, cubeExponent, 6));
        increalscore(1, points);
        if (getrealscore(1) < getrealmatchlength())
            DoEndGame_Loser(points);
        else
            DoEndMatch_Loser(points);
        return;
    }
    // The own turn is already under way, so its dice and records must not be cleared.
    if (ownPhase == PhaseBeforeRoll || ownPhase == PhaseMoving) {
        ML_WriteFile();
        return;
    }

    // During the opening, or once a side has all 15 checkers off, the phases stay as they are and
    // no tick starts.
    const bool opening = ownPhase == PhaseOpeningRoll || ownPhase == PhaseOpeningRolled;
    const bool allOff = ownBoard[0] == 15 || oppBoard[0] == 15;
    if (!opening && !allOff) {
        ownPhase = PhaseBeforeRoll;
        oppPhase = PhaseOpponentTurn;
    }
    for (int i = 0; i < 4; ++i) {
        oppDice[i] = 0;
        setrealdice(i, 0);
        turnMoves[i] = BGMoveRecord();
    }
    setButtonBit(0x40, true);
    setButtonBit(ButtonUndo, false);
    ownTurn = true;
    setButtonBit(ButtonRoll, true);
    Redraw();
    if (!opening && !allOff)
        startOwnMoveTick(true);
    diceSwapped = false;

    if (autoRoll && ownPhase != PhaseOpeningRoll && ownPhase != PhaseMatchOver) {
        const int length = getrealmatchlength();
        const int own = getrealscore(0);
        const int opp = getrealscore(1);
        // The automatic roll waits while a double may be possible, as rolling would take that
        // choice away. Example: at 3 in a match to 5 with a cube of 2, the sum reaches 5 and the
        // dice are rolled.
        const bool cannotDouble = cubeOwner == 1 || (lastGameWinner == 0 && length - own == 1 && own != opp) ||
                                  (lastGameWinner == 1 && length - opp == 1 && own != opp) ||
                                  own + (1 << qBound(0, cubeExponent, 6)) >= length;
        if (cannotDouble)
            RollDice();
    }
    Redraw();
}

// Every call reports the whole button set, even if the bit did not change, but only when ownSeat
// is not negative.
void QVLGame::setButtonBit(int bit, bool on)
{
    ownButtons = qint8(on ? (quint8(ownButtons) | bit) : (quint8(ownButtons) & ~bit));
    if (ownSeat >= 0)
        Do_SendGameMsg(MSG_MYBUTTONS, int(ownButtons));
}

void QVLGame::stopTurnTicks()
{
    // The move timer and the clock each stop both ticks.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 0 ? moveTimerOn : matchClockOn) {
            StartTimer(TimerOppMove, 0);
            StartTimer(TimerOwnMove, 0);
        }
    }
}

// clockReset is true at the start of a new own turn and false for the opening roll.
void QVLGame::startOwnMoveTick(bool clockReset)
{
    if (moveTimerOn)
        StartTimer(TimerOwnMove, matchClockOn ? 1000 : ownMoveTime());
    if (matchClockOn) {
        StartTimer(TimerOwnMove, 1000);
        if (clockReset)
            matchClock.SetOwnMoveTimer();
    }
}
