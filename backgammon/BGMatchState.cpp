/*
 * Converts the match state between members and a fixed-layout little-endian block. writeStateBlock
 * and readStateBlock mirror each other offset by offset, so a layout change in one has to be made
 * in the other, and in the tables of stateBlockValid if the field is checked there.
 * stateBlockValid only inspects bytes and changes no member. readStateBlock does not call it and
 * corrects just the two stack depths and the text fields, so a block from outside has to be
 * validated before it is read.
 */
#include "BGMatchState.h"

#include "BGRangeCheck.h"

#include <QDebug>
#include <QtEndian>

#include <cstring>

namespace
{

// Qt's conversion has no alignment needs and fixes the byte order, so any offset works and the
// block reads the same on every host.
void put32(char* out, int at, qint32 v)
{
    qToLittleEndian<qint32>(v, out + at);
}

qint32 get32(const char* in, int at)
{
    return qFromLittleEndian<qint32>(in + at);
}

// Copies the whole field, so bytes behind the terminator travel too and text must own at least
// size bytes.
void putText(char* out, int at, const char* text, int size)
{
    std::memcpy(out + at, text, size_t(size));
}

// A text field of the block into its member; one that fills its field without a terminator is
// cut at the last byte.
void getText(const char* in, int at, char* text, int size, const char* name)
{
    std::memcpy(text, in + at, size_t(size));
    if (!BGRangeCheck::textFits(text, size)) {
        qWarning() << "Backgammon: stored block text" << name << "without its terminator, cut";
        // The last character is given up for the terminator: a 26-byte nick without a zero keeps
        // its first 25 characters.
        text[size - 1] = 0;
    }
}

// A bad depth does not stop the restore; it is replaced by 0, so the out-of-range value never
// reaches the members.
int depthOrZero(qint32 v, const char* name)
{
    return BGRangeCheck::orZero(BGRangeCheck::PhaseDepth, v, name);
}

} // namespace

BGMatchState::BGMatchState(BGHostServices* host, BGGameMessages* messages, BGGameFlow* flow)
    : BGGameRules(host, messages, flow)
{
}

QByteArray BGMatchState::stateBlock() const
{
    QByteArray out(BlockSize, '\0');
    writeStateBlock(out.data());
    return out;
}

// No length is passed, so out must have room for BlockSize bytes; stateBlock allocates exactly
// that many.
void BGMatchState::writeStateBlock(char* out) const
{
    // Gives the bytes between fields, such as 8 to 11, a fixed value. Without it a caller's stale
    // memory would end up in the block, and equal states could give different bytes.
    std::memset(out, 0, BlockSize);
    put32(out, 0, ownPhase);
    put32(out, 4, oppPhase);
    out[12] = char(playersAtTable);
    out[13] = botMatch ? 1 : 0;
    out[14] = botOffered ? 1 : 0;
    out[15] = matchClockOn ? 1 : 0;
    out[16] = moveTimerOn ? 1 : 0;
    out[17] = resignHaltsClock ? 1 : 0;
    // Each preset is a pair of values, with pairs eight bytes apart: preset 2 goes to 20 + 16 = 36
    // and 24 + 16 = 40.
    for (int i = 0; i < 4; ++i) {
        put32(out, 20 + 8 * i, clockPresets[i][0]);
        put32(out, 24 + 8 * i, clockPresets[i][1]);
    }
    put32(out, 420, clockDelay);
    put32(out, 424, clockReserve);
    out[428] = char(botPly);
    qToLittleEndian<double>(botNoise, out + 432);
    out[440] = noHitRule ? 1 : 0;
    put32(out, 444, moveTimerBase);
    put32(out, 448, moveTimerRandom);
    out[452] = diceRollSound ? 1 : 0;
    put32(out, 456, savedClockIndex);
    put32(out, 460, savedOwnPhaseDepth);
    put32(out, 464, savedOppPhaseDepth);
    // All 12 entries are written whatever the depth. The two stacks lie end to end: 468 + 12 * 4 =
    // 516.
    for (int i = 0; i < 12; ++i) {
        put32(out, 468 + 4 * i, savedOwnPhaseStack[i]);
        put32(out, 516 + 4 * i, savedOppPhaseStack[i]);
    }
    for (int i = 0; i < 26; ++i) {
        put32(out, 564 + 4 * i, ownBoard[i]);
        put32(out, 668 + 4 * i, oppBoard[i]);
    }
    put32(out, 772, savedOwnScore);
    put32(out, 776, savedOppScore);
    // The length takes only bytes 780 and 781; the two before the next field at 784 keep the zeros
    // from the memset.
    qToLittleEndian<qint16>(savedMatchLength, out + 780);
    put32(out, 784, cubeExponent);
    put32(out, 788, cubeOwner);
    // Own moves fill 792 to 839 and the other side's 840 to 887, 12 bytes each: own move 2 has
    // from at 816, dieSlot at 820 and hitPoint at 824.
    for (int i = 0; i < 4; ++i) {
        put32(out, 792 + 12 * i, turnMoves[i].from);
        put32(out, 796 + 12 * i, turnMoves[i].dieSlot);
        put32(out, 800 + 12 * i, turnMoves[i].hitPoint);
        put32(out, 840 + 12 * i, oppTurnMoves[i].from);
        put32(out, 844 + 12 * i, oppTurnMoves[i].dieSlot);
        put32(out, 848 + 12 * i, oppTurnMoves[i].hitPoint);
        put32(out, 888 + 4 * i, usedDice[i]);
        put32(out, 904 + 4 * i, oppDice[i]);
    }
    out[920] = ownTurn ? 1 : 0;
    out[921] = char(ownButtons);
    out[922] = char(oppButtons);
    out[923] = highDieForced ? 1 : 0;
    out[924] = bothDiceForced ? 1 : 0;
    put32(out, 928, lastGameWinner);
    put32(out, 932, gamePoints);
    putText(out, 936, stateOwnerNick, 26);
    putText(out, 962, ownMatchDateText, 16);
    putText(out, 978, matchDateText, 16);
    putText(out, 994, boardLineText, 402);
    out[1396] = botCubeless ? 1 : 0;
    out[1397] = botIgnoreCrawford ? 1 : 0;
    out[1401] = char(botMoneyGame);
    put32(out, 1428, blitzField20);
    put32(out, 1436, blitzField19);
    // The slot has its own codec and must stay within the 48 bytes from 1608 to 1655, because
    // blitzRecordText follows at 1656.
    clockSlot.toBytes(out + ClockSlot);
    putText(out, 1656, blitzRecordText, 272);
    put32(out, 1928, botNoOfMoves);
    out[1932] = char(botStep);
    put32(out, 1936, pauseSeconds);
    put32(out, 1940, pauseWaitSeconds);
    put32(out, 1944, pauseOppWaitSeconds);
    put32(out, 1948, pauseAllowed);
    put32(out, 1952, ownTickPaused);
    put32(out, 1956, oppTickPaused);
    put32(out, 1960, resignBeforeRollOnly);
    for (int i = 0; i < 3; ++i)
        put32(out, 1964 + 4 * i, pauseSpare[i]);
}

