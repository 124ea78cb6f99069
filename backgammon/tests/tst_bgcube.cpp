// The doubling cube, resigns, time-outs, pauses and the match clock in play, between two clients
// at one fake table: clicks, boxes and timers driven by hand.
#include "BGHotSpots.h"
#include "BGMessageCodes.h"
#include "QVLGame.h"
#include "QVLImageProvider.h"
#include "support/BGFakeTable.h"

#include <QFontMetrics>
#include <QtTest>

namespace
{

// A game that keeps the texts of its centred boxes, and how the last one was drawn: its plate (the
// box's first fill) and each line with its place and the font it was drawn in.
class BoxGame : public QVLGame
{
public:
    struct BoxLine {
        QString text;
        int x = 0;
        QFont font;
    };

    explicit BoxGame(char* options) : QVLGame(options) {}
    // The flag is up just while the base class draws the box, which is how the fill and text
    // overrides below tell the box's own drawing from the rest of the board.
    void CenterBox(QString text) override
    {
        centre << text;
        beginBox();
        QVLGame::CenterBox(text);
        inBox = false;
    }
    // The two lines are kept as one entry joined by a slash, so expected texts are written
    // "first/second" and endOfMatchBoxes can split them again.
    void CenterBox2(QString line1, QString line2) override
    {
        centre << line1 + QLatin1Char('/') + line2;
        beginBox();
        QVLGame::CenterBox2(line1, line2);
        inBox = false;
    }
    // Each call redefines font 0 of the private table, so font 0 is the font in force whenever a
    // line is drawn.
    void SetFont(QString family, int pixelSize, bool bold, bool italic, bool underline) override
    {
        // The canvas's own font making, at a table of its own.
        fonts.setFont(0, family, pixelSize, bold, italic, underline);
        QVLGame::SetFont(family, pixelSize, bold, italic, underline);
    }
    void FillRectangle(int x, int y, int w, int h) override
    {
        // The plate stays null until the first fill after beginBox, so later fills inside the same
        // box do not replace it.
        if (inBox && plate.isNull())
            plate = QRect(x, y, w, h);
        QVLGame::FillRectangle(x, y, w, h);
    }
    void DrawString(QString text, int x, int y, int w) override
    {
        // The font is stored by value with the line, because a later SetFont changes font 0 under
        // it.
        if (inBox)
            boxLines << BoxLine{text, x, fonts.font(0)};
        QVLGame::DrawString(text, x, y, w);
    }
    // The pictures drawn since the last full redraw began, and whether a centre box came last.
    void RemoveAllHotSpots() override
    {
        drawn.clear();
        QVLGame::RemoveAllHotSpots();
    }
    void DrawPic2(QPixmap pic, int x, int y, int w, int h) override
    {
        // Copies of a pixmap share its cache key, so the key tells which picture was drawn without
        // comparing pixels.
        drawn << pic.cacheKey();
        QVLGame::DrawPic2(pic, x, y, w, h);
    }
    // Answers for the board as last redrawn, since the list of keys is emptied when a full redraw
    // begins.
    bool resignDrawn() const { return drawn.contains(actionButtonPics[0].cacheKey()); }
    QStringList centre;
    QList<qint64> drawn;
    QRect plate;
    QList<BoxLine> boxLines;

private:
    // Forgets the previous box, so plate and boxLines describe the latest one and not a mixture of
    // two.
    void beginBox()
    {
        inBox = true;
        plate = QRect();
        boxLines.clear();
    }
    bool inBox = false;
    QVLImageProvider fonts;
};

// Click positions on the 3D board.
const QPoint kCube(680, 170);
const QPoint kRedouble(710, 350);
const QPoint kResign(250, 425);
const QPoint kAccept(500, 200);
const QPoint kReject(580, 195);
const QPoint kPause(500, 440);
const QPoint kReady(300, 250);

// Alice (1) at seat 1 is on roll, Bob (2) at seat 2 waits; a match of the given length.
struct Match {
    BGFakeTable t;
    BoxGame* a;
    BoxGame* b;
    explicit Match(int length = 7, const char* options = "") : t(options)
    {
        // Has to be set before the players are placed: the casts below are valid only if the table
        // made BoxGame objects.
        t.makeGame = [](char* o) -> QVLGame* { return new BoxGame(o); };
        a = static_cast<BoxGame*>(t.place(1, "Alice", 1));
        b = static_cast<BoxGame*>(t.place(2, "Bob", 2));
        // In the per-side arrays index 0 is the client itself and index 1 the other side, so each
        // client stores the other's user id at 1.
        a->seatUserIds[1] = 2;
        b->seatUserIds[1] = 1;
        for (QVLGame* g : {static_cast<QVLGame*>(a), static_cast<QVLGame*>(b)}) {
            g->setrealmatchlength(length);
            g->setrealscore(0, 0);
            g->setrealscore(1, 0);
        }
        // Each client keeps both phases from its own point of view. Alice's own phase therefore
        // equals Bob's opponent phase and the reverse, and the tests expect this mirror again
        // after each exchange.
        a->ownPhase = PhaseBeforeRoll;
        a->oppPhase = PhaseOpponentTurn;
        b->ownPhase = PhaseOpponentTurn;
        b->oppPhase = PhaseBeforeRoll;
        a->ownTurn = true;
        a->ownButtons = 0x48;
    }
    // Both sides' scores as each side keeps them: Alice's then Bob's.
    void setScores(int alice, int bob)
    {
        // A score of 4 to 2 is stored as 4, 2 on Alice's client and as 2, 4 on Bob's.
        a->setrealscore(0, alice);
        a->setrealscore(1, bob);
        b->setrealscore(0, bob);
        b->setrealscore(1, alice);
    }
    // Alice owns (or, owner 1, Bob owns) a cube of 1 << exponent on both clients.
    void setCube(int exponent, int aliceOwns = true)
    {
        // The cube is held as an exponent, so 0 is a cube of 1 and 2 a cube of 4. Owner 0 means
        // the client itself, which is why the two clients get opposite numbers for the same owner.
        a->cubeExponent = b->cubeExponent = exponent;
        a->cubeOwner = aliceOwns ? 0 : 1;
        b->cubeOwner = aliceOwns ? 1 : 0;
    }
    void click(QVLGame* g, QPoint p) { g->MouseDown(p.x(), p.y(), 1); }
    // Button updates are left out, so an expected list names just the messages that carry a
    // decision.
    QList<int> codes(int from) const
    {
        QList<int> out;
        for (const auto& w : t.wire) {
            if (w.from == from && w.code != MSG_MYBUTTONS)
                out << w.code;
        }
        return out;
    }
    // Searches from the newest message back. The wire list keeps messages after delivery, so this
    // works before and after deliver; with no match a default Wire comes back.
    BGFakeTable::Wire last(int from, int code) const
    {
        for (int i = t.wire.size() - 1; i >= 0; --i) {
            if (t.wire[i].from == from && t.wire[i].code == code)
                return t.wire[i];
        }
        return {};
    }
    QStringList notes(int user, const char* prefix) const
    {
        QStringList out;
        for (const QString& n : t.seat(user)->notes) {
            if (n.startsWith(QLatin1String(prefix)))
                out << n;
        }
        return out;
    }
};

// Every half-entry of the log's first block as "side:kind:value" (side 0 own, 1 other).
QStringList logged(const QVLGame* g)
{
    QStringList out;
    // Looks one record past the current index, because an entry may already stand in the next one,
    // but stays inside the block. For example, "0:1:4" is an entry of code 1 with value 4 by the
    // client's own side.
    const int last = qMin(g->matchLog.logRecordIndex + 1, int(BGMatchRecords::BlockRecords) - 1);
    for (int i = 0; i <= last; ++i) {
        const _bgstore* r = g->matchLog.record(0, i);
        if (!r)
            continue;
        // Code 0 marks an empty half. One record can hold an entry of each side, so both halves
        // are tested and the own one is listed first.
        if (r->ownCode != 0)
            out << QStringLiteral("0:%1:%2").arg(r->ownCode).arg(r->ownSlots[0]);
        if (r->oppCode != 0)
            out << QStringLiteral("1:%1:%2").arg(r->oppCode).arg(r->oppSlots[0]);
    }
    return out;
}

// The end-of-game and end-of-match handlers that ran, as their log entries show them.
QStringList ends(const QVLGame* g)
{
    QStringList out;
    for (const QString& entry : logged(g)) {
        // Entries made by logged have three parts, so the fixed indexes below are in range.
        const QStringList f = entry.split(QLatin1Char(':'));
        const int code = f[1].toInt();
        if (code != _bgstore::EntryWinsGame && code != _bgstore::EntryWinsMatch)
            continue;
        const QString what = code == _bgstore::EntryWinsGame ? QStringLiteral("Game") : QStringLiteral("Match");
        const QString who = f[0] == QLatin1String("0") ? QStringLiteral("Winner") : QStringLiteral("Loser");
        out << QStringLiteral("DoEnd%1_%2(%3)").arg(what, who, f[2]);
    }
    return out;
}

} // namespace

