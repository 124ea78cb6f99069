#pragma once

#include "QT_ClientWindow.h"
#include "QVLFriendsFacade.h"
#include "QVLOptionsButton.h"
#include "QVLPushButton.h"
#include "QVL_Callbacks.h"
#include "friendsList.h"

#include <QAction>
#include <QByteArray>
#include <QGroupBox>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QDialog;
class QEventLoop;
class QListWidget;
class QMediaPlayer;
class QMenu;
class QModelIndex;
class QStackedWidget;
class QTreeWidgetItem;
class QVL_FriendsComm;
class networkConnect;

// The friends window: logs the member in to the friends server, keeps the friends list model,
// the own status and the friends options, and drives the main page by calling its functions by
// name. It is never shown; the pages and a few dialogs are what the member sees.
class QVLMobileFriends : public QT_ClientWindow, public QVL_FriendsCallback, public QVLFriendsFacade
{
    Q_OBJECT

public:
    explicit QVLMobileFriends(QWidget* parent = nullptr);
    ~QVLMobileFriends() override;

    bool getUsernamePassword(bool unused);
    bool connectToServer(QString nick, QString password);
    QStringList initializeFriendsConnection(QString gameName, QString version, QString machineId);
    virtual bool InitializeQVLCommunications(const char* nick, const char* password, uint id, const char* host,
                                             ushort port);
    using QT_ClientWindow::InitializeQVLCommunications;

    void setMacid(QString id) { macId = id; }
    void setQMLInterface(QObject* root);
    // The host of the site's web server.
    QString getFriendServerAddress() const;
    // 1999, unless the environment variable QVL_FRIENDS_PORT or the setting "FriendsServerPort" says otherwise.
    ushort getFriendServerPort() const;

    // How long the login waits for the site and the friends server; tests shorten it.
    int loginWaitLimitMs = 40000;

    QString userName;
    QString password;
    QVL_FriendsComm* friendsComm = nullptr;
    friendsList friendsModel;
    networkConnect* siteConnection = nullptr;
    bool disconnected = false;
    QString macId;
    QPointer<QObject> qmlRoot;
    // The widget view's page stack (page 0 the friends view, page 1 the settings); null until the
    // layout is built.
    QPointer<QStackedWidget> mainStack;

    // The widget interface. It is built at every login and never shown; its boxes and buttons live
    // as long as the window, the lists and menu entries are made by the layout and the menus.
    QGroupBox menuGroupBox, statusLineBox, mainBox, entryBox, buttonsBox, returnLabelBox, onlineStatusBox,
        siteOptionsBox, fontOptionsBox, chatOptionsBox, timestampOptionsBox, customFontsBox;
    QVLPushButton seeChatsButton, editFriendsButton, settingsButton, loginButton, logoutButton;
    QVLPushButton addFriendButton, blockPlayerButton, ignorePlayerButton, removeAllFriendsButton,
        removeAllBlockedButton, removeAllIgnoredButton;
    QVLOptionsButton statusOnlineButton, statusBusyButton, statusDndButton, statusAppearOfflineButton;
    QVLOptionsButton showOnlyOnlineButton, soundForChatsButton, announceFriendOnlineButton, blockAllBroadcastsButton,
        onlineToFriendsOnlyButton;
    QVLOptionsButton emoticonsButton, clickableUrlsButton, exitsEntriesButton, exitsEntriesTableButton;
    QVLOptionsButton timestampOffButton, timestampDateTimeButton, timestampTimeOnlyButton;
    QVLOptionsButton playerColorsButton, playerFontsButton;
    QPointer<QListWidget> fontSizeList;
    QPointer<QListWidget> fontNameList;
    QPointer<QListWidget> fontStyleList;

    // Menu entries: absent until GenerateMenus; the bold and sort entries are never made.
    QPointer<QAction> whereIsAction, removeFriendAction, talkToFriendAction, addFriendAction, deleteGroupAction,
        broadcastAllFriendsAction, broadcastGroupAction, broadcastEveryoneAction, logoutAction, loginAction, exitAction,
        statusOnlineAction, statusBusyAction, statusDndAction, statusAppearOfflineAction, showOnlyOnlineAction,
        soundForChatsAction, announceFriendOnlineAction, blockAllBroadcastsAction, onlineToFriendsOnlyAction,
        aboutAction, boldPlayerListAction, sortAscendingAction, autoSortAction, sortDescendingAction;

    // The answers of the user-choice dialog.
    bool choseWhereIs = false;
    bool choseBlock = false;
    bool choseIgnore = false;
    bool choseRemove = false;

    // Two first-in first-out queues; no request kind is named, 0 stands for none.
    enum QueuedRequests : quint32 { NoQueuedRequest = 0 };
    QStringList queuedData;
    QList<QueuedRequests> queuedRequests;

