// The friends role without a server: its login grant, every incoming friends command with its arguments,
// the chat refusals and the level change that closes the window.
#include "FileTransfer.h"
#include "QVL_CommClock.h"
#include "QVL_ConnTestKit.h"
#include "QVL_FriendsComm.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleTestKit.h"
#include "QVL_StderrCapture.h"

#include <QtTest>

#include <functional>

namespace
{

// The login grant hands this id to the role. Friends commands that carry a target id are expected
// to reach the window when it is 77; the "friend add for another" row carries 5 there and expects
// no callback.
constexpr uint32_t kMe = 77;
constexpr uint32_t kOther = 42;
// Given both to the fake clock and to the fed packets, so the 1704110400 at the end of several
// expected lines holds whichever of the two a handler reads.
constexpr int64_t kStart = 1704110400;

QString CannotChat(const char* text)
{
    // Written exactly as the recording callback logs the call, so a refusal can be compared as one
    // whole line.
    return QStringLiteral("Msg_ShowMessageBox(\"%1\", \"Cannot Chat\")").arg(QLatin1String(text));
}

void FeedGrant(QVL_Comm_Api& role, uint32_t result)
{
    // The values come back in different places: "Go away" is the text shown on a denial, "Friends"
    // becomes the lobby name, and the last word, 3, is what Get_Level(3) returns. The 1234 in the
    // packet data is the id named in the stderr line of a refused login.
    QVL_FeedCommand(
        role,
        [&](QVL_Cmd* c) {
            c->SetCommand_3S3L3W(CM_GRANT_LOGIN, "Me", "Go away", "Friends", kMe, 0x10, result, 5, 6, 3);
        },
        QVL_FeedFrom{0x90000001u, 0, kStart, 1234});
}

// One incoming command and the complete callback log it must cause. The sender and broadcast byte
// belong to the packet, not to the command, so a row can set them apart from the ids inside the
// command. An empty expected text means that no callback may be called.
struct Row {
    const char* name;
    std::function<void(QVL_Cmd*)> build;
    uint32_t sender;
    uint8_t broadcast;
    const char* expected;
};

const QList<Row>& Rows()
{
    // Built once and returned by reference, so an index stored by commands_data() still names the
    // same row in commands(). Some values change on the way: 0x1000A in "grant broadcast" is
    // reported as 10, its low 16 bits. The chat from sender 42 reports its broadcast byte 4, while
    // the one from sender 1 reports 1 although its byte is 7. CM_STATUS_REPLY ends in 1 where
    // CM_ONLINE_STATUS ends in 0, and a user exit is reported as status 0.
    static const QList<Row> rows = {
        {"chat", [](QVL_Cmd* c) { c->SetCommand_2SX3L2W(CM_FRIENDS_CHAT, "bob", "yo", 1700, kMe, kOther, 9, 5, 6); },
         kOther, 4, "Rcv_Friend_Chat(77, 4, 42, \"bob\", \"yo\", 9, 5, 6, 1700)"},
        {"chat from the server",
         [](QVL_Cmd* c) { c->SetCommand_2SX3L2W(CM_FRIENDS_CHAT, "Tarquel", "hello", 1700, kMe, 0, 9, 5, 6); }, 1, 7,
         "Rcv_Friend_Chat(77, 1, 0, \"Tarquel\", \"hello\", 9, 5, 6, 1700)"},
        {"leave chat", [](QVL_Cmd* c) { c->SetCommand_2LW(CM_LEAVE_CHAT, kOther, 500, 4); }, kOther, 4,
         "Rcv_LeaveChat(42, 500, 4, 1704110400)"},
        {"add to conversation", [](QVL_Cmd* c) { c->SetCommand_S3L3W(CM_ADD_TO_CONVO, "bob", 1, 2, 3, 4, 5, 6); }, 1, 0,
         "Rcv_Add2Convo(2, 4, 1, \"bob\", 3, 5, 6, 1704110400)"},
        {"chat to conversation", [](QVL_Cmd* c) { c->SetCommand_S3L2W(CM_CHAT_TO_CONVO, "bob", 1, 2, 3, 4, 5); }, 1, 0,
         "Rcv_Chat2Convo(1, 2, \"bob\", 3, 4, 5)"},
        {"user info", [](QVL_Cmd* c) { c->SetCommand_S3L2W(CM_USER_INFO_FOR_ADD, "bob", 1, 2, 3, 4, 5); }, 1, 0,
         "Rcv_UserInfoForAdd(1, 2, \"bob\", 3, 4, 5)"},
        {"chat length", [](QVL_Cmd* c) { c->SetCommand_3L(CM_CHAT_LEN, 500, kOther, 33); }, kOther, 4,
         "Rcv_ChatLen(500, 4, 42, 33, 1704110400)"},
        {"own chat length", [](QVL_Cmd* c) { c->SetCommand_3L(CM_CHAT_LEN, 500, kMe, 33); }, kMe, 4, ""},
        {"grant talk", [](QVL_Cmd* c) { c->SetCommand_SL3W(CM_FRIEND_GRANT_TALK, "bob", kOther, 16, 5, 6); }, 1, 0,
         "Rcv_FriendGrantTalk2(42, \"bob\", 16, 5, 6)"},
        {"grant broadcast", [](QVL_Cmd* c) { c->SetCommand_SL(CM_FRIEND_GRANT_BROADCAST, "Pals", 0x1000A); }, 1, 0,
         "Rcv_FriendGrantBroadcast(10, \"Pals\")"},
        {"status reply", [](QVL_Cmd* c) { c->SetCommand_LW(CM_STATUS_REPLY, kOther, 19); }, 1, 0,
         "Rcv_FriendStatus(42, 19, 1)"},
        {"status change", [](QVL_Cmd* c) { c->SetCommand_LW(CM_ONLINE_STATUS, kOther, 17); }, kOther, 7,
         "Rcv_FriendStatus(42, 17, 0)"},
        {"user exit", [](QVL_Cmd* c) { c->SetCommand_SL(CM_USER_EXIT, "bob", kOther); }, 1, 0,
         "Rcv_FriendStatus(42, 0, 0)"},
        {"user reconnected", [](QVL_Cmd* c) { c->SetCommand_L(CM_USER_RECONNECTED, kOther); }, 1, 0,
         "Rcv_UserReconnected(42, 1704110400)"},
        {"friend add", [](QVL_Cmd* c) { c->SetCommand_2S3L3W(CM_FRIEND_ADD, "bob", "Pals", kMe, kOther, 1, 16, 2, 3); },
         1, 0, "Rcv_FriendAdd(42, \"bob\", \"Pals\", 16, 1, 2, 3)"},
        {"friend add for another",
         [](QVL_Cmd* c) { c->SetCommand_2S3L3W(CM_FRIEND_ADD, "bob", "Pals", 5, kOther, 1, 16, 2, 3); }, 1, 0, ""},
        {"friend remove", [](QVL_Cmd* c) { c->SetCommand_2L(CM_FRIEND_REMOVE, kMe, kOther); }, 1, 0,
         "Rcv_FriendRemove(42)"},
        {"block", [](QVL_Cmd* c) { c->SetCommand_S3L3W(CM_FRIEND_BLOCK, "bob", kMe, kOther, 1, 16, 2, 3); }, 1, 0,
         "Rcv_FriendBlock(42, \"bob\", 16, 1, 2, 3)"},
        {"unblock", [](QVL_Cmd* c) { c->SetCommand_2L(CM_FRIEND_UNBLOCK, kMe, kOther); }, 1, 0,
         "Rcv_FriendUnBlock(42)"},
        {"ignore", [](QVL_Cmd* c) { c->SetCommand_S3L3W(CM_FRIEND_IGNORE, "bob", kMe, kOther, 1, 16, 2, 3); }, 1, 0,
         "Rcv_FriendIgnore(42, \"bob\", 16, 1, 2, 3)"},
        {"unignore", [](QVL_Cmd* c) { c->SetCommand_2L(CM_FRIEND_UNIGNORE, kMe, kOther); }, 1, 0,
         "Rcv_FriendUnIgnore(42)"},
        {"reset server", [](QVL_Cmd* c) { c->SetSimpleCommand(CM_FRIEND_RESET_SERVER); }, 1, 0,
         "Rcv_FriendResetServer()"},
        // Lobby commands reach no friends callback.
        {"lobby chat", [](QVL_Cmd* c) { c->SetCommand_2SX2LW(CM_CHAT, "bob", "hi", 1, kOther, 0, 0); }, 1, 1, ""},
        {"gag notice", [](QVL_Cmd* c) { c->SetCommand_SXL(CM_GAG_NOTICE, "Gagged", 0, 60); }, 1, 0, ""},
        {"wrong shape", [](QVL_Cmd* c) { c->SetCommand_2L(CM_FRIENDS_CHAT, 1, 2); }, 1, 0, ""},
    };
    return rows;
}

} // namespace

