#include "ChatTracker.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace
{

const QTimeZone& losAngeles()
{
    static const QTimeZone zone(QByteArrayLiteral("America/Los_Angeles"));
    return zone;
}

} // namespace

QString ChatTracker::zoneLetters(const QString& standardAbbreviation, bool observesDaylightTime, bool inDaylightTime)
{
    QString letters;
    for (QChar c : standardAbbreviation) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            letters.append(c);
    }
    letters.replace(QLatin1String("GMT"), QLatin1String("PDT"));
    if (observesDaylightTime) {
        if (inDaylightTime)
            letters.replace(QLatin1String("ST"), QLatin1String("DT"));
        else
            letters.replace(QLatin1String("DT"), QLatin1String("ST"));
    }
    return letters;
}

QString ChatTracker::formatDateTime(long time, ushort chatOptions)
{
    QString pattern;
    if (chatOptions & kStampDateAndTime)
        pattern = QStringLiteral("[yyyy-MM-dd hh:mm:ss AP ");
    else if (chatOptions & kStampTimeOnly)
        pattern = QStringLiteral("[hh:mm:ss AP ");
    else
        return QString();

    const qint64 seconds = qint64(quint32(quint64(time)));
    const QTimeZone& zone = losAngeles();
    QDateTime local;
    QString letters;
    if (zone.isValid()) {
        local = QDateTime::fromSecsSinceEpoch(seconds, zone);
        const QString standard = zone.abbreviation(QDateTime(QDate(1970, 1, 1), QTime(0, 0), zone));
        letters = zoneLetters(standard, zone.hasDaylightTime(), zone.isDaylightTime(local));
    } else {
        // Without zone data: Pacific standard time all year, so the stamp stays readable.
        local = QDateTime::fromSecsSinceEpoch(seconds, Qt::OffsetFromUTC, -8 * 3600);
    }
    if (letters.isEmpty())
        letters = zone.isValid() && zone.isDaylightTime(local) ? QStringLiteral("PDT") : QStringLiteral("PST");
    return QLocale::c().toString(local, pattern) + letters + QLatin1Char(']');
}

int ChatTracker::FindNextEmot(const QString& text, int from, int* pos, int* len, const IconMacroTable& macros)
{
    return macros.findNext(text, from, pos, len);
}

int ChatTracker::returnEmotIndex(const QString& s, const IconMacroTable& macros)
{
    bool isNumber = false;
    const int number = s.toInt(&isNumber, 10);
    if (isNumber)
        return number;
    return macros.value(s.toLower(), 0);
}
