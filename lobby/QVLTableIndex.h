#pragma once

#include "MenuOptions.h"
#include "PlayerItem.h"
#include "Table.h"
#include "handHistory.h"
#include "iconGrid.h"
#include "iconTab.h"
#include "lineCommandInfo.h"
#include "lobbyChatList.h"
#include "populationList.h"
#include "showMenu.h"
#include "tableChatList.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

class QVLFriendsFacade;
class QVLMobileLobby;
class QVL_LobbyComm;

// The lobby's picture of the room's tables, shown to the pages as one row per table, and the
// owner of the lobby's other models, which the pages reach through it.
class QVLTableIndex : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Roles { IdRole = Qt::UserRole + 1, TableNumberRole };
    static constexpr int kTableCount = 300;

    explicit QVLTableIndex(int playersPerTable);
    ~QVLTableIndex() override;

    void connectMobileLobby(QVLMobileLobby* lobby);
    void connectFriendsList(QVLFriendsFacade* friends);

    // Session slots of the pages, through the lobby window.
    Q_INVOKABLE bool loginToLobby(QString roomParams);
    Q_INVOKABLE void stopQVLCommunications();
    Q_INVOKABLE void closeDownLobby();
    Q_INVOKABLE QString returnUsername() const;
    // Pages never get the stored password.
    Q_INVOKABLE QString returnPassword() const { return QString(); }
    Q_INVOKABLE bool isLoggedIn() const;
    Q_INVOKABLE void callGame(QString) {}
    Q_INVOKABLE bool logoutLobby();
    Q_INVOKABLE void startConnection();
    Q_INVOKABLE bool getUsernamePassword(bool ignoreAutoLogin);
    Q_INVOKABLE void updateCredentials(QString uname, QString pword);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The heading and seat lines of table row + 1, as one HTML text.
    QString tableText(int row) const;
    QString generateTableString(int row) const;

    Q_INVOKABLE void setupTableIndex(int mode, int numtables = 0);
    Q_INVOKABLE void updateMaxNumTables(int val);
    Q_INVOKABLE void setNumSeats(int seats);
    Q_INVOKABLE int numSeats() const { return playersPerTableCount; }
    Q_INVOKABLE void setPlayersPerTable(int seats) { playersPerTableCount = seats; }
    Q_INVOKABLE int playersPerTable() const { return playersPerTableCount; }
    Q_INVOKABLE void clearAllTables();
    Q_INVOKABLE void reset();

    // Table queries; table numbers are 1-based, and one outside the list answers as an empty table.
    bool tableActive(int tableNumber) const;
    void setTableActive(int tableNumber, bool val);
    int getCountHumans(int tableNumber) const;
    quint64 useridAtTableSeat(int table, int seat) const;
    int getSeatNumber(int tableNumber, quint64 pID) const;
    bool isUseridAtTable(int tableNumber, quint64 id) const;
    bool isKibberIDAtTable(int tableNumber, quint64 id) const;
    QList<QPair<quint64, int>> kibbersAtTable(int tableNumber) const;
    bool seatActive(int tableNumber, int seat) const;
    bool inLobby(quint64 id) const { return pop.inList(id); }
    // The record of table n, or null outside the list.
    Table* table(int tableNumber);
    const Table* table(int tableNumber) const;
    uint myUserId() const;

    // Population forwarders.
    QString getLobbyPlayerNamebyUserid(quint64 userid) const { return pop.getLobbyPlayerNamebyUserid(userid); }
    int getPlayerRatings(quint64 userid, int* a, int* b, int* c, int* d, int* e, int* f) const
    {
        return pop.getPlayerRatings(userid, a, b, c, d, e, f);
    }
    int getPlayerRanking(quint64 userid) const { return pop.getPlayerRanking(userid); }
    unsigned short getPlayerSortOrder(quint64 userid) const { return pop.getPlayerSortOrder(userid); }
    unsigned int getPlayerPermits(quint64 userid) const { return pop.getPlayerPermits(userid); }
    void updateRatings(quint64 userid, int r1, int r2, int r3, int r4, int r5, int r6, int r7, int r8)
    {
        pop.updateRatings(userid, r1, r2, r3, r4, r5, r6, r7, r8);
    }
    void updateRanking(quint64 userid, int ranking) { pop.updateRanking(userid, ranking); }
    void updateModeratedNode(quint64 userid, short node) { pop.updateModeratedNode(userid, node); }
    bool isAskingOrModerating(quint64 userid) const { return pop.isAskingOrModerating(userid); }
    bool isModerating(quint64 userid) const { return pop.isModerating(userid); }
    bool inIgnoreList(quint64 userid) const { return pop.inIgnoreList(userid); }
    bool inBlockedList(quint64 userid) const { return pop.inBlockedList(userid); }
    void markAllOffline() { pop.markAllOffline(); }
    void updateLobbyList(int userid, unsigned short status) { pop.updateLobbyList(userid, status); }
    void updateLobbyList(int userid, QString name, int permits, short sortWeight, int icon)
    {
        pop.updateLobbyList(userid, name, permits, sortWeight, icon);
    }
    void addToFriendsList(const PlayerItem& p) { pop.addToFriendsList(p); }
    void addToBlockedList(const PlayerItem& p) { pop.addToBlockedList(p); }
    void addToIgnoreList(const PlayerItem& p) { pop.addToIgnoreList(p); }
    void removeFromFriendsList(int userid) { pop.removeFromFriendsList(quint64(qint64(userid))); }
    void removeFromBlockedList(int userid) { pop.removeFromBlockedList(quint64(qint64(userid))); }
    void removeFromIgnoreList(int userid) { pop.removeFromIgnoreList(quint64(qint64(userid))); }
    void removeFromLobby(int userid) { pop.removeFromLobby(uint(userid)); }
    unsigned short getPlayerIcon(quint64 userid) const { return pop.getLobbyPlayerIconbyUserid(userid); }
    Q_INVOKABLE int getLobbyPlayerCount() const { return pop.getLobbyPlayerCount(); }
    Q_INVOKABLE QString getNormalizedUsername(QString uname) const { return pop.normalizeUserName(uname); }
    bool addToLobbyList(const PlayerItem& p) { return pop.addAndRegroup(p); }
    void setPopListModerated(bool on);
    bool isModerated() const { return pop.moderated; }
    void setSavedLobbySortOrder();

    // Chat option readers and the options page's submit, through the lobby window.
    Q_INVOKABLE int getFontSizeByIndex(int index) const;
    Q_INVOKABLE QString getFontNamebyIndex(int index) const;
    Q_INVOKABLE QString getFontStylebyIndex(int index) const;
    Q_INVOKABLE int getCurrentFontSize() const;
    Q_INVOKABLE int getCurrentFontNameIndex() const;
    Q_INVOKABLE int getCurrentFontStyleIndex() const;
    Q_INVOKABLE bool getCurrentFontBold() const;
    Q_INVOKABLE bool getCurrentFontItalic() const;
    Q_INVOKABLE QString getCurrentFontColor() const;
    Q_INVOKABLE int getTimeStampOption() const;
    Q_INVOKABLE bool getShowEmoticons() const;
    Q_INVOKABLE bool getShockClickableURLS() const;
    Q_INVOKABLE bool getExitEntries() const;
    Q_INVOKABLE bool getTableExitEntries() const;
    Q_INVOKABLE bool getShowPlayerFonts() const;
    Q_INVOKABLE bool getShowPlayerColors() const;
    Q_INVOKABLE void setChatOptions(int sizeIndex, int nameIndex, int styleIndex, QString fontColor,
                                    int timeStampOption, bool showEmotes, bool showClickURLs, bool showExitEntries,
                                    bool showTableExitEntries, bool showCustomColors, bool showCustomFonts);

    // Chat forwarders.
    QString addtoLobbyChatList(unsigned long userid, const char* name, QString text, unsigned int fontKey, short icon,
                               long time, bool plain)
    {
        return lobbyChat.addtoLobbyChatList(userid, name, text, fontKey, icon, time, plain);
    }
    QString retrieveAllLobbyChatList() const { return lobbyChat.retrieveAllLobbyChatList(); }
    QString addtoTableChatList(int table, unsigned long userid, QString name, QString text, unsigned int fontKey,
                               unsigned short icon, long time, bool plain)
    {
        return tableChat.addtoTableChatList(table, userid, name, text, fontKey, icon, time, plain);
    }
    Q_INVOKABLE void clearTableChat(int tableNum) { tableChat.clearTableChat(tableNum); }
    Q_INVOKABLE double calcNumberOfLines(int pointSize, QString chatLine, int colWidth) const;

