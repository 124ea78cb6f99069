// Board model and move rules: status, pips, the move test, click moves, undo, hints,
// automatic bear-off, the no-hit loss and the result multiplier.
#include "support/BGRecorder.h"

#include "BGMessageCodes.h"

#include <QtTest>

#include <limits>

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. Each test builds its own BGRulesFixture, or several, so no board, dice or
// recorded calls carry over from one test or row to the next.
class TestBGBoard : public QObject
{
    Q_OBJECT

private slots:
    void startingPosition();
    void moveTestByStatus_data();
    void moveTestByStatus();
    void enteringAndHitting();
    void buttonPicksSlot_data();
    void buttonPicksSlot();
    void moveMessagesAndSounds();
    void clickWithoutDiceDoesNothing();
    void undoRestoresHitAndButtons();
    void allOffWithDieLeft();
    void scoreModifier_data();
    void scoreModifier();
    void hintFlags();
    void autoBearOff_data();
    void autoBearOff();
    void autoBearOffLastCheckerEndsMove();
    void autoBearOffLeavesRollWithOpponentInside();
    void noHitLoss_data();
    void noHitLoss();
    void outOfRangePlacesAreIgnored();
};

// The side argument is not the same everywhere: calcpips takes 1 for the own side, while
// GetGameStatus takes 0 for it. The uneven changes further down would expose a mix-up that the
// symmetric start hides.
void TestBGBoard::startingPosition()
{
    BGRulesFixture f;
    // 24*2 + 13*5 + 8*3 + 6*5 = 167.
    QCOMPARE(f.rules.calcpips(1), 167);
    QCOMPARE(f.rules.calcpips(0), 167);
    QCOMPARE(f.rules.GetGameStatus(0), 1);
    QCOMPARE(f.rules.GetGameStatus(1), 1);
    QCOMPARE(f.rules.IsEndofGame(), 0);
    for (int s = 0; s < 4; ++s)
        QCOMPARE(f.rules.getrealdice(s), 0);

    // Each side is read from its own array.
    f.rules.ownBoard[24] -= 1;
    f.rules.ownBoard[18] += 1;
    f.rules.oppBoard[25] = 1;
    f.rules.oppBoard[6] -= 1;
    // Own lost 6 pips by going from 24 to 18, so 161. The opponent's checker went from 6 to the
    // bar, which counts 25, so 167 + 19 = 186.
    QCOMPARE(f.rules.calcpips(1), 161);
    QCOMPARE(f.rules.calcpips(0), 186);
    QCOMPARE(f.rules.GetGameStatus(0), 1);
    // A checker on the bar turns the status to 0.
    QCOMPARE(f.rules.GetGameStatus(1), 0);
    f.rules.oppBoard[0] = 15;
    // 2 reports that the opponent has borne off all fifteen; 1 is the own side's result, tested in
    // allOffWithDieLeft.
    QCOMPARE(f.rules.IsEndofGame(), 2);
}

// The status expected in each row is 0 with a checker on the bar, 1 with one outside home, 2 with
// all home and none off, and 3 with all home and some off.
void TestBGBoard::moveTestByStatus_data()
{
    QTest::addColumn<QVector<int>>("own"); // point, count pairs
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("die");
    QTest::addColumn<bool>("valid");
    // A checker on the bar makes the status 0 whatever else stands outside; only the bar moves.
    QTest::newRow("bar enters") << QVector<int>{25, 1, 13, 5, 1, 9} << 0 << 25 << 4 << true;
    QTest::newRow("bar blocks others") << QVector<int>{25, 1, 13, 5, 1, 9} << 0 << 13 << 4 << false;
    // Even an exact 4 from point 4 is refused, because the checker on 13 is still outside home.
    QTest::newRow("outside, exact off") << QVector<int>{13, 1, 4, 14} << 1 << 4 << 4 << false;
    QTest::newRow("outside, below die") << QVector<int>{13, 1, 4, 14} << 1 << 3 << 4 << false;
    QTest::newRow("outside, inside move") << QVector<int>{13, 1, 6, 14} << 1 << 6 << 4 << true;
    // All home with checkers on 5 and 3: a 6 bears off only from the highest point.
    QTest::newRow("home 6 from 5") << QVector<int>{5, 1, 3, 1} << 3 << 5 << 6 << true;
    // The 6 is refused here because point 5 is still occupied behind point 3.
    QTest::newRow("home 6 from 3") << QVector<int>{5, 1, 3, 1} << 3 << 3 << 6 << false;
    QTest::newRow("home 3 exact") << QVector<int>{5, 1, 3, 1} << 3 << 3 << 3 << true;
    // Fifteen checkers on the board means none off, hence status 2; the 2 goes from 5 to 3 inside
    // home.
    QTest::newRow("home none off") << QVector<int>{5, 10, 3, 5} << 2 << 5 << 2 << true;
}

