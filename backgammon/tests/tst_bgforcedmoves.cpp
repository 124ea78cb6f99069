// The opening roll's decision and the forced-move rule.
#include "support/BGRecorder.h"

#include "BGMessageCodes.h"

#include <QtTest>

#include <limits>

// Each slot builds its own BGRulesFixture, so no board, dice or recorded call passes from one test
// to the next. The opening tests put dice straight into the slots, call HandleOpeningRoll, then
// read the phases, the dice and what the recorder logged. The board tests lay out checkers first,
// deal with setDice, and read the two forced flags before they ask TestValidMove or click.
class TestBGForcedMoves : public QObject
{
    Q_OBJECT

private slots:
    void openingHigherOwnDie();
    void openingLowerOwnDie();
    void openingTie_data();
    void openingTie();
    void openingClockHandOver_data();
    void openingClockHandOver();
    void moveTimeFromHugeOptions();
    void openingAgainstBot();
    void twoOnBar_data();
    void twoOnBar();
    void higherDieOnlyAtHome();
    void bothDiceWithBlockedHome();
    void fourThreeFixture();
    void doublesFlagsAndChecks();
    void playedDieLeavesChecksSafe();
};

void TestBGForcedMoves::openingHigherOwnDie()
{
    BGRulesFixture f;
    f.rules.setrealdice(0, 6);
    f.rules.oppDice[0] = 1;
    f.rules.HandleOpeningRoll();
    QCOMPARE(f.rules.ownPhase, int(PhaseMoving));
    QCOMPARE(f.rules.oppPhase, int(PhaseOpponentTurn));
    // The winner of the opening plays both dice, so 6 against 1 leaves 6 and 1 in the own slots
    // and clears the other side's die. Slot 2 stays 0 because the roll is no double.
    QCOMPARE(f.rules.getrealdice(0), 6);
    QCOMPARE(f.rules.getrealdice(1), 1);
    QCOMPARE(f.rules.getrealdice(2), 0);
    QCOMPARE(f.rules.oppDice[0], 0);
    QVERIFY(f.rules.highDieForced);
    QVERIFY(f.rules.bothDiceForced);
    QCOMPARE(f.rec.databaseTexts(),
             QStringList{"update dicecount set count = count + 1 where roll = 61 and gamename='BackgammonOpening' "});
    // Seat 1 at 0-0 starts and saves the stored match; the autosave is written.
    QCOMPARE(f.rec.calls("Do_RatedMatchStart").size(), 1);
    QCOMPARE(f.rec.calls("Do_RatedMatchSave").size(), 1);
    QCOMPARE(f.rec.calls("ML_WriteFile").size(), 1);
    QCOMPARE(f.rules.ownButtons & 0x08, 0);
}

void TestBGForcedMoves::openingLowerOwnDie()
{
    BGRulesFixture f;
    // ownTurn starts out true so that the check below proves the handler clears it; starting from
    // false, that check would pass without any change.
    f.rules.ownSeat = 2;
    f.rules.ownTurn = true;
    f.rules.setrealdice(0, 1);
    f.rules.oppDice[0] = 6;
    f.rules.HandleOpeningRoll();
    QCOMPARE(f.rules.ownPhase, int(PhaseOpponentTurn));
    QCOMPARE(f.rules.oppPhase, int(PhaseMoving));
    QCOMPARE(f.rules.oppDice[0], 6);
    QCOMPARE(f.rules.oppDice[1], 1);
    QCOMPARE(f.rules.getrealdice(0), 0);
    QVERIFY(!f.rules.ownTurn);
    QVERIFY(!f.rules.highDieForced);
    QVERIFY(!f.rules.bothDiceForced);
    // Seat 2 writes no statistics and saves no stored match here, but the autosave is written on
    // this side as well.
    QVERIFY(f.rec.databaseTexts().isEmpty());
    QVERIFY(f.rec.calls("Do_RatedMatchSave").isEmpty());
    QCOMPARE(f.rec.calls("ML_WriteFile").size(), 1);
}

void TestBGForcedMoves::openingTie_data()
{
    QTest::addColumn<int>("seat");
    QTest::addColumn<bool>("reports");
    QTest::newRow("seat 1") << 1 << true;
    QTest::newRow("seat 2") << 2 << false;
}

