// The player's click areas in both board styles, the end of the own move as it goes on the
// wire, the timers, the other side's turn messages and the match-start panel's areas.
#include "support/BGTestHome.h"
#include "BGGameMsgCodec.h"
#include "BGMessageCodes.h"
#include "BGTableOptions.h"
#include "QVLGame.h"
#include "support/BGFakeTable.h"

#include <QTemporaryDir>
#include <QtTest>

namespace
{


// Presses a mouse button as the player would: the hot spots are checked at the same point first,
// then the press is passed on. The point is in window pixels, so a caller with another drawScale
// has to scale it beforehand. Button 2 plays the other die, as endMoveOrder does.
void click(QVLGame* g, int x, int y, int button = 1)
{
    checkGameHotSpots(g, x, y);
    g->MouseDown(x, y, button);
}

// Alice (1) at seat 1 against Bob (2), both known to each other, a 5-point match under way with
// Alice to move.
struct Pair {
    // Declared before the two games because both pointers come from its place() calls in the
    // constructor.
    BGFakeTable t;
    QVLGame* a;
    QVLGame* b;
    explicit Pair(const char* options = "") : t(options)
    {
        a = t.place(1, "Alice", 1);
        b = t.place(2, "Bob", 2);
        // Index 1 means the other side in each game's own view, so the two games store different
        // ids there. The scores follow the same rule: index 0 is one's own score, index 1 the
        // opponent's.
        a->seatUserIds[1] = 2;
        b->seatUserIds[1] = 1;
        for (QVLGame* g : {a, b}) {
            g->SetNewBoard();
            g->setrealmatchlength(5);
            g->setrealscore(0, 0);
            g->setrealscore(1, 0);
            // All four dice slots are zeroed, so neither side starts with a roll on the table.
            for (int i = 0; i < 4; ++i)
                g->setrealdice(i, 0);
            g->seatedCount = g->seatedCount2 = 2;
        }
        // The phases must mirror each other: what is ownPhase in one game is oppPhase in the
        // other, and ownTurn is true in just one of them. A test that changes one side by hand
        // leaves the other game as it was.
        a->ownPhase = PhaseBeforeRoll;
        a->oppPhase = PhaseOpponentTurn;
        a->ownTurn = true;
        b->ownPhase = PhaseOpponentTurn;
        b->oppPhase = PhaseBeforeRoll;
        b->ownTurn = false;
    }
};

// Returns code and value of the messages one user sent, in wire order, starting at index first.
// The caller takes t.wire.size() before the action it wants to examine; a first equal to the
// present size gives an empty list.
QList<QPair<int, int>> sentBy(const BGFakeTable& t, int from, int first)
{
    QList<QPair<int, int>> out;
    for (int i = first; i < t.wire.size(); ++i)
        if (t.wire[i].from == from)
            out << qMakePair(t.wire[i].code, t.wire[i].value);
    return out;
}

} // namespace

// Each test builds its own table, so games never carry over from one test to the next. What the
// tests do share is the home folder made in initMain() and the global option flags that
// panelAreas() changes.
class TestBGInput : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls initMain() before it creates the application object, so the test home exists
    // before any application code can look for its settings. cleanupTestCase() removes it after
    // the last test.
    static void initMain() { BGTestHome::make(); }

private slots:
    void cleanupTestCase() { BGTestHome::remove(); }
    void boardClick3D_data();
    void boardClick3D();
    void boardClickFlat_data();
    void boardClickFlat();
    void commonAreas_data();
    void commonAreas();
    void scaledClick();
    void styleSwitch();
    void endMoveOrder();
    void doneAndDice3D();
    void noMoveAutoDone();
    void autoBearOffWins();
    void hoverHints();
    void moveTimerRunsOut();
    void receivedTurn();
    void receivedEndMoveAutoRoll_data();
    void receivedEndMoveAutoRoll();
    void outOfRangeAndForeign_data();
    void outOfRangeAndForeign();
    void panelAreas();
};

