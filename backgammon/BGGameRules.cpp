/*
 * Runs one backgammon game: it checks and plays moves, undoes them, prepares and hands out dice,
 * settles the opening and keeps the phases around a pause. A stored roll passes through
 * GetStoredRandomNumbers to HandleBGRandomNumbers, which fills the dice and the forced-move flags;
 * DoClickNMove then plays them and FinishedMove_own tells when Done is due. Each side's board uses
 * its own numbering, 0 for borne off and 25 for the bar, so point p of one side is 25 - p of the
 * other. Own dice, scores and prepared rolls are held encrypted and must go through encrypt and
 * decrypt, after InitMaskKey has set the key. A played die is negative and an absent one zero.
 */
#include "BGGameRules.h"

#include "BGGameFlow.h"
#include "BGGameMessages.h"
#include "BGGnubgId.h"
#include "BGHostServices.h"
#include "BGMessageCodes.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>

namespace
{

// Five checkers on 6, three on 8, five on 13 and two on 24 make 15. One table serves both sides
// because each counts from its own end.
const int kStartBoard[26] = {0, 0, 0, 0, 0, 0, 5, 0, 3, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0};

enum { SoundDice = 0, SoundHit = 4, SoundMove = 8, SoundRefused = 10 };

// True when the own side may land on point, which must be 1 to 24: an own checker there is enough,
// otherwise the other side may have one checker at most.
bool isOpenOn(const int* own, const int* opp, int point)
{
    return own[point] > 0 || opp[25 - point] < 2;
}

// |v| without overflow: dice restored from a stored match or sent by the other client may hold
// any value.
unsigned int magnitude(int v)
{
    // Subtracting in unsigned arithmetic also copes with the smallest int, whose negation does not
    // fit an int.
    return v < 0 ? 0u - unsigned(v) : unsigned(v);
}

} // namespace

// The roll statistics are static, so constructing another object resets them for existing ones
// too.
BGGameRules::BGGameRules(BGHostServices* host, BGGameMessages* messages, BGGameFlow* flow)
    : m_host(host), m_messages(messages), m_flow(flow)
{
    ResetDiceStatistics();
    ClearDiceCorrection();
}

// ---------------------------------------------------------------------------------------------
// Board model

void BGGameRules::SetNewBoard()
{
    std::copy(std::begin(kStartBoard), std::end(kStartBoard), ownBoard);
    std::copy(std::begin(kStartBoard), std::end(kStartBoard), oppBoard);
    cubeExponent = 0;
    cubeOwner = 0;
    for (int i = 0; i < 4; ++i) {
        turnMoves[i] = BGMoveRecord();
        oppTurnMoves[i] = BGMoveRecord();
        oppDice[i] = 0;
        // The own dice are encrypted, so an empty die is written as encrypt(0), while oppDice
        // holds plain numbers.
        dice[i] = encrypt(0);
    }
}

int BGGameRules::GetGameStatus(int side) const
{
    return BGMoveGenerator::status(side == 0 ? ownBoard : oppBoard);
}

int BGGameRules::GetTmpGameStatus(const int* board) const
{
    return BGMoveGenerator::status(board);
}

// Returns 1 when the own side has all 15 checkers off, 2 when the other side has, and 0 while the
// game goes on.
int BGGameRules::IsEndofGame() const
{
    if (ownBoard[0] == 15)
        return 1;
    if (oppBoard[0] == 15)
        return 2;
    return 0;
}

// Side 1 is the own side here, unlike GetGameStatus, where 0 is. The bar counts 25, and the
// starting position gives 30 + 24 + 65 + 48 = 167.
int BGGameRules::calcpips(int side) const
{
    const int* board = side == 1 ? ownBoard : oppBoard;
    int pips = 0;
    for (int p = 1; p <= 25; ++p)
        pips += board[p] * p;
    return pips;
}

// Works out the multiplier from one side's board: 1 once it has borne off a checker, 3 when none
// is off and one still stands on 19 to 25 (the other side's home or the bar), otherwise 2. Any
// side but 0 means the own board.
int BGGameRules::ScoreModifier(int side) const
{
    const int* board = side != 0 ? ownBoard : oppBoard;
    if (board[0] >= 1)
        return 1;
    for (int p = 19; p <= 25; ++p)
        if (board[p] > 0)
            return 3;
    return 2;
}

// Copies boards and decrypted dice, so callers can try steps without touching the live game.
BGGameRules::TurnState BGGameRules::currentTurnState() const
{
    TurnState state;
    std::copy(std::begin(ownBoard), std::end(ownBoard), state.pos.own);
    std::copy(std::begin(oppBoard), std::end(oppBoard), state.pos.opp);
    for (int i = 0; i < 4; ++i)
        state.dice[i] = decrypt(dice[i]);
    return state;
}

// A move must be allowed by the basic rules and by both forced-dice checks. Those checks return
// true for a forbidden move, hence the reversed tests.
bool BGGameRules::testValidMoveOn(const TurnState& state, int from, int die) const
{
    if (!BGMoveGenerator::ruleAllows(state.pos.own, from, die))
        return false;
    if (highDieCheckOn(state, from, die))
        return false;
    return !twoDiceCheckOn(state, from, die);
}

bool BGGameRules::TestValidMove(int from, int die)
{
    return testValidMoveOn(currentTurnState(), from, die);
}

// Returns the landing point, 0 for bearing off or -1 for no move, and flags the target as well:
// from 6 with a 4 flags point 2. Earlier flags stay, so clear them first when starting afresh.
int BGGameRules::CanIMoveFromTo(int from, int die)
{
    if (die < 1 || !TestValidMove(from, die))
        return -1;
    const int to = from - die;
    if (to <= 0) {
        canMoveToSlot[0] = true;
        return 0;
    }
    if (!isOpenOn(ownBoard, oppBoard, to))
        return -1;
    canMoveToSlot[to] = true;
    return to;
}

void BGGameRules::ClearCanMoveToSlots()
{
    std::fill(std::begin(canMoveToSlot), std::end(canMoveToSlot), false);
}

namespace
{
enum StepResult { StepFailed, StepBearOff, StepLanded };
}

