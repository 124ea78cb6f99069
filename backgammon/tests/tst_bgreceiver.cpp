// The player's receiver for the start of a match: who may send what, and what it changes.
#include "BGGameMsgCodec.h"
#include "BGMessageCodes.h"
#include "BGStates.h"
#include "BGTableOptions.h"
#include "QVLGame.h"
#include "support/BGClicks.h"
#include "support/BGFakeTable.h"

#include "TraceRecorder.h"

#include <QtTest>

#include <functional>

namespace
{

// Two players who know each other: Alice (1) at seat 1, Bob (2) at seat 2.
struct Pair {
    BGFakeTable t;
    QVLGame* a;
    QVLGame* b;
    Pair()
    {
        // The third argument is the seat: a positive number sits down to play there, while a
        // negative one, as with Walt's -1 and -2 further down, watches that seat.
        a = t.place(1, "Alice", 1);
        b = t.place(2, "Bob", 2);
        // Index 1 is the side opposite the viewer, not table seat 1, so each player holds the
        // other's user id there. Index 0 stands for the viewer's own or watched side. The receiver
        // measures senders against these ids, so without them Bob's messages would count as
        // foreign.
        a->seatUserIds[1] = 2;
        b->seatUserIds[1] = 1;
    }
};

// A position as a player hands it over: the starting board on both sides, seat 2 sending.
BGGameStateData startState()
{
    BGGameStateData s = bgStartingState();
    s.ownSeat = 2;
    return s;
}

// One of Alice's table messages (seat 1): a game state goes to each receiver with his own id.
struct Sent {
    int code = 0;
    int value = 0;
    QByteArray data;
};
using Sends = QVector<Sent>;

// Alice's side of a match at rest, in play, or as the winner keeps it after the end.
BGGameStateData aliceState(int length, int alice, int bob, int phase)
{
    // Own and opp are seen from Alice, so aliceState(5, 2, 1, PhaseBeforeRoll) means Alice 2, Bob
    // 1 in a match to 5, with Alice on roll. Both sides get the same phase except in that one
    // case, since two sides cannot be on roll at once. Any other phase in play has to be corrected
    // by the caller, as honestEnd does.
    BGGameStateData s = bgStartingState();
    s.ownSeat = 1;
    s.matchLength = length;
    s.ownScore = alice;
    s.oppScore = bob;
    s.ownPhase = s.oppPhase = phase;
    if (phase == PhaseBeforeRoll) {
        s.oppPhase = PhaseOpponentTurn;
        s.ownTurn = true;
    }
    return s;
}

// The 0 is only a filler: plantedOrders replaces it with the receiver's own user id, 2 for Bob and
// 9 for Walt.
Sent stateSent(const BGGameStateData& s)
{
    return {MSG_GAMESTATE, 0, BGGameMsgCodec::gameState(s)};
}

// The fields after the length are match clock, timer and clock preset, so this is a plain match
// without either clock.
Sent lengthSent(int length)
{
    return {MSG_MATCHLENGTH, int(BGGameMsgCodec::matchLengthValue({length, false, false, 0})), {}};
}

const Sent kNewMatch{MSG_NEWMATCH, 0, {}};
const Sent kDice{MSG_DELIVEREDDICE, int(BGGameMsgCodec::diceValue(3, 4, 4)), {}};
const Sent kEndMove{MSG_ENDMOVE, 0, {}};

// An honest end at 6-3 in a match to 7: Alice, on roll with 6-6, bears off her last two checkers
// and ends her move. Bob, who has one checker off, loses a single game.
Sends honestEnd()
{
    // At 6-3 a single game is enough: 6 + 1 = 7 ends the match. With a higher prize or a lower
    // score the rows built on this would test another ending.
    BGGameStateData s = aliceState(7, 6, 3, PhaseMoving);
    // aliceState has put both sides in PhaseMoving, because it only splits the phases for
    // PhaseBeforeRoll. Bob's phase and the turn are set by hand so that just Alice is moving.
    s.oppPhase = PhaseOpponentTurn;
    s.ownTurn = true;
    std::fill(s.ownBoard, s.ownBoard + 26, 0);
    std::fill(s.oppBoard, s.oppBoard + 26, 0);
    // Index 0 counts the checkers already off. Both sides must add up to 15 or the receiver
    // refuses the state: 13 + 2 for Alice, 1 + 14 for Bob.
    s.ownBoard[0] = 13;
    s.ownBoard[6] = 2;
    s.oppBoard[0] = 1;
    s.oppBoard[1] = 14;
    for (int& die : s.ownDice)
        die = 6;
    // The state has to come first, since the two moves from point 6 to 0 and the end of move only
    // make sense on this board. Each move uses its own die, slot 0 and then slot 1.
    Sends out{stateSent(s)};
    for (int slot = 0; slot < 2; ++slot)
        out << Sent{MSG_DELIVEREDMOVE, int(BGGameMsgCodec::moveValue({6, 0, slot, 0})), {}};
    return out << kEndMove;
}

} // namespace

// QTest keeps the row values in QVariant, so a column of type Sends needs this declaration. The
// macro specialises a global Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Sends)

