#pragma once

#include "PlayerItem.h"
#include "QTTreeWidget.h" // ClearTreeOptions

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>

class QT_ClientWindow;

// The friends page's list: friend, blocked and ignored players filed into named groups and shown
// as one flat list, each group a header row followed by its members. Every change refiles all
// rows from the three record sets; views see a model reset around each rebuild. A record stays
// in its set whatever the "Show Only Online" option says: the option only decides what is filed.
//
// A second set of operations mirrors the lobby's population list (ratings, table places,
// moderation, an export); they work on the friend records and the same id lists.
class friendsList : public QAbstractListModel
{
    Q_OBJECT

public:
    // Only the stored value matters: no grouping order changes the rows.
    enum groupOrder { GroupOrderOptionsChanged = -1, GroupOrderDefault = 0, GroupOrderKeep = 3 };
    Q_ENUM(groupOrder)
    enum sortOrder { SortOrderDefault = 0 };
    Q_ENUM(sortOrder)

    enum Roles {
        IdRole = Qt::UserRole + 1, // 257
        UserNameRole,
        IconStatusRole,
        IconPlayerRole,
        GroupNameRole,
        UserIDRole, // 262
    };

    // A user's place at one table: the seat index (seat - 1), or a negative watcher seat as given.
    struct atTableTrack {
        qint32 place = 0;
        qint32 countdown = -1; // -1 until getTableList first sets it
    };
    using TablePlaces = QHash<int, atTableTrack>;

    // 25 underscores put both groups after the upper-case and before the lower-case group names.
    static const QString blockedGroupKey;
    static const QString ignoredGroupKey;
    static const QString blockedGroupName;
    static const QString ignoredGroupName;

    // Set before the first record is filed: the "Show Only Online" option lives in its system option word.
    QT_ClientWindow* parentWindow = nullptr;

    friendsList();
    ~friendsList() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Changes reported by the friends server.
    void addToFriendsList(PlayerItem player);
    void removeFromFriendsList(ulong id);
    void addToBlockedList(PlayerItem player);
    void removeFromBlockedList(ulong id);
    void addToIgnoreList(PlayerItem player);
    void removeFromIgnoreList(ulong id);
    void updateFriendsStatus(ulong id, ConnectionStates status);
    void clearTree(ClearTreeOptions option);
    void resetFriends();

    // User ids of the members of the group with exactly that key, in display order.
    QList<uint> getGroupList(QString group) const;
    // The id of a friend, else a blocked, else an ignored player of that name (any case); -1 for nobody.
    long getLobbyUseridByPlayerName(QString name) const;
    QString getLobbyPlayerNamebyUserid(ulong id) const;
    // The name as the friend record writes it; the name unchanged when it is no friend's.
    QString normalizeUserName(QString name) const;
    void getParentFriendsIndex(QT_ClientWindow* window) { parentWindow = window; }

    // Read by the chat pages for the own icon.
    const QHash<ulong, PlayerItem>& friendRecords() const { return friendsPlayers; }

    // The lobby population list's operations, on the friend records.
    void updateRatings(ulong id, int a, int b, int c, int d, int e, int f, int g, int h);
    void updateRanking(ulong id, int r);
    int getPlayerRatings(ulong id, int* p1, int* p2, int* p3, int* p4, int* p5, int* p6) const;
    int getPlayerRanking(ulong id) const;
    ushort getPlayerSortOrder(ulong id) const;
    uint getPlayerPermits(ulong id) const;
    short getLobbyPlayerIconbyUserid(ulong id) const;
    PlayerItem retrievePlayerItem(ulong id) const;
    bool inAnyFriendsList(ulong id) const;
    bool inList(ulong id, int kind) const;
    bool inBlockedList(ulong id) const;
    bool inIgnoreList(ulong id) const;
    void updateLobbyList(int id, ushort status);
    void updateLobbyList(int id, QString name, int permits, short sortOrder, int icon);
    void removeFromLobby(uint id);
    QString getLobbyPlayerNamebyIndex(int index) const;
    void markAllOffline();
    void updateModeratedNode(ulong id, short node);
    bool isAskingOrModerating(ulong id) const;
    bool isModerating(ulong id) const;
    void setGroupOrder(groupOrder order) { currentGroupOrder = order; }
    void setSortOrder(sortOrder order) { currentSortOrder = order; }
    void setModerated(bool on) { moderated = on; }
    bool getModerated() const { return moderated; }
    void addUserToTable(ulong id, int table, int seat);
    void removeUserFromTable(ulong id, int table);
    // Counts down every place of the user, starting places never counted from `count`.
    TablePlaces getTableList(ulong id, int count);
    // name|id pairs: mode 0 the filed friends in filing order, else every friend record.
    QString retrieveDelimitedFriendsList(QString unused, int mode) const;

public slots:
    bool inFriendsList(QString uname) const;
    bool inIgnoreList(QString uname) const;
    bool inBlockedList(QString uname) const;
    int getFriendsPlayerCount() const { return friendsPlayers.size(); }
    int getOnlineFriendsCount() const;
    int getBlockedFriendsCount() const { return blockedPlayers.size(); }
    int getIgnoredFriendsCount() const { return ignoredPlayers.size(); }
    void defaultGroupPopList() { groupPopList(GroupOrderKeep); }
    void groupPopList(friendsList::groupOrder newGroupOrder);
    friendsList::groupOrder getGroupOrder() const { return groupOrder(currentGroupOrder); }
    // The row that shows this user in this group (user id -1: the group's header row); -1 when none.
    int rowOfMember(qint64 userId, const QString& groupName) const;

private:
    enum Kind { FriendKind = 0, BlockedKind = 1, IgnoredKind = 2 };

    bool addtoLobbyList(const PlayerItem& record, int kind);
    QList<ulong>& idsOfKind(int kind);
    static bool fileRecord(QHash<ulong, PlayerItem>& records, const PlayerItem& player);
    static bool dropRecord(QList<ulong>& ids, QHash<ulong, PlayerItem>& records, ulong id);
    void rebuild() { groupPopList(groupOrder(currentGroupOrder)); }
    void announceRecordsChanged();
    QVariant memberData(const PlayerItem& member, int role, int row) const;
    PlayerItem* friendRecord(ulong id);
    const PlayerItem* friendRecord(ulong id) const;

    QHash<ulong, PlayerItem> friendsPlayers;
    QHash<ulong, PlayerItem> blockedPlayers;
    QHash<ulong, PlayerItem> ignoredPlayers;
    QHash<ulong, TablePlaces> tableTrack;
    QList<ulong> friendsIds;
    QList<ulong> ignoredIds;
    QList<ulong> blockedIds;
    // The lobby's display groups; nothing fills them here, every rebuild empties them.
    QList<ulong> displayGroupIds[4];
    QMap<QString, QList<PlayerItem>> groups;
    int currentGroupOrder = GroupOrderDefault;
    int currentSortOrder = SortOrderDefault;
    bool moderated = false;
    // Friends arrive in bursts (hundreds at a login): one rebuild once the burst has been read.
    QTimer refileTimer;
};
