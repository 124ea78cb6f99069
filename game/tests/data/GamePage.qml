import QtQuick 2.12

// The part of a game page that shows the table's canvas.
Rectangle {
    id: root
    property string imageSource: "image://qvlGameImage/red"
    property var sizes: []
    width: 200
    height: 120
    color: "#00ff00"
    function setGameSize(tblNumber, width, height) {
        sizes.push([tblNumber, width, height])
    }
    Image {
        objectName: "game"
        x: 0
        y: 0
        source: root.imageSource + "/3"
        cache: false
        smooth: false
    }
}
