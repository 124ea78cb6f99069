// Rights and menu state: which chat commands and menu entries the permission words allow, the
// check states, what setting them sends to the loopback server, and the moderated-view toggle.
#include "support/LobbyTestKit.h"
#include "support/RequestTestKit.h"

#include "QVLImageProvider.h"

using namespace RequestTestKit;

// QTest columns need a type known to Qt's meta-type system, and the menu tests use lists of ids as
// columns.
Q_DECLARE_METATYPE(QList<int>)

namespace
{

// The rights test collects allowed commands in this order, so the expected lists must keep it too.
// Some entries are near misses that no row allows: "/setwinner" without the trailing blank, and
// "/WhereIs" in mixed case.
const char* const kCommandTexts[] = {
    "/friend",       "/nofriend",       "/block",          "/unblock",       "/ignore",        "/unignore",
    "/flag",         "/greet",          "/ungreet",        "/setmyicon",     "/timestamp",     "/clearchat",
    "/tarquel",      "/silence",        "/unsilence",      "/gag5",          "/ungag",         "/gag60",
    "/gagday",       "/gagforever",     "/qvrgag",         "/qvrgagday",     "/qvrgagforever", "/boot",
    "/unboot",       "/boot5",          "/boot60",         "/bootday",       "/bootforever",   "/eventicon",
    "/badnick",      "/seteventflag",   "/getip",          "/getping",       "/enter",         "/exit",
    "/reinitialize", "/setplayerlevel", "/getplayerlevel", "/setmaxfriends", "/getmaxfriends", "/promote",
    "/setwinner ",   "/setmoderate",    "/results",        "/ratings",       "/whereis",       "/gagday3",
    "/qvrgag5",      "/roommsg",        "/seticon",        "/setwinner",     "/WhereIs"};

// Allowed in both chat models whatever the permission words are. The rights test checks them on
// their own and leaves them out of the expected lists.
const QStringList kFriendsOps{"/friend", "/nofriend", "/block", "/unblock", "/ignore", "/unignore"};

// Menu ids that are not visible in every case.
QList<int> restrictedIds()
{
    // Built in ascending order, 8 to 89 and then four single ids. The visibility test walks this
    // list, so its result is ascending as well.
    QList<int> ids;
    for (int id = 8; id <= 89; ++id)
        ids << id;
    return ids << 91 << 101 << 102 << 103;
}

// Puts its own image provider into the global pointer for as long as the object lives.
class Page
{
public:
    Page()
    {
        previous = qvlImageProvider;
        qvlImageProvider = &provider;
    }
    // The destructor body runs before the members are destroyed, so the global pointer is set back
    // while the provider still exists.
    ~Page() { qvlImageProvider = previous; }
    QVLImageProvider provider;
    QVLImageProvider* previous;
};

} // namespace

// Checks how the lobby and friends permission words decide which chat commands, menu entries and
// menu actions are open, and what using them sends. Most tests open a session, set its
// permissions, hand its comm object to a lobby fixture and then question or drive the fixture's
// table index. Sent messages are compared as texts, in order. The last two tests run without a
// session and cover the local state alone.
class TestMenuRights : public QObject
{
    Q_OBJECT

private slots:
    void commandRights_data();
    void commandRights();
    void menuVisibility_data();
    void menuVisibility();
    void menuRights_data();
    void menuRights();
    void checkedStates_data();
    void checkedStates();
    void handleMenu_data();
    void handleMenu();
    void moderatedToggle();
    void withoutConnections();
    void friendsMenu();
};

