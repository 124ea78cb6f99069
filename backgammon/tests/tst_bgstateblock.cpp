// The 2080-byte match-state block: every field at its offset, a round trip, and what a block
// from outside may not carry into the game.
#include "BGMatchState.h"
#include "support/BGRecorder.h"

#include <QtEndian>
#include <QtTest>

#include <cstring>

namespace
{

// The recorder stands first because the state takes its address three times. Members are built in
// this order and destroyed in reverse, so the recorder outlives the state.
struct Fixture {
    BGRecorder rec;
    BGMatchState s{&rec, &rec, &rec};
};

// Reads byte by byte order, not host order, so the test gives the same result on a big-endian
// machine. The caller keeps offset + 4 within the block.
qint32 at32(const QByteArray& b, int offset)
{
    return qFromLittleEndian<qint32>(b.constData() + offset);
}

// Replaces exactly four bytes by four. Any other count would change the block's size and shift
// every later field.
void put32(QByteArray& b, int offset, qint32 v)
{
    char bytes[4];
    qToLittleEndian<qint32>(v, bytes);
    b.replace(offset, 4, QByteArray(bytes, 4));
}

} // namespace

// Two ways in are tested. readStateBlock takes a full-size block and repairs bad depths and texts;
// the static stateBlockValid refuses a block with any of the bad fields listed below.
class TestBGStateBlock : public QObject
{
    Q_OBJECT

private slots:
    void offsets();
    void roundTrip();
    void shortBlockChangesNothing();
    void badDepthsAndTexts();
    void validBlockPasses();
    void hostileBlocksRefused_data();
    void hostileBlocksRefused();
};

// The offsets are written out as numbers, not taken from the code under test, because stored
// blocks must stay readable. A moved field fails here even if writer and reader still agree.
void TestBGStateBlock::offsets()
{
    Fixture f;
    BGMatchState& s = f.s;
    s.ownPhase = PhaseMoving;
    s.oppPhase = PhaseOpponentTurn;
    s.playersAtTable = 2;
    s.botMatch = true;
    s.matchClockOn = true;
    s.resignHaltsClock = true;
    // The presets are pairs of ints from offset 20: entry [3][1] is the eighth, at 20 + 7 * 4 =
    // 48.
    s.clockPresets[3][1] = 121;
    s.clockDelay = 8;
    s.clockReserve = 540;
    s.botPly = 3;
    s.botNoise = 0.5;
    s.noHitRule = true;
    s.moveTimerBase = 30000;
    s.moveTimerRandom = 1000;
    s.diceRollSound = true;
    s.savedClockIndex = 2;
    s.savedOwnPhaseDepth = 1;
    s.savedOwnPhaseStack[0] = PhaseBeforeRoll;
    // Each phase stack holds 12 ints, so index 11 is the last: 516 + 44 = 560, right before the
    // own board at 564.
    s.savedOppPhaseStack[11] = 9;
    s.ownBoard[6] = 5;
    s.oppBoard[25] = 1;
    s.savedOwnScore = 3;
    s.savedOppScore = 4;
    s.savedMatchLength = 7;
    s.cubeExponent = 2;
    s.cubeOwner = 1;
    // A move record is three ints, from, die slot and hit point. Record 3's hit point lies at 792
    // + 3 * 12 + 8 = 836, the last int before the other side's records at 840.
    s.turnMoves[3].hitPoint = 19;
    s.oppTurnMoves[0].from = 24;
    s.usedDice[0] = -6;
    s.oppDice[3] = 4;
    s.ownTurn = true;
    s.ownButtons = qint8(0x98);
    s.oppButtons = 0x10;
    s.bothDiceForced = true;
    s.lastGameWinner = 1;
    s.gamePoints = 2;
    std::strcpy(s.stateOwnerNick, "Alice");
    std::strcpy(s.matchDateText, "2026-12-17");
    std::strcpy(s.boardLineText, "board");
    s.botMoneyGame = 1;
    s.blitzField19 = 19;
    s.clockSlot.oppReserveLeft = 77;
    std::strcpy(s.blitzRecordText, "BGBLITZ|");
    s.botNoOfMoves = 12;
    s.botStep = 4;
    s.pauseSeconds = 5;
    s.pauseOppWaitSeconds = 6;
    s.resignBeforeRollOnly = 1;
    s.pauseSpare[2] = 8;

    const QByteArray b = s.stateBlock();
    QCOMPARE(b.size(), 2080);
    QCOMPARE(at32(b, 0), int(PhaseMoving));
    QCOMPARE(at32(b, 4), int(PhaseOpponentTurn));
    QCOMPARE(b.mid(12, 6), QByteArray::fromHex("020100010001"));
    // Not set above: 9 is what a new state holds in its first preset.
    QCOMPARE(at32(b, 20), 9);
    QCOMPARE(at32(b, 48), 121);
    QCOMPARE(at32(b, 420), 8);
    QCOMPARE(at32(b, 424), 540);
    QCOMPARE(int(b[428]), 3);
    // The double starts at a multiple of 8, which leaves three bytes of padding after the single
    // byte at 428.
    QCOMPARE(qFromLittleEndian<double>(b.constData() + 432), 0.5);
    QCOMPARE(int(b[440]), 1);
    QCOMPARE(at32(b, 444), 30000);
    QCOMPARE(at32(b, 448), 1000);
    QCOMPARE(int(b[452]), 1);
    QCOMPARE(at32(b, 456), 2);
    QCOMPARE(at32(b, 460), 1);
    QCOMPARE(at32(b, 468), int(PhaseBeforeRoll));
    QCOMPARE(at32(b, 516 + 44), 9);
    QCOMPARE(at32(b, 564 + 24), 5);
    QCOMPARE(at32(b, 668 + 100), 1);
    QCOMPARE(at32(b, 772), 3);
    QCOMPARE(at32(b, 776), 4);
    // The match length takes only two bytes; the cube exponent follows at 784 after two of
    // padding.
    QCOMPARE(qFromLittleEndian<qint16>(b.constData() + 780), qint16(7));
    QCOMPARE(at32(b, 784), 2);
    QCOMPARE(at32(b, 788), 1);
    QCOMPARE(at32(b, 792 + 36 + 8), 19);
    QCOMPARE(at32(b, 840), 24);
    QCOMPARE(at32(b, 888), -6);
    QCOMPARE(at32(b, 904 + 12), 4);
    QCOMPARE(b.mid(920, 5), QByteArray::fromHex("0198100001"));
    QCOMPARE(at32(b, 928), 1);
    QCOMPARE(at32(b, 932), 2);
    // Six bytes, so the NUL after the nick is checked too.
    QCOMPARE(b.mid(936, 6), QByteArray("Alice\0", 6));
    QCOMPARE(b.mid(978, 10), QByteArray("2026-12-17"));
    QCOMPARE(b.mid(994, 5), QByteArray("board"));
    QCOMPARE(int(b[1401]), 1);
    QCOMPARE(at32(b, 1436), 19);
    QCOMPARE(at32(b, 1608 + 20), 77);
    QCOMPARE(b.mid(1656, 8), QByteArray("BGBLITZ|"));
    QCOMPARE(at32(b, 1928), 12);
    QCOMPARE(int(b[1932]), 4);
    QCOMPARE(at32(b, 1936), 5);
    QCOMPARE(at32(b, 1944), 6);
    QCOMPARE(at32(b, 1960), 1);
    QCOMPARE(at32(b, 1972), 8);
    // Unused stretches stay zero.
    QCOMPARE(b.mid(52, 368), QByteArray(368, '\0'));
    // 1976 + 104 = 2080: this covers everything from the last field to the end.
    QCOMPARE(b.mid(1976, 104), QByteArray(104, '\0'));
}

