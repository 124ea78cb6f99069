// The event log ring, the line builder, the dump image and the viewer's lines.
#include "BGDebugLog.h"

#include <QtTest>

// The tests share no state: each starts from a fresh log or dump, so their order does not matter.
// Some write the dump's fields directly to set up contents without logging them first.
class TestBGDebugLog : public QObject
{
    Q_OBJECT

private slots:
    void lineBuilder();
    void cutTo50();
    void ringDropsOldest200();
    void dumpImage();
    void viewer_data();
    void viewer();
    void viewerLineCounts_data();
    void viewerLineCounts();
};

void TestBGDebugLog::lineBuilder()
{
    BGDebugLog log;
    char texts[1][60] = {"a:b"};
    const int ints[2] = {30, 4};
    log.FMessage(2, 1, ints, texts);
    // Numbers come first and texts after them, joined by colons; a colon inside a text is kept as
    // it is.
    QCOMPARE(log.line(0), QByteArray("30:4:a:b"));
    log.FMessage({16, 7, 0, 0, 0});
    QCOMPARE(log.line(1), QByteArray("16:7:0:0:0"));
    // With neither numbers nor texts no line is stored, so the count stays at 2 and the next
    // message lands at index 2.
    log.FMessage(0, 0, nullptr, nullptr);
    QCOMPARE(log.lineCount(), 2);
    log.FMessage(0, 1, nullptr, texts);
    QCOMPARE(log.line(2), QByteArray("a:b"));
}

void TestBGDebugLog::cutTo50()
{
    BGDebugLog log;
    log.SaveMessages(QByteArray(80, 'x').constData());
    QCOMPARE(log.line(0), QByteArray(50, 'x'));
}

void TestBGDebugLog::ringDropsOldest200()
{
    BGDebugLog log;
    for (int i = 0; i < 589; ++i)
        log.SaveMessages(QByteArray::number(i).constData());
    QCOMPARE(log.lineCount(), 589);
    // The 590th line triggers the drop: 590 - 200 leaves 390, so the oldest survivor is "200" and
    // the newest sits at index 389.
    log.SaveMessages("589");
    QCOMPARE(log.lineCount(), 390);
    QCOMPARE(log.line(0), QByteArray("200"));
    QCOMPARE(log.line(389), QByteArray("589"));
    QCOMPARE(log.line(390), QByteArray());
    // Slots past the count are cleared, so a dump carries no stale lines.
    QCOMPARE(log.dump.lines[390][0], '\0');
    for (int i = 0; i < 5000; ++i)
        log.SaveMessages("x");
    QVERIFY(log.lineCount() < 590);
}

void TestBGDebugLog::dumpImage()
{
    BGDebugLog log;
    log.dump.stateA[0] = 1;
    log.dump.stateB[2079] = 2;
    log.SaveMessages("16:7:0:0:0");
    const QByteArray bytes = log.dump.toBytes();
    // The layout adds up as 2080 + 2080 state bytes, 600 slots of 60 bytes and 8 bytes at the end:
    // 4160 + 36000 + 8 = 40168. The last byte of stateB is therefore at 4159.
    QCOMPARE(bytes.size(), 40168);
    QCOMPARE(bytes[0], char(1));
    QCOMPARE(bytes[4159], char(2));
    QCOMPARE(bytes.mid(4160, 10), QByteArray("16:7:0:0:0"));
    // The count is stored low byte first, so one line gives 01 followed by zeros.
    QCOMPARE(bytes.mid(40160, 8), QByteArray::fromHex("0100000000000000"));

    _SendMsg back;
    // An image one byte short is refused, and the target's count stays at zero.
    QVERIFY(!back.fromBytes(bytes.constData(), 40167));
    QCOMPARE(back.lineCount, 0);
    QByteArray unterminated = bytes;
    unterminated.replace(4160, 60, QByteArray(60, 'y'));
    QVERIFY(back.fromBytes(unterminated.constData(), unterminated.size()));
    // A slot filled to all 60 bytes comes back with 59 characters, because reading must leave room
    // for a terminator.
    QCOMPARE(qstrnlen(back.lines[0], 60), size_t(59));
}

void TestBGDebugLog::viewer_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("shown");
    // Kinds 16 and 21 take their message name from the second number, and the raw line follows the
    // name unchanged.
    QTest::newRow("send end move") << QByteArray("16:7:0:0:0") << "SEND MSG_ENDMOVE:16:7:0:0:0";
    QTest::newRow("receive dice") << QByteArray("21:4:6:12:1027:5") << "RECEIVE MSG_DELIVEREDDICE:21:4:6:12:1027:5";
    // For this kind the first argument, 1234, is also shown between the name and the raw line.
    QTest::newRow("user exit") << QByteArray("23:1234:2") << "EVT_USEREXIT:1234:23:1234:2";
    QTest::newRow("construction") << QByteArray("0:NH,BP") << "EVT_BACKGAMMONGAME:0:NH,BP";
    QTest::newRow("code 13 empty name") << QByteArray("16:13") << "SEND :16:13";
    QTest::newRow("code past the table") << QByteArray("16:99") << "SEND UNKNOWN:16:99";
    QTest::newRow("code 0") << QByteArray("21:0") << "RECEIVE UNKNOWN:21:0";
    QTest::newRow("code 45, a null entry") << QByteArray("16:45") << "SEND UNKNOWN:16:45";
    QTest::newRow("kind past the table") << QByteArray("77:1") << "UNKNOWN:77:1";
    QTest::newRow("negative kind") << QByteArray("-3:1") << "UNKNOWN:-3:1";
}

void TestBGDebugLog::viewer()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, shown);
    BGDebugLog log;
    log.SaveMessages(line.constData());
    QCOMPARE(BGDebugLog::displayLines(log.dump), QStringList{shown});
}

void TestBGDebugLog::viewerLineCounts_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("shown");
    QTest::newRow("none") << 0 << 0;
    QTest::newRow("one") << 1 << 1;
    // The viewer accepts all 600 slots, more than the log itself fills before it drops lines. A
    // count outside 0 to 600 shows nothing instead of being cut to fit, and empty slots still
    // count as shown lines.
    QTest::newRow("all 600") << 600 << 600;
    QTest::newRow("601 refused") << 601 << 0;
    QTest::newRow("3999 refused") << 3999 << 0;
    QTest::newRow("negative") << -1 << 0;
}

void TestBGDebugLog::viewerLineCounts()
{
    QFETCH(int, count);
    QFETCH(int, shown);
    _SendMsg dump;
    dump.lineCount = count;
    QCOMPARE(BGDebugLog::displayLines(dump).size(), shown);
}

QTEST_APPLESS_MAIN(TestBGDebugLog)
#include "tst_bgdebuglog.moc"
