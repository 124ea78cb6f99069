// The numbered requests: what each of 0-95 puts on the wire of the lobby or friends server, with
// and without the permission it needs, and the visibility and moderated-view toggles.
#include "support/LobbyTestKit.h"
#include "support/RequestTestKit.h"

using namespace RequestTestKit;

namespace
{

// The commands one request makes: on the lobby server, on the friends server and the calls to the
// friends window. `with` is a permission word that allows it, `without` one that lacks what it needs
// (both words apply to the connection the request uses).
struct Row {
    int request;
    QString name;
    QString group;
    // 0 when the request comes from the lobby window, 1 when it comes from a friends list. The
    // same number can go to a different server, or take another form, depending on this.
    int source;
    uint with;
    uint without;
    QStringList lobby;
    QStringList friends;
    QStringList calls;
};

// Durations in seconds, in request order: 300 is five minutes and 2592000 is thirty days. Entry i
// belongs to request 15 + i and again to 23 + i. The boot table has an extra 0 in front, so it has
// nine entries and serves requests 31 + i.
const uint kGagSeconds[] = {300, 3600, 86400, 259200, 604800, 2592000, 0xFFFFFFFEu, 0xFFFFFFFFu};
const uint kBootSeconds[] = {0, 300, 3600, 86400, 259200, 604800, 2592000, 0xFFFFFFFEu, 0xFFFFFFFFu};
// Entry i belongs to request 43 + i in this table and to 51 + i in the next. The texts are
// compared character for character with what reaches the server, so an entry changed only here
// makes its row fail.
const char* const kWinnerTypes[] = {"CrewVPlayer", "TOC", "BlueTOC", "1stPlace", "VelmorLights", "QVLTOC", "Trivia"};
const char* const kRanks[] = {"Player",          "Premium 3", "Triva",      "Greeter1", "Greeter2",
                              "Trainee",         "Host",      "Director",   "TourDir",  "LadderAdmin",
                              "LadderHeadAdmin", "Liasion",   "JrGameLead", "GameLead", "SrGameLead",
                              "Helper",          "Helper2",   "Engineer",   "Engineer2"};

QString lobbyLine(const QString& body)
{
    // Most commands are addressed to the server itself. Its id differs between runs, so the
    // expected lines carry %S in that place, as do the lines that come back from sent().
    return body + " to=%S kind=0x0";
}

// The order must be the same on every call: the data function stores only a position in this list,
// and the test builds the list again to look its row up.
QList<Row> rows()
{
    QList<Row> r;
    const auto lobby = [&r](int req, QString name, QString group, uint with, uint without, QStringList lines) {
        r << Row{req, name, group, 0, with, without, lines, {}, {}};
    };
    // Requests 0-5 from the lobby carry address 0 and kind 0xa0, unlike those sent to the server's
    // own id. From a friends list the same requests take the other form.
    const QString relay = QStringLiteral(" to=0 kind=0xa0");
    // The two words usually differ in the single bit the request needs, here 0x10. Bit 0x1 is in
    // both, so a refusal can only come from the missing bit.
    lobby(0, "bob", "", 0x11, 0x1, {"CM_ASK_REMOVE_FRIEND strings=\"bob\"" + relay});
    lobby(1, "bob", "", 0x11, 0x1, {"CM_ASK_BLOCK strings=\"bob\"" + relay});
    lobby(2, "bob", "", 0x11, 0x1, {"CM_ASK_IGNORE strings=\"bob\"" + relay});
    lobby(3, "bob", "pals", 0x11, 0x1, {"CM_ASK_ADD_FRIEND strings=\"bob\",\"pals\"" + relay});
    lobby(4, "bob", "", 0x11, 0x1, {"CM_ASK_UNBLOCK strings=\"bob\"" + relay});
    lobby(5, "bob", "", 0x11, 0x1, {"CM_ASK_UNIGNORE strings=\"bob\"" + relay});
    lobby(6, "bob", "", 0x81, 0x1, {lobbyLine("CM_ASK_WHERE_IS strings=\"bob\" longs=1001")});
    lobby(7, "bob", "", 0x81, 0x1, {lobbyLine("CM_ASK_RATINGS strings=\"bob\" longs=1001")});
    // Addressed to the player instead of the server: the name is looked up in the lobby list and
    // gives id 43. The strings are my own nick and the text, not the name of the flagged player.
    lobby(8, "Bob", "watch it", 0x1001, 0x1, {"CM_FLAG_MESSAGE strings=\"me\",\"watch it\" longs=1001 to=43 kind=0x0"});
    lobby(9, "hello all", "", 0x1001, 0x1, {lobbyLine("CM_ROOM_MESSAGE strings=\"hello all\"")});
    lobby(10, "hi", "", 0x1001, 0x1, {lobbyLine("CM_PLAYER_MESSAGE strings=\"hi\" shorts=1")});
    lobby(11, "hi", "", 0x1001, 0x1, {lobbyLine("CM_PLAYER_MESSAGE strings=\"hi\" shorts=0")});
    lobby(12, "welcome", "", 0x801, 0x1, {lobbyLine("CM_SET_GREET strings=\"welcome\"")});
    // No command belongs to this number, so even with every permission bit set nothing may be
    // sent.
    lobby(13, "bob", "x", 0xFFFFFFFF, 0x1, {});
    lobby(14, "boo", "", 0x200001, 0x1, {lobbyLine("CM_PERSONA_SPEAK strings=\"boo\"")});
    for (int i = 0; i < 8; ++i) {
        // The two gag families need different bits, and each refusing word holds the other
        // family's bit: 15-22 need 0x2000 and are refused with 0x10000000, while 23-30 are the
        // other way round. For i = 2, requests 17 and 25 both send 86400.
        lobby(15 + i, "bob", "rude", 0x10002001, 0x10000001,
              {lobbyLine(QStringLiteral("CM_GAG_USER strings=\"bob\",\"rude\" longs=%1").arg(kGagSeconds[i]))});
        lobby(23 + i, "bob", "rude", 0x10000001, 0x2001,
              {lobbyLine(QStringLiteral("CM_FRIENDS_GAG_USER strings=\"bob\",\"rude\" longs=%1").arg(kGagSeconds[i]))});
    }
    for (int i = 0; i < 9; ++i)
        lobby(31 + i, "bob", "rude", 0x10010001, 0x10000001,
              {lobbyLine(QStringLiteral("CM_BOOT_USER strings=\"bob\",\"rude\" longs=%1").arg(kBootSeconds[i]))});
    lobby(40, "bob", "cheat", 0x40001, 0x1, {lobbyLine("CM_ASK_BAN_NICK strings=\"bob\",\"cheat\"")});
    // The lobby list holds this player as "Bob", so the capitals show that the lookup ignores
    // case. The command carries only the id that was found.
    lobby(41, "BOB", "", 0x4000001, 0x1, {lobbyLine("CM_GET_IP_ADDRESS longs=43")});
    lobby(42, "bob", "", 0x4001, 0x1, {lobbyLine("CM_GET_PING longs=43")});
    for (int i = 0; i < 7; ++i)
        lobby(43 + i, "bob", "ignored", 0x2000001, 0x1,
              {lobbyLine(QStringLiteral("CM_ASK_SET_WINNER_TYPE strings=\"bob\",\"%1\"").arg(kWinnerTypes[i]))});
    // Sends the rank as typed and needs 0x2000000, whereas the fixed ranks 51-69 need 0x10000000.
    lobby(50, "bob", "Captain", 0x2000001, 0x1, {lobbyLine("CM_ASK_PROMOTE strings=\"bob\",\"Captain\"")});
    for (int i = 0; i < 19; ++i)
        lobby(51 + i, "bob", i == 1 ? "3" : "ignored", 0x10000001, 0x1,
              {lobbyLine(QStringLiteral("CM_ASK_PROMOTE strings=\"bob\",\"%1\"").arg(kRanks[i]))});
    // The group text becomes the second short. The other fields are sent with all bits set,
    // 4294967295 and 65535, while request 76 uses the same command with the number in the long and
    // shorts 20,0,0.
    lobby(70, "bob", "5", 0x10000001, 0x41,
          {lobbyLine("CM_ASK_SET_PLAYER_LEVEL strings=\"bob\" longs=4294967295 shorts=65535,5,65535")});
    lobby(71, "bob", "9", 0x1000001, 0x1, {lobbyLine("CM_ASK_SET_EVENT_FLAG strings=\"bob\" longs=9")});
    lobby(72, "bob", "9", 0x40001, 0x1, {lobbyLine("CM_ASK_SET_EVENT_ICON strings=\"bob\" longs=9")});
    lobby(73, "12", "", 0x10000001, 0x1, {lobbyLine("CM_ASK_RESTORE_ALL_ICONS longs=12")});
    lobby(74, "2020-01-01", "", 0x10000001, 0x1, {lobbyLine("CM_ASK_RESTORE_BEFORE strings=\"2020-01-01\"")});
    lobby(75, "2020-01-01", "", 0x10000001, 0x1, {lobbyLine("CM_ASK_RESTORE_SINCE strings=\"2020-01-01\"")});
    lobby(76, "bob", "7", 0x10000001, 0x1,
          {lobbyLine("CM_ASK_SET_PLAYER_LEVEL strings=\"bob\" longs=7 shorts=20,0,0")});
    lobby(77, "bob", "", 0x10000001, 0x1, {lobbyLine("CM_GET_PLAYER_LEVEL strings=\"bob\"")});
    lobby(78, "bob", "50", 0x10000001, 0x1, {lobbyLine("CM_SET_MAX_FRIENDS strings=\"bob\" longs=50")});
    lobby(79, "bob", "", 0x10000001, 0x1, {lobbyLine("CM_GET_MAX_FRIENDS strings=\"bob\"")});
    // The name is an emoticon macro, and ":)" turns into its number 10001; the command is about my
    // own nick. The refusing word has more bits than the allowing one: 0x400 on top of 0x41 stops
    // the request.
    lobby(80, ":)", "", 0x41, 0x441,
          {lobbyLine("CM_ASK_SET_PLAYER_LEVEL strings=\"me\" longs=4294967295 shorts=65535,10001,65535")});
    lobby(81, "", "", 0x401, 0x1, {"CM_CLEAR_CHAT strings=\"me\" to=0 kind=0x1"});
    lobby(82, "", "", 0x10000001, 0x1, {lobbyLine("CM_REINITIALIZE_LOBBY")});
    lobby(83, "", "", 0x10000001, 0x1, {lobbyLine("CM_ASK_RESTORE_FLAGS")});
    // Equal words mean that no extra bit is needed, so the test expects the command in both
    // passes.
    lobby(84, "", "", 0x1, 0x1, {lobbyLine("CM_REQUEST_RESULTS")});
    lobby(85, "", "", 0x400001, 0x1, {"CM_SET_LOBBY_TYPE longs=512 to=0 kind=0x1"});
    lobby(86, "", "", 0x8001, 0x1, {lobbyLine("CM_SILENCE_ROOM")});
    lobby(87, "", "", 0x401, 0x1, {lobbyLine("CM_TIME_STAMP")});
    lobby(88, "", "", 0x801, 0x1, {lobbyLine("CM_UNSET_GREET")});
    lobby(89, "", "", 0x8001, 0x1, {lobbyLine("CM_UNSILENCE_ROOM")});
    lobby(90, "", "", 0x40000001, 0x1, {lobbyLine("CM_ENTER_ROOM longs=1001")}); // unseen now: back in sight

    // From the friends lists: 0-6 go to the friends server; 7 still to the lobby server.
    const auto friends = [&r](int req, QString name, QString group, uint with, uint without, QStringList lines) {
        r << Row{req, name, group, 1, with, without, {}, lines, {}};
    };
    // The friends server takes ids for removing, unblocking and unignoring, so these three need
    // the friends window to know the player. Blocking, ignoring and adding send the name as it is.
    friends(0, "Bob", "", 0x11, 0x1, {lobbyLine("CM_ASK_REMOVE_FRIEND_ID longs=43")});
    friends(1, "bob", "", 0x11, 0x1, {lobbyLine("CM_ASK_BLOCK strings=\"bob\"")});
    friends(2, "bob", "", 0x11, 0x1, {lobbyLine("CM_ASK_IGNORE strings=\"bob\"")});
    friends(3, "bob", "pals", 0x11, 0x1, {lobbyLine("CM_ASK_ADD_FRIEND strings=\"bob\",\"pals\"")});
    friends(4, "bob", "", 0x11, 0x1, {lobbyLine("CM_ASK_UNBLOCK_ID longs=43")});
    friends(5, "bob", "", 0x11, 0x1, {lobbyLine("CM_ASK_UNIGNORE_ID longs=43")});
    friends(6, "bob", "", 0x81, 0x1, {lobbyLine("CM_ASK_WHERE_IS strings=\"bob\" longs=1001")});
    r << Row{7, "bob", "", 1, 0x81, 0x1, {lobbyLine("CM_ASK_RATINGS strings=\"bob\" longs=1001")}, {}, {}};
    // The group is sent as one remove command per member, 43 and then 44, between an opening and a
    // closing command.
    friends(91, "pals", "", 0x1, 0x1,
            {lobbyLine("CM_DELETE_LIST_BEGIN"), lobbyLine("CM_ASK_REMOVE_FRIEND_ID longs=43"),
             lobbyLine("CM_ASK_REMOVE_FRIEND_ID longs=44"), lobbyLine("CM_DELETE_LIST_END")});
    friends(92, "bob", "", 0x21, 0x1, {lobbyLine("CM_ASK_TALK_TO_NICK strings=\"bob\"")});
    // Requests 93-95 send nothing themselves; they only ask the friends window to act, which the
    // recording window notes as a call.
    r << Row{93, "", "", 0, 0x1, 0x1, {}, {}, {"requestBroadcastToAllFriends()"}};
    r << Row{94, "pals", "", 0, 0x1, 0x1, {}, {}, {"requestBroadcastToAGroup(pals)"}};
    r << Row{95, "", "", 0, 0x1, 0x1, {}, {}, {"requestBroadcastToEveryone()"}};
    return r;
}

// The lobby window with a population that knows bob (43), logged in to a lobby and a friends server.
class Rig
{
public:
    // The player is entered twice, because lobby requests look the id up in the lobby list and
    // friends requests in the friends window. Group "pals" also holds 44, who has no name
    // anywhere, so deleting a group works from ids alone.
    Rig()
    {
        f.lobby.lobbyComm = &lobby.comm;
        f.index.addToLobbyList(lobbyPlayer(43, "Bob"));
        friendsWindow.comm = &friends.comm;
        friendsWindow.ids.insert("bob", 43);
        friendsWindow.groups.insert("pals", {43, 44});
        f.index.connectFriendsList(&friendsWindow);
    }
    bool ok() const { return lobby.ok && friends.ok; }

