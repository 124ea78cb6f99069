// The dialog bridges of VelmorGame: each turns its arguments into QVariant values and calls the
// main page's function by name on the root object that the image provider keeps, with the
// game's table where the page function takes one.
#include "QVLImageProvider.h"
#include "QVLPageBridge.h"
#include "VelmorGame.h"
#include "VelmorHost.h"

namespace
{
// A null pointer gives an empty list. Otherwise count elements are read, so the caller's array
// must be at least that long.
QVariantList ints(const int* values, int count)
{
    QVariantList list;
    for (int i = 0; values && i < count; ++i)
        list << values[i];
    return list;
}

QVariantList ints(const QList<int>& values)
{
    QVariantList list;
    for (int v : values)
        list << v;
    return list;
}

QVariantList strings(const QStringList& values)
{
    QVariantList list;
    for (const QString& s : values)
        list << s;
    return list;
}

// Does nothing while there is no provider or no root object. The name must match a property the
// page declares: for an unknown name Qt adds a dynamic property to the object and reports no
// error.
void setRootProperty(const char* name, const QVariant& value)
{
    if (QObject* root = qvlImageProvider ? qvlImageProvider->root() : nullptr)
        root->setProperty(name, value);
}
} // namespace

// Both arrays have a fixed length of seven: values and labels must each hold that many entries or
// be null.
void VelmorGame::showGameOptions(QString title, int* values, QString* labels)
{
    QVariantList labs;
    for (int i = 0; labels && i < 7; ++i)
        labs << labels[i];
    // The labels are sent only for this exact title, and before the page is moved to the options.
    // The explicit QVariant keeps the list as one argument; bare braces around a single list could
    // be read as the list itself.
    if (title == QLatin1String("Opening Pachisi Options"))
        callPageFunction("setGameOptions", {QVariant(labs)});
    callPageFunction("moveToGameOptions", {title, tableNumber, QVariant(ints(values, 7))});
}

void VelmorGame::showAlertMessage(QString title, QString message)
{
    // The page function takes the message first and the title second, the reverse of this method's
    // order.
    callPageFunction("showAlertWindow", {message, title});
}

void VelmorGame::showCanastaResults(QString title1, QString body1, QString title2, QString body2, QString button)
{
    // The table comes last here, whereas most dialog calls in these bridges put it first.
    callPageFunction("showCanastaResults", {title1, body1, title2, body2, button, tableNumber});
}

// Goes to the host rather than to a page function, and is dropped when there is no host.
void VelmorGame::setBotsAvailable(bool available)
{
    if (VelmorHost* host = velmorHost())
        host->setBotsAvailable(available);
}

void VelmorGame::setMinPlayersToStart(int players)
{
    if (VelmorHost* host = velmorHost())
        host->setMinPlayersToStart(players);
}

// Sets up the page in steps: four root properties, three calls that hand over the choices, then
// the call that shows the dialog. Only that last call names the table, so the steps belong
// together and in this order.
void VelmorGame::setupSpadesDialog(QStringList bidFormats, QStringList bidDescriptions, bool hideBidFormat,
                                   int bidFormatIndex, bool hidePlayFormat, QStringList playFormats,
                                   QStringList playDescriptions, QStringList winningScores, int winningScore,
                                   bool hideWinning, QStringList losingScores, int losingScore, bool hideLosing,
                                   QStringList bagPenalties, int bagLimit, int bagPenalty, bool hideBags,
                                   QStringList handLimits, int handLimit, bool hideMaxHands, QStringList handIncrements,
                                   int handIncrement, bool allowNil, bool allowBlindNil, bool disableBots,
                                   bool allowTram, bool hideTram, bool allowCutthroat, bool hideCutthroat)
{
    // Formats and their descriptions travel in pairs; a short description list gives empty texts.
    QVariantList bids, bidTexts;
    // The formats set the length: three formats with two descriptions give a third, empty text,
    // and surplus descriptions are dropped.
    for (int i = 0; i < bidFormats.size(); ++i) {
        bids << bidFormats.at(i);
        bidTexts << bidDescriptions.value(i);
    }
    // value() returns an empty text for an index outside the list, such as -1, where at() would
    // not allow it.
    setRootProperty("currentBidFormatDescription", bidDescriptions.value(bidFormatIndex));
    setRootProperty("bidFormatIndex", bidFormatIndex);
    // No starting index is passed in for the play format, so the first one is preselected along
    // with its description.
    setRootProperty("currentPlayFormatDescription", playDescriptions.value(0));
    setRootProperty("playFormatIndex", 0);
    QVariantList plays, playTexts;
    for (int i = 0; i < playFormats.size(); ++i) {
        plays << playFormats.at(i);
        playTexts << playDescriptions.value(i);
    }
    // The values are matched by position across the three calls, so adding or moving one here
    // means changing the page function's parameters too.
    callPageFunction("setSpadesOptions1",
                     {QVariant(bids), QVariant(bidTexts), hideBidFormat, bidFormatIndex, hidePlayFormat,
                      QVariant(plays), QVariant(playTexts), QVariant(strings(winningScores))});
    // The chosen winning score opens this call, although the list it belongs to went with the
    // previous one.
    callPageFunction("setSpadesOptions2", {winningScore, hideWinning, QVariant(strings(losingScores)), losingScore,
                                           hideLosing, QVariant(strings(bagPenalties)), bagLimit, bagPenalty});
    callPageFunction("setSpadesOptions3",
                     {hideBags, QVariant(strings(handLimits)), handLimit, hideMaxHands,
                      QVariant(strings(handIncrements)), handIncrement, allowNil, allowBlindNil, disableBots});
    callPageFunction("showSpadesOptions", {tableNumber, allowTram, hideTram, allowCutthroat, hideCutthroat});
}

