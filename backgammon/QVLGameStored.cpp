// Server-stored matches: storing the match-state block, restoring it (directly or with the
// sides exchanged), rebuilding the buttons and timers, and abandoning a stored match.
#include "QVLGame.h"

#include "BGBotRequest.h"
#include "BGMessageCodes.h"
#include "BGRangeCheck.h"
#include "BGTableLink.h"
#include "BGTableOptions.h"

#include <QDebug>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

// Stores the running match on the server as one block, fetches it back and makes a live game of it
// again. Requests are keyed by both user ids in ascending order, so the two clients name the same
// record. Saving copies live values into saved fields and then builds the block from them.
// OnMatchRestore checks a block, reads it directly or with the sides exchanged, depending on whose
// name it carries, and rebuildAfterRestore derives buttons and timers from the phase.
// takeOverOpponentBlock does a similar exchange for a block sent by the other player.
enum : int {
    EvtDoMatchCancel = 9,
    EvtDoMatchFinish = 10,
    EvtDoMatchRestore = 12,
    EvtDoMatchSave = 14,
    EvtDoMatchStart = 15,
};

// Reads little-endian on any host, and the position need not be aligned. The offset counts bytes,
// and the caller must make sure four bytes are there.
qint32 get32(const char* in, int at)
{
    return qFromLittleEndian<qint32>(in + at);
}

} // namespace

// Ids 70 and 40 give 40, 70 on both clients, whichever side asks. Returns how many entries count:
// 3 with multiTableOn, else 2, with key[2] set to 0.
int QVLGame::storedMatchKey(int key[3]) const
{
    key[0] = qMin(seatUserIds[0], seatUserIds[1]);
    key[1] = qMax(seatUserIds[0], seatUserIds[1]);
    key[2] = multiTableOn ? storedMatchTableId : 0;
    return (multiTableOn ? 1 : 0) + 2;
}

void QVLGame::Save_Blitz_Values()
{
    const BGBotRequest r = BGBotRequest::fromState(*this, false);
    // Without two rolled dice there is no position to describe, so the earlier record text is
    // kept.
    if (r.diceRed <= 0 || r.diceGreen <= 0)
        return;
    std::snprintf(blitzRecordText, sizeof blitzRecordText,
                  "BGBLITZ|%d|%d|%d|%d|%d|%d|%d|%s|%s|%s|%d|%s|%s|%d|%d|%d|%d|%d|%d|%d ", ownUserId, botNoOfMoves,
                  r.diceRed, r.diceGreen, r.scoreRed, r.scoreGreen, r.matchLength, r.whosOn(),
                  r.crawford ? "true" : "false", r.cubeful ? "true" : "false", r.cube, r.cubeOwner.constData(),
                  r.points.constData(), r.barRed, r.barGreen, r.offRed, r.offGreen, int(botMoneyGame), blitzField19,
                  blitzField20);
    matchClock.SaveValues(&clockSlot);
}

void QVLGame::Do_RatedMatchStart()
{
    // A restored match is already on the server, so no new start is reported.
    if (restoredMatch)
        return;
    debugLog.FMessage({EvtDoMatchStart, seatUserIds[0], seatUserIds[2], storedMatchTableId});
    note("Do_RatedMatchStart", 0, 0);
    if (ownSeat != 1)
        return;
    int key[3];
    const int count = storedMatchKey(key);
    if (tableLink)
        tableLink->MatchService("MatchStart", count, key, QByteArray());
    else
        MatchStart(count, key, short(getrealmatchlength()));
}

// Copies the live match into the fields that go into the block, then sends it. A watcher stores
// nothing unless force is set.
void QVLGame::Do_RatedMatchSave(bool force)
{
    debugLog.FMessage({EvtDoMatchSave, seatUserIds[0], seatUserIds[2], storedMatchTableId});
    note("Do_RatedMatchSave", force ? 1 : 0, 0);
    int key[3];
    const int count = storedMatchKey(key);
    if (ownSeat < 0 && !force)
        return;
    // A match that is over is never stored again: the site has dropped its copy, and a block
    // stored now would come back at the pair's next meeting.
    if (matchDecided())
        return;
    // restoreDirect puts these values back into the live dice, scores and length, so a field added
    // here needs its counterpart there.
    for (int i = 0; i < 4; ++i)
        usedDice[i] = getrealdice(i);
    savedOppScore = getrealscore(1);
    savedOwnScore = getrealscore(0);
    savedMatchLength = qint16(getrealmatchlength());
    matchClock.SaveValues(&clockSlot);
    savedClockIndex = defaultClockIndex;
    Save_Blitz_Values();
    SetStateOwnerToSelf();
    matchClock.SaveValues(&clockSlot);
    SaveGNUBG(ownTurn);
    // Built last, because it has to contain what the lines above have just written.
    QByteArray block = stateBlock();
    if (tableLink)
        tableLink->MatchService("MatchSave", count, key, block);
    else
        MatchSave(count, key, short(getrealmatchlength()), block.size(), block.data());
}

