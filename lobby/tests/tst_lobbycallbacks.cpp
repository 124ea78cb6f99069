// The lobby callbacks without a server: user records and their entry and exit lines, the tables
// record's seat bytes, ratings, levels, moderation, room and table chat with emoticons, ignored
// senders and watchers, the friend relays, and table numbers outside the room.
#include "ProbeGame.h"
#include "QVLImageProvider.h"
#include "QVLWindowEvents.h"
#include "VelmorGame.h"
#include "support/LobbyTestKit.h"

namespace
{

// Takes the place of the QML page. Its functions are invokable and take QVariant, the form in
// which QML functions appear to C++, and each one writes a line with its own prefix.
class PageRecorder : public QObject
{
    Q_OBJECT

public:
    // One list for all functions, so a test can check the order and total of the page calls,
    // including that there were none.
    QStringList calls;
    Q_INVOKABLE void addTextToLobby(QVariant text) { calls << "lobby:" + text.toString(); }
    Q_INVOKABLE void addTextToTable(QVariant table, QVariant text)
    {
        calls << "table " + table.toString() + ':' + text.toString();
    }
    Q_INVOKABLE void createFlagPage(QVariant title, QVariant text)
    {
        calls << "flag:" + title.toString() + '|' + text.toString();
    }
    Q_INVOKABLE void showHandHistory(QVariant table, QVariant team1, QVariant team2)
    {
        calls << "hands " + table.toString() + ':' + team1.toString() + '|' + team2.toString();
    }
};

// The callbacks take char*, while the tests pass string literals. Those must not be written to, so
// use this only for arguments that are read.
char* c(const char* text)
{
    return const_cast<char*>(text);
}

// Sends a user record with fixed values for the fields the tests don't vary. No tables means a
// null pointer with length 0; otherwise the raw bytes go in with their size, so embedded zero
// bytes count.
void enter(QVLMobileLobby& lobby, uint id, const char* nick, const QByteArray& tables = QByteArray(), ushort icon = 3)
{
    lobby.UserEnter(id, c(nick), tables.isEmpty() ? nullptr : const_cast<char*>(tables.constData()), tables.size(), 0,
                    10, icon, 16, -4, 0, 1, 1704110400);
}

} // namespace

class TestLobbyCallbacks : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void entryAndExitLines();
    void tablesRecord();
    void levelsRatingsAndModeration();
    void roomChat_data();
    void roomChat();
    void tableChat();
    void friendRelays();
    void flagsAndEvents();
    void handHistoryOfAGame();

private:
    // Built in init and deleted in cleanup, so every test function and every data row starts with
    // a fresh lobby.
    LobbyFixture* f = nullptr;
    PageRecorder page;
};

// The recorder is a member and outlives the fixture, so its list is emptied here, after hooking it
// up, to drop what an earlier test left behind.
void TestLobbyCallbacks::init()
{
    f = new LobbyFixture;
    f->lobby.setQMLInterface(&page);
    page.calls.clear();
}

// Qt Test also runs this after a failed check, so tests may leave entries in qvlGame and return
// early. The games are dropped while the lobby still exists.
void TestLobbyCallbacks::cleanup()
{
    forgetAllGames();
    delete f;
    f = nullptr;
}

void TestLobbyCallbacks::entryAndExitLines()
{
    // Bit 0x20 of the chat options turns entry lines on; with the word at 0 further down, the same
    // kind of entry adds nothing.
    f->lobby.Rcv_SetChatOptions(0, 0x20);
    enter(f->lobby, 7, "bob");
    QVERIFY(f->lobby.loggedIn);
    QCOMPARE(f->index.lobbyChat.rowCount(), 1);
    QVERIFY(f->index.lobbyChat.lines.at(0).contains("<b>bob</b> Enters</span>"));
    enter(f->lobby, 7, "bob"); // already present: no second line
    QCOMPARE(f->index.lobbyChat.rowCount(), 1);
    QVERIFY(page.calls.isEmpty()); // not initialised yet: the model only

    // From here on a chat line goes to the page as well as to the model, which is why the single
    // exit line below also makes a single page call.
    f->lobby.lobbyInitialized = true;
    f->lobby.Rcv_SetChatOptions(0, 0);
    enter(f->lobby, 8, "cy");
    QCOMPARE(f->index.lobbyChat.rowCount(), 1); // entries are off
    f->lobby.UserExit(8, c("cy"), 0);
    QCOMPARE(f->index.lobbyChat.rowCount(), 2); // exits show whatever the option says
    QVERIFY(f->index.lobbyChat.lines.at(1).contains("<b>cy</b> Exits</span>"));
    QCOMPARE(page.calls.size(), 1);
    QVERIFY(!f->index.inLobby(8));
    // Id 99 never entered, so its exit gives no line even though a nick is supplied.
    f->lobby.UserExit(99, c("nobody"), 0);
    QCOMPARE(f->index.lobbyChat.rowCount(), 2);

    // A record with tables never gives an entry line.
    f->lobby.Rcv_SetChatOptions(0, 0x20);
    // One four-byte record: table 3, then the seat byte 0x41, then two more bytes. It suppresses
    // the entry line although 0x20 is on, but the user still joins the lobby.
    enter(f->lobby, 9, "dee", QByteArray("\x03\x41\x00\x00", 4));
    QCOMPARE(f->index.lobbyChat.rowCount(), 2);
    QVERIFY(f->index.inLobby(9));
}