// The expected places are 1 to 24 for the points, 25 for the bar and -1 for no place. Columns are
// 40 pixels wide in the upper rows and 48 in the lower ones. The edge rows pin the clamping: 680 -
// 392 = 288 is exactly six columns of 48, one past the last, yet it still counts as point 1.
void TestBGInput::boardClick3D_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("place");
    QTest::newRow("upper right row") << 600 << 100 << 24;
    QTest::newRow("upper right, first") << 393 << 24 << 19;
    QTest::newRow("upper right, edge") << 633 << 165 << 24;
    QTest::newRow("lower right, first") << 392 << 209 << 6;
    QTest::newRow("lower right, edge") << 680 << 377 << 1;
    QTest::newRow("lower right, 679") << 679 << 300 << 1;
    QTest::newRow("lower left") << 45 << 300 << 12;
    QTest::newRow("lower left, edge") << 333 << 300 << 7;
    // In the upper left the columns shift right towards the top. Point 18 is found at x 317 when y
    // is 172, but at x 340 when y is 25, so x alone does not decide the point there.
    QTest::newRow("upper left leans") << 100 << 25 << 13;
    QTest::newRow("upper left, no lean at 172") << 317 << 172 << 18;
    QTest::newRow("upper left, leaning 18") << 340 << 25 << 18;
    QTest::newRow("upper left, 14 by lean") << 130 << 100 << 14;
    QTest::newRow("bar") << 365 << 300 << 25;
    // The bar ends close to the first upper right column: at nearly the same height x 388 is still
    // the bar, while x 393 is already point 19.
    QTest::newRow("bar top") << 388 << 20 << 25;
    QTest::newRow("between the rows") << 400 << 200 << -1;
    QTest::newRow("outside") << 700 << 400 << -1;
}

void TestBGInput::boardClick3D()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, place);
    BGFakeTable t;
    QVLGame* g = t.place(1, "Alice", 1);
    QCOMPARE(g->OnBoardClick(x, y), place);
}

// All flat columns are 40 pixels wide and do not lean. The right edge belongs to the last column:
// 569 - 330 = 239 falls in the sixth column, and 570 - 330 = 240 is still counted there, so both
// give 24.
void TestBGInput::boardClickFlat_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("place");
    QTest::newRow("bar") << 300 << 300 << 25;
    // The left half ends at x 284, and the strip between it and the bar belongs to no place.
    QTest::newRow("left of the bar") << 290 << 300 << -1;
    QTest::newRow("upper right 569") << 569 << 40 << 24;
    QTest::newRow("upper right edge") << 570 << 40 << 24;
    QTest::newRow("upper right first") << 330 << 36 << 19;
    QTest::newRow("lower right first") << 330 << 266 << 6;
    QTest::newRow("lower right edge") << 570 << 436 << 1;
    QTest::newRow("lower left") << 44 << 300 << 12;
    QTest::newRow("lower left edge") << 284 << 300 << 7;
    QTest::newRow("upper left") << 44 << 100 << 13;
    QTest::newRow("upper left edge") << 284 << 206 << 18;
    QTest::newRow("gap between rows") << 400 << 230 << -1;
}

void TestBGInput::boardClickFlat()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, place);
    BGFakeTable t;
    QVLGame* g = t.place(1, "Alice", 1);
    QCOMPARE(g->OnBoardClick_Flat(x, y), place);
}

// The column changed names the one setting the click may alter, and line is the chat text without
// its sender prefix. Both are empty where a click must leave the settings and the chat alone.
void TestBGInput::commonAreas_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("line");
    QTest::newRow("flat sound") << true << 760 << 95 << "sound"
                                << "Sound Option turned On";
    QTest::newRow("flat check boxes open the options") << true << 726 << 95 << ""
                                                       << "";
    QTest::newRow("flat pips") << true << 760 << 110 << "pips"
                               << "PipCount turned OFF";
    QTest::newRow("flat match log") << true << 760 << 80 << "matchlog"
                                    << "Auto-Matchlog Save turned ON";
    QTest::newRow("flat auto done") << true << 680 << 95 << "autodone"
                                    << "Auto-Done turned ON.  Warning! By selecting Auto-Done, you will lose the "
                                       "ability to undo your moves.";
    QTest::newRow("flat auto bear-off") << true << 680 << 80 << "autobearoff"
                                        << "Auto-BearOff turned ON";
    QTest::newRow("flat highlight") << true << 680 << 125 << "hints"
                                    << "HighLight turned ON";
    QTest::newRow("flat auto roll") << true << 680 << 110 << "autoroll"
                                    << "Auto-Roll turned ON";
    QTest::newRow("flat stone 1") << true << 680 << 165 << "flatstone1"
                                  << "";
    QTest::newRow("flat stone 2") << true << 750 << 165 << "flatstone2"
                                  << "";
    QTest::newRow("flat board") << true << 680 << 145 << "flatboard"
                                << "";
    QTest::newRow("3D option panel: sound box opens the options") << false << 40 << 60 << ""
                                                                  << "";
    QTest::newRow("3D stone 1") << false << 750 << 40 << "stone1"
                                << "";
    QTest::newRow("3D stone 2") << false << 750 << 65 << "stone2"
                                << "";
    QTest::newRow("3D board") << false << 750 << 15 << "board"
                              << "";
    QTest::newRow("3D: the flat sound box is nothing") << false << 790 << 95 << ""
                                                       << "";
}