// Only sends the request. OnMatchRestore takes the answer, which may be empty.
void QVLGame::Do_RatedMatchRestore(bool force)
{
    debugLog.FMessage({EvtDoMatchRestore, seatUserIds[0], seatUserIds[2], storedMatchTableId});
    if (ownSeat < 0 && !force)
        return;
    int key[3];
    const int count = storedMatchKey(key);
    if (tableLink)
        tableLink->MatchService("MatchRestore", count, key, QByteArray());
    else
        MatchRestore(count, key);
}

void QVLGame::Do_RatedMatchCancel()
{
    debugLog.FMessage({EvtDoMatchCancel, seatUserIds[0], seatUserIds[1], storedMatchTableId});
    // One request per pair is enough, so only seat 1 cancels on the server; the local file goes on
    // either side.
    if (ownSeat == 1)
        cancelStoredMatch();
    DeleteMLXFile();
}

void QVLGame::cancelStoredMatch()
{
    int key[3];
    const int count = storedMatchKey(key);
    if (tableLink)
        tableLink->MatchService("MatchCancel", count, key, QByteArray());
    else
        MatchCancel(count, key);
}

bool QVLGame::matchDecided() const
{
    const int length = getrealmatchlength();
    // Uses >= because a score can pass the length: at 4 of 5 points, a win worth 2 gives 6. A
    // length of 0 means no match and also counts as decided.
    return length <= 0 || getrealscore(0) >= length || getrealscore(1) >= length;
}

void QVLGame::Do_RatedMatchFinish()
{
    const int length = getrealmatchlength();
    const int own = getrealscore(0);
    const int opp = getrealscore(1);
    // The reverse of the guard in Do_RatedMatchSave: a result is reported only once one side has
    // reached the length.
    if (length <= 0 || (own < length && opp < length))
        return;
    debugLog.FMessage({EvtDoMatchFinish, seatUserIds[0], seatUserIds[2], storedMatchTableId});
    if (ownSeat < 0)
        return;
    // The ids in ascending order, each with its place: 1 for the higher score, 2 for the other
    // (the own side on equal scores); the table id rides along with place 0.
    const bool ownFirst = own > opp;
    const int ownId = seatUserIds[0];
    const int oppId = seatUserIds[1];
    int ids[3];
    short places[3];
    // With own id 70, opponent 40 and an own win, ids become 40, 70 and places 2, 1. The place
    // moves with its id, so both clients report the same result.
    if (ownId <= oppId) {
        ids[0] = ownId;
        ids[1] = oppId;
        places[0] = ownFirst ? 1 : 2;
        places[1] = ownFirst ? 2 : 1;
    } else {
        ids[0] = oppId;
        ids[1] = ownId;
        places[0] = ownFirst ? 2 : 1;
        places[1] = ownFirst ? 1 : 2;
    }
    ids[2] = storedMatchTableId;
    places[2] = 0;
    const int count = (multiTableOn ? 1 : 0) + 2;
    if (tableLink) {
        tableLink->MatchResult("MatchFinished", count, ids, places, short(length));
        // Count 2 here, so the table id in the third entry is left out.
        tableLink->MatchResult("MatchComplete", 2, ids, places, 0);
    } else {
        MatchFinished(count, ids, places, short(length));
        MatchComplete(2, ids, places);
    }
    const QString statistics =
        length <= 36 ? QStringLiteral("update dicecount set count = count + 1 where gamename='BackgammonGame' and "
                                      "roll =%1 ")
                           .arg(length)
                     : QStringLiteral("update dicecount set count = count + 1 where gamename='BackgammonGame' and "
                                      "roll =0 ");
    CallDatabase(statistics, 0);
}