class TestBGReceiver : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the tests through these private slots. A slot ending in _data is not a test of
    // its own: it fills the table for the slot of the same name, which then runs once per row.
    // Each test builds its own Pair, so no seating or score carries over from one to the next.
    void nameOnlyFromTheReportedSeat();
    void readyToStart();
    void gameStateOncePerSeating();
    void gameStateSwapped();
    void gameStateRefused_data();
    void gameStateRefused();
    void botMatchOnlyForWatchers();
    void pseudoSendersFromTheLobby_data();
    void pseudoSendersFromTheLobby();
    void otherStartMessages();
    void foreignSendersChangeNothing_data();
    void foreignSendersChangeNothing();
    void buttonsFromTheOtherSide();
    void matchLength_data();
    void matchLength();
    void matchLengthOutOfRange();
    void matchLengthAfterState_data();
    void matchLengthAfterState();
    void plantedOrders_data();
    void plantedOrders();
};

void TestBGReceiver::nameOnlyFromTheReportedSeat()
{
    Pair p;
    char nick[] = "Robert";
    // The expected warning has to be announced before the call that causes it. This is also a
    // check: Qt Test fails the test if the announced message does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("name of seat 2 from user 9 ignored"));
    // The value carries the seat that the name is for, and the length 7 counts the six letters of
    // the name and the closing zero. User 9 sits at neither seat, so even a correct seat number
    // does not help him.
    p.a->GetGameMsg(9, MSG_MYNAME, int(BGGameMsgCodec::myNameValue(2)), nick, 7);
    QVERIFY(!p.a->playerNames[1]);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("name of seat 1 from user 2 ignored"));
    // Bob is a known sender here, but he names Alice's seat. Sender and seat have to match, not
    // just one of them.
    p.a->GetGameMsg(2, MSG_MYNAME, int(BGGameMsgCodec::myNameValue(1)), nick, 7);
    QVERIFY(!p.a->playerNames[1]);
    p.a->GetGameMsg(2, MSG_MYNAME, int(BGGameMsgCodec::myNameValue(2)), nick, 7);
    QCOMPARE(QByteArray(p.a->playerNames[1]), QByteArray("Robert"));
    QCOMPARE(p.a->seatedCount, 1);
    // An unterminated name longer than the field is cut to 24 characters.
    QByteArray longName(40, 'n');
    // size() does not count the zero that QByteArray keeps behind its data, so the receiver is
    // told of 40 letters and no terminator. It must cut and terminate the name itself.
    p.a->GetGameMsg(2, MSG_MYNAME, int(BGGameMsgCodec::myNameValue(2)), longName.data(), longName.size());
    QCOMPARE(QByteArray(p.a->playerNames[1]), QByteArray(24, 'n'));
}

void TestBGReceiver::readyToStart()
{
    Pair p;
    p.a->Do_SendGameMsg2(2, MSG_READYTOSTART, 100, "Alice", 0);
    // Alice's query only waits on the wire until deliver passes it on. Bob's answer is therefore
    // the last entry afterwards, going from 2 to 1 with the value 1 for a side that is free to
    // start.
    p.t.deliver();
    QCOMPARE(p.t.wire.last().from, 2);
    QCOMPARE(p.t.wire.last().to, 1);
    QCOMPARE(p.t.wire.last().value, 1);
    QVERIFY(p.t.seat(1)->services.contains("MatchQuery(1)"));
    QCOMPARE(QByteArray(p.a->matchLog.logOwnName), QByteArray("Alice"));
    // A side with a game under way answers 0.
    p.b->ownPhase = PhaseMoving;
    // Clearing the wire keeps the earlier answer of 1 out of the second check.
    p.t.wire.clear();
    p.a->Do_SendGameMsg2(2, MSG_READYTOSTART, 100, "Alice", 0);
    p.t.deliver();
    QCOMPARE(p.t.wire.last().value, 0);
}

void TestBGReceiver::gameStateOncePerSeating()
{
    Pair p;
    BGGameStateData s = startState();
    s.matchLength = 5;
    s.ownScore = 3;
    s.ownPhase = PhaseMoving;
    QByteArray bytes = BGGameMsgCodec::gameState(s);
    // The 1 is the receiver's user id, as a game state is addressed to one receiver. The sender's
    // own score of 3 arrives as Alice's opponent score, which is index 1 of getrealscore.
    p.a->GetGameMsg(2, MSG_GAMESTATE, 1, bytes.data(), bytes.size());
    QCOMPARE(p.a->getrealmatchlength(), 5);
    QCOMPARE(p.a->getrealscore(1), 3);
    QCOMPARE(p.a->oppPhase, int(PhaseMoving));
    // A second one changes nothing.
    s.matchLength = 9;
    // The bytes are a snapshot, so the changed length has to be encoded again. Otherwise the
    // second message would equal the first and a length of 5 afterwards would prove nothing.
    bytes = BGGameMsgCodec::gameState(s);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("game state from user 2 ignored"));
    // Alice is put back to idle so that the refusal cannot be explained by her being in a game:
    // one state per seating is the limit even then.
    p.a->ownPhase = PhaseIdle;
    p.a->GetGameMsg(2, MSG_GAMESTATE, 1, bytes.data(), bytes.size());
    QCOMPARE(p.a->getrealmatchlength(), 5);
}