    // The lobby's view of this window.
    QVL_FriendsComm* friendsConnection() const override { return friendsComm; }
    QList<uint> getGroupList(QString group) const override { return friendsModel.getGroupList(group); }
    long getLobbyUseridByPlayerName(QString name) const override
    {
        return friendsModel.getLobbyUseridByPlayerName(name);
    }

    static const char* const friendsPortKey;
    static const char* const friendsPortEnv;

public slots:
    // The login: dialog, friends connection, site status request and the wait for both.
    QString loginToFriendsServer() override;
    // Dialog and connection only, for the window's own "&Login" menu item.
    bool relogin();
    void Initialize()
    {
        loggedIn = false;
        setMainLayout();
    }
    QString macID() const { return macId; }
    void logout() override;

    // Widget interface: menus and option handlers.
    void updateMenuButtons();
    void handleStatus();
    void handleOptions();
    void handleSlotStatus();
    void updateMenus();
    void handleChatOptions();
    void updateSortItems();
    // Widget interface: font lists.
    void setUserFontSize(const QModelIndex& index);
    void setUserFontName(const QModelIndex& index);
    void setUserFontStyle(const QModelIndex& index);
    // Widget interface: view switches and dialogs.
    void toggleAddPlayersButton();
    void setOnlineFriends();
    void addNewFriend() {}
    void addNewBlocked();
    void addNewIgnored();
    void removeAllFriends();
    void removeAllBlocked();
    void removeAllIgnored();
    void chatTreeClick(QTreeWidgetItem* item);
    void findItems();
    void friendsTreeClick(QTreeWidgetItem*) {}
    void sortAscending() {}
    void sortDescending() {}
    // Widget interface: actions.
    void whereIsFriend();
    void talkToFriend();
    void removeFromFriends();
    void toggleBlockFriend();
    void toggleIgnoreFriend();
    void addPlayerToChat();
    void removeGroup();
    void broadcastToGroup();
    void broadcastToAllFriends();
    void broadcastToEveryone();
    void getColorChoiceDialog();
    void goSettings();
    void returnWhereIs() { choseWhereIs = true; }
    void returnBlockFriend() { choseBlock = true; }
    void returnIgnoreFriend() { choseIgnore = true; }
    void returnRemoveFriend() { choseRemove = true; }
    void doPopupMenu(const QPoint& pos);
    void postUnderConstruction();
    void importFriendsList() {}
    void exportFriendsList() {}
    // Leave to broadcast to all friends, one group or everybody; the page holds the message.
    void requestBroadcastToAllFriends() override;
    void requestBroadcastToAGroup(QString group) override;
    void requestBroadcastToEveryone() override;
    void stopandclose();
    QString getUsername();
    // The address of a page of the site's web server, for the pages' help menus.
    QString sitePageAddress(QString path) const;
    void setMyStatus(QString text);
    void setMySystemOptions(QString key, bool checked);

    // Chat pages: opening, lines, members, sending and ending.
    void addNewChatWindow(int chatIndex1, int chatIndex2, ulong playerID, QString playerName, int playerStatus,
                          int playerSortOrder, int playerIcon);
    bool addNewChat(int chatIndex1, int chatIndex2, ulong playerID, QString Player, int playerStatus,
                    int playerSortOrder, short Icon, quint32 FontKey, long Stamp, QString Chat, bool enterExit);
    void addUserToChat(int chatIndex1, int chatIndex2, ulong playerID, QString playerName, int playerStatus,
                       int playerSortOrder, int playerIcon, long tStamp);
    void sendChat(QString chat, int chatID1, int chatID2);
    void endChat(int chatID1, int chatID2) { endChat(ChatIndexType(quint32(chatID1), quint8(chatID2))); }
    void sendEnteredChat();

public:
    // The widget layout (built once, then resized at every later call) and its parts.
    void setMainLayout();
    void createMenuGroupBox();
    void createMainBox();
    void createStatusLine();
    void createEntryBox();
    void createReturnLabelBox();
    void createOnlineStatusBox();
    void createSiteOptionsBox();
    void createFontOptionsBox();
    void createChatOptionsBox();
    void createTimestampOptionsBox();
    void createCustomFontsAndColors();
    // Sizes the window and its widgets for the screen and recomputes the point size.
    void resizeWindow();
    // The widget point size for an available screen width.
    static int pointSizeForWidth(int width);
    bool layoutBuilt() const { return built; }