void TestLobbyCallbacks::tablesRecord()
{
    // Table 3 seat 1 ready, table 3 again (the first byte stays), table 0 and 200 (outside the
    // room), and a trailing piece that is not a whole record.
    const QByteArray tables("\x03\x41\x05\x00"
                            "\x03\x21\x00\x00"
                            "\x00\x01\x00\x00"
                            "\xC8\x02\x00\x00"
                            "\x04\x01",
                            18);
    // The room gets its size before any record arrives, as table 200 is to be turned away for
    // lying outside it.
    f->index.setupTableIndex(1, 20);
    enter(f->lobby, 7, "bob", tables);
    // Table 3 occurs twice, with 0x41 and then 0x21; the later byte must not overwrite the first.
    QCOMPARE(f->lobby.tableSeatMap.value(3).value(7), 0x41);
    QVERIFY(!f->lobby.tableSeatMap.contains(0));
    QVERIFY(!f->lobby.tableSeatMap.contains(200));
    // The 18 bytes hold four whole records and two bytes over. Those two would name table 4, so an
    // entry for it would mean the parser had read past the last full record.
    QVERIFY(!f->lobby.tableSeatMap.contains(4));
    QCOMPARE(f->index.getLobbyPlayerCount(), 1);
    enter(f->lobby, 8, "cy", QByteArray("\x05\xA1\x00\x00", 4));
    // The seat byte is kept as a signed 8-bit value: 0xA1 is 161, stored as 161 - 256 = -95. Code
    // that tests its bits has to allow for the sign extension.
    QCOMPARE(f->lobby.tableSeatMap.value(5).value(8), int(qint8(0xA1)));
    // Ready shows green in the table's text; a seat byte with other state bits is not ready.
    QVERIFY(f->index.tableText(2).contains("<span style='color:green;'>  Seat 1 - bob</span>"));
    // tableText counts from 0, so 4 is table 5, where cy sits. 0xA1 and 0x41 both mean seat 1 and
    // differ only in their upper bits.
    QVERIFY(f->index.tableText(4).contains("  Seat 1 - cy"));
    // The check above would also pass for a green seat, because the span contains the same text;
    // this one rules that out.
    QVERIFY(!f->index.tableText(4).contains("<span style='color:green;'>  Seat 1 - cy"));
}

