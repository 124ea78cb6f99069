// Watching a match at a test table: a watcher of seat 2 follows a game played by clicks message
// for message, a late watcher takes the running game over, only the two players are heard and a
// hostile value changes nothing; the watcher's clicks change only his own options.
#include "BGGameMsgCodec.h"
#include "BGMessageCodes.h"
#include "BGStates.h"
#include "BGTableOptions.h"
#include "QVLGame.h"
#include "support/BGClicks.h"
#include "support/BGFakeTable.h"
#include "support/BGTestHome.h"

#include <QtTest>

#include <functional>

namespace
{

// A watcher's game that keeps its centre boxes and the options page openings.
class Watcher : public QVLGame
{
public:
    using QVLGame::QVLGame;
    // Records the text and still runs the real drawing, so the game behaves as it would without
    // the recording.
    void CenterBox(QString text) override
    {
        boxes << text;
        QVLGame::CenterBox(text);
    }
    // The first line goes into boxes as well, so a check on boxes sees both kinds of box; twoLines
    // keeps the pair joined by a slash.
    void CenterBox2(QString first, QString second) override
    {
        boxes << first;
        twoLines << first + QLatin1Char('/') + second;
        QVLGame::CenterBox2(first, second);
    }
    QStringList twoLines;
    // Counts the call without passing it on to QVLGame, so no options page opens during a test.
    void invokeGameOptions() override { ++optionsOpened; }
    QStringList boxes;
    int optionsOpened = 0;
};

// Alice (1) at seat 1, Bob (2) at seat 2, Walt (9) watching seat 2.
struct Table {
    // BP makes the bot option available, which moves the start panel's OK button down by 30;
    // watcherFollowsSeat2 allows for that when it clicks.
    BGFakeTable t{"BP"};
    QVLGame* a = nullptr;
    QVLGame* b = nullptr;
    Watcher* w = nullptr;

    Table()
    {
        // Alice is seated and told of herself before Bob arrives. Both games then hear of both
        // players, and the messages are delivered, before the watcher joins and needs a game to
        // take over.
        a = t.join(1, "Alice", 1, 1);
        a->UserEnter(1, const_cast<char*>("Alice"), 1);
        t.deliver();
        b = t.join(2, "Bob", 2, 2);
        for (QVLGame* g : {a, b}) {
            g->UserEnter(1, const_cast<char*>("Alice"), 1);
            g->UserEnter(2, const_cast<char*>("Bob"), 2);
        }
        t.deliver();
        w = watch(9, "Walt");
    }
    // A watcher of seat 2 arrives: the lobby tells everyone, the seat-2 player hands the game over.
    Watcher* watch(int userId, const char* nick)
    {
        // Makes the next join build a Watcher, which the static_cast below relies on. It is
        // cleared right after, so that later joins do not get one by accident.
        t.makeGame = [](char* options) { return new Watcher(options); };
        auto* g = static_cast<Watcher*>(t.join(userId, nick, -2, 2));
        t.makeGame = nullptr;
        g->UserEnter(1, const_cast<char*>("Alice"), 1);
        g->UserEnter(2, const_cast<char*>("Bob"), 2);
        // The players hear of the newcomer last, when he already knows both seats, because this is
        // what makes the seat-2 player send the game. The seat is given as -2: a negative number
        // means watching that seat.
        for (QVLGame* p : {a, b})
            p->UserEnter(userId, const_cast<char*>(nick), -2);
        t.deliver();
        return g;
    }
};

// A watcher of seat 2 alone at the table, without the settings store: Bob (2) and Alice (1) seated.
struct Lone {
    BGFakeTable t{"BP"};
    Watcher* w = nullptr;

