// The table canvas: what the image provider serves, the drawing primitives pixel by pixel,
// masked pictures, the pixel buffers and the page reload of UpdateScreen.
#include "FakeHost.h"
#include "ProbeGame.h"
#include "QVLImageProvider.h"
#include "VelmorGame.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <memory>
#include <vector>

namespace
{
// Records every value the page's imageSource property takes.
class PageRoot : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString imageSource READ imageSource WRITE setImageSource)

public:
    QString imageSource() const { return source; }
    // Stores without comparing, so writing the same address twice gives two history entries. The
    // starting value of source comes from its initialiser and therefore never shows up in history.
    void setImageSource(const QString& s)
    {
        source = s;
        history << s;
    }
    QStringList history;
    // One entry for each call of setGameSize, itself a list of table, width and height.
    QVariantList sizeCalls;

public slots:
    // Found by name through the meta-object system, since the provider knows nothing of this
    // class. The name and the three QVariant parameters must stay as they are, which is also how a
    // QML function looks from C++.
    void setGameSize(QVariant table, QVariant width, QVariant height)
    {
        // The outer QVariant keeps one call as one entry; streaming a bare QVariantList into
        // another list would append its three elements separately.
        sizeCalls << QVariant(QVariantList{table, width, height});
    }

private:
    QString source = QStringLiteral("image://qvlGameImage/red");
};

// The bounding box of every pixel that differs from the background colour.
QRect inkBox(const QImage& image, QRgb background)
{
    // Starts as a null rectangle, and uniting a null rectangle with another gives the other. An
    // image that is entirely background therefore returns QRect(). Pixels (2,5) and (5,7) alone
    // would give QRect(2, 5, 4, 3). Alpha takes part in the comparison, so the background has to
    // be given with its 0xFF byte.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

QImage canvasImage(int table)
{
    // One fixed format lets the tests compare pixels and whole images directly. The result is a
    // snapshot: drawing done later does not show in it, so tests fetch it again after more
    // drawing.
    return qvlImageProvider->canvas(table).toImage().convertToFormat(QImage::Format_ARGB32);
}
} // namespace

// Runs the drawing calls of a game at table 3 and reads the result back from the provider's canvas
// for that table. Qt Test calls init and cleanup around each test function and each data row, so
// every case starts with no canvas until it calls SetGameSize.
class TestGameCanvas : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // A function named with _data fills the table of rows, and Qt Test then runs its namesake once
    // per row.
    void providerServesTheCanvas_data();
    void providerServesTheCanvas();
    void primitiveWithoutCanvasChangesNothing();
    void setGameSizeResetsTheDrawingState();
    void setGameSizeTellsThePage();

    void colourOrder_data();
    void colourOrder();
    void fills_data();
    void fills();
    void outlines();
    void ovals();
    void stringBaseline();
    void centredStringSpills();
    void pictures();
    void maskedPictures();
    void picturePixels();
    void picturePixelBounds();
    void updateScreenReloadsEveryPage();

private:
    std::unique_ptr<QVLImageProvider> provider;
    // Owned here; the registry qvlGame holds just the raw pointer, so it has to be emptied before
    // this is reset.
    std::unique_ptr<ProbeGame> game;
};

void TestGameCanvas::init()
{
    provider.reset(new QVLImageProvider);
    // The drawing calls and canvasImage reach the provider through this global, so it has to be
    // set before a test draws.
    qvlImageProvider = provider.get();
    game.reset(new ProbeGame);
    // The table number selects the canvas, and it matches the registry key below.
    game->tableNumber = 3;
    qvlGame.insert(3, game.get());
}

void TestGameCanvas::cleanup()
{
    // Emptied first so that the registry does not point to a deleted game.
    qvlGame.clear();
    game.reset();
    provider.reset();
    // A global that LoadPic writes to; cleared so that colours recorded by one test are not seen
    // by the next.
    transColor.clear();
}

