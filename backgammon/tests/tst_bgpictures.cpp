// The generated board pictures: every picture the game loads is in the bundle at its size,
// boards are opaque and free of the transparent colour, masked pictures show their shape.
#include "BGBoardGeometry.h"
#include "BGPictureBundle.h"
#include "BGPictureSet.h"

#include <QImage>
#include <QSet>
#include <QtTest>

namespace
{

// Loads a picture from the Qt resources by its number. A missing one stays a null image of size
// 0x0 through the conversion, which the size checks catch. Format_RGB32 gives each pixel 32 bits,
// as countColour needs to read scan lines as QRgb.
QImage load(int id)
{
    return QImage(QStringLiteral(":/res/%1").arg(id)).convertToFormat(QImage::Format_RGB32);
}

// The key holds red in its lowest byte and blue in its third, the reverse of QRgb. For example,
// 0xFF8040 becomes red 0x40, green 0x80, blue 0xFF.
QRgb keyRgb(int key)
{
    return qRgb(key & 0xFF, (key >> 8) & 0xFF, (key >> 16) & 0xFF);
}

// Counts exact matches, with the alpha byte masked off on both sides. The image must have a 32-bit
// format, because each scan line is read as an array of QRgb.
int countColour(const QImage& img, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x)
            n += (line[x] & 0xFFFFFF) == (colour & 0xFFFFFF);
    }
    return n;
}

// Pixels that stay opaque after keying and are darker than `limit` in every channel.
int countDarkOpaque(const QImage& img, QRgb key, int limit)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            // pixel() is slower than a scan line but works for any image format. All three
            // channels must be below the limit, so a limit of 40 accepts 39,39,39 but not
            // 39,39,40.
            const QRgb c = img.pixel(x, y);
            n += (c & 0xFFFFFF) != (key & 0xFFFFFF) && qRed(c) < limit && qGreen(c) < limit && qBlue(c) < limit;
        }
    return n;
}

} // namespace

class TestBGPictures : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase before the other slots, so the picture setup is done before the
    // first load.
    void initTestCase() { bgInitPictures(); }
    void everyPictureAtItsSize();
    void familiesAreComplete_data();
    void familiesAreComplete();
    void boardsHoldNoKeyColour();
    void maskedPicturesHaveShapeAndSurround();
    void whiteDiceKeepTheirPips();
    void numberStripsInvertToLegibleHighlights();
};

// Walks the bundle's own table. An id listed twice would name one resource for two entries, so it
// fails before the picture is loaded. The null check comes ahead of the size check to report a
// missing picture by its number.
void TestBGPictures::everyPictureAtItsSize()
{
    QSet<int> seen;
    for (const BGPictureSpec& spec : BGPictures::all()) {
        QVERIFY2(!seen.contains(spec.id), qPrintable(QString::number(spec.id)));
        seen.insert(spec.id);
        const QImage img = load(spec.id);
        QVERIFY2(!img.isNull(), qPrintable(QStringLiteral("picture %1 missing").arg(spec.id)));
        QCOMPARE(img.size(), QSize(spec.width, spec.height));
    }
}

// The id ranges the game loads, with the sizes its click areas are built on.
void TestBGPictures::familiesAreComplete_data()
{
    // Both ends of a range are included. Ids and sizes are written out here instead of being read
    // from BGPictures::all(), so a family that is dropped or resized in that table still fails.
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QSize>("size");
    QTest::newRow("3D boards") << 3730 << 3732 << QSize(788, 479);
    QTest::newRow("flat boards") << 3938 << 3940 << QSize(793, 468);
    QTest::newRow("3D checkers") << 3700 << 3705 << QSize(40, 38);
    QTest::newRow("3D tray checkers") << 3720 << 3725 << QSize(46, 11);
    QTest::newRow("3D upper checkers") << 3740 << 3745 << QSize(38, 34);
    QTest::newRow("flat checkers") << 3914 << 3921 << QSize(36, 35);
    QTest::newRow("flat tray checkers") << 4026 << 4033 << QSize(44, 8);
    QTest::newRow("3D dice") << 3600 << 3683 << QSize(48, 53);
    QTest::newRow("3D half-used dice") << 1584 << 1667 << QSize(48, 53);
    QTest::newRow("flat dice") << 3950 << 3963 << QSize(38, 38);
    QTest::newRow("3D middle cube") << 3500 << 3502 << QSize(57, 46);
    QTest::newRow("3D own cube") << 3510 << 3527 << QSize(61, 48);
    QTest::newRow("flat middle cube") << 3900 << 3900 << QSize(45, 44);
    QTest::newRow("flat cube") << 3901 << 3912 << QSize(45, 41);
    QTest::newRow("action buttons") << 3573 << 3574 << QSize(68, 32);
    QTest::newRow("resign") << 3571 << 3571 << QSize(68, 32);
    QTest::newRow("done") << 3575 << 3575 << QSize(53, 22);
    QTest::newRow("accept and reject") << 3576 << 3576 << QSize(146, 30);
    QTest::newRow("reject") << 3577 << 3577 << QSize(63, 18);
    QTest::newRow("side buttons") << 3578 << 3585 << QSize(49, 20);
    QTest::newRow("boat") << 1583 << 1583 << QSize(110, 60);
    QTest::newRow("check boxes") << 5000 << 5002 << QSize(12, 16);
    QTest::newRow("bot play rows") << 160 << 161 << QSize(254, 27);
    QTest::newRow("no-hit rows") << 162 << 163 << QSize(154, 27);
    QTest::newRow("timer rows") << 164 << 165 << QSize(340, 27);
    QTest::newRow("preset boxes") << 166 << 167 << QSize(21, 21);
    QTest::newRow("clock rows") << 168 << 169 << QSize(159, 27);
    QTest::newRow("arrows") << 3800 << 3801 << QSize(31, 18);
    QTest::newRow("ok") << 3804 << 3804 << QSize(75, 23);
    QTest::newRow("cancel and ok") << 3805 << 3805 << QSize(146, 30);
}