void TestLobbyCallbacks::levelsRatingsAndModeration()
{
    enter(f->lobby, 7, "bob");
    // The cast sends -9 as 65527 in an unsigned field. The lobby has to read it as signed again,
    // since the picture expected below is named after the magnitude, 9.
    f->lobby.Rcv_SetPlayerLevel(c("bob"), 7, 0x80, 45, ushort(-9), 0);
    QCOMPARE(f->index.getPlayerPermits(7), 0x80u);
    QCOMPARE(int(f->index.getPlayerSortOrder(7)), 45);
    QCOMPARE(f->index.pop.data(f->index.pop.index(3, 0), populationList::IconPlayerRole).toString(),
             QStringLiteral("9.png"));

    // Wire values 2..8: rating 1500, won 10, lost 4, third kind 1, matches 12 (fewer than
    // finished: a negative unfinished count), experience 77, last 8.
    f->lobby.Rcv_SetPlayerRating(7, 1500, 10, 4, 1, 12, 77, 8);
    const PlayerItem p = f->index.pop.retrievePlayerItem(7);
    // Storage order differs from wire order: matches move up to index 1, and index 5 is computed
    // as 12 - (10 + 4 + 1) = -3. The result is not clamped at zero.
    QCOMPARE((QList<int>{p.ratings[0], p.ratings[1], p.ratings[2], p.ratings[3], p.ratings[4], p.ratings[5],
                         p.ratings[6], p.ratings[7]}),
             (QList<int>{1500, 12, 10, 4, 1, -3, 77, 8}));
    f->lobby.Rcv_SetPlayerRanking(7, 33);
    QCOMPARE(f->index.getPlayerRanking(7), 33);

    // No connection: the lobby type is 0, which counts as moderated.
    QVERIFY(f->lobby.isLobbyModerated());
    QVERIFY(!f->lobby.IsMyModeratedChatAllowed());
    QVERIFY(f->lobby.CanIMoveModeratedNode(7, -4, 0));
    QVERIFY(f->lobby.CanIMoveModeratedNode(7, -3, 0));
    QVERIFY(!f->lobby.CanIMoveModeratedNode(7, -1, 0));
    // The server's move is carried out although CanIMoveModeratedNode has just refused the same
    // one; that check covers only the user's own requests.
    f->lobby.Rcv_MoveTreeNode(7, -1, 0);
    QVERIFY(f->index.isModerating(7));
    QVERIFY(f->lobby.CanIMoveModeratedNode(8, -2, 7));
    // Bit 0x200 makes the lobby moderated; 0x100 alone does not.
    f->lobby.Rcv_SetLobbyType(0x200);
    QVERIFY(f->index.isModerated());
    f->lobby.Rcv_SetLobbyType(0x100);
    QVERIFY(!f->index.isModerated());

    f->lobby.Rcv_FriendStatus(7, 17, 0);
    QCOMPARE(f->index.pop.retrievePlayerItem(7).status, ConnectionStates(17));
    f->lobby.Rcv_FriendResetServer();
    QCOMPARE(f->index.pop.retrievePlayerItem(7).status, ConnectionStates(0));
}

void TestLobbyCallbacks::roomChat_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown"); // the display text, or empty when the line is dropped

    // "@" stands for the icon number of ":)" in the macro table.
    QTest::newRow("macro as picture") << 0x10 << QByteArray("hi :)") << "hi <img src=\"qrc:/@.png\" width=\"24\" />";
    QTest::newRow("macro then more") << 0x10 << QByteArray("hi :)x") << "hi <img src=\"qrc:/@.png\" width=\"24\" />x";
    // The macro is replaced only while option bit 0x10 is set; without it the typed characters
    // stay.
    QTest::newRow("pictures off") << 0 << QByteArray("hi :)") << "hi :)";
    // Escaping has to cover the sender's text but not the picture tag the lobby inserts, so both
    // are tested with pictures on.
    QTest::newRow("angle brackets escaped") << 0x10 << QByteArray("<img src=x>") << "&lt;img src=x&gt;";
    // C2 95 is the UTF-8 form of U+0095, a control character. Byte 0x95 is a bullet in
    // Windows-1252, so the display text is expected to hold U+2022.
    QTest::newRow("Latin-1 bullet") << 0 << QByteArray("a \xC2\x95 b") << QString::fromUtf8("a \u2022 b");
    QTest::newRow("UTF-8 round trip") << 0 << QByteArray("caf\xC3\xA9") << QString::fromUtf8("caf\u00e9");
    // A lone E9 is not valid UTF-8, so the text falls back to Latin-1 and gives the same word as
    // the row above.
    QTest::newRow("Latin-1 bytes") << 0 << QByteArray("caf\xE9") << QString::fromUtf8("caf\u00e9");
    QTest::newRow("blank line dropped") << 0 << QByteArray("   ") << "";
}

