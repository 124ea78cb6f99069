// Phase stacks, the end of a pause, the Crawford test and the GNU Backgammon id fields.
#include "support/BGRecorder.h"

#include <QtTest>

#include <limits>

namespace
{

// Decodes the match half of an id text. The position half takes 14 characters and the colon sits
// at index 14, so the match half starts at index 15 and fills the remaining 12 of the 27
// characters.
QVector<int> matchFields(const char* ids)
{
    return decodeMatchId(QByteArray(ids).mid(15));
}

} // namespace

// QtTest runs the private slots as tests, in the order declared. A slot whose name ends in _data
// is not a test itself: it fills the rows for the slot of the same name.
class TestBGPhases : public QObject
{
    Q_OBJECT

private slots:
    void twelvePushesAndPops();
    void savedCopiesFollow();
    void endOfPause_data();
    void endOfPause();
    void crawfordRule_data();
    void crawfordRule();
    void gnubgIdFields();
};

void TestBGPhases::twelvePushesAndPops()
{
    BGRulesFixture f;
    for (int i = 0; i < 12; ++i)
        f.rules.pushGamePhase(GmPhs(100 + i));
    // The stack holds eleven phases, so the twelfth push (111) must not raise the depth. The pops
    // below then give 110 down to 100, and 111 never comes back.
    QCOMPARE(f.rules.ownPhaseDepth, 11);
    for (int i = 10; i >= 0; --i)
        QCOMPARE(int(f.rules.popGamePhase()), 100 + i);
    QCOMPARE(f.rules.ownPhaseDepth, 0);
    // A pop at depth 0 still reads the bottom entry, here the 100 left by the first push, and must
    // not take the depth below 0.
    QCOMPARE(int(f.rules.popGamePhase()), 100);
    QCOMPARE(f.rules.ownPhaseDepth, 0);
    QCOMPARE(f.rules.savedOwnPhaseDepth, 0);

    // A fresh object's empty stack gives PhaseIdle.
    BGRulesFixture g;
    QCOMPARE(g.rules.popOpponentGamePhase(), PhaseIdle);
    QCOMPARE(g.rules.oppPhaseDepth, 0);

    // A depth out of range (a restored block) is brought back into the stack.
    g.rules.oppPhaseDepth = 400;
    // The depth is brought into range before it is used as an index: 400 ends at 11 after a push,
    // and -3 below ends at 0 after a pop.
    g.rules.pushOpponentGamePhase(PhaseMoving);
    QCOMPARE(g.rules.oppPhaseDepth, 11);
    g.rules.ownPhaseDepth = -3;
    QCOMPARE(g.rules.popGamePhase(), PhaseIdle);
    QCOMPARE(g.rules.ownPhaseDepth, 0);
}

// The rule under test is that each push or pop also updates the saved depth and stack, so the
// check runs after each single step and not just at the end. Own and opponent stacks change in
// turn, which shows up a change that reaches the wrong pair.
void TestBGPhases::savedCopiesFollow()
{
    BGRulesFixture f;
    const GmPhs phases[] = {PhaseMoving, PhaseBeforeRoll, PhaseOpponentTurn, PhaseLocked};
    // Compares entries below the current depth; slots above it may hold old phases. A failed
    // QCOMPARE returns from the lambda alone, so later steps still run, but the test is marked as
    // failed.
    auto same = [&f]() {
        QCOMPARE(f.rules.savedOwnPhaseDepth, f.rules.ownPhaseDepth);
        QCOMPARE(f.rules.savedOppPhaseDepth, f.rules.oppPhaseDepth);
        for (int i = 0; i < f.rules.ownPhaseDepth; ++i)
            QCOMPARE(f.rules.savedOwnPhaseStack[i], f.rules.ownPhaseStack[i]);
        for (int i = 0; i < f.rules.oppPhaseDepth; ++i)
            QCOMPARE(f.rules.savedOppPhaseStack[i], f.rules.oppPhaseStack[i]);
    };
    for (GmPhs p : phases) {
        f.rules.pushGamePhase(p);
        same();
        f.rules.pushOpponentGamePhase(p);
        same();
    }
    f.rules.popGamePhase();
    same();
    f.rules.popOpponentGamePhase();
    same();
}

