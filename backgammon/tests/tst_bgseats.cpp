// The game's start at its table and the people who come and go, on the test table.
#include "BGMessageCodes.h"
#include "BGTableOptions.h"
#include "QVLGame.h"
#include "QVLSettings.h"
#include "support/BGFakeTable.h"
#include "support/BGTestHome.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Lists the messages of one code in the order they were sent, each as "from>to=value": seat 1
// asking user 2 with value 100 reads "1>2=100". The payload is left out, so a test that cares
// about it looks at the wire entry itself.
QStringList sent(const BGFakeTable& t, int code)
{
    QStringList out;
    for (const auto& w : t.wire) {
        if (w.code == code)
            out << QStringLiteral("%1>%2=%3").arg(w.from).arg(w.to).arg(w.value);
    }
    return out;
}

} // namespace

// Each test builds its own table, so no wire, sound or service record carries over from one to the
// next. Nothing here delivers the wire: a game learns of an arrival only through the UserEnter
// calls a test makes.
class TestBGSeats : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls initMain before it creates the application object, so the test home exists by
    // then. It has to be a static public member to be found.
    static void initMain() { BGTestHome::make(); }

private slots:
    void cleanupTestCase() { BGTestHome::remove(); }
    void initialisation();
    void watcherInitialisation();
    void aloneWithBot_data();
    void aloneWithBot();
    void secondPlayerGetsOneReadyQuestion();
    void seatOneArrivesAtSeatTwo();
    void relativePositions();
    void watchersTakeOnePlaceEach();
    void opponentLeaves();
    void reconnect();
    void emptyMatchQueryOpensPanel();
};

void TestBGSeats::initialisation()
{
    BGFakeTable t;
    QVLGame* g = t.join(5, "Alice", 1);
    QCOMPARE(sent(t, MSG_MYNAME), QStringList{"5>0=84213761"}); // 0x05050001
    // The buttons go first, before the nick is kept; the name carries it.
    QCOMPARE(t.wire.first().code, int(MSG_MYBUTTONS));
    QCOMPARE(t.wire.first().data, QByteArray());
    QCOMPARE(t.wire.last().code, int(MSG_MYNAME));
    // The size 6 takes in the literal's closing NUL: the name is sent with its terminator.
    QCOMPARE(t.wire.last().data, QByteArray("Alice", 6));
    // The button mask is a signed byte, so values from 0x80 up show as negative: -120 is 0x88 and
    // -104 is 0x98. The mask is sent at each step, also where it did not change.
    QCOMPARE(sent(t, MSG_MYBUTTONS), (QStringList{"5>0=8", "5>0=-120", "5>0=-120", "5>0=-120", "5>0=-104"}));
    QCOMPARE(g->ownPhase, int(PhaseIdle));
    QCOMPARE(g->ownBoard[24], 2);
    QCOMPARE(g->oppBoard[6], 5);
    QCOMPARE(QByteArray(g->playerNames[0]), QByteArray("Alice"));
    QCOMPARE(g->seatedCount, 1);
    QCOMPARE(g->seatedCount2, 1);
    QCOMPARE(g->storedMatchTableId, -7);
    QCOMPARE(g->seatUserIds[0], 5);
    QCOMPARE(t.seat(5)->chat, QStringList{"Server*BG|BG Version : 5.5.16"});
    QVERIFY(g->debugLog.line(g->debugLog.lineCount() - 1).startsWith("24:5:1:2:7:Alice"));
    QCOMPARE(g->gameWidth, 788);
    QCOMPARE(g->gameHeight, 479);
}

// A negative seat number joins as a watcher of that seat. The game sets up the same final button
// mask as a player's but sends nothing, keeps no name and counts nobody as seated.
void TestBGSeats::watcherInitialisation()
{
    BGFakeTable t;
    QVLGame* g = t.join(9, "Watcher", -2);
    QVERIFY(t.wire.isEmpty());
    // Without the cast the signed field would compare as -104 and never equal 0x98.
    QCOMPARE(int(quint8(g->ownButtons)), 0x98);
    QVERIFY(!g->playerNames[0]);
    QCOMPARE(g->seatedCount, 0);
}

void TestBGSeats::aloneWithBot_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<int>("length");
    QTest::newRow("bot play") << QByteArray("BP") << 3;
    QTest::newRow("bot play, no hit") << QByteArray("BP,NH") << 1;
}