void TestBGReceiver::gameStateSwapped()
{
    Pair p;
    BGGameStateData s = startState();
    // One checker goes from point 6 to index 0 here, and three go from point 13 to index 25 on the
    // other side. Both sides still add up to 15, which the receiver demands before it takes a
    // state.
    s.ownBoard[6] = 4;
    s.ownBoard[0] = 1;
    s.oppBoard[13] = 2;
    s.oppBoard[25] = 3;
    s.cubeOwner = 0;
    s.cubeExponent = 2;
    s.ownTurn = false;
    s.oppPhase = PhaseBeforeRoll;
    // A negative die is a legal stored value. The exchange of sides must move it to the other
    // player's dice without losing the sign, so -5 is expected again below.
    s.ownDice[0] = -5;
    s.oppDice[1] = 3;
    s.matchLength = 7;
    QByteArray bytes = BGGameMsgCodec::gameState(s);
    p.a->GetGameMsg(2, MSG_GAMESTATE, 1, bytes.data(), bytes.size());
    // From here on every own value must have come from the sender's opp value and the reverse: his
    // oppBoard[13] of 2 is now Alice's ownBoard[13], and cube owner 0, his side, has become 1.
    // Distinct numbers on the two boards make a forgotten swap visible.
    QCOMPARE(p.a->ownBoard[13], 2);
    QCOMPARE(p.a->ownBoard[25], 3);
    QCOMPARE(p.a->oppBoard[6], 4);
    QCOMPARE(p.a->oppBoard[0], 1);
    QCOMPARE(p.a->cubeOwner, 1);
    QCOMPARE(p.a->cubeExponent, 2);
    QCOMPARE(p.a->getrealmatchlength(), 7);
    // The sender said it was not his turn, so it is Alice's, and the phase he held for his
    // opponent becomes her own.
    QVERIFY(p.a->ownTurn);
    QCOMPARE(p.a->ownPhase, int(PhaseBeforeRoll));
    QCOMPARE(p.a->getrealdice(1), 3);
    QCOMPARE(p.a->oppDice[0], -5);
    QVERIFY(quint8(p.a->ownButtons) & 0x08);
    // Taking the state also makes Alice announce her buttons to the table, so an accepted state is
    // not silent.
    QCOMPARE(p.t.wire.last().code, int(MSG_MYBUTTONS));
}

void TestBGReceiver::gameStateRefused_data()
{
    QTest::addColumn<QByteArray>("state");
    QTest::addColumn<QString>("trace");
    auto row = [](const char* name, const char* trace, std::function<void(BGGameStateData&)> change) {
        // Every row starts from a state that would be taken, a match to 5 with the sender moving,
        // and then breaks it through change. The refusal can thus only come from that one change,
        // and trace names the text expected in the warning.
        BGGameStateData s = startState();
        s.matchLength = 5;
        s.ownPhase = PhaseMoving;
        s.oppPhase = PhaseOpponentTurn;
        change(s);
        QTest::newRow(name) << BGGameMsgCodec::gameState(s) << QString::fromLatin1(trace);
    };
    row("-128 checkers on a point", "checker count -128", [](BGGameStateData& s) { s.ownBoard[6] = -128; });
    row("127 checkers on a point", "checker count 127", [](BGGameStateData& s) { s.oppBoard[13] = 127; });
    // The starting position has 5 checkers on point 13, so setting 4 leaves 14 in all.
    row("14 checkers on a side", "14 checkers", [](BGGameStateData& s) { s.ownBoard[13] = 4; });
    // Nothing is off at the start, so one checker at index 0 comes on top of the 15.
    row("16 checkers on a side", "16 checkers", [](BGGameStateData& s) { s.oppBoard[0] = 1; });
    row("250-250 in a 5-point match", "score 250-250", [](BGGameStateData& s) { s.ownScore = s.oppScore = 250; });
    row("6-0 in a 5-point match", "score 6-0", [](BGGameStateData& s) { s.ownScore = 6; });
    // The owner travels as one byte, so -199 arrives as 256 - 199 = 57, and that is the number in
    // the trace.
    row("cube owner -199", "cube owner 57", [](BGGameStateData& s) { s.cubeOwner = -199; });
    row("cube owner 2", "cube owner 2", [](BGGameStateData& s) { s.cubeOwner = 2; });
    row("phase 200", "phase 200", [](BGGameStateData& s) { s.ownPhase = 200; });
    row("phase 201", "phase 201", [](BGGameStateData& s) { s.oppPhase = 201; });
    row("phase 24", "phase 24", [](BGGameStateData& s) { s.ownPhase = 24; });
    row("die 9", "stored die 9", [](BGGameStateData& s) { s.oppDice[1] = 9; });
    row("cube exponent 9", "cube exponent 9", [](BGGameStateData& s) { s.cubeExponent = 9; });
    row("match length 99", "match length 99", [](BGGameStateData& s) { s.matchLength = 99; });
    row("clock preset 4", "clock preset index 4", [](BGGameStateData& s) { s.clockIndex = 4; });
    // The sender's own side said to be at rest does not free the scores of a game in play.
    row("2-250 with the sender at match start", "score 250-2", [](BGGameStateData& s) {
        // The row name gives the scores as the receiver sees them, the trace gives the sender's
        // score first. Only ownPhase is changed to rest; oppPhase is still PhaseOpponentTurn, so
        // the game counts as in play.
        s.ownScore = 250;
        s.oppScore = 2;
        s.ownPhase = PhaseMatchStart;
        s.ownTurn = true;
    });
    row("250-250 with both at match over", "score 250-250", [](BGGameStateData& s) {
        // With both sides at rest a score may pass the length by a game, but 250 in a match to 5
        // is far beyond that.
        s.ownScore = s.oppScore = 250;
        s.ownPhase = s.oppPhase = PhaseMatchOver;
    });
    row("250-250 in play without a match length", "without a match length", [](BGGameStateData& s) {
        // Length 0 is acceptable in a winner's state after the end, as in plantedOrders_data, but
        // not while the sides are in play, where there would be no limit for the scores.
        s.matchLength = 0;
        s.ownScore = s.oppScore = 250;
    });
    // Only a watcher follows a bot match; a player would hand the other seat to the bot.
    row("a bot match", "bot match", [](BGGameStateData& s) { s.botMatch = true; });
}

