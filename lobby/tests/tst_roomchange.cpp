// A room change on the loopback test server: the member watches a match at table 1 of one room,
// leaves it, enters another room and sits down at its table 1 at once. Nothing of the first room's
// table may follow him: the new table holds only him, and his game hears of nobody else.
#include "ProbeGame.h"
#include "QVLSettings.h"
#include "QVL_TestServer.h"
#include "support/LobbyTestKit.h"

#include <QTimer>

#include <memory>

namespace
{

constexpr uint kBob = 7;
constexpr uint kCarol = 8;
constexpr uint kDave = 9;

// Room A: bob and carol sit down at table 1 and start as soon as the member is in the room.
const char kRoomA[] = R"J({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Room A", "$userId", 256, 143, 10, 2, 50] },
      { "cmd": "CM_ROOM_INFO", "args": ["room-a", "", "", [], [], [], 20, 1, 1999, 30, 1] } ] },
  { "on": "CM_ENTER_ROOM", "send": [
      { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": ["$userId", 16] },
      { "cmd": "CM_USER_ENTER2", "args": ["$nick", "$userId", 143, 10, 2, 16] },
      { "cmd": "CM_USER_ENTER2", "args": ["bob", 7, 1, 10, 3, 16] },
      { "cmd": "CM_USER_ENTER2", "args": ["carol", 8, 1, 10, 3, 16] },
      { "cmd": "CM_LOBBY_INITIALIZED" } ] },
  { "on": "CM_AM_NOW_IN_LOBBY", "count": 1, "send": [
      { "cmd": "CM_SIT_AT_TABLE", "args": [7, 1, 1] },
      { "cmd": "CM_SIT_AT_TABLE", "args": [8, 1, 2] },
      { "cmd": "CM_THUMBS_UP_AT_TABLE", "args": [7, 1, 1] },
      { "cmd": "CM_THUMBS_UP_AT_TABLE", "args": [8, 1, 2] },
      { "cmd": "CM_START_GAME_AT_TABLE", "args": [7, 1, 1] },
      { "cmd": "CM_START_GAME_AT_TABLE", "args": [8, 1, 2] } ] },
  { "on": "CM_SIT_AT_TABLE", "echo": "sender" },
  { "on": "CM_UNSIT_AT_TABLE", "echo": "sender" } ] })J";

// Room B (bots): the member's own record comes with the entry; dave's and the end of the room's
// records come with it, or only after the member's start.
QByteArray roomB(bool recordsLate)
{
    QString json = R"J({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Room B", "$userId", 256, 143, 10, 2, 50] },
      { "cmd": "CM_ROOM_INFO", "args": ["room-b", "", "", [], [], [], 20, 1, 1999, 30, 1] } ] },
  { "on": "CM_ENTER_ROOM", "send": [
      { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": ["$userId", 16] },
      { "cmd": "CM_USER_ENTER2", "args": ["$nick", "$userId", 143, 10, 2, 16] } @ENTRY@ ] },
  { "on": "CM_SIT_AT_TABLE", "echo": "sender" },
  { "on": "CM_THUMBS_UP_AT_TABLE", "echo": "sender" },
  { "on": "CM_START_GAME_AT_TABLE", "echo": "sender" } @LATE@ ] })J";
    const QString others = R"J(, { "cmd": "CM_USER_ENTER2", "args": ["dave", 9, 1, 10, 3, 16] },
      { "cmd": "CM_LOBBY_INITIALIZED" })J";
    json.replace("@ENTRY@", recordsLate ? QString() : others);
    json.replace("@LATE@", recordsLate ? R"J(, { "on": "CM_START_GAME_AT_TABLE", "send": [ )J" + others.mid(1) + " ] }"
                                       : QString());
    return json.toUtf8();
}

// A test server polled by a timer of its own.
struct Room {
    explicit Room(const QByteArray& json)
    {
        QVL_TestScenario s;
        QString error;
        if (!QVL_TestScenario::Parse(json, &s, &error)) {
            qWarning() << "scenario:" << error;
            return;
        }
        server = std::make_unique<QVL_TestServer>(s);
        if (!server->Start(0))
            return;
        QObject::connect(&poll, &QTimer::timeout, [this] { server->Poll(); });
        poll.start(10);
        ok = true;
    }
    std::unique_ptr<QVL_TestServer> server;
    QTimer poll;
    bool ok = false;
};

} // namespace

class TestRoomChange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void noGhostAtTheFirstTable_data();
    void noGhostAtTheFirstTable();

