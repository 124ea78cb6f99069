#pragma once

#include "QT_ClientWindow.h"
#include "QVLOptionsButton.h"
#include "QVLPushButton.h"
#include "QVLTableIndex.h"
#include "QVL_Callbacks.h"
#include "VelmorHost.h"

#include <QAction>
#include <QGroupBox>
#include <QHash>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QVariantList>

class QStackedWidget;
class QVLFriendsFacade;
class QVL_LobbyComm;
class VelmorGame;

// The lobby window: holds the lobby connection of the current session, hears every lobby command
// through the lobby callback interface, keeps the table index's models up to date and calls the
// main page's functions by name. It also holds the member's chat option word and font key, which
// every chat model reads as the reader's own, and it is the games' link to the lobby.
class QVLMobileLobby : public QT_ClientWindow, public QVL_LobbyCallback, public VelmorHost
{
    Q_OBJECT

public:
    QVLMobileLobby();
    ~QVLMobileLobby() override;

    // Wiring, from start-up.
    void setLobbyTables(QVLTableIndex* index) { tableIndex = index; }
    // The main page's root; the window then also becomes the games' link to the lobby.
    void setQMLInterface(QObject* root)
    {
        qmlRoot = root;
        registerHostLink();
    }
    void setMacid(QString id) { macId = id; }
    Q_INVOKABLE QString macID() const { return macId; }
    void Initialize() { loggedIn = false; }
    void setBotsAvailable(bool available) override { botsAvailable = available; }
    void setMinPlayersToStart(int players) override { minPlayersToStart = players; }
    void setUpHandHistory(QHash<int, QStringList> rows) override;
    void setMinPlayersToContinue(int players) { minPlayersToContinue = players; }
    bool getBotsAvailable() const { return botsAvailable; }
    int getMinPlayersToStart() const { return minPlayersToStart; }
    int getMinPlayersToContinue() const { return minPlayersToContinue; }
    void setSortMethod(int method) { sortMethod = method; }
    int getSortMethod() const { return sortMethod; }
    // The lobby servers live on the site's host; the port is the one the listing page stored.
    static QString getLobbyServerAddress();
    static quint16 getLobbyServerPort();

    // The session.
    // Enters a room: starts the session and waits until the room is entered; false when the
    // session could not start, was refused or stopped, or the server stayed silent too long.
    bool loginToLobby(QString roomParams);
    bool InitializeQVLCommunications(const char* nick, const char* password, unsigned int commId, const char* host,
                                     unsigned short port);
    using QT_ClientWindow::InitializeQVLCommunications;
    void InitializeLobby() override;
    void ReInitializeLobby() override;
    void StopQVLCommunications() override;
    void closeDownLobby();
    Q_INVOKABLE bool isLobbyModerated() const;
    Q_INVOKABLE void setPopListModerated(bool val);
    // How long loginToLobby waits for the room.
    int loginTimeoutMs = 60000;
    // How long the entry question of the current login has been open; the login wait leaves it out.
    qint64 questionOpenMs = 0;
    // How long closeDownLobby lets the last packets leave.
    int closeDownPumpMs = 3000;

    // Values of the current connection; 0 without one.
    uint getMyUserId() const;
    uint getMyPermits() const;
    uint lobbyType() const;

    // Chat option word and font key readers.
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

    // Writers: each changes its group of bits, then sends the whole pair to the server twice.
    void setCurrentFont(int sizeIndex, int nameIndex, int styleIndex, QString fontColor);
    void setTimeStamp(int timeStampOption);
    void setChatOptions(bool showEmotes, bool showClickURLs, bool showExitEntries, bool showTableExitEntries);
    void setCustomPlayers(bool showCustomColors, bool showCustomFonts);
    void saveChatOptions();

    void Rcv_SetChatOptions(uint32_t fontKey, uint16_t chatOptions) override;

    // A standard message (kind 0) becomes a page alert, its line breaks turned into blanks; the
    // other kinds go to the window base's dialogs.
    void showMessageToUser(QTMessageType kind, QString title, QString message) override;
    // The page alert: showAlertWindow(message, title).
    void showAlertMessage(QString title, QString message);
    // Calls a function of the main page by name; false when there is no page or no such function.
    bool callPage(const char* name, const QVariantList& args = {});

