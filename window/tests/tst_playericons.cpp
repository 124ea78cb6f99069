// Chat font tables and the player, badge and tree pictures with their colour key.
#include "ChatFontTables.h"
#include "PlayerIcons.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// QImage's comparison treats images of different formats as unequal even when their pixels match,
// so both sides are converted to one format first.
QImage argb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// The expected pictures come from two sources. Resource files check the choice by number or
// status, while images painted in the test check the colour key and the scaling pixel by pixel.
// The tree icon tests then compare the composed icon with the badge and picture functions tested
// before them.
class TestPlayerIcons : public QObject
{
    Q_OBJECT

private slots:
    void fontSizes_data();
    void fontSizes();
    void fontFacesAndStyles_data();
    void fontFacesAndStyles();
    void colourKeyRule();
    void picturesFitNineteenPixels();
    void playerPictureByNumber();
    void badgeChoice_data();
    void badgeChoice();
    void treeIcon();
    void treeIconWithoutPicture();
    void treeIconKeysBothHalves();
};

// Indices 0 to 6 pick from the seven sizes. Values outside that range, on either side, fall back
// to 9 points, which is also the size at index 1.
void TestPlayerIcons::fontSizes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("points");
    const int sizes[] = {8, 9, 10, 11, 12, 14, 18};
    for (int i = 0; i < 7; ++i)
        QTest::newRow(qPrintable(QString::number(i))) << i << sizes[i];
    QTest::newRow("7") << 7 << 9;
    QTest::newRow("15") << 15 << 9;
    QTest::newRow("-1") << -1 << 9;
}

void TestPlayerIcons::fontSizes()
{
    QFETCH(int, index);
    QFETCH(int, points);
    QCOMPARE(chatFontPointSize(index), points);
}

// Index 16 is the last valid face and 17 the first one past the end. Numbers out of range,
// negative ones included, give Arial, the same name as index 0.
void TestPlayerIcons::fontFacesAndStyles_data()
{
    QTest::addColumn<int>("face");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << 0 << "Arial";
    QTest::newRow("8") << 8 << "Tempus Sans ITC";
    QTest::newRow("9") << 9 << "Times New Roman";
    QTest::newRow("16") << 16 << "Courier New";
    QTest::newRow("17") << 17 << "Arial";
    QTest::newRow("63") << 63 << "Arial";
    QTest::newRow("-1") << -1 << "Arial";
}

void TestPlayerIcons::fontFacesAndStyles()
{
    QFETCH(int, face);
    QFETCH(QString, name);
    QCOMPARE(chatFontName(face), name);
    // The face names are split over two lists, and their combined length of 17 is what makes 16
    // the last valid index.
    QCOMPARE(global_FontNames.size() + global_FontNames2.size(), 17);
    QCOMPARE(chatFontStyle(0), QString("Regular"));
    QCOMPARE(chatFontStyle(3), QString("Bold Italic"));
    // These globals must still have their initial values; this runs once per data row, so the
    // lookups may not change them either.
    QCOMPARE(global_FontSize, 0);
    QVERIFY(buttonList.isEmpty());
}

void TestPlayerIcons::colourKeyRule()
{
    // One row of pixels: the key itself, then values that differ from it in one channel each.
    const QRgb row[] = {0xFFFF10FF, 0xFEFF10FF, 0xFFFE10FF, 0xFFFF11FF, 0xFFFF10FE, 0xFF000000, 0x00000000};
    QImage picture(7, 1, QImage::Format_ARGB32);
    for (int x = 0; x < 7; ++x)
        picture.setPixel(x, 0, row[x]);
    QTemporaryDir dir;
    // PNG stores the pixels without loss, so the exact channel values, alpha included, survive the
    // trip through the file.
    const QString path = dir.filePath("keyed.png");
    QVERIFY(picture.save(path));

    // Only the keyed result must come back as ARGB32 by itself; the plain one is converted here
    // before its pixels are compared.
    const QImage plain = argb(loadPlayerPicture(path, false));
    const QImage keyed = loadPlayerPicture(path, true);
    QCOMPARE(keyed.format(), QImage::Format_ARGB32);
    QCOMPARE(keyed.size(), QSize(7, 1));
    QCOMPARE(plain.pixel(0, 0), QRgb(0xFFFF10FF));
    // The key becomes exactly 0x00000013: alpha 0, red 0, green 0, blue 0x13. It is fully
    // transparent but not the all-zero pixel, so code that clears it to 0 fails here.
    QCOMPARE(keyed.pixel(0, 0), QRgb(0x00000013));
    // The key must match in all four channels. 0xFEFF10FF differs only in alpha and stays, as do
    // the pixels that are one off in red, green or blue. Black and the all-zero pixel are left
    // alone as well.
    for (int x = 1; x < 7; ++x) {
        QCOMPARE(plain.pixel(x, 0), row[x]);
        QCOMPARE(keyed.pixel(x, 0), row[x]);
    }
    QCOMPARE(applyColourKey(picture).pixel(0, 0), QRgb(0x00000013));
}

void TestPlayerIcons::picturesFitNineteenPixels()
{
    QTemporaryDir dir;
    // Writes a red PNG of the given size, loads it through loadPlayerPicture() and returns the
    // size that comes back.
    auto sizeOf = [&](QSize size) {
        QImage img(size, QImage::Format_ARGB32);
        img.fill(Qt::red);
        const QString path = dir.filePath(QString("%1x%2.png").arg(size.width()).arg(size.height()));
        img.save(path);
        return loadPlayerPicture(path, true).size();
    };
    QCOMPARE(sizeOf(QSize(38, 38)), QSize(19, 19));
    QCOMPARE(sizeOf(QSize(10, 5)), QSize(10, 5)); // smaller ones keep their size
    const QSize wide = sizeOf(QSize(40, 20));
    QCOMPARE(wide.width(), 19);
    // Scaling 40x20 to a width of 19 gives a height of 20 * 19 / 40 = 9.5, so rounding either way
    // is accepted.
    QVERIFY(wide.height() >= 9 && wide.height() <= 10);
    QVERIFY(loadPlayerPicture(dir.filePath("missing.png"), true).isNull());
}