    // The sessions come first so that they are destroyed last: the lobby fixture and the friends
    // window hold pointers into them.
    LobbySession lobby;
    FriendsSession friends;
    LobbyFixture f;
    RecordingFriends friendsWindow;
};

} // namespace

class TestFriendRequests : public QObject
{
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
    void unknownPlayers_data();
    void unknownPlayers();
    void deleteGroupOfThirty();
    void outOfRange();
    void visibilityToggle();
    void invisibleRightNeededForToggle();
};

void TestFriendRequests::requests_data()
{
    QTest::addColumn<int>("index");
    const QList<Row> all = rows();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(
            qPrintable(QStringLiteral("%1 from %2").arg(all[i].request).arg(all[i].source ? "friends" : "lobby")))
            << i;
}

void TestFriendRequests::requests()
{
    QFETCH(int, index);
    const Row row = rows().at(index);

    Rig rig;
    QVERIFY(rig.ok());
    // Both passes use one rig, so the permission words are set again and the recorded calls
    // cleared at the start of each.
    for (const bool allowed : {true, false}) {
        const uint word = allowed ? row.with : row.without;
        // The connection that should not be used gets only 0x1. A request that checks the wrong
        // connection's word is then refused in the pass where it should be sent, and the
        // comparison fails.
        QVERIFY(rig.lobby.setPermissions(row.source ? 0x1 : word));
        QVERIFY(rig.friends.setPermissions(row.source ? word : 0x1));
        rig.friendsWindow.calls.clear();
        QStringList onFriends;
        // The two recordings are nested around a single request, so both servers are watched at
        // once and a command sent to the wrong one is seen.
        const QStringList onLobby = rig.lobby.sent([&] {
            onFriends = rig.friends.sent(
                [&] { rig.f.index.requestFriendAction(row.name, row.group, row.request, row.source); });
        });
        // Request 7 from a friends list asks the lobby, so its word is the lobby's.
        if (row.request == 7 && row.source == 1)
            continue;
        const bool needsBits = row.with != row.without;
        const bool expectSent = allowed || !needsBits;
        QCOMPARE(onLobby, expectSent ? row.lobby : QStringList());
        QCOMPARE(onFriends, expectSent ? row.friends : QStringList());
        // Checked in both passes without regard to permissions: requests 93-95 must call the
        // window each time, and all the others must leave it alone.
        QCOMPARE(rig.friendsWindow.calls, row.calls);
    }
}

