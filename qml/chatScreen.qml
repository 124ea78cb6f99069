import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml.Models 2.15
import "qrc:/qml/Globals.js" as Globals

// One private chat or conversation: a header of menus, the chat's lines, the members on the right
// and the entry line. What the member types goes to the friends server; a line shows when the
// server relays it back.
Page {
    id: page
    objectName: "chatPage"

    property string pageType: "Chat Screen"
    property string windowType: "Chat"
    property int chatID1: -1
    property int chatID2: -1
    // The chat's lines. A script value rather than a string property: a string property would copy
    // the whole chat at every line, while a script string grows by appends.
    property var bodyTextText: ""
    property bool iconListShows: false
    property int tableNum: 1
    property var mainPage: null
    property bool populationOpen: true

    property ListModel playerList: ListModel {}

    readonly property int numChats: mainPage ? mainPage.numChats : 0
    readonly property bool chatsAvailable: mainPage ? mainPage.chatsAvailable : false
    readonly property bool lobbyOpened: mainPage ? mainPage.lobbyOpened : false
    readonly property int menuPointSize: mainPage ? mainPage.globalMenuPointSize : 28
    readonly property int buttonPointSize: mainPage ? mainPage.globalButtonPointSize : 28
    readonly property int popTextPointSize: mainPage ? mainPage.globalPopTextPointSize : 24
    readonly property int iconSize: tableModel.getPlatformType() === "Android" ? 48 : 32

    function addPlayer(name, playerid, status, sortorder, icon, position) {
        playerList.append({ name: String(name), playerid: Number(playerid), status: Number(status),
                            sortorder: Number(sortorder), icon: Math.abs(Number(icon)),
                            position: position === undefined ? 0 : Number(position) });
        // One pass of neighbour swaps over the entries before the new one.
        for (var x = 0; x < playerList.count - 2; ++x) {
            if (playerList.get(x + 1).name > playerList.get(x).name)
                playerList.move(x, x + 1, 1);
        }
    }

    function addChat(name, playerid, status, sortorder, icon, position, pChat) {
        appendingLine = true;
        bodyTextText = bodyTextText + "\n" + pChat;
        appendingLine = false;
        showLine(String(pChat));
    }

    // The page's text is the store of the chat; the view shows it a line to an item, so that a new
    // line is laid out and drawn alone instead of the whole chat again. Set other than by addChat,
    // the text is shown whole, as one item.
    property bool appendingLine: false
    onBodyTextTextChanged: {
        if (appendingLine)
            return;
        shownLines.clear();
        if (bodyTextText.length > 0)
            showLine(String(bodyTextText));
    }

    function showLine(html) {
        chatArea.following = true;
        shownLines.append({ html: html, closed: /<br \/>\s*$/.test(html) });
    }

    function updatePlayerStatus(userid, statusstate) {
        for (var i = 0; i < playerList.count; ++i) {
            if (playerList.get(i).playerid === Number(userid))
                playerList.setProperty(i, "status", Number(statusstate));
        }
    }

    function returnStatusIcon(status) {
        if (status === 16)
            return "qrc:/Ico__Overlay_Online.png";
        if (status === 17)
            return "qrc:/Ico__Overlay_Busy.png";
        if (status === 18)
            return "qrc:/Ico__Overlay_DND.png";
        return "qrc:/Ico__Overlay_Offline.png";
    }

    function returnPlayerIcon(icon) {
        return icon === undefined || icon === null ? "qrc:/empty.png" : "qrc:/" + icon + ".png";
    }

    function getText() {
        return entry.text;
    }

    function setText(newText) {
        entry.text = newText;
    }

    function sendEntry() {
        qmlFriends.sendChat(entry.text, chatID1, chatID2);
        entry.text = "";
        Qt.inputMethod.hide();
    }

    function togglePopulation() {
        populationOpen = !populationOpen;
    }

    TextMetrics {
        id: populationMetrics
        font.pointSize: page.popTextPointSize
        text: "XXXXXXXXXXXXXXXXXXXX"
    }
    TextMetrics {
        id: rowMetrics
        font.pointSize: page.popTextPointSize
        text: "Xg"
    }

    // ---- Header ----
    Rectangle {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: headerRow.height
        color: "white"
        border.color: "black"
        border.width: 2

        Row {
            id: headerRow
            HeaderText {
                objectName: "optionsText"
                label: "Options"
                onActivated: optionsMenu.popup(this, 0, height)
            }
            HeaderText {
                objectName: "chatsText"
                label: "Chats(" + page.numChats + ")"
                visible: page.chatsAvailable
                onActivated: chatsMenu.popup(this, 0, height)
            }
            HeaderText {
                label: "Friends"
                onActivated: {
                    if (page.mainPage)
                        page.mainPage.moveToFriends(0);
                }
            }
            HeaderText {
                id: lobbyText
                label: "Lobby"
                onActivated: {
                    if (!page.mainPage)
                        return;
                    if (page.lobbyOpened)
                        page.mainPage.moveToLobby(0);
                    else
                        page.mainPage.moveToListings();
                }
            }
            HeaderText {
                label: "Help"
                onActivated: helpMenu.popup(this, 0, height)
            }
        }
    }

    component HeaderText: Text {
        id: headerText
        property string label
        signal activated()
        text: label
        font.family: "Helvetica"
        font.pointSize: 24
        leftPadding: 40
        topPadding: 15
        bottomPadding: 15
        MouseArea {
            anchors.fill: parent
            onClicked: headerText.activated()
        }
    }

    // ---- Chat lines ----
    ListModel {
        id: shownLines
    }

    ListView {
        id: chatArea
        objectName: "chatArea"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: population.left
        anchors.bottom: inputRow.top
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {
            onPressedChanged: {
                if (pressed)
                    chatArea.following = false;
            }
        }
        model: shownLines

        // Lines out of sight count at an estimate, which moves the origin and the content height
        // while the member scrolls back: the end is followed from a new line or text until the
        // member scrolls. The footer, under the last line, marks the end.
        property bool following: true
        onMovementStarted: following = false
        function followContent() {
            if (!following)
                return;
            const end = footerItem ? footerItem.y + footerItem.height : originY + contentHeight;
            if (end - originY < height)
                contentY = originY;
            else
                contentY = end - height + 30;
        }
        onContentHeightChanged: followContent()

        // A line ends in a break, which leaves an empty line under it: such an item is as high as
        // its text without that line, so that the lines follow each other as in one text, and the
        // last one's empty line stays under the chat.
        delegate: Text {
            objectName: "chatLine"
            width: ListView.view.width
            height: model.closed ? implicitHeight - emptyLine.implicitHeight : implicitHeight
            leftPadding: 10
            text: model.html
            textFormat: Text.RichText
            wrapMode: Text.Wrap
        }
        footer: Item {
            width: ListView.view.width
            height: emptyLine.implicitHeight
            onYChanged: chatArea.followContent()
        }

        Text {
            id: emptyLine
            visible: false
            textFormat: Text.RichText
            text: " "
        }
    }

    // ---- Population ----
    Rectangle {
        id: population
        objectName: "populationPanel"
        readonly property int openWidth: Math.min(populationMetrics.width, page.width / 2)
        anchors.top: header.bottom
        anchors.right: parent.right
        anchors.bottom: inputRow.top
        width: page.populationOpen ? openWidth : handle.width
        color: "#B8CDE8"

        ListView {
            id: memberView
            objectName: "memberView"
            anchors.fill: parent
            anchors.margins: 5
            anchors.leftMargin: handle.width + 5
            visible: page.populationOpen
            clip: true
            model: page.playerList
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }
            delegate: Rectangle {
                width: ListView.view.width
                height: rowMetrics.height * 1.2
                color: index % 2 ? "white" : "#d1e3fB"
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    // Through `model`: an Image has a status of its own.
                    Image {
                        source: page.returnStatusIcon(model.status)
                        width: page.iconSize
                        height: page.iconSize
                        fillMode: Image.PreserveAspectFit
                    }
                    Image {
                        source: page.returnPlayerIcon(model.icon)
                        width: page.iconSize
                        height: page.iconSize
                        fillMode: Image.PreserveAspectFit
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 10
                        text: model.name
                        textFormat: Text.PlainText
                        color: "black"
                        font.pointSize: page.popTextPointSize
                    }
                }
            }
        }

        Rectangle {
            id: handle
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: handleText.implicitWidth + 8
            height: handleText.implicitHeight + 8
            color: "#cccccc"
            Text {
                id: handleText
                anchors.centerIn: parent
                text: page.populationOpen ? ">" : "<"
                font.pointSize: page.popTextPointSize
            }
            MouseArea {
                anchors.fill: parent
                onClicked: page.togglePopulation()
            }
        }
    }

    // ---- Input row ----
    Item {
        id: inputRow
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Math.max(entry.implicitHeight, sendButton.height)

        TextField {
            id: entry
            objectName: "chatEntry"
            anchors.left: parent.left
            anchors.right: buttons.left
            anchors.verticalCenter: parent.verticalCenter
            font.family: "Helvetica"
            font.pointSize: 28
            leftPadding: 10
            inputMethodHints: Qt.ImhSensitiveData
            cursorVisible: activeFocus
            background: Rectangle {
                color: entry.activeFocus ? "white" : "#eeeeee"
                border.width: 1
                border.color: entry.activeFocus ? "#00aa00" : "black"
            }
            onAccepted: page.sendEntry()
        }

        Row {
            id: buttons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            ChatButton {
                objectName: "iconsButton"
                label: "Icons"
                onActivated: {
                    if (!page.mainPage)
                        return;
                    if (!page.iconListShows) {
                        page.mainPage.showImageGrid(-1, page.chatID1, page.chatID2);
                        page.iconListShows = true;
                    } else {
                        Qt.inputMethod.hide();
                        page.mainPage.removeAlertMessageObject();
                        page.iconListShows = false;
                    }
                }
            }
            ChatButton {
                id: sendButton
                objectName: "sendButton"
                label: "Send"
                onActivated: {
                    page.sendEntry();
                    if (page.mainPage)
                        page.mainPage.removeAlertMessageObject();
                }
            }
        }
    }

    component ChatButton: Rectangle {
        id: chatButton
        property string label
        signal activated()
        width: buttonText.implicitWidth + 20
        height: buttonText.implicitHeight + 10
        radius: 4
        color: "#dddddd"
        border.color: "#888"
        Text {
            id: buttonText
            anchors.centerIn: parent
            padding: 10
            text: chatButton.label
            font.pointSize: page.buttonPointSize
        }
        MouseArea {
            anchors.fill: parent
            onClicked: chatButton.activated()
        }
    }

    // ---- Menus ----
    Menu {
        id: optionsMenu
        objectName: "chatOptionsMenu"
        width: 600
        font.pointSize: page.menuPointSize

        MenuItem {
            objectName: "chatOptionsItem"
            text: "Chat Options"
            visible: tableModel.isMenuVisible(Globals.ID_TOGGLEFRIENDS)
            enabled: tableModel.isMenuEnabled(Globals.ID_TOGGLEFRIENDS)
            height: visible ? implicitHeight : 0
            onTriggered: {
                if (page.mainPage)
                    page.mainPage.moveToChatOptions(page.tableNum);
            }
        }
        MenuItem {
            objectName: "populationItem"
            text: page.populationOpen ? "Show Only Chat" : "Show Chat Population"
            onTriggered: page.togglePopulation()
        }
        MenuSeparator {}
        MenuItem {
            objectName: "exitItem"
            text: "Exit"
            // Leaves the chat at the server too, so that its next line does not open the page again.
            onTriggered: {
                qmlFriends.endChat(page.chatID1, page.chatID2);
                if (page.mainPage)
                    page.mainPage.closeChat(page.chatID1, page.chatID2);
            }
        }
    }

    Menu {
        id: chatsMenu
        objectName: "chatsMenu"
        width: 600
        topMargin: 50
        leftMargin: 50
        font.pointSize: page.menuPointSize

        Instantiator {
            model: page.mainPage ? page.mainPage.chatList : null
            delegate: MenuItem {
                id: chatItem
                text: username
                contentItem: Text {
                    text: chatItem.text
                    textFormat: Text.PlainText
                    font: chatItem.font
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                }
                onTriggered: {
                    page.mainPage.moveToChat(chat1, chat2);
                    chatsMenu.close();
                }
            }
            onObjectAdded: chatsMenu.insertItem(index, object)
            onObjectRemoved: chatsMenu.removeItem(object)
        }
    }

    Menu {
        id: helpMenu
        objectName: "chatHelpMenu"
        width: 600
        font.pointSize: page.menuPointSize

        MenuItem {
            text: "QVL Site Features"
            onTriggered: menu2.openWebPage(qmlFriends.sitePageAddress("/sitepolicies/site.php"))
        }
        MenuItem {
            text: "QVL Cruise Guidelines"
            onTriggered: menu2.openWebPage(qmlFriends.sitePageAddress("/sitepolicies/cruise.php"))
        }
        MenuItem {
            text: "QVL Site FAQ"
            onTriggered: menu2.openWebPage(qmlFriends.sitePageAddress("/sitepolicies/sitefaq.php"))
        }
        MenuSeparator {}
        MenuItem {
            text: "About Mobile"
            onTriggered: {
                if (page.mainPage)
                    page.mainPage.moveToAboutMobile(page.tableNum);
            }
        }
    }
}
