import QtQuick 2.15
import QtQuick.Controls 2.15

// The about page: the about text that the site's status reply gave, under the game's name and
// version. "Okay" goes back where the page was opened from.
Page {
    id: page

    property string pageType: "About Mobile"
    property string windowType: "Dialog"
    // The table it was opened from; -1 for the friends page.
    property int tableNum: 0
    property string mobileVersion: "1"
    property var mainPage: null

    function close() {
        if (!mainPage)
            return;
        if (tableNum === -1)
            mainPage.removeEntryObject(-1, 1);
        else
            mainPage.removeEntryObject(tableNum);
    }

    background: Rectangle {
        border.width: 5
        border.color: "#333333"
        Image {
            anchors.fill: parent
            anchors.margins: 5
            source: "qrc:/loginBackground"
            fillMode: Image.PreserveAspectCrop
        }
    }

    Rectangle {
        id: titleBar
        objectName: "aboutHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        height: titleText.implicitHeight * 2
        radius: height / 2
        border.width: 5
        border.color: "#888"
        Text {
            id: titleText
            objectName: "aboutTitle"
            anchors.centerIn: parent
            width: parent.width - parent.height
            horizontalAlignment: Text.AlignHCenter
            text: page.mainPage ? page.mainPage.aboutMobileTitle : ""
            textFormat: Text.RichText
            wrapMode: Text.WordWrap
            font.pointSize: page.mainPage ? page.mainPage.globalTitlePointSize : 24
        }
    }

    Rectangle {
        anchors.top: titleBar.bottom
        anchors.bottom: okay.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        opacity: 0.90
        border.width: 5
        border.color: "#888"
        radius: 20
        Flickable {
            id: body
            anchors.fill: parent
            anchors.margins: 10
            clip: true
            contentWidth: width
            contentHeight: bodyText.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {}
            Text {
                id: bodyText
                objectName: "aboutBody"
                width: body.width
                padding: 10
                text: page.mainPage ? page.mainPage.aboutMobileString : ""
                textFormat: Text.RichText
                wrapMode: Text.WordWrap
                color: "black"
                font.pointSize: page.mainPage ? page.mainPage.globalMessagePointSize : 20
                onLinkActivated: Qt.openUrlExternally(link)
            }
        }
    }

    GradientButton {
        id: okay
        objectName: "okayButton"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        heightFactor: 3
        text: "Okay"
        pointSize: page.mainPage ? page.mainPage.globalButtonPointSize : 28
        onClicked: page.close()
    }
}
