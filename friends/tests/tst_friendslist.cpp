// The friends list model: filing into groups, row order, roles, counts, the "Show Only Online"
// filter and the list changes the friends server reports. A model tester watches every rig.
#include "support/FriendsListRig.h"

#include <QSignalSpy>
#include <QtTest>

namespace
{
// Tests put this bit into the rig window's systemOptions to hide players whose status counts as
// offline. Assigning it changes no rows by itself: a rebuild has to follow, either an explicit
// groupPopList or defaultGroupPopList, or an operation that rebuilds on its own, such as
// addToBlockedList.
constexpr uint32_t kShowOnlyOnline = 0x10000;
// The brackets come from rig.rows(), which marks header rows so that a header can't be mistaken
// for a player of the same name. The model itself answers the bare group name.
const QString blockedHeader = QStringLiteral("[Blocked Players]");
const QString ignoredHeader = QStringLiteral("[Ignore In Lobby]");
} // namespace

// Drives the friends list model through its public calls and compares the flattened rows, counts
// and signals with fixed expectations. Records built by friendRecord enter by one of the three add
// calls, change the counts at once, and become rows when the model rebuilds. Friend additions wait
// for a later rebuild, while block, ignore and removal calls rebuild before they return. Each test
// function builds its own FriendsListRig, so no test depends on another's records or options. A
// QSignalSpy on modelReset counts the rebuilds, so a spy has to be created after any setup that
// rebuilds.
class TestFriendsList : public QObject
{
    Q_OBJECT

private slots:
    void emptyModelShowsTwoPlaceholders();
    void groupsInKeyOrder_data();
    void groupsInKeyOrder();
    void membersByWeightThenFoldedName_data();
    void membersByWeightThenFoldedName();
    void memberRoles_data();
    void memberRoles();
    void outOfRangeRowsAndRolesAreInvalid();
    void showOnlyOnlineHidesOfflineRecords();
    void friendAddedShowsAfterTheNextRebuild();
    void friendsShowOnceTheBurstIsRead_data();
    void friendsShowOnceTheBurstIsRead();
    void removalsReachHiddenRecords_data();
    void removalsReachHiddenRecords();
    void blockAndIgnoreRebuildAtOnce();
    void removalsTakeTheRecordAndRebuild();
    void statusUpdates();
    void nameLookups();
    void groupMembers();
    void clearTree_data();
    void clearTree();
    void resetKeepsTheGroupOrder();
    void scriptedSequenceKeepsRowsConsistent();
};

void TestFriendsList::emptyModelShowsTwoPlaceholders()
{
    FriendsListRig rig;
    QCOMPARE(rig.model.rowCount(), 0);
    rig.model.defaultGroupPopList();

    QCOMPARE(rig.rows(), QStringList({blockedHeader, QString(), ignoredHeader, QString()}));
    QCOMPARE(rig.model.columnCount(), 1);
    QCOMPARE(rig.model.getFriendsPlayerCount(), 0);
    QCOMPARE(rig.model.getBlockedFriendsCount(), 0);
    QCOMPARE(rig.model.getIgnoredFriendsCount(), 0);
    QCOMPARE(rig.model.getOnlineFriendsCount(), 0);

    // Header row.
    QCOMPARE(rig.at(0, friendsList::IdRole), QVariant(0));
    QCOMPARE(rig.at(0, friendsList::GroupNameRole).toString(), QString("Blocked Players"));
    QCOMPARE(rig.at(0, friendsList::IconStatusRole).toString(), QString());
    QCOMPARE(rig.at(0, friendsList::IconPlayerRole).toString(), QString("0.png"));
    // A header's id is a signed int, while members answer an unsigned one. The scripted test at
    // the end tells headers from members by this type, so changing it would break that check.
    QCOMPARE(rig.at(0, friendsList::UserIDRole), QVariant(-1));
    // Placeholder rows answer as members.
    for (int row : {1, 3}) {
        // IdRole is the row's position in the flat list, not the player's id, which UserIDRole
        // carries.
        QCOMPARE(rig.at(row, friendsList::IdRole), QVariant(row));
        QCOMPARE(rig.at(row, friendsList::UserNameRole).toString(), QString());
        QCOMPARE(rig.at(row, friendsList::IconStatusRole).toString(), QString("Ico__Overlay_Offline.png"));
        QCOMPARE(rig.at(row, friendsList::IconPlayerRole).toString(), QString("0.png"));
        QCOMPARE(rig.at(row, friendsList::UserIDRole), QVariant(0u));
    }
    QCOMPARE(rig.at(1, friendsList::GroupNameRole).toString(), QString("Blocked Players"));
    QCOMPARE(rig.at(3, friendsList::GroupNameRole).toString(), QString("Ignore In Lobby"));

    const QHash<int, QByteArray> roles = rig.model.roleNames();
    // The numbers are written out, starting one above Qt::UserRole (256), so that reordering the
    // role enum or inserting a role fails here instead of silently changing what a number means.
    QCOMPARE(roles.size(), 6);
    QCOMPARE(roles.value(257), QByteArray("IdRole"));
    QCOMPARE(roles.value(258), QByteArray("UserNameRole"));
    QCOMPARE(roles.value(259), QByteArray("IconStatusRole"));
    QCOMPARE(roles.value(260), QByteArray("IconPlayerRole"));
    QCOMPARE(roles.value(261), QByteArray("GroupNameRole"));
    QCOMPARE(roles.value(262), QByteArray("UserIDRole"));
}

