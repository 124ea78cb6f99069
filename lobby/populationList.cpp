/*
 * Shows the members of a lobby as one flat list, split into groups that each begin with a header
 * row. Players are kept by id and groupLists holds only ids, so rowInfo() turns a row into a group
 * and an id, which data() then looks up. file() puts one player into a group, and regroup()
 * empties the groups and files all players again. sortedFor holds the sort order the groups are
 * known to follow, or -1 once a value used for sorting has changed.
 */
#include "populationList.h"

#include <algorithm>

namespace
{

quint64 widened(int userid)
{
    // Sign-extends: -1 becomes 0xFFFFFFFFFFFFFFFF, not 0xFFFFFFFF, so a negative id finds only a
    // key widened the same way.
    return quint64(qint64(userid));
}

QString statusPicture(int status)
{
    switch (status) {
    case 17:
        return QStringLiteral("Ico__Overlay_Busy.png");
    case 18:
        return QStringLiteral("Ico__Overlay_DND.png");
    case 19:
    // 0 is the value markAllOffline writes; codes not listed here show as online.
    case 0:
        return QStringLiteral("Ico__Overlay_Offline.png");
    default:
        return QStringLiteral("Ico__Overlay_Online.png");
    }
}

} // namespace

populationList::populationList()
{
    resetPop();
}

int populationList::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Four headers are counted even when two or three groups are shown, which leaves rows past the
    // last group. The count is thus at least 4, and allDataChanged has a valid last index.
    return groupLists[0].size() + groupLists[1].size() + groupLists[2].size() + groupLists[3].size() + 4;
}

int populationList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1;
}

QHash<int, QByteArray> populationList::roleNames() const
{
    return {{IdRole, "IdRole"},
            {UserNameRole, "UserNameRole"},
            {IconStatusRole, "IconStatusRole"},
            {IconPlayerRole, "IconPlayerRole"}};
}

populationList::RowInfo populationList::rowInfo(int row) const
{
    RowInfo info;
    int first = 0; // the header row of the group
    const int groups = moderated ? 4 : (currentGroupOrder == GroupByFriends ? 3 : 2);
    for (int g = 0; g < groups; ++g) {
        const QList<quint64>& list = groupLists[g];
        if (row == first)
            return {RowKind::Header, g, 0};
        // With 2 players in group 0 and 3 in group 1, row 3 is the second header and row 4 is
        // list.at(4 - 3 - 1), the first player of group 1. If only two groups are shown, rows 7
        // and 8 are left over.
        if (row <= first + list.size())
            return {RowKind::Player, g, list.at(row - first - 1)};
        first += list.size() + 1;
    }
    return info;
}

QVariant populationList::data(const QModelIndex& index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= rowCount() || role < IdRole || role > IconPlayerRole)
        return QVariant();
    if (role == IdRole)
        return row;
    const RowInfo info = rowInfo(row);
    if (info.kind == RowKind::Header) {
        if (role == IconStatusRole)
            return QString();
        if (role == IconPlayerRole)
            return QStringLiteral("0.png");
        static const char* const moderatedNames[4] = {"Moderator", "Asking", "Waiting", "Watching"};
        static const char* const playingNames[4] = {"Playing", "Watching", "Players", "Watching"};
        static const char* const friendsNames[4] = {"Friends", "Velmor Crew", "Players", "Watching"};
        if (moderated)
            return QString::fromLatin1(moderatedNames[info.group]);
        if (info.group >= 2)
            return QString::fromLatin1(friendsNames[info.group]);
        if (currentGroupOrder == GroupByPlaying)
            return QString::fromLatin1(playingNames[info.group]);
        if (currentGroupOrder == GroupByFriends)
            return QString::fromLatin1(friendsNames[info.group]);
        return QString();
    }
    if (info.kind == RowKind::Empty)
        return QString();
    const auto it = players.constFind(info.id);
    if (it == players.constEnd())
        return QString();
    if (role == UserNameRole)
        return it->name;
    if (role == IconStatusRole)
        return statusPicture(int(it->status));
    return QStringLiteral("%1.png").arg(qAbs(int(it->icon)));
}

// Builds the key for sorting by name: Big_Bob becomes "big bob", so an underscore sorts as a
// space. place() stores it, which saves folding at each comparison.
QString populationList::sortName(const QString& name)
{
    QString s = name;
    s.replace(QLatin1Char('_'), QLatin1Char(' '));
    // Folded one code unit (or surrogate pair) at a time, as QString's case-blind comparison does,
    // so that comparing folded names exactly gives the same order.
    QChar* d = s.data();
    const int n = s.size();
    for (int i = 0; i < n; ++i) {
        if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate()) {
            const uint folded = QChar::toCaseFolded(QChar::surrogateToUcs4(d[i], d[i + 1]));
            d[i] = QChar(QChar::highSurrogate(folded));
            d[i + 1] = QChar(QChar::lowSurrogate(folded));
            ++i;
        } else {
            d[i] = d[i].toCaseFolded();
        }
    }
    return s;
}

