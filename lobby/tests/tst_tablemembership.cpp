// Seats end to end on the loopback server: clicks go out, the server's reports change the records;
// the start and continue rules, boot votes, table time-outs.
#include "QVL_CommandIds.h"
#include "ScriptedPrompter.h"
#include "VelmorGame.h"
#include "support/SeatSession.h"

namespace
{
constexpr int kTable = 5;

auto seatCommand(uint16_t id, uint32_t user, uint16_t table, int seat)
{
    return [=](QVL_Cmd* c) { c->SetCommand_L2W(id, user, table, uint16_t(int16_t(seat))); };
}

auto optionsCommand(uint32_t user, uint16_t table, int seat, int options)
{
    return [=](QVL_Cmd* c) { c->SetCommand_L3W(CM_OPTIONS_CHANGED, user, table, uint16_t(seat), uint16_t(options)); };
}

auto chairCommand(uint16_t table, int seat, int value)
{
    return [=](QVL_Cmd* c) { c->SetCommand_2LW(CM_SET_CHAIR, uint32_t(seat), uint32_t(value), table); };
}

auto bootCommand(uint16_t table, int seat, int agree, int start)
{
    const uint32_t word = quint8(qint8(seat)) | (uint32_t(agree) << 8) | (uint32_t(start) << 16);
    return [=](QVL_Cmd* c) { c->SetCommand_LW(CM_PLAYER_TABLE_BOOT, word, table); };
}
} // namespace

class TestTableMembership : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { forgetAllGames(); }
    void sitReadyStartLeave();
    void otherPlayerLeavesARunningTable_data();
    void otherPlayerLeavesARunningTable();
    void bothSidesOfALeave_data();
    void bothSidesOfALeave();
    void bystanderSendsNoStart();
    void voteMaskBits();
    void votesAgainstMe();
    void thirdPlayerIsAsked_data();
    void thirdPlayerIsAsked();
    void bootAnswerDroppedWhenTheSeatChanged();
    void idleTablesTimeOut();
    void claimsForSomeoneElse();
};

void TestTableMembership::sitReadyStartLeave()
{
    SeatSession s(0x7, 2, true);
    QVERIFY(s.ok);
    s.lobby.setMinPlayersToStart(2);
    Table* t = s.index.table(kTable);

    s.index.cppSlot(kTable, 1, false);
    QCOMPARE(t->seat(1)->userid, quint64(0)); // nothing changes until the server says so
    QCOMPARE(s.sent(), QStringList{"SIT 5 1"});
    QVERIFY(s.rig.until([&] { return t->seat(1)->userid == kSeatMe; }));
    QCOMPARE(t->seat(1)->state, Seat::kTakenIdle);

    QVERIFY(s.push(kBob, seatCommand(CM_SIT_AT_TABLE, kBob, kTable, 2), [&] { return t->seat(2)->userid == kBob; }));
    s.index.cppSlot(kTable, 2, true);
    QCOMPARE(s.sent(), QStringList{"THUMBS 5 1"});
    QVERIFY(s.rig.until([&] { return (t->seat(1)->state & Seat::kReady) != 0; }));
    QCOMPARE(s.sent(), QStringList()); // bob is not ready yet

    QVERIFY(s.push(kBob, seatCommand(CM_THUMBS_UP_AT_TABLE, kBob, kTable, 2),
                   [&] { return (t->seat(2)->state & Seat::kReady) != 0; }));
    QCOMPARE(s.sent(), QStringList{"START 5 1"});
    QVERIFY(s.rig.until([&] { return t->active; }));

    s.index.cppSlot(kTable, 1, false);
    QCOMPARE(s.sent(), QStringList{"UNSIT 5"});
    QVERIFY(s.rig.until([&] { return t->seat(1)->userid == 0; }));
    QCOMPARE(t->seat(2)->userid, quint64(kBob));
}

void TestTableMembership::otherPlayerLeavesARunningTable_data()
{
    QTest::addColumn<int>("minContinue");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("roomLine");
    // The game page closes when I leave too, so the room chat says why.
    QTest::newRow("cannot continue: I leave too, a room line") << 2 << QStringList{"UNSIT 5"} << 0 << true;
    QTest::newRow("can continue: a table line, I stay") << 1 << QStringList() << 1 << false;
}

