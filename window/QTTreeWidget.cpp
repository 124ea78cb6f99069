/*
 * Shows friends in groups under one head row and blocked and ignored players under two more, with
 * lookup tables by id and by name beside the rows. A friend has one record, shared by the row and
 * the tables and freed with the row. A blocked or ignored player has two: one owned by the row,
 * one by the tables. Friend entries must therefore leave the tables before their row is deleted,
 * while listed copies are freed through releaseIfUnlisted or clearListed. A chat tree uses
 * top-level rows instead, whose records also sit in the friends tables.
 */
#include "QTTreeWidget.h"

#include "PlayerIcons.h"
#include "QvlResources.h"
#include "WidgetLooks.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QScrollArea>
#include <QScroller>
#include <QSet>

namespace
{

const char* const kHeadFriends = "Quorvel Friends";
const char* const kHeadBlocked = "Blocked Players";
const char* const kHeadIgnored = "Ignore In Lobby";

// Status 0 and status 19 both count as offline; 16, 17 and 18 do not.
bool isOffline(const PlayerItem* p)
{
    return p->status == ConnectionStates(0) || p->status == ConnectionStates(19);
}

// A size of 0 or below keeps the application's own size, as a font accepts only positive point
// sizes.
QFont rowFont(int pt)
{
    QFont f = QApplication::font();
    if (pt > 0)
        f.setPointSize(pt);
    return f;
}

// The unchecked cast holds as long as each row put into the tree is a QTTreeWidgetItem, which
// makeRow sees to.
QTTreeWidgetItem* row(QTreeWidgetItem* item)
{
    return static_cast<QTTreeWidgetItem*>(item);
}

} // namespace

// The row owns both records, and either may be null. They must never point to the same record, or
// it would be freed twice.
QTTreeWidgetItem::~QTTreeWidgetItem()
{
    delete player;
    delete chatRecord;
}

QTTreeWidget::QTTreeWidget() : QTreeWidget(nullptr)
{
    qvlInitResources();
    setColumnCount(1);
    setHeaderLabels({tr("Friends1")});
    setObjectName(QStringLiteral("theTree"));
    // addFriend works out each position itself, and automatic sorting would undo that order.
    setSortingEnabled(false);
    setRootIsDecorated(false);

    // Until the window's first layout the rows take the size the widget starts with.
    pointSize = font().pointSize() > 0 ? font().pointSize() : 12;
    QFont f = font();
    f.setFamily(QStringLiteral("Helvetica"));
    f.setPointSize(pointSize);
    setFont(f);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Plain);
    setLineWidth(1);
    setIndentation(5);
    setIconSize(QSize(38, 19));
    QPalette p = palette();
    // Set for every colour group, so that the background stays the same when the window is
    // inactive or disabled.
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        p.setColor(QPalette::ColorGroup(group), QPalette::Base, QColor(218, 233, 254));
    setPalette(p);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::CustomContextMenu);
    grabGesture(Qt::SwipeGesture);
    setStyleSheet(QStringLiteral("QScrollBar:vertical {background-color: #000044;}"));
    header()->setStyleSheet(
        QStringLiteral("QHeaderView::section {background-color: rgb(0,36,135);color: rgb(255,255,255);text-align: left;"
                       "font-weight:bold;height:2.5em;width:100%;border-width: 0px;border-right: 1px solid black;"
                       "padding-top:0px;padding-right:0px;padding-bottom:0px;padding-left:5px;vertical-align:top;}"));
}

QTTreeWidget::~QTTreeWidget()
{
    // Deleting a head deletes the rows below it and, through them, the records they own. The index
    // check skips a head that is not in the tree.
    for (QTTreeWidgetItem* head : {headFriends, headBlocked, headIgnored}) {
        if (head && indexOfTopLevelItem(head) >= 0)
            delete takeTopLevelItem(indexOfTopLevelItem(head));
    }
    headFriends = headBlocked = headIgnored = nullptr;
    clear();
    // The tables' copies of blocked and ignored players belong to no row, so they are freed
    // separately.
    clearListed(blockedById, blockedByName);
    clearListed(ignoredById, ignoredByName);
}

