#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class BGMatchRecords;

// The match log as text in the numbered-move notation of backgammon match files (".mat"), one
// text per match of the log.
class BGMatExport
{
public:
    // The texts of every match in the log, at least one (empty for an empty log). first and
    // second are the names on each game's score line.
    static QList<QByteArray> render(const BGMatchRecords& log, const QString& first, const QString& second);
    // A name as the score line carries it: readers split that line at ':', so a ':' becomes '_'.
    static QByteArray scoreName(const QString& name);
};