void TestTableMembership::otherPlayerLeavesARunningTable()
{
    QFETCH(int, minContinue);
    QFETCH(QStringList, sent);
    QFETCH(int, lines);
    QFETCH(bool, roomLine);
    SeatSession s(0x7, 2, true);
    QVERIFY(s.ok);
    s.lobby.setMinPlayersToContinue(minContinue);
    s.seat(kTable, 1, kSeatMe, Seat::kReady);
    s.seat(kTable, 2, kBob, Seat::kReady);
    s.index.setTableActive(kTable, true);

    QVERIFY(s.push(
        kBob, [](QVL_Cmd* c) { c->SetCommand_LW(CM_UNSIT_AT_TABLE, kBob, kTable); },
        [&] { return s.index.table(kTable)->seat(2)->userid == 0; }));
    QCOMPARE(s.sent(), sent);
    QCOMPARE(s.index.tableActive(kTable), minContinue == 1);
    QCOMPARE(s.index.tableChat.rowCount(), lines);
    const QString room = s.index.retrieveAllLobbyChatList();
    QVERIFY2(room.contains("<b>bob</b> has left the game") == roomLine, qPrintable(room));
}

void TestTableMembership::bothSidesOfALeave_data()
{
    QTest::addColumn<bool>("iLeave");
    QTest::addColumn<bool>("otherExitFirst");
    QTest::newRow("I leave, my exit comes back first") << true << false;
    QTest::newRow("I leave, the other's exit overtakes mine") << true << true;
    QTest::newRow("the other leaves, I am left behind") << false << false;
}

// A running match whose other player has a nick that looks like markup: only the one left behind
// reads, once, that the leaver has left the game; the leaver reads nothing of the kind.
void TestTableMembership::bothSidesOfALeave()
{
    QFETCH(bool, iLeave);
    QFETCH(bool, otherExitFirst);
    constexpr uint kEve = 50;
    SeatSession s(0x7, 2, true);
    QVERIFY(s.ok);
    s.lobby.setMinPlayersToContinue(2);
    s.index.addToLobbyList(lobbyPlayer(kEve, "<i>eve</i>"));
    s.seat(kTable, 1, kSeatMe, Seat::kReady);
    s.seat(kTable, 2, kEve, Seat::kReady);
    s.index.setTableActive(kTable, true);
    const Table* t = s.index.table(kTable);
    auto exitOf = [](uint32_t user) {
        return [user](QVL_Cmd* c) { c->SetCommand_LW(CM_UNSIT_AT_TABLE, user, kTable); };
    };

    if (iLeave) {
        s.index.cppSlot(kTable, 1, false);
        // The other client leaves as soon as it hears of my leave; its exit may reach me before mine.
        if (otherExitFirst)
            QVERIFY(s.rig.push([&](QVL_Packet& p) { exitOf(kEve)(p.NewCommand()); }, 0, kEve));
        QVERIFY(s.rig.until([&] { return t->seat(1)->userid == 0; }));
        if (!otherExitFirst)
            QVERIFY(s.push(kEve, exitOf(kEve), [&] { return s.index.getSeatNumber(kTable, kEve) == 0; }));
        QVERIFY(s.rig.until([&] { return s.index.getSeatNumber(kTable, kEve) == 0; }));
    } else {
        QVERIFY(s.push(kEve, exitOf(kEve), [&] { return t->seat(2)->userid == 0; }));
        QCOMPARE(s.sent(), QStringList{"UNSIT 5"});
        QVERIFY(s.rig.until([&] { return t->seat(1)->userid == 0; }));
    }
    QVERIFY(!s.index.tableActive(kTable));
    const QString room = s.index.retrieveAllLobbyChatList();
    QCOMPARE(room.count("has left the game"), iLeave ? 0 : 1);
    if (!iLeave)
        QVERIFY2(room.contains("<b>&lt;i&gt;eve&lt;/i&gt;</b> has left the game"), qPrintable(room));
}

void TestTableMembership::bystanderSendsNoStart()
{
    SeatSession s(0x7, 2, true);
    QVERIFY(s.ok);
    s.seat(kTable, 1, kBob, Seat::kReady);
    s.seat(kTable, 2, kCarol, Seat::kTakenIdle);
    QVERIFY(s.push(kCarol, seatCommand(CM_THUMBS_UP_AT_TABLE, kCarol, kTable, 2),
                   [&] { return (s.index.table(kTable)->seat(2)->state & Seat::kReady) != 0; }));
    QCOMPARE(s.sent(), QStringList());

    // A watch record at an idle table: only the watcher's own client asks for its watching game.
    s.index.updateTableInfo(kDave, kTable + 1, -1, false);
    QVERIFY(s.index.table(kTable + 1)->seat(1)->kibbers.contains(kDave));
    QCOMPARE(s.sent(), QStringList());
    s.index.updateTableInfo(kSeatMe, kTable + 1, -1, false);
    QCOMPARE(s.sent(), QStringList{"START 6 -1"});
}