    Lone()
    {
        t.makeGame = [](char* options) { return new Watcher(options); };
        // place and Do_Initialize stand in for the join used by Table. No player's game exists
        // here, so a test feeds messages straight into GetGameMsg and nothing else changes the
        // watcher.
        w = static_cast<Watcher*>(t.place(9, "Walt", -2));
        w->Do_Initialize(9, "Walt", -2);
        w->UserEnter(1, const_cast<char*>("Alice"), 1);
        w->UserEnter(2, const_cast<char*>("Bob"), 2);
        // Five points, so that matchResult can end the match with a single message and the
        // hand-over states built with length 5 agree with it.
        w->setrealmatchlength(5);
    }
};

// Where the watcher and the seat-2 player differ, "" when they show the same.
QString difference(const QVLGame* w, const QVLGame* b)
{
    // Returns at the first difference, checked in the order board, dice, scores, match length,
    // cube. The text names the place, so a failing step can be found without a debugger.
    for (int i = 0; i < 26; ++i) {
        if (w->ownBoard[i] != b->ownBoard[i] || w->oppBoard[i] != b->oppBoard[i])
            return QStringLiteral("board at %1").arg(i);
    }
    // Slots 2 and 3 of doubles are the roller's own: the message carries two dice.
    for (int i = 0; i < 2; ++i) {
        if (w->getrealdice(i) != b->getrealdice(i) || w->oppDice[i] != b->oppDice[i])
            return QStringLiteral("dice %1: %2/%3 against %4/%5")
                .arg(i)
                .arg(w->getrealdice(i))
                .arg(w->oppDice[i])
                .arg(b->getrealdice(i))
                .arg(b->oppDice[i]);
    }
    if (w->getrealscore(0) != b->getrealscore(0) || w->getrealscore(1) != b->getrealscore(1))
        return QStringLiteral("scores");
    if (w->getrealmatchlength() != b->getrealmatchlength())
        return QStringLiteral("match length");
    if (w->cubeExponent != b->cubeExponent || w->cubeOwner != b->cubeOwner)
        return QStringLiteral("cube");
    return QString();
}

// Everything a message could change on the watcher.
QByteArray snapshot(const QVLGame* w)
{
    QByteArray s;
    // The comma keeps neighbouring numbers apart; without it 1 and 12 would read the same as 11
    // and 2.
    auto add = [&s](int v) { s += QByteArray::number(v) + ','; };
    for (int i = 0; i < 26; ++i) {
        add(w->ownBoard[i]);
        add(w->oppBoard[i]);
    }
    for (int i = 0; i < 4; ++i) {
        add(w->getrealdice(i));
        add(w->oppDice[i]);
        add(w->turnMoves[i].from);
        add(w->oppTurnMoves[i].from);
    }
    // A braced list in a range-for needs one element type, hence the int casts on the flags. A
    // field left out of this list or the loops above is not covered by ignoredOrRefused, so new
    // message-driven state belongs here.
    for (int v : {w->getrealscore(0), w->getrealscore(1), w->getrealmatchlength(), w->cubeExponent, w->cubeOwner,
                  w->ownPhase, w->oppPhase, int(w->ownButtons), int(w->oppButtons), w->seatUserIds[0],
                  w->seatUserIds[1], int(w->diceSwapped), w->matchClock.ownReserveLeft, int(w->matchClockOn)})
        add(v);
    s += QByteArray(w->playerNames[0]) + ',' + QByteArray(w->playerNames[1]);
    return s;
}

// Starts from the boards the watcher already has, which gives a position with the right number of
// checkers; a test then changes just the fields it is about.
BGGameStateData stateOf(const QVLGame* g)
{
    BGGameStateData s;
    std::copy(g->ownBoard, g->ownBoard + 26, s.ownBoard);
    std::copy(g->oppBoard, g->oppBoard + 26, s.oppBoard);
    s.matchLength = 5;
    s.ownSeat = 2;
    s.ownPhase = PhaseBeforeRoll;
    s.oppPhase = PhaseOpponentTurn;
    return s;
}

} // namespace

