import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Asks for the arguments of a menu request (a name, and a second text such as a reason) and hands
// them, as typed, to the table index with the request number of the menu entry that opened it.
Page {
    id: page

    property string pageType: "Enter Text"
    property string windowType: "Dialog"
    property int tableNum: 0
    property var mainPage: null

    readonly property int requestType: mainPage ? mainPage.questionMode : 0
    // 1 when a friends list opened the page.
    readonly property int sourceType: mainPage ? mainPage.defaultSource : 0

    function close() {
        if (!mainPage)
            return;
        if (sourceType === 1)
            mainPage.removeEntryObject(tableNum, 1);
        else
            mainPage.removeEntryObject(tableNum, 0);
    }

    function submit() {
        // The broadcast requests only ask for leave; the message waits on the main page.
        if (requestType >= 93 && requestType <= 95 && mainPage)
            mainPage.broadcastMessageToSend = firstField.text;
        tableModel.requestFriendAction(firstField.text, secondField.text, requestType, sourceType);
        close();
    }

    header: Rectangle {
        implicitHeight: titleText.implicitHeight + 24
        color: "#b71c1c"
        Text {
            id: titleText
            objectName: "enterTitle"
            anchors.fill: parent
            anchors.margins: 12
            text: page.mainPage ? page.mainPage.questionTitle : ""
            textFormat: Text.PlainText
            color: "white"
            font.bold: true
            font.pointSize: 18
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        TextField {
            id: firstField
            objectName: "firstField"
            Layout.fillWidth: true
            placeholderText: page.mainPage ? page.mainPage.questionHint : ""
            text: page.mainPage ? page.mainPage.defaultValue : ""
            font.pointSize: 14
            focus: true
            onAccepted: page.submit()
        }
        TextField {
            id: secondField
            objectName: "secondField"
            Layout.fillWidth: true
            visible: page.mainPage ? page.mainPage.groupQuestionVisible : false
            placeholderText: page.mainPage ? page.mainPage.groupHint : ""
            font.pointSize: 14
            onAccepted: page.submit()
        }
        Item {
            Layout.fillHeight: true
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 20
            Button {
                objectName: "submitButton"
                text: "Submit"
                onClicked: page.submit()
            }
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: page.close()
            }
        }
    }
}
