// The population list: its group headers and row layout, the grouping and sort orders (also
// against a plain front-to-back placement after every kind of change), the status and player
// pictures, the moderated groups, the table records and the lookups.
#include "support/LobbyTestKit.h"

#include <QRandomGenerator>
#include <QSignalSpy>

namespace
{

// Reads one role from top to bottom, header rows included, so an expected list has to name the
// four group headers as well as the players. A value the model does not supply becomes an empty
// string, the same text as a blank header.
QStringList column(const populationList& pop, int role)
{
    QStringList values;
    for (int row = 0; row < pop.rowCount(); ++row)
        values << pop.data(pop.index(row, 0), role).toString();
    return values;
}

QStringList names(const populationList& pop)
{
    return column(pop, populationList::UserNameRole);
}

// The placement written the plain way: walk the group from its front to the first player the
// newcomer belongs before.
bool before(const PlayerItem& p, const PlayerItem& e, int order)
{
    // Ratings go from high to low and are compared as unsigned numbers: a rating of -1 turns into
    // 4294967295 and goes ahead of 2. The equal case counts as before, so a newcomer stands in
    // front of players with the same rating.
    if (order == 1)
        return quint32(p.ratings[0]) >= quint32(e.ratings[0]);
    // Rankings go from low to high, again unsigned, so a ranking of -1 ends up behind 3 instead of
    // ahead of 0.
    if (order == 2)
        return quint32(p.ranking) <= quint32(e.ranking);
    // In the remaining order the higher sortOrder comes first, and names matter only between equal
    // weights.
    if (p.sortOrder != e.sortOrder)
        return p.sortOrder > e.sortOrder;
    // These are copies because QString::replace changes the string it is called on, and both
    // players are const.
    QString a = p.name, b = e.name;
    return QString::compare(a.replace('_', ' '), b.replace('_', ' '), Qt::CaseInsensitive) <= 0;
}

// Adds one player to the expected lists. The keys of those already placed are read from
// pop.players during the walk, so a key changed in place counts at once, even where it has left
// the list out of order.
void placePlainly(QList<quint64>* groups, const populationList& pop, const PlayerItem& p)
{
    // Friends win over weight: a friend with sortOrder 50 goes to group 0, not 1. Of the others,
    // 41 goes to group 1 and 40 to group 2. Group 3 stays empty under this grouping.
    const int g = pop.inAnyFriendsList(p.userid) ? 0 : (p.sortOrder >= 41 ? 1 : 2);
    QList<quint64>& list = groups[g];
    int at = 0;
    while (at < list.size() && !before(p, pop.players.value(list.at(at)), pop.currentSortOrder))
        ++at;
    list.insert(at, p.userid);
}

// Each newcomer goes ahead of its equals, so ties end up in the reverse of the visiting order.
// Walking pop.players itself, rather than the ids in ascending order, is therefore part of the
// expected result: another visiting order would swap tied players.
void rebuildPlainly(QList<quint64>* groups, const populationList& pop)
{
    for (int g = 0; g < 4; ++g)
        groups[g].clear();
    for (auto it = pop.players.cbegin(); it != pop.players.cend(); ++it)
        placePlainly(groups, pop, it.value());
}

} // namespace

// Qt Test runs a test once for each row added by the slot of the same name plus _data. Every test
// builds its own LobbyFixture, so none relies on players, lists or table records left by another.
class TestPopulationList : public QObject
{
    Q_OBJECT

private slots:
    void emptyRoomHeaders_data();
    void emptyRoomHeaders();
    void staffAndPlayers();
    void nameOrder_data();
    void nameOrder();
    void orderMatchesPlainPlacement_data();
    void orderMatchesPlainPlacement();
    void pictures_data();
    void pictures();
    void moderatedNodes();
    void tableRecords();
    void blockedAfterNextRebuild();
    void duplicatesAndLookups();
    void ratingsAndFriendsText();
    void changesAreAnnounced();
};

