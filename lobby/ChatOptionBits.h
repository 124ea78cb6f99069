#pragma once

#include <QString>
#include <QtGlobal>

// The chat option word and the font key as every chat model reads them.
namespace ChatOptionBits
{
constexpr quint16 kSizeMask = 0x000F;
constexpr quint16 kEmoticons = 0x0010;
constexpr quint16 kLobbyEntries = 0x0020;
constexpr quint16 kClickableUrls = 0x0040;
constexpr quint16 kTableEntries = 0x0080;
constexpr quint16 kDateTime = 0x0100;
constexpr quint16 kTimeOnly = 0x0200;
constexpr quint16 kPlayerColours = 0x0400;
constexpr quint16 kPlayerFonts = 0x0800;

constexpr quint32 kColourMask = 0x00FFFFFF;
constexpr quint32 kItalic = 0x40000000;
constexpr quint32 kBold = 0x80000000;

inline int faceIndex(quint32 fontKey)
{
    return int((fontKey >> 24) & 63);
}

// "#rrggbb" of a key stored as 0x00BBGGRR.
inline QString colourText(quint32 fontKey)
{
    const quint32 rgb = ((fontKey & 0xFF) << 16) | (fontKey & 0xFF00) | ((fontKey >> 16) & 0xFF);
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}
} // namespace ChatOptionBits