// Flags the places one checker can reach with the unplayed dice, alone or combined. It plays each
// path on copies of the position, so nothing is moved or sent.
void BGGameRules::InitCanMoveToSlot(int from)
{
    ClearCanMoveToSlots();
    if (from < 1 || from > 25 || ownBoard[from] <= 0)
        return;

    // Each step is tested on the board and dice as they stand after the steps before it, so that a
    // chain flags only places that a legal play of the hovered checker passes or ends on.
    auto tryStep = [this](TurnState& state, int p, int slot, int& q) {
        const int d = state.dice[slot];
        // Played and absent dice are zero or below, which is how paths skip them.
        if (d <= 0 || !testValidMoveOn(state, p, d))
            return StepFailed;
        q = p - d;
        // A checker that is off cannot go on, so the copy needs no update here.
        if (q <= 0) {
            canMoveToSlot[0] = true;
            return StepBearOff;
        }
        if (!BGMoveGenerator::isOpen(state.pos, q))
            return StepFailed;
        canMoveToSlot[q] = true;
        BGMoveGenerator::step(state.pos, p, d);
        // The die is marked as played on the copy, so the forced-dice checks for the next step
        // count only those left.
        state.dice[slot] = -d;
        return StepLanded;
    };
    std::function<void(const TurnState&, int, const int*, int)> chain;
    // Takes the first remaining slot that lands and continues from there with the slots after it.
    // A slot that fails or bears off lets the loop try the next one from the same point.
    chain = [&](const TurnState& state, int q, const int* slots, int count) {
        for (int i = 0; i < count; ++i) {
            TurnState next = state;
            int landed = 0;
            if (tryStep(next, q, slots[i], landed) == StepLanded) {
                chain(next, landed, slots + i + 1, count - i - 1);
                return;
            }
        }
    };

    // The first two paths cover both orders of a plain roll: from 13 with 5 and 3, one passes 8
    // and the other 10, and both reach 5. The last two let a double continue when earlier slots
    // are played. pathLengths keeps the -1 entries from being used.
    static const int paths[4][4] = {{0, 1, 2, 3}, {1, 0, 2, 3}, {2, 3, -1, -1}, {3, -1, -1, -1}};
    static const int pathLengths[4] = {4, 4, 2, 1};
    const TurnState start = currentTurnState();
    for (int i = 0; i < 4; ++i) {
        TurnState state = start;
        int q = 0;
        if (tryStep(state, from, paths[i][0], q) == StepLanded)
            chain(state, q, paths[i] + 1, pathLengths[i] - 1);
    }
}

// A watcher has a negative seat and runs the same code, but must not send moves or buttons to the
// table.
void BGGameRules::sendIfSeated(int code, int value)
{
    if (ownSeat >= 0)
        m_messages->Do_SendGameMsg(code, value);
}

void BGGameRules::sendButtons()
{
    sendIfSeated(MSG_MYBUTTONS, int(ownButtons));
}

void BGGameRules::playSound(int index)
{
    if (soundOn)
        m_host->SoundStart(soundIds[index]);
}

// Plays one checker: it picks the die, checks the move, changes the boards, then records and
// announces it. The record in turnMoves is what UndoMove relies on, so board, record and die must
// change together.
void BGGameRules::DoClickNMove(int from, int button)
{
    if (from < 1 || from > 25 || ownBoard[from] <= 0)
        return;

    int slot = -1;
    // Slot 2 is nonzero only for a double, even after it is played. The dice are equal then, so
    // the button is ignored and the first unplayed slot is taken.
    if (decrypt(dice[2]) != 0) {
        for (int s = 0; s < 4 && slot < 0; ++s)
            if (decrypt(dice[s]) > 0)
                slot = s;
        if (slot < 0)
            return;
    } else {
        // An odd button takes slot 0 and an even one slot 1, exchanged while the dice are shown
        // swapped.
        slot = ((button & 1) != (diceSwapped ? 1 : 0)) ? 0 : 1;
        // If that die is already played, the other one is tried; the check below rejects it when
        // it is used up too.
        if (decrypt(dice[slot]) < 0)
            slot = 1 - slot;
    }
    const int die = decrypt(dice[slot]);
    if (die <= 0 || die > 6)
        return;

    // A record with from 0 is free. Four filled records mean no further move can be stored, so the
    // click is refused.
    int record = 0;
    while (record < 4 && turnMoves[record].from != 0)
        ++record;

    // A die larger than the distance still bears off: from 3 with a 5 gives 0. Whether that is
    // allowed is left to TestValidMove.
    const int to = std::max(from - die, 0);
    bool hit = false;
    bool refused = record >= 4;
    if (!refused && to >= 1 && ownBoard[to] < 1 && oppBoard[25 - to] >= 2)
        refused = true;
    if (!refused && !TestValidMove(from, die))
        refused = true;

    if (refused) {
        playSound(SoundRefused);
    } else {
        // The hit has to be determined before the boards change, because it depends on the landing
        // point still being free of own checkers.
        hit = to >= 1 && ownBoard[to] < 1 && oppBoard[25 - to] == 1;
        ownBoard[from] -= 1;
        ownBoard[to] += 1;
        if (hit) {
            oppBoard[25 - to] = 0;
            oppBoard[25] += 1;
        }
        // The hit point is kept in the other side's numbering, so a hit on own point 8 is stored
        // as 17.
        turnMoves[record] = {from, slot, hit ? 25 - to : 0};
        // From 13 to 8 with slot 1 gives 0x0001080D; a hit there puts 17 in the top byte,
        // 0x1101080D. A hit is sent before the button message, a plain move after it.
        const int value = slot << 16 | to << 8 | from;
        if (hit)
            sendIfSeated(MSG_DELIVEREDMOVE, (25 - to) << 24 | value);
        usedDice[slot] = die;
        // Negating marks the die as played yet keeps its number, which UndoMove needs to restore
        // it.
        dice[slot] = encrypt(-die);
        ownButtons = qint8(ownButtons | ButtonUndo);
        sendButtons();
        if (hit) {
            playSound(SoundHit);
        } else {
            playSound(SoundMove);
            sendIfSeated(MSG_DELIVEREDMOVE, value);
        }
    }

    // This also runs after a refused click, so Done appears even when the click itself changed
    // nothing.
    if (FinishedMove_own() || ownBoard[0] == 15 || oppBoard[0] == 15) {
        ownButtons = qint8(ownButtons | ButtonDone);
        sendButtons();
    }
}

