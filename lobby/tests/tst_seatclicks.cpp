// The seat click's decision tree: for each table situation and click, the command the loopback
// server receives or the box the lobby window shows (letter and kind), and the bot question.
#include "ScriptedPrompter.h"
#include "support/SeatSession.h"

namespace
{

constexpr quint64 kBot = Seat::kBotId;
// Rows of the table model count from zero, so this table is row 4 there.
constexpr int kTable = 5;
// Bits of a seat's option word; they can be set together, as in the 9 that menuQueries() reads
// back.
constexpr int kNoKibitz = 0x1;
constexpr int kNoJoin = 0x8;

// The seat-click boxes as "title|text"; %1 is the blocking player's name.
QString boxText(QChar letter, const QString& name)
{
    // Titles and texts are compared character by character, line breaks included, so a reworded
    // box has to be changed here as well.
    switch (letter.toLatin1()) {
    case 'A':
        return "Sit at Table|You are already seated at this table!";
    case 'B':
        return "Sit at Table|You cannot kibbitz when a game has not started yet!";
    case 'C':
        return QString("Blocked from Joining|You cannot join because you are\nbeing blocked by %1!").arg(name);
    case 'D':
        return "Unable to Kibitz|Kibitzing a game in this lobby is not allowed.";
    case 'E':
        return "Unable to Kibitz|Kibitzing a game has been disabled by a player at the table.";
    case 'F':
        return QString("Blocked from Kibitzing|You cannot kibitz because you are\nbeing blocked by %1!").arg(name);
    case 'G':
        return "Unable to Sit|Joining a game has been disabled by a player at the table.";
    }
    // An unknown letter gives an empty text that matches none of the boxes, so a mistyped code
    // makes its row fail.
    return {};
}

// "C0:bob" -> "0|Blocked from Joining|... bob!"
QString expectedBox(const QString& code)
{
    // For "C0:bob" the letter is C, the kind is 0 and the name starts at position 3. In a code
    // without a name, such as "A0", mid(3) is empty. Both arguments go into one arg call, so a
    // percent sign in the text is not taken for a placeholder.
    return QStringLiteral("%1|%2").arg(code.mid(1, 1), boxText(code.at(0), code.mid(3)));
}

} // namespace

// A click leaves its traces in three places: the commands sent to the server, the boxes recorded
// by the lobby and the questions the prompter was asked. The tests check that nothing unwanted
// turns up there, besides what is expected.
class TestSeatClicks : public QObject
{
    Q_OBJECT

private slots:
    void decisionTree_data();
    void decisionTree();
    void botAnswerDroppedWhenTheTableChanged_data();
    void botAnswerDroppedWhenTheTableChanged();
    void idleStrangerClickOnSeatZeroClearsTheRecord();
    void menuQueries();
};

