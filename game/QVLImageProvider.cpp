/*
 * Keeps one pixmap per table number, paints on it with QPainter and hands it to QML through
 * requestPixmap(). makeCanvas() has to come first: until then canvasOf() returns null and the
 * drawing calls do nothing. Painting changes only the stored pixmap; updateScreen() makes QML
 * fetch it again.
 */
#include "QVLImageProvider.h"

#include <QImage>
#include <QPainter>
#include <QVariant>

QVLImageProvider* qvlImageProvider = nullptr;
QHash<int, int> transColor;

QColor colorFromRef(int colorref)
{
    // The low byte is red: 0x000080FF gives red 255, green 128, blue 0.
    return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF);
}

QVLImageProvider::QVLImageProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}

QVLImageProvider::~QVLImageProvider()
{
    // Clears the global so that it does not dangle, but leaves it alone when another instance is
    // the registered one.
    if (qvlImageProvider == this)
        qvlImageProvider = nullptr;
}

QPixmap QVLImageProvider::whitePicture()
{
    // Built on first use, since a QPixmap needs a QGuiApplication to exist.
    static const QPixmap white = [] {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(0xFFFFFFFF);
        return QPixmap::fromImage(image);
    }();
    return white;
}

QPixmap QVLImageProvider::requestPixmap(const QString& id, QSize*, const QSize&)
{
    // Only the last segment selects the table, so "white/3" and "red/3" both give the canvas of
    // table 3.
    const QStringList parts = id.split(QLatin1Char('/'));
    if (parts.size() < 2)
        return whitePicture();
    const int table = parts.last().toInt(); // 0 when not a number
    const auto it = canvases.constFind(table);
    return (it == canvases.constEnd() || it->isNull()) ? whitePicture() : it.value();
}

// Replaces an existing canvas and resets the table's drawing state. A zero or negative size stores
// a null pixmap, which canvasOf() treats as no canvas although hasCanvas() returns true.
void QVLImageProvider::makeCanvas(int table, int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(0xFF000000);
    canvases.insert(table, QPixmap::fromImage(image));
    foregroundColors[table] = QColor(Qt::red);
    backgroundColors[table] = QColor(Qt::blue);
    penWidths[table] = 3;
    QFont& f = fonts[table];
    f.setFamily(QStringLiteral("Helvetica"));
    f.setPixelSize(12);
    f.setWeight(50);
    f.setStyle(QFont::StyleNormal);
    f.setUnderline(false);
}

void QVLImageProvider::setFont(int table, QString family, int pixelSize, bool bold, bool italic, bool underline)
{
    QFont& f = fonts[table];
    f.setFamily(family);
    if (pixelSize > 0) // QFont refuses sizes below 1 with a warning and keeps the old one
        f.setPixelSize(pixelSize);
    f.setWeight(bold ? 75 : 50);
    f.setStyle(italic ? QFont::StyleItalic : QFont::StyleNormal);
    f.setUnderline(underline);
}

QPixmap* QVLImageProvider::canvasOf(int table)
{
    // A table without a canvas gets none: painting on nothing must not hide the white picture.
    const auto it = canvases.find(table);
    if (it == canvases.end() || it->isNull())
        return nullptr;
    // Points into the hash, so use it before canvases is next changed.
    return &it.value();
}

QPen QVLImageProvider::pen(int table) const
{
    // Square caps carry a line half a pen width past both end points. A stored width of 0 still
    // draws, as Qt's one-pixel cosmetic pen.
    return QPen(QBrush(foregroundColors.value(table)), penWidths.value(table), Qt::SolidLine, Qt::SquareCap,
                Qt::BevelJoin);
}

void QVLImageProvider::drawLine(int table, int x1, int y1, int x2, int y2)
{
    if (QPixmap* c = canvasOf(table)) {
        QPainter p(c);
        p.setPen(pen(table));
        p.drawLine(x1, y1, x2, y2);
    }
}

namespace
{
// The outline through the corners of the integer rectangle (right x+w-1, bottom y+h-1).
void strokeRect(QPainter& p, int x, int y, int w, int h)
{
    // A one-pixel row, column or point would be a degenerate polygon, which strokes nothing.
    if (w <= 0 || h <= 0)
        return;
    if (w == 1 && h == 1) {
        p.drawPoint(x, y);
        return;
    }
    if (w == 1 || h == 1) {
        p.drawLine(x, y, x + w - 1, y + h - 1);
        return;
    }
    // With x 10 and w 5 the right corners lie at 14. drawPolygon() joins the last corner back to
    // the first.
    const QPoint corners[4] = {{x, y}, {x + w - 1, y}, {x + w - 1, y + h - 1}, {x, y + h - 1}};
    p.drawPolygon(corners, 4);
}
} // namespace

