// The match clock: delay and reserve ticks, the reserve of each preset, the texts and the snapshot.
#include "BGClock.h"

#include <QtTest>

#include <cstring>

namespace
{

// Stands in for the system clock, so a start stamp written by a tick can be compared with an exact
// value.
qint64 fixedNow()
{
    return 1700000123;
}

// Takes the getter as a member pointer, so one helper serves the four text getters of both sides.
// The getter writes into a buffer of BGClock::TextSize bytes that the caller owns.
QString text(void (BGClock::*get)(char*) const, const BGClock& clock)
{
    char buffer[BGClock::TextSize];
    // No zero byte is left in the buffer, so the text ends in the right place only if the getter
    // writes its own terminator.
    std::memset(buffer, 'x', sizeof buffer);
    (clock.*get)(buffer);
    return QString::fromLatin1(buffer);
}

} // namespace

class TestBGClock : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot once before the others. The time source is static, so the setting
    // holds for each clock made below.
    void initTestCase() { BGClock::timeSource = fixedNow; }
    void delayThenReserve();
    void lastSecondOfReserve();
    void zeroReserve();
    void reserveTable_data();
    void reserveTable();
    void texts_data();
    void texts();
    void swapTwiceIsIdentity();
    void snapshotBytes();
    void snapshotAcrossClients();
    void extremeValuesDoNotWrap();
};

// The tick that uses up the delay also takes the first second of the reserve. Eight ticks bring
// the move time from 9 to 1 with the reserve still at 540; the ninth leaves 0 and 539, which reads
// 08:59.
void TestBGClock::delayThenReserve()
{
    BGClock c;
    c.Initialize(9, 540);
    for (int i = 0; i < 8; ++i)
        QVERIFY(!c.CheckOwnTimer());
    QCOMPARE(c.ownReserveLeft, 540);
    QCOMPARE(c.ownMoveLeft, 1);
    // The start stamp comes from ticking: Initialize leaves it at 0, as the zero bytes at the end
    // of snapshotBytes show for a side that has not ticked.
    QCOMPARE(c.ownMoveStart, fixedNow());
    QVERIFY(!c.CheckOwnTimer());
    QCOMPARE(c.ownReserveLeft, 539);
    QCOMPARE(text(&BGClock::GetOwnMovetime, c), QString("00:00"));
    QCOMPARE(text(&BGClock::GetOwnGametime, c), QString("08:59"));

    // The other side's ticks count the same way; a new move resets only the move time.
    for (int i = 0; i < 9; ++i)
        QVERIFY(!c.CheckOpponentTimer());
    QCOMPARE(c.oppReserveLeft, 539);
    c.SetOpponentMoveTimer();
    QCOMPARE(c.oppMoveLeft, 9);
    QCOMPARE(c.oppMoveStart, 0);
    QCOMPARE(c.oppReserveLeft, 539);
}

// The time-out is reported by the tick that brings the reserve to 0, not by the one after it, so a
// reserve of 1 second lasts one tick.
void TestBGClock::lastSecondOfReserve()
{
    BGClock c;
    c.Initialize(9, 1);
    c.ownMoveLeft = 0;
    QVERIFY(c.CheckOwnTimer());
    QCOMPARE(c.ownReserveLeft, 0);
    QCOMPARE(text(&BGClock::GetOwnGametime, c), QString("00:00"));
}

void TestBGClock::zeroReserve()
{
    BGClock c;
    c.Initialize(9, 0);
    // The own side times out on its first tick; the other side's delay runs first.
    QVERIFY(c.CheckOwnTimer());
    // A reserve that is already 0 is still counted down, so callers can meet -1 here. The text
    // hides it as 00:00.
    QCOMPARE(c.ownReserveLeft, -1);
    QCOMPARE(text(&BGClock::GetOwnGametime, c), QString("00:00"));
    for (int i = 0; i < 8; ++i)
        QVERIFY(!c.CheckOpponentTimer());
    QVERIFY(c.CheckOpponentTimer());
}