    // ---- Seats: the record part of the seat callbacks, the bot question, the game clicks ----
    // Takes a user off a table; true when this user's stay there is over.
    bool removeUserFromTable(int table, int userId);
    QMessageBox::StandardButton promptYesNoCancel(QString title, QString text);
    Q_INVOKABLE void checkHotSpot(int x, int y, int table);
    // Per table, the users whose start-game has arrived and who have not left or been announced.
    QHash<int, QHash<ulong, int>> startedAtTable;
    // Empties startedAtTable and tableSeatMap: a session's end, a new session's start.
    void forgetTableRecords();

    // ---- Table games: creation, game pages, detaching, and the link the games use ----
    // Makes this window the link through which games reach the lobby (the image provider keeps it).
    void registerHostLink();
    // Creates the table's game page and shows it; the page index, or 0 when no page was made.
    int invokeGame(int table);
    // Detaches the table's game: chat cleared, sound stopped, table number 0.
    void clearGamePointer(int table);
    // Registers a game for a table, deleting the one registered before.
    void setGamePointer(int table, void* game);
    void exitGame(int table) override;
    void setOptions(int table, unsigned short a, unsigned short b) override;
    int GetOptions(int table, unsigned long userId) override;
    // Slots of the game page and of the card-game pages.
    Q_INVOKABLE void showTableOptions(int tblNumber);
    Q_INVOKABLE void resolveSpadesDialog(int Table, QString gName, int mode);
    Q_INVOKABLE void returnFromCanastaResults(int tableNumber);
    Q_INVOKABLE void settleTruthOrDateDialog(int tblNumber, int choice);
    Q_INVOKABLE void settleTwistedMirrorsDialog(int tblNumber, int choice);

    // Room and table lines: into the chat models, and to the page.
    void addtoLobbyChatList(unsigned long userid, const char* name, QString text, unsigned int fontKey, short icon,
                            long time, bool plain);
    void addToTableChat(int table, unsigned long userId, QString name, QString text, unsigned int fontKey,
                        unsigned short icon, long date, bool flag) override;
    // The sender's text as a chat line shows it: escaped, with emoticon macros as pictures when the
    // option word asks for them.
    QString decorateChatText(const QString& text);

    // The link the games use.
    QVL_LobbyComm* lobbyConnection() const override { return lobbyComm; }
    unsigned int chatFontKey() const override { return fontKey; }
    QString getLobbyPlayerNamebyUserid(unsigned long userId) override;
    int getPlayerIcon(unsigned long userId) override;
    int getPlayerRatings(unsigned long userId, int* a, int* b, int* c, int* d, int* e, int* f) override;
    int getPlayerSortOrder(unsigned long userId) override;
    unsigned int getPlayerPermits(unsigned long userId) override;

    // The client callback interface.
    void ShowConnectingDialog() override;
    void RemoveConnectingDialog() override;
    bool CheckFileChecksum(const char* fileName, uint32_t value1, uint32_t value2, int index) override;
    void Set_WindowText(const char* title) override;
    void UserEnter(uint32_t id, char* nick, char* tablesRecord, int recordLength, uint32_t permissions,
                   uint16_t sortWeight, uint16_t iconNumber, uint16_t onlineStatus, short moderationPlace,
                   uint32_t value, int shortForm, long packetDate) override;
    void Rcv_FriendStatus(uint32_t id, uint16_t status, int answered) override;
    void Rcv_FriendResetServer() override;
    void Rcv_SystemOptions(uint32_t options, uint32_t value) override;
    void Rcv_NewBlockingMessage() override {}
    void Rcv_UserReconnected(uint32_t id, long date) override;
    void Rcv_SetPlayerLevel(char* nick, uint32_t id, uint32_t permissions, uint16_t level1, uint16_t level2,
                            uint16_t level3) override;
    void OnFileXferComplete(uint32_t tag, uint32_t peerId, int result, int sending, char* name1, char* name2,
                            char* text2, long long fileTime) override;
    QVL_TransferFileDlgCallback* VerifyTransferFileDlg(QVL_TransferFileDlgCallback* dialog) override;
    void Msg_ShowMessageBox(const char* text, const char* caption) override;
    void Msg_ReInitialize() override;
    void Msg_Disconnect(const char* text, const char* caption) override;
    void Msg_NormalCloseWindow() override;
    void Msg_ForceCloseWindow() override;
    void Msg_StartLobby() override;
    void Msg_LobbyInitialized() override;
    void Msg_ShowFlagMessageBox(const char* text, const char* caption) override;
    void Msg_ShowWhiteMessageBox(const char* text, const char* caption) override;
    void Msg_FileTransferError(uint32_t tagWord, const char* localName) override;
    void Msg_FileTransferComplete(uint32_t peerId, const char* localName) override;