void TestBGSeats::aloneWithBot()
{
    QFETCH(QByteArray, options);
    QFETCH(int, length);
    BGFakeTable t(options.constData());
    QVLGame* g = t.join(5, "Alice", 1, 1);
    t.queueRand({0xFFFFFFFFu}); // the opening die: 0xFFFFFFFF % 6 + 1 = 4
    g->UserEnter(5, const_cast<char*>("Alice"), 1);
    QCOMPARE(g->ownPhase, int(PhaseMatchStart));
    QCOMPARE(g->chosenMatchLength, length);
    QCOMPARE(QByteArray(g->matchLog.logOppName), QByteArray("Alice"));
    QCOMPARE(g->decrypt(g->nextRoll[0]), 4);
    // Only one number was queued and only one die is drawn; the second slot stays 0.
    QCOMPARE(g->decrypt(g->nextRoll[1]), 0);
    QVERIFY(t.seat(5)->sounds.isEmpty()); // no sit-down sound for the own arrival
    // A length chosen before stays.
    g->chosenMatchLength = 9;
    // Back to idle, so the second arrival starts from the same phase as the first. The 9 differs
    // from both rows' lengths, 3 and 1, so a fallback to either would show.
    g->ownPhase = PhaseIdle;
    g->UserEnter(5, const_cast<char*>("Alice"), 1);
    QCOMPARE(g->chosenMatchLength, 9);
}

// Both clients hear of both arrivals, four calls in all, yet only seat 1 asks and only once. A
// question from each side would put two entries on the wire.
void TestBGSeats::secondPlayerGetsOneReadyQuestion()
{
    BGFakeTable t;
    QVLGame* a = t.join(1, "Alice", 1);
    QVLGame* b = t.join(2, "Bob", 2);
    a->soundOn = true;
    a->UserEnter(1, const_cast<char*>("Alice"), 1);
    a->UserEnter(2, const_cast<char*>("Bob"), 2);
    b->UserEnter(1, const_cast<char*>("Alice"), 1);
    b->UserEnter(2, const_cast<char*>("Bob"), 2);
    QCOMPARE(sent(t, MSG_READYTOSTART), QStringList{"1>2=100"});
    // One sound for two arrivals: the own one adds none.
    QCOMPARE(t.seat(1)->sounds, QList<int>{4009});
    QCOMPARE(a->seatUserIds[1], 2);
    QCOMPARE(QByteArray(a->playerNames[1]), QByteArray("Bob"));
    QCOMPARE(a->seatedCount, 2);
    // Index 0 is the own side and index 1 the opponent in every player's game, so Bob's game holds
    // Alice at 1 just as hers holds Bob there.
    QCOMPARE(b->seatUserIds[1], 1);
    QCOMPARE(QByteArray(b->matchLog.logOppName), QByteArray("Alice"));
}

void TestBGSeats::seatOneArrivesAtSeatTwo()
{
    BGFakeTable t;
    QVLGame* b = t.join(2, "Bob", 2);
    // The die is 6 % 6 + 1 = 1.
    t.queueRand({6});
    b->UserEnter(1, const_cast<char*>("Alice"), 1);
    QCOMPARE(b->decrypt(b->nextRoll[0]), 1);
    QCOMPARE(QByteArray(b->matchLog.logOwnName), QByteArray("Bob"));
    QVERIFY(sent(t, MSG_READYTOSTART).isEmpty());
}

// A watcher of seat 2 sees the table from that seat: Bob is at index 0 and Alice at index 1,
// whatever the order they came in.
void TestBGSeats::relativePositions()
{
    BGFakeTable t;
    QVLGame* w = t.join(9, "Watcher", -2);
    w->UserEnter(1, const_cast<char*>("Alice"), 1);
    w->UserEnter(2, const_cast<char*>("Bob"), 2);
    QCOMPARE(w->seatUserIds[0], 2);
    QCOMPARE(w->seatUserIds[1], 1);
    QCOMPARE(QByteArray(w->playerNames[0]), QByteArray("Bob"));
    // A seat number above 2 names no icon entry and changes nothing else there.
    w->UserEnter(3, const_cast<char*>("Carol"), 5);
    // The index is the place and the value the user id; that both are 3 is a coincidence of this
    // test.
    QCOMPARE(w->seatUserIds[3], 3);
}

