// The client role against the loopback test server on 127.0.0.1: the road into a room, the login grant
// outcomes, a reconnection that loses and doubles nothing, the generic commands, and no password in any log.
#include "FileTransfer.h"
#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_CommClock.h"
#include "QVL_CommDiag.h"
#include "QVL_CommandIds.h"
#include "QVL_LobbyComm.h"
#include "QVL_Packet.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleRig.h"
#include "QVL_ScriptedPeer.h"
#include "QVL_StderrCapture.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

namespace
{

// One password for every login in this file, distinctive enough that finding it anywhere in the
// collected output can only mean a leak. cleanupTestCase searches for it, so a test that logs in
// with another password escapes that check.
const char* const kPassword = "Pw-Marker-7f3c91";

// The lobby window's part of the road: it asks to enter the room once the room information is stored.
class LobbyWindow : public QVL_RecordingLobbyCallback
{
public:
    // Null until Client fills it in; without it the window only records its calls and the road
    // stops before the room.
    QVL_LobbyComm* comm = nullptr;
    void InitializeLobby() override
    {
        // The base class records the call first, so InitializeLobby appears in the log before
        // anything the entry request brings about.
        QVL_RecordingLobbyCallback::InitializeLobby();
        if (comm)
            comm->Snd_Ask2EnterRoom(0);
    }
};

// The order of the members matters: window is built before comm, which receives its address, and
// is destroyed after it, so callbacks made while comm is being destroyed still find a live window.
struct Client {
    Client() : comm(&window) { window.comm = &comm; }
    LobbyWindow window;
    QVL_LobbyComm comm;
};

// Builds the JSON rules that take a client all the way into the room: the login is answered with
// grant and room information, the entry request with the users and the final CM_LOBBY_INITIALIZED.
// grantResult is pasted in unquoted as the sixth grant argument, so it must be a JSON number; the
// default 31 is odd, which logs the client in. extraRules lands behind the last rule and must
// therefore begin with a comma.
QByteArray Scenario(const QByteArray& grantResult = "31", const QByteArray& extraRules = QByteArray())
{
    return R"({ "rules": [
      { "on": "CM_LOGIN", "send": [
          { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "Not today", "Backgammon 1", 1001, 528, )" +
           grantResult + R"(, 5, 6, 7] },
          { "cmd": "CM_ROOM_INFO", "args": ["room-7", "-nokibitzing", "127.0.0.1", ["game.dat"], [11], [22],
                                            300, 1, 1999, 30, 2] } ] },
      { "on": "CM_ENTER_ROOM", "send": [
          { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": [1001, 16] },
          { "cmd": "CM_USER_ENTER2", "args": ["amy", 1002, 1, 10, 3, 17] },
          { "cmd": "CM_USER_ENTER2", "args": ["$nick", 1001, 31, 5, 6, 16] },
          { "cmd": "CM_LOBBY_INITIALIZED" } ] },
      { "on": "CM_CHAT", "echo": "sender" } )" +
           extraRules + "] }";
}

// The calls of the road, without the once-a-second tick.
QList<QVL_RecordedCall> Road(const QVL_CallLog& log)
{
    // How many ticks fall between two calls depends on timing, so they are dropped to make the
    // rest comparable as an exact list.
    QList<QVL_RecordedCall> calls;
    for (const QVL_RecordedCall& c : log.calls())
        if (c.name != "EverySecondTimerTick")
            calls << c;
    return calls;
}

QStringList Names(const QList<QVL_RecordedCall>& calls)
{
    QStringList names;
    for (const QVL_RecordedCall& c : calls)
        names << QString::fromLatin1(c.name);
    return names;
}

} // namespace

class TestClientE2E : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs the private slots in the order of declaration, with initTestCase before and
    // cleanupTestCase after all of them, so the password check in the latter covers the output of
    // every test.
    void initTestCase();
    void roadIntoTheRoom();
    void loginVersion7();
    void masterLogin();
    void grantResults_data();
    void grantResults();
    void reconnectLosesAndDoublesNothing();
    void genericCommands();
    void goodbyeOnDestruction();
    void cleanupTestCase();

private:
    QByteArray m_Output; // every diagnostic line of the run, for the password check
    // Lives from initTestCase to cleanupTestCase; its text joins m_Output only at the end.
    std::unique_ptr<QVL_StderrCapture> m_Stderr;
    // The global debug level found at the start, put back at the end.
    int8_t m_DebugLevel = 0;
};