// The table number is the last part of an id that has at least two parts. Any id that leads to no
// canvas gets a white 100 by 100 placeholder.
void TestGameCanvas::providerServesTheCanvas_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRgb>("pixel");
    QTest::newRow("the table's canvas") << "white/3/3" << QSize(788, 479) << QRgb(0xFF000000);
    QTest::newRow("red tag") << "red/3" << QSize(788, 479) << QRgb(0xFF000000);
    // The 5 in the middle is skipped: table 5 has no canvas, yet the canvas of table 3 comes back.
    QTest::newRow("last part counts") << "red/5/3" << QSize(788, 479) << QRgb(0xFF000000);
    // Table 3 does have a canvas here, but a lone number without a leading part is not accepted as
    // an id.
    QTest::newRow("one part") << "3" << QSize(100, 100) << QRgb(0xFFFFFFFF);
    QTest::newRow("not a number") << "white/x" << QSize(100, 100) << QRgb(0xFFFFFFFF);
    QTest::newRow("table without canvas") << "red/9/9" << QSize(100, 100) << QRgb(0xFFFFFFFF);
    QTest::newRow("empty last part") << "red/" << QSize(100, 100) << QRgb(0xFFFFFFFF);
}

void TestGameCanvas::providerServesTheCanvas()
{
    QFETCH(QString, id);
    QFETCH(QSize, size);
    QFETCH(QRgb, pixel);
    game->SetGameSize(788, 479);
    QCOMPARE(game->gameWidth, 788);
    QCOMPARE(game->gameHeight, 479);
    // An impossible size as a marker, so that a write to it would be noticed.
    QSize out(-1, -1);
    // The requested 10 by 10 is ignored too: the picture comes back at its full size in every row.
    const QPixmap pic = provider->requestPixmap(id, &out, QSize(10, 10));
    QCOMPARE(pic.size(), size);
    QCOMPARE(out, QSize(-1, -1)); // the size out-parameter is not written
    const QImage image = pic.toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.pixel(0, 0), pixel);
    // Opposite corners, to show that the fill reaches the far edge of the picture.
    QCOMPARE(image.pixel(size.width() - 1, size.height() - 1), pixel);
}

void TestGameCanvas::primitiveWithoutCanvasChangesNothing()
{
    // SetGameSize is what creates a canvas, and this game never calls it. Setting a colour or
    // drawing must not create one as a side effect, or the page would be served that instead of
    // the placeholder.
    ProbeGame other;
    other.tableNumber = 9;
    other.SetForegroundColor(0x0000FF);
    other.FillRectangle(0, 0, 50, 50);
    other.DrawString("x", 0, 0, 10);
    other.DrawPic(QPixmap(5, 5), 0, 0);
    other.ClearScreen();
    QVERIFY(!provider->hasCanvas(9));
    const QImage served = provider->requestPixmap("red/9", nullptr, QSize()).toImage();
    QCOMPARE(served.size(), QSize(100, 100));
    QCOMPARE(served.pixel(50, 50), QRgb(0xFFFFFFFF));
    QVERIFY(other.GetCanvas().isNull());
}

void TestGameCanvas::setGameSizeResetsTheDrawingState()
{
    game->SetGameSize(20, 10);
    QCOMPARE(provider->foregroundColor(3), QColor(Qt::red));
    QCOMPARE(provider->backgroundColor(3), QColor(Qt::blue));
    QCOMPARE(provider->penWidth(3), 3);
    QCOMPARE(provider->font(3).family(), QStringLiteral("Helvetica"));
    QCOMPARE(provider->font(3).pixelSize(), 12);
    game->SetForegroundColor(0x00FF00);
    game->SetPenSize(7);
    game->SetFont("Verdana", 30, true, true, true);
    // On Qt 5's weight scale 75 is bold and 50 is normal; a Qt with another scale would need other
    // numbers here and below.
    QCOMPARE(provider->font(3).weight(), 75);
    QVERIFY(provider->font(3).italic());
    QVERIFY(provider->font(3).underline());
    // Paints the old canvas green, so that the black pixel checked below proves that the canvas is
    // new and not merely resized.
    game->FillRectangle(0, 0, 20, 10);
    game->SetGameSize(30, 12); // a new black canvas and the state of a first call
    QCOMPARE(canvasImage(3).size(), QSize(30, 12));
    QCOMPARE(canvasImage(3).pixel(0, 0), QRgb(0xFF000000));
    QCOMPARE(provider->foregroundColor(3), QColor(Qt::red));
    QCOMPARE(provider->penWidth(3), 3);
    QCOMPARE(provider->font(3).weight(), 50);
    QVERIFY(!provider->font(3).italic());
    QVERIFY(!provider->font(3).underline());
}