// The rows with preset 0 round the product up to a full minute: 75 * 3 = 225 becomes 240, while 75
// * 4 = 300 is exact and stays. Preset 1 does not round, since 24 * 7 stays 168.
void TestBGClock::reserveTable_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<int>("perPoint");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("reserve");
    QTest::newRow("normal 1") << 0 << 75 << 1 << 120;
    QTest::newRow("normal 3") << 0 << 75 << 3 << 240;
    QTest::newRow("normal 4, exact minutes") << 0 << 75 << 4 << 300;
    QTest::newRow("normal 7") << 0 << 75 << 7 << 540;
    QTest::newRow("speed 7") << 1 << 24 << 7 << 168;
    QTest::newRow("casual 7") << 2 << 180 << 7 << 1260;
    QTest::newRow("revivadaz 7") << 3 << 120 << 7 << 840;
    // The product does not fit in an int, so the expected result is the largest int and not a
    // wrapped, possibly negative, number.
    QTest::newRow("huge reserve saturates")
        << 1 << std::numeric_limits<int>::max() << 64 << std::numeric_limits<int>::max();
}

void TestBGClock::reserveTable()
{
    QFETCH(int, preset);
    QFETCH(int, perPoint);
    QFETCH(int, length);
    QFETCH(int, reserve);
    QCOMPARE(BGClock::ReserveFor(preset, perPoint, length), reserve);
}

// Minutes are not carried into hours, so 3600 seconds read 60:00 and the minutes part may grow
// past two digits.
void TestBGClock::texts_data()
{
    QTest::addColumn<int>("moveLeft");
    QTest::addColumn<int>("reserveLeft");
    QTest::addColumn<QString>("moveText");
    QTest::addColumn<QString>("reserveText");
    QTest::newRow("75 s") << 75 << 540 << "01:15"
                          << "09:00";
    QTest::newRow("hour") << 1 << 3600 << "00:01"
                          << "60:00";
    QTest::newRow("100 minutes") << 0 << 6000 << "00:00"
                                 << "100:00";
    QTest::newRow("59 s") << -5 << 59 << "00:00"
                          << "00:59";
    QTest::newRow("minus one") << 0 << -1 << "00:00"
                               << "00:00";
    // Division truncates toward zero, so -61 seconds give -1 minute, and the negative rest shows
    // as 00. The same split makes -1 read 00:00.
    QTest::newRow("minus 61") << 0 << -61 << "00:00"
                              << "-1:00";
    // The largest int is 35791394 minutes and 7 seconds. The smallest has the same number of
    // minutes with a minus sign, which makes the longest text.
    QTest::newRow("widest") << std::numeric_limits<int>::max() << std::numeric_limits<int>::min() << "35791394:07"
                            << "-35791394:00";
}

void TestBGClock::texts()
{
    QFETCH(int, moveLeft);
    QFETCH(int, reserveLeft);
    QFETCH(QString, moveText);
    QFETCH(QString, reserveText);
    BGClock c;
    // Both sides get the same numbers, so one row checks the own and the opponent getter against
    // one expected text.
    c.ownMoveLeft = c.oppMoveLeft = moveLeft;
    c.ownReserveLeft = c.oppReserveLeft = reserveLeft;
    QCOMPARE(text(&BGClock::GetOwnMovetime, c), moveText);
    QCOMPARE(text(&BGClock::GetOpponentMovetime, c), moveText);
    QCOMPARE(text(&BGClock::GetOwnGametime, c), reserveText);
    QCOMPARE(text(&BGClock::GetOpponentGametime, c), reserveText);
    // Twelve characters is the length of "-35791394:00"; with its terminator such a text takes 13
    // bytes of the buffer.
    QVERIFY(reserveText.size() <= 12);
}

