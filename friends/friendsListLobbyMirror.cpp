// The operations that friendsList shares with the lobby's population list: they read and write
// the friend records only and answer zero or empty values for anyone else.
#include "friendsList.h"

#include <QStringList>

// Touches the record alone: no role of data() shows ratings, so neither a rebuild nor dataChanged
// is needed.
void friendsList::updateRatings(ulong id, int a, int b, int c, int d, int e, int f, int g, int h)
{
    PlayerItem* p = friendRecord(id);
    if (!p)
        return;
    // The lobby's rating command sends the values in this order.
    p->ratings[6] = a;
    p->ratings[4] = b;
    p->ratings[3] = c;
    p->ratings[1] = d;
    p->ratings[5] = e;
    p->ratings[2] = f;
    p->ratings[0] = g;
    p->ratings[7] = h;
}

void friendsList::updateRanking(ulong id, int r)
{
    if (PlayerItem* p = friendRecord(id))
        p->ranking = r;
}

int friendsList::getPlayerRatings(ulong id, int* p1, int* p2, int* p3, int* p4, int* p5, int* p6) const
{
    static const int none[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    const PlayerItem* p = friendRecord(id);
    const int* values = p ? p->ratings : none;
    int* const out[6] = {p1, p2, p3, p4, p5, p6};
    // Picks the slots in the order callers expect, not the one updateRatings takes. After
    // updateRatings(id, 10, 20, 30, 40, 50, 60, 70, 80) the outputs p1 to p6 are 10, 40, 60, 30,
    // 20 and 80, and the return value is 70; the 50 in slot 5 is not handed out.
    const int from[6] = {6, 1, 2, 3, 4, 7};
    for (int i = 0; i < 6; ++i) {
        // A null pointer skips that value. For an unknown id the others are set to 0 rather than
        // left as they were.
        if (out[i])
            *out[i] = values[from[i]];
    }
    return values[0];
}

int friendsList::getPlayerRanking(ulong id) const
{
    const PlayerItem* p = friendRecord(id);
    return p ? p->ranking : 0;
}

ushort friendsList::getPlayerSortOrder(ulong id) const
{
    const PlayerItem* p = friendRecord(id);
    return p ? p->sortOrder : 0;
}

uint friendsList::getPlayerPermits(ulong id) const
{
    const PlayerItem* p = friendRecord(id);
    return p ? p->permits : 0;
}

short friendsList::getLobbyPlayerIconbyUserid(ulong id) const
{
    const PlayerItem* p = friendRecord(id);
    return p ? p->icon : 0;
}

PlayerItem friendsList::retrievePlayerItem(ulong id) const
{
    const PlayerItem* p = friendRecord(id);
    return p ? *p : PlayerItem();
}

bool friendsList::inAnyFriendsList(ulong id) const
{
    return friendsIds.contains(id) || blockedIds.contains(id) || ignoredIds.contains(id);
}

bool friendsList::inList(ulong id, int kind) const
{
    // Kind is private, so outside callers pass plain numbers: 0 for friends, 1 for blocked, and
    // any other value asks the ignored list.
    switch (kind) {
    case BlockedKind:
        return blockedIds.contains(id);
    case FriendKind:
        return friendsIds.contains(id);
    default:
        return ignoredIds.contains(id);
    }
}

bool friendsList::inBlockedList(ulong id) const
{
    return blockedIds.contains(id);
}

bool friendsList::inIgnoreList(ulong id) const
{
    return ignoredIds.contains(id);
}

void friendsList::announceRecordsChanged()
{
    // Every row may show the record; the rows end one before the count and the list has one column.
    const int rows = rowCount();
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, 0));
}

void friendsList::updateLobbyList(int id, ushort status)
{
    // The id arrives signed; widened as such it never matches a 32-bit id when negative.
    PlayerItem* p = friendRecord(ulong(long(id)));
    if (!p)
        return;
    p->status = ConnectionStates(quint32(status));
    announceRecordsChanged();
}

