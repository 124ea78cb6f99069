// The friends role against the loopback test server on 127.0.0.1: the friends login, the two status packets,
// conferences, batched deletions and the friends-list import file, as the server receives them packet by packet.
#include "FileTransfer.h"
#include "QVL_Cmd.h"
#include "QVL_CommandIds.h"
#include "QVL_FriendsComm.h"
#include "QVL_Packet.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleRig.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace
{

// Logged in with 0x10 (friends), 0x1, 0x20 (chat) and 0x80 (conferences); at most 3 friends.
QByteArray Scenario(const char* result = "177")
{
    // `result` is pasted in as bare JSON text, so it has to be a number. The default 177 is 0x80 +
    // 0x20 + 0x10 + 0x1. The numbers after it come back in the tests: 5 and 6 as the shorts of
    // CM_FRIENDS_CHAT, 3 as the friend cap in importAtTheFriendCap.
    return QByteArray(R"({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Friends", 1001, 0, )") +
           result + R"(, 5, 6, 3] },
      { "cmd": "CM_ROOM_INFO", "args": ["", "", "", [], [], [], 0, 0, 0, 0, 0] } ] },
  { "on": "CM_ENTER_ROOM", "send": [ { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": [1001, 16] } ] } ] })";
}

// The friends window's part: it asks to enter the room once the room information is stored.
class FriendsWindow : public QVL_RecordingFriendsCallback
{
public:
    // Null until Session sets it, because the window has to exist before the comm that is built on
    // it.
    QVL_FriendsComm* comm = nullptr;
    // Runs in the middle of the login. Without the request sent here, the scenario's CM_ENTER_ROOM
    // rule would not fire and no CM_ROOM_ENTRY_GRANTED would come back.
    void InitializeLobby() override
    {
        QVL_RecordingFriendsCallback::InitializeLobby();
        if (comm)
            comm->Snd_Ask2EnterRoom(0);
    }
};

// The first element is the number of ids that follow, here 43 and 44. Snd_Ask2DeleteList takes
// another form, a list that ends in 0.
unsigned int kGroup[] = {2, 43, 44};
// Three ids: 42 is the one talked to, 43 is "bob" to the window, and 44 has no nick there, so the
// expected commands of Snd_StartConference leave 44 out.
unsigned int kConference[] = {3, 42, 44, 43};

// One friends sender with the permission bits it needs (any of them; 0: none) and the commands the server
// must receive, as QVL_LoggedCommand lines: %S for the server's id, %D for the comm date.
struct SenderRow {
    const char* name;
    uint32_t needAny;
    std::function<void(QVL_FriendsComm&)> send;
    // One flat list, even when the commands arrive in several packets. With needAny 0 and an empty
    // list, the row says that nothing may be sent, whatever the permissions.
    QStringList expected;
};

// The permission can depend on the arguments as well as on the sender: Snd_Ask2Broadcast needs
// 0x8000000 for kind 1 but 0x100 for kinds 5 and 10, and sends nothing for kind 2. The three
// delete-all senders share one command and differ in its second long: 1 for friends, 2 for
// blocked, 4 for ignored.
QList<SenderRow> SenderRows()
{
    using C = QVL_FriendsComm;
    return {
        {"Snd_FriendsChat to a player",
         0x20,
         [](C& c) { c.Snd_FriendsChat(43, 0, nullptr, "hi", 9); },
         {"CM_FRIENDS_CHAT strings=\"me\",\"hi\" longs=43,1001,9 shorts=5,6 long64s=\"%D\" to=43 kind=0x0"}},
        {"Snd_FriendsChat to a group",
         0x20,
         [](C& c) { c.Snd_FriendsChat(1001, 10, kGroup, "all of you", 9); },
         {"CM_FRIENDS_CHAT strings=\"me\",\"all of you\" longs=1001,1001,9 shorts=5,6 long64s=\"%D\" to=1001 "
          "kind=0xa"}},
        {"Snd_Ask2Add2Convo",
         0x20,
         [](C& c) { c.Snd_Ask2Add2Convo(500, 4, "bob"); },
         {"CM_ASK_ADD_TO_CONVO strings=\"bob\" longs=500 shorts=4 to=%S kind=0x0"}},
        {"Snd_Ask2Broadcast to everybody",
         0x8000000,
         [](C& c) { c.Snd_Ask2Broadcast(1, "news"); },
         {"CM_ASK_BROADCAST strings=\"news\" longs=1 to=%S kind=0x0"}},
        {"Snd_Ask2Broadcast to friends",
         0x100,
         [](C& c) { c.Snd_Ask2Broadcast(5, "Pals"); },
         {"CM_ASK_BROADCAST strings=\"Pals\" longs=5 to=%S kind=0x0"}},
        {"Snd_Ask2Broadcast to a group without a name",
         0x100,
         [](C& c) { c.Snd_Ask2Broadcast(10, nullptr); },
         {"CM_ASK_BROADCAST strings=\"\" longs=10 to=%S kind=0x0"}},
        {"Snd_Ask2Broadcast of another kind", 0, [](C& c) { c.Snd_Ask2Broadcast(2, "x"); }, {}},
        {"Snd_Ask2Talk2Id", 0x20, [](C& c) { c.Snd_Ask2Talk2Id(42); }, {"CM_ASK_TALK_TO_ID longs=42 to=%S kind=0x0"}},
        {"Snd_Ask2Talk2Nick",
         0x20,
         [](C& c) { c.Snd_Ask2Talk2Nick("bob"); },
         {"CM_ASK_TALK_TO_NICK strings=\"bob\" to=%S kind=0x0"}},
        {"Snd_StartConference",
         0x80,
         [](C& c) { c.Snd_StartConference(kConference); },
         {"CM_CONFERENCE_BEGIN longs=42 to=%S kind=0x0", "CM_ASK_TALK_TO_ID longs=42 to=%S kind=0x0",
          "CM_ASK_ADD_TO_CONVO strings=\"bob\" longs=42 shorts=0 to=%S kind=0x0", "CM_CONFERENCE_END to=%S kind=0x0"}},
        {"Snd_Convo2Chat",
         0x1,
         [](C& c) { c.Snd_Convo2Chat(500, 42); },
         {"CM_CONVO_TO_CHAT longs=500,42 to=%S kind=0x0"}},
        {"Snd_LeaveChat",
         0x1,
         [](C& c) { c.Snd_LeaveChat(500, 4); },
         {"CM_LEAVE_CHAT longs=1001,500 shorts=4 to=500 kind=0x4"}},
        {"Snd_SetMyStatus",
         0x1,
         [](C& c) { c.Snd_SetMyStatus(18); },
         {"CM_ONLINE_STATUS longs=1001 shorts=18 to=1001 kind=0x7",
          "CM_ONLINE_STATUS longs=1001 shorts=18 to=1001 kind=0x97"}},
        {"Snd_Ask2AddFriend",
         0x10,
         [](C& c) { c.Snd_Ask2AddFriend("bob", "Pals"); },
         {"CM_ASK_ADD_FRIEND strings=\"bob\",\"Pals\" to=%S kind=0x0"}},
        {"Snd_Ask2RemoveFriendId",
         0x10,
         [](C& c) { c.Snd_Ask2RemoveFriendId(42); },
         {"CM_ASK_REMOVE_FRIEND_ID longs=42 to=%S kind=0x0"}},
        {"Snd_Ask2Block", 0x10, [](C& c) { c.Snd_Ask2Block("bob"); }, {"CM_ASK_BLOCK strings=\"bob\" to=%S kind=0x0"}},
        {"Snd_Ask2BlockId", 0x10, [](C& c) { c.Snd_Ask2BlockId(42); }, {"CM_ASK_BLOCK_ID longs=42 to=%S kind=0x0"}},
        {"Snd_Ask2UnBlockId",
         0x10,
         [](C& c) { c.Snd_Ask2UnBlockId(42); },
         {"CM_ASK_UNBLOCK_ID longs=42 to=%S kind=0x0"}},
        {"Snd_Ask2Ignore",
         0x10,
         [](C& c) { c.Snd_Ask2Ignore("bob"); },
         {"CM_ASK_IGNORE strings=\"bob\" to=%S kind=0x0"}},
        {"Snd_Ask2IgnoreId", 0x10, [](C& c) { c.Snd_Ask2IgnoreId(42); }, {"CM_ASK_IGNORE_ID longs=42 to=%S kind=0x0"}},
        {"Snd_Ask2UnIgnoreId",
         0x10,
         [](C& c) { c.Snd_Ask2UnIgnoreId(42); },
         {"CM_ASK_UNIGNORE_ID longs=42 to=%S kind=0x0"}},
        {"Snd_AskWhereIs",
         0x80,
         [](C& c) { c.Snd_AskWhereIs("bob"); },
         {"CM_ASK_WHERE_IS strings=\"bob\" longs=1001 to=%S kind=0x0"}},
        {"Snd_RequestStatus",
         0x1,
         [](C& c) { c.Snd_RequestStatus(42); },
         {"CM_REQUEST_STATUS longs=42 to=%S kind=0x0"}},
        {"Snd_RequestUserInfo",
         0x1,
         [](C& c) { c.Snd_RequestUserInfo(1, 2); },
         {"CM_REQUEST_USER_INFO longs=1,2 to=%S kind=0x0"}},
        {"Snd_ChatBufferLen to a conversation",
         0x1,
         [](C& c) { c.Snd_ChatBufferLen(500, 4, 33); },
         {"CM_CHAT_LEN longs=500,1001,33 to=500 kind=0x4"}},
        {"Snd_ChatBufferLen of another kind", 0, [](C& c) { c.Snd_ChatBufferLen(500, 1, 33); }, {}},
        {"Snd_Ask2DeleteAllFriends",
         0,
         [](C& c) { c.Snd_Ask2DeleteAllFriends(); },
         {"CM_ASK_DELETE_ALL longs=1001,1 to=%S kind=0x0"}},
        {"Snd_Ask2DeleteAllBlocked",
         0,
         [](C& c) { c.Snd_Ask2DeleteAllBlocked(); },
         {"CM_ASK_DELETE_ALL longs=1001,2 to=%S kind=0x0"}},
        {"Snd_Ask2DeleteAllIgnored",
         0,
         [](C& c) { c.Snd_Ask2DeleteAllIgnored(); },
         {"CM_ASK_DELETE_ALL longs=1001,4 to=%S kind=0x0"}},
    };
}

// A logged-in friends client together with its server and window. Tests check `ok` before anything
// else, since a failed login leaves the object built but not usable for sending.
class Session
{
public:
    // `ok` turns true when the rig is up, start() returns 0 and Msg_StartLobby has been logged
    // exactly once. The && chain stops at the first failure, so a rig that is not up is not
    // started.
    explicit Session(const char* result = "177") : rig(Scenario(result)), comm(&window)
    {
        // Has to come before rig.start(), because InitializeLobby uses this pointer during the
        // login to ask for the room.
        window.comm = &comm;
        // The one nick the window can resolve. Ids 42 and 44 are left out on purpose for the tests
        // that need an unknown player.
        window.nicks.insert(43, "bob");
        ok = rig.ok() && rig.start(comm, "me", "secret") == 0 &&
             rig.until([&] { return window.log.count("Msg_StartLobby") == 1; });
    }
    // The destructor body runs before the members are destroyed, so the rig is told to forget
    // `comm` while it still exists.
    ~Session() { rig.forget(&comm); }

    // The packets the server received from what `call` sent, the barrier and heartbeats left out.
    QList<QStringList> packets(const std::function<void()>& call)
    {
        // Both marks are taken before the call, so packets and barriers left over from the login
        // or from an earlier call are not counted as part of this one.
        const int mark = rig.logSize();
        const int barriers = rig.count("CM_AM_NOW_IN_LOBBY");
        call();
        // Serves as a barrier: it is sent after the packets of `call`, so once the server has it,
        // those have arrived too. That lets a test assert that nothing was sent without waiting
        // for a timeout.
        comm.Snd_AmNowInLobby();
        // On a timeout the result is a text that matches no expected command, so the caller's
        // comparison fails and shows the reason, even where an empty list was expected.
        if (!rig.until([&] { return rig.count("CM_AM_NOW_IN_LOBBY") > barriers; }))
            return {{"(barrier never arrived)"}};
        return rig.packetsSince(mark, {"CM_AM_NOW_IN_LOBBY", "CM_I_AM_ALIVE", "CM_GENERAL_ACK"});
    }
    // Fills in the values known only at run time. %D is read from the rig's clock when the line is
    // expanded, so it matches only if the clock still reads what it did when the message was sent.
    QString server(const QString& line) const
    {
        return QString(line)
            .replace("%S", QString::number(rig.server.GetMyId()))
            .replace("%D", QString::number(rig.clock.now()));
    }
    // The server sets my permission word with a level change.
    bool setPermissions(uint32_t word) { return rig.setPermissions(comm, window.log, word); }

    // Members are destroyed in reverse order: `comm` goes before the window it points to, and the
    // rig goes last.
    QVL_RoleRig rig;
    FriendsWindow window;
    QVL_FriendsComm comm;
    bool ok = false;
};

} // namespace

// Qt Test runs the private slots in turn. Each test builds its own Session or rig, so permissions,
// friend counts and logs do not carry over.
class TestFriendsE2E : public QObject
{
    Q_OBJECT
private slots:
    void login();
    void senders();
    void loginRefused();
    void myStatus();
    void conferences();
    // Found by Qt Test through the _data suffix; it supplies the rows that batchedDelete fetches.
    void batchedDelete_data();
    void batchedDelete();
    void importFile();
    void importBatchesByWeight();
    void importAtTheFriendCap();
};

// Checks that the values of CM_GRANT_LOGIN in the scenario end up in the comm: permission word
// 177, id 1001 and the nick given to start().
void TestFriendsE2E::login()
{
    Session s;
    QVERIFY(s.ok);
    QVERIFY(s.window.log.lines().contains("Set_WindowText(\"Quorvel Friends\")"));
    QCOMPARE(s.comm.Get_Permissions(), 177u);
    QCOMPARE(s.comm.GetMyId(), 1001u);
    QCOMPARE(QByteArray(s.comm.Get_MyNick()), QByteArray("me"));
}

// Runs each row under several permission words on one session. With a needed bit present the
// expected commands must arrive; without it the server must receive nothing.
void TestFriendsE2E::senders()
{
    Session s;
    QVERIFY(s.ok);
    for (const SenderRow& row : SenderRows()) {
        for (uint32_t word : QVL_RoleRig::permissionWords(row.needAny)) {
            QVERIFY(s.setPermissions(word));
            // needAny 0 means no permission is required. Otherwise one shared bit is enough: 0x30
            // would allow a row that needs 0x10.
            const bool allowed = !row.needAny || (word & row.needAny);
            // Packets are flattened here, so this test does not see how commands are grouped.
            // myStatus and conferences check the packet boundaries.
            QStringList got;
            for (const QStringList& packet : s.packets([&] { row.send(s.comm); }))
                got << packet;
            // Stays empty when the word does not allow the sender, which makes the comparison
            // below demand silence.
            QStringList want;
            if (allowed)
                for (const QString& line : row.expected)
                    want << s.server(line);
            // The two joined lists go into a single arg() call, so a percent sign followed by a
            // digit in the received text is not taken for a placeholder.
            QVERIFY2(got == want, qPrintable(QStringLiteral("%1 under 0x%2:\n  got  %3\n  want %4")
                                                 .arg(row.name)
                                                 .arg(word, 0, 16)
                                                 .arg(got.join("; "), want.join("; "))));
        }
    }
}

void TestFriendsE2E::loginRefused()
{
    // Odd, but without 0x10: the friends server did not grant it.
    QVL_RoleRig rig(Scenario("1"));
    QVERIFY(rig.ok());
    QVL_RecordingFriendsCallback cb;
    QVL_FriendsComm comm(&cb);
    rig.start(comm, "me", "secret");
    // The refusal arrives through the event loop, so the checks below have to wait for it.
    QVERIFY(rig.until([&] { return cb.log.count("Msg_Disconnect") == 1; }));
    QCOMPARE(cb.log.last("Msg_Disconnect")->toString(), QStringLiteral("Msg_Disconnect(null, null)"));
    // No window title and a permission word of 0 show that the refused grant left no trace,
    // although it carried the word 1.
    QCOMPARE(cb.log.count("Set_WindowText"), 0);
    QCOMPARE(comm.Get_Permissions(), 0u);
    // There is no Session here to do this in its destructor, and it has to happen before `comm`
    // goes out of scope.
    rig.forget(&comm);
}

// One status change makes two packets that differ in their kind, 0x7 and 0x97; the nested braces
// below are two packets of one command each.
void TestFriendsE2E::myStatus()
{
    Session s;
    QVERIFY(s.ok);
    QCOMPARE(s.packets([&] { s.comm.Snd_SetMyStatus(17); }),
             (QList<QStringList>{{"CM_ONLINE_STATUS longs=1001 shorts=17 to=1001 kind=0x7"},
                                 {"CM_ONLINE_STATUS longs=1001 shorts=17 to=1001 kind=0x97"}}));
    // Values 20, 0 and 15 are dropped by the sender although the permission is there, while 17
    // above went out.
    QCOMPARE(s.packets([&] {
        s.comm.Snd_SetMyStatus(20);
        s.comm.Snd_SetMyStatus(0);
        s.comm.Snd_SetMyStatus(15);
    }),
             QList<QStringList>());
    // My own status changes only when the server echoes it.
    QCOMPARE(s.comm.Get_MyOnlineStatus(), CS_FREE);
}

// The number of ids decides the form: one id is a plain talk request, two add an invitation in the
// same packet, and three are wrapped in CM_CONFERENCE_BEGIN and CM_CONFERENCE_END.
void TestFriendsE2E::conferences()
{
    Session s;
    QVERIFY(s.ok);
    const QString talk = s.server("CM_ASK_TALK_TO_ID longs=42 to=%S kind=0x0");
    // 42, the first id, stands for the conversation, and the invited player 43 is sent by nick.
    const QString addBob = s.server("CM_ASK_ADD_TO_CONVO strings=\"bob\" longs=42 shorts=0 to=%S kind=0x0");
    unsigned int one[] = {1, 42};
    unsigned int two[] = {2, 42, 43};
    unsigned int twoUnknown[] = {2, 42, 44};
    unsigned int three[] = {3, 42, 44, 43};
    unsigned int none[] = {0};
    QCOMPARE(s.packets([&] { s.comm.Snd_StartConference(one); }), QList<QStringList>{{talk}});
    QCOMPARE(s.packets([&] { s.comm.Snd_StartConference(two); }), (QList<QStringList>{{talk, addBob}}));
    // The window knows no nick for 44: the packet is dropped.
    QCOMPARE(s.packets([&] { s.comm.Snd_StartConference(twoUnknown); }), QList<QStringList>());
    // With three ids an unknown nick costs only that player: 44 is skipped and 43 still invited,
    // unlike the two-id case above, where nothing goes out.
    QCOMPARE(s.packets([&] { s.comm.Snd_StartConference(three); }),
             (QList<QStringList>{{s.server("CM_CONFERENCE_BEGIN longs=42 to=%S kind=0x0"), talk, addBob,
                                  s.server("CM_CONFERENCE_END to=%S kind=0x0")}}));
    // A count of 0 and a null list are both accepted and send nothing.
    QCOMPARE(s.packets([&] {
        s.comm.Snd_StartConference(none);
        s.comm.Snd_StartConference(nullptr);
    }),
             QList<QStringList>());
    // The first id needs no nick. The lookups add up as 0 for `one`, 1 for `two`, 1 for
    // `twoUnknown` and 2 for `three`, which makes 4.
    QCOMPARE(s.window.log.lines().filter("Get_PlayerNickFromId").size(), 4);
}

void TestFriendsE2E::batchedDelete_data()
{
    QTest::addColumn<int>("ids");
    // One entry per expected packet, so the length of the list is also the number of packets.
    QTest::addColumn<QList<int>>("removesPerPacket");
    QTest::newRow("0 ids") << 0 << QList<int>{0};
    // The 25th removal fills the packet and sends it at once, so the closing command travels alone
    // in a second packet with 0 removals.
    QTest::newRow("25 ids") << 25 << QList<int>{25, 0};
    QTest::newRow("26 ids") << 26 << QList<int>{25, 1};
}

void TestFriendsE2E::batchedDelete()
{
    QFETCH(int, ids);
    QFETCH(QList<int>, removesPerPacket);
    Session s;
    QVERIFY(s.ok);
    QVector<unsigned int> list;
    for (int i = 1; i <= ids; ++i)
        list << unsigned(5000 + i);
    // The list carries no count; this 0 ends it. With 0 ids it is the sole element.
    list << 0;
    const QList<QStringList> packets = s.packets([&] { s.comm.Snd_Ask2DeleteList(list.data()); });
    // Has to pass before the loop, which uses the packet index on removesPerPacket as well.
    QCOMPARE(packets.size(), removesPerPacket.size());
    // Runs on across packets: with 26 ids the first packet holds 5001 to 5025 and the second
    // starts at 5026.
    int next = 5001;
    for (int p = 0; p < packets.size(); ++p) {
        QStringList want;
        // With 0 ids the single packet is both first and last, so it holds just the begin and end
        // commands.
        if (p == 0)
            want << s.server("CM_DELETE_LIST_BEGIN to=%S kind=0x0");
        for (int i = 0; i < removesPerPacket[p]; ++i)
            want << s.server(QStringLiteral("CM_ASK_REMOVE_FRIEND_ID longs=%1 to=%S kind=0x0").arg(next++));
        if (p == packets.size() - 1)
            want << s.server("CM_DELETE_LIST_END to=%S kind=0x0");
        QCOMPARE(packets[p], want);
    }
}

// Keys match in either case, and blanks around nick and group are cut. Carl has no group and gets
// "Friend". The second deleteblocked line, the line without a colon and the unknown key Nickname
// send nothing. The remaining requests weigh too little to fill a packet, so they share one with
// the begin and end commands.
void TestFriendsE2E::importFile()
{
    Session s;
    QVERIFY(s.ok);
    QTemporaryDir dir;
    const QString path = dir.filePath("friends.txt");
    QFile file(path);
    // Opened without QIODevice::Text, so the line ends reach the disk as written, including the
    // \r\n of the first line.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("friend:  Bob ,  Pals  \r\n"
               "Friend: Carl\n"
               "DELETEBLOCKED:\n"
               "deleteblocked: again\n"
               "a line without a colon\n"
               "Nickname: skipped\n"
               "unblock:\tDan \n");
    // Flushes the buffered text to disk before the import opens the file by its path.
    file.close();
    // Starts at a value that is not expected, so a call that did not run cannot pass for success.
    int result = -1;
    const QList<QStringList> packets =
        s.packets([&] { result = s.comm.ImportFriendsListFile(QFile::encodeName(path).constData()); });
    QCOMPARE(result, 0);
    QCOMPARE(packets, (QList<QStringList>{{s.server("CM_DELETE_LIST_BEGIN to=%S kind=0x0"),
                                           s.server("CM_ASK_ADD_FRIEND strings=\"Bob\",\"Pals\" to=%S kind=0x0"),
                                           s.server("CM_ASK_ADD_FRIEND strings=\"Carl\",\"Friend\" to=%S kind=0x0"),
                                           s.server("CM_ASK_DELETE_ALL longs=1001,2 to=%S kind=0x0"),
                                           s.server("CM_ASK_UNBLOCK strings=\"Dan\" to=%S kind=0x0"),
                                           s.server("CM_DELETE_LIST_END to=%S kind=0x0")}}));
}

