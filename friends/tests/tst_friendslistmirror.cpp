// The friends list's copy of the lobby population list's operations: ratings, lookups, table
// places with their countdowns, moderation state, record updates and the delimited export.
#include "support/FriendsListRig.h"

#include <QSignalSpy>
#include <QtTest>

// Exercises the operations that read or change single friend records: ratings, permits, table
// places, moderation and the text export. Most of them act only on ids in the friends list and
// answer zero or empty for others, blocked players included. What they announce differs: some
// reset the model, some send dataChanged, and some change the record without any signal. The tests
// therefore check the stored value and the signal count side by side. Each one starts from a fresh
// FriendsListRig.
class TestFriendsListMirror : public QObject
{
    Q_OBJECT

private slots:
    void ratingsArePermuted();
    void lookupsAnswerZeroForNonFriends();
    void idListMembership();
    void updateLobbyListAnnouncesValidRows();
    void removeFromLobby();
    void nameByIndexReadsTheEmptyDisplayGroups();
    void markAllOfflineIsSilent();
    void moderation_data();
    void moderation();
    void tablePlacesAndCountdowns();
    void removeUserFromTable();
    void delimitedList();
    void storedOrders();
};

void TestFriendsListMirror::ratingsArePermuted()
{
    FriendsListRig rig;
    rig.model.addToFriendsList(friendRecord(7, "ann", "Mates"));
    // Eight different values, so that two swapped slots can't go unnoticed.
    rig.model.updateRatings(7, 11, 22, 33, 44, 55, 66, 77, 88);

    const PlayerItem p = rig.model.retrievePlayerItem(7);
    const QList<int> stored{p.ratings[0], p.ratings[1], p.ratings[2], p.ratings[3],
                            p.ratings[4], p.ratings[5], p.ratings[6], p.ratings[7]};
    // Slot by slot, the arguments land in the order g, d, f, c, b, e, a, h. The first argument,
    // 11, ends up in slot 6, for example, and the seventh, 77, in slot 0.
    QCOMPARE(stored, QList<int>({77, 44, 66, 33, 22, 55, 11, 88}));

    // Starting at -1 shows whether each output is really written, since neither a rating here nor
    // the unknown-id answer is negative.
    int p1 = -1, p2 = -1, p3 = -1, p4 = -1, p5 = -1, p6 = -1;
    // The return value is slot 0, the seventh argument of updateRatings.
    QCOMPARE(rig.model.getPlayerRatings(7, &p1, &p2, &p3, &p4, &p5, &p6), 77); // g
    // a, d, f, c, b, h; e is not read back.
    QCOMPARE(QList<int>({p1, p2, p3, p4, p5, p6}), QList<int>({11, 44, 66, 33, 22, 88}));

    // For an unknown id the outputs are set to 0 and not left alone, so the values of the previous
    // call can't leak through.
    QCOMPARE(rig.model.getPlayerRatings(8, &p1, &p2, &p3, &p4, &p5, &p6), 0);
    QCOMPARE(QList<int>({p1, p2, p3, p4, p5, p6}), QList<int>({0, 0, 0, 0, 0, 0}));
    // Pointers left out are skipped.
    QCOMPARE(rig.model.getPlayerRatings(7, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 77);

    rig.model.updateRanking(7, 12);
    QCOMPARE(rig.model.getPlayerRanking(7), 12);
    // Updates for an id that is no friend are dropped. The count at the end shows that they create
    // no record either.
    rig.model.updateRatings(8, 1, 1, 1, 1, 1, 1, 1, 1);
    rig.model.updateRanking(8, 3);
    QCOMPARE(rig.model.getPlayerRanking(8), 0);
    QCOMPARE(rig.model.getFriendsPlayerCount(), 1);
}

void TestFriendsListMirror::lookupsAnswerZeroForNonFriends()
{
    FriendsListRig rig;
    // The permits have their top bit set and would turn negative in a signed type. The icon is
    // stored as 65511, the unsigned form of -25, and has to come back as -25.
    rig.model.addToFriendsList(PlayerItem(7, "ann", "Mates", CS_ONLINE, 0x80000001u, 41, ushort(-25), -1));
    rig.model.addToBlockedList(PlayerItem(9, "pest", "", CS_ONLINE, 5, 5, 5, -1));

    QCOMPARE(rig.model.getPlayerSortOrder(7), ushort(41));
    QCOMPARE(rig.model.getPlayerPermits(7), 0x80000001u);
    QCOMPARE(rig.model.getLobbyPlayerIconbyUserid(7), short(-25));
    QCOMPARE(rig.model.retrievePlayerItem(7).name, QString("ann"));

    // Blocked players are no friends here.
    QCOMPARE(rig.model.getPlayerSortOrder(9), ushort(0));
    QCOMPARE(rig.model.getPlayerPermits(9), 0u);
    QCOMPARE(rig.model.getLobbyPlayerIconbyUserid(9), short(0));
    QVERIFY(!rig.model.isModerating(9));
    // A failed lookup returns a blank record, not an error, so a caller recognises it by user id
    // 0.
    const PlayerItem none = rig.model.retrievePlayerItem(9);
    QCOMPARE(none.userid, 0u);
    QVERIFY(none.name.isEmpty());
    QVERIFY(none.groupName.isNull());
    QCOMPARE(int(none.status), 0);
}

void TestFriendsListMirror::idListMembership()
{
    FriendsListRig rig;
    rig.model.addToFriendsList(friendRecord(1, "ann", "Mates"));
    rig.model.addToBlockedList(friendRecord(2, "pest", ""));
    rig.model.addToIgnoreList(friendRecord(3, "loud", ""));

    // This check accepts an id from any of the three lists; inList below asks one list, chosen by
    // its second argument.
    for (ulong id : {1ul, 2ul, 3ul})
        QVERIFY(rig.model.inAnyFriendsList(id));
    QVERIFY(!rig.model.inAnyFriendsList(4));
    QVERIFY(rig.model.inList(1, 0));
    QVERIFY(rig.model.inList(2, 1));
    QVERIFY(rig.model.inList(3, 2));
    QVERIFY(rig.model.inList(3, 17)); // any other kind is the ignore list
    QVERIFY(!rig.model.inList(1, 1));
    QVERIFY(rig.model.inBlockedList(2ul));
    QVERIFY(!rig.model.inBlockedList(3ul));
    QVERIFY(rig.model.inIgnoreList(3ul));
}

// updateLobbyList changes a record in place and reports it with dataChanged over all rows, without
// a rebuild. Views repaint, but no row moves.
void TestFriendsListMirror::updateLobbyListAnnouncesValidRows()
{
    FriendsListRig rig;
    rig.model.addToFriendsList(friendRecord(7, "ann", "Mates", CS_FREE));
    QSignalSpy changes(&rig.model, &QAbstractItemModel::dataChanged);

    // Not filed yet: the record changes, but there are no rows to announce.
    rig.model.updateLobbyList(7, ushort(CS_BUSY));
    // With no rows, the last row would be -1 and the announced range invalid. The signal is left
    // out, while the online count already shows the change.
    QCOMPARE(changes.count(), 0);
    QCOMPARE(rig.model.getOnlineFriendsCount(), 1);

    rig.model.defaultGroupPopList();
    rig.model.updateLobbyList(7, ushort(CS_ONLINE));
    QCOMPARE(changes.count(), 1);
    const QModelIndex first = changes.at(0).at(0).value<QModelIndex>();
    const QModelIndex last = changes.at(0).at(1).value<QModelIndex>();
    QCOMPARE(first, rig.model.index(0, 0));
    QCOMPARE(last, rig.model.index(rig.model.rowCount() - 1, 0));
    // In dataChanged an empty role list means that any role may have changed.
    QVERIFY(changes.at(0).at(2).value<QVector<int>>().isEmpty());

    // The name argument is not taken over. The weight -2 is stored as 65534 (0xFFFE), and of the
    // icon 0x12345 only the low 16 bits, 0x2345, remain.
    rig.model.updateLobbyList(7, "ignored", 0x44, short(-2), 0x12345);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(rig.model.getPlayerPermits(7), 0x44u);
    QCOMPARE(rig.model.getPlayerSortOrder(7), ushort(0xFFFE));
    QCOMPARE(rig.model.getLobbyPlayerIconbyUserid(7), short(0x2345));
    QCOMPARE(rig.model.getLobbyPlayerNamebyUserid(7), QString("ann"));

    // Negative ids and strangers change nothing and announce nothing.
    rig.model.updateLobbyList(-7, ushort(CS_DND));
    rig.model.updateLobbyList(8, "x", 1, 1, 1);
    QCOMPARE(changes.count(), 2);

    // The rows keep their order until the next rebuild.
    QCOMPARE(rig.rows().mid(0, 2), QStringList({"[Mates]", "ann"}));
}

void TestFriendsListMirror::removeFromLobby()
{
    FriendsListRig rig;
    rig.model.addToFriendsList(friendRecord(7, "ann", "Mates"));
    rig.model.addToBlockedList(friendRecord(9, "pest", ""));
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);

    rig.model.removeFromLobby(9); // no friend: nothing at all
    QCOMPARE(resets.count(), 0);
    QCOMPARE(rig.model.getBlockedFriendsCount(), 1);

    // For a friend, the record goes and the list is rebuilt before the call returns.
    rig.model.removeFromLobby(7);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(rig.model.getFriendsPlayerCount(), 0);
    QVERIFY(!rig.rows().contains("ann"));
}

