// Table games in the lobby window on the loopback server: a game is made by an own watch or by an
// own start while seated, gets its page from the main page, hears who is at the table, and goes
// with its page when this user leaves; the table's server traffic reaches the right game.
#include "ProbeGame.h"
#include "QVLImageProvider.h"
#include "QVL_CommandIds.h"
#include "QVL_LobbyComm.h"
#include "ScriptedPrompter.h"
#include "VelmorGame.h"
#include "support/SeatSession.h"

#include <QJSValue>
#include <QMediaPlayer>
#include <QQmlComponent>
#include <QQmlEngine>

namespace
{

auto seatCommand(uint16_t id, uint32_t user, uint16_t table, int seat)
{
    return [=](QVL_Cmd* c) { c->SetCommand_L2W(id, user, table, uint16_t(int16_t(seat))); };
}

auto unsitCommand(uint32_t user, uint16_t table)
{
    return [=](QVL_Cmd* c) { c->SetCommand_LW(CM_UNSIT_AT_TABLE, user, table); };
}

// The main page's game-page functions, recording each call; createTableObject answers the stack
// size after the new page (two lobby pages below), or 0 when told to fail.
const char kRoot[] = R"(
import QtQml 2.15
QtObject {
    property var calls: []
    property var pages: []
    property bool refusePages: false
    // (split: a double slash in a raw string reads as a comment to moc)
    property string imageSource: "image:/" + "/qvlGameImage/red"
    signal qmlSignal(int tNum, int sNum, bool lNum)
    function note(c) { calls = calls.concat([c]); }
    function createTableObject(gameWidth, gameHeight, tableNumber) {
        note("createTableObject " + gameWidth + " " + gameHeight + " " + tableNumber);
        if (refusePages)
            return 0;
        pages = pages.concat([tableNumber]);
        return pages.length + 2;
    }
    function moveToGame(tblNumber) { note("moveToGame " + tblNumber); }
    function removeTableObject(tblNumber) {
        note("removeTableObject " + tblNumber);
        pages = pages.filter(function(p) { return p !== tblNumber; });
    }
    function setGameSize(tblNumber, width, height) { note("setGameSize " + tblNumber); }
    function addTextToTable(tblNumber, newText) { note("addTextToTable " + tblNumber); }
    function showAlertWindow(messageLine, titleLine) { note("alert " + titleLine); }
    function showTableOptions(titleLine, tableNum, myName, pList, oList) {
        note("showTableOptions " + titleLine + "|" + tableNum + "|" + myName + "|" + pList.join(",") + "|"
             + oList.join(","));
    }
}
)";

QStringList strings(const QVariant& value)
{
    QVariant v = value;
    if (v.userType() == qMetaTypeId<QJSValue>())
        v = v.value<QJSValue>().toVariant();
    return v.toStringList();
}

// A session as in SeatSession, with the probe game installed, an image provider and the page root.
constexpr int kTable = 7;

struct GameSession {
    GameSession() : previousFactory(ProbeGame::installFactory())
    {
        qvlImageProvider = &provider;
        QQmlComponent component(&engine);
        component.setData(kRoot, QUrl(QStringLiteral("qrc:/test/root.qml")));
        root.reset(component.create());
        provider.setRootObject(root.data());
        s.lobby.setQMLInterface(root.data());
        s.lobby.closeDownPumpMs = 0;
    }
    ~GameSession()
    {
        forgetAllGames();
        LookupTableIndex.clear();
        setGameFactory(previousFactory);
        if (qvlImageProvider == &provider)
            qvlImageProvider = nullptr;
    }

    QStringList pageCalls()
    {
        const QStringList out = strings(root->property("calls"));
        root->setProperty("calls", QVariantList());
        return out;
    }
    ProbeGame* game(int table) const { return qobject_cast<ProbeGame*>(qvlGame.value(table)); }
    // This member takes seat 1 of the table, then Bob seat 2.
    bool seatMeAndBob()
    {
        Table* t = s.index.table(kTable);
        s.index.cppSlot(kTable, 1, false);
        return s.sent() == QStringList{"SIT 7 1"} && s.rig.until([&] { return t->seat(1)->userid == kSeatMe; }) &&
               s.push(kBob, seatCommand(CM_SIT_AT_TABLE, kBob, kTable, 2), [&] { return t->seat(2)->userid == kBob; });
    }
    // The calls that say who is at the table, in order.
    static QStringList arrivals(const ProbeGame* g)
    {
        QStringList out;
        for (const QString& c : g->calls)
            if (c.startsWith("InitializeGame") || c.startsWith("UserEnter") || c.startsWith("UserExit"))
                out << c;
        return out;
    }