void TestBGPhases::endOfPause_data()
{
    QTest::addColumn<int>("ownTick");
    QTest::addColumn<int>("oppTick");
    QTest::newRow("no tick stopped") << 0 << 0;
    QTest::newRow("own tick") << 1 << 0;
    QTest::newRow("other tick") << 0 << 1;
}

void TestBGPhases::endOfPause()
{
    QFETCH(int, ownTick);
    QFETCH(int, oppTick);
    BGRulesFixture f;
    f.rules.ownPhase = PhaseMoving;
    f.rules.oppPhase = PhaseOpponentTurn;
    // The phases in play go on the stacks before the pause phases overwrite them, because EndPause
    // has to bring them back from there.
    f.rules.pushGamePhase(GmPhs(f.rules.ownPhase));
    f.rules.pushOpponentGamePhase(GmPhs(f.rules.oppPhase));
    f.rules.ownPhase = PhasePausedReady;
    f.rules.oppPhase = PhasePaused;
    f.rules.ownTickPaused = ownTick;
    f.rules.oppTickPaused = oppTick;
    // Nonzero starting values, so that the zero checks after EndPause prove a reset and not just
    // an untouched fixture.
    f.rules.pauseSeconds = 40;
    f.rules.pauseWaitSeconds = 3;
    f.rules.pauseOppWaitSeconds = 2;
    f.rules.resignBeforeRollOnly = 1;
    f.rules.pauseAllowed = 1;
    f.rules.pauseSpare[1] = 9;
    f.rules.EndPause();
    QCOMPARE(f.rules.ownPhase, int(PhaseMoving));
    QCOMPARE(f.rules.oppPhase, int(PhaseOpponentTurn));
    for (int id : {122, 123, 124})
        QVERIFY(f.rec.hasTimer(id, 0));
    // A one-second tick is expected again just for a side whose tick the pause had stopped. In the
    // "own tick" row timer 107 must be there and timer 110 must not.
    QCOMPARE(f.rec.hasTimer(107, 1000), ownTick == 1);
    QCOMPARE(f.rec.hasTimer(110, 1000), oppTick == 1);
    QCOMPARE(f.rules.pauseSeconds + f.rules.pauseWaitSeconds + f.rules.pauseOppWaitSeconds, 0);
    QCOMPARE(f.rules.ownTickPaused + f.rules.oppTickPaused + f.rules.resignBeforeRollOnly, 0);
    QCOMPARE(f.rules.pauseSpare[1], 0);
    // pauseAllowed has to survive the reset that clears the other pause fields.
    QCOMPARE(f.rules.pauseAllowed, 1);
}

// The Crawford game is the one right after a side first comes within a point of the match. At 4-2
// of 5 with the leader as last winner it is now; with the other side as last winner the leader
// already stood at 4 before, so it is over. At 4-4, or 0-0 in a one-point match, both sides are a
// point away and the test says no.
void TestBGPhases::crawfordRule_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("other");
    QTest::addColumn<int>("lastWinner");
    QTest::addColumn<bool>("crawford");
    QTest::newRow("4-2 own won last") << 5 << 4 << 2 << 0 << true;
    QTest::newRow("2-4 other won last") << 5 << 2 << 4 << 1 << true;
    QTest::newRow("4-4") << 5 << 4 << 4 << 0 << false;
    QTest::newRow("4-2 other won last") << 5 << 4 << 2 << 1 << false;
    QTest::newRow("0-0 one point") << 1 << 0 << 0 << 0 << false;
    QTest::newRow("0-0 other winner") << 1 << 0 << 0 << 1 << false;
    QTest::newRow("odd winner value") << 5 << 4 << 2 << 7 << false;
}

void TestBGPhases::crawfordRule()
{
    QFETCH(int, length);
    QFETCH(int, own);
    QFETCH(int, other);
    QFETCH(int, lastWinner);
    QFETCH(bool, crawford);
    BGRulesFixture f;
    f.rec.queueRand({0x1234567u});
    f.rules.InitMaskKey();
    f.rules.setrealmatchlength(length);
    f.rules.setrealscore(0, own);
    f.rules.setrealscore(1, other);
    f.rules.lastGameWinner = lastWinner;
    QCOMPARE(f.rules.TestCrawfordRule(), crawford);
    char ids[BGGameRules::GnubgIdSize];
    // The second argument runs opposite to the field: 0 gives a Crawford field of 1, and 1 gives
    // 0.
    f.rules.CreateGNUBGID(ids, crawford ? 0 : 1, 0, 0);
    QCOMPARE(matchFields(ids)[Crawford], crawford ? 1 : 0);
}