// Whether the newcomer p goes ahead of the filed player id. A full tie gives true, so he lands
// before his equals. The id must already be in players and sortNames, because the lookups are used
// without a check.
bool populationList::belongsBefore(const PlayerItem& p, const QString& pKey, quint64 id) const
{
    const PlayerItem& e = *players.constFind(id);
    switch (currentSortOrder) {
    case SortByWeight:
        if (p.sortOrder != e.sortOrder)
            return p.sortOrder > e.sortOrder;
        return QString::compare(pKey, *sortNames.constFind(id), Qt::CaseSensitive) <= 0;
    case SortByRating:
        return quint32(p.ratings[0]) >= quint32(e.ratings[0]);
    default:
        // Low numbers come first. The comparison is unsigned, so a ranking of -1 counts as
        // 4294967295 and goes last.
        return quint32(p.ranking) <= quint32(e.ranking);
    }
}

// Puts the id into one group without telling the views, so callers wrap it in a model reset. A
// player whose node, group order or sort order fits no case gets no row but stays in players.
void populationList::file(quint64 id, const PlayerItem& p)
{
    if (moderated) {
        int group;
        // The nodes follow the order of the moderated headers, and 0 joins -4 in the last group.
        // These groups are not sorted.
        switch (p.moderatedNode) {
        case -1:
            group = 0;
            break;
        case -2:
            group = 1;
            break;
        case -3:
            group = 2;
            break;
        case -4:
        case 0:
            group = 3;
            break;
        default:
            return;
        }
        groupLists[group].append(id);
        return;
    }
    // Under GroupByFriends a friend, blocked or ignored id goes to group 0 before the weight is
    // looked at. Of the others, weight 41 goes to group 1 and weight 40 to group 2.
    int group;
    if (currentGroupOrder == GroupByPlaying)
        group = atTable.contains(id) ? 0 : 1;
    else if (currentGroupOrder == GroupByFriends)
        group = inAnyFriendsList(id) ? 0 : (p.sortOrder >= 41 ? 1 : 2);
    else
        return;
    if (currentSortOrder < SortByWeight || currentSortOrder > SortByRanking)
        return;
    QList<quint64>& list = groupLists[group];
    const QString& key = *sortNames.constFind(id);
    // True for entries that stay ahead of the newcomer. With weights 50, 41 and 10, a newcomer of
    // 20 passes the first two and goes in at position 2.
    const auto after = [&](quint64 e) { return !belongsBefore(p, key, e); };
    // A list known to be in order is split by the same test in log time; otherwise the first
    // entry the newcomer belongs before is looked for from the front.
    const auto at = sortedFor == currentSortOrder ? std::partition_point(list.begin(), list.end(), after)
                                                  : std::find_if_not(list.begin(), list.end(), after);
    list.insert(at, id);
}

// Stores the player and his sort key before filing, because file() reads the key back. An id
// already present keeps its old data.
bool populationList::place(const PlayerItem& p)
{
    const quint64 id = p.userid;
    if (players.contains(id))
        return false;
    players.insert(id, p);
    sortNames.insert(id, sortName(p.name));
    file(id, p);
    return true;
}

void populationList::regroup(int g)
{
    currentGroupOrder = g;
    for (QList<quint64>& list : groupLists)
        list.clear();
    // Set before filing: empty lists are in order under any sort and each insertion keeps them so,
    // which lets file() use the log-time search from the start.
    sortedFor = currentSortOrder;
    for (auto it = players.cbegin(); it != players.cend(); ++it)
        file(it.key(), it.value());
}