class TestFriendsRole : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test does not run a slot ending in _data as a test; it calls it first to fill the table
    // for the slot of the same name, which then runs once per table row.
    void loginGrant_data();
    void loginGrant();
    void commands_data();
    void commands();
    void levelChangeWithoutFriendsBit();
    void chatRefusals();
    void importFileMissing();
};

void TestFriendsRole::loginGrant_data()
{
    QTest::addColumn<uint>("result");
    QTest::addColumn<QStringList>("calls");
    // The word expected after the grant. It stays 0 when the login fails, and loginGrant() uses
    // that to decide whether id, name and level can be checked.
    QTest::addColumn<uint>("permissions");
    QTest::addColumn<bool>("deniedLine");
    // Bit 0x10 marks the two results that log in here, with or without bit 0x1; 1, 2 and 4 lack it
    // and leave the permissions at 0.
    QTest::newRow("0x11 logged in") << 0x11u << QStringList{"Set_WindowText(\"Quorvel Friends\")"} << 0x11u << false;
    QTest::newRow("0x10 logged in") << 0x10u << QStringList{"Set_WindowText(\"Quorvel Friends\")"} << 0x10u << false;
    // The grant's "Go away" is not passed on for this result: the window gets two nulls and the
    // reason goes to stderr. Result 2 is the opposite case, with the text shown and nothing on
    // stderr.
    QTest::newRow("1 refused") << 1u << QStringList{"Msg_Disconnect(null, null)"} << 0u << true;
    QTest::newRow("2 denied") << 2u << QStringList{"Msg_Disconnect(\"Go away\", \"Logging Out\")"} << 0u << false;
    QTest::newRow("4 anew") << 4u << QStringList{"Msg_ReInitialize()"} << 0u << false;
}

