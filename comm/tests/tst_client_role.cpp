// The client role without a server: login grant outcomes, room information, the commands every client
// receives, and the poll that skips the first call of each second.
#include "FileTransfer.h"
#include "QVL_ClientComm.h"
#include "QVL_CommClock.h"
#include "QVL_ConnTestKit.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleTestKit.h"

#include <QtTest>

namespace
{

// Feeds hand-built commands to a client object and compares the callbacks it makes, in order, with
// the lines a recording callback keeps; the getters then show what the client stored. FeedGrant
// supplies the login grant, which carries the client's own id 77, so the tests about status and
// friend limits feed it first. The log grows across commands, so tests clear it before a later
// stage whose calls they compare. The poll and connection tests send no command: they step a fake
// clock or set connection fields by hand.
constexpr uint32_t kMe = 77;

const char* const kFiles[3] = {"game.dll", "board.png", "rules.txt"};
// The two value lists differ in their tens digit, so a check that mixed them up or slipped by one
// file would show: board.png must come with 12 and 22.
const uint32_t kValues1[3] = {11, 12, 13};
const uint32_t kValues2[3] = {21, 22, 23};

void FeedGrant(QVL_Comm_Api& role, uint32_t result, const char* lobbyName = "Backgammon 1")
{
    QVL_FeedCommand(role, [&](QVL_Cmd* c) {
        // The refusal text travels with every grant fed here, granted or not, so the rows for 0
        // and 6 also show that it is ignored there. The shorts 5, 6 and 7 come back as levels 1 to
        // 3.
        c->SetCommand_3S3L3W(CM_GRANT_LOGIN, "Me", "Sorry, the room is full", lobbyName, kMe, 0x210, result, 5, 6, 7);
    });
}

} // namespace

class TestClientRole : public QObject
{
    Q_OBJECT
private slots:
    void loginGrant_data();
    void loginGrant();
    void grantStoresWhatTheLobbyReads();
    void roomInfo();
    void roomInfoStopsAtFirstUpdate();
    void roomInfoWithUnevenLists();
    void roomInfoWithoutGameFiles();
    void onlineStatus();
    void maxFriendsAndFriendsCount();
    void pollSkipsFirstCallOfEachSecond();
    void lostUpstream();
    void autoBoot();
};

void TestClientRole::loginGrant_data()
{
    QTest::addColumn<uint>("result");
    QTest::addColumn<QByteArray>("lobbyName");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<uint>("permissions");
    // QStringList equality includes the order, so the lobby must be set up again before the title
    // changes and the dialog goes last.
    const QStringList granted = {"ReInitializeLobby()", "Set_WindowText(\"Quorvel Games - Backgammon 1\")",
                                 "RemoveConnectingDialog()"};
    QTest::newRow("1 granted") << 1u << QByteArray("Backgammon 1") << granted << 1u;
    QTest::newRow("3 granted") << 3u << QByteArray("Backgammon 1") << granted << 3u;
    // The null QByteArray is turned into a null pointer by loginGrant(); the title then keeps its
    // prefix with nothing behind it.
    QTest::newRow("granted without lobby name")
        << 0x1Fu << QByteArray()
        << QStringList{"ReInitializeLobby()", "Set_WindowText(\"Quorvel Games - \")", "RemoveConnectingDialog()"}
        << 0x1Fu;
    QTest::newRow("2 denied with text") << 2u << QByteArray("Backgammon 1")
                                        << QStringList{"Msg_Disconnect(\"Sorry, the room is full\", \"Logging Out\")",
                                                       "RemoveConnectingDialog()"}
                                        << 0u;
    // The one expected call is the new login; the connecting dialog is not removed in this case.
    QTest::newRow("4 log in anew") << 4u << QByteArray("Backgammon 1") << QStringList{"Msg_ReInitialize()"} << 0u;
    const QStringList refused = {
        "Msg_Disconnect(\"We could not log you into this lobby at this time.\", \"Logging Out\")",
        "RemoveConnectingDialog()"};
    // 6 contains the bits of both 2 and 4 but ends like neither of those rows: it gets the fixed
    // refusal text, as 0 does.
    QTest::newRow("6 refused") << 6u << QByteArray("Backgammon 1") << refused << 0u;
    QTest::newRow("0 refused") << 0u << QByteArray("Backgammon 1") << refused << 0u;
}