void TestLobbyCallbacks::roomChat()
{
    QFETCH(int, options);
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);

    // The hash returns 0 for an unknown macro, so the check below stops the test before a wrong
    // picture name is built.
    const int smile = f->lobby.iconMacros.hash().value(":)");
    QVERIFY(smile > 0);
    shown.replace('@', QString::number(smile));
    f->lobby.Rcv_SetChatOptions(0, quint16(options));
    f->lobby.lobbyInitialized = true;
    f->lobby.Rcv_AddNewChat(7, c("bob"), text.data(), 0, 5, 0);
    if (shown.isEmpty()) {
        QCOMPARE(f->index.lobbyChat.rowCount(), 0);
        QVERIFY(page.calls.isEmpty());
        return;
    }
    QCOMPARE(f->index.lobbyChat.rowCount(), 1);
    // The searched piece runs from the end of the style attribute to the line break, so extra text
    // around the message fails as well.
    QVERIFY2(f->index.lobbyChat.lines.at(0).contains(";'>" + shown + "</span><br />"),
             qPrintable(f->index.lobbyChat.lines.at(0)));
    // The page must receive exactly the string the model stored, and only once.
    QCOMPARE(page.calls, QStringList{"lobby:" + f->index.lobbyChat.lines.at(0)});

    // An ignored sender's lines are dropped.
    f->lobby.Rcv_FriendIgnoreOrUnignore(7, 1);
    f->lobby.Rcv_AddNewChat(7, c("bob"), text.data(), 0, 5, 0);
    QCOMPARE(f->index.lobbyChat.rowCount(), 1);
}

void TestLobbyCallbacks::tableChat()
{
    // A line for a table without a game is dropped; the same table accepts lines once a game is
    // registered under 4.
    f->lobby.Rcv_Add_New_Table_Chat(4, 7, c("bob"), c("no game here"), 0, 5, 0);
    QCOMPARE(f->index.tableChat.rowCount(), 0);

    // Left in qvlGame on purpose, for forgetAllGames in cleanup to remove.
    auto* game = new ProbeGame;
    qvlGame.insert(4, game);
    f->lobby.Rcv_Add_New_Table_Chat(4, 7, c("bob"), c("gl <3"), 0, 5, 0);
    QCOMPARE(f->index.tableChat.rowCount(), 1);
    // The game hears the raw line with its sender's id.
    QCOMPARE(game->callsStartingWith("NewChat"), QStringList{"NewChatFrom(7,gl <3)"});
    QCOMPARE(page.calls.size(), 1);
    QVERIFY(page.calls.at(0).startsWith("table 4:"));
    QVERIFY(page.calls.at(0).contains(">bob></span>"));

    // A watcher's line at a table that ignores its watchers is dropped; a player's line is not.
    Table* t = f->index.table(4);
    // Seats player 11 with user 7 as a watcher behind the same seat. Option bit 0x0004 then
    // silences 7 but not 11.
    t->seats[0].userid = 11;
    t->seats[0].kibbers = {7};
    t->tableOptions = 0x0004;
    f->lobby.Rcv_Add_New_Table_Chat(4, 7, c("bob"), c("psst"), 0, 5, 0);
    QCOMPARE(f->index.tableChat.rowCount(), 1);
    f->lobby.Rcv_Add_New_Table_Chat(4, 11, c("ann"), c("hello"), 0, 5, 0);
    QCOMPARE(f->index.tableChat.rowCount(), 2);
    QCOMPARE(game->callsStartingWith("NewChat").last(), QStringLiteral("NewChatFrom(11,hello)"));
    f->lobby.Rcv_Add_New_Table_Chat(4, 11, c("ann"), c("  "), 0, 5, 0);
    QCOMPARE(f->index.tableChat.rowCount(), 2);

    // Table numbers outside the room change nothing.
    f->lobby.Rcv_TableGag(0, 1);
    // With the calls around it, this must return without touching a table; the gag for table 4
    // further down shows that the same call works for a valid number.
    f->lobby.Rcv_TableGag(999, 1);
    f->lobby.Rcv_SetChair(0x90000001u, 999, 1, 0);
    f->lobby.Rcv_Add_New_Table_Chat(999, 11, c("ann"), c("x"), 0, 5, 0);
    f->lobby.Rcv_TableGag(4, 1);
    QCOMPARE(int(t->gagged), 1);
    f->lobby.Rcv_SetChair(0x90000001u, 4, 2, 0);
    QCOMPARE(t->getChairSetting(2), 0);
}