// Rights come from single bits and from their combination. 0x22000 is 0x2000 plus 0x20000, and the
// added bit brings "/gag60". A further bit can also take a command away: 0x40 allows "/setmyicon",
// but 0x440 does not and allows "/timestamp" and "/clearchat" instead.
void TestMenuRights::commandRights_data()
{
    QTest::addColumn<uint>("lobby");
    QTest::addColumn<uint>("friends");
    QTest::addColumn<QStringList>("room");  // allowed besides the friend operations, room model
    QTest::addColumn<QStringList>("table"); // the same for the table model

    QTest::newRow("nothing") << 0u << 0u << QStringList{} << QStringList{};
    QTest::newRow("0x2000") << 0x2000u << 0u << QStringList{"/gag5", "/ungag", "/boot", "/unboot"}
                            << QStringList{"/gag5", "/ungag", "/boot", "/unboot"};
    QTest::newRow("0x22000") << 0x22000u << 0u << QStringList{"/gag5", "/ungag", "/gag60", "/boot", "/unboot"}
                             << QStringList{"/gag5", "/ungag", "/gag60", "/boot", "/unboot"};
    QTest::newRow("0x40") << 0x40u << 0u << QStringList{"/setmyicon"} << QStringList{"/setmyicon"};
    QTest::newRow("0x440") << 0x440u << 0u << QStringList{"/timestamp", "/clearchat"}
                           << QStringList{"/timestamp", "/clearchat"};
    const QStringList admin{"/qvrgag",        "/qvrgagday",     "/qvrgagforever",  "/eventicon",
                            "/badnick",       "/reinitialize",  "/setplayerlevel", "/getplayerlevel",
                            "/setmaxfriends", "/getmaxfriends", "/promote",        "/setwinner "};
    QTest::newRow("0x10000000") << 0x10000000u << 0u << admin << admin;
    QTest::newRow("0x40000000") << 0x40000000u << 0u << QStringList{"/enter", "/exit"}
                                << QStringList{"/enter", "/exit"};
    // The same bit means different things in the two words. In the friends word 0x80 opens
    // "/whereis" for the room model only; in the lobby word it opens it for the table model only,
    // along with "/results" and "/ratings" for both.
    QTest::newRow("friends 0x80") << 0u << 0x80u << QStringList{"/whereis"} << QStringList{};
    QTest::newRow("lobby 0x80") << 0x80u << 0u << QStringList{"/results", "/ratings"}
                                << QStringList{"/results", "/ratings", "/whereis"};
}

void TestMenuRights::commandRights()
{
    QFETCH(uint, lobby);
    QFETCH(uint, friends);
    QFETCH(QStringList, room);
    QFETCH(QStringList, table);

    // The sessions are declared before the fixture and the window, so they outlive both objects
    // that are given pointers to their comm objects.
    LobbySession ls;
    FriendsSession fs;
    QVERIFY(ls.ok && fs.ok);
    QVERIFY(ls.setPermissions(lobby));
    QVERIFY(fs.setPermissions(friends));
    LobbyFixture f;
    f.lobby.lobbyComm = &ls.comm;
    RecordingFriends window;
    window.comm = &fs.comm;
    f.index.connectFriendsList(&window);

    QStringList gotRoom;
    QStringList gotTable;
    for (const char* c : kCommandTexts) {
        const QString command = QString::fromLatin1(c);
        // These are verified for both models in each row, then skipped so that they do not show up
        // in the collected lists.
        if (kFriendsOps.contains(command)) {
            QVERIFY(f.index.lobbyChat.hasValidRights(command));
            QVERIFY(f.index.tableChat.hasValidRights(command));
            continue;
        }
        if (f.index.lobbyChat.hasValidRights(command))
            gotRoom << command;
        if (f.index.tableChat.hasValidRights(command))
            gotTable << command;
    }
    // The comparison goes position by position, so a command in the wrong place fails just like a
    // missing one.
    QCOMPARE(gotRoom, room);
    QCOMPARE(gotTable, table);
}

