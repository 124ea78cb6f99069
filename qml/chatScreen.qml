import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Placeholder for the private chat page until the friends pages land: its members, its lines and
// its entry line, with the functions the main page calls.
Page {
    id: page

    property string pageType: "Chat Screen"
    property string windowType: "Chat"
    property int tableNum: -1
    property int chatID1: 0
    property int chatID2: 0
    property var mainPage: null

    property ListModel members: ListModel {}
    property string chatText: ""

    function addPlayer(name, userid, status, sortOrder, icon, position) {
        members.append({ name: String(name), userid: Number(userid), status: Number(status) });
    }

    function addChat(name, userid, status, sortOrder, icon, position, line) {
        chatText = chatText + line;
    }

    function updatePlayerStatus(userid, status) {
        for (var i = 0; i < members.count; ++i) {
            if (members.get(i).userid === userid)
                members.setProperty(i, "status", status);
        }
    }

    function setText(text) {
        entry.text = text;
    }

    function getText() {
        return entry.text;
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 8
        Label {
            text: members.count > 1 ? "Chat with " + members.get(1).name : "Chat"
            textFormat: Text.PlainText
            font.bold: true
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            TextArea {
                readOnly: true
                textFormat: TextEdit.RichText
                wrapMode: TextEdit.Wrap
                text: page.chatText
            }
        }
        TextField {
            id: entry
            objectName: "chatEntry"
            Layout.fillWidth: true
        }
    }
}
