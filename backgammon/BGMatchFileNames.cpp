/*
 * Builds match file names from a folder and player-supplied text, and checks whether a path lies
 * directly in a folder. Names pass through sanitize before they are joined; the folder is used as
 * given.
 */
#include "BGMatchFileNames.h"

#include <QDir>
#include <QFileInfo>

QString BGMatchFileNames::sanitize(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const bool bad = c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F ||
                         c.category() == QChar::Other_Control;
        // Replacing one for one keeps the length, so "a/b" becomes "a_b".
        out += bad ? QLatin1Char('_') : c;
    }
    // A leading dot would hide the file or, as "..", name the folder above.
    int dots = 0;
    while (dots < out.size() && out.at(dots) == QLatin1Char('.'))
        ++dots;
    // Dots go before the cut, so they use up none of the length limit. A name of dots alone ends
    // up empty.
    out.remove(0, dots);
    return out.left(MaxNamePart);
}

QString BGMatchFileNames::baseName(const QString& folder, const QString& first, const QString& second,
                                   const QString& lobby)
{
    return folder + sanitize(first) + QLatin1Char('_') + sanitize(second) + QLatin1Char('_') + sanitize(lobby);
}

QString BGMatchFileNames::exportName(const QString& base, const QDateTime& when, int index)
{
    return base + QLatin1Char('_') + when.toString(QStringLiteral("yyyyMMddHHmm")) +
           QString::asprintf("_%02d.mat", index);
}

QString BGMatchFileNames::conversionInput(const QString& folder, const QString& name)
{
    return folder + sanitize(name) + QStringLiteral(".mlx");
}

QString BGMatchFileNames::conversionOutput(const QString& folder, const QString& name, int index)
{
    return folder + sanitize(name) + QString::asprintf("_%02d.mat", index);
}

bool BGMatchFileNames::insideFolder(const QString& folder, const QString& path)
{
    // The dummy file name makes absolutePath return the folder itself, with or without a trailing
    // slash.
    const QString dir = QDir::cleanPath(QFileInfo(folder + QStringLiteral("/x")).absolutePath());
    const QFileInfo file(path);
    // Compares cleaned paths as text, so the file need not exist.
    return !file.fileName().isEmpty() && file.fileName() != QLatin1String("..") &&
           QDir::cleanPath(file.absolutePath()) == dir;
}