// Asks whether any unplayed die still has a move, trying each die on its own by the position's
// status. The forced-dice flags play no part.
bool BGGameRules::FinishedMove_own() const
{
    int open[4];
    int count = 0;
    for (int s = 0; s < 4; ++s) {
        const int d = decrypt(dice[s]);
        // The cap of 6 keeps the indexes below inside the boards, whatever a restored die holds.
        if (d > 0)
            open[count++] = std::min(d, 6);
    }
    if (count == 0)
        return true;

    switch (BGMoveGenerator::status(ownBoard)) {
    case 0:
        // A checker on the bar must enter first, at 25 minus the die: a 4 enters on 21, which is
        // the other side's point 4.
        for (int i = 0; i < count; ++i)
            if (ownBoard[25 - open[i]] > 0 || oppBoard[open[i]] < 2)
                return false;
        return true;
    case 1:
        // Bearing off is not possible in this status, so only checkers farther away than the die
        // are tried.
        for (int i = 0; i < count; ++i)
            for (int p = open[i] + 1; p <= 24; ++p)
                if (ownBoard[p] > 0 && isOpenOn(ownBoard, oppBoard, p - open[i]))
                    return false;
        return true;
    default: {
        // From the highest point a die at least as large bears off, and a smaller one needs an
        // open landing point.
        const int h = BGMoveGenerator::highestHomePoint(ownBoard);
        for (int i = 0; i < count; ++i) {
            const int d = open[i];
            if (h <= d || isOpenOn(ownBoard, oppBoard, h - d))
                return false;
        }
        // A lower checker can leave only with its exact number, since a larger die may not pass
        // over the checker on h. Otherwise it needs an open point to land on.
        for (int i = 0; i < count; ++i)
            for (int p = 1; p < h; ++p)
                if (ownBoard[p] > 0 && (p == open[i] || (p > open[i] && isOpenOn(ownBoard, oppBoard, p - open[i]))))
                    return false;
        return true;
    }
    }
}

// Takes back the latest recorded move, so repeated calls unwind the turn in reverse order. With no
// record it does nothing.
void BGGameRules::UndoMove()
{
    int record = 3;
    while (record >= 0 && turnMoves[record].from == 0)
        --record;
    if (record < 0)
        return;

    const BGMoveRecord move = turnMoves[record];
    // Cleared before the checks, so an unusable record is dropped and does not block the next
    // undo.
    turnMoves[record] = BGMoveRecord();
    // These values index boards and dice, so they are range-checked before anything on the board
    // changes.
    if (move.from < 1 || move.from > 25 || move.dieSlot < 0 || move.dieSlot > 3 || move.hitPoint < 0 ||
        move.hitPoint > 24)
        return;
    const unsigned int played = magnitude(decrypt(dice[move.dieSlot]));
    if (played < 1 || played > 6)
        return;
    const int die = int(played);
    dice[move.dieSlot] = encrypt(die);
    usedDice[move.dieSlot] = die;
    // Must repeat the clamp of DoClickNMove, or a checker borne off with a larger die would not be
    // taken from index 0.
    const int to = std::max(move.from - die, 0);
    ownBoard[move.from] += 1;
    ownBoard[to] -= 1;
    if (move.hitPoint >= 1) {
        // A hit always empties the point of its one checker, so setting 1 restores it exactly.
        oppBoard[move.hitPoint] = 1;
        oppBoard[25] -= 1;
        playSound(SoundHit);
    } else {
        playSound(SoundMove);
    }
    sendIfSeated(MSG_DELIVEREDUNDO, move.hitPoint << 24 | move.dieSlot << 16 | to << 8 | move.from);

    // Undo goes away only when no recorded move is left; Done goes as soon as some die can be
    // played again.
    if (std::all_of(std::begin(turnMoves), std::end(turnMoves), [](const BGMoveRecord& r) { return r.from == 0; })) {
        ownButtons = qint8(ownButtons & ~ButtonUndo);
        sendButtons();
    }
    if (!FinishedMove_own())
        ownButtons = qint8(ownButtons & ~ButtonDone);
}

// Reverses the choice made in DoClickNMove: slot 0 needs button 1 in normal order and button 0
// when the dice are swapped.
void BGGameRules::clickSlot(int from, int slot)
{
    // The button that selects the slot under the current dice order.
    const int button = (slot == 0) != diceSwapped ? 1 : 0;
    DoClickNMove(from, button);
}

// Bears off automatically once the other side can no longer interfere: exact points first, then
// smaller ones with the remaining dice. Each checker goes through DoClickNMove, so messages,
// sounds and undo records arise as for a click.
void BGGameRules::Do_AutoBearOff()
{
    // Points 19 to 24 of the other side are the own points 6 to 1, and 25 is its bar. One checker
    // there means contact, so nothing is played.
    for (int p = 19; p <= 25; ++p)
        if (oppBoard[p] > 0)
            return;

    auto unplayed = [this](int slot) { return decrypt(dice[slot]) > 0; };
    // At 14 off the automatic play stops, leaving the last checker to the player.
    auto mayContinue = [this]() { return ownBoard[0] <= 13; };
    const int v0 = int(std::min(magnitude(decrypt(dice[0])), 6u));
    const int v1 = int(std::min(magnitude(decrypt(dice[1])), 6u));

    if (v0 != v1) {
        // The checker standing exactly on the die's number goes first; mayContinue is asked again
        // before each later one because the count off has changed.
        if (v0 >= 1 && unplayed(0) && ownBoard[v0] > 0)
            clickSlot(v0, 0);
        if (mayContinue() && v1 >= 1 && unplayed(1) && ownBoard[v1] > 0)
            clickSlot(v1, 1);
        // The highest point is looked up again for each slot, since the first play may have
        // emptied it. It must not exceed the die, so only bearing off is done here.
        for (int slot = 0; slot < 2; ++slot) {
            const int h = BGMoveGenerator::highestHomePoint(ownBoard);
            if (mayContinue() && unplayed(slot) && h >= 1 && h <= (slot == 0 ? v0 : v1))
                clickSlot(h, slot);
        }
    } else if (v0 >= 1) {
        auto anyUnplayed = [this]() {
            for (int s = 0; s < 4; ++s)
                if (decrypt(dice[s]) > 0)
                    return true;
            return false;
        };
        // A double can take up to four checkers from its own point before the next loop turns to
        // lower ones.
        for (int pass = 0; pass < 4 && anyUnplayed(); ++pass) {
            if (pass > 0 && !mayContinue())
                break;
            if (ownBoard[v0] <= 0)
                break;
            DoClickNMove(v0, 1);
        }
        for (int pass = 0; pass < 4 && anyUnplayed() && mayContinue(); ++pass) {
            const int h = BGMoveGenerator::highestHomePoint(ownBoard);
            if (h < 1 || h > v0)
                break;
            // If the count off has not grown, the click was refused and repeating it would give
            // the same result.
            const int offBefore = ownBoard[0];
            DoClickNMove(h, 1);
            if (ownBoard[0] == offBefore)
                break;
        }
    }

    m_flow->Redraw();
    if (FinishedMove_own()) {
        m_flow->EndMove();
        m_flow->Redraw();
    } else if (ownBoard[0] == 15) {
        // Reached when all 15 are off but a die is left over, which FinishedMove_own does not
        // count as finished.
        m_flow->EndMove();
        m_flow->Redraw();
        m_host->MsgBox(QStringLiteral("Sending EndMove"), QStringLiteral("Attention"), 0);
    }
}