// Zero and negative numbers give the stock empty picture, but a positive number without a picture,
// such as 600, gives a null image. Callers have to cope with both results.
void TestPlayerIcons::playerPictureByNumber()
{
    const QImage empty = argb(QImage(":/empty.png"));
    QVERIFY(!empty.isNull());
    QCOMPARE(argb(getIconImage(0, false)), empty);
    QCOMPARE(argb(getIconImage(-5, false)), empty);
    QCOMPARE(argb(getIconImage(1, false)), argb(QImage(":/1.png")));
    QCOMPARE(getIconImage(583, true).size(), QSize(19, 19));
    QCOMPARE(getIconImage(10001, true).size(), QSize(19, 19));
    QCOMPARE(getIconImage(11969, false).size(), QSize(19, 19));
    QVERIFY(getIconImage(600, true).isNull());
}

// Only 16, 17 and 18 have a badge of their own; the other values listed show the offline one. The
// status is compared as a whole: 16 | 0x40 is 80, and the extra bit is not masked off to make it
// online again.
void TestPlayerIcons::badgeChoice_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("badge");
    QTest::newRow("16 online") << 16 << "Online";
    QTest::newRow("17 busy") << 17 << "Busy";
    QTest::newRow("18 dnd") << 18 << "DND";
    QTest::newRow("19 appear offline") << 19 << "Offline";
    QTest::newRow("0 unknown") << 0 << "Offline";
    QTest::newRow("20 fifth status") << 20 << "Offline";
    QTest::newRow("9 logged in") << 9 << "Offline";
    QTest::newRow("16 with 0x40") << (16 | 0x40) << "Offline";
    QTest::newRow("-2 lost") << -2 << "Offline";
}

void TestPlayerIcons::badgeChoice()
{
    QFETCH(int, status);
    QFETCH(QString, badge);
    const QImage image = getStatusImage(ConnectionStates(status));
    QCOMPARE(image.size(), QSize(10, 19));
    QCOMPARE(argb(image), argb(QImage(":/Ico__Overlay_" + badge + ".png")));
}

void TestPlayerIcons::treeIcon()
{
    const QIcon icon = getTreeIcon(CS_BUSY, 7);
    // The icon holds one size only, 10 pixels of badge plus 19 of picture. Asking for 29x19 below
    // therefore returns the composed pixels without scaling.
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(29, 19)});
    const QImage image = argb(icon.pixmap(QSize(29, 19)).toImage());
    QCOMPARE(image.size(), QSize(29, 19));
    const QImage badge = argb(getStatusImage(CS_BUSY));
    // Fetched with the colour key applied, because the icon's picture half has been keyed too.
    const QImage picture = argb(getIconImage(7, true));
    QCOMPARE(image.copy(0, 0, 10, 19), badge);
    QCOMPARE(image.copy(10, 0, 19, 19), picture);
}

// Number 600 yields a null picture, as playerPictureByNumber() shows. The icon must keep its full
// width all the same, with columns 10 to 28 transparent beside the normal badge.
void TestPlayerIcons::treeIconWithoutPicture()
{
    const QImage image = argb(getTreeIcon(CS_ONLINE, 600).pixmap(QSize(29, 19)).toImage());
    QCOMPARE(image.size(), QSize(29, 19));
    QCOMPARE(image.copy(0, 0, 10, 19), argb(getStatusImage(CS_ONLINE)));
    for (int y = 0; y < 19; ++y)
        for (int x = 10; x < 29; ++x)
            QCOMPARE(qAlpha(image.pixel(x, y)), 0);
}

void TestPlayerIcons::treeIconKeysBothHalves()
{
    // The key is applied over the whole icon, after the unkeyed picture is placed beside the badge.
    QImage badge(10, 19, QImage::Format_ARGB32);
    badge.fill(0xFF808080);
    badge.setPixel(0, 0, kPictureColourKey);
    // One step off the key in alpha, so this pixel must come through unchanged.
    badge.setPixel(1, 0, 0xFEFF10FF);
    QImage picture(19, 21, QImage::Format_ARGB32); // taller than the badge: cut at its height
    picture.fill(0xFF204060);
    picture.setPixel(5, 5, kPictureColourKey);
    // Row 20 lies below the 19 rows of the icon, so this key pixel is cut off with the rest of the
    // overhang.
    picture.setPixel(0, 20, kPictureColourKey);

    const QImage image = composeTreeImage(badge, picture);
    QCOMPARE(image.format(), QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(29, 19));
    QCOMPARE(image.pixel(0, 0), kPictureKeyedPixel);
    QCOMPARE(image.pixel(1, 0), QRgb(0xFEFF10FF));
    // The picture starts at column 10, so its key pixel at (5,5) lands at (15,5).
    QCOMPARE(image.pixel(15, 5), kPictureKeyedPixel);
    // Columns 9 and 10 in the last row are the seam: the badge ends at one and the picture begins
    // at the other.
    QCOMPARE(image.pixel(9, 18), QRgb(0xFF808080));
    QCOMPARE(image.pixel(10, 18), QRgb(0xFF204060));
}

QTEST_MAIN(TestPlayerIcons)
#include "tst_playericons.moc"