public slots:
    // The site's status reply (split on "|") applied to the main page and the settings; returns item 0.
    QString handleLoginStatus(QStringList statusList);
    // Alerts, title first.
    void publicMessage(QString title, QString message);
    void showAlertMessage(QString title, QString message);

    // Screen metrics for sizing the pages.
    double pixelsXToInch() const;
    double pixelsYToInch() const;
    double pixelScreenWidth() const;
    double pixelScreenHeight() const;
    int getScreenHeight() const;
    int getScreenWidth() const;

    // Version, platform and the room.
    QString getMobileVersion(int tableNum = 0) const;
    QString getPlatformType() const;
    QString getLobbyName() const;
    bool isRoomRanked() const;
    bool isRoomRated() const;
    bool isVisible() const;
    void updateModel();
    QString loadListings();
    void qLog(QString msg);

    // The status text of a player, as rich text.
    QString generateTableList(QString uname);

    // The game-options page and the game at a table.
    void saveGameOptions(int tableNum, QString pType, QVariantList bList, int option1 = 0, int option2 = 0);
    void invokeGameOptions(int tableNum);

    // The link menus.
    void setupMenu1(QString line);
    void setupMenu2(QString line);
    QString getMenu1Name() const;
    QString getMenu2Name() const;
    QString getRemoveFriendsMenuName() const;

    // Chat commands: the command table, the room chat entry, the parser and the table chat entry.
    void loadLineCommands();
    void sendEnteredChat(QString chatString);
    bool preProcessChat(QString pName);
    bool sendTableChat(QString chatString, int TableNum);

    // The numbered friend, moderation and room requests (0 to 95); sourceType 1: from the friends lists.
    virtual void requestFriendAction(QString pName, QString pGroup, int requestType, int sourceType);
    void requestFriendAction(QString pName, QString pGroup, int requestType)
    {
        requestFriendAction(pName, pGroup, requestType, 0);
    }

    // Rights and menu state.
    bool hasValidRights(int mAction) const;
    bool isMenuVisible(int mAction) const;
    bool isMenuEnabled(int mAction) const;
    bool isMenuChecked(int mAction, int TableNum) const;
    bool isMenuChecked(int mAction) const { return isMenuChecked(mAction, 0); }
    void setMenuChecked(int mAction, bool val, int TableNum);
    void setMenuChecked(int mAction, bool val) { setMenuChecked(mAction, val, 0); }
    void handleMenu(int mAction, QString pName);
    void handleMenu(int mAction) { handleMenu(mAction, QString()); }
    int getMyPermits() const;
    void setupFriendsMenu(int menuType);
    void startFriends() {}