    VelmorGameFactory previousFactory;
    QVLImageProvider provider;
    SeatSession s{0x7, 2, true};
    QQmlEngine engine;
    QScopedPointer<QObject> root;
};

} // namespace

class TestTableGames : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void watchAfterAnotherStart();
    void watchAnnouncesOccupiedSeatsOnly();
    void leaverDroppedFromTheStarters();
    void ownSitMakesNoGameOwnStartDoes();
    void leavingEndsPageAndGame();
    void gameReleasedWhileInItsBox();
    void timeOutInsideTheGamesBox();
    void noPageStillAGame();
    void routing_data();
    void routing();
    void tableSounds();
    void hostLink();
};

void TestTableGames::cleanup()
{
    QCOMPARE(ProbeGame::liveCount, 0);
}

void TestTableGames::watchAfterAnotherStart()
{
    GameSession g;
    QVERIFY(g.s.ok);
    g.s.seat(kTable, 1, kBob, Seat::kReady);
    g.s.seat(kTable, 2, kCarol, Seat::kReady);

    QVERIFY(g.s.push(kBob, seatCommand(CM_START_GAME_AT_TABLE, kBob, kTable, 1),
                     [&] { return g.s.lobby.startedAtTable.value(kTable).contains(kBob); }));
    QVERIFY(g.s.index.tableActive(kTable));
    QCOMPARE(qvlGame.size(), 0); // another user's start makes no game here
    QCOMPARE(g.pageCalls(), QStringList());

    g.s.index.cppSlot(kTable, -1, false);
    QCOMPARE(g.s.sent(), QStringList{"SIT 7 -1"});
    QVERIFY(g.s.rig.until([&] { return qvlGame.contains(kTable); }));
    ProbeGame* game = g.game(kTable);
    QVERIFY(game);
    QCOMPARE(game->tableNumber, kTable);
    QCOMPARE(g.pageCalls(),
             (QStringList{"createTableObject 0 0 7", "moveToGame 7", "addTextToTable 7", "addTextToTable 7"}));
    QCOMPARE(LookupTableIndex.value(kTable), 3);
    QCOMPARE(GameSession::arrivals(game),
             (QStringList{"InitializeGame(77,me,-1,2,7)", "UserEnter(42,bob,1)", "UserEnter(77,me,-1)"}));
    QCOMPARE(ProbeGame::lastGameParm, QByteArray()); // the room gave no game parameters
    // The record is left as it was: a later watch announces the starter again.
    QCOMPARE(g.s.lobby.startedAtTable.value(kTable).value(kBob), 1);
}

void TestTableGames::watchAnnouncesOccupiedSeatsOnly()
{
    GameSession g;
    QVERIFY(g.s.ok);
    // A running table whose start came before this user entered: no record, seat 1 empty.
    g.s.seat(kTable, 2, kCarol, Seat::kReady);
    g.s.index.setTableActive(kTable, true);

    QVERIFY(g.s.push(0, seatCommand(CM_SIT_AT_TABLE, kSeatMe, kTable, -2), [&] { return qvlGame.contains(kTable); }));
    QCOMPARE(GameSession::arrivals(g.game(kTable)),
             (QStringList{"InitializeGame(77,me,-2,1,7)", "UserEnter(43,carol,2)"}));
}