// The two fixed keys start with 25 underscores, which puts them between "Z" and "a" in character
// order. Between themselves the first differing letter decides, "B" before "I", so blocked players
// come ahead of ignored ones.
void TestFriendsList::groupsInKeyOrder_data()
{
    QTest::addColumn<QStringList>("groupNames");
    QTest::addColumn<QStringList>("expected");

    // Upper case and digits sort before the underscore prefix, lower case after it.
    QTest::newRow("Alpha, beta") << QStringList{"beta", "Alpha"}
                                 << QStringList{"[Alpha]",     "Alpha-1", blockedHeader, "",
                                                ignoredHeader, "",        "[beta]",      "beta-1"};
    // An empty group name sorts first and its header row answers the empty name.
    QTest::newRow("digits and empty name")
        << QStringList{"zeta", "", "7s"}
        << QStringList{"[]", "-1", "[7s]", "7s-1", blockedHeader, "", ignoredHeader, "", "[zeta]", "zeta-1"};
}

// Groups are added in an order that differs from the expected one, so insertion order can't
// produce a pass. Each group gets one member named after it, which shows that members stay under
// their own header.
void TestFriendsList::groupsInKeyOrder()
{
    QFETCH(QStringList, groupNames);
    FriendsListRig rig;
    uint id = 1;
    for (const QString& group : groupNames) {
        // The byte arrays are named locals because friendRecord receives raw pointers into them,
        // and the buffers must outlive that call.
        const QByteArray g = group.toUtf8();
        const QByteArray name = (group + "-1").toUtf8();
        rig.model.addToFriendsList(friendRecord(id++, name.constData(), g.constData()));
    }
    rig.model.defaultGroupPopList();
    QTEST(rig.rows(), "expected");
}

// Covers the two sort keys inside a group: the higher weight comes first, and equal weights fall
// back to the name with case ignored and "_" read as a space.
void TestFriendsList::membersByWeightThenFoldedName_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("weights");
    QTest::addColumn<QStringList>("expected");

    // Folded, the names are "ann b" and "ann c", so "ann_b" leads. Without the folding the fifth
    // characters... a space (32) against "_" (95) would put "Ann c" first.
    QTest::newRow("underscore reads as space")
        << QStringList{"Ann c", "ann_b"} << QList<int>{0, 0} << QStringList{"ann_b", "Ann c"};
    QTest::newRow("case ignored") << QStringList{"bob", "Alice", "carl", "BEN"} << QList<int>{0, 0, 0, 0}
                                  << QStringList{"Alice", "BEN", "bob", "carl"};
    QTest::newRow("weight first") << QStringList{"aaron", "zed", "mia"} << QList<int>{0, 41, 5}
                                  << QStringList{"zed", "mia", "aaron"};
    // Read as a signed 16-bit number, 65535 would be -1 and sort below 1. The expected order holds
    // only while the weight stays unsigned.
    QTest::newRow("weight is unsigned") << QStringList{"low", "high"} << QList<int>{1, 65535}
                                        << QStringList{"high", "low"};
    // "Ann_" folds to "ann" plus a space. It is longer than "ann" and so follows it, but the space
    // sorts before the "a" in "annabel", which puts it in the middle.
    QTest::newRow("prefix before longer")
        << QStringList{"annabel", "ann", "Ann_"} << QList<int>{0, 0, 0} << QStringList{"ann", "Ann_", "annabel"};
}

void TestFriendsList::membersByWeightThenFoldedName()
{
    QFETCH(QStringList, names);
    QFETCH(QList<int>, weights);
    QFETCH(QStringList, expected);

    FriendsListRig rig;
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray name = names.at(i).toUtf8();
        rig.model.addToFriendsList(
            friendRecord(uint(i + 1), name.constData(), "Mates", CS_ONLINE, ushort(weights.at(i))));
    }
    rig.model.defaultGroupPopList();
    // "[Mates]" sorts ahead of the underscore keys, so its header is row 0 and its members start
    // at row 1. Taking names.size() rows leaves out the two fixed groups.
    QCOMPARE(rig.rows().mid(1, names.size()), expected);
}

// Pairs a status with its overlay picture and an icon number with its picture file. A negative
// icon number loses its sign in the file name, so -25 gives "25.png".
void TestFriendsList::memberRoles_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("statusPicture");
    QTest::addColumn<QString>("playerPicture");

    QTest::newRow("online") << 16 << 3 << "Ico__Overlay_Online.png"
                            << "3.png";
    // A non-zero status outside the named values still reads as online; here 5 gets the same
    // overlay as 16.
    QTest::newRow("status 5 reads online") << 5 << 0 << "Ico__Overlay_Online.png"
                                           << "0.png";
    QTest::newRow("busy") << 17 << 12 << "Ico__Overlay_Busy.png"
                          << "12.png";
    QTest::newRow("do not disturb") << 18 << 7 << "Ico__Overlay_DND.png"
                                    << "7.png";
    QTest::newRow("appear offline") << 19 << 1 << "Ico__Overlay_Offline.png"
                                    << "1.png";
    QTest::newRow("offline, blue nick") << 0 << -25 << "Ico__Overlay_Offline.png"
                                        << "25.png";
    // The magnitude of -32768 doesn't fit in a signed 16-bit value. The sign has to be dropped in
    // a wider type for the name to come out as "32768.png".
    QTest::newRow("lowest icon") << 16 << -32768 << "Ico__Overlay_Online.png"
                                 << "32768.png";
}