void TestFriendsE2E::importBatchesByWeight()
{
    Session s;
    QVERIFY(s.ok);
    QTemporaryDir dir;
    const QString path = dir.filePath("blocked.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 11; ++i)
        file.write("Blocked: n" + QByteArray::number(i) + "\n");
    file.close();
    // A QCOMPARE inside the lambda returns from the lambda only: the failure is recorded, but the
    // test goes on to the checks below.
    const QList<QStringList> packets =
        s.packets([&] { QCOMPARE(s.comm.ImportFriendsListFile(QFile::encodeName(path).constData()), 0); });
    // A packet goes after every 500 of weight: five blocks each, the last line with the end.
    QCOMPARE(packets.size(), 3);
    // The begin command plus the blocks n1 to n5. The next packet holds n6 to n10 without a begin
    // command of its own.
    QCOMPARE(packets[0].size(), 6);
    QCOMPARE(packets[0][0], s.server("CM_DELETE_LIST_BEGIN to=%S kind=0x0"));
    QCOMPARE(packets[0][5], s.server("CM_ASK_BLOCK strings=\"n5\" to=%S kind=0x0"));
    QCOMPARE(packets[1].size(), 5);
    QCOMPARE(packets[1][4], s.server("CM_ASK_BLOCK strings=\"n10\" to=%S kind=0x0"));
    QCOMPARE(packets[2], (QStringList{s.server("CM_ASK_BLOCK strings=\"n11\" to=%S kind=0x0"),
                                      s.server("CM_DELETE_LIST_END to=%S kind=0x0")}));
}

void TestFriendsE2E::importAtTheFriendCap()
{
    Session s;
    QVERIFY(s.ok);
    // Three friends already, and at most three (the grant's third level word).
    QVERIFY(s.rig.push([](QVL_Packet& p) { p.NewCommand()->SetCommand_L(CM_FRIENDS_COUNT, 3); }));
    // The pushed count arrives asynchronously. Importing before it is stored would plan against
    // the old count and let friends through.
    QVERIFY(s.rig.until([&] { return s.comm.Get_FriendsCount() == 3; }));
    QTemporaryDir dir;
    const QString path = dir.filePath("more.txt");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("Friend: Eve\nFriend: Fay\nIgnored: Gus\n");
    file.close();
    int result = -1;
    const QList<QStringList> packets =
        s.packets([&] { result = s.comm.ImportFriendsListFile(QFile::encodeName(path).constData()); });
    // Eve and Fay are both held back by the cap, and the caller learns of it through this result
    // instead of the 0 that importFile gets.
    QCOMPARE(result, 2);
    // The rest of the file still goes.
    QCOMPARE(packets, (QList<QStringList>{{s.server("CM_DELETE_LIST_BEGIN to=%S kind=0x0"),
                                           s.server("CM_ASK_IGNORE strings=\"Gus\" to=%S kind=0x0"),
                                           s.server("CM_DELETE_LIST_END to=%S kind=0x0")}}));
}

// No GUI application is needed, because the window is a recording callback; the core application's
// event loop is enough for the network traffic.
QTEST_GUILESS_MAIN(TestFriendsE2E)
#include "tst_friends_e2e.moc"
