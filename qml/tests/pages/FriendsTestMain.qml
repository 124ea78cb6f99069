import QtQuick 2.15
import QtQuick.Window 2.15
import "qrc:/qml"

// The main page as the friends pages use it: the shared properties, the chat functions the friends
// window calls, and the page functions, each recorded in `calls`.
Window {
    id: root
    width: 800
    height: 900
    visible: true
    color: "white"

    property var calls: []
    property string onlineStatus: ""
    property bool systemShowOnlyOnline: false
    property bool systemSoundForNewChats: false
    property bool systemAnnounceFriendOnline: false
    property bool systemBlockAllBroadcasts: false
    property bool systemOnlineToFriendsOnly: false
    property bool systemBoldPlayerListFont: false
    property string broadcastMessageToSend: ""
    property string popListCount: ""
    property string onlineCount: ""
    property int defaultSource: 0
    property int numChats: 0
    property bool chatsAvailable: false
    property bool lobbyOpened: false
    property int globalMenuPointSize: 28
    property int globalTableTextPointSize: 18
    property int globalMacTableTextPointSize: 18
    property int globalPopTextPointSize: 24
    property int globalHeaderPointSize: 28
    property int globalButtonPointSize: 28
    property string globalFontFamily: "Verdana"
    property ListModel chatList: ListModel {}
    property var chatPages: []
    property var currentChat: null

    function record(text) {
        calls.push(text);
    }

    FriendsMainList {
        id: friendsPage
        anchors.fill: parent
        mainPage: root
        visible: root.currentChat === null
    }

    function findChatPage(chatID1, chatID2) {
        for (var i = 0; i < chatPages.length; ++i) {
            if (chatPages[i].chatID1 === chatID1 && chatPages[i].chatID2 === chatID2)
                return chatPages[i];
        }
        return null;
    }

    function showChat(page) {
        for (var i = 0; i < chatPages.length; ++i)
            chatPages[i].visible = chatPages[i] === page;
        currentChat = page;
    }

    function createChatObject(playerName, chatID1, chatID2, cVals, cVals2) {
        record("createChatObject " + playerName);
        var component = Qt.createComponent("qrc:/qml/chatScreen.qml");
        var page = component.createObject(root.contentItem, { chatID1: chatID1, chatID2: chatID2, mainPage: root,
                                                               width: root.width, height: root.height });
        page.addPlayer(qmlFriends.getUsername(), cVals2[0], cVals2[1], cVals2[2], cVals2[3], cVals2[4]);
        page.addPlayer(playerName, cVals[0], cVals[1], cVals[2], cVals[3], cVals[4]);
        chatPages.push(page);
        chatList.append({ chat1: chatID1, chat2: chatID2, username: String(playerName) });
        chatsAvailable = true;
        if (numChats === 0)
            showChat(page);
        else
            page.visible = false;
        numChats = numChats + 1;
    }

    function addChat(playerName, chatID1, chatID2, cVals, cVals2, cChat) {
        var page = findChatPage(chatID1, chatID2);
        if (!page)
            return false;
        page.addChat(playerName, cVals[0], cVals[1], cVals[2], cVals[3], cVals[4], cChat);
        return false;
    }

    function addUserToChat(playerName, chatID1, chatID2, cVals) {}

    function updatePlayerStatus(userid, statusState) {
        for (var i = 0; i < chatPages.length; ++i)
            chatPages[i].updatePlayerStatus(userid, statusState);
    }

    function showAlertWindow(messageLine, titleLine) { record("showAlertWindow " + titleLine + "|" + messageLine); }
    function moveToEnter(title, hint, mode, groupVisible, groupText, defVal, defSource) {
        record("moveToEnter " + [title, hint, mode, groupVisible, groupText, defVal, defSource].join("|"));
    }
    function findAndMoveToChat(playerName) {
        record("findAndMoveToChat " + playerName);
        for (var i = 0; i < numChats && i < chatList.count; ++i) {
            var row = chatList.get(i);
            if (row.username === playerName) {
                moveToChat(row.chat1, row.chat2);
                return true;
            }
        }
        return false;
    }
    function moveToChat(chatID1, chatID2) {
        record("moveToChat " + chatID1 + "," + chatID2);
        showChat(findChatPage(chatID1, chatID2));
    }
    function moveToFriends(mode) {
        record("moveToFriends");
        friendsPage.setWelcomeText(qmlFriends.getUsername());
        showChat(null);
        qmlFriendModel.defaultGroupPopList();
    }
    function moveToChatOptions(tableNumber) { record("moveToChatOptions " + tableNumber); }
    function moveToAboutMobile(tableNumber) { record("moveToAboutMobile " + tableNumber); }
    function moveToLobby(mode) { record("moveToLobby"); }
    function moveToListings() { record("moveToListings"); }
    function closeChat(chatID1, chatID2) { record("closeChat " + chatID1 + "," + chatID2); }
    function showImageGrid(tableNum, chatID1, chatID2) { record("showImageGrid " + tableNum); }
    function removeAlertMessageObject() { record("removeAlertMessageObject"); }
}