    void GenerateMenus();
    void setSampleFont();
    void saveChatOptions();
    void addQueuedData(const QString& text) { queuedData.append(text); }
    QString getNextQueuedData() { return queuedData.isEmpty() ? QString() : queuedData.takeFirst(); }
    void addQueuedRequest(QueuedRequests kind) { queuedRequests.append(kind); }
    QueuedRequests getNextRequest() { return queuedRequests.isEmpty() ? NoQueuedRequest : queuedRequests.takeFirst(); }

    void setOnlineStatusforTree() {}
    int promptAreYouSure(QString title, QString message);
    void getUserChoiceDialog(QTreeWidgetItem* item);
    void saveFriendsList() {}
    void addFriend(QString first, QString second);
    QString getPlayerName(QString title);
    QString getInputText(QString title, QString text, bool singleLine);
    QString getGroupNameDialog(QString text, QString current);
    // The context menu for a row of the friends tree (owned by the caller), or null when the row
    // shows none; doPopupMenu runs it.
    QMenu* buildPopupMenu(QTreeWidgetItem* row);
    // A row's kind in the friends tree.
    static bool isPlayerRow(QTreeWidgetItem* row);
    static bool isGroupRow(QTreeWidgetItem* row);

    // The chat line's HTML for the window's chat options and font key (the nick is escaped here,
    // the text must come escaped).
    QString chatLineHtml(QString Player, short Icon, quint32 FontKey, long Stamp, QString Chat, bool enterExit) const;
    // A received chat text as HTML: "<" and ">" escaped, emoticon macros as pictures when the
    // chat options show them.
    QString chatTextToHtml(const QString& text);

    // The widget view's chat operations.
    void returnToMain() override;
    void Send_Convo2Chat(int a, int b) override;
    bool currentlyChatting() override { return chatTracker.currentlyChatting(); }
    void endChat(ChatIndexType key) override;
    ChatIndexType getCurrentChatWindowIndex() override { return chatTracker.getCurrentChatWindowIndex(); }

    // Window base and client callbacks.
    void StopQVLCommunications() override;
    void RemoveConnectingDialog() override { QT_ClientWindow::RemoveConnectingDialog(); }
    void ShowConnectingDialog() override { QT_ClientWindow::ShowConnectingDialog(); }
    void InitializeLobby() override;
    void Set_WindowText(const char* text) override { QT_ClientWindow::Set_WindowText(text); }
    void UserEnter(uint32_t, char*, char*, int, uint32_t, uint16_t, uint16_t, uint16_t, short, uint32_t, int,
                   long) override
    {
    }
    void Rcv_SystemOptions(uint32_t mask, uint32_t values) override;
    void Rcv_NewBlockingMessage() override {}
    void Rcv_UserReconnected(uint32_t, long) override {}
    void Rcv_SetPlayerLevel(char*, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t) override {}
    bool CheckFileChecksum(const char* name, uint32_t a, uint32_t b, int index) override
    {
        return QT_ClientWindow::CheckFileChecksum(name, a, b, index);
    }
    void ReInitializeLobby() override;
    void Rcv_SetChatOptions(uint32_t fontKey, uint16_t chatOptions) override;
    void Rcv_FriendStatus(uint32_t userId, uint16_t status, int source) override;
    void Rcv_FriendResetServer() override;
    QVL_TransferFileDlgCallback* VerifyTransferFileDlg(QVL_TransferFileDlgCallback* dialog) override { return dialog; }
    void showMessageToUser(QTMessageType type, QString title, QString message) override;
    void Msg_ShowMessageBox(const char* text, const char* caption) override
    {
        QT_ClientWindow::Msg_ShowMessageBox(text, caption);
    }
    void Msg_ReInitialize() override { QT_ClientWindow::Msg_ReInitialize(); }
    void Msg_Disconnect(const char* text, const char* caption) override;
    void Msg_NormalCloseWindow() override { QT_ClientWindow::Msg_NormalCloseWindow(); }
    void Msg_ForceCloseWindow() override { QT_ClientWindow::Msg_ForceCloseWindow(); }
    void Msg_StartLobby() override { QT_ClientWindow::Msg_StartLobby(); }
    void Msg_LobbyInitialized() override { QT_ClientWindow::Msg_LobbyInitialized(); }
    void Msg_ShowFlagMessageBox(const char* text, const char* caption) override
    {
        QT_ClientWindow::Msg_ShowFlagMessageBox(text, caption);
    }
    void Msg_ShowWhiteMessageBox(const char* text, const char* caption) override
    {
        QT_ClientWindow::Msg_ShowWhiteMessageBox(text, caption);
    }
    void Msg_FileTransferError(uint32_t code, const char* text) override
    {
        QT_ClientWindow::Msg_FileTransferError(code, text);
    }
    void Msg_FileTransferComplete(uint32_t id, const char* text) override
    {
        QT_ClientWindow::Msg_FileTransferComplete(id, text);
    }
    void OnFileXferComplete(uint32_t, uint32_t, int, int, char*, char*, char*, long long) override {}