void QVLImageProvider::drawRectangle(int table, int x, int y, int w, int h)
{
    if (QPixmap* c = canvasOf(table)) {
        QPainter p(c);
        p.setPen(pen(table));
        p.setBrush(Qt::NoBrush);
        strokeRect(p, x, y, w, h);
    }
}

void QVLImageProvider::fillRectangle(int table, int x, int y, int w, int h)
{
    if (QPixmap* c = canvasOf(table)) {
        QPainter p(c);
        p.setPen(pen(table));
        p.setBrush(Qt::NoBrush);
        strokeRect(p, x, y, w, h);
        // The fill covers exactly w by h and hides the inner half of the outline. With pen width
        // 3, about one pixel of outline remains visible on each side.
        p.fillRect(QRect(x, y, w, h), foregroundColors.value(table));
    }
}

void QVLImageProvider::drawOval(int table, int x, int y, int w, int h)
{
    if (QPixmap* c = canvasOf(table)) {
        QPainter p(c);
        p.setPen(pen(table));
        p.setBrush(Qt::NoBrush);
        p.setBackgroundMode(Qt::TransparentMode);
        p.drawEllipse(QRect(x, y, w, h));
    }
}

void QVLImageProvider::fillOval(int table, int x, int y, int w, int h)
{
    if (QPixmap* c = canvasOf(table)) {
        QPainter p(c);
        p.setPen(pen(table));
        // Pen and brush share the foreground colour, so the outline enlarges the filled oval by
        // half the pen width all round.
        p.setBrush(QBrush(foregroundColors.value(table), Qt::SolidPattern));
        p.drawEllipse(QRect(x, y, w, h));
    }
}

void QVLImageProvider::drawString(int table, const QString& text, int x, int y)
{
    if (QPixmap* c = canvasOf(table)) {
        QPainter p(c);
        p.setFont(fonts.value(table));
        p.setPen(pen(table));
        // QPainter takes the point as the text baseline, so 10 is added to place the text below y:
        // y 20 puts the baseline at 30. The offset does not scale with the font size.
        p.drawText(QPoint(x, y + 10), text);
    }
}

void QVLImageProvider::drawStringCentered(int table, const QString& text, int x, int y, int w)
{
    if (QPixmap* c = canvasOf(table)) {
        QPainter p(c);
        p.setFont(fonts.value(table));
        p.setPen(pen(table));
        // The box is centred slightly above y: y 100 gives rows 68 to 117, with the text centred
        // near 93. TextDontClip lets text wider than w run over both sides.
        p.drawText(QRect(x, y - 32, w, 50), Qt::AlignCenter | Qt::TextDontClip, text);
    }
}

void QVLImageProvider::drawPic(int table, const QPixmap& pic, int x, int y)
{
    if (QPixmap* c = canvasOf(table)) {
        QPainter p(c);
        p.drawPixmap(QRectF(x, y, pic.width(), pic.height()), pic, QRectF(pic.rect()));
    }
}

void QVLImageProvider::drawPic2(int table, const QPixmap& pic, int x, int y, int w, int h)
{
    if (QPixmap* c = canvasOf(table)) {
        QPainter p(c);
        // Stretches the whole picture to w by h without keeping its proportions.
        p.drawPixmap(QRectF(x, y, w, h), pic, QRectF(pic.rect()));
    }
}

void QVLImageProvider::clearRectangle(int table, int x, int y, int w, int h)
{
    if (QPixmap* c = canvasOf(table)) {
        QPainter p(c);
        // Black matches the fill from makeCanvas(); the table's stored background colour is not
        // used.
        p.fillRect(QRectF(x, y, w, h), QColor(Qt::black));
    }
}

void QVLImageProvider::clearScreen(int table)
{
    if (QPixmap* c = canvasOf(table))
        c->fill(QColor(Qt::black));
}

void QVLImageProvider::updateScreen(int table)
{
    if (!rootObject)
        return;
    const QString number = QString::number(table);
    // QML reloads an image only when its source changes, so the property is set to two different
    // ids in turn. Both name the same table, and ending on "red" means the next call's "white" is
    // again a change.
    rootObject->setProperty("imageSource", QStringLiteral("image://qvlGameImage/white/%1").arg(number));
    rootObject->setProperty("imageSource", QStringLiteral("image://qvlGameImage/red/%1").arg(number));
}
