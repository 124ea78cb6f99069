import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Placeholder for a table's game page until the game page lands: the table's canvas from the image
// provider, the table chat and its entry line.
Page {
    id: page

    property string pageType: "Game Table"
    property string windowType: "Table"
    property int tableNum: 0
    property int gameSizeWidth: 0
    property int gameSizeHeight: 0
    property string bodyTextText: ""
    property var mainPage: null

    function setText(text) {
        entry.text = text;
    }

    function getText() {
        return entry.text;
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 4
        Image {
            objectName: "gameImage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            fillMode: Image.PreserveAspectFit
            cache: false
            source: page.mainPage ? page.mainPage.imageSource + "/" + page.tableNum : ""
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: 100
            TextArea {
                readOnly: true
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.Wrap
                text: page.bodyTextText
            }
        }
        RowLayout {
            Layout.fillWidth: true
            TextField {
                id: entry
                objectName: "tableEntry"
                Layout.fillWidth: true
                onAccepted: {
                    tableModel.sendTableChat(text, page.tableNum);
                    text = "";
                }
            }
            Button {
                text: "Lobby"
                onClicked: if (page.mainPage) page.mainPage.moveToLobby(0)
            }
        }
    }
}