void TestPopulationList::emptyRoomHeaders_data()
{
    QTest::addColumn<int>("grouping");
    QTest::addColumn<bool>("moderated");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QStringList>("pictures");

    QTest::newRow("friends") << 0 << false << QStringList{"Friends", "Velmor Crew", "Players", ""}
                             << QStringList{"0.png", "0.png", "0.png", ""};
    // Only two groups have a title and a picture here. The other two headers remain as blank rows,
    // so the list still has four entries.
    QTest::newRow("playing") << 1 << false << QStringList{"Playing", "Watching", "", ""}
                             << QStringList{"0.png", "0.png", "", ""};
    QTest::newRow("moderated") << 2 << true << QStringList{"Moderator", "Asking", "Waiting", "Watching"}
                               << QStringList{"0.png", "0.png", "0.png", "0.png"};
    // Without the moderated flag grouping 2 shows no titles, yet the first two headers keep their
    // picture. Blank text and blank picture do not go together, which is why they are separate
    // columns.
    QTest::newRow("grouping 2 without moderation")
        << 2 << false << QStringList{"", "", "", ""} << QStringList{"0.png", "0.png", "", ""};
}

void TestPopulationList::emptyRoomHeaders()
{
    QFETCH(int, grouping);
    QFETCH(bool, moderated);
    QFETCH(QStringList, headers);
    QFETCH(QStringList, pictures);

    LobbyFixture f;
    // The four header rows are there before a single player has arrived.
    QCOMPARE(f.index.pop.rowCount(), 4);
    // Set before groupPopList, since the headers follow from both values: grouping 2 gives
    // "Moderator" with the flag and a blank without it.
    f.index.pop.moderated = moderated;
    f.index.pop.groupPopList(populationList::groupOrder(grouping));
    QCOMPARE(names(f.index.pop), headers);
    QCOMPARE(column(f.index.pop, populationList::IconPlayerRole), pictures);
    QCOMPARE(column(f.index.pop, populationList::IconStatusRole), (QStringList{"", "", "", ""}));
    // IdRole is the row number and not a user id; pictures() finds the same on a player's row.
    QCOMPARE(column(f.index.pop, populationList::IdRole), (QStringList{"0", "1", "2", "3"}));
    QVERIFY(!f.index.pop.data(f.index.pop.index(0, 0), Qt::DisplayRole).isValid());
    QCOMPARE(f.index.pop.columnCount(), 1);
}

void TestPopulationList::staffAndPlayers()
{
    LobbyFixture f;
    // The players arrive in the reverse of the order shown. Weight 40 leaves carl under Players,
    // while 41 is just enough for the crew; abe's 50 then puts him above bert.
    QVERIFY(f.index.addToLobbyList(lobbyPlayer(3, "carl", 40)));
    QVERIFY(f.index.addToLobbyList(lobbyPlayer(2, "bert", 41)));
    QVERIFY(f.index.addToLobbyList(lobbyPlayer(1, "abe", 50)));
    QCOMPARE(names(f.index.pop), (QStringList{"Friends", "Velmor Crew", "abe", "bert", "Players", "carl", ""}));
    QCOMPARE(f.index.getLobbyPlayerCount(), 3);

    // Playing first, by table records.
    f.index.pop.addUserToTable(3, 9, 2);
    // The table record alone lifts carl to the top, although his weight is the lowest. The other
    // two have no record and go under Watching, still ordered by weight.
    f.index.pop.groupPopList(populationList::GroupByPlaying);
    QCOMPARE(names(f.index.pop), (QStringList{"Playing", "carl", "Watching", "abe", "bert", "", ""}));
}

