import QtQuick 2.15
import QtQuick.Controls 2.15

// Placeholder for the friends list page (index 1 of the page stack) until the friends pages land:
// the welcome line and the way back.
Page {
    id: page

    property string pageType: "Friends List"
    property string windowType: "Friends"
    property int tableNum: -1
    property var mainPage: null
    property string welcomeText: ""

    function setWelcomeText(name) {
        welcomeText = name;
    }

    Column {
        anchors.centerIn: parent
        spacing: 16
        Label {
            objectName: "friendsWelcome"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Friends of " + page.welcomeText
            textFormat: Text.PlainText
            font.pointSize: 16
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.mainPage ? page.mainPage.popListCount : ""
        }
        Button {
            anchors.horizontalCenter: parent.horizontalCenter
            text: page.mainPage && page.mainPage.lobbyOpened ? "Lobby" : "Lobby Listings"
            onClicked: {
                if (!page.mainPage)
                    return;
                if (page.mainPage.lobbyOpened)
                    page.mainPage.moveToLobby(0);
                else
                    page.mainPage.moveToListings();
            }
        }
    }
}