class TestBGWatch : public QObject
{
    Q_OBJECT

public:
    // Qt Test calls initMain before it creates the application object, so the test home is in
    // place before anything can look up settings. cleanupTestCase removes it after the last test.
    static void initMain() { BGTestHome::make(); }

private slots:
    void cleanupTestCase() { BGTestHome::remove(); }
    void watcherFollowsSeat2();
    void sideOfMessage_data();
    void sideOfMessage();
    void ignoredOrRefused_data();
    void ignoredOrRefused();
    void botMatchHandOver();
    void enteringAfterTheMatch_data();
    void enteringAfterTheMatch();
    void noNewMatchLine();
    void clicks_data();
    void clicks();
    void matchResult_data();
    void matchResult();
};

void TestBGWatch::watcherFollowsSeat2()
{
    Table m;
    QCOMPARE(m.w->playerNames[0], "Bob");
    QCOMPARE(m.w->playerNames[1], "Alice");
    // The game handed over on arrival went to the watcher alone.
    QVERIFY(std::any_of(m.t.wire.begin(), m.t.wire.end(), [](const BGFakeTable::Wire& x) {
        return x.from == 2 && x.to == 9 && x.code == MSG_GAMESTATE && x.value == 9 && x.data.size() == 256;
    }));
    m.a->chosenMatchLength = 5;
    // The button's height depends on which rows the start panel has. With the bot option on, the
    // match clock off and no no-hit prompt it is 218 + 5 + 30 + 0 + 10 = 263.
    const QPoint ok(420, 218 + (matchClockAvailable ? 0 : 5) + 30 * (botPlayerOptionAvailable ? 1 : 0) +
                             30 * (m.a->promptNoHit ? 1 : 0) + 10);
    click(m.a, ok.x(), ok.y());
    m.t.deliver();
    QCOMPARE(m.w->getrealmatchlength(), 5);
    QCOMPARE(m.w->ownPhase, int(PhaseOpeningRoll));
    // Bob wins the opening throw.
    script(m.a, 2, 5);
    script(m.b, 6, 5);

    // Keeps the double to a single offer, since its conditions can hold again on later turns.
    bool doubled = false;
    Watcher* late = nullptr;
    int steps = 0;
    while (m.b->getrealscore(0) == 0 && m.b->getrealscore(1) == 0) {
        // A limit on the steps, so that a game that gets stuck fails the test instead of looping
        // forever.
        QVERIFY2(++steps < 3000, "the game did not end");
        // Alice doubles once when she may, Bob takes.
        if (!doubled && m.a->ownPhase == PhaseBeforeRoll && m.a->cubeOwner == 0) {
            doubled = true;
            // The answer is queued before DoACube runs. Bob's AnswerDouble has to wait until the
            // offer is delivered and has put him in PhaseAnswerDouble.
            m.t.queueAnswers({true});
            m.a->DoACube();
            m.t.deliver();
            QVERIFY(m.w->boxes.contains("Alice is doubling the cube."));
            QCOMPARE(m.b->ownPhase, int(PhaseAnswerDouble));
            m.b->AnswerDouble(true);
            m.t.deliver();
            QCOMPARE(m.w->cubeExponent, 1);
            QCOMPARE(m.w->cubeOwner, 0);
        } else if (!actOnce(m.t, {m.a, m.b}, false)) {
            // When neither player did anything in this step, the table's time moves on instead, so
            // that waiting timers can bring the game further.
            m.t.advance(500);
        }
        // Compared after each step and not just at the end, so a message the watcher misreads is
        // caught where it happens, even if a later one would cover it up.
        const QString diff = difference(m.w, m.b);
        QVERIFY2(diff.isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(steps).arg(diff)));
        // late is set at the end of step 20, after this check, so the second watcher is first
        // compared at step 21, once the game has moved on from what was handed over.
        if (late) {
            const QString lateDiff = difference(late, m.b);
            QVERIFY2(lateDiff.isEmpty(), qPrintable(QStringLiteral("late, step %1: %2").arg(steps).arg(lateDiff)));
        }
        // A second watcher arrives in the middle of the game and takes it over.
        if (steps == 20)
            late = m.watch(10, "Wanda");
    }
    // A short game could end before the double or before step 20. These two checks make sure that
    // both cases really took place.
    QVERIFY(doubled);
    QVERIFY(late);
    QCOMPARE(m.w->getrealscore(0) + m.w->getrealscore(1), m.b->getrealscore(0) + m.b->getrealscore(1));
    QVERIFY(m.w->boxes.last().endsWith(" won the game!"));
    // The site's dice statistics count the players' rolls only.
    QVERIFY(!m.t.seat(2)->database.filter("dicecount").isEmpty());
    // seat() is asked by user id here: 9 is Walt, who watches seat 2.
    QVERIFY(m.t.seat(9)->database.filter("dicecount").isEmpty());
    // A watcher never sent a thing.
    QVERIFY(std::none_of(m.t.wire.begin(), m.t.wire.end(),
                         [](const BGFakeTable::Wire& x) { return x.from == 9 || x.from == 10; }));
}