class TestBGCube : public QObject
{
    Q_OBJECT

private slots:
    void refusals_data();
    void refusals();
    void questionDeclined();
    void doubleTakenOnBothClients();
    void doubleDroppedOnBothClients_data();
    void doubleDroppedOnBothClients();
    void noDoublePastTheLastCube();
    void resignPoints_data();
    void resignPoints();
    void resignInBotMatchStaysOffTheTable();
    void resignRejected();
    void endOfMatchBoxes_data();
    void endOfMatchBoxes();
    void answerAfterTheGameMovedOn_data();
    void answerAfterTheGameMovedOn();
    void receivedValuesChecked_data();
    void receivedValuesChecked();
    void clockStripInPlay();
    void ownClockTimeOutEndsTheMatchOnBothClients();
    void moveTimerTimeOutOffer_data();
    void moveTimerTimeOutOffer();
    void pauseRestartsOnlyStoppedTicks();
    void pauseRefused();
    void clockSnapshotSwapped();
    void areasOfBothStyles_data();
    void areasOfBothStyles();
};

void TestBGCube::refusals_data()
{
    QTest::addColumn<QByteArray>("options");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("alice");
    QTest::addColumn<int>("bob");
    QTest::addColumn<int>("lastWinner");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("ms");

    // The score is the same as in the Crawford row, so this row also shows that the no-hit refusal
    // is tested before the Crawford one.
    QTest::newRow("no-hit table") << QByteArray("NoHit") << 5 << 4 << 2 << 0 << 0 << "No doubling per NoHit rules"
                                  << 2000;
    // Alice needs one more point in a match to 5 and Bob is still further away, which makes this
    // the Crawford game.
    QTest::newRow("crawford 4-2") << QByteArray() << 5 << 4 << 2 << 0 << 0 << "No double, Crawford Rule" << 2000;
    // The cube stands at 1, so 4 + 1 reaches the match length of 5 and a double could gain Alice
    // nothing.
    QTest::newRow("4-4 is no crawford game")
        << QByteArray() << 5 << 4 << 4 << 0 << 0
        << "Your current score plus the current cube/meets or exceeds the matchlength." << 4000;
    // Exponent 1 is a cube of 2, and 3 + 2 reaches 5. With 3 points the Crawford rule plays no
    // part.
    QTest::newRow("cube 2 at 3-0 already wins")
        << QByteArray() << 5 << 3 << 0 << 1 << 1
        << "Your current score plus the current cube/meets or exceeds the matchlength." << 4000;
}

// A refused double must leave no trace but a box and a sound: no question, no message, and the
// phase and cube as they were.
void TestBGCube::refusals()
{
    QFETCH(QByteArray, options);
    QFETCH(int, length);
    QFETCH(int, alice);
    QFETCH(int, bob);
    QFETCH(int, lastWinner);
    QFETCH(int, exponent);
    QFETCH(QString, box);
    QFETCH(int, ms);

    Match m(length, options.constData());
    if (options == "NoHit")
        m.a->noHitRule = true;
    m.setScores(alice, bob);
    m.a->lastGameWinner = lastWinner;
    m.setCube(exponent);
    m.a->soundOn = true;
    // A cube in the middle and an owned one are clicked at different places, so the position
    // follows the exponent.
    m.click(m.a, exponent == 0 ? kCube : kRedouble);

    QCOMPARE(m.a->centre, QStringList{box});
    // Timer 105 takes the box away again, so its period is the time the text stays readable: 2
    // seconds for one line, 4 for two.
    QCOMPARE(m.t.timerPeriod(1, 105), ms);
    QCOMPARE(m.t.seat(1)->sounds, QList<int>{m.a->soundIds[10]});
    QVERIFY(m.t.seat(1)->boxes.isEmpty()); // no question
    QVERIFY(m.t.wire.isEmpty());
    QCOMPARE(m.a->ownPhase, int(PhaseBeforeRoll));
    QCOMPARE(m.a->cubeExponent, exponent);
    // The box timer stops itself and redraws the box away.
    m.t.advance(ms);
    QVERIFY(!m.t.timerRunning(1, 105));
}

void TestBGCube::questionDeclined()
{
    // At 2-0 in a match to 5 with the cube in the middle the question is asked; No changes nothing.
    Match m(5);
    // With the cube at 1, 2 + 1 stays below 5, so neither the score nor the Crawford rule stops
    // the question.
    m.setScores(2, 0);
    m.a->moveTimerOn = true;
    m.a->StartTimer(107, 1000);
    // The question is answered inside the click, so the answer has to be waiting before the click
    // is made.
    m.t.queueAnswers({false});
    m.click(m.a, kCube);
    QCOMPARE(m.t.seat(1)->boxes, QStringList{"3|Do you want to double the cube?|Cube Action"});
    QVERIFY(m.a->centre.isEmpty());
    QVERIFY(m.t.wire.isEmpty());
    QCOMPARE(m.a->ownPhase, int(PhaseBeforeRoll));
    QCOMPARE(m.a->ownPhaseDepth, 0);
    // Alice is still the one to act, so her own tick goes on and the one for the opponent, timer
    // 110, is not started.
    QVERIFY(m.t.timerRunning(1, 107));
    QVERIFY(!m.t.timerRunning(1, 110));
}