void TestSeatClicks::decisionTree_data()
{
    // Seat numbers in the click column carry the request: 2 asks to sit in seat 2, -2 to watch it,
    // and 0 names no seat. The SIT command uses the same signs.
    QTest::addColumn<uint>("permits");
    QTest::addColumn<QList<quint64>>("occupants"); // seats 1 and 2
    QTest::addColumn<int>("myFlags");              // state flags of my seat, when I sit
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("watching");  // the seat I watch, 0 none
    QTest::addColumn<int>("options");   // option word of seat 1's player
    QTest::addColumn<int>("chairZero"); // seat whose chair setting is 0
    QTest::addColumn<QList<uint>>("blockers");
    QTest::addColumn<bool>("watchingAllowed");
    QTest::addColumn<int>("click");
    QTest::addColumn<bool>("thumbs");
    QTest::addColumn<QList<int>>("answers"); // bot question answers
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("boxes");

    using Q = QList<quint64>;
    using B = QList<uint>;
    using A = QList<int>;
    using L = QStringList;
    const uint plain = 0x7;
    // Staff has one bit more than plain, 0x400. The rows that use it show what it lifts: a
    // player's no-kibitz option and blocking, but not the room's ban on watching.
    const uint staff = 0x407;
    const int taken = Seat::kTakenIdle;
    const int ready = Seat::kReady;
    const int yes = QMessageBox::Yes, no = QMessageBox::No, cancel = QMessageBox::Cancel;

    // Idle table, not at it.
    QTest::newRow("idle: sit in an empty seat")
        << plain << Q{0, 0} << 0 << false << 0 << 0 << 0 << B{} << true << 1 << false << A{} << L{"SIT 5 1"} << L{};
    QTest::newRow("idle: occupied seat is box B")
        << plain << Q{kBob, 0} << 0 << false << 0 << 0 << 0 << B{} << true << 1 << false << A{} << L{} << L{"B0"};
    QTest::newRow("idle: watch an empty seat") << plain << Q{kBob, 0} << 0 << false << 0 << 0 << 0 << B{} << true << -2
                                               << false << A{} << L{"SIT 5 -2"} << L{};
    QTest::newRow("idle: watch an occupied seat is box B")
        << plain << Q{kBob, 0} << 0 << false << 0 << 0 << 0 << B{} << true << -1 << false << A{} << L{} << L{"B0"};
    // The click is on the empty seat 2, but the blocker in seat 1 is enough to refuse it. The kind
    // is 0 at an idle table and 2 for an open seat in a running game.
    QTest::newRow("idle: blocked is box C, kind 0") << plain << Q{kBob, 0} << 0 << false << 0 << 0 << 0 << B{kBob}
                                                    << true << 2 << false << A{} << L{} << L{"C0:bob"};
    // Id 99 has no known name, so the box falls back to a general wording.
    QTest::newRow("idle: blocker without a name") << plain << Q{99, 0} << 0 << false << 0 << 0 << 0 << B{99} << true
                                                  << 2 << false << A{} << L{} << L{"C0:someone at this table"};
    // The click asks to sit in seat 2, but its chair setting of 0 turns the request into -2, a
    // watch request.
    QTest::newRow("idle: chair setting 0 makes a watch request")
        << plain << Q{0, 0} << 0 << false << 0 << 0 << 2 << B{} << true << 2 << false << A{} << L{"SIT 5 -2"} << L{};
    // Idle table, seated.
    QTest::newRow("idle seated: leave my seat") << plain << Q{kSeatMe, 0} << taken << false << 0 << 0 << 0 << B{}
                                                << true << 1 << false << A{} << L{"UNSIT 5"} << L{};
    QTest::newRow("idle seated: seat 0 is my seat") << plain << Q{kSeatMe, 0} << taken << false << 0 << 0 << 0 << B{}
                                                    << true << 0 << false << A{} << L{"UNSIT 5"} << L{};
    QTest::newRow("idle seated: another seat is box A") << plain << Q{kSeatMe, 0} << taken << false << 0 << 0 << 0
                                                        << B{} << true << 2 << false << A{} << L{} << L{"A0"};
    QTest::newRow("idle seated: thumbs-up for my seat whatever the click")
        << plain << Q{0, kSeatMe} << taken << false << 0 << 0 << 0 << B{} << true << 1 << true << A{} << L{"THUMBS 5 2"}
        << L{};
    QTest::newRow("idle seated: ready, thumbs on my seat leaves")
        << plain << Q{kSeatMe, 0} << ready << false << 0 << 0 << 0 << B{} << true << 1 << true << A{} << L{"UNSIT 5"}
        << L{};
    QTest::newRow("idle seated: ready, thumbs on another seat is box A")
        << plain << Q{kSeatMe, 0} << ready << false << 0 << 0 << 0 << B{} << true << 2 << true << A{} << L{} << L{"A0"};
    QTest::newRow("idle watching: nothing")
        << plain << Q{kBob, 0} << 0 << false << 1 << 0 << 0 << B{} << true << 2 << false << A{} << L{} << L{};
    // Running table, at it.
    QTest::newRow("running seated: leave") << plain << Q{kSeatMe, kBob} << ready << true << 0 << 0 << 0 << B{} << true
                                           << 1 << false << A{} << L{"UNSIT 5"} << L{};
    // The same click gives box A at an idle table; once the game runs it is ignored without a box.
    QTest::newRow("running seated: another seat does nothing")
        << plain << Q{kSeatMe, kBob} << ready << true << 0 << 0 << 0 << B{} << true << 2 << false << A{} << L{} << L{};
    QTest::newRow("running watching: seat 0 leaves") << plain << Q{kBob, kCarol} << 0 << true << 2 << 0 << 0 << B{}
                                                     << true << 0 << false << A{} << L{"UNSIT 5"} << L{};
    // Running table, an open seat.
    QTest::newRow("running: open seat sits")
        << plain << Q{kBob, 0} << 0 << true << 0 << 0 << 0 << B{} << true << 2 << false << A{} << L{"SIT 5 2"} << L{};
    // The no-kibitz option also keeps a plain player out of an open seat here. The kind 2 tells
    // this refusal from the one for a watch request, which is E0.
    QTest::newRow("running: open seat, no kibitz, box E kind 2")
        << plain << Q{kBob, 0} << 0 << true << 0 << kNoKibitz << 0 << B{} << true << 2 << false << A{} << L{}
        << L{"E2"};
    QTest::newRow("running: open seat, no kibitz, staff sits")
        << staff << Q{kBob, 0} << 0 << true << 0 << kNoKibitz << 0 << B{} << true << 2 << false << A{} << L{"SIT 5 2"}
        << L{};
    // The room's rule against watching refuses an open seat too, although the click asks to sit.
    QTest::newRow("running: open seat, room without watching, box D")
        << plain << Q{kBob, 0} << 0 << true << 0 << 0 << 0 << B{} << false << 2 << false << A{} << L{} << L{"D0"};
    QTest::newRow("running: open seat, blocked, box C kind 2")
        << plain << Q{kBob, 0} << 0 << true << 0 << 0 << 0 << B{kBob} << true << 2 << false << A{} << L{}
        << L{"C2:bob"};
    // Running table, the bot's seat.
    QTest::newRow("bot: yes takes over") << plain << Q{kBob, kBot} << 0 << true << 0 << 0 << 0 << B{} << true << 2
                                         << false << A{yes} << L{"SIT 5 2", "START 5 2"} << L{};
    // Saying yes normally sends two commands, the seat and then the start. The no-join option
    // stops both, and it is checked only after the question has been answered.
    QTest::newRow("bot: yes, no join, box G") << plain << Q{kBob, kBot} << 0 << true << 0 << kNoJoin << 0 << B{} << true
                                              << 2 << false << A{yes} << L{} << L{"G0"};
    QTest::newRow("bot: no watches") << plain << Q{kBob, kBot} << 0 << true << 0 << 0 << 0 << B{} << true << 2 << false
                                     << A{no} << L{"SIT 5 -2"} << L{};
    QTest::newRow("bot: no, room without watching, box D")
        << plain << Q{kBob, kBot} << 0 << true << 0 << 0 << 0 << B{} << false << 2 << false << A{no} << L{} << L{"D0"};
    QTest::newRow("bot: no, no kibitz, box E kind 0") << plain << Q{kBob, kBot} << 0 << true << 0 << kNoKibitz << 0
                                                      << B{} << true << 2 << false << A{no} << L{} << L{"E0"};
    QTest::newRow("bot: no, no kibitz, staff watches") << staff << Q{kBob, kBot} << 0 << true << 0 << kNoKibitz << 0
                                                       << B{} << true << 2 << false << A{no} << L{"SIT 5 -2"} << L{};
    // The answer list is empty: the blocking check comes first, so the question must not appear.
    QTest::newRow("bot: blocked is box C kind 2 before the question")
        << plain << Q{kBob, kBot} << 0 << true << 0 << 0 << 0 << B{kBob} << true << 2 << false << A{} << L{}
        << L{"C2:bob"};
    QTest::newRow("bot: cancel does nothing")
        << plain << Q{kBob, kBot} << 0 << true << 0 << 0 << 0 << B{} << true << 2 << false << A{cancel} << L{} << L{};
    // Running table, a player's seat or a watch request.
    QTest::newRow("full: watch") << plain << Q{kBob, kCarol} << 0 << true << 0 << 0 << 0 << B{} << true << 1 << false
                                 << A{} << L{"SIT 5 -1"} << L{};
    QTest::newRow("full: watch request") << plain << Q{kBob, kCarol} << 0 << true << 0 << 0 << 0 << B{} << true << -2
                                         << false << A{} << L{"SIT 5 -2"} << L{};
    QTest::newRow("full: no kibitz, box E kind 0") << plain << Q{kBob, kCarol} << 0 << true << 0 << kNoKibitz << 0
                                                   << B{} << true << 1 << false << A{} << L{} << L{"E0"};
    // Bob blocks from seat 2 while the click is on carol's seat 1, so a blocker counts wherever he
    // sits at the table.
    QTest::newRow("full: blocked, box F") << plain << Q{kCarol, kBob} << 0 << true << 0 << 0 << 0 << B{kBob} << true
                                          << 1 << false << A{} << L{} << L{"F0:bob"};
    QTest::newRow("full: staff watches past no kibitz and blocking")
        << staff << Q{kBob, kCarol} << 0 << true << 0 << kNoKibitz << 0 << B{kBob} << true << 1 << false << A{}
        << L{"SIT 5 -1"} << L{};
    // The room's rule holds for staff as well, unlike the options of the players.
    QTest::newRow("full: room without watching, box D")
        << staff << Q{kBob, kCarol} << 0 << true << 0 << 0 << 0 << B{} << false << 1 << false << A{} << L{} << L{"D0"};
    QTest::newRow("running: chair setting 0 makes a watch request")
        << plain << Q{kBob, 0} << 0 << true << 0 << 0 << 2 << B{} << true << 2 << false << A{} << L{"SIT 5 -2"} << L{};
}

