import QtQuick 2.12

// Stands in for the main page: records every page function call with its arguments, in order.
QtObject {
    property var calls: []
    property bool dialogBusy: false
    property string dialogVal1: "x"
    property string dialogVal2: "x"
    property string dialogVal3: "x"
    property string dialogVal4: "x"
    property string currentBidFormatDescription: ""
    property int bidFormatIndex: -1
    property string currentPlayFormatDescription: ""

    function rec(name, args) {
        var list = calls
        list.push(name + JSON.stringify(Array.prototype.slice.call(args)))
        calls = list
    }
    function setGameSize(tblNumber, width, height) { rec("setGameSize", arguments) }
    function setGameOptions(labs) { rec("setGameOptions", arguments) }
    function moveToGameOptions(pType, tblNumber, vals) { rec("moveToGameOptions", arguments) }
    function showAlertWindow(messageLine, titleLine) { rec("showAlertWindow", arguments) }
    function showCanastaResults(title1, body1, title2, body2, button1, tNum) { rec("showCanastaResults", arguments) }
    function setSpadesOptions1(a, b, c, d, e, f, g, h) { rec("setSpadesOptions1", arguments) }
    function setSpadesOptions2(a, b, c, d, e, f, g, h) { rec("setSpadesOptions2", arguments) }
    function setSpadesOptions3(a, b, c, d, e, f, g, h, i) { rec("setSpadesOptions3", arguments) }
    function showSpadesOptions(table, a, b, c, d) { rec("showSpadesOptions", arguments) }
    function showEuchreOptions(Table, winningScores, indexList) { rec("showEuchreOptions", arguments) }
    function showCanastaOptions(Table, sentDefaults) { rec("showCanastaOptions", arguments) }
    function showGinRummyOptions1(Table, a, b, c, d) { rec("showGinRummyOptions1", arguments) }
    function showGinRummyOptions2(Table, a, b, c, d, e) { rec("showGinRummyOptions2", arguments) }
    function showPinochleOptions(Table, winScores, hLimits, params) { rec("showPinochleOptions", arguments) }
    function showPinochleBidOptions(Table, mString, isBidPass, bidMinimum, maxPlayerBid, bOptions) {
        rec("showPinochleBidOptions", arguments)
    }
    function showPinochlePickTrumpOptions(Table, pams) { rec("showPinochlePickTrumpOptions", arguments) }
    function showPinochleStallDlgOptions(Table) { rec("showPinochleStallDlgOptions", arguments) }
    function closeGinRummyOptions(tblNumber) { rec("closeGinRummyOptions", arguments) }
    function closeSpadesOptions(tblNumber) { rec("closeSpadesOptions", arguments) }
    function closePinochleOptions(tblNumber) { rec("closePinochleOptions", arguments) }
    function closePinochleBiddingOptions(tblNumber) { rec("closePinochleBiddingOptions", arguments) }
    function closePachisiOptions(tblNumber) { rec("closePachisiOptions", arguments) }
    function closeCanastaOptions(tblNumber) { rec("closeCanastaOptions", arguments) }
    function showTruthOrDare(tblNumber) { rec("showTruthOrDare", arguments) }
    function showTwistedMirrors(tblNumber) { rec("showTwistedMirrors", arguments) }
    function showTableOptions(titleLine, tableNum, myName, pList, oList) { rec("showTableOptions", arguments) }
    function showHandHistory(tblNumber, tm1, tm2) { rec("showHandHistory", arguments) }
}