void TestMenuRights::menuVisibility_data()
{
    QTest::addColumn<uint>("lobby");
    QTest::addColumn<uint>("friends");
    QTest::addColumn<QList<int>>("visible"); // among the restricted ids

    // Must be ascending like the ids the test collects. 20, 27, 36, 37, 44 to 47 and 88 are left
    // out on purpose: this word alone does not make them visible.
    QList<int> admin{21, 22, 23, 24, 25, 26, 28, 29, 30, 31, 32, 33, 34, 35, 38, 39, 40, 41, 42, 43};
    for (int id = 48; id <= 87; ++id)
        admin << id;
    admin << 89;
    std::sort(admin.begin(), admin.end());

    QTest::newRow("nothing") << 0u << 0u << QList<int>{};
    QTest::newRow("0x2000") << 0x2000u << 0u << QList<int>{20, 27, 36, 44};
    QTest::newRow("0x22000") << 0x22000u << 0u << QList<int>{20, 21, 27, 36, 38, 44};
    // 0x40 shows up in the chat rights and in menuRights, but makes none of the restricted menu
    // ids visible.
    QTest::newRow("0x40") << 0x40u << 0u << QList<int>{};
    QTest::newRow("0x440") << 0x440u << 0u << QList<int>{14, 16};
    QTest::newRow("0x10000000") << 0x10000000u << 0u << admin;
    QTest::newRow("0x40000000") << 0x40000000u << 0u << QList<int>{91};
    QTest::newRow("friends 0x80") << 0u << 0x80u << QList<int>{};
    QTest::newRow("friends broadcasts") << 0u << 0x8000100u << QList<int>{102, 103};
    QTest::newRow("messages and greeting") << 0x1800u << 0u << QList<int>{8, 9, 10, 11, 12, 13, 19};
    QTest::newRow("silence, table gag, say, moderate") << 0x608000u << 0u << QList<int>{15, 17, 18, 88, 101};
    // The word is 0x4000000, 0x40000, 0x10000 and 0x4000 together. It shares 0x40000 with the
    // events row at the end, and 45, 77 and 78 are the ids the two rows have in common.
    QTest::newRow("boot 5, ban, ip, ping, events") << 0x4054000u << 0u << QList<int>{36, 37, 44, 45, 46, 47, 77, 78};
    QTest::newRow("promoter") << 0x800000u << 0u
                              << QList<int>{48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66};
    QTest::newRow("events") << 0x1040000u << 0u << QList<int>{45, 76, 77, 78};
}

void TestMenuRights::menuVisibility()
{
    QFETCH(uint, lobby);
    QFETCH(uint, friends);
    QFETCH(QList<int>, visible);

    LobbySession ls;
    FriendsSession fs;
    QVERIFY(ls.ok && fs.ok);
    QVERIFY(ls.setPermissions(lobby));
    QVERIFY(fs.setPermissions(friends));
    LobbyFixture f;
    f.lobby.lobbyComm = &ls.comm;
    RecordingFriends window;
    window.comm = &fs.comm;
    f.index.connectFriendsList(&window);

    QList<int> got;
    for (int id : restrictedIds())
        if (f.index.isMenuVisible(id))
            got << id;
    QCOMPARE(got, visible);
    // These stay visible and enabled whatever the row's permissions are, including numbers outside
    // the menu's range such as -1, 104 and 500.
    for (int id : {-1, 0, 7, 90, 92, 93, 100, 104, 500}) {
        QVERIFY2(f.index.isMenuVisible(id), qPrintable(QString::number(id)));
        QVERIFY(f.index.isMenuEnabled(id));
    }
    // The permits are the lobby word alone; bits set in the friends word do not appear in them.
    QCOMPARE(f.index.getMyPermits(), int(lobby));
}

// Lists what is refused, unlike the visibility rows. Id 4 opens with 0x80 in the friends word,
// while 5, 6 and 93 to 96 open with 0x80 in the lobby word. Id 7 needs 0x40 without 0x400, so it
// is refused even with all bits set; 97 and 98 are refused in each row.
void TestMenuRights::menuRights_data()
{
    QTest::addColumn<uint>("lobby");
    QTest::addColumn<uint>("friends");
    QTest::addColumn<QList<int>>("denied"); // among 0..104

    QTest::newRow("nothing") << 0u << 0u << QList<int>{4, 5, 6, 7, 93, 94, 95, 96, 97, 98};
    QTest::newRow("friends 0x80") << 0u << 0x80u << QList<int>{5, 6, 7, 93, 94, 95, 96, 97, 98};
    QTest::newRow("lobby 0x80") << 0x80u << 0u << QList<int>{4, 7, 97, 98};
    QTest::newRow("0x40") << 0x40u << 0u << QList<int>{4, 5, 6, 93, 94, 95, 96, 97, 98};
    QTest::newRow("0x440") << 0x440u << 0u << QList<int>{4, 5, 6, 7, 93, 94, 95, 96, 97, 98};
    QTest::newRow("everything") << 0xFFFFFFFFu << 0xFFFFFFFFu << QList<int>{7, 97, 98};
}