    // The lobby callback interface.
    void UserExit(uint32_t id, char* nick, long packetDate) override;
    void NewMenuItem(char* text) override;
    void NewMenu2Item(char* text) override;
    void Rcv_AddNewChat(uint32_t id, char* nick, char* text, uint32_t fontKey, uint16_t iconNumber, long date) override;
    void Rcv_SetPlayerRating(uint32_t id, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t r4, uint32_t r5, uint32_t r6,
                             long r7) override;
    void Rcv_SetPlayerRanking(uint32_t id, uint32_t ranking) override;
    void Rcv_SitAtTable(uint32_t id, uint16_t table, uint16_t seat) override;
    void Rcv_ThumbsUpAtTable(uint32_t id, uint16_t table, uint16_t seat) override;
    void Rcv_StartGameAtTable(uint32_t id, uint16_t table, char seat) override;
    void Rcv_UnsitAtTable(uint32_t id, uint16_t table) override;
    void Rcv_GameMsg(uint16_t table, int senderId, int value1, int value2, char* data, int length) override;
    void Rcv_OptionsChanged(uint32_t senderId, int options, uint16_t table, int word1, int word2) override;
    void Rcv_PlayerTableBoot(uint32_t senderId, uint16_t table, char seat, int flag1, int flag2) override;
    void Rcv_RestoreMatch(uint16_t table, int count, uint32_t* ids, int word2, int length, char* data,
                          int word3) override;
    void Rcv_MatchQuery(uint16_t table, uint32_t value, int count, uint32_t* ids) override;
    void Rcv_Add_New_Table_Chat(uint16_t table, uint32_t id, char* nick, char* text, uint32_t fontKey,
                                uint16_t iconNumber, long date) override;
    void Rcv_Add_New_Table_Sound(uint16_t table, uint32_t id, char* nick, char* label, uint32_t key,
                                 uint16_t iconNumber, long date) override;
    void Rcv_MoveTreeNode(uint32_t id, short place, int value) override;
    void Rcv_FriendAdd(uint32_t friendId, char* nick, char* group, uint16_t onlineStatus, uint32_t permissions,
                       uint16_t sortWeight, uint16_t iconNumber) override;
    void Rcv_FriendRemove(uint32_t friendId) override;
    void Rcv_FriendBlock(uint32_t id, char* nick, uint16_t onlineStatus, uint32_t permissions, uint16_t sortWeight,
                         uint16_t iconNumber) override;
    void Rcv_FriendUnBlock(uint32_t id) override;
    virtual void Rcv_FriendIgnore(uint32_t id, char* nick, uint16_t onlineStatus, uint32_t permissions,
                                  uint16_t sortWeight, uint16_t iconNumber);
    void Rcv_FriendIgnoreOrUnignore(uint32_t id, int ignored) override;
    virtual void Rcv_FriendUnIgnore(uint32_t id);
    void Rcv_SetLobbyType(uint32_t type) override;
    void Rcv_ReportScore(uint16_t, char*) override {}
    void Rcv_SetChair(uint32_t senderId, uint16_t table, int value1, int value2) override;
    void Rcv_ChatLen(uint32_t, char, uint32_t, uint32_t, long) override {}
    void EverySecondTimerTick(unsigned long long) override {}
    void Rcv_PlayerMovedAtTable(uint16_t table, uint32_t value1, int value2, uint32_t value3, int value4) override;
    void Rcv_HereAreRandomNumbers(uint32_t value1, uint32_t value2, uint16_t count, uint32_t* numbers,
                                  uint32_t value3) override;
    void Rcv_OnDatabaseCalled(uint32_t, char*, int, int, char**) override {}
    bool IsMyModeratedChatAllowed() override;
    void CheckForTableTimeouts() override;
    bool CanIMoveModeratedNode(uint32_t id, int place, uint32_t myId) override;
    void Rcv_TableGag(uint32_t table, uint16_t value) override;
    void Msg_RequestFileTransfer(RequestFileTransferStruct* request) override;
    void Rcv_SendFileToOthers(uint32_t, uint32_t, char*, char*, char*, uint32_t, QVL_Conn*) override {}
    void Rcv_GetDirectory(uint32_t, uint32_t, const char*) override {}
    void Rcv_SendFileTo(uint32_t, uint32_t, const char*, int) override {}
    void Rcv_DeleteFileFrom(uint32_t, uint32_t, const char*) override {}
    const char* OnSetFileTransferPath(int) override { return nullptr; }
    char* OnGetDescription(int, const char*) override { return nullptr; }
    char* OnGetLocalFilename(int, const char*, const char*, long long, int) override { return nullptr; }
    void OnGetDirectory(int, const char*, int, const char*, const char*, long long) override {}
    void OnFileTransferComplete(int, int, int, int, const char*, const char*, const char*, long long) override {}
    void OnFreeMemory(int, void*) override {}