// A Qt message handler is a plain function without a context argument, so it reaches the test's
// buffer through this pointer. Null means that messages are dropped.
static QByteArray* s_Messages = nullptr;
static void CollectMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (s_Messages)
        *s_Messages += text.toLatin1() + '\n';
}

void TestClientE2E::initTestCase()
{
    // Every diagnostic level is written, so that the password check below sees all there is to see.
    m_DebugLevel = QVL_Comm_Debug;
    QVL_Comm_Debug = 9;
    m_Stderr.reset(new QVL_StderrCapture);
    // Set before the handler is installed, so that the first message already has a place to go.
    s_Messages = &m_Output;
    qInstallMessageHandler(CollectMessage);
}

void TestClientE2E::cleanupTestCase()
{
    // Passing null brings back Qt's default handler. This comes before the checks below, because a
    // failing QVERIFY returns at once and would leave the handler and the debug level changed.
    qInstallMessageHandler(nullptr);
    s_Messages = nullptr;
    // The captured text must be taken before the reset on the next line destroys the capture.
    m_Output += m_Stderr->take();
    m_Stderr.reset();
    QVL_Comm_Debug = m_DebugLevel;
    QVERIFY(m_Output.contains("Handling command")); // the lines were there to look at
    QVERIFY2(!m_Output.contains(kPassword), "the password reached a log line");
}

void TestClientE2E::roadIntoTheRoom()
{
    QVL_RoleRig rig(Scenario());
    QVERIFY(rig.ok());
    // The server's own log lines join the client's diagnostics, so the password check covers both
    // ends of the connection.
    rig.server.logSink = [this](const QByteArray& line) { m_Output += line + '\n'; };
    Client client;
    QCOMPARE(rig.start(client.comm, "me", kPassword), 0);
    // CM_LOBBY_INITIALIZED is the last command the scenario sends for the entry, so once it has
    // arrived the whole road is in the log.
    QVERIFY(rig.until([&] { return client.window.log.count("Msg_LobbyInitialized") == 1; }));

    const QList<QVL_RecordedCall> road = Road(client.window.log);
    // The exact list pins the order as well as the calls: the file check comes before
    // InitializeLobby, and the two UserEnter calls are amy and then the client itself, as the
    // scenario sends them.
    QCOMPARE(Names(road),
             (QStringList{"ShowConnectingDialog", "ReInitializeLobby", "Set_WindowText", "RemoveConnectingDialog",
                          "CheckFileChecksum", "InitializeLobby", "Msg_StartLobby", "RemoveConnectingDialog",
                          "UserEnter", "UserEnter", "Msg_LobbyInitialized"}));
    QCOMPARE(road[2].toString(), QStringLiteral("Set_WindowText(\"Quorvel Games - Backgammon 1\")"));
    QCOMPARE(road[4].toString(), QStringLiteral("CheckFileChecksum(\"game.dat\", 11, 22, 0)"));
    const QString amy = road[8].toString();
    QVERIFY2(amy.startsWith(QStringLiteral("UserEnter(1002, \"amy\", null, 0, 1, 10, 3, 17, -4, 0, 1, ")),
             qPrintable(amy));

    // What the server received: the login with exactly its fields (the password redacted), then the entry.
    const QList<QJsonObject> logins = rig.server.Commands("CM_LOGIN");
    QCOMPARE(logins.size(), 1);
    // 4660 is 0x1234 in decimal.
    QCOMPARE(QVL_LoggedCommand(logins[0]),
             QStringLiteral("CM_LOGIN strings=\"me\",\"***\",\"0A1B2C3D4E5F\" longs=4660,3 to=%1 kind=0x0")
                 .arg(qint64(rig.server.GetMyId())));
    const QList<QJsonObject> entries = rig.server.Commands("CM_ENTER_ROOM");
    QCOMPARE(entries.size(), 1);
    // The entry request carries the id that the login grant handed out, which shows that the
    // client stored it before asking.
    QCOMPARE(entries[0].value("longs").toArray().at(0).toInt(), 1001);

    // These values come from the scenario: id 1001 and permissions 31 from the grant, 300 tables
    // and the game parameter from the room information.
    QCOMPARE(client.comm.GetMyId(), 1001u);
    QCOMPARE(QByteArray(client.comm.Get_MyNick()), QByteArray("me"));
    QCOMPARE(client.comm.Get_Permissions(), 31u);
    QCOMPARE(client.comm.GetConn(0)->m_State, int32_t(CS_ONLINE));
    QCOMPARE(client.comm.Get_TablesPerRoom(), 300u);
    QCOMPARE(QByteArray(client.comm.Get_GameParm()), QByteArray("-nokibitzing"));

    // A chat line shows only when the server sends it back.
    client.comm.Snd_Chat("hi", 0x112233);
    // The scenario echoes CM_CHAT to its sender. The colour 0x112233 comes back as 1122867, its
    // decimal form.
    QVERIFY(rig.until([&] { return client.window.log.count("Rcv_AddNewChat") == 1; }));
    const QString chat = client.window.log.last("Rcv_AddNewChat")->toString();
    QVERIFY2(chat.startsWith(QStringLiteral("Rcv_AddNewChat(1001, \"me\", \"hi\", 1122867, 6, ")), qPrintable(chat));
    // client is declared after rig and so is destroyed first; the rig has to let go of the comm
    // object while it still exists.
    rig.forget(&client.comm);
}

