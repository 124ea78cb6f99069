import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml.Models 2.15
import "qrc:/qml/Globals.js" as Globals
import "qrc:/qml"

// The one window: the page stack (listing, friends, lobby, tables, chats, full-page dialogs), the
// popups over it (alerts and small dialogs), the properties the core writes by name and the
// functions the core and the pages call by name.
ApplicationWindow {
    id: appWindow

    width: 800
    height: tableModel.getScreenHeight() - 100
    visible: true
    title: lobbyNameTitle

    // Seat clicks of the game and lobby pages; start-up connects it to tableModel.cppSlot.
    signal qmlSignal(int tNum, int sNum, bool lNum)

    // ---- Written by the core ----
    property string mobileGame: ""
    property string mobileID: ""
    property string qmlGameVersion: ""
    property bool bannerVisible: true
    property string loginMessageText: "Logging In ..."
    property int loginMessagePointSize: 48
    property int loginBehaviorIndex: 0
    property bool sendUpdateMessage: false
    property bool staffOrTBX: false
    property string aboutMobileString: ""
    property string imageSource: "image://qvlGameImage/red"
    property string menuModerate: tableModel.isMenuChecked(Globals.ID_SETMODERATE) ? "Set Moderate Off" : "Set Moderate On"
    property string onlineStatus: ""
    property bool systemShowOnlyOnline: false
    property bool systemSoundForNewChats: false
    property bool systemAnnounceFriendOnline: false
    property bool systemBlockAllBroadcasts: false
    property bool systemOnlineToFriendsOnly: false
    property bool systemBoldPlayerListFont: false
    // Read by the core when the friends page sends a broadcast.
    property string broadcastMessageToSend: ""

    // ---- Bound to the core; method results carry no change signal, so refreshTick re-reads them ----
    property int refreshTick: 0
    property string welcomeValue: { refreshTick; return "Welcome,<br />" + escapeHtml(tableModel.returnUsername()); }
    property string friendsUsername: { refreshTick; return qmlFriends.getUsername(); }
    property int userPermits: { refreshTick; return tableModel.getMyPermits(); }
    property string popListCount: { refreshTick; return "Friends " + qmlFriendModel.getFriendsPlayerCount() + ", Block " + qmlFriendModel.getBlockedFriendsCount() + ", Ignore " + qmlFriendModel.getIgnoredFriendsCount(); }
    property string lobbyPopListCount: { refreshTick; return "Population: " + tableModel.getLobbyPlayerCount(); }
    property string onlineCount: { refreshTick; return "Online Friends: " + qmlFriendModel.getOnlineFriendsCount(); }
    property string menu1Name: { refreshTick; return tableModel.getMenu1Name(); }
    property string menu2Name: { refreshTick; return tableModel.getMenu2Name(); }
    property string lobbyName: { refreshTick; return tableModel.getLobbyName(); }
    // The window title, by the current page's kind: set once the stack is built, again when the core
    // names the game, and at every page change.
    property string lobbyNameTitle: mobileGame + " - " + lobbyName
    onMobileGameChanged: pageChanged()

    // ---- Shared with the pages ----
    property int loginButtonPointSize: 36
    property int globalMenuPointSize: 28
    property int globalMacMenuPointSize: 18
    property int globalTableTextPointSize: 18
    property int globalTableRowPointSize: 36
    property int globalPopTextPointSize: 24
    property int globalMacTableTextPointSize: 18
    property int globalTitlePointSize: 24
    property int globalMessagePointSize: 20
    property int globalTableMultiLinePointSize: 28
    property int globalButtonPointSize: 28
    property int globalHeaderPointSize: 28
    property int globalcheckboxX: 34
    property int globalCheckboxwidth: 58
    property int globalCheckboxheight: 64
    property string globalFontFamily: "Verdana"
    property var optionValues: [false, true, false, true, false, false, false]
    property var optionStrings: ["Sound", "Count Off", "AutoBear", "AutoDone", "AutoRoll", "HighLight", "Save MatchLog"]
    property string questionTitle: ""
    property string questionHint: ""
    property int questionMode: 0
    property bool groupQuestionVisible: false
    property string groupHint: ""
    property string defaultValue: ""
    property int defaultSource: 0
    property var playerList: []
    property var optionsList: []
    property string myPlayerName: ""
    property string player1Text: "<bot>"
    property string player2Text: "<bot>"
    property string player3Text: "<bot>"
    property string player4Text: "<bot>"
    property string aboutMobileTitle: ""
    property string lobbyChatText: ""
    property bool lobbyOpened: false
    property bool lobbyModerated: false
    property string invisibleOption: "Go Invisible"
    property int tableNumber: 1
    property int seatNumber: 1
    property string actionPlayer: ""
    property string actionGroup: ""
    property bool dialogBusy: false
    property string dialogVal1: ""
    property string dialogVal2: ""
    property string dialogVal3: ""
    property string dialogVal4: ""
    property string currentBidFormatDescription: ""
    property int bidFormatIndex: 0
    property string currentPlayFormatDescription: ""
    property int numTables: 0
    property int numChats: 0
    property bool chatsAvailable: false
    property int numAlertMessages: 0
    property int numDialogs: 0
    property bool closingDown: false
    property int singleApp: 100
    property bool isSwiping: false

    // Popups over the current page, the most recent last.
    property var alertMessageObject: []

    // One row per open chat page: chat1, chat2 (the chat's key) and username.
    property ListModel chatList: ListModel {}

    // ---- The page stack ----
    SwipeView {
        id: stackView
        objectName: "stackView"
        anchors.fill: parent
        currentIndex: 0
        interactive: appWindow.isSwiping
        clip: true

        LobbyListings {
            id: listingPage
            mainPage: appWindow
        }
        FriendsMainList {
            id: friendsPage
            mainPage: appWindow
        }

        onCurrentIndexChanged: appWindow.pageChanged()
        // Pages change at once; the stack is not swiped.
        Component.onCompleted: {
            contentItem.highlightMoveDuration = 0;
            appWindow.pageChanged();
        }
    }

    PageIndicator {
        visible: appWindow.isSwiping
        count: stackView.count
        currentIndex: stackView.currentIndex
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
    }

    onClosing: {
        closingDown = true;
        tableModel.closeDownLobby();
        qmlFriends.logout();
        close.accepted = true;
    }

    // ---- Helpers ----
    function escapeHtml(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                           .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
    }

    // An argument the caller left out: undefined from a page, null from the core.
    function given(value) {
        return value !== undefined && value !== null;
    }

    function refresh() {
        refreshTick = refreshTick + 1;
    }

    function pageAt(i) {
        return stackView.itemAt(i);
    }

    property bool listingReloadPending: false
    function reloadListings() {
        if (!listingReloadPending)
            return;
        listingReloadPending = false;
        // Not on the way out: the read logs in to the site again.
        if (!closingDown)
            siteModel.loadListings(true, mobileID);
    }

    function pageCount() {
        return stackView.count;
    }

    function showPage(page) {
        if (!page)
            return;
        // Head counts change while the member is elsewhere: the listing is read again when it comes
        // back to the front, after the caller has finished (a failed read keeps the rows).
        if (page === listingPage && stackView.currentItem !== page && !listingReloadPending && !closingDown) {
            listingReloadPending = true;
            Qt.callLater(reloadListings);
        }
        for (var i = 0; i < stackView.count; ++i) {
            if (stackView.itemAt(i) === page) {
                page.visible = true;
                stackView.currentIndex = i;
                return;
            }
        }
    }

    // The index of the first page of that kind (and table, when given), or -1.
    function findPage(kind, from, table) {
        for (var i = from; i < stackView.count; ++i) {
            var p = stackView.itemAt(i);
            if (p && p.windowType === kind && (table === undefined || p.tableNum === table))
                return i;
        }
        return -1;
    }

    function findChatPage(chatID1, chatID2) {
        for (var i = 1; i < stackView.count; ++i) {
            var p = stackView.itemAt(i);
            if (p && p.windowType === "Chat" && p.chatID1 === chatID1 && p.chatID2 === chatID2)
                return p;
        }
        return null;
    }

    // Makes a page from its file with the window as parent; null (and a trace) when it fails.
    function makePage(file, props) {
        var component = Qt.createComponent("qrc:/qml/" + file);
        if (component.status !== Component.Ready) {
            console.warn("cannot load " + file + ": " + component.errorString());
            return null;
        }
        // Sized like the stack from the start, so no page lays itself out from its own content first.
        var initial = props || {};
        initial.width = stackView.width;
        initial.height = stackView.height;
        var page = component.createObject(appWindow, initial);
        if (!page) {
            console.warn("cannot create " + file);
            return null;
        }
        if ("mainPage" in page)
            page.mainPage = appWindow;
        return page;
    }

    function addPage(page) {
        stackView.addItem(page);
        return stackView.count;
    }

    function removePageAt(i) {
        if (i < 2 || i >= stackView.count)
            return;
        var page = stackView.takeItem(i);
        if (page)
            page.destroy();
    }

    function pageChanged() {
        refresh();
        if (closingDown)
            return;
        var page = stackView.currentItem;
        if (!page)
            return;
        var lobby = tableModel.getLobbyName();
        if (page.windowType === "Lobby")
            lobbyNameTitle = "Quorvel Games " + mobileGame + " - " + lobby;
        else if (page.windowType === "Listings")
            lobbyNameTitle = "Quorvel Games " + mobileGame;
        else if (page.windowType === "Table")
            lobbyNameTitle = "Quorvel Games " + mobileGame + " - " + lobby + " - Table " + page.tableNum;
        else
            lobbyNameTitle = page.pageType;
    }

    // ---- Pages ----
    function moveToLobby(mode) {
        var i = findPage("Lobby", 0);
        if (i >= 0)
            showPage(stackView.itemAt(i));
    }

    function moveToFriends(mode) {
        if (friendsPage.setWelcomeText)
            friendsPage.setWelcomeText(qmlFriends.getUsername());
        showPage(friendsPage);
        qmlFriendModel.defaultGroupPopList();
    }

    function moveToListings() {
        showPage(listingPage);
        listingPage.width = listingPage.width - 1;
        listingPage.width = listingPage.width + 1;
    }

    function createTournamentPage(moderated) {
        lobbyModerated = moderated;
        var old = findPage("Lobby", 2);
        while (old >= 0) {
            removePageAt(old);
            old = findPage("Lobby", 2);
        }
        var page = makePage("LobbyView.qml");
        if (!page)
            return 0;
        addPage(page);
        lobbyOpened = true;
        refresh();
        return stackView.count;
    }

    function removeTournamentPage() {
        showPage(listingPage);
        var i = findPage("Lobby", 2);
        while (i >= 0) {
            removePageAt(i);
            i = findPage("Lobby", 2);
        }
        lobbyOpened = false;
        refresh();
    }

    function loginToLobby(port, gameType, gameIP, roomParams) {
        siteModel.callGame(String(port), String(gameType), String(gameIP));
        var answer = siteModel.requestBlockedInfo(parseInt(port, 10) || 0);
        if (answer !== "") {
            showAlertWindow("You are blocked from this lobby", "System Alert");
            return false;
        }
        // Only an entered room gets a lobby page; a refused or silent login has said why already.
        if (!tableModel.loginToLobby(String(roomParams)))
            return false;
        createTournamentPage(mLobby.isLobbyModerated());
        moveToLobby(0);
        return true;
    }

    function bootUser(title, message) {
        showPage(listingPage);
        bannerVisible = true;
        loginMessageText = title + "\n\n" + message;
        listingPage.refreshLoginPage();
        showAlertWindow(message, title);
    }

    // ---- Game pages ----
    function findGamePage(tblNumber) {
        var i = findPage("Table", 2, tblNumber);
        return i >= 0 ? stackView.itemAt(i) : null;
    }

    function createTableObject(gameWidth, gameHeight, tblNumber) {
        var page = makePage("GameScreen.qml", { tableNum: tblNumber, gameSizeWidth: gameWidth, gameSizeHeight: gameHeight });
        if (!page)
            return 0;
        page.visible = false;
        addPage(page);
        numTables = numTables + 1;
        return stackView.count;
    }

    function moveToGame(tblNumber) {
        var game = findGamePage(tblNumber);
        if (!game) {
            moveToLobby(0);
            return;
        }
        var dialog = null;
        for (var i = stackView.count - 1; i >= 3; --i) {
            var p = stackView.itemAt(i);
            if (p && p.windowType === "Dialog" && p.tableNum === tblNumber) {
                dialog = p;
                break;
            }
        }
        showPage(game);
        if (dialog)
            showPage(dialog);
    }

    function setGameSize(tblNumber, width, height) {
        var game = findGamePage(tblNumber);
        if (game) {
            game.gameSizeWidth = width;
            game.gameSizeHeight = height;
        }
    }

    function removeTableObject(tblNumber) {
        moveToLobby(0);
        var i = findPage("Table", 2, tblNumber);
        if (i >= 0) {
            removePageAt(i);
            numTables = numTables - 1;
        }
    }

    function removeAllTableObjects() {
        showPage(listingPage);
        for (var i = stackView.count - 1; i >= 1; --i) {
            var p = stackView.itemAt(i);
            if (p && p.windowType === "Table") {
                removePageAt(i);
                numTables = numTables - 1;
            }
        }
    }

    function addTextToTable(tblNumber, newText) {
        var game = findGamePage(tblNumber);
        var text = String(newText);
        // A leading blank marks the whole trimmed chat of the table.
        if (game)
            game.bodyTextText = text.charAt(0) === " " ? text : game.bodyTextText + text;
    }

    function addTextToLobby(newText) {
        var text = String(newText);
        if (text.length > 0 && text.charAt(0) === " ")
            lobbyChatText = text;
        else
            lobbyChatText = lobbyChatText + text;
    }

    // ---- Full-page dialogs ----
    function createFlagPage(flagtitle, flagmessage) {
        var page = makePage("showFlagMessage.qml", { flagMessageTitle: String(flagtitle), flagMessageBody: String(flagmessage) });
        if (!page)
            return;
        addPage(page);
        showPage(page);
    }

    function moveToEnter(title, questionTextVal, questionModeVal, groupTextVisible, groupText, defVal, defSource, extraClose) {
        if (given(extraClose))
            removeAlertMessageObject();
        questionTitle = title;
        questionHint = "Tap To Enter " + questionTextVal;
        questionMode = questionModeVal;
        groupQuestionVisible = groupTextVisible;
        groupHint = "Tap To Enter " + groupText;
        // An empty default keeps the hint.
        if (given(defVal) && String(defVal) !== "") {
            defaultValue = defVal;
            questionHint = "";
        } else {
            defaultValue = "";
        }
        defaultSource = given(defSource) ? defSource : 0;
        var page = makePage("EnterText.qml");
        if (!page)
            return;
        addPage(page);
        showPage(page);
    }

    function moveToChatOptions(tblNumber) {
        var page = makePage("ChatOptions.qml", { tableNum: tblNumber });
        if (!page)
            return;
        addPage(page);
        showPage(page);
    }

    function moveToAboutMobile(tblNumber) {
        aboutMobileTitle = "About Mobile " + mobileGame + "<br /> Version " + qmlGameVersion;
        var page = makePage("aboutMobile.qml", { mobileVersion: tableModel.getMobileVersion(tblNumber), tableNum: tblNumber });
        if (!page)
            return;
        addPage(page);
        showPage(page);
    }

    function setGameOptions(labs) {
        var strings = optionStrings.slice();
        for (var i = 0; i < 6 && i < labs.length; ++i)
            strings[i] = labs[i];
        optionStrings = strings;
    }

    function moveToGameOptions(pType, tblNumber, vals) {
        var values = [];
        for (var i = 0; i < 7; ++i)
            values.push(given(vals) && i < vals.length && vals[i] > 0);
        optionValues = values;
        var page = makePage("bgGameOptions.qml", { tableNum: tblNumber, pageType: pType });
        if (!page)
            return;
        addPage(page);
        showPage(page);
    }

    function removeEntryObject(tblNumber, sourceType) {
        removePageAt(stackView.count - 1);
        if (given(sourceType)) {
            if (Number(sourceType) === 1)
                moveToFriends(0);
            else
                moveToLobby(0);
        } else if (tblNumber > 0) {
            moveToGame(tblNumber);
        } else {
            moveToLobby(0);
        }
    }

    function removeFlagMessage(tblNumber) {
        removePageAt(stackView.count - 1);
        if (tblNumber > 0)
            moveToGame(tblNumber);
        else
            stackView.currentIndex = Math.max(0, stackView.count - 1);
    }

    // ---- Popups ----
    function addPopup(popup) {
        var list = alertMessageObject.slice();
        list.push(popup);
        alertMessageObject = list;
        numAlertMessages = list.length;
    }

    // Popups cover the window unless centred (the picker).
    function makePopup(file, props, centred) {
        var component = Qt.createComponent("qrc:/qml/" + file);
        if (component.status !== Component.Ready) {
            console.warn("cannot load " + file + ": " + component.errorString());
            return null;
        }
        var popup = component.createObject(appWindow.contentItem, props || {});
        if (!popup) {
            console.warn("cannot create " + file);
            return null;
        }
        if ("mainPage" in popup)
            popup.mainPage = appWindow;
        popup.z = 100 + alertMessageObject.length;
        if (centred) {
            popup.width = Math.min(480, appWindow.contentItem.width - 40);
            popup.height = appWindow.contentItem.height - 60;
            popup.anchors.centerIn = appWindow.contentItem;
        } else {
            popup.anchors.fill = appWindow.contentItem;
        }
        addPopup(popup);
        return popup;
    }

    function openPopupTitled(title) {
        for (var i = alertMessageObject.length - 1; i >= 0; --i) {
            var p = alertMessageObject[i];
            if (p && p.alertTitle === title)
                return p;
        }
        return null;
    }

    function showAlertWindow(messageLine, titleLine) {
        var title = titleLine === undefined || titleLine === null ? "" : String(titleLine);
        var message = messageLine === undefined || messageLine === null ? "" : String(messageLine);
        if (title === "")
            return;
        if (title === "From Tarquel") {
            var tarquel = openPopupTitled(title);
            if (tarquel) {
                tarquel.alertMessage = tarquel.alertMessage + "\n\n" + message;
                return;
            }
        } else if (title.substring(0, 14) === "Broadcast from") {
            var broadcast = openPopupTitled(title);
            if (broadcast) {
                broadcast.alertMessage = broadcast.alertMessage + "\n" + message;
                return;
            }
        }
        makePopup("showMessageBox.qml", { alertTitle: title, alertMessage: message });
    }

    function showTableOptions(titleLine, tblNumber, myName, pList, oList) {
        playerList = pList;
        optionsList = oList;
        myPlayerName = myName;
        player1Text = pList.length > 0 ? pList[0] : "";
        player2Text = pList.length > 1 ? pList[1] : "";
        player3Text = pList.length > 2 ? pList[2] : "";
        player4Text = pList.length > 3 ? pList[3] : "";
        makePopup("tableOptions.qml", { alertTitle: String(titleLine), tableNum: tblNumber });
    }

    function showImageGrid(tblNumber, chatID1, chatID2) {
        var props = { title: "Choose Icons", message: "Click on Icon to add", tableNum: tblNumber, opener: appWindow };
        if (tblNumber === -1) {
            props.chatID1 = chatID1;
            props.chatID2 = chatID2;
        }
        props.parentName = tblNumber === 0 ? "Lobby" : (tblNumber === -1 ? "Chat" : "Game");
        var popup = makePopup("imageView.qml", props, true);
        if (popup)
            popup.closeRequested.connect(removeAlertMessageObject);
    }

    function removeAlertMessageObject() {
        if (alertMessageObject.length === 0)
            return;
        var list = alertMessageObject.slice();
        var popup = list.pop();
        alertMessageObject = list;
        numAlertMessages = list.length;
        if (popup)
            popup.destroy();
    }

    function closeCanastaResults() {
        var page = stackView.itemAt(stackView.count - 1);
        if (page && page.pageType === "Canasta Results")
            removeEntryObject(page.tableNum);
    }

    // ---- Entry lines ----
    function addMacroToLobbyEntry(textVal) {
        var i = findPage("Lobby", 2);
        if (i >= 0) {
            var page = stackView.itemAt(i);
            page.setText(page.getText() + textVal);
        }
    }

    function addMacroToChatEntry(textVal, chatID1, chatID2) {
        var page = findChatPage(chatID1, chatID2);
        if (page)
            page.setText(page.getText() + textVal);
    }

    function addMacroToTableEntry(textVal, tblNumber) {
        var page = findGamePage(tblNumber);
        if (page)
            page.setText(page.getText() + textVal);
    }

    // ---- Chats ----
    function makeChatPage(playerName, chatID1, chatID2, cVals, cVals2) {
        var page = makePage("chatScreen.qml", { chatID1: chatID1, chatID2: chatID2 });
        if (!page)
            return null;
        friendsUsername = qmlFriends.getUsername();
        page.addPlayer(friendsUsername, cVals2[0], cVals2[1], cVals2[2], cVals2[3], cVals2[4]);
        page.addPlayer(playerName, cVals[0], cVals[1], cVals[2], cVals[3], cVals[4]);
        return page;
    }

    function createChatObject(playerName, chatID1, chatID2, cVals, cVals2) {
        // One page per chat: asked for again, the open page comes to the front.
        if (findChatPage(chatID1, chatID2)) {
            if (numDialogs === 0)
                moveToChat(chatID1, chatID2);
            return;
        }
        var page = makeChatPage(playerName, chatID1, chatID2, cVals, cVals2);
        if (!page)
            return;
        chatList.append({ chat1: chatID1, chat2: chatID2, username: String(playerName) });
        chatsAvailable = true;
        page.visible = false;
        addPage(page);
        if (numDialogs === 0 && numChats === 0) {
            makeOtherChatsInvisible(stackView.count - 1);
            showPage(page);
        }
        numChats = numChats + 1;
    }

    function addChat(playerName, chatID1, chatID2, cVals, cVals2, cChat) {
        var page = findChatPage(chatID1, chatID2);
        if (page) {
            page.addChat(playerName, cVals[0], cVals[1], cVals[2], cVals[3], cVals[4], cChat);
            if (numAlertMessages === 0 && numChats === 0)
                showPage(page);
            chatsAvailable = true;
            return false;
        }
        page = makeChatPage(playerName, chatID1, chatID2, cVals, cVals2);
        if (!page)
            return false;
        page.addChat(playerName, cVals[0], cVals[1], cVals[2], cVals[3], cVals[4], cChat);
        page.visible = false;
        addPage(page);
        if (numAlertMessages === 0 && numChats === 0) {
            makeOtherChatsInvisible(stackView.count - 1);
            showPage(page);
        }
        chatList.append({ chat1: chatID1, chat2: chatID2, username: String(playerName) });
        numChats = numChats + 1;
        chatsAvailable = true;
        return true;
    }

    function addUserToChat(playerName, chatID1, chatID2, cVals) {
        var page = findChatPage(chatID1, chatID2);
        if (page)
            page.addPlayer(playerName, cVals[0], cVals[1], cVals[2], cVals[3], cVals[4]);
    }

    function changeChatType(chatID1, chatID2, newChat1, newChat2, chat2Convo) {
        var page = findChatPage(chatID1, chatID2);
        if (!page)
            return true;
        page.chatID1 = newChat1;
        page.chatID2 = newChat2;
        for (var i = 0; i < chatList.count; ++i) {
            var row = chatList.get(i);
            if (row.chat1 === chatID1 && row.chat2 === chatID2) {
                chatList.setProperty(i, "chat1", newChat1);
                chatList.setProperty(i, "chat2", newChat2);
                break;
            }
        }
        return false;
    }

    function updatePlayerStatus(userid, statusState) {
        for (var i = 0; i < stackView.count; ++i) {
            var p = stackView.itemAt(i);
            if (p && p.windowType === "Chat")
                p.updatePlayerStatus(userid, statusState);
        }
    }

    function moveToChat(chatID1, chatID2) {
        var page = findChatPage(chatID1, chatID2);
        if (!page)
            return;
        for (var i = 0; i < stackView.count; ++i) {
            var p = stackView.itemAt(i);
            if (p && p.windowType === "Chat" && p !== page)
                p.visible = false;
        }
        showPage(page);
    }

    function findAndMoveToChat(playerName) {
        for (var i = 0; i < numChats && i < chatList.count; ++i) {
            var row = chatList.get(i);
            if (row.username === playerName) {
                moveToChat(row.chat1, row.chat2);
                return true;
            }
        }
        return false;
    }

    function makeOtherChatsInvisible(index) {
        for (var i = 0; i < stackView.count; ++i) {
            var p = stackView.itemAt(i);
            if (p && p.windowType === "Chat" && i !== index)
                p.visible = false;
        }
    }

    function closeChat(chatID1, chatID2) {
        var page = findChatPage(chatID1, chatID2);
        if (page) {
            for (var i = 0; i < stackView.count; ++i) {
                if (stackView.itemAt(i) === page) {
                    removePageAt(i);
                    break;
                }
            }
        }
        for (var r = 0; r < chatList.count; ++r) {
            var row = chatList.get(r);
            if (row.chat1 === chatID1 && row.chat2 === chatID2) {
                chatList.remove(r);
                numChats = Math.max(0, numChats - 1);
                break;
            }
        }
        chatsAvailable = chatList.count > 0;
        moveToFriends(0);
    }

    // The lobby's test of the page bridge.
    function myQmlFunction(msg) {
        return "Here we go";
    }
}