void TestMenuRights::menuRights()
{
    QFETCH(uint, lobby);
    QFETCH(uint, friends);
    QFETCH(QList<int>, denied);

    LobbySession ls;
    FriendsSession fs;
    QVERIFY(ls.ok && fs.ok);
    QVERIFY(ls.setPermissions(lobby));
    QVERIFY(fs.setPermissions(friends));
    LobbyFixture f;
    f.lobby.lobbyComm = &ls.comm;
    RecordingFriends window;
    window.comm = &fs.comm;
    f.index.connectFriendsList(&window);

    QList<int> got;
    // Runs from one below the lowest id to one above the highest. No row lists -1 or 104, so
    // numbers outside the menu count as allowed here.
    for (int id = -1; id <= 104; ++id)
        if (!f.index.hasValidRights(id))
            got << id;
    QCOMPARE(got, denied);
}

void TestMenuRights::checkedStates_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("val");
    QTest::addColumn<uint>("optionsBefore");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<uint>("optionsAfter");
    QTest::addColumn<int>("sortMethod");
    QTest::addColumn<int>("sortOrder");
    QTest::addColumn<int>("groupOrder");

    // The second number is the mask of the option bits to change and the third their new value,
    // both printed in decimal. Setting bit 2 reads 1001,2,2 and clearing it 1001,2,0.
    const QString opt = QStringLiteral("CM_SYSTEM_OPTIONS longs=1001,%1,%2 to=1001 kind=0xb0");
    const uint rat = 0x20000000, rank = 0x40000000;
    // 93 and 94 exclude each other, so turning one on first clears the other's bit and then sets
    // its own, as two messages in that order. Bit 1 was set before and survives, which shows that
    // unrelated options are left alone.
    QTest::newRow("93 on") << 93 << true << (rank | 1u) << QStringList{opt.arg(rank).arg(0), opt.arg(rat).arg(rat)}
                           << (rat | 1u) << 1 << 1 << 0;
    // Turning it off resets the sort order to 0, but the sort method stays at 7, the value the
    // test starts with.
    QTest::newRow("93 off keeps the sort method")
        << 93 << false << rat << QStringList{opt.arg(rat).arg(0)} << 0u << 7 << 0 << 0;
    QTest::newRow("94 on") << 94 << true << rat << QStringList{opt.arg(rat).arg(0), opt.arg(rank).arg(rank)} << rank
                           << 2 << 2 << 0;
    QTest::newRow("94 off") << 94 << false << rank << QStringList{opt.arg(rank).arg(0)} << 0u << 7 << 0 << 0;
    QTest::newRow("95 on regroups only") << 95 << true << 0u << QStringList{} << 0u << 7 << 0 << 1;
    QTest::newRow("95 off") << 95 << false << 0u << QStringList{} << 0u << 7 << 0 << 0;
    QTest::newRow("96 on") << 96 << true << 0u << QStringList{opt.arg(0x10000000).arg(0x10000000)} << 0x10000000u << 7
                           << 0 << 0;
    QTest::newRow("96 off") << 96 << false << 0x10000001u << QStringList{opt.arg(0x10000000).arg(0)} << 1u << 7 << 0
                            << 0;
    // 99 and 100 work the other way round: their option bits mean off. Unchecking 99 sets bit 2,
    // and checking it with options 3 leaves 1.
    QTest::newRow("99 off sets game sounds off")
        << 99 << false << 0u << QStringList{opt.arg(2).arg(2)} << 2u << 7 << 0 << 0;
    QTest::newRow("99 on") << 99 << true << 3u << QStringList{opt.arg(2).arg(0)} << 1u << 7 << 0 << 0;
    QTest::newRow("100 off") << 100 << false << 0u << QStringList{opt.arg(1).arg(1)} << 1u << 7 << 0 << 0;
    QTest::newRow("100 on") << 100 << true << 1u << QStringList{opt.arg(1).arg(0)} << 0u << 7 << 0 << 0;
    QTest::newRow("101 gags table 7") << 101 << true << 0u << QStringList{"CM_GAG_TABLE longs=7,1 to=7 kind=0x2"} << 0u
                                      << 7 << 0 << 0;
    QTest::newRow("101 ungags") << 101 << false << 0u << QStringList{"CM_GAG_TABLE longs=7,0 to=7 kind=0x2"} << 0u << 7
                                << 0 << 0;
    // 88 sends a lobby type instead of an option: 512 turns moderation on, and the grouping
    // becomes 2 at once.
    QTest::newRow("88 on") << 88 << true << 0u << QStringList{"CM_SET_LOBBY_TYPE longs=512 to=0 kind=0x1"} << 0u << 7
                           << 0 << 2;
    QTest::newRow("another id") << 42 << true << 0u << QStringList{} << 0u << 7 << 0 << 0;
}