void TestBGBoard::moveTestByStatus()
{
    QFETCH(QVector<int>, own);
    QFETCH(int, status);
    QFETCH(int, from);
    QFETCH(int, die);
    QFETCH(bool, valid);
    BGRulesFixture f;
    f.clearBoards();
    for (int i = 0; i < own.size(); i += 2)
        f.own(own[i], own[i + 1]);
    // All opponents stand on own point 20, so the bar entry with a 4 lands on 21, which is free.
    f.oppAtOwn(20, 15);
    f.fillOff();
    QCOMPARE(f.rules.GetGameStatus(0), status);
    QCOMPARE(f.rules.TestValidMove(from, die), valid);
}

// Entering is tried twice with the same dice, first against a made point and then against a blot,
// so the opponent's count on that point is the only thing that decides.
void TestBGBoard::enteringAndHitting()
{
    BGRulesFixture f;
    f.rules.ownBoard[25] = 1;
    f.rules.ownBoard[13] -= 1;
    f.rules.oppBoard[4] = 2; // its point 4 is own point 21
    // Keeps the opponent at fifteen checkers after two were put on its point 4.
    f.rules.oppBoard[6] -= 2;
    f.setDice(4, 2);
    f.rules.DoClickNMove(25, 1);
    // Die 4 leads from 25 to 21, where two opponents stand, so the checker stays on the bar.
    QCOMPARE(f.rules.ownBoard[25], 1);
    QCOMPARE(f.rules.ownBoard[21], 0);

    f.rules.oppBoard[4] = 1;
    f.rules.oppBoard[6] += 1;
    f.setDice(4, 2);
    f.rules.DoClickNMove(25, 1);
    QCOMPARE(f.rules.ownBoard[25], 0);
    QCOMPARE(f.rules.ownBoard[21], 1);
    QCOMPARE(f.rules.oppBoard[4], 0);
    // The hit checker goes to the opponent's own bar, place 25 of its array.
    QCOMPARE(f.rules.oppBoard[25], 1);
    QCOMPARE(f.rules.turnMoves[0].from, 25);
    QCOMPARE(f.rules.turnMoves[0].dieSlot, 0);
    // The hit point is stored in the opponent's numbering: 25 - 21 = 4.
    QCOMPARE(f.rules.turnMoves[0].hitPoint, 4);
}

// Button 1 is the left die and button 0 the right one. With diceSwapped set, left means slot 1. A
// button whose die is already used falls back to the other die, and doubles use their four slots
// in order whatever button is pressed.
void TestBGBoard::buttonPicksSlot_data()
{
    QTest::addColumn<int>("d0");
    QTest::addColumn<int>("d1");
    QTest::addColumn<bool>("swapped");
    QTest::addColumn<QVector<int>>("buttons");
    QTest::addColumn<QVector<int>>("slotOrder");
    QTest::newRow("left then right") << 5 << 3 << false << QVector<int>{1, 0} << QVector<int>{0, 1};
    QTest::newRow("right then left") << 5 << 3 << false << QVector<int>{0, 1} << QVector<int>{1, 0};
    // The first left click takes slot 1 because the dice are swapped, and the second one finds it
    // used and takes slot 0.
    QTest::newRow("swapped left") << 5 << 3 << true << QVector<int>{1, 1} << QVector<int>{1, 0};
    QTest::newRow("left twice") << 5 << 3 << false << QVector<int>{1, 1} << QVector<int>{0, 1};
    QTest::newRow("doubles any button") << 2 << 2 << false << QVector<int>{0, 1, 0, 0} << QVector<int>{0, 1, 2, 3};
}

