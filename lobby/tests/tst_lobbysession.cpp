// The lobby session against the loopback test server on 127.0.0.1: entering a room up to the
// initialised lobby, a refused login, a silent server, the invisible-entry question (also with
// the session stopped while it is open), a box left open while the server drops silent clients,
// a disconnect in the middle of a session, and the table's time-out and the idle close inside a box.
#include "QVLSettings.h"
#include "QVLWindowEvents.h"
#include "QVL_Cmd.h"
#include "QVL_CommandIds.h"
#include "QVL_ConnTestKit.h"
#include "QVL_LobbyComm.h"
#include "QVL_Packet.h"
#include "QVL_SenderRules.h"
#include "QVL_TestServer.h"
#include "ScriptedPrompter.h"
#include "support/LobbyTestKit.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QTimer>

namespace
{

// The main page as the lobby calls it: every call recorded as "name(arg|arg)".
class PageRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString menuModerate MEMBER menuModerate)

public:
    QStringList calls;
    QString menuModerate;

    QStringList named(const QString& name) const
    {
        QStringList out;
        for (const QString& c : calls)
            if (c.startsWith(name + '('))
                out << c;
        return out;
    }

    Q_INVOKABLE void showAlertWindow(QVariant message, QVariant title)
    {
        calls << "showAlertWindow(" + title.toString() + '|' + message.toString() + ')';
    }
    Q_INVOKABLE void addTextToLobby(QVariant text) { calls << "addTextToLobby(" + text.toString() + ')'; }
    Q_INVOKABLE void addTextToTable(QVariant table, QVariant text)
    {
        calls << "addTextToTable(" + table.toString() + '|' + text.toString() + ')';
    }
    Q_INVOKABLE void createFlagPage(QVariant title, QVariant text)
    {
        calls << "createFlagPage(" + title.toString() + '|' + text.toString() + ')';
    }
    Q_INVOKABLE void removeAllTableObjects() { calls << "removeAllTableObjects()"; }
    Q_INVOKABLE void removeTournamentPage() { calls << "removeTournamentPage()"; }
};

// The login answers: grant (permissions, lobby type), room information (20 tables); the room
// entry: grant, chat options, the two user records, a chat line from bob, lobby initialised.
QByteArray scenario(const QString& grant, const QString& extraRules = QString(), int tables = 20)
{
    QString json = R"J({ "rules": [
  { "on": "CM_LOGIN", "send": [ @GRANT@,
      { "cmd": "CM_ROOM_INFO", "args": ["room-key", "", "", [], [], [], @TABLES@, 1, 1999, 30, 1] } ] },
  { "on": "CM_ENTER_ROOM", "send": [
      { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": ["$userId", 16] },
      { "cmd": "CM_CHAT_OPTIONS", "args": ["$userId", 0, 16] },
      { "cmd": "CM_USER_ENTER2", "args": ["$nick", "$userId", 143, 10, 2, 16] },
      { "cmd": "CM_USER_ENTER2", "args": ["bob", 7, 1, 10, 3, 16] },
      { "cmd": "CM_CHAT", "args": ["bob", "hi :)", 1704110400, 7, 0, 5] },
      { "cmd": "CM_LOBBY_INITIALIZED" } ] },
  { "on": "CM_ENTER_ROOM_INVISIBLE", "send": [
      { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": ["$userId", 16] },
      { "cmd": "CM_LOBBY_INITIALIZED" } ] } @EXTRA@ ] })J";
    json.replace("@GRANT@", grant).replace("@EXTRA@", extraRules).replace("@TABLES@", QString::number(tables));
    return json.toUtf8();
}

QString grant(uint permissions, uint lobbyType = 0x100, uint result = 0, const char* text = "")
{
    return QStringLiteral(
               R"({ "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "%1", "Test Lobby", "$userId", %2, %3, 10, 2, 50] })")
        .arg(QLatin1String(text))
        .arg(lobbyType)
        .arg(result ? result : permissions);
}