void TestPopulationList::nameOrder_data()
{
    QTest::addColumn<QString>("first");  // added first
    QTest::addColumn<QString>("second"); // added second
    QTest::addColumn<QStringList>("shown");

    // The names read as "ann b" and "ann c". Compared raw, the underscore (0x5F) would sort behind
    // the blank (0x20) and put Ann C first.
    QTest::newRow("ann_b before Ann C") << "Ann C"
                                        << "ann_b" << QStringList{"ann_b", "Ann C"};
    QTest::newRow("ann_b before Ann C, other order") << "ann_b"
                                                     << "Ann C" << QStringList{"ann_b", "Ann C"};
    QTest::newRow("equal ignoring case: newcomer first") << "Bob"
                                                         << "BOB" << QStringList{"BOB", "Bob"};
    QTest::newRow("prefix first") << "annabel"
                                  << "ann" << QStringList{"ann", "annabel"};
    QTest::newRow("underscore reads as a blank") << "a b"
                                                 << "a_a" << QStringList{"a_a", "a b"};
    // Written as UTF-8 bytes, so the names do not depend on the encoding of the source. A hex
    // escape swallows the hex digits that follow it: a name going on with a letter from a to f
    // would need the literal split there.
    QTest::newRow("accented capitals fold")
        << QString::fromUtf8("\xc3\xa9mile") << QString::fromUtf8("\xc3\x89lise")
        << QStringList{QString::fromUtf8("\xc3\x89lise"), QString::fromUtf8("\xc3\xa9mile")};
    QTest::newRow("final sigma") << QString::fromUtf8("\xce\xa3\xce\xb1") << QString::fromUtf8("\xcf\x82\xce\xb2")
                                 << QStringList{QString::fromUtf8("\xce\xa3\xce\xb1"),
                                                QString::fromUtf8("\xcf\x82\xce\xb2")};
    // The leading characters do not fit in 16 bits, so a QString stores each as a pair of units.
    // Only when the pairs fold to the same character do the y and z behind them decide.
    QTest::newRow("outside the basic plane")
        << QString::fromUtf8("\xf0\x90\x90\x80z") << QString::fromUtf8("\xf0\x90\x90\xa8y")
        << QStringList{QString::fromUtf8("\xf0\x90\x90\xa8y"), QString::fromUtf8("\xf0\x90\x90\x80z")};
}

void TestPopulationList::nameOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QStringList, shown);

    LobbyFixture f;
    // Both players get weight 10, so the names alone decide the order.
    PlayerItem a = lobbyPlayer(1, "", 10);
    PlayerItem b = lobbyPlayer(2, "", 10);
    a.name = first;
    b.name = second;
    // Placed one after the other without a rebuild, as the user records arrive.
    QVERIFY(f.index.pop.addtoLobbyList(a));
    QVERIFY(f.index.pop.addtoLobbyList(b));
    // Rows 0 to 2 are the headers Friends, Velmor Crew and Players. Both players are below weight
    // 41 and no friends, so they stand at rows 3 and 4, ahead of the fourth header.
    QCOMPARE(names(f.index.pop).mid(3, 2), shown);
    // The same order as QString's case-blind comparison gives.
    QString x = shown.at(0), y = shown.at(1);
    // This checks the expected list itself, not the model. Equality must pass, because BOB and Bob
    // compare as 0.
    QVERIFY(QString::compare(x.replace('_', ' '), y.replace('_', ' '), Qt::CaseInsensitive) <= 0);
}

void TestPopulationList::orderMatchesPlainPlacement_data()
{
    QTest::addColumn<int>("order");
    QTest::newRow("weight") << 0;
    QTest::newRow("rating") << 1;
    QTest::newRow("ranking") << 2;
}

