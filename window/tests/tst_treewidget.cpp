// The friends tree: filing friends in groups by sort weight and nick, blocked and ignored
// players, lookups, the header, clearing, sizing by font metrics and presence.
#include "PlayerIcons.h"
#include "QTTreeWidget.h"

#include <QHeaderView>
#include <QScrollArea>
#include <QScroller>
#include <QtTest>

namespace
{

// Builds a record with only the listed fields set. With the defaults a test gets group "Friends",
// weight 10, status 16 and icon 3. Status is taken as a plain int and cast here so that loops such
// as {0, 16, 17, 18, 19} can pass bare numbers.
PlayerItem player(uint id, const QString& nick, const QString& group = "Friends", ushort sortOrder = 10,
                  int status = 16, int icon = 3)
{
    PlayerItem p;
    p.userid = id;
    p.name = nick;
    p.groupName = group;
    p.sortOrder = sortOrder;
    p.status = ConnectionStates(status);
    p.icon = qint16(icon);
    return p;
}

// Child texts in row order. The loop condition tests the parent, so a null one, such as the result
// of group() for an absent name, yields an empty list and a failed comparison instead of a crash.
QStringList texts(const QTreeWidgetItem* parent)
{
    QStringList list;
    for (int i = 0; parent && i < parent->childCount(); ++i)
        list << parent->child(i)->text(0);
    return list;
}

QStringList topTexts(const QTreeWidget& tree)
{
    QStringList list;
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        list << tree.topLevelItem(i)->text(0);
    return list;
}

// Matches the whole text with case, so "Alpha" and "alpha" are different groups. The result is
// null when there is no such row, and many callers dereference it directly, so they must have
// added a friend to that group first.
QTreeWidgetItem* group(const QTTreeWidget& tree, const QString& name)
{
    for (QTTreeWidgetItem* g : tree.groupRows())
        if (g->text(0) == name)
            return g;
    return nullptr;
}

// Returns the first match from the top. Where two rows share a nick the lower one can't be reached
// this way. A null parent gives null.
QTreeWidgetItem* childNamed(const QTreeWidgetItem* parent, const QString& nick)
{
    for (int i = 0; parent && i < parent->childCount(); ++i)
        if (parent->child(i)->text(0) == nick)
            return parent->child(i);
    return nullptr;
}

// QIcon has no equality of its own, so icons are drawn at 38x19, the icon size the tree is built
// with, and brought to one pixel format. QCOMPARE then compares the pixels.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(38, 19).toImage().convertToFormat(QImage::Format_ARGB32);
}

// The three head rows in their order from the top. Tests compare topTexts() with this list to see
// both that the heads exist and that none was added twice.
const QStringList kHeads = {"Quorvel Friends", "Blocked Players", "Ignore In Lobby"};

// Friends in two groups, one blocked and one ignored player.
void fill(QTTreeWidget& tree)
{
    // Other tests rely on these numbers: three friends, two groups ("Pals" with two, "Work" with
    // one), ids 7 blocked and 8 ignored. The expected counts in clearTree_data() follow from them,
    // so a change here must be carried over there.
    tree.addFriend(player(1, "ann", "Pals", 10, 16));
    tree.addFriend(player(2, "bob", "Pals", 10, 0));
    tree.addFriend(player(3, "cy", "Work", 10, 19));
    tree.addBlocked(player(7, "troll", "", 0, 16));
    tree.addIgnored(player(8, "noisy", "", 0, 18));
}

} // namespace

// Qt Test runs the private slots, feeding clearTree() one row at a time from clearTree_data(). The
// class has no members and the tests build their own trees on the stack, so none depends on what
// another left behind.
class TestTreeWidget : public QObject
{
    Q_OBJECT

private slots:
    void startsEmpty();
    void friendsBySortWeightThenNick();
    void groupsByUpperCasedName();
    void headsAndRowFonts();
    void movingAFriendDeletesTheEmptiedGroup();
    void removingAnnLeavesJoanna();
    void sameNickTwoFriends();
    void duplicateBlocksChangeNothing();
    void removeBlockedAndIgnored();
    void lookups();
    void headerTextWithCounts();
    void clearTree_data();
    void clearTree();
    void clearedFriendsHeadComesBackAlone();
    void deleteTreeTopItemsKeepsBlockedTables();
    void setSizeFontsAndWidths();
    void setSizeKeepsVisibility();
    void playerIdsInGroup();
    void showOnlineRules();
    void markOfflineHidesEveryone();
    void blockedFriendUpdatesBothRows();
    void chatRowsAndTheirRecords();
    void icons();
    void kineticScrolling();
    void expansion();
};