// Empty data means nothing is stored: seat 1 then opens the start panel, and the other client just
// returns. A block that fails the check ends the same way, with a chat line added.
void QVLGame::OnMatchRestore(int, int*, int, int, int len, char* data)
{
    if (len <= 0 || !data) {
        if (ownSeat == 1) {
            ownPhase = PhaseMatchStart;
            if (chosenMatchLength < 1)
                chosenMatchLength = noHitRule ? 1 : 3;
            DrawOpeningOptions();
            UpdateScreen();
        }
        return;
    }
    // Whatever the other client last stored: checked whole before anything is taken.
    if (!stateBlockValid(data, qMin(len, int(BlockSize)))) {
        qWarning() << "Backgammon: the stored match is not restored";
        AddChatLine(BGServer, QStringLiteral("The saved match could not be restored."));
        if (ownSeat == 1) {
            ownPhase = PhaseMatchStart;
            if (chosenMatchLength < 1)
                chosenMatchLength = noHitRule ? 1 : 3;
            DrawOpeningOptions();
            UpdateScreen();
        }
        return;
    }
    // From here on Do_RatedMatchStart does nothing, so the match is not registered a second time.
    restoredMatch = true;
    const char* owner = data + 936;
    // The name in the block tells who wrote it. If it is the own name, the sides already fit;
    // otherwise they are exchanged.
    if (playerNames[0] && std::strcmp(owner, playerNames[0]) == 0)
        restoreDirect(data);
    else
        restoreExchanged(data);
    // Must come before the rebuild, which would turn a locked side without dice into
    // PhaseBeforeRoll and so skip the opening roll.
    if (storedBetweenGames())
        nextGameAfterRestore();
    rebuildAfterRestore();
}

// Stored in the moments between two games: the side that lost waits (locked) for its timer to
// start the next game, both boards set up again, no dice on either side.
bool QVLGame::storedBetweenGames() const
{
    // Start position of 15 checkers: 2 on point 24, 5 on 13, 3 on 8 and 5 on 6. Each board counts
    // from its own side, so one table serves for both.
    static const int start[26] = {0, 0, 0, 0, 0, 0, 5, 0, 3, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0};
    if (ownPhase != PhaseLocked && oppPhase != PhaseLocked &&
        !(ownPhase == PhaseOpeningRoll && oppPhase == PhaseOpeningRoll))
        return false;
    for (int i = 0; i < 4; ++i) {
        if (getrealdice(i) != 0 || oppDice[i] != 0)
            return false;
    }
    return std::equal(start, start + 26, ownBoard) && std::equal(start, start + 26, oppBoard);
}

// Such a block comes back as the start of the next game, as the timer would have begun it: both
// sides in the opening roll, the own Roll button up.
void QVLGame::nextGameAfterRestore()
{
    ownPhase = oppPhase = PhaseOpeningRoll;
    // Phases stacked during the finished game must not be popped in the next one.
    ownPhaseDepth = oppPhaseDepth = savedOwnPhaseDepth = savedOppPhaseDepth = 0;
    ownTurn = true;
    ownButtons = qint8(ownButtons | ButtonRoll);
}

// For a block this player wrote. It fills the saved fields, which are then copied to the live
// ones, the reverse of what Do_RatedMatchSave does.
void QVLGame::restoreDirect(const char* block)
{
    readStateBlock(block, BlockSize);
    ownPhaseDepth = savedOwnPhaseDepth;
    oppPhaseDepth = savedOppPhaseDepth;
    std::memcpy(ownPhaseStack, savedOwnPhaseStack, sizeof ownPhaseStack);
    std::memcpy(oppPhaseStack, savedOppPhaseStack, sizeof oppPhaseStack);
    matchClock.RestoreValues(&clockSlot);
    for (int i = 0; i < 4; ++i)
        setrealdice(i, usedDice[i]);
    setrealscore(0, savedOwnScore);
    setrealscore(1, savedOppScore);
    setrealmatchlength(savedMatchLength);
    defaultClockIndex = savedClockIndex;
}