// The server's slot of the one client logged in; null while there is none.
QVL_Conn* clientSlot(QVL_TestServer& server)
{
    for (int i = 0; i < server.GetNumConnections(); ++i) {
        QVL_Conn* c = server.Slot(i);
        if (!c->m_Upstream && QVL_IsLoggedInOrLive(c->m_State))
            return c;
    }
    return nullptr;
}

// One packet from the server to its client with a single command.
bool push(QVL_TestServer& server, const char* name, const QJsonArray& args)
{
    QVL_Conn* c = clientSlot(server);
    if (!c)
        return false;
    QVL_ScenarioCommand cmd;
    cmd.name = QLatin1String(name);
    cmd.id = QVL_CommandIdByName(cmd.name);
    cmd.args = args;
    QVL_ScenarioContext context;
    context.userId = c->m_PlayerId;
    return server.SendTo(c, {cmd}, context);
}

bool pushChat(QVL_TestServer& server, const char* text)
{
    return push(server, "CM_CHAT", {"bob", text, 1704110400, 7, 0, 5});
}

// Where each text stands in the lines the room chat showed; -1 when it is missing or shown twice.
QList<int> placesOnce(const QStringList& shown, const QStringList& texts)
{
    const QString all = shown.join(QLatin1Char('\n'));
    QList<int> places;
    for (const QString& t : texts)
        places << (all.count(t) == 1 ? all.indexOf(t) : -1);
    return places;
}

} // namespace

class TestLobbySession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void happyRoad();
    void roomsInARow_data();
    void roomsInARow();
    void refusedLogin_data();
    void refusedLogin();
    void silentServer();
    void invisibleEntry_data();
    void invisibleEntry();
    void stopWhileTheQuestionIsOpen();
    void aLateAnswerKeepsTheLogin();
    void aBoxLeftOpenKeepsTheLink_data();
    void aBoxLeftOpenKeepsTheLink();
    void disconnectMidSession();
    void disconnectWhileAServerMessageIsOpen();
    void timeOutsInsideATableBox_data();
    void timeOutsInsideATableBox();
    void phoneShaped_data();
    void phoneShaped();
    void screenQueriesAndThePageCheck();

private:
    bool startServer(const QByteArray& json);

    QVL_TestServer* server = nullptr;
    QTimer* serverPoll = nullptr;
};

bool TestLobbySession::startServer(const QByteArray& json)
{
    QVL_TestScenario s;
    QString error;
    if (!QVL_TestScenario::Parse(json, &s, &error)) {
        qWarning() << "scenario:" << error;
        return false;
    }
    server = new QVL_TestServer(s);
    if (!server->Start(0))
        return false;
    serverPoll = new QTimer;
    connect(serverPoll, &QTimer::timeout, [this] { server->Poll(); });
    serverPoll->start(20);
    settings.setUsername("tester");
    settings.setPassword("pw-marker-lobby");
    settings.setPortToInit(server->Port());
    return true;
}

void TestLobbySession::init()
{
    qputenv("QVL_SITE_URL", "http://127.0.0.1/");
}

void TestLobbySession::cleanup()
{
    delete serverPoll;
    serverPoll = nullptr;
    delete server;
    server = nullptr;
}

