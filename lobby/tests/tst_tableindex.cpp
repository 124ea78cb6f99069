// The table index as a list model: the table texts, the room's table count, the table records'
// seat and watcher rules, and the change notices a view relies on.
#include "support/LobbyTestKit.h"

#include <QSignalSpy>

namespace
{

// Opening half of the green span. In the expected texts an active table opens one before its title
// and a ready player opens another before the seat, so the two closing tags at the end belong
// together.
const QString kGreen = QStringLiteral("<span style='color:green;'>");

// Writes straight into the seat record, so no server report and no change notice is involved.
// Table and seat count from 1 and must exist, since the returned pointers are used unchecked.
void seatPlayer(QVLTableIndex& index, int table, int seat, quint64 id, bool ready = false)
{
    Seat* s = index.table(table)->seat(seat);
    s->userid = id;
    // A seat's state carries its number less one beside the flags, as a new record does: seat 2
    // starts at 1, and ready it becomes 1 | kReady.
    s->state = quint32(seat - 1) | (ready ? Seat::kReady : Seat::kTakenIdle);
}

// Reads through data() as a view does. Rows count from 0 and tables from 1, so row 4 is table 5.
QString text(QVLTableIndex& index, int row)
{
    return index.data(index.index(row, 0), QVLTableIndex::TableNumberRole).toString();
}

} // namespace

class TestTableIndex : public QObject
{
    Q_OBJECT

private slots:
    void newIndex();
    void tableTexts_data();
    void tableTexts();
    void namesAreEscapedOnce();
    void roomTableCount_data();
    void roomTableCount();
    void activeTableSignalsItsRow();
    void removeFromTable();
    void seatQueries();
    void tablesAreIndependent();
    void resetRebuildsTheModels();
};

void TestTableIndex::newIndex()
{
    LobbyFixture f;
    QCOMPARE(f.index.rowCount(), 300);
    QCOMPARE(f.index.columnCount(), 3);
    // The role numbers are written out because 257 and 258 are Qt::UserRole + 1 and + 2. A role
    // inserted before them would shift both and break whoever uses the numbers.
    QCOMPARE(f.index.roleNames().value(257), QByteArray("IdRole"));
    QCOMPARE(f.index.roleNames().value(258), QByteArray("TableNumberRole"));
    // The first two rows, one in the middle and the last of the 300.
    for (int row : {0, 1, 41, 299}) {
        QCOMPARE(f.index.data(f.index.index(row, 0), 257).toInt(), row);
        QCOMPARE(text(f.index, row), QStringLiteral("Table %1").arg(row + 1));
    }
    QVERIFY(!f.index.data(f.index.index(0, 0), Qt::DisplayRole).isValid());
    QCOMPARE(f.index.tables.size(), 300);
    QCOMPARE(f.index.tables.at(0).seats.size(), 2);
    // Index 1 is seat 2, whose empty record already holds state 1. A state other than 0 therefore
    // does not mean that a seat is taken.
    QCOMPARE(f.index.tables.at(0).seats.at(1).state, 1u);
    QCOMPARE(f.index.tables.at(0).seats.at(1).chairSetting, 1u);
}

void TestTableIndex::tableTexts_data()
{
    QTest::addColumn<int>("seats");
    QTest::addColumn<QList<quint64>>("occupants"); // seat 1 first; 0 empty
    // Runs parallel to occupants and needs the same length, as both lists are read at the same
    // position.
    QTest::addColumn<QList<bool>>("ready");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QString>("expected");

    const quint64 bot = Seat::kBotId;
    // Ann is not ready and stands in the table's span alone. Bob's span opens inside it, and both
    // close only at the very end of the text.
    QTest::newRow("active, seat 2 ready")
        << 2 << QList<quint64>{11, 12} << QList<bool>{false, true} << true
        << kGreen + "Table 5<br />  Seat 1 - ann" + kGreen + "  Seat 2 - bob</span></span>";
    QTest::newRow("idle, one player") << 2 << QList<quint64>{0, 12} << QList<bool>{false, false} << false
                                      << QStringLiteral("Table 5<br />  Seat 2 - bob");
    // A bot adds no name and, though ready, no green span. With nobody to list, the line break
    // after the title is left out too.
    QTest::newRow("bot only") << 2 << QList<quint64>{bot, 0} << QList<bool>{true, false} << false
                              << QStringLiteral("Table 5");
    // The unlisted bot does not renumber the others: ann is still shown at seat 2, and the line
    // break is back because one player is listed.
    QTest::newRow("bot and player, active") << 2 << QList<quint64>{bot, 11} << QList<bool>{true, true} << true
                                            << kGreen + "Table 5<br />" + kGreen + "  Seat 2 - ann</span></span>";
    QTest::newRow("reserved id unlisted")
        << 2 << QList<quint64>{Seat::kReservedId, 0} << QList<bool>{false, false} << false << QStringLiteral("Table 5");
    // A break comes before seat 1 and another before seat 3, which makes two seats a line.
    QTest::newRow("four seats") << 4 << QList<quint64>{11, 12, 13, 14} << QList<bool>{false, false, false, false}
                                << false
                                << QStringLiteral("Table 5<br />  Seat 1 - ann  Seat 2 - bob<br />  Seat 3 - cat"
                                                  "  Seat 4 - dan");
    // Only the first line stops after two seats. The second takes seats 3 to 5, and seat 6 opens
    // the third.
    QTest::newRow("six seats: the third line starts after three")
        << 6 << QList<quint64>{11, 12, 13, 14, 15, 16} << QList<bool>{false, false, false, false, false, false} << false
        << QStringLiteral("Table 5<br />  Seat 1 - ann  Seat 2 - bob<br />  Seat 3 - cat  Seat 4 - dan  Seat 5 - eve"
                          "<br />  Seat 6 - fay");
    // Id 99 is not among the players added by the test, so the seat is listed with an empty name
    // instead of being skipped.
    QTest::newRow("player not in the room") << 2 << QList<quint64>{99, 0} << QList<bool>{false, false} << false
                                            << QStringLiteral("Table 5<br />  Seat 1 - ");
}