// Follows a redouble from 2 to 4 through both clients and checks each after its own step. Timer
// 107 ticks the client's own clock and 110 the other side's, so the pair has to change over when
// the duty to act does.
void TestBGCube::doubleTakenOnBothClients()
{
    Match m(7);
    m.setCube(1); // Alice owns a cube of 2
    m.a->matchClockOn = m.b->matchClockOn = true;
    m.a->matchClock.Initialize(9, 540);
    m.b->matchClock.Initialize(9, 540);
    m.a->StartTimer(107, 1000);
    m.b->StartTimer(110, 1000);
    m.t.queueAnswers({true});
    m.click(m.a, kRedouble);

    // The offer carries the exponent after the double; the cube shows 2 until the take.
    QCOMPARE(m.last(1, MSG_CUBING).value, 2);
    QCOMPARE(m.a->cubeExponent, 1);
    QCOMPARE(m.a->ownPhase, int(PhaseAwaitDoubleAnswer));
    QCOMPARE(m.a->oppPhase, int(PhaseAnswerDouble));
    QVERIFY(!m.t.timerRunning(1, 107));
    QCOMPARE(m.t.timerPeriod(1, 110), 1000);
    // The log keeps the cube's value and not its exponent: 4 here, where the message carried 2.
    QVERIFY(logged(m.a).contains("0:1:4"));

    m.t.deliver();
    QCOMPARE(m.b->ownPhase, int(PhaseAnswerDouble));
    QCOMPARE(m.b->oppPhase, int(PhaseAwaitDoubleAnswer));
    QCOMPARE(m.b->gamePoints, 2);
    // Bob now has to decide, so his own time runs on his client while Alice's client already
    // counts it as the opponent's.
    QVERIFY(m.t.timerRunning(2, 107));
    QVERIFY(!m.t.timerRunning(2, 110));

    // x = 543 lies in both halves: the accept half is tested first.
    m.click(m.b, QPoint(543, 200));
    // The taker's client applies the take at once. Alice's still has the old cube until the answer
    // is delivered.
    QCOMPARE(m.b->cubeExponent, 2);
    QCOMPARE(m.b->cubeOwner, 0);
    QCOMPARE(m.b->ownPhase, int(PhaseOpponentTurn));
    QCOMPARE(m.b->oppPhase, int(PhaseBeforeRoll));
    // Both saved phases have been used up. A phase left on the stack would come back after the
    // next offer.
    QCOMPARE(m.b->ownPhaseDepth, 0);
    QCOMPARE(m.last(2, MSG_ACCEPTCUBE).value, 2);
    QVERIFY(!m.t.timerRunning(2, 107));
    QVERIFY(m.t.timerRunning(2, 110));
    // Bob's log: Alice's double closes one record, his take opens the next.
    QCOMPARE(logged(m.b), (QStringList{"1:1:4", "0:2:4"}));

    m.t.deliver();
    QCOMPARE(m.a->cubeExponent, 2);
    // Owner 1 is the other side as Alice sees it, the same owner that Bob's client holds as 0.
    QCOMPARE(m.a->cubeOwner, 1);
    QCOMPARE(m.a->ownPhase, int(PhaseBeforeRoll));
    QCOMPARE(m.a->oppPhase, int(PhaseOpponentTurn));
    QVERIFY(m.a->ownTurn);
    QVERIFY(m.a->ownButtons & 0x08);
    QVERIFY(m.t.timerRunning(1, 107));
    QVERIFY(!m.t.timerRunning(1, 110));
    QCOMPARE(logged(m.a), (QStringList{"0:1:4", "1:2:4"}));
    // A take moves the cube and no points. As the scores started at 0, the sum over both clients
    // must still be 0.
    QCOMPARE(m.a->getrealscore(0) + m.a->getrealscore(1) + m.b->getrealscore(0) + m.b->getrealscore(1), 0);
}

// A dropped double is worth the cube before the offer: 1 point for exponent 0, 2 points for
// exponent 1.
void TestBGCube::doubleDroppedOnBothClients_data()
{
    QTest::addColumn<int>("exponent");
    QTest::addColumn<int>("points");
    QTest::newRow("cube in the middle") << 0 << 1;
    QTest::newRow("own cube of 2") << 1 << 2;
}

void TestBGCube::doubleDroppedOnBothClients()
{
    QFETCH(int, exponent);
    QFETCH(int, points);
    Match m(7);
    m.setScores(1, 3);
    m.setCube(exponent);
    m.t.queueAnswers({true});
    m.click(m.a, exponent == 0 ? kCube : kRedouble);
    m.t.deliver();
    QCOMPARE(m.b->ownPhase, int(PhaseAnswerDouble));

    m.click(m.b, kReject);
    // The rejection repeats the offered exponent, one above the cube in play. The points must not
    // be taken from it: with an own cube of 2 the message says 2, meaning 4, while Alice gains 2.
    QCOMPARE(m.last(2, MSG_REJECTCUBE).value, exponent + 1);
    QCOMPARE(m.b->getrealscore(1), 1 + points);
    QCOMPARE(ends(m.b), QStringList{QStringLiteral("DoEndGame_Loser(%1)").arg(points)});
    // Bob's log shows the double at the offered value, twice the points, and his drop at the
    // points lost.
    QVERIFY(logged(m.b).contains(QStringLiteral("1:1:%1").arg(points * 2)));
    QVERIFY(logged(m.b).contains(QStringLiteral("0:3:%1").arg(points)));

    m.t.deliver();
    QCOMPARE(m.a->getrealscore(0), 1 + points);
    QCOMPARE(m.a->getrealscore(1), 3);
    QCOMPARE(ends(m.a), QStringList{QStringLiteral("DoEndGame_Winner(%1)").arg(points)});
    // Alice's log enters the same drop at the offered value. With a cube of 2 her entry reads 4
    // where Bob's own entry reads 2, so the two logs are not compared with each other.
    QVERIFY(logged(m.a).contains(QStringLiteral("1:3:%1").arg(points * 2)));
}

// Exponent 6, a cube of 64, is the last one. The limit is tested at each way in: the click,
// DoACube called directly, a received offer, a clicked take and a received take.
void TestBGCube::noDoublePastTheLastCube()
{
    Match m(64);
    m.setCube(6);
    // Yes is queued for both attempts, so a question opened by mistake would be accepted and show
    // up as a message.
    m.t.queueAnswers({true, true});
    m.click(m.a, kRedouble);
    m.a->DoACube();
    QVERIFY(m.t.seat(1)->boxes.isEmpty());
    QVERIFY(m.t.wire.isEmpty());
    QCOMPARE(m.a->ownPhase, int(PhaseBeforeRoll));

    // An offer past the last cube is not taken up, whatever exponent it names.
    for (int value : {6, 7}) {
        m.b->GetGameMsg(1, MSG_CUBING, value, nullptr, 0);
        QCOMPARE(m.b->ownPhase, int(PhaseOpponentTurn));
        QCOMPARE(m.b->ownPhaseDepth, 0);
    }
    // Nor is a take clicked on one.
    m.b->ownPhase = PhaseAnswerDouble;
    m.click(m.b, kAccept);
    QCOMPARE(m.b->ownPhase, int(PhaseAnswerDouble));
    QCOMPARE(m.b->cubeExponent, 6);
    QVERIFY(m.t.wire.isEmpty());
    // A take message at the last cube leaves it there.
    m.a->GetGameMsg(2, MSG_ACCEPTCUBE, 7, nullptr, 0);
    QCOMPARE(m.a->cubeExponent, 6);
}