void TestClientRole::loginGrant()
{
    QFETCH(uint, result);
    QFETCH(QByteArray, lobbyName);
    QFETCH(QStringList, calls);
    QFETCH(uint, permissions);
    QVL_RecordingClientCallback cb;
    QVL_ClientComm client(&cb);
    FeedGrant(client, 0x1F); // an earlier grant, so that a refusal visibly clears the word
    cb.log.clear();
    // constData() of a null QByteArray points to an empty string, so a null name has to be passed
    // on explicitly.
    FeedGrant(client, result, lobbyName.isNull() ? nullptr : lobbyName.constData());
    QCOMPARE(cb.log.lines(), calls);
    QCOMPARE(client.Get_Permissions(), permissions);
}

void TestClientRole::grantStoresWhatTheLobbyReads()
{
    QVL_RecordingClientCallback cb;
    QVL_ClientComm client(&cb);
    // 0x8001 sets the top bit of the low half as well, which shows that the granted word is kept
    // whole and not just its lowest bit.
    FeedGrant(client, 0x8001);
    QCOMPARE(client.GetMyId(), kMe);
    QCOMPARE(client.Get_GrantedPermissions(), 0x8001u);
    QCOMPARE(client.Get_LobbyType(), 0x210u);
    QCOMPARE(QByteArray(client.Get_LobbyName()), QByteArray("Backgammon 1"));
    QCOMPARE(client.Get_Level(1), uint16_t(5));
    QCOMPARE(client.Get_Level(2), uint16_t(6));
    QCOMPARE(client.Get_Level(3), uint16_t(7));

    // An unreadable grant disconnects without texts and clears the word.
    cb.log.clear();
    // Two strings without longs or shorts do not match the 3S3L3W layout. The word is 0x8001
    // before this, so the 0 checked below comes from this command.
    QVL_FeedCommand(client, [](QVL_Cmd* c) { c->SetCommand_2S(CM_GRANT_LOGIN, "Me", "x"); });
    QCOMPARE(cb.log.lines(), (QStringList{"Msg_Disconnect(null, null)", "RemoveConnectingDialog()"}));
    QCOMPARE(client.Get_Permissions(), 0u);
}

void TestClientRole::roomInfo()
{
    QVL_RecordingClientCallback cb;
    QVL_ClientComm client(&cb);
    QVL_FeedCommand(client, [](QVL_Cmd* c) {
        // The shorts are, in order, tables 300, resource base 40, friends port 1999, idle limit 30
        // and default resource base 41.
        c->SetCommand_3SAS2AL5W(CM_ROOM_INFO, "room-7", "-noblock -nokibitzing", "friends.example", 3, kFiles, 3,
                                kValues1, 3, kValues2, 300, 40, 1999, 30, 41);
    });
    // The last number of a check is the file's index. The checks all come before
    // InitializeLobby(), and here none of them ends the walk early.
    QCOMPARE(cb.log.lines(),
             (QStringList{"CheckFileChecksum(\"game.dll\", 11, 21, 0)", "CheckFileChecksum(\"board.png\", 12, 22, 1)",
                          "CheckFileChecksum(\"rules.txt\", 13, 23, 2)", "InitializeLobby()"}));
    QCOMPARE(client.Get_TablesPerRoom(), 300u);
    QCOMPARE(client.Get_ResourceBase(), uint16_t(40));
    QCOMPARE(client.Get_DefaultResourceBase(), uint16_t(41));
    QCOMPARE(client.Get_FriendsPort(), uint16_t(1999));
    // The idle limit is stored as sixty times the short that was sent: 30 becomes 1800.
    QCOMPARE(client.Get_IdleLimit(), 1800u);
    QCOMPARE(QByteArray(client.Get_RoomKey()), QByteArray("room-7"));
    QCOMPARE(QByteArray(client.Get_GameParm()), QByteArray("-noblock -nokibitzing"));
    QCOMPARE(QByteArray(client.Get_FriendsIpAddy()), QByteArray("friends.example"));
    QCOMPARE(client.Get_NumGameFiles(), uint16_t(3));
    QCOMPARE(QByteArray(client.Get_GameFiles()[2]), QByteArray("rules.txt"));
}

