import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import "Globals.js" as Globals

// A table's game page: the table's canvas from the image provider, scaled to the page, whose
// clicks and drags go to the table index in canvas coordinates; the table and help menus; the
// table chat with its entry line. The main page creates it (createTableObject), sets its table
// number and canvas size, appends chat lines to bodyTextText and destroys it when the user
// leaves the table.
Item {
    id: gamePage

    // What the main page looks for among its stack pages.
    property string pageType: "Table"
    // The kind the main page's searches and window title go by.
    property string windowType: "Table"
    property int tableNum: 0
    property int gameSizeWidth: 0
    property int gameSizeHeight: 0
    // The main page: imageSource, mobileGame, qmlSignal and the page functions.
    property var mainPage: null
    // The table chat as rich text.
    property string bodyTextText: ""
    // The entry line, for the emoticon picker's macros.
    property alias chatEntryText: chatInput.text
    // True between a press-and-hold on the picture and its release.
    property bool dragging: false
    property bool iconsOpen: false
    // "Hide Game" turns it off; the chat area then takes the picture's room.
    property bool gameShown: true

    readonly property bool backgammon: mainPage !== null && mainPage.mobileGame === "Backgammon"
    readonly property real areaHeight: Math.max(0, height - headerRow.height)
    readonly property real scaler: scaleFor(width, areaHeight, gameSizeWidth, gameSizeHeight)
    readonly property bool chatShown: tableModel.getPlatformType() === "MacOSX" || areaHeight > width
                                      || !gameShown

    // The canvas keeps its aspect ratio in the area below the header: by the width in portrait,
    // else by the height when that fits the width.
    function scaleFor(w, h, gw, gh) {
        // No canvas size yet: nothing to fit, and nothing to divide by.
        if (gw <= 0 || gh <= 0)
            return 1;
        if (h > w)
            return w / gw;
        if (h / gh * gw <= w)
            return h / gh;
        return w / gw;
    }

    // A position on the picture in canvas coordinates, the fraction dropped.
    function toCanvas(v) {
        return scaler > 0 ? Math.floor(v / scaler) : 0;
    }

    // The entry line, as the main page's macro functions reach every page's entry line.
    function setText(text) {
        chatInput.text = text;
    }

    function getText() {
        return chatInput.text;
    }

    function sendChat() {
        var line = chatInput.text;
        chatInput.text = "";
        if (line.length > 0)
            tableModel.sendTableChat(line, tableNum);
    }

    function toggleIcons() {
        if (!mainPage)
            return;
        if (iconsOpen)
            mainPage.removeAlertMessageObject();
        else
            mainPage.showImageGrid(tableNum, 0, 0);
        iconsOpen = !iconsOpen;
    }

    function leaveTable() {
        if (!mainPage)
            return;
        mainPage.removeAlertMessageObject();
        mainPage.closeCanastaResults();
        // Seat 0 is a click on the user's own seat: leaving the table.
        mainPage.qmlSignal(tableNum, 0, false);
    }

    function openSitePage(path) {
        menu2.openWebPage(menu2.sitePageUrl(path));
    }

    // The menus' states come from the table index each time the menu opens.
    function refreshTableMenu() {
        chatOptionsItem.visible = tableModel.isMenuVisible(Globals.ID_TOGGLEFRIENDS);
        chatOptionsItem.enabled = tableModel.isMenuEnabled(Globals.ID_TOGGLEFRIENDS);
        gagItem.visible = tableModel.isMenuVisible(Globals.ID_TABLE_GAG);
        gagItem.checked = tableModel.isMenuChecked(Globals.ID_TABLE_GAG, tableNum);
        gameSoundsItem.checked = tableModel.isMenuChecked(Globals.ID_GAME_SOUNDS);
        tableSoundsItem.checked = tableModel.isMenuChecked(Globals.ID_TABLE_SOUNDS);
    }

    Rectangle {
        id: headerRow
        objectName: "headerRow"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: headerButtons.implicitHeight
        color: "#f4f4f4"
        border.color: "#a0a0a0"
        border.width: 1
        clip: true

        Row {
            id: headerButtons

            ToolButton {
                id: tableButton
                objectName: "tableButton"
                text: "Table"
                font.family: "Helvetica"
                font.pointSize: gamePage.backgammon ? 19 : 24
                leftPadding: gamePage.backgammon ? 5 : 12
                topPadding: 15
                bottomPadding: 15
                onClicked: tableMenu.popup(tableButton, 0, tableButton.height)
            }
            ToolButton {
                objectName: "lobbyButton"
                text: "Go to Lobby"
                font: tableButton.font
                leftPadding: gamePage.backgammon ? 35 : 12
                topPadding: 15
                bottomPadding: 15
                onClicked: if (gamePage.mainPage) gamePage.mainPage.moveToLobby(0)
            }
            ToolButton {
                objectName: "gameOptionsButton"
                text: "Game Options"
                visible: gamePage.backgammon
                font: tableButton.font
                leftPadding: 35
                topPadding: 15
                bottomPadding: 15
                onClicked: tableModel.invokeGameOptions(gamePage.tableNum)
            }
            ToolButton {
                id: helpButton
                objectName: "helpButton"
                text: "Help"
                font: tableButton.font
                leftPadding: gamePage.backgammon ? 35 : 12
                topPadding: 15
                bottomPadding: 15
                onClicked: helpMenu.popup(helpButton, 0, helpButton.height)
            }
        }
    }

    Menu {
        id: tableMenu
        objectName: "tableMenu"
        onAboutToShow: gamePage.refreshTableMenu()

        MenuItem {
            id: chatOptionsItem
            objectName: "chatOptionsItem"
            text: "Chat Options"
            height: visible ? implicitHeight : 0
            onTriggered: if (gamePage.mainPage) gamePage.mainPage.moveToChatOptions(gamePage.tableNum)
        }
        MenuSeparator {}
        MenuItem {
            objectName: "tableOptionsItem"
            text: "Table Options"
            onTriggered: mLobby.showTableOptions(gamePage.tableNum)
        }
        MenuItem {
            id: gagItem
            objectName: "gagItem"
            text: "Gag Table"
            checkable: true
            height: visible ? implicitHeight : 0
            onToggled: tableModel.setMenuChecked(Globals.ID_TABLE_GAG, checked, gamePage.tableNum)
        }
        MenuItem {
            objectName: "hideGameItem"
            text: gamePage.gameShown ? "Hide Game" : "Show Game"
            onTriggered: gamePage.gameShown = !gamePage.gameShown
        }
        MenuSeparator {}
        MenuItem {
            id: gameSoundsItem
            objectName: "gameSoundsItem"
            text: "Game Sounds"
            checkable: true
            onToggled: tableModel.setMenuChecked(Globals.ID_GAME_SOUNDS, checked)
        }
        MenuItem {
            id: tableSoundsItem
            objectName: "tableSoundsItem"
            text: "Table Sounds"
            checkable: true
            onToggled: tableModel.setMenuChecked(Globals.ID_TABLE_SOUNDS, checked)
        }
        MenuItem {
            objectName: "leaveTableItem"
            text: "Leave Table"
            onTriggered: gamePage.leaveTable()
        }
    }

    Menu {
        id: helpMenu
        objectName: "helpMenu"

        MenuItem {
            text: "QVL Site Features"
            onTriggered: gamePage.openSitePage("sitepolicies/site.php")
        }
        MenuItem {
            text: "QVL Cruise Guidelines"
            onTriggered: gamePage.openSitePage("sitepolicies/cruise.php")
        }
        MenuItem {
            text: "QVL Site FAQ"
            onTriggered: gamePage.openSitePage("sitepolicies/sitefaq.php")
        }
        MenuSeparator {}
        MenuItem {
            objectName: "aboutItem"
            text: "About Mobile"
            onTriggered: if (gamePage.mainPage) gamePage.mainPage.moveToAboutMobile(gamePage.tableNum)
        }
    }

    Image {
        id: gameImage
        objectName: "gameImage"
        anchors.top: headerRow.bottom
        anchors.left: parent.left
        visible: gamePage.gameShown
        width: gamePage.scaler * gamePage.gameSizeWidth
        height: gamePage.scaler * gamePage.gameSizeHeight
        cache: false
        source: gamePage.mainPage && gamePage.tableNum > 0 ? gamePage.mainPage.imageSource + "/" + gamePage.tableNum
                                                           : ""

        MouseArea {
            id: mouseArea
            objectName: "gameMouseArea"
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            hoverEnabled: true

            onClicked: tableModel.mouseDown(gamePage.toCanvas(mouse.x), gamePage.toCanvas(mouse.y),
                                            mouse.button === Qt.RightButton ? 2 : 1, gamePage.tableNum)
            onPressAndHold: {
                gamePage.dragging = true;
                var x = gamePage.toCanvas(mouse.x);
                var y = gamePage.toCanvas(mouse.y);
                tableModel.mouseDown(x, y, 1, gamePage.tableNum);
                tableModel.mouseDrag(x, y, gamePage.tableNum);
            }
            onPositionChanged: {
                if (gamePage.dragging)
                    tableModel.mouseDrag(gamePage.toCanvas(mouse.x), gamePage.toCanvas(mouse.y), gamePage.tableNum);
            }
            onReleased: {
                if (!gamePage.dragging)
                    return;
                gamePage.dragging = false;
                tableModel.mouseUp(gamePage.toCanvas(mouse.x), gamePage.toCanvas(mouse.y), 1, gamePage.tableNum);
            }
        }
    }

    Rectangle {
        id: chatArea
        objectName: "chatArea"
        visible: gamePage.chatShown
        anchors.top: gamePage.gameShown ? gameImage.bottom : headerRow.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        color: "white"

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 4
            spacing: 4

            Flickable {
                id: chatView
                objectName: "chatView"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: width
                contentHeight: chatText.height + 30
                boundsBehavior: Flickable.StopAtBounds

                // Past the end (30 pixels beyond it) once the text is taller than the view.
                // (The content height binding may not have caught up with the text yet.)
                function followEnd() {
                    contentY = chatText.height > height ? chatText.height + 30 - height : 0;
                }
                onHeightChanged: followEnd()

                Text {
                    id: chatText
                    objectName: "chatText"
                    width: chatView.width
                    text: gamePage.bodyTextText
                    textFormat: Text.RichText
                    wrapMode: Text.Wrap
                    onHeightChanged: chatView.followEnd()
                }
            }

            RowLayout {
                Layout.fillWidth: true

                TextField {
                    id: chatInput
                    objectName: "chatInput"
                    Layout.fillWidth: true
                    background: Rectangle {
                        implicitHeight: 32
                        color: chatInput.activeFocus ? "white" : "#eeeeee"
                        border.color: chatInput.activeFocus ? "green" : "black"
                        border.width: 1
                    }
                    // Return and Enter.
                    onAccepted: gamePage.sendChat()
                }
                Button {
                    objectName: "iconsButton"
                    text: "Icons"
                    onClicked: gamePage.toggleIcons()
                }
                Button {
                    objectName: "sendButton"
                    text: "Send"
                    onClicked: {
                        if (gamePage.mainPage)
                            gamePage.mainPage.removeAlertMessageObject();
                        gamePage.sendChat();
                    }
                }
            }
        }
    }
}