// The own side loses one point under the no-hit rule. The score is raised before the comparison:
// at 6 in a match to 7 the other side reaches 7 and the match ends, otherwise only the game.
void BGGameRules::Do_HandleNoHit()
{
    gamePoints = 1;
    increalscore(1, 1);
    m_flow->ML_addMove(0, 4, 1);
    sendIfSeated(MSG_NOHIT_RESIGN, gamePoints);
    ownNoHitLoss = true;
    if (getrealscore(1) >= getrealmatchlength())
        m_flow->DoEndMatch_Loser(gamePoints);
    else
        m_flow->DoEndGame_Loser(gamePoints);
}

// ---------------------------------------------------------------------------------------------
// Forced moves

bool BGGameRules::highDieCheckOn(const TurnState& state, int from, int die) const
{
    // True means the move is forbidden. The check matters only while both dice of a plain roll are
    // unplayed, and the higher die passes at once.
    const int d0 = state.dice[0];
    const int d1 = state.dice[1];
    if (!highDieForced || d0 <= 0 || d1 <= 0 || d0 == d1 || die == std::max(d0, d1))
        return false;
    const int roll[2] = {d0, d1};
    return !BGMoveGenerator::startsLegalPlay(state.pos, roll, 2, from, die);
}

bool BGGameRules::twoDiceCheckOn(const TurnState& state, int from, int die) const
{
    if (die <= 0)
        return false;
    // Slot 2 stays nonzero after it is played, so a half-played double is still recognised here.
    if (state.dice[2] != 0) {
        // A double: every move must keep as many of its dice playable as the roll allows.
        int open[4];
        int count = 0;
        for (int s = 0; s < 4; ++s)
            if (state.dice[s] > 0)
                open[count++] = state.dice[s];
        return count > 0 && !BGMoveGenerator::startsLegalPlay(state.pos, open, count, from, die);
    }
    const int d0 = state.dice[0];
    const int d1 = state.dice[1];
    // With one die already played there is no pair left to protect, so any move passes.
    if (!bothDiceForced || d0 <= 0 || d1 <= 0)
        return false;
    const int roll[2] = {d0, d1};
    return !BGMoveGenerator::startsLegalPlay(state.pos, roll, 2, from, die);
}

bool BGGameRules::TestHighDiceForcedMove(int from, int die)
{
    return highDieCheckOn(currentTurnState(), from, die);
}

bool BGGameRules::TestTwoDiceForcedMove(int from, int die)
{
    return twoDiceCheckOn(currentTurnState(), from, die);
}

// Counts how many dice of an unplayed plain roll can be used, 0 to 2, or returns -1 for a double,
// a played die or one outside 1 to 6. On -1 the output is not written.
int BGGameRules::rollMaxPlayable(int* higher) const
{
    const TurnState state = currentTurnState();
    const int d0 = state.dice[0];
    const int d1 = state.dice[1];
    if (d0 <= 0 || d1 <= 0 || d0 > 6 || d1 > 6 || d0 == d1)
        return -1;
    const int roll[2] = {d0, d1};
    const int most = BGMoveGenerator::maxDicePlayable(state.pos, roll, 2);
    // Two playable dice include the higher one. With just one playable, the higher counts only if
    // it has a step of its own.
    if (higher)
        *higher = most == 2 || (most == 1 && BGMoveGenerator::anyStep(state.pos, std::max(d0, d1)));
    return most;
}

bool BGGameRules::CheckHighDice() const
{
    int higher = 0;
    return rollMaxPlayable(&higher) >= 0 && higher;
}

bool BGGameRules::CheckTwoDicePossible() const
{
    return rollMaxPlayable(nullptr) == 2;
}

// A double fills all four slots, so 4-4 gives 4, 4, 4, 4, while 5-3 gives 5, 3, 0, 0. Other
// methods recognise a double by slot 2.
void BGGameRules::setRoll(int d0, int d1)
{
    const bool doubles = d0 == d1;
    setrealdice(0, d0);
    setrealdice(1, d1);
    setrealdice(2, doubles ? d0 : 0);
    setrealdice(3, doubles ? d0 : 0);
}

// ---------------------------------------------------------------------------------------------
// Opening roll

int BGGameRules::ownMoveTime()
{
    // Both parts come from the room's table options; a huge one must not overflow.
    qint64 ms = moveTimerBase;
    // The random part runs from 0 to moveTimerRandom inclusive: base 10000 and random 5000 give
    // 10000 to 15000.
    if (moveTimerRandom > 0)
        ms += m_host->Rand(0) % (quint32(moveTimerRandom) + 1u);
    return int(std::min<qint64>(ms, std::numeric_limits<int>::max()));
}