void TestBGWatch::sideOfMessage_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("watchedSide");
    QTest::newRow("watched player") << 2 << int(MSG_DELIVEREDMOVE) << true;
    QTest::newRow("other player") << 1 << int(MSG_DELIVEREDMOVE) << false;
    // The bot's moves are sent by the human's game with bit 0x100 set, so the bit turns the side
    // around: sender 1 with the bit moves the checkers of seat 2, and sender 2 with the bit moves
    // those of seat 1.
    QTest::newRow("bot move sent by the other player") << 1 << (MSG_DELIVEREDMOVE | 0x100) << true;
    QTest::newRow("bot move sent by the watched player") << 2 << (MSG_DELIVEREDMOVE | 0x100) << false;
}

void TestBGWatch::sideOfMessage()
{
    QFETCH(int, from);
    QFETCH(int, code);
    QFETCH(bool, watchedSide);
    Lone m;
    QVLGame* w = m.w;
    // 24 to 19 with die slot 0, never taken for an undo.
    w->GetGameMsg(from, code, 0x00001318, nullptr, 0);
    // One of the two checkers on 24 has to arrive on 19 on the side named by the row, while the
    // other side keeps its starting 2 and 0.
    const int* moved = watchedSide ? w->ownBoard : w->oppBoard;
    const int* still = watchedSide ? w->oppBoard : w->ownBoard;
    QCOMPARE(moved[24], 1);
    QCOMPARE(moved[19], 1);
    QCOMPARE(still[24], 2);
    QCOMPARE(still[19], 0);
    QCOMPARE((watchedSide ? w->turnMoves : w->oppTurnMoves)[0].from, 24);
}