// For a block the other player wrote: what was theirs goes into the opponent's fields and the
// reverse. A new field with a side to it must be swapped here and in takeOverOpponentBlock.
void QVLGame::restoreExchanged(const char* b)
{
    for (int i = 0; i < 4; ++i)
        setrealdice(i, get32(b, 888 + 4 * i));
    pauseSeconds = get32(b, 1936);
    pauseWaitSeconds = get32(b, 1944);
    pauseOppWaitSeconds = get32(b, 1940);
    pauseAllowed = get32(b, 1948);
    ownTickPaused = get32(b, 1956);
    oppTickPaused = get32(b, 1952);
    resignBeforeRollOnly = get32(b, 1960);
    for (int i = 0; i < 3; ++i)
        pauseSpare[i] = get32(b, 1964 + 4 * i);
    // Live and saved copies are set together, so the saved stacks already have the sides
    // exchanged.
    oppPhaseDepth = savedOppPhaseDepth = get32(b, 460);
    ownPhaseDepth = savedOwnPhaseDepth = get32(b, 464);
    for (int i = 0; i < 12; ++i) {
        oppPhaseStack[i] = savedOppPhaseStack[i] = get32(b, 468 + 4 * i);
        ownPhaseStack[i] = savedOwnPhaseStack[i] = get32(b, 516 + 4 * i);
    }
    ownPhase = get32(b, 4);
    oppPhase = get32(b, 0);
    // The boards trade places but their points are not mirrored, since each is counted from its
    // own player's side.
    for (int i = 0; i < 26; ++i) {
        oppBoard[i] = get32(b, 564 + 4 * i);
        ownBoard[i] = get32(b, 668 + 4 * i);
    }
    setrealscore(1, get32(b, 772));
    setrealscore(0, get32(b, 776));
    setrealmatchlength(qFromLittleEndian<qint16>(b + 780));
    cubeExponent = get32(b, 784);
    defaultClockIndex = get32(b, 456);
    const int owner = get32(b, 788);
    // Exchanges owner 0 and 1, except for a cube not yet turned: owner 0 with exponent 0 stays 0.
    // With exponent 1, owner 0 becomes 1.
    cubeOwner = (owner == 0 && cubeExponent == 0) ? 0 : 1 - owner;
    for (int i = 0; i < 4; ++i) {
        oppDice[i] = get32(b, 888 + 4 * i);
        setrealdice(i, get32(b, 904 + 4 * i));
    }
    const bool storedTurn = b[920] != 0;
    // The flag tells whether it was the writer's turn, so it is inverted here.
    ownTurn = !storedTurn;
    lastGameWinner = 1 - get32(b, 928);
    // Only the side to move needs the forced-dice flags. They are worked out after board and dice
    // are loaded, because they depend on both.
    if (!storedTurn) {
        highDieForced = CheckHighDice();
        bothDiceForced = CheckTwoDicePossible();
    }
    // Each move takes 12 bytes; entry 2 has its fields at 816, 820 and 824.
    for (int i = 0; i < 4; ++i) {
        turnMoves[i].from = get32(b, 792 + 12 * i);
        turnMoves[i].dieSlot = get32(b, 796 + 12 * i);
        turnMoves[i].hitPoint = get32(b, 800 + 12 * i);
    }
    std::memcpy(ownMatchDateText, b + 978, sizeof ownMatchDateText);
    std::memcpy(matchDateText, b + 962, sizeof matchDateText);
    botMatch = b[13] != 0;
    botOffered = b[14] != 0;
    matchClockOn = b[15] != 0;
    moveTimerOn = b[16] != 0;
    clockDelay = get32(b, 420);
    clockReserve = get32(b, 424);
    gamePoints = get32(b, 932);
    clockSlot.fromBytes(b + ClockSlot, _BGClockSave::Size);
    matchClock.RestoreValues(&clockSlot);
    // The slot holds the writer's view of the clock, so the sides are swapped only after it has
    // been loaded.
    matchClock.SwapValues();
}

// The match clock ticks once a second and takes precedence. The move timer runs for its base plus
// a random part: base 1000 and random 500 give 1000 to 1500. With both off, nothing starts.
void QVLGame::tick(bool own)
{
    const int id = own ? TimerOwnMove : TimerOppMove;
    if (matchClockOn)
        StartTimer(id, 1000);
    else if (moveTimerOn)
        StartTimer(id, moveTimerBase + (moveTimerRandom > 0 ? int(Rand(0) % unsigned(moveTimerRandom + 1)) : 0));
}