void TestFriendRequests::unknownPlayers_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("source");
    // These six requests have to turn the name into an id first: 8, 41 and 42 through the lobby
    // list, and 0, 4 and 5 from a friends list through the friends window.
    QTest::newRow("flag") << 8 << 0;
    QTest::newRow("ip address") << 41 << 0;
    QTest::newRow("ping") << 42 << 0;
    QTest::newRow("remove friend") << 0 << 1;
    QTest::newRow("unblock") << 4 << 1;
    QTest::newRow("unignore") << 5 << 1;
}

void TestFriendRequests::unknownPlayers()
{
    QFETCH(int, request);
    QFETCH(int, source);
    Rig rig;
    QVERIFY(rig.ok());
    // With every permission bit set on both connections, the unknown name is the only reason left
    // for sending nothing.
    QVERIFY(rig.lobby.setPermissions(0xFFFFFFFF));
    QVERIFY(rig.friends.setPermissions(0xFFFFFFFF));
    QStringList onFriends;
    const QStringList onLobby = rig.lobby.sent([&] {
        onFriends = rig.friends.sent([&] { rig.f.index.requestFriendAction("nobody", "text", request, source); });
    });
    QCOMPARE(onLobby, QStringList());
    QCOMPARE(onFriends, QStringList());
}

