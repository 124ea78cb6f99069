#pragma once

#include "PlayerItem.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

class QVLMobileLobby;

// The people in the room: one record per player, the member's friend, blocked and ignore lists,
// and the tables each player sits or watches at. Shown as up to four groups, each a header row
// followed by its players in the order in force.
class populationList : public QAbstractListModel
{
    Q_OBJECT

public:
    enum groupOrder { GroupByFriends = 0, GroupByPlaying = 1, GroupByModeration = 2 };
    enum sortOrder { SortByWeight = 0, SortByRating = 1, SortByRanking = 2 };
    enum Roles { IdRole = Qt::UserRole + 1, UserNameRole, IconStatusRole, IconPlayerRole };

    // One player at one table: seat - 1 for a player, minus the watched seat for a watcher.
    struct atTableTrack {
        int seatPosition = 0;
        int idleCountdown = -1;
    };

    populationList();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void groupPopList(groupOrder g);
    void resetPop();
    void setGroupOrder(groupOrder g) { currentGroupOrder = g; }
    void setSortOrder(sortOrder s) { currentSortOrder = s; }
    void setModerated(bool on) { moderated = on; }
    int getGroupOrder() const { return currentGroupOrder; }
    bool getModerated() const { return moderated; }

    bool addtoLobbyList(const PlayerItem& p);
    // addtoLobbyList and a rebuild in one change; false when the player was there already.
    bool addAndRegroup(const PlayerItem& p);
    void removeFromLobby(unsigned int userid);
    void markAllOffline();

    void updateLobbyList(int userid, unsigned short status);
    void updateLobbyList(int userid, QString name, int permits, short sortWeight, int icon);
    void updateRatings(quint64 userid, int r1, int r2, int r3, int r4, int r5, int r6, int r7, int r8);
    void updateRanking(quint64 userid, int ranking);
    void updateModeratedNode(quint64 userid, short node);

    int getPlayerRatings(quint64 userid, int* a, int* b, int* c, int* d, int* e, int* f) const;
    int getPlayerRanking(quint64 userid) const;
    unsigned short getPlayerSortOrder(quint64 userid) const;
    unsigned int getPlayerPermits(quint64 userid) const;
    bool isModerating(quint64 userid) const;
    bool isAskingOrModerating(quint64 userid) const;
    PlayerItem retrievePlayerItem(quint64 userid) const;
    QString getLobbyPlayerNamebyUserid(quint64 userid) const;
    long getLobbyUseridByPlayerName(QString name) const;
    QString normalizeUserName(QString name) const;
    unsigned short getLobbyPlayerIconbyUserid(quint64 userid) const;
    int getLobbyPlayerCount() const { return players.size(); }
    bool inList(quint64 userid) const { return players.contains(userid); }
    QString getLobbyPlayerNamebyIndex(int index) const;

    void addToFriendsList(const PlayerItem& p);
    void addToBlockedList(const PlayerItem& p);
    void addToIgnoreList(const PlayerItem& p);
    void removeFromFriendsList(quint64 userid);
    void removeFromBlockedList(quint64 userid);
    void removeFromIgnoreList(quint64 userid);
    bool inIgnoreList(quint64 userid) const { return ignoreIds.contains(userid); }
    bool inBlockedList(quint64 userid) const { return blockedIds.contains(userid); }
    bool inAnyFriendsList(quint64 userid) const;
    QString retrieveDelimitedFriendsList(QString delimiter, int mode) const;

    void addUserToTable(quint64 userid, int table, int seat);
    void removeUserFromTable(quint64 userid, int table);
    // The player's records after counting each idle countdown down by one (started at limit).
    QHash<int, atTableTrack> getTableList(quint64 userid, int limit);

    void getParentTableIndex(QVLMobileLobby* lobby) { lobbyWindow = lobby; }

    QVLMobileLobby* lobbyWindow = nullptr;
    QHash<quint64, PlayerItem> players;
    QHash<quint64, QHash<int, atTableTrack>> atTable;
    QList<quint64> friendIds;
    QList<quint64> ignoreIds;
    QList<quint64> blockedIds;
    QList<quint64> groupLists[4];
    int currentGroupOrder = GroupByFriends;
    int currentSortOrder = SortByWeight;
    bool moderated = false;

private:
    enum class RowKind { Header, Player, Empty };
    struct RowInfo {
        RowKind kind = RowKind::Empty;
        int group = 0;
        quint64 id = 0;
    };
    RowInfo rowInfo(int row) const;
    // Stores p and files it in its group; no signal.
    bool place(const PlayerItem& p);
    // Files a stored player in its group; no signal.
    void file(quint64 id, const PlayerItem& p);
    // Empties the groups and files every player again under g; no signal.
    void regroup(int g);
    void allDataChanged();
    bool belongsBefore(const PlayerItem& p, const QString& pKey, quint64 e) const;
    static QString sortName(const QString& name);

    // The name of each player as the weight order compares it, made once per player.
    QHash<quint64, QString> sortNames;
    // The sort order the group lists are known to follow, or -1 after a key changed in place.
    int sortedFor = -1;
};