// A new tree has no rows at all, not even the three heads. Those come with the first player added.
void TestTreeWidget::startsEmpty()
{
    QTTreeWidget tree;
    QCOMPARE(tree.columnCount(), 1);
    QCOMPARE(tree.headerItem()->text(0), QString("Friends1"));
    QCOMPARE(tree.objectName(), QString("theTree"));
    QCOMPARE(tree.topLevelItemCount(), 0);
    QVERIFY(!tree.rootIsDecorated());
    QVERIFY(!tree.isSortingEnabled());
    QCOMPARE(tree.indentation(), 5);
    QCOMPARE(tree.iconSize(), QSize(38, 19));
    QCOMPARE(tree.palette().color(QPalette::Inactive, QPalette::Base), QColor(218, 233, 254));
    QCOMPARE(tree.contextMenuPolicy(), Qt::CustomContextMenu);
    QCOMPARE(tree.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(tree.font().family(), QString("Helvetica"));
    QCOMPARE(tree.frameShape(), QFrame::Panel);
    QCOMPARE(tree.frameShadow(), QFrame::Plain);
    QCOMPARE(tree.lineWidth(), 1);
    QCOMPARE(tree.sizePolicy(), QSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding));
    QVERIFY(tree.styleSheet().contains("QScrollBar:vertical") && tree.styleSheet().contains("#000044"));
    const QString section = tree.header()->styleSheet();
    // The style sheet is checked piece by piece, with the piece itself as the failure message, so
    // a failing run names the missing rule. The sheet that setTreeHeader() installs is compared
    // whole in headerTextWithCounts().
    for (const char* part : {"QHeaderView::section", "background-color: rgb(0,36,135)", "color: rgb(255,255,255)",
                             "text-align: left", "font-weight:bold", "height:2.5em", "width:100%",
                             "border-right: 1px solid black", "padding-left:5px", "vertical-align:top"})
        QVERIFY2(section.contains(part), part);
    QCOMPARE(tree.getAllFriendsCount(), 0);
}

// Higher weights come first, and the nick decides only between equal weights.
void TestTreeWidget::friendsBySortWeightThenNick()
{
    QTTreeWidget tree;
    tree.addFriend(player(1, "bob", "G", 10));
    tree.addFriend(player(2, "Alice", "G", 10));
    tree.addFriend(player(3, "carl", "G", 50));
    // carl leads with 50 although he was added last. The two with weight 10 follow by nick, so
    // Alice comes before bob despite arriving later.
    QCOMPARE(texts(group(tree, "G")), (QStringList{"carl", "Alice", "bob"}));
    tree.addFriend(player(4, "Alice", "G", 10)); // equal to a member: goes after it
    QCOMPARE(texts(group(tree, "G")), (QStringList{"carl", "Alice", "Alice", "bob"}));
    tree.addFriend(player(5, "aaron", "G", 0)); // lowest weight last whatever the nick
    QCOMPARE(texts(group(tree, "G")).last(), QString("aaron"));
    tree.addFriend(player(6, "BOB", "G", 50)); // same weight as carl: BOB sorts before CARL
    QCOMPARE(texts(group(tree, "G")).mid(0, 2), (QStringList{"BOB", "carl"}));
}

// Groups are ordered by name, not by when they were added. Names that differ only in case remain
// separate groups, and the newcomer "alpha" goes after the "Alpha" already there.
void TestTreeWidget::groupsByUpperCasedName()
{
    QTTreeWidget tree;
    tree.addFriend(player(1, "x", "beta"));
    tree.addFriend(player(2, "y", "Alpha"));
    QCOMPARE(texts(tree.friendsHead()), (QStringList{"Alpha", "beta"}));
    QCOMPARE(tree.getGroupNames(), (QStringList{"Alpha", "beta"}));
    tree.addFriend(player(3, "z", "alpha"));
    QCOMPARE(texts(tree.friendsHead()), (QStringList{"Alpha", "alpha", "beta"}));
    QCOMPARE(tree.getGroupNames(), (QStringList{"Alpha", "alpha", "beta"}));
    // groupRows() must follow the same order as the rows under the friends head, so index 1 is the
    // "alpha" row that holds z.
    QCOMPARE(tree.groupRows().size(), 3);
    QCOMPARE(tree.groupRows().at(1)->text(0), QString("alpha"));
    QCOMPARE(texts(tree.groupRows().at(1)), QStringList{"z"});
}

void TestTreeWidget::headsAndRowFonts()
{
    QTTreeWidget tree;
    // Read from the tree itself, so the expected sizes below are offsets that hold whatever point
    // size the platform starts with.
    const int pt = tree.basePointSize();
    // One blocked player is enough to create the three heads. The friend added next must find them
    // and not add another set.
    tree.addBlocked(player(9, "troll"));
    QCOMPARE(topTexts(tree), kHeads);
    tree.addFriend(player(1, "ann", "Pals"));
    QCOMPARE(topTexts(tree), kHeads);
    QCOMPARE(tree.friendsHead()->font(0).pointSize(), pt + 2);
    QCOMPARE(tree.blockedHead()->font(0).pointSize(), pt + 2);
    QCOMPARE(group(tree, "Pals")->font(0).pointSize(), pt + 1);
    QCOMPARE(group(tree, "Pals")->child(0)->font(0).pointSize(), pt);
    // A blocked row starts one point above the base size, but setSize() later brings it down to
    // the base size, as setSizeFontsAndWidths() checks.
    QCOMPARE(tree.blockedHead()->child(0)->font(0).pointSize(), pt + 1);
    QVERIFY(!tree.friendsHead()->icon(0).isNull());
    QCOMPARE(iconImage(group(tree, "Pals")->child(0)->icon(0)), iconImage(getTreeIcon(ConnectionStates(16), 3)));
}