void TestBGInput::commonAreas()
{
    QFETCH(bool, flat);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, changed);
    QFETCH(QString, line);
    BGFakeTable t;
    QVLGame* g = t.place(1, "Alice", 1);
    g->flatBoard = flat;
    // The three values set here are the last of their ranges, so one click has to wrap each to 0
    // instead of counting on. The checks after the click rely on these starting values.
    g->stone1 = 5; // wraps to 0
    g->flatStone2 = 7;
    g->boardColour = 2;
    // The values are compared by position, so this list and names below must keep the same order
    // and length. A setting added to only one of them would be reported under the wrong name.
    auto state = [g]() {
        return QVariantList{g->soundOn,    g->pipsOff,         g->matchLogOn,  g->autoDone, g->autoBearOff,
                            g->showHints,  g->autoRoll,        g->stone1,      g->stone2,   g->flatStone1,
                            g->flatStone2, g->flatBoardColour, g->boardColour, g->flatBoard};
    };
    const QStringList names = {"sound",  "pips",   "matchlog",   "autodone",   "autobearoff", "hints", "autoroll",
                               "stone1", "stone2", "flatstone1", "flatstone2", "flatboard",   "board", "style"};
    const QVariantList before = state();
    click(g, x, y);
    const QVariantList after = state();
    QStringList diff;
    for (int i = 0; i < names.size(); ++i)
        if (before[i] != after[i])
            diff << names[i];
    // Joining the names also catches a click that hits two areas: it would give two names with a
    // comma and fail. A click that changes nothing gives the empty string.
    QCOMPARE(diff.join(','), changed);
    QCOMPARE(t.seat(1)->chat.join('\n'), line.isEmpty() ? QString() : QStringLiteral("Server*BG|") + line);
    if (changed == "stone1")
        QCOMPARE(g->stone1, 0);
    if (changed == "flatstone2")
        QCOMPARE(g->flatStone2, 0);
    if (changed == "board")
        QCOMPARE(g->boardColour, 0);
    // A second click switches the toggles back, with the other line.
    if (!line.isEmpty()) {
        // Only the on/off settings write a chat line, so line tells them apart from the colours,
        // which step on through their range and would not return to the old value with a second
        // click. Of the second line only its presence is checked, not its text.
        click(g, x, y);
        QCOMPARE(state(), before);
        QCOMPARE(t.seat(1)->chat.size(), 2);
    }
}

void TestBGInput::scaledClick()
{
    BGFakeTable t;
    QVLGame* g = t.place(1, "Alice", 1);
    g->flatBoard = true;
    g->drawScale = 1.5;
    // 95 * 1.5 is 142.5 and is cut to 142. Divided by the scale this is about 94.7, still inside
    // the sound box, so the rounding does no harm.
    click(g, int(760 * 1.5), int(95 * 1.5));
    QVERIFY(g->soundOn);
}

// The switch sits at a different height in each style, y 90 in 3D and y 145 in flat, and the
// game's width and height must follow the style at once.
void TestBGInput::styleSwitch()
{
    BGFakeTable t;
    QVLGame* g = t.join(1, "Alice", 1);
    g->flatBoard = false;
    click(g, 750, 90); // Make 2D
    QVERIFY(g->flatBoard);
    QCOMPARE(g->gameWidth, 793);
    QCOMPARE(g->gameHeight, 468);
    g->matchClockOn = true;
    click(g, 750, 145); // Make 3D
    QVERIFY(!g->flatBoard);
    QCOMPARE(g->gameWidth, 788);
    QCOMPARE(g->gameHeight, 514);
}