void TestFriendsListMirror::nameByIndexReadsTheEmptyDisplayGroups()
{
    FriendsListRig rig;
    // Ids 0 and 1 are chosen to match the indexes asked for below. If the index were used as a
    // player id, "zero" or "one" would come back instead of an empty name.
    rig.model.addToFriendsList(friendRecord(0, "zero", "Mates"));
    rig.model.addToFriendsList(friendRecord(1, "one", "Mates"));
    rig.model.defaultGroupPopList();
    for (int index : {-1, 0, 1, 2})
        QCOMPARE(rig.model.getLobbyPlayerNamebyIndex(index), QString());
}

void TestFriendsListMirror::markAllOfflineIsSilent()
{
    FriendsListRig rig;
    rig.model.addToFriendsList(friendRecord(1, "ann", "Mates", CS_ONLINE));
    rig.model.addToFriendsList(friendRecord(2, "bob", "Mates", CS_BUSY));
    rig.model.defaultGroupPopList();
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&rig.model, &QAbstractItemModel::dataChanged);

    // The records change and the online count follows at once, but no signal tells the views. The
    // new overlay is checked only after the explicit rebuild.
    rig.model.markAllOffline();
    QCOMPARE(rig.model.getOnlineFriendsCount(), 0);
    QCOMPARE(resets.count() + changes.count(), 0);
    rig.model.defaultGroupPopList();
    QCOMPARE(rig.at(1, friendsList::IconStatusRole).toString(), QString("Ico__Overlay_Offline.png"));
}

