// The canvas and picture services of VelmorGame: each passes the game's table to the image provider.
#include "FileDownloader.h"
#include "QVLImageProvider.h"
#include "VelmorGame.h"
#include "VelmorHost.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QTimer>

namespace
{
// Masks out every pixel of the colour (0x00BBGGRR); a value beyond 24 bits names no colour.
void applyTransparentColor(QPixmap& pic, int colorref)
{
    // The range is tested before the colour is converted: 0 passes and masks black, 0xFFFFFF
    // passes and masks white, while -1 or 0x1000000 leaves the picture as it was. A null picture,
    // such as one that failed to load, is left alone too.
    if (colorref < 0 || colorref >= 0x1000000 || pic.isNull())
        return;
    pic.setMask(pic.createMaskFromColor(colorFromRef(colorref), Qt::MaskInColor));
}

// Every table loads the same few hundred pictures: each is decoded and masked once, by resource
// number and transparent colour, and the tables share it (a pixmap is copied only when one is
// changed). Released with the application, while pixmaps can still go.
QHash<QPair<int, int>, QPixmap>* loadedPictures = nullptr;

// Runs as a post routine when the application object goes down; LoadPic registers it at the moment
// it creates the table.
void releaseLoadedPictures()
{
    delete loadedPictures;
    // Cleared so that a later LoadPic would build a new table instead of using the deleted one.
    loadedPictures = nullptr;
}

// Longest wait for a picture download.
constexpr int kPictureDownloadLimitMs = 30000;
} // namespace

void VelmorGame::SetGameSize(int width, int height)
{
    // The size is kept even without an image provider. The canvas is made before the host hears of
    // the size, so the host is told when the new canvas has already been requested.
    gameWidth = width;
    gameHeight = height;
    if (qvlImageProvider)
        qvlImageProvider->makeCanvas(tableNumber, width, height);
    if (VelmorHost* host = velmorHost())
        host->setGameSize(tableNumber, width, height);
}

// The view size and the scroll colour are accepted and have no effect.
void VelmorGame::SetGameViewSize(int, int, bool) {}
void VelmorGame::SetTableScrollColor(int, int) {}

// Games give colours as 0x00BBGGRR, with red in the lowest byte, so 0x0000FF is red; colorFromRef
// turns that into the provider's colour.
void VelmorGame::SetForegroundColor(int colorref)
{
    if (qvlImageProvider)
        qvlImageProvider->setForegroundColor(tableNumber, colorFromRef(colorref));
}

void VelmorGame::SetBackgroundColor(int colorref)
{
    if (qvlImageProvider)
        qvlImageProvider->setBackgroundColor(tableNumber, colorFromRef(colorref));
}

void VelmorGame::SetFont(QString family, int pixelSize, bool bold, bool italic, bool underline)
{
    if (qvlImageProvider)
        qvlImageProvider->setFont(tableNumber, family, pixelSize, bold, italic, underline);
}

void VelmorGame::SetPenSize(int width)
{
    if (qvlImageProvider)
        qvlImageProvider->setPenWidth(tableNumber, width);
}

void VelmorGame::UpdateScreen()
{
    if (qvlImageProvider)
        qvlImageProvider->updateScreen(tableNumber);
}

void VelmorGame::DrawLine(int x1, int y1, int x2, int y2)
{
    if (qvlImageProvider)
        qvlImageProvider->drawLine(tableNumber, x1, y1, x2, y2);
}

void VelmorGame::DrawRectangle(int x, int y, int w, int h)
{
    if (qvlImageProvider)
        qvlImageProvider->drawRectangle(tableNumber, x, y, w, h);
}

void VelmorGame::FillRectangle(int x, int y, int w, int h)
{
    if (qvlImageProvider)
        qvlImageProvider->fillRectangle(tableNumber, x, y, w, h);
}

void VelmorGame::DrawOval(int x, int y, int w, int h)
{
    if (qvlImageProvider)
        qvlImageProvider->drawOval(tableNumber, x, y, w, h);
}

void VelmorGame::FillOval(int x, int y, int w, int h)
{
    if (qvlImageProvider)
        qvlImageProvider->fillOval(tableNumber, x, y, w, h);
}

// The last argument is ignored; only the position reaches the provider.
void VelmorGame::DrawString(QString text, int x, int y, int)
{
    if (qvlImageProvider)
        qvlImageProvider->drawString(tableNumber, text, x, y);
}

void VelmorGame::DrawStringCentered(QString text, int x, int y, int w)
{
    if (qvlImageProvider)
        qvlImageProvider->drawStringCentered(tableNumber, text, x, y, w);
}

void VelmorGame::DrawPic(QPixmap pic, int x, int y)
{
    if (qvlImageProvider)
        qvlImageProvider->drawPic(tableNumber, pic, x, y);
}

void VelmorGame::DrawPic2(QPixmap pic, int x, int y, int w, int h)
{
    if (qvlImageProvider)
        qvlImageProvider->drawPic2(tableNumber, pic, x, y, w, h);
}

void VelmorGame::ClearRectangle(int x, int y, int w, int h)
{
    if (qvlImageProvider)
        qvlImageProvider->clearRectangle(tableNumber, x, y, w, h);
}

void VelmorGame::ClearScreen()
{
    if (qvlImageProvider)
        qvlImageProvider->clearScreen(tableNumber);
}

// ---- Pictures ----