void TestBGInput::endMoveOrder()
{
    Pair p;
    // The next roll is stored encrypted ahead of time. Overwriting it before the click on Roll
    // makes the dice 6-5 instead of random.
    p.a->nextRoll[0] = p.a->encrypt(6);
    p.a->nextRoll[1] = p.a->encrypt(5);
    click(p.a, 360, 175); // Roll
    p.t.deliver();
    QCOMPARE(p.a->ownPhase, int(PhaseMoving));
    QCOMPARE(p.b->oppDice[0], 6);
    QCOMPARE(p.b->oppDice[1], 5);
    QCOMPARE(p.b->oppPhase, int(PhaseMoving));
    // x is 613, the sixth upper right column, which is point 24. The left button plays the first
    // die, so the checker goes to 24 - 6 = 18.
    click(p.a, 413 + 5 * 40, 100);    // 24/18 with the 6
    click(p.a, 110 + 5 * 40, 100, 2); // 18/13 with the 5 (the upper left row leans)
    p.t.deliver();
    // Point 13 starts with five checkers and gains one. The other game keeps the same numbers in
    // oppBoard: each board is counted from its owner's side, so no index is turned round between
    // the two games.
    QCOMPARE(p.a->ownBoard[13], 6);
    QVERIFY(p.a->FinishedMove_own());
    QCOMPARE(p.b->oppBoard[24], 1);
    QCOMPARE(p.b->oppBoard[18], 0);
    QCOMPARE(p.b->oppBoard[13], 6);
    // Taken after deliver(), so that the messages of the roll and of the two moves stay out of the
    // comparison. The notes are cleared for the same reason.
    const int first = p.t.wire.size();
    p.t.seat(1)->notes.clear();
    click(p.a, 520, 180); // Done
    const auto sent = sentBy(p.t, 1, first);
    // The board goes out before the end of the move, so the receiver has the final position when
    // its turn begins. The first button value adds up to 0xBC; taking away 0x20 gives 0x9C, and
    // taking away 0x08 gives 0x94.
    const QList<QPair<int, int>> expected = {
        {MSG_2REHASH, 0},      {MSG_ENDMOVE, 0},      {MSG_MYBUTTONS, 0x80 | 0x10 | 0x08 | 0x20 | 0x04},
        {MSG_MYBUTTONS, 0x9C}, {MSG_MYBUTTONS, 0x94}, {MSG_TIMERINFO, 0},
    };
    QCOMPARE(sent.size(), expected.size());
    for (int i = 0; i < sent.size(); ++i) {
        QCOMPARE(sent[i].first, expected[i].first);
        // Button values are left out here; the checks after the loop look at single bits of them
        // instead.
        if (sent[i].first != MSG_MYBUTTONS)
            QCOMPARE(sent[i].second, expected[i].second);
    }
    // The buttons after clearing 0x40, 0x20 and 0x08; 0x04 is cleared without a message.
    QCOMPARE(sent[3].second & 0x20, 0);
    QCOMPARE(sent[4].second & 0x08, 0);
    QVERIFY(sent[4].second & 0x04);
    QCOMPARE(int(p.a->ownButtons) & 0x04, 0);
    QCOMPARE(p.t.wire.last().to, 2);
    // The last message is the timer information with 48 bytes. The first one is the board message,
    // whose 52 bytes are two boards of 26 places.
    QCOMPARE(p.t.wire.last().data.size(), 48);
    QCOMPARE(p.t.wire[first].data.size(), 52);
    QCOMPARE(p.t.seat(1)->notes,
             (QStringList{"ReportCurrentScore(0,0)", "ML_WriteFile(0,0)", "Do_RatedMatchSave(0,0)"}));
    // The sender changes its own phases at once, without waiting for an answer. The other game
    // gets the turn only when deliver() hands over the messages.
    QCOMPARE(p.a->ownPhase, int(PhaseOpponentTurn));
    QCOMPARE(p.a->oppPhase, int(PhaseBeforeRoll));
    QVERIFY(!p.a->ownTurn);
    QCOMPARE(p.a->getrealdice(0), 0);
    // The dice on the table are cleared, but the stored next roll must still decrypt to a real die
    // for the next turn.
    QVERIFY(p.a->decrypt(p.a->nextRoll[0]) >= 1);
    p.t.deliver();
    QCOMPARE(p.b->ownPhase, int(PhaseBeforeRoll));
    QCOMPARE(p.b->oppPhase, int(PhaseOpponentTurn));
    QVERIFY(p.b->ownTurn);
    QVERIFY(p.b->ownButtons & 0x08);
    QVERIFY(p.b->ownButtons & 0x40);
}

void TestBGInput::doneAndDice3D()
{
    Pair p;
    p.a->nextRoll[0] = p.a->encrypt(3);
    p.a->nextRoll[1] = p.a->encrypt(1);
    click(p.a, 360, 175);
    p.t.deliver();
    QCOMPARE(p.a->ownPhase, int(PhaseMoving));
    // The Done button lies inside the dice: before the move is complete it swaps the dice.
    click(p.a, 520, 180);
    QVERIFY(p.a->diceSwapped);
    // The message carries the new state, 1 for swapped and 0 for back in order, and not just a
    // request to toggle.
    QCOMPARE(p.t.wire.last().code, int(MSG_SWAPDICE));
    QCOMPARE(p.t.wire.last().value, 1);
    click(p.a, 590, 200); // the dice, outside the Done button
    QVERIFY(!p.a->diceSwapped);
    QCOMPARE(p.t.wire.last().value, 0);
    // Undo takes back the last checker.
    click(p.a, 69 + 4 * 48, 300); // own point 8 with the 3
    // x is 261, the fifth lower left column, which is point 8. The dice were swapped twice, so the
    // left button plays the 3 again and the checker lands on point 5.
    QCOMPARE(p.a->ownBoard[5], 1);
    click(p.a, 250, 460); // Undo
    QCOMPARE(p.a->ownBoard[5], 0);
    QCOMPARE(p.a->ownBoard[8], 3);
    // The move and its undo are delivered together here, so the other side has to apply both in
    // order to get back to the starting position.
    p.t.deliver();
    QCOMPARE(p.b->oppBoard[8], 3);
    QCOMPARE(p.b->oppBoard[5], 0);
    // A used die is stored as a negative number. A positive 3 shows that the undo also gave the
    // die back on the other side.
    QCOMPARE(p.b->oppDice[0], 3);
}