void TestSeatClicks::decisionTree()
{
    QFETCH(uint, permits);
    QFETCH(QList<quint64>, occupants);
    QFETCH(int, myFlags);
    QFETCH(bool, active);
    QFETCH(int, watching);
    QFETCH(int, options);
    QFETCH(int, chairZero);
    QFETCH(QList<uint>, blockers);
    QFETCH(bool, watchingAllowed);
    QFETCH(int, click);
    QFETCH(bool, thumbs);
    QFETCH(QList<int>, answers);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, boxes);

    SeatSession s(permits);
    QVERIFY(s.ok);
    for (int i = 0; i < occupants.size(); ++i) {
        // Zero leaves the seat empty. My own seat gets the flags of the row, so it can be taken or
        // ready; other occupants, the bot included, are ready from the start.
        if (occupants[i] != 0)
            s.seat(kTable, i + 1, occupants[i], occupants[i] == kSeatMe ? quint32(myFlags) : Seat::kReady);
    }
    Table* t = s.index.table(kTable);
    t->seat(1)->options = quint32(options);
    if (watching)
        t->seat(watching)->kibbers << kSeatMe;
    if (chairZero)
        t->setChairSetting(chairZero, 0);
    t->setActive(active);
    s.blockers(blockers);
    s.lobby.kibitzingAllowed = watchingAllowed;
    ScriptedPrompter prompter;
    // The answers are queued before the click, because the question is asked and answered within
    // cppSlot.
    for (int a : answers)
        prompter.answer(QMessageBox::StandardButton(a));

    s.index.cppSlot(kTable, click, thumbs);

    // The whole list is compared, so an extra command or a wrong order fails as well: for the bot,
    // SIT has to come before START.
    QCOMPARE(s.sent(), commands);
    QStringList expected;
    for (const QString& b : boxes)
        expected << expectedBox(b);
    QCOMPARE(s.lobby.boxes, expected);
    // This also proves the absence of a question: a row without answers fails if one is asked.
    QCOMPARE(prompter.asked.size(), answers.size());
    QCOMPARE(prompter.unexpected, 0);
    if (!answers.isEmpty()) {
        QCOMPARE(prompter.asked[0].title, QStringLiteral("Sit At Table"));
        QCOMPARE(prompter.asked[0].text, QStringLiteral("Do you want to take over this BOT?\nYES = Sit and Take Over "
                                                        "for Bot\nNO = Kibitz the Bot\nCANCEL = Don't do either"));
        QCOMPARE(prompter.asked[0].buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    }
    // A click never changes a seat by itself.
    for (int i = 0; i < occupants.size(); ++i)
        QCOMPARE(t->seat(i + 1)->userid, occupants[i]);
}