// Adding an id that is already a friend moves that friend: the old row goes, the new one is filed
// by the new group and weight, and the count doesn't grow. A group that loses its last row in this
// way is removed.
void TestTreeWidget::movingAFriendDeletesTheEmptiedGroup()
{
    QTTreeWidget tree;
    tree.addFriend(player(1, "ann", "Old"));
    tree.addFriend(player(2, "bob", "New"));
    // Set beforehand so that the check below can see the name being emptied when ann's old row is
    // removed.
    tree.setCurrentPlayerName("ann");
    tree.addFriend(player(1, "ann", "New", 20));
    QCOMPARE(texts(tree.friendsHead()), QStringList{"New"});
    QCOMPARE(tree.groupRows().size(), 1);
    // ann now weighs 20 against bob's 10, so she is placed above him in the group he was already
    // in.
    QCOMPARE(texts(group(tree, "New")), (QStringList{"ann", "bob"}));
    QCOMPARE(tree.getAllFriendsCount(), 2);
    QCOMPARE(tree.FindPlayerId(1)->groupName, QString("New"));
    QVERIFY(tree.getCurrentPlayerName().isEmpty());              // a friend row went
    QCOMPARE(tree.getGroupNames(), (QStringList{"New", "Old"})); // names only grow
}

// "Joanna" contains "ann", so a search by partial text could take the wrong row. Removal has to
// match the whole nick.
void TestTreeWidget::removingAnnLeavesJoanna()
{
    QTTreeWidget tree;
    tree.addFriend(player(1, "Joanna", "G"));
    tree.addFriend(player(2, "ann", "G"));
    tree.removeFriend(QString("ann"));
    QCOMPARE(texts(group(tree, "G")), QStringList{"Joanna"});
    // These three calls must return false and remove nothing: the nick is already gone, there is
    // no head to search under, or the head is the wrong one. Joanna is still counted afterwards.
    QVERIFY(!tree.removeTreeItem("ann", tree.friendsHead()));
    QVERIFY(!tree.removeTreeItem("Joanna", nullptr));
    QVERIFY(!tree.removeTreeItem("Joanna", tree.blockedHead()));
    tree.removeFriend(99); // unknown: nothing
    QCOMPARE(tree.getAllFriendsCount(), 1);
    // Joanna is the last row of "G", so removing her also takes the group row away, while the
    // friends head stays with no children.
    QVERIFY(tree.removeTreeItem("Joanna", tree.friendsHead()));
    QCOMPARE(tree.getAllFriendsCount(), 0); // the record went with its row, out of the tables too
    QVERIFY(!tree.FindPlayerId(1));
    QVERIFY(tree.groupRows().isEmpty());
    QCOMPARE(tree.friendsHead()->childCount(), 0);
}

void TestTreeWidget::sameNickTwoFriends()
{
    // Two friends share a nick: removing one by id takes its own row and leaves the other usable.
    QTTreeWidget tree;
    tree.addFriend(player(1, "Alice", "G", 10));
    tree.addFriend(player(2, "Alice", "G", 10));
    tree.removeFriend(1);
    QCOMPARE(texts(group(tree, "G")), QStringList{"Alice"});
    QVERIFY(!tree.FindPlayerId(1));
    PlayerItem* other = tree.FindPlayerId(2);
    QVERIFY(other);
    QCOMPARE(other->userid, 2u);
    // The row and the id table point at the same record, not at copies. If removing id 1 had freed
    // the record of id 2, this row would be left with a dangling pointer.
    QCOMPARE(static_cast<QTTreeWidgetItem*>(group(tree, "G")->child(0))->player, other);
    // Updating by id must still reach the remaining record after its namesake has gone. True means
    // the id was found.
    QVERIFY(tree.updatePlayerStatus(2, ConnectionStates(17)));
    tree.removeFriend(2);
    QVERIFY(tree.groupRows().isEmpty());
}

void TestTreeWidget::duplicateBlocksChangeNothing()
{
    QTTreeWidget tree;
    tree.addBlocked(player(7, "troll"));
    tree.addBlocked(player(7, "troll"));
    tree.addBlocked(player(70, "troll")); // same nick, another id: refused as well
    QCOMPARE(texts(tree.blockedHead()), QStringList{"troll"});
    QCOMPARE(tree.getAllBlockedCount(), 1);
    QVERIFY(tree.isBlocked(7));
    // A refused entry must leave no trace: id 70 got no row, so it may not appear in the id table
    // either.
    QVERIFY(!tree.isBlocked(70));
    tree.addIgnored(player(8, "noisy"));
    tree.addIgnored(player(8, "noisy"));
    QCOMPARE(texts(tree.ignoredHead()), QStringList{"noisy"});
    QCOMPARE(tree.getPlayerNamesIgnored(), QStringList{"noisy"});
    QVERIFY(tree.isIgnored(8));
}