// The choice multiplies the cube of 4 by 1, 2 or 3. Bob has 2 points in a match to 7: 2 + 4 = 6
// ends just the game, while 2 + 8 and 2 + 12 end the match.
void TestBGCube::resignPoints_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("bobsEnd");
    QTest::addColumn<QString>("alicesEnd");
    QTest::newRow("single game") << 0 << 4 << "DoEndGame_Winner(4)"
                                 << "DoEndGame_Loser(4)";
    QTest::newRow("gammon") << 1 << 8 << "DoEndMatch_Winner(8)"
                            << "DoEndMatch_Loser(8)";
    QTest::newRow("backgammon") << 2 << 12 << "DoEndMatch_Winner(12)"
                                << "DoEndMatch_Loser(12)";
}

void TestBGCube::resignPoints()
{
    QFETCH(int, choice);
    QFETCH(int, points);
    QFETCH(QString, bobsEnd);
    QFETCH(QString, alicesEnd);
    Match m(7);
    m.setScores(0, 2);
    m.setCube(2, false); // Bob owns a cube of 4
    // Choices count the buttons from 0, so 3 would be Cancel.
    m.t.queueChoices({choice});
    m.click(m.a, kResign);

    QCOMPARE(m.t.seat(1)->boxes,
             QStringList{"choice|Do you want to resign?|  4 points  |  8 points  |  12 points  |  Cancel  "});
    QCOMPARE(m.last(1, MSG_RESIGNREQUEST).value, points);
    // Alice can do nothing until the answer comes. Bob's phase on her client is left unchanged by
    // the offer.
    QCOMPARE(m.a->ownPhase, int(PhaseLocked));
    QCOMPARE(m.a->oppPhase, int(PhaseOpponentTurn));
    QVERIFY(!m.a->resignDialogOpen);

    m.t.deliver();
    QCOMPARE(m.b->ownPhase, int(PhaseAnswerResign));
    QCOMPARE(m.b->oppPhase, int(PhaseAwaitResignAnswer));
    // The points travel in the message and are kept here, so the answer uses the offered number
    // and does not work it out again from the cube.
    QCOMPARE(m.b->gamePoints, points);

    m.click(m.b, kAccept);
    QCOMPARE(m.last(2, MSG_ACCEPTRESIGN).value, points);
    // The score is not cut at the match length: a gammon takes Bob from 2 to 10 in a match to 7.
    QCOMPARE(m.b->getrealscore(0), 2 + points);
    QCOMPARE(ends(m.b), QStringList{bobsEnd});
    QVERIFY(logged(m.b).contains(QStringLiteral("1:4:%1").arg(points)));
    QVERIFY(m.t.seat(2)->notes.contains("Do_RatedMatchSave(0,0)"));
    // Stored after the game's end; after the match's end nothing is stored any more.
    QCOMPARE(m.t.seat(2)->storedBlocks.size(), bobsEnd.startsWith("DoEndMatch") ? 0 : 1);

    m.t.deliver();
    QCOMPARE(m.a->getrealscore(1), 2 + points);
    QCOMPARE(ends(m.a), QStringList{alicesEnd});
    QVERIFY(logged(m.a).contains(QStringLiteral("0:4:%1").arg(points)));
}

// Against a bot the resign is carried on by local state: the click sets botStep and pauseSeconds
// and starts timer 115, and no message goes out.
void TestBGCube::resignInBotMatchStaysOffTheTable()
{
    Match m(7);
    m.a->botMatch = true;
    m.setCube(2);
    m.t.queueChoices({1});
    m.click(m.a, kResign);
    QVERIFY(m.t.wire.isEmpty());
    QCOMPARE(int(m.a->botStep), 4);
    QCOMPARE(m.a->pauseSeconds, 8);
    QCOMPARE(m.t.timerPeriod(1, 115), 750);
    QCOMPARE(m.a->ownPhase, int(PhaseLocked));
    // Cancel offers nothing.
    Match c(7);
    c.t.queueChoices({3});
    c.click(c.a, kResign);
    QVERIFY(c.t.wire.isEmpty());
    QCOMPARE(c.a->ownPhase, int(PhaseBeforeRoll));
}

void TestBGCube::endOfMatchBoxes_data()
{
    QTest::addColumn<bool>("aliceResigns");
    QTest::addColumn<QString>("aliceBox");
    QTest::addColumn<QString>("bobBox");
    // The winner's score comes first in both boxes, so the loser also reads 7 - 3 although its own
    // score is the 3.
    QTest::newRow("seat 1 loses") << true << "Match Over/Bob won the match 7 - 3"
                                  << "Match Over!/You won the match 7 - 3";
    QTest::newRow("seat 1 wins") << false << "Match Over!/You won the match 7 - 3"
                                 << "Match Over/Alice won the match 7 - 3";
}

