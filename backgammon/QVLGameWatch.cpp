// Watching a match: the watcher's copy follows the two players' table messages, the watcher's
// clicks change only his own display options, and a player hands the running match to a newcomer.
// A watcher sends no game message and hears only the two seated players; every value passes the
// same range check as on a player's side before it indexes a board or a die.
#include "BGGameMsgCodec.h"
#include "BGMessageCodes.h"
#include "BGRangeCheck.h"
#include "BGTableOptions.h"
#include "QVLGame.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

// The Sound values are indexes into soundIds, and EvtReceive marks the log entry of each incoming
// message.
enum { EvtSend = 16, EvtReceive = 21, SoundDice = 0, SoundHit = 4, SoundMove = 8, TimerMessageBox = 104 };

// Byte 0 is the lowest. The result is signed, so callers must expect negative numbers and check
// the range before using it as an index.
int byteOf(int value, int n)
{
    return BGGameMsgCodec::signedByteOf(quint32(value), n);
}

// One checker move as packed into a message value. A move from 13 to 7 with die slot 1 and no hit
// is 0x0001070D. The hit point is counted from the other side's end: a hit on the mover's point 7
// arrives as 18.
struct MoveBytes {
    int from, to, slot, hit;
};

// The fields are filled in even if a check fails, so a caller may use them only after a true
// result.
bool readMoveBytes(int value, MoveBytes* m)
{
    m->from = byteOf(value, 0);
    m->to = byteOf(value, 1);
    m->slot = byteOf(value, 2);
    m->hit = byteOf(value, 3);
    return BGRangeCheck::check(BGRangeCheck::MoveFrom, m->from, "watched move") &&
           BGRangeCheck::check(BGRangeCheck::MoveTo, m->to, "watched move") &&
           BGRangeCheck::check(BGRangeCheck::DieSlot, m->slot, "watched move") &&
           BGRangeCheck::check(BGRangeCheck::HitPoint, m->hit, "watched move");
}

// "%s <text> 1 point." or "%s <text> %d points." with the sender's name.
QString pointsText(const char* data, int len, const char* text, int points)
{
    // The name ends at the first zero byte or after len bytes, whichever comes first. Null data or
    // a negative length gives an empty name.
    const QString name = QString::fromLatin1(data, data ? int(qstrnlen(data, size_t(qMax(0, len)))) : 0);
    return points == 1 ? QStringLiteral("%1 %2 1 point.").arg(name, QLatin1String(text))
                       : QStringLiteral("%1 %2 %3 points.").arg(name, QLatin1String(text)).arg(points);
}