void TestFriendRequests::deleteGroupOfThirty()
{
    Rig rig;
    QVERIFY(rig.ok());
    QList<uint> ids;
    // Ids 101 to 130 make thirty members, so the expected log has 32 commands in a fixed order:
    // the group must not be split into several lists or sorted differently.
    for (uint id = 101; id <= 130; ++id)
        ids << id;
    rig.friendsWindow.groups.insert("club", ids);
    QStringList want{lobbyLine("CM_DELETE_LIST_BEGIN")};
    for (uint id : ids)
        want << lobbyLine(QStringLiteral("CM_ASK_REMOVE_FRIEND_ID longs=%1").arg(id));
    want << lobbyLine("CM_DELETE_LIST_END");
    // Source 0 is used here, while the table row for 91 uses source 1: deleting a group goes to
    // the friends server either way.
    QCOMPARE(rig.friends.sent([&] { rig.f.index.requestFriendAction("club", "", 91, 0); }), want);
    // A group that does not exist: only the opening and closing commands.
    QCOMPARE(rig.friends.sent([&] { rig.f.index.requestFriendAction("nosuch", "", 91, 0); }),
             (QStringList{lobbyLine("CM_DELETE_LIST_BEGIN"), lobbyLine("CM_DELETE_LIST_END")}));
}