void TestFriendsList::memberRoles()
{
    QFETCH(int, status);
    QFETCH(int, icon);
    FriendsListRig rig;
    // The id is above 2147483647, the largest signed 32-bit value, so it survives to UserIDRole
    // only if each step on the way keeps it unsigned.
    rig.model.addToFriendsList(friendRecord(4000000000u, "Zoe", "Mates", ushort(status), 0, short(icon)));
    rig.model.defaultGroupPopList();

    QCOMPARE(rig.rows().first(), QString("[Mates]"));
    QCOMPARE(rig.at(1, friendsList::IdRole), QVariant(1));
    QCOMPARE(rig.at(1, friendsList::UserNameRole).toString(), QString("Zoe"));
    QTEST(rig.at(1, friendsList::IconStatusRole).toString(), "statusPicture");
    QTEST(rig.at(1, friendsList::IconPlayerRole).toString(), "playerPicture");
    QCOMPARE(rig.at(1, friendsList::GroupNameRole).toString(), QString("Mates"));
    QCOMPARE(rig.at(1, friendsList::UserIDRole), QVariant(4000000000u));
    // A header answers UserNameRole with its group's name, so a view can draw headers and members
    // from the same role.
    QCOMPARE(rig.at(0, friendsList::UserNameRole).toString(), QString("Mates"));
}

// Checks both ends of the row range and of the role range. An empty model rebuilt once has rows 0
// to 3, so row 4 is the first one past the end.
void TestFriendsList::outOfRangeRowsAndRolesAreInvalid()
{
    FriendsListRig rig;
    rig.model.defaultGroupPopList();
    QVERIFY(!rig.at(4, friendsList::UserNameRole).isValid());
    // Indexes a view may still hold from before a rebuild.
    struct OpenList : friendsList {
        // createIndex is protected and does no bounds check, so a derived type is needed to hand
        // data() a row that index() would refuse to build.
        QModelIndex raw(int row) const { return createIndex(row, 0); }
    } open;
    open.defaultGroupPopList();
    QVERIFY(!open.data(open.raw(4), friendsList::UserNameRole).isValid());
    QVERIFY(!open.data(open.raw(-1), friendsList::UserNameRole).isValid());
    // The last real row, reached through the same raw index, does answer. This shows that the two
    // refusals above come from the row number and not from the way the index was made.
    QVERIFY(open.data(open.raw(3), friendsList::UserNameRole).isValid());
    QVERIFY(!rig.at(0, Qt::DisplayRole).isValid());
    // 256 and 263 lie directly below and above the six roles, so an off-by-one in the role range
    // shows up here.
    QVERIFY(!rig.at(1, 256).isValid());
    QVERIFY(!rig.at(1, 263).isValid());
    // A list has no children: asking for the rows below a valid index must give 0, or a view would
    // treat each row as a tree branch.
    QCOMPARE(rig.model.rowCount(rig.model.index(0, 0)), 0);
}

// Separates what is shown from what is stored. Hidden records drop out of the rows and of the name
// membership checks but stay in the counts, and they return once the option is cleared and the
// list is rebuilt.
void TestFriendsList::showOnlyOnlineHidesOfflineRecords()
{
    FriendsListRig rig;
    rig.window.systemOptions = kShowOnlyOnline;
    rig.model.addToFriendsList(friendRecord(1, "off", "Mates", CS_FREE));
    // Appearing offline hides a player just as being offline does.
    rig.model.addToFriendsList(friendRecord(2, "hidden", "Mates", CS_APPEAR_OFFLINE));
    rig.model.defaultGroupPopList();

    // The placeholders are offline too: nothing at all is left.
    QCOMPARE(rig.model.rowCount(), 0);
    QVERIFY(!rig.model.inFriendsList("off"));
    QCOMPARE(rig.model.getFriendsPlayerCount(), 2);
    QCOMPARE(rig.model.getOnlineFriendsCount(), 0);

    rig.model.addToFriendsList(friendRecord(3, "busy", "Mates", CS_BUSY));
    // Blocking rebuilds immediately, which also brings in "busy", the friend still waiting from
    // the line before. The blocked record itself is offline, so its whole group stays hidden while
    // its count goes to 1.
    rig.model.addToBlockedList(friendRecord(9, "pest", "", CS_FREE));
    QCOMPARE(rig.rows(), QStringList({"[Mates]", "busy"}));
    QVERIFY(rig.model.inFriendsList("BUSY"));
    QVERIFY(!rig.model.inBlockedList(QStringLiteral("pest")));
    QCOMPARE(rig.model.getBlockedFriendsCount(), 1);

    rig.window.systemOptions = 0;
    // Clearing the option needs this rebuild before the hidden rows return. The call also stores
    // the group order passed to it, which the last check reads back.
    rig.model.groupPopList(friendsList::GroupOrderOptionsChanged);
    QCOMPARE(rig.rows(), QStringList({"[Mates]", "busy", "hidden", "off", blockedHeader, "pest", ignoredHeader, ""}));
    QVERIFY(rig.model.inBlockedList(QStringLiteral("pest")));
    QCOMPARE(rig.model.getGroupOrder(), friendsList::GroupOrderOptionsChanged);
}

