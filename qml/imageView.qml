import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The emoticon picker: a tab selector over a grid of the tab's pictures. A click appends the
// picture's macro to the entry line of the page that opened the picker; nothing is sent.
Rectangle {
    id: picker

    // 0 = the lobby, -1 = the private chat with chatID1/chatID2, otherwise that table's game page.
    property int tableNum: 0
    property int chatID1: 0
    property int chatID2: 0
    // "Lobby", "Chat" or "Game": whose entry line the picks go to.
    property string parentName: "Lobby"
    property string windowType: "Dialog"
    property string pageType: "imageView"
    // The main page, which owns the entry lines.
    property var opener: null
    property string title: "Choose Icons"
    property string message: "Click on Icon to add"

    readonly property bool android: tableModel.getPlatformType() === "Android"
    readonly property int cellWidth: android ? 104 : 40
    readonly property int cellHeight: android ? 108 : 40
    readonly property int pictureSize: android ? 104 : 38

    signal closeRequested()

    function addMacro(macro) {
        if (!opener)
            return;
        if (tableNum === 0)
            opener.addMacroToLobbyEntry(macro);
        else if (tableNum === -1)
            opener.addMacroToChatEntry(macro, chatID1, chatID2);
        else
            opener.addMacroToTableEntry(macro, tableNum);
    }

    implicitWidth: 400
    implicitHeight: 500
    color: "white"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 6
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "pickerTitle"
                text: picker.title
                font.bold: true
                Layout.fillWidth: true
            }
            Button {
                objectName: "closeButton"
                text: "Close"
                onClicked: picker.closeRequested()
            }
        }

        Label {
            objectName: "pickerMessage"
            text: picker.message
            Layout.fillWidth: true
        }

        ComboBox {
            id: tabSelector
            objectName: "tabSelector"
            Layout.fillWidth: true
            // The selector's own copy of the tab names, in the catalogue's order.
            model: ["Animals1", "Animals2", "Beach", "Celebrations", "Christmas1", "Christmas2", "Food/Drink",
                "Games/Cars", "Hidden", "Holidays", "Home1", "Home2", "Letters1", "Letters2", "Misc1", "Misc2",
                "Misc3", "Nature1", "Nature2", "Nautical1", "Nautical2", "Smileys1", "Smileys2",
                "Sports/Winter1", "Sports/Winter2"]
            currentIndex: 1
            onCurrentIndexChanged: iconGridModel.setTab(currentIndex)
            // The grid shows the tab the selector names from the start.
            Component.onCompleted: iconGridModel.setTab(currentIndex)
        }

        GridView {
            id: grid
            objectName: "iconGridView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            cellWidth: picker.cellWidth
            cellHeight: picker.cellHeight
            model: iconGridModel
            currentIndex: -1
            ScrollBar.vertical: ScrollBar {}

            delegate: Item {
                width: grid.cellWidth
                height: grid.cellHeight

                Rectangle {
                    anchors.fill: parent
                    color: GridView.isCurrentItem ? "lightsteelblue" : "transparent"
                }
                Image {
                    anchors.centerIn: parent
                    width: picker.pictureSize
                    height: picker.pictureSize
                    source: "qrc:/" + model.numberRole + ".png"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        grid.currentIndex = index;
                        picker.addMacro(model.macroRole);
                    }
                }
            }
        }
    }
}