void TestPopulationList::orderMatchesPlainPlacement()
{
    QFETCH(int, order);

    LobbyFixture f;
    populationList& pop = f.index.pop;
    // Set while the room is still empty, so that all placements use the same key.
    pop.currentSortOrder = order;
    QList<quint64> expected[4];
    // A fixed seed for each order (7, 8 and 9) makes a failing run repeat with the same players
    // and changes.
    QRandomGenerator rng(quint32(order) + 7);
    // Some stems are equal once case is ignored, such as ann and Ann, so ties are frequent; b_ob
    // and Cy_ bring in the underscore rule.
    const char* stems[] = {"ann", "Ann", "bob", "b_ob", "BOB", "cy", "Cy_", "dee"};
    // The first group that differs, or -1.
    auto differing = [&] {
        // Returning the group number lets a failed QCOMPARE say which group went wrong.
        for (int g = 0; g < 4; ++g) {
            if (pop.groupLists[g] != expected[g])
                return g;
        }
        return -1;
    };
    for (uint id = 1; id <= 160; ++id) {
        // Weights run from 38 to 43, three values on each side of the limit of 41, so both the
        // crew and the plain players fill up.
        PlayerItem p = lobbyPlayer(id, stems[rng.bounded(8)], quint16(38 + rng.bounded(6)));
        // Ratings run from -2 to 2 and rankings from -1 to 3: few values give many ties, and the
        // negative ones exercise the unsigned comparison.
        p.ratings[0] = int(rng.bounded(5)) - 2;
        p.ranking = int(rng.bounded(5)) - 1;
        // Draws 0 and 1 place without a rebuild and 2 to 4 rebuild, so disorder can build up over
        // some rounds before it is sorted out.
        switch (rng.bounded(5)) {
        case 0: // placed without a rebuild
            placePlainly(expected, pop, p);
            pop.addtoLobbyList(p);
            QCOMPARE(differing(), -1);
            break;
        case 1: { // a key changed in place: the group may be out of order until the next rebuild
            // bounded() needs a limit above zero, hence the qMax for an empty room. There
            // keys().value(0) yields the default 0, which is no player's id here, and the contains
            // check skips the change.
            const quint64 other = pop.players.keys().value(int(rng.bounded(uint(qMax(1, pop.players.size())))));
            if (pop.players.contains(other)) {
                const int weight = 38 + int(rng.bounded(6));
                // The empty name leaves the player's name alone. The new weight may cross 41, but
                // he must stay in his old group for now: the expected lists are not touched for
                // him.
                pop.updateLobbyList(int(other), QString(), 0, short(weight), 3);
                pop.updateRatings(other, 0, 0, 0, 0, 0, 0, int(rng.bounded(5)) - 2, 0);
                pop.updateRanking(other, int(rng.bounded(5)) - 1);
            }
            // In a list that is out of order the place depends on the way of searching. The plain
            // walk stops at the first player the newcomer precedes; a search by halves could land
            // elsewhere, and the comparison below would show it.
            placePlainly(expected, pop, p);
            pop.addtoLobbyList(p);
            QCOMPARE(differing(), -1);
            break;
        }
        default: // a user record: placed, then everything rebuilt
            // Unlike addtoLobbyList on the population list, this call sorts everything afresh, so
            // keys changed in earlier rounds take effect now. The expected lists are rebuilt after
            // it, when p is already in pop.players.
            f.index.addToLobbyList(p);
            rebuildPlainly(expected, pop);
            QCOMPARE(differing(), -1);
            break;
        }
    }
    // A departure is held to the order of a full rebuild too, even if the last rounds left changed
    // keys behind.
    f.index.removeFromLobby(5);
    rebuildPlainly(expected, pop);
    QCOMPARE(differing(), -1);
}

void TestPopulationList::pictures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("icon");
    QTest::addColumn<QString>("statusPicture");
    QTest::addColumn<QString>("playerPicture");

    QTest::newRow("appear offline") << 19 << 4 << "Ico__Overlay_Offline.png"
                                    << "4.png";
    QTest::newRow("no status yet") << 0 << 4 << "Ico__Overlay_Offline.png"
                                   << "4.png";
    QTest::newRow("status 20") << 20 << 4 << "Ico__Overlay_Online.png"
                               << "4.png";
    QTest::newRow("online") << 16 << 0 << "Ico__Overlay_Online.png"
                            << "0.png";
    QTest::newRow("busy") << 17 << 4 << "Ico__Overlay_Busy.png"
                          << "4.png";
    QTest::newRow("do not disturb") << 18 << 4 << "Ico__Overlay_DND.png"
                                    << "4.png";
    // The picture drops the sign of the icon number, while pictures() expects getPlayerIcon to
    // keep its 16 bits.
    QTest::newRow("icon -7") << 16 << -7 << "Ico__Overlay_Online.png"
                             << "7.png";
    QTest::newRow("icon 7") << 16 << 7 << "Ico__Overlay_Online.png"
                            << "7.png";
}

void TestPopulationList::pictures()
{
    QFETCH(int, status);
    QFETCH(int, icon);
    QFETCH(QString, statusPicture);
    QFETCH(QString, playerPicture);

    LobbyFixture f;
    f.index.addToLobbyList(lobbyPlayer(8, "ann", 10, short(icon), ushort(status)));
    // Weight 10 puts ann under the third header, at row 3.
    const QModelIndex row = f.index.pop.index(3, 0);
    QCOMPARE(f.index.pop.data(row, populationList::UserNameRole).toString(), QStringLiteral("ann"));
    QCOMPARE(f.index.pop.data(row, populationList::IconStatusRole).toString(), statusPicture);
    QCOMPARE(f.index.pop.data(row, populationList::IconPlayerRole).toString(), playerPicture);
    QCOMPARE(f.index.pop.data(row, populationList::IdRole).toInt(), 3);
    // The icon comes back as an unsigned 16-bit value: -7 reads as 65529, and 7 stays 7.
    QCOMPARE(int(f.index.getPlayerIcon(8)), int(quint16(qint16(icon))));
}