void TestBGWatch::ignoredOrRefused_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("data");
    // Eight bytes for seven letters: the nick is sent with its closing null.
    const QByteArray nick("Mallory", 8);
    // A move packs one byte per field from the low end: from, to, die slot, hit point. 0x00001318
    // is from 0x18 = 24 to 0x13 = 19 in slot 0, with no hit point.
    QTest::newRow("move from a third user") << 7 << int(MSG_DELIVEREDMOVE) << 0x00001318 << nick;
    QTest::newRow("dice from a third user") << 7 << int(MSG_DELIVEREDDICE) << 0x00000403 << nick;
    QTest::newRow("bot move from a third user") << 7 << (MSG_DELIVEREDMOVE | 0x100) << 0x00001318 << nick;
    QTest::newRow("name of seat 2 from a third user") << 7 << int(MSG_MYNAME) << 0x05050002 << nick;
    QTest::newRow("buttons from a third user") << 7 << int(MSG_MYBUTTONS) << 0x7f << nick;
    QTest::newRow("sender 0") << 0 << int(MSG_DELIVEREDMOVE) << 0x00001318 << nick;
    QTest::newRow("move from 30") << 1 << int(MSG_DELIVEREDMOVE) << 0x0000131e << nick;
    // The bytes are signed: 0xfd is -3. In the same way 0xfe is the die -2 and 0xf9 the match
    // length -7 in the rows below.
    QTest::newRow("move to -3") << 1 << int(MSG_DELIVEREDMOVE) << 0x0000fd18 << nick;
    QTest::newRow("die slot 9") << 2 << int(MSG_DELIVEREDMOVE) << 0x00091318 << nick;
    // The top byte 0x28 is 40, beyond the board's last index 25; the other fields name the move 24
    // to 19 in slot 1.
    QTest::newRow("hit point 40") << 2 << int(MSG_DELIVEREDMOVE) << 0x28011318 << nick;
    QTest::newRow("undo from 30") << 2 << int(MSG_DELIVEREDUNDO) << 0x0000131e << nick;
    QTest::newRow("die 9") << 1 << int(MSG_DELIVEREDDICE) << 0x00000309 << nick;
    QTest::newRow("second die -2") << 2 << int(MSG_DELIVEREDDICE) << 0x0000fe03 << nick;
    QTest::newRow("take at cube exponent 9") << 1 << int(MSG_ACCEPTCUBE) << 9 << nick;
    QTest::newRow("resign for 500 points") << 2 << int(MSG_ACCEPTRESIGN) << 500 << nick;
    QTest::newRow("match length 0") << 1 << int(MSG_MATCHLENGTH) << 0x00000000 << nick;
    QTest::newRow("match length -7") << 1 << int(MSG_MATCHLENGTH) << 0x000000f9 << nick;
    QTest::newRow("clock from the other player") << 1 << int(MSG_TIMERINFO) << 0 << QByteArray(48, '\x7f');
    QTest::newRow("dice swapped by the other player") << 1 << int(MSG_SWAPDICE) << 1 << nick;
    QTest::newRow("code 200") << 2 << 200 << 0 << nick;

    BGGameStateData s;
    s.matchLength = 5;
    s.ownSeat = 2;
    // A side has 15 checkers, so 16 on one point cannot occur.
    s.ownBoard[6] = 16;
    QTest::newRow("game state, 16 checkers on a point") << 2 << int(MSG_GAMESTATE) << 9 << BGGameMsgCodec::gameState(s);
    // Each changed field is put back before the next one is set, so the bad values do not pile up
    // from row to row.
    s.ownBoard[6] = 5;
    s.ownDice[2] = 9;
    QTest::newRow("game state, die 9") << 2 << int(MSG_GAMESTATE) << 9 << BGGameMsgCodec::gameState(s);
    s.ownDice[2] = 0;
    s.cubeExponent = 40;
    QTest::newRow("game state, cube exponent 40") << 2 << int(MSG_GAMESTATE) << 9 << BGGameMsgCodec::gameState(s);
    s.cubeExponent = 0;
    QTest::newRow("game state for another user") << 2 << int(MSG_GAMESTATE) << 10 << BGGameMsgCodec::gameState(s);
    QTest::newRow("game state, 81 bytes") << 2 << int(MSG_GAMESTATE) << 9 << BGGameMsgCodec::gameState(s).left(81);
    // The state itself names seat 1 and comes from user 1, but Walt watches seat 2. A sender from
    // the other seat is accepted only for a bot match, which botMatchHandOver covers.
    s.ownSeat = 1;
    QTest::newRow("game state from the other seat") << 1 << int(MSG_GAMESTATE) << 9 << BGGameMsgCodec::gameState(s);

    // Positions whose every byte is in range, taken whole before: the same check as a player's.
    auto bad = [](const char* name, std::function<void(BGGameStateData&)> change) {
        BGGameStateData s = bgStartingState();
        s.matchLength = 5;
        s.ownSeat = 2;
        s.ownPhase = PhaseBeforeRoll;
        s.oppPhase = PhaseOpponentTurn;
        change(s);
        QTest::newRow(name) << 2 << int(MSG_GAMESTATE) << 9 << BGGameMsgCodec::gameState(s);
    };
    bad("game state, 250-250 in a 5-point match", [](BGGameStateData& s) { s.ownScore = s.oppScore = 250; });
    bad("game state, cube owner -199", [](BGGameStateData& s) { s.cubeOwner = -199; });
    bad("game state, phase 200", [](BGGameStateData& s) { s.ownPhase = 200; });
    // Point 13 starts with five checkers. With four the side adds up to 14, although every single
    // point holds a possible number.
    bad("game state, 14 checkers on a side", [](BGGameStateData& s) { s.oppBoard[13] = 4; });
}

