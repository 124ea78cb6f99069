// The lobby's requests that go through the friends window, with the real window serving the
// lobby's friends interface: its connection, its list's lookups and its broadcast requests, as the
// loopback friends server receives them.
#include "QVLMobileFriends.h"
#include "support/LobbyTestKit.h"
#include "support/RequestTestKit.h"

using namespace RequestTestKit;

namespace
{

// Sends each kind of friend request through the lobby's index twice, with and without the
// permission it needs, and compares the packets both servers receive. Every data row gets a new
// Rig, which joins a lobby session, a friends session and a friends window holding three friends.
// The table writes expected packets as text, and up() adds the ending they share. The lobby
// connection must stay silent in both passes.
QString up(const QString& body)
{
    return body + " to=%S kind=0x0";
}

// Members are destroyed in reverse order, so the window goes first, while both sessions still
// exist. The destructor body runs before that, which is why it can still detach the comm from the
// window.
class Rig
{
public:
    Rig()
    {
        f.lobby.lobbyComm = &lobby.comm;
        window.friendsComm = &friends.comm;
        // Bob is added before ann on purpose of order: the group deletion below expects ann first,
        // which neither arrival order nor a case-sensitive sort (capital B before small a) would
        // give.
        window.Rcv_FriendAdd(43, const_cast<char*>("Bob"), const_cast<char*>("pals"), 16, 0, 1, 1);
        window.Rcv_FriendAdd(44, const_cast<char*>("ann"), const_cast<char*>("pals"), 16, 0, 1, 1);
        window.Rcv_FriendAdd(45, const_cast<char*>("cid"), const_cast<char*>("work"), 16, 0, 1, 1);
        window.friendsModel.defaultGroupPopList(); // as the page does once the list is in
        f.index.connectFriendsList(&window);
    }
    ~Rig() { window.friendsComm = nullptr; } // the session owns it

    LobbySession lobby;
    FriendsSession friends;
    LobbyFixture f;
    QVLMobileFriends window;
};

} // namespace

class TestFriendsRequests : public QObject
{
    Q_OBJECT

private slots:
    void requests_data();
    void requests();
};

void TestFriendsRequests::requests_data()
{
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("source");
    // The two permission masks, for the allowed and the denied pass. Equal masks mark a request
    // that is sent in both.
    QTest::addColumn<uint>("with");
    QTest::addColumn<uint>("without");
    QTest::addColumn<QStringList>("sent");

    // "BOB" must find Bob's id 43, so the name lookup ignores case. Bit 0x1 is in both masks,
    // which leaves 0x10 as the one that decides.
    QTest::newRow("0 remove friend") << 0 << "BOB"
                                     << "" << 1 << 0x11u << 0x1u << QStringList{up("CM_ASK_REMOVE_FRIEND_ID longs=43")};
    QTest::newRow("1 block") << 1 << "bob"
                             << "" << 1 << 0x11u << 0x1u << QStringList{up("CM_ASK_BLOCK strings=\"bob\"")};
    QTest::newRow("2 ignore") << 2 << "bob"
                              << "" << 1 << 0x11u << 0x1u << QStringList{up("CM_ASK_IGNORE strings=\"bob\"")};
    QTest::newRow("3 add friend") << 3 << "dan"
                                  << "pals" << 1 << 0x11u << 0x1u
                                  << QStringList{up("CM_ASK_ADD_FRIEND strings=\"dan\",\"pals\"")};
    // Unblock and unignore send an id, like remove, so the name has to be in the window's list;
    // block, ignore and add send the name itself, so dan can be unknown.
    QTest::newRow("4 unblock") << 4 << "ann"
                               << "" << 1 << 0x11u << 0x1u << QStringList{up("CM_ASK_UNBLOCK_ID longs=44")};
    QTest::newRow("5 unignore") << 5 << "cid"
                                << "" << 1 << 0x11u << 0x1u << QStringList{up("CM_ASK_UNIGNORE_ID longs=45")};
    QTest::newRow("6 where is") << 6 << "bob"
                                << "" << 1 << 0x81u << 0x1u
                                << QStringList{up("CM_ASK_WHERE_IS strings=\"bob\" longs=1001")};
    // With equal masks the same four packets are expected twice. The second pass needs ann and Bob
    // still listed, so asking for a removal must not drop them locally.
    QTest::newRow("91 delete a group") << 91 << "pals"
                                       << "" << 0 << 0x1u
                                       << 0x1u
                                       // in the group's order: ann, then Bob
                                       << QStringList{up("CM_DELETE_LIST_BEGIN"),
                                                      up("CM_ASK_REMOVE_FRIEND_ID longs=44"),
                                                      up("CM_ASK_REMOVE_FRIEND_ID longs=43"), up("CM_DELETE_LIST_END")};
    QTest::newRow("92 private chat") << 92 << "bob"
                                     << "" << 1 << 0x21u << 0x1u
                                     << QStringList{up("CM_ASK_TALK_TO_NICK strings=\"bob\"")};
    QTest::newRow("93 all friends") << 93 << ""
                                    << "" << 0 << 0x101u << 0x1u
                                    << QStringList{up("CM_ASK_BROADCAST strings=\"\" longs=5")};
    QTest::newRow("94 a group") << 94 << "pals"
                                << "" << 0 << 0x101u << 0x1u
                                << QStringList{up("CM_ASK_BROADCAST strings=\"pals\" longs=10")};
    // The denied mask keeps 0x100, the bit that suffices for the friends and group broadcasts
    // above, to show that it does not allow a broadcast to everyone.
    QTest::newRow("95 everyone") << 95 << ""
                                 << "" << 0 << 0x8000001u << 0x101u
                                 << QStringList{up("CM_ASK_BROADCAST strings=\"\" longs=1")};
}

void TestFriendsRequests::requests()
{
    QFETCH(int, request);
    QFETCH(QString, name);
    QFETCH(QString, group);
    QFETCH(int, source);
    QFETCH(uint, with);
    QFETCH(uint, without);
    QFETCH(QStringList, sent);

    Rig rig;
    QVERIFY(rig.lobby.ok && rig.friends.ok);
    // The lobby side is granted everything, so a request that is held back can only be due to the
    // friends permissions.
    QVERIFY(rig.lobby.setPermissions(0xFFFFFFFF));
    for (const bool allowed : {true, false}) {
        QVERIFY(rig.friends.setPermissions(allowed ? with : without));
        QStringList onFriends;
        const QStringList onLobby = rig.lobby.sent([&] {
            // The inner call records the friends traffic while the outer one watches the lobby
            // during the same action.
            onFriends = rig.friends.sent([&] { rig.f.index.requestFriendAction(name, group, request, source); });
        });
        QCOMPARE(onLobby, QStringList());
        // The condition groups as (allowed || with == without). In the denied pass, 0x11 against
        // 0x1 expects nothing, while 0x1 against 0x1 still expects the full list.
        QCOMPARE(onFriends, allowed || with == without ? sent : QStringList());
    }
}

QVL_LOBBY_TEST_MAIN(TestFriendsRequests)
#include "tst_friendsrequests.moc"
