// Board drawing against a recording game: the redraw's steps by phase, the clock strip, the
// background, the scaled family, the highlight pictures, checker stacks, point hot spots, dice
// and cube, values out of range, and the canvas the provider serves.
#include "support/BGDrawRecorder.h"

#include "BGBoardGeometry.h"
#include "BGPictureSet.h"
#include "QVLImageProvider.h"

#include <QImage>
#include <QRegularExpression>
#include <QtTest>

namespace
{

using Lines = QStringList;

// The dice and cube pictures by resource id.
bool isDiceOrCube(const QString& line)
{
    // Other logged calls carry no picture id at this position, so they are rejected before the
    // number is parsed.
    if (!line.startsWith(QLatin1String("DrawPic2(")))
        return false;
    // "DrawPic2(" is nine characters long, so the id runs from there to the first comma:
    // "DrawPic2(3605,467,..." has its comma at 13 and gives the four characters 3605. A highlight
    // strip is logged with a name such as hl5, which toInt turns into 0, outside the ranges below.
    const int id = line.mid(9, line.indexOf(QLatin1Char(',')) - 9).toInt();
    return (id >= 1584 && id <= 1667) || (id >= 3600 && id <= 3683) || (id >= 3950 && id <= 3963) ||
           (id >= 3500 && id <= 3545) || (id >= 3900 && id <= 3912);
}

// Filters the log without reordering it, so a comparison with the result also checks where a hot
// spot falls between the pictures. The prefix decides which hot spots are kept; "DefineHotSpot"
// keeps them whatever their id.
Lines diceAndCube(const BGDrawRecorder& g, const QString& hotSpotPrefix)
{
    Lines out;
    for (const QString& line : g.calls)
        if (isDiceOrCube(line) || line.startsWith(hotSpotPrefix))
            out << line;
    return out;
}

// Empties both sides, trays and bars included, so that the pictures in the log come from the
// checkers a test sets afterwards. It must run before those assignments.
void clearBoards(BGDrawRecorder& g)
{
    std::fill(std::begin(g.ownBoard), std::end(g.ownBoard), 0);
    std::fill(std::begin(g.oppBoard), std::end(g.oppBoard), 0);
}

} // namespace

// Qt Test runs the private slots in order; a slot with a matching _data slot runs once for each
// row of its table. Each test builds its own BGDrawRecorder, so neither the log nor the game state
// carries over. The picture table transColor lives outside the recorder, which is why the last
// test clears it first.
class TestBGDraw : public QObject
{
    Q_OBJECT

private slots:
    void phaseSteps_data();
    void phaseSteps();
    void clockStrip_data();
    void clockStrip();
    void background();
    void scaledFamily_data();
    void scaledFamily();
    void highlightPicture();
    void stacks_data();
    void stacks();
    void seatColours_data();
    void seatColours();
    void pointHotSpots_data();
    void pointHotSpots();
    void highlightAfterItsCheckers();
    void dice_data();
    void dice();
    void cube_data();
    void cube();
    void valuesOutOfRangeDrawNothing();
    void providerServesTheBoard_data();
    void providerServesTheBoard();
    void gameLoadsEveryPictureOfTheSet();
};

// Each expected log is put together from shared pieces: the hot spot reset, the drawing body, an
// optional opening panel, the tail, an optional question or waiting box, then the final update and
// the hot spot check. The points column matters to the two resign offers, whose text contains the
// number.
void TestBGDraw::phaseSteps_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("seat");
    QTest::addColumn<bool>("clock");
    QTest::addColumn<int>("points");
    QTest::addColumn<Lines>("expected");

    const QString r = QStringLiteral("RemoveAllHotSpots()");
    const QString u = QStringLiteral("UpdateScreen()");
    const QString c = QStringLiteral("CheckHotSpot()");
    const Lines tail{QStringLiteral("step DrawMessages"), QStringLiteral("step DrawPausePanels")};
    const Lines body3D{QStringLiteral("step DrawBG"), QStringLiteral("step DrawAllPieces"),
                       QStringLiteral("step DrawPanels"), QStringLiteral("step DrawDice"),
                       QStringLiteral("step DrawCube")};
    // The flat body contains DrawFlatTimer with the clock on or off, because DrawBG_Flat enters
    // that step itself. The clock row for the flat board therefore needs no list of its own.
    const Lines bodyFlat{QStringLiteral("step DrawBG_Flat"),        QStringLiteral("step DrawFlatTimer"),
                         QStringLiteral("step DrawAllPieces_Flat"), QStringLiteral("step DrawPanels_Flat"),
                         QStringLiteral("step DrawDice_Flat"),      QStringLiteral("step DrawCube_Flat")};
    // In the idle phase the redraw leaves out the dice step, while the order of the other steps
    // stays the same. removeAll changes the list in place, hence the copies.
    Lines noDice3D = body3D;
    noDice3D.removeAll(QStringLiteral("step DrawDice"));
    Lines noDiceFlat = bodyFlat;
    noDiceFlat.removeAll(QStringLiteral("step DrawDice_Flat"));
    // With the clock on, the 3D redraw gains a timer step directly after the background, so it
    // goes in at index 1, before the checkers.
    Lines clock3D = body3D;
    clock3D.insert(1, QStringLiteral("step DrawTimer"));
    // The opening panel comes with a screen update of its own, ahead of the messages. A match
    // start row therefore counts two updates in all.
    const Lines start{QStringLiteral("step DrawOpeningOptions"), u};
    // Wraps one expected step in a list so that it can be joined with + like the other pieces.
    auto box = [](const char* text) { return Lines{QString::fromUtf8(text)}; };
    // The in-board question shows the canvas twice itself (its lines, then its buttons).

    QTest::newRow("3D idle: no dice") << false << 0 << 1 << false << 0 << Lines{r} + noDice3D + tail + Lines{u, c};
    QTest::newRow("flat idle") << true << 0 << 1 << false << 0 << Lines{r} + noDiceFlat + tail + Lines{u, c};
    QTest::newRow("3D moving") << false << 6 << 1 << false << 0 << Lines{r} + body3D + tail + Lines{u, c};
    QTest::newRow("3D moving, clock") << false << 6 << 2 << true << 0 << Lines{r} + clock3D + tail + Lines{u, c};
    QTest::newRow("flat moving, clock") << true << 6 << 2 << true << 0 << Lines{r} + bodyFlat + tail + Lines{u, c};
    QTest::newRow("3D match start, player: panel and one more update")
        << false << 15 << 1 << false << 0 << Lines{r} + body3D + start + tail + Lines{u, c};
    QTest::newRow("flat match start, player")
        << true << 15 << 2 << false << 0 << Lines{r} + bodyFlat + start + tail + Lines{u, c};
    // A negative seat is a watcher. The phase is the same as in the two rows above, but the
    // opening panel and its additional update are missing.
    QTest::newRow("3D match start, watcher")
        << false << 15 << -1 << false << 0 << Lines{r} + body3D + tail + Lines{u, c};
    // Three updates are expected: two from the question itself and the usual last one. The text is
    // compared character by character, so the singular "point" and the space before the closing
    // bracket count.
    QTest::newRow("resign offer of one point")
        << false << 12 << 1 << false << 1
        << Lines{r} + body3D + tail + box("step MsgBox4(Your opponent offered to|resign for 1 point. )") +
               Lines{u, u, u, c};
    // The same question on the flat board with three points, which switches the wording to the
    // plural.
    QTest::newRow("resign offer of three points")
        << true << 12 << 1 << false << 3
        << Lines{r} + bodyFlat + tail + box("step MsgBox4(Your opponent offered to|resign for 3 points. )") +
               Lines{u, u, u, c};
    QTest::newRow("opponent doubled") << false << 14 << 1 << false << 0
                                      << Lines{r} + body3D + tail + box("step MsgBox4(Your opponent doubled|)") +
                                             Lines{u, u, u, c};
    QTest::newRow("opponent frozen") << true << 17 << 2 << false << 0
                                     << Lines{r} + bodyFlat + tail +
                                            box("step MsgBox4(Your opponent has frozen|Take Win?)") + Lines{u, u, u, c};
    // A waiting box, unlike a question, shows no canvas of its own, so just the closing update
    // follows it.
    QTest::newRow("own double waits") << false << 19 << 1 << false << 0
                                      << Lines{r} + body3D + tail +
                                             box("step CenterBox(You doubled your opponent - waiting for response)") +
                                             Lines{u, c};
    QTest::newRow("own resign waits") << true << 20 << 1 << false << 0
                                      << Lines{r} + bodyFlat + tail +
                                             box("step CenterBox(You offered to resign - waiting for response)") +
                                             Lines{u, c};
    QTest::newRow("own time-out waits") << false << 21 << 1 << false << 0
                                        << Lines{r} + body3D + tail +
                                               box("step CenterBox(You timed out, waiting for opponent)") + Lines{u, c};
}