void TestBGForcedMoves::openingTie()
{
    QFETCH(int, seat);
    QFETCH(bool, reports);
    BGRulesFixture f;
    f.rules.ownSeat = seat;
    f.rules.matchClockOn = true;
    f.rules.setrealdice(0, 3);
    f.rules.oppDice[0] = 3;
    // The next roll is stored encrypted, so the test writes it through encrypt and reads it back
    // through decrypt. The 4 must not survive the tie, which starts the opening afresh.
    f.rules.nextRoll[0] = f.rules.encrypt(4);
    f.rules.HandleOpeningRoll();
    QCOMPARE(f.rules.ownPhase, int(PhaseOpeningRoll));
    QCOMPARE(f.rules.oppPhase, int(PhaseOpeningRoll));
    QCOMPARE(f.rules.getrealdice(0), 0);
    QCOMPARE(f.rules.oppDice[0], 0);
    QCOMPARE(f.rules.decrypt(f.rules.nextRoll[0]), 0);
    // Bit 0x08 comes back on after a tie and is the only thing sent; a decided opening leaves it
    // off, as openingHigherOwnDie checks.
    QVERIFY(f.rules.ownButtons & 0x08);
    QCOMPARE(f.rec.sent(), (QVector<QPair<int, int>>{{MSG_MYBUTTONS, 0x08}}));
    QVERIFY(f.rec.hasTimer(100, 2000));
    // The match clock is on, yet neither side's clock may start, because a tie leaves nobody on
    // move.
    QVERIFY(f.rec.calls("SetOwnMoveTimer").isEmpty());
    QVERIFY(f.rec.calls("SetOpponentMoveTimer").isEmpty());
    // A tie is reported by seat 1 alone, so two seats that see the same 3-3 add one to the count,
    // not two.
    QCOMPARE(f.rec.databaseTexts().size(), reports ? 1 : 0);
    if (reports)
        QVERIFY(f.rec.databaseTexts()[0].contains(QLatin1String("roll = 33 and gamename='BackgammonOpening'")));
}

void TestBGForcedMoves::openingClockHandOver_data()
{
    QTest::addColumn<bool>("ownFirst");
    QTest::addColumn<bool>("matchClock");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("own die, clock") << true << true
                                    << QStringList{"StartTimer 107 0", "SetOpponentMoveTimer", "StartTimer 110 1000"};
    QTest::newRow("own die, move timer") << true << false << QStringList{"StartTimer 107 0", "StartTimer 110 0"};
    QTest::newRow("other die, clock") << false << true
                                      << QStringList{"StartTimer 110 0", "StartTimer 107 1000", "SetOwnMoveTimer"};
    // The 60500 is the queued random 500, which lies within moveTimerRandom of 1000, on top of
    // 60000 that comes from values the test leaves alone.
    QTest::newRow("other die, move timer") << false << false << QStringList{"StartTimer 107 60500", "StartTimer 110 0"};
}

void TestBGForcedMoves::openingClockHandOver()
{
    QFETCH(bool, ownFirst);
    QFETCH(bool, matchClock);
    QFETCH(QStringList, expected);
    BGRulesFixture f;
    f.rules.matchClockOn = matchClock;
    f.rules.moveTimerOn = true;
    f.rules.moveTimerRandom = 1000;
    // The score must differ from 0-0 for the clocks and timers to be handed over; the second half
    // of the test shows the other case.
    f.rules.setrealscore(0, 1);
    // Only one side gets a die. The other slot stays 0, so 4 against 0 decides the opening and
    // can't tie.
    if (ownFirst)
        f.rules.setrealdice(0, 4);
    else
        f.rules.oppDice[0] = 4;
    f.rec.queueRand({500});
    f.rules.HandleOpeningRoll();
    QStringList got;
    // StartTimer keeps its timer number and interval, other calls only their name. Redraws are
    // dropped, so the comparison fixes the order of the timer and clock calls without depending on
    // repaints.
    for (const BGRecorder::Call& c : f.rec.log) {
        if (c.name == QLatin1String("StartTimer"))
            got << QStringLiteral("StartTimer %1 %2").arg(c.a).arg(c.b);
        else if (c.name != QLatin1String("Redraw"))
            got << c.name;
    }
    QCOMPARE(got, expected);

    // At 0-0 nothing changes hands.
    BGRulesFixture g;
    g.rules.matchClockOn = matchClock;
    g.rules.moveTimerOn = true;
    g.rules.setrealdice(0, 4);
    g.rules.HandleOpeningRoll();
    // The list of names is compared whole, so a single timer or clock call at 0-0 fails the test.
    QCOMPARE(g.rec.names(), (QStringList{"Redraw", "Redraw"}));
}