// Called whenever an opening number is in. The four cases are only the own number known, only the
// other side's, a tie, and a decision; a decision sets turn phases, dice and timers. Before the
// first point is scored, a single number starts no timer.
void BGGameRules::HandleOpeningRoll()
{
    // Against the bot both numbers come from one roll, and HandleBGRandomNumbers has left the
    // bot's in slot 1.
    if (botMatch)
        oppDice[0] = getrealdice(1);
    const int own = getrealdice(0);
    const int opp = oppDice[0];
    const bool pastStart = getrealscore(0) > 0 || getrealscore(1) > 0;

    if (opp == 0 && own > 0) {
        if (pastStart) {
            if (matchClockOn) {
                m_host->StartTimer(TimerOwnMove, 0);
                m_flow->SetOpponentMoveTimer();
                m_host->StartTimer(TimerOppMove, 1000);
            } else if (moveTimerOn) {
                m_host->StartTimer(TimerOwnMove, 0);
                m_host->StartTimer(TimerOppMove, 0);
            }
        }
    } else if (opp != 0 && own == 0) {
        if (pastStart) {
            if (matchClockOn) {
                m_host->StartTimer(TimerOppMove, 0);
                m_host->StartTimer(TimerOwnMove, 1000);
                m_flow->SetOwnMoveTimer();
            } else if (moveTimerOn) {
                m_host->StartTimer(TimerOwnMove, ownMoveTime());
                m_host->StartTimer(TimerOppMove, 0);
            }
        }
    } else if (opp != 0 && own > 0) {
        if (own == opp) {
            m_host->StartTimer(TimerOwnMove, 0);
            m_host->StartTimer(TimerOppMove, 0);
            // Both players see the tie, so only seat 1 reports it: 4-4 is counted once, as 44.
            if (ownSeat == 1)
                reportRoll("BackgammonOpening", own * 10 + opp);
            // Drawn before the dice are cleared, so the tied numbers are still shown.
            m_flow->Redraw();
            oppDice[0] = oppDice[1] = 0;
            for (int s = 0; s < 4; ++s)
                dice[s] = encrypt(0);
            nextRoll[0] = nextRoll[1] = encrypt(0);
            ownButtons = qint8(ownButtons | ButtonRoll);
            sendButtons();
            ownPhase = PhaseOpeningRoll;
            oppPhase = PhaseOpeningRoll;
            m_host->StartTimer(TimerOpeningTie, 2000);
            m_flow->Redraw();
            return;
        }
        ownButtons = qint8(ownButtons & ~ButtonRoll);
        sendButtons();
        if (own > opp) {
            // The winner plays both numbers: own 5 against 3 becomes the roll 5, 3, and oppDice is
            // emptied so that it no longer shows a throw.
            setrealdice(1, opp);
            setrealdice(2, 0);
            setrealdice(3, 0);
            std::fill(std::begin(oppDice), std::end(oppDice), 0);
            reportRoll("BackgammonOpening", own * 10 + opp);
            ownPhase = PhaseMoving;
            oppPhase = PhaseOpponentTurn;
            if (moveTimerOn)
                m_host->StartTimer(TimerOwnMove, matchClockOn ? 1000 : ownMoveTime());
            if (matchClockOn) {
                m_host->StartTimer(TimerOwnMove, 1000);
                m_flow->SetOwnMoveTimer();
            }
            // Seat 1 alone starts and saves the rated match, and the start belongs only to the
            // opening at 0-0.
            if (ownSeat == 1) {
                if (!pastStart)
                    m_flow->Do_RatedMatchStart();
                m_flow->Do_RatedMatchSave(false);
            }
            highDieForced = CheckHighDice();
            bothDiceForced = CheckTwoDicePossible();
        } else {
            // The other side starts with its own number in slot 0 and the own number as its second
            // die.
            oppDice[1] = own;
            oppDice[2] = oppDice[3] = 0;
            for (int s = 0; s < 4; ++s)
                dice[s] = encrypt(0);
            ownTurn = false;
            ownPhase = PhaseOpponentTurn;
            oppPhase = PhaseMoving;
            // The own dice have just been emptied, so both flags become false and no rule from an
            // earlier roll lingers.
            highDieForced = CheckHighDice();
            bothDiceForced = CheckTwoDicePossible();
            if (matchClockOn) {
                m_host->StartTimer(TimerOppMove, 1000);
                m_host->StartTimer(TimerOwnMove, 0);
                m_flow->SetOpponentMoveTimer();
            } else if (moveTimerOn) {
                m_host->StartTimer(TimerOppMove, ownMoveTime());
                m_host->StartTimer(TimerOwnMove, 0);
            }
            if (ownSeat == 1) {
                if (!pastStart)
                    m_flow->Do_RatedMatchStart();
                m_flow->Do_RatedMatchSave(false);
            }
            // The bot won the opening, so its first step is set before the timer that drives it is
            // started.
            if (botMatch) {
                botStep = 1;
                m_host->StartTimer(TimerBot, 750);
            }
        }
        m_flow->ML_WriteFile();
    }
    m_flow->Redraw();
    m_flow->Redraw();
}

// ---------------------------------------------------------------------------------------------
// Crawford rule and the GNU Backgammon ids

bool BGGameRules::isCrawfordGame() const
{
    // True for the single game after a side comes within one point: in a match to 7, 6-4 counts if
    // the leader won the last game. When the trailing side wins the next one, lastGameWinner
    // changes and its own score is tested instead. Level scores do not count.
    const int own = getrealscore(0);
    const int other = getrealscore(1);
    const int length = getrealmatchlength();
    if (lastGameWinner == 0)
        return length - own == 1 && other != own;
    if (lastGameWinner == 1)
        return length - other == 1 && own != other;
    return false;
}

bool BGGameRules::TestCrawfordRule() const
{
    return isCrawfordGame();
}

// Writes position id and match id joined by a colon; out must have room for GnubgIdSize
// characters.
void BGGameRules::CreateGNUBGID(char* out, int mayDouble, int matchPoint, int doubled) const
{
    Q_UNUSED(mayDouble);
    Q_UNUSED(matchPoint);
    const QByteArray position =
        ownTurn ? BGGnubgId::positionId(oppBoard, ownBoard) : BGGnubgId::positionId(ownBoard, oppBoard);
    // Player 0 is the other side, player 1 the own side.
    BGGnubgId::MatchFields f;
    f.cubeLog2 = cubeExponent;
    // A cube at exponent 0 is in the middle and coded 3. Otherwise cubeOwner 1 means player 0, and
    // any other value player 1.
    f.cubeOwner = cubeExponent == 0 ? 3 : (cubeOwner == 1 ? 0 : 1);
    f.diceOwner = ownTurn ? 1 : 0;
    f.crawford = isCrawfordGame() ? 1 : 0;
    f.gameState = 1;
    // The player who must act: the one on roll, or the other one while a double waits for an answer.
    f.doubled = doubled ? 1 : 0;
    // With the own side on roll, diceOwner is 1; if it has doubled, turn becomes 0, as the other
    // side has to answer.
    f.turn = doubled ? 1 - f.diceOwner : f.diceOwner;
    if (ownTurn) {
        // Played dice are negative, so the magnitude is used, cut to three bits whatever a
        // restored die holds.
        f.die1 = int(magnitude(getrealdice(0)) & 7u);
        f.die2 = int(magnitude(getrealdice(1)) & 7u);
    } else {
        f.die1 = int(magnitude(oppDice[0]) & 7u);
        f.die2 = int(magnitude(oppDice[1]) & 7u);
    }
    f.matchLength = getrealmatchlength() & 0xFF;
    f.score0 = getrealscore(1) & 0xFF;
    f.score1 = getrealscore(0) & 0xFF;
    const QByteArray match = BGGnubgId::matchId(f);
    std::snprintf(out, GnubgIdSize, "%s:%s", position.constData(), match.constData());
}