void TestLobbySession::happyRoad()
{
    QVERIFY(startServer(scenario(grant(0x8F))));
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    f.lobby.closeDownPumpMs = 100;

    QVERIFY(f.index.loginToLobby("BP,other"));
    QVERIFY(f.index.isLoggedIn());
    QVERIFY(f.lobby.getBotsAvailable());
    QCOMPARE(f.lobby.getMinPlayersToStart(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(f.lobby.lobbyInitialized, 10000);
    QCOMPARE(f.index.rowCount(), 20);
    QCOMPARE(f.index.getLobbyPlayerCount(), 2);
    QCOMPARE(f.index.pop.rowCount(), 2 + 4);
    QCOMPARE(int(f.lobby.chatOptions), 16);
    QCOMPARE(page.menuModerate, QStringLiteral("Set Moderate On"));

    // The room chat replaced once, with bob's line and the picture of his smiley.
    const QStringList lobbyText = page.named("addTextToLobby");
    QCOMPARE(lobbyText.size(), 1);
    QVERIFY(lobbyText.at(0).startsWith("addTextToLobby( "));
    QVERIFY(lobbyText.at(0).contains("<b>bob</b>></span> "));
    const int smiley = f.lobby.iconMacros.hash().value(":)");
    QVERIFY(smiley > 0);
    QVERIFY(lobbyText.at(0).contains(QStringLiteral("hi <img src=\"qrc:/%1.png\" width=\"24\" />").arg(smiley)));
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_AM_NOW_IN_LOBBY").size(), 1, 5000);
    QVERIFY(page.named("showAlertWindow").isEmpty());

    // A later line is appended.
    const QByteArray later = QByteArray("again");
    f.lobby.Rcv_AddNewChat(7, const_cast<char*>("bob"), const_cast<char*>(later.constData()), 0, 5, 0);
    QCOMPARE(page.named("addTextToLobby").size(), 2);
    QVERIFY(!page.named("addTextToLobby").at(1).startsWith("addTextToLobby( "));

    // The page closes: the session stops and says goodbye.
    f.index.closeDownLobby();
    QVERIFY(!f.lobby.comm);
    QVERIFY(!f.index.isLoggedIn());
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_GOODBYE").size(), 1, 5000);
    QCOMPARE(page.named("removeTournamentPage").size(), 1);
}

void TestLobbySession::roomsInARow_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("50 then 100") << 50 << 100;
    QTest::newRow("0 then 50") << 0 << 50;
    QTest::newRow("100 then 50") << 100 << 50;
}

// Each room shows its own tables, and a player at its last table is seated there.
void TestLobbySession::roomsInARow()
{
    QFETCH(int, first);
    QFETCH(int, second);
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    for (const int tables : {first, second}) {
        // Bob sits down at the room's last table once the room is entered.
        const QString sit = QStringLiteral(R"(, { "on": "CM_AM_NOW_IN_LOBBY", "send": [
            { "cmd": "CM_SIT_AT_TABLE", "args": [7, %1, 1] } ] })")
                                .arg(qMax(tables, 1));
        delete serverPoll;
        delete server;
        QVERIFY(startServer(scenario(grant(0x8F), sit, tables)));
        QVERIFY(f.index.loginToLobby(QString()));
        QTRY_VERIFY_WITH_TIMEOUT(f.lobby.lobbyInitialized, 10000);
        QCOMPARE(f.index.rowCount(), tables);
        if (tables > 0) {
            QTRY_COMPARE_WITH_TIMEOUT(f.index.useridAtTableSeat(tables, 1), quint64(7), 10000);
            QCOMPARE(f.index.getSeatNumber(tables, 7), 1);
            QVERIFY(f.index.data(f.index.index(tables - 1, 0), 258).toString().contains("Seat 1 - bob"));
        }
        QVERIFY(!f.index.table(tables + 1));
        f.lobby.StopQVLCommunications();
    }
}

void TestLobbySession::refusedLogin_data()
{
    QTest::addColumn<uint>("result");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("refused with the server's text") << 2u << "Room is full"
                                                    << "Room is full";
    QTest::newRow("unreadable result: the default text") << 6u << ""
                                                         << "We could not log you into this lobby at this time.";
}

void TestLobbySession::refusedLogin()
{
    QFETCH(uint, result);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QVERIFY(startServer(scenario(grant(0, 0, result, text.toLatin1().constData()))));
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);

    QVERIFY(!f.index.loginToLobby(QString()));
    QVERIFY(!f.lobby.comm);
    QVERIFY(!f.lobby.lobbyComm);
    QVERIFY(!f.index.isLoggedIn());
    QCOMPARE(page.named("showAlertWindow"), QStringList{"showAlertWindow(Logging Out|" + shown + ")"});
    QCOMPARE(page.named("removeTournamentPage").size(), 1);
}