void TestBGBoard::buttonPicksSlot()
{
    QFETCH(int, d0);
    QFETCH(int, d1);
    QFETCH(bool, swapped);
    QFETCH(QVector<int>, buttons);
    QFETCH(QVector<int>, slotOrder);
    BGRulesFixture f;
    f.rules.diceSwapped = swapped;
    f.setDice(d0, d1);
    for (int i = 0; i < buttons.size(); ++i) {
        f.rules.DoClickNMove(13, buttons[i]);
        QCOMPARE(f.rules.turnMoves[i].from, 13);
        QCOMPARE(f.rules.turnMoves[i].dieSlot, slotOrder[i]);
        // A played die stays in its slot with its sign turned negative, so its value is not lost
        // and undo can bring it back.
        QVERIFY(f.rules.getrealdice(slotOrder[i]) < 0);
        QCOMPARE(f.rules.usedDice[slotOrder[i]], std::abs(f.rules.getrealdice(slotOrder[i])));
    }
}

// The order of calls is part of the expectation and differs between a hit and a plain move, so the
// recorded log is compared by position and not just by content.
void TestBGBoard::moveMessagesAndSounds()
{
    BGRulesFixture f;
    f.rules.soundOn = true;
    f.rules.ownButtons = qint8(0x98);
    f.oppAtOwn(8, 1); // an opponent blot on own point 8 (its point 17)
    f.rules.oppBoard[12] -= 1;
    f.rules.ownBoard[8] = 0;
    f.rules.ownBoard[7] = 3;
    f.setDice(6, 5);
    f.rec.clear();

    // A hit: move message before the buttons, then the hit sound.
    f.rules.DoClickNMove(13, 0);
    // The move is packed a byte each, from the top: hit point in the opponent's numbering, die
    // slot, target, origin. Here the 5 from slot 1 goes from 13 to 8 and hits on the opponent's
    // 17.
    const int hitValue = 17 << 24 | 1 << 16 | 8 << 8 | 13;
    // The first move adds 0x20, the Undo bit, to 0x98. The buttons travel as a signed byte, so
    // 0xB8 is sent as -72.
    QCOMPARE(f.rec.sent(),
             (QVector<QPair<int, int>>{{MSG_DELIVEREDMOVE, hitValue}, {MSG_MYBUTTONS, int(qint8(0xB8))}}));
    QCOMPARE(f.rec.calls("SoundStart").size(), 1);
    QCOMPARE(f.rec.calls("SoundStart")[0].a, 4011);

    // A plain move: buttons first, the move sound, then the move message; the turn is complete.
    f.rec.clear();
    f.rules.DoClickNMove(13, 1);
    QCOMPARE(f.rec.names(), (QStringList{"Send", "SoundStart", "Send", "Send"}));
    QCOMPARE(f.rec.calls("SoundStart")[0].a, 4015);
    // The top byte is 0 as nothing was hit, and slot 0 holds the 6 that leads from 13 to 7.
    QCOMPARE(f.rec.sent()[1], qMakePair(int(MSG_DELIVEREDMOVE), 0 << 16 | 7 << 8 | 13));
    // With both dice played the Done bit 0x04 joins in: 0xB8 becomes 0xBC.
    QCOMPARE(f.rec.sent()[2], qMakePair(int(MSG_MYBUTTONS), int(qint8(0xBC))));

    // A refused move plays the refusal sound and sends nothing.
    BGRulesFixture g;
    g.rules.soundOn = true;
    g.setDice(6, 5);
    // Blocks own point 18, where the 6 from 24 would land.
    g.oppAtOwn(18, 2);
    g.rules.oppBoard[12] -= 2;
    g.rec.clear();
    g.rules.DoClickNMove(24, 1);
    QCOMPARE(g.rec.calls("SoundStart").size(), 1);
    QCOMPARE(g.rec.calls("SoundStart")[0].a, 4016);
    QVERIFY(g.rec.sent().isEmpty());

    // A watcher changes its board the same way but sends nothing.
    BGRulesFixture w;
    // Seat -1 makes this side a watcher.
    w.rules.ownSeat = -1;
    w.setDice(6, 5);
    w.rec.clear();
    w.rules.DoClickNMove(13, 1);
    QCOMPARE(w.rules.ownBoard[7], 1);
    QVERIFY(w.rec.sent().isEmpty());
}