// Checking goes on after the first failure, so that the log names each field that fails. Only a
// short or null block returns at once; bytes past BlockSize are ignored.
bool BGMatchState::stateBlockValid(const char* in, int len)
{
    if (!in || len < BlockSize) {
        qWarning() << "Backgammon: stored block of" << len << "bytes refused";
        return false;
    }
    using R = BGRangeCheck;
    // Describes count 32-bit values of one kind, the first at offset and the next ones stride
    // bytes apart.
    struct Field {
        R::Kind kind;
        int offset;
        int count;
        int stride;
        const char* name;
    };
    // A row may run across neighbouring arrays: the 52 board counts start with ownBoard at 564 and
    // reach oppBoard at 564 + 26 * 4 = 668. The 8 move records likewise go on from the four at 792
    // into the four at 840.
    static const Field fields[] = {
        {R::ClockPreset, 456, 1, 4, "stored block clock preset"},
        {R::PhaseDepth, 460, 2, 4, "stored block phase depth"},
        {R::CheckerCount, 564, 52, 4, "stored block board"},
        {R::CubeExponent, 784, 1, 4, "stored block cube"},
        {R::MoveRecordFrom, 792, 8, 12, "stored block move from"},
        {R::DieSlot, 796, 8, 12, "stored block move die slot"},
        {R::HitPoint, 800, 8, 12, "stored block move hit point"},
        {R::StoredDie, 888, 8, 4, "stored block dice"},
    };
    bool ok = true;
    for (const Field& f : fields) {
        // The check stands before "&& ok" so that it still runs once ok is false; the other order
        // would skip, and not trace, later failures.
        for (int i = 0; i < f.count; ++i)
            ok = R::check(f.kind, get32(in, f.offset + i * f.stride), f.name) && ok;
    }
    // The length is 16 bits wide and cannot be a table row, since those are read with get32.
    ok = R::check(R::MatchLength, qFromLittleEndian<qint16>(in + 780), "stored block match length") && ok;
    // A score at or past the length ends the restored match; a negative one would play on.
    for (int offset : {772, 776}) {
        const int score = get32(in, offset);
        if (score < 0) {
            qWarning() << "Backgammon: stored block score" << score << "out of range";
            ok = false;
        }
    }
    struct Text {
        int offset;
        int size;
        const char* name;
    };
    static const Text texts[] = {
        {936, 26, "owner nick"}, {962, 16, "own date"}, {978, 16, "date"}, {994, 402, "board line"}, {1656, 272, "bot record"},
    };
    for (const Text& t : texts) {
        if (!R::textFits(in + t.offset, t.size)) {
            qWarning() << "Backgammon: stored block text" << t.name << "without its terminator, refused";
            ok = false;
        }
    }
    if (!ok)
        qWarning() << "Backgammon: stored block refused";
    return ok;
}