void TestPopulationList::moderatedNodes()
{
    LobbyFixture f;
    // Nodes -1 to -4 stand for the four groups in header order. Node 0 joins -4 under Watching,
    // and 5 belongs to no group.
    const short nodes[] = {-1, -2, -3, -4, 0, 5};
    const char* nicks[] = {"mod", "ask", "wait", "watch", "zero", "odd"};
    for (int i = 0; i < 6; ++i)
        f.index.addToLobbyList(lobbyPlayer(uint(i + 1), nicks[i], 10, 3, 16, nodes[i]));
    f.index.setPopListModerated(true);
    QVERIFY(f.index.isModerated());
    QCOMPARE(f.index.pop.currentGroupOrder, int(populationList::GroupByModeration));
    QStringList shown = names(f.index.pop);
    QCOMPARE(shown.mid(0, 6), (QStringList{"Moderator", "mod", "Asking", "ask", "Waiting", "wait"}));
    QCOMPARE(shown.at(6), QStringLiteral("Watching"));
    // Compared as a set, so the order of the two within the group is left open.
    QCOMPARE(QSet<QString>(shown.begin() + 7, shown.end()), (QSet<QString>{"watch", "zero"}));
    QCOMPARE(f.index.getLobbyPlayerCount(), 6); // the odd node is counted and shown nowhere
    QVERIFY(f.index.isModerating(1));
    QVERIFY(f.index.isAskingOrModerating(1));
    QVERIFY(f.index.isAskingOrModerating(2));
    QVERIFY(!f.index.isAskingOrModerating(3));
    QVERIFY(!f.index.isModerating(99));

    // A changed node regroups the list at once: "wait" moves up to rows 1 and 2 beside "mod", and
    // the Asking header slides from row 2 to row 3.
    f.index.updateModeratedNode(3, -1);
    shown = names(f.index.pop);
    QCOMPARE(QSet<QString>(shown.begin() + 1, shown.begin() + 3), (QSet<QString>{"mod", "wait"}));
    QCOMPARE(shown.at(3), QStringLiteral("Asking"));

    // Off again: grouped by friends without a connection.
    f.index.setPopListModerated(false);
    QCOMPARE(f.index.pop.currentGroupOrder, int(populationList::GroupByFriends));
    QCOMPARE(names(f.index.pop).first(), QStringLiteral("Friends"));
    // All six players have a row again, the one with node 5 included, next to the four headers.
    QCOMPARE(f.index.pop.rowCount(), 6 + 4);
}

void TestPopulationList::tableRecords()
{
    LobbyFixture f;
    f.index.addToLobbyList(lobbyPlayer(11, "ann"));
    f.index.pop.groupPopList(populationList::GroupByPlaying);
    QCOMPARE(names(f.index.pop).mid(0, 3), (QStringList{"Playing", "Watching", "ann"}));

    // Taking a seat regroups the list without a call to groupPopList.
    f.index.pop.addUserToTable(11, 3, 1);
    QCOMPARE(names(f.index.pop).mid(0, 2), (QStringList{"Playing", "ann"}));
    // A negative seat means watching: -2 is a watcher at seat 2.
    f.index.pop.addUserToTable(11, 8, -2);
    // The result is keyed by table number minus one, so tables 3 and 8 appear as 2 and 7. Seat 1
    // is likewise stored as 0, while the watching seat -2 stays as it is.
    QHash<int, populationList::atTableTrack> records = f.index.pop.getTableList(11, 120);
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.value(2).seatPosition, 0);
    QCOMPARE(records.value(2).idleCountdown, 119);
    QCOMPARE(records.value(7).seatPosition, -2);
    // Reading has a side effect: each call takes one off the countdown. It starts from the 120
    // passed in and gives 119, 118 and 117, so an extra call in between would shift the later
    // numbers.
    QCOMPARE(f.index.pop.getTableList(11, 120).value(2).idleCountdown, 118);
    f.index.pop.addUserToTable(11, 3, 2); // already recorded there: the countdown goes on
    QCOMPARE(f.index.pop.getTableList(11, 120).value(2).idleCountdown, 117);
    QVERIFY(f.index.pop.getTableList(12, 120).isEmpty());

    // The watching record at table 8 is enough to keep ann under Playing; only when the last
    // record goes does she drop to Watching.
    f.index.pop.removeUserFromTable(11, 3);
    QCOMPARE(names(f.index.pop).mid(0, 2), (QStringList{"Playing", "ann"}));
    f.index.pop.removeUserFromTable(11, 8);
    QCOMPARE(names(f.index.pop).mid(0, 3), (QStringList{"Playing", "Watching", "ann"}));

    // Records outlive the room's reset and the player's leaving.
    f.index.pop.addUserToTable(11, 5, 1);
    f.index.removeFromLobby(11);
    f.index.pop.resetPop();
    // Table 5 is key 4. This record had not been read before, so it starts from the 50 given here
    // and shows 49.
    QCOMPARE(f.index.pop.getTableList(11, 50).value(4).idleCountdown, 49);
}

