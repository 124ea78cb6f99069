#pragma once

#include "QVL_Conn.h" // ConnectionStates

#include <QIcon>
#include <QImage>
#include <QString>

// Pictures are drawn with a colour key: this opaque magenta marks see-through pixels.
constexpr QRgb kPictureColourKey = 0xFFFF10FF;
// What a keyed pixel becomes: alpha 0, so fully transparent.
constexpr QRgb kPictureKeyedPixel = 0x00000013;
// Player pictures are 19 by 19; badges come out 10 by 19.
constexpr int kPlayerPictureSize = 19;

// The player picture for an icon number (":/<n>.png", or ":/empty.png" for 0 and below).
QImage getIconImage(int icon, bool applyKey);
// The presence badge: Online, Busy, Do Not Disturb, else Offline.
QImage getStatusImage(ConnectionStates status);
// Badge and player picture side by side, colour key applied.
QIcon getTreeIcon(ConnectionStates status, int icon);

// The picture at `source` fitted into 19 by 19 (larger ones scaled down, keeping proportions),
// with the colour key applied when asked; a null image when it cannot be read.
QImage loadPlayerPicture(const QString& source, bool applyKey);
// A 32-bit ARGB copy of `image` with every key-coloured pixel made transparent.
QImage applyColourKey(const QImage& image);
// The tree icon's image: `badge` at the left, `picture` beside it, as high as the badge, with the
// colour key applied over both.
QImage composeTreeImage(const QImage& badge, const QImage& picture);