// Taking out the last blocked or ignored player leaves the head row in place and empty. An unknown
// id such as 123 is ignored, and the three friends are untouched.
void TestTreeWidget::removeBlockedAndIgnored()
{
    QTTreeWidget tree;
    fill(tree);
    tree.removeBlocked(7);
    tree.removeIgnored(8);
    tree.removeBlocked(123);
    QCOMPARE(tree.blockedHead()->childCount(), 0);
    QCOMPARE(tree.ignoredHead()->childCount(), 0);
    QCOMPARE(tree.getAllBlockedCount(), 0);
    QVERIFY(!tree.isBlocked(7) && !tree.isIgnored(8));
    QCOMPARE(tree.getAllFriendsCount(), 3);
}

void TestTreeWidget::lookups()
{
    QTTreeWidget tree;
    fill(tree);
    // A friend whose nick is the title of the blocked head, in a group with the title of the
    // friends head. The checks below show how the isHead methods treat rows whose text equals a
    // head's.
    tree.addFriend(player(4, "Blocked Players", "Quorvel Friends"));
    QCOMPARE(tree.FindPlayerName("ann")->userid, 1u);
    QCOMPARE(tree.getUserid("bob"), 2u);
    QVERIFY(!tree.FindPlayerName("Pals"));
    // An unknown nick gives the largest 32-bit value, not 0, so callers have to compare with that.
    // "Pals" is a group row, and group names don't count as nicks.
    QCOMPARE(tree.getUserid("Pals"), 0xFFFFFFFFu);
    QVERIFY(!tree.FindPlayerName("troll")); // names: friends only
    // Unlike lookup by nick, lookup by id also covers the blocked and ignored players.
    QCOMPARE(tree.FindPlayerId(7)->name, QString("troll"));
    QCOMPARE(tree.FindPlayerId(8)->name, QString("noisy"));
    QVERIFY(!tree.FindPlayerId(99));
    QCOMPARE(tree.getAllFriendsCount(), 4);

    QTTreeWidgetItem* lookalikeGroup = static_cast<QTTreeWidgetItem*>(group(tree, "Quorvel Friends"));
    // A group row with the head's title is accepted as the friends head, whereas the friend row
    // titled "Blocked Players" further down is not taken for the blocked head.
    QVERIFY(tree.isHeadFriends(lookalikeGroup));
    QVERIFY(tree.isHeadFriends(tree.friendsHead()));
    auto* lookalikeRow = static_cast<QTTreeWidgetItem*>(lookalikeGroup->child(0));
    QVERIFY(!tree.isHeadBlocked(lookalikeRow));
    QVERIFY(tree.isHeadBlocked(tree.blockedHead()));
    QVERIFY(tree.isHeadIgnored(tree.ignoredHead()));

    QTTreeWidget bare;
    // This tree has no head rows yet, so its head pointers are null. A row from another tree must
    // not match them.
    QVERIFY(!bare.isHeadFriends(lookalikeRow));

    tree.setCurrentItem(group(tree, "Pals")->child(0));
    QCOMPARE(tree.getCurrentPlayerItem()->name, QString("ann"));
    QVERIFY(tree.IsPlayerSelected());
    // A group row has no player, so making it current leaves no player selected, although the tree
    // does have a current item.
    tree.setCurrentItem(group(tree, "Pals"));
    QVERIFY(!tree.getCurrentPlayerItem());
    QVERIFY(!tree.IsPlayerSelected());
    QCOMPARE(tree.getPlayerNamesinGroup("Pals"), (QStringList{"ann", "bob"}));
}

void TestTreeWidget::headerTextWithCounts()
{
    QTTreeWidget tree;
    tree.addFriend(player(1, "a", "G"));
    tree.addFriend(player(2, "b", "G"));
    tree.addFriend(player(3, "c", "H"));
    tree.addBlocked(player(7, "t"));
    tree.setTreeHeader("T", 15);
    // The title comes first and the counts follow on lines of their own. The three friends are
    // counted across both groups, "G" and "H".
    QCOMPARE(tree.headerItem()->text(0), QString("T\n  Friends 3, \n  Block 1, Ignore 0"));
    // setTreeHeader() changes the widget's font but not the base size that row fonts are derived
    // from. setSize() changes both.
    QCOMPARE(tree.font().pointSize(), 15);
    // Compared as a whole string, so even a changed space or a different order of the rules fails
    // here. The font size in it is the second argument of setTreeHeader().
    QCOMPARE(tree.header()->styleSheet(),
             QString("QHeaderView::section {text-align: left;background-color: rgb(0,36,135);color: rgb(255,255,255);"
                     "font-size:15pt;font-weight:bold;width:100%;height:2.5em;padding-top:5px;padding-bottom:5px;"
                     "border-width: 0px; border-right: 1px solid black;padding:0px;vertical-align:top;}"));
    QCOMPARE(tree.basePointSize() == 15, false); // the rows' base size is not changed
}

