/*
 * Joins one chat line from HTML spans: the first holds the delimiter picture, time, icon and name
 * in Arial, the second the text in the face, style and colour that the reader's option word
 * selects. A plain line keeps its text inside the first span and has no second one.
 */
#include "ChatLineFormat.h"

#include "ChatFontTables.h"
#include "ChatOptionBits.h"
#include "ChatTracker.h"

using namespace ChatOptionBits;

QString ChatLineFormat::build(NameForm form, const Reader& reader, const QString& name, const QString& text,
                              quint32 senderFontKey, qint16 icon, long time, bool plain)
{
    const quint16 w = reader.chatOptions;
    const QString size = QString::number(2 * chatFontPointSize(w & kSizeMask));
    const bool playerFonts = (w & kPlayerFonts) != 0;
    // Fonts and colours switch separately: with kPlayerColours alone, the text takes the sender's
    // colour but the reader's italic and bold.
    const quint32 styleKey = playerFonts ? senderFontKey : reader.fontKey;
    const quint32 colourKey = (w & kPlayerColours) ? senderFontKey : reader.fontKey;
    const QString face = chatFontName(playerFonts ? faceIndex(senderFontKey) : 0);

    const QString escapedName = name.toHtmlEscaped();
    QString line;
    line.reserve(320 + text.size());
    line += QStringLiteral("<span style='font-family:Arial;font-size:") + size + QStringLiteral("pt;color:") +
            (icon < 0 ? QStringLiteral("#0000ff") : QStringLiteral("#000000")) + QStringLiteral(";'>");
    line += QStringLiteral("<img src=\"qrc:/ico_Nick_Delimiter.png\" >");
    line += ChatTracker::formatDateTime(time, w);
    // Icon 1 draws no picture, but -1 does: its sign turns the first span blue and its absolute
    // value names 1.png. Widening to int lets -32768 be negated without overflow.
    if (icon != 1)
        line += QStringLiteral("<img src=\"qrc:/") + QString::number(qAbs(int(icon))) +
                QStringLiteral(".png\" width=\"24\">");
    line += form == RoomName ? QStringLiteral("<b>") + escapedName + QStringLiteral("</b>") : escapedName;
    if (plain) {
        line += QLatin1Char(' ') + text;
    } else {
        line += QStringLiteral("></span> <span style='font-family:") + face + QStringLiteral(";font-size:") + size +
                QStringLiteral("pt;color:") + colourText(colourKey) + QStringLiteral(";font-style:") +
                ((styleKey & kItalic) ? QStringLiteral("italic") : QStringLiteral("normal")) +
                QStringLiteral(";font-weight:") +
                ((styleKey & kBold) ? QStringLiteral("bold") : QStringLiteral("normal")) + QStringLiteral(";'>") + text;
    }
    // Closes whichever span is still open.
    line += QStringLiteral("</span><br />\n");
    return line;
}