// Runs one full redraw and compares the order of its steps, updates and hot spot calls. Picture
// and text calls are filtered out, so moving a picture does not disturb this test, but swapping
// two steps does.
void TestBGDraw::phaseSteps()
{
    QFETCH(bool, flat);
    QFETCH(int, phase);
    QFETCH(int, seat);
    QFETCH(bool, clock);
    QFETCH(int, points);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    g.flatBoard = flat;
    g.ownPhase = phase;
    g.ownSeat = seat;
    g.matchClockOn = clock;
    g.gamePoints = points;
    // The canvas size depends on the board kind and on the clock, so both flags have to be set
    // before this call.
    g.sizeCanvas();
    // Drops whatever the setup logged; from here on the log belongs to the redraw alone.
    g.calls.clear();
    g.MainDraw();
    QCOMPARE(g.callsStartingWith({QStringLiteral("step "), QStringLiteral("UpdateScreen"),
                                  QStringLiteral("RemoveAllHotSpots"), QStringLiteral("CheckHotSpot")}),
             expected);
}

// The strip starts at the lower edge of the board, y 479 in 3D and 468 in flat, and is 35 high. A
// white rectangle is filled first and a black one on top, inset by 2 at the sides and 4 above and
// below: 788 - 4 = 784 wide and 35 - 8 = 27 high. In the opposite order the white would cover the
// black.
void TestBGDraw::clockStrip_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("clock");
    QTest::addColumn<Lines>("expected");
    QTest::newRow("3D without clock") << false << false << Lines{QStringLiteral("SetBackgroundColor(0xffffff)")};
    QTest::newRow("flat without clock") << true << false << Lines{QStringLiteral("SetBackgroundColor(0xffffff)")};
    QTest::newRow("3D with clock") << false << true
                                   << Lines{QStringLiteral("SetBackgroundColor(0xffffff)"),
                                            QStringLiteral("SetForegroundColor(0xffffff)"),
                                            QStringLiteral("FillRectangle(0,479,788,35)"),
                                            QStringLiteral("SetForegroundColor(0x000000)"),
                                            QStringLiteral("FillRectangle(2,483,784,27)")};
    QTest::newRow("flat with clock") << true << true
                                     << Lines{QStringLiteral("SetBackgroundColor(0xffffff)"),
                                              QStringLiteral("SetForegroundColor(0xffffff)"),
                                              QStringLiteral("FillRectangle(0,468,793,35)"),
                                              QStringLiteral("SetForegroundColor(0x000000)"),
                                              QStringLiteral("FillRectangle(2,472,789,27)")};
}

void TestBGDraw::clockStrip()
{
    QFETCH(bool, flat);
    QFETCH(bool, clock);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    g.flatBoard = flat;
    g.matchClockOn = clock;
    // The inner redraw is called directly, which leaves the calls around it in MainDraw out of the
    // log.
    flat ? g.MainDraw2_Flat() : g.MainDraw2();
    // indexOf with a regular expression has to match the whole entry, hence the trailing ".*".
    // With no step in the log the index would be -1, and mid would then return the entire log, so
    // the comparison would still see everything.
    const int firstStep = g.calls.indexOf(QRegularExpression(QStringLiteral("step .*")));
    const Lines before = g.calls.mid(0, firstStep);
    QCOMPARE(before, expected);
}

// The two board options get different values, so reading the wrong one shows up as a wrong picture
// id: 1 gives 3731 for the 3D board and 2 gives 3940 for the flat one. Both backgrounds also set
// the colour, pen and font that are in force for later steps. The flat one goes on to the timer
// step, and the 3D one does not.
void TestBGDraw::background()
{
    BGDrawRecorder g;
    g.boardColour = 1;
    g.flatBoardColour = 2;
    g.DrawBG();
    g.DrawBG_Flat();
    QCOMPARE(g.calls, (Lines{QStringLiteral("step DrawBG"), QStringLiteral("DrawPic2(3731,0,0,788,479)"),
                             QStringLiteral("SetForegroundColor(0x00ac00)"), QStringLiteral("SetPenSize(2)"),
                             QStringLiteral("SetFont(Verdana,14,1,0,0)"), QStringLiteral("step DrawBG_Flat"),
                             QStringLiteral("DrawPic2(3940,0,0,793,468)"),
                             QStringLiteral("SetForegroundColor(0x00ac00)"), QStringLiteral("SetPenSize(2)"),
                             QStringLiteral("SetFont(Verdana,14,1,0,0)"), QStringLiteral("step DrawFlatTimer")}));
}