// Once both dice are played, a further click is ignored completely. It differs from a refused
// move, which plays a sound, so the log must stay empty although sound is on.
void TestBGBoard::clickWithoutDiceDoesNothing()
{
    BGRulesFixture f;
    f.rules.soundOn = true;
    f.setDice(6, 5);
    f.rules.DoClickNMove(13, 1);
    f.rules.DoClickNMove(13, 1);
    f.rec.clear();
    int before[26];
    std::copy(f.rules.ownBoard, f.rules.ownBoard + 26, before);
    f.rules.DoClickNMove(13, 1);
    f.rules.DoClickNMove(6, 0);
    QVERIFY(f.rec.log.isEmpty());
    QVERIFY(std::equal(before, before + 26, f.rules.ownBoard));
}

// Undo has to put back everything one move changed: both checkers, the die, the move record and
// the buttons. The other side is told with the same packed value the move was sent with.
void TestBGBoard::undoRestoresHitAndButtons()
{
    BGRulesFixture f;
    f.rules.soundOn = true;
    f.oppAtOwn(8, 1);
    f.rules.oppBoard[12] -= 1;
    f.rules.ownBoard[8] = 0;
    f.rules.ownBoard[7] = 3;
    f.setDice(6, 5);
    f.rules.DoClickNMove(13, 0);
    QCOMPARE(f.rules.oppBoard[25], 1);
    f.rec.clear();
    f.rules.UndoMove();
    QCOMPARE(f.rules.oppBoard[17], 1);
    QCOMPARE(f.rules.oppBoard[25], 0);
    QCOMPARE(f.rules.ownBoard[13], 5);
    QCOMPARE(f.rules.ownBoard[8], 0);
    QCOMPARE(f.rules.getrealdice(1), 5);
    // Only the real die changes sign on undo; usedDice still reads 5, as it did after the move.
    QCOMPARE(f.rules.usedDice[1], 5);
    // An origin of 0 marks a free record.
    QCOMPARE(f.rules.turnMoves[0].from, 0);
    // No move is left to take back, so the Undo bit goes out.
    QCOMPARE(f.rules.ownButtons & 0x20, 0);
    QCOMPARE(f.rec.sent(), (QVector<QPair<int, int>>{{MSG_DELIVEREDUNDO, 17 << 24 | 1 << 16 | 8 << 8 | 13},
                                                     {MSG_MYBUTTONS, int(f.rules.ownButtons)}}));
    QCOMPARE(f.rec.calls("SoundStart")[0].a, 4011);

    // Nothing left to take back.
    f.rec.clear();
    f.rules.UndoMove();
    QVERIFY(f.rec.log.isEmpty());

    // Undoing one of two moves keeps Undo and clears Done.
    f.rules.DoClickNMove(13, 1);
    f.rules.DoClickNMove(13, 1);
    // Done is lit only after the second move, when no die is left.
    QVERIFY(f.rules.ownButtons & 0x04);
    f.rules.UndoMove();
    QVERIFY(f.rules.ownButtons & 0x20);
    QCOMPARE(f.rules.ownButtons & 0x04, 0);
}

// The last checker goes off with the 6 while the 5 remains unplayed. FinishedMove_own stays false
// then, so the end of the game shows in IsEndofGame and in the Done button.
void TestBGBoard::allOffWithDieLeft()
{
    BGRulesFixture f;
    f.clearBoards();
    f.own(3, 1);
    f.oppAtOwn(20, 15);
    f.fillOff();
    f.setDice(6, 5);
    QVERIFY(!f.rules.FinishedMove_own());
    f.rules.DoClickNMove(3, 1);
    QCOMPARE(f.rules.ownBoard[0], 15);
    QVERIFY(!f.rules.FinishedMove_own());
    QVERIFY(f.rules.ownButtons & 0x04);
    QCOMPARE(f.rules.IsEndofGame(), 1);
}