void TestBGSeats::watchersTakeOnePlaceEach()
{
    BGFakeTable t;
    QVLGame* a = t.join(1, "Alice", 1);
    a->UserEnter(7, const_cast<char*>("W1"), -1);
    // The same user again: the place is kept, not taken twice, but the state is sent once more,
    // hence the doubled entries below.
    a->UserEnter(7, const_cast<char*>("W1"), -1);
    a->UserEnter(8, const_cast<char*>("W2"), -2);
    QCOMPARE(a->seatUserIds[2], 7);
    QCOMPARE(a->seatUserIds[3], 8);
    // User ids fill the places from index 2 on, and 0 marks a free one.
    QCOMPARE(a->seatUserIds[4], 0);
    // The watcher of the own seat gets the game state and the match so far.
    QCOMPARE(sent(t, MSG_GAMESTATE), (QStringList{"1>7=7", "1>7=7"}));
    QCOMPARE(sent(t, MSG_TIMERINFO), (QStringList{"1>7=0", "1>7=0"}));
    // User 8 watches seat 2 and so gets nothing from seat 1's game.
    QCOMPARE(sent(t, KIB_MLVALS), (QStringList{"1>7=7", "1>7=7"}));
    a->UserExit(7, const_cast<char*>("W1"), -1);
    a->UserExit(8, const_cast<char*>("W2"), -2);
    QCOMPARE(a->seatUserIds[2], 0);
    QCOMPARE(a->seatUserIds[3], 0);
    QVERIFY(!a->playerNames[2]);
    // No check follows: the call only has to return for a user who holds no place.
    a->UserExit(99, const_cast<char*>("nobody"), -1);
}

// What happens depends on whether a match is under way. With no length set the game closes; with a
// length of 5 it saves, reports the unfinished match and stays open for another opponent.
void TestBGSeats::opponentLeaves()
{
    {
        BGFakeTable t;
        QVLGame* a = t.join(1, "Alice", 1);
        a->UserEnter(2, const_cast<char*>("Bob"), 2);
        a->UserExit(2, const_cast<char*>("Bob"), 2);
        QVERIFY(t.seat(1)->services.contains("ExitGame()"));
        QCOMPARE(a->seatedCount, 1);
    }
    {
        BGFakeTable t;
        QVLGame* a = t.join(1, "Alice", 1);
        a->UserEnter(2, const_cast<char*>("Bob"), 2);
        a->setrealmatchlength(5);
        a->setrealscore(1, 2);
        a->UserExit(2, const_cast<char*>("Bob"), 2);
        QVERIFY(!t.seat(1)->services.contains("ExitGame()"));
        QVERIFY(t.seat(1)->notes.contains("Do_RatedMatchSave(0,0)"));
        QVERIFY(t.seat(1)->notes.contains("ReportFinalResults(0,0)"));
        QCOMPARE(t.seat(1)->results.size(), 1);
        QVERIFY(t.seat(1)->results[0].startsWith("Match Incomplete (5 pts) : "));
        // An opponent's name becomes a placeholder, while a watcher's is cleared to null.
        QCOMPARE(QByteArray(a->playerNames[1]), QByteArray("Waiting"));
        QCOMPARE(a->seatUserIds[1], 0);
        QCOMPARE(int(a->playersAtTable), 1);
    }
}

// The order matters: the other player's return must be checked first, since the own one leaves an
// ExitGame entry that would spoil the negative check.
void TestBGSeats::reconnect()
{
    BGFakeTable t;
    QVLGame* a = t.join(1, "Alice", 1);
    a->UserReconnect(2, const_cast<char*>("Bob"), 2);
    QVERIFY(!t.seat(1)->services.contains("ExitGame()"));
    a->UserReconnect(1, const_cast<char*>("Alice"), 1);
    QVERIFY(t.seat(1)->services.contains("ExitGame()"));
}

void TestBGSeats::emptyMatchQueryOpensPanel()
{
    BGFakeTable t;
    QVLGame* a = t.join(1, "Alice", 1);
    QVLGame* b = t.join(2, "Bob", 2);
    a->UserEnter(2, const_cast<char*>("Bob"), 2);
    a->Do_RatedMatchQuery();
    QCOMPARE(t.seat(1)->services.filter("MatchQuery").size(), 1);
    // A count of 0 with a null list means nothing is stored, so the panel opens with length 3.
    a->OnMatchQuery(0, 0, nullptr);
    QCOMPARE(a->ownPhase, int(PhaseMatchStart));
    QCOMPARE(a->chosenMatchLength, 3);
    // A stored match of another pair, or an incomplete pair, is not this one.
    a->ownPhase = PhaseIdle;
    // Ids are read two at a time: 1,3 is not the pair 1,2, and the last 2 has no partner.
    int other[3] = {1, 3, 2};
    a->OnMatchQuery(0, 3, other);
    QCOMPARE(a->ownPhase, int(PhaseMatchStart));
    QVERIFY(!t.timerRunning(1, 109));
    int ours[2] = {1, 2};
    a->OnMatchQuery(0, 2, ours);
    // Timer 109 runs only once the pair at this table is found in the list.
    QVERIFY(t.timerRunning(1, 109));
    // Only seat 1 answers.
    b->OnMatchQuery(0, 0, nullptr);
    QCOMPARE(b->ownPhase, int(PhaseIdle));
}

// The class with Q_OBJECT lives in this .cpp, so its moc output must be included after it or the
// link fails.
QTEST_MAIN(TestBGSeats)
#include "tst_bgseats.moc"