// ---------------------------------------------------------------------------------------------
// Dice and random numbers

int BGGameRules::lastdiceroll = 0;
// These counters are shared by all objects of the class and run on from game to game until
// ResetDiceStatistics.
int BGGameRules::samedicecount = 0;
int BGGameRules::doublescount = 0;

void BGGameRules::ResetDiceStatistics()
{
    lastdiceroll = 0;
    samedicecount = 0;
    doublescount = 0;
}

void BGGameRules::ClearDiceCorrection()
{
    doublesRolled = 0;
    nonDoublesRolled = 0;
}

// A new key makes values encrypted under the old one unreadable, so each of them is reset here.
// Scores and match length are lost, so they must be set after this call.
void BGGameRules::InitMaskKey()
{
    maskKey = m_host->Rand(0);
    for (int s = 0; s < 4; ++s)
        dice[s] = encrypt(0);
    nextRoll[0] = nextRoll[1] = encrypt(0);
    botRoll[0] = botRoll[1] = encrypt(0);
    score[0] = score[1] = encrypt(0);
    matchLength = encrypt(0);
}

// A slot outside 0 to 3 reads as an empty die, and setrealdice ignores it.
int BGGameRules::getrealdice(int slot) const
{
    return slot >= 0 && slot < 4 ? decrypt(dice[slot]) : 0;
}

void BGGameRules::setrealdice(int slot, int v)
{
    if (slot >= 0 && slot < 4)
        dice[slot] = encrypt(v);
}

int BGGameRules::getrealscore(int side) const
{
    return side == 0 || side == 1 ? decrypt(score[side]) : 0;
}

void BGGameRules::setrealscore(int side, int v)
{
    if (side == 0 || side == 1)
        score[side] = encrypt(v);
}

void BGGameRules::increalscore(int side, int n)
{
    setrealscore(side, getrealscore(side) + n);
}

int BGGameRules::rollDie()
{
    return int(m_host->Rand(0) % 6u) + 1;
}

// Only n equal to 0 has a meaning of its own, the raw number; any other n gives a die from 1 to 6
// and is not an upper limit.
int BGGameRules::getRandNumber(int n)
{
    const unsigned int x = m_host->Rand(0);
    return n == 0 ? int(x) : int(x % 6u) + 1;
}

void BGGameRules::SetRandomBuffer()
{
    m_host->SRand(unsigned(m_host->currentTime()));
}

// Keeps the share of doubles near doublesLimit by throwing again when a double would exceed it.
// pair is changed in place, and the two counters carry the history since the last opening.
void BGGameRules::correctDoubles(int pair[2], bool kindB)
{
    if (!diceCorrection)
        return;
    if (pair[0] != pair[1]) {
        ++nonDoublesRolled;
        return;
    }
    const int doublesBefore = doublesRolled;
    ++doublesRolled;
    // With kindB the first double is let through while fewer than four plain rolls have been
    // counted.
    if (kindB && doublesBefore == 0 && nonDoublesRolled < 4)
        return;
    // The new double is already counted: at 1 double and 4 plain rolls the ratio is 0.25, so a
    // limit of 0.2 throws again. The first test also prevents a division by zero.
    if (nonDoublesRolled <= 0 || double(float(doublesRolled) / float(nonDoublesRolled)) <= doublesLimit)
        return;
    pair[0] = rollDie();
    pair[1] = rollDie();
    // kindB throws once more after a second double, but the result may still be one.
    if (kindB && pair[0] == pair[1]) {
        pair[0] = rollDie();
        pair[1] = rollDie();
    }
    // The roll finally kept is a plain one, so the count moves over; a double that remains stays
    // counted.
    if (pair[0] != pair[1]) {
        ++nonDoublesRolled;
        --doublesRolled;
    }
}

// Stores a roll for later use, from the given numbers or, with null, from the local generator.
// Nothing is shown or sent until GetStoredRandomNumbers collects it.
void BGGameRules::prepareRoll(int tag, const quint32* numbers, int count)
{
    const int needed = tag == TagOpening ? 1 : 2;
    // Too few numbers are refused as a whole, so the roll stored before stays in place.
    if (numbers && count < needed) {
        qWarning("backgammon: %d random numbers for tag %d, %d needed; ignored", count, tag, needed);
        return;
    }
    auto die = [&](int index) { return numbers ? int(numbers[index] % 6u) + 1 : rollDie(); };
    switch (tag) {
    case TagOpening:
        // An opening throw is one die; the zero in slot 1 makes GetStoredRandomNumbers throw the
        // second. A new game also restarts the doubles correction.
        nextRoll[1] = encrypt(0);
        nextRoll[0] = encrypt(die(0));
        ClearDiceCorrection();
        break;
    case TagRollButton:
    case TagAutoRoll:
    case TagCorrected:
    case TagBot: {
        int pair[2];
        pair[0] = die(0);
        pair[1] = die(1);
        correctDoubles(pair, tag == TagCorrected);
        // The bot has its own store, so preparing its roll does not overwrite the player's.
        int* target = tag == TagBot ? botRoll : nextRoll;
        target[0] = encrypt(pair[0]);
        target[1] = encrypt(pair[1]);
        break;
    }
    default:
        break;
    }
}

void BGGameRules::SetRandomizedNumbers()
{
    prepareRoll(TagCorrected, nullptr, 0);
}

void BGGameRules::GenerateLocalRandomNumbers(int ignored, int tag)
{
    Q_UNUSED(ignored);
    prepareRoll(tag, nullptr, 0);
}

void BGGameRules::OnNewRandomNumbers(int userId, unsigned short count, const quint32* numbers, quint32 tag)
{
    // Numbers for another user are ignored, and a tag too large for int is rejected before it is
    // converted.
    if (userId != ownUserId || tag > 0x7fffffffu)
        return;
    // Without server dice the reply only triggers a local roll; its numbers are not used.
    if (!serverDice) {
        prepareRoll(int(tag), nullptr, 0);
        return;
    }
    // Never read past the numbers the server sent.
    static const quint32 none = 0;
    // Null numbers are replaced by a valid pointer with count 0, so prepareRoll refuses them
    // instead of taking null as a request for local dice.
    prepareRoll(int(tag), numbers ? numbers : &none, numbers ? count : 0);
}