// indexes must point to ten integers, or be null for an empty list.
void VelmorGame::setUpEuchreDialog(QStringList winningScores, int* indexes)
{
    callPageFunction("showEuchreOptions", {tableNumber, QVariant(strings(winningScores)), QVariant(ints(indexes, 10))});
}

// defaults must point to eight integers, or be null for an empty list.
void VelmorGame::setupCanastaDialog(int* defaults)
{
    callPageFunction("showCanastaOptions", {tableNumber, QVariant(ints(defaults, 8))});
}

void VelmorGame::setupGinRummyDialog(bool teamPlay, bool fullOklahoma, bool ginAdvertise, QStringList points,
                                     QStringList undercuts, QStringList endGame, QStringList endHand,
                                     QStringList deadwood, QList<int> indexes)
{
    // Two calls make up one dialog, and both carry the table. The deadwood choices travel in the
    // first, ahead of the other lists, despite their later place among the parameters.
    callPageFunction("showGinRummyOptions1",
                     {tableNumber, teamPlay, fullOklahoma, ginAdvertise, QVariant(strings(deadwood))});
    callPageFunction("showGinRummyOptions2",
                     {tableNumber, QVariant(strings(points)), QVariant(strings(undercuts)), QVariant(strings(endGame)),
                      QVariant(strings(endHand)), QVariant(ints(indexes))});
}

void VelmorGame::setupPinochleDialog(QStringList winScores, QStringList handLimits, int a, bool b, int c, bool d,
                                     bool e, bool f, bool g, bool h)
{
    // Set before the page function is called, so that the page already sees it as true. Nothing in
    // these bridges sets it back.
    setRootProperty("dialogBusy", true);
    // Numbers and switches are packed into one list in parameter order, switches as 0 or 1. With b
    // true and d false, the entries at index 1 and 3 are 1 and 0.
    const QVariantList params{a, int(b), c, int(d), int(e), int(f), int(g), int(h)};
    callPageFunction("showPinochleOptions",
                     {tableNumber, QVariant(strings(winScores)), QVariant(strings(handLimits)), QVariant(params)});
}

void VelmorGame::setupPinochleBidDialog(QString message, QStringList bidOptions, bool isBidPass, int bidMinimum,
                                        int maxPlayerBid)
{
    setRootProperty("dialogBusy", true);
    // Empties the four values so that nothing from an earlier dialog is still there when this one
    // is shown.
    for (const char* name : {"dialogVal1", "dialogVal2", "dialogVal3", "dialogVal4"})
        setRootProperty(name, QString());
    callPageFunction("showPinochleBidOptions",
                     {tableNumber, message, isBidPass, bidMinimum, maxPlayerBid, QVariant(strings(bidOptions))});
}

void VelmorGame::setupPinochlePickTrumpDialog(QList<int> values)
{
    // Marks the dialog as busy before the call, as the options and bidding dialogs do.
    setRootProperty("dialogBusy", true);
    callPageFunction("showPinochlePickTrumpOptions", {tableNumber, QVariant(ints(values))});
}

// Unlike the other Pinochle dialogs, this one leaves dialogBusy as it is.
void VelmorGame::setupPinochleStallDlg()
{
    callPageFunction("showPinochleStallDlgOptions", {tableNumber});
}

// The close bridges pass only the table and touch no root property.
void VelmorGame::closeGinRummyDialog()
{
    callPageFunction("closeGinRummyOptions", {tableNumber});
}

void VelmorGame::closeSpadesDialog()
{
    callPageFunction("closeSpadesOptions", {tableNumber});
}

void VelmorGame::closePinochleDialog()
{
    callPageFunction("closePinochleOptions", {tableNumber});
}

void VelmorGame::closePinochleBiddingDialog()
{
    callPageFunction("closePinochleBiddingOptions", {tableNumber});
}

void VelmorGame::closePachisiDialog()
{
    callPageFunction("closePachisiOptions", {tableNumber});
}

void VelmorGame::closeCanastaDialog()
{
    callPageFunction("closeCanastaOptions", {tableNumber});
}

void VelmorGame::setupTruthorDareDialog()
{
    callPageFunction("showTruthOrDare", {tableNumber});
}

void VelmorGame::setupTwistedMirrorsDialog()
{
    callPageFunction("showTwistedMirrors", {tableNumber});
}

void VelmorGame::showSpadesHandHistory(QString team1, QString team2, int, QHash<int, QStringList> rows)
{
    // The rows go to the host first, since the page call below carries only the team names. That
    // call is made even when there is no host to take the rows.
    if (VelmorHost* host = velmorHost())
        host->setUpHandHistory(rows);
    callPageFunction("showHandHistory", {tableNumber, team1, team2});
}