void TestBGWatch::ignoredOrRefused()
{
    QFETCH(int, from);
    QFETCH(int, code);
    QFETCH(int, value);
    QFETCH(QByteArray, data);
    Lone m;
    QVLGame* w = m.w;
    w->setrealdice(0, 3);
    w->setrealdice(1, 4);
    // The snapshot is taken after the dice are set and compared as a whole after the message. A
    // refused value must also leave no box on the screen, hence the second check.
    const QByteArray before = snapshot(w);
    w->GetGameMsg(from, code, value, data.data(), data.size());
    QCOMPARE(snapshot(w), before);
    QVERIFY(m.w->boxes.isEmpty());
}

void TestBGWatch::botMatchHandOver()
{
    // A watcher of the bot's seat gets the human's view with the sides exchanged.
    Lone m;
    QVLGame* w = m.w;
    BGGameStateData s = stateOf(w);
    // Alice plays the bot and sends the state as seat 1, her own view. The watcher looks from the
    // bot's seat, so what is own in the message must end up as opp with him.
    s.ownSeat = 1;
    s.botMatch = true;
    s.ownScore = 3;
    s.oppScore = 1;
    s.cubeOwner = 1;
    s.cubeExponent = 1;
    s.ownTurn = true;
    s.ownDice[0] = 5;
    // A negative die is allowed in a handed-over state and must arrive unchanged, although a dice
    // message with -2 is refused.
    s.ownDice[1] = -2;
    // One of the five checkers on 6 goes to index 0, so the side still adds up to 15 and passes
    // the check of the position.
    s.oppBoard[6] = 4;
    s.oppBoard[0] = 1;
    QByteArray data = BGGameMsgCodec::gameState(s);
    w->GetGameMsg(1, MSG_GAMESTATE, 9, data.data(), data.size());
    // Each pair arrives exchanged: the score 3-1 becomes 1-3, cube owner 1 becomes 0, and the
    // sender's turn becomes the opponent's turn.
    QCOMPARE(w->getrealscore(0), 1);
    QCOMPARE(w->getrealscore(1), 3);
    QCOMPARE(w->cubeOwner, 0);
    QCOMPARE(w->ownBoard[6], 4);
    QCOMPARE(w->oppDice[0], 5);
    QCOMPARE(w->oppDice[1], -2);
    QVERIFY(!w->ownTurn);
    QCOMPARE(w->ownPhase, int(PhaseOpponentTurn));
    // The bot has no user id, so the watched seat holds 0 and the name is filled in as "Bot".
    QCOMPARE(w->seatUserIds[0], 0);
    QCOMPARE(w->playerNames[0], "Bot");
    QVERIFY(w->botMatch);
}

void TestBGWatch::enteringAfterTheMatch_data()
{
    QTest::addColumn<bool>("watchedWon");
    QTest::newRow("the watched player won") << true;
    QTest::newRow("the watched player lost by a gammon") << false;
}