// Deletes all rows and drops every pointer to them. The friends tables are only emptied, since
// their records went with the rows. The blocked and ignored tables keep their copies.
void QTTreeWidget::clear()
{
    setHeaderLabels({QString()});
    QTreeWidget::clear();
    headFriends = headBlocked = headIgnored = nullptr;
    groupItems.clear();
    friendsById.clear();
    friendsByName.clear();
}

QTTreeWidgetItem* QTTreeWidget::makeRow(const QString& text, int pt, const QIcon& icon) const
{
    auto* item = new QTTreeWidgetItem;
    item->setText(0, text);
    item->setIcon(0, icon);
    item->setFont(0, rowFont(pt));
    return item;
}

QTTreeWidgetItem* QTTreeWidget::makeHead(const char* text)
{
    return makeRow(tr(text), pointSize + 2, generateHeaderIcon(0));
}

// Creates just the heads that are missing and keeps the order friends, blocked, ignored. Each
// position follows from the head before it: 0, 1 and 2 in an empty tree. After
// clearTree(ClearFriends) only the friends head is made again, above the two that remained.
void QTTreeWidget::addTreeTopItems()
{
    if (!headFriends) {
        headFriends = makeHead(kHeadFriends);
        insertTopLevelItem(0, headFriends);
    }
    if (!headBlocked) {
        headBlocked = makeHead(kHeadBlocked);
        insertTopLevelItem(indexOfTopLevelItem(headFriends) + 1, headBlocked);
    }
    if (!headIgnored) {
        headIgnored = makeHead(kHeadIgnored);
        insertTopLevelItem(indexOfTopLevelItem(headBlocked) + 1, headIgnored);
    }
}

// Takes the heads and everything below them away, but leaves the blocked and ignored tables
// filled, so isBlocked and isIgnored go on answering.
void QTTreeWidget::deleteTreeTopItems()
{
    while (topLevelItemCount() > 0)
        delete takeTopLevelItem(0);
    headFriends = headBlocked = headIgnored = nullptr;
    groupItems.clear();
    friendsById.clear();
    friendsByName.clear();
}

void QTTreeWidget::addFriend(PlayerItem player)
{
    // This one record is shared by the row and both friends tables; the row will own it.
    auto* record = new PlayerItem(player);
    if (!headFriends)
        addTreeTopItems();
    // Adding a known id replaces the earlier friend. This has to come before the search for the
    // group, because removing the last friend of a group deletes that group's row.
    removeFriend(int(record->userid));
    friendsById.insert(int(record->userid), record);
    friendsByName.insert(record->name, record);

    QTTreeWidgetItem* group = nullptr;
    for (QTTreeWidgetItem* g : qAsConst(groupItems)) {
        if (g->text(0) == record->groupName)
            group = g;
    }
    QTTreeWidgetItem* item = makeRow(record->name, pointSize, getTreeIcon(record->status, record->icon));
    item->player = record;

    // Within a group the higher sortOrder comes first, and equal ones go by name regardless of
    // case. With Ann (50) and Carl (0) present, Bob (0) passes Ann, stops at Carl and is inserted
    // at 1. When no row has to follow, the friend goes to the end.
    if (group) {
        const QString upper = record->name.toUpper();
        int at = group->childCount();
        for (int i = 0; i < group->childCount(); ++i) {
            const PlayerItem* other = friendsByName.value(group->child(i)->text(0));
            // A row whose name has no entry in the table cannot be compared and is passed over.
            if (!other)
                continue;
            if (other->sortOrder < record->sortOrder ||
                (other->sortOrder == record->sortOrder && upper < other->name.toUpper())) {
                at = i;
                break;
            }
        }
        group->insertChild(at, item);
        return;
    }

    // The first friend of a group creates its row. The group then goes into three alphabetical
    // lists: groupItems, the children of the friends head and groupNames. Each is searched on its
    // own, so no index is carried from one to another. With Alpha and Gamma present, beta goes to
    // 1.
    group = makeRow(record->groupName, pointSize + 1, generateHeaderIcon(0));
    const QString upper = record->groupName.toUpper();
    int at = groupItems.size();
    for (int i = 0; i < groupItems.size(); ++i) {
        if (upper < groupItems.at(i)->text(0).toUpper()) {
            at = i;
            break;
        }
    }
    groupItems.insert(at, group);
    at = headFriends->childCount();
    for (int i = 0; i < headFriends->childCount(); ++i) {
        if (upper < headFriends->child(i)->text(0).toUpper()) {
            at = i;
            break;
        }
    }
    headFriends->insertChild(at, group);
    at = groupNames.size();
    for (int i = 0; i < groupNames.size(); ++i) {
        if (upper < groupNames.at(i).toUpper()) {
            at = i;
            break;
        }
    }
    groupNames.insert(at, record->groupName);
    group->addChild(item);
}