void TestLobbySession::silentServer()
{
    QVERIFY(startServer(R"({ "rules": [] })"));
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    f.lobby.loginTimeoutMs = 1500;
    QVERIFY(!f.index.loginToLobby(QString()));
    QVERIFY(!f.lobby.comm);
    QCOMPARE(page.named("showAlertWindow"),
             QStringList{"showAlertWindow(Login Failure|The lobby server did not answer in time.)"});
    // The connecting box does not stay over the alert.
    QVERIFY(!f.lobby.connectingDialog);
    for (const QTMessageDialog* box : f.lobby.findChildren<QTMessageDialog*>())
        QVERIFY(!box->isVisible());
}

void TestLobbySession::invisibleEntry_data()
{
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("request");
    QTest::addColumn<uint>("permissions");
    QTest::newRow("yes") << true << "CM_ENTER_ROOM_INVISIBLE" << (0x4000008Fu & 0x7FFF73F1u);
    QTest::newRow("no") << false << "CM_ENTER_ROOM" << 0x4000008Fu;
}

void TestLobbySession::invisibleEntry()
{
    QFETCH(bool, yes);
    QFETCH(QString, request);
    QFETCH(uint, permissions);
    QVERIFY(startServer(scenario(grant(0x4000008F))));
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    ScriptedPrompter prompter;
    prompter.answer(yes ? QMessageBox::Yes : QMessageBox::No);

    QVERIFY(f.index.loginToLobby(QString()));
    QCOMPARE(prompter.asked.size(), 1);
    QCOMPARE(prompter.asked.at(0).informativeText, QStringLiteral("Do you want to enter Invisibly?"));
    QCOMPARE(prompter.asked.at(0).text.size(), 53);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands(request).size(), 1, 5000);
    QCOMPARE(f.lobby.lobbyComm->Get_Permissions(), permissions);
    QCOMPARE(f.index.rowCount(), 20);
    f.lobby.StopQVLCommunications();
}

void TestLobbySession::stopWhileTheQuestionIsOpen()
{
    QVERIFY(startServer(scenario(grant(0x4000008F))));
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    ScriptedPrompter prompter;
    prompter.answerWith([&](const QVLPromptRequest&) {
        f.lobby.StopQVLCommunications();
        return QMessageBox::Yes;
    });
    QVERIFY(!f.index.loginToLobby(QString()));
    QCOMPARE(prompter.asked.size(), 1);
    QVERIFY(!f.lobby.comm);
    QTest::qWait(300);
    QCOMPARE(server->Commands("CM_ENTER_ROOM").size() + server->Commands("CM_ENTER_ROOM_INVISIBLE").size(), 0);
}

// The member answers the entry question after the login deadline: only the server's time counts.
void TestLobbySession::aLateAnswerKeepsTheLogin()
{
    QVERIFY(startServer(scenario(grant(0x4000008F))));
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    f.lobby.loginTimeoutMs = 3000;
    ScriptedPrompter prompter;
    prompter.answerWith([&](const QVLPromptRequest&) {
        QTest::qWait(f.lobby.loginTimeoutMs + 1000);
        return QMessageBox::No;
    });
    QVERIFY(f.index.loginToLobby(QString()));
    QCOMPARE(prompter.asked.size(), 1);
    QVERIFY(f.lobby.comm);
    QVERIFY(page.named("showAlertWindow").isEmpty());
    QCOMPARE(server->Commands("CM_ENTER_ROOM").size(), 1);
    f.lobby.StopQVLCommunications();
}

void TestLobbySession::aBoxLeftOpenKeepsTheLink_data()
{
    QTest::addColumn<bool>("entryQuestion");
    QTest::newRow("the entry question") << true;
    QTest::newRow("a server message") << false;
}

