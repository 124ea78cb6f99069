#pragma once
// Each account's friends (with their group labels), blocks and ignores, one file per account id in
// friends/ of the data folder, written atomically at every change.

#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>

class LocalFriendsStore
{
public:
    struct Lists {
        QMap<uint32_t, QString> friends; // id -> group label
        QSet<uint32_t> blocked;
        QSet<uint32_t> ignored;
    };
    static constexpr int kMaxEntries = 500;

    explicit LocalFriendsStore(const QString& dataDir);
    void load();

    const Lists& Of(uint32_t id) const;
    // Writes the account's lists; false when the file cannot be written (the change is then undone).
    bool Set(uint32_t id, const Lists& lists);
    // Ids of the accounts whose lists hold `id` as a friend, or as blocked.
    QList<uint32_t> FriendsOf(uint32_t id) const;
    QList<uint32_t> Blockers(uint32_t id) const;
    QList<uint32_t> Ignorers(uint32_t id) const;

private:
    QString pathOf(uint32_t id) const;

    QString m_Dir;
    QMap<uint32_t, Lists> m_Lists;
};