void TestBGDraw::scaledFamily_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<Lines>("expected");
    QTest::newRow("1.0 passes values through")
        << 1.0 << Lines{QStringLiteral("DrawPic2(3900,7,9,45,44)"), QStringLiteral("DrawPic2(3900,7,9,11,13)"),
                        QStringLiteral("DrawString(Abc,7,9,100)"),  QStringLiteral("DrawStringCentered(Abc,7,9,100)"),
                        QStringLiteral("DrawRectangle(7,9,11,13)"), QStringLiteral("DrawOval(7,9,11,13)"),
                        QStringLiteral("FillRectangle(7,9,11,13)"), QStringLiteral("FillOval(7,9,11,13)")};
    QTest::newRow("1.5 truncates toward zero")
        << 1.5
        << Lines{QStringLiteral("DrawPic2(3900,10,13,67,66)"), QStringLiteral("DrawPic2(3900,10,13,16,19)"),
                 QStringLiteral("DrawString(Abc,10,13,150)"),  QStringLiteral("DrawStringCentered(Abc,10,13,150)"),
                 QStringLiteral("DrawRectangle(10,13,16,19)"), QStringLiteral("DrawOval(10,13,16,19)"),
                 QStringLiteral("FillRectangle(10,13,16,19)"), QStringLiteral("FillOval(10,13,16,19)")};
}

void TestBGDraw::scaledFamily()
{
    QFETCH(double, scale);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    g.drawScale = scale;
    // The first call takes its size from the picture, 45 by 44, and the second takes it from its
    // arguments. The same picture thus appears in the log with two sizes.
    g.DrawSizePic(g.flatCubePic, 7, 9);
    g.DrawSizePic2(g.flatCubePic, 7, 9, 11, 13);
    g.DrawSizeString(QStringLiteral("Abc"), 7, 9, 100);
    g.DrawSizeStringCentered(QStringLiteral("Abc"), 7, 9, 100);
    g.DrawSizeRectangle(7, 9, 11, 13);
    g.DrawSizeOval(7, 9, 11, 13);
    g.FillSizeRectangle(7, 9, 11, 13);
    g.FillSizeOval(7, 9, 11, 13);
    QCOMPARE(g.calls, expected);
}

// The highlight is the negative of a picture, made in place. Each colour channel becomes 255 minus
// its value and the alpha stays as it was.
void TestBGDraw::highlightPicture()
{
    BGDrawRecorder g;
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(10, 200, 30, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 0));
    QPixmap picture = QPixmap::fromImage(image);
    g.HighlightPic(picture);
    const QImage out = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    // 255 - 10 = 245, 255 - 200 = 55 and 255 - 30 = 225. The pixel stays opaque, and the
    // transparent one below must stay transparent, or the negative would show a solid block where
    // the picture has a hole.
    QCOMPARE(out.pixel(0, 0), qRgba(245, 55, 225, 255));
    QCOMPARE(qAlpha(out.pixel(1, 0)), 0);

    // A null pixmap has to pass through unchanged and still be null afterwards.
    QPixmap none;
    g.HighlightPic(none);
    QVERIFY(none.isNull());

    // A strip cut from a board turns into its negative: the dark band becomes light.
    g.cutHighlights();
    // The strip for point 5 of board 0 is compared with the same rectangle cut from the board
    // picture. The slot's coordinates are converted to int here, so the copy starts on a whole
    // pixel.
    const QImage strip = g.pointPics[0][5].toImage();
    const QImage board = g.boardPics[0].toImage().copy(int(Slot_Number[5].x), int(Slot_Number[5].y),
                                                       int(Slot_Number[5].w), int(Slot_Number[5].h));
    // The complement also flips the alpha byte, so both sides are masked down to the three colour
    // bytes.
    QCOMPARE(strip.pixel(1, 1) & 0xFFFFFF, ~board.pixel(1, 1) & 0xFFFFFF);
}