void TestTableGames::leaverDroppedFromTheStarters()
{
    GameSession g;
    QVERIFY(g.s.ok);
    g.s.seat(kTable, 1, kBob, Seat::kReady);
    g.s.seat(kTable, 2, kCarol, Seat::kReady);
    QVERIFY(g.s.push(kBob, seatCommand(CM_START_GAME_AT_TABLE, kBob, kTable, 1),
                     [&] { return g.s.lobby.startedAtTable.value(kTable).contains(kBob); }));
    QVERIFY(g.s.push(kCarol, seatCommand(CM_START_GAME_AT_TABLE, kCarol, kTable, 2),
                     [&] { return g.s.lobby.startedAtTable.value(kTable).contains(kCarol); }));
    g.s.lobby.tableSeatMap[kTable].insert(kCarol, 2);

    // Carol leaves while this user is not at the table: she is no longer a starter to announce.
    QVERIFY(
        g.s.push(kCarol, unsitCommand(kCarol, kTable), [&] { return g.s.index.table(kTable)->seat(2)->userid == 0; }));
    QCOMPARE(g.s.lobby.startedAtTable.value(kTable).keys(), QList<ulong>{kBob});
    QVERIFY(!g.s.lobby.tableSeatMap.contains(kTable));

    QVERIFY(g.s.push(0, seatCommand(CM_SIT_AT_TABLE, kSeatMe, kTable, -1), [&] { return qvlGame.contains(kTable); }));
    QCOMPARE(GameSession::arrivals(g.game(kTable)),
             (QStringList{"InitializeGame(77,me,-1,1,7)", "UserEnter(42,bob,1)", "UserEnter(77,me,-1)"}));

    // The last starter leaves while this user watches on: the record goes, the game stays.
    g.s.lobby.setMinPlayersToContinue(0);
    QVERIFY(g.s.push(kBob, unsitCommand(kBob, kTable), [&] { return !g.s.lobby.startedAtTable.contains(kTable); }));
    QVERIFY(g.game(kTable));
    QCOMPARE(g.game(kTable)->tableNumber, kTable);
}

void TestTableGames::ownSitMakesNoGameOwnStartDoes()
{
    GameSession g;
    QVERIFY(g.s.ok);
    QVERIFY(g.seatMeAndBob());
    Table* t = g.s.index.table(kTable);
    QCOMPARE(qvlGame.size(), 0); // sitting alone makes no game
    QCOMPARE(g.pageCalls(), QStringList());

    // Both ready: this client asks to start, and the server's start for this user makes the game.
    g.s.index.cppSlot(kTable, 1, true);
    QVERIFY(g.s.push(kBob, seatCommand(CM_THUMBS_UP_AT_TABLE, kBob, kTable, 2),
                     [&] { return (t->seat(2)->state & Seat::kReady) != 0; }));
    QVERIFY(g.s.rig.until([&] { return qvlGame.contains(kTable); }));
    QVERIFY(t->active);
    ProbeGame* game = g.game(kTable);
    QCOMPARE(GameSession::arrivals(game), (QStringList{"InitializeGame(77,me,1,2,7)", "UserEnter(77,me,1)"}));
    QVERIFY(g.s.lobby.startedAtTable.value(kTable).isEmpty()); // announced, the emptied record stays
    QVERIFY(g.s.lobby.startedAtTable.contains(kTable));

    // The other player's start comes later: announced at once.
    QVERIFY(g.s.push(kBob, seatCommand(CM_START_GAME_AT_TABLE, kBob, kTable, 2),
                     [&] { return game->calls.contains("UserEnter(42,bob,2)"); }));
    QVERIFY(g.s.lobby.startedAtTable.value(kTable).isEmpty());
    QCOMPARE(g.pageCalls().mid(0, 2), (QStringList{"createTableObject 0 0 7", "moveToGame 7"}));

    // A second start for this user changes nothing.
    QVERIFY(
        g.s.push(0, seatCommand(CM_START_GAME_AT_TABLE, kSeatMe, kTable, 1), [&] { return game->calls.size() > 3; }));
    QCOMPARE(g.game(kTable), game);
}

void TestTableGames::leavingEndsPageAndGame()
{
    GameSession g;
    QVERIFY(g.s.ok);
    g.s.seat(kTable, 1, kSeatMe, Seat::kReady);
    g.s.seat(kTable, 2, kBob, Seat::kReady);
    QVERIFY(
        g.s.push(0, seatCommand(CM_START_GAME_AT_TABLE, kSeatMe, kTable, 1), [&] { return qvlGame.contains(kTable); }));
    QPointer<ProbeGame> game = g.game(kTable);
    g.s.lobby.addToTableChat(kTable, kBob, "bob", "hi", 0, 0, 0, false);
    QVERIFY(g.s.index.tableChat.rowCount() > 0);
    game->StartTimer(5, 1);
    game->SoundStart(3);
    QVERIFY(game->mediaPlayer);
    g.pageCalls();

    g.s.index.cppSlot(kTable, 1, false);
    QCOMPARE(g.s.sent(), QStringList{"UNSIT 7"});
    QVERIFY(g.s.rig.until([&] { return !qvlGame.contains(kTable); }));
    QCOMPARE(g.pageCalls(), QStringList{"removeTableObject 7"});
    QVERIFY(!LookupTableIndex.contains(kTable));
    QCOMPARE(g.s.index.tableChat.rowCount(), 0);
    QVERIFY(!game); // deleted: no tick, no message can reach it
    QVERIFY(!g.s.lobby.startedAtTable.contains(kTable));

    // A message for the table now finds no game; a new watch makes a new one.
    char data[] = "x";
    g.s.lobby.Rcv_GameMsg(kTable, kBob, 1, 2, data, 1);
    g.s.index.setTableActive(kTable, true);
    QVERIFY(g.s.push(0, seatCommand(CM_SIT_AT_TABLE, kSeatMe, kTable, -2), [&] { return qvlGame.contains(kTable); }));
    QCOMPARE(g.pageCalls().mid(0, 2), (QStringList{"createTableObject 0 0 7", "moveToGame 7"}));
}