void TestClientE2E::loginVersion7()
{
    // A peer that speaks comm version 7 gets the 48-bit machine id instead of the text.
    QVL_FakeClock clock;
    QVL_ScriptedPeer peer;
    peer.replyVersion = 7;
    QList<QByteArray> logins;
    // Keeps the raw bytes of the login packet, so that it can be decoded below with the library's
    // own classes instead of the peer's reading of it.
    peer.onPacket = [&](int, const QVL_PeerPacket& p) {
        if (p.has(CM_LOGIN) || p.has(CM_RELOGIN))
            logins << p.raw;
    };
    QVL_RecordingLobbyCallback cb;
    QVL_LobbyComm comm(&cb);
    QVL_LoopRig loop({&comm}, {&peer});
    QCOMPARE(comm.InitComm("me", kPassword, 1, "127.0.0.1", peer.port(), "0A1B2C3D4E5Fxyz", 0x1234), 0);
    QVERIFY(loop.until([&] { return !logins.isEmpty(); }));
    // The connection has taken over the version the peer replied with, which is what selects the
    // login format checked below.
    QCOMPARE(comm.GetConn(0)->m_CommVersion, 7u);

    // Decode the login as the server would.
    QVL_BufferPool pool(10, 10);
    const QByteArray raw = logins[0];
    // Decrypt and UnPack work on a QVL_Buffer, so the captured bytes are copied into one from the
    // pool. They are still encrypted and have to be decrypted before they can be unpacked.
    QVL_Buffer* b = pool.new_buffer(uint32_t(raw.size()) + 1);
    memcpy(b->m_pData, raw.constData(), size_t(raw.size()));
    b->m_UsedLength = uint32_t(raw.size());
    QCOMPARE(b->Decrypt(0), 0);
    QVL_Packet packet;
    QVERIFY(packet.UnPack(b) > 0);
    char* nick = nullptr;
    char* password = nullptr;
    uint64_t machine = 0;
    uint32_t number = 0;
    uint32_t last = 0;
    // The getter has to match the layout of this login: two strings, one 64-bit value and two
    // longs, where the login in roadIntoTheRoom has three strings and two longs.
    QVERIFY(packet.m_pFirstCmd->GetCommand_2SX2L(CM_LOGIN, &nick, &password, &machine, &number, &last));
    QCOMPARE(QByteArray(nick), QByteArray("me"));
    QCOMPARE(QByteArray(password), QByteArray(kPassword));
    // The text is read as pairs of hex digits with the first pair in the lowest byte:
    // "0A1B2C3D4E5F" gives 0x5F4E3D2C1B0A. The trailing "xyz" leaves no trace in the number.
    QCOMPARE(machine, Q_UINT64_C(0x5F4E3D2C1B0A));
    QCOMPARE(number, 0x1234u);
    QCOMPARE(last, 3u);
    pool.free_buffer(b);
}