void TestBGForcedMoves::moveTimeFromHugeOptions()
{
    // The room's table options may carry any number; the move time stops at the largest timer.
    BGRulesFixture f;
    f.rules.moveTimerOn = true;
    // The base lies only 10 below the largest int, so adding a large random share would overflow a
    // plain int sum.
    f.rules.moveTimerBase = std::numeric_limits<int>::max() - 10;
    f.rules.moveTimerRandom = std::numeric_limits<int>::max();
    // A score that is not 0-0 and a die for the other side alone select the path that starts timer
    // 107 with the move time.
    f.rules.setrealscore(1, 1);
    f.rules.oppDice[0] = 4;
    f.rec.queueRand({0x7fffffffu});
    f.rules.HandleOpeningRoll();
    QVERIFY(f.rec.hasTimer(107, std::numeric_limits<int>::max()));
}

void TestBGForcedMoves::openingAgainstBot()
{
    BGRulesFixture f;
    f.rules.botMatch = true;
    // Against the bot both opening dice lie in the own slots, the player's in slot 0 and the bot's
    // in slot 1. Here 5 beats 2, so the handler has to move them to oppDice, winner's die first.
    f.rules.setrealdice(0, 2);
    f.rules.setrealdice(1, 5); // the bot's die
    f.rules.HandleOpeningRoll();
    QCOMPARE(f.rules.ownPhase, int(PhaseOpponentTurn));
    QCOMPARE(f.rules.oppDice[0], 5);
    QCOMPARE(f.rules.oppDice[1], 2);
    QCOMPARE(int(f.rules.botStep), 1);
    QVERIFY(f.rec.hasTimer(115, 750));
}

void TestBGForcedMoves::twoOnBar_data()
{
    QTest::addColumn<int>("heldPoint"); // the opponent's point held with two, 0 for none
    QTest::addColumn<bool>("high");
    QTest::addColumn<bool>("both");
    QTest::addColumn<bool>("enterWithFive");
    QTest::addColumn<bool>("enterWithThree");
    QTest::newRow("both open") << 0 << true << true << true << true;
    // With the 5 blocked only one checker enters, by the 3, and the second stays on the bar:
    // neither flag holds. With the 3 blocked the 5 still enters, so only the higher die is forced.
    QTest::newRow("five held") << 5 << false << false << false << true;
    QTest::newRow("three held") << 3 << true << false << true << false;
}

void TestBGForcedMoves::twoOnBar()
{
    QFETCH(int, heldPoint);
    QFETCH(bool, high);
    QFETCH(bool, both);
    QFETCH(bool, enterWithFive);
    QFETCH(bool, enterWithThree);
    BGRulesFixture f;
    f.rules.ownBoard[25] = 2;
    f.rules.ownBoard[13] -= 2;
    // A die d from the bar lands on own point 25 - d, which is the opponent's point d. So
    // heldPoint is also the die it blocks: 5 means own point 20.
    if (heldPoint) {
        f.rules.oppBoard[heldPoint] = 2;
        f.rules.oppBoard[13] -= 2;
    }
    f.setDice(5, 3);
    QCOMPARE(f.rules.highDieForced, high);
    QCOMPARE(f.rules.bothDiceForced, both);
    // A blocked landing is the click move's test, not the move test's.
    if (heldPoint != 5)
        QCOMPARE(f.rules.TestValidMove(25, 5), enterWithFive);
    if (heldPoint != 3)
        QCOMPARE(f.rules.TestValidMove(25, 3), enterWithThree);
    // Button 1 plays the 5 from slot 0, so one checker leaves the bar unless that landing is held.
    f.rules.DoClickNMove(25, 1);
    QCOMPARE(f.rules.ownBoard[25], enterWithFive ? 1 : 2);
}

void TestBGForcedMoves::higherDieOnlyAtHome()
{
    // Two on 6, one each on 5 and 3, eleven off; the opponent holds own points 4 and 2 and has a
    // blot on 1. With 4-2 the 2 from 5 to 3 leaves no 4 to play; the 4 from 5 to 1 hits.
    BGRulesFixture f;
    f.clearBoards();
    f.own(6, 2);
    f.own(5, 1);
    f.own(3, 1);
    f.oppAtOwn(4, 2);
    f.oppAtOwn(2, 2);
    f.oppAtOwn(1, 1);
    f.oppAtOwn(13, 10);
    f.fillOff();
    // The board has to be complete before setDice, because the flags are read straight after it.
    f.setDice(4, 2);
    QVERIFY(f.rules.highDieForced);
    // The full search finds 5/1* 3/1, which uses both dice.
    QVERIFY(f.rules.bothDiceForced);
    QVERIFY(!f.rules.TestValidMove(5, 2));
    QVERIFY(f.rules.TestValidMove(3, 2));
    QVERIFY(f.rules.TestValidMove(5, 4));
    f.rules.DoClickNMove(5, 1);
    QCOMPARE(f.rules.ownBoard[1], 1);
    // The hit point is stored in the opponent's numbering: own point 1 is 25 - 1 = 24.
    QCOMPARE(f.rules.turnMoves[0].hitPoint, 24);
}