// A box stays open inside a poll for 30 s of comm time while the server drops a client that is
// silent for 20 s: the link lives on, and a room chat line that arrives meanwhile is handled once,
// after the box has closed, between the lines before and after it.
void TestLobbySession::aBoxLeftOpenKeepsTheLink()
{
    QFETCH(bool, entryQuestion);
    QVL_FakeClock clock;
    const QString room = R"(, { "on": "CM_AM_NOW_IN_LOBBY", "send": [
        { "cmd": "CM_CHAT", "args": ["bob", "line-before", 1704110400, 7, 0, 5] } ] })";
    QByteArray json = scenario(grant(entryQuestion ? 0x4000008F : 0x8F), entryQuestion ? QString() : room);
    json.replace("{ \"rules\"", "{ \"silenceLimit\": 20, \"rules\"");
    if (entryQuestion) {
        // Before the question the line comes with the login grant, after it with the room entry.
        json.replace(R"({ "cmd": "CM_ROOM_INFO")",
                     R"({ "cmd": "CM_CHAT", "args": ["bob", "line-before", 1704110400, 7, 0, 5] }, { "cmd": "CM_ROOM_INFO")");
        json.replace("\"hi :)\"", "\"line-after\"");
    }
    QVERIFY(startServer(json));
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    ScriptedPrompter prompter;
    bool heldWhileOpen = false;
    prompter.answerWith([&](const QVLPromptRequest&) {
        pushChat(*server, "line-during");
        QVL_PassSeconds(clock, 30, [&] {
            QList<QVL_Comm_Api*> polled{server};
            if (f.lobby.comm)
                polled << f.lobby.comm;
            return polled;
        });
        heldWhileOpen = !f.index.retrieveAllLobbyChatList().contains("line-during") &&
                        page.named("addTextToLobby").filter("line-during").isEmpty();
        return entryQuestion ? QMessageBox::No : QMessageBox::Ok;
    });

    if (entryQuestion) {
        QVERIFY(f.index.loginToLobby(QString()));
    } else {
        QVERIFY(f.index.loginToLobby(QString()));
        QTRY_VERIFY_WITH_TIMEOUT(page.named("addTextToLobby").join(' ').contains("line-before"), 10000);
        QVERIFY(push(*server, "CM_MESSAGE", {"Tarquel", "Tables close in 5 minutes", 0}));
        QTRY_COMPARE_WITH_TIMEOUT(prompter.asked.size(), 1, 10000);
        QVERIFY(pushChat(*server, "line-after"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(f.lobby.lobbyInitialized, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(page.named("addTextToLobby").join(' ').contains("line-after"), 10000);
    QCOMPARE(prompter.asked.size(), 1);
    QCOMPARE(prompter.unexpected, 0);
    QVERIFY(heldWhileOpen);
    const QList<int> places =
        placesOnce(page.named("addTextToLobby"), {"line-before", "line-during", "line-after"});
    QVERIFY2(places.at(0) >= 0 && places.at(1) > places.at(0) && places.at(2) > places.at(1),
             qPrintable(page.named("addTextToLobby").join('\n')));
    // One login, one room entry, never dropped.
    QCOMPARE(server->Commands("CM_LOGIN").size(), 1);
    QCOMPARE(server->Commands("CM_RELOGIN").size(), 0);
    QCOMPARE(server->Commands(entryQuestion ? "CM_ENTER_ROOM" : "CM_AM_NOW_IN_LOBBY").size(), 1);
    for (const QJsonObject& entry : server->log)
        QVERIFY(entry.value("event").toString() != "silence-drop");
    QVERIFY(f.lobby.comm);
    f.lobby.StopQVLCommunications();
}

void TestLobbySession::disconnectMidSession()
{
    // The test server sends the fault's title as the command's text and its text as the caption.
    QVERIFY(startServer(scenario(grant(0x8F), R"(, { "on": "CM_REQUEST_RESULTS",
        "fault": { "kind": "disconnect", "title": "The server is going down", "text": "Message From: Tarquel" } })")));
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    QVERIFY(f.index.loginToLobby(QString()));
    QVERIFY(f.lobby.lobbyComm->Snd_RequestResults() > 0);
    QTRY_VERIFY_WITH_TIMEOUT(!f.lobby.comm, 10000);
    QVERIFY(!f.lobby.lobbyComm);
    QCOMPARE(page.named("showAlertWindow"),
             QStringList{"showAlertWindow(Message From: Tarquel|The server is going down)"});
    QCOMPARE(page.named("removeAllTableObjects").size(), 1);
    QVERIFY(!f.index.isLoggedIn());
}

void TestLobbySession::disconnectWhileAServerMessageIsOpen()
{
    QVERIFY(startServer(scenario(grant(0x8F), R"(, { "on": "CM_REQUEST_RESULTS",
        "send": [ { "cmd": "CM_MESSAGE", "args": ["Tarquel", "Tables close in 5 minutes", 0] } ] })")));
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    QVERIFY(f.index.loginToLobby(QString()));
    ScriptedPrompter prompter;
    bool stoppedInside = false;
    prompter.answerWith([&](const QVLPromptRequest&) {
        // The disconnect is handled while the box is open, inside the poll that opened it.
        auto* bye = new QVLMessageWindowEvent<QVLDisconnectEventType>("Lost", "Logging Out");
        QCoreApplication::postEvent(&f.lobby, bye);
        QTest::qWait(50);
        stoppedInside = !f.lobby.comm && f.lobby.isPolling();
        return QMessageBox::Ok;
    });
    QVERIFY(f.lobby.lobbyComm->Snd_RequestResults() > 0);
    QTRY_COMPARE_WITH_TIMEOUT(prompter.asked.size(), 1, 10000);
    QVERIFY(prompter.asked.at(0).informativeText.contains("Tables close in 5 minutes"));
    QVERIFY(stoppedInside);
    QVERIFY(!f.lobby.lobbyComm);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_GOODBYE").size(), 1, 5000);
}

void TestLobbySession::timeOutsInsideATableBox_data()
{
    QTest::addColumn<bool>("idleClose");
    QTest::newRow("the table's time-out") << false;
    QTest::newRow("the idle close") << true;
}

// The once-a-second work goes on in the polls inside a box: while a boot vote's box of table 3 stays
// open, the table's time-out (a minute) asks once to leave it and the answer is
// taken after the box; or the idle close (a minute) shuts the window, but only once the box is over.
void TestLobbySession::timeOutsInsideATableBox()
{
    QFETCH(bool, idleClose);
    QVL_FakeClock clock;
    QByteArray json = scenario(grant(0x8F), R"(, { "on": "CM_UNSIT_AT_TABLE", "echo": "sender" })");
    if (idleClose)
        json.replace("1999, 30, 1", "1999, 1, 1"); // idle after one minute
    QVERIFY(startServer(json));
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    QVERIFY(f.index.loginToLobby(QString()));
    QTRY_VERIFY_WITH_TIMEOUT(f.lobby.lobbyInitialized, 10000);
    constexpr int kTable = 3;
    constexpr uint kBob = 7, kCarol = 8;
    QVERIFY(push(*server, "CM_USER_ENTER2", {"carol", int(kCarol), 1, 10, 3, 16}));
    QVERIFY(push(*server, "CM_SIT_AT_TABLE", {"$userId", kTable, 1}));
    QVERIFY(push(*server, "CM_SIT_AT_TABLE", {int(kBob), kTable, 2}));
    if (!idleClose)
        QVERIFY(push(*server, "CM_TABLE_INACTIVITY", {1}));
    const uint me = f.lobby.getMyUserId();
    QTRY_VERIFY_WITH_TIMEOUT(f.index.getSeatNumber(kTable, me) == 1 &&
                                 f.index.table(kTable)->useridAtTableSeat(2) == kBob && f.index.inLobby(kCarol),
                             10000);

    ScriptedPrompter prompter;
    bool closedInside = true, leftInside = true;
    int leavesInside = -1;
    const auto polled = [&] {
        QList<QVL_Comm_Api*> out{server};
        if (f.lobby.comm)
            out << f.lobby.comm;
        return out;
    };
    // The minute is counted in the seconds the window polled: on a busy machine some pass unpolled.
    const auto fallen = [&] {
        if (!idleClose)
            return !server->Commands("CM_UNSIT_AT_TABLE").isEmpty();
        return !f.lobby.lobbyComm ||
               uint32_t(f.lobby.lobbyComm->Get_IdleCounter()) >= f.lobby.lobbyComm->Get_IdleLimit();
    };
    // A second of the box: the comm is polled at once (inside the window's poll that opened the box) rather
    // than at the window's next ticks, which only keeps the test short.
    const auto second = [&] {
        clock.advance(1);
        QVL_LoopRig loop({}, {});
        for (QVL_Comm_Api* c : polled())
            loop.comms.push_back(c);
        loop.steps(2);
    };
    prompter.answerWith([&](const QVLPromptRequest&) {
        for (int s = 0; s < 180 && !fallen(); ++s)
            second();
        // Ten seconds more, in which a second request or the close would follow.
        for (int s = 0; s < 10; ++s)
            second();
        leavesInside = server->Commands("CM_UNSIT_AT_TABLE").size();
        closedInside = !f.lobby.comm;
        leftInside = f.index.getSeatNumber(kTable, me) == 0;
        return QMessageBox::Ok;
    });
    // carol votes to boot bob: the box of the table opens inside the poll that brought the vote.
    QVL_Conn* slot = clientSlot(*server);
    QVERIFY(slot);
    QVL_Packet vote;
    server->InitPacketTo(&vote, slot->m_PlayerId, 0, nullptr, kCarol);
    vote.NewCommand()->SetCommand_LW(CM_PLAYER_TABLE_BOOT, QvlSenderRules::PackTableBoot(2, 1, 0), kTable);
    QVERIFY(slot->SendPacketHere(&vote) >= 0);
    QTRY_COMPARE_WITH_TIMEOUT(prompter.asked.size(), 1, 10000);
    QVERIFY(prompter.asked.at(0).informativeText.contains("carol voted to boot bob") ||
            prompter.asked.at(0).text.contains("carol voted to boot bob"));
    QCOMPARE(prompter.unexpected, 0);

    if (idleClose) {
        QVERIFY2(!closedInside, "the window closed under the open box");
        QTRY_VERIFY_WITH_TIMEOUT(!f.lobby.comm, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_GOODBYE").size(), 1, 5000);
        QCOMPARE(server->Commands("CM_UNSIT_AT_TABLE").size(), 0);
        return;
    }
    // One request to leave, whose answer is held while the box stays open and taken after it.
    QCOMPARE(leavesInside, 1);
    QVERIFY(!leftInside);
    QTRY_COMPARE_WITH_TIMEOUT(f.index.getSeatNumber(kTable, me), 0, 10000);
    QCOMPARE(f.index.table(kTable)->useridAtTableSeat(2), quint64(kBob));
    QVL_PassSeconds(clock, 2, polled, 1);
    QCOMPARE(server->Commands("CM_UNSIT_AT_TABLE").size(), 1);
    QVERIFY(f.lobby.comm);
    f.lobby.StopQVLCommunications();
}

void TestLobbySession::phoneShaped_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<bool>("phone");
    QTest::newRow("1400 x 1000") << QRect(0, 0, 1400, 1000) << true;
    QTest::newRow("1000 x 1400") << QRect(0, 0, 1000, 1400) << true;
    QTest::newRow("1390 x 1000") << QRect(0, 0, 1390, 1000) << false;
    QTest::newRow("empty") << QRect() << false;
}

void TestLobbySession::phoneShaped()
{
    QFETCH(QRect, area);
    QFETCH(bool, phone);
    QCOMPARE(QVLMobileLobby::phoneShaped(area), phone);
}

void TestLobbySession::screenQueriesAndThePageCheck()
{
    LobbyFixture f;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(f.lobby.getScreenGeometry(), available);
    QCOMPARE(f.lobby.phoneSizeDisplay(), QVLMobileLobby::phoneShaped(available));

    // Without a page nothing is called; with one, the page's function gets the greeting.
    f.lobby.testQMLInterface();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.15\n"
                      "QtObject {\n"
                      "    property var heard: []\n"
                      "    function myQmlFunction(msg) { heard = heard.concat([msg]); return \"Here we go\"; }\n"
                      "}\n",
                      QUrl());
    QScopedPointer<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    f.lobby.setQMLInterface(root.data());
    f.lobby.testQMLInterface();
    QCOMPARE(root->property("heard").value<QJSValue>().toVariant().toStringList(), QStringList{"Hello from C++"});
}

QVL_LOBBY_TEST_MAIN(TestLobbySession)
#include "tst_lobbysession.moc"