void TestTableIndex::tableTexts()
{
    QFETCH(int, seats);
    QFETCH(QList<quint64>, occupants);
    QFETCH(QList<bool>, ready);
    QFETCH(bool, active);
    QFETCH(QString, expected);

    LobbyFixture f(seats);
    const char* names[] = {"ann", "bob", "cat", "dan", "eve", "fay"};
    // Ids 11 to 16 get their names here, because a table text finds a player's name in the lobby
    // list by the id in the seat.
    for (int i = 0; i < 6; ++i)
        QVERIFY(f.index.addToLobbyList(lobbyPlayer(uint(11 + i), names[i])));
    for (int s = 1; s <= occupants.size(); ++s)
        seatPlayer(f.index, 5, s, occupants.at(s - 1), ready.at(s - 1));
    f.index.setTableActive(5, active);
    QCOMPARE(text(f.index, 4), expected);
    // The count takes in each seat whose id is not 0, bots and the reserved id included. The row
    // with a bot and ann expects 2, although the text names only ann.
    QCOMPARE(f.index.getCountHumans(5),
             int(std::count_if(occupants.begin(), occupants.end(), [](quint64 id) { return id != 0; })));
}

void TestTableIndex::namesAreEscapedOnce()
{
    LobbyFixture f;
    f.index.addToLobbyList(lobbyPlayer(11, "<img src=x>&amp;"));
    seatPlayer(f.index, 1, 1, 11);
    // Only the name is escaped, so the table's own line break stays a tag. The name's ampersand
    // counts as plain text and gains one more "amp;", while a second pass would also have changed
    // the ampersands of the escaped angle brackets.
    QCOMPARE(text(f.index, 0), QStringLiteral("Table 1<br />  Seat 1 - &lt;img src=x&gt;&amp;amp;"));
}

void TestTableIndex::roomTableCount_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("announced");
    QTest::addColumn<int>("rows");

    QTest::newRow("mode 2 changes nothing") << 2 << 50 << 300;
    QTest::newRow("50 tables") << 1 << 50 << 50;
    QTest::newRow("300 tables") << 1 << 300 << 300;
    // A new index has 300 table records, so this is the smallest count that needs one more.
    QTest::newRow("301 tables: a record for every row") << 1 << 301 << 301;
    // The count is cut to 0xFFFF, which is 65535 rows.
    QTest::newRow("70000 tables: bounded") << 1 << 70000 << 0xFFFF;
    QTest::newRow("negative count") << 1 << -5 << 0;
}

