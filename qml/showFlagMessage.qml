import QtQuick 2.15
import QtQuick.Controls 2.15

// A flag message from staff: a page of its own with the title and the text, closed by "Okay".
Page {
    id: page

    property string pageType: "Flag"
    property string windowType: "Dialog"
    property string flagMessageTitle: ""
    property string flagMessageBody: ""
    property int tableNum: 0
    property var mainPage: null

    background: Rectangle { color: "#fff8e1" }

    header: Rectangle {
        implicitHeight: titleText.implicitHeight + 24
        color: "#e65100"
        Text {
            id: titleText
            objectName: "flagTitle"
            anchors.fill: parent
            anchors.margins: 12
            text: page.flagMessageTitle
            textFormat: Text.PlainText
            color: "white"
            font.bold: true
            font.pointSize: 18
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Flickable {
        id: body
        anchors.fill: parent
        anchors.margins: 20
        clip: true
        contentHeight: bodyText.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Text {
            id: bodyText
            objectName: "flagBody"
            width: body.width
            text: page.flagMessageBody
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pointSize: 14
        }
    }

    footer: Item {
        implicitHeight: okay.implicitHeight + 20
        Button {
            id: okay
            objectName: "okayButton"
            anchors.centerIn: parent
            text: "Okay"
            onClicked: if (page.mainPage) page.mainPage.removeFlagMessage(page.tableNum)
        }
    }
}