// A match ended by a resign: both boards drop the Resign button, each shows its result box with
// the final score (the loser's names the winner); seat 1, which opens the next match, keeps its
// box until a click on the board opens the start panel.
void TestBGCube::endOfMatchBoxes()
{
    QFETCH(bool, aliceResigns);
    QFETCH(QString, aliceBox);
    QFETCH(QString, bobBox);
    Match m(7);
    // The game's name arrays come from new[], so the old one is released with delete[]. qstrdup
    // allocates the same way, and the game may release the new name in its turn.
    auto name = [](QVLGame* g, int side, const char* nick) {
        delete[] g->playerNames[side];
        g->playerNames[side] = qstrdup(nick);
    };
    name(m.a, 0, "Alice");
    name(m.a, 1, "Bob");
    name(m.b, 0, "Bob");
    name(m.b, 1, "Alice");
    BoxGame* resigner = m.a;
    BoxGame* taker = m.b;
    if (aliceResigns) {
        // The resigner has 3 points and the taker 6. A single game with the cube at 1 then gives
        // exactly 7.
        m.setScores(3, 6);
    } else {
        m.setScores(6, 3);
        // When Bob resigns he also has to be the side on roll, so phases, buttons and turn flags
        // are exchanged along with the roles.
        std::swap(resigner, taker);
        m.a->ownPhase = PhaseOpponentTurn;
        m.a->oppPhase = PhaseBeforeRoll;
        m.b->ownPhase = PhaseBeforeRoll;
        m.b->oppPhase = PhaseOpponentTurn;
        m.a->ownButtons = 0;
        m.b->ownButtons = 0x48;
        m.a->ownTurn = false;
        m.b->ownTurn = true;
    }
    // The resigner has bit 0x40 within its 0x48. Setting it here means both boards enter the end
    // of the match with that bit.
    taker->ownButtons |= 0x40;
    m.t.queueChoices({0});
    m.click(resigner, kResign);
    // The first delivery takes the offer to the taker, and the one after the accept click brings
    // the answer back to the resigner.
    m.t.deliver();
    QCOMPARE(taker->ownPhase, int(PhaseAnswerResign));
    m.click(taker, kAccept);
    m.t.deliver();

    for (BoxGame* g : {m.a, m.b}) {
        QCOMPARE(g->ownPhase, int(PhaseMatchOver));
        QVERIFY2(!g->resignDrawn(), g == m.a ? "Alice" : "Bob");
        // No Ok spot means the start panel is not open yet; at seat 1 it has to wait for the click
        // further down.
        QVERIFY(!g->hotSpots.contains(BGHotSpot::Ok));
    }
    QCOMPARE(m.a->centre.last(), aliceBox);
    QCOMPARE(m.b->centre.last(), bobBox);

    // A redraw meanwhile (the pointer over a spot, a style button) keeps the box and its score,
    // though the winner's side has already cleared the match length and the loser's score.
    for (BoxGame* g : {m.a, m.b}) {
        const QString box = g == m.a ? aliceBox : bobBox;
        // The 3D board comes last, so it is the style in force for the clicks that follow.
        for (bool flat : {true, false}) {
            g->flatBoard = flat;
            // Emptied before the redraw, so the list shows exactly one box drawn by it, not one
            // kept from earlier.
            g->centre.clear();
            g->Redraw();
            QCOMPARE(g->centre, QStringList{box});
            // Each line, in the font it was drawn in, from its place to the inside of the plate's
            // grey right edge (2 pixels).
            QVERIFY(!g->plate.isEmpty());
            QStringList lines;
            for (const BoxGame::BoxLine& line : g->boxLines) {
                lines << line.text;
                QVERIFY2(line.x + QFontMetrics(line.font).horizontalAdvance(line.text) <=
                             g->plate.x() + g->plate.width() - 2,
                         qPrintable(line.text));
            }
            QCOMPARE(lines, box.split(QLatin1Char('/')));
        }
    }

    // Seat 2 never opens the panel; seat 1 opens it on its next click, without the box.
    m.click(m.b, QPoint(400, 300));
    QCOMPARE(m.b->ownPhase, int(PhaseMatchOver));
    // The list is emptied before the click, so a box drawn while the panel opens would be noticed.
    m.a->centre.clear();
    m.click(m.a, QPoint(400, 300));
    QCOMPARE(m.a->ownPhase, int(PhaseMatchStart));
    QVERIFY(m.a->hotSpots.contains(BGHotSpot::Ok));
    QVERIFY(m.a->centre.isEmpty());
    // One more redraw shows that the box is really forgotten and not just missing from the drawing
    // that opened the panel.
    m.a->Redraw();
    QVERIFY(m.a->centre.isEmpty());
}

// A refused resign must bring both clients back to where they were: Alice before her roll, Bob
// waiting, the clock on Alice again and no points given.
void TestBGCube::resignRejected()
{
    Match m(7);
    m.a->matchClockOn = m.b->matchClockOn = true;
    m.a->matchClock.Initialize(9, 540);
    m.b->matchClock.Initialize(9, 540);
    m.a->oppPhaseStack[0] = PhaseAnswerDouble; // stale: the offer saves no phase of Bob's
    m.t.queueChoices({0});
    m.click(m.a, kResign);
    // While the other side answers, its clock runs.
    QVERIFY(!m.t.timerRunning(1, 107));
    QVERIFY(m.t.timerRunning(1, 110));
    // A second question cannot open while the first offer is out.
    m.t.deliver();
    QVERIFY(m.t.timerRunning(2, 107));
    m.click(m.b, kReject);
    // The refusal repeats the points offered: 1, a single game with the cube untouched.
    QCOMPARE(m.last(2, MSG_REJECTRESIGN).value, 1);
    QCOMPARE(m.b->ownPhase, int(PhaseOpponentTurn));
    QVERIFY(m.t.timerRunning(2, 110));
    QVERIFY(!m.t.timerRunning(2, 107));
    m.t.deliver();
    QCOMPARE(m.a->ownPhase, int(PhaseBeforeRoll));
    // If the rejection took Bob's phase from the stack, the stale entry set above would appear
    // here as PhaseAnswerDouble.
    QCOMPARE(m.a->oppPhase, int(PhaseOpponentTurn));
    QCOMPARE(m.a->centre, QStringList{"Resign Rejected"});
    // Timer 104 holds the time the notice stays on the board, 2 seconds.
    QCOMPARE(m.t.timerPeriod(1, 104), 2000);
    QVERIFY(m.t.timerRunning(1, 107));
    QVERIFY(!m.t.timerRunning(1, 110));
    QCOMPARE(m.a->getrealscore(1), 0);
}

void TestBGCube::answerAfterTheGameMovedOn_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("double after the opponent resigned") << 0;
    QTest::newRow("resign after the opponent doubled") << 1;
    QTest::newRow("pause after the opponent doubled") << 2;
}

// A question box lets messages in while it is open. The hook delivers one at that moment, and the
// queued Yes is returned after it. The phase may have changed by then, so it has to be tested
// again once the box closes.
void TestBGCube::answerAfterTheGameMovedOn()
{
    QFETCH(int, kind);
    Match m(7);
    char bob[] = "Bob";
    char alice[] = "Alice";
    switch (kind) {
    case 0:
        m.t.whileNextBoxOpen([&] { m.a->GetGameMsg(2, MSG_RESIGNREQUEST, 1, bob, 4); });
        m.t.queueAnswers({true});
        m.click(m.a, kCube);
        // The Yes to the double is dropped without a message. The resign that came in meanwhile
        // owns the phase, and the depth of 1 shows that it alone saved one.
        QCOMPARE(m.codes(1), QList<int>{});
        QCOMPARE(m.a->ownPhase, int(PhaseAnswerResign));
        QCOMPARE(m.a->cubeExponent, 0);
        QCOMPARE(m.a->ownPhaseDepth, 1);
        break;
    case 1:
        m.t.whileNextBoxOpen([&] { m.a->GetGameMsg(2, MSG_CUBING, 1, bob, 4); });
        m.t.queueChoices({0});
        m.click(m.a, kResign);
        QCOMPARE(m.codes(1), QList<int>{});
        QCOMPARE(m.a->ownPhase, int(PhaseAnswerDouble));
        // The flag has to be cleared on this abandoned path too; left set, it would say that a
        // question is still open.
        QVERIFY(!m.a->resignDialogOpen);
        break;
    case 2:
        m.t.whileNextBoxOpen([&] { m.b->GetGameMsg(1, MSG_CUBING, 1, alice, 6); });
        m.t.queueAnswers({true});
        m.b->GetGameMsg(1, MSG_REQUESTPAUSE, 0, nullptr, 0);
        // Unlike the two other cases an answer is still sent, because the asking side waits for
        // one. The Yes goes out as 0, a refusal, since Bob has a double to answer first.
        QCOMPARE(m.last(2, MSG_PAUSERESPONSE).value, 0);
        QCOMPARE(m.b->ownPhase, int(PhaseAnswerDouble));
        QVERIFY(!m.t.timerRunning(2, 122));
        break;
    }
}