void TestBGInput::noMoveAutoDone()
{
    Pair p;
    p.a->autoDone = true;
    // Two checkers on the bar against a closed board: 6-5 cannot be played.
    int own[26] = {};
    // Place 25 is the bar. A 6 would enter on 25 - 6 = 19 and a 5 on 20, which are the opponent's
    // points 6 and 5, each held by two checkers. Both sides still add up to 15.
    own[25] = 2;
    own[6] = 13;
    int opp[26] = {};
    for (int i = 1; i <= 6; ++i)
        opp[i] = 2;
    opp[13] = 3;
    for (int i = 0; i < 26; ++i) {
        // Both games must get the same position, one's own board being the other's oppBoard.
        // Otherwise the two sides would disagree about the legal moves.
        p.a->ownBoard[i] = p.b->oppBoard[i] = own[i];
        p.a->oppBoard[i] = p.b->ownBoard[i] = opp[i];
    }
    p.a->nextRoll[0] = p.a->encrypt(6);
    p.a->nextRoll[1] = p.a->encrypt(5);
    click(p.a, 360, 175);
    QCOMPARE(p.a->ownPhase, int(PhaseNoMove));
    // With nothing to play, timer 106 leaves the roll visible for two seconds before the turn
    // passes by itself, without a click on Done.
    QCOMPARE(p.t.timerPeriod(1, 106), 2000);
    p.t.advance(2000);
    QVERIFY(!p.t.timerRunning(1, 106));
    QCOMPARE(p.a->ownPhase, int(PhaseOpponentTurn));
    QCOMPARE(p.b->ownPhase, int(PhaseBeforeRoll));
}

// The automatic bear-off and the last checker by click end the game on both sides.
void TestBGInput::autoBearOffWins()
{
    Pair p;
    p.a->autoBearOff = true;
    int own[26] = {};
    // Place 0 counts the checkers already off. With 13 off and two on point 1, a roll of 6-5 is
    // enough to take both off.
    own[0] = 13;
    own[1] = 2;
    int opp[26] = {};
    opp[6] = 15;
    for (int i = 0; i < 26; ++i) {
        p.a->ownBoard[i] = p.b->oppBoard[i] = own[i];
        p.a->oppBoard[i] = p.b->ownBoard[i] = opp[i];
    }
    p.a->nextRoll[0] = p.a->encrypt(6);
    p.a->nextRoll[1] = p.a->encrypt(5);
    click(p.a, 360, 175);
    // The game is locked while timer 108 bears off, so the player cannot click into the automatic
    // moves.
    QCOMPARE(p.a->ownPhase, int(PhaseLocked));
    QCOMPARE(p.t.timerPeriod(1, 108), 1000);
    p.t.advance(1000);
    // The automatic bear-off stops at 14 off; the last checker is the player's click.
    QCOMPARE(p.a->ownPhase, int(PhaseMoving));
    QCOMPARE(p.a->ownBoard[0], 14);
    // x is 656, the sixth lower right column, which is point 1.
    click(p.a, 416 + 5 * 48, 300);
    p.t.deliver();
    QCOMPARE(p.a->getrealscore(0), 2); // a gammon: the other side has none off
    QCOMPARE(p.b->getrealscore(1), 2);
    QCOMPARE(p.a->ownPhase, int(PhaseOpeningRoll));
    QCOMPARE(p.b->ownPhase, int(PhaseLocked));
    QCOMPARE(p.t.timerPeriod(1, 103), 1500);
    QCOMPARE(p.t.timerPeriod(2, 103), 2000);
}

void TestBGInput::hoverHints()
{
    Pair p;
    p.a->showHints = true;
    p.a->mouseOverHints = true;
    p.a->setrealdice(0, 6);
    p.a->setrealdice(1, 5);
    p.a->ownPhase = PhaseMoving;
    // Spot 124 is place 24 here: with the 6 a checker reaches 24 - 6 = 18, which is open. With the
    // 5 it would land on 19, where the opponent has five checkers at the start.
    p.a->HotSpot(124);
    QCOMPARE(p.a->hoverSpot, 124);
    QVERIFY(p.a->canMoveToSlot[18]);
    // Leaving the point has to clear the marks as well, or old targets would remain on the board.
    p.a->HotSpot(0);
    QCOMPARE(p.a->hoverSpot, 0);
    QVERIFY(!p.a->canMoveToSlot[18]);
}