void TestBGPhases::gnubgIdFields()
{
    BGRulesFixture f;
    f.rules.setrealmatchlength(7);
    f.rules.setrealscore(0, 3);
    f.rules.setrealscore(1, 5);
    char ids[BGGameRules::GnubgIdSize];

    // A centred cube whatever the owner field holds.
    f.rules.cubeOwner = 1;
    f.rules.CreateGNUBGID(ids, 1, 0, 0);
    QCOMPARE(int(strlen(ids)), 27);
    QCOMPARE(ids[14], ':');
    // In the id, owner 3 means a centred cube. Player 0 is the other side and player 1 the own
    // side, so the scores 3 and 5 set above come out as Score0 5 and Score1 3.
    QCOMPARE(matchFields(ids)[Owner], 3);
    QCOMPARE(matchFields(ids)[Score0], 5);
    QCOMPARE(matchFields(ids)[Score1], 3);
    QCOMPARE(matchFields(ids)[State], 1);

    // The own side answers a double the other side offered: the other side is on roll, the own
    // side must act.
    f.rules.cubeExponent = 2;
    f.rules.cubeOwner = 0;
    f.rules.ownTurn = false;
    f.rules.oppDice[0] = -3;
    f.rules.oppDice[1] = 2;
    f.rules.CreateGNUBGID(ids, 1, 0, 1);
    QVector<int> m = matchFields(ids);
    QCOMPARE(m[Cube], 2);
    // The game counts the own side as 0 and the id counts it as 1, so cubeOwner 0 becomes owner 1.
    QCOMPARE(m[Owner], 1);
    QCOMPARE(m[OnRoll], 0);
    QCOMPARE(m[Turn], 1);
    QCOMPARE(m[Doubled], 1);
    // With ownTurn false the dice come from oppDice, and the sign is dropped: -3 is written as 3.
    QCOMPARE(m[Die1], 3);
    QCOMPARE(m[Die2], 2);
    // Whatever the other client sent as its dice stays inside the three-bit fields.
    f.rules.oppDice[0] = std::numeric_limits<int>::min();
    f.rules.oppDice[1] = -7;
    f.rules.CreateGNUBGID(ids, 1, 0, 1);
    m = matchFields(ids);
    // The smallest int has no positive counterpart, and its low three bits are zero, so the field
    // reads 0. The 7 from -7 just fills its three bits.
    QCOMPARE(m[Die1], 0);
    QCOMPARE(m[Die2], 7);
    // The length bits follow the dice in the match id, so an unchanged 7 shows that no die bits
    // spilled over.
    QCOMPARE(m[Length], 7);

    // The own side on roll with no double pending.
    f.rules.ownTurn = true;
    f.rules.setrealdice(0, 6);
    f.rules.setrealdice(1, -1);
    f.rules.CreateGNUBGID(ids, 1, 0, 0);
    m = matchFields(ids);
    QCOMPARE(m[OnRoll], 1);
    QCOMPARE(m[Turn], 1);
    QCOMPARE(m[Die1], 6);
    QCOMPARE(m[Die2], 1);

    // Position ID: the side not on roll first.
    f.rules.ownBoard[25] = 1;
    // Checkers are put on the own board alone to make the two sides differ. With equal boards,
    // swapping the sides would give the same text and the comparison below would prove nothing.
    f.rules.ownBoard[24] = 1;
    f.rules.CreateGNUBGID(ids, 1, 0, 0);
    const QByteArray ownOnRoll = QByteArray(ids).left(14);
    f.rules.ownTurn = false;
    f.rules.CreateGNUBGID(ids, 1, 0, 0);
    QVERIFY(QByteArray(ids).left(14) != ownOnRoll);
}

// These tests need no window system, so a QCoreApplication is enough. The .moc include below is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestBGPhases)
#include "tst_bgphases.moc"