// Each row has one fault: a sender who is not the opponent, here user 9, or a value outside its
// range.
void TestBGCube::receivedValuesChecked_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::newRow("resign offer from a watcher") << 9 << int(MSG_RESIGNREQUEST) << 1;
    QTest::newRow("resign offer of 0 points") << 1 << int(MSG_RESIGNREQUEST) << 0;
    // The highest cube, 64, times 3 for a backgammon is 192, so 193 is the first value no resign
    // can be worth.
    QTest::newRow("resign offer of 193 points") << 1 << int(MSG_RESIGNREQUEST) << 193;
    QTest::newRow("accepted resign of 500 points") << 1 << int(MSG_ACCEPTRESIGN) << 500;
    // The last cube has exponent 6.
    QTest::newRow("double to exponent 9") << 1 << int(MSG_CUBING) << 9;
    QTest::newRow("time-out offer of 65") << 1 << int(MSG_OFFER_TIMEOUT) << 65;
    QTest::newRow("time-out win of -3") << 1 << int(MSG_ACCEPT_TIMEOUT_RESIGN) << -3;
    QTest::newRow("no-hit forfeit of 1000") << 1 << int(MSG_NOHIT_RESIGN) << 1000;
    QTest::newRow("match over from a watcher") << 9 << int(MSG_MATCH_OVER) << 7;
    QTest::newRow("pause answer from a watcher") << 9 << int(MSG_PAUSERESPONSE) << 1;
}

void TestBGCube::receivedValuesChecked()
{
    QFETCH(int, from);
    QFETCH(int, code);
    QFETCH(int, value);
    Match m(7);
    // The message goes straight to the receiving client, because a normal client would not send
    // such values. It must be ignored without an answer, a box, a phase change or points.
    m.b->GetGameMsg(from, code, value, nullptr, 0);
    QCOMPARE(m.b->ownPhase, int(PhaseOpponentTurn));
    QCOMPARE(m.b->oppPhase, int(PhaseBeforeRoll));
    QCOMPARE(m.b->ownPhaseDepth, 0);
    QCOMPARE(m.b->getrealscore(0), 0);
    QCOMPARE(m.b->getrealscore(1), 0);
    QVERIFY(m.t.wire.isEmpty());
    QVERIFY(m.t.seat(2)->boxes.isEmpty());
    QVERIFY(ends(m.b).isEmpty());
}

void TestBGCube::clockStripInPlay()
{
    Match m(7);
    QString opp, move, own;
    QVERIFY(!m.a->ClockStripTexts(&opp, &move, &own));
    m.a->matchClockOn = m.b->matchClockOn = true;
    m.a->matchClock.Initialize(9, 60);
    m.b->matchClock.Initialize(9, 60);
    m.a->StartTimer(107, 1000);
    m.b->StartTimer(110, 1000);

    // An empty list stands for no strip, so a hidden strip cannot be mistaken for three empty
    // texts.
    auto strip = [&](QVLGame* g) {
        QString o, mv, w;
        if (!g->ClockStripTexts(&o, &mv, &w))
            return QStringList();
        return QStringList{o, mv, w};
    };
    // The two outer texts are the reserves, the opponent's first. The middle one is the move time
    // of the side to act, with the arrow after it when that is the opponent.
    QCOMPARE(strip(m.a), (QStringList{"01:00", "-->> 00:09", "01:00"}));
    QCOMPARE(strip(m.b), (QStringList{"01:00", "00:09 <<--", "01:00"}));
    m.t.advance(8000);
    // Eight of the nine seconds are gone and both reserves are untouched. The next second ends the
    // delay and takes Alice's reserve from 60 to 59.
    QCOMPARE(strip(m.a), (QStringList{"01:00", "-->> 00:01", "01:00"}));
    m.t.advance(1000);
    QCOMPARE(strip(m.a), (QStringList{"01:00", "-->> 00:00", "00:59"}));
    QCOMPARE(strip(m.b), (QStringList{"00:59", "00:00 <<--", "01:00"}));
    // While Alice waits for the answer to her double the strip shows Bob's move time.
    m.a->ownPhase = PhaseAwaitDoubleAnswer;
    m.a->oppPhase = PhaseAnswerDouble;
    m.a->matchClock.SetOpponentMoveTimer();
    // The outer texts stay in place whoever acts: Alice's 00:59 is still last, and only the middle
    // text turns to the other side.
    QCOMPARE(strip(m.a), (QStringList{"01:00", "00:09 <<--", "00:59"}));
    // Nobody acting: no strip.
    m.a->ownPhase = PhasePaused;
    m.a->oppPhase = PhasePaused;
    QCOMPARE(strip(m.a), QStringList());
}

// With 2 seconds of delay and 2 of reserve the ticks run like this: the first leaves 1 and 2, the
// second 0 and 1, and the third takes the reserve to 0 and ends the match.
void TestBGCube::ownClockTimeOutEndsTheMatchOnBothClients()
{
    Match m(7);
    m.setScores(1, 2);
    m.a->matchClockOn = m.b->matchClockOn = true;
    m.a->matchClock.Initialize(2, 2);
    m.b->matchClock.Initialize(2, 2);
    m.a->StartTimer(107, 1000);
    m.b->StartTimer(110, 1000);
    m.t.advance(2000);
    QVERIFY(m.t.wire.isEmpty());
    QCOMPARE(m.a->matchClock.ownReserveLeft, 1);

    m.t.advance(1000);
    // The message carries the match length, which becomes the winner's score.
    QCOMPARE(m.last(1, MSG_MATCH_OVER).value, 7);
    QCOMPARE(m.t.seat(1)->boxes,
             QStringList{"0|       You timed out.          \n           Match Over       |Match Over"});
    QCOMPARE(m.a->getrealscore(1), 7);
    // The end handler gets the points Bob still needed: 7 - 2 = 5.
    QCOMPARE(ends(m.a), QStringList{"DoEndMatch_Loser(5)"});
    QVERIFY(logged(m.a).contains("0:4:5"));
    // The phase in which the time ran out is kept on the stack beneath the end of the match.
    QCOMPARE(m.a->ownPhaseStack[0], int(PhaseBeforeRoll));

    QCOMPARE(m.b->getrealscore(0), 7);
    // Bob's client counts Alice's reserve down as well, yet its log holds a single end, so the
    // match is not closed a second time there.
    QCOMPARE(ends(m.b), QStringList{"DoEndMatch_Winner(5)"});
    QVERIFY(logged(m.b).contains("1:4:5"));
    // Both ticks must be off on both clients; one left running would go on counting after the
    // match is over.
    for (int user : {1, 2}) {
        QVERIFY(!m.t.timerRunning(user, 107));
        QVERIFY(!m.t.timerRunning(user, 110));
    }
}