void TestBGWatch::enteringAfterTheMatch()
{
    QFETCH(bool, watchedWon);
    // Bob (seat 2) wins or loses a 3-point match; a watcher who comes later gets the position as
    // his side keeps it.
    Table m;
    // The end of the match is set up directly in Bob's game instead of being played, since only
    // the state he keeps afterwards matters here.
    m.b->setrealmatchlength(3);
    m.b->ownPhase = PhaseMoving;
    m.b->oppPhase = PhaseOpponentTurn;
    if (watchedWon) {
        m.b->setrealscore(0, 3);
        m.b->setrealscore(1, 1);
        m.b->DoEndMatch_Winner(1, 0);
    } else {
        m.b->setrealscore(0, 1);
        m.b->setrealscore(1, 4);
        m.b->DoEndMatch_Loser(2);
    }
    // The messages about the end of the match have to be through before the late watcher joins, so
    // that he depends on the hand-over alone.
    m.t.deliver();
    Watcher* late = m.watch(10, "Wendy");
    QCOMPARE(late->ownPhase, int(PhaseMatchOver));
    // Winning clears part of the winner's state: from 3-1 in a 3-point match, length and
    // opponent's score become 0 and his own 3 stays. The loser keeps all of it, length 3 and score
    // 1-4.
    QCOMPARE(late->getrealmatchlength(), watchedWon ? 0 : 3);
    QCOMPARE(late->getrealscore(0), watchedWon ? 3 : 1);
    QCOMPARE(late->getrealscore(1), watchedWon ? 0 : 4);
}

void TestBGWatch::noNewMatchLine()
{
    Lone m;
    // Seventeen bytes: twelve for the tagged name, a null and "tail". The nick must end at the
    // null, so "tail" may not show up in the chat, and the tags reach AddChat as they are.
    QByteArray nick("<b>Alice</b>\0tail", 17);
    m.w->GetGameMsg(1, MSG_NONEWMATCH, 0, nick.data(), nick.size());
    // The line goes to the chat's AddChat, which escapes the nick before the rich text.
    QCOMPARE(m.t.seat(9)->chat.mid(m.t.seat(9)->chat.size() - 2),
             (QStringList{BGServer + "|<b>Alice</b> has chosen not to start a New Match",
                          BGServer + "|Players must leave the table and sit down again to start a new match"}));
}

void TestBGWatch::clicks_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<QPoint>("at");
    // Names the one entry of the state map in clicks() that must change; empty means that none
    // may. The box text has %1 where ON or OFF goes.
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("box");
    QTest::newRow("flat sound") << true << QPoint(760, 95) << "sound"
                                << "0|Sound turned %1|Notification";
    QTest::newRow("flat auto-done") << true << QPoint(680, 95) << "autoDone"
                                    << "0|Auto-Done turned %1|Notification";
    QTest::newRow("flat auto-roll") << true << QPoint(680, 110) << "autoRoll"
                                    << "0|Auto-Roll turned %1|Notification";
    QTest::newRow("flat pips") << true << QPoint(760, 110) << "pips"
                               << "";
    QTest::newRow("flat match log") << true << QPoint(800, 80) << "matchLog"
                                    << "";
    QTest::newRow("flat options") << true << QPoint(726, 120) << "options"
                                  << "";
    // On the 3D board a click on the check boxes opens the options page and leaves the switches as
    // they are; on the flat board the same settings are switched directly.
    QTest::newRow("3D check boxes open the options") << false << QPoint(40, 20) << "options"
                                                     << "";
    QTest::newRow("3D match log beyond the boxes") << false << QPoint(100, 5) << "matchLog"
                                                   << "";
    QTest::newRow("3D stone") << false << QPoint(750, 40) << "stone1"
                              << "";
    QTest::newRow("3D to flat") << false << QPoint(750, 90) << "flat"
                                << "";
    QTest::newRow("flat to 3D") << true << QPoint(750, 145) << "flat"
                                << "";
    QTest::newRow("outside every area") << false << QPoint(400, 300) << ""
                                        << "";
}