// A loser with a checker off loses single, whatever else stands on the board. With none off it is
// triple when a checker is on the bar or in the winner's home, and double otherwise.
void TestBGBoard::scoreModifier_data()
{
    QTest::addColumn<QVector<int>>("loser"); // place, count pairs of the losing side's own board
    QTest::addColumn<int>("multiplier");
    QTest::newRow("one off") << QVector<int>{0, 1, 24, 14} << 1;
    QTest::newRow("bar, none off") << QVector<int>{25, 1, 12, 14} << 3;
    // The winner's home is the loser's 19 to 24, so 19 is the nearest place that still counts
    // triple, and 18 in the next row is the first that gives double.
    QTest::newRow("in winner's home") << QVector<int>{19, 1, 12, 14} << 3;
    QTest::newRow("gammon") << QVector<int>{18, 1, 12, 14} << 2;
}

void TestBGBoard::scoreModifier()
{
    QFETCH(QVector<int>, loser);
    QFETCH(int, multiplier);
    // The winner has borne everything off, which alone would give 1: only the loser's array counts.
    for (int loserSide : {1, 0}) {
        BGRulesFixture f;
        f.clearBoards();
        // Both sides take the loser's role in turn, as side 1 reads ownBoard and side 0 oppBoard.
        int* lost = loserSide ? f.rules.ownBoard : f.rules.oppBoard;
        int* won = loserSide ? f.rules.oppBoard : f.rules.ownBoard;
        for (int i = 0; i < loser.size(); i += 2)
            lost[loser[i]] = loser[i + 1];
        won[0] = 15;
        QCOMPARE(f.rules.ScoreModifier(loserSide), multiplier);
    }
}

// Hints show every place one checker can reach, with a single die or with both in succession. A
// combined target needs at least one open landing point on the way.
void TestBGBoard::hintFlags()
{
    auto flagged = [](const BGGameRules& r) {
        QVector<int> out;
        for (int i = 0; i < 26; ++i)
            if (r.canMoveToSlot[i])
                out.append(i);
        return out;
    };
    BGRulesFixture f;
    f.clearBoards();
    f.own(13, 2);
    f.own(6, 13);
    f.oppAtOwn(24, 15);
    f.setDice(3, 1);
    f.rules.InitCanMoveToSlot(13);
    // From 13 the 1 leads to 12, the 3 to 10 and both together to 9.
    QCOMPARE(flagged(f.rules), (QVector<int>{9, 10, 12}));

    f.oppAtOwn(10, 2);
    f.oppAtOwn(24, 13);
    f.setDice(3, 1);
    f.rules.InitCanMoveToSlot(13);
    // 10 is blocked now, but 9 can still be reached by playing the 1 first, through 12.
    QCOMPARE(flagged(f.rules), (QVector<int>{9, 12}));

    f.oppAtOwn(12, 2);
    f.oppAtOwn(24, 11);
    f.setDice(3, 1);
    f.rules.InitCanMoveToSlot(13);
    // With 12 blocked as well neither die can start, so 9 is lost although it is open itself.
    QCOMPARE(flagged(f.rules), QVector<int>{});

    // Bear-off, exact and with a higher die, whatever stands on the opponent's bar.
    BGRulesFixture b;
    b.clearBoards();
    b.own(5, 1);
    b.own(3, 1);
    b.rules.oppBoard[25] = 2;
    b.oppAtOwn(20, 13);
    b.fillOff();
    b.setDice(6, 5);
    b.rules.InitCanMoveToSlot(5);
    // The 5 is exact and the 6 is allowed because 5 is the highest point; both end at place 0, the
    // only flag.
    QCOMPARE(flagged(b.rules), QVector<int>{0});
    b.setDice(4, 3);
    b.rules.InitCanMoveToSlot(3);
    // From 3 only the exact 3 bears off, as the checker on 5 rules out the 4.
    QCOMPARE(flagged(b.rules), QVector<int>{0});

    b.rules.ClearCanMoveToSlots();
    QCOMPARE(flagged(b.rules), QVector<int>{});
    // The second argument is a die, not a target: 5 with a 3 gives 2, which is returned and also
    // flagged. A refused die returns -1.
    QCOMPARE(b.rules.CanIMoveFromTo(5, 3), 2);
    QVERIFY(b.rules.canMoveToSlot[2]);
    QCOMPARE(b.rules.CanIMoveFromTo(5, 0), -1);
}