// Derives the buttons and timers from the restored phase instead of taking them from the block. It
// then finishes a match that is already decided, sends the buttons and redraws.
void QVLGame::rebuildAfterRestore()
{
    auto doneCheck = [this] {
        if (FinishedMove_own())
            ownButtons = qint8((ownButtons | 0x04) & ~0x08);
        if (getrealdice(0) < 0 || getrealdice(1) < 0)
            ownButtons = qint8((ownButtons | 0x20) & ~0x08);
    };
    auto set = [this](int bits) { ownButtons = qint8(ownButtons | bits); };
    auto clear = [this](int bits) { ownButtons = qint8(ownButtons & ~bits); };
    switch (ownPhase) {
    case PhaseIdle:
        ownButtons = qint8((ownButtons & 0x07) | 0x98);
        break;
    case PhaseOpeningRoll:
        // The mask keeps 0x80, 0x08 and the two lowest bits, so the Roll button set by
        // nextGameAfterRestore survives.
        ownButtons = qint8((ownButtons & 0x8B) | 0x10);
        ownTurn = true;
        tick(true);
        break;
    case PhaseOpeningRolled:
        clear(0x08);
        tick(true);
        break;
    case PhaseBeforeRoll:
        ownButtons = qint8((ownButtons | 0x48) & ~0x20);
        ownTurn = true;
        tick(true);
        break;
    case PhaseMoving:
        ownTurn = true;
        if (getrealdice(0) != 0)
            clear(0x08);
        else
            set(0x08);
        set(0x10);
        // Comes after the dice test above, because a finished move has to take the Roll button
        // away again.
        doneCheck();
        tick(true);
        set(0x40);
        break;
    case PhaseOpponentTurn:
        clear(0x08 | 0x20 | 0x04);
        tick(false);
        break;
    case PhaseLocked:
        // The step that would have ended the lock does not come back with the block, so the dice
        // decide: with dice the player is moving, without them about to roll. Left locked, the
        // player could not go on.
        if (getrealdice(0) != 0) {
            ownPhase = PhaseMoving;
            clear(0x08);
            set(0x10);
            if (ownTurn)
                doneCheck();
            set(0x40);
        } else {
            ownPhase = PhaseBeforeRoll;
            tick(true);
            ownButtons = qint8((ownButtons | 0x48) & ~0x20);
        }
        break;
    case PhaseAnswerResign:
    case PhaseAnswerDouble:
    case PhaseAnswerTimeout:
        clear(0x08 | 0x20 | 0x04);
        // The own side owes the answer, so its timer runs; in the waiting phases below it is the
        // opponent's.
        tick(true);
        break;
    case PhaseAwaitDoubleAnswer:
    case PhaseAwaitResignAnswer:
    case PhaseAwaitTimeoutAnswer:
        tick(false);
        break;
    case PhasePaused:
    case PhasePausedReady: {
        // The depth came from the block. Limited to 1 to 11, the index below stays within 0 to 10
        // of the 12 entries.
        ownPhaseDepth = qBound(1, ownPhaseDepth, 11);
        std::memcpy(savedOwnPhaseStack, ownPhaseStack, sizeof savedOwnPhaseStack);
        // The top of the stack is the phase the pause interrupted, and it decides whether the Roll
        // button is up.
        const int p = ownPhaseStack[ownPhaseDepth - 1];
        if (p == PhaseOpeningRoll || p == PhaseBeforeRoll)
            set(0x08);
        else
            clear(0x08);
        StartTimer(122, 1000);
        if (pauseWaitSeconds > 0)
            StartTimer(123, 1000);
        if (pauseOppWaitSeconds >= 1)
            StartTimer(124, 1000);
        break;
    }
    default:
        break;
    }
    sendButtons();
    const int length = getrealmatchlength();
    // The stored score already includes the deciding game, so the match ends with 0 further
    // points.
    if (getrealscore(1) >= length)
        DoEndMatch_Loser(0);
    else if (getrealscore(0) >= length)
        DoEndMatch_Winner(0, 0);
    ML_ReadFile();
    set(0x40);
    // Sent a second time because 0x40 was set after the first send.
    sendButtons();
    Redraw();
    AddChatLine(BGServer, QStringLiteral("Your match has automatically been restored."));
    ReportCurrentScore();
    SetRandomizedNumbers();
    if (matchClockOn) {
        const int w = flatBoard ? 793 : 788;
        const int h = flatBoard ? 503 : 514;
        // The product is cut to whole pixels: a flat board at scale 1.5 gives 1189 by 754.
        SetGameViewSize(int(w * drawScale), int(h * drawScale), false);
        Redraw();
    }
}

