/*
 * Keeps friend, blocked and ignored players in three hashes by user id and derives from them the
 * sorted groups that a view reads as one flat list. An edit such as a block or a status report
 * changes the records first, then refiles everything: groupPopList empties the groups and id lists
 * and passes the records to addtoLobbyList inside one model reset. New friends only start a timer,
 * so their rows need a running event loop. rowCount, data and rowOfMember share the same row
 * arithmetic and have to change together.
 */
#include "friendsList.h"

#include "QT_ClientWindow.h"

#include <algorithm>

const QString friendsList::blockedGroupName = QStringLiteral("Blocked Players");
const QString friendsList::ignoredGroupName = QStringLiteral("Ignore In Lobby");
// The keys have to stay below the names: statics of one source file are initialised from top to
// bottom, so a key placed higher would read a string not yet constructed.
const QString friendsList::blockedGroupKey = QString(25, QLatin1Char('_')) + friendsList::blockedGroupName;
const QString friendsList::ignoredGroupKey = QString(25, QLatin1Char('_')) + friendsList::ignoredGroupName;

namespace
{

// The page's "Show Only Online" option.
constexpr uint32_t kShowOnlyOnline = 0x10000;

bool isOfflineStatus(ConnectionStates status)
{
    return status == CS_FREE || status == CS_APPEAR_OFFLINE;
}

// Case-insensitive order of two names with every "_" read as a space, so that "ann_b" sorts as
// "ann b". Compares in place: a rebuild of a large group makes many of these comparisons.
int compareFoldedNames(const QString& a, const QString& b)
{
    // A space (32) sorts before letters and digits, so "ann_b" comes before "anna": they differ at
    // index 3, where 32 is less than 97.
    const auto fold = [](QChar c) { return c == QLatin1Char('_') ? ushort(' ') : c.toCaseFolded().unicode(); };
    const int n = std::min(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const ushort ca = fold(a.at(i));
        const ushort cb = fold(b.at(i));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Takes the place of a member in an empty blocked or ignored set. data() reads a header's text
// from the group's first member, so a group needs one to show its name.
PlayerItem placeholder(const QString& groupName)
{
    PlayerItem p(0, "", nullptr, 0, 0, 0, 0, 0);
    p.groupName = groupName;
    return p;
}

QString statusPicture(ConnectionStates status)
{
    switch (status) {
    case CS_FREE:
    case CS_APPEAR_OFFLINE:
        return QStringLiteral("Ico__Overlay_Offline.png");
    case CS_BUSY:
        return QStringLiteral("Ico__Overlay_Busy.png");
    case CS_DND:
        return QStringLiteral("Ico__Overlay_DND.png");
    default:
        return QStringLiteral("Ico__Overlay_Online.png");
    }
}

} // namespace

friendsList::friendsList() : QAbstractListModel(nullptr)
{
    refileTimer.setSingleShot(true);
    refileTimer.setInterval(0);
    connect(&refileTimer, &QTimer::timeout, this, [this] { rebuild(); });
    resetFriends();
}

friendsList::~friendsList() = default;

int friendsList::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // A friend added but not yet filed is no row: it shows after the next rebuild.
    int rows = 0;
    for (const QList<PlayerItem>& members : groups)
        rows += members.size() + 1;
    return rows;
}

int friendsList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QHash<int, QByteArray> friendsList::roleNames() const
{
    return {
        {IdRole, "IdRole"},
        {UserNameRole, "UserNameRole"},
        {IconStatusRole, "IconStatusRole"},
        {IconPlayerRole, "IconPlayerRole"},
        {GroupNameRole, "GroupNameRole"},
        {UserIDRole, "UserIDRole"},
    };
}

QVariant friendsList::data(const QModelIndex& index, int role) const
{
    // Turns away the standard Qt roles as well, so that below and in memberData the default case
    // can only be UserIDRole.
    if (!index.isValid() || index.column() != 0 || role < IdRole || role > UserIDRole)
        return QVariant();
    const int row = index.row();
    if (row < 0)
        return QVariant();
    int start = 0;
    for (const QList<PlayerItem>& members : groups) {
        // A group covers the rows from start to start + size, header first. With groups of 2 and 3
        // members, row 4 is past the first group (4 > 2), start becomes 3, and r = 1 picks the
        // first member of the second group.
        if (row <= start + members.size()) {
            const int r = row - start;
            if (r > 0)
                return memberData(members.at(r - 1), role, row);
            // The map key won't do as the text: for the blocked and ignored groups it begins with
            // the underscores that only serve the sorting.
            const QString groupName = members.isEmpty() ? QString() : members.first().groupName;
            switch (role) {
            case IdRole:
                return row;
            case UserNameRole:
            case GroupNameRole:
                return groupName;
            case IconStatusRole:
                return QString();
            case IconPlayerRole:
                return QStringLiteral("0.png");
            default: // UserIDRole
                return -1;
            }
        }
        start += members.size() + 1;
    }
    return QVariant();
}

int friendsList::rowOfMember(qint64 userId, const QString& groupName) const
{
    int start = 0;
    for (const QList<PlayerItem>& members : groups) {
        // Compares the shown name, not the map key. The search goes on after a miss because a
        // friend group may carry the same shown name as the blocked or ignored group under a
        // different key.
        if (!members.isEmpty() && members.first().groupName == groupName) {
            if (userId == -1)
                return start;
            for (int i = 0; i < members.size(); ++i) {
                if (qint64(members.at(i).userid) == userId)
                    return start + 1 + i;
            }
        }
        start += members.size() + 1;
    }
    return -1;
}

QVariant friendsList::memberData(const PlayerItem& member, int role, int row) const
{
    switch (role) {
    case IdRole:
        return row;
    case UserNameRole:
        return member.name;
    case IconStatusRole:
        return statusPicture(member.status);
    case IconPlayerRole:
        return QStringLiteral("%1.png").arg(qAbs(int(member.icon)));
    case GroupNameRole:
        return member.groupName;
    default: // UserIDRole
        return uint(member.userid);
    }
}

QList<ulong>& friendsList::idsOfKind(int kind)
{
    switch (kind) {
    case FriendKind:
        return friendsIds;
    case BlockedKind:
        return blockedIds;
    default:
        return ignoredIds;
    }
}

// Places one record in its group and notes its id. Returns false only for an id already noted
// under this kind, which is why groupPopList empties the id lists before filing; a record held
// back by the option still returns true.
bool friendsList::addtoLobbyList(const PlayerItem& record, int kind)
{
    QList<ulong>& ids = idsOfKind(kind);
    if (ids.contains(record.userid))
        return false;
    // Decided before groups is touched: a friend group whose members are all offline gets no entry
    // and so no header row. Without a parentWindow the option counts as off.
    if (parentWindow && (parentWindow->systemOptions & kShowOnlyOnline) && isOfflineStatus(record.status))
        return true;

    const QString key =
        kind == FriendKind ? record.groupName : (kind == BlockedKind ? blockedGroupKey : ignoredGroupKey);
    QList<PlayerItem>& members = groups[key];
    // Weight descending, then folded name ascending; the record goes before its equals. The group
    // is kept in that order, so the first member it goes before is found by bisection.
    const auto staysBefore = [&record](const PlayerItem& member) {
        // With bob (41), ann (0) and cat (0) filed, a record bea (0) passes bob by weight and ann
        // by name, stops at cat and is inserted at index 2.
        if (member.sortOrder != record.sortOrder)
            return member.sortOrder > record.sortOrder;
        return compareFoldedNames(member.name, record.name) < 0;
    };
    const auto at = std::partition_point(members.begin(), members.end(), staysBefore);
    members.insert(at, record);
    ids.append(record.userid);
    return true;
}

void friendsList::groupPopList(friendsList::groupOrder newGroupOrder)
{
    if (newGroupOrder != GroupOrderKeep)
        currentGroupOrder = newGroupOrder;
    refileTimer.stop();

    // Views must not read rows while the groups are half filled, so all clearing and filing stays
    // between this call and endResetModel.
    beginResetModel();
    friendsIds.clear();
    ignoredIds.clear();
    blockedIds.clear();
    for (QList<ulong>& list : displayGroupIds)
        list.clear();
    groups.clear();

    for (auto it = friendsPlayers.cbegin(); it != friendsPlayers.cend(); ++it)
        addtoLobbyList(it.value(), FriendKind);
    // The placeholder passes through the same filing as a real record but never enters
    // blockedPlayers, so getBlockedFriendsCount still answers 0.
    if (blockedPlayers.isEmpty()) {
        addtoLobbyList(placeholder(blockedGroupName), BlockedKind);
    } else {
        for (auto it = blockedPlayers.cbegin(); it != blockedPlayers.cend(); ++it)
            addtoLobbyList(it.value(), BlockedKind);
    }
    if (ignoredPlayers.isEmpty()) {
        addtoLobbyList(placeholder(ignoredGroupName), IgnoredKind);
    } else {
        for (auto it = ignoredPlayers.cbegin(); it != ignoredPlayers.cend(); ++it)
            addtoLobbyList(it.value(), IgnoredKind);
    }
    endResetModel();
}

// Leaves no rows at all: nothing is filed afterwards, so even the blocked and ignored groups stay
// away until the next rebuild. clearTree, in contrast, ends with a rebuild.
void friendsList::resetFriends()
{
    refileTimer.stop();
    beginResetModel();
    friendsPlayers.clear();
    blockedPlayers.clear();
    ignoredPlayers.clear();
    friendsIds.clear();
    ignoredIds.clear();
    blockedIds.clear();
    for (QList<ulong>& list : displayGroupIds)
        list.clear();
    groups.clear();
    endResetModel();
}

// Keeps one record per id; false when the id already has one. The id lists follow at the rebuild.
bool friendsList::fileRecord(QHash<ulong, PlayerItem>& records, const PlayerItem& player)
{
    if (records.contains(player.userid))
        return false;
    records.insert(player.userid, player);
    return true;
}

// By the record, not the id lists: a record the "Show Only Online" option keeps out of them goes too.
bool friendsList::dropRecord(QList<ulong>& ids, QHash<ulong, PlayerItem>& records, ulong id)
{
    ids.removeAll(id);
    return records.remove(id) > 0;
}

// A new friend, or a known one the server reports again (moved to another group, renamed): the
// report's record holds.
void friendsList::addToFriendsList(PlayerItem player)
{
    auto it = friendsPlayers.find(player.userid);
    if (it != friendsPlayers.end() && it->name == player.name && it->groupName == player.groupName &&
        it->status == player.status && it->permits == player.permits && it->sortOrder == player.sortOrder &&
        it->icon == player.icon)
        return;
    // Tested before the insert below, which can invalidate the iterator. The id is listed at once,
    // so inFriendsList knows the friend before the rebuild has made a row.
    if (it == friendsPlayers.end())
        friendsIds.append(player.userid);
    friendsPlayers.insert(player.userid, player);
    if (!refileTimer.isActive())
        refileTimer.start();
}

void friendsList::removeFromFriendsList(ulong id)
{
    if (dropRecord(friendsIds, friendsPlayers, id))
        rebuild();
}

void friendsList::addToBlockedList(PlayerItem player)
{
    // Whatever group the caller set is replaced: the header text and rowOfMember go by this field,
    // while the map key follows from the kind.
    player.groupName = blockedGroupName;
    if (fileRecord(blockedPlayers, player))
        rebuild();
}

void friendsList::removeFromBlockedList(ulong id)
{
    if (dropRecord(blockedIds, blockedPlayers, id))
        rebuild();
}

void friendsList::addToIgnoreList(PlayerItem player)
{
    player.groupName = ignoredGroupName;
    if (fileRecord(ignoredPlayers, player))
        rebuild();
}

void friendsList::removeFromIgnoreList(ulong id)
{
    if (dropRecord(ignoredIds, ignoredPlayers, id))
        rebuild();
}

void friendsList::updateFriendsStatus(ulong id, ConnectionStates status)
{
    if (getLobbyPlayerNamebyUserid(id).isEmpty())
        return;
    for (QHash<ulong, PlayerItem>* records : {&friendsPlayers, &blockedPlayers, &ignoredPlayers}) {
        auto it = records->find(id);
        if (it != records->end())
            it->status = status;
    }
    rebuild();
}

void friendsList::clearTree(ClearTreeOptions option)
{
    // Every record of the list, those the "Show Only Online" option keeps out of the rows too.
    if (option == ClearAll || option == ClearFriends) {
        friendsPlayers.clear();
        friendsIds.clear();
    }
    if (option == ClearAll || option == ClearBlocked) {
        blockedPlayers.clear();
        blockedIds.clear();
    }
    if (option == ClearAll || option == ClearIgnored) {
        ignoredPlayers.clear();
        ignoredIds.clear();
    }
    rebuild();
}

QList<uint> friendsList::getGroupList(QString group) const
{
    QList<uint> ids;
    const auto it = groups.constFind(group);
    if (it == groups.cend())
        return ids;
    ids.reserve(it->size());
    for (const PlayerItem& member : *it)
        ids.append(member.userid);
    return ids;
}

long friendsList::getLobbyUseridByPlayerName(QString name) const
{
    for (const QHash<ulong, PlayerItem>* records : {&friendsPlayers, &blockedPlayers, &ignoredPlayers}) {
        long found = -1;
        for (const PlayerItem& p : *records) {
            // No early exit: if two records of one set differ only in the case of the name, the
            // last one in hash order is returned.
            if (p.name.compare(name, Qt::CaseInsensitive) == 0)
                found = long(p.userid);
        }
        if (found != -1)
            return found;
    }
    return -1;
}

QString friendsList::getLobbyPlayerNamebyUserid(ulong id) const
{
    const PlayerItem* p = friendRecord(id);
    return p ? p->name : QString();
}

QString friendsList::normalizeUserName(QString name) const
{
    const long id = getLobbyUseridByPlayerName(name);
    // The id may come from a blocked or ignored record; without a friend record the name comes
    // back as given. For a friend Ann, "ANN" becomes "Ann".
    const PlayerItem* p = id < 0 ? nullptr : friendRecord(ulong(id));
    return p ? p->name : name;
}

bool friendsList::inFriendsList(QString uname) const
{
    return friendsIds.contains(ulong(getLobbyUseridByPlayerName(uname)));
}

bool friendsList::inIgnoreList(QString uname) const
{
    return ignoredIds.contains(ulong(getLobbyUseridByPlayerName(uname)));
}

bool friendsList::inBlockedList(QString uname) const
{
    return blockedIds.contains(ulong(getLobbyUseridByPlayerName(uname)));
}

int friendsList::getOnlineFriendsCount() const
{
    int online = 0;
    for (const PlayerItem& p : friendsPlayers) {
        if (!isOfflineStatus(p.status))
            ++online;
    }
    return online;
}

// The pointer leads into the hash: use it at once, since adding or removing a friend may leave it
// dangling.
PlayerItem* friendsList::friendRecord(ulong id)
{
    auto it = friendsPlayers.find(id);
    return it == friendsPlayers.end() ? nullptr : &*it;
}

const PlayerItem* friendsList::friendRecord(ulong id) const
{
    auto it = friendsPlayers.constFind(id);
    return it == friendsPlayers.cend() ? nullptr : &*it;
}