void TestClientE2E::masterLogin()
{
    // The server-to-server login: nick and password, and the last signature once permissions are held.
    class Master : public QVL_LobbyComm
    {
    public:
        using QVL_LobbyComm::QVL_LobbyComm;
        // Sets the permissions directly, without a grant from the peer; a derived class is needed
        // to reach the member.
        void grant() { m_Permissions = 1; }
    };
    QVL_FakeClock clock;
    QVL_ScriptedPeer peer;
    QVL_RecordingLobbyCallback cb;
    Master comm(&cb);
    QVL_LoopRig loop({&comm}, {&peer});
    comm.InitComm("me", kPassword, 1, "127.0.0.1", peer.port(), "id", 1);
    // Waits for the ordinary login, so that the connection is up before the master logins are sent
    // over it.
    QVERIFY(loop.until([&] { return peer.countCommand(CM_LOGIN) == 1; }));
    QVL_Conn* conn = comm.GetConn(0);
    comm.MasterLogin("hub", kPassword, comm.GetUpstreamId(), conn, 0x12345);
    QVERIFY(loop.until([&] { return peer.countCommand(CM_MASTER_LOGIN) == 1; }));
    comm.grant();
    // The same signature is passed as in the first call, but only now are permissions held, so
    // only now is it sent. The nick is already "hub", because the first call replaced "me".
    comm.MasterLogin(comm.Get_MyNick(), kPassword, comm.GetUpstreamId(), conn, 0x12345);
    QVERIFY(loop.until([&] { return peer.countCommand(CM_MASTER_RELOGIN) == 1; }));
    QCOMPARE(QByteArray(conn->m_pPlayerName), QByteArray("Upstream"));
    QCOMPARE(QByteArray(comm.Get_MyNick()), QByteArray("hub"));
    QList<QStringList> strings;
    QList<QVector<uint32_t>> longs;
    // commands, strings and longs of a packet run in parallel: index i means the same command in
    // all three.
    for (const QVL_PeerPacket& p : peer.link(0).received)
        for (int i = 0; i < p.commands.size(); ++i)
            if (p.commands[i] == CM_MASTER_LOGIN || p.commands[i] == CM_MASTER_RELOGIN) {
                strings << p.strings[i];
                longs << p.longs[i];
            }
    QCOMPARE(strings, (QList<QStringList>{{"hub", kPassword}, {"hub", kPassword}}));
    // The first login carries no longs although 0x12345 was passed to it; the relogin carries
    // exactly that value.
    QCOMPARE(longs, (QList<QVector<uint32_t>>{{}, {0x12345}}));
}

void TestClientE2E::grantResults_data()
{
    QTest::addColumn<QByteArray>("rules");
    // The recorded call to wait for, as its full text. A text that starts with Msg_Disconnect also
    // turns on the checks for a refused login.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<int>("logins");
    QTest::newRow("odd: logged in") << QByteArray(R"({ "on": "CM_LOGIN", "send": [
          { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Lobby", 1001, 0, 3, 0, 0, 0] } ] })")
                                    << "Set_WindowText(\"Quorvel Games - Lobby\")" << 1;
    QTest::newRow("2: denied with the text") << QByteArray(R"({ "on": "CM_LOGIN", "send": [
          { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "Banned for a day", "", 0, 0, 2, 0, 0, 0] } ] })")
                                             << "Msg_Disconnect(\"Banned for a day\", \"Logging Out\")" << 1;
    // The "count" entries tell the two logins apart: the first is answered with 4, which makes the
    // client log in again, and the second with 1, which is odd and lets it in. Hence two logins
    // and the same title as in the first row.
    QTest::newRow("4: a second login") << QByteArray(R"({ "on": "CM_LOGIN", "count": 1, "send": [
          { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "", 0, 0, 4, 0, 0, 0] } ] },
        { "on": "CM_LOGIN", "count": 2, "send": [
          { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Lobby", 1001, 0, 1, 0, 0, 0] } ] })")
                                       << "Set_WindowText(\"Quorvel Games - Lobby\")" << 2;
    QTest::newRow("6: refused") << QByteArray(R"({ "on": "CM_LOGIN", "send": [
          { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "", 0, 0, 6, 0, 0, 0] } ] })")
                                << "Msg_Disconnect(\"We could not log you into this lobby at this time.\", "
                                   "\"Logging Out\")"
                                << 1;
}

void TestClientE2E::grantResults()
{
    QFETCH(QByteArray, rules);
    QFETCH(QString, outcome);
    QFETCH(int, logins);
    QVL_RoleRig rig("{ \"rules\": [" + rules + "] }");
    QVERIFY(rig.ok());
    QVL_RecordingLobbyCallback cb;
    QVL_LobbyComm comm(&cb);
    QCOMPARE(rig.start(comm, "me", kPassword), 0);
    QVERIFY(rig.until([&] { return cb.log.lines().contains(outcome); }));
    QCOMPARE(rig.count("CM_LOGIN"), logins);
    QCOMPARE(rig.count("CM_RELOGIN"), 0);
    if (outcome.startsWith(QLatin1String("Msg_Disconnect"))) {
        // Refused: no permissions, and the connection is closed (the window then stops the comm object).
        QCOMPARE(comm.Get_Permissions(), 0u);
        // The login is already in the server's log at this point, so last() has an entry to
        // return.
        QVERIFY(rig.until([&] { return rig.server.log.last().value("event").toString() == "closed"; }));
    }
    rig.forget(&comm);
}

