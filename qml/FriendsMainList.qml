import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQml.Models 2.15
import "qrc:/qml/Globals.js" as Globals

// The friends page: the own nick, the list counts, the friends list model as one column, and the
// menus through which the member looks players up, adds, removes, blocks and ignores them, opens
// chats, broadcasts and sets the own status and the friends options. Every change of a list is a
// request; the lists change when the friends server answers.
Page {
    id: page
    objectName: "friendsPage"

    property string pageType: "Friends List"
    property string windowType: "Friends"
    property int tableNum: -1
    // The main page, whose functions and shared properties the page uses.
    property var mainPage: null

    // The selection follows the player, not the row: a rebuild moves players between rows. A
    // header row is its group with user id -1.
    property int selectedRow: -1
    property bool hasSelection: false
    property real selectedUserId: -1
    property string selectedName: ""
    property string selectedGroup: ""
    property int menuPaddingLeft: 40
    property int menuPaddingTop: 15
    property int menuBorderSize: 1
    property string welcomeText: qmlFriends.getUsername()

    // The main page's shared values, with the sizes it starts with while there is none.
    readonly property int numChats: mainPage ? mainPage.numChats : 0
    readonly property bool chatsAvailable: mainPage ? mainPage.chatsAvailable : false
    readonly property bool lobbyOpened: mainPage ? mainPage.lobbyOpened : false
    readonly property string onlineStatus: mainPage ? mainPage.onlineStatus : ""
    readonly property int menuPointSize: mainPage ? mainPage.globalMenuPointSize : 28
    readonly property int popTextPointSize: mainPage ? mainPage.globalPopTextPointSize : 24
    readonly property int headerPointSize: mainPage ? mainPage.globalHeaderPointSize : 28
    readonly property int buttonPointSize: mainPage ? mainPage.globalButtonPointSize : 28
    readonly property string fontFamily: mainPage ? mainPage.globalFontFamily : "Verdana"
    readonly property string platform: tableModel.getPlatformType()
    readonly property int menuItemPointSize: (platform === "MacOSX" || platform === "MSWindows")
                                             ? (mainPage ? mainPage.globalMacTableTextPointSize : 18)
                                             : (mainPage ? mainPage.globalTableTextPointSize : 18)
    readonly property int iconSize: platform === "Android" ? 48 : 32
    readonly property int rowHeight: Math.round(popTextMetrics.height * 1.2)
    readonly property int menuItemHeight: menuItemMetrics.height + 20
    readonly property bool whereIsRight: tableModel.hasValidRights(Globals.ID_WHEREIS)

    // The text of the friends menu's second item, by the selection.
    readonly property string toggleText: {
        if (selectedGroup === "Blocked Players")
            return selectedName === "" ? "Block Player" : "Unblock Player";
        if (selectedGroup === "Ignore In Lobby")
            return selectedName === "" ? "Ignore Player" : "Unignore Player";
        return "Remove Friend";
    }
    readonly property int toggleRequest: {
        if (toggleText === "Block Player")
            return 1;
        if (toggleText === "Unblock Player")
            return 4;
        if (toggleText === "Ignore Player")
            return 2;
        if (toggleText === "Unignore Player")
            return 5;
        return 0;
    }

    function setWelcomeText(newText) {
        welcomeText = newText;
    }

    function refreshCounts() {
        if (!mainPage)
            return;
        mainPage.popListCount = "Friends " + qmlFriendModel.getFriendsPlayerCount() + ", Block "
                + qmlFriendModel.getBlockedFriendsCount() + ", Ignore " + qmlFriendModel.getIgnoredFriendsCount();
        refreshOnlineCount();
    }

    function refreshOnlineCount() {
        if (mainPage)
            mainPage.onlineCount = "Online Friends: " + qmlFriendModel.getOnlineFriendsCount();
    }

    function clearSelection() {
        selectedRow = -1;
        hasSelection = false;
        selectedUserId = -1;
        selectedName = "";
        selectedGroup = "";
    }

    function isSelected(userId, group) {
        return hasSelection && userId === selectedUserId && group === selectedGroup;
    }

    // After a rebuild: the selected player's new row, or no selection once he has left the list.
    function followSelection() {
        if (!hasSelection)
            return;
        var row = qmlFriendModel.rowOfMember(selectedUserId, selectedGroup);
        if (row < 0)
            clearSelection();
        else
            selectedRow = row;
    }

    // A click on a row: the first selects it, the second opens a chat with a friend.
    function rowClicked(id, userId, name, group) {
        if (!name)
            return;
        if (!isSelected(userId, group)) {
            selectedRow = id;
            hasSelection = true;
            selectedUserId = userId;
            selectedName = name;
            selectedGroup = group;
            if (name === group)
                selectedName = "";
            return;
        }
        if (selectedName !== "" && selectedGroup !== "Blocked Players" && selectedGroup !== "Ignore In Lobby") {
            var found = false;
            if (numChats > 0 && mainPage)
                found = mainPage.findAndMoveToChat(selectedName);
            if (!found)
                tableModel.requestFriendAction(selectedName, "", 92, 1);
        }
        clearSelection();
    }

    function enter(title, hint, mode, groupVisible, groupHint, defVal, source) {
        if (!mainPage)
            return;
        if (defVal === undefined)
            mainPage.moveToEnter(title, hint, mode, groupVisible, groupHint);
        else
            mainPage.moveToEnter(title, hint, mode, groupVisible, groupHint, defVal, source);
    }

    // A talk request to the selected player through the text-entry page; an open chat with him
    // comes to the front instead.
    function askToTalk(title) {
        if (numChats > 0 && mainPage && mainPage.findAndMoveToChat(selectedName))
            return;
        enter(title, "Username", 92, false, "", selectedName, 1);
    }

    function openSitePage(path) {
        menu2.openWebPage(qmlFriends.sitePageAddress(path));
    }

    function statusChosen(text) {
        qmlFriends.setMyStatus(text === "Appear Offline" ? "Offline" : text);
    }

    // The menu bar at the menu size, scaled down as a whole when its texts would not fit the width.
    readonly property int menuSpacing: 40
    readonly property real menuNaturalWidth: {
        var labels = [friendsLabel, statusLabel, optionsLabel, helpLabel];
        if (chatsAvailable)
            labels.push(chatsLabel);
        var width = (labels.length - 1) * menuSpacing;
        for (var i = 0; i < labels.length; ++i)
            width += menuPaddingLeft + labels[i].advanceWidth;
        return width;
    }
    // Room for the border and for glyphs that do not shrink quite in proportion.
    readonly property real menuFit: Math.min(1, (width - 2 * menuBorderSize) * 0.97 / Math.max(1, menuNaturalWidth))
    component MenuLabelMetrics: TextMetrics {
        font.pointSize: page.menuPointSize
    }
    MenuLabelMetrics { id: friendsLabel; text: "Friends" }
    MenuLabelMetrics { id: chatsLabel; text: "Chats(" + page.numChats + ")" }
    MenuLabelMetrics { id: statusLabel; text: "Status" }
    MenuLabelMetrics { id: optionsLabel; text: "Options" }
    MenuLabelMetrics { id: helpLabel; text: "Help" }

    TextMetrics {
        id: popTextMetrics
        font.pointSize: page.popTextPointSize
        text: "Xg"
    }
    TextMetrics {
        id: menuItemMetrics
        font.pointSize: page.menuItemPointSize
        text: "Xg"
    }

    // ---- The menu bar ----
    Rectangle {
        id: menuBar
        objectName: "friendsMenuBar"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: menuRow.height
        border.width: page.menuBorderSize
        border.color: "black"
        color: "white"

        Row {
            id: menuRow
            spacing: page.menuSpacing * page.menuFit

            MenuText {
                objectName: "friendsMenuText"
                label: "Friends"
                onActivated: friendsMenu.popup(this, 0, height)
            }
            MenuText {
                objectName: "chatsMenuText"
                label: "Chats(" + page.numChats + ")"
                visible: page.chatsAvailable
                onActivated: chatsMenu.popup(this, 0, height)
            }
            MenuText {
                objectName: "statusMenuText"
                label: "Status"
                onActivated: statusMenu.popup(this, 0, height)
            }
            MenuText {
                objectName: "optionsMenuText"
                label: "Options"
                onActivated: optionsMenu.popup(this, 0, height)
            }
            MenuText {
                objectName: "helpMenuText"
                label: "Help"
                onActivated: helpMenu.popup(this, 0, height)
            }
        }
    }

    component MenuText: Text {
        id: menuText
        property string label
        signal activated()
        text: label
        font.pointSize: page.menuPointSize * page.menuFit
        leftPadding: page.menuPaddingLeft * page.menuFit
        topPadding: page.menuPaddingTop
        bottomPadding: page.menuPaddingTop
        MouseArea {
            anchors.fill: parent
            onClicked: menuText.activated()
        }
    }

    component SizedItem: MenuItem {
        height: visible ? page.menuItemHeight : 0
        font.pointSize: page.menuPointSize
    }

    // ---- The list area ----
    Rectangle {
        id: listArea
        anchors.top: menuBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bottomRow.top
        color: "#d1e3fB"

        Column {
            id: heading
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 5
            spacing: 4

            Rectangle {
                width: parent.width
                height: welcome.implicitHeight + 8
                border.width: 1
                border.color: "black"
                color: "white"
                Text {
                    id: welcome
                    objectName: "welcomeText"
                    anchors.centerIn: parent
                    text: page.welcomeText
                    textFormat: Text.PlainText
                    font.pointSize: page.headerPointSize
                }
            }
            Rectangle {
                x: 20
                width: parent.width - 20
                height: countText.implicitHeight + 8
                border.width: 1
                border.color: "black"
                color: "white"
                Text {
                    id: countText
                    objectName: "popListCountText"
                    anchors.centerIn: parent
                    text: page.mainPage ? page.mainPage.popListCount : ""
                    textFormat: Text.PlainText
                    font.pointSize: page.popTextPointSize
                }
            }
            Rectangle {
                width: parent.width
                height: onlineText.implicitHeight + 8
                border.width: 1
                border.color: "black"
                color: "white"
                Text {
                    id: onlineText
                    objectName: "onlineCountText"
                    anchors.centerIn: parent
                    text: page.mainPage ? page.mainPage.onlineCount : ""
                    textFormat: Text.PlainText
                    font.pointSize: page.popTextPointSize
                }
            }
            Row {
                spacing: 10
                Image {
                    source: "qrc:/0.png"
                    width: page.iconSize
                    height: page.iconSize
                    fillMode: Image.PreserveAspectFit
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Quorvel Friends"
                    font.pointSize: page.popTextPointSize
                }
            }
        }

        ListView {
            id: friendsView
            objectName: "friendsView"
            anchors.top: heading.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 5
            clip: true
            model: qmlFriendModel
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            onCountChanged: page.refreshCounts()

            // A rebuild may keep the row count: the counts and the selection are read again.
            Connections {
                target: qmlFriendModel
                function onModelReset() {
                    page.followSelection();
                    page.refreshCounts();
                }
            }

            Connections {
                target: friendsView.contentItem
                function onChildrenChanged() {
                    page.refreshOnlineCount();
                }
            }

            delegate: Rectangle {
                id: row
                objectName: "friendRow_" + index
                readonly property bool named: UserNameRole !== undefined && UserNameRole !== ""
                readonly property bool selected: page.isSelected(UserIDRole, GroupNameRole)
                readonly property bool flush: UserNameRole === "Quorvel Friends" || UserNameRole === "Blocked Players"
                                              || UserNameRole === "Ignore In Lobby"
                readonly property bool member: IconStatusRole !== undefined && IconStatusRole !== ""
                width: ListView.view.width
                height: named ? page.rowHeight : 0
                visible: named
                color: selected ? "#4444ff" : (index % 2 ? "#d1e3fB" : "white")

                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    Item {
                        width: row.flush ? 0 : page.iconSize
                        height: 1
                    }
                    Item {
                        visible: row.member
                        width: visible ? page.iconSize : 0
                        height: 1
                    }
                    Image {
                        visible: row.member
                        source: row.member ? "qrc:/" + IconStatusRole : ""
                        width: visible ? page.iconSize : 0
                        height: page.iconSize
                        fillMode: Image.PreserveAspectFit
                    }
                    Image {
                        source: IconPlayerRole ? "qrc:/" + IconPlayerRole : ""
                        width: page.iconSize
                        height: page.iconSize
                        fillMode: Image.PreserveAspectFit
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        leftPadding: 10
                        text: row.named ? UserNameRole : ""
                        textFormat: Text.PlainText
                        font.pointSize: page.popTextPointSize
                        font.bold: row.selected
                        color: row.selected ? "white" : "black"
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: page.rowClicked(IdRole, UserIDRole, UserNameRole, GroupNameRole)
                }
            }
        }
    }

    // ---- The bottom row ----
    Row {
        id: bottomRow
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right

        GradientButton {
            objectName: "exitButton"
            label: "Exit"
            onActivated: {
                if (page.mainPage)
                    page.mainPage.close();
            }
        }
        GradientButton {
            objectName: "lobbyButton"
            label: {
                if (!page.lobbyOpened)
                    return "Lobby Listings";
                var name = tableModel.getLobbyName();
                return name.length < 15 ? name : "Active Lobby";
            }
            onActivated: {
                if (!page.mainPage)
                    return;
                if (page.lobbyOpened)
                    page.mainPage.moveToLobby(0);
                else
                    page.mainPage.moveToListings();
            }
        }
    }

    component GradientButton: Rectangle {
        id: button
        property string label
        signal activated()
        width: bottomRow.width / 2
        height: buttonMetrics.height * 2.5
        radius: 4
        border.color: "#888"
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#ccc" }
            GradientStop { position: 1.0; color: "#aaa" }
        }
        TextMetrics {
            id: buttonMetrics
            font.pointSize: page.buttonPointSize
            font.family: page.fontFamily
            text: button.label
        }
        Text {
            anchors.centerIn: parent
            text: button.label
            textFormat: Text.PlainText
            font.pointSize: page.buttonPointSize
            font.family: page.fontFamily
        }
        MouseArea {
            anchors.fill: parent
            onClicked: button.activated()
        }
    }

    // ---- Menus ----
    Menu {
        id: friendsMenu
        objectName: "friendsMenu"
        width: 600
        font.pointSize: page.menuPointSize

        SizedItem {
            objectName: "whereIsItem"
            text: "Where is This Friend"
            enabled: page.whereIsRight
            onTriggered: page.enter("Whereis", "Username", 6, false, "", page.selectedName, 1)
        }
        SizedItem {
            objectName: "toggleItem"
            text: page.toggleText
            visible: tableModel.isMenuVisible(Globals.ID_TOGGLEFRIENDS)
            enabled: tableModel.isMenuEnabled(Globals.ID_TOGGLEFRIENDS)
            onTriggered: page.enter(page.toggleText, "Username", page.toggleRequest, false, "", page.selectedName, 1)
        }
        MenuSeparator {}
        SizedItem {
            objectName: "talkItem"
            text: "Talk to a Friend"
            visible: tableModel.isMenuVisible(Globals.ID_TOGGLEFRIENDS)
            enabled: tableModel.isMenuEnabled(Globals.ID_TOGGLEFRIENDS)
            onTriggered: page.askToTalk("Talk to a Friend")
        }
        SizedItem {
            objectName: "addFriendItem"
            text: "Add a New Friend"
            visible: tableModel.isMenuVisible(Globals.ID_TOGGLEFRIENDS)
            enabled: tableModel.isMenuEnabled(Globals.ID_TOGGLEFRIENDS)
            onTriggered: page.enter("Add Friend", "Username", 3, true, "Add Group", page.selectedName, 1)
        }
        SizedItem {
            objectName: "conferenceItem"
            text: "Start Group Conference..."
            visible: tableModel.isMenuVisible(Globals.ID_TOGGLEFRIENDS)
            enabled: tableModel.isMenuEnabled(Globals.ID_TOGGLEFRIENDS)
            // A conversation starts as a talk request to its first member.
            onTriggered: page.askToTalk("Start Group Conference")
        }
        SizedItem {
            objectName: "deleteGroupItem"
            text: "Delete Group..."
            visible: tableModel.isMenuVisible(Globals.ID_TOGGLEFRIENDS)
            enabled: tableModel.isMenuEnabled(Globals.ID_TOGGLEFRIENDS)
            onTriggered: page.enter("Delete Group...", "GroupName", 91, false, "Delete Group", page.selectedGroup, 1)
        }
        MenuSeparator {}
        SizedItem {
            objectName: "broadcastFriendsItem"
            text: "Broadcast to All Friends"
            visible: tableModel.isMenuVisible(Globals.ID_FRIENDS_BROADCAST)
            onTriggered: page.enter("Broadcast to All Friends", "Message", 93, false, "", "", 1)
        }
        SizedItem {
            objectName: "broadcastGroupItem"
            text: "Broadcast to a Group"
            visible: tableModel.isMenuVisible(Globals.ID_SITE_BROADCAST)
            enabled: page.selectedGroup !== ""
            onTriggered: page.enter("Broadcast to a group", "Group", 94, true, "Message", page.selectedGroup, 1)
        }
        SizedItem {
            objectName: "broadcastEveryoneItem"
            text: "Broadcast to Everyone"
            visible: tableModel.isMenuVisible(Globals.ID_SITE_BROADCAST)
            onTriggered: page.enter("Broadcast to Everyone", "Message", 95, false, "", "", 1)
        }
    }

    Menu {
        id: chatsMenu
        objectName: "chatsMenu"
        width: 600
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
                height: page.menuItemHeight
                onTriggered: {
                    page.mainPage.moveToChat(chat1, chat2);
                    chatsMenu.close();
                }
            }
            onObjectAdded: chatsMenu.insertItem(index, object)
            onObjectRemoved: chatsMenu.removeItem(object)
        }
    }

    component StatusItem: SizedItem {
        checkable: true
        checked: page.onlineStatus === text
        enabled: page.whereIsRight
        onTriggered: {
            // Only the chosen one stays checked until the server reports the status.
            for (var i = 0; i < statusMenu.count; ++i) {
                var other = statusMenu.itemAt(i);
                if (other !== this)
                    other.checked = false;
            }
            checked = true;
            page.statusChosen(text);
        }
    }

    Menu {
        id: statusMenu
        objectName: "statusMenu"
        width: 600
        font.pointSize: page.menuPointSize

        StatusItem { objectName: "statusOnline"; text: "Online" }
        StatusItem { objectName: "statusBusy"; text: "Busy" }
        StatusItem { objectName: "statusDnd"; text: "Do Not Disturb" }
        StatusItem { objectName: "statusAppearOffline"; text: "Appear Offline" }
    }

    component OptionItem: SizedItem {
        property string key
        property bool flag
        checkable: true
        checked: flag
        enabled: page.whereIsRight
        onTriggered: qmlFriends.setMySystemOptions(key, checked)
    }

    Menu {
        id: optionsMenu
        objectName: "optionsMenu"
        width: 600
        font.pointSize: page.menuPointSize

        OptionItem {
            objectName: "optionShowOnlyOnline"
            text: "Show Only Online"
            key: "menuShowOnlyOnline"
            flag: page.mainPage ? page.mainPage.systemShowOnlyOnline : false
        }
        OptionItem {
            objectName: "optionSoundForChats"
            text: "Sound for All Chats"
            key: "menuSoundForNewChat"
            flag: page.mainPage ? page.mainPage.systemSoundForNewChats : false
        }
        OptionItem {
            objectName: "optionAnnounceFriendOnline"
            text: "Announce Friend Online"
            key: "menuAnnounceFriendOnline"
            flag: page.mainPage ? page.mainPage.systemAnnounceFriendOnline : false
        }
        OptionItem {
            objectName: "optionBlockAllBroadcasts"
            text: "Block All Broadcasts"
            key: "menuBlockAllBroadcasts"
            flag: page.mainPage ? page.mainPage.systemBlockAllBroadcasts : false
        }
        OptionItem {
            objectName: "optionOnlineToFriendsOnly"
            text: "Online to Friends Only"
            key: "menuOnlineToFriendsOnly"
            flag: page.mainPage ? page.mainPage.systemOnlineToFriendsOnly : false
        }
        SizedItem {
            objectName: "chatOptionsItem"
            text: "Chat Options ..."
            visible: tableModel.isMenuVisible(Globals.ID_TOGGLEFRIENDS)
            enabled: tableModel.isMenuEnabled(Globals.ID_TOGGLEFRIENDS)
            onTriggered: {
                if (!page.mainPage)
                    return;
                page.mainPage.defaultSource = 1;
                page.mainPage.moveToChatOptions(-1);
            }
        }
        OptionItem {
            objectName: "optionBoldPlayerList"
            text: "Bold Player List Font"
            key: "menuboldPlayerListFont"
            flag: page.mainPage ? page.mainPage.systemBoldPlayerListFont : false
        }
    }

    Menu {
        id: helpMenu
        objectName: "helpMenu"
        width: 600
        font.pointSize: page.menuPointSize

        SizedItem {
            text: "QVL Site Features"
            onTriggered: page.openSitePage("/sitepolicies/site.php")
        }
        SizedItem {
            text: "QVL Cruise Guidelines"
            onTriggered: page.openSitePage("/sitepolicies/cruise.php")
        }
        SizedItem {
            text: "QVL Site FAQ"
            onTriggered: page.openSitePage("/sitepolicies/sitefaq.php")
        }
        MenuSeparator {}
        SizedItem {
            text: "About Mobile"
            onTriggered: {
                if (page.mainPage)
                    page.mainPage.moveToAboutMobile(-1);
            }
        }
    }
}