void TestBGInput::moveTimerRunsOut()
{
    Pair p;
    // With the random part at 0 the time limit is fixed, so the test can advance by exactly that
    // much.
    p.a->moveTimerOn = true;
    p.a->moveTimerBase = 5000;
    p.a->moveTimerRandom = 0;
    p.a->StartTimer(107, 5000);
    p.t.advance(5000);
    // Running out of time does not end the game by itself. The player waits while the other side
    // answers the timeout offer, and the own timer stops meanwhile.
    QCOMPARE(p.a->ownPhase, int(PhaseAwaitTimeoutAnswer));
    QCOMPARE(p.a->oppPhase, int(PhaseAnswerTimeout));
    QCOMPARE(p.t.wire.last().code, int(MSG_OFFER_TIMEOUT));
    QCOMPARE(p.t.wire.last().value, 5);
    QVERIFY(!p.t.timerRunning(1, 107));
    // While the other side answers a resign offer the own tick does nothing.
    Pair q;
    q.a->moveTimerOn = true;
    q.a->oppPhase = PhaseAnswerResign;
    q.a->StartTimer(107, 1000);
    q.t.advance(1000);
    // The tick passed without a timeout offer and the timer kept running. The pause check below
    // needs this, as it uses the next tick of the same timer.
    QCOMPARE(q.a->ownPhase, int(PhaseBeforeRoll));
    // In a pause the own tick stops itself.
    q.a->ownPhase = PhasePausedReady;
    q.t.advance(1000);
    QCOMPARE(q.a->ownTickPaused, 1);
    QVERIFY(!q.t.timerRunning(1, 107));
}

void TestBGInput::receivedTurn()
{
    Pair p;
    // A writable array, as the nick is passed without const; the length 4 in the calls includes
    // the closing zero.
    char nick[] = "Bob";
    // 24 to 19 with slot 0, then the same with slot 1 hitting on the own point 6.
    p.a->GetGameMsg(2, MSG_DELIVEREDDICE, 5 << 16 | 5 << 8 | 6, nick, 4);
    QCOMPARE(p.a->oppDice[0], 6);
    QCOMPARE(p.a->oppPhase, int(PhaseMoving));
    p.a->ownBoard[6] = 1;
    // A move is packed into four bytes, lowest first: from, to, die slot and hit point. 0x00001318
    // is from 0x18 = 24 to 0x13 = 19 with slot 0 and no hit. In 0x06011318 the slot is 1 and the
    // hit point is 6.
    p.a->GetGameMsg(2, MSG_DELIVEREDMOVE, 0x00001318, nick, 4);
    QCOMPARE(p.a->oppBoard[24], 1);
    QCOMPARE(p.a->oppBoard[19], 1);
    // The slot named in the message is marked as used by turning its die negative.
    QCOMPARE(p.a->oppDice[0], -6);
    QCOMPARE(p.a->turnMoves[0].from, 24);
    p.a->GetGameMsg(2, MSG_DELIVEREDMOVE, 0x06011318, nick, 4);
    QCOMPARE(p.a->ownBoard[25], 1);
    QCOMPARE(p.a->ownBoard[6], 0);
    // The message names the hit point in the receiver's numbers, but the record keeps it in the
    // mover's: 25 - 6 = 19.
    QCOMPARE(p.a->turnMoves[1].hitPoint, 19);
    // The undo of the hit puts the checker back.
    p.a->GetGameMsg(2, MSG_DELIVEREDUNDO, 0x06011318, nick, 4);
    QCOMPARE(p.a->ownBoard[25], 0);
    QCOMPARE(p.a->ownBoard[6], 1);
    // An undone record is emptied by setting from to 0, and its place is free for the next move.
    QCOMPARE(p.a->turnMoves[1].from, 0);
    // A fifth move overwrites record 0.
    for (int i = 0; i < 4; ++i)
        p.a->GetGameMsg(2, MSG_DELIVEREDMOVE, 0x00000D0E, nick, 4);
    // Record 0 was still filled after the undo, so the four moves from 14 to 13 take records 1, 2
    // and 3 and then start again at 0, replacing the 24.
    QCOMPARE(p.a->turnMoves[0].from, 14);
    // MSG_ENDMOVE in the own before-roll phase only rewrites the log file.
    p.t.seat(1)->notes.clear();
    p.a->GetGameMsg(2, MSG_ENDMOVE, 0, nick, 4);
    QCOMPARE(p.t.seat(1)->notes, QStringList{"ML_WriteFile(0,0)"});
    // The other side bore off its 15th while the own side has none off and a checker on the bar.
    Pair q;
    // A loser with none off and a checker on the bar loses a backgammon, three times the cube. The
    // exponent 1 means a cube of 2, so the result is 3 * 2 = 6, which also passes the match length
    // of 5.
    int own[26] = {};
    own[25] = 1;
    own[6] = 14;
    int opp[26] = {};
    opp[0] = 15;
    std::copy(own, own + 26, q.a->ownBoard);
    std::copy(opp, opp + 26, q.a->oppBoard);
    q.a->ownPhase = PhaseOpponentTurn;
    q.a->cubeExponent = 1;
    q.a->GetGameMsg(2, MSG_ENDMOVE, 0, nick, 4);
    QCOMPARE(q.a->getrealscore(1), 6); // a backgammon at cube 2
    // Seat 1 gets the panel again once a click ends the result box.
    QCOMPARE(q.a->ownPhase, int(PhaseMatchOver));
    click(q.a, 400, 300);
    QCOMPARE(q.a->ownPhase, int(PhaseMatchStart));
    QCOMPARE(q.a->oppPhase, int(PhaseMatchOver));
}

