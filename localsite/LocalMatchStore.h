#pragma once
// Matches stored by the lobby servers: one file per pair of players (and table id, when the room
// keys its matches by table) in matches/ of the data folder, named by the players' ids only, so
// a match survives a restart of the site and of both clients.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>

#include <cstdint>

class LocalMatchStore
{
public:
    struct Match {
        QVector<uint32_t> ids; // 2 or 3 entries as the clients send them
        uint16_t word2 = 0;
        uint16_t word3 = 0;
        QByteArray data;
    };
    // The match-state block is 2080 bytes; a little room above it, no more.
    static constexpr int kMaxData = 4096;

    explicit LocalMatchStore(const QString& dataDir);
    void load();

    // False for a key of the wrong length or a block too large, or when the file cannot be written.
    bool save(const Match& match);
    bool find(const QVector<uint32_t>& ids, Match* out) const;
    bool remove(const QVector<uint32_t>& ids);
    // The end of the pair's match: its stored copy goes, and a save that comes after (one of the
    // two clients' last ones may come after the other's report) is refused until the pair's next
    // match starts. Kept in memory only: the late saves come within moments.
    void finish(const QVector<uint32_t>& ids);
    void start(const QVector<uint32_t>& ids);
    bool finished(const QVector<uint32_t>& ids) const;
    // The flat id list of every stored match with keys of that width (2 or 3) that names the player
    // among its first two ids.
    QVector<uint32_t> keysOf(uint32_t playerId, int width) const;

    static bool validKey(const QVector<uint32_t>& ids) { return ids.size() == 2 || ids.size() == 3; }

private:
    static QString keyText(const QVector<uint32_t>& ids);
    QString pathOf(const QVector<uint32_t>& ids) const;

    QString m_Dir;
    QMap<QString, Match> m_Matches;
    QSet<QString> m_Finished;
};