void TestPopulationList::blockedAfterNextRebuild()
{
    LobbyFixture f;
    const PlayerItem ann = lobbyPlayer(11, "ann");
    f.index.addToLobbyList(ann);
    // Blocking does not regroup by itself: row 1 is still the crew header until groupPopList runs.
    // Then ann stands in the Friends group, which takes blocked players as well. Unblocking, in
    // contrast, regroups at once.
    f.index.addToBlockedList(ann);
    QVERIFY(f.index.inBlockedList(11));
    QCOMPARE(names(f.index.pop).mid(0, 2), (QStringList{"Friends", "Velmor Crew"}));
    f.index.pop.groupPopList(populationList::GroupByFriends);
    QCOMPARE(names(f.index.pop).mid(0, 2), (QStringList{"Friends", "ann"}));
    f.index.removeFromBlockedList(11);
    QCOMPARE(names(f.index.pop).mid(0, 2), (QStringList{"Friends", "Velmor Crew"}));

    // Bob is made a friend before he enters, so his arrival already puts him under Friends.
    f.index.addToFriendsList(lobbyPlayer(12, "bob"));
    f.index.addToLobbyList(lobbyPlayer(12, "bob"));
    QCOMPARE(names(f.index.pop).mid(0, 2), (QStringList{"Friends", "bob"}));
    f.index.removeFromFriendsList(12);
    QCOMPARE(names(f.index.pop).mid(0, 2), (QStringList{"Friends", "Velmor Crew"}));
    f.index.addToIgnoreList(ann);
    QVERIFY(f.index.inIgnoreList(11));
    f.index.removeFromIgnoreList(11);
    QVERIFY(!f.index.inIgnoreList(11));
}

void TestPopulationList::duplicatesAndLookups()
{
    LobbyFixture f;
    QVERIFY(f.index.addToLobbyList(lobbyPlayer(11, "Ann", 12)));
    // The second record with id 11 is refused as a whole: the name stays Ann and the weight stays
    // 12.
    QVERIFY(!f.index.addToLobbyList(lobbyPlayer(11, "Other", 50)));
    QCOMPARE(f.index.getLobbyPlayerCount(), 1);
    QCOMPARE(f.index.getLobbyPlayerNamebyUserid(11), QStringLiteral("Ann"));
    QCOMPARE(int(f.index.getPlayerSortOrder(11)), 12);
    // Name lookup ignores case. The long literals matter, because QCOMPARE wants both sides to
    // have the same type.
    QCOMPARE(f.index.pop.getLobbyUseridByPlayerName("ANN"), 11L);
    QCOMPARE(f.index.getNormalizedUsername("aNN"), QStringLiteral("Ann"));
    QCOMPARE(f.index.pop.getLobbyUseridByPlayerName("nobody"), -1L);
    QCOMPARE(f.index.getNormalizedUsername("nobody"), QString());
    QVERIFY(f.index.inLobby(11));
    QVERIFY(!f.index.inLobby(12));
    // An unknown id yields an item with userid 0, so a caller can tell it from a real player by
    // that field.
    QCOMPARE(f.index.pop.retrievePlayerItem(12).userid, 0u);
    QCOMPARE(f.index.pop.retrievePlayerItem(11).name, QStringLiteral("Ann"));
    QCOMPARE(f.index.pop.getLobbyPlayerNamebyIndex(0), QString());

    // An empty name means no change of name. The weight is stored at once, but the row is not
    // moved: 44 would belong to the crew at row 2, yet Ann is still found at row 3.
    f.index.updateLobbyList(11, QString(), 0x80, 44, -5);
    QCOMPARE(f.index.getPlayerPermits(11), 0x80u);
    QCOMPARE(int(f.index.getPlayerSortOrder(11)), 44);
    QCOMPARE(f.index.pop.data(f.index.pop.index(3, 0), populationList::UserNameRole).toString(), QStringLiteral("Ann"));
    f.index.removeFromLobby(11);
    QCOMPARE(f.index.getLobbyPlayerCount(), 0);
    QCOMPARE(f.index.pop.rowCount(), 4);
}