// Expected positions are listed in drawing order, which matters because the pictures overlap and a
// later one covers an earlier one. Indexes 1 to 24 are points in the side's own numbering, 0 is
// the tray and 25 the bar. An opponent's point n is own point 25 - n.
void TestBGDraw::stacks_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("own");
    QTest::addColumn<int>("index"); // in the side's own numbering
    QTest::addColumn<int>("count");
    QTest::addColumn<Lines>("expected");
    // Turns one picture id, one size and a list of positions into log lines, so that a row spells
    // out just what changes from checker to checker.
    auto at = [](int id, std::initializer_list<QPoint> points, int w, int h) {
        Lines out;
        for (const QPoint& p : points)
            out << QStringLiteral("DrawPic2(%1,%2,%3,%4,%5)").arg(id).arg(p.x()).arg(p.y()).arg(w).arg(h);
        return out;
    };
    // Own seat 1: stone 0 (3700, 3720, 3740; flat 3914, 4026), the opponent stone 1 (flat 3915).
    QTest::newRow("3D five on point 3, from the top down")
        << false << true << 3 << 5 << at(3700, {{525, 214}, {529, 245}, {533, 276}, {537, 307}, {541, 338}}, 40, 38);
    // The sixth and seventh checkers lie on the two nearest the board's edge: (541,338) moves to
    // (539,329) and (537,307) to (535,298). The full first row is drawn before the second, and
    // within a row the checker nearest the edge comes last.
    QTest::newRow("3D seven on point 3: second row 2 left, 9 up")
        << false << true << 3 << 7
        << at(3700, {{525, 214}, {529, 245}, {533, 276}, {537, 307}, {541, 338}, {535, 298}, {539, 329}}, 40, 38);
    // Rows hold five checkers, so twelve split into 5, 5 and 2. The third row is offset by 4 left
    // and 18 up from the first: (51,338) becomes (47,320) and (56,307) becomes (52,289).
    QTest::newRow("3D twelve on point 12: third row twice as far") << false << true << 12 << 12
                                                                   << at(3700,
                                                                         {{71, 214},
                                                                          {66, 245},
                                                                          {61, 276},
                                                                          {56, 307},
                                                                          {51, 338},
                                                                          {69, 205},
                                                                          {64, 236},
                                                                          {59, 267},
                                                                          {54, 298},
                                                                          {49, 329},
                                                                          {52, 289},
                                                                          {47, 320}},
                                                                         40, 38);
    // In the upper half the stack starts at the top edge and grows downward, with a smaller
    // picture of 38 by 34. The sixth checker lies on the first, 2 left and 7 down: (106,27)
    // becomes (104,34).
    QTest::newRow("3D six on point 13: upper half leans outward, top first")
        << false << true << 13 << 6
        << at(3740, {{106, 27}, {102, 56}, {97, 85}, {92, 114}, {87, 143}, {104, 34}}, 38, 34);
    // Point 1 of the opponent is 25 - 1 = 24 in own numbering, so the stack stands in the upper
    // half. The id 3741 is the upper-half picture 3740 plus the opponent's colour 1.
    QTest::newRow("3D opponent's two on its point 1 = own point 24")
        << false << false << 1 << 2 << at(3741, {{591, 27}, {595, 56}}, 38, 34);
    // The tray shows checkers edge on, 46 by 11, from a picture range of its own that starts at
    // 3720.
    QTest::newRow("3D own tray") << false << true << 0 << 3 << at(3720, {{678, 198}, {679, 205}, {681, 212}}, 46, 11);
    QTest::newRow("3D opponent's tray") << false << false << 0 << 2 << at(3721, {{649, 45}, {650, 51}}, 46, 11);
    QTest::newRow("3D own bar, upward from the middle, top first")
        << false << true << 25 << 3 << at(3700, {{345, 63}, {345, 92}, {345, 121}}, 40, 38);
    // Five checkers climb from y 121 to 5 in steps of 29; a sixth in the same column would land at
    // -24. The sixth and seventh therefore start again in the middle, 2 left and 9 lower:
    // (343,130) and (343,101). Unlike on the points, this second row is drawn before the first.
    QTest::newRow("3D own bar of seven stays on the board")
        << false << true << 25 << 7
        << at(3700, {{343, 101}, {343, 130}, {345, 5}, {345, 34}, {345, 63}, {345, 92}, {345, 121}}, 40, 38);
    // The opponent's bar does not start a second row: checker ten lies at 216 + 9 * 29 = 477.
    QTest::newRow("3D opponent's bar, one column downward; the tenth at the lower edge") << false << false << 25 << 10
                                                                                         << at(3701,
                                                                                               {{345, 216},
                                                                                                {345, 245},
                                                                                                {345, 274},
                                                                                                {345, 303},
                                                                                                {345, 332},
                                                                                                {345, 361},
                                                                                                {345, 390},
                                                                                                {345, 419},
                                                                                                {345, 448},
                                                                                                {345, 477}},
                                                                                               40, 38);
    // In flat the first row steps by 34, and the second row is offset by 3 right and 10 up in the
    // lower half: (530,402) becomes (533,392) and (530,368) becomes (533,358).
    QTest::newRow("flat seven on point 1")
        << true << true << 1 << 7
        << at(3914, {{530, 266}, {530, 300}, {530, 334}, {530, 368}, {530, 402}, {533, 358}, {533, 392}}, 36, 35);
    QTest::newRow("flat eleven on point 20: third row 7 right, 20 down") << true << true << 20 << 11
                                                                         << at(3914,
                                                                               {{370, 36},
                                                                                {370, 70},
                                                                                {370, 104},
                                                                                {370, 138},
                                                                                {370, 172},
                                                                                {373, 46},
                                                                                {373, 80},
                                                                                {373, 114},
                                                                                {373, 148},
                                                                                {373, 182},
                                                                                {377, 56}},
                                                                               36, 35);
    QTest::newRow("flat opponent's two on its point 1")
        << true << false << 1 << 2 << at(3915, {{530, 36}, {530, 70}}, 36, 35);
    // Tray pictures in flat are 7 apart. The own tray moves up from 383 and the opponent's moves
    // down from 85, so the two grow towards each other.
    QTest::newRow("flat own tray grows upward") << true << true << 0 << 2 << at(4026, {{580, 383}, {580, 376}}, 44, 8);
    QTest::newRow("flat opponent's tray grows downward")
        << true << false << 0 << 2 << at(4027, {{580, 85}, {580, 92}}, 44, 8);
    // From the sixth checker on, the bar column shifts 2 left and 1 down: five steps of 34 up from
    // 173 would give 3, and the row expects 4. The column then goes on upward without starting
    // again.
    QTest::newRow("flat own bar: the seventh above the canvas")
        << true << true << 25 << 7
        << at(3914, {{286, -30}, {286, 4}, {288, 37}, {288, 71}, {288, 105}, {288, 139}, {288, 173}}, 36, 35);
    // The opponent's column has the same shift from the sixth checker on: 241 + 5 * 34 = 411, and
    // the row expects 412.
    QTest::newRow("flat opponent's bar: the eighth at y 480")
        << true << false << 25 << 8
        << at(3915, {{288, 241}, {288, 275}, {288, 309}, {288, 343}, {288, 377}, {286, 412}, {286, 446}, {286, 480}},
              36, 35);
}

// Puts a single stack on otherwise empty boards and checks its pictures. The two sides have
// different colours, so an id also tells which side a checker was drawn for.
void TestBGDraw::stacks()
{
    QFETCH(bool, flat);
    QFETCH(bool, own);
    QFETCH(int, index);
    QFETCH(int, count);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    clearBoards(g);
    g.ownSeat = 1;
    g.stone1 = 0;
    g.stone2 = 1;
    g.flatStone1 = 0;
    g.flatStone2 = 1;
    (own ? g.ownBoard : g.oppBoard)[index] = count;
    flat ? g.DrawAllPieces_Flat() : g.DrawAllPieces();
    QCOMPARE(g.callsStartingWith({QStringLiteral("DrawPic2")}), expected);
}

// stone1 belongs to seat 1 and stone2 to seat 2, whoever is looking. The own side takes the colour
// of the seat being played or, for a watcher with a negative seat, of the seat being watched. Seat
// 2 with colours 3 and 4 therefore draws its own checkers as 3704.
void TestBGDraw::seatColours_data()
{
    QTest::addColumn<int>("seat");
    QTest::addColumn<int>("stone1");
    QTest::addColumn<int>("stone2");
    QTest::addColumn<QString>("ownPicture");
    QTest::addColumn<QString>("oppPicture");
    QTest::newRow("seat-1 player") << 1 << 3 << 4 << "3703"
                                   << "3704";
    QTest::newRow("seat-2 player sees seat 1's colour on the other side") << 2 << 3 << 4 << "3704"
                                                                          << "3703";
    QTest::newRow("watcher of seat 1") << -1 << 3 << 4 << "3703"
                                       << "3704";
    QTest::newRow("watcher of seat 2") << -2 << 3 << 4 << "3704"
                                       << "3703";
    QTest::newRow("equal options, one picture") << 2 << 5 << 5 << "3705"
                                                << "3705";
}