void QTTreeWidget::addBlocked(PlayerItem player)
{
    if (!headFriends)
        addTreeTopItems();
    addListed(headBlocked, blockedById, blockedByName, player);
}

void QTTreeWidget::addIgnored(PlayerItem player)
{
    if (!headFriends)
        addTreeTopItems();
    addListed(headIgnored, ignoredById, ignoredByName, player);
}

// A name already shown under this head is left as it is, even if the new record has another id or
// status.
void QTTreeWidget::addListed(QTTreeWidgetItem* head, PlayersById& byId, PlayersByName& byName, const PlayerItem& player)
{
    if (!head)
        return;
    for (int i = 0; i < head->childCount(); ++i) {
        if (head->child(i)->text(0) == player.name)
            return;
    }
    QTTreeWidgetItem* item = makeRow(player.name, pointSize + 1, getTreeIcon(player.status, player.icon));
    // The row gets its own copy and the tables another, so deleting the row leaves the tables'
    // record valid.
    item->player = new PlayerItem(player);
    head->addChild(item);
    listCopy(byId, byName, new PlayerItem(player));
}

// Enters the record under its id and its name, then frees whatever it displaced. If id 5 changes
// from Ann to Bo, the id entry moves to the new record, but the old one is still listed under Ann
// and is kept.
void QTTreeWidget::listCopy(PlayersById& byId, PlayersByName& byName, PlayerItem* record)
{
    PlayerItem* oldById = byId.value(int(record->userid));
    PlayerItem* oldByName = byName.value(record->name);
    byId.insert(int(record->userid), record);
    byName.insert(record->name, record);
    releaseIfUnlisted(byId, byName, oldById);
    // Both lookups may have given the same record; without this test a freed record would be
    // examined again.
    if (oldByName != oldById)
        releaseIfUnlisted(byId, byName, oldByName);
}

// Frees a record only when neither table points to it any more, so the tables must be changed
// before this is called.
void QTTreeWidget::releaseIfUnlisted(PlayersById& byId, PlayersByName& byName, PlayerItem* record)
{
    if (record && byId.value(int(record->userid)) != record && byName.value(record->name) != record)
        delete record;
}

// A record usually sits in both tables. Collecting the pointers in a set first makes sure that
// each is deleted once.
void QTTreeWidget::clearListed(PlayersById& byId, PlayersByName& byName)
{
    QSet<PlayerItem*> records;
    for (PlayerItem* p : qAsConst(byId))
        records.insert(p);
    for (PlayerItem* p : qAsConst(byName))
        records.insert(p);
    byId.clear();
    byName.clear();
    qDeleteAll(records);
}

void QTTreeWidget::removeListed(QTTreeWidgetItem* head, PlayersById& byId, PlayersByName& byName, int userid)
{
    PlayerItem* record = byId.value(userid);
    if (!record)
        return;
    // The row is found by its name, and deleting it frees only the row's own copy, so the table
    // record can still be used below.
    if (head) {
        for (int i = 0; i < head->childCount(); ++i) {
            if (head->child(i)->text(0) == record->name) {
                delete head->takeChild(i);
                break;
            }
        }
    }
    // The name may lead to a different record from the id. Both are taken out first and then
    // freed, unless the other table still lists them.
    PlayerItem* byNameRecord = byName.take(record->name);
    byId.remove(userid);
    releaseIfUnlisted(byId, byName, record);
    if (byNameRecord != record)
        releaseIfUnlisted(byId, byName, byNameRecord);
}

void QTTreeWidget::removeBlocked(int userid)
{
    removeListed(headBlocked, blockedById, blockedByName, userid);
}

void QTTreeWidget::removeIgnored(int userid)
{
    removeListed(headIgnored, ignoredById, ignoredByName, userid);
}

// Removes only entries that point to this very record, so another friend with the same nick keeps
// theirs. The record itself is not freed.
void QTTreeWidget::forgetFriendRecord(PlayerItem* record)
{
    if (!record)
        return;
    if (friendsById.value(int(record->userid)) == record)
        friendsById.remove(int(record->userid));
    if (friendsByName.value(record->name) == record)
        friendsByName.remove(record->name);
}