// A round trip alone would miss a mistake made alike in writing and reading; the offset test
// catches those.
void TestBGStateBlock::roundTrip()
{
    Fixture a;
    a.s.ownPhase = PhasePaused;
    a.s.savedOppPhaseDepth = 11;
    a.s.ownBoard[0] = 15;
    a.s.botNoise = 0.05;
    a.s.savedMatchLength = -2;
    std::strcpy(a.s.stateOwnerNick, "Bob");
    a.s.clockSlot.ownMoveStart = 1700000000;
    a.s.pauseSeconds = 33;
    const QByteArray block = a.s.stateBlock();

    Fixture b;
    QVERIFY(b.s.readStateBlock(block.constData(), block.size()));
    // Compared as hex, so that a failure prints readable bytes.
    QCOMPARE(b.s.stateBlock().toHex(), block.toHex());
    // Shows that the sign survives the two-byte field. The read does not check the length's range;
    // stateBlockValid does that for 0 and 65.
    QCOMPARE(b.s.savedMatchLength, qint16(-2));
    QCOMPARE(b.s.clockSlot.ownMoveStart, qint64(1700000000));
}

void TestBGStateBlock::shortBlockChangesNothing()
{
    Fixture a;
    a.s.ownPhase = PhaseMoving;
    const QByteArray block = a.s.stateBlock();
    Fixture b;
    // An expected message is also a demand: the test fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, "Backgammon: stored block of 2079 bytes ignored");
    QVERIFY(!b.s.readStateBlock(block.constData(), 2079));
    QCOMPARE(b.s.ownPhase, int(PhaseIdle));
}