// Follows a friend from being reported to being shown. The count and the name check answer
// immediately, but the row and the modelReset signal wait for a rebuild, so that several reports
// can share one.
void TestFriendsList::friendAddedShowsAfterTheNextRebuild()
{
    FriendsListRig rig;
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);

    rig.model.addToFriendsList(friendRecord(5, "ann", "Mates"));
    QCOMPARE(rig.model.getFriendsPlayerCount(), 1);
    QVERIFY(rig.model.inFriendsList("Ann"));
    // Not filed yet: no row, no rows that answer nothing, no signal.
    QCOMPARE(rig.model.rowCount(), 0);
    QCOMPARE(resets.count(), 0);

    // A rebuild before the pending one takes it along.
    rig.model.defaultGroupPopList();
    // The explicit rebuild has already taken in the waiting friend. Running the event loop
    // afterwards must not produce a second reset, so the count has to stay at 1.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(rig.rows(), QStringList({"[Mates]", "ann", blockedHeader, "", ignoredHeader, ""}));
    QCoreApplication::processEvents();
    QCOMPARE(resets.count(), 1);

    // Also while rows show: the new friend waits for the rebuild.
    rig.model.addToFriendsList(friendRecord(6, "bea", "Mates"));
    QCOMPARE(rig.model.rowCount(), 6);
    for (int row = 0; row < rig.model.rowCount(); ++row)
        QVERIFY(rig.at(row, friendsList::UserIDRole).isValid());

    // A second report of the same id takes the new group and name: the friend moves.
    rig.model.addToFriendsList(friendRecord(6, "renamed", "Club"));
    // The stored record takes the new name at once, and the count stays at 2 because the id was
    // already known. Only the rows lag behind.
    QCOMPARE(rig.model.getLobbyPlayerNamebyUserid(6), QString("renamed"));
    QCOMPARE(rig.model.getFriendsPlayerCount(), 2);
    // QTRY_COMPARE runs the event loop until the waiting rebuild has happened. Bea's old row under
    // Mates must be gone, so one id never sits in two friend groups.
    QTRY_COMPARE(rig.rows().mid(0, 4), QStringList({"[Club]", "renamed", "[Mates]", "ann"}));
    QCOMPARE(rig.model.getGroupList("Club"), QList<uint>({6}));
    QCOMPARE(rig.model.getGroupList("Mates"), QList<uint>({5}));
    // Adding the two bools requires both ids to be in the friends list after the move.
    QCOMPARE(rig.model.inList(6, 0) + rig.model.inList(5, 0), 2);

    // The same record again changes nothing.
    const int before = resets.count();
    // An identical record must not even schedule a rebuild. The event loop runs before the
    // comparison so that a scheduled one would be counted.
    rig.model.addToFriendsList(friendRecord(6, "renamed", "Club"));
    QCoreApplication::processEvents();
    QCOMPARE(resets.count(), before);
}

void TestFriendsList::friendsShowOnceTheBurstIsRead_data()
{
    QTest::addColumn<bool>("onlyOnline");
    QTest::newRow("all shown") << false;
    QTest::newRow("only online") << true;
}