// The other player's block as MSG_DORESTORE brings it: the match with the sides swapped.
void QVLGame::takeOverOpponentBlock(const char* b)
{
    AddChatLine(BGServer, QStringLiteral("Previous match Restored"));
    // Uses the offsets of restoreExchanged but leaves clock, pause values and phase stacks
    // untouched. The writer's phase, at 0, becomes the opponent's.
    ownPhase = get32(b, 4);
    oppPhase = get32(b, 0);
    for (int i = 0; i < 26; ++i) {
        oppBoard[i] = get32(b, 564 + 4 * i);
        ownBoard[i] = get32(b, 668 + 4 * i);
    }
    setrealscore(0, get32(b, 776));
    setrealscore(1, get32(b, 772));
    setrealmatchlength(qFromLittleEndian<qint16>(b + 780));
    cubeExponent = get32(b, 784);
    const int owner = get32(b, 788);
    cubeOwner = (owner == 0 && cubeExponent == 0) ? 0 : 1 - owner;
    for (int i = 0; i < 4; ++i) {
        oppDice[i] = get32(b, 888 + 4 * i);
        setrealdice(i, get32(b, 904 + 4 * i));
    }
    ownTurn = b[920] == 0;
    lastGameWinner = 1 - get32(b, 928);
    for (int i = 0; i < 4; ++i) {
        turnMoves[i].from = get32(b, 792 + 12 * i);
        turnMoves[i].dieSlot = get32(b, 796 + 12 * i);
        turnMoves[i].hitPoint = get32(b, 800 + 12 * i);
    }
    // Needs the boards, the dice and ownTurn set above.
    if (ownTurn) {
        highDieForced = CheckHighDice();
        bothDiceForced = CheckTwoDicePossible();
    }
    // As in OnMatchRestore, this has to run before the switch, which would otherwise turn the lock
    // into PhaseBeforeRoll.
    if (storedBetweenGames())
        nextGameAfterRestore();
    auto set = [this](int bits) { ownButtons = qint8(ownButtons | bits); };
    auto clear = [this](int bits) { ownButtons = qint8(ownButtons & ~bits); };
    // Shared by PhaseMoving and by a locked side that has dice. Roll is decided from the dice
    // first and taken away again if the move is finished or a die is negative.
    auto moving = [&] {
        if (getrealdice(0) != 0)
            clear(0x08);
        else
            set(0x08);
        set(0x10);
        if (ownTurn && FinishedMove_own()) {
            set(0x04);
            clear(0x08);
        }
        if (getrealdice(0) < 0 || getrealdice(1) < 0) {
            set(0x20);
            clear(0x08);
        }
        set(0x40);
    };
    switch (ownPhase) {
    case PhaseIdle:
        set(0x08 | 0x80 | 0x10);
        clear(0x40 | 0x20);
        break;
    case PhaseOpeningRoll:
        // Leaves 0x08 alone, so a Roll button raised by nextGameAfterRestore stays up.
        clear(0x40 | 0x20 | 0x04);
        set(0x10);
        break;
    case PhaseOpeningRolled:
        clear(0x08);
        break;
    case PhaseBeforeRoll:
        set(0x40 | 0x08);
        clear(0x20);
        break;
    case PhaseMoving:
        moving();
        break;
    case PhaseOpponentTurn:
        clear(0x08 | 0x20 | 0x04);
        break;
    case PhaseLocked:
        // The same rule as in rebuildAfterRestore: dice mean the player is moving, no dice that
        // the roll is still to come.
        if (getrealdice(0) != 0) {
            ownPhase = PhaseMoving;
            moving();
        } else {
            ownPhase = PhaseBeforeRoll;
            startOwnMoveTimer(true);
            set(0x40 | 0x08);
            clear(0x20);
            Redraw();
        }
        break;
    default:
        break;
    }
    const int length = getrealmatchlength();
    if (getrealscore(1) >= length)
        DoEndMatch_Loser(0);
    else if (getrealscore(0) >= length)
        DoEndMatch_Winner(0, 0);
    ML_ReadFile();
    set(0x40);
    // The switch only changes the bits; they are sent once here, in their final state.
    sendButtons();
    Redraw();
    // Shown last, so buttons and board are complete before the box opens.
    MsgBox(QStringLiteral("Previous Match Is Restored"), BGServer, 0);
}