void TestBGReceiver::gameStateRefused()
{
    QFETCH(QByteArray, state);
    QFETCH(QString, trace);
    Pair p;
    // The state block serves as a snapshot: comparing it afterwards catches a state that was
    // partly copied before the bad value was found.
    const QByteArray before = p.a->stateBlock();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(trace)));
    p.a->GetGameMsg(2, MSG_GAMESTATE, 1, state.data(), state.size());
    QCOMPARE(p.a->stateBlock(), before);
    // A refusal sends no answer, keeps the opponent's seat and fills in no name.
    QVERIFY(p.t.wire.isEmpty());
    QCOMPARE(p.a->seatUserIds[1], 2);
    QVERIFY(!p.a->playerNames[1]);
    // A sound state that follows is still taken.
    BGGameStateData s = startState();
    // Only one state is taken per seating, so this also shows that a refused one does not use up
    // that chance. Without it a single bad message would lock out the real position.
    s.matchLength = 5;
    s.oppScore = 4;
    QByteArray good = BGGameMsgCodec::gameState(s);
    p.a->GetGameMsg(2, MSG_GAMESTATE, 1, good.data(), good.size());
    QCOMPARE(p.a->getrealmatchlength(), 5);
    QCOMPARE(p.a->getrealscore(0), 4);
}

// The same state with the bot-match flag from Bob: Alice, his opponent, refuses it and keeps
// taking his messages; Walt, who watches Bob's seat, takes it and shows the bot opposite Bob.
void TestBGReceiver::botMatchOnlyForWatchers()
{
    Pair p;
    QVLGame* w = p.t.place(9, "Walt", -2);
    // Walt sees the table from Bob's side, so index 0 is Bob and index 1 is Alice. This is the
    // reverse of Alice's own view.
    w->seatUserIds[0] = 2;
    w->seatUserIds[1] = 1;
    BGGameStateData s = startState();
    s.matchLength = 5;
    s.ownScore = 1;
    s.ownPhase = PhaseBeforeRoll;
    s.oppPhase = PhaseOpponentTurn;
    s.botMatch = true;
    QByteArray bytes = BGGameMsgCodec::gameState(s);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("bot match"));
    p.a->GetGameMsg(2, MSG_GAMESTATE, 1, bytes.data(), bytes.size());
    QVERIFY(!p.a->botMatch);
    QCOMPARE(p.a->seatUserIds[1], 2);
    QCOMPARE(p.a->getrealmatchlength(), 0);
    char nick[] = "Robert";
    p.a->GetGameMsg(2, MSG_MYNAME, int(BGGameMsgCodec::myNameValue(2)), nick, 7);
    QCOMPARE(QByteArray(p.a->playerNames[1]), QByteArray("Robert"));

    // The receiver is given a writable buffer, so the state is encoded afresh for Walt and his
    // result cannot depend on Alice's call.
    bytes = BGGameMsgCodec::gameState(s);
    w->GetGameMsg(2, MSG_GAMESTATE, 9, bytes.data(), bytes.size());
    QVERIFY(w->botMatch);
    QCOMPARE(w->getrealmatchlength(), 5);
    // For a watcher of the sender's seat nothing is swapped: Bob's score of 1 stays at index 0,
    // where Alice would have had it at index 1.
    QCOMPARE(w->getrealscore(0), 1);
    // The id 0 stands for the bot and replaces Alice's id, which was set above.
    QCOMPARE(w->seatUserIds[1], 0);
    QCOMPARE(QByteArray(w->playerNames[1]), QByteArray("Bot"));
}

void TestBGReceiver::pseudoSendersFromTheLobby_data()
{
    QTest::addColumn<int>("sender");
    QTest::addColumn<bool>("botMatch");
    QTest::newRow("0") << 0 << false;
    QTest::newRow("-1") << -1 << false;
    // The sender is a signed int, so these large unsigned ids turn negative: 2^31 becomes the
    // smallest int and 2^32 - 2 becomes -2.
    QTest::newRow("2^31") << int(0x80000000u) << false;
    QTest::newRow("2^32 - 2") << int(0xfffffffeu) << false;
    // In a bot match the bot acts by direct call, never through the lobby.
    QTest::newRow("0 in a bot match") << 0 << true;
    QTest::newRow("-1 in a bot match") << -1 << true;
}