void TestTableGames::gameReleasedWhileInItsBox()
{
    GameSession g;
    QVERIFY(g.s.ok);
    g.s.seat(kTable, 1, kSeatMe, Seat::kReady);
    g.s.seat(kTable, 2, kBob, Seat::kReady);
    QVERIFY(
        g.s.push(0, seatCommand(CM_START_GAME_AT_TABLE, kSeatMe, kTable, 1), [&] { return qvlGame.contains(kTable); }));
    QPointer<ProbeGame> game = g.game(kTable);
    game->StartTimer(9, 1);

    // The game asks a question on a message; while its box is open the user leaves the table.
    ScriptedPrompter prompter;
    bool leftInsideTheBox = false;
    prompter.answerWith([&](const QVLPromptRequest&) {
        g.s.index.cppSlot(kTable, 1, false);
        leftInsideTheBox = g.s.rig.until([&] { return !qvlGame.contains(kTable); });
        // Out of the registry, but alive while its own call is still on the stack.
        leftInsideTheBox = leftInsideTheBox && game && game->isWaiting();
        return QMessageBox::Yes;
    });
    bool answered = false;
    game->onCall = [&](ProbeGame* self, const QString& call) {
        if (!call.startsWith("GetGameMsg"))
            return;
        answered = self->MsgBox("Resume the match?", "Saved match", 3);
        // The game goes on after its box; its timer is silent.
        self->calls << QStringLiteral("after box");
    };
    g.s.lobby.Rcv_GameMsg(kTable, kBob, 1, 2, nullptr, 0);
    QVERIFY(leftInsideTheBox);
    QVERIFY(answered);
    QTRY_VERIFY(!game);
}

// The table's time-out falls while a box of the table's own game is open: the once-a-second work runs in
// the polls inside the box, and asks once to leave. The answer and a game message behind it wait for the
// box and are taken after it, in order, once each.
void TestTableGames::timeOutInsideTheGamesBox()
{
    GameSession g;
    QVERIFY(g.s.ok);
    QVERIFY(g.seatMeAndBob());
    Table* t = g.s.index.table(kTable);
    QVERIFY(
        g.s.push(0, seatCommand(CM_START_GAME_AT_TABLE, kSeatMe, kTable, 1), [&] { return qvlGame.contains(kTable); }));
    QPointer<ProbeGame> game = g.game(kTable);
    // The match is over and the table rests; a minute without play ends the seat.
    g.s.index.setTableActive(kTable, false);
    g.s.comm.Set_TableInactivityTimer(60);
    QCOMPARE(g.s.sent(), QStringList());

    int messages = 0;
    QStringList sentInside;
    bool seatedInside = false;
    char data[] = "abc";
    game->onCall = [&](ProbeGame* self, const QString& call) {
        if (!call.startsWith("GetGameMsg") || ++messages > 1)
            return;
        // The box of the game: comm time runs on and the game's table traffic goes on meanwhile.
        for (int s = 0; s < 75; ++s) {
            g.s.rig.clock.advance(1);
            if (s == 70)
                g.s.rig.push(
                    [&](QVL_Packet& p) { p.NewCommand()->SetCommand_B2LW(CM_GAME_MESSAGE, 3, data, 17, 9, kTable); }, 0,
                    kBob);
            g.s.rig.steps(2);
        }
        g.s.rig.steps(5);
        sentInside = QStringList();
        for (const QJsonObject& e : g.s.rig.commandsSince(g.s.mark))
            if (e.value("name").toString() == "CM_UNSIT_AT_TABLE")
                sentInside << e.value("name").toString();
        seatedInside = t->seat(1)->userid == kSeatMe;
        self->calls << QStringLiteral("after box");
    };
    QVERIFY(g.s.rig.push(
        [&](QVL_Packet& p) { p.NewCommand()->SetCommand_B2LW(CM_GAME_MESSAGE, 3, data, 17, 9, kTable); }, 0, kBob));
    QVERIFY(g.s.rig.until([&] { return messages > 0; }));
    QCOMPARE(sentInside, QStringList{"CM_UNSIT_AT_TABLE"});
    QVERIFY(seatedInside);
    // After the box: the seat is left and the message behind the answer reaches the game, once.
    QVERIFY(g.s.rig.until([&] { return t->seat(1)->userid == 0 && messages == 2; }));
    g.s.rig.steps(5);
    QCOMPARE(messages, 2);
    QVERIFY(game);
    QCOMPARE(game->callsStartingWith("GetGameMsg").size(), 2);
    const QStringList heard = game->calls;
    const int afterBox = heard.indexOf("after box");
    QVERIFY(afterBox > 0);
    QVERIFY(heard.mid(afterBox).filter(QRegularExpression("^GetGameMsg")).size() == 1);
    QCOMPARE(g.s.sent(), QStringList{"UNSIT 7"});
}