// Only -1 counts as moderating, and -1 and -2 both count as asking or moderating. Other values,
// positive ones included, answer false to both.
void TestFriendsListMirror::moderation_data()
{
    QTest::addColumn<int>("node");
    QTest::addColumn<bool>("askingOrModerating");
    QTest::addColumn<bool>("moderating");

    QTest::newRow("moderating") << -1 << true << true;
    QTest::newRow("asking") << -2 << true << false;
    QTest::newRow("waiting") << -3 << false << false;
    QTest::newRow("none") << 0 << false << false;
    QTest::newRow("a node") << 12 << false << false;
}

void TestFriendsListMirror::moderation()
{
    QFETCH(int, node);
    FriendsListRig rig;
    rig.model.addToFriendsList(friendRecord(7, "ann", "Mates"));
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);

    // Each call rebuilds the list, even when the id is unknown, as the second half of the test
    // shows.
    rig.model.updateModeratedNode(7, short(node));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(rig.model.retrievePlayerItem(7).moderatedNode, qint16(node));
    QTEST(rig.model.isAskingOrModerating(7), "askingOrModerating");
    QTEST(rig.model.isModerating(7), "moderating");

    // A stranger: no record changes, the rebuild still runs.
    rig.model.updateModeratedNode(8, -1);
    QCOMPARE(resets.count(), 2);
    QVERIFY(!rig.model.isAskingOrModerating(8));
}

// Reading the places is not neutral: each getTableList call takes one off every countdown of that
// player before returning them. The count passed in only serves places that have none yet.
void TestFriendsListMirror::tablePlacesAndCountdowns()
{
    FriendsListRig rig;
    rig.model.addToFriendsList(friendRecord(7, "ann", "Mates"));
    rig.model.defaultGroupPopList();
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);

    QVERIFY(rig.model.getTableList(7, 10).isEmpty());

    // Only a player's first table place resets the model. Later places, or the same table again,
    // are stored or ignored silently.
    rig.model.addUserToTable(7, 3, 2);
    QCOMPARE(resets.count(), 1);
    rig.model.addUserToTable(7, 3, 5); // the place at table 3 stays
    rig.model.addUserToTable(7, 4, -2);
    QCOMPARE(resets.count(), 1);

    friendsList::TablePlaces places = rig.model.getTableList(7, 10);
    QCOMPARE(places.size(), 2);
    // Table and place numbers come in from 1 and are kept from 0: table 3, place 2 becomes key 2,
    // place 1. A negative place such as -2 is kept as it is.
    QCOMPARE(places.value(2).place, 1);
    QCOMPARE(places.value(3).place, -2);
    QCOMPARE(places.value(2).countdown, 9);
    QCOMPARE(places.value(3).countdown, 9);
    places = rig.model.getTableList(7, 10);
    QCOMPARE(places.value(2).countdown, 8);
    QCOMPARE(places.value(3).countdown, 8);

    // A place added later starts from the count given then; the older ones count on.
    rig.model.addUserToTable(7, 1, 1);
    places = rig.model.getTableList(7, 99);
    QCOMPARE(places.value(0).place, 0);
    // The new place starts at 99 and is lowered to 98 by this same read. The older ones ignore the
    // 99 and go from 8 to 7.
    QCOMPARE(places.value(0).countdown, 98);
    QCOMPARE(places.value(2).countdown, 7);
    QCOMPARE(resets.count(), 1);
}