void TestBGReceiver::pseudoSendersFromTheLobby()
{
    QFETCH(int, sender);
    QFETCH(bool, botMatch);
    Pair p;
    p.a->SetNewBoard();
    p.a->setrealmatchlength(5);
    // The position is made ready for Bob to move 5 and 3, so that the move below fits it and only
    // the sender can be the reason to refuse it.
    p.a->ownPhase = PhaseOpponentTurn;
    p.a->oppPhase = PhaseMoving;
    p.a->oppDice[0] = 5;
    p.a->oppDice[1] = 3;
    if (botMatch) {
        p.a->botMatch = true;
        // Here a sender of 0 equals the id of the opposite seat. A plain comparison with
        // seatUserIds would let it through, so this row needs a check of its own in the receiver.
        p.a->seatUserIds[1] = 0;
    }
    const QByteArray before = p.a->stateBlock();
    char nick[] = "Bob";
    // A move of the other side, and the drop of a double never offered.
    p.a->GetGameMsg(sender, MSG_DELIVEREDMOVE, 0x00001318, nick, 4);
    p.a->GetGameMsg(sender, MSG_REJECTCUBE, 0, nick, 4);
    QCOMPARE(p.a->stateBlock(), before);
    QCOMPARE(p.a->getrealscore(0), 0);
    QCOMPARE(p.a->oppBoard[24], 2);
    // The same from the seated opponent is applied.
    if (!botMatch) {
        // This is the counter-check: the very same message from user 2 moves one of the two
        // checkers from 24 to 19. Without it the refusals above could be due to a move that nobody
        // could make.
        p.a->GetGameMsg(2, MSG_DELIVEREDMOVE, 0x00001318, nick, 4);
        QCOMPARE(p.a->oppBoard[24], 1);
        QCOMPARE(p.a->oppBoard[19], 1);
    }
}

void TestBGReceiver::otherStartMessages()
{
    Pair p;
    char bob[] = "Bob";
    p.a->GetGameMsg(2, MSG_NONEWMATCH, 0, bob, 4);
    QCOMPARE(p.t.seat(1)->chat, (QStringList{"Server*BG|Bob has chosen not to start a New Match",
                                             "Server*BG|Players must leave the table and sit down again to start a "
                                             "new match"}));
    p.a->GetGameMsg(2, MSG_NOHITPLAYON, 1, nullptr, 0);
    QVERIFY(p.a->noHitRule);
    p.a->GetGameMsg(2, MSG_NOHITPLAYON, 0, nullptr, 0);
    QVERIFY(!p.a->noHitRule);
    int opp[26] = {}, own[26] = {};
    opp[0] = 15;
    own[25] = 1;
    QByteArray rehash = BGGameMsgCodec::rehash(opp, own);
    // The boards are named from the sender's side, so the first one, his opponent's, ends up as
    // Alice's ownBoard.
    p.a->GetGameMsg(2, MSG_2REHASH, 0, rehash.data(), rehash.size());
    QCOMPARE(p.a->ownBoard[0], 15);
    QCOMPARE(p.a->oppBoard[25], 1);
    p.a->GetGameMsg(2, MSG_BOOT, 0, nullptr, 0);
    QVERIFY(p.t.seat(1)->services.contains("ExitGame()"));
}

void TestBGReceiver::foreignSendersChangeNothing_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("value");
    QTest::newRow("no hit") << int(MSG_NOHITPLAYON) << 1;
    QTest::newRow("boot") << int(MSG_BOOT) << 0;
    QTest::newRow("new match") << int(MSG_NEWMATCH) << 0;
    QTest::newRow("ready") << int(MSG_READYTOSTART) << 100;
    QTest::newRow("rehash") << int(MSG_2REHASH) << 0;
    QTest::newRow("no new match") << int(MSG_NONEWMATCH) << 0;
}

void TestBGReceiver::foreignSendersChangeNothing()
{
    QFETCH(int, code);
    QFETCH(int, value);
    Pair p;
    p.a->ownPhase = PhaseMoving;
    const QByteArray before = p.a->stateBlock();
    QByteArray data(52, '\x03');
    // User 77 sits at neither seat. The refusal must be silent towards the player as well: no
    // answer, no note and no chat line.
    p.a->GetGameMsg(77, code, value, data.data(), data.size());
    QCOMPARE(p.a->stateBlock(), before);
    QVERIFY(p.t.wire.isEmpty());
    QVERIFY(p.t.seat(1)->notes.isEmpty());
    QVERIFY(p.t.seat(1)->chat.isEmpty());
}

void TestBGReceiver::buttonsFromTheOtherSide()
{
    Pair p;
    // The buttons are a set of bits passed through a signed value: -104 is 256 - 104 = 152, or
    // 0x98, as an unsigned byte.
    p.a->GetGameMsg(2, MSG_MYBUTTONS, -104, nullptr, 0);
    QCOMPARE(int(quint8(p.a->oppButtons)), 0x98);
    // The count is taken after the first message, so the last check covers just the three direct
    // calls, including the one that is taken.
    const int lines = p.a->debugLog.lineCount();
    // The own seat's id without the bot bit, or another id with it, leaves the buttons alone.
    p.a->Do_Receive_Player(1, MSG_MYBUTTONS, 0x10, nullptr, 0);
    QCOMPARE(int(quint8(p.a->oppButtons)), 0x98);
    p.a->Do_Receive_Player(2, 0x100 | MSG_MYBUTTONS, 0x10, nullptr, 0);
    QCOMPARE(int(quint8(p.a->oppButtons)), 0x98);
    // The bot acts under the id of the own seat and is told apart by the 0x100 bit, so both
    // together are needed before the buttons change.
    p.a->Do_Receive_Player(1, 0x100 | MSG_MYBUTTONS, 0x10, nullptr, 0);
    QCOMPARE(int(quint8(p.a->oppButtons)), 0x10);
    QCOMPARE(p.a->debugLog.lineCount(), lines);
}