    // Friends callbacks.
    char* Get_PlayerNickFromId(uint32_t userId) override;
    void Rcv_Chat2Convo(uint32_t peerId, uint32_t convoId, char* nick, uint32_t, uint16_t sortOrder,
                        uint16_t icon) override;
    void Rcv_FriendGrantTalk2(uint32_t userId, char* nick, uint16_t status, uint16_t sortOrder, uint16_t icon) override;
    void Rcv_FriendAdd(uint32_t userId, char* name, char* group, uint16_t status, uint32_t permits, uint16_t sortOrder,
                       uint16_t icon) override;
    void Rcv_FriendRemove(uint32_t userId) override { friendsModel.removeFromFriendsList(userId); }
    void Rcv_FriendBlock(uint32_t userId, char* name, uint16_t status, uint32_t permits, uint16_t sortOrder,
                         uint16_t icon) override;
    void Rcv_FriendUnBlock(uint32_t userId) override { friendsModel.removeFromBlockedList(userId); }
    void Rcv_FriendIgnore(uint32_t userId, char* name, uint16_t status, uint32_t permits, uint16_t sortOrder,
                          uint16_t icon) override;
    void Rcv_FriendUnIgnore(uint32_t userId) override { friendsModel.removeFromIgnoreList(userId); }
    void Rcv_Add2Convo(uint32_t convoId, uint16_t kind, uint32_t userId, char* nick, uint32_t, uint16_t sortOrder,
                       uint16_t icon, long date) override;
    void Rcv_Friend_Chat(uint32_t to, char kind, uint32_t fromId, char* nick, char* text, uint32_t fontKey,
                         uint16_t sortOrder, uint16_t icon, long date) override;
    void Rcv_LeaveChat(uint32_t userId, uint32_t chatId, uint16_t kind, long date) override;
    void Rcv_FriendGrantBroadcast(uint16_t kind, char* group) override;
    void Rcv_UserInfoForAdd(uint32_t, uint32_t, char*, uint32_t, uint16_t, uint16_t) override {}
    void Rcv_DeleteAllFriends() override { friendsModel.clearTree(ClearFriends); }
    void Rcv_DeleteAllBlocked() override { friendsModel.clearTree(ClearBlocked); }
    void Rcv_DeleteAllIgnored() override { friendsModel.clearTree(ClearIgnored); }
    void Rcv_ChatLen(uint32_t, char, uint32_t, uint32_t, long) override {}
    void EverySecondTimerTick(unsigned long long) override {}

    static const char* const notifySound;
    static const char* const newChatSound;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    // The screen area available to the window; tests put in their own.
    virtual QRect availableScreenGeometry() const;
    // A player for one of the chat sounds: game role, volume 50; the window keeps it for later lines.
    virtual QMediaPlayer* newChatSoundPlayer();

private:
    // Calls a function of the main page by name; nothing before the page is there.
    void callPage(const char* function, const QVariant& first, const QVariant& second);
    // The same with any number of arguments (up to ten); with `result`, the function's value.
    // False when there is no page or the page could not take the call.
    bool callPageFunction(const char* function, const QVariantList& args, QVariant* result = nullptr);
    // The other player's values and the own values, as the chat functions take them.
    static QVariantList playerValues(ulong playerID, int status, int sortOrder, int icon);
    QVariantList ownValues() const;
    void requestStatus(uint32_t userId);
    void playChatSounds(int kind, uint32_t fromId);
    // Starts the sound on its own player unless it is playing already.
    void playChatSound(const char* sound);
    void writeSystemOptionProperties(uint32_t values);
    void wakeLoginWait();
    void showLoginMenuOnly();
    // Removes the menu bar's menus with their entries.
    void clearMenus();
    // A name entry for blocking or ignoring; the entered nick, or a null string when cancelled.
    QString askForNick(const QString& heading, const QString& caption);
    // Puts a question or name-entry dialog into the buttons box when that box is on screen.
    bool embedInButtonsBox(QDialog* dialog, const QString& embeddedSheet);
    // Shows and hides the widget view's parts; nothing before the layout is built.
    void setPartVisible(QWidget& part, bool visible);
    // Every widget held by value, in the order the destructor takes them out of the Qt tree.
    QList<QWidget*> heldWidgets();

    bool built = false;
    bool resizing = false;
    QList<QMenu*> menus;

    // One player per chat sound, made when first needed: a burst of lines makes no more.
    QPointer<QMediaPlayer> notifyPlayer, newChatPlayer;

    QByteArray nickFromId;           // what Get_PlayerNickFromId handed out last
    QEventLoop* loginWait = nullptr; // the login's wait for the friends server, while it runs
};