void TestSeatClicks::botAnswerDroppedWhenTheTableChanged_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("change"); // 0 carol took the seat, 1 the game ended, 2 I sat elsewhere, 3 session gone

    // Both answers meet all four changes, eight rows in all. Yes would take the seat and no would
    // watch, so each has a command to hold back.
    for (int answer : {int(QMessageBox::Yes), int(QMessageBox::No)}) {
        const char* a = answer == QMessageBox::Yes ? "yes" : "no";
        QTest::addRow("%s, seat taken meanwhile", a) << answer << 0;
        QTest::addRow("%s, game ended meanwhile", a) << answer << 1;
        QTest::addRow("%s, I joined the table meanwhile", a) << answer << 2;
        QTest::addRow("%s, session stopped meanwhile", a) << answer << 3;
    }
}

void TestSeatClicks::botAnswerDroppedWhenTheTableChanged()
{
    QFETCH(int, answer);
    QFETCH(int, change);
    SeatSession s;
    QVERIFY(s.ok);
    s.seat(kTable, 1, kBob, Seat::kReady);
    s.seat(kTable, 2, kBot, Seat::kReady);
    s.index.table(kTable)->setActive(true);
    ScriptedPrompter prompter;
    // The callback runs while the question is open, so the change falls between the click's first
    // checks and the use of the answer. That is the moment at which the situation has to be looked
    // at again.
    prompter.answerWith([&](const QVLPromptRequest&) {
        switch (change) {
        case 0:
            // The bot's seat now belongs to a person, so neither taking it over nor watching the
            // bot fits any more.
            s.index.table(kTable)->seat(2)->userid = kCarol;
            break;
        case 1:
            s.index.table(kTable)->setActive(false);
            break;
        case 2:
            s.index.table(kTable)->seat(1)->kibbers << kSeatMe;
            break;
        case 3:
            // Clearing the pointer stands for the end of the session.
            s.lobby.lobbyComm = nullptr;
            break;
        }
        return QMessageBox::StandardButton(answer);
    });
    // Registered before the click. Qt Test fails the test if the message does not come, so this
    // also proves that the answer was dropped on purpose and not lost some other way.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("answer dropped"));
    s.index.cppSlot(kTable, 2, false);
    // The fourth change cleared this pointer; it is set again before the session is examined and
    // torn down.
    s.lobby.lobbyComm = &s.comm;
    QCOMPARE(s.sent(), QStringList());
    QCOMPARE(s.lobby.boxes, QStringList());
}