struct Area {
    int left, top, right, bottom;
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

enum WatchAction {
    OpenOptions,
    Make3D,
    Make2D,
    ToggleSound,
    ToggleMatchLog,
    ToggleAutoDone,
    ToggleAutoBearOff,
    ToggleAutoRoll,
    TogglePips,
    NextStone1,
    NextBoard,
    NextStone2,
    NextFlatStone1,
    NextFlatStone2,
    NextFlatBoard,
};

// A row counts only for the board style named by flat, so the same action can have one row for
// each style with different coordinates.
struct WatchArea {
    bool flat;
    Area area;
    WatchAction action;
};

// The side panel picture is 12 x 16, the side buttons 49 x 20; tested in this order, both ends
// included. On the 3D board the options area covers most of the check boxes.
const WatchArea kWatchAreas[] = {
    {true, {722, 76, 730, 133}, OpenOptions},      {false, {4, -3, 81, 93}, OpenOptions},
    {true, {725, 135, 774, 155}, Make3D},          {false, {725, 80, 774, 100}, Make2D},
    {true, {722, 89, 799, 105}, ToggleSound},      {false, {4, 12, 81, 28}, ToggleSound},
    {true, {722, 76, 834, 92}, ToggleMatchLog},    {false, {4, -3, 116, 13}, ToggleMatchLog},
    {true, {653, 89, 730, 105}, ToggleAutoDone},   {false, {4, 53, 81, 69}, ToggleAutoDone},
    {true, {653, 76, 730, 92}, ToggleAutoBearOff}, {false, {4, 41, 81, 57}, ToggleAutoBearOff},
    {true, {653, 103, 730, 119}, ToggleAutoRoll},  {false, {4, 65, 81, 81}, ToggleAutoRoll},
    {true, {722, 103, 796, 119}, TogglePips},      {false, {4, 29, 78, 45}, TogglePips},
    {false, {725, 30, 774, 50}, NextStone1},       {false, {725, 5, 774, 25}, NextBoard},
    {false, {725, 55, 774, 75}, NextStone2},       {true, {660, 157, 709, 177}, NextFlatStone1},
    {true, {725, 157, 774, 177}, NextFlatStone2},  {true, {660, 135, 709, 155}, NextFlatBoard},
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Handing the match to a newcomer

void QVLGame::SendCurrentGameStats(int toUser)
{
    // The snapshot is taken from the sender's view: index 0 and the own fields are the sender's
    // side. Nothing is exchanged here; watcherGameState does that on arrival if the receiver sees
    // the table from the other seat.
    BGGameStateData s;
    std::copy(ownBoard, ownBoard + 26, s.ownBoard);
    std::copy(oppBoard, oppBoard + 26, s.oppBoard);
    s.matchLength = getrealmatchlength();
    s.ownScore = getrealscore(0);
    s.oppScore = getrealscore(1);
    s.cubeOwner = cubeOwner;
    s.cubeExponent = cubeExponent;
    s.ownTurn = ownTurn;
    for (int i = 0; i < 4; ++i) {
        s.ownDice[i] = getrealdice(i);
        s.oppDice[i] = oppDice[i];
    }
    s.ownButtons = ownButtons;
    s.ownPhase = ownPhase;
    s.ownSeat = ownSeat;
    s.botMatch = botMatch;
    s.oppPhase = oppPhase;
    s.oppButtons = oppButtons;
    s.matchClockOn = matchClockOn;
    s.moveTimerOn = moveTimerOn;
    s.clockIndex = defaultClockIndex;
    // The target user is passed both as the address and as the message value. The watcher compares
    // that value with his own id to tell whether the state was meant for him.
    const QByteArray state = BGGameMsgCodec::gameState(s);
    // Do_SendGameMsg2 logs the send and sends the state only from a seat.
    Do_SendGameMsg2(toUser, MSG_GAMESTATE, toUser, state.constData(), state.size());

    matchClock.SaveValues(&clockSlot);
    char clock[_BGClockSave::Size];
    clockSlot.toBytes(clock);
    // The clock follows the state because the watcher's MSG_TIMERINFO case looks at matchClockOn,
    // which the state has just set.
    Do_SendGameMsg2(toUser, MSG_TIMERINFO, 0, clock, int(sizeof clock));
}

// ---------------------------------------------------------------------------------------------
// The watcher's receiver

void QVLGame::watcherGameEnd(bool watchedWins, int points)
{
    // Side 0 is the watched player. The points are added before the test, since the match is
    // decided on the new score: in a match to 5, a side at 4 that wins 2 points stands at 6 and
    // takes the match.
    const int side = watchedWins ? 0 : 1;
    increalscore(side, points);
    const bool decided = getrealscore(side) >= getrealmatchlength();
    if (watchedWins) {
        if (decided)
            DoEndMatch_Winner(points, 0);
        else
            DoEndGame_Winner(points);
    } else {
        if (decided)
            DoEndMatch_Loser(points);
        else
            DoEndGame_Loser(points);
    }
}

void QVLGame::watcherBox(const QString& text)
{
    CenterBox(text);
    UpdateScreen();
}

// Applies one table message to the watcher's copy, where the own fields stand for the watched
// player and the opp fields for the other one. The low byte of code selects the message and bit
// 0x100 marks a bot's. Cases that break share the Redraw at the end; cases that return skip it.
void QVLGame::Do_Receive_Kibbitzer(int fromUser, int code, int value, char* data, int len)
{
    const int low = code & 0xff;
    // Logged before the checks below, so that a message which is then ignored still leaves a
    // trace.
    debugLog.FMessage({EvtReceive, low, ownPhase, fromUser, value, len});
    // With no data the length becomes 0, and the cases that copy a name test the length before
    // they read.
    if (!data)
        len = 0;
    if (low < 1 || low > 42)
        return;
    // Only the two players speak for the match; a message from anyone else changes nothing.
    const bool fromWatched = fromUser != 0 && fromUser == seatUserIds[0];
    // Id 0 never counts as a player: watcherGameState gives the bot's seat that id, and a sender 0
    // must not match it.
    const bool fromOther = fromUser != 0 && fromUser == seatUserIds[1];
    if (!fromWatched && !fromOther) {
        qWarning() << "Backgammon: watched message" << low << "from user" << fromUser << "ignored";
        return;
    }
    // A bot message from one player is the other seat's move.
    const bool otherSide = ((code & 0x100) != 0) == fromWatched;
    // Without the bot bit a message belongs to its sender's side, so one from the watched player
    // gives watchedSide true. With the bit it belongs to the opposite seat, and the result turns
    // round for both senders.
    const bool watchedSide = !otherSide;

    switch (low) {
    case MSG_MYNAME: {
        const int seat = byteOf(value, 0);
        if (seat < 0)
            return;
        // The distance from the watched seat gives the side. When seat 2 is watched, a name for
        // seat 2 gives 0 and one for seat 3 gives 1; the signs of a watcher's own seat number do
        // not matter because of the abs. A distance above 1 is refused below.
        const int p = std::abs(std::abs(ownSeat) - seat) & 3;
        // Only the user the lobby reported at that seat names it.
        if (p > 1 || seatUserIds[p] != fromUser) {
            qWarning() << "Backgammon: name of seat" << seat << "from user" << fromUser << "ignored";
            return;
        }
        // Tested before setName, so a player who sends his name again is renamed but not counted
        // twice.
        if (!playerNames[p]) {
            ++seatedCount;
            ++seatedCount2;
        }
        // The buffer starts zeroed and at most 24 bytes are copied, so a terminating zero remains
        // even for a longer name.
        char name[25] = {};
        if (len > 0)
            std::memcpy(name, data, qstrnlen(data, size_t(qMin(len, 24))));
        setName(p, name);
        break;
    }
    case MSG_MATCHLENGTH: {
        const int length = byteOf(value, 0);
        // The length must be in range and also fit the scores already reached. Until both hold, no
        // member changes.
        if (!BGRangeCheck::check(BGRangeCheck::MatchLength, length, "watched match length") ||
            !BGRangeCheck::playFits(length, getrealscore(0), getrealscore(1), "watched match length", true))
            return;
        setrealmatchlength(length);
        // The value holds four fields: length, match clock, move timer and clock preset, from the
        // lowest byte up. For example 0x02000105 means length 5, match clock on, move timer off
        // and preset 2.
        matchClockOn = (value & 0xff00) == 0x100;
        moveTimerOn = (value & 0xff0000) == 0x10000;
        // The preset is range-checked because it indexes clockPresets further down.
        defaultClockIndex = BGRangeCheck::orZero(BGRangeCheck::ClockPreset, value >> 24, "watched match length");
        // Only the three lowest button bits survive. The mask is applied to the unsigned value,
        // since the stored member is a signed byte.
        ownButtons = qint8((quint8(ownButtons) & 0x07) | 0x98);
        for (int i = 0; i < 4; ++i)
            setrealdice(i, 0);
        ownPhase = oppPhase = PhaseOpeningRoll;
        StartTimer(TimerOwnMove, 0);
        StartTimer(TimerOppMove, 0);
        sizeForBoard();
        if (matchClockOn) {
            const int preset = defaultClockIndex;
            matchClock.Initialize(clockPresets[preset][0],
                                  BGClock::ReserveFor(preset, clockPresets[preset][1], length));
        }
        break;
    }
    case MSG_DELIVEREDDICE: {
        // A second die of 0 marks an opening roll with one die: value 0x0004 is a single 4, while
        // 0x0206 is a 6 and a 2. The first die may not be 0.
        const int d1 = byteOf(value, 0);
        const int d2 = byteOf(value, 1);
        if (!BGRangeCheck::check(BGRangeCheck::DieValue, d1, "watched dice") ||
            (d2 != 0 && !BGRangeCheck::check(BGRangeCheck::DieValue, d2, "watched dice")))
            return;
        if (!playFits("watched dice"))
            return;
        ownButtons = qint8(quint8(ownButtons) & ~ButtonRoll);
        if (soundOn && diceRollSound)
            SoundStart(soundIds[SoundDice]);
        // The other player's dice go to oppDice. The watched player's go to usedDice and through
        // setrealdice. A single die is handed to HandleOpeningRoll, and the case ends there
        // without setting a moving phase.
        if (otherSide) {
            oppDice[0] = d1;
            if (d2 == 0) {
                HandleOpeningRoll();
                return;
            }
            oppDice[1] = d2;
            oppPhase = PhaseMoving;
        } else {
            usedDice[0] = d1;
            if (d2 == 0) {
                setrealdice(0, d1);
                HandleOpeningRoll();
                return;
            }
            usedDice[1] = d2;
            setrealdice(0, d1);
            setrealdice(1, d2);
            ownPhase = PhaseMoving;
            oppPhase = PhaseOpponentTurn;
        }
        break;
    }
    case MSG_DELIVEREDMOVE:
    case MSG_DELIVEREDUNDO: {
        MoveBytes m;
        if (!readMoveBytes(value, &m))
            return;
        const bool undo = low == MSG_DELIVEREDUNDO;
        // The hit point is the top byte, so any non-zero hit point makes the unsigned value at
        // least 0x1000000.
        const bool hit = quint32(value) >= 0x1000000u;
        // Both boards are indexed from their own side's view, so the code below serves either
        // mover once these pointers are chosen.
        int* board = watchedSide ? ownBoard : oppBoard;
        int* otherBoard = watchedSide ? oppBoard : ownBoard;
        BGMoveRecord* moves = watchedSide ? turnMoves : oppTurnMoves;
        // A record with from 0 is free. An undo clears the last used record, searching from the
        // end; a move takes the first free one, or record 0 if all four are in use. The hit is
        // stored in the mover's own numbering: 18 becomes 25 - 18 = 7.
        if (undo) {
            int record = 3;
            while (record > 0 && moves[record].from == 0)
                --record;
            moves[record] = BGMoveRecord();
        } else {
            int record = 0;
            while (record < 4 && moves[record].from != 0)
                ++record;
            moves[record == 4 ? 0 : record] = {m.from, m.slot, hit ? 25 - m.hit : 0};
        }
        // An undo is the same arithmetic with the sign reversed. A move from 13 to 7 takes one
        // checker off 13 and adds one on 7; its undo adds one on 13 and takes one off 7.
        const int step = undo ? -1 : 1;
        board[m.from] -= step;
        board[m.to] += step;
        // Index 25 is the bar. A hit checker stood alone, so its point is set to 0, and an undo
        // sets it back to 1 while taking the checker off the bar again.
        if (hit) {
            otherBoard[25] += step;
            otherBoard[m.hit] = undo ? 1 : 0;
        }
        if (soundOn)
            SoundStart(soundIds[hit ? SoundHit : SoundMove]);
        // The die of that slot: played by a move (never twice), back by an undo.
        const int die = watchedSide ? getrealdice(m.slot) : oppDice[m.slot];
        // A played die is kept as its negative: a 6 becomes -6 and an undo makes it 6 again. The
        // test for die > 0 keeps a move from flipping a die that is already played.
        if (undo || die > 0) {
            if (watchedSide)
                setrealdice(m.slot, -die);
            else
                oppDice[m.slot] = -die;
        }
        Redraw();
        // Index 0 counts the checkers borne off, and 15 of them finish the game. An undo cannot
        // finish it, nor can a move by the other side once the watched player has all 15 off.
        if (undo || board[0] != 15 || (otherSide && ownBoard[0] == 15))
            return;
        // The mover's last checker is off: the side that did not move loses the game.
        int multiplier = 2;
        // One checker off saves the loser from more than a single game. With none off, a checker
        // on the bar or on points 19 to 24, the winner's home, triples the result; otherwise it is
        // doubled.
        if (otherBoard[0] >= 1)
            multiplier = 1;
        else if (otherBoard[25] > 0 || std::any_of(otherBoard + 19, otherBoard + 25, [](int n) { return n > 0; }))
            multiplier = 3;
        // The cube is stored as an exponent, so a gammon with exponent 2 scores 2 << 2 = 8 points.
        // The bound keeps the shift between 0 and 6.
        watcherGameEnd(watchedSide, multiplier << qBound(0, cubeExponent, 6));
        return;
    }
    case MSG_ENDMOVE: {
        // The winner's last move ends after this copy ended the match: nothing to follow.
        if (ownPhase == PhaseMatchOver && oppPhase == PhaseMatchOver)
            return;
        if (!playFits("watched end of move"))
            return;
        // Dice and records of both sides are emptied here, because a free record is recognised by
        // its zero from field and the next move looks for one.
        for (int i = 0; i < 4; ++i) {
            oppDice[i] = 0;
            setrealdice(i, 0);
            turnMoves[i] = BGMoveRecord();
            oppTurnMoves[i] = BGMoveRecord();
        }
        // The side whose move ended passes the turn on. If that was the other side, the watched
        // player comes before his roll and gets the roll button; if not, his buttons are reduced
        // and the other player is the one to roll.
        if (otherSide) {
            ownButtons = qint8(((quint8(ownButtons) | 0x40) & ~ButtonUndo) | ButtonRoll);
            ownTurn = true;
            ownPhase = PhaseBeforeRoll;
            oppPhase = PhaseOpponentTurn;
        } else {
            ownButtons = qint8(quint8(ownButtons) & ~0x68);
            ownTurn = false;
            ownPhase = PhaseOpponentTurn;
            oppPhase = PhaseBeforeRoll;
        }
        if (matchClockOn)
            restartMoveClock();
        break;
    }
    case MSG_NEWMATCH:
        // The watcher keeps his user, nick and seat, and the rest is set up again as for a fresh
        // table.
        Do_Initialize(ownUserId, ownNick, ownSeat);
        return;
    case MSG_RESIGNREQUEST:
        if (!BGRangeCheck::check(BGRangeCheck::Points, value, "watched resign offer"))
            return;
        // An offer is only shown. The score changes when one of the accept messages below arrives.
        watcherBox(pointsText(data, len, "has offered to resign for", value));
        return;
    case MSG_ACCEPTRESIGN:
    case MSG_ACCEPT_TIMEOUT_RESIGN:
    case MSG_ACCEPT_NOHIT_RESIGN:
        if (!BGRangeCheck::check(BGRangeCheck::Points, value, "watched resign"))
            return;
        CenterBox(pointsText(data, len,
                             low == MSG_ACCEPT_NOHIT_RESIGN ? "was hit, and wins game for" : "has accepted resign for",
                             value));
        UpdateScreen();
        // The side that accepts the resignation is the one that receives the points, so the
        // sender's side is the winner.
        watcherGameEnd(watchedSide, value);
        return;
    case MSG_CUBING:
        watcherBox(QString::fromLatin1(data, len > 0 ? int(qstrnlen(data, size_t(len))) : 0) +
                   QStringLiteral(" is doubling the cube."));
        return;
    case MSG_ACCEPTCUBE:
        if (!BGRangeCheck::check(BGRangeCheck::CubeExponent, value, "watched take"))
            return;
        if (!playFits("watched take"))
            return;
        // The side that takes the double owns the cube from then on, 0 for the watched player and
        // 1 for the other. If the other side took it, the watched player was the one who doubled,
        // and he still has to roll.
        if (otherSide) {
            ownPhase = PhaseBeforeRoll;
            cubeOwner = 1;
        } else {
            cubeOwner = 0;
        }
        // The value is the new exponent itself, not a step: 2 means a cube of 4.
        cubeExponent = value;
        break;
    case MSG_REJECTRESIGN:
    case MSG_REJECT_TIMEOUT_RESIGN:
        watcherBox(QStringLiteral("Resign Rejected"));
        StartTimer(TimerMessageBox, 2000);
        return;
    // The exponent is raised only by MSG_ACCEPTCUBE, so after a refusal it still holds the value
    // from before the double: with exponent 1 the game costs 2 points.
    case MSG_REJECTCUBE:
        // The side that dropped loses the cube's value.
        watcherGameEnd(otherSide, 1 << qBound(0, cubeExponent, 6));
        return;
    case MSG_GAMESTATE:
        watcherGameState(value, data, len);
        return;
    case MSG_NONEWMATCH: {
        char name[25] = {};
        if (len > 0)
            std::memcpy(name, data, qstrnlen(data, size_t(qMin(len, 24))));
        // The line goes through the chat's own escaping: the name is a peer's text.
        AddChatLine(BGServer, QString::fromLatin1(name) + QStringLiteral(" has chosen not to start a New Match"));
        AddChatLine(BGServer, QStringLiteral("Players must leave the table and sit down again to start a new match"));
        return;
    }
    case MSG_SWAPDICE:
        // The board is drawn from the watched player's side, so a swap by the other player has no
        // effect on this copy.
        if (!fromWatched)
            return;
        diceSwapped = value != 0;
        break;
    case MSG_OFFER_TIMEOUT:
        if (!BGRangeCheck::check(BGRangeCheck::MatchLength, value, "watched time-out"))
            return;
        // Like a resign offer, this only informs; no score is changed here.
        watcherBox(pointsText(data, len, "has timed out : auto-resign for", value));
        return;
    case MSG_SENDMESSAGE:
        if (value == 1)
            getBoardCommandOn = true;
        return;
    case MSG_MYBUTTONS:
        (otherSide ? oppButtons : ownButtons) = qint8(value & 0xff);
        return;
    case MSG_NOHITPLAYON:
        // Only 1 switches the rule on; any other value switches it off.
        noHitRule = value == 1;
        return;
    case MSG_MATCH_OVER: {
        // The sender's side ran out of time: the other side takes the rest of the match.
        const int length = getrealmatchlength();
        if (otherSide) {
            // The points are what the winner still lacked: with length 7 and score 4 they are 3.
            // They must be worked out before the score is set to the full length, or the
            // difference would be 0.
            const int points = length - getrealscore(0);
            ML_addMove(1, MovForfeit, points);
            setrealscore(0, length);
            DoEndMatch_Winner(points, 1);
        } else {
            const int points = length - getrealscore(1);
            ML_addMove(0, MovForfeit, points);
            setrealscore(1, length);
            DoEndMatch_Loser(points);
        }
        return;
    }
    case MSG_TIMERINFO: {
        // The sender's clock has his own time as the own side. That fits this copy only if the
        // sender is the watched player.
        if (!fromWatched)
            return;
        _BGClockSave save;
        if (!save.fromBytes(data, len))
            return;
        matchClock.RestoreValues(&save);
        // The slot is filled again from the clock just restored, so both hold the same times.
        matchClock.SaveValues(&clockSlot);
        Redraw();
        if (flatBoard)
            DrawFlatTimer();
        else
            DrawTimer();
        if (matchClockOn) {
            sizeForBoard();
            Redraw();
        }
        return;
    }
    default:
        return;
    }
    Redraw();
}

void QVLGame::watcherGameState(int value, const char* data, int len)
{
    // The state is read into a local copy and checked as a whole first, so a message that fails
    // leaves the watcher's present copy as it was.
    BGGameStateData s;
    if (!BGGameMsgCodec::readGameState(data, len, &s) ||
        !BGRangeCheck::gameStateFits(s, "watched game state"))
        return;
    // A direct state is addressed to this watcher and comes from the seat he watches, so its own
    // side is his side 0. A watcher's seat may be negative, hence the abs.
    const bool direct = value == ownUserId && std::abs(ownSeat) == s.ownSeat;
    // Otherwise only the human of a bot match hands over the bot's seat, with the sides exchanged.
    if (!direct && !s.botMatch)
        return;
    setrealmatchlength(s.matchLength);
    cubeExponent = s.cubeExponent;
    // In the exchanged case side 0 and side 1 trade places, so a cube owner of 0 becomes 1. The
    // turn, boards, scores, dice and phases below follow the same choice and have to stay in step
    // with it.
    cubeOwner = direct ? s.cubeOwner : 1 - s.cubeOwner;
    ownTurn = direct ? s.ownTurn : !s.ownTurn;
    ownButtons = qint8(s.ownButtons);
    // All 26 entries are taken over: the checkers borne off at 0, the points 1 to 24 and the bar
    // at 25.
    std::copy(direct ? s.ownBoard : s.oppBoard, (direct ? s.ownBoard : s.oppBoard) + 26, ownBoard);
    std::copy(direct ? s.oppBoard : s.ownBoard, (direct ? s.oppBoard : s.ownBoard) + 26, oppBoard);
    setrealscore(0, direct ? s.ownScore : s.oppScore);
    setrealscore(1, direct ? s.oppScore : s.ownScore);
    for (int i = 0; i < 4; ++i) {
        setrealdice(i, direct ? s.ownDice[i] : s.oppDice[i]);
        oppDice[i] = direct ? s.oppDice[i] : s.ownDice[i];
    }
    ownPhase = direct ? s.ownPhase : s.oppPhase;
    oppPhase = direct ? s.oppPhase : s.ownPhase;
    botMatch = s.botMatch;
    matchClockOn = s.matchClockOn;
    moveTimerOn = s.moveTimerOn;
    defaultClockIndex = s.clockIndex;
    if (botMatch) {
        // In a direct state the sender is the human and the bot sits on side 1. In the exchanged
        // case the watched seat is the bot's own, side 0. Its user id becomes 0, which the
        // receiver never accepts as a sender.
        const int bot = direct ? 1 : 0;
        seatUserIds[bot] = 0;
        setName(bot, "Bot");
    }
    if (direct && matchClockOn)
        restartMoveClock();
    Redraw();
}

// ---------------------------------------------------------------------------------------------
// The watcher's clicks

void QVLGame::watcherToggle(bool& member, const char* onText, const char* offText)
{
    // The flag is flipped through the reference first, so the text and the saved options both show
    // the new state.
    member = !member;
    MsgBox(QLatin1String(member ? onText : offText), QStringLiteral("Notification"), 0);
    Options_Write();
    Redraw();
}

// Turns a click into at most one display action from kWatchAreas. It changes the watcher's own
// options and sends nothing to the table.
void QVLGame::Do_MouseDown_Kibbitzer(int x, int y, int)
{
    // The areas are given in unscaled coordinates, so the click is divided by the drawing scale: x
    // = 1450 at scale 2 becomes 725.
    x = int(std::trunc(x / drawScale));
    y = int(std::trunc(y / drawScale));
    const WatchArea* hit = nullptr;
    for (const WatchArea& a : kWatchAreas) {
        // The search stops at the first match, so the order of the rows decides where areas
        // overlap. On the 3D board a click at (10, 20) lies in both the options and the sound area
        // and opens the options.
        if (a.flat == flatBoard && a.area.contains(x, y)) {
            hit = &a;
            break;
        }
    }
    if (!hit)
        return;
    switch (hit->action) {
    case OpenOptions:
        invokeGameOptions();
        return;
    case Make3D:
        switchStyle(false);
        return;
    case Make2D:
        switchStyle(true);
        return;
    case ToggleSound:
        watcherToggle(soundOn, "Sound turned ON", "Sound turned OFF");
        return;
    case ToggleMatchLog:
        // This switch reports by a chat line instead of a message box, so it does not use
        // watcherToggle.
        matchLogOn = !matchLogOn;
        AddChatLine(BGServer, matchLogOn ? QStringLiteral("Auto-Matchlog Save turned ON")
                                         : QStringLiteral("Auto-Matchlog Save turned OFF"));
        Options_Write();
        Redraw();
        return;
    case ToggleAutoDone:
        watcherToggle(autoDone, "Auto-Done turned ON", "Auto-Done turned OFF");
        return;
    case ToggleAutoBearOff:
        watcherToggle(autoBearOff, "Auto-BearOff turned ON", "Auto-BearOff turned OFF");
        return;
    case ToggleAutoRoll:
        watcherToggle(autoRoll, "Auto-Roll turned ON", "Auto-Roll turned OFF");
        return;
    case TogglePips:
        pipsOff = !pipsOff;
        Options_Write();
        Redraw();
        return;
    case NextStone1:
        // The remainder makes the choice wrap: after 5 comes 0. The other style cases do the same
        // with their own number of pictures.
        stone1 = (stone1 + 1) % 6;
        break;
    case NextBoard:
        boardColour = (boardColour + 1) % 3;
        break;
    case NextStone2:
        stone2 = (stone2 + 1) % 6;
        break;
    case NextFlatStone1:
        flatStone1 = (flatStone1 + 1) % 8;
        break;
    case NextFlatStone2:
        flatStone2 = (flatStone2 + 1) % 8;
        break;
    case NextFlatBoard:
        flatBoardColour = (flatBoardColour + 1) % 3;
        break;
    }
    // Only the stone and board choices get here; the other actions have returned already.
    Redraw();
    Options_Write();
}