// An automatic roll would take away the chance to double, so rolls is true only where doubling is
// impossible or pointless. The match goes to 5 points, and index 0 in lastWinner means the own
// side.
void TestBGInput::receivedEndMoveAutoRoll_data()
{
    QTest::addColumn<int>("own");
    QTest::addColumn<int>("opp");
    QTest::addColumn<int>("lastWinner");
    QTest::addColumn<int>("cubeOwner");
    QTest::addColumn<bool>("rolls");
    QTest::newRow("2-2, centred cube: may double") << 2 << 2 << 0 << 0 << false;
    // The own side has just reached 4, one point short of the match, so no doubling is allowed in
    // this game.
    QTest::newRow("Crawford game after winning to 4") << 4 << 2 << 0 << 0 << true;
    QTest::newRow("other side owns the cube") << 0 << 0 << 0 << 1 << true;
    // The other side won the last game, so this is not the Crawford game. The undoubled cube is
    // worth 1 and 4 + 1 = 5 already wins the match, so a double would gain nothing.
    QTest::newRow("the cube would already win") << 4 << 0 << 1 << 0 << true;
}

void TestBGInput::receivedEndMoveAutoRoll()
{
    QFETCH(int, own);
    QFETCH(int, opp);
    QFETCH(int, lastWinner);
    QFETCH(int, cubeOwner);
    QFETCH(bool, rolls);
    Pair p;
    p.a->autoRoll = true;
    p.a->ownPhase = PhaseOpponentTurn;
    p.a->oppPhase = PhaseMoving;
    p.a->setrealscore(0, own);
    p.a->setrealscore(1, opp);
    p.a->lastGameWinner = lastWinner;
    p.a->cubeOwner = cubeOwner;
    char nick[] = "Bob";
    p.a->GetGameMsg(2, MSG_ENDMOVE, 0, nick, 4);
    // The stored roll is random here, but every roll has a legal move from the starting position.
    // The phase is therefore certain to be PhaseMoving and not PhaseNoMove.
    QCOMPARE(p.a->ownPhase, rolls ? int(PhaseMoving) : int(PhaseBeforeRoll));
    QCOMPARE(p.a->getrealdice(0) != 0, rolls);
}

// User 9 has no seat in this game, so even well-formed messages from there must be ignored. User 2
// is the opponent, and those rows each break one limit: places end at 25, die slots at 3, dice run
// from 1 to 6, and a place holds 0 to 15 checkers.
void TestBGInput::outOfRangeAndForeign_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("move from a watcher") << 9 << int(MSG_DELIVEREDMOVE) << 0x00001318 << QByteArray();
    QTest::newRow("dice from a watcher") << 9 << int(MSG_DELIVEREDDICE) << 0x00050506 << QByteArray();
    QTest::newRow("end of move from a watcher") << 9 << int(MSG_ENDMOVE) << 0 << QByteArray();
    QTest::newRow("move from place 26") << 2 << int(MSG_DELIVEREDMOVE) << 0x0000131A << QByteArray();
    QTest::newRow("move to place 25") << 2 << int(MSG_DELIVEREDMOVE) << 0x00001918 << QByteArray();
    QTest::newRow("move with die slot 4") << 2 << int(MSG_DELIVEREDMOVE) << 0x00041318 << QByteArray();
    QTest::newRow("move hitting point 25") << 2 << int(MSG_DELIVEREDMOVE) << 0x19001318 << QByteArray();
    QTest::newRow("move with negative bytes") << 2 << int(MSG_DELIVEREDMOVE) << int(0xFFFFFFFF) << QByteArray();
    // The slot byte 0xFF is read as a signed number, so it arrives as -1 and not as 255.
    QTest::newRow("undo with die slot -1") << 2 << int(MSG_DELIVEREDUNDO) << 0x00FF1318 << QByteArray();
    QTest::newRow("die 7") << 2 << int(MSG_DELIVEREDDICE) << 0x00050507 << QByteArray();
    QTest::newRow("opening die 0") << 2 << int(MSG_DELIVEREDDICE) << 0 << QByteArray();
    QTest::newRow("board with 16 checkers") << 2 << int(MSG_2REHASH) << 0 << QByteArray(52, char(16));
    QTest::newRow("board with -1") << 2 << int(MSG_2REHASH) << 0 << QByteArray(52, char(-1));
    QTest::newRow("short board") << 2 << int(MSG_2REHASH) << 0 << QByteArray(51, char(1));
    QTest::newRow("board from a watcher") << 9 << int(MSG_2REHASH) << 0 << QByteArray(52, char(1));
}