QPixmap VelmorGame::LoadPic(int id, int colorref)
{
    // Noted before the table is searched, so that a picture found there has its colour recorded as
    // well.
    transColor.insert(id, colorref);
    if (!loadedPictures) {
        loadedPictures = new QHash<QPair<int, int>, QPixmap>;
        qAddPostRoutine(releaseLoadedPictures);
    }
    // The colour is part of the key because the mask is baked into the stored picture: number 12
    // loaded with colours 0 and -1 makes two entries.
    const QPair<int, int> key(id, colorref);
    auto it = loadedPictures->constFind(key);
    if (it != loadedPictures->constEnd())
        return *it;
    QPixmap pic = QPixmap::fromImage(QImage(QStringLiteral(":/res/%1").arg(id)));
    applyTransparentColor(pic, colorref);
    // A picture that failed to load is not stored, so the next call for it tries the resource
    // again.
    if (!pic.isNull())
        loadedPictures->insert(key, pic);
    return pic;
}

// Blocks its caller in a local event loop until the download finishes or the limit passes. Other
// events are still handled meanwhile, so game code can run during the call. The result is not put
// in the shared table, so each call downloads again.
QPixmap VelmorGame::LoadURLPic(QString url, int colorref)
{
    FileDownloader downloader{QUrl(url)};
    // A download that is already done would not signal again, and the loop would then sit out the
    // whole limit.
    if (!downloader.isDone()) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&downloader, &FileDownloader::finished, &loop, &QEventLoop::quit);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(kPictureDownloadLimitMs);
        // Declared last in the block, so the wait ends before the timer and the loop are
        // destroyed.
        VelmorWaitScope wait(this);
        loop.exec();
        // Reached after a finished download as well as after a timeout.
        downloader.abort();
    }
    QPixmap pic;
    // Empty or unreadable data leaves the picture null, which applyTransparentColor passes over
    // and the caller receives.
    pic.loadFromData(downloader.downloadedData());
    applyTransparentColor(pic, colorref);
    return pic;
}

// The sound's number serves as its handle; SoundStart builds the resource path from it.
int VelmorGame::LoadSound(int n)
{
    return n;
}

int VelmorGame::PicWidth(QPixmap pic)
{
    return pic.width();
}

int VelmorGame::PicHeight(QPixmap pic)
{
    return pic.height();
}

// The result has its own pixels. The area is clipped to the picture, and an empty one (zero width
// or height) copies the whole picture.
QPixmap VelmorGame::GetPic(QPixmap pic, int x, int y, int w, int h)
{
    return pic.copy(x, y, w, h);
}

QPixmap VelmorGame::CopyPic(QPixmap pic)
{
    return pic.copy();
}

// A snapshot: the copy keeps later drawing on the canvas from showing in it. Without a provider
// the result is a null picture.
QPixmap VelmorGame::GetCanvas()
{
    return qvlImageProvider ? qvlImageProvider->canvas(tableNumber).copy() : QPixmap();
}

QPixmap VelmorGame::GetCanvasPic(int x, int y, int w, int h)
{
    return qvlImageProvider ? qvlImageProvider->canvas(tableNumber).copy(x, y, w, h) : QPixmap();
}

// Draws into the caller's picture. If that shares its pixels with a picture from LoadPic, Qt
// separates them before painting, so the shared one stays unchanged.
void VelmorGame::PutPic(QPixmap& dest, QPixmap src, int x, int y)
{
    if (dest.isNull())
        return;
    QPainter p(&dest);
    p.drawPixmap(x, y, src);
}

// Drops only this handle; a picture held in the shared table stays there for the other tables.
void VelmorGame::FreePic(QPixmap& pic)
{
    pic = QPixmap();
}

QPixmap VelmorGame::mergePics(QPixmap, QPixmap b, int, int)
{
    return b.copy();
}

int VelmorGame::GetPicPixelBuffSize(QPixmap pic)
{
    return int(pic.toImage().sizeInBytes());
}

int VelmorGame::GetPicPixels(QPixmap pic, uint32_t* buffer, int size)
{
    // size is the buffer's byte count (what GetPicPixelBuffSize gives); nothing beyond it is written.
    const QImage image = pic.toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.width() < 2 || !buffer || size <= 0)
        return 0;
    // Whole pixels only: 18 bytes have room for 4.
    const qsizetype room = size / qsizetype(sizeof(uint32_t));
    qsizetype written = 0;
    // Pixels go out column by column, top to bottom, the order in which SetPicPixels reads them.
    for (int x = 0; x < image.width() - 1; ++x)
        for (int y = 0; y < image.height(); ++y) {
            if (written == room)
                return int(written);
            buffer[written++] = image.pixel(x, y);
        }
    return int(written);
}

// Here count is a number of pixels, not of bytes as in GetPicPixels. Values fill columns first: in
// a picture 4 pixels high, buffer[5] goes to x 1, y 1. Pixels past count keep their old value.
void VelmorGame::SetPicPixels(QPixmap& pic, uint32_t* buffer, int count)
{
    QImage image = pic.toImage().convertToFormat(QImage::Format_ARGB32);
    if (!buffer || count <= 0 || image.isNull())
        return;
    int n = 0;
    for (int x = 0; x < image.width() && n < count; ++x)
        for (int y = 0; y < image.height() && n < count; ++y)
            image.setPixel(x, y, buffer[n++]);
    // The work is done on an image, so the picture changes only here, in one step.
    pic = QPixmap::fromImage(image);
}
