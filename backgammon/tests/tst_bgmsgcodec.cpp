// Game-message values and payloads, byte for byte, and refusals of short data.
#include "BGGameMsgCodec.h"

#include <QtTest>

#include <cstring>

// The slots are independent and call BGGameMsgCodec through its static functions. Expected values
// are written out as literals or built by hand, so a layout changed in writer and reader alike
// still fails here.
class TestBGMsgCodec : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void moveRoundTrip();
    void matchLengthRoundTrip();
    void gameStateBytes();
    void gameStateShortData();
    void rehashBytes();
    void logHeaderBytes();
    void logBlockValues();
};

// The codec runs while the rows are built, so a row already holds the finished value and values()
// only compares.
void TestBGMsgCodec::values_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<quint32>("expected");
    QTest::newRow("my name seat 1") << BGGameMsgCodec::myNameValue(1) << 0x05050001u;
    QTest::newRow("my name seat 2") << BGGameMsgCodec::myNameValue(2) << 0x05050002u;
    QTest::newRow("opening die") << BGGameMsgCodec::diceValue(5, 0, 0) << 0x00000005u;
    // The first argument takes the lowest byte and the next two the bytes above it: 6, 3, 3 give
    // 0x00030306.
    QTest::newRow("own roll") << BGGameMsgCodec::diceValue(6, 3, 3) << 0x00030306u;
    QTest::newRow("buttons positive") << BGGameMsgCodec::buttonsValue(0x48) << 0x00000048u;
    // Button bits travel as a signed byte. 0x98 is above 0x7f, so it widens with its sign to
    // 0xffffff98, while 0x48 keeps zero upper bytes.
    QTest::newRow("buttons with 0x80") << BGGameMsgCodec::buttonsValue(0x98) << 0xffffff98u;
    QTest::newRow("match length 7, clock, preset 2")
        << BGGameMsgCodec::matchLengthValue({7, true, false, 2}) << 0x02000107u;
    // From the low byte up: from 25 (0x19), to 20 (0x14), die slot 1, hit point 5.
    QTest::newRow("move from bar with hit") << BGGameMsgCodec::moveValue({25, 20, 1, 5}) << 0x05011419u;
    QTest::newRow("bear off") << BGGameMsgCodec::moveValue({3, 0, 0, 0}) << 0x00000003u;
}

void TestBGMsgCodec::values()
{
    QFETCH(quint32, value);
    QFETCH(quint32, expected);
    QCOMPARE(value, expected);
}

void TestBGMsgCodec::moveRoundTrip()
{
    const BGMoveValue m = BGGameMsgCodec::readMove(0x05011419u);
    QCOMPARE(m.from, 25);
    QCOMPARE(m.to, 20);
    QCOMPARE(m.dieSlot, 1);
    QCOMPARE(m.hitPoint, 5);
    // Byte 0 is 0x98, 152 unsigned, which read as signed is 152 - 256 = -104. byteOf leaves the
    // sign alone and gives 0xff.
    QCOMPARE(BGGameMsgCodec::signedByteOf(0xffffff98u, 0), -104);
    QCOMPARE(BGGameMsgCodec::byteOf(0xffffff98u, 3), 0xff);
}

void TestBGMsgCodec::matchLengthRoundTrip()
{
    const BGMatchLengthValue v = BGGameMsgCodec::readMatchLength(0x03010105u);
    QCOMPARE(v.matchLength, 5);
    QVERIFY(v.matchClockOn);
    QVERIFY(v.moveTimerOn);
    QCOMPARE(v.clockIndex, 3);
}

void TestBGMsgCodec::gameStateBytes()
{
    BGGameStateData s;
    // The two boards get different patterns, so swapped or shifted boards cannot compare equal.
    for (int i = 0; i < 26; ++i) {
        s.ownBoard[i] = i % 6;
        s.oppBoard[i] = (25 - i) % 4;
    }
    s.matchLength = 7;
    s.ownScore = 3;
    s.oppScore = 5;
    s.cubeOwner = 1;
    s.cubeExponent = 2;
    s.ownTurn = true;
    const int dice[4] = {-6, 3, 0, 0};
    const int opp[4] = {4, 4, -4, -4};
    std::copy(dice, dice + 4, s.ownDice);
    std::copy(opp, opp + 4, s.oppDice);
    s.ownButtons = 0x98 - 256;
    s.ownPhase = 6;
    s.ownSeat = 2;
    s.botMatch = true;
    s.oppPhase = 7;
    s.oppButtons = 0x10;
    s.matchClockOn = true;
    s.moveTimerOn = false;
    s.clockIndex = 2;

    const QByteArray bytes = BGGameMsgCodec::gameState(s);
    QCOMPARE(bytes.size(), 256);
    // Starting from zeros also pins the bytes that carry nothing: 52 to 61 between boards and
    // tail, and 85 to 255 after it.
    QByteArray expected(256, '\0');
    for (int i = 0; i < 26; ++i) {
        expected[i] = char(i % 6);
        expected[26 + i] = char((25 - i) % 4);
    }
    // These 23 values fill bytes 62 to 84. The twentieth, the opponent's buttons, is byte 81; the
    // last three are the clock, move timer and preset.
    const char tail[] = {7,        3,        5,          1, 2, 1, char(-6), 3,    0, 0, 4, 4,
                         char(-4), char(-4), char(0x98), 6, 2, 1, 7,        0x10, 1, 0, 2};
    for (int i = 0; i < int(sizeof tail); ++i)
        expected[62 + i] = tail[i];
    QCOMPARE(bytes.toHex(), expected.toHex());

    BGGameStateData back;
    QVERIFY(BGGameMsgCodec::readGameState(bytes.constData(), bytes.size(), &back));
    QCOMPARE(back.ownDice[0], -6);
    QCOMPARE(back.oppDice[3], -4);
    QCOMPARE(back.ownButtons, -104);
    QCOMPARE(back.ownSeat, 2);
    QCOMPARE(back.oppPhase, 7);
    QVERIFY(back.hasClockFields);
    QCOMPARE(back.clockIndex, 2);
    QCOMPARE(back.matchLength, 7);
    QCOMPARE(back.oppBoard[0], 1);
}