// A new size goes to two listeners: the lobby host, which logs it as text, and the page's root
// object, which is called with the three values.
void TestGameCanvas::setGameSizeTellsThePage()
{
    PageRoot root;
    provider->setRootObject(&root);
    FakeHost host;
    game->SetGameSize(788, 514);
    QCOMPARE(host.calls, QStringList{"setGameSize(3,788,514)"});
    QCOMPARE(root.sizeCalls, QVariantList{QVariant(QVariantList{3, 788, 514})});
}

// The values are laid out as 0xBBGGRR, with red in the low byte, the reverse of QRgb. For 0x123456
// that means red 0x56, green 0x34 and blue 0x12; three different bytes make any swap visible.
void TestGameCanvas::colourOrder_data()
{
    QTest::addColumn<int>("colorref");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("0x0000FF is red") << 0x0000FF << qRgb(255, 0, 0);
    QTest::newRow("0xFF0000 is blue") << 0xFF0000 << qRgb(0, 0, 255);
    // 0x7F is dropped and 0x00FF00 remains. It must not turn up as alpha either, which the test
    // checks separately.
    QTest::newRow("top byte ignored") << 0x7F00FF00 << qRgb(0, 255, 0);
    QTest::newRow("mixed") << 0x123456 << qRgb(0x56, 0x34, 0x12);
    QTest::newRow("black") << 0 << qRgb(0, 0, 0);
}

void TestGameCanvas::colourOrder()
{
    QFETCH(int, colorref);
    QFETCH(QRgb, expected);
    game->SetGameSize(10, 10);
    game->ClearRectangle(0, 0, 10, 10);
    game->SetForegroundColor(colorref);
    game->SetPenSize(1);
    // Covers 2 to 6 in both directions, so the pixel read at (4, 4) is the centre, well away from
    // the outline.
    game->FillRectangle(2, 2, 5, 5);
    QCOMPARE(canvasImage(3).pixel(4, 4), expected);
    QCOMPARE(qAlpha(canvasImage(3).pixel(4, 4)), 255);
}

// QPainter::drawRect with a one-pixel pen covers one pixel more than the given width and height: 4
// by 2 passed straight through would ink 5 by 3. These rows pin the exact size instead.
void TestGameCanvas::fills_data()
{
    QTest::addColumn<int>("pen");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<QRect>("ink");
    // With a one-pixel pen the outline runs on the rectangle's own edge pixels.
    QTest::newRow("4x2 pen 1") << 1 << QRect(0, 0, 4, 2) << QRect(0, 0, 4, 2);
    // Qt treats pen width 0 as cosmetic, one pixel wide at any scale, hence the same ink as with
    // pen 1.
    QTest::newRow("4x2 cosmetic pen") << 0 << QRect(0, 0, 4, 2) << QRect(0, 0, 4, 2);
    QTest::newRow("inside pen 1") << 1 << QRect(5, 6, 10, 3) << QRect(5, 6, 10, 3);
}