void TestBGDraw::seatColours()
{
    QFETCH(int, seat);
    QFETCH(int, stone1);
    QFETCH(int, stone2);
    QFETCH(QString, ownPicture);
    QFETCH(QString, oppPicture);
    BGDrawRecorder g;
    clearBoards(g);
    g.ownSeat = seat;
    g.stone1 = stone1;
    g.stone2 = stone2;
    g.ownBoard[6] = 1;
    // 25 - 19 = 6, so both checkers share one place. That leaves the picture id as the sole
    // difference between the two log lines, and it also fixes the order: own first, then the
    // opponent's.
    g.oppBoard[19] = 1; // own point 6 too
    g.DrawAllPieces();
    QCOMPARE(g.callsStartingWith({QStringLiteral("DrawPic2")}),
             (Lines{QStringLiteral("DrawPic2(%1,397,338,40,38)").arg(ownPicture),
                    QStringLiteral("DrawPic2(%1,397,338,40,38)").arg(oppPicture)}));
}

// A point's hot spot id is 100 plus its number in own numbering: 106, 113, and 125 for the bar.
// The area belongs to the point rather than to the checkers on it: point 13 holds one checker 34
// high, yet its area is 147 high.
void TestBGDraw::pointHotSpots_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("seat");
    QTest::addColumn<Lines>("expected");
    QTest::newRow("3D player moving: own points and the bar")
        << false << 6 << 1
        << Lines{QStringLiteral("DefineHotSpot(106,392,209,48,168,106)"),
                 QStringLiteral("DefineHotSpot(113,105,25,47,147,113)"),
                 QStringLiteral("DefineHotSpot(125,347,20,46,358,125)")};
    QTest::newRow("flat player moving") << true << 6 << 2
                                        << Lines{QStringLiteral("DefineHotSpot(106,330,266,40,170,106)"),
                                                 QStringLiteral("DefineHotSpot(113,44,36,40,170,113)"),
                                                 QStringLiteral("DefineHotSpot(125,295,36,40,400,125)")};
    // The boards are the same in each row. Phase and seat alone decide whether the own checkers
    // can be clicked.
    QTest::newRow("not while rolling") << false << 3 << 1 << Lines{};
    QTest::newRow("never for a watcher") << false << 6 << -1 << Lines{};
    QTest::newRow("never for a flat watcher") << true << 6 << -2 << Lines{};
}

// The boards contain own checkers on points, on the bar and in the tray as well as opponent's
// checkers, so an area defined for the wrong kind of place appears as an additional line.
void TestBGDraw::pointHotSpots()
{
    QFETCH(bool, flat);
    QFETCH(int, phase);
    QFETCH(int, seat);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    clearBoards(g);
    g.ownPhase = phase;
    g.ownSeat = seat;
    g.ownBoard[0] = 4; // borne off: never a hot spot
    g.ownBoard[6] = 2;
    g.ownBoard[13] = 1;
    g.ownBoard[25] = 1;
    g.oppBoard[1] = 2; // the opponent's checkers never get one
    g.oppBoard[25] = 1;
    flat ? g.DrawAllPieces_Flat() : g.DrawAllPieces();
    QCOMPARE(g.callsStartingWith({QStringLiteral("DefineHotSpot")}), expected);
}

// A highlight strip is drawn together with its own point, after that point's checkers and before
// the next point's. The strip of point 5 therefore stands between the checkers of points 5 and 6
// in the log.
void TestBGDraw::highlightAfterItsCheckers()
{
    BGDrawRecorder g;
    // The strips are cut from the board pictures and must exist before the drawing that uses them.
    g.cutHighlights();
    clearBoards(g);
    g.ownSeat = 1;
    g.ownBoard[5] = 1;
    g.ownBoard[6] = 1;
    g.canMoveToSlot[5] = true;
    g.canMoveToSlot[25] = true; // no strip at the bar: draws nothing
    g.DrawAllPieces();
    QCOMPARE(g.callsStartingWith({QStringLiteral("DrawPic2")}),
             (Lines{QStringLiteral("DrawPic2(3700,446,338,40,38)"), QStringLiteral("DrawPic2(hl5,442,377,46,17)"),
                    QStringLiteral("DrawPic2(3700,397,338,40,38)")}));
    // The second half reuses the same checkers and marked slots on the flat board, so just the log
    // is cleared. The strip keeps its name hl5 but has the flat position and width.
    g.calls.clear();
    g.flatBoardColour = 1;
    g.DrawAllPieces_Flat();
    QCOMPARE(g.callsStartingWith({QStringLiteral("DrawPic2")}),
             (Lines{QStringLiteral("DrawPic2(3914,370,402,36,35)"), QStringLiteral("DrawPic2(hl5,370,441,38,17)"),
                    QStringLiteral("DrawPic2(3914,330,402,36,35)")}));
}