void TestFriendsList::friendsShowOnceTheBurstIsRead()
{
    QFETCH(bool, onlyOnline);
    FriendsListRig rig;
    rig.window.systemOptions = onlyOnline ? kShowOnlyOnline : 0;
    // Blocking rebuilds at once, so it has to come before the spy is created. The spy then counts
    // only what the burst causes.
    rig.model.addToBlockedList(friendRecord(900, "pest", "", CS_ONLINE));
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);

    // A login's burst: every friend is counted at once, and the rows follow in one rebuild.
    for (uint id = 1; id <= 200; ++id) {
        const QByteArray name = "p" + QByteArray::number(id);
        // Odd ids are online and even ones offline, which gives 100 of each. With the filter on,
        // exactly half of the friends remain visible.
        rig.model.addToFriendsList(friendRecord(id, name.constData(), "Mates", id % 2 ? CS_ONLINE : CS_FREE));
    }
    // The counts are read before the event loop has run, so they must come from the stored records
    // and not from the rows.
    QCOMPARE(rig.model.getFriendsPlayerCount(), 200);
    QCOMPARE(rig.model.getOnlineFriendsCount(), 100);
    // Waits for the single rebuild, then runs the loop once more to catch a second one. A rebuild
    // for each added friend would show up here as a larger count.
    QTRY_COMPARE(resets.count(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(resets.count(), 1);
    const QStringList rows = rig.rows();
    // The pattern wants digits right after the "p", so headers and the blocked "pest" are not
    // counted.
    QCOMPARE(rows.filter(QRegularExpression("^p\\d+$")).size(), onlyOnline ? 100 : 200);
    QVERIFY(rows.contains("p1"));
    QCOMPARE(rows.contains("p2"), !onlyOnline);
    QCOMPARE(rig.model.getGroupList("Mates").size(), onlyOnline ? 100 : 200);
}

// Runs each of the three lists with the filter off and on, six rows in all. The kind number also
// indexes the names array in the test.
void TestFriendsList::removalsReachHiddenRecords_data()
{
    QTest::addColumn<bool>("onlyOnline");
    QTest::addColumn<int>("kind");
    for (bool only : {false, true}) {
        const char* filter = only ? "only online" : "all shown";
        QTest::addRow("friend, %s", filter) << only << 0;
        QTest::addRow("blocked, %s", filter) << only << 1;
        QTest::addRow("ignored, %s", filter) << only << 2;
    }
}

// The "Show Only Online" option hides offline players; it never keeps a removal from them, so
// turning it off does not bring a removed player back.
void TestFriendsList::removalsReachHiddenRecords()
{
    QFETCH(bool, onlyOnline);
    QFETCH(int, kind);
    FriendsListRig rig;
    rig.window.systemOptions = onlyOnline ? kShowOnlyOnline : 0;
    // Each list gets one record that counts as offline and is therefore hidden under the filter.
    // Bob is online and stays as a friend in every case, so the Mates group never empties.
    rig.model.addToFriendsList(friendRecord(1, "ann", "Mates", CS_FREE));
    rig.model.addToFriendsList(friendRecord(4, "bob", "Mates", CS_ONLINE));
    rig.model.addToBlockedList(friendRecord(2, "pest", "", CS_FREE));
    rig.model.addToIgnoreList(friendRecord(3, "loud", "", CS_APPEAR_OFFLINE));
    rig.model.defaultGroupPopList();
    // Confirms that the filter is really in effect, since otherwise the "only online" rows would
    // repeat the others.
    QCOMPARE(rig.rows().contains("ann"), !onlyOnline);

    const QString names[] = {"ann", "pest", "loud"};
    if (kind == 0)
        rig.model.removeFromFriendsList(1);
    else if (kind == 1)
        rig.model.removeFromBlockedList(2);
    else
        rig.model.removeFromIgnoreList(3);
    QCOMPARE(rig.model.getFriendsPlayerCount(), kind == 0 ? 1 : 2);
    QCOMPARE(rig.model.getBlockedFriendsCount(), kind == 1 ? 0 : 1);
    QCOMPARE(rig.model.getIgnoredFriendsCount(), kind == 2 ? 0 : 1);
    QCOMPARE(rig.model.getLobbyPlayerNamebyUserid(1).isEmpty(), kind == 0);
    // The name lookup covers all three lists, so -1 means that the removed record is gone from
    // whichever list held it.
    QCOMPARE(rig.model.getLobbyUseridByPlayerName(names[kind]), -1L);

    // Lifting the filter and rebuilding makes each remaining record visible. A removal that had
    // only dropped a shown row would let the name reappear here.
    rig.window.systemOptions = 0;
    rig.model.groupPopList(friendsList::GroupOrderOptionsChanged);
    const QStringList rows = rig.rows();
    QVERIFY2(!rows.contains(names[kind]), qPrintable(rows.join(',')));
    QVERIFY(rows.contains("bob"));
    // The two players that were not removed must still be listed, which catches a removal that
    // takes too much.
    for (int other = 0; other < 3; ++other) {
        if (other != kind)
            QVERIFY(rows.contains(names[other]));
    }
}

void TestFriendsList::blockAndIgnoreRebuildAtOnce()
{
    FriendsListRig rig;
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);

    rig.model.addToBlockedList(friendRecord(7, "pest", "Mates"));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(rig.rows(), QStringList({blockedHeader, "pest", ignoredHeader, ""}));
    QCOMPARE(rig.at(1, friendsList::GroupNameRole).toString(), QString("Blocked Players"));
    QCOMPARE(rig.model.getBlockedFriendsCount(), 1);

    rig.model.addToIgnoreList(friendRecord(8, "loud", "Mates"));
    QCOMPARE(rig.rows(), QStringList({blockedHeader, "pest", ignoredHeader, "loud"}));
    QCOMPARE(rig.at(3, friendsList::GroupNameRole).toString(), QString("Ignore In Lobby"));
    QVERIFY(rig.model.inIgnoreList(QStringLiteral("LOUD")));
    // Membership can be asked by id or by name. The id form is given an unsigned long here, the
    // name form just above a QString.
    QVERIFY(rig.model.inIgnoreList(8ul));
    QVERIFY(rig.model.inBlockedList(7ul));

    // Known ids change nothing and announce nothing.
    const int before = resets.count();
    // A repeated id is dropped whole, including its new name. This differs from addToFriendsList,
    // where a second report of an id updates the record.
    rig.model.addToBlockedList(friendRecord(7, "other", "Mates"));
    rig.model.addToIgnoreList(friendRecord(8, "other", "Mates"));
    QCOMPARE(resets.count(), before);
    QCOMPARE(rig.model.getIgnoredFriendsCount(), 1);
    QCOMPARE(rig.rows().at(1), QString("pest"));
}