void TestMenuRights::checkedStates()
{
    QFETCH(int, action);
    QFETCH(bool, val);
    QFETCH(uint, optionsBefore);
    QFETCH(QStringList, sent);
    QFETCH(uint, optionsAfter);
    QFETCH(int, sortMethod);
    QFETCH(int, sortOrder);
    QFETCH(int, groupOrder);

    LobbySession ls;
    QVERIFY(ls.ok);
    // 0x400000 within this word is the right that 88 needs; without it that row would send
    // nothing.
    QVERIFY(ls.setPermissions(0x401001));
    LobbyFixture f;
    f.lobby.lobbyComm = &ls.comm;
    f.lobby.systemOptions = optionsBefore;
    // 7 differs from the 1 and 2 that rows 93 and 94 set, so an untouched sort method can be
    // recognised.
    f.lobby.setSortMethod(7);
    f.index.addToLobbyList(lobbyPlayer(43, "Bob"));

    // The action runs inside this comparison, so the state checks below have to come after it. The
    // 7 passed last is the table number, which only the rows for 101 show in their message.
    QCOMPARE(ls.sent([&] { f.index.setMenuChecked(action, val, 7); }), sent);
    QCOMPARE(f.lobby.systemOptions, optionsAfter);
    QCOMPARE(f.lobby.getSortMethod(), sortMethod);
    QCOMPARE(f.index.pop.currentSortOrder, sortOrder);
    QCOMPARE(f.index.pop.currentGroupOrder, groupOrder);
    // The check states read back what was set (the table gag waits for the server).
    if (action >= 93 && action != 95 && action != 101)
        QCOMPARE(f.index.isMenuChecked(action), val);
}

void TestMenuRights::handleMenu_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QStringList>("sent");
    // Adds the ending these rows share. %S is part of the expected text and is not replaced in
    // this test. Clear chat is written out because it goes to 0 with kind 0x1.
    const auto up = [](const char* body) { return QStringList{QString::fromLatin1(body) + " to=%S kind=0x0"}; };
    QTest::newRow("results") << 5 << up("CM_REQUEST_RESULTS");
    QTest::newRow("ungreet") << 13 << up("CM_UNSET_GREET");
    QTest::newRow("time stamp") << 14 << up("CM_TIME_STAMP");
    QTest::newRow("clear chat") << 16 << QStringList{"CM_CLEAR_CHAT strings=\"me\" to=0 kind=0x1"};
    QTest::newRow("silence") << 17 << up("CM_SILENCE_ROOM");
    QTest::newRow("unsilence") << 18 << up("CM_UNSILENCE_ROOM");
    QTest::newRow("event icon count") << 78 << up("CM_ASK_EVENT_ICON_COUNT");
    QTest::newRow("restore all icons") << 80 << up("CM_ASK_RESTORE_ALL_ICONS longs=0");
    QTest::newRow("restore flags") << 83 << up("CM_ASK_RESTORE_FLAGS");
    QTest::newRow("other ids") << 42 << QStringList{};
}

void TestMenuRights::handleMenu()
{
    QFETCH(int, action);
    QFETCH(QStringList, sent);
    LobbySession ls;
    QVERIFY(ls.ok);
    // Sets the lower 29 bits, which include the rights the rows need, and leaves the top three
    // clear.
    QVERIFY(ls.setPermissions(0x1FFFFFFF));
    LobbyFixture f;
    f.lobby.lobbyComm = &ls.comm;
    // The text argument has no effect in these rows: clear chat sends "me", not "ignored".
    QCOMPARE(ls.sent([&] { f.index.handleMenu(action, "ignored"); }), sent);
}