void TestTableMembership::voteMaskBits()
{
    Table t(4);
    t.seats[0].userid = kBob;
    t.seats[1].userid = kCarol;
    t.seats[2].userid = Seat::kBotId;
    t.seats[3].userid = kSeatMe;
    t.initVotes(4);
    QCOMPARE(t.seats[3].voteMask, 0xFFFFFFFFu & ~(1u << 31) & ~1u);
    t.setVote(kBob, 0, 4, 0);
    t.setVote(kCarol, 0, 4, 0);
    QCOMPARE(t.seats[3].voteMask, 0xFFFFFFFFu);
    t.voteText = "x";
    t.resetVote(4);
    QCOMPARE(t.seats[3].voteMask, 0u);
    QVERIFY(t.voteText.isEmpty());
}

void TestTableMembership::votesAgainstMe()
{
    SeatSession s(0x7, 4, true);
    QVERIFY(s.ok);
    ScriptedPrompter prompter;
    s.seat(kTable, 1, kBob);
    s.seat(kTable, 2, kCarol);
    s.seat(kTable, 4, kSeatMe);
    Seat* mine = s.index.table(kTable)->seat(4);
    QVERIFY(s.push(kBob, bootCommand(kTable, 4, 1, 1), [&] { return mine->voteMask != 0; }));
    QCOMPARE(mine->voteMask, ~1u); // carol's bit (seat 2, bit 0) still open
    QVERIFY(s.push(kCarol, bootCommand(kTable, 4, 1, 0), [&] { return mine->voteMask == 0xFFFFFFFFu; }));
    QCOMPARE(s.index.table(kTable)->voteText, QStringLiteral("bob voted to boot me.\ncarol voted to boot me.\n"));
    QVERIFY(s.push(kCarol, bootCommand(kTable, 4, 0, 0), [&] { return mine->voteMask == 0; }));
    QVERIFY(s.index.table(kTable)->voteText.isEmpty());
    QCOMPARE(prompter.asked.size(), 0);
    QCOMPARE(s.sent(), QStringList());
}

void TestTableMembership::thirdPlayerIsAsked_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("sent");
    QTest::newRow("yes") << int(QMessageBox::Yes) << "BOOT 5 4 1 0";
    QTest::newRow("no") << int(QMessageBox::No) << "BOOT 5 4 0 0";
}

void TestTableMembership::thirdPlayerIsAsked()
{
    QFETCH(int, answer);
    QFETCH(QString, sent);
    SeatSession s(0x7, 4, true);
    QVERIFY(s.ok);
    s.seat(kTable, 1, kSeatMe);
    s.seat(kTable, 2, kBob);
    s.seat(kTable, 4, kCarol);
    ScriptedPrompter prompter;
    prompter.answer(QMessageBox::Ok);
    prompter.answer(QMessageBox::StandardButton(answer));
    QVERIFY(s.push(kBob, bootCommand(kTable, 4, 1, 1), [&] { return prompter.asked.size() == 2; }));
    QCOMPARE(prompter.asked[0].text, QStringLiteral("Boot Player From Table"));
    QCOMPARE(prompter.asked[0].informativeText, QStringLiteral("bob voted to boot carol."));
    QCOMPARE(prompter.asked[1].informativeText,
             QStringLiteral("bob wants to boot carol from the table.\n\nDo you agree?"));
    QCOMPARE(prompter.asked[1].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(s.sent(), QStringList{sent});
    QCOMPARE(s.index.table(kTable)->seat(4)->voteMask, 0u); // only the target keeps the record

    // A watcher hears votes and shows nothing.
    SeatSession w(0x7, 4, true);
    QVERIFY(w.ok);
    w.seat(kTable, 2, kBob);
    w.seat(kTable, 4, kCarol);
    w.index.table(kTable)->seat(4)->kibbers << kSeatMe;
    ScriptedPrompter none;
    QVERIFY(w.push(kBob, bootCommand(kTable, 4, 1, 1), [] { return true; }));
    QCOMPARE(w.sent(), QStringList());
    QCOMPARE(none.asked.size(), 0);
}

void TestTableMembership::bootAnswerDroppedWhenTheSeatChanged()
{
    SeatSession s(0x7, 4, true);
    QVERIFY(s.ok);
    s.seat(kTable, 1, kSeatMe);
    s.seat(kTable, 2, kBob);
    s.seat(kTable, 4, kCarol);
    ScriptedPrompter prompter;
    prompter.answer(QMessageBox::Ok);
    prompter.answerWith([&](const QVLPromptRequest&) {
        s.index.table(kTable)->seat(4)->userid = kDave; // carol left and dave sat down meanwhile
        return QMessageBox::Yes;
    });
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("answer dropped"));
    QVERIFY(s.push(kBob, bootCommand(kTable, 4, 1, 1), [&] { return prompter.asked.size() == 2; }));
    QCOMPARE(s.sent(), QStringList());
}