private:
    VelmorGameFactory previousFactory = nullptr;
};

void TestRoomChange::initTestCase()
{
    qputenv("QVL_SITE_URL", "http://127.0.0.1/");
    settings.setUsername("tester");
    settings.setPassword("pw-marker-rooms");
    previousFactory = ProbeGame::installFactory();
}

void TestRoomChange::cleanupTestCase()
{
    setGameFactory(previousFactory);
}

void TestRoomChange::noGhostAtTheFirstTable_data()
{
    QTest::addColumn<bool>("recordsLate");
    // The road is the same each time; the runs are there for what timing may still vary.
    for (int run = 1; run <= 50; ++run) {
        QTest::addRow("records with the entry, run %d", run) << false;
        QTest::addRow("records after the start, run %d", run) << true;
    }
}

void TestRoomChange::noGhostAtTheFirstTable()
{
    QFETCH(bool, recordsLate);
    Room a(kRoomA);
    Room b(roomB(recordsLate));
    QVERIFY(a.ok && b.ok);
    LobbyFixture f;
    f.lobby.closeDownPumpMs = 0;

    // Room A: the member watches bob and carol's match at table 1, then leaves the table.
    settings.setPortToInit(a.server->Port());
    QVERIFY(f.index.loginToLobby(QString()));
    QTRY_VERIFY_WITH_TIMEOUT(f.index.tableActive(1), 10000);
    const uint me = f.lobby.getMyUserId();
    f.index.cppSlot(1, -1, false);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ProbeGame*>(qvlGame.value(1)), 10000);
    QCOMPARE(f.index.getSeatNumber(1, me), -1);
    const ProbeGame* watched = qobject_cast<ProbeGame*>(qvlGame.value(1));
    QCOMPARE(watched->callsStartingWith("UserEnter(7,bob,").size() +
                 watched->callsStartingWith("UserEnter(8,carol,").size(),
             2);
    f.index.cppSlot(1, 0, false);
    QTRY_COMPARE_WITH_TIMEOUT(f.index.getSeatNumber(1, me), 0, 10000);

    // Room B: the member sits at table 1 at once and starts against the bot.
    settings.setPortToInit(b.server->Port());
    QVERIFY(f.index.loginToLobby(QStringLiteral("BP")));
    QVERIFY(f.lobby.getBotsAvailable());
    f.index.cppSlot(1, 1, false);
    QTRY_COMPARE_WITH_TIMEOUT(f.index.getSeatNumber(1, me), 1, 10000);
    f.index.cppSlot(1, 1, true);
    QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<ProbeGame*>(qvlGame.value(1)), 10000);
    auto* game = qobject_cast<ProbeGame*>(qvlGame.value(1));
    QTRY_VERIFY_WITH_TIMEOUT(!game->callsStartingWith("UserEnter").isEmpty(), 10000);
    if (recordsLate)
        QTRY_VERIFY_WITH_TIMEOUT(f.index.inLobby(kDave), 10000);

    // Table 1 holds him alone: one human, the other seat free for the bot.
    const Table* t = f.index.table(1);
    QCOMPARE(t->seat(1)->userid, quint64(me));
    QCOMPARE(t->seat(2)->userid, quint64(0));
    for (int s = 1; s <= 2; ++s)
        QVERIFY(t->seat(s)->kibbers.isEmpty());
    QCOMPARE(f.index.getCountHumans(1), 1);
    // His game hears of him only, with his nick.
    QCOMPARE(game->callsStartingWith("InitializeGame"),
             QStringList{QStringLiteral("InitializeGame(%1,tester,1,1,1)").arg(me)});
    QCOMPARE(game->callsStartingWith("UserEnter"), QStringList{QStringLiteral("UserEnter(%1,tester,1)").arg(me)});
    int joins = 0;
    for (int row = 0; row < f.index.tableChat.rowCount(); ++row) {
        const QString line = f.index.tableChat.index(row).data(tableChatList::TableChatLine).toString();
        if (!line.contains("has joined the game"))
            continue;
        ++joins;
        QVERIFY2(line.contains("tester"), qPrintable(line));
    }
    QCOMPARE(joins, 1);
    QVERIFY(!f.index.inLobby(kBob) && !f.index.inLobby(kCarol));
    f.lobby.StopQVLCommunications();
}

QVL_LOBBY_TEST_MAIN(TestRoomChange)
#include "tst_roomchange.moc"