public:
    // ---- Seats and table membership ----
    // Option bits of a seat's option word.
    static constexpr quint16 gAME_OPT_NO_KIBITZ = 0x0001;
    static constexpr quint16 gAME_OPT_NO_CHAT = 0x0002;
    static constexpr quint16 gAME_OPT_IGNORE_CHAT = 0x0004;
    static constexpr quint16 gAME_OPT_NO_JOIN = 0x0008;

    // Records from the server. position: 0 or more = seat in the low five bits, negative = watcher.
    void updateTableInfo(quint64 userid, int tblNumber, int position, bool thumbsUp = false);
    bool tableReadyForGame(int tableNumber, int minPlayers, bool botsAvailable = false) const;
    bool tableCanContinue(int tableNumber, int minPlayers, bool botsAvailable = false) const;
    void userEntersTable(quint64 userid, int table, int seat);
    // A user (0 = me) left the table; true when my stay there (or the game) is over.
    bool removeUserFromTable(int tblNumber, quint64 userid);
    void playerMovedAtTable(ushort table, uint user1, int seat1, uint user2, int seat2);
    void userReconnected(uint userid, long time);
    void optionsChanged(int userid, ushort table, int seat, int options);
    void updatePlayerInfo(int userid, ushort table, int seat, int options);
    void setOptions(int table, ushort, ushort mask);
    int GetOptions(int table, quint64 userid) const;
    int GetTableOptions(int table) const;
    void setChairSetting(int table, int seat, int value);

    // Boot votes, time-outs and blocking.
    void Do_PlayerTableBoot(int table, quint64 voter, char seat, bool agree, bool start);
    void checkTableTimeouts();
    quint64 IsNickBeingBlocked(int table) const;
    void checkBlockingAtTable();
    void setTableGag(int table, bool on);
    bool ignoreKibbersAtTable(int table) const;