// A side has four dice values. The first two are the roll, the last two are filled for a double,
// and a negative value is a die already played. ownAfter is what the own dice must hold after
// drawing, since drawing itself fills in a double.
void TestBGDraw::dice_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("seat");
    QTest::addColumn<bool>("bot");
    QTest::addColumn<bool>("swapped");
    QTest::addColumn<QVector<int>>("own");
    QTest::addColumn<QVector<int>>("opp");
    QTest::addColumn<Lines>("expected");
    QTest::addColumn<QVector<int>>("ownAfter");

    using V = QVector<int>;
    // In 3D one area covers both own dice: it starts at the left die's x and its 133 pixels reach
    // 600, just past the right die, which ends at 549 + 48 = 597.
    const QString hot3D = QStringLiteral("DefineHotSpot(26,467,157,133,53,26)");
    // The default size is that of a 3D die; flat rows pass 38, or 28 for a half used die.
    auto die = [](int id, int x, int y, int w = 48, int h = 53) {
        return QStringLiteral("DrawPic2(%1,%2,%3,%4,%5)").arg(id).arg(x).arg(y).arg(w).arg(h);
    };
    // Seat 1: own dice colour set 0 (3600 + v, half 1584 + v), the opponent's set 1 (3663 + v).
    QTest::newRow("3-5: the larger die left")
        << false << 6 << 1 << false << false << V{3, 5, 0, 0} << V{0, 0, 0, 0}
        << Lines{die(3605, 467, 157), die(3603, 549, 157), hot3D} << V{3, 5, 0, 0};
    // The swap reverses the drawing order alone. The stored values stay 3, 5, as the last column
    // shows.
    QTest::newRow("3-5 swapped: the smaller left")
        << false << 6 << 1 << false << true << V{3, 5, 0, 0} << V{0, 0, 0, 0}
        << Lines{die(3603, 467, 157), die(3605, 549, 157), hot3D} << V{3, 5, 0, 0};
    // A played die is drawn with picture 3600, the set's base with no face value added. Its size
    // still counts for the order, so the 3 stays on the right.
    QTest::newRow("5-3 after the 3: the used die right")
        << false << 6 << 1 << false << false << V{5, -3, 0, 0} << V{0, 0, 0, 0}
        << Lines{die(3605, 467, 157), die(3600, 549, 157), hot3D} << V{5, -3, 0, 0};
    // Two equal values with zeros behind them are a fresh double, and drawing it writes the two
    // missing values.
    QTest::newRow("4-4 drawn completes the double")
        << false << 6 << 1 << false << false << V{4, 4, 0, 0} << V{0, 0, 0, 0}
        << Lines{die(3604, 467, 157), die(3604, 549, 157), hot3D} << V{4, 4, 4, 4};
    // Two pictures stand for four moves. Each move uses up half a die, alternating left and right:
    // after one move the left die is half used, after two both are, after three the left one is
    // spent, and after four both are. A half used 4 is picture 1584 + 4 = 1588.
    QTest::newRow("4-4, one move: left half used")
        << false << 6 << 1 << false << false << V{-4, 4, 4, 4} << V{0, 0, 0, 0}
        << Lines{die(1588, 467, 157), die(3604, 549, 157), hot3D} << V{-4, 4, 4, 4};
    QTest::newRow("4-4, two moves: both half")
        << false << 6 << 1 << false << false << V{-4, -4, 4, 4} << V{0, 0, 0, 0}
        << Lines{die(1588, 467, 157), die(1588, 549, 157), hot3D} << V{-4, -4, 4, 4};
    QTest::newRow("4-4, three moves: left used, right half")
        << false << 6 << 1 << false << false << V{-4, -4, -4, 4} << V{0, 0, 0, 0}
        << Lines{die(3600, 467, 157), die(1588, 549, 157), hot3D} << V{-4, -4, -4, 4};
    QTest::newRow("4-4 played out") << false << 6 << 1 << false << false << V{-4, -4, -4, -4} << V{0, 0, 0, 0}
                                    << Lines{die(3600, 467, 157), die(3600, 549, 157), hot3D} << V{-4, -4, -4, -4};
    // The hot spot is defined between the own die and the opponent's die, which shows that the own
    // side is finished first. The opponent's 2 is 3663 + 2 = 3665.
    QTest::newRow("opening: one die a side, hot spot for the player")
        << false << 1 << 1 << false << false << V{4, 0, 0, 0} << V{2, 0, 0, 0}
        << Lines{die(3604, 467, 157), hot3D, die(3665, 159, 157)} << V{4, 0, 0, 0};
    QTest::newRow("opening watched: no hot spot")
        << false << 2 << -1 << false << false << V{4, 0, 0, 0} << V{2, 0, 0, 0}
        << Lines{die(3604, 467, 157), die(3665, 159, 157)} << V{4, 0, 0, 0};
    QTest::newRow("opening against the bot, 3D: the usual steps")
        << false << 1 << 1 << true << false << V{4, 0, 0, 0} << V{2, 0, 0, 0}
        << Lines{die(3604, 467, 157), hot3D, die(3665, 159, 157)} << V{4, 0, 0, 0};
    // In flat the opening step has its own area, 42 wide from x 438. The usual flat dice step uses
    // 52 from x 428. Both end at 480, where the right die begins.
    QTest::newRow("opening against the bot, flat: the opening step")
        << true << 1 << 1 << true << false << V{4, 0, 0, 0} << V{2, 0, 0, 0}
        << Lines{die(3954, 400, 220, 38, 38), QStringLiteral("DefineHotSpot(26,438,220,42,38,26)"),
                 die(3959, 130, 220, 38, 38)}
        << V{4, 0, 0, 0};
    QTest::newRow("answering a double: no hot spot")
        << false << 14 << 1 << false << false << V{3, 5, 0, 0} << V{0, 0, 0, 0}
        << Lines{die(3605, 467, 157), die(3603, 549, 157)} << V{3, 5, 0, 0};
    // The order is decided once, from the own dice. The own 3, 5 is exchanged to put the 5 on the
    // left, so the opponent's 6, 2 is exchanged as well and shows the 2 on the left, although it
    // is the smaller.
    QTest::newRow("the opponent's dice follow the own order")
        << false << 6 << 1 << false << false << V{3, 5, 0, 0} << V{6, 2, 0, 0}
        << Lines{die(3605, 467, 157), die(3603, 549, 157), hot3D, die(3665, 159, 157), die(3669, 239, 157)}
        << V{3, 5, 0, 0};
    // The picture base depends on the side of the board as well as on the set. Set 1 on the right
    // counts from 3621, so the 5 is 3626, and set 0 on the left counts from 3642, so the 1 is
    // 3643.
    QTest::newRow("watcher of seat 2: seat 2's dice in set 1 on the right")
        << false << 7 << -2 << false << false << V{3, 5, 0, 0} << V{6, 1, 0, 0}
        << Lines{die(3626, 467, 157), die(3624, 549, 157), die(3643, 159, 157), die(3648, 239, 157)} << V{3, 5, 0, 0};
    // Flat has no separate pictures for half used dice. The same face 3954 is drawn smaller: three
    // quarters of 38 is 28.5, cut to 28.
    QTest::newRow("flat half used: three quarters of the face")
        << true << 6 << 1 << false << false << V{-4, 4, 4, 4} << V{0, 0, 0, 0}
        << Lines{die(3954, 400, 220, 28, 28), die(3954, 480, 220, 38, 38),
                 QStringLiteral("DefineHotSpot(26,428,220,52,38,26)")}
        << V{-4, 4, 4, 4};
    // The opponent of seat 2 is seat 1, whose set 0 gives 3950 + 3 = 3953. The player's hot spot
    // is defined even though there are no own dice to draw.
    QTest::newRow("the opponent's double in flat completes its pair too")
        << true << 7 << 2 << false << false << V{0, 0, 0, 0} << V{3, 3, 0, 0}
        << Lines{QStringLiteral("DefineHotSpot(26,428,220,52,38,26)"), die(3953, 130, 220, 38, 38),
                 die(3953, 210, 220, 38, 38)}
        << V{0, 0, 0, 0};
    // One value outside the range leaves out the whole pair, so the 3 beside the 7 and the 2
    // beside the -9 are missing too. The hot spot does not depend on the values and is still
    // defined.
    QTest::newRow("a die beyond 6 draws nothing")
        << false << 6 << 1 << false << false << V{7, 3, 0, 0} << V{-9, 2, 0, 0} << Lines{hot3D} << V{7, 3, 0, 0};
    QTest::newRow("a double beyond 6 is not completed")
        << true << 6 << 1 << false << false << V{8, 8, 0, 0} << V{0, 0, 0, 0}
        << Lines{QStringLiteral("DefineHotSpot(26,428,220,52,38,26)")} << V{8, 8, 0, 0};
}