    // The seat bytes that user records reported, per table and user.
    QHash<int, QHash<unsigned long, int>> tableSeatMap;
    bool lobbyInitialized = false;
    // Neither is owned; both may go before the window does.
    QPointer<QVLTableIndex> tableIndex;
    // The role of the current session; the window base's comm owns it. Null without a session.
    QVL_LobbyComm* lobbyComm = nullptr;
    bool kibitzingAllowed = true;
    int minPlayersToStart = 2;
    int minPlayersToContinue = 1;
    bool botsAvailable = false;
    int sortMethod = 0;
    QPointer<QObject> qmlRoot;
    QString macId;

    // ---- Screen queries and the page check ----
    // True when the larger side of the primary screen's available area is at least 1.4 times
    // the smaller one.
    Q_INVOKABLE bool phoneSizeDisplay() const;
    static bool phoneShaped(QRect area);
    // The available area of the screen that shows the window.
    Q_INVOKABLE QRect getScreenGeometry() const;
    // Calls the page's myQmlFunction with a greeting; the answer is not used.
    Q_INVOKABLE void testQMLInterface();

    // ---- The widget login dialog, logout and reconnection ----
    void setMobileFriends(QVLFriendsFacade* friends) { mobileFriends = friends; }
    // True when credentials are at hand: the auto-login switch is on (and not ignored), or the user
    // confirmed the dialog; false on Cancel.
    bool getUsernamePassword(bool ignoreAutoLogin);
    bool connectToServer();
    void startConnection();
    void updateCredentials(QString uname, QString pword);
    void setOnlineStatusforTree() {}
    // Not owned; null until start-up gives it.
    QVLFriendsFacade* mobileFriends = nullptr;

    // ---- The widget form of the window ----
    // The point size the form's widgets take for an available screen width.
    static int pointSizeForWidth(int width);
    void setMainLayout();
    void createMenuGroupBox();
    void createMainBox();
    void createReturnLabelBox();
    void createOnlineStatusBox();
    void createSiteOptionsBox();
    void createFontOptionsBox();
    void createChatOptionsBox();
    void createTimestampOptionsBox();
    void createCustomFontsAndColors();
    void createStatusLine();
    void createEntryBox();
    void GenerateMenus();
    void resizeWindow();
    void updateMenus();
    void updateMenuButtons();
    void setSampleFont();
    int promptAreYouSure(QString title, QString text);
    QString getGroupNameDialog(QString text, QString currentGroup);
    QString getInputText(QString title);
    QString getPlayerName() { return QString(); }
    void returnToMain() override;
    bool currentlyChatting() override;
    void endChat(ChatIndexType key) override;
    ChatIndexType getCurrentChatWindowIndex() override;
    void Send_Convo2Chat(int, int) override {}
    // The menu actions and buttons that later code touches; null until the menus are built.
    QAction* findMenuAction(const QString& text) const;

