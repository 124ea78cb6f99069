import QtQuick 2.15
import QtQuick.Controls 2.15

// An alert over the current page: a title, a message and "Okay", which closes it. Messages from
// servers and players are shown as plain text, never as markup.
Rectangle {
    id: box

    property string pageType: "MessageBox"
    property string windowType: "Dialog"
    property string alertTitle: ""
    property string alertMessage: ""
    property int tableNum: 0
    property var mainPage: null

    color: "#80000000"

    // The page below takes no clicks while the alert is up.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel.accepted = true
    }

    Rectangle {
        id: panel
        objectName: "alertPanel"
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 560)
        height: Math.min(parent.height - 40, column.implicitHeight + 24)
        radius: 8
        color: "white"
        border.color: "#c0c0c0"
        border.width: 1

        Column {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10

            Rectangle {
                width: parent.width
                height: titleText.implicitHeight + 16
                radius: 4
                color: "#b71c1c"
                Text {
                    id: titleText
                    objectName: "alertTitle"
                    anchors.fill: parent
                    anchors.margins: 8
                    text: box.alertTitle
                    textFormat: Text.PlainText
                    color: "white"
                    font.bold: true
                    font.pointSize: 15
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignHCenter
                }
            }

            Flickable {
                id: body
                width: parent.width
                height: Math.min(messageText.implicitHeight, Math.max(60, box.height - 200))
                contentHeight: messageText.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}
                Text {
                    id: messageText
                    objectName: "alertMessage"
                    width: body.width
                    text: box.alertMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: 12
                    color: "black"
                }
            }

            Button {
                objectName: "okayButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Okay"
                width: 120
                onClicked: if (box.mainPage) box.mainPage.removeAlertMessageObject()
            }
        }
    }
}