// Click 0 from someone not at an idle table empties the local record, players and watchers alike,
// without telling the server.
void TestSeatClicks::idleStrangerClickOnSeatZeroClearsTheRecord()
{
    SeatSession s;
    QVERIFY(s.ok);
    s.seat(kTable, 1, kBob);
    s.index.table(kTable)->seat(2)->kibbers << kCarol;
    QSignalSpy changed(&s.index, &QAbstractItemModel::dataChanged);
    s.index.cppSlot(kTable, 0, false);
    QCOMPARE(s.sent(), QStringList());
    QCOMPARE(s.index.table(kTable)->seat(1)->userid, quint64(0));
    QVERIFY(s.index.table(kTable)->seat(2)->kibbers.isEmpty());
    // One signal covers both changes, the cleared seat and the removed watcher.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].value<QModelIndex>().row(), kTable - 1);
}

void TestSeatClicks::menuQueries()
{
    SeatSession s;
    QVERIFY(s.ok);
    s.seat(kTable, 1, kBob, Seat::kReady);
    s.seat(kTable, 2, kBot, Seat::kReady);
    QVLTableIndex& x = s.index;
    QVERIFY(!x.seatAvailable(kTable, 1));
    // A bot's seat counts as available, since a person may take it over. Seats 0 and 3 are out of
    // range and simply give false.
    QVERIFY(x.seatAvailable(kTable, 2));
    QVERIFY(!x.seatAvailable(kTable, 0));
    QVERIFY(!x.seatAvailable(kTable, 3));
    QVERIFY(!x.kibbitzable(kTable, 1)); // idle
    x.table(kTable)->setActive(true);
    QVERIFY(x.kibbitzable(kTable, 1));
    // A seat can be watched only in a running game, and the bot's seat is not offered even then.
    QVERIFY(!x.kibbitzable(kTable, 2));
    QVERIFY(x.botSitting(kTable, 2));
    // The question is about me: bob and the bot are in a running game, and the answer is still
    // false.
    QVERIFY(!x.isPlaying(kTable));
    s.seat(kTable, 2, kSeatMe, Seat::kTakenIdle);
    QVERIFY(x.isSitting(kTable, 2));
    QVERIFY(x.isSittingAndNotStarted(kTable, 2));
    QVERIFY(x.isPlaying(kTable));
    QVERIFY(!x.seatAvailable(kTable, 2));
    QVERIFY(!x.kibbitzable(kTable, 1)); // I sit there
    // The ready flag is added to the state and the seat stays taken, so only the "not started"
    // part of the answer changes.
    x.table(kTable)->seat(2)->state |= Seat::kReady;
    QVERIFY(!x.isSittingAndNotStarted(kTable, 2));
    QCOMPARE(x.getPlayerListAtTable(kTable), QStringList({"bob", "me", "", ""}));
    // Only the user id is cleared and the state flags remain. Such a seat is listed as "<bot>",
    // while seats 3 and 4 show an empty name.
    x.table(kTable)->seat(2)->userid = 0;
    QCOMPARE(x.getPlayerListAtTable(kTable), QStringList({"bob", "<bot>", "", ""}));
    // Only the low part of the word is handed out: 0x10009 comes back as 9, which is no-join (8)
    // plus no-kibitz (1).
    x.table(kTable)->seat(1)->options = 0x10009;
    QCOMPARE(x.getOptionsListAtTable(kTable), QList<int>({9, 0, 0, 0}));
    // A table number as high as 400 is answered quietly, and the player list still has its four
    // entries.
    QVERIFY(!x.seatAvailable(400, 1));
    QCOMPARE(x.getPlayerListAtTable(400), QStringList({"", "", "", ""}));
}

QVL_LOBBY_TEST_MAIN(TestSeatClicks)
#include "tst_seatclicks.moc"
