import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The backgammon game options (and the resign choice): seven switches from the main page's
// optionValues and optionStrings. Submit hands the switches to the table index as 1 or 0;
// Cancel offers nothing on the resign page and just closes any other.
Page {
    id: page

    property int tableNum: 0
    property string pageType: "Game Options"
    // The main page: optionValues, optionStrings, mobileGame, the point sizes, removeEntryObject.
    property var mainPage: null

    readonly property bool exclusiveFirstThree: pageType === "Resign Options" || pageType === "Decision to Force Play"
    readonly property real switchPointSize: Math.max(8, tableModel.pixelsYToInch() / 5)

    function switchAt(i) {
        return switchRepeater.itemAt(i);
    }

    function values() {
        var out = [];
        for (var i = 0; i < 7; ++i) {
            var s = switchAt(i);
            out.push(s && s.checked ? 1 : 0);
        }
        return out;
    }

    function submit() {
        tableModel.saveGameOptions(tableNum, pageType, values());
        if (mainPage)
            mainPage.removeEntryObject(tableNum);
    }

    function cancel() {
        if (pageType === "Resign Options")
            tableModel.saveGameOptions(tableNum, pageType, [0, 0, 0, 0, 0, 0]);
        if (mainPage)
            mainPage.removeEntryObject(tableNum);
    }

    header: Label {
        text: (mainPage ? mainPage.mobileGame : "") + " " + page.pageType
        font.pointSize: mainPage && mainPage.globalTitlePointSize > 0 ? mainPage.globalTitlePointSize : 16
        horizontalAlignment: Text.AlignHCenter
        padding: 10
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        spacing: 6

        Repeater {
            id: switchRepeater
            model: 7
            delegate: Switch {
                objectName: "option" + index
                text: page.mainPage ? page.mainPage.optionStrings[index] : ""
                font.pointSize: page.switchPointSize
                visible: index === 0 || text !== ""
                Component.onCompleted: checked = page.mainPage ? page.mainPage.optionValues[index] === true : false
                onToggled: {
                    if (!page.exclusiveFirstThree || index > 2 || !checked)
                        return;
                    for (var i = 0; i < 3; ++i) {
                        if (i !== index)
                            page.switchAt(i).checked = false;
                    }
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 20

            Button {
                objectName: "submitButton"
                text: "Submit"
                font.pointSize: page.mainPage && page.mainPage.globalButtonPointSize > 0 ? page.mainPage.globalButtonPointSize : 14
                onClicked: page.submit()
            }
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                font.pointSize: page.mainPage && page.mainPage.globalButtonPointSize > 0 ? page.mainPage.globalButtonPointSize : 14
                onClicked: page.cancel()
            }
        }
    }
}