void BGGameRules::reportRoll(const char* gameName, int roll)
{
    // A watcher follows the players' opening throw through the same steps; only players count.
    if (ownSeat < 0)
        return;
    m_host->CallDatabase(
        QString::asprintf("update dicecount set count = count + 1 where roll = %d and gamename='%s' ", roll, gameName),
        0);
}

// Updates the roll counts and the two run lengths. roll is the first die times ten plus the
// second, and 31 differs from 13 here.
void BGGameRules::reportDiceStatistics(int roll, int status, int seatText)
{
    if (status == 3)
        reportRoll("BackgammonBearingOff", roll);
    else if (status == 0)
        reportRoll("BackgammonOnBar", roll);

    // Equal digits mean a double, as in 33. A run of doubles is reported only when a plain roll
    // ends it, with lengths above 16 counted as 16.
    if (roll / 10 == roll % 10) {
        ++doublescount;
    } else if (doublescount > 0) {
        reportRoll("BackgammonDoubles", std::min(doublescount, 16));
        doublescount = 0;
    }

    // samedicecount holds the repeats, one less than the run: three equal rolls leave 2 and are
    // reported as 3. lastdiceroll must be replaced only after this comparison.
    if (roll == lastdiceroll) {
        ++samedicecount;
    } else {
        if (samedicecount > 0)
            reportRoll("BackgammonSameDice", std::min(samedicecount + 1, 16));
        samedicecount = 0;
    }
    lastdiceroll = roll;

    switch (seatText) {
    case 1:
        reportRoll("BackgammonRollsSeat1", roll);
        break;
    case 2:
        reportRoll("BackgammonRollsSeat2", roll);
        break;
    default:
        // The automatic roll's seat-1 text has always gone without the trailing space.
        m_host->CallDatabase(QString::asprintf("update dicecount set count = count + 1 where roll = %d and "
                                               "gamename='BackgammonRollsSeat1'",
                                               roll),
                             0);
        break;
    }
}

// Collects the prepared roll for a tag, acts on it and prepares the next ones. Stores are emptied
// before they are refilled, so no roll is used twice.
void BGGameRules::GetStoredRandomNumbers(int tag)
{
    m_flow->Redraw();
    int a = decrypt(nextRoll[0]);
    int b = decrypt(nextRoll[1]);
    // Covers a roll that never arrived or was only half filled, as the opening is: missing dice
    // are thrown locally.
    if (a < 1 || a > 6)
        a = rollDie();
    if (b < 1 || b > 6)
        b = rollDie();
    nextRoll[0] = encrypt(a);
    nextRoll[1] = encrypt(b);

    switch (tag) {
    case TagOpening: {
        nextRoll[0] = nextRoll[1] = encrypt(0);
        const int pair[2] = {a, b};
        HandleBGRandomNumbers(TagOpening, pair);
        if (serverDice)
            m_host->GetNewRandomNumbers(2, TagBot);
        else
            GenerateLocalRandomNumbers(0, TagBot);
        break;
    }
    case TagRollButton:
    case TagAutoRoll: {
        const int seatText = ownSeat == 1 ? (tag == TagRollButton ? 1 : 0) : 2;
        // The statistics get the dice as thrown, while the pair handed on has the higher die
        // first.
        reportDiceStatistics(a * 10 + b, GetGameStatus(0), seatText);
        const int pair[2] = {std::max(a, b), std::min(a, b)};
        nextRoll[0] = nextRoll[1] = encrypt(0);
        HandleBGRandomNumbers(tag, pair);
        break;
    }
    // The bot plays from botRoll; a and b are not used here. The dice are shown to the bot and the
    // screen, and the timer then starts its move.
    case TagBot: {
        const int ba = decrypt(botRoll[0]);
        const int bb = decrypt(botRoll[1]);
        oppDice[0] = ba;
        oppDice[1] = bb;
        oppDice[2] = ba == bb ? ba : 0;
        oppDice[3] = ba == bb ? bb : 0;
        // For 6 and 2 with the own seat 1 the value is 0x00010206.
        m_messages->BotGameMsg(MSG_DELIVEREDDICE, (ownSeat & 0xff) << 16 | (bb & 0xff) << 8 | (ba & 0xff));
        reportDiceStatistics(ba * 10 + bb, GetGameStatus(1), ownSeat == 1 ? 2 : 1);
        botRoll[0] = botRoll[1] = encrypt(0);
        if (serverDice)
            m_host->GetNewRandomNumbers(2, TagBot);
        else
            GenerateLocalRandomNumbers(0, TagBot);
        m_flow->Redraw();
        if (diceRollSound)
            playSound(SoundDice);
        m_host->StartTimer(TimerBot, 750);
        break;
    }
    default:
        break;
    }

    // Whatever the tag, the player's next roll is requested now so that it is ready on his turn.
    // prepareRoll uses only the first two of the four numbers asked for.
    nextRoll[0] = nextRoll[1] = encrypt(0);
    if (serverDice)
        m_host->GetNewRandomNumbers(4, TagAutoRoll);
    else
        GenerateLocalRandomNumbers(0, TagAutoRoll);
}