void TestBGMsgCodec::gameStateShortData()
{
    const QByteArray bytes = BGGameMsgCodec::gameState(BGGameStateData());
    BGGameStateData back;
    // A marker value: it must still be 99 after the refusals below, so a refused read leaves the
    // match length untouched.
    back.matchLength = 99;
    for (int len = 0; len < 82; ++len)
        QVERIFY(!BGGameMsgCodec::readGameState(bytes.constData(), len, &back));
    QCOMPARE(back.matchLength, 99);
    QVERIFY(!BGGameMsgCodec::readGameState(nullptr, 256, &back));
    // 82 bytes carry everything that is read; the clock bytes stay unread.
    back.clockIndex = 3;
    // 82 is the shortest accepted length, ending just after the opponent's buttons. The preset
    // keeps the caller's value and hasClockFields tells that it was not read.
    QVERIFY(BGGameMsgCodec::readGameState(bytes.constData(), 82, &back));
    QVERIFY(!back.hasClockFields);
    QCOMPARE(back.clockIndex, 3);
}

void TestBGMsgCodec::rehashBytes()
{
    int opp[26] = {}, own[26] = {};
    opp[0] = 15;
    opp[25] = -1;
    own[6] = 5;
    own[24] = 2;
    // The opponent's 26 points come first, then the own 26, a signed byte apiece, so -1 is stored
    // as 0xff.
    const QByteArray bytes = BGGameMsgCodec::rehash(opp, own);
    QCOMPARE(bytes.size(), 52);
    QCOMPARE(quint8(bytes[0]), quint8(15));
    QCOMPARE(quint8(bytes[25]), quint8(0xff));
    QCOMPARE(quint8(bytes[26 + 6]), quint8(5));
    QCOMPARE(quint8(bytes[26 + 24]), quint8(2));

    int backOpp[26] = {}, backOwn[26] = {};
    // Lengths 0 to 51 are refused without filling the arrays: backOpp[0] stays 0 instead of
    // becoming 15.
    for (int len = 0; len < 52; ++len)
        QVERIFY(!BGGameMsgCodec::readRehash(bytes.constData(), len, backOpp, backOwn));
    QCOMPARE(backOpp[0], 0);
    QVERIFY(BGGameMsgCodec::readRehash(bytes.constData(), 52, backOpp, backOwn));
    QCOMPARE(backOpp[25], -1);
    QCOMPARE(backOwn[24], 2);
}

void TestBGMsgCodec::logHeaderBytes()
{
    BGLogHeaderData h;
    std::strcpy(h.ownName, "Alice");
    std::strcpy(h.oppName, "abcdefghijklmnopqrstuvwx"); // 24 characters
    h.gameNumber = 2;
    h.recordIndex = 0x01020304;
    h.turnCounter = -1;
    h.blockIndex = 1;
    const QByteArray bytes = BGGameMsgCodec::logHeader(h);
    QCOMPARE(bytes.size(), 232);
    QByteArray expected(232, '\0');
    expected.replace(0, 5, "Alice");
    // The second name begins at byte 25. Its 24 characters end at byte 48, and byte 49 stays zero
    // as the terminator.
    expected.replace(25, 24, "abcdefghijklmnopqrstuvwx");
    // Four little-endian 32-bit numbers close the header, so 0x01020304 is stored as 04 03 02 01
    // and -1 as four ff bytes.
    expected.replace(216, 16,
                     QByteArray::fromHex("02000000"
                                         "04030201"
                                         "ffffffff"
                                         "01000000"));
    QCOMPARE(bytes.toHex(), expected.toHex());

    BGLogHeaderData back;
    QVERIFY(!BGGameMsgCodec::readLogHeader(bytes.constData(), 231, &back));
    QVERIFY(BGGameMsgCodec::readLogHeader(bytes.constData(), 232, &back));
    QCOMPARE(QByteArray(back.oppName), QByteArray("abcdefghijklmnopqrstuvwx"));
    QCOMPARE(back.turnCounter, -1);
}

void TestBGMsgCodec::logBlockValues()
{
    QCOMPARE(BGGameMsgCodec::logBlockValue(true, true, 0), 0);
    QCOMPARE(BGGameMsgCodec::logBlockValue(true, false, 0x1200), 0);
    // 0x1200 gives 0 and 0x1201 gives 1, although both are nonzero: the low byte makes the
    // difference.
    QCOMPARE(BGGameMsgCodec::logBlockValue(true, false, 0x1201), 1);
    QCOMPARE(BGGameMsgCodec::logBlockValue(false, true, 0), 1);
    QCOMPARE(BGGameMsgCodec::currentLogBlockBytes(-1), 76);
    QCOMPARE(BGGameMsgCodec::currentLogBlockBytes(0), 76);
    // A block is 76 bytes and the index counts from 0, so index 9 gives 10 * 76 = 760. Index -1
    // gives one block, like 0.
    QCOMPARE(BGGameMsgCodec::currentLogBlockBytes(9), 760);
}

// No application object is made; the codec tests need no event loop or window system.
QTEST_APPLESS_MAIN(TestBGMsgCodec)
#include "tst_bgmsgcodec.moc"