void TestBGReceiver::matchLength_data()
{
    QTest::addColumn<quint32>("value");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("clock");
    QTest::addColumn<int>("reserve");
    QTest::addColumn<QString>("optionsLine");
    QTest::newRow("3 points") << BGGameMsgCodec::matchLengthValue({3, false, false, 0}) << 3 << false << 0 << "";
    QTest::newRow("7 points, clock preset 2")
        << BGGameMsgCodec::matchLengthValue({7, true, false, 2}) << 7 << true << 1260 << "Match Options|Match Clock On";
    QTest::newRow("5 points, timer, preset 0") << BGGameMsgCodec::matchLengthValue({5, true, true, 0}) << 5 << true
                                               << 420 << "Match Options|Timer On, Match Clock On";
}

void TestBGReceiver::matchLength()
{
    QFETCH(quint32, value);
    QFETCH(int, length);
    QFETCH(bool, clock);
    QFETCH(int, reserve);
    QFETCH(QString, optionsLine);
    Pair p;
    p.b->GetGameMsg(1, MSG_MATCHLENGTH, int(value), nullptr, 0);
    QCOMPARE(p.b->getrealmatchlength(), length);
    QCOMPARE(p.b->matchClockOn, clock);
    QCOMPARE(p.b->ownPhase, int(PhaseOpeningRoll));
    QCOMPARE(p.b->oppPhase, int(PhaseOpeningRoll));
    // An accepted length also opens the match log: the first record, kind -1, holds the length,
    // and the record of kind -2 follows it.
    QCOMPARE(p.b->matchLog.record(0, 0)->kind, -1);
    QCOMPARE(int(p.b->matchLog.record(0, 0)->ownCode), length);
    QCOMPARE(p.b->matchLog.record(0, 1)->kind, -2);
    // The match clock needs 35 more in height, 514 against 479, so the length message also changes
    // the layout.
    QCOMPARE(p.b->gameHeight, clock ? 514 : 479);
    QCOMPARE(p.b->matchClock.reserveLimit, reserve);
    // A new match starts with the full reserve, so what is left equals the limit.
    QCOMPARE(p.b->matchClock.ownReserveLeft, reserve);
    QCOMPARE(p.t.seat(2)->chat, optionsLine.isEmpty() ? QStringList() : QStringList{optionsLine});
    QCOMPARE(p.t.wire.last().code, int(MSG_PLAYSOUND));
    QCOMPARE(p.t.wire.last().to, 1);
    QCOMPARE(p.t.wire.last().value, 4017);
    // Nothing is delivered in this test, so all six entries are Bob's own. An extra or missing one
    // means that the start has changed what the other side gets to hear.
    QCOMPARE(p.t.wire.size(), 6); // five button changes, then the sound
}

void TestBGReceiver::matchLengthOutOfRange()
{
    Pair p;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("match length 0 out of range"));
    // The lowest byte is the length, here 0. Such a message is dropped as a whole: Bob stays idle
    // and sends nothing.
    p.b->GetGameMsg(1, MSG_MATCHLENGTH, 0x100, nullptr, 0);
    QCOMPARE(p.b->ownPhase, int(PhaseIdle));
    QVERIFY(p.t.wire.isEmpty());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("clock preset index 7 out of range"));
    // The lowest byte gives a length of 3 and the highest a preset of 7. Only the preset is
    // refused: the default index stays 0 and the reserve is worked out from that, 240 for 3
    // points.
    p.b->GetGameMsg(1, MSG_MATCHLENGTH, 0x07000103, nullptr, 0);
    QCOMPARE(defaultClockIndex, 0);
    QCOMPARE(p.b->matchClock.reserveLimit, 240);
}

void TestBGReceiver::matchLengthAfterState_data()
{
    QTest::addColumn<int>("ownScore");
    QTest::addColumn<int>("oppScore");
    QTest::addColumn<int>("stateLength");
    QTest::addColumn<int>("cubeExponent");
    QTest::addColumn<bool>("newMatch");
    QTest::addColumn<bool>("taken");
    // At rest the scores may pass the length by a game; a match of 5 must not start from them.
    QTest::newRow("200-200 at rest, then 5 points") << 200 << 200 << 64 << 6 << false << false;
    QTest::newRow("3-7 match over, then 5 points") << 3 << 7 << 7 << 0 << false << false;
    // This is the same position as the row above. The only difference is the new match message,
    // which clears 3-7 before the length arrives.
    QTest::newRow("3-7 match over, new match of 5 points") << 3 << 7 << 7 << 0 << true << true;
}