public slots:
    // The page's seat click: seat n sits (or leaves when it is mine), -n watches seat n.
    void cppSlot(const int& tableNumber, const int& seatNumber, const bool& thumbsUp);
    // The table menu's queries.
    bool seatAvailable(int tableNumber, int seat) const;
    bool kibbitzable(int tableNumber, int seat) const;
    bool isSitting(int tableNumber, int seat) const;
    bool isSittingAndNotStarted(int tableNumber, int seat) const;
    bool botSitting(int tableNumber, int seat) const;
    bool isPlaying(int tableNumber) const;
    // The table options page.
    QStringList getPlayerListAtTable(int tableNum) const;
    QList<int> getOptionsListAtTable(int TableNum) const;
    void setPlayerOptions(int tableNum, int Seat, QString uName, int Options);
    // Clicks on a game page, in board coordinates.
    void mouseDown(int x, int y, int Button, int tableNumber);
    void mouseUp(int x, int y, int Button, int tableNumber);
    void mouseDrag(int x, int y, int TableNumber);
    void checkHotSpot(int x, int y, int Table);
    void sitAtTable(int tableNumber, int pos, int userid);
    void unsitAtTable(int tableNumber, quint64 userid);

public:
    // Members, in their order of construction.
    populationList pop;
    lobbyChatList lobbyChat;
    handHistory hands;
    iconGrid icons;
    iconTab iconTabs;
    tableChatList tableChat;
    showMenu menu1;
    showMenu menu2;
    showMenu friendsMenu;
    QModelIndex topLeft;
    QModelIndex bottomRight;
    QVLMobileLobby* mobileLobby = nullptr;
    MenuOptions menuOptions;
    int maxNumTables = kTableCount;
    int playersPerTableCount = 0;
    QList<Table> tables;
    QHash<QString, lineCommandInfo> lineCommands;
    // The friends window, or null.
    QVLFriendsFacade* mobileFriends = nullptr;

private:
    // Enter the room visibly when in it unseen, else unseen.
    void toggleVisibility();
    void toggleModeratedView();
    // The lobby connection's permission word, and the friends connection's; 0 without them.
    uint lobbyPermits() const;
    uint friendsPermits() const;
    // Asks the server to change system options and keeps the window's word in step.
    void changeSystemOption(uint mask, uint value);
    // The lobby connection of the current session, or null.
    QVL_LobbyComm* lobbyConnection() const;
    // Sends my leave for table T and notes that I asked.
    void askToLeave(int T);
    // Rows that have a table record: the room's count, never past the list.
    int shownTables() const;
    void resetMenus();
    // My position at the table: 0 without a connection.
    int myPosition(int tableNumber) const;
    uint myPermits() const;
    void tableRowChanged(int tableNumber);
    // The box shown when a player at the table blocks me.
    void showBlockedBox(int table, quint64 blocker, bool joining, int kind);
};