void TestClientRole::roomInfoStopsAtFirstUpdate()
{
    QVL_RecordingClientCallback cb;
    // A check that returns true ends the walk, so game.dll is the last file asked about. The lobby
    // is initialised all the same.
    cb.checksumResult = true;
    QVL_ClientComm client(&cb);
    QVL_FeedCommand(client, [](QVL_Cmd* c) {
        c->SetCommand_3SAS2AL5W(CM_ROOM_INFO, "k", "", "f", 3, kFiles, 3, kValues1, 3, kValues2, 1, 2, 3, 4, 5);
    });
    QCOMPARE(cb.log.lines(), (QStringList{"CheckFileChecksum(\"game.dll\", 11, 21, 0)", "InitializeLobby()"}));
}

void TestClientRole::roomInfoWithUnevenLists()
{
    // Three names but only two first values: the checks go as far as every list does.
    QVL_RecordingClientCallback cb;
    QVL_ClientComm client(&cb);
    QVL_FeedCommand(client, [](QVL_Cmd* c) {
        c->SetCommand_3SAS2AL5W(CM_ROOM_INFO, "k", "", "f", 3, kFiles, 2, kValues1, 3, kValues2, 1, 2, 3, 4, 5);
    });
    QCOMPARE(cb.log.lines(), (QStringList{"CheckFileChecksum(\"game.dll\", 11, 21, 0)",
                                          "CheckFileChecksum(\"board.png\", 12, 22, 1)", "InitializeLobby()"}));
    // The stored number of files is still the count of names, 3, although just two of them could
    // be checked.
    QCOMPARE(client.Get_NumGameFiles(), uint16_t(3));
}

void TestClientRole::roomInfoWithoutGameFiles()
{
    QVL_RecordingClientCallback cb;
    QVL_ClientComm client(&cb);
    QVL_FeedCommand(client, [](QVL_Cmd* c) {
        // With both value lists empty the command has no longs at all, so this is a second
        // accepted shape of the same command id.
        c->SetCommand_3SAS2AL5W(CM_ROOM_INFO, "k", nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 120, 2, 1999,
                                10, 3);
    });
    QCOMPARE(cb.log.lines(), QStringList{"InitializeLobby()"});
    QCOMPARE(client.Get_TablesPerRoom(), 120u);
    QCOMPARE(client.Get_IdleLimit(), 600u);
    QCOMPARE(client.Get_DefaultResourceBase(), uint16_t(3));
    QCOMPARE(client.Get_NumGameFiles(), uint16_t(0));
    QVERIFY(!client.Get_GameParm());
    QCOMPARE(QByteArray(client.Get_FriendsIpAddy()), QByteArray(""));

    // A room information that is neither shape is not read.
    cb.log.clear();
    QVL_FeedCommand(client, [](QVL_Cmd* c) { c->SetCommand_2S(CM_ROOM_INFO, "k", "x"); });
    QCOMPARE(cb.log.count(), 0);
}

void TestClientRole::onlineStatus()
{
    QVL_RecordingClientCallback cb;
    QVL_ClientComm client(&cb);
    FeedGrant(client, 1);
    cb.log.clear();
    // 42 is somebody else: the callback reports the status, but the client's own stays as it was.
    QVL_FeedCommand(client, [](QVL_Cmd* c) { c->SetCommand_LW(CM_ONLINE_STATUS, 42, 18); });
    QCOMPARE(client.Get_MyOnlineStatus(), CS_FREE);
    QVL_FeedCommand(client, [](QVL_Cmd* c) { c->SetCommand_LW(CM_ONLINE_STATUS, kMe, 17); });
    QCOMPARE(client.Get_MyOnlineStatus(), CS_BUSY);
    QCOMPARE(cb.log.lines(), (QStringList{"Rcv_FriendStatus(42, 18, 0)", "Rcv_FriendStatus(77, 17, 0)"}));
}

