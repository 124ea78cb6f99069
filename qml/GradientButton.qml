import QtQuick 2.15

// The pages' grey button: a vertical gradient from #ccc to #aaa, a #888 border, corner radius 4,
// as tall as its text times heightFactor.
Rectangle {
    id: button

    property string text: ""
    property real pointSize: 14
    property string fontFamily: "Helvetica"
    property real heightFactor: 2.5
    property bool enabled: true

    signal clicked()

    implicitHeight: label.implicitHeight * heightFactor
    implicitWidth: label.implicitWidth + 24
    radius: 4
    border.color: "#888"
    border.width: 1
    opacity: enabled ? 1.0 : 0.5
    gradient: Gradient {
        GradientStop { position: 0.0; color: mouse.pressed ? "#aaa" : "#ccc" }
        GradientStop { position: 1.0; color: mouse.pressed ? "#999" : "#aaa" }
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        font.pointSize: button.pointSize > 0 ? button.pointSize : 14
        font.family: button.fontFamily
        textFormat: Text.PlainText
        color: "black"
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: button.enabled
        onClicked: button.clicked()
    }
}