void TestMenuRights::moderatedToggle()
{
    LobbySession ls;
    QVERIFY(ls.ok);
    LobbyFixture f;
    f.lobby.lobbyComm = &ls.comm;
    f.index.addToLobbyList(lobbyPlayer(43, "Bob"));

    // Without the moderating right nothing happens.
    QVERIFY(ls.setPermissions(0x1));
    QCOMPARE(ls.sent([&] { f.index.handleMenu(88); }), QStringList());
    QVERIFY(!f.index.isMenuChecked(88));

    // Differs from the word above only by 0x400000, so this bit alone decides whether the toggle
    // works.
    QVERIFY(ls.setPermissions(0x400001));
    // Kept so the end of the test can check that switching moderation off brings back the earlier
    // grouping, not a fixed one.
    const int groupBefore = f.index.pop.currentGroupOrder;
    // Both toggles run in one recording, which puts their messages into one list in order: 512 for
    // on, then 0 for off. A failing check inside the lambda leaves only the lambda, so the second
    // toggle is skipped and the comparison below fails too.
    const QStringList sent = ls.sent([&] {
        f.index.handleMenu(88);
        QVERIFY(f.index.isMenuChecked(88));
        QCOMPARE(f.index.pop.currentGroupOrder, int(populationList::GroupByModeration));
        f.index.requestFriendAction("", "", 85); // the chat command's way to the same toggle
    });
    QCOMPARE(sent,
             (QStringList{"CM_SET_LOBBY_TYPE longs=512 to=0 kind=0x1", "CM_SET_LOBBY_TYPE longs=0 to=0 kind=0x1"}));
    QVERIFY(!f.index.isMenuChecked(88));
    QCOMPARE(f.index.pop.currentGroupOrder, groupBefore);
}

void TestMenuRights::withoutConnections()
{
    // Created before the fixture, so the image provider is in place while the fixture exists.
    Page page;
    LobbyFixture f;
    // Without a connection the permits are 0, so restricted entries such as 20 and 102 are hidden
    // while 90 stays visible.
    QCOMPARE(f.index.getMyPermits(), 0);
    QVERIFY(!f.index.isMenuVisible(20));
    QVERIFY(!f.index.isMenuVisible(102));
    QVERIFY(f.index.isMenuVisible(90));
    QVERIFY(!f.index.isMenuChecked(95));
    // Checked from the start, because the option bit behind 99 means off and is not set.
    QVERIFY(f.index.isMenuChecked(99));
    // Table numbers 0 and 301 give an unchecked entry; for table 3 the state is read from its
    // gagged field.
    QVERIFY(!f.index.isMenuChecked(101, 0));
    QVERIFY(!f.index.isMenuChecked(101, 301));
    f.index.table(3)->gagged = 1;
    QVERIFY(f.index.isMenuChecked(101, 3));
    // Nothing to send through; the local words still follow the menus.
    f.index.setMenuChecked(99, false);
    QVERIFY(!f.index.isMenuChecked(99));
    // Passes each menu id through handleMenu with no connection. There is no check on the result;
    // the test requires only that the calls return.
    for (int id = 0; id <= 103; ++id)
        f.index.handleMenu(id);
    f.index.setMenuChecked(101, true, 3);
}

void TestMenuRights::friendsMenu()
{
    LobbyFixture f;
    f.index.setupFriendsMenu(0); // no friends: the menu stays as it was
    QCOMPARE(f.index.friendsMenu.rowCount(), 0);
    // Bob goes into the lobby list and the friends list under the same number, 43. With one
    // friend, the call that built nothing before now gives a menu with a single row, under the
    // name used for removing friends.
    f.index.addToLobbyList(lobbyPlayer(43, "Bob"));
    f.index.addToFriendsList(lobbyPlayer(43, "Bob"));
    f.index.setupFriendsMenu(0);
    QCOMPARE(f.index.friendsMenu.rowCount(), 1);
    QCOMPARE(f.index.friendsMenu.getMenuName(), f.index.getRemoveFriendsMenuName());
}

QVL_LOBBY_TEST_MAIN(TestMenuRights)
#include "tst_menurights.moc"