// The length test comes before the first assignment, so a refused block never leaves a
// half-restored state.
bool BGMatchState::readStateBlock(const char* in, int len)
{
    if (!in || len < BlockSize) {
        qWarning() << "Backgammon: stored block of" << len << "bytes ignored";
        return false;
    }
    ownPhase = get32(in, 0);
    oppPhase = get32(in, 4);
    // The cast keeps the byte unsigned: 200 would otherwise come back as -56 where char is signed.
    playersAtTable = quint8(in[12]);
    botMatch = in[13] != 0;
    botOffered = in[14] != 0;
    matchClockOn = in[15] != 0;
    moveTimerOn = in[16] != 0;
    resignHaltsClock = in[17] != 0;
    for (int i = 0; i < 4; ++i) {
        clockPresets[i][0] = get32(in, 20 + 8 * i);
        clockPresets[i][1] = get32(in, 24 + 8 * i);
    }
    clockDelay = get32(in, 420);
    clockReserve = get32(in, 424);
    botPly = quint8(in[428]);
    botNoise = qFromLittleEndian<double>(in + 432);
    noHitRule = in[440] != 0;
    moveTimerBase = get32(in, 444);
    moveTimerRandom = get32(in, 448);
    diceRollSound = in[452] != 0;
    savedClockIndex = get32(in, 456);
    savedOwnPhaseDepth = depthOrZero(get32(in, 460), "saved own phase depth");
    savedOppPhaseDepth = depthOrZero(get32(in, 464), "saved other phase depth");
    for (int i = 0; i < 12; ++i) {
        savedOwnPhaseStack[i] = get32(in, 468 + 4 * i);
        savedOppPhaseStack[i] = get32(in, 516 + 4 * i);
    }
    for (int i = 0; i < 26; ++i) {
        ownBoard[i] = get32(in, 564 + 4 * i);
        oppBoard[i] = get32(in, 668 + 4 * i);
    }
    savedOwnScore = get32(in, 772);
    savedOppScore = get32(in, 776);
    savedMatchLength = qFromLittleEndian<qint16>(in + 780);
    cubeExponent = get32(in, 784);
    cubeOwner = get32(in, 788);
    for (int i = 0; i < 4; ++i) {
        turnMoves[i].from = get32(in, 792 + 12 * i);
        turnMoves[i].dieSlot = get32(in, 796 + 12 * i);
        turnMoves[i].hitPoint = get32(in, 800 + 12 * i);
        oppTurnMoves[i].from = get32(in, 840 + 12 * i);
        oppTurnMoves[i].dieSlot = get32(in, 844 + 12 * i);
        oppTurnMoves[i].hitPoint = get32(in, 848 + 12 * i);
        usedDice[i] = get32(in, 888 + 4 * i);
        oppDice[i] = get32(in, 904 + 4 * i);
    }
    ownTurn = in[920] != 0;
    // The button bytes are read as signed, so 0xFF gives -1 here but would give 255 in
    // playersAtTable.
    ownButtons = qint8(in[921]);
    oppButtons = qint8(in[922]);
    highDieForced = in[923] != 0;
    bothDiceForced = in[924] != 0;
    lastGameWinner = get32(in, 928);
    gamePoints = get32(in, 932);
    getText(in, 936, stateOwnerNick, 26, "owner nick");
    getText(in, 962, ownMatchDateText, 16, "own date");
    getText(in, 978, matchDateText, 16, "date");
    getText(in, 994, boardLineText, 402, "board line");
    botCubeless = in[1396] != 0;
    botIgnoreCrawford = in[1397] != 0;
    botMoneyGame = quint8(in[1401]);
    blitzField20 = get32(in, 1428);
    blitzField19 = get32(in, 1436);
    clockSlot.fromBytes(in + ClockSlot, _BGClockSave::Size);
    getText(in, 1656, blitzRecordText, 272, "bot record");
    botNoOfMoves = get32(in, 1928);
    botStep = quint8(in[1932]);
    pauseSeconds = get32(in, 1936);
    pauseWaitSeconds = get32(in, 1940);
    pauseOppWaitSeconds = get32(in, 1944);
    pauseAllowed = get32(in, 1948);
    ownTickPaused = get32(in, 1952);
    oppTickPaused = get32(in, 1956);
    resignBeforeRollOnly = get32(in, 1960);
    for (int i = 0; i < 3; ++i)
        pauseSpare[i] = get32(in, 1964 + 4 * i);
    return true;
}