void TestGameCanvas::fills()
{
    QFETCH(int, pen);
    QFETCH(QRect, rect);
    QFETCH(QRect, ink);
    game->SetGameSize(30, 20);
    game->SetForegroundColor(0xFFFFFF);
    game->SetPenSize(pen);
    game->FillRectangle(rect.x(), rect.y(), rect.width(), rect.height());
    const QImage image = canvasImage(3);
    QCOMPARE(inkBox(image, 0xFF000000), ink);
    // The box gives just the outer bounds, so each pixel inside is checked as well; a gap between
    // outline and fill would fail here.
    for (int y = ink.top(); y <= ink.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            QCOMPARE(image.pixel(x, y), QRgb(0xFFFFFFFF));
}

void TestGameCanvas::outlines()
{
    game->SetGameSize(30, 30);
    game->SetForegroundColor(0xFFFFFF);
    // A 1x1 rectangle is a point stroked with the pen's width around it.
    game->DrawRectangle(10, 10, 1, 1);
    QImage image = canvasImage(3);
    const QRect ink = inkBox(image, 0xFF000000);
    QVERIFY(ink.contains(10, 10));
    // The pen is still the 3 that SetGameSize sets. One pixel either way is allowed because the
    // rasteriser decides how the stroke's edges round.
    QVERIFY(ink.width() >= 2 && ink.width() <= 4);
    QVERIFY(QRect(8, 8, 5, 5).contains(ink));
    QCOMPARE(image.pixel(10, 10), QRgb(0xFFFFFFFF));

    // No fill: the inside of a larger outline stays black.
    game->ClearScreen();
    game->SetPenSize(1);
    game->DrawRectangle(5, 5, 10, 8);
    image = canvasImage(3);
    // Columns 5 to 14 and rows 5 to 12: the outline lies on the rectangle's own edge pixels, so
    // the right edge tested below is at 5 + 10 - 1 = 14.
    QCOMPARE(inkBox(image, 0xFF000000), QRect(5, 5, 10, 8));
    QCOMPARE(image.pixel(9, 9), QRgb(0xFF000000));
    QCOMPARE(image.pixel(5, 9), QRgb(0xFFFFFFFF));
    QCOMPARE(image.pixel(14, 9), QRgb(0xFFFFFFFF));

    // Clearing wipes the pixels but keeps pen and colour, which is why the line below is one pixel
    // thick without setting them again.
    game->ClearScreen();
    game->DrawLine(2, 20, 12, 20);
    image = canvasImage(3);
    // Both end points are drawn: from 2 to 12 makes 11 pixels.
    QCOMPARE(inkBox(image, 0xFF000000), QRect(2, 20, 11, 1));
}

void TestGameCanvas::ovals()
{
    game->SetGameSize(40, 40);
    game->SetForegroundColor(0x00FF00);
    game->SetPenSize(1);
    // Spans 5 to 25 in both directions, with its centre at (15, 15).
    game->DrawOval(5, 5, 21, 21);
    QImage image = canvasImage(3);
    QCOMPARE(image.pixel(15, 15), QRgb(0xFF000000)); // no fill
    QCOMPARE(image.pixel(5, 5), QRgb(0xFF000000));   // the corner is outside the ellipse
    // One pixel of slack on each side of the oval's square, because the rounding of a curve is
    // left to the rasteriser.
    QVERIFY(QRect(4, 4, 23, 23).contains(inkBox(image, 0xFF000000)));
    game->ClearScreen();
    game->FillOval(5, 5, 21, 21);
    image = canvasImage(3);
    QCOMPARE(image.pixel(15, 15), qRgb(0, 255, 0));
    QCOMPARE(image.pixel(5, 5), QRgb(0xFF000000));
}

void TestGameCanvas::stringBaseline()
{
    game->SetGameSize(200, 80);
    game->SetForegroundColor(0xFFFFFF);
    game->SetFont("Helvetica", 20, false, false, false);
    // The large last argument must neither stretch nor move the text, which is expected to start
    // near 5 and to end at its natural width.
    game->DrawString("HHH", 5, 20, 999);
    const QImage image = canvasImage(3);
    const QRect ink = inkBox(image, 0xFF000000);
    // Taken from the font the provider really uses. The system may substitute another family for
    // Helvetica, so the limits below are computed from its metrics instead of being fixed numbers.
    const QFontMetrics fm(provider->font(3));
    // The baseline is y+10 = 30: capitals stand on it and rise by about the cap height.
    QVERIFY2(ink.bottom() >= 28 && ink.bottom() <= 30, qPrintable(QString::number(ink.bottom())));
    QVERIFY(ink.top() >= 30 - fm.ascent() - 1);
    QVERIFY(ink.top() <= 30 - fm.capHeight() / 2);
    // Half the width of an H is allowed at either end for the blank space that belongs to the
    // letter itself.
    QVERIFY(ink.left() >= 5 && ink.left() <= 5 + fm.horizontalAdvance('H') / 2);
    QVERIFY(qAbs(ink.right() - (5 + fm.horizontalAdvance("HHH"))) <= fm.horizontalAdvance('H') / 2);
}

void TestGameCanvas::centredStringSpills()
{
    game->SetGameSize(400, 100);
    game->SetForegroundColor(0xFFFFFF);
    game->SetFont("Helvetica", 16, false, false, false);
    const QFontMetrics fm(provider->font(3));
    // Box left 150, top 60-32 = 28, 100 by 50 pixels; a text wider than the box spills both ways.
    const QString text = QStringLiteral("HHHHHHHHHHHHHHHHHHHHHHHH");
    // Guards the premise: at more than 120 pixels the text exceeds the 100-pixel box by over 10 on
    // each side, enough for the ink to cross both edges.
    QVERIFY(fm.horizontalAdvance(text) > 120);
    game->DrawStringCentered(text, 150, 60, 100);
    const QRect ink = inkBox(canvasImage(3), 0xFF000000);
    QVERIFY(ink.left() < 150);
    QVERIFY(ink.right() > 249);
    // The box covers columns 150 to 249, whose middle is 199.5.
    QVERIFY(qAbs((ink.left() + ink.right()) / 2.0 - 199.5) <= 2.0);
    // Vertically the line box is centred in the 50-pixel box: the baseline sits at
    // top + (50 - height) / 2 + ascent.
    const double baseline = 28 + (50 - fm.height()) / 2.0 + fm.ascent();
    // With a height of 20 and an ascent of 15, for example, the baseline would be 28 + 15 + 15 =
    // 58. Capitals have no descenders, so the edge just below the last inked row is the baseline.
    QVERIFY2(qAbs(ink.bottom() + 1 - baseline) <= 1.5, qPrintable(QString::number(ink.bottom())));
}

void TestGameCanvas::pictures()
{
    game->SetGameSize(20, 20);
    QPixmap red(4, 3);
    red.fill(Qt::red);
    game->DrawPic(red, 2, 5);
    QCOMPARE(inkBox(canvasImage(3), 0xFF000000), QRect(2, 5, 4, 3));
    game->ClearScreen();
    // Scales: the 4 by 3 picture fills 8 by 6 pixels.
    game->DrawPic2(red, 1, 1, 8, 6);
    QCOMPARE(inkBox(canvasImage(3), 0xFF000000), QRect(1, 1, 8, 6));
    game->ClearRectangle(1, 1, 4, 6);
    // Clearing columns 1 to 4 returns them to black, so the red that is left spans columns 5 to 8.
    QCOMPARE(inkBox(canvasImage(3), 0xFF000000), QRect(5, 1, 4, 6));

    QCOMPARE(game->PicWidth(red), 4);
    QCOMPARE(game->PicHeight(red), 3);
    QCOMPARE(game->GetCanvasPic(5, 1, 2, 2).toImage().pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(game->GetCanvas().size(), QSize(20, 20));
    QPixmap dest(6, 6);
    dest.fill(Qt::black);
    // Paints into dest itself, at an offset, and leaves the source as it is.
    game->PutPic(dest, red, 1, 1);
    QCOMPARE(inkBox(dest.toImage().convertToFormat(QImage::Format_ARGB32), 0xFF000000), QRect(1, 1, 4, 3));
    QCOMPARE(game->GetPic(dest, 1, 1, 2, 2).size(), QSize(2, 2));
    game->FreePic(dest);
    QVERIFY(dest.isNull());
    // FreePic has just made dest null, so this merge gets one null picture and gives a null one
    // back.
    QCOMPARE(game->mergePics(red, dest, 3, 3).isNull(), true);
    QCOMPARE(VelmorGame::LoadSound(17), 17);
}

void TestGameCanvas::maskedPictures()
{
    const QPixmap plain = VelmorGame::LoadPic(5000, -1);
    QCOMPARE(plain.size(), QSize(6, 4));
    QVERIFY(!plain.hasAlpha());
    // -1 stands for no transparent colour, and it is recorded like any other value.
    QCOMPARE(transColor.value(5000), -1);

    QPixmap masked = VelmorGame::LoadPic(5000, 0xFF00FF);
    QCOMPARE(transColor.value(5000), 0xFF00FF);
    const QImage image = masked.toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0); // magenta: transparent
    QCOMPARE(qAlpha(image.pixel(5, 3)), 0);
    QCOMPARE(image.pixel(1, 0), qRgb(0, 255, 0)); // the rest as it was
    QCOMPARE(image.pixel(2, 1), qRgb(0, 0, 255));

    // Drawn on the canvas, the canvas shows through the transparent colour.
    game->SetGameSize(10, 10);
    game->DrawPic(masked, 2, 2);
    const QImage canvas = canvasImage(3);
    // The picture's pixel (0, 0) lands here and is transparent, so the black canvas remains; its
    // green pixel (1, 0) lands at (3, 2).
    QCOMPARE(canvas.pixel(2, 2), QRgb(0xFF000000));
    QCOMPARE(canvas.pixel(3, 2), qRgb(0, 255, 0));

    // Another transparent colour for the same picture is recorded in its place.
    const QPixmap green = VelmorGame::LoadPic(5000, 0x00FF00);
    QCOMPARE(transColor.value(5000), 0x00FF00);
    QCOMPARE(qAlpha(green.toImage().convertToFormat(QImage::Format_ARGB32).pixel(1, 0)), 0);
    // A value beyond 24 bits names no colour: nothing becomes transparent.
    QVERIFY(!VelmorGame::LoadPic(5000, 0x1000000).hasAlpha());
    // Loaded again, a picture is the one decoded before, and painting on a copy leaves it as it
    // was; the colour asked last is the one recorded.
    QPixmap again = VelmorGame::LoadPic(5000, 0xFF00FF);
    QCOMPARE(transColor.value(5000), 0xFF00FF);
    // Equal cache keys mean shared pixel data. The loads with other colours in between have not
    // pushed this version out.
    QCOMPARE(again.cacheKey(), masked.cacheKey());
    // Copied before the paint below, so that there is something independent to compare with.
    const QImage maskedImage = masked.toImage();
    // Pixmaps share their data until one is written to; this fill detaches again and must not
    // reach the stored picture.
    again.fill(Qt::red);
    masked = QPixmap();
    QCOMPARE(VelmorGame::LoadPic(5000, 0xFF00FF).toImage(), maskedImage);
    // A missing resource gives an empty picture, and drawing it draws nothing.
    const QPixmap missing = VelmorGame::LoadPic(4999, 0xFF00FF);
    QVERIFY(missing.isNull());
    game->DrawPic(missing, 0, 0);
    // Compared with the snapshot taken after the first DrawPic, so even one changed pixel would
    // fail.
    QCOMPARE(canvasImage(3), canvas);
}

void TestGameCanvas::picturePixels()
{
    QImage source(3, 2, QImage::Format_ARGB32);
    // Red encodes the column and green the row, so a wrong order of traversal shows in the values.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            source.setPixel(x, y, qRgb(10 * x, 100 + y, 7));
    QPixmap pic = QPixmap::fromImage(source);
    // Four bytes for each pixel of the whole picture, including the last column, which
    // GetPicPixels leaves out.
    QCOMPARE(game->GetPicPixelBuffSize(pic), 3 * 2 * 4);

    // Column by column, the last column left out.
    std::vector<uint32_t> buffer(8, 0xDEADBEEF);
    // The size goes in as bytes, 32 here, but the result counts pixels: two columns of two rows
    // make 4. The other four entries keep their marker value.
    QCOMPARE(game->GetPicPixels(pic, buffer.data(), int(buffer.size() * 4)), 4);
    const std::vector<uint32_t> expected{qRgb(0, 100, 7), qRgb(0, 101, 7), qRgb(10, 100, 7), qRgb(10, 101, 7),
                                         0xDEADBEEF,      0xDEADBEEF,      0xDEADBEEF,       0xDEADBEEF};
    QCOMPARE(buffer, expected);

    QPixmap narrow(1, 5);
    narrow.fill(Qt::white);
    // Leaving out the last column of a picture one pixel wide leaves nothing to copy.
    QCOMPARE(game->GetPicPixels(narrow, buffer.data(), int(buffer.size() * 4)), 0);

    // Writing back: column by column, stopping after count values.
    std::vector<uint32_t> values{qRgb(1, 1, 1), qRgb(2, 2, 2), qRgb(3, 3, 3)};
    // Here the last argument counts values, not bytes as in GetPicPixels. Three values fill column
    // 0 and then the top of column 1.
    game->SetPicPixels(pic, values.data(), 3);
    QImage back = pic.toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(back.pixel(0, 0), qRgb(1, 1, 1));
    QCOMPARE(back.pixel(0, 1), qRgb(2, 2, 2));
    QCOMPARE(back.pixel(1, 0), qRgb(3, 3, 3));
    QCOMPARE(back.pixel(1, 1), qRgb(10, 101, 7)); // untouched
}

void TestGameCanvas::picturePixelBounds()
{
    QPixmap pic(5, 4);
    pic.fill(Qt::white);
    // A buffer smaller than the picture: nothing past the size given is written.
    std::vector<uint32_t> buffer(10, 0xDEADBEEF);
    // The picture could deliver (5 - 1) * 4 = 16 pixels, but 24 bytes hold 6, and the smaller
    // number wins.
    QCOMPARE(game->GetPicPixels(pic, buffer.data(), 6 * 4), 6);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(buffer[i], uint32_t(0xFFFFFFFF));
    for (int i = 6; i < 10; ++i)
        QCOMPARE(buffer[i], uint32_t(0xDEADBEEF));
    QCOMPARE(game->GetPicPixels(pic, buffer.data(), 0), 0);
    QCOMPARE(game->GetPicPixels(pic, nullptr, 100), 0);

    // More values than pixels: every pixel written, the rest of the buffer ignored.
    std::vector<uint32_t> many(100, qRgb(9, 9, 9));
    // 100 values for 20 pixels. Unlike reading, writing covers the last column as well.
    game->SetPicPixels(pic, many.data(), int(many.size()));
    const QImage image = pic.toImage().convertToFormat(QImage::Format_ARGB32);
    // With the written colour as background, an empty box means that no pixel kept its old white.
    QCOMPARE(inkBox(image, qRgb(9, 9, 9)), QRect());
    QCOMPARE(image.size(), QSize(5, 4));
}

void TestGameCanvas::updateScreenReloadsEveryPage()
{
    PageRoot root;
    provider->setRootObject(&root);
    game->UpdateScreen();
    ProbeGame other;
    other.tableNumber = 12;
    other.UpdateScreen();
    // Each update writes two addresses that differ in the first part while the table number stays
    // last. An image item reloads when its source changes, so writing one unchanged address again
    // would leave the old picture on the page.
    QCOMPARE(root.history, QStringList({"image://qvlGameImage/white/3", "image://qvlGameImage/red/3",
                                        "image://qvlGameImage/white/12", "image://qvlGameImage/red/12"}));
    QCOMPARE(root.imageSource(), QStringLiteral("image://qvlGameImage/red/12"));
    provider->setRootObject(nullptr);
    game->UpdateScreen(); // no page: nothing
    QCOMPARE(root.history.size(), 4);
}

// Creates the application object before any test runs; pixmaps and fonts need one.
QTEST_MAIN(TestGameCanvas)
#include "tst_gamecanvas.moc"