void TestBGPictures::familiesAreComplete()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QSize, size);
    // A gap in the range loads as a null image, whose 0x0 size differs from the expected one, so
    // no separate null check is needed.
    for (int id = first; id <= last; ++id)
        QCOMPARE(load(id).size(), size);
}

void TestBGPictures::boardsHoldNoKeyColour()
{
    for (int b = 0; b < BGPictures::kBoards; ++b)
        for (int id : {BGPictures::kBoard3D + b, BGPictures::kBoardFlat + b}) {
            const QImage img = load(id);
            // One pixel of the panel key is enough to fail, since it would turn into a hole
            // wherever the board is drawn with that colour as transparent.
            QCOMPARE(countColour(img, keyRgb(BGPictures::kKeyPanel)), 0);
        }
}

void TestBGPictures::maskedPicturesHaveShapeAndSurround()
{
    for (const BGPictureSpec& spec : BGPictures::all()) {
        // A negative key marks a picture without a transparent colour. The width limit leaves out
        // the boards, 788 and 793 pixels wide, which must not contain the key at all and have
        // their own test.
        if (spec.key < 0 || spec.width >= 700)
            continue;
        const QImage img = load(spec.id);
        const int keyed = countColour(img, keyRgb(spec.key));
        const QString what = QStringLiteral("picture %1: %2 keyed").arg(spec.id).arg(keyed);
        // Every masked picture has a transparent surround and a visible body.
        QVERIFY2(keyed > 0, qPrintable(what));
        // At least a tenth of the picture must remain visible. For a 49x20 side button that is 980
        // * 9 / 10 = 882, so at most 881 pixels may be keyed.
        QVERIFY2(keyed < img.width() * img.height() * 9 / 10, qPrintable(what));
    }
    // Flat dice are loaded without a transparent colour and are square faces to the edge.
    QCOMPARE(countColour(load(BGPictures::kDiceFlat + 1), keyRgb(BGPictures::kKeyPanel)), 0);
}

// Black as the dice's transparent colour would punch out the pips of the white dice.
void TestBGPictures::whiteDiceKeepTheirPips()
{
    for (int base :
         {BGPictures::kDiceRight, BGPictures::kDiceLeft, BGPictures::kDiceRightHalf, BGPictures::kDiceLeftHalf})
        for (int b = 0; b < BGPictures::kBoards; ++b) {
            // Each board colour has a block of seven dice pictures, and the six is at offset 6 of
            // its block: for b = 2 that is base + 20. The six carries the most pips and so gives
            // the most dark pixels to count.
            const QImage six = load(base + 7 * b + 6);
            // The pips must stay after keying with this board's own dice colour: more than 20
            // pixels that are dark in every channel yet not the key.
            QVERIFY2(countDarkOpaque(six, keyRgb(BGPictures::kKeyDice[b]), 40) > 20, qPrintable(QString::number(base)));
            // The pips are dark but never pure black, so a black key would find nothing to remove
            // either.
            QCOMPARE(countColour(six, qRgb(0, 0, 0)), 0);
        }
}

// The strips are cut and inverted into highlight pictures: a strip must carry contrast (digits)
// and must not be uniform, in both styles and every board colour.
void TestBGPictures::numberStripsInvertToLegibleHighlights()
{
    for (int b = 0; b < BGPictures::kBoards; ++b) {
        const QImage board3D = load(BGPictures::kBoard3D + b);
        const QImage boardFlat = load(BGPictures::kBoardFlat + b);
        for (int n = 0; n <= 24; ++n) {
            // Pairs each board with the slot table of its own style, because strip n lies at
            // different places on the two. The pairs hold pointers, so the images themselves are
            // not copied.
            for (const auto& pair : {qMakePair(&board3D, Slot_Number[n]), qMakePair(&boardFlat, Slot_Number_Flat[n])}) {
                const BGSlotRect& r = pair.second;
                // The slot coordinates are cut to whole pixels before the copy.
                const QImage strip = pair.first->copy(int(r.x), int(r.y), int(r.w), int(r.h));
                // The extremes start the wrong way round so that the first pixel sets both. A
                // strip without pixels would leave 0 - 255 = -255 and fail the check below.
                int darkest = 255, lightest = 0;
                for (int y = 0; y < strip.height(); ++y)
                    for (int x = 0; x < strip.width(); ++x) {
                        const int g = qGray(strip.pixel(x, y));
                        darkest = qMin(darkest, g);
                        lightest = qMax(lightest, g);
                    }
                // Inverting turns a grey g into about 255 - g, which keeps the distance between
                // extremes: 30 and 200 become 225 and 55, still 170 apart. Contrast measured on
                // the plain strip therefore holds for the highlight too, and a uniform strip gives
                // 0.
                QVERIFY2(lightest - darkest > 120, qPrintable(QStringLiteral("board %1 strip %2").arg(b).arg(n)));
            }
        }
    }
}

// QImage works without a QGuiApplication, so these tests run with no display. Using QPixmap here
// would need a GUI main instead.
QTEST_GUILESS_MAIN(TestBGPictures)
#include "tst_bgpictures.moc"
