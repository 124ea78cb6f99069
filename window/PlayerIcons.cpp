/*
 * Reads badges and player pictures from the program's resources and turns them into images with
 * see-through pixels. getTreeIcon runs the whole path: it loads both parts without the colour key,
 * composeTreeImage draws them side by side, and the key is applied once to the result.
 */
#include "PlayerIcons.h"

#include "QvlResources.h"

#include <QPainter>
#include <QPixmap>

QImage applyColourKey(const QImage& image)
{
    // Drawing onto a cleared image is the same as an exact conversion; converting keeps
    // near-key pixels (another alpha, say) bit for bit.
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
    // The comparison covers all 32 bits, so only fully opaque key pixels match: 0xFFFF10FF is
    // cleared, 0xFEFF10FF stays.
    for (int y = 0; y < keyed.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if (line[x] == kPictureColourKey)
                line[x] = kPictureKeyedPixel;
        }
    }
    return keyed;
}

QImage loadPlayerPicture(const QString& source, bool applyKey)
{
    qvlInitResources();
    QImage picture(source);
    if (picture.isNull())
        return QImage();
    // Pictures are only ever shrunk: 38 by 38 becomes 19 by 19, while a 16 by 16 one keeps its
    // size.
    if (picture.width() > kPlayerPictureSize || picture.height() > kPlayerPictureSize)
        picture = picture.scaled(kPlayerPictureSize, kPlayerPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return applyKey ? applyColourKey(picture) : picture;
}

QImage getIconImage(int icon, bool applyKey)
{
    const QString source = icon >= 1 ? QStringLiteral(":/%1.png").arg(icon) : QStringLiteral(":/empty.png");
    return loadPlayerPicture(source, applyKey);
}

QImage getStatusImage(ConnectionStates status)
{
    // Stays in place for every status other than 16, 17 and 18.
    const char* name = "Offline";
    switch (int(status)) {
    case 16:
        name = "Online";
        break;
    case 17:
        name = "Busy";
        break;
    case 18:
        name = "DND";
        break;
    default:
        break;
    }
    return loadPlayerPicture(QStringLiteral(":/Ico__Overlay_%1.png").arg(QLatin1String(name)), false);
}

QImage composeTreeImage(const QImage& badge, const QImage& picture)
{
    // A 10 by 19 badge and a 19 by 19 picture give 29 by 19; a picture taller than the badge is
    // cut off at the bottom.
    QImage combined(badge.width() + picture.width(), badge.height(), QImage::Format_ARGB32);
    combined.fill(0);
    {
        QPainter painter(&combined);
        painter.drawImage(0, 0, badge);
        painter.drawImage(badge.width(), 0, picture);
    }
    return applyColourKey(combined);
}

QIcon getTreeIcon(ConnectionStates status, int icon)
{
    // Loaded unkeyed because composeTreeImage applies the key to the finished image.
    QImage picture = getIconImage(icon, false);
    if (picture.isNull()) {
        // No picture for this number: keep its place, see-through, so every row lines up.
        picture = QImage(kPlayerPictureSize, kPlayerPictureSize, QImage::Format_ARGB32);
        picture.fill(0);
    }
    return QIcon(QPixmap::fromImage(composeTreeImage(getStatusImage(status), picture)));
}