void QTTreeWidget::deleteFriendRow(QTTreeWidgetItem* item)
{
    // The group is fetched and the lookups are cleaned first, because the item and its record are
    // gone after the delete.
    QTreeWidgetItem* group = item->parent();
    forgetFriendRecord(item->player);
    delete item; // takes itself out of its group
    currentPlayerName.clear();
    auto* groupRow = row(group);
    // An emptied group goes too. The check against groupItems keeps this from deleting a head or
    // any other parent row.
    if (group && group->childCount() == 0 && groupItems.contains(groupRow)) {
        groupItems.removeAll(groupRow);
        delete groupRow;
    }
}

// Null when no friend row carries the record, as with the record of a chat row.
QTTreeWidgetItem* QTTreeWidget::rowCarrying(PlayerItem* record) const
{
    for (QTTreeWidgetItem* group : groupItems) {
        for (int i = 0; i < group->childCount(); ++i) {
            if (row(group->child(i))->player == record)
                return row(group->child(i));
        }
    }
    return nullptr;
}

void QTTreeWidget::removeFriend(int userid)
{
    removeFriendRecord(friendsById.value(userid));
}

void QTTreeWidget::removeFriend(QString nick)
{
    removeFriendRecord(friendsByName.value(nick));
}

// Without a friend row the record only leaves the lookups and is not freed. An unknown id or nick
// arrives here as null and changes nothing.
void QTTreeWidget::removeFriendRecord(PlayerItem* record)
{
    if (!record)
        return;
    // The row is found by the record it carries: two friends may share a nick.
    QTTreeWidgetItem* item = rowCarrying(record);
    forgetFriendRecord(record);
    if (item)
        deleteFriendRow(item); // the record goes with it
}

// Lists matches from top to bottom, a parent before its children. Rows are stacked in reverse so
// that the first is taken next: A with child A1, then B, is visited as A, A1, B.
QList<QTTreeWidgetItem*> QTTreeWidget::rowsWithText(const QString& text) const
{
    QList<QTTreeWidgetItem*> found;
    QList<QTreeWidgetItem*> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i)
        stack.append(topLevelItem(i));
    while (!stack.isEmpty()) {
        QTreeWidgetItem* item = stack.takeLast();
        if (item->text(0) == text)
            found.append(row(item));
        for (int i = item->childCount() - 1; i >= 0; --i)
            stack.append(item->child(i));
    }
    return found;
}

// Matches only rows two levels below the head, which is where friends sit inside a group. Players
// directly under the blocked or ignored head do not match. If several rows fit, the lowest one is
// removed.
bool QTTreeWidget::removeTreeItem(QString nick, QTTreeWidgetItem* head)
{
    if (!head)
        return false;
    QTTreeWidgetItem* last = nullptr;
    for (QTTreeWidgetItem* item : rowsWithText(nick)) {
        if (item->parent() && item->parent()->parent() == head)
            last = item;
    }
    if (!last)
        return false;
    deleteFriendRow(last);
    return true;
}

void QTTreeWidget::clearTree(ClearTreeOptions option)
{
    // Values outside the enum's range are ignored.
    if (option < ClearAll || option > ClearIgnored)
        return;
    // Friends go group by group and their head goes last. The blocked and ignored heads lose only
    // their children here, so they stay usable after a partial clear.
    if (option == ClearAll || option == ClearFriends) {
        for (QTTreeWidgetItem* group : qAsConst(groupItems)) {
            while (group->childCount() > 0) {
                delete group->takeChild(0);
                currentPlayerName.clear();
            }
            delete group;
        }
        groupItems.clear();
        delete headFriends;
        headFriends = nullptr;
    }
    if ((option == ClearAll || option == ClearBlocked) && headBlocked)
        qDeleteAll(headBlocked->takeChildren());
    if ((option == ClearAll || option == ClearIgnored) && headIgnored)
        qDeleteAll(headIgnored->takeChildren());

    // The rows are gone by now. Friend records went with them, so those tables are just emptied,
    // whereas clearListed also frees the separate copies.
    switch (option) {
    case ClearAll:
        friendsById.clear();
        friendsByName.clear();
        groupNames.clear();
        clearListed(blockedById, blockedByName);
        clearListed(ignoredById, ignoredByName);
        // Also removes top-level rows that are not heads, such as chat rows.
        while (topLevelItemCount() > 0)
            delete takeTopLevelItem(0);
        headFriends = headBlocked = headIgnored = nullptr;
        clear();
        break;
    case ClearFriends:
        friendsById.clear();
        friendsByName.clear();
        groupNames.clear();
        break;
    case ClearBlocked:
        clearListed(blockedById, blockedByName);
        break;
    case ClearIgnored:
        clearListed(ignoredById, ignoredByName);
        break;
    }
}