// Bearing off with a higher die stops at fourteen off, leaving the last checker to the player, and
// the move is then not ended automatically.
void TestBGBoard::autoBearOff_data()
{
    QTest::addColumn<int>("d0");
    QTest::addColumn<int>("d1");
    QTest::addColumn<QVector<int>>("own"); // point, count
    QTest::addColumn<QVector<int>>("after");
    QTest::addColumn<bool>("endMove");
    QTest::newRow("6-5 two on 3, two on 2") << 6 << 5 << QVector<int>{3, 2, 2, 2} << QVector<int>{3, 0, 2, 2} << true;
    // Thirteen are off already, so the 6 takes the checker from 3 as the fourteenth and the one on
    // 2 stays.
    QTest::newRow("6-5 thirteen off") << 6 << 5 << QVector<int>{3, 1, 2, 1} << QVector<int>{3, 0, 2, 1} << false;
    // Neither die bears anything off here, and moves inside home are not made automatically.
    QTest::newRow("2-1 on 6 and 5") << 2 << 1 << QVector<int>{6, 1, 5, 1} << QVector<int>{6, 1, 5, 1} << false;
    QTest::newRow("5-2 on 5, 5, 2, 1") << 5 << 2 << QVector<int>{5, 2, 2, 1, 1, 1} << QVector<int>{5, 1, 2, 0, 1, 1}
                                       << true;
    // Twelve are off at the start: the 3 goes exactly, the 2 with a higher die, and the 1 remains
    // as the last checker.
    QTest::newRow("3-3 on 3, 2, 1") << 3 << 3 << QVector<int>{3, 1, 2, 1, 1, 1} << QVector<int>{3, 0, 2, 0, 1, 1}
                                    << false;
    QTest::newRow("4-4 on 3, 2, 1") << 4 << 4 << QVector<int>{3, 1, 2, 1, 1, 1} << QVector<int>{3, 0, 2, 0, 1, 1}
                                    << false;
}

void TestBGBoard::autoBearOff()
{
    QFETCH(int, d0);
    QFETCH(int, d1);
    QFETCH(QVector<int>, own);
    QFETCH(QVector<int>, after);
    QFETCH(bool, endMove);
    BGRulesFixture f;
    f.clearBoards();
    for (int i = 0; i < own.size(); i += 2)
        f.own(own[i], own[i + 1]);
    // The opponent is past own home, so no contact can stop the automatic play.
    f.oppAtOwn(13, 15);
    f.fillOff();
    f.setDice(d0, d1);
    f.rec.clear();
    f.rules.Do_AutoBearOff();
    for (int i = 0; i < after.size(); i += 2)
        QCOMPARE(f.rules.ownBoard[after[i]], after[i + 1]);
    QCOMPARE(f.rec.calls("EndMove").size(), endMove ? 1 : 0);
    // A redraw is expected in every row, even in the one where no checker moves.
    QVERIFY(!f.rec.calls("Redraw").isEmpty());
}

void TestBGBoard::autoBearOffLastCheckerEndsMove()
{
    BGRulesFixture f;
    f.clearBoards();
    // The exact bear-off of the first pass goes whatever the count off, here the fifteenth.
    f.own(3, 1);
    f.oppAtOwn(13, 15);
    f.fillOff();
    // The first of the four 3s ends the game, and EndMove must still come just once with three
    // dice left over.
    f.setDice(3, 3);
    f.rules.Do_AutoBearOff();
    QCOMPARE(f.rules.ownBoard[0], 15);
    QCOMPARE(f.rec.calls("EndMove").size(), 1);
    const auto boxes = f.rec.calls("MsgBox");
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].a, 0);
    QCOMPARE(boxes[0].text, QStringLiteral("Sending EndMove|Attention"));
}

