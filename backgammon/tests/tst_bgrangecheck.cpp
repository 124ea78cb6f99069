// The one range check for peer, room, stored and settings values, and the least payload lengths.
#include "BGMessageCodes.h"
#include "BGRangeCheck.h"

#include <QtTest>

class TestBGRangeCheck : public QObject
{
    Q_OBJECT

private slots:
    void ranges_data();
    void ranges();
    void orZeroTraces();
    void texts_data();
    void texts();
    void payloads_data();
    void payloads();
};

void TestBGRangeCheck::ranges_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("inRange");

    struct Row {
        const char* name;
        BGRangeCheck::Kind kind;
        int low;
        int high;
    };
    const Row rows[] = {
        {"board index", BGRangeCheck::BoardIndex, 0, 25},
        {"move from", BGRangeCheck::MoveFrom, 1, 25},
        {"move to", BGRangeCheck::MoveTo, 0, 24},
        {"die slot", BGRangeCheck::DieSlot, 0, 3},
        {"hit point", BGRangeCheck::HitPoint, 0, 24},
        {"die value", BGRangeCheck::DieValue, 1, 6},
        {"opening die", BGRangeCheck::OpeningDie, 0, 6},
        {"cube exponent", BGRangeCheck::CubeExponent, 0, 6},
        {"match length", BGRangeCheck::MatchLength, 1, 64},
        {"clock preset", BGRangeCheck::ClockPreset, 0, 3},
        {"phase depth", BGRangeCheck::PhaseDepth, 0, 11},
        {"stone", BGRangeCheck::StoneColour, 0, 5},
        {"flat stone", BGRangeCheck::FlatStoneColour, 0, 7},
        {"board colour", BGRangeCheck::BoardColour, 0, 2},
        {"stored die", BGRangeCheck::StoredDie, -6, 6},
        {"move record from", BGRangeCheck::MoveRecordFrom, 0, 25},
    };
    for (const Row& r : rows) {
        const QByteArray n(r.name);
        QTest::newRow(n + " low") << int(r.kind) << r.low << true;
        QTest::newRow(n + " high") << int(r.kind) << r.high << true;
        QTest::newRow(n + " below") << int(r.kind) << r.low - 1 << false;
        QTest::newRow(n + " above") << int(r.kind) << r.high + 1 << false;
        QTest::newRow(n + " min int") << int(r.kind) << std::numeric_limits<int>::min() << false;
        QTest::newRow(n + " max int") << int(r.kind) << std::numeric_limits<int>::max() << false;
    }
    QTest::newRow("no such kind") << int(BGRangeCheck::KindCount) << 0 << false;
    QTest::newRow("negative kind") << -1 << 0 << false;
}

void TestBGRangeCheck::ranges()
{
    QFETCH(int, kind);
    QFETCH(int, value);
    QFETCH(bool, inRange);
    const auto k = BGRangeCheck::Kind(kind);
    QCOMPARE(BGRangeCheck::inRange(k, value), inRange);
    if (!inRange)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("out of range, ignored"));
    QCOMPARE(BGRangeCheck::orZero(k, value, "test"), inRange ? value : 0);
}

void TestBGRangeCheck::orZeroTraces()
{
    QTest::ignoreMessage(QtWarningMsg, "Backgammon: stored options: board colour 3 out of range, ignored");
    QCOMPARE(BGRangeCheck::orZero(BGRangeCheck::BoardColour, 3, "stored options"), 0);
}

void TestBGRangeCheck::texts_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("fits");
    QTest::newRow("terminated early") << QByteArray("ab\0xx", 5) << 5 << true;
    QTest::newRow("terminator in last byte") << QByteArray("abcd\0", 5) << 5 << true;
    QTest::newRow("no terminator") << QByteArray("abcde", 5) << 5 << false;
    QTest::newRow("terminator past size") << QByteArray("abcde\0", 6) << 5 << false;
    QTest::newRow("empty field") << QByteArray("\0", 1) << 0 << false;
}

void TestBGRangeCheck::texts()
{
    QFETCH(QByteArray, field);
    QFETCH(int, size);
    QFETCH(bool, fits);
    QCOMPARE(BGRangeCheck::textFits(field.constData(), size), fits);
    QVERIFY(!BGRangeCheck::textFits(nullptr, 5));
}

void TestBGRangeCheck::payloads_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("minimum");
    QTest::newRow("game state") << int(MSG_GAMESTATE) << 82;
    QTest::newRow("rehash") << int(MSG_2REHASH) << 52;
    QTest::newRow("timer info") << int(MSG_TIMERINFO) << 48;
    QTest::newRow("stored block") << int(MSG_DORESTORE) << 2080;
    QTest::newRow("bot flag kept off the code") << (0x100 | MSG_2REHASH) << 52;
    QTest::newRow("no layout") << int(MSG_ENDMOVE) << 0;
}

void TestBGRangeCheck::payloads()
{
    QFETCH(int, code);
    QFETCH(int, minimum);
    QCOMPARE(BGRangeCheck::payloadMinimum(code), minimum);
    QVERIFY(BGRangeCheck::payloadFits(code, minimum));
    if (minimum > 0) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("needed, ignored"));
        QVERIFY(!BGRangeCheck::payloadFits(code, minimum - 1));
    }
}

QTEST_APPLESS_MAIN(TestBGRangeCheck)
#include "tst_bgrangecheck.moc"