void friendsList::updateLobbyList(int id, QString name, int permits, short sortOrder, int icon)
{
    Q_UNUSED(name)
    PlayerItem* p = friendRecord(ulong(long(id)));
    if (!p)
        return;
    p->permits = quint32(permits);
    p->sortOrder = quint16(sortOrder);
    // Only the low 16 bits count, read as signed: 65535 becomes -1 and 70000 becomes 4464.
    p->icon = qint16(quint16(uint(icon) & 0xFFFF));
    announceRecordsChanged();
}

void friendsList::removeFromLobby(uint id)
{
    if (!friendsPlayers.remove(id))
        return;
    for (QList<ulong>& list : displayGroupIds) {
        if (list.removeOne(id))
            break;
    }
    // Filing starts from emptied id lists, so the id also leaves friendsIds here without being
    // removed by hand.
    rebuild();
}

QString friendsList::getLobbyPlayerNamebyIndex(int index) const
{
    if (index < 0 || !friendsPlayers.contains(ulong(index)) || index >= displayGroupIds[0].size())
        return QString();
    const PlayerItem* p = friendRecord(displayGroupIds[0].at(index));
    return p ? p->name : QString();
}

void friendsList::markAllOffline()
{
    // getOnlineFriendsCount answers 0 at once; the rows follow at the next rebuild, as none is
    // started here.
    for (PlayerItem& p : friendsPlayers)
        p.status = CS_FREE;
}

void friendsList::updateModeratedNode(ulong id, short node)
{
    if (PlayerItem* p = friendRecord(id))
        p->moderatedNode = node;
    rebuild();
}

bool friendsList::isAskingOrModerating(ulong id) const
{
    const PlayerItem* p = friendRecord(id);
    // Read as unsigned, -1 is 65535 and -2 is 65534, so these two values pass and -3 (65533)
    // doesn't; isModerating accepts -1 alone.
    return p && quint16(p->moderatedNode) > 65533;
}

bool friendsList::isModerating(ulong id) const
{
    const PlayerItem* p = friendRecord(id);
    return p && p->moderatedNode == -1;
}

void friendsList::addUserToTable(ulong id, int table, int seat)
{
    const int key = table - 1;
    atTableTrack place;
    place.place = seat >= 0 ? seat - 1 : seat;
    auto user = tableTrack.find(id);
    if (user != tableTrack.end()) {
        // The first place at a table stands: a repeated report changes neither the seat nor a
        // countdown already running.
        if (!user->contains(key))
            user->insert(key, place);
        return;
    }
    tableTrack.insert(id, TablePlaces{{key, place}});
    rebuild();
}

void friendsList::removeUserFromTable(ulong id, int table)
{
    auto user = tableTrack.find(id);
    if (user == tableTrack.end() || !user->remove(table - 1))
        return;
    // Keeps users without a table out of tableTrack, so a user found there has at least one place.
    if (user->isEmpty())
        tableTrack.erase(user);
    rebuild();
}

friendsList::TablePlaces friendsList::getTableList(ulong id, int count)
{
    auto user = tableTrack.find(id);
    if (user == tableTrack.end())
        return TablePlaces();
    for (atTableTrack& place : *user) {
        // Each call takes one off, so this is no plain query: with count 5 the first call returns
        // 4 and the next 3, whatever count that one passes.
        if (place.countdown == -1)
            place.countdown = count;
        --place.countdown;
    }
    return *user;
}

QString friendsList::retrieveDelimitedFriendsList(QString unused, int mode) const
{
    Q_UNUSED(unused)
    QStringList parts;
    if (mode == 0) {
        // Names and ids alternate in one flat string, such as "Ann|1001|Bob|1002". This mode
        // leaves out friends the online option held back at the last rebuild; the other takes
        // every record.
        for (ulong id : friendsIds)
            parts << getLobbyPlayerNamebyUserid(id) << QString::number(id);
    } else {
        for (auto it = friendsPlayers.cbegin(); it != friendsPlayers.cend(); ++it)
            parts << it->name << QString::number(it.key());
    }
    return parts.join(QLatin1Char('|'));
}
