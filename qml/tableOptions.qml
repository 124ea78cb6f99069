import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The table options popup: one row per seat with the seat's four option switches. Only the row of
// the user's own seat can be changed; Submit sends its option word.
Rectangle {
    id: box

    property string pageType: "Table Options"
    property string windowType: "Dialog"
    property string alertTitle: ""
    property int tableNum: 0
    property var mainPage: null

    readonly property var names: mainPage ? mainPage.playerList : []
    readonly property var words: mainPage ? mainPage.optionsList : []
    readonly property string nick: mainPage ? mainPage.myPlayerName : ""
    readonly property var bitNames: ["No Kibitzers", "No Chat", "Ignore Chat", "No Joining"]

    // The 1-based seat at which the user's name stands; 0 when it stands nowhere.
    function mySeat() {
        for (var i = 0; i < 4 && i < names.length; ++i) {
            if (names[i] === nick && nick !== "")
                return i + 1;
        }
        return 0;
    }

    // Whether the row of that seat (1 to 4) can be changed.
    function seatEditable(seat) {
        var row = rows.itemAt(seat - 1);
        return row ? row.enabled : false;
    }

    function wordOfSeat(seat) {
        var row = rows.itemAt(seat - 1);
        return row ? row.word() : 0;
    }

    function submit() {
        var seat = mySeat();
        if (seat > 0)
            tableModel.setPlayerOptions(tableNum, seat, nick, wordOfSeat(seat));
        if (mainPage)
            mainPage.removeAlertMessageObject();
    }

    color: "#80000000"

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 620)
        height: Math.min(parent.height - 40, column.implicitHeight + 24)
        radius: 8
        color: "white"
        border.color: "#c0c0c0"

        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 8

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: titleText.implicitHeight + 16
                radius: 4
                color: "#b71c1c"
                Text {
                    id: titleText
                    objectName: "optionsTitle"
                    anchors.fill: parent
                    anchors.margins: 8
                    text: box.alertTitle
                    textFormat: Text.PlainText
                    color: "white"
                    font.bold: true
                    font.pointSize: 15
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                }
            }

            Repeater {
                id: rows
                model: 4
                delegate: RowLayout {
                    id: seatRow
                    objectName: "seatRow" + (index + 1)
                    readonly property string name: index < box.names.length ? String(box.names[index]) : ""
                    readonly property int initial: index < box.words.length ? Number(box.words[index]) : 0
                    readonly property bool mine: name === box.nick && name !== ""
                    visible: name !== ""
                    Layout.fillWidth: true
                    enabled: mine

                    function word() {
                        var w = 0;
                        for (var b = 0; b < 4; ++b) {
                            if (bits.itemAt(b).checked)
                                w |= (1 << b);
                        }
                        return w;
                    }

                    Label {
                        objectName: seatRow.objectName + "name"
                        text: "Seat " + (index + 1) + ": " + seatRow.name
                        textFormat: Text.PlainText
                        font.bold: seatRow.mine
                        Layout.preferredWidth: 150
                        elide: Text.ElideRight
                    }
                    Repeater {
                        id: bits
                        model: 4
                        delegate: CheckBox {
                            objectName: seatRow.objectName + "bit" + index
                            text: box.bitNames[index]
                            checked: (seatRow.initial & (1 << index)) !== 0
                        }
                    }
                }
            }

            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 20
                Button { objectName: "submitButton"; text: "Submit"; onClicked: box.submit() }
                Button { objectName: "cancelButton"; text: "Cancel"; onClicked: if (box.mainPage) box.mainPage.removeAlertMessageObject() }
            }
        }
    }
}
