/*
 * Keeps the friend, block and ignore lists of the accounts in one map and mirrors each account to
 * its own JSON file. load fills the map from the folder and has to run before the lookups can see
 * saved data. After that, reads are answered from memory alone, and Set writes the file before it
 * touches the map. The reverse lookups keep no index: they walk the whole map.
 */
#include "LocalFriendsStore.h"

#include "LocalFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

LocalFriendsStore::LocalFriendsStore(const QString& dataDir) : m_Dir(QDir(dataDir).filePath(QStringLiteral("friends")))
{
}

QString LocalFriendsStore::pathOf(uint32_t id) const
{
    return QDir(m_Dir).filePath(QString::number(id) + QStringLiteral(".json"));
}

void LocalFriendsStore::load()
{
    m_Lists.clear();
    for (const QString& name : QDir(m_Dir).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        bool ok = false;
        // The file name is the account id, so "7.json" loads as 7, while a name that is not a
        // plain number is skipped.
        const uint32_t id = QFileInfo(name).completeBaseName().toUInt(&ok);
        QByteArray bytes;
        if (!ok || !LocalFiles::read(QDir(m_Dir).filePath(name), &bytes, 1024 * 1024))
            continue;
        const QJsonObject o = QJsonDocument::fromJson(bytes).object();
        Lists l;
        for (const QJsonValue& f : o.value(QStringLiteral("friends")).toArray()) {
            const QJsonObject e = f.toObject();
            // JSON numbers are doubles, which hold every 32-bit id exactly. A missing key yields
            // an empty array and so an empty list.
            l.friends.insert(uint32_t(e.value(QStringLiteral("id")).toDouble()),
                             e.value(QStringLiteral("group")).toString());
        }
        for (const QJsonValue& b : o.value(QStringLiteral("blocked")).toArray())
            l.blocked.insert(uint32_t(b.toDouble()));
        for (const QJsonValue& i : o.value(QStringLiteral("ignored")).toArray())
            l.ignored.insert(uint32_t(i.toDouble()));
        m_Lists.insert(id, l);
    }
}

const LocalFriendsStore::Lists& LocalFriendsStore::Of(uint32_t id) const
{
    // An account without an entry gets this shared empty value, so callers need no null check and
    // no entry is created by asking.
    static const Lists none;
    auto it = m_Lists.constFind(id);
    return it == m_Lists.constEnd() ? none : *it;
}

bool LocalFriendsStore::Set(uint32_t id, const Lists& lists)
{
    QJsonArray friends, blocked, ignored;
    for (auto it = lists.friends.constBegin(); it != lists.friends.constEnd(); ++it)
        friends.append(QJsonObject{{QStringLiteral("id"), double(it.key())}, {QStringLiteral("group"), it.value()}});
    for (uint32_t b : lists.blocked)
        blocked.append(double(b));
    for (uint32_t i : lists.ignored)
        ignored.append(double(i));
    const QJsonObject o{{QStringLiteral("friends"), friends},
                        {QStringLiteral("blocked"), blocked},
                        {QStringLiteral("ignored"), ignored}};
    // The file goes first: if writing fails, the map still holds the former lists and agrees with
    // the disk.
    if (!LocalFiles::writeAtomic(pathOf(id), QJsonDocument(o).toJson()))
        return false;
    m_Lists.insert(id, lists);
    return true;
}

// The answer is one-sided: if 3 and 9 list 5, FriendsOf(5) gives 3 and 9, in id order, whether or
// not 5 lists them.
QList<uint32_t> LocalFriendsStore::FriendsOf(uint32_t id) const
{
    QList<uint32_t> out;
    for (auto it = m_Lists.constBegin(); it != m_Lists.constEnd(); ++it)
        if (it->friends.contains(id))
            out << it.key();
    return out;
}

QList<uint32_t> LocalFriendsStore::Blockers(uint32_t id) const
{
    QList<uint32_t> out;
    for (auto it = m_Lists.constBegin(); it != m_Lists.constEnd(); ++it)
        if (it->blocked.contains(id))
            out << it.key();
    return out;
}

QList<uint32_t> LocalFriendsStore::Ignorers(uint32_t id) const
{
    QList<uint32_t> out;
    for (auto it = m_Lists.constBegin(); it != m_Lists.constEnd(); ++it)
        if (it->ignored.contains(id))
            out << it.key();
    return out;
}