// The values changed after Initialize make the two sides differ, so a pair left out of the swap
// shows up. The two limits belong to both sides and must stay where they are.
void TestBGClock::swapTwiceIsIdentity()
{
    BGClock c;
    c.Initialize(7, 168);
    c.ownMoveLeft = 3;
    c.oppReserveLeft = 100;
    c.spareOwn = 5;
    c.ownMoveStart = 42;
    _BGClockSave before;
    c.SaveValues(&before);
    c.SwapValues();
    QCOMPARE(c.moveLimit, 7);
    QCOMPARE(c.reserveLimit, 168);
    QCOMPARE(c.ownReserveLeft, 100);
    QCOMPARE(c.oppMoveLeft, 3);
    QCOMPARE(c.spareOpp, 5);
    QCOMPARE(c.oppMoveStart, qint64(42));
    c.SwapValues();
    _BGClockSave after;
    c.SaveValues(&after);
    // Comparing the serialised form covers the whole 48-byte snapshot at once, including members
    // that are not checked by name above.
    char a[48], b[48];
    before.toBytes(a);
    after.toBytes(b);
    QCOMPARE(QByteArray(a, 48), QByteArray(b, 48));
}

// Pins the byte layout that clients exchange: eight 32-bit numbers, then two 64-bit start stamps,
// each with its low byte first. So 540, which is 0x021c, appears as 1c020000, and -1 as ffffffff.
void TestBGClock::snapshotBytes()
{
    BGClock c;
    c.Initialize(9, 540);
    c.ownMoveLeft = 8;
    c.oppReserveLeft = -1;
    // Eight different bytes make a wrong byte order or a cut to 32 bits visible.
    c.ownMoveStart = 0x0102030405060708LL;
    _BGClockSave s;
    c.SaveValues(&s);
    char bytes[48];
    s.toBytes(bytes);
    const QByteArray expected = QByteArray::fromHex("09000000"
                                                    "1c020000"
                                                    "08000000"
                                                    "09000000"
                                                    "1c020000"
                                                    "ffffffff"
                                                    "00000000"
                                                    "00000000"
                                                    "0807060504030201"
                                                    "0000000000000000");
    QCOMPARE(QByteArray(bytes, 48), expected);

    _BGClockSave back;
    // One byte too few is refused and leaves the target as it was, so a caller may keep using it
    // after a failed read.
    QVERIFY(!back.fromBytes(bytes, 47));
    QCOMPARE(back.moveLimit, 0);
    QVERIFY(back.fromBytes(bytes, 48));
    BGClock d;
    d.RestoreValues(&back);
    QCOMPARE(d.ownMoveStart, c.ownMoveStart);
    QCOMPARE(d.oppReserveLeft, -1);
}

void TestBGClock::snapshotAcrossClients()
{
    BGClock mover, other;
    mover.Initialize(9, 540);
    other.Initialize(9, 540);
    mover.ownReserveLeft = 500;
    mover.oppReserveLeft = 530;
    _BGClockSave s;
    mover.SaveValues(&s);
    other.RestoreValues(&s);
    // Restoring copies the sender's view, in which "own" is the mover. The swap has to follow it,
    // because a swap done first would be overwritten by the restore.
    other.SwapValues();
    QCOMPARE(other.oppReserveLeft, 500);
    QCOMPARE(other.ownReserveLeft, 530);
}

void TestBGClock::extremeValuesDoNotWrap()
{
    // A snapshot from a peer may hold anything; a tick never overflows.
    BGClock c;
    c.ownMoveLeft = std::numeric_limits<qint32>::min();
    c.ownReserveLeft = std::numeric_limits<qint32>::min();
    QVERIFY(c.CheckOwnTimer());
    // The reserve stays at the smallest value. One more subtraction would overflow, which is
    // undefined for signed numbers and could turn a lost clock into a huge reserve.
    QCOMPARE(c.ownReserveLeft, std::numeric_limits<qint32>::min());
}

// The clock needs no application object or event loop, so the plain main is enough.
QTEST_APPLESS_MAIN(TestBGClock)
#include "tst_bgclock.moc"