// Puts a roll into play. A turn roll sets the dice, announces them and chooses the next phase; an
// opening roll places the numbers and passes them to HandleOpeningRoll.
void BGGameRules::HandleBGRandomNumbers(int tag, const int pair[2])
{
    m_flow->Redraw();
    int p0 = pair[0];
    int p1 = pair[1];

    if (tag == TagRollButton || tag == TagAutoRoll) {
        setRoll(p0, p1);
        // The second die is sent twice: 6-5 gives 0x00050506.
        sendIfSeated(MSG_DELIVEREDDICE, p1 << 16 | p1 << 8 | p0);
        if (tag == TagRollButton)
            m_flow->Do_RatedMatchSave(false);
        // Both checks read the live dice, so they must follow setRoll and come before the first
        // move.
        highDieForced = CheckHighDice();
        bothDiceForced = CheckTwoDicePossible();
        if (FinishedMove_own()) {
            ownButtons = qint8(ownButtons | ButtonDone);
            sendButtons();
            m_flow->Redraw();
            if (autoDone) {
                // The pushed phase is the one a later pop brings back, while PhaseNoMove holds
                // during the wait.
                ownPhase = PhaseNoMoveAuto;
                m_host->StartTimer(TimerNoMove, 2000);
                pushGamePhase(GmPhs(ownPhase));
                ownPhase = PhaseNoMove;
            } else {
                ownPhase = PhaseMoving;
            }
        } else {
            ownPhase = PhaseMoving;
            m_flow->Redraw();
            const int status = GetGameStatus(0);
            // Automatic bearing off needs at least two checkers left. PhaseMoving is pushed so
            // that it can be restored, and the locked phase stops the hot spots that DrawOnePoint
            // sets only while moving.
            if ((status == 2 || status == 3) && autoBearOff && ownBoard[0] <= 13) {
                pushGamePhase(GmPhs(ownPhase));
                ownPhase = PhaseLocked;
                m_host->StartTimer(TimerAutoBearOff, 1000);
            }
        }
        oppPhase = PhaseOpponentTurn;
        // The state owner has to be set before the save, so that the stored match carries the new
        // one.
        if (tag == TagAutoRoll) {
            m_flow->SetStateOwnerToSelf();
            m_flow->Do_RatedMatchSave(false);
        }
        m_flow->Redraw();
    } else if (tag == TagOpening) {
        if (botMatch) {
            // The bot's side of the opening never ties.
            while (p0 == p1) {
                p0 = rollDie();
                p1 = rollDie();
            }
            // HandleOpeningRoll picks the bot's number up from slot 1.
            setrealdice(1, p1);
        }
        setrealdice(0, p0);
        if (moveTimerOn || matchClockOn)
            m_host->StartTimer(TimerOwnMove, 0);
        if (!botMatch) {
            // Between two people each client sends just its own die and waits for the other's.
            sendIfSeated(MSG_DELIVEREDDICE, p0);
        } else if (p0 < p1) {
            m_messages->BotGameMsg(MSG_DELIVEREDDICE, p1 << 16 | p0 << 8 | p1);
            m_messages->Do_Receive_Player(seatUserIds[0], MSG_DELIVEREDDICE, p0 << 16 | p0 << 8 | p1);
        } else {
            const int value = p1 << 16 | p1 << 8 | p0;
            sendIfSeated(MSG_DELIVEREDDICE, value);
            m_messages->Do_Receive_Player(seatUserIds[1], MSG_DELIVEREDDICE, value);
        }
        // Must follow the setting of slots 0 and 1, which decide the opening.
        HandleOpeningRoll();
        if (botMatch && (moveTimerOn || matchClockOn))
            m_host->StartTimer(TimerOwnMove, 0);
        m_flow->Redraw();
    }
}

// Roll is withdrawn before the dice are collected, since collecting them can already add Done to
// the buttons.
void BGGameRules::RollDice()
{
    ownButtons = qint8(ownButtons & ~ButtonRoll);
    sendButtons();
    GetStoredRandomNumbers(TagAutoRoll);
    if (diceRollSound)
        playSound(SoundDice);
}

// Kind 1 throws the opening and returns 0. Kind 2 returns and reports a number from 0 to 5, not a
// die face. Any other kind just resets the swapped order.
int BGGameRules::GetDiceRoll(int kind)
{
    diceSwapped = false;
    if (kind == 1) {
        ownButtons = qint8(ownButtons & ~ButtonRoll);
        sendButtons();
        GetStoredRandomNumbers(TagOpening);
        return 0;
    }
    if (kind == 2) {
        const int value = int(m_host->Rand(0) % 6u);
        reportRoll("BackgammonRoll", value);
        return value;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Game phases

namespace
{

// Puts a phase on a stack of at most twelve slots and mirrors the used part into the saved copy.
// The depth is clamped first, because a restored value could point outside the array.
void pushPhase(int phase, int& depth, int* stack, int& savedDepth, int* savedStack)
{
    depth = qBound(0, depth, 11);
    // On a full stack the phase goes into the twelfth slot, which no pop returns.
    stack[depth] = phase;
    if (depth < 11)
        ++depth;
    std::copy(stack, stack + depth, savedStack);
    savedDepth = depth;
}

// An empty stack is not an error: the depth stays 0 and slot 0 is returned. The value is read
// after the depth drops, so the saved copy no longer includes it.
int popPhase(int& depth, int* stack, int& savedDepth, int* savedStack)
{
    depth = qBound(0, depth, 11);
    if (depth > 0)
        --depth;
    std::copy(stack, stack + depth, savedStack);
    savedDepth = depth;
    return stack[depth];
}

} // namespace

void BGGameRules::pushGamePhase(GmPhs phase)
{
    pushPhase(phase, ownPhaseDepth, ownPhaseStack, savedOwnPhaseDepth, savedOwnPhaseStack);
}

void BGGameRules::pushOpponentGamePhase(GmPhs phase)
{
    pushPhase(phase, oppPhaseDepth, oppPhaseStack, savedOppPhaseDepth, savedOppPhaseStack);
}

GmPhs BGGameRules::popGamePhase()
{
    return GmPhs(popPhase(ownPhaseDepth, ownPhaseStack, savedOwnPhaseDepth, savedOwnPhaseStack));
}

GmPhs BGGameRules::popOpponentGamePhase()
{
    return GmPhs(popPhase(oppPhaseDepth, oppPhaseStack, savedOppPhaseDepth, savedOppPhaseStack));
}

// Returns both sides to the phases pushed before the pause and restarts the move timers that were
// ticking then. Each call pops one phase per side, so it must match one push on each stack.
void BGGameRules::EndPause()
{
    m_host->StartTimer(TimerPause, 0);
    m_host->StartTimer(TimerOwnReady, 0);
    m_host->StartTimer(TimerOppReady, 0);
    oppPhase = popOpponentGamePhase();
    ownPhase = popGamePhase();
    // The two tick flags are read here and cleared below; clearing them first would leave the move
    // timers off.
    if (ownTickPaused)
        m_host->StartTimer(TimerOwnMove, 1000);
    if (oppTickPaused)
        m_host->StartTimer(TimerOppMove, 1000);
    pauseSeconds = 0;
    pauseWaitSeconds = 0;
    pauseOppWaitSeconds = 0;
    ownTickPaused = 0;
    oppTickPaused = 0;
    resignBeforeRollOnly = 0;
    std::fill(std::begin(pauseSpare), std::end(pauseSpare), 0);
}