// Alice (seat 1) hands Bob and Walt, who watches her seat, a position with both sides at rest,
// then starts a match of 5 points: by the panel (a new match first) or by the length alone.
void TestBGReceiver::matchLengthAfterState()
{
    QFETCH(int, ownScore);
    QFETCH(int, oppScore);
    QFETCH(int, stateLength);
    QFETCH(int, cubeExponent);
    QFETCH(bool, newMatch);
    QFETCH(bool, taken);
    Pair p;
    QVLGame* w = p.t.place(9, "Walt", -1);
    w->seatUserIds[0] = 1;
    w->seatUserIds[1] = 2;
    BGGameStateData s = bgStartingState();
    s.ownSeat = 1;
    s.matchLength = stateLength;
    s.cubeExponent = cubeExponent;
    s.ownScore = ownScore;
    s.oppScore = oppScore;
    s.ownPhase = s.oppPhase = PhaseMatchOver;
    QByteArray bytes = BGGameMsgCodec::gameState(s);
    p.b->GetGameMsg(1, MSG_GAMESTATE, 2, bytes.data(), bytes.size());
    w->GetGameMsg(1, MSG_GAMESTATE, 9, bytes.data(), bytes.size());
    for (QVLGame* g : {p.b, w}) {
        QCOMPARE(g->getrealmatchlength(), stateLength);
        QCOMPARE(g->ownPhase, int(PhaseMatchOver));
    }
    // Alice's score is the opponent's for Bob and the watched side's for Walt, hence index 1 for
    // one and index 0 for the other.
    QCOMPARE(p.b->getrealscore(1), ownScore);
    QCOMPARE(w->getrealscore(0), ownScore);

    const int length = 5;
    // The snapshots are taken after the state has gone in, so they measure the length message
    // alone.
    const QByteArray bobBefore = p.b->stateBlock();
    const QByteArray waltBefore = w->stateBlock();
    if (newMatch) {
        // The OK button of the panel works from the chosen length and the match start phase, so
        // both must be set before the click.
        p.a->chosenMatchLength = length;
        p.a->ownPhase = PhaseMatchStart;
        const QPoint ok = okPoint(p.a);
        click(p.a, ok.x(), ok.y());
    } else {
        // Two warnings are expected because both receivers refuse for themselves: the first text
        // is Bob's as a player, the second Walt's as a watcher.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Backgammon: match length message: score "));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Backgammon: watched match length: score "));
        p.a->Do_SendGameMsg(MSG_MATCHLENGTH, int(BGGameMsgCodec::matchLengthValue({length, false, false, 0})));
    }
    // Delivered messages stay on the wire, so any answer from Bob would raise this count.
    const int sent = p.t.wire.size();
    p.t.deliver();
    if (!taken) {
        QCOMPARE(p.b->stateBlock(), bobBefore);
        QCOMPARE(w->stateBlock(), waltBefore);
        QCOMPARE(p.b->ownPhase, int(PhaseMatchOver));
        QCOMPARE(w->ownPhase, int(PhaseMatchOver));
        QCOMPARE(p.t.wire.size(), sent); // Bob answers nothing
        return;
    }
    for (QVLGame* g : {p.b, w}) {
        QCOMPARE(g->getrealmatchlength(), length);
        QCOMPARE(g->getrealscore(0), 0);
        QCOMPARE(g->getrealscore(1), 0);
        QCOMPARE(g->ownPhase, int(PhaseOpeningRoll));
        QCOMPARE(g->oppPhase, int(PhaseOpeningRoll));
    }
    QCOMPARE(p.t.wire.last().code, int(MSG_PLAYSOUND));
}

void TestBGReceiver::plantedOrders_data()
{
    QTest::addColumn<Sends>("sends");
    QTest::addColumn<bool>("taken");
    const BGGameStateData restingAt14 = aliceState(5, 1, 4, PhaseMatchStart);
    const BGGameStateData winner = aliceState(0, 9, 0, PhaseMatchOver);
    const BGGameStateData inPlay = aliceState(5, 2, 1, PhaseBeforeRoll);
    // At rest a score may pass the length by a game: the loser's side keeps the winner's score.
    const BGGameStateData loserAt10 = aliceState(5, 10, 0, PhaseMatchOver);
    BGGameStateData at250 = aliceState(64, 250, 250, PhaseMatchOver);
    // The cube at 2^6 = 64 makes 250 believable after a match to 64: a triple game is worth 192,
    // and 63 + 192 = 255. The state has to be taken, or the dice sent after it would not be what
    // the row tests.
    at250.cubeExponent = 6;
    const BGGameStateData bothAtLength = aliceState(5, 5, 5, PhaseBeforeRoll);
    const BGGameStateData loserEnd = aliceState(7, 3, 7, PhaseMatchOver);
    const BGGameStateData winnerEnd = aliceState(0, 7, 0, PhaseMatchOver);

    // A match length puts both sides in play from the scores held: only 0-0 is a start.
    QTest::newRow("planted: length after a state at rest, 1-4 of 5")
        << Sends{stateSent(restingAt14), lengthSent(5)} << false;
    QTest::newRow("planted: length after a winner's state, 9-0 of 9")
        << Sends{stateSent(winner), lengthSent(9)} << false;
    // The parentheses make the length part of the message list. Without them it would be streamed
    // into the row as a further column.
    QTest::newRow("planted: length after an honest end, 7-3 of 7") << (honestEnd() << lengthSent(7)) << false;
    QTest::newRow("planted: length after a hand-over in play, 2-1 of 5")
        << Sends{stateSent(inPlay), lengthSent(5)} << false;
    // Dice or an end of move put a side in play from a state at rest, or from nothing.
    QTest::newRow("planted: dice from rest at 0-10 of 5") << Sends{stateSent(loserAt10), kDice} << false;
    QTest::newRow("planted: end of move from rest at 0-10 of 5") << Sends{stateSent(loserAt10), kEndMove} << false;
    QTest::newRow("planted: dice from rest at 250-250 of 64") << Sends{stateSent(at250), kDice} << false;
    QTest::newRow("planted: end of move from rest at 250-250 of 64") << Sends{stateSent(at250), kEndMove} << false;
    QTest::newRow("planted: dice from idle") << Sends{kDice} << false;
    QTest::newRow("planted: end of move from idle") << Sends{kEndMove} << false;
    // A double, a take or a pause would put a side in play from rest just as well.
    QTest::newRow("planted: double from rest at 0-10 of 5")
        << Sends{stateSent(loserAt10), Sent{MSG_CUBING, 1, {}}} << false;
    QTest::newRow("planted: take from rest at 0-10 of 5")
        << Sends{stateSent(loserAt10), Sent{MSG_ACCEPTCUBE, 1, {}}} << false;
    QTest::newRow("planted: pause from idle") << Sends{Sent{MSG_PAUSERESPONSE, 1, {}}} << false;
    // With a single message the state itself is the one on trial. A side that has reached the
    // length has won, so a position in play at 5-5 of 5 cannot exist.
    QTest::newRow("planted: both at the length in play, 5-5 of 5") << Sends{stateSent(bothAtLength)} << false;
    QTest::newRow("planted: one at the length in play, 5-2 of 5")
        << Sends{stateSent(aliceState(5, 5, 2, PhaseBeforeRoll))} << false;

    QTest::newRow("honest: new match and length after a state at rest")
        << Sends{stateSent(restingAt14), kNewMatch, lengthSent(5)} << true;
    QTest::newRow("honest: a hand-over in play, 2-1 of 5") << Sends{stateSent(inPlay)} << true;
    QTest::newRow("honest: dice after a hand-over in play") << Sends{stateSent(inPlay), kDice} << true;
    QTest::newRow("honest: end of move after a hand-over in play") << Sends{stateSent(inPlay), kEndMove} << true;
    QTest::newRow("honest: the loser's end state, new match and length")
        << Sends{stateSent(loserEnd), kNewMatch, lengthSent(7)} << true;
    // The winner's state carries no match length, so the new match and length have to supply
    // everything that the sides need to play.
    QTest::newRow("honest: the winner's end state, new match and length")
        << Sends{stateSent(winnerEnd), kNewMatch, lengthSent(7)} << true;
    QTest::newRow("honest: an honest end, new match and length") << (honestEnd() << kNewMatch << lengthSent(7)) << true;
}