// The options are plain ints so that values outside the enum, 7 and -1, can be tried as well. For
// those the tree must stay exactly as fill() left it.
void TestTreeWidget::clearTree_data()
{
    QTest::addColumn<int>("option");
    QTest::addColumn<QStringList>("tops");
    QTest::addColumn<int>("friends");
    QTest::addColumn<int>("blocked");
    QTest::addColumn<int>("ignored");
    QTest::addColumn<int>("groups");
    QTest::newRow("all") << 0 << QStringList() << 0 << 0 << 0 << 0;
    // Clearing the friends deletes their head row too, while the next two rows show that clearing
    // blocked or ignored players empties the list and keeps its head.
    QTest::newRow("friends") << 1 << QStringList{"Blocked Players", "Ignore In Lobby"} << 0 << 1 << 1 << 0;
    QTest::newRow("blocked") << 2 << kHeads << 3 << 0 << 1 << 2;
    QTest::newRow("ignored") << 3 << kHeads << 3 << 1 << 0 << 2;
    QTest::newRow("out of range") << 7 << kHeads << 3 << 1 << 1 << 2;
    QTest::newRow("negative") << -1 << kHeads << 3 << 1 << 1 << 2;
}

void TestTreeWidget::clearTree()
{
    QFETCH(int, option);
    QFETCH(QStringList, tops);
    QFETCH(int, friends);
    QFETCH(int, blocked);
    QFETCH(int, ignored);
    QFETCH(int, groups);

    QTTreeWidget tree;
    fill(tree);
    // Gives the header a text before clearing, so the last check can tell a header that was
    // emptied from one that was kept.
    tree.setTreeHeader("T", 12);
    tree.clearTree(ClearTreeOptions(option));
    QCOMPARE(topTexts(tree), tops);
    QCOMPARE(tree.getAllFriendsCount(), friends);
    QCOMPARE(tree.getAllBlockedCount(), blocked);
    QCOMPARE(tree.getAllIgnoredCount(), ignored);
    QCOMPARE(tree.groupRows().size(), groups);
    // Removing a friend leaves the group name in this list, but clearing the friends empties it,
    // so here it matches the number of group rows.
    QCOMPARE(tree.getGroupNames().size(), groups);
    // The blocked column holds 0 or 1, so comparing it with 1 gives the expected answer for id 7.
    QCOMPARE(tree.isBlocked(7), blocked == 1);
    // After a full clear the heads are null, and that counts as having no children.
    QCOMPARE(tree.blockedHead() ? tree.blockedHead()->childCount() : 0, blocked);
    QCOMPARE(tree.ignoredHead() ? tree.ignoredHead()->childCount() : 0, ignored);
    QCOMPARE(bool(tree.FindPlayerId(1)), friends > 0);
    if (option == ClearAll)
        QCOMPARE(tree.headerItem()->text(0), QString());
    else
        QVERIFY(tree.headerItem()->text(0).startsWith("T\n"));
}

// After the friends alone are cleared, the next friend brings back the missing head in first
// place, and the other two heads are neither doubled nor emptied.
void TestTreeWidget::clearedFriendsHeadComesBackAlone()
{
    QTTreeWidget tree;
    fill(tree);
    tree.clearTree(ClearFriends);
    tree.addFriend(player(5, "dee", "Pals"));
    QCOMPARE(topTexts(tree), kHeads);
    QCOMPARE(texts(tree.blockedHead()), QStringList{"troll"});
    QCOMPARE(texts(group(tree, "Pals")), QStringList{"dee"});
    tree.clearTree(ClearAll);
    // Blocking id 7 again succeeds only if the full clear also forgot the earlier entry. Otherwise
    // the duplicate check could refuse it.
    tree.addBlocked(player(7, "troll"));
    QCOMPARE(topTexts(tree), kHeads);
    QCOMPARE(tree.getAllBlockedCount(), 1);
}

// Removes the rows and the friends but keeps the tables of blocked and ignored ids, so isBlocked()
// and isIgnored() still answer true with no row on show. clearTree() with the matching option
// empties those tables.
void TestTreeWidget::deleteTreeTopItemsKeepsBlockedTables()
{
    QTTreeWidget tree;
    fill(tree);
    tree.deleteTreeTopItems();
    QCOMPARE(tree.topLevelItemCount(), 0);
    QVERIFY(!tree.friendsHead() && !tree.blockedHead() && !tree.ignoredHead());
    QCOMPARE(tree.getAllFriendsCount(), 0);
    QVERIFY(tree.isBlocked(7));
    QVERIFY(tree.isIgnored(8));
    tree.addBlocked(player(7, "troll")); // a new row; the table entry is replaced, not doubled
    QCOMPARE(topTexts(tree), kHeads);
    QCOMPARE(tree.getAllBlockedCount(), 1);
    // The plain clear() must reset the head pointers as well. If they still pointed at deleted
    // rows, the next addFriend() would file its group under freed memory.
    tree.clear();
    QCOMPARE(tree.topLevelItemCount(), 0);
    QVERIFY(!tree.friendsHead());
    tree.addFriend(player(1, "ann"));
    QCOMPARE(topTexts(tree), kHeads);
}

