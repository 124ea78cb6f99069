import QtQuick 2.12
import QtQuick.Window 2.12

// The main page's contract with start-up, recording what start-up does to it.
Window {
    id: root
    width: 400
    height: 300
    visible: true

    signal qmlSignal(int action, int value, bool flag)

    property string mobileGame: ""
    property string mobileID: ""
    property string qmlGameVersion: ""
    property bool bannerVisible: true
    property string loginMessageText: "Logging In ..."
    property int loginMessagePointSize: 48
    property int loginBehaviorIndex: 0
    property bool sendUpdateMessage: false
    property bool staffOrTBX: false
    property string aboutMobileString: ""
    property var alerts: []

    function showAlertWindow(message, title) {
        alerts.push(title + "|" + message)
        alertsChanged()
    }
}