// Alice's messages reach Bob, her opponent, and Walt, who watches her seat, as the table
// carries them. Everything before the last message is taken; the last one is taken (the sides
// go into play) or refused by both: nothing changes, nothing is sent, and Bob's trace says why.
void TestBGReceiver::plantedOrders()
{
    QFETCH(Sends, sends);
    QFETCH(bool, taken);
    Pair p;
    QVLGame* w = p.t.place(9, "Walt", -1);
    w->seatUserIds[0] = 1;
    w->seatUserIds[1] = 2;
    // A game state gets the receiver's own id as its value. Each receiver also gets his own copy
    // of the data, as GetGameMsg is handed a writable pointer.
    const auto send = [&](const Sent& m) {
        for (QVLGame* g : {p.b, w}) {
            QByteArray data = m.data;
            const int value = m.code == MSG_GAMESTATE ? g->ownUserId : m.value;
            g->GetGameMsg(1, m.code, value, data.isEmpty() ? nullptr : data.data(), data.size());
        }
    };
    // The recorder must exist before the first message, otherwise a refusal during the preparation
    // would go unseen.
    TraceRecorder traces;
    // The last message is held back. For a row with one message the loop does nothing and the
    // sides are still idle.
    for (int i = 0; i + 1 < sends.size(); ++i)
        send(sends[i]);
    // If a preparing message were refused, the last one would meet another position than the row
    // describes, and a refusal would prove nothing.
    QCOMPARE(traces.linesContaining("ignored"), QStringList());

    const QByteArray bobBefore = p.b->stateBlock();
    const QByteArray waltBefore = w->stateBlock();
    const int sent = p.t.wire.size();
    send(sends.last());
    const QStringList refusals = traces.linesContaining("ignored");
    if (!taken) {
        QCOMPARE(p.b->stateBlock(), bobBefore);
        QCOMPARE(w->stateBlock(), waltBefore);
        QCOMPARE(p.t.wire.size(), sent);
        // It is enough that one refusal begins with one of these message names. That is Bob's text
        // as a player; a watcher's refusal is worded differently, as with the watched match length
        // above.
        QVERIFY2(!refusals
                      .filter(QRegularExpression("^Backgammon: (match length message|game state|dice message|"
                                                 "end of move message|offer, answer or pause message): "))
                      .isEmpty(),
                 qPrintable(refusals.join('\n')));
        return;
    }
    QCOMPARE(refusals, QStringList());
    for (QVLGame* g : {p.b, w}) {
        // In play here means none of the three phases at rest, whichever side is to act.
        QVERIFY(g->ownPhase != PhaseIdle && g->ownPhase != PhaseMatchOver && g->ownPhase != PhaseMatchStart);
        QVERIFY(g->getrealmatchlength() > 0);
        QVERIFY(g->getrealscore(0) < g->getrealmatchlength() && g->getrealscore(1) < g->getrealmatchlength());
    }
    // A message dropped without a trace would pass the checks on refusals, so a taken one must
    // also have changed both states.
    QVERIFY(p.b->stateBlock() != bobBefore);
    QVERIFY(w->stateBlock() != waltBefore);
}

// The macro supplies main with the Qt application object and runs the slots. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestBGReceiver)
#include "tst_bgreceiver.moc"
