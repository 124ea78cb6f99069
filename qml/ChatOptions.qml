import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The chat options: the user's own chat font (size, face, style, colour), the time stamps and the
// six display switches, read from and written to the lobby window through the table index.
Page {
    id: page

    property string pageType: "Chat Options"
    property string windowType: "Dialog"
    // The table whose page opened it; -1 from the friends pages; 0 from the lobby.
    property int tableNum: 0
    property var mainPage: null

    property string fontColor: tableModel.getCurrentFontColor()

    function indexOfSize(points) {
        for (var i = 0; i < 7; ++i) {
            if (tableModel.getFontSizeByIndex(i) === points)
                return i;
        }
        return 1;
    }

    // The entries of the size ("size"), face ("face") or style ("style") list.
    function listOf(kind, count) {
        var out = [];
        for (var i = 0; i < count; ++i) {
            if (kind === "size")
                out.push(String(tableModel.getFontSizeByIndex(i)));
            else if (kind === "face")
                out.push(tableModel.getFontNamebyIndex(i));
            else
                out.push(tableModel.getFontStylebyIndex(i));
        }
        return out;
    }

    // 0 "Off", 1 "Time Only", 2 "Date and Time".
    function timeStampOption() {
        if (dateAndTime.checked)
            return 2;
        if (timeOnly.checked)
            return 1;
        return 0;
    }

    function close() {
        if (!mainPage)
            return;
        if (tableNum === -1)
            mainPage.removeEntryObject(-1, 1);
        else
            mainPage.removeEntryObject(tableNum);
    }

    function submit() {
        tableModel.setChatOptions(sizeBox.currentIndex, faceBox.currentIndex, styleBox.currentIndex, fontColor,
                                  timeStampOption(), emoticons.checked, clickableUrls.checked, exitEntries.checked,
                                  tableExitEntries.checked, playerColors.checked, playerFonts.checked);
        close();
    }

    header: Rectangle {
        implicitHeight: titleText.implicitHeight + 24
        color: "#b71c1c"
        Text {
            id: titleText
            anchors.centerIn: parent
            text: "Chat Options"
            color: "white"
            font.bold: true
            font.pointSize: 18
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: content.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: content
            x: 20
            y: 12
            width: parent.width - 40
            spacing: 8

            Label { text: "Font"; font.bold: true }
            GridLayout {
                columns: 4
                columnSpacing: 12
                Layout.fillWidth: true
                Label { text: "Size:" }
                ComboBox {
                    id: sizeBox
                    objectName: "sizeBox"
                    model: page.listOf("size", 7)
                    currentIndex: page.indexOfSize(tableModel.getCurrentFontSize())
                }
                Label { text: "Style:" }
                ComboBox {
                    id: styleBox
                    objectName: "styleBox"
                    model: page.listOf("style", 4)
                    currentIndex: tableModel.getCurrentFontStyleIndex()
                }
                Label { text: "Face:" }
                ComboBox {
                    id: faceBox
                    objectName: "faceBox"
                    Layout.columnSpan: 3
                    Layout.fillWidth: true
                    model: page.listOf("face", 17)
                    currentIndex: Math.min(16, tableModel.getCurrentFontNameIndex())
                }
            }
            RowLayout {
                spacing: 12
                Rectangle {
                    objectName: "colorSwatch"
                    width: 28
                    height: 28
                    radius: 4
                    border.color: "#888"
                    color: page.fontColor
                }
                Button {
                    objectName: "colorButton"
                    text: "Choose Text Color"
                    onClicked: colorPicker.open()
                }
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: sample.implicitHeight + 16
                border.color: "#cccccc"
                Text {
                    id: sample
                    objectName: "sampleText"
                    anchors.centerIn: parent
                    text: "The quick brown fox"
                    color: page.fontColor
                    font.pointSize: tableModel.getFontSizeByIndex(sizeBox.currentIndex)
                    font.family: tableModel.getFontNamebyIndex(faceBox.currentIndex)
                    font.italic: tableModel.getFontStylebyIndex(styleBox.currentIndex).indexOf("Italic") >= 0
                    font.bold: tableModel.getFontStylebyIndex(styleBox.currentIndex).indexOf("Bold") >= 0
                }
            }

            Label { text: "Time Stamps"; font.bold: true }
            RowLayout {
                ButtonGroup { id: stamps }
                RadioButton {
                    id: stampsOff
                    objectName: "stampsOff"
                    text: "Off"
                    ButtonGroup.group: stamps
                    checked: tableModel.getTimeStampOption() === 0
                }
                RadioButton {
                    id: dateAndTime
                    objectName: "dateAndTime"
                    text: "Date and Time"
                    ButtonGroup.group: stamps
                    checked: tableModel.getTimeStampOption() !== 0 && tableModel.getTimeStampOption() !== 1
                }
                RadioButton {
                    id: timeOnly
                    objectName: "timeOnly"
                    text: "Time Only"
                    ButtonGroup.group: stamps
                    checked: tableModel.getTimeStampOption() === 1
                }
            }

            Label { text: "Show"; font.bold: true }
            GridLayout {
                columns: 2
                Switch { id: emoticons; objectName: "emoticons"; text: "Emoticons"; checked: tableModel.getShowEmoticons() }
                Switch { id: clickableUrls; objectName: "clickableUrls"; text: "Clickable URLs"; checked: tableModel.getShockClickableURLS() }
                Switch { id: exitEntries; objectName: "exitEntries"; text: "Exit and Entries"; checked: tableModel.getExitEntries() }
                Switch { id: tableExitEntries; objectName: "tableExitEntries"; text: "Table Exit/Entries"; checked: tableModel.getTableExitEntries() }
                Switch { id: playerColors; objectName: "playerColors"; text: "Player's Colors"; checked: tableModel.getShowPlayerColors() }
                Switch { id: playerFonts; objectName: "playerFonts"; text: "Player's Fonts"; checked: tableModel.getShowPlayerFonts() }
            }
        }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 20
        RowLayout {
            id: buttons
            anchors.centerIn: parent
            spacing: 20
            Button { objectName: "submitButton"; text: "Submit"; onClicked: page.submit() }
            Button { objectName: "cancelButton"; text: "Cancel"; onClicked: page.close() }
        }
    }

    // The colour choice: a palette of swatches and the colour as text.
    Popup {
        id: colorPicker
        objectName: "colorPicker"
        anchors.centerIn: parent
        modal: true
        padding: 12
        property var colours: ["#000000", "#404040", "#808080", "#ffffff", "#800000", "#ff0000", "#ff8000", "#ffd700",
            "#008000", "#00c000", "#008080", "#00c0c0", "#000080", "#0000ff", "#800080", "#ff00ff"]
        contentItem: ColumnLayout {
            spacing: 8
            Label { text: "Choose Text Color"; font.bold: true }
            GridLayout {
                columns: 8
                Repeater {
                    model: colorPicker.colours
                    delegate: Rectangle {
                        width: 28
                        height: 28
                        radius: 4
                        color: modelData
                        border.color: page.fontColor === modelData ? "#b71c1c" : "#888"
                        border.width: page.fontColor === modelData ? 3 : 1
                        MouseArea {
                            anchors.fill: parent
                            onClicked: {
                                page.fontColor = modelData;
                                colorPicker.close();
                            }
                        }
                    }
                }
            }
            RowLayout {
                TextField {
                    id: colorText
                    objectName: "colorText"
                    text: page.fontColor
                    validator: RegularExpressionValidator { regularExpression: /#?[0-9a-fA-F]{6}/ }
                }
                Button {
                    text: "Use"
                    onClicked: {
                        var t = colorText.text;
                        page.fontColor = (t.charAt(0) === "#" ? t : "#" + t).toLowerCase();
                        colorPicker.close();
                    }
                }
            }
        }
    }
}