void TestFriendsList::removalsTakeTheRecordAndRebuild()
{
    FriendsListRig rig;
    rig.model.addToFriendsList(friendRecord(1, "ann", "Mates"));
    rig.model.addToBlockedList(friendRecord(2, "pest", ""));
    rig.model.addToIgnoreList(friendRecord(3, "loud", ""));
    // Ann is visible without an explicit rebuild because the block and ignore calls each rebuilt
    // the list after she was added.
    QCOMPARE(rig.rows(), QStringList({"[Mates]", "ann", blockedHeader, "pest", ignoredHeader, "loud"}));

    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);
    // Each call looks only in its own list. Id 1 exists as a friend and id 2 as a blocked player,
    // but not where they are asked for here, so nothing is removed and no reset is sent.
    rig.model.removeFromFriendsList(99);
    rig.model.removeFromBlockedList(1);
    rig.model.removeFromIgnoreList(2);
    QCOMPARE(resets.count(), 0);

    rig.model.removeFromFriendsList(1);
    QCOMPARE(rig.model.getFriendsPlayerCount(), 0);
    rig.model.removeFromBlockedList(2);
    rig.model.removeFromIgnoreList(3);
    // One reset for each successful removal: removals are not gathered into a shared rebuild as
    // friend additions are.
    QCOMPARE(resets.count(), 3);
    QCOMPARE(rig.rows(), QStringList({blockedHeader, "", ignoredHeader, ""}));
    QCOMPARE(rig.model.getBlockedFriendsCount() + rig.model.getIgnoredFriendsCount(), 0);
}

// A status report is accepted only for an id in the friends list with a non-empty name. When it is
// accepted, the blocked record with the same id follows, and the list is rebuilt once.
void TestFriendsList::statusUpdates()
{
    FriendsListRig rig;
    rig.model.addToFriendsList(friendRecord(1, "ann", "Mates", CS_FREE));
    // The same id is in two lists as two separate records, which is what allows the test to see
    // whether both take the new status.
    rig.model.addToBlockedList(friendRecord(1, "ann", "", CS_FREE));
    rig.model.addToBlockedList(friendRecord(2, "pest", "", CS_FREE));
    rig.model.addToFriendsList(friendRecord(3, "", "Mates", CS_FREE));
    rig.model.defaultGroupPopList();
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);

    // Blocked but no friend, an unknown id, a friend without a name: nothing changes.
    rig.model.updateFriendsStatus(2, CS_ONLINE);
    rig.model.updateFriendsStatus(77, CS_ONLINE);
    rig.model.updateFriendsStatus(3, CS_ONLINE);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(rig.model.getOnlineFriendsCount(), 0);

    rig.model.updateFriendsStatus(1, CS_DND);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(rig.model.getOnlineFriendsCount(), 1);
    const QStringList rows = rig.rows();
    // Mates sorts before the blocked group, so the first "ann" is the friend's row and the last is
    // the blocked one.
    const int friendRow = rows.indexOf("ann");
    const int blockedRow = rows.lastIndexOf("ann");
    // If one of the two rows were missing, both searches would find the same row and the checks
    // below would compare it with itself.
    QVERIFY(friendRow != blockedRow);
    QCOMPARE(rig.at(friendRow, friendsList::IconStatusRole).toString(), QString("Ico__Overlay_DND.png"));
    QCOMPARE(rig.at(blockedRow, friendsList::IconStatusRole).toString(), QString("Ico__Overlay_DND.png"));
    QCOMPARE(rig.at(rows.indexOf("pest"), friendsList::IconStatusRole).toString(), QString("Ico__Overlay_Offline.png"));

    // Appearing offline takes the player out of the online count again, although the status value
    // is not zero.
    rig.model.updateFriendsStatus(1, CS_APPEAR_OFFLINE);
    QCOMPARE(rig.model.getOnlineFriendsCount(), 0);
}

void TestFriendsList::nameLookups()
{
    FriendsListRig rig;
    rig.model.addToFriendsList(friendRecord(1, "alice", "Mates"));
    rig.model.addToBlockedList(friendRecord(2, "Bruno", ""));
    rig.model.addToIgnoreList(friendRecord(3, "carla", ""));
    // A blocked player with a friend's name in different case and another id, set up to show which
    // of the two a name lookup finds.
    rig.model.addToBlockedList(friendRecord(4, "Alice", ""));

    QCOMPARE(rig.model.getLobbyUseridByPlayerName("ALICE"), 1L); // friends first
    QCOMPARE(rig.model.getLobbyUseridByPlayerName("bruno"), 2L);
    QCOMPARE(rig.model.getLobbyUseridByPlayerName("Carla"), 3L);
    QCOMPARE(rig.model.getLobbyUseridByPlayerName("dora"), -1L);
    QCOMPARE(rig.model.getLobbyUseridByPlayerName("al_ice"), -1L); // no "_" folding here

    // For a friend, the answer is the spelling stored in the record, whatever case was asked for.
    QCOMPARE(rig.model.normalizeUserName("ALICE"), QString("alice"));
    QCOMPARE(rig.model.normalizeUserName("BRUNO"), QString("BRUNO")); // no friend: as given
    QCOMPARE(rig.model.normalizeUserName("nobody"), QString("nobody"));
    QCOMPARE(rig.model.getLobbyPlayerNamebyUserid(1), QString("alice"));
    // Bruno is known only as a blocked player, and this lookup by id reads friend records only, so
    // the answer is empty.
    QCOMPARE(rig.model.getLobbyPlayerNamebyUserid(2), QString());

    QVERIFY(rig.model.inFriendsList("Alice"));
    QVERIFY(!rig.model.inFriendsList("nobody"));
    QVERIFY(rig.model.inBlockedList(QStringLiteral("bruno")));
    // The name resolves to id 1, which is not in the blocked list. The blocked record with id 4 is
    // therefore not found by name, even though it exists.
    QVERIFY(!rig.model.inBlockedList(QStringLiteral("alice"))); // the friend's id is found first
    QVERIFY(rig.model.inIgnoreList(QStringLiteral("carla")));
}