void TestTableGames::noPageStillAGame()
{
    GameSession g;
    QVERIFY(g.s.ok);
    g.root->setProperty("refusePages", true);
    g.s.seat(kTable, 1, kBob, Seat::kReady);
    g.s.index.setTableActive(kTable, true);
    QVERIFY(g.s.push(0, seatCommand(CM_SIT_AT_TABLE, kSeatMe, kTable, -1), [&] { return qvlGame.contains(kTable); }));
    QCOMPARE(g.pageCalls().mid(0, 1), QStringList{"createTableObject 0 0 7"});
    QVERIFY(!LookupTableIndex.contains(kTable));
    QVERIFY(g.game(kTable)->calls.first().startsWith("InitializeGame"));

    // Leaving detaches it all the same, without a page to remove.
    g.s.index.cppSlot(kTable, -1, false);
    QVERIFY(g.s.rig.until([&] { return !qvlGame.contains(kTable); }));
    QCOMPARE(g.pageCalls(), QStringList());
}

void TestTableGames::routing_data()
{
    QTest::addColumn<QString>("callback");
    QTest::addColumn<QString>("heard");
    QTest::newRow("game message") << "GameMsg"
                                  << "GetGameMsg(42,17,9,616263,3)";
    QTest::newRow("bad length") << "GameMsgNegative"
                                << "";
    QTest::newRow("restore") << "Restore"
                             << "OnMatchRestore(2,[42,77],5,6,2,6162)";
    QTest::newRow("restore, bad count") << "RestoreNegative"
                                        << "";
    QTest::newRow("query") << "Query"
                           << "OnMatchQuery(3,2,[8,9])";
    QTest::newRow("query without values") << "QueryNull"
                                          << "";
    QTest::newRow("random numbers") << "Random"
                                    << "OnNewRandomNumbers(42,3,[4,5,6],48879)";
    QTest::newRow("options") << "Options"
                             << "OnOptionsChanged(3,2,5)";
    QTest::newRow("chair: the game is not told") << "Chair"
                                                 << "";
}