void TestClientE2E::reconnectLosesAndDoublesNothing()
{
    // The extra rule drops the connection when CM_AM_NOW_IN_LOBBY arrives, so the test chooses the
    // moment of the loss by sending that command.
    QVL_RoleRig rig(Scenario("31", R"(, { "on": "CM_AM_NOW_IN_LOBBY", "fault": { "kind": "drop" } })"));
    QVERIFY(rig.ok());
    rig.server.logSink = [this](const QByteArray& line) { m_Output += line + '\n'; };
    Client client;
    rig.start(client.comm, "me", kPassword);
    QVERIFY(rig.until([&] { return client.window.log.count("Msg_LobbyInitialized") == 1; }));

    for (int i = 1; i <= 5; ++i)
        client.comm.Snd_Chat(QByteArray::number(i).constData(), 0);
    QVERIFY(rig.until([&] { return client.window.log.count("Rcv_AddNewChat") == 5; }));
    // Lets packets still under way arrive, so that the expected signature has settled before it is
    // read.
    rig.steps(10);
    const uint32_t lastSignature = client.comm.GetConn(0)->m_ExpectedSig;
    // A zero here would make the comparison with the relogin below prove little.
    QVERIFY(lastSignature != 0);

    // The server aborts the TCP connection; what the client sends meanwhile waits for the reconnection.
    client.comm.Snd_AmNowInLobby();
    for (int i = 6; i <= 10; ++i)
        client.comm.Snd_Chat(QByteArray::number(i).constData(), 0);
    // The five lines have to wait for the loss to be noticed and a new login to be granted, so
    // this wait is given its own limit.
    QVERIFY(rig.until([&] { return client.window.log.count("Rcv_AddNewChat") == 10; }, 15000));
    // A line delivered twice could arrive after the tenth; these steps give it time to show up
    // before the lists are compared.
    rig.steps(20);

    const QList<QJsonObject> relogins = rig.server.Commands("CM_RELOGIN");
    QCOMPARE(relogins.size(), 1);
    const QJsonArray longs = relogins[0].value("longs").toArray();
    // The relogin names the signature the client expected next when the connection was lost. It is
    // read as a double because toInt() would fail for values above 2147483647, while a double
    // holds every 32-bit value exactly.
    QCOMPARE(uint32_t(longs.at(1).toDouble()), lastSignature);
    QCOMPARE(relogins[0].value("strings").toArray().at(1).toString(), QStringLiteral("***"));
    // The server granted the reconnection: no second first login, and the new connection took the old state.
    QCOMPARE(rig.count("CM_LOGIN"), 1);
    int reconnected = 0;
    for (const QJsonObject& e : rig.server.log)
        reconnected += e.value("event").toString() == QLatin1String("reconnected");
    QCOMPARE(reconnected, 1);
    QStringList states;
    for (int i = 0; i < client.comm.GetNumConnections(); ++i)
        states << QString::number(client.comm.GetConn(i)->m_State);
    // The reconnection runs in the second slot and the first is left at state 0, so after it
    // GetConn(0) is no longer the live connection.
    QCOMPARE(states, (QStringList{"0", QString::number(CS_ONLINE)}));

    QStringList sent;
    for (const QJsonObject& chat : rig.server.Commands("CM_CHAT"))
        sent << chat.value("strings").toArray().at(1).toString();
    // Comparing the whole list catches a lost, a doubled and a misplaced line alike. The same list
    // must then have reached the window.
    QCOMPARE(sent, (QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
    QStringList shown;
    for (const QVL_RecordedCall& call : client.window.log.calls())
        if (call.name == "Rcv_AddNewChat")
            shown << call.args[2].toString();
    QCOMPARE(shown, sent);
    QCOMPARE(client.window.log.count("Msg_Disconnect"), 0);
    rig.forget(&client.comm);
}

void TestClientE2E::genericCommands()
{
    QVL_RoleRig rig(Scenario());
    QVERIFY(rig.ok());
    Client client;
    rig.start(client.comm, "me", kPassword);
    QVERIFY(rig.until([&] { return client.window.log.count("Msg_LobbyInitialized") == 1; }));

    // A time that cannot be right is answered with a NACK and our own time, in one packet.
    const int before = rig.logSize();
    QVERIFY(rig.push([](QVL_Packet& p) { p.NewCommand()->SetCommand_SXLW(CM_SET_TIME_DATE, "PST", 0, 0, 480); }));
    QVERIFY(rig.until([&] { return rig.count("CM_SET_TIME_DATE") == 1; }));
    const QList<QJsonObject> answer = rig.commandsSince(before);
    QCOMPARE(answer.size(), 2);
    QCOMPARE(answer[0].value("name").toString(), QStringLiteral("CM_GENERAL_NACK"));
    // The log holds 64-bit values as decimal strings, so the time is compared as text.
    QCOMPARE(answer[1].value("long64s").toArray().at(0).toString(), QString::number(GetQVL_CommDate()));
    QCOMPARE(GetQVL_CommDate(), rig.clock.now()); // our own clock did not move

    // A ping request is answered with my nick and its two values.
    QVERIFY(rig.push([](QVL_Packet& p) { p.NewCommand()->SetCommand_2L(CM_PING_REQUEST, 7, 8); }));
    QVERIFY(rig.until([&] { return rig.count("CM_PING_REPLY") == 1; }));
    QCOMPARE(QVL_LoggedCommand(rig.server.Commands("CM_PING_REPLY")[0]),
             QStringLiteral("CM_PING_REPLY strings=\"me\" longs=7,8 to=%1 kind=0x0").arg(qint64(rig.server.GetMyId())));

    // A user exit reaches the lobby; the client has no connection of that user to close.
    QVERIFY(rig.push([](QVL_Packet& p) { p.NewCommand()->SetCommand_SL(CM_USER_EXIT, "amy", 1002); }));
    QVERIFY(rig.until([&] { return client.window.log.count("UserExit") == 1; }));
    QVERIFY(client.window.log.last("UserExit")->toString().startsWith(QStringLiteral("UserExit(1002, \"amy\", ")));
    QVERIFY(QVL_IsWorkingState(client.comm.GetConn(0)->m_State));

    // During a burst a connection quiet for a heartbeat period gets an acknowledgement at once.
    QVL_Conn* slot = client.comm.GetConn(0);
    // The count covers the whole run, so the check below asks for one more than there were before.
    const int acks = rig.count("CM_GENERAL_ACK");
    // Exactly one period of silence is the limit case: with a period P, a last activity at now - P
    // is acknowledged, while now - P + 1, tried further down, is not.
    slot->m_ActivityTime = GetQVL_CommDate() - slot->m_HeartbeatPeriod;
    slot->m_MissedHeartbeats = 2;
    client.comm.PreventTimeouts();
    QCOMPARE(slot->m_ActivityTime, GetQVL_CommDate());
    QCOMPARE(slot->m_MissedHeartbeats, uint8_t(0));
    QVERIFY(rig.until([&] { return rig.count("CM_GENERAL_ACK") == acks + 1; }));
    // One heard from within the period gets nothing.
    slot->m_ActivityTime = GetQVL_CommDate() - slot->m_HeartbeatPeriod + 1;
    client.comm.PreventTimeouts();
    // The untouched activity time shows that nothing was sent, since an acknowledgement would have
    // moved it to the present as above.
    QCOMPARE(slot->m_ActivityTime, GetQVL_CommDate() - slot->m_HeartbeatPeriod + 1);
    rig.forget(&client.comm);
}

void TestClientE2E::goodbyeOnDestruction()
{
    QVL_RoleRig rig(Scenario());
    QVERIFY(rig.ok());
    // Held by pointer, so that the client can be destroyed in mid-test while the rig and its
    // server go on running.
    auto client = std::make_unique<Client>();
    rig.start(client->comm, "me", kPassword);
    QVERIFY(rig.until([&] { return client->window.log.count("Msg_LobbyInitialized") == 1; }));
    // The rig is still stepped after the client is gone, so it must drop the comm object before
    // the reset destroys it.
    rig.forget(&client->comm);
    client.reset();
    QVERIFY(rig.until([&] { return rig.count("CM_GOODBYE") == 1; }));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestClientE2E)
#include "tst_client_e2e.moc"