void TestClientRole::maxFriendsAndFriendsCount()
{
    QVL_RecordingClientCallback cb;
    QVL_ClientComm client(&cb);
    FeedGrant(client, 1);
    QVL_FeedCommand(client, [](QVL_Cmd* c) { c->SetCommand_2L(CM_MAX_FRIENDS, 42, 99); });
    QCOMPARE(client.Get_Level(3), uint16_t(7));
    // The level is 16 bits wide, so of 0x10050 the low half 0x50 is kept. The command for id 42
    // above left the 7 of the grant in place.
    QVL_FeedCommand(client, [](QVL_Cmd* c) { c->SetCommand_2L(CM_MAX_FRIENDS, kMe, 0x10050); });
    QCOMPARE(client.Get_Level(3), uint16_t(0x50));
    QVL_FeedCommand(client, [](QVL_Cmd* c) { c->SetCommand_L(CM_FRIENDS_COUNT, 12); });
    QCOMPARE(client.Get_FriendsCount(), 12u);
}

void TestClientRole::pollSkipsFirstCallOfEachSecond()
{
    // Not initialised, so every poll that runs fails with -1: a 0 shows a skipped call.
    QVL_FakeClock clock;
    QVL_RecordingClientCallback cb;
    QVL_ClientComm client(&cb);
    QCOMPARE(client.PollComm(), 0);
    QCOMPARE(client.PollComm(), -1);
    QCOMPARE(client.PollComm(), -1);
    // Three rounds show that the skip comes back with each new second and is not a one-time start
    // effect.
    for (int i = 0; i < 3; ++i) {
        clock.advance(1);
        QCOMPARE(client.PollComm(), 0);
    }
}

void TestClientRole::lostUpstream()
{
    QVL_RecordingClientCallback cb;
    QVL_ClientComm client(&cb);
    client.Initialize(5, 2);
    QVL_Conn* lost = client.GetConn(0);
    QVL_Conn* other = client.GetConn(1);
    // The states are set by hand because no socket is opened. Both connections are marked as
    // upstream, so the state of the second one decides the outcome.
    lost->m_Upstream = 1;
    lost->m_State = CS_LOST_UPSTREAM;
    other->m_Upstream = 1;
    other->m_State = CS_CONNECTED;
    // No other upstream connection is logged in: the window shows it is connecting.
    client.HandleConnectionLost(lost, 1, 50);
    QCOMPARE(cb.log.lines(), QStringList{"ShowConnectingDialog()"});
    QCOMPARE(lost->m_State, int32_t(CS_LOST_UPSTREAM));

    // Another one is: the lost connection is retired and freed, not reconnected.
    cb.log.clear();
    other->m_State = CS_ONLINE;
    client.HandleConnectionLost(lost, 2, 50);
    QCOMPARE(cb.log.count(), 0);
    QCOMPARE(lost->m_State, int32_t(CS_FREE));
}

void TestClientRole::autoBoot()
{
    QVL_RecordingClientCallback cb;
    QVL_ClientComm client(&cb);
    client.Initialize(5, 2);
    // The part before " to " becomes the sender in the caption, while the message text is passed
    // on whole.
    client.HandleAutoBoot(client.GetConn(0), "Tarquel to Belmosk: Bad Packet Data - Booting", 0);
    QCOMPARE(
        cb.log.lines(),
        QStringList{"Msg_Disconnect(\"Tarquel to Belmosk: Bad Packet Data - Booting\", \"Message From: Tarquel\")"});
}

QTEST_GUILESS_MAIN(TestClientRole)
#include "tst_client_role.moc"
