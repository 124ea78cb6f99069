#pragma once

#include "PlayerItem.h"

#include <QHash>
#include <QIcon>
#include <QStringList>
#include <QTreeWidget>

class QScrollArea;
class QT_ClientWindow;

// What clearTree removes; the friends list model takes the same values. Any int is a value of the
// type, so an unknown one can reach the range check without undefined behaviour.
enum ClearTreeOptions : int { ClearAll = 0, ClearFriends = 1, ClearBlocked = 2, ClearIgnored = 3 };

// A row of the tree. A player row carries the record it stands for and owns it.
class QTTreeWidgetItem : public QTreeWidgetItem
{
public:
    QTTreeWidgetItem() : QTreeWidgetItem(0) {}
    ~QTTreeWidgetItem() override;

    PlayerItem* player = nullptr;

private:
    friend class QTTreeWidget;
    // A chat row's record: entered in the chat tree's tables, not shown as the row's player,
    // and freed together with the row.
    PlayerItem* chatRecord = nullptr;
};

// The one-column tree of a window: as the friends tree it lists friends filed in groups under a
// friends head, and the blocked and ignored players under their heads, with tables of their
// records by user id and by nick; as the chat tree it lists the open chats.
class QTTreeWidget : public QTreeWidget
{
public:
    QTTreeWidget();
    ~QTTreeWidget() override;

    // Empties the view and the header label. The friend records go with their rows, so the friend
    // tables, the head rows and the group list are reset with them; blocked and ignored stay listed.
    void clear();
    void setParent(QT_ClientWindow* owner) { ownerWindow = owner; }
    QT_ClientWindow* owner() const { return ownerWindow; }
    // Makes the head rows that are missing, each in its place: friends, blocked, ignored.
    void addTreeTopItems();
    void deleteTreeTopItems();
    void exportFriendsList(QString) {}
    void resizeScreen() {}

    // Files a copy of the record under its group; an earlier friend with the same user id goes first.
    void addFriend(PlayerItem player);
    // List a copy of the record unless a row of that nick is there already.
    void addBlocked(PlayerItem player);
    void addIgnored(PlayerItem player);
    void removeFriend(int userid);
    void removeFriend(QString nick);
    // Removes the last player row of that nick filed under a group of `head`, with its record.
    bool removeTreeItem(QString nick, QTTreeWidgetItem* head);
    void removeBlocked(int userid);
    void removeIgnored(int userid);
    void clearTree(ClearTreeOptions option);
    // A top-level chat row; the tree takes the record, lists it by id and nick, and frees it with the row.
    QTTreeWidgetItem* addOnlineChatItem(PlayerItem* player);
    void removeFromChatTree(QTTreeWidgetItem* row);

    PlayerItem* FindPlayerId(int userid);
    PlayerItem* getPlayerItem(int userid) { return FindPlayerId(userid); }
    PlayerItem* FindPlayerName(QString nick);
    uint getUserid(QString nick);
    bool isBlocked(uint userid) const;
    bool isIgnored(uint userid) const;
    bool isHeadFriends(QTTreeWidgetItem* row) const;
    bool isHeadBlocked(QTTreeWidgetItem* row) const { return row && row == headBlocked; }
    bool isHeadIgnored(QTTreeWidgetItem* row) const { return row && row == headIgnored; }
    int getAllFriendsCount() const { return friendsByName.size(); }
    int getNumFriends() const { return friendsByName.size(); }
    int getAllBlockedCount() const { return blockedByName.size(); }
    int getAllIgnoredCount() const { return ignoredByName.size(); }
    QList<uint> getPlayerIdsinGroup(QString group, bool onlineOnly) const;
    QStringList getPlayerNamesinGroup(QString group) const;
    QStringList getPlayerNamesBlocked() const { return blockedByName.keys(); }
    QStringList getPlayerNamesIgnored() const { return ignoredByName.keys(); }
    QStringList getGroupNames() const { return groupNames; }
    QTreeWidgetItem* getCurrentItem() const { return currentItem(); }
    PlayerItem* getCurrentPlayerItem() const;
    bool IsPlayerSelected() const { return getCurrentPlayerItem() != nullptr; }
    void setCurrentPlayerName(QString nick) { currentPlayerName = nick; }
    void clearCurrentPlayer() { currentPlayerName.clear(); }
    QString getCurrentPlayerName() const { return currentPlayerName; }

    void ExpandGroup(QString group);
    void ExpandAllGroups(bool expand);
    // The header: the title, then the counts of friends, blocked and ignored players.
    void setTreeHeader(QString title, int pt);

    // Look and presence.
    void setSize(QRect screen, QRect window, int pt);
    void markOffline();
    bool updatePlayerStatus(uint userid, ConnectionStates status);
    void setupShowOnlineStatusForTree(bool onlineOnly, bool groupsToo);
    void setupKineticScrolling(QScrollArea* area);
    QIcon getIcon(int n) const;
    QIcon generateIcon(ConnectionStates status, int icon) const;
    QIcon getStatusIcon(ConnectionStates status) const;
    // Picture n at 19 by 19 with the colour key made see-through; head and group rows use 0.
    static QIcon generateHeaderIcon(int n);

    // Read access for the windows and tests.
    QTTreeWidgetItem* friendsHead() const { return headFriends; }
    QTTreeWidgetItem* blockedHead() const { return headBlocked; }
    QTTreeWidgetItem* ignoredHead() const { return headIgnored; }
    const QList<QTTreeWidgetItem*>& groupRows() const { return groupItems; }
    int basePointSize() const { return pointSize; }

private:
    using PlayersById = QHash<int, PlayerItem*>;
    using PlayersByName = QHash<QString, PlayerItem*>;

    QTTreeWidgetItem* makeRow(const QString& text, int pt, const QIcon& icon) const;
    QTTreeWidgetItem* makeHead(const char* text);
    void addListed(QTTreeWidgetItem* head, PlayersById& byId, PlayersByName& byName, const PlayerItem& player);
    void removeListed(QTTreeWidgetItem* head, PlayersById& byId, PlayersByName& byName, int userid);
    static void listCopy(PlayersById& byId, PlayersByName& byName, PlayerItem* record);
    static void releaseIfUnlisted(PlayersById& byId, PlayersByName& byName, PlayerItem* record);
    static void clearListed(PlayersById& byId, PlayersByName& byName);
    // Drops the friend-table entries that point at this record (it is about to go with its row).
    void forgetFriendRecord(PlayerItem* record);
    // Takes a friend out of the tables and deletes its row.
    void removeFriendRecord(PlayerItem* record);
    // Deletes a player row filed under a group, and the group when it was its last row.
    void deleteFriendRow(QTTreeWidgetItem* row);
    QTTreeWidgetItem* rowCarrying(PlayerItem* record) const;
    QList<QTTreeWidgetItem*> rowsWithText(const QString& text) const;
    static void setRowsVisibleByPresence(QTTreeWidgetItem* head, const PlayersByName& byName, bool onlineOnly);

    QT_ClientWindow* ownerWindow = nullptr;
    PlayersById friendsById;
    QTTreeWidgetItem* headFriends = nullptr;
    QTTreeWidgetItem* headBlocked = nullptr;
    QTTreeWidgetItem* headIgnored = nullptr;
    QList<QTTreeWidgetItem*> groupItems;
    PlayersByName friendsByName;
    PlayersById blockedById; // the tree owns these copies
    PlayersByName blockedByName;
    PlayersById ignoredById;
    PlayersByName ignoredByName;
    int pointSize = 0;
    QStringList groupNames;
    QString currentPlayerName;
};