void TestFriendRequests::outOfRange()
{
    Rig rig;
    QVERIFY(rig.ok());
    QVERIFY(rig.lobby.setPermissions(0xFFFFFFFF));
    QVERIFY(rig.friends.setPermissions(0xFFFFFFFF));
    QStringList onFriends;
    const QStringList onLobby = rig.lobby.sent([&] {
        onFriends = rig.friends.sent([&] {
            // The valid numbers end at 0 and 95, so -1 and 96 are the nearest misses. The calls
            // after them use valid numbers with unusable text, such as an empty nick for 92 and a
            // level for 70 that is not a number.
            rig.f.index.requestFriendAction("bob", "x", -1, 0);
            rig.f.index.requestFriendAction("bob", "x", 96, 0);
            rig.f.index.requestFriendAction("", "", 92, 1);
            rig.f.index.requestFriendAction("bob", "nothing", 70, 0);
            rig.f.index.requestFriendAction("nothing", "", 80, 0);
        });
    });
    QCOMPARE(onLobby, QStringList());
    QCOMPARE(onFriends, QStringList());
    QVERIFY(rig.friendsWindow.calls.isEmpty());

    // Without the windows' connections nothing is sent and nothing breaks.
    LobbyFixture bare;
    for (int request = 0; request <= 95; ++request)
        bare.index.requestFriendAction("bob", "x", request, request % 2);
}

