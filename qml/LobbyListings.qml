import QtQuick 2.15
import QtQuick.Controls 2.15

// The site's lobby listing: the rooms grouped by room type, and the login banner that covers the
// page while the client logs in or after a login has failed. A click on a room enters it.
Page {
    id: page

    property string pageType: "Lobby Listings"
    property string windowType: "Listings"
    // The main page, whose properties and functions the listing uses.
    property var mainPage: null

    property real buttonPixelHeight: tableModel.pixelsYToInch() / 3
    property real rectanglePixelHeight: tableModel.pixelsYToInch() / 3
    property real fontPixelHeight: tableModel.pixelsYToInch() / 4
    property string fontName: "Helvetica [Cronyx]"
    // Set while a room login runs, so that a second pick waits for it.
    property bool choiceClicked: false
    property var groupNames: ["", "Social", "Competitive", "Rated", "Tournaments", "League and Ladders", "", "", "", "", "Meeting Room"]

    readonly property bool bannerUp: mainPage ? mainPage.bannerVisible : true

    function groupName(roomType) {
        return roomType >= 0 && roomType < groupNames.length ? groupNames[roomType] : "";
    }

    function rowText(gameName, roomType, people) {
        return gameName === "" ? groupName(roomType) : gameName + "(" + people + ")";
    }

    // A row was clicked with button (Qt.LeftButton or Qt.RightButton).
    function pickRow(row, button) {
        if (!mainPage || mainPage.bannerVisible)
            return;
        listing.currentIndex = -1;
        listing.forceActiveFocus();
        if (button !== Qt.LeftButton || choiceClicked)
            return;
        var item = listing.itemAtIndex(row);
        if (!item || item.gameName === "")
            return;
        choiceClicked = true;
        listing.currentIndex = row;
        if (mainPage.singleApp === 100)
            mainPage.loginToLobby(item.roomName, item.gameType, item.gameIP, item.roomParams);
        listing.currentIndex = -1;
        choiceClicked = false;
    }

    function refreshLoginPage() {
        if (!mainPage)
            return;
        banner.visible = mainPage.bannerVisible;
        bannerText.text = mainPage.loginMessageText;
    }

    // Logs in anew: friends login, status request, site login and listing.
    function checkLogin() {
        if (!mainPage)
            return;
        mainPage.lobbyChatText = "";
        mainPage.lobbyOpened = false;
        tableModel.stopQVLCommunications();
        siteModel.logout();
        qmlFriends.logout();
        var result = qmlFriends.loginToFriendsServer();
        mainPage.friendsUsername = qmlFriends.getUsername();
        var status = tableModel.handleLoginStatus(siteModel.initializeConnection(mainPage.mobileGame, mainPage.qmlGameVersion, qmlFriends.macID()));
        if (status === "") {
            mainPage.showAlertWindow("Please try back later", "Server Not available");
            return;
        }
        refreshLoginPage();
        if (result === "loginFailure") {
            banner.visible = true;
            mainPage.loginMessageText = "Login failure\nInvalid username or password";
            bannerText.text = mainPage.loginMessageText;
            mainPage.showAlertWindow("Invalid username or password", "Login Failure");
        } else if (result === "Cancelled") {
            banner.visible = true;
            mainPage.loginMessageText = "Login failure\nLogin cancelled by user";
            bannerText.text = mainPage.loginMessageText;
            mainPage.showAlertWindow("Login cancelled by user", "Login Failure");
        } else {
            var listed = siteModel.loadListings(true, mainPage.mobileID);
            // Just read: the page coming to the front needs no second read.
            mainPage.listingReloadPending = false;
            if (listed === "LoginFailure") {
                mainPage.moveToListings();
                mainPage.showAlertWindow("Invalid username or password", "Login Failure");
            } else if (listed === "Timeout") {
                mainPage.moveToListings();
                mainPage.showAlertWindow("Please try back later", "Server timeout");
            } else if (listed === "current") {
                mainPage.moveToFriends(0);
            }
        }
    }

    header: Rectangle {
        objectName: "listingHeader"
        color: "white"
        implicitHeight: tableModel.getPlatformType() === "MSWindows" ? 0 : headerText.implicitHeight + 10
        clip: true
        Text {
            id: headerText
            objectName: "listingHeaderText"
            anchors.centerIn: parent
            text: (page.mainPage ? page.mainPage.mobileGame : "") + " Lobbies"
            textFormat: Text.PlainText
            font.pointSize: page.mainPage ? page.mainPage.globalTitlePointSize : 24
            font.family: page.fontName
        }
    }

    ListView {
        id: listing
        objectName: "listingView"
        anchors.fill: parent
        clip: true
        model: siteModel
        currentIndex: -1
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: listing.contentHeight > listing.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded }

        delegate: Rectangle {
            id: row
            objectName: "listingRow" + index

            property string gameName: model.GameNameRole
            property string roomName: model.RoomNameRole
            property string gameType: model.GameTypeRole
            property string gameIP: model.GameIPAddress
            property string roomParams: model.RoomParamsRole
            readonly property bool isHeader: gameName === ""

            width: ListView.view.width
            height: rowLabel.implicitHeight + 40
            border.width: 1
            border.color: "#cccccc"
            color: isHeader ? "#777777" : (ListView.isCurrentItem ? "skyblue" : (index % 2 ? "whitesmoke" : "white"))

            Text {
                id: rowLabel
                objectName: "rowText"
                anchors.centerIn: parent
                width: parent.width - 20
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: page.rowText(row.gameName, model.RoomTypeRole, model.NumPeopleRole)
                textFormat: Text.PlainText
                font.pointSize: page.mainPage ? page.mainPage.globalMenuPointSize : 28
                font.family: page.fontName
                font.bold: row.isHeader
                color: row.isHeader ? "white" : "black"
            }

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: page.pickRow(index, mouse.button)
            }
        }
    }

    footer: Row {
        objectName: "listingButtons"
        GradientButton {
            objectName: "exitButton"
            width: page.width / 2
            text: "Exit"
            pointSize: page.mainPage ? page.mainPage.globalButtonPointSize : 28
            fontFamily: page.fontName
            onClicked: {
                if (!page.mainPage)
                    return;
                page.mainPage.closingDown = true;
                qmlFriends.logout();
                page.mainPage.close();
            }
        }
        GradientButton {
            objectName: "friendsButton"
            width: page.width / 2
            text: "Friends"
            pointSize: page.mainPage ? page.mainPage.globalButtonPointSize : 28
            fontFamily: page.fontName
            onClicked: if (page.mainPage) page.mainPage.moveToFriends(0)
        }
    }

    // The login banner over the whole page, header and buttons included.
    Item {
        id: banner
        objectName: "loginBanner"
        parent: page
        anchors.fill: parent
        z: 10
        visible: page.bannerUp

        Image {
            anchors.fill: parent
            source: "qrc:/loginBackground"
            fillMode: Image.PreserveAspectCrop
        }
        // Clicks stop here.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: parent.height / 5
            anchors.bottomMargin: parent.height / 3
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            radius: 10
            color: "white"
            opacity: 0.65
        }
        Text {
            id: bannerText
            objectName: "bannerText"
            anchors.fill: parent
            anchors.topMargin: parent.height / 5
            anchors.bottomMargin: parent.height / 3
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            padding: 20
            text: page.mainPage ? page.mainPage.loginMessageText : ""
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: Text.Fit
            minimumPointSize: 10
            font.pointSize: page.mainPage ? page.mainPage.loginMessagePointSize : 48
            font.bold: true
            color: "black"
        }
        GradientButton {
            objectName: "bannerExitButton"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            heightFactor: 2
            text: "Exit"
            pointSize: page.mainPage ? page.mainPage.loginButtonPointSize : 36
            fontFamily: page.fontName
            onClicked: if (page.mainPage) page.mainPage.close()
        }
    }

    Component.onCompleted: {
        if (mainPage && mainPage.sendUpdateMessage) {
            tableModel.publicMessage("Attention", mainPage.loginMessageText);
            mainPage.sendUpdateMessage = false;
        }
    }
}
