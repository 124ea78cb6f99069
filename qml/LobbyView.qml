import QtQml 2.15
import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "qrc:/qml/Globals.js" as Globals

// The lobby: the room's tables with their seat menus, the population, the room chat with its entry
// line and emoticon picker, the two link menus and the lobby, options and moderation menus.
Page {
    id: page

    property string pageType: "Lobby View"
    property string windowType: "Lobby"
    property int tableNum: 0
    property var mainPage: null

    // Bumped when the room changes, so that method-based texts are read again.
    property int tick: 0

    function setText(text) {
        entry.text = text;
    }

    function getText() {
        return entry.text;
    }

    function sendEntry() {
        var text = entry.text;
        if (text.trim() === "")
            return;
        tableModel.sendEnteredChat(text);
        entry.text = "";
    }

    function changed() {
        tick = tick + 1;
        if (mainPage)
            mainPage.refresh();
    }

    function seat(table, seatNumber, thumbsUp) {
        if (mainPage)
            mainPage.qmlSignal(table, seatNumber, thumbsUp);
    }

    // The entries of a table's seat menu, as {text, seat, thumbs}.
    function seatEntries(table) {
        var out = [];
        var seats = tableModel.playersPerTable();
        for (var s = 1; s <= seats; ++s) {
            if (tableModel.seatAvailable(table, s))
                out.push({ text: (tableModel.botSitting(table, s) ? "Take over Bot at Seat " : "Sit at Seat ") + s, seat: s, thumbs: false });
        }
        for (s = 1; s <= seats; ++s) {
            if (tableModel.kibbitzable(table, s))
                out.push({ text: "Kibbitz Seat " + s, seat: -s, thumbs: false });
        }
        for (s = 1; s <= seats; ++s) {
            if (tableModel.isSittingAndNotStarted(table, s))
                out.push({ text: "Start", seat: 1, thumbs: true });
            if (tableModel.isSitting(table, s))
                out.push({ text: "Leave Table", seat: s, thumbs: false });
        }
        return out;
    }

    function openTable(table, item) {
        if (tableModel.isPlaying(table)) {
            mainPage.moveToGame(table);
            return;
        }
        seatMenu.table = table;
        seatMenu.entries = seatEntries(table);
        seatMenu.popup(item);
    }

    function showStatus(name) {
        var status = String(tableModel.generateTableList(name)).replace(/<br \/>\n/g, "\n");
        mainPage.showAlertWindow(status.trim(), "Status for " + tableModel.getNormalizedUsername(name));
    }

    // Moderation entries: menu action id, label, request number (-1: a plain menu action), whether
    // the entry page asks for a second text and what for.
    readonly property var moderationGroups: [
        { title: "Room", entries: [
            [Globals.ID_MSG, "Flag Player ...", 8, "Warning"],
            [Globals.ID_GREET, "Set Greeting ...", 12, ""],
            [Globals.ID_UNGREET, "Remove Greeting", -1, ""],
            [Globals.ID_SAY, "Speak as Tarquel ...", 14, ""],
            [Globals.ID_TIMESTAMP, "Time Stamp", -1, ""],
            [Globals.ID_CLEARCHAT, "Clear Chat", -1, ""],
            [Globals.ID_SILENCE, "Silence Room", -1, ""],
            [Globals.ID_UNSILENCE, "Unsilence Room", -1, ""],
            [Globals.ID_REINITIALIZE, "Reinitialize Lobby", -1, ""]] },
        { title: "Gag", entries: [
            [Globals.ID_GAG5, "Gag 5 Minutes ...", 15, "Reason"],
            [Globals.ID_GAG60, "Gag 60 Minutes ...", 16, "Reason"],
            [Globals.ID_GAGDAY, "Gag 1 Day ...", 17, "Reason"],
            [Globals.ID_GAGDAY3, "Gag 3 Days ...", 18, "Reason"],
            [Globals.ID_GAGDAY7, "Gag 7 Days ...", 19, "Reason"],
            [Globals.ID_GAGFOREVER, "Gag Forever ...", 21, "Reason"],
            [Globals.ID_UNGAG, "Remove Gag ...", 22, "Reason"],
            [Globals.ID_QVFGAG5, "Friends Gag 5 Minutes ...", 23, "Reason"],
            [Globals.ID_QVFGAG60, "Friends Gag 60 Minutes ...", 24, "Reason"],
            [Globals.ID_QVFGAGDAY, "Friends Gag 1 Day ...", 25, "Reason"],
            [Globals.ID_QVFGAGDAY3, "Friends Gag 3 Days ...", 26, "Reason"],
            [Globals.ID_QVFGAGDAY7, "Friends Gag 7 Days ...", 27, "Reason"],
            [Globals.ID_QVFGAGFOREVER, "Friends Gag Forever ...", 29, "Reason"],
            [Globals.ID_QVFUNGAG, "Remove Friends Gag ...", 30, "Reason"]] },
        { title: "Boot", entries: [
            [Globals.ID_SOFTBOOT, "Soft Boot ...", 31, "Reason"],
            [Globals.ID_BOOT5, "Boot 5 Minutes ...", 32, "Reason"],
            [Globals.ID_BOOT60, "Boot 60 Minutes ...", 33, "Reason"],
            [Globals.ID_BOOTDAY, "Boot 1 Day ...", 34, "Reason"],
            [Globals.ID_BOOTDAY3, "Boot 3 Days ...", 35, "Reason"],
            [Globals.ID_BOOTDAY7, "Boot 7 Days ...", 36, "Reason"],
            [Globals.ID_UNBOOT, "Remove Boot ...", 39, "Reason"],
            [Globals.ID_BAN_NICK, "Ban Nick ...", 40, "Reason"]] },
        { title: "Players", entries: [
            [Globals.ID_GETIP, "Get IP Address ...", 41, ""],
            [Globals.ID_GETPING, "Get Ping ...", 42, ""],
            [Globals.ID_SETLEVEL, "Set Player Level ...", 76, "Level"],
            [Globals.ID_GETLEVEL, "Get Player Level ...", 77, ""],
            [Globals.ID_SETMAXFRIENDS, "Set Maximum Friends ...", 78, "Number"],
            [Globals.ID_GETMAXFRIENDS, "Get Maximum Friends ...", 79, ""],
            [Globals.ID_SETICON, "Set Player Icon ...", 70, "Icon"]] },
        { title: "Promote", entries: [
            [Globals.ID_PROMOTE_UPDATE, "Promote to Rank ...", 50, "Rank"],
            [Globals.ID_PROMOTE_PLAYER, "Player ...", 51, ""],
            [Globals.ID_PROMOTE_PREMIUM, "Premium ...", 52, "Icon"],
            [Globals.ID_PROMOTE_TRIVIA, "Trivia ...", 53, ""],
            [Globals.ID_PROMOTE_GREETER, "Greeter ...", 54, ""],
            [Globals.ID_PROMOTE_SYSOP, "Greeter 2 ...", 55, ""],
            [Globals.ID_PROMOTE_TRAINEE, "Trainee ...", 56, ""],
            [Globals.ID_PROMOTE_HOST, "Host ...", 57, ""],
            [Globals.ID_PROMOTE_DIRECTOR, "Director ...", 58, ""],
            [Globals.ID_PROMOTE_TOURDIR, "Tournament Director ...", 59, ""],
            [Globals.ID_PROMOTE_ADMIN, "Ladder Admin ...", 60, ""],
            [Globals.ID_PROMOTE_HEADADMIN, "Ladder Head Admin ...", 61, ""],
            [Globals.ID_PROMOTE_JRLEAD, "Junior Game Lead ...", 63, ""],
            [Globals.ID_PROMOTE_LEAD, "Game Lead ...", 64, ""],
            [Globals.ID_PROMOTE_SRLEAD, "Senior Game Lead ...", 65, ""],
            [Globals.ID_PROMOTE_HELPER, "Helper ...", 66, ""],
            [Globals.ID_PROMOTE_HELPER2, "Helper 2 ...", 67, ""],
            [Globals.ID_PROMOTE_ENGINEER, "Engineer ...", 68, ""],
            [Globals.ID_PROMOTE_ENGINEER2, "Engineer 2 ...", 69, ""]] },
        { title: "Winners and Events", entries: [
            [Globals.ID_SETWINNER_WINNER, "Winner: Crew v Player ...", 43, ""],
            [Globals.ID_SETWINNER_BLUE_TOC, "Winner: Blue TOC ...", 45, ""],
            [Globals.ID_SETWINNER_1ST, "Winner: 1st Place ...", 46, ""],
            [Globals.ID_SETWINNER_VELMORLIGHTS, "Winner: Velmor Lights ...", 47, ""],
            [Globals.ID_SETWINNER_QVL_TOC, "Winner: QVL TOC ...", 48, ""],
            [Globals.ID_SETWINNER_TRIVIA, "Winner: Trivia ...", 49, ""],
            [Globals.ID_SETEVENTFLAG, "Set Event Flag ...", 71, "Flag"],
            [Globals.ID_SETEVENTICON, "Set Event Icon ...", 72, "Icon"],
            [Globals.ID_GETEVENTICONCOUNT, "Event Icon Count", -1, ""],
            [Globals.ID_RESTOREEVENTICON, "Restore Event Icon ...", 73, ""],
            [Globals.ID_RESTOREALLICONS, "Restore All Icons", -1, ""],
            [Globals.ID_RESTOREBEFORE, "Restore Before Date ...", 74, ""],
            [Globals.ID_RESTORESINCE, "Restore Since Date ...", 75, ""],
            [Globals.ID_RESTOREFLAGS, "Restore Flags", -1, ""]] }
    ]

    // The moderation groups with only the entries the user's rights show.
    function visibleModeration() {
        var out = [];
        for (var g = 0; g < moderationGroups.length; ++g) {
            var entries = [];
            var group = moderationGroups[g];
            for (var e = 0; e < group.entries.length; ++e) {
                if (tableModel.isMenuVisible(group.entries[e][0]))
                    entries.push(group.entries[e]);
            }
            if (entries.length > 0)
                out.push({ title: group.title, entries: entries });
        }
        return out;
    }

    function runModeration(entry) {
        if (entry[2] < 0) {
            tableModel.handleMenu(entry[0]);
            return;
        }
        var title = entry[1].replace(" ...", "");
        var first = entry[2] === 73 ? "Icon Number" : (entry[2] === 74 || entry[2] === 75 ? "Date" : (entry[2] === 12 || entry[2] === 14 ? "Message" : "Player Name"));
        mainPage.moveToEnter(title, first, entry[2], entry[3] !== "", entry[3], undefined, 0);
    }

    function enterRequest(title, what, request) {
        mainPage.moveToEnter(title, what, request, false, "", undefined, 0);
    }

    Connections {
        target: popModel
        function onRowsInserted() { page.changed(); }
        function onRowsRemoved() { page.changed(); }
        function onModelReset() { page.changed(); }
    }

    header: ToolBar {
        objectName: "lobbyMenuBar"
        background: Rectangle { color: "#f2f2f2"; border.color: "#d0d0d0" }
        RowLayout {
            anchors.fill: parent
            spacing: 0
            ToolButton {
                objectName: "lobbyMenuButton"
                text: "Lobby"
                onClicked: lobbyMenu.popup(this, 0, height)
            }
            ToolButton {
                objectName: "optionsMenuButton"
                text: "Options"
                onClicked: optionsMenu.popup(this, 0, height)
            }
            ToolButton {
                objectName: "moderateMenuButton"
                text: "Moderate"
                visible: { page.tick; return page.visibleModeration().length > 0; }
                onClicked: {
                    moderateMenu.groups = page.visibleModeration();
                    moderateMenu.popup(this, 0, height);
                }
            }
            ToolButton {
                objectName: "menu1Button"
                text: page.mainPage ? page.mainPage.menu1Name : ""
                visible: text !== ""
                onClicked: link1Menu.popup(this, 0, height)
            }
            ToolButton {
                objectName: "menu2Button"
                text: page.mainPage ? page.mainPage.menu2Name : ""
                visible: text !== ""
                onClicked: link2Menu.popup(this, 0, height)
            }
            Item { Layout.fillWidth: true }
            Label {
                objectName: "lobbyTitle"
                text: { page.tick; return tableModel.getLobbyName(); }
                textFormat: Text.PlainText
                font.bold: true
                font.pointSize: 13
                elide: Text.ElideRight
                Layout.maximumWidth: 260
            }
            Label {
                objectName: "welcomeText"
                text: page.mainPage ? page.mainPage.welcomeValue : ""
                textFormat: Text.RichText
                font.pointSize: 9
                horizontalAlignment: Text.AlignRight
                Layout.leftMargin: 12
                Layout.rightMargin: 8
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 6
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 55
            spacing: 6

            // The tables.
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                border.color: "#d0d0d0"
                radius: 4

                RowLayout {
                    id: legend
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.margins: 6
                    spacing: 10
                    Label { text: "Tables"; font.bold: true; font.pointSize: 12 }
                    Item { Layout.fillWidth: true }
                    Repeater {
                        model: [["Open", "#ffffff", "#9e9e9e"], ["Waiting", "#fff4d6", "#f0a000"], ["Playing", "#e3f4e3", "#2e8b2e"]]
                        delegate: Row {
                            spacing: 4
                            Rectangle { width: 12; height: 12; radius: 2; color: modelData[1]; border.color: modelData[2]; border.width: 2; anchors.verticalCenter: parent.verticalCenter }
                            Label { text: modelData[0]; font.pointSize: 9 }
                        }
                    }
                }

                GridView {
                    id: tables
                    objectName: "tablesView"
                    anchors.top: legend.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 6
                    clip: true
                    model: tableModel
                    cellWidth: Math.floor(width / Math.max(1, Math.floor(width / 160)))
                    cellHeight: 78
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Item {
                        id: card
                        objectName: "table" + (index + 1)
                        width: tables.cellWidth
                        height: tables.cellHeight

                        readonly property int table: index + 1
                        readonly property string text: model.TableNumberRole
                        // The same text with the heading in bold and each listed seat on a line of its own.
                        readonly property string display: text.replace(/Table (\d+)/, "<b>Table $1</b>")
                                                              .replace(/<br \/>((?:<span[^>]*>)?)  Seat /g, "<br />$1Seat ")
                                                              .replace(/  Seat /g, "<br />Seat ")
                        readonly property bool running: text.indexOf("<span style='color:green;'>Table") === 0
                        readonly property bool taken: text.indexOf("<br />") >= 0
                        // Only a table with someone at it can be mine (an empty seat and no session both read 0).
                        readonly property bool mine: { card.text; return card.taken && (tableModel.isPlaying(card.table) || tableModel.isSitting(card.table, 1) || tableModel.isSitting(card.table, 2)); }
                        // My seat at this table (0: none); its line turns green once it is ready.
                        readonly property int mySeat: {
                            card.text;
                            for (var s = 1; s <= tableModel.numSeats(); ++s) {
                                if (tableModel.isSitting(card.table, s))
                                    return s;
                            }
                            return 0;
                        }
                        // At a table that waits, a seated member still has to pick "Start" from the seat menu.
                        readonly property string tableState: {
                            card.text; // a seat turning ready changes only the text
                            if (running)
                                return "Playing";
                            if (!taken)
                                return "Open";
                            if (mySeat === 0)
                                return "Waiting";
                            return tableModel.isSittingAndNotStarted(card.table, mySeat) ? "Choose Start" : "Waiting for the other player";
                        }

                        Rectangle {
                            anchors.fill: parent
                            anchors.margins: 3
                            radius: 5
                            color: card.running ? "#e3f4e3" : (card.taken ? "#fff4d6" : "#ffffff")
                            border.color: card.mine ? "#b71c1c" : (card.running ? "#2e8b2e" : (card.taken ? "#f0a000" : "#bdbdbd"))
                            border.width: card.mine ? 2 : 1

                            Text {
                                objectName: "tableText"
                                anchors.fill: parent
                                anchors.margins: 6
                                text: card.display
                                textFormat: Text.RichText
                                wrapMode: Text.Wrap
                                font.pointSize: 9
                                clip: true
                            }
                            Text {
                                objectName: "tableState"
                                anchors.right: parent.right
                                anchors.top: parent.top
                                anchors.margins: 5
                                // The longer words wrap in the card's right half, clear of the heading.
                                width: Math.min(implicitWidth, parent.width / 2)
                                wrapMode: Text.WordWrap
                                horizontalAlignment: Text.AlignRight
                                lineHeight: 0.9
                                text: card.tableState
                                font.pointSize: 8
                                font.bold: true
                                color: card.running ? "#2e8b2e" : (card.taken ? "#b07000" : "#9e9e9e")
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: page.openTable(card.table, card)
                            }
                        }
                    }
                }
            }

            // The population.
            Rectangle {
                Layout.preferredWidth: 230
                Layout.fillHeight: true
                border.color: "#d0d0d0"
                radius: 4

                Label {
                    id: popCount
                    objectName: "populationCount"
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.margins: 6
                    text: page.mainPage ? page.mainPage.lobbyPopListCount : ""
                    font.bold: true
                    font.pointSize: 12
                }

                ListView {
                    id: population
                    objectName: "populationView"
                    anchors.top: popCount.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 6
                    clip: true
                    model: popModel
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {}

                    delegate: Rectangle {
                        id: person
                        readonly property string name: model.UserNameRole
                        readonly property string statusPicture: model.IconStatusRole
                        readonly property string playerPicture: model.IconPlayerRole
                        readonly property bool isHeader: statusPicture === "" && playerPicture === "0.png"
                        readonly property bool isEmpty: playerPicture === ""
                        objectName: isHeader ? "popHeader" : (isEmpty ? "popEmpty" : "popPlayer")
                        width: population.width
                        height: isEmpty ? 0 : (isHeader ? 22 : 24)
                        visible: !isEmpty
                        color: isHeader ? "#eeeeee" : (mouse.containsMouse ? "#fdecea" : "white")

                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            x: 4
                            spacing: 4
                            visible: !person.isHeader
                            Image { source: person.isHeader || person.isEmpty ? "" : "qrc:/" + person.statusPicture; width: 10; height: 19 }
                            Image { source: person.isHeader || person.isEmpty ? "" : "qrc:/" + person.playerPicture; width: 19; height: 19 }
                            Text {
                                text: person.name
                                textFormat: Text.PlainText
                                font.pointSize: 10
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        Text {
                            visible: person.isHeader
                            anchors.verticalCenter: parent.verticalCenter
                            x: 6
                            text: person.name
                            textFormat: Text.PlainText
                            font.bold: true
                            font.pointSize: 9
                            color: "#555555"
                        }
                        MouseArea {
                            id: mouse
                            anchors.fill: parent
                            hoverEnabled: true
                            enabled: !person.isHeader && !person.isEmpty
                            acceptedButtons: Qt.LeftButton | Qt.RightButton
                            onClicked: {
                                if (mouse.button === Qt.RightButton) {
                                    playerMenu.player = person.name;
                                    playerMenu.popup();
                                } else {
                                    page.showStatus(person.name);
                                }
                            }
                            onPressAndHold: {
                                playerMenu.player = person.name;
                                playerMenu.popup();
                            }
                        }
                    }
                }
            }
        }

        // The room chat.
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 45
            border.color: "#d0d0d0"
            radius: 4

            Flickable {
                id: chatView
                objectName: "chatView"
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: entryRow.top
                anchors.margins: 6
                clip: true
                contentWidth: width
                contentHeight: chatText.paintedHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                TextEdit {
                    id: chatText
                    objectName: "chatText"
                    width: chatView.width
                    readOnly: true
                    selectByMouse: true
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    text: page.mainPage ? page.mainPage.lobbyChatText : ""
                    onTextChanged: Qt.callLater(function () { chatView.contentY = Math.max(0, chatView.contentHeight - chatView.height); })
                    onLinkActivated: Qt.openUrlExternally(link)
                }
            }

            RowLayout {
                id: entryRow
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 6
                spacing: 6
                ToolButton {
                    objectName: "emoticonButton"
                    icon.source: "qrc:/10001.png"
                    icon.color: "transparent"
                    ToolTip.text: "Emoticons"
                    ToolTip.visible: hovered
                    onClicked: page.mainPage.showImageGrid(0, 0, 0)
                }
                TextField {
                    id: entry
                    objectName: "chatEntry"
                    Layout.fillWidth: true
                    placeholderText: "Type a message"
                    onAccepted: page.sendEntry()
                }
                Button {
                    objectName: "sendButton"
                    text: "Send"
                    onClicked: page.sendEntry()
                }
            }
        }
    }

    // ---- Menus ----
    Menu {
        id: seatMenu
        objectName: "seatMenu"
        property int table: 0
        property var entries: []
        title: "Table " + table

        MenuItem {
            text: "Table " + seatMenu.table
            enabled: false
        }
        MenuItem {
            text: "No seat to take"
            enabled: false
            visible: seatMenu.entries.length === 0
            height: visible ? implicitHeight : 0
        }
        Instantiator {
            model: seatMenu.entries
            delegate: MenuItem {
                text: modelData.text
                onTriggered: page.seat(seatMenu.table, modelData.seat, modelData.thumbs)
            }
            onObjectAdded: seatMenu.insertItem(index + 2, object)
            onObjectRemoved: seatMenu.removeItem(object)
        }
    }

    Menu {
        id: playerMenu
        property string player: ""
        MenuItem {
            id: playerHeading
            objectName: "playerHeading"
            text: playerMenu.player
            enabled: false
            // A nick is the player's own text: never markup.
            contentItem: Text {
                text: playerHeading.text
                textFormat: Text.PlainText
                font: playerHeading.font
                color: "gray"
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
            }
        }
        MenuItem { text: "Status"; onTriggered: page.showStatus(playerMenu.player) }
        MenuItem {
            text: "Add Friend"
            visible: tableModel.isMenuVisible(Globals.ID_TOGGLEFRIENDS)
            enabled: tableModel.isMenuEnabled(Globals.ID_TOGGLEFRIENDS)
            height: visible ? implicitHeight : 0
            onTriggered: tableModel.requestFriendAction(playerMenu.player, "", 3)
        }
        MenuItem {
            text: "Block"
            enabled: tableModel.isMenuEnabled(Globals.ID_BLOCKUSER)
            onTriggered: tableModel.requestFriendAction(playerMenu.player, "", 1)
        }
        MenuItem {
            text: "Ignore"
            enabled: tableModel.isMenuEnabled(Globals.ID_IGNOREUSER)
            onTriggered: tableModel.requestFriendAction(playerMenu.player, "", 2)
        }
    }

    Menu {
        id: lobbyMenu
        objectName: "lobbyMenu"
        onAboutToShow: page.changed()
        MenuItem {
            objectName: "visibilityItem"
            text: { page.tick; return tableModel.isVisible() ? "Go Invisible" : "Become Visible"; }
            visible: { page.tick; return tableModel.isMenuVisible(Globals.ID_ENTER); }
            height: visible ? implicitHeight : 0
            onTriggered: {
                tableModel.handleMenu(Globals.ID_ENTER);
                page.changed();
            }
        }
        MenuItem {
            objectName: "moderateItem"
            text: page.mainPage ? page.mainPage.menuModerate : ""
            visible: { page.tick; return tableModel.isMenuVisible(Globals.ID_SETMODERATE); }
            height: visible ? implicitHeight : 0
            onTriggered: {
                tableModel.handleMenu(Globals.ID_SETMODERATE);
                page.mainPage.menuModerate = tableModel.isMenuChecked(Globals.ID_SETMODERATE) ? "Set Moderate Off" : "Set Moderate On";
            }
        }
        MenuItem {
            text: "Friends"
            visible: tableModel.hasValidRights(Globals.ID_STARTFRIENDS)
            height: visible ? implicitHeight : 0
            onTriggered: tableModel.startFriends()
        }
        MenuItem { text: "About"; onTriggered: page.mainPage.moveToAboutMobile(0) }
        MenuSeparator {}
        MenuItem { objectName: "exitItem"; text: "Exit"; onTriggered: tableModel.stopQVLCommunications() }
    }

    Menu {
        id: optionsMenu
        objectName: "optionsMenu"
        onAboutToShow: page.changed()
        MenuItem { objectName: "chatOptionsItem"; text: "Chat Options ..."; onTriggered: page.mainPage.moveToChatOptions(0) }
        MenuItem {
            text: "Where Is ..."
            visible: { page.tick; return tableModel.hasValidRights(Globals.ID_WHEREIS); }
            height: visible ? implicitHeight : 0
            onTriggered: page.enterRequest("Where Is", "Player Name", 6)
        }
        MenuItem {
            text: "Ratings ..."
            visible: { page.tick; return tableModel.hasValidRights(Globals.ID_ASK_RATINGS); }
            height: visible ? implicitHeight : 0
            onTriggered: page.enterRequest("Ratings", "Player Name", 7)
        }
        MenuItem {
            text: "Results"
            visible: { page.tick; return tableModel.hasValidRights(Globals.ID_RESULTS); }
            height: visible ? implicitHeight : 0
            onTriggered: tableModel.handleMenu(Globals.ID_RESULTS)
        }
        MenuItem {
            text: "Set My Icon ..."
            visible: { page.tick; return tableModel.hasValidRights(Globals.ID_SETMYICON); }
            height: visible ? implicitHeight : 0
            onTriggered: page.enterRequest("Set My Icon", "Icon", 80)
        }
        MenuSeparator {}
        MenuItem {
            text: "Sort By Ratings"
            checkable: true
            visible: { page.tick; return tableModel.isRoomRated() && tableModel.hasValidRights(Globals.ID_FILE_SORT_BY_RATINGS); }
            height: visible ? implicitHeight : 0
            checked: { page.tick; return tableModel.isMenuChecked(Globals.ID_FILE_SORT_BY_RATINGS); }
            onTriggered: { tableModel.setMenuChecked(Globals.ID_FILE_SORT_BY_RATINGS, checked); page.changed(); }
        }
        MenuItem {
            text: "Sort By Ranking"
            checkable: true
            visible: { page.tick; return tableModel.isRoomRanked() && tableModel.hasValidRights(Globals.ID_FILE_SORT_BY_RANKING); }
            height: visible ? implicitHeight : 0
            checked: { page.tick; return tableModel.isMenuChecked(Globals.ID_FILE_SORT_BY_RANKING); }
            onTriggered: { tableModel.setMenuChecked(Globals.ID_FILE_SORT_BY_RANKING, checked); page.changed(); }
        }
        MenuItem {
            text: "Group By Playing"
            checkable: true
            visible: { page.tick; return tableModel.hasValidRights(Globals.ID_FILE_GROUP_BY_PLAYING); }
            height: visible ? implicitHeight : 0
            checked: { page.tick; return tableModel.isMenuChecked(Globals.ID_FILE_GROUP_BY_PLAYING); }
            onTriggered: { tableModel.setMenuChecked(Globals.ID_FILE_GROUP_BY_PLAYING, checked); page.changed(); }
        }
        MenuItem {
            text: "Announce Results"
            checkable: true
            visible: { page.tick; return tableModel.hasValidRights(Globals.ID_FILE_ANNOUNCERESULTS); }
            height: visible ? implicitHeight : 0
            checked: { page.tick; return tableModel.isMenuChecked(Globals.ID_FILE_ANNOUNCERESULTS); }
            onTriggered: { tableModel.setMenuChecked(Globals.ID_FILE_ANNOUNCERESULTS, checked); page.changed(); }
        }
    }

    Menu {
        id: moderateMenu
        objectName: "moderateMenu"
        property var groups: []
        Instantiator {
            model: moderateMenu.groups
            delegate: Menu {
                id: groupMenu
                title: modelData.title
                property var entries: modelData.entries
                Instantiator {
                    model: groupMenu.entries
                    delegate: MenuItem {
                        text: modelData[1]
                        onTriggered: page.runModeration(modelData)
                    }
                    onObjectAdded: groupMenu.insertItem(index, object)
                    onObjectRemoved: groupMenu.removeItem(object)
                }
            }
            onObjectAdded: moderateMenu.insertMenu(index, object)
            onObjectRemoved: moderateMenu.removeMenu(object)
        }
    }

    Menu {
        id: link1Menu
        objectName: "link1Menu"
        Instantiator {
            model: menu1
            delegate: MenuItem {
                text: model.MenuTextRole
                onTriggered: menu1.openWebPage(model.MenuActionRole)
            }
            onObjectAdded: link1Menu.insertItem(index, object)
            onObjectRemoved: link1Menu.removeItem(object)
        }
    }

    Menu {
        id: link2Menu
        objectName: "link2Menu"
        Instantiator {
            model: menu2
            delegate: MenuItem {
                text: model.MenuTextRole
                onTriggered: menu2.openWebPage(model.MenuActionRole)
            }
            onObjectAdded: link2Menu.insertItem(index, object)
            onObjectRemoved: link2Menu.removeItem(object)
        }
    }
}