void TestFriendsRole::loginGrant()
{
    QFETCH(uint, result);
    QFETCH(QStringList, calls);
    QFETCH(uint, permissions);
    QFETCH(bool, deniedLine);
    QVL_RecordingFriendsCallback cb;
    QVL_FriendsComm friends(&cb);
    // Has to exist before the grant is fed, because the denial is written to stderr while the
    // command is being handled.
    QVL_StderrCapture err;
    FeedGrant(friends, result);
    QCOMPARE(cb.log.lines(), calls);
    QCOMPARE(friends.Get_Permissions(), permissions);
    // The friends grant leaves the lobby's granted word alone.
    QCOMPARE(friends.Get_GrantedPermissions(), 0u);
    // Compared with the flag rather than just verified, so the line must also be absent for the
    // four other results.
    QCOMPARE(err.take().contains("Login Denied to client with id 1234 (0x4d2).\n"), deniedLine);
    if (permissions) {
        QCOMPARE(friends.GetMyId(), kMe);
        QCOMPARE(QByteArray(friends.Get_LobbyName()), QByteArray("Friends"));
        QCOMPARE(friends.Get_Level(3), uint16_t(3));
    }
}

void TestFriendsRole::commands_data()
{
    QTest::addColumn<int>("row");
    // The table holds the index, a plain int that Qt Test can store and fetch, and commands()
    // looks the row up again.
    for (int i = 0; i < Rows().size(); ++i)
        QTest::newRow(Rows()[i].name) << i;
}

void TestFriendsRole::commands()
{
    QFETCH(int, row);
    const Row& r = Rows()[row];
    QVL_FakeClock clock(kStart);
    QVL_RecordingFriendsCallback cb;
    QVL_FriendsComm friends(&cb);
    // 0x31 contains bit 0x10, so the role is logged in as 77 before the row's command arrives. The
    // grant sets the window text, hence the cleared log.
    FeedGrant(friends, 0x31);
    cb.log.clear();
    QVL_FeedCommand(friends, r.build, QVL_FeedFrom{r.sender, r.broadcast, kStart, kMe});
    // Joining the whole log makes an extra callback fail the row as surely as a missing or wrong
    // one.
    QCOMPARE(cb.log.lines().join(QStringLiteral("; ")), QString::fromLatin1(r.expected));
}

