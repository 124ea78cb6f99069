// The canvas as a QML game page shows it: a real QQuickView with an Image on the provider,
// redrawn by the game and grabbed from the window.
#include "FakeHost.h"
#include "ProbeGame.h"
#include "QVLImageProvider.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTest>

namespace
{
// What the window shows: the software scene graph draws into the window's backing store.
QImage grab(QQuickView& view)
{
    // The rectangle is the canvas size that the test sets with SetGameSize, so the grab and the
    // canvas can be compared pixel by pixel.
    return view.screen()->grabWindow(view.winId(), 0, 0, 200, 120).toImage();
}

// Compares two images and, only when they differ, writes the first difference into where.
bool samePixels(const QImage& a, const QImage& b, QString* where)
{
    // Both sides are brought to RGB32 first, so a difference in storage format or alpha alone does
    // not count.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    // Checked before the loops, which use one image's bounds to read from both.
    if (x.size() != y.size()) {
        *where = QStringLiteral("sizes differ: %1x%2 vs %3x%4")
                     .arg(x.width())
                     .arg(x.height())
                     .arg(y.width())
                     .arg(y.height());
        return false;
    }
    for (int r = 0; r < x.height(); ++r)
        for (int c = 0; c < x.width(); ++c)
            if (x.pixel(c, r) != y.pixel(c, r)) {
                *where = QStringLiteral("pixel %1,%2: %3 vs %4")
                             .arg(c)
                             .arg(r)
                             .arg(x.pixel(c, r), 8, 16)
                             .arg(y.pixel(c, r), 8, 16);
                return false;
            }
    return true;
}
} // namespace

class TestGameView : public QObject
{
    Q_OBJECT

private slots:
    void grabbedPixelsEqualTheCanvas();
};

void TestGameView::grabbedPixelsEqualTheCanvas()
{
    // Allocated without an owner here because addImageProvider hands it to the engine; deleting it
    // in the test would free it twice.
    auto* provider = new QVLImageProvider;
    qvlImageProvider = provider;
    {
        QQuickView view;
        view.engine()->addImageProvider(QStringLiteral("qvlGameImage"), provider); // the engine owns it
        view.setSource(QUrl(QStringLiteral("qrc:/gametests/GamePage.qml")));
        QCOMPARE(view.status(), QQuickView::Ready);
        // The root object exists only once the page has loaded, hence the Ready check before this.
        provider->setRootObject(view.rootObject());
        FakeHost host;
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* image = view.rootObject()->findChild<QQuickItem*>("game");
        QVERIFY(image);
        // Before the game has a canvas the page shows the white picture.
        QTRY_COMPARE(image->width(), 100.0);

        ProbeGame game;
        game.tableNumber = 3;
        // Registered under the same number as tableNumber.
        qvlGame.insert(3, &game);
        game.SetGameSize(200, 120);
        QCOMPARE(host.calls, QStringList{"setGameSize(3,200,120)"});
        QCOMPARE(view.rootObject()->property("sizes").toList().size(), 1);

        // A magenta tile with a yellow 8 by 8 square in its middle, used to see that DrawPic
        // respects a mask.
        QPixmap chequer(16, 16);
        chequer.fill(QColor(255, 0, 255));
        {
            QPainter p(&chequer);
            p.fillRect(4, 4, 8, 8, Qt::yellow);
        }
        // MaskInColor makes the magenta pixels transparent, so only the yellow square may reach
        // the canvas.
        chequer.setMask(chequer.createMaskFromColor(QColor(255, 0, 255), Qt::MaskInColor));

        // The second round moves and recolours the shapes, for example the rectangle from x 10 to
        // x 40. It fails if the window keeps showing the first picture.
        for (int round = 0; round < 2; ++round) {
            game.SetForegroundColor(round ? 0xFF8000 : 0x2040C0);
            game.SetPenSize(1);
            game.FillRectangle(10 + round * 30, 10, 60, 40);
            game.SetForegroundColor(0xFFFFFF);
            game.FillOval(120, 20 + round * 10, 50, 50);
            game.DrawPic(chequer, 80 + round * 20, 70);
            game.DrawString(QStringLiteral("Round %1").arg(round), 10, 80, 0);
            game.UpdateScreen();
            // The expected source is the same text in both rounds and ends in the table number.
            QCOMPARE(view.rootObject()->property("imageSource").toString(),
                     QStringLiteral("image://qvlGameImage/red/3"));
            // The image changes from 100 to 200 wide some time after UpdateScreen, so this check
            // retries. In the second round it holds at once and the pixel comparison does the
            // waiting.
            QTRY_COMPARE(image->width(), 200.0);
            const QImage canvas = provider->canvas(3).toImage();
            QString where;
            // Each retry takes a new grab, while the canvas stays fixed because nothing draws in
            // between.
            QTRY_VERIFY2(samePixels(grab(view), canvas, &where), qPrintable(where));
        }
        // The map holds a pointer to the local game, so it is emptied before the game goes out of
        // scope. The view was declared first and is destroyed last, taking the provider with it.
        qvlGame.clear();
    }
    QCOMPARE(qvlImageProvider, nullptr); // went with the engine
}

QTEST_MAIN(TestGameView)
#include "tst_gameview.moc"