void TestFriendRequests::visibilityToggle()
{
    Rig rig;
    QVERIFY(rig.ok());
    // Granted 0x40000000 with chat: the first toggle goes unseen and narrows the word.
    QVERIFY(rig.lobby.setPermissions(0x4000040F));
    QCOMPARE(rig.lobby.sent([&] { rig.f.index.requestFriendAction("", "", 90, 0); }),
             QStringList{lobbyLine("CM_ENTER_ROOM_INVISIBLE longs=1001")});
    // Of 0x4000040F only 0x40000000 and 0x1 remain while unseen. The first must stay, or the
    // member could not switch back.
    QCOMPARE(rig.lobby.comm.Get_Permissions(), 0x40000001u);
    // Menu entry 91 runs the same toggle as request 90. Going back in sight must restore the whole
    // earlier word, including the 0x40E taken away before.
    QCOMPARE(rig.lobby.sent([&] { rig.f.index.handleMenu(91); }), QStringList{lobbyLine("CM_ENTER_ROOM longs=1001")});
    QCOMPARE(rig.lobby.comm.Get_Permissions(), 0x4000040Fu);
    // Re-initialising also toggles.
    QVERIFY(rig.lobby.setPermissions(0x5000000F));
    QCOMPARE(rig.lobby.sent([&] { rig.f.index.requestFriendAction("", "", 82, 0); }),
             (QStringList{lobbyLine("CM_REINITIALIZE_LOBBY"), lobbyLine("CM_ENTER_ROOM_INVISIBLE longs=1001")}));
}

void TestFriendRequests::invisibleRightNeededForToggle()
{
    // "/exit" typed by a member without the right must not cost him chat and table play.
    Rig rig;
    QVERIFY(rig.ok());
    QVERIFY(rig.lobby.setPermissions(0x40F));
    QCOMPARE(rig.lobby.sent([&] { rig.f.index.sendEnteredChat("/exit"); }), QStringList());
    // The word must be left as it was, too: narrowing it without entering the room unseen would
    // take rights away with no way to toggle back.
    QCOMPARE(rig.lobby.comm.Get_Permissions(), 0x40Fu);
}

QVL_LOBBY_TEST_MAIN(TestFriendRequests)
#include "tst_friendrequests.moc"