void TestTreeWidget::setSizeFontsAndWidths()
{
    QTTreeWidget tree;
    fill(tree);
    // The tree's width is that of 26 capital X in its font. The two rectangles passed to setSize()
    // don't affect it, as the later calls with empty ones show.
    const QString xs(26, QLatin1Char('X'));
    const int widthBefore = QFontMetrics(tree.font()).boundingRect(xs).width();
    tree.setSize(QRect(0, 0, 1000, 800), QRect(0, 0, 500, 400), 12);
    // The fixed width follows the font from before the call.
    QCOMPARE(tree.width(), widthBefore);
    QCOMPARE(tree.minimumWidth(), widthBefore);
    QCOMPARE(tree.maximumWidth(), widthBefore);
    QCOMPARE(tree.basePointSize(), 12);
    QCOMPARE(tree.font().pointSize(), 12);
    QVERIFY(tree.columnWidth(0) >= tree.width()); // the header may stretch its last section further
    // The header is 16 pixels wider than the tree and four times the point size high: 4 x 12 = 48
    // here, and 4 x 20 = 80 in the last call on this tree.
    QCOMPARE(tree.header()->minimumSize(), QSize(tree.width() + 16, 48));
    QCOMPARE(tree.header()->maximumSize(), QSize(tree.width() + 16, 48));
    QCOMPARE(tree.header()->font().pointSize(), 12);
    // Heads get the new size plus two, groups plus one, and player rows the size itself, blocked
    // and ignored ones included: 14, 13 and 12.
    for (QTTreeWidgetItem* head : {tree.friendsHead(), tree.blockedHead(), tree.ignoredHead()})
        QCOMPARE(head->font(0).pointSize(), 14);
    QCOMPARE(group(tree, "Pals")->font(0).pointSize(), 13);
    QCOMPARE(group(tree, "Pals")->child(1)->font(0).pointSize(), 12);
    QCOMPARE(tree.blockedHead()->child(0)->font(0).pointSize(), 12);
    QCOMPARE(tree.ignoredHead()->child(0)->font(0).pointSize(), 12);

    // A second call with the same size gives the width for that size.
    QFont twelve = tree.font();
    const int widthAt12 = QFontMetrics(twelve).boundingRect(xs).width();
    tree.setSize(QRect(), QRect(), 12);
    QCOMPARE(tree.width(), widthAt12);
    // The width lags one call behind. It is measured before the new font is set, so asking for 20
    // still gives the width for 12, while the header height already follows 20.
    tree.setSize(QRect(), QRect(), 20);
    QCOMPARE(tree.width(), widthAt12);
    QCOMPARE(tree.header()->maximumHeight(), 80);

    QTTreeWidget empty; // before any head row: font, width and header only
    empty.setSize(QRect(), QRect(), 9);
    QCOMPARE(empty.font().pointSize(), 9);
    QCOMPARE(empty.topLevelItemCount(), 0);
}

// A widget that was never shown counts as hidden. Resizing may neither show such a tree nor leave
// a visible one hidden.
void TestTreeWidget::setSizeKeepsVisibility()
{
    QTTreeWidget hidden;
    fill(hidden);
    hidden.setSize(QRect(), QRect(), 11);
    QVERIFY(hidden.isHidden());
    QTTreeWidget shown;
    fill(shown);
    shown.show();
    shown.setSize(QRect(), QRect(), 11);
    QVERIFY(shown.isVisible());
}

void TestTreeWidget::playerIdsInGroup()
{
    QTTreeWidget tree;
    // The weight is 100 minus the status, so status 0 gets 100, 16 gets 84 and 19 gets 81. Higher
    // weights go first, so the rows end up in order of rising status and the expected ids rise
    // with them.
    for (int status : {16, 17, 0, 18, 19})
        tree.addFriend(player(uint(100 + status), QString("p%1").arg(status), "G", ushort(100 - status), status));
    QCOMPARE(tree.getPlayerIdsinGroup("G", false), (QList<uint>{100, 116, 117, 118, 119})); // row order
    // With the flag set, only statuses 16 and 17 are kept. Status 18 is dropped here, although
    // showOnlineRules() keeps such a row visible.
    QCOMPARE(tree.getPlayerIdsinGroup("G", true), (QList<uint>{116, 117}));
    QVERIFY(tree.getPlayerIdsinGroup("nothing", false).isEmpty());
}