void TestBGDraw::dice()
{
    QFETCH(bool, flat);
    QFETCH(int, phase);
    QFETCH(int, seat);
    QFETCH(bool, bot);
    QFETCH(bool, swapped);
    QFETCH(QVector<int>, own);
    QFETCH(QVector<int>, opp);
    QFETCH(Lines, expected);
    QFETCH(QVector<int>, ownAfter);
    BGDrawRecorder g;
    // The key is set before setDice stores the own dice, and they are read back through
    // getrealdice. The opponent's dice are written and read directly, without these two calls.
    g.maskKey = 0x5A5A1234;
    g.ownPhase = phase;
    g.ownSeat = seat;
    g.botMatch = bot;
    g.diceSwapped = swapped;
    g.setDice(own[0], own[1], own[2], own[3]);
    for (int i = 0; i < 4; ++i)
        g.oppDice[i] = opp[i];
    g.cubeExponent = 7; // no cube in the log
    flat ? g.DrawDice_Flat() : g.DrawDice();
    QCOMPARE(diceAndCube(g, QStringLiteral("DefineHotSpot")), expected);
    // Checks that drawing changed the own dice just where a double had to be completed.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(g.getrealdice(i), ownAfter[i]);
    // The opponent's pair of a double is completed in plain values.
    if (opp[0] != 0 && opp[0] == opp[1] && opp[2] == 0 && qAbs(opp[0]) <= 6)
        QCOMPARE(g.oppDice[3], qAbs(opp[0]));
}

// The cube shows 2 to the power of the exponent, and exponent 0 is the cube in the middle, owned
// by nobody. Owned 3D cubes have three pictures per value, one for each board: own 4 on board 1 is
// 3514, and own 64 on board 0 is four values further and one board back, 3514 + 4 * 3 - 1 = 3525.
void TestBGDraw::cube_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<int>("exponent");
    QTest::addColumn<int>("owner");
    QTest::addColumn<int>("phase");
    QTest::addColumn<int>("seat");
    QTest::addColumn<int>("board");
    QTest::addColumn<Lines>("expected");
    QTest::newRow("middle, before the roll: clickable")
        << false << 0 << 0 << 3 << 1 << 0
        << Lines{QStringLiteral("DrawPic2(3500,665,150,57,46)"), QStringLiteral("DefineHotSpot(15,665,150,57,46,15)")};
    QTest::newRow("middle while moving") << false << 0 << 0 << 6 << 1 << 1
                                         << Lines{QStringLiteral("DrawPic2(3501,665,150,57,46)")};
    QTest::newRow("middle, watcher") << false << 0 << 0 << 3 << -1 << 0
                                     << Lines{QStringLiteral("DrawPic2(3500,665,150,57,46)")};
    QTest::newRow("own 4 on board 1: clickable")
        << false << 2 << 0 << 3 << 1 << 1
        << Lines{QStringLiteral("DrawPic2(3514,696,333,61,48)"), QStringLiteral("DefineHotSpot(15,696,333,61,48,15)")};
    // Phase, seat and owner allow a double here as in the row before. The cube is at its highest
    // value, so no area is defined.
    QTest::newRow("own 64: not clickable")
        << false << 6 << 0 << 3 << 1 << 0 << Lines{QStringLiteral("DrawPic2(3525,696,333,61,48)")};
    QTest::newRow("opponent's 8 on board 0")
        << false << 3 << 1 << 3 << 1 << 0 << Lines{QStringLiteral("DrawPic2(3534,642,12,48,34)")};
    // The opponent's cube depends on the board in two ways: the picture id moves by 2 from board
    // 0, and the x position moves from 642 to 639.
    QTest::newRow("opponent's 8 on board 2")
        << false << 3 << 1 << 3 << 1 << 2 << Lines{QStringLiteral("DrawPic2(3536,639,12,48,34)")};
    QTest::newRow("flat middle") << true << 0 << 0 << 3 << 2 << 0
                                 << Lines{QStringLiteral("DrawPic2(3900,580,213,45,44)"),
                                          QStringLiteral("DefineHotSpot(15,580,213,45,44,15)")};
    // The owned flat cube is 41 high, but its area keeps the middle cube's 44.
    QTest::newRow("flat own 2: the hot spot as large as the middle cube")
        << true << 1 << 0 << 3 << 1 << 0
        << Lines{QStringLiteral("DrawPic2(3901,580,400,45,41)"), QStringLiteral("DefineHotSpot(15,580,400,45,44,15)")};
    // Flat cubes have one picture per value for any board. Own cubes follow the middle one from
    // 3901 to 3906, and the opponent's continue after them: 3906 + 2 = 3908.
    QTest::newRow("flat opponent's 4") << true << 2 << 1 << 3 << 1 << 0
                                       << Lines{QStringLiteral("DrawPic2(3908,580,32,45,41)")};
    QTest::newRow("flat own 64") << true << 6 << 0 << 3 << 1 << 0
                                 << Lines{QStringLiteral("DrawPic2(3906,580,400,45,41)")};
    QTest::newRow("exponent 7 draws nothing") << false << 7 << 0 << 3 << 1 << 0 << Lines{};
    QTest::newRow("exponent -1 draws nothing") << true << -1 << 1 << 3 << 1 << 0 << Lines{};
    // Boards are numbered 0 to 2, so 3 lies one past the last. The 3D cube's picture depends on
    // the board, so it is left out.
    QTest::newRow("board colour 3 draws nothing") << false << 2 << 0 << 6 << 1 << 3 << Lines{};
}

// Calls the cube step on its own, so a missing hot spot in the expected list means that none was
// defined at all.
void TestBGDraw::cube()
{
    QFETCH(bool, flat);
    QFETCH(int, exponent);
    QFETCH(int, owner);
    QFETCH(int, phase);
    QFETCH(int, seat);
    QFETCH(int, board);
    QFETCH(Lines, expected);
    BGDrawRecorder g;
    g.cubeExponent = exponent;
    g.cubeOwner = owner;
    g.ownPhase = phase;
    g.ownSeat = seat;
    g.boardColour = board;
    flat ? g.DrawCube_Flat() : g.DrawCube();
    QCOMPARE(diceAndCube(g, QStringLiteral("DefineHotSpot")), expected);
}