void TestBGCube::moveTimerTimeOutOffer_data()
{
    QTest::addColumn<bool>("take");
    QTest::newRow("win taken") << true;
    QTest::newRow("win rejected") << false;
}

// The move timer does not end the match by itself. It makes an offer that the other side may take
// or reject, unlike the match clock in the test before.
void TestBGCube::moveTimerTimeOutOffer()
{
    QFETCH(bool, take);
    Match m(5);
    for (QVLGame* g : {static_cast<QVLGame*>(m.a), static_cast<QVLGame*>(m.b)}) {
        g->moveTimerOn = true;
        g->moveTimerBase = 5000;
        // Without a random part the period is exactly 5000, so both the time-out and the restart
        // can be checked to the millisecond.
        g->moveTimerRandom = 0;
    }
    m.setScores(0, 1);
    m.a->StartTimer(107, 5000);
    m.t.advance(5000);
    // The offer is for the full match length and not for the 4 points Bob still needs, so taking
    // it brings him to 1 + 5 = 6.
    QCOMPARE(m.last(1, MSG_OFFER_TIMEOUT).value, 5);
    QCOMPARE(m.a->ownPhase, int(PhaseAwaitTimeoutAnswer));
    QCOMPARE(m.a->oppPhase, int(PhaseAnswerTimeout));
    QCOMPARE(m.a->centre, QStringList{"You timed out, waiting for opponent"});
    QVERIFY(!m.t.timerRunning(1, 107));
    // Advancing the table's time also delivers what the timers send, so Bob has the offer without
    // a call to deliver.
    QCOMPARE(m.b->ownPhase, int(PhaseAnswerTimeout));
    QCOMPARE(m.b->gamePoints, 5);
    QVERIFY(m.t.seat(2)->notes.contains("Do_RatedMatchSave(0,0)"));
    // A second offer while answering the first is not stacked.
    m.b->GetGameMsg(1, MSG_OFFER_TIMEOUT, 5, nullptr, 0);
    // A second saved phase would make Bob's answer return him to PhaseAnswerTimeout instead of his
    // opponent's turn.
    QCOMPARE(m.b->ownPhaseDepth, 1);

    m.click(m.b, take ? kAccept : kReject);
    m.t.deliver();
    if (take) {
        QCOMPARE(m.last(2, MSG_ACCEPT_TIMEOUT_RESIGN).value, 5);
        QCOMPARE(m.b->getrealscore(0), 6);
        QCOMPARE(ends(m.b), QStringList{"DoEndMatch_Winner(5)"});
        QCOMPARE(m.a->getrealscore(1), 6);
        QCOMPARE(ends(m.a), QStringList{"DoEndMatch_Loser(5)"});
    } else {
        QCOMPARE(m.last(2, MSG_REJECT_TIMEOUT_RESIGN).value, 5);
        QCOMPARE(m.b->ownPhase, int(PhaseOpponentTurn));
        QCOMPARE(m.a->ownPhase, int(PhaseBeforeRoll));
        QCOMPARE(m.a->oppPhase, int(PhaseOpponentTurn));
        QVERIFY(m.t.seat(1)->boxes.last().contains("Your opponent rejected your time-out resign."));
        // After a rejection Alice gets a full new period for her move.
        QCOMPARE(m.t.timerPeriod(1, 107), 5000);
        QCOMPARE(m.t.timerPeriod(1, 104), 2000);
        QVERIFY(ends(m.a).isEmpty());
    }
}

// Each client runs one of the two clock ticks, and a pause has to bring back that one and no
// other: Alice's own tick on her client, the opponent's tick on Bob's.
void TestBGCube::pauseRestartsOnlyStoppedTicks()
{
    Match m(7);
    for (QVLGame* g : {static_cast<QVLGame*>(m.a), static_cast<QVLGame*>(m.b)}) {
        g->matchClockOn = true;
        g->pauseAllowed = 1;
        g->resignBeforeRollOnly = 1;
        g->matchClock.Initialize(9, 540);
    }
    m.a->StartTimer(107, 1000);
    m.b->StartTimer(110, 1000);

    m.click(m.a, kPause);
    QCOMPARE(m.last(1, MSG_REQUESTPAUSE).to, 2);
    // Bob's question opens during the delivery, so his answer is queued first.
    m.t.queueAnswers({true});
    m.t.deliver();
    QCOMPARE(m.t.seat(2)->boxes, (QStringList{"3|Your opponent wants to pause - click Yes or No|Pause Request",
                                              "0|You are now paused.|Pause Request"}));
    QCOMPARE(m.t.seat(1)->boxes, QStringList{"0|Your are now paused.|Pause Request"});
    for (QVLGame* g : {static_cast<QVLGame*>(m.a), static_cast<QVLGame*>(m.b)}) {
        QCOMPARE(g->ownPhase, int(PhasePaused));
        QCOMPARE(g->oppPhase, int(PhasePaused));
    }
    // The running ticks stop themselves at their next second and remember it.
    m.t.advance(3000);
    QCOMPARE(m.a->ownTickPaused, 1);
    QCOMPARE(m.a->oppTickPaused, 0);
    QCOMPARE(m.b->oppTickPaused, 1);
    QCOMPARE(m.b->ownTickPaused, 0);
    QVERIFY(!m.t.timerRunning(1, 107));
    QVERIFY(!m.t.timerRunning(2, 110));
    QCOMPARE(m.a->pauseSeconds, 3);
    // The tick that noticed the pause did not count: Alice still has her full 9 seconds although 3
    // have passed.
    QCOMPARE(m.a->matchClock.ownMoveLeft, 9);

    m.click(m.a, kReady);
    QCOMPARE(m.a->ownPhase, int(PhasePausedReady));
    // Timer 123 counts the waiting of the side that is ready, and 124 counts the same wait on the
    // other client. That is why both counters read 2 after two seconds.
    QVERIFY(m.t.timerRunning(1, 123));
    m.t.deliver();
    QCOMPARE(m.b->oppPhase, int(PhasePausedReady));
    QVERIFY(m.t.timerRunning(2, 124));
    QCOMPARE(m.t.seat(2)->boxes.last(), QStringLiteral("0|Your opponent is ready to play|Play Alert"));
    m.t.advance(2000);
    QCOMPARE(m.a->pauseWaitSeconds, 2);
    QCOMPARE(m.b->pauseOppWaitSeconds, 2);

    // The second Ready ends the pause: at once on Bob's client and, with the delivery, on Alice's.
    m.click(m.b, kReady);
    m.t.deliver();
    QCOMPARE(m.t.seat(1)->boxes.last(), QStringLiteral("0|Your opponent is ready to play - Game Restarted|Play Alert"));
    QCOMPARE(m.a->ownPhase, int(PhaseBeforeRoll));
    QCOMPARE(m.a->oppPhase, int(PhaseOpponentTurn));
    QCOMPARE(m.b->ownPhase, int(PhaseOpponentTurn));
    QCOMPARE(m.b->oppPhase, int(PhaseBeforeRoll));
    // If the restart did not look at the remembered ticks, a client could count both clocks at
    // once or none.
    QVERIFY(m.t.timerRunning(1, 107));
    QVERIFY(!m.t.timerRunning(1, 110));
    QVERIFY(m.t.timerRunning(2, 110));
    QVERIFY(!m.t.timerRunning(2, 107));
    for (int user : {1, 2}) {
        for (int id : {122, 123, 124})
            QVERIFY(!m.t.timerRunning(user, id));
    }
    // The counters and flags go back to 0, so the next pause does not start from old seconds or
    // restart a tick it did not stop.
    for (QVLGame* g : {static_cast<QVLGame*>(m.a), static_cast<QVLGame*>(m.b)}) {
        QCOMPARE(g->pauseSeconds, 0);
        QCOMPARE(g->ownTickPaused + g->oppTickPaused, 0);
        QCOMPARE(g->resignBeforeRollOnly, 0);
    }
    // The clock goes on where it stopped.
    m.t.advance(1000);
    QCOMPARE(m.a->matchClock.ownMoveLeft, 8);
}