void TestFriendsListMirror::removeUserFromTable()
{
    FriendsListRig rig;
    rig.model.addToFriendsList(friendRecord(7, "ann", "Mates"));
    rig.model.addUserToTable(7, 3, 2);
    rig.model.addUserToTable(7, 4, -2);
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);

    // A table the player isn't at and a player who is no friend: neither changes anything, so no
    // reset is sent.
    rig.model.removeUserFromTable(7, 9);
    rig.model.removeUserFromTable(8, 3);
    QCOMPARE(resets.count(), 0);

    rig.model.removeUserFromTable(7, 3);
    QCOMPARE(resets.count(), 1);
    // What remains is table 4, stored under key 3.
    QCOMPARE(rig.model.getTableList(7, 5).keys(), QList<int>({3}));
    rig.model.removeUserFromTable(7, 4);
    QCOMPARE(resets.count(), 2);
    QVERIFY(rig.model.getTableList(7, 5).isEmpty());

    // Gone entirely: the next place rebuilds again.
    rig.model.addUserToTable(7, 1, 1);
    // Removing the last place also drops the player's table entry, so this addition counts as a
    // first one again and resets the model.
    QCOMPARE(resets.count(), 3);
    QCOMPARE(rig.model.getTableList(7, 5).value(0).place, 0);
}

// The export joins name and id pairs with "|". Mode 0 goes through the ids in the friends list in
// their order, and the other modes tested go through all friend records.
void TestFriendsListMirror::delimitedList()
{
    FriendsListRig rig;
    QCOMPARE(rig.model.retrieveDelimitedFriendsList(QString(), 0), QString());
    QCOMPARE(rig.model.retrieveDelimitedFriendsList(QString(), 1), QString());

    rig.model.addToFriendsList(friendRecord(12, "anna", "Mates"));
    rig.model.addToFriendsList(friendRecord(40, "bob", "Mates"));
    // The friends are exported before any rebuild, in the order they were added. The first
    // argument has no influence on the result.
    QCOMPARE(rig.model.retrieveDelimitedFriendsList("unused", 0), QString("anna|12|bob|40"));

    // Every record, in the hash's order.
    const QStringList all = rig.model.retrieveDelimitedFriendsList(QString(), 1).split('|');
    QCOMPARE(all.size(), 4);
    // The hash gives no fixed order, so the pairs are compared as a set.
    QSet<QString> pairs{all.at(0) + "|" + all.at(1), all.at(2) + "|" + all.at(3)};
    QCOMPARE(pairs, QSet<QString>({"anna|12", "bob|40"}));

    // Mode 0 follows the filed ids: offline friends hidden by the filter drop out.
    rig.model.addToFriendsList(friendRecord(50, "cleo", "Mates", CS_FREE));
    rig.window.systemOptions = 0x10000;
    rig.model.defaultGroupPopList();
    // Four fields are two friends, because cleo is offline and filtered out. Mode 2 below still
    // gives six fields, which is all three.
    QCOMPARE(rig.model.retrieveDelimitedFriendsList(QString(), 0).split('|').size(), 4);
    QCOMPARE(rig.model.retrieveDelimitedFriendsList(QString(), 2).split('|').size(), 6);
}

void TestFriendsListMirror::storedOrders()
{
    FriendsListRig rig;
    QSignalSpy resets(&rig.model, &QAbstractItemModel::modelReset);
    // The setters only store their value and leave the rows alone; groupPopList is the call that
    // both stores an order and rebuilds.
    rig.model.setGroupOrder(friendsList::GroupOrderOptionsChanged);
    rig.model.setSortOrder(friendsList::SortOrderDefault);
    QCOMPARE(resets.count(), 0);
    QCOMPARE(rig.model.getGroupOrder(), friendsList::GroupOrderOptionsChanged);
    QVERIFY(!rig.model.getModerated());
    rig.model.setModerated(true);
    QVERIFY(rig.model.getModerated());
}

QTEST_MAIN(TestFriendsListMirror)
#include "tst_friendslistmirror.moc"