void TestFriendsList::groupMembers()
{
    FriendsListRig rig;
    rig.model.addToFriendsList(friendRecord(1, "zed", "Mates"));
    rig.model.addToFriendsList(friendRecord(2, "amy", "Mates"));
    rig.model.addToFriendsList(friendRecord(3, "boss", "Mates", CS_ONLINE, 41));
    rig.model.addToFriendsList(friendRecord(4, "kim", "mates"));
    rig.model.addToBlockedList(friendRecord(5, "pest", ""));
    rig.model.defaultGroupPopList();

    // Boss leads with weight 41; amy and zed both have weight 0 and follow by name. The id list
    // uses the same order as the rows.
    QCOMPARE(rig.model.getGroupList("Mates"), QList<uint>({3, 2, 1}));
    // Group names keep their case, unlike player names: "Mates" and "mates" are two groups with
    // their own members.
    QCOMPARE(rig.model.getGroupList("mates"), QList<uint>({4}));
    QCOMPARE(rig.model.getGroupList("Others"), QList<uint>());
    // The blocked group's key carries the underscore prefix.
    QCOMPARE(rig.model.getGroupList("Blocked Players"), QList<uint>());
    QCOMPARE(rig.model.getGroupList(friendsList::blockedGroupKey), QList<uint>({5}));
    // The 15 characters of "Blocked Players" and a prefix of 25 make 40. Equal prefixes on both
    // keys keep the two groups next to each other.
    QCOMPARE(friendsList::blockedGroupKey.size(), 40);
    QCOMPARE(friendsList::ignoredGroupKey, QString(25, '_') + "Ignore In Lobby");
    QCOMPARE(rig.model.getGroupList(friendsList::ignoredGroupKey), QList<uint>({0}));
}

// Gives the counts and rows left after each option, starting from two friends, two blocked players
// and one ignored player.
void TestFriendsList::clearTree_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<int>("friends");
    QTest::addColumn<int>("blocked");
    QTest::addColumn<int>("ignored");
    QTest::addColumn<QStringList>("rows");

    const QStringList friendRows{"[Mates]", "ann", "bob"};
    QTest::newRow("all") << 0 << 0 << 0 << 0 << QStringList{blockedHeader, "", ignoredHeader, ""};
    QTest::newRow("friends") << 1 << 0 << 2 << 1 << QStringList{blockedHeader, "five", "seven", ignoredHeader, "loud"};
    QTest::newRow("blocked 5 and 7") << 2 << 2 << 0 << 1
                                     << friendRows + QStringList{blockedHeader, "", ignoredHeader, "loud"};
    QTest::newRow("ignored") << 3 << 2 << 2 << 0
                             << friendRows + QStringList{blockedHeader, "five", "seven", ignoredHeader, ""};
    // 9 selects no list, so all records stay, but the call still sends a reset.
    QTest::newRow("other value only rebuilds")
        << 9 << 2 << 2 << 1 << friendRows + QStringList{blockedHeader, "five", "seven", ignoredHeader, "loud"};
}

void TestFriendsList::clearTree()
{
    QFETCH(int, option);
    FriendsListRig rig;
    rig.model.addToFriendsList(friendRecord(1, "ann", "Mates"));
    rig.model.addToFriendsList(friendRecord(2, "bob", "Mates"));
    rig.model.addToBlockedList(friendRecord(5, "five", ""));
    rig.model.addToBlockedList(friendRecord(7, "seven", ""));
    rig.model.addToIgnoreList(friendRecord(8, "loud", ""));
    // Each block or ignore call above has already reset the model, so the spy starts only after
    // them.
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);

    rig.model.clearTree(ClearTreeOptions(option));
    // One reset is expected for every option, including "all", so clearing three lists must not
    // rebuild three times.
    QCOMPARE(resets.count(), 1);
    QTEST(rig.model.getFriendsPlayerCount(), "friends");
    QTEST(rig.model.getBlockedFriendsCount(), "blocked");
    QTEST(rig.model.getIgnoredFriendsCount(), "ignored");
    QTEST(rig.rows(), "rows");
}