void TestBGCube::pauseRefused()
{
    Match m(7);
    m.a->matchClockOn = m.b->matchClockOn = true;
    m.click(m.a, kPause); // pauses not allowed at this table
    // Without the table's permission the click is dropped at the asking side and the opponent
    // hears nothing.
    QVERIFY(m.t.wire.isEmpty());
    m.a->pauseAllowed = 1;
    m.t.queueAnswers({false});
    m.click(m.a, kPause);
    m.t.deliver();
    QCOMPARE(m.last(2, MSG_PAUSERESPONSE).value, 0);
    QCOMPARE(m.t.seat(1)->boxes, QStringList{"0|Your opponent rejected the Pause Request|Pause Request"});
    QCOMPARE(m.a->ownPhase, int(PhaseBeforeRoll));
    QCOMPARE(m.b->ownPhase, int(PhaseOpponentTurn));
    // Timer 122 belongs to the pause itself and must not be started by a refusal.
    QVERIFY(!m.t.timerRunning(2, 122));
}

// The sender ships its own view unchanged, and the receiver does the swap: Alice's 100 becomes
// Bob's opponent reserve and her 200 his own.
void TestBGCube::clockSnapshotSwapped()
{
    Match m(7);
    m.a->matchClock.Initialize(9, 540);
    m.a->matchClock.ownReserveLeft = 100;
    m.a->matchClock.oppReserveLeft = 200;
    m.a->matchClock.oppMoveLeft = 5;
    _BGClockSave save;
    m.a->matchClock.SaveValues(&save);
    char bytes[_BGClockSave::Size];
    save.toBytes(bytes);
    m.a->Do_SendGameMsg2(2, MSG_TIMERINFO, 0, bytes, 47);
    m.t.deliver();
    // Bob's clock was not initialised in this test, so a limit still at 0 proves that nothing of
    // the 47 bytes was used.
    QCOMPARE(m.b->matchClock.reserveLimit, 0); // short snapshot ignored
    m.a->Do_SendGameMsg2(2, MSG_TIMERINFO, 0, bytes, _BGClockSave::Size);
    m.t.deliver();
    QCOMPARE(m.b->matchClock.reserveLimit, 540);
    QCOMPARE(m.b->matchClock.ownReserveLeft, 200);
    QCOMPARE(m.b->matchClock.oppReserveLeft, 100);
    QCOMPARE(m.b->matchClock.ownMoveLeft, 5);
}

// The result column tells what a click set off: "nothing", "box" with the first field of the
// recorded box, or "sent" with the code of the first message.
void TestBGCube::areasOfBothStyles_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("phase");
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QString>("result");

    QTest::newRow("3D reject half is 18 high") << false << int(PhaseAnswerDouble) << QPoint(580, 210) << "nothing";
    QTest::newRow("3D resign while moving, resign before roll only")
        << false << int(PhaseMoving) << kResign << "nothing";
    QTest::newRow("flat double") << true << int(PhaseBeforeRoll) << QPoint(600, 230) << "box 3";
    QTest::newRow("flat redouble") << true << int(PhaseBeforeRoll) << QPoint(600, 420) << "box 3";
    QTest::newRow("flat resign before the roll") << true << int(PhaseBeforeRoll) << QPoint(660, 280) << "box choice";
    QTest::newRow("flat resign while moving on the clock") << true << int(PhaseMoving) << QPoint(660, 280) << "nothing";
    QTest::newRow("flat accept resign") << true << int(PhaseAnswerResign) << QPoint(471, 250) << "sent 10";
    QTest::newRow("flat reject resign") << true << int(PhaseAnswerResign) << QPoint(500, 250) << "sent 14";
    QTest::newRow("flat reject half is 18 high") << true << int(PhaseAnswerResign) << QPoint(500, 270) << "nothing";
    QTest::newRow("flat pause") << true << int(PhaseMoving) << QPoint(700, 320) << "sent 38";
    QTest::newRow("flat ready") << true << int(PhasePaused) << QPoint(300, 300) << "sent 40";
}

void TestBGCube::areasOfBothStyles()
{
    QFETCH(bool, flat);
    QFETCH(int, phase);
    QFETCH(QPoint, at);
    QFETCH(QString, result);
    Match m(7);
    m.a->flatBoard = flat;
    // The flat rows run with the match clock on and the 3D rows without it, so each refusal of a
    // resign while moving is tested with its own clock setting.
    m.a->matchClockOn = flat;
    m.a->pauseAllowed = 1;
    m.a->resignBeforeRollOnly = 1;
    m.a->ownButtons = 0;
    // Rows that click below y 400, the flat redouble among them, get a cube of 2 owned by Alice,
    // since a redouble needs an owned cube.
    if (at.y() > 400)
        m.setCube(1);
    // The present phases are saved before they are overwritten, as a real offer would do, so an
    // accept or reject has something to return to.
    m.a->pushGamePhase(GmPhs(m.a->ownPhase));
    m.a->pushOpponentGamePhase(GmPhs(m.a->oppPhase));
    m.a->ownPhase = phase;
    // A pause holds for both sides at once, so the opponent's phase must say so too; in the other
    // rows it stays as the match set it.
    m.a->oppPhase = phase == PhasePaused ? int(PhasePaused) : m.a->oppPhase;
    m.a->gamePoints = 1;
    m.click(m.a, at);

    // A message is looked for before a box, so a click that causes both is reported as sent.
    QString seen = QStringLiteral("nothing");
    if (!m.t.wire.isEmpty())
        seen = QStringLiteral("sent %1").arg(m.codes(1).value(0));
    else if (!m.t.seat(1)->boxes.isEmpty())
        seen = QStringLiteral("box ") + m.t.seat(1)->boxes.first().section(QLatin1Char('|'), 0, 0);
    QCOMPARE(seen, result);
}

// Pixmaps and font metrics need an application object, which this main creates before the tests
// run.
QTEST_MAIN(TestBGCube)
#include "tst_bgcube.moc"