void TestLobbyCallbacks::friendRelays()
{
    enter(f->lobby, 7, "bob");
    // Grouping is set before the friend is added, since the row checked below depends on it.
    f->index.pop.groupPopList(populationList::GroupByFriends);
    f->lobby.Rcv_FriendAdd(7, c("bob"), c("Pals"), 16, 0, 10, 3);
    QCOMPARE(f->index.pop.data(f->index.pop.index(1, 0), populationList::UserNameRole).toString(),
             QStringLiteral("bob"));
    f->lobby.Rcv_FriendRemove(7);
    QVERIFY(!f->index.pop.friendIds.contains(7));
    f->lobby.Rcv_FriendBlock(8, c("cy"), 16, 0, 10, 3);
    QVERIFY(f->index.inBlockedList(8));
    f->lobby.Rcv_FriendUnBlock(8);
    QVERIFY(!f->index.inBlockedList(8));
    f->lobby.Rcv_FriendIgnoreOrUnignore(9, 1);
    QVERIFY(f->index.inIgnoreList(9));
    f->lobby.Rcv_FriendIgnoreOrUnignore(9, 0);
    QVERIFY(!f->index.inIgnoreList(9));
    // The full ignore record and its removal; the ignored player's room lines are dropped meanwhile.
    f->lobby.Rcv_FriendIgnore(7, c("bob"), 16, 0, 10, 3);
    QVERIFY(f->index.inIgnoreList(7));
    // Counted relative to this value, so the check does not depend on lines added earlier in the
    // test.
    const int lines = f->index.lobbyChat.rowCount();
    f->lobby.Rcv_AddNewChat(7, c("bob"), c("psst"), 0, 5, 0);
    QCOMPARE(f->index.lobbyChat.rowCount(), lines);
    f->lobby.Rcv_FriendUnIgnore(7);
    QVERIFY(!f->index.inIgnoreList(7));
    f->lobby.Rcv_AddNewChat(7, c("bob"), c("hello"), 0, 5, 0);
    QCOMPARE(f->index.lobbyChat.rowCount(), lines + 1);
    f->lobby.Rcv_SystemOptions(0x10, 0x10);
    QCOMPARE(f->lobby.systemOptions & 0x10, 0x10u);
}

void TestLobbyCallbacks::flagsAndEvents()
{
    // The text comes first in this call and the title second, while the page receives the title
    // first; the event below must give the same order.
    f->lobby.Msg_ShowFlagMessageBox(c("Behave"), c("Warning"));
    QCOMPARE(page.calls, QStringList{"flag:Warning|Behave"});
    QVLMessageWindowEvent<QVLFlagMessageEventType> flag("Body", "Title");
    QApplication::sendEvent(&f->lobby, &flag);
    QCOMPARE(page.calls.last(), QStringLiteral("flag:Title|Body"));
    // sendEvent returns true when the receiver handled the event, so the lobby has to accept these
    // three types, yet the page count stays at 2.
    for (int type : {1500, 1501, 1504}) {
        QEvent e{QEvent::Type(type)};
        QVERIFY(QApplication::sendEvent(&f->lobby, &e));
    }
    QCOMPARE(page.calls.size(), 2);
}

// A game's hand history reaches the lobby's model through the real window, then the page opens it.
void TestLobbyCallbacks::handHistoryOfAGame()
{
    QVLImageProvider provider;
    // The global provider is put back straight after the call and before the checks; a failing
    // check returns early and would otherwise leave it pointing at a destroyed local.
    QVLImageProvider* previous = qvlImageProvider;
    qvlImageProvider = &provider;
    provider.setRootObject(&page);
    provider.setLobbyWindow(&f->lobby);
    VelmorGame game;
    game.tableNumber = 4;
    // The first cell of each list is the hand and the second goes to Bid1aRole, so row 0 reads 4
    // there and row 1 reads 2 as its hand.
    game.showSpadesHandHistory("Us", "Them", 2, {{1, {"1", "4"}}, {2, {"2", "3"}}});
    qvlImageProvider = previous;
    QCOMPARE(f->index.hands.rowCount(), 2);
    QCOMPARE(f->index.hands.data(f->index.hands.index(1), handHistory::HandRole).toString(), QStringLiteral("2"));
    QCOMPARE(f->index.hands.data(f->index.hands.index(0), handHistory::Bid1aRole).toString(), QStringLiteral("4"));
    QCOMPARE(page.calls, QStringList{"hands 4:Us|Them"});
}

QVL_LOBBY_TEST_MAIN(TestLobbyCallbacks)
#include "tst_lobbycallbacks.moc"