void populationList::allDataChanged()
{
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

void populationList::groupPopList(groupOrder g)
{
    beginResetModel();
    regroup(g);
    endResetModel();
}

void populationList::resetPop()
{
    beginResetModel();
    players.clear();
    sortNames.clear();
    for (QList<quint64>& list : groupLists)
        list.clear();
    friendIds.clear();
    blockedIds.clear();
    ignoreIds.clear();
    lobbyWindow = nullptr;
    sortedFor = currentSortOrder;
    endResetModel();
}

bool populationList::addtoLobbyList(const PlayerItem& p)
{
    // Tested before the reset, so a duplicate does not make the views reload.
    if (players.contains(p.userid))
        return false;
    beginResetModel();
    place(p);
    endResetModel();
    return true;
}

// Files everybody again, unlike addtoLobbyList, so players whose weight, rating or ranking has
// changed since the last rebuild move as well.
bool populationList::addAndRegroup(const PlayerItem& p)
{
    if (players.contains(p.userid))
        return false;
    beginResetModel();
    place(p);
    regroup(currentGroupOrder);
    endResetModel();
    return true;
}

void populationList::removeFromLobby(unsigned int userid)
{
    if (!players.contains(userid))
        return;
    beginResetModel();
    // The id leaves both tables together. The friend, blocked and ignored ids stay, so a returning
    // player is grouped by them again.
    players.remove(userid);
    sortNames.remove(userid);
    for (QList<quint64>& list : groupLists) {
        if (list.removeOne(userid))
            break;
    }
    regroup(currentGroupOrder);
    endResetModel();
}

void populationList::markAllOffline()
{
    for (PlayerItem& p : players)
        p.status = ConnectionStates(0);
    // Status takes no part in grouping or sorting, so a repaint is enough and no rebuild is
    // needed.
    allDataChanged();
}

void populationList::updateLobbyList(int userid, unsigned short status)
{
    const auto it = players.find(widened(userid));
    if (it == players.end())
        return;
    it->status = ConnectionStates(status);
    allDataChanged();
}

void populationList::updateLobbyList(int userid, QString, int permits, short sortWeight, int icon)
{
    const auto it = players.find(widened(userid));
    if (it == players.end())
        return;
    it->permits = quint32(permits);
    it->sortOrder = quint16(sortWeight);
    it->icon = qint16(icon);
    // The player keeps his place until the next rebuild, so the group may now be out of order.
    sortedFor = -1;
    allDataChanged();
}

void populationList::updateRatings(quint64 userid, int r1, int r2, int r3, int r4, int r5, int r6, int r7, int r8)
{
    const auto it = players.find(userid);
    if (it == players.end())
        return;
    // The slots do not follow the argument order: r7 lands in ratings[0], the one that
    // SortByRating compares.
    qint32* r = it->ratings;
    r[6] = r1;
    r[4] = r2;
    r[3] = r3;
    r[1] = r4;
    r[5] = r5;
    r[2] = r6;
    r[0] = r7;
    r[7] = r8;
    // data() shows no rating, so no signal is sent. The -1 makes file() search from the front
    // until the next regroup().
    sortedFor = -1;
}

void populationList::updateRanking(quint64 userid, int ranking)
{
    const auto it = players.find(userid);
    if (it == players.end())
        return;
    it->ranking = ranking;
    sortedFor = -1;
}

void populationList::updateModeratedNode(quint64 userid, short node)
{
    beginResetModel();
    const auto it = players.find(userid);
    if (it != players.end())
        it->moderatedNode = node;
    regroup(currentGroupOrder);
    endResetModel();
}

// Returns ratings[0] and hands six others out through the pointers, each of which may be null. In
// terms of updateRatings, a to f are its r1, r4, r6, r3, r2 and r8. An unknown id reads a default
// PlayerItem.
int populationList::getPlayerRatings(quint64 userid, int* a, int* b, int* c, int* d, int* e, int* f) const
{
    static const PlayerItem none;
    const auto it = players.constFind(userid);
    const PlayerItem& p = it == players.constEnd() ? none : *it;
    int* outputs[6] = {a, b, c, d, e, f};
    const int ratingIndex[6] = {6, 1, 2, 3, 4, 7};
    for (int i = 0; i < 6; ++i) {
        if (outputs[i])
            *outputs[i] = p.ratings[ratingIndex[i]];
    }
    return p.ratings[0];
}

int populationList::getPlayerRanking(quint64 userid) const
{
    const auto it = players.constFind(userid);
    return it == players.constEnd() ? 0 : it->ranking;
}

unsigned short populationList::getPlayerSortOrder(quint64 userid) const
{
    const auto it = players.constFind(userid);
    return it == players.constEnd() ? 0 : it->sortOrder;
}

unsigned int populationList::getPlayerPermits(quint64 userid) const
{
    const auto it = players.constFind(userid);
    return it == players.constEnd() ? 0 : it->permits;
}

bool populationList::isModerating(quint64 userid) const
{
    const auto it = players.constFind(userid);
    return it != players.constEnd() && it->moderatedNode == -1;
}

bool populationList::isAskingOrModerating(quint64 userid) const
{
    const auto it = players.constFind(userid);
    return it != players.constEnd() && (it->moderatedNode == -1 || it->moderatedNode == -2);
}

PlayerItem populationList::retrievePlayerItem(quint64 userid) const
{
    const auto it = players.constFind(userid);
    if (it != players.constEnd())
        return *it;
    return PlayerItem(0, "", nullptr, 0, 0, 0, 0, 0);
}

QString populationList::getLobbyPlayerNamebyUserid(quint64 userid) const
{
    const auto it = players.constFind(userid);
    return it == players.constEnd() ? QString() : it->name;
}

// Ignores case, but does not treat an underscore as a space the way sortName does. Of several
// matches the last one visited wins; -1 means none.
long populationList::getLobbyUseridByPlayerName(QString name) const
{
    long found = -1;
    for (const PlayerItem& p : players) {
        if (QString::compare(p.name, name, Qt::CaseInsensitive) == 0)
            found = long(p.userid);
    }
    return found;
}

QString populationList::normalizeUserName(QString name) const
{
    return getLobbyPlayerNamebyUserid(quint64(getLobbyUseridByPlayerName(name)));
}

unsigned short populationList::getLobbyPlayerIconbyUserid(quint64 userid) const
{
    const auto it = players.constFind(userid);
    return it == players.constEnd() ? 0 : quint16(it->icon);
}

QString populationList::getLobbyPlayerNamebyIndex(int index) const
{
    if (!players.contains(widened(index)) || index < 0 || index >= groupLists[0].size())
        return QString();
    return getLobbyPlayerNamebyUserid(groupLists[0].at(index));
}

void populationList::addToFriendsList(const PlayerItem& p)
{
    if (friendIds.contains(p.userid))
        return;
    beginResetModel();
    // Only the id is kept, so a friend need not be in the lobby; file() finds him here when he
    // joins.
    friendIds.append(p.userid);
    regroup(currentGroupOrder);
    endResetModel();
}

void populationList::addToBlockedList(const PlayerItem& p)
{
    if (!blockedIds.contains(p.userid))
        blockedIds.append(p.userid);
}

void populationList::addToIgnoreList(const PlayerItem& p)
{
    if (!ignoreIds.contains(p.userid))
        ignoreIds.append(p.userid);
}

void populationList::removeFromFriendsList(quint64 userid)
{
    if (!friendIds.contains(userid))
        return;
    beginResetModel();
    friendIds.removeAll(userid);
    regroup(currentGroupOrder);
    endResetModel();
}

void populationList::removeFromBlockedList(quint64 userid)
{
    if (!blockedIds.contains(userid))
        return;
    beginResetModel();
    blockedIds.removeAll(userid);
    regroup(currentGroupOrder);
    endResetModel();
}

void populationList::removeFromIgnoreList(quint64 userid)
{
    if (!ignoreIds.contains(userid))
        return;
    beginResetModel();
    ignoreIds.removeAll(userid);
    regroup(currentGroupOrder);
    endResetModel();
}

bool populationList::inAnyFriendsList(quint64 userid) const
{
    return friendIds.contains(userid) || blockedIds.contains(userid) || ignoreIds.contains(userid);
}

// Joins name and id pairs with bars, of the friends in mode 0 and otherwise of all players. A
// friend who is not in the lobby has an empty name: Ann with id 5 and an absent 7 give Ann|5||7.
QString populationList::retrieveDelimitedFriendsList(QString, int mode) const
{
    QStringList items;
    if (mode == 0) {
        for (quint64 id : friendIds)
            items << getLobbyPlayerNamebyUserid(id) << QString::number(id);
    } else {
        for (const PlayerItem& p : players)
            items << p.name << QString::number(p.userid);
    }
    return items.join(QLatin1Char('|'));
}

void populationList::addUserToTable(quint64 userid, int table, int seat)
{
    // Table and seat arrive 1-based and are stored 0-based, table 3 and seat 2 as 2 and 1. A
    // negative seat is kept as it is.
    const atTableTrack record{seat >= 0 ? seat - 1 : seat, -1};
    const auto it = atTable.find(userid);
    if (it != atTable.end()) {
        // Someone already at a table is in the playing group, so a further table needs no rebuild.
        // A table already recorded keeps its first record.
        if (!it->contains(table - 1))
            it->insert(table - 1, record);
        return;
    }
    beginResetModel();
    atTable.insert(userid, {{table - 1, record}});
    regroup(currentGroupOrder);
    endResetModel();
}

void populationList::removeUserFromTable(quint64 userid, int table)
{
    const auto it = atTable.find(userid);
    if (it == atTable.end() || !it->contains(table - 1))
        return;
    beginResetModel();
    it->remove(table - 1);
    // file() asks only whether atTable has the id, so an empty entry would keep the player in the
    // playing group.
    if (it->isEmpty())
        atTable.erase(it);
    regroup(currentGroupOrder);
    endResetModel();
}

// More than a lookup: each call lowers the countdown of each of the player's tables by one and
// returns a copy with the lowered values. The limit is read only when a countdown stands at -1;
// from there a limit of 3 gives 2, 1 and 0 on successive calls.
QHash<int, populationList::atTableTrack> populationList::getTableList(quint64 userid, int limit)
{
    const auto it = atTable.find(userid);
    if (it == atTable.end())
        return {};
    for (atTableTrack& record : *it) {
        if (record.idleCountdown == -1)
            record.idleCountdown = limit;
        record.idleCountdown -= 1;
    }
    return *it;
}