void TestTableIndex::roomTableCount()
{
    QFETCH(int, mode);
    QFETCH(int, announced);
    QFETCH(int, rows);

    LobbyFixture f;
    QSignalSpy resets(&f.index, &QAbstractItemModel::modelReset);
    f.index.setupTableIndex(mode, announced);
    QCOMPARE(f.index.rowCount(), rows);
    // Mode 1 resets the model exactly once, even when 300 is announced and the row count stays the
    // same. Other modes must stay silent, here mode 2.
    QCOMPARE(resets.count(), mode == 1 ? 1 : 0);
    // Every 97th row is enough: 65535 rows take 676 checks. With no rows the loop does not run.
    for (int row = 0; row < rows; row += 97)
        QCOMPARE(text(f.index, row), QStringLiteral("Table %1").arg(row + 1));
    // Row number "rows" is the first one past the end and must give an invalid value, also in the
    // room with 0 rows.
    QVERIFY(!f.index.data(f.index.index(rows, 0), 258).isValid());
    // tableText takes a row and gives a title whatever the room's count, even for 5 or 0 rows
    // announced. generateTableString gives an empty string for the same number in all six cases.
    QCOMPARE(f.index.tableText(300), QStringLiteral("Table 301"));
    QCOMPARE(f.index.generateTableString(300), QString());

    // A re-initialised lobby builds the room's tables; a hostile count stays bounded.
    f.index.reset();
    // A reset keeps to the announced count and does not fall back to 300: 70000 gives 65535 rows,
    // -5 gives none. The room set up with mode 2 keeps its 300.
    QCOMPARE(f.index.rowCount(), mode == 1 ? qMin(qMax(announced, 0), 0xFFFF) : 300);
    if (mode == 1 && announced == 301)
        QCOMPARE(text(f.index, 300), QStringLiteral("Table 301"));
}

void TestTableIndex::activeTableSignalsItsRow()
{
    LobbyFixture f;
    QSignalSpy changed(&f.index, &QAbstractItemModel::dataChanged);
    f.index.setTableActive(7, true);
    QCOMPARE(changed.count(), 1);
    const auto from = changed.at(0).at(0).value<QModelIndex>();
    const auto to = changed.at(0).at(1).value<QModelIndex>();
    // Table 7 is row 6, and the notice spans the whole row up to column 2, the last of three.
    QCOMPARE(from.row(), 6);
    QCOMPARE(to.row(), 6);
    QCOMPARE(to.column(), 2);
    QVERIFY(f.index.tableActive(7));
    QVERIFY(text(f.index, 6).startsWith(kGreen));

    // Five rows are left, yet the record of table 7 survives the smaller count and can still be
    // changed below.
    f.index.setupTableIndex(1, 5);
    changed.clear();
    f.index.setTableActive(7, false); // a record past the room's rows: no notice for a row that is not there
    QCOMPARE(changed.count(), 0);
    QVERIFY(!f.index.tableActive(7));
    // Table numbers run from 1 to 300 here. Numbers on either side of that read as not active.
    QVERIFY(!f.index.tableActive(0));
    QVERIFY(!f.index.tableActive(301));
}

void TestTableIndex::removeFromTable()
{
    Table t(2);
    t.seats[0].userid = 11;
    t.seats[0].state = 0x40;
    t.seats[0].options = 5;
    t.seats[1].userid = 12;
    t.seats[1].kibbers = {21, 22};
    t.gagged = 1;
    t.active = true;

    // Taking out a watcher removes that one id from the seat's list and leaves the players and the
    // running game alone.
    QVERIFY(t.removeFromTable(21));
    QCOMPARE(t.seats.at(1).kibbers, QList<quint64>{22});
    QVERIFY(t.active);

    // A leaving player's seat loses its id, state and options. Player 12 still sits at seat 2, so
    // that seat's watcher stays and the game stays active.
    QVERIFY(t.removeFromTable(11));
    QCOMPARE(t.seats.at(0).userid, quint64(0));
    QCOMPARE(t.seats.at(0).state, 0u);
    QCOMPARE(t.seats.at(0).options, 0u);
    QCOMPARE(t.seats.at(1).kibbers, QList<quint64>{22});
    QVERIFY(t.active);

    QVERIFY(!t.removeFromTable(99));
    // With the last player gone the table starts afresh: the watchers go, and the gag and the
    // active flag are cleared. The chair setting belongs to the table's setup and survives.
    QVERIFY(t.removeFromTable(12));
    QCOMPARE(t.seats.at(1).kibbers, QList<quint64>{});
    QCOMPARE(int(t.gagged), 0);
    QVERIFY(!t.active);
    QCOMPARE(t.seats.at(1).chairSetting, 1u);

    // Without seats nobody can be found, so the answer is false. The active flag is cleared all
    // the same, since no player is left.
    Table none(0);
    none.active = true;
    QVERIFY(!none.removeFromTable(1));
    QVERIFY(!none.active);
}