// The new row takes ownership of the record, so the caller must not delete it. Entering it in the
// friends tables lets the usual lookups find chat members.
QTTreeWidgetItem* QTTreeWidget::addOnlineChatItem(PlayerItem* player)
{
    if (!player)
        return nullptr;
    QTTreeWidgetItem* item = makeRow(player->name, pointSize + 2, getTreeIcon(player->status, player->icon));
    item->chatRecord = player;
    addTopLevelItem(item);
    friendsById.insert(int(player->userid), player);
    friendsByName.insert(player->name, player);
    return item;
}

void QTTreeWidget::removeFromChatTree(QTTreeWidgetItem* item)
{
    // A null item or one that is not at top level gives -1 and is left alone.
    const int index = item ? indexOfTopLevelItem(item) : -1;
    if (index < 0)
        return;
    takeTopLevelItem(index);
    // Must come before the delete, which frees the chat record that the tables still point to.
    forgetFriendRecord(item->chatRecord);
    delete item;
}

// Friends are searched first, then blocked, then ignored players. A friend or blocked record with
// id 0 is passed over.
PlayerItem* QTTreeWidget::FindPlayerId(int userid)
{
    PlayerItem* p = friendsById.value(userid);
    if (p && p->userid)
        return p;
    p = blockedById.value(userid);
    if (p && p->userid)
        return p;
    return ignoredById.value(userid);
}

// Searches only the friends tables, and a record with id 0 counts as not found.
PlayerItem* QTTreeWidget::FindPlayerName(QString nick)
{
    PlayerItem* p = friendsByName.value(nick);
    return p && p->userid ? p : nullptr;
}

// An unknown nick gives 0xFFFFFFFF, so callers must test for that value and not for 0.
uint QTTreeWidget::getUserid(QString nick)
{
    const PlayerItem* p = FindPlayerName(nick);
    return p ? p->userid : 0xFFFFFFFFu;
}

// Ids are converted to int here just as they are when stored, so large ones still match.
bool QTTreeWidget::isBlocked(uint userid) const
{
    return blockedById.value(int(userid)) != nullptr;
}

bool QTTreeWidget::isIgnored(uint userid) const
{
    return ignoredById.value(int(userid)) != nullptr;
}

// Compares the text and not the pointer, so any row with the same caption counts.
bool QTTreeWidget::isHeadFriends(QTTreeWidgetItem* item) const
{
    return headFriends && item && item->text(0) == headFriends->text(0);
}

QList<uint> QTTreeWidget::getPlayerIdsinGroup(QString group, bool onlineOnly) const
{
    QList<uint> ids;
    for (const QTTreeWidgetItem* g : groupItems) {
        if (g->text(0) != group)
            continue;
        for (int i = 0; i < g->childCount(); ++i) {
            const PlayerItem* p = friendsByName.value(g->child(i)->text(0));
            if (!p)
                continue;
            // Stricter than the tree's own filter: status 18 is left out as well as 0 and 19, so
            // 16 and 17 pass.
            if (onlineOnly && (isOffline(p) || p->status == ConnectionStates(18)))
                continue;
            ids.append(p->userid);
        }
    }
    return ids;
}

QStringList QTTreeWidget::getPlayerNamesinGroup(QString group) const
{
    QStringList names;
    for (const QTTreeWidgetItem* g : groupItems) {
        if (g->text(0) != group)
            continue;
        for (int i = 0; i < g->childCount(); ++i)
            names.append(g->child(i)->text(0));
    }
    return names;
}

// Null when there is no current row, and also for rows that carry no player record, such as chat
// rows.
PlayerItem* QTTreeWidget::getCurrentPlayerItem() const
{
    auto* item = dynamic_cast<QTTreeWidgetItem*>(currentItem());
    return item ? item->player : nullptr;
}