// Colour and board options from an altered settings store never reach past the picture arrays:
// those pictures are left out, everything else is drawn.
void TestBGDraw::valuesOutOfRangeDrawNothing()
{
    BGDrawRecorder g;
    clearBoards(g);
    g.ownSeat = 1;
    g.ownPhase = PhaseMoving;
    g.ownBoard[6] = 2;
    g.oppBoard[6] = 2;
    // Seat 1 is the own side, so this removes the own checkers, while the opponent keeps the valid
    // colour 1 and must still be drawn.
    g.stone1 = 6;
    g.stone2 = 1;
    g.boardColour = -1;
    g.setDice(3, 5);
    // A marked slot would need a strip from board -1. None can be cut from it, so the list below
    // has no highlight.
    g.canMoveToSlot[4] = true;
    g.cutHighlights();
    g.MainDraw();
    // The panels' own pictures (buttons, boxes) are not in question here.
    auto boardPictures = [&g]() {
        Lines out;
        for (const QString& line : g.callsStartingWith({QStringLiteral("DrawPic2")})) {
            // A highlight name parses to 0 and passes the filter below, so a strip drawn by
            // mistake would still show up in the comparison.
            const int id = line.mid(9, line.indexOf(QLatin1Char(',')) - 9).toInt();
            if (!(id >= 5000 && id <= 5002) && !(id >= 3571 && id <= 3585))
                out << line;
        }
        return out;
    };
    // Seat 2's colour 1 is drawn on the points and beside the opponent's name; colour 6 nowhere.
    QCOMPARE(boardPictures(),
             (Lines{QStringLiteral("DrawPic2(3741,394,27,38,34)"), QStringLiteral("DrawPic2(3741,394,56,38,34)"),
                    QStringLiteral("DrawPic2(3741,8,425,38,34)")}));

    // The flat half gives both sides a bad colour, one too high and one negative, along with a bad
    // board and a bad cube exponent. The dice from the first half stay set. Flat dice depend on
    // none of these options, so the 5 and the 3 are the two pictures that remain.
    g.flatBoard = true;
    g.flatStone1 = 8;
    g.flatStone2 = -3;
    g.flatBoardColour = 3;
    g.cubeExponent = 9;
    g.calls.clear();
    g.MainDraw();
    QCOMPARE(boardPictures(),
             (Lines{QStringLiteral("DrawPic2(3955,400,220,38,38)"), QStringLiteral("DrawPic2(3953,480,220,38,38)")}));
}

// The clock adds the strip's 35 pixels to the height and leaves the width alone: 479 + 35 = 514
// and 468 + 35 = 503.
void TestBGDraw::providerServesTheBoard_data()
{
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("clock");
    QTest::addColumn<QSize>("size");
    QTest::newRow("3D") << false << false << QSize(788, 479);
    QTest::newRow("3D with clock") << false << true << QSize(788, 514);
    QTest::newRow("flat") << true << false << QSize(793, 468);
    QTest::newRow("flat with clock") << true << true << QSize(793, 503);
}

// Draws for real and reads back the pixels of the canvas that is served, where the other tests
// mostly compare logged calls.
void TestBGDraw::providerServesTheBoard()
{
    QFETCH(bool, flat);
    QFETCH(bool, clock);
    QFETCH(QSize, size);
    BGDrawRecorder g;
    g.flatBoard = flat;
    g.matchClockOn = clock;
    g.ownPhase = PhaseMoving;
    g.SetNewBoard();
    // Comes after the flags are set and before drawing, as the canvas gets its size from the board
    // kind and the clock.
    g.sizeCanvas();
    g.MainDraw();
    const QImage served = g.servedCanvas().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(served.size(), size);
    // The board covers the whole canvas above the strip, opaque over the black the canvas
    // starts with.
    const QImage board = (flat ? g.flatBoardPics[0] : g.boardPics[0]).toImage().convertToFormat(QImage::Format_RGB32);
    // Each point is compared with the bare board picture, so it has to lie where no checker, die
    // or panel is drawn. The corners also show that the board reaches both ends of its area.
    for (const QPoint& p : {QPoint(0, 0), QPoint(size.width() - 1, board.height() - 1), QPoint(700, 440)})
        QCOMPARE(served.pixel(p), board.pixel(p));
    if (clock) {
        // One pixel into the strip is still within its white border, which is 4 high at the top.
        // The pixel tested next, at x 3, lies just past the 2 wide side border and so in the black
        // part.
        QCOMPARE(served.pixel(0, board.height() + 1), qRgb(255, 255, 255));
        // Left of the strip's first text.
        QCOMPARE(served.pixel(3, board.height() + 17), qRgb(0, 0, 0));
    }
}

// The game loads exactly the generated set, each picture with the set's transparent colour, and
// every picture it loads is there at the size the click areas count on.
void TestBGDraw::gameLoadsEveryPictureOfTheSet()
{
    // The table is shared by the whole program and is filled as a game is constructed. Clearing it
    // before the recorder is built keeps entries of earlier tests out of the count.
    transColor.clear();
    BGDrawRecorder g;
    QHash<int, BGPictureSpec> set;
    for (const BGPictureSpec& spec : BGPictures::all())
        set.insert(spec.id, spec);
    // Equal counts here, together with the membership check in the loop, show that the two sets of
    // ids are the same: nothing is missing and nothing is loaded beyond the set.
    QCOMPARE(transColor.size(), set.size());
    for (auto it = transColor.constBegin(); it != transColor.constEnd(); ++it) {
        // This check must come before set[...], because the index operator of a non-const QHash
        // inserts an empty entry for an unknown key instead of failing.
        QVERIFY2(set.contains(it.key()), qPrintable(QString::number(it.key())));
        const BGPictureSpec& spec = set[it.key()];
        QCOMPARE(it.value(), spec.key);
        // Reads the image straight from the resources by its id. A file that cannot be loaded
        // gives a null image of size 0 by 0 and fails here.
        QCOMPARE(QImage(QStringLiteral(":/res/%1").arg(spec.id)).size(), QSize(spec.width, spec.height));
    }
    // Sample checks that loaded pictures reached their arrays: the last board of each kind and a
    // die, at the sizes the drawing tests expect.
    QCOMPARE(g.boardPics[2].size(), QSize(788, 479));
    QCOMPARE(g.flatBoardPics[2].size(), QSize(793, 468));
    QCOMPARE(g.diePics[3][2][13].size(), QSize(48, 53));
}

// Creates the application object before the tests run. QPixmap needs one, so a plain main without
// it would not do.
QTEST_MAIN(TestBGDraw)
#include "tst_bgdraw.moc"