void TestBGInput::outOfRangeAndForeign()
{
    QFETCH(int, from);
    QFETCH(int, code);
    QFETCH(int, value);
    QFETCH(QByteArray, data);
    Pair p;
    // These are the phases in which the opponent's moves normally count, so a message is refused
    // for its content or sender and not because it came at the wrong time.
    p.a->ownPhase = PhaseOpponentTurn;
    p.a->oppPhase = PhaseMoving;
    const QByteArray before = p.a->stateBlock();
    // A bad message from the opponent must also be logged: ignoreMessage() makes the test fail if
    // no such warning appears.
    if (from == 2)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(".*"));
    p.a->GetGameMsg(from, code, value, data.isEmpty() ? nullptr : data.data(), data.size());
    // Comparing the whole state block shows that a refused message is not applied in part, for
    // example with the checker lifted but not set down.
    QCOMPARE(p.a->stateBlock(), before);
}

void TestBGInput::panelAreas()
{
    BGFakeTable t;
    QVLGame* g = t.place(1, "Alice", 1);
    g->seatUserIds[1] = 2;
    // These flags are global and decide which rows the panel has, and with that where its areas
    // lie. They are set here so that the coordinates below hold whatever ran before.
    matchClockAvailable = botPlayerOptionAvailable = false;
    g->promptNoHit = false;
    g->ownPhase = PhaseMatchStart;
    g->chosenMatchLength = 1;
    click(g, 500, 200); // down arrow without the clock: 3 right and 95 lower
    // The length runs from 1 to 64 and wraps both ways: down from 1 gives 64, and up from 64 gives
    // 1 again.
    QCOMPARE(g->chosenMatchLength, 64);
    click(g, 500, 180); // up arrow
    QCOMPARE(g->chosenMatchLength, 1);
    // The no-hit row when the room lets the player choose.
    g->promptNoHit = true;
    // The offered no-hit row pushes the areas below it down by 30, which is why the same 30
    // appears in the position of Cancel.
    const int yn = 185 + 30;
    click(g, 350, yn + 5);
    QVERIFY(g->noHitRule);
    QCOMPARE(t.wire.last().code, int(MSG_NOHITPLAYON));
    QCOMPARE(t.wire.last().value, 1);
    // x = 390 is in both Cancel and Ok: Cancel is tested first.
    const int yc = 218 + 5 + 30;
    t.wire.clear();
    click(g, 390, yc + 10);
    QCOMPARE(g->ownPhase, int(PhaseIdle));
    QCOMPARE(g->oppPhase, int(PhaseMatchOver));
    QCOMPARE(t.wire.last().code, int(MSG_NONEWMATCH));
    QCOMPARE(t.seat(1)->chat.last(),
             QStringLiteral("Server*BG|Players must leave the table and sit down again to start a new match"));
    // With the clock offered and on, Cancel and Ok sit 70 lower than with the clock off.
    matchClockAvailable = true;
    g->promptNoHit = false;
    g->ownPhase = PhaseMatchStart;
    g->matchClockOn = true;
    // The same point, y 298, is clicked twice. With the clock on it is Cancel and closes the
    // panel; with the clock off the buttons lie 70 higher and the click finds nothing, so the
    // phase stays.
    click(g, 390, 218 + 70 + 10);
    QCOMPARE(g->ownPhase, int(PhaseIdle));
    g->ownPhase = PhaseMatchStart;
    g->matchClockOn = false;
    click(g, 390, 218 + 70 + 10);
    QCOMPARE(g->ownPhase, int(PhaseMatchStart));
    // Bot play without a bot server: switched off with a box.
    g->botOffered = true;
    // The opponent's seat is emptied first, as a bot would have to take it.
    g->seatUserIds[1] = 0;
    click(g, 300, 130);
    QVERIFY(!g->botOffered && !g->botMatch);
    QCOMPARE(t.seat(1)->boxes.last(),
             QStringLiteral("0|Bot Play not Available|            System Status             "));
    // Put back because the flag is global and would move the panel's areas for code that runs
    // later.
    matchClockAvailable = false;
}

QTEST_MAIN(TestBGInput)
#include "tst_bginput.moc"