void QTTreeWidget::ExpandGroup(QString group)
{
    for (QTTreeWidgetItem* g : qAsConst(groupItems)) {
        if (g->text(0) == group) {
            g->setExpanded(true);
            return;
        }
    }
}

// Groups hidden by the online filter keep their present state.
void QTTreeWidget::ExpandAllGroups(bool expand)
{
    for (QTTreeWidgetItem* g : qAsConst(groupItems)) {
        if (!g->isHidden())
            g->setExpanded(expand);
    }
}

void QTTreeWidget::setTreeHeader(QString title, int pt)
{
    setWidgetPointSize(this, pt);
    // The counts are the sizes of the name tables, so they do not depend on which rows are hidden.
    setHeaderLabels({title + QStringLiteral("\n  Friends %1, \n  Block %2, Ignore %3")
                                 .arg(friendsByName.size())
                                 .arg(blockedByName.size())
                                 .arg(ignoredByName.size())});
    header()->setStyleSheet(
        QStringLiteral("QHeaderView::section {text-align: left;background-color: rgb(0,36,135);color: "
                       "rgb(255,255,255);font-size:%1pt;font-weight:bold;width:100%;height:2.5em;padding-top:5px;"
                       "padding-bottom:5px;border-width: 0px; border-right: 1px solid black;padding:0px;"
                       "vertical-align:top;}")
            .arg(pt));
}

void QTTreeWidget::setSize(QRect, QRect, int pt)
{
    QFont sized = font();
    if (pt > 0)
        sized.setPointSize(pt);
    pointSize = pt;
    // The width follows the font the tree had before this call.
    setFixedWidth(QFontMetrics(font()).boundingRect(QStringLiteral("XXXXXXXXXXXXXXXXXXXXXXXXXX")).width());
    setFont(sized);
    setColumnWidth(0, width());
    setColumnWidth(1, 16);
    header()->setFixedSize(width() + 16, 4 * pt);
    header()->setFont(sized);

    // Before the heads exist there are no rows to resize.
    if (!headFriends)
        return;
    // A copy of the head's font is the base for all rows, so they share its other attributes. With
    // pt 12 the heads get 14, the groups 13 and the players 12.
    QFont rows = headFriends->font(0);
    auto sizedRowFont = [&rows](int size) {
        QFont f = rows;
        if (size > 0)
            f.setPointSize(size);
        return f;
    };
    for (QTTreeWidgetItem* head : {headFriends, headBlocked, headIgnored}) {
        if (head)
            head->setFont(0, sizedRowFont(pt + 2));
    }
    for (int g = 0; g < headFriends->childCount(); ++g) {
        QTreeWidgetItem* group = headFriends->child(g);
        group->setFont(0, sizedRowFont(pt + 1));
        for (int i = 0; i < group->childCount(); ++i)
            group->child(i)->setFont(0, sizedRowFont(pt));
    }
    for (QTTreeWidgetItem* head : {headBlocked, headIgnored}) {
        for (int i = 0; head && i < head->childCount(); ++i)
            head->child(i)->setFont(0, sizedRowFont(pt));
    }
    redoLayout(this);
}

// Sets every known record to status 19. Only records change: the icons and the hidden rows stay as
// they are until updatePlayerStatus or setupShowOnlineStatusForTree runs.
void QTTreeWidget::markOffline()
{
    if (!headFriends)
        return;
    const ConnectionStates offline = ConnectionStates(19);
    // Going over the rows is enough for friends, as the tables share their records.
    for (QTTreeWidgetItem* group : qAsConst(groupItems)) {
        for (int i = 0; i < group->childCount(); ++i) {
            if (PlayerItem* p = row(group->child(i))->player)
                p->status = offline;
        }
    }
    for (QTTreeWidgetItem* head : {headBlocked, headIgnored}) {
        for (int i = 0; head && i < head->childCount(); ++i) {
            if (PlayerItem* p = row(head->child(i))->player)
                p->status = offline;
        }
    }
    // The listed copies of blocked and ignored players are the ones lookups and filters read.
    for (const PlayersById* table : {&blockedById, &ignoredById}) {
        for (PlayerItem* p : *table)
            p->status = offline;
    }
    // A record can remain listed under its name after its id has passed to another, so the name
    // tables are gone through too.
    for (const PlayersByName* table : {&blockedByName, &ignoredByName}) {
        for (PlayerItem* p : *table)
            p->status = offline;
    }
}