// The first argument hides players who are away, the second says whether friends and groups are
// treated too. Statuses 0 and 19 count as away, while 16, 17 and 18 stay visible.
void TestTreeWidget::showOnlineRules()
{
    QTTreeWidget tree;
    for (int status : {0, 16, 17, 18, 19})
        tree.addFriend(player(uint(100 + status), QString("p%1").arg(status), "Mixed", 10, status));
    // The two friends here have the two hidden statuses, so the whole group disappears. "Mixed"
    // has visible members and must stay.
    tree.addFriend(player(200, "gone", "Offline", 10, 0));
    tree.addFriend(player(201, "away", "Offline", 10, 19));
    tree.addBlocked(player(7, "troll", "", 0, 0));
    tree.addIgnored(player(8, "noisy", "", 0, 16));

    tree.setupShowOnlineStatusForTree(true, true);
    QTreeWidgetItem* mixed = group(tree, "Mixed");
    QVERIFY(childNamed(mixed, "p0")->isHidden());
    QVERIFY(childNamed(mixed, "p19")->isHidden());
    for (const char* shown : {"p16", "p17", "p18"})
        QVERIFY(!childNamed(mixed, shown)->isHidden());
    QVERIFY(!mixed->isHidden());
    QVERIFY(group(tree, "Offline")->isHidden());
    QVERIFY(childNamed(tree.blockedHead(), "troll")->isHidden());
    QVERIFY(!childNamed(tree.ignoredHead(), "noisy")->isHidden());
    // Heads stay visible even when nothing under them is: the only blocked player has just been
    // hidden.
    QVERIFY(!tree.friendsHead()->isHidden() && !tree.blockedHead()->isHidden());

    // Switching the filter off has to show the hidden rows again, not merely stop hiding more.
    tree.setupShowOnlineStatusForTree(false, true);
    QVERIFY(!group(tree, "Offline")->isHidden());
    QVERIFY(!childNamed(mixed, "p0")->isHidden());
    QVERIFY(!childNamed(tree.blockedHead(), "troll")->isHidden());

    // Without the groups, friend and group rows stay as they are; blocked rows are still treated.
    tree.setupShowOnlineStatusForTree(true, false);
    QVERIFY(!group(tree, "Offline")->isHidden());
    QVERIFY(!childNamed(mixed, "p0")->isHidden());
    QVERIFY(childNamed(tree.blockedHead(), "troll")->isHidden());
}

void TestTreeWidget::markOfflineHidesEveryone()
{
    QTTreeWidget tree;
    fill(tree);
    // cy is already at status 19, so without dee the "Work" group would be hidden whether or not
    // markOffline() changed anything.
    tree.addFriend(player(4, "dee", "Work", 10, 17));
    tree.markOffline();
    QCOMPARE(tree.FindPlayerId(1)->status, ConnectionStates(19));
    QCOMPARE(tree.FindPlayerId(7)->status, ConnectionStates(19)); // the listed copy too
    tree.setupShowOnlineStatusForTree(true, true);
    for (QTTreeWidgetItem* g : tree.groupRows()) {
        QVERIFY(g->isHidden());
        for (int i = 0; i < g->childCount(); ++i)
            QVERIFY(g->child(i)->isHidden());
    }
    QVERIFY(childNamed(tree.blockedHead(), "troll")->isHidden());
    QVERIFY(childNamed(tree.ignoredHead(), "noisy")->isHidden());

    QTTreeWidget bare;
    bare.markOffline(); // no heads: nothing
}

// One id can be both a friend and blocked, with a separate record in each list. A status update
// has to change both records and redraw both icons.
void TestTreeWidget::blockedFriendUpdatesBothRows()
{
    QTTreeWidget tree;
    tree.addFriend(player(5, "frenemy", "Pals", 10, 0, 4));
    tree.addBlocked(player(5, "frenemy", "", 10, 0, 4));
    QVERIFY(tree.updatePlayerStatus(5, ConnectionStates(17)));
    QCOMPARE(tree.FindPlayerName("frenemy")->status, ConnectionStates(17));
    const QImage busy = iconImage(getTreeIcon(ConnectionStates(17), 4));
    QTreeWidgetItem* friendRow = childNamed(group(tree, "Pals"), "frenemy");
    auto* blockedRow = static_cast<QTTreeWidgetItem*>(childNamed(tree.blockedHead(), "frenemy"));
    QCOMPARE(iconImage(friendRow->icon(0)), busy);
    QCOMPARE(iconImage(blockedRow->icon(0)), busy);
    QCOMPARE(blockedRow->player->status, ConnectionStates(17));
    // The blocked list's own copy changed too: a filter on presence reads it.
    tree.updatePlayerStatus(5, ConnectionStates(19));
    // With the second argument false the friend rows are left alone, so whether the blocked row
    // hides depends on the status in its own record.
    tree.setupShowOnlineStatusForTree(true, false);
    QVERIFY(blockedRow->isHidden());

    QVERIFY(!tree.updatePlayerStatus(77, ConnectionStates(16)));
}