void TestBGWatch::clicks()
{
    QFETCH(bool, flat);
    QFETCH(QPoint, at);
    QFETCH(QString, changed);
    QFETCH(QString, box);
    Table m;
    Watcher* w = m.w;
    // Set before the click because the two boards have different areas: (750, 90) switches to the
    // flat board from 3D, (750, 145) switches back.
    w->flatBoard = flat;
    w->matchClockOn = true;
    auto state = [w] {
        return QMap<QString, int>{{"sound", w->soundOn},  {"autoDone", w->autoDone},    {"autoRoll", w->autoRoll},
                                  {"pips", w->pipsOff},   {"matchLog", w->matchLogOn},  {"stone1", w->stone1},
                                  {"flat", w->flatBoard}, {"options", w->optionsOpened}};
    };
    const auto before = state();
    // The index of the first chat line the click may add. Reading it later with value() gives an
    // empty string if no line came, so the comparison fails cleanly.
    const int chatLines = m.t.seat(9)->chat.size();
    w->MouseDown(at.x(), at.y(), 1);
    auto after = state();
    // Goes through all the entries, so a click that hits its own switch and a neighbouring one as
    // well is caught.
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it.key() != changed)
            QCOMPARE(after[it.key()], it.value());
    }
    if (!changed.isEmpty())
        QVERIFY(after[changed] != before[changed]);
    // after holds the new value, so the expected box tells the state the click led to: a sound
    // switch that is now 1 must read ON.
    if (!box.isEmpty())
        QCOMPARE(m.t.seat(9)->boxes, QStringList{box.arg(after[changed] ? "ON" : "OFF")});
    else
        QVERIFY(m.t.seat(9)->boxes.isEmpty());
    if (changed == "matchLog")
        QCOMPARE(m.t.seat(9)->chat.value(chatLines),
                 BGServer + (w->matchLogOn ? "|Auto-Matchlog Save turned ON" : "|Auto-Matchlog Save turned OFF"));
    // flat is the board before the click, so a start on the flat board must end with the 3D height
    // 514, and a start in 3D with the flat height 503.
    if (changed == "flat")
        QCOMPARE(w->gameHeight, flat ? 514 : 503);
    // Nothing of a click reaches the table.
    QVERIFY(std::none_of(m.t.wire.begin(), m.t.wire.end(), [](const BGFakeTable::Wire& x) { return x.from == 9; }));
}

void TestBGWatch::matchResult_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("box");
    // The sender of the message gets the points. From 3-2, Bob's 2 make 5-2; in the next row
    // Alice's 3 lift her 2 to 5 against Bob's 3. The winner's score comes first in both texts.
    QTest::newRow("the watched player wins") << 2 << 2 << "Bob won the match/Final score 5 - 2";
    QTest::newRow("the other player wins") << 1 << 3 << "Alice won the match/Final score 5 - 3";
}

// The end of a watched match: the box names the winner and the final score, and stays on
// through later redraws; a watcher never gets the start panel.
void TestBGWatch::matchResult()
{
    QFETCH(int, from);
    QFETCH(int, points);
    QFETCH(QString, box);
    Lone m;
    m.w->setrealscore(0, 3);
    m.w->setrealscore(1, 2);
    const QByteArray nick = from == 1 ? QByteArray("Alice") : QByteArray("Bob");
    m.w->GetGameMsg(from, MSG_ACCEPTRESIGN, points, const_cast<char*>(nick.constData()), nick.size());
    QCOMPARE(m.w->ownPhase, int(PhaseMatchOver));
    QCOMPARE(m.w->twoLines.last(), box);
    // Emptied so that the next comparison proves that Redraw itself brings the box back, and
    // exactly once.
    m.w->twoLines.clear();
    m.w->Redraw();
    QCOMPARE(m.w->twoLines, QStringList{box});
    // A click in the middle of the board must not leave PhaseMatchOver, the phase that keeps the
    // result on the screen.
    m.w->MouseDown(400, 300, 1);
    QCOMPARE(m.w->ownPhase, int(PhaseMatchOver));
}

QTEST_MAIN(TestBGWatch)
#include "tst_bgwatch.moc"