bool QTTreeWidget::updatePlayerStatus(uint userid, ConnectionStates status)
{
    bool found = false;
    QString nick;
    int icon = -1;
    // The same id can be a friend and also blocked or ignored, so every table is updated. If the
    // records differ, the name and icon of the last match are used for the rows.
    for (const PlayersById* table : {&friendsById, &blockedById, &ignoredById}) {
        PlayerItem* p = table->value(int(userid));
        if (p && p->userid) {
            p->status = status;
            nick = p->name;
            icon = p->icon;
            found = true;
        }
    }
    if (!found)
        return false;
    const QIcon rowIcon = getTreeIcon(status, icon);
    // Rows are found by nick, so the icon changes on each row with that text, but a record's
    // status changes only if its id matches.
    for (QTTreeWidgetItem* item : rowsWithText(nick)) {
        item->setIcon(0, rowIcon);
        // A blocked or ignored row carries its own copy of the record.
        if (item->player && item->player->userid == userid)
            item->player->status = status;
    }
    return true;
}

// Hides offline players when the filter is on and shows all rows when it is off. A row whose name
// has no record stays visible.
void QTTreeWidget::setRowsVisibleByPresence(QTTreeWidgetItem* head, const PlayersByName& byName, bool onlineOnly)
{
    for (int i = 0; head && i < head->childCount(); ++i) {
        QTreeWidgetItem* item = head->child(i);
        const PlayerItem* p = byName.value(item->text(0));
        item->setHidden(onlineOnly && p && isOffline(p));
    }
}

void QTTreeWidget::setupShowOnlineStatusForTree(bool onlineOnly, bool groupsToo)
{
    if (groupsToo) {
        for (QTTreeWidgetItem* group : qAsConst(groupItems)) {
            setRowsVisibleByPresence(group, friendsByName, onlineOnly);
            // Relies on the rows having been shown or hidden just above. A group disappears only
            // when the filter is on and none of its rows is left.
            bool anyShown = false;
            for (int i = 0; i < group->childCount(); ++i)
                anyShown = anyShown || !group->child(i)->isHidden();
            group->setHidden(onlineOnly && !anyShown);
        }
    }
    if (!blockedById.isEmpty())
        setRowsVisibleByPresence(headBlocked, blockedByName, onlineOnly);
    if (!ignoredById.isEmpty())
        setRowsVisibleByPresence(headIgnored, ignoredByName, onlineOnly);
}

void QTTreeWidget::setupKineticScrolling(QScrollArea* area)
{
    if (!area)
        return;
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    // The scroller that the gesture drives is the viewport's.
    QScroller* scroller = QScroller::scroller(area->viewport());
    // This is a copy, so the changes take effect only when it is set again at the end. Both
    // policies stop the content from being dragged past its edges.
    QScrollerProperties properties = scroller->scrollerProperties();
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                               QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
    scroller->setScrollerProperties(properties);
}

QIcon QTTreeWidget::getIcon(int n) const
{
    return QIcon(n < 1 ? QStringLiteral(":/empty.png") : QStringLiteral(":/%1.png").arg(n));
}

QIcon QTTreeWidget::generateIcon(ConnectionStates status, int icon) const
{
    return getTreeIcon(status, icon);
}

QIcon QTTreeWidget::getStatusIcon(ConnectionStates status) const
{
    return QIcon(QPixmap::fromImage(getStatusImage(status)));
}

QIcon QTTreeWidget::generateHeaderIcon(int n)
{
    qvlInitResources();
    // The icon may return a smaller picture than asked for. Drawing it on a cleared 19 by 19 image
    // gives every header icon the same size.
    const QPixmap picture = QIcon(QStringLiteral(":/%1.png").arg(n)).pixmap(19, 19, QIcon::Normal, QIcon::Off);
    QImage image(19, 19, QImage::Format_ARGB32);
    image.fill(0);
    {
        // The inner block ends the painter before the image is read again for the colour key.
        QPainter painter(&image);
        painter.drawPixmap(0, 0, picture);
    }
    return QIcon(QPixmap::fromImage(applyColourKey(image)));
}