void TestPopulationList::ratingsAndFriendsText()
{
    LobbyFixture f;
    f.index.addToLobbyList(lobbyPlayer(11, "ann"));
    f.index.updateRatings(11, 1, 2, 3, 4, 5, 6, 7, 8);
    f.index.updateRanking(11, 9);
    int a, b, c, d, e, g;
    // The eight values went in as 1 to 8, so each number tells its position. The return value is
    // the seventh, the outputs come in another order than the input, and the fifth is not handed
    // out.
    QCOMPARE(f.index.getPlayerRatings(11, &a, &b, &c, &d, &e, &g), 7);
    QCOMPARE((QList<int>{a, b, c, d, e, g}), (QList<int>{1, 4, 6, 3, 2, 8}));
    QCOMPARE(f.index.getPlayerRanking(11), 9);
    // For an unknown id the outputs are overwritten with zeros rather than left with the values of
    // the call before.
    QCOMPARE(f.index.getPlayerRatings(12, &a, &b, &c, &d, &e, &g), 0);
    QCOMPARE((QList<int>{a, b, c, d, e, g}), (QList<int>{0, 0, 0, 0, 0, 0}));

    // This friend is not in the room, so his entry has an empty name before the id 42: the names
    // come from the room and not from the friends list. With 1 as the second argument he is left
    // out altogether.
    f.index.addToFriendsList(lobbyPlayer(42, "gone"));
    f.index.addToFriendsList(lobbyPlayer(11, "ann"));
    QCOMPARE(f.index.pop.retrieveDelimitedFriendsList("|", 0), QStringLiteral("|42|ann|11"));
    QCOMPARE(f.index.pop.retrieveDelimitedFriendsList(",", 1), QStringLiteral("ann|11"));

    f.index.setSavedLobbySortOrder(); // no connection: no permission word
    QCOMPARE(f.index.pop.currentSortOrder, int(populationList::SortByWeight));
}

void TestPopulationList::changesAreAnnounced()
{
    LobbyFixture f;
    f.index.addToLobbyList(lobbyPlayer(11, "ann", 10, 3, 16));
    // The spy starts after ann's arrival, so only the updates that follow are counted.
    QSignalSpy changed(&f.index.pop, &QAbstractItemModel::dataChanged);
    f.index.updateLobbyList(11, 17);
    QCOMPARE(changed.count(), 1);
    // Argument 1 of dataChanged is the bottom right index. The announced range reaches the last
    // row, 4 of 5 here, and not just ann's row 3.
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>().row(), f.index.pop.rowCount() - 1);
    QCOMPARE(changed.at(0).at(1).value<QModelIndex>().column(), 0);
    QCOMPARE(f.index.pop.data(f.index.pop.index(3, 0), populationList::IconStatusRole).toString(),
             QStringLiteral("Ico__Overlay_Busy.png"));
    f.index.markAllOffline();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(f.index.pop.data(f.index.pop.index(3, 0), populationList::IconStatusRole).toString(),
             QStringLiteral("Ico__Overlay_Offline.png"));
    // An update for an id that is not in the room announces nothing.
    f.index.updateLobbyList(99, 16);
    QCOMPARE(changed.count(), 2);
}

// The moc output is included below because the Q_OBJECT class is defined in this source file.
QVL_LOBBY_TEST_MAIN(TestPopulationList)
#include "tst_populationlist.moc"
