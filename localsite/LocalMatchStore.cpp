/*
 * Keeps the stored matches in a map in memory, with a copy of each in a file of its own. load
 * fills the map from the folder; after that lookups read memory alone, while save and remove
 * change both sides. A set of finished keys blocks saves between finish and the next start.
 */
#include "LocalMatchStore.h"

#include "LocalFiles.h"

#include <QDataStream>
#include <QDir>
#include <QStringList>

LocalMatchStore::LocalMatchStore(const QString& dataDir) : m_Dir(QDir(dataDir).filePath(QStringLiteral("matches"))) {}

// The order of the ids counts: {5, 9} gives "5-9" and {9, 5} gives "9-5", two different matches.
QString LocalMatchStore::keyText(const QVector<uint32_t>& ids)
{
    QStringList parts;
    for (uint32_t id : ids)
        parts << QString::number(id);
    return parts.join(QLatin1Char('-'));
}

QString LocalMatchStore::pathOf(const QVector<uint32_t>& ids) const
{
    return QDir(m_Dir).filePath(keyText(ids) + QStringLiteral(".match"));
}

void LocalMatchStore::load()
{
    m_Matches.clear();
    const QStringList files = QDir(m_Dir).entryList({QStringLiteral("*.match")}, QDir::Files);
    for (const QString& name : files) {
        QByteArray bytes;
        // The 64 bytes above kMaxData leave room for the fields around the data: with three ids 1
        // + 12 + 4, and 4 for the data's length, 21 in all.
        if (!LocalFiles::read(QDir(m_Dir).filePath(name), &bytes, kMaxData + 64))
            continue;
        QDataStream in(bytes);
        quint8 count = 0;
        Match m;
        in >> count;
        if (count != 2 && count != 3)
            continue;
        for (int i = 0; i < count; ++i) {
            quint32 id = 0;
            in >> id;
            m.ids << id;
        }
        in >> m.word2 >> m.word3 >> m.data;
        // A truncated file fails the stream status. A renamed one is skipped, as remove would look
        // for it under the name made from its ids.
        if (in.status() != QDataStream::Ok || m.data.size() > kMaxData || name != keyText(m.ids) + ".match")
            continue;
        m_Matches.insert(keyText(m.ids), m);
    }
}

bool LocalMatchStore::save(const Match& match)
{
    if (!validKey(match.ids) || match.data.size() > kMaxData || finished(match.ids))
        return false;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << quint8(match.ids.size());
    for (uint32_t id : match.ids)
        out << quint32(id);
    out << match.word2 << match.word3 << match.data;
    // Disk first: when the write fails, the map still holds the previous match.
    if (!LocalFiles::writeAtomic(pathOf(match.ids), bytes))
        return false;
    m_Matches.insert(keyText(match.ids), match);
    return true;
}

bool LocalMatchStore::find(const QVector<uint32_t>& ids, Match* out) const
{
    auto it = m_Matches.constFind(keyText(ids));
    if (!validKey(ids) || it == m_Matches.constEnd())
        return false;
    if (out)
        *out = *it;
    return true;
}

bool LocalMatchStore::remove(const QVector<uint32_t>& ids)
{
    if (!validKey(ids) || !m_Matches.remove(keyText(ids)))
        return false;
    QFile::remove(pathOf(ids));
    return true;
}

QVector<uint32_t> LocalMatchStore::keysOf(uint32_t playerId, int width) const
{
    QVector<uint32_t> flat;
    for (const Match& m : m_Matches) {
        if (m.ids.size() == width && (m.ids[0] == playerId || m.ids[1] == playerId))
            flat += m.ids;
    }
    return flat;
}

void LocalMatchStore::finish(const QVector<uint32_t>& ids)
{
    if (!validKey(ids))
        return;
    remove(ids);
    // Marked even if remove found nothing stored, so a first save that comes late is refused too.
    m_Finished.insert(keyText(ids));
}

void LocalMatchStore::start(const QVector<uint32_t>& ids)
{
    if (validKey(ids))
        m_Finished.remove(keyText(ids));
}

bool LocalMatchStore::finished(const QVector<uint32_t>& ids) const
{
    return m_Finished.contains(keyText(ids));
}