void TestTableMembership::idleTablesTimeOut()
{
    SeatSession s(0x7, 2, true);
    QVERIFY(s.ok);
    s.comm.Set_TableInactivityTimer(120);
    // Me at idle table 5 and at running table 6, as the server's records put me there.
    s.index.updateTableInfo(kSeatMe, kTable, 1, false);
    s.index.updateTableInfo(kBob, kTable + 1, 2, true);
    s.index.updateTableInfo(kSeatMe, kTable + 1, 1, true);
    s.index.setTableActive(kTable + 1, true);
    QVERIFY(s.index.isUseridAtTable(kTable, kSeatMe));
    s.sent();

    for (int second = 1; second < 120; ++second) {
        s.rig.clock.advance(1);
        s.rig.steps(3);
    }
    QCOMPARE(s.sent(), QStringList());
    s.rig.clock.advance(1);
    QVERIFY(s.rig.until([&] { return s.rig.count("CM_UNSIT_AT_TABLE") > 0; }));
    const QStringList out = s.sent();
    QVERIFY2(out.contains("UNSIT 5"), qPrintable(out.join(", ")));
    QVERIFY2(!out.contains("UNSIT 6"), qPrintable(out.join(", ")));
}

// Seat options count only from the player in that seat, chair settings only from the server or a
// player at that table: claims made for someone else change nothing, and the watcher stays.
void TestTableMembership::claimsForSomeoneElse()
{
    SeatSession s(0x7, 2, true);
    QVERIFY(s.ok);
    Table* t = s.index.table(kTable);
    s.seat(kTable, 1, kBob);
    s.seat(kTable, 2, kCarol);
    t->seat(1)->kibbers << kSeatMe;
    const int noWatchers = QVLTableIndex::gAME_OPT_NO_KIBITZ;

    // Dave, at no seat, claims bob's seat; carol claims bob's; dave claims a seat for himself.
    QVERIFY(s.push(kDave, optionsCommand(kBob, kTable, 1, noWatchers), [] { return true; }));
    QVERIFY(s.push(kCarol, optionsCommand(kBob, kTable, 1, noWatchers), [] { return true; }));
    QVERIFY(s.push(kDave, optionsCommand(kDave, kTable, 1, noWatchers), [] { return true; }));
    QVERIFY(s.push(kCarol, optionsCommand(kCarol, kTable, 1, noWatchers), [] { return true; }));
    // Carol's own word for her own seat marks the end of the forged ones.
    QVERIFY(s.push(kCarol, optionsCommand(kCarol, kTable, 2, 0x0004), [&] { return t->seat(2)->options == 0x0004; }));
    QCOMPARE(t->seat(1)->options, 0u);
    QCOMPARE(int(t->tableOptions), 0x0004);
    QCOMPARE(s.sent(), QStringList());
    QCOMPARE(t->seat(1)->kibbers, QList<quint64>{kSeatMe});

    // Bob himself: the table takes no watchers, and this watcher leaves.
    QVERIFY(s.push(kBob, optionsCommand(kBob, kTable, 1, noWatchers), [&] { return t->seat(1)->options != 0; }));
    QCOMPARE(s.sent(), QStringList{"UNSIT 5"});

    // Chairs: dave at no seat is not heard; carol at the table and the server are.
    QVERIFY(s.push(kDave, chairCommand(kTable, 1, 0), [] { return true; }));
    QVERIFY(s.push(kCarol, chairCommand(kTable, 2, 0), [&] { return t->seat(2)->chairSetting == 0; }));
    QCOMPARE(t->seat(1)->chairSetting, 1u);
    QVERIFY(s.push(0, chairCommand(kTable, 1, 0), [&] { return t->seat(1)->chairSetting == 0; }));
}

QVL_LOBBY_TEST_MAIN(TestTableMembership)
#include "tst_tablemembership.moc"