void TestTableIndex::seatQueries()
{
    LobbyFixture f(5);
    Table& t = *f.index.table(3);
    t.seats[0].userid = 11;
    t.seats[1].userid = 12;
    t.seats[1].kibbers = {21};
    // Player 11 sits at seat 1 and also watches seat 3, which shows below which of the two roles
    // wins.
    t.seats[2].kibbers = {11};
    t.seats[3].userid = Seat::kBotId;

    // A watcher's seat comes back negative, so -2 means watching seat 2. For player 11 the own
    // seat wins: 1, not -3.
    QCOMPARE(f.index.getSeatNumber(3, 21), -2);
    QCOMPARE(f.index.getSeatNumber(3, 11), 1);
    QCOMPARE(f.index.getSeatNumber(3, 99), 0);
    QCOMPARE(f.index.getSeatNumber(3, 0), 0); // no connection: my id is 0, and 0 is no seat
    QVERIFY(!f.index.isUseridAtTable(3, 21));
    QVERIFY(f.index.isKibberIDAtTable(3, 21));
    QVERIFY(f.index.isUseridAtTable(3, 12));
    QVERIFY(!f.index.isKibberIDAtTable(3, 12));
    QCOMPARE(f.index.useridAtTableSeat(3, 4), quint64(Seat::kBotId));
    QCOMPARE(f.index.useridAtTableSeat(3, 0), quint64(0));
    QCOMPARE(f.index.useridAtTableSeat(3, 6), quint64(0));
    QVERIFY(t.isABot(4));
    QVERIFY(!t.isABot(9));
    // Players 11 and 12 and the bot make three. The empty seat 5 and the watchers do not count.
    QCOMPARE(f.index.getCountHumans(3), 3);
    // The id decides here: the bot was seated without touching the seat's state. The empty seat 5
    // and seat 6, past the last one, are not active.
    QVERIFY(f.index.seatActive(3, 4));
    QVERIFY(!f.index.seatActive(3, 5));
    QVERIFY(!f.index.seatActive(3, 6));
    using Pair = QPair<quint64, int>;
    // Pairs of watcher id and negative seat, in seat order. Player 11 is listed although he also
    // sits at the table.
    QCOMPARE(f.index.kibbersAtTable(3), (QList<Pair>{{21, -2}, {11, -3}}));

    // An id can only be replaced, not put into an empty seat: seat 5 refuses 44, while seat 4
    // changes from the bot to 44.
    QVERIFY(!t.updateUserIdAtTable(5, 44));
    QCOMPARE(t.seats.at(4).userid, quint64(0));
    QVERIFY(t.updateUserIdAtTable(4, 44));
    QCOMPARE(t.seats.at(3).userid, quint64(44));

    t.setChairSetting(2, 0);
    QCOMPARE(t.getChairSetting(2), 0);
    // Seat 7 is past the five seats: it reads as 0, and writing to it leaves seat 1 at its setting
    // of 1.
    t.setChairSetting(7, 0);
    QCOMPARE(t.getChairSetting(7), 0);
    QCOMPARE(t.getChairSetting(1), 1);

    QCOMPARE(f.index.getSeatNumber(0, 11), 0);
    QCOMPARE(f.index.kibbersAtTable(301), QList<Pair>{});
}

// Qt lists share their data until one of them is written to. A change made through table 1's
// pointer must not show up in table 2.
void TestTableIndex::tablesAreIndependent()
{
    LobbyFixture f;
    f.index.table(1)->seats[0].kibbers.append(5);
    f.index.table(1)->seats[0].userid = 5;
    QCOMPARE(f.index.table(2)->seats.at(0).kibbers.size(), 0);
    QCOMPARE(f.index.table(2)->seats.at(0).userid, quint64(0));
}

void TestTableIndex::resetRebuildsTheModels()
{
    LobbyFixture f;
    f.index.addToLobbyList(lobbyPlayer(11, "ann"));
    f.index.addtoLobbyChatList(11, "ann", "hi", 0, 3, 0, false);
    f.index.addtoTableChatList(4, 11, "ann", "gl", 0, 3, 0, false);
    seatPlayer(f.index, 4, 1, 11);
    f.index.setTableActive(4, true);
    f.index.pop.addUserToTable(11, 4, 1);

    f.index.clearAllTables();
    QVERIFY(!f.index.tableActive(4));
    QCOMPARE(text(f.index, 3), QStringLiteral("Table 4"));

    // clearAllTables emptied the seat, so the player sits down again. Otherwise the check for an
    // empty seat after reset() would prove nothing.
    seatPlayer(f.index, 4, 1, 11);
    f.index.reset();
    QCOMPARE(f.index.useridAtTableSeat(4, 1), quint64(0));
    QCOMPARE(f.index.getLobbyPlayerCount(), 0);
    QCOMPARE(f.index.lobbyChat.rowCount(), 0);
    QCOMPARE(f.index.tableChat.rowCount(), 1); // table chats are cleared per table, not here
    // The record of who is at which table is kept apart from the seats and outlives the reset,
    // although the player list is now empty.
    QCOMPARE(f.index.pop.getTableList(11, 10).size(), 1);
}

QVL_LOBBY_TEST_MAIN(TestTableIndex)
#include "tst_tableindex.moc"