    QStackedWidget* pageStack = nullptr;
    QGroupBox menuBox, statusBox, mainBox, entryBox, buttonsBox;
    QGroupBox returnBox, onlineStatusBox, siteOptionsBox, fontOptionsBox, chatOptionsBox, timestampBox, customFontBox;
    QVLPushButton seeChatsButton, editFriendsButton, settingsButton, loginButton, logoutButton;
    QVLPushButton addFriendButton, blockPlayerButton, ignorePlayerButton, removeFriendsButton, removeBlockedButton,
        removeIgnoredButton;
    // Online status (group 1), site options (group 2, the sixth without set-up), chat options
    // (group 3), time stamps (group 4), custom fonts (group 5).
    QVLOptionsButton onlineButton, busyButton, doNotDisturbButton, appearOfflineButton;
    QVLOptionsButton showOnlyOnlineButton, soundForChatButton, announceOnlineButton, blockBroadcastsButton,
        onlineToFriendsButton, siteOption6Button;
    QVLOptionsButton emoticonsButton, urlsButton, entriesButton, tableEntriesButton;
    QVLOptionsButton stampOffButton, stampDateTimeButton, stampTimeOnlyButton;
    QVLOptionsButton playerColoursButton, playerFontsButton;
    QListWidget* fontSizeList = nullptr;
    QListWidget* fontNameList = nullptr;
    QListWidget* fontStyleList = nullptr;
    bool choiceWhereIs = false;
    bool choiceBlock = false;
    bool choiceIgnore = false;
    bool choiceRemove = false;
    QAction* whereIsAction = nullptr;
    QAction* removeFriendAction = nullptr;
    QAction* logoutAction = nullptr;
    QAction* loginAction = nullptr;
    QAction* statusActions[4] = {};
    QAction* optionActions[6] = {};
    QAction* sortAscendingAction = nullptr;
    QAction* sortDescendingAction = nullptr;
    QAction* autoSortAction = nullptr;

public slots:
    bool relogin();
    void logout();
    void startFriends();
    void stopandclose();
    void returnMain();
    void goSettings();
    void updateSortItems();
    void friendsTreeClick(QTreeWidgetItem* item);
    void chatTreeClick(QTreeWidgetItem* item);
    void doPopupMenu(const QPoint& pos);
    void getUserChoiceDialog(QTreeWidgetItem* item);
    void addNewBlocked();
    void addNewIgnored();
    void getColorChoiceDialog();
    void findItems();
    void talkToFriend();
    void postUnderConstruction();
    void handleStatus();
    void handleOptions();
    void handleSlotStatus();
    void handleChatOptions();
    void setUserFontSize(QModelIndex index);
    void setUserFontName(QModelIndex index);
    void setUserFontStyle(QModelIndex index);
    void returnWhereIs() { choiceWhereIs = true; }
    void returnBlockFriend() { choiceBlock = true; }
    void returnIgnoreFriend() { choiceIgnore = true; }
    void returnRemoveFriend() { choiceRemove = true; }
    void whereIsFriend();
    void removeFromFriends();
    void removeAllFriends();
    void removeAllBlocked();
    void removeAllIgnored();
    void removeGroup();
    void broadcastToGroup();
    void toggleBlockFriend();
    void toggleIgnoreFriend();
    void addPlayerToChat();
    void sendEnteredChat();
    void toggleAddPlayersButton();
    void addNewFriend() {}
    void setOnlineFriends() {}
    void sortAscending() {}
    void sortDescending() {}
    void broadcastToAllFriends() {}
    void broadcastToEveryone() {}
    void addFriend(QString, QString) {}
    void saveFriendsList() {}
    void importFriendsList() {}
    void exportFriendsList() {}

signals:
    // The session came up or went away: what the login wait listens for.
    void sessionChanged();

protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    // The first three steps of making a table's game: made, registered, given its page. Null when
    // no game module is installed.
    VelmorGame* makeTableGame(int table);
    // Tells a game of every recorded starter of the table, then forgets those announced.
    void announceStarters(int table);
    // A function of the main page that answers; an invalid value without a page or function.
    QVariant pageValue(const char* name, const QVariantList& args);
    void sendChatOptions();
    // Leaves only the "&Friends" menu with its "&Login" entry.
    void showLoginMenuOnly();
    // Empties the menu bar; its old menus go once control is back in the event loop.
    void clearMenuBar();
    // The chat option word and font key go to the server after a form change.
    void sendFormChatOptions();
    // A dialog of the buttons box kind, asking for one nick; empty on Cancel.
    QString askForNick(const QString& heading, const QString& label);
    bool formBuilt = false;
    // A table number from the server that names one of the room's tables.
    bool validTable(int table) const;
};