// Place 19 is the last one inside own home on the opponent's way round, and 25 is its bar. Either
// way a hit is still possible, so the choice of move stays with the player.
void TestBGBoard::autoBearOffLeavesRollWithOpponentInside()
{
    for (int place : {19, 25}) {
        BGRulesFixture f;
        f.clearBoards();
        f.own(6, 2);
        f.own(5, 2);
        f.rules.oppBoard[place] = 1;
        f.oppAtOwn(13, 14);
        f.fillOff();
        f.setDice(6, 5);
        f.rec.clear();
        f.rules.Do_AutoBearOff();
        // Both dice would be exact bear-offs here, so only the opponent's checker holds them back.
        // Not even a redraw is recorded.
        QVERIFY(f.rec.log.isEmpty());
        QCOMPARE(f.rules.ownBoard[6], 2);
    }
}

// The match goes to 5: from 2 the lost point makes 3 and ends just the game, from 4 it makes 5 and
// ends the match.
void TestBGBoard::noHitLoss_data()
{
    QTest::addColumn<int>("oppScore");
    QTest::addColumn<QString>("end");
    QTest::newRow("game") << 2 << "DoEndGame_Loser";
    QTest::newRow("match") << 4 << "DoEndMatch_Loser";
}

void TestBGBoard::noHitLoss()
{
    QFETCH(int, oppScore);
    QFETCH(QString, end);
    BGRulesFixture f;
    f.rules.setrealmatchlength(5);
    f.rules.setrealscore(1, oppScore);
    f.rules.Do_HandleNoHit();
    QCOMPARE(f.rules.gamePoints, 1);
    QCOMPARE(f.rules.getrealscore(1), oppScore + 1);
    QVERIFY(f.rules.ownNoHitLoss);
    // The move list entry comes first, then the message to the other side, and the end of the game
    // or match last.
    QCOMPARE(f.rec.names(), (QStringList{"ML_addMove", "Send", end}));
    QCOMPARE(f.rec.log[0].a, 0);
    QCOMPARE(f.rec.log[0].b, 4);
    QCOMPARE(f.rec.log[0].c, 1);
    QCOMPARE(f.rec.sent()[0], qMakePair(int(MSG_NOHIT_RESIGN), 1));
    QCOMPARE(f.rec.log[2].a, 1);
}

// Places and dice outside their range must neither change the board nor be used as an index. Place
// 0 is among them because a borne-off checker cannot move again.
void TestBGBoard::outOfRangePlacesAreIgnored()
{
    BGRulesFixture f;
    f.setDice(6, 5);
    for (int from : {-5, 0, 26, 1000}) {
        f.rules.DoClickNMove(from, 1);
        f.rules.InitCanMoveToSlot(from);
        QVERIFY(!f.rules.TestValidMove(from, 6));
        QCOMPARE(f.rules.CanIMoveFromTo(from, 6), -1);
    }
    QVERIFY(!f.rules.TestValidMove(13, 9));
    QCOMPARE(f.usedRecords(), 0);
    // A corrupt move record (from a restored block) is dropped on undo, board untouched.
    int before[26];
    std::copy(f.rules.ownBoard, f.rules.ownBoard + 26, before);
    // Origin 40 is beyond the bar at 25, and slot 7 is beyond the four dice slots.
    f.rules.turnMoves[0] = {40, 7, 0};
    f.rules.UndoMove();
    QCOMPARE(f.rules.turnMoves[0].from, 0);
    // Origin and slot are fine here; only the hit point 200 lies outside the board.
    f.rules.turnMoves[0] = {13, 0, 200};
    f.rules.UndoMove();
    // The smallest int has no positive counterpart, so turning such a die positive again would
    // overflow. The record itself is valid, which leaves the die as the reason to drop it.
    f.rules.setrealdice(1, std::numeric_limits<int>::min());
    f.rules.turnMoves[0] = {13, 1, 0};
    f.rules.UndoMove();
    QCOMPARE(f.usedRecords(), 0);
    QVERIFY(std::equal(before, before + 26, f.rules.ownBoard));
    QVERIFY(f.rec.sent().isEmpty());
}

// These tests need no window system, so a plain core application runs them. The moc output is
// included below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(TestBGBoard)
#include "tst_bgboard.moc"