// A chat tree holds plain top-level rows without the three heads. The tree takes over the records
// passed in, so the caller must not delete them.
void TestTreeWidget::chatRowsAndTheirRecords()
{
    QTTreeWidget chats;
    QTTreeWidgetItem* row = chats.addOnlineChatItem(new PlayerItem(player(42, "ann", "", 10, 16)));
    QTTreeWidgetItem* other = chats.addOnlineChatItem(new PlayerItem(player(43, "bob", "", 10, 17)));
    QCOMPARE(topTexts(chats), (QStringList{"ann", "bob"}));
    QCOMPARE(row->font(0).pointSize(), chats.basePointSize() + 2);
    // The row itself carries no player, and the record is found through the lookups by id and
    // nick. That is why a selected chat row gives no current player further down.
    QVERIFY(!row->player);
    QCOMPARE(chats.FindPlayerId(42)->name, QString("ann"));
    QCOMPARE(chats.FindPlayerName("bob")->userid, 43u);
    chats.setCurrentItem(row);
    QVERIFY(!chats.getCurrentPlayerItem());

    chats.removeFromChatTree(row);
    QCOMPARE(topTexts(chats), QStringList{"bob"});
    QVERIFY(!chats.FindPlayerId(42)); // the record went with its row
    QVERIFY(!chats.FindPlayerName("ann"));

    // This item lives on the stack and belongs to no tree, so removeFromChatTree() must not delete
    // it.
    QTTreeWidgetItem child; // not a top-level row: left alone
    chats.removeFromChatTree(&child);
    chats.removeFromChatTree(nullptr);
    QCOMPARE(chats.topLevelItemCount(), 1);
    QVERIFY(other);
    QVERIFY(!chats.addOnlineChatItem(nullptr));
}

void TestTreeWidget::icons()
{
    QTTreeWidget tree;
    // Compares two icons pixel by pixel at 19x19, the size of a single picture, against an icon
    // loaded straight from the resource file.
    auto same = [](const QIcon& icon, const QString& file) {
        return icon.pixmap(19, 19).toImage().convertToFormat(QImage::Format_ARGB32) ==
               QIcon(file).pixmap(19, 19).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    QVERIFY(same(tree.getIcon(0), ":/empty.png"));
    // Zero and negative numbers fall back to the empty picture instead of naming a resource that
    // can't exist.
    QVERIFY(same(tree.getIcon(-3), ":/empty.png"));
    QVERIFY(same(tree.getIcon(7), ":/7.png"));
    // Shows that the comparison can tell two pictures apart. Without it, two blank images would
    // also pass the line above.
    QVERIFY(!same(tree.getIcon(7), ":/8.png"));
    const QImage offline = iconImage(tree.getStatusIcon(ConnectionStates(19)));
    // Statuses 0 and 19 share one status icon, in line with both being hidden by the online
    // filter.
    QCOMPARE(iconImage(tree.getStatusIcon(ConnectionStates(0))), offline);
    QVERIFY(iconImage(tree.getStatusIcon(ConnectionStates(16))) != offline);
    QCOMPARE(iconImage(tree.generateIcon(ConnectionStates(18), 5)), iconImage(getTreeIcon(ConnectionStates(18), 5)));

    // Head icons: picture 0 with the colour key made see-through.
    const QImage head = QTTreeWidget::generateHeaderIcon(0).pixmap(19, 19).toImage();
    QCOMPARE(head.size(), QSize(19, 19));
    for (int y = 0; y < head.height(); ++y)
        for (int x = 0; x < head.width(); ++x)
            QVERIFY(head.pixel(x, y) != kPictureColourKey);
}

void TestTreeWidget::kineticScrolling()
{
    QTTreeWidget tree;
    QScrollArea area;
    tree.setupKineticScrolling(&area);
    // The scroller is attached to the viewport, the widget that receives the drag, so its
    // properties are read from there and not from the scroll area.
    const QScrollerProperties p = QScroller::scroller(area.viewport())->scrollerProperties();
    QCOMPARE(p.scrollMetric(QScrollerProperties::VerticalOvershootPolicy).value<QScrollerProperties::OvershootPolicy>(),
             QScrollerProperties::OvershootAlwaysOff);
    QCOMPARE(
        p.scrollMetric(QScrollerProperties::HorizontalOvershootPolicy).value<QScrollerProperties::OvershootPolicy>(),
        QScrollerProperties::OvershootAlwaysOff);
    QVERIFY(QScroller::hasScroller(area.viewport()));
    QCOMPARE(tree.topLevelItemCount(), 0);
}

void TestTreeWidget::expansion()
{
    QTTreeWidget tree;
    fill(tree);
    tree.ExpandGroup("Work");
    QVERIFY(group(tree, "Work")->isExpanded());
    QVERIFY(!group(tree, "Pals")->isExpanded());
    tree.ExpandGroup("none");
    // Hidden before expanding, since ExpandAllGroups() looks at visibility at the time of the
    // call.
    group(tree, "Pals")->setHidden(true);
    tree.ExpandAllGroups(true);
    QVERIFY(!group(tree, "Pals")->isExpanded()); // hidden groups are skipped
    // "Work" was open from the earlier calls, so this shows that passing false closes groups.
    tree.ExpandAllGroups(false);
    QVERIFY(!group(tree, "Work")->isExpanded());
}

// Supplies a main() with a QApplication, which widgets need before they can be created. The moc
// include after it is required because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TestTreeWidget)
#include "tst_treewidget.moc"