void TestTableGames::routing()
{
    QFETCH(QString, callback);
    QFETCH(QString, heard);
    GameSession g;
    QVERIFY(g.s.ok);
    auto* three = new ProbeGame;
    auto* four = new ProbeGame;
    qvlGame.insert(3, three);
    qvlGame.insert(4, four);
    three->tableNumber = 3;
    four->tableNumber = 4;
    g.s.seat(3, 2, kBob, Seat::kReady);

    char data[] = "abc";
    uint32_t ids[] = {kBob, kSeatMe};
    uint32_t values[] = {8, 9};
    uint32_t numbers[] = {4, 5, 6};
    for (int table : {3, 9}) {
        const auto t = uint16_t(table);
        if (callback == "GameMsg")
            g.s.lobby.Rcv_GameMsg(t, kBob, 17, 9, data, 3);
        else if (callback == "GameMsgNegative")
            g.s.lobby.Rcv_GameMsg(t, kBob, 17, 9, data, -1);
        else if (callback == "Restore")
            g.s.lobby.Rcv_RestoreMatch(t, 2, ids, 5, 2, data, 6);
        else if (callback == "RestoreNegative")
            g.s.lobby.Rcv_RestoreMatch(t, -2, ids, 5, 2, data, 6);
        else if (callback == "Query")
            g.s.lobby.Rcv_MatchQuery(t, 3, 2, values);
        else if (callback == "QueryNull")
            g.s.lobby.Rcv_MatchQuery(t, 3, 2, nullptr);
        else if (callback == "Random")
            g.s.lobby.Rcv_HereAreRandomNumbers(uint32_t(table), kBob, 3, numbers, 0xBEEF);
        else if (callback == "Options")
            g.s.lobby.Rcv_OptionsChanged(kBob, int(kBob), t, 2, 5);
        else if (callback == "Chair")
            g.s.lobby.Rcv_SetChair(kBob, t, 2, 0);
    }
    QCOMPARE(three->calls, heard.isEmpty() ? QStringList() : QStringList{heard});
    QCOMPARE(four->calls, QStringList());
    if (callback == "Chair")
        QCOMPARE(g.s.index.table(3)->seat(2)->chairSetting, 0u);
    // A table number beyond any table is dropped before it is looked up.
    g.s.lobby.Rcv_HereAreRandomNumbers(0x80000003u, kBob, 3, numbers, 1);
    QCOMPARE(three->calls.size(), heard.isEmpty() ? 0 : 1);
}

void TestTableGames::tableSounds()
{
    GameSession g;
    QVERIFY(g.s.ok);
    auto* game = new ProbeGame;
    game->tableNumber = 3;
    qvlGame.insert(3, game);
    char nick[] = "bob";
    char label[] = "<Applause> (Alt+1)";

    // Every key of the user sounds has its table sound.
    for (char key = '0'; key <= '9'; ++key)
        QVERIFY2(QFile::exists(QStringLiteral(":/tableSounds/%1.wav").arg(int(key))), qPrintable(QString(key)));

    g.s.lobby.Rcv_Add_New_Table_Sound(9, kBob, nick, label, '1', 5, 0); // no game there
    QVERIFY(!game->mediaPlayer);
    g.s.lobby.Rcv_Add_New_Table_Sound(3, kBob, nick, label, '1', 5, 0);
    QVERIFY(game->mediaPlayer);
    QCOMPARE(game->mediaPlayer->media().request().url(), QUrl("qrc:/tableSounds/49.wav"));

    // Table sounds turned off: the next one is not played.
    delete game->mediaPlayer.data();
    g.s.lobby.Rcv_SystemOptions(0x1, 0x1);
    g.s.lobby.Rcv_Add_New_Table_Sound(3, kBob, nick, label, '2', 5, 0);
    QVERIFY(!game->mediaPlayer);
}

void TestTableGames::hostLink()
{
    GameSession g;
    QVERIFY(g.s.ok);
    QCOMPARE(velmorHost(), static_cast<VelmorHost*>(&g.s.lobby));
    g.s.seat(kTable, 1, kSeatMe, Seat::kReady);
    g.s.seat(kTable, 2, kBob, Seat::kReady);
    QVERIFY(
        g.s.push(0, seatCommand(CM_START_GAME_AT_TABLE, kSeatMe, kTable, 1), [&] { return qvlGame.contains(kTable); }));
    ProbeGame* game = g.game(kTable);
    g.s.sent();

    // The game leaves through the lobby as the user's own click on the seat would.
    game->ExitGame();
    QCOMPARE(g.s.sent(), QStringList{"UNSIT 7"});
    QVERIFY(g.s.rig.until([&] { return !qvlGame.contains(kTable); }));

    // The game page's table options: names and option words of the table's seats.
    g.s.seat(4, 1, kBob, Seat::kReady);
    g.s.index.table(4)->seat(1)->options = 0x5;
    g.pageCalls();
    g.s.lobby.showTableOptions(4);
    QCOMPARE(g.pageCalls(), QStringList{"showTableOptions Table Options|4|me|bob,<bot>,,|5,0,0,0"});

    // Registering a game replaces (and deletes) the one before.
    QPointer<ProbeGame> first = new ProbeGame;
    g.s.lobby.setGamePointer(4, first.data());
    g.s.lobby.setGamePointer(4, new ProbeGame);
    QVERIFY(!first);
    QCOMPARE(qvlGame.value(4)->tableNumber, 4);
}

QVL_LOBBY_TEST_MAIN(TestTableGames)
#include "tst_tablegames.moc"