void TestFriendsRole::levelChangeWithoutFriendsBit()
{
    QVL_RecordingFriendsCallback cb;
    QVL_FriendsComm friends(&cb);
    FeedGrant(friends, 0x31);
    cb.log.clear();
    QVL_FeedCommand(friends, [](QVL_Cmd* c) { c->SetCommand_S2L3W(CM_SET_PLAYER_LEVEL, "Me", kMe, 0x21, 1, 2, 3); });
    // 0x21 lacks bit 0x10, so the window is told to close first and hears of the new level
    // afterwards. The level is logged in decimal, 33, and the word is stored all the same.
    QCOMPARE(cb.log.lines(), (QStringList{"Msg_ForceCloseWindow()", "Rcv_SetPlayerLevel(\"Me\", 77, 33, 1, 2, 3)"}));
    QCOMPARE(friends.Get_Permissions(), 0x21u);
    // A word with the bit keeps the window.
    cb.log.clear();
    QVL_FeedCommand(friends, [](QVL_Cmd* c) { c->SetCommand_S2L3W(CM_SET_PLAYER_LEVEL, "Me", kMe, 0x11, 1, 2, 3); });
    QCOMPARE(cb.log.count("Msg_ForceCloseWindow"), 0);
}

void TestFriendsRole::chatRefusals()
{
    // The clock stands still for the whole test, so the 60 second gag fed near the end cannot run
    // out between the sends.
    QVL_FakeClock clock(kStart);
    QVL_RecordingFriendsCallback cb;
    QVL_FriendsComm friends(&cb);
    friends.Initialize(5, 2);
    // 0x11 is enough to log in but not to chat, so each of the six sends below is refused for its
    // permissions.
    FeedGrant(friends, 0x11);
    cb.log.clear();
    const char* noPermission = "You do not have permissions to enable your chat.";
    friends.Snd_FriendsChat(kOther, 0, nullptr, "hi", 0);
    friends.Snd_Ask2Talk2Nick("bob");
    friends.Snd_Ask2Talk2Id(kOther);
    friends.Snd_Ask2Add2Convo(500, 4, "bob");
    friends.Snd_Ask2Broadcast(5, "hi");
    friends.Snd_Ask2Broadcast(1, "hi");
    for (const QString& line : cb.log.lines())
        QCOMPARE(line, CannotChat(noPermission));
    // The loop above would also pass on an empty log; the count proves that each of the six sends
    // was answered with its own message.
    QCOMPARE(cb.log.count(), 6);

    // Kind 2 is refused whatever the word holds.
    QVL_RecordingFriendsCallback allCb;
    QVL_FriendsComm all(&allCb);
    all.Initialize(5, 2);
    // With all bits set no permission can be missing, so the refusal below comes from the
    // broadcast kind alone.
    FeedGrant(all, 0xFFFFFFFF);
    allCb.log.clear();
    all.Snd_Ask2Broadcast(2, "hi");
    QCOMPARE(allCb.log.lines(), QStringList{CannotChat(noPermission)});

    // Do Not Disturb and Appear Offline refuse talk requests, not chat lines.
    allCb.log.clear();
    QVL_FeedCommand(all, [](QVL_Cmd* c) { c->SetCommand_LW(CM_ONLINE_STATUS, kMe, 18); });
    allCb.log.clear();
    all.Snd_Ask2Talk2Nick("bob");
    all.Snd_Ask2Talk2Id(kOther);
    all.Snd_FriendsChat(kOther, 0, nullptr, "hi", 0);
    const QString offline = CannotChat("You cannot chat when you are offline or DND.");
    // Three sends but two messages: the friends chat line passes while the status is 18, and both
    // talk requests are refused.
    QCOMPARE(allCb.log.lines(), (QStringList{offline, offline}));

    // A gag refuses every chat; the friends role shows no gag notice itself.
    QVL_FeedCommand(all, [](QVL_Cmd* c) { c->SetCommand_LW(CM_ONLINE_STATUS, kMe, 16); });
    // The status went back to 16 first, so the refused talk request below is due to the gag and
    // not to the status.
    QVL_FeedCommand(all, [](QVL_Cmd* c) { c->SetCommand_SXL(CM_GAG_NOTICE, "Gagged", 0, 60); });
    allCb.log.clear();
    all.Snd_FriendsChat(kOther, 0, nullptr, "hi", 0);
    all.Snd_Ask2Talk2Nick("bob");
    all.Snd_Ask2Broadcast(1, "hi");
    const QString gagged = CannotChat("You cannot chat when you have been gagged.");
    QCOMPARE(allCb.log.lines(), (QStringList{gagged, gagged, gagged}));
}

void TestFriendsRole::importFileMissing()
{
    QVL_RecordingFriendsCallback cb;
    QVL_FriendsComm friends(&cb);
    friends.Initialize(5, 2);
    // A file that cannot be opened and a null path both give 1.
    QCOMPARE(friends.ImportFriendsListFile("/nonexistent/friends-list.txt"), 1);
    QCOMPARE(friends.ImportFriendsListFile(nullptr), 1);
}

// Runs on a QCoreApplication, without a display. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFriendsRole)
#include "tst_friends_role.moc"
