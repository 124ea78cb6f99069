#pragma once

#include <QDateTime>
#include <QString>

// The names of a match's files in the match folder. Every name the game writes, reads or removes
// comes from here, so that a nick or lobby name cannot lead a file out of the folder.
class BGMatchFileNames
{
public:
    enum : int { MaxNamePart = 64 };

    // A nick or lobby name made fit for a file name: no '/', '\\', NUL or control characters
    // (each becomes '_'), no leading dots, at most MaxNamePart characters; spaces stay.
    static QString sanitize(const QString& name);
    // folder + first + "_" + second + "_" + lobby, each part sanitised; folder ends in '/'.
    static QString baseName(const QString& folder, const QString& first, const QString& second, const QString& lobby);
    static QString autosave(const QString& base) { return base + QStringLiteral(".mlx"); }
    // The stamp-less export name of older versions, removed before a new export.
    static QString legacyExport(const QString& base) { return base + QStringLiteral(".mat"); }
    // base + "_" + yyyyMMddHHmm + "_" + two-digit index + ".mat".
    static QString exportName(const QString& base, const QDateTime& when, int index);
    // The "/create" test conversion: folder + sanitised name (+ "_%02d" of index) + suffix.
    static QString conversionInput(const QString& folder, const QString& name);
    static QString conversionOutput(const QString& folder, const QString& name, int index);
    // True when path names a file directly inside folder.
    static bool insideFolder(const QString& folder, const QString& path);
};