// The read still succeeds here: a bad depth becomes 0 and a text that fills its field is cut to
// make room for the NUL.
void TestBGStateBlock::badDepthsAndTexts()
{
    Fixture a;
    QByteArray block = a.s.stateBlock();
    put32(block, 460, 12);
    put32(block, 464, -1);
    block.replace(936, 26, QByteArray(26, 'N'));
    block.replace(1656, 272, QByteArray(272, 'B'));
    Fixture b;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("saved own phase depth: phase depth 12 out of range"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("saved other phase depth: phase depth -1 out of range"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("owner nick"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("bot record"));
    QVERIFY(b.s.readStateBlock(block.constData(), block.size()));
    QCOMPARE(b.s.savedOwnPhaseDepth, 0);
    QCOMPARE(b.s.savedOppPhaseDepth, 0);
    // The field has 26 bytes, so 25 letters remain; likewise 271 of 272 for the bot record.
    QCOMPARE(QByteArray(b.s.stateOwnerNick), QByteArray(25, 'N'));
    QCOMPARE(qstrlen(b.s.blitzRecordText), uint(271));
}

// A block as a running match stores it: every checked field in range.
static QByteArray playedBlock()
{
    Fixture a;
    // Several values sit right at their limit: depth 11 passes where 12 does not, 15 checkers
    // where 16 do not, length 64 where 65 does not. A check one too strict fails validBlockPasses.
    a.s.savedOwnPhaseDepth = 11;
    a.s.savedClockIndex = 3;
    a.s.ownBoard[25] = 15;
    a.s.savedMatchLength = 64;
    a.s.cubeExponent = 6;
    a.s.turnMoves[0] = {25, 3, 24};
    // A die may be negative, so the limit of 6 applies on both sides of zero.
    a.s.usedDice[1] = -6;
    a.s.oppDice[0] = 6;
    std::strcpy(a.s.stateOwnerNick, "Alice");
    return a.s.stateBlock();
}

// The refusal rows rest on this: if the base block were refused by itself, each of them would pass
// for the wrong reason.
void TestBGStateBlock::validBlockPasses()
{
    const QByteArray block = playedBlock();
    QVERIFY(BGMatchState::stateBlockValid(block.constData(), block.size()));
}

// Each row spoils one field of a valid block and names part of the warning, so a refusal for some
// other reason fails the row.
void TestBGStateBlock::hostileBlocksRefused_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("trace");
    auto i32 = [](qint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian<qint32>(v, b.data());
        return b;
    };
    QTest::newRow("own depth 40") << 460 << i32(40) << "phase depth 40";
    QTest::newRow("other depth -1") << 464 << i32(-1) << "phase depth -1";
    QTest::newRow("preset 9") << 456 << i32(9) << "clock preset index 9";
    QTest::newRow("board count 16") << 564 + 4 * 6 << i32(16) << "checker count 16";
    QTest::newRow("other board negative") << 668 << i32(-1) << "checker count -1";
    QTest::newRow("move from 30") << 792 << i32(30) << "move record from 30";
    // 24 bytes are two records of 12, so this is the third record of the other side.
    QTest::newRow("other move from -3") << 840 + 24 << i32(-3) << "move record from -3";
    QTest::newRow("die slot 4") << 796 + 12 << i32(4) << "die slot 4";
    QTest::newRow("hit point 25") << 800 << i32(25) << "hit point 25";
    QTest::newRow("used die 7") << 888 + 8 << i32(7) << "stored die 7";
    // INT_MIN has no positive counterpart in an int, so a check on the absolute value would
    // overflow. The row expects it refused like any other bad die.
    QTest::newRow("other die min") << 904 << i32(INT_MIN) << "stored die";
    QTest::newRow("cube exponent 9") << 784 << i32(9) << "cube exponent 9";
    // A negative score is short of every length: the restore would play on with it.
    QTest::newRow("own score -1") << 772 << i32(-1) << "score -1";
    QTest::newRow("other score min") << 776 << i32(INT_MIN) << "score -2147483648";
    QTest::newRow("match length 0") << 780 << QByteArray(2, '\0') << "match length 0";
    // Little-endian 0x0041 is 65, one above the longest length allowed.
    QTest::newRow("match length 65") << 780 << QByteArray("\x41\x00", 2) << "match length 65";
    // The whole field is filled, so a plain string read would run on into the next one.
    QTest::newRow("nick without NUL") << 936 << QByteArray(26, 'N') << "owner nick";
    QTest::newRow("own date without NUL") << 962 << QByteArray(16, 'D') << "own date";
    QTest::newRow("date without NUL") << 978 << QByteArray(16, 'D') << "date";
    QTest::newRow("board line without NUL") << 994 << QByteArray(402, 'L') << "board line";
    QTest::newRow("bot record without NUL") << 1656 << QByteArray(272, 'B') << "bot record";
    // Empty bytes mark the row that shortens the block; the offset is then its new size.
    QTest::newRow("short block") << 2079 << QByteArray() << "2079 bytes";
}

void TestBGStateBlock::hostileBlocksRefused()
{
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, trace);
    QByteArray block = playedBlock();
    if (bytes.isEmpty())
        block.truncate(offset);
    else
        block.replace(offset, bytes.size(), bytes);
    // The text is escaped to match literally, and it may stand anywhere in the warning.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(trace)));
    // A short block gives only the size warning. Expecting the second one there would fail the
    // row.
    if (!bytes.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, "Backgammon: stored block refused");
    QVERIFY(!BGMatchState::stateBlockValid(block.constData(), block.size()));
}

// No application object is created: the state block needs neither a window nor an event loop.
QTEST_APPLESS_MAIN(TestBGStateBlock)
#include "tst_bgstateblock.moc"