void TestBGForcedMoves::bothDiceWithBlockedHome()
{
    // On 5, 4 and 2 with twelve off; the opponent holds own points 3 and 1; slot 0 = 1, slot 1 = 5.
    BGRulesFixture f;
    f.clearBoards();
    f.own(5, 1);
    f.own(4, 1);
    f.own(2, 1);
    f.oppAtOwn(3, 2);
    f.oppAtOwn(1, 2);
    f.oppAtOwn(13, 11);
    f.fillOff();
    f.setDice(1, 5);
    QVERIFY(f.rules.highDieForced);
    QVERIFY(f.rules.bothDiceForced);
    // Bearing off from 5 would leave checkers on 4 and 2, whose 1s land on the held points 3 and
    // 1. Playing 5 to 4 first keeps the 5 usable, to bear off from 4. The lower die sits in slot
    // 0, so the result can't lean on slot order.
    QVERIFY(!f.rules.TestValidMove(5, 5));
    QVERIFY(f.rules.TestValidMove(5, 1));
}

void TestBGForcedMoves::fourThreeFixture()
{
    // Three on 6, six on 5, one on 4, five on the ace point, none off; the opponent holds own points
    // 2 and 3. With 4-3 the only legal play is 5/1 4/1: bearing off from 4 alone is refused.
    BGRulesFixture f;
    f.clearBoards();
    f.own(6, 3);
    f.own(5, 6);
    f.own(4, 1);
    f.own(1, 5);
    f.oppAtOwn(3, 2);
    f.oppAtOwn(2, 2);
    f.oppAtOwn(13, 11);
    f.fillOff();
    f.setDice(4, 3);
    QVERIFY(f.rules.bothDiceForced);
    // After bearing off from 4, a 3 from 6 or from 5 would land on the held points 3 and 2, and
    // the 3 would be lost.
    QVERIFY(!f.rules.TestValidMove(4, 4));
    f.rules.DoClickNMove(4, 1);
    QCOMPARE(f.usedRecords(), 0);

    QVERIFY(f.rules.TestValidMove(4, 3));
    f.rules.DoClickNMove(4, 0);
    QCOMPARE(f.rules.ownBoard[1], 6);
    // The 3 is already spent, so button 0 now plays the remaining 4, from 5 to 1.
    f.rules.DoClickNMove(5, 0);
    QCOMPARE(f.rules.ownBoard[1], 7);
    QCOMPARE(f.rules.ownBoard[5], 5);
    QVERIFY(f.rules.FinishedMove_own());
    QVERIFY(f.rules.ownButtons & 0x04);
}

void TestBGForcedMoves::doublesFlagsAndChecks()
{
    BGRulesFixture f;
    f.setDice(6, 6);
    // Neither flag is raised for a double, although 6s from 24 and from 13 are both open: four
    // equal dice have no higher one to prefer.
    QVERIFY(!f.rules.highDieForced);
    QVERIFY(!f.rules.bothDiceForced);
    QVERIFY(f.rules.TestValidMove(24, 6));
    QVERIFY(f.rules.TestValidMove(13, 6));
    // A die that the roll does not hold is never playable.
    QVERIFY(f.rules.TestTwoDiceForcedMove(13, 5));
}

void TestBGForcedMoves::playedDieLeavesChecksSafe()
{
    // With one die played the remaining die may go anywhere it is legal, and the searches stay on
    // the board whatever the slots hold.
    BGRulesFixture f;
    f.clearBoards();
    f.own(1, 2);
    f.own(25, 1);
    f.oppAtOwn(24, 15);
    f.fillOff();
    // A negative slot marks a played die, so only the 5 is left and neither search has a pair to
    // weigh.
    f.rules.setrealdice(0, -6);
    f.rules.setrealdice(1, 5);
    QVERIFY(!f.rules.CheckHighDice());
    QVERIFY(!f.rules.CheckTwoDicePossible());
    // False from these two tests means the forced-move rule does not object to the move.
    QVERIFY(!f.rules.TestHighDiceForcedMove(25, 5));
    QVERIFY(!f.rules.TestTwoDiceForcedMove(25, 5));
    // Values far outside 1 to 6 probe the index arithmetic: 60 from the bar would land on 25 - 60
    // = -35, outside the 26 entries of a board.
    f.rules.setrealdice(0, 60);
    f.rules.setrealdice(1, -60);
    QVERIFY(!f.rules.CheckHighDice());
    QVERIFY(!f.rules.TestValidMove(25, 60));
    QVERIFY(!f.rules.FinishedMove_own());
}

QTEST_GUILESS_MAIN(TestBGForcedMoves)
#include "tst_bgforcedmoves.moc"