void TestFriendsList::resetKeepsTheGroupOrder()
{
    FriendsListRig rig;
    rig.model.groupPopList(friendsList::GroupOrderOptionsChanged);
    // GroupOrderKeep rebuilds with the stored order and does not replace it.
    rig.model.groupPopList(friendsList::GroupOrderKeep);
    QCOMPARE(rig.model.getGroupOrder(), friendsList::GroupOrderOptionsChanged);

    rig.model.addToFriendsList(friendRecord(1, "ann", "Mates"));
    rig.model.addToBlockedList(friendRecord(2, "pest", ""));
    QVERIFY(rig.model.rowCount() > 0);
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);
    rig.model.resetFriends();
    QCOMPARE(resets.count(), 1);
    QCOMPARE(rig.model.rowCount(), 0);
    QCOMPARE(rig.model.getFriendsPlayerCount() + rig.model.getBlockedFriendsCount(), 0);
    QVERIFY(!rig.model.inAnyFriendsList(1));
    QVERIFY(!rig.model.inAnyFriendsList(2));
    QCOMPARE(rig.model.getGroupOrder(), friendsList::GroupOrderOptionsChanged);

    // The next login fills it again.
    rig.model.addToFriendsList(friendRecord(1, "ann", "Mates"));
    rig.model.defaultGroupPopList();
    QCOMPARE(rig.rows(), QStringList({"[Mates]", "ann", blockedHeader, "", ignoredHeader, ""}));
}

void TestFriendsList::scriptedSequenceKeepsRowsConsistent()
{
    // A login's worth of reports with the filter switched on and off; after each step every row
    // answers, headers carry their group's name, and the id lists hold exactly the filed members.
    FriendsListRig rig;
    const auto check = [&rig](int expectedFriendRows) {
        int filedFriends = 0;
        const int rows = rig.model.rowCount();
        QString group;
        for (int row = 0; row < rows; ++row) {
            const QVariant id = rig.at(row, friendsList::UserIDRole);
            QVERIFY(id.isValid());
            QCOMPARE(rig.at(row, friendsList::IdRole), QVariant(row));
            // An int id marks a header, an unsigned one a member.
            if (id.userType() == QMetaType::Int) {
                group = rig.at(row, friendsList::GroupNameRole).toString();
                QCOMPARE(rig.at(row, friendsList::UserNameRole).toString(), group);
            } else {
                QCOMPARE(rig.at(row, friendsList::GroupNameRole).toString(), group);
                const uint uid = id.toUInt();
                if (group != "Blocked Players" && group != "Ignore In Lobby") {
                    ++filedFriends;
                    QVERIFY(rig.model.inList(uid, 0));
                }
            }
        }
        // The row just past the end must be refused, so the walk has covered the whole list.
        QVERIFY(!rig.at(rows, friendsList::UserIDRole).isValid());
        QCOMPARE(filedFriends, expectedFriendRows);
    };
// A failed QVERIFY or QCOMPARE inside the lambda returns only from the lambda. The macro looks at
// the test's failure state afterwards and leaves the test function too, so later steps don't run
// on a broken list.
#define CHECK_ROWS(n)                                                                                                  \
    do {                                                                                                               \
        check(n);                                                                                                      \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

    for (uint id = 1; id <= 30; ++id) {
        const QByteArray name = QByteArray("p") + QByteArray::number(id);
        const QByteArray group = id % 3 ? "Mates" : "club";
        // Every third id goes to "club" and the rest to "Mates". Ids divisible by 4 are offline:
        // 4, 8, 12, 16, 20, 24 and 28. The weights 0 to 4 repeat, so many members tie and are
        // ordered by name.
        rig.model.addToFriendsList(
            friendRecord(id, name.constData(), group.constData(), id % 4 ? CS_ONLINE : CS_FREE, ushort(id % 5)));
    }
    rig.model.defaultGroupPopList();
    CHECK_ROWS(30);
    rig.model.addToBlockedList(friendRecord(100, "pest", "", CS_FREE));
    rig.model.addToIgnoreList(friendRecord(101, "loud", "", CS_ONLINE));
    rig.window.systemOptions = kShowOnlyOnline;
    rig.model.groupPopList(friendsList::GroupOrderOptionsChanged);
    // The filter hides the seven offline friends, and 30 - 7 leaves 23.
    CHECK_ROWS(23);
    QVERIFY(!rig.rows().contains("pest"));
    for (uint id = 4; id <= 12; id += 4)
        rig.model.updateFriendsStatus(id, CS_BUSY);
    // Ids 4, 8 and 12 came online, so three hidden friends get rows and the count rises from 23 to
    // 26.
    CHECK_ROWS(26);
    rig.model.removeFromFriendsList(1);
    rig.model.removeFromFriendsList(4); // online now, so filed
    CHECK_ROWS(24);
    // Besides the 24 friends shown, this must also drop 16, 20, 24 and 28, which are still offline
    // and hidden. The checks below would find any that were left, first in the count and then in
    // the rows once the filter is off.
    rig.model.clearTree(ClearFriends);
    CHECK_ROWS(0);
    QCOMPARE(rig.model.getFriendsPlayerCount(), 0); // the hidden offline ones too
    rig.window.systemOptions = 0;
    rig.model.defaultGroupPopList();
    CHECK_ROWS(0);
    rig.model.clearTree(ClearAll);
    CHECK_ROWS(0);
    QCOMPARE(rig.rows(), QStringList({blockedHeader, "", ignoredHeader, ""}));
    rig.model.resetFriends();
    CHECK_ROWS(0);
}

#undef CHECK_ROWS

// Supplies main() with the application object whose event loop runs the waiting rebuilds. The moc
// file is included below because a class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestFriendsList)
#include "tst_friendslist.moc"
