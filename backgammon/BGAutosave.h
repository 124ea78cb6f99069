#pragma once

#include <QByteArray>
#include <QString>

class BGMatchRecords;

// The ".mlx" autosave: a little-endian image of the match log, a 66-byte header (the two
// 25-byte names and four counters) followed by blocks 0..B of 152000 bytes each.
class BGAutosave
{
public:
    enum : int { HeaderSize = 66 };

    static QByteArray bytes(const BGMatchRecords& log);
    // Checks the whole image first; on any fault nothing is loaded and why names it.
    static bool check(const QByteArray& image, QString* why);
    // The header and blocks 0..B over the log's (blocks after B keep their records).
    static bool load(const QByteArray& image, BGMatchRecords& log, QString* why);
    // Written beside the old file and renamed over it: a failed write keeps the previous autosave.
    static bool write(const QString& path, const BGMatchRecords& log);
    // Reads and loads path; false when it is missing or damaged (the trace goes to qWarning).
    static bool read(const QString& path, BGMatchRecords& log, QString* why = nullptr);
};
