#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPen>
#include <QPixmap>
#include <QPointer>
#include <QQuickImageProvider>

class VelmorHost;

// Keeps every table's canvas and drawing state and serves the canvases to the QML game pages
// under the provider id "qvlGameImage". The game host's drawing services paint through it.
class QVLImageProvider : public QQuickImageProvider
{
public:
    QVLImageProvider();
    ~QVLImageProvider() override;

    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The main page's root object and the lobby window's host link, set by start-up.
    void setRootObject(QObject* root) { rootObject = root; }
    QObject* root() const { return rootObject; }
    void setLobbyWindow(VelmorHost* host) { lobbyWindow = host; }
    VelmorHost* host() const { return lobbyWindow; }

    // Canvas set-up.
    void makeCanvas(int table, int width, int height);
    bool hasCanvas(int table) const { return canvases.contains(table); }
    QPixmap canvas(int table) const { return canvases.value(table); }
    void setForegroundColor(int table, QColor color) { foregroundColors[table] = color; }
    void setBackgroundColor(int table, QColor color) { backgroundColors[table] = color; }
    void setFont(int table, QString family, int pixelSize, bool bold, bool italic, bool underline);
    void setPenWidth(int table, int width) { penWidths[table] = width; }
    QColor foregroundColor(int table) const { return foregroundColors.value(table); }
    QColor backgroundColor(int table) const { return backgroundColors.value(table); }
    QFont font(int table) const { return fonts.value(table); }
    int penWidth(int table) const { return penWidths.value(table); }

    // Drawing primitives; a table without a canvas is left alone.
    void drawLine(int table, int x1, int y1, int x2, int y2);
    void drawRectangle(int table, int x, int y, int w, int h);
    void fillRectangle(int table, int x, int y, int w, int h);
    void drawOval(int table, int x, int y, int w, int h);
    void fillOval(int table, int x, int y, int w, int h);
    void drawString(int table, const QString& text, int x, int y);
    void drawStringCentered(int table, const QString& text, int x, int y, int w);
    void drawPic(int table, const QPixmap& pic, int x, int y);
    void drawPic2(int table, const QPixmap& pic, int x, int y, int w, int h);
    void clearRectangle(int table, int x, int y, int w, int h);
    void clearScreen(int table);

    // Makes every game page reload its picture.
    void updateScreen(int table);

    // The picture served for unknown ids and tables without a canvas.
    static QPixmap whitePicture();

private:
    QPixmap* canvasOf(int table);
    QPen pen(int table) const;

    QHash<int, QPixmap> canvases;
    QPointer<QObject> rootObject;
    VelmorHost* lobbyWindow = nullptr; // not owned; the lobby window unregisters itself on destruction
    QHash<int, QColor> foregroundColors;
    QHash<int, QColor> backgroundColors;
    QHash<int, QFont> fonts;
    QHash<int, int> penWidths;
};

// The one image provider; the QML engine owns it once registered.
extern QVLImageProvider* qvlImageProvider;

// Picture resource number to the transparent colour its last LoadPic asked for (-1 for none).
extern QHash<int, int> transColor;

// 0x00BBGGRR to an opaque colour; the top byte is ignored.
QColor colorFromRef(int colorref);
