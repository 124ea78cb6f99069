/*
 * Registers and checks nicks against two in-memory tables that mirror one JSON file: accounts by
 * lower-case nick, and those keys by id. A login passes through beginLogin, which copies out or
 * draws the salt, then hashPassword, which needs no lock, then finishLogin, which compares or
 * registers. Since the lock is released in between, finishLogin looks the nick up again. Call
 * load() first: until it succeeds, new nicks are refused.
 */
#include "LocalAccounts.h"

#include "LocalFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace
{
const int kSaltBytes = 16;
const int kHashBytes = 32;
const int kMaxNick = 24; // a stored match keeps the nick in 26 bytes
} // namespace

// At least one round is kept, because load() skips stored accounts with fewer than 1.
LocalAccounts::LocalAccounts(const QString& dataDir, int iterations)
    : m_File(QDir(dataDir).filePath(QStringLiteral("accounts.json"))), m_Iterations(qMax(1, iterations))
{
}

bool LocalAccounts::storableNick(const QString& nick)
{
    // 24 characters pass and 25 fail; a leading or trailing space fails because trimming changes
    // the nick.
    if (nick.isEmpty() || nick.size() > kMaxNick || nick.trimmed() != nick)
        return false;
    for (QChar c : nick) {
        // Listing and relay texts are split on "|"; control characters have no place in a nick.
        if (c.unicode() < 0x20 || c.unicode() > 0x7E || c == QLatin1Char('|'))
            return false;
    }
    return true;
}

bool LocalAccounts::validNick(const QString& nick)
{
    // Nicks are shown in rich text by many clients: no markup characters in new ones.
    return storableNick(nick) && !nick.contains(QLatin1Char('<')) && !nick.contains(QLatin1Char('>')) &&
           !nick.contains(QLatin1Char('&'));
}

QByteArray LocalAccounts::hashPassword(const QByteArray& password, const QByteArray& salt, int iterations)
{
    QByteArray out(kHashBytes, '\0');
    // OpenSSL returns 1 on success. The empty array given otherwise has the wrong length, so
    // finishLogin refuses it instead of storing or comparing it.
    if (PKCS5_PBKDF2_HMAC(password.constData(), password.size(),
                          reinterpret_cast<const unsigned char*>(salt.constData()), salt.size(), iterations,
                          EVP_sha256(), kHashBytes, reinterpret_cast<unsigned char*>(out.data())) != 1)
        return QByteArray();
    return out;
}

bool LocalAccounts::load()
{
    QMutexLocker lock(&m_Mutex);
    m_Accounts.clear();
    m_ById.clear();
    QByteArray data;
    if (!LocalFiles::read(m_File, &data)) {
        // A missing file is a valid empty store, so the first registration can create it. A file
        // that exists but can't be read leaves m_Loaded false, which blocks registration and with
        // it the save.
        m_Loaded = !QFile::exists(m_File);
        return m_Loaded;
    }
    const QJsonObject root = QJsonDocument::fromJson(data).object();
    // Malformed JSON also ends up here, as an empty object.
    if (root.isEmpty()) {
        m_Loaded = false;
        return false;
    }
    m_NextId = uint32_t(root.value(QStringLiteral("nextId")).toDouble(1001));
    for (const QJsonValue& v : root.value(QStringLiteral("accounts")).toArray()) {
        const QJsonObject o = v.toObject();
        Account a;
        // Ids go through double, which holds every 32-bit value exactly; toInt would fall back to
        // 0 above the signed range.
        a.id = uint32_t(o.value(QStringLiteral("id")).toDouble());
        a.nick = o.value(QStringLiteral("nick")).toString();
        a.salt = QByteArray::fromBase64(o.value(QStringLiteral("salt")).toString().toLatin1());
        a.hash = QByteArray::fromBase64(o.value(QStringLiteral("hash")).toString().toLatin1());
        a.iterations = o.value(QStringLiteral("iterations")).toInt();
        // Accounts stored before the markup rule stay in the file, though they can no longer log in.
        if (a.id == 0 || !storableNick(a.nick) || a.hash.size() != kHashBytes || a.iterations < 1)
            continue;
        m_Accounts.insert(key(a.nick), a);
        m_ById.insert(a.id, key(a.nick));
        // Keeps the next id above every loaded one: with no nextId in the file and an account
        // 1005, it goes from 1001 to 1006.
        m_NextId = qMax(m_NextId, a.id + 1);
    }
    m_Loaded = true;
    return true;
}

// The caller must already hold m_Mutex; locking here again would deadlock.
bool LocalAccounts::saveLocked() const
{
    QJsonArray list;
    for (const Account& a : m_Accounts) {
        list.append(QJsonObject{{QStringLiteral("id"), double(a.id)},
                                {QStringLiteral("nick"), a.nick},
                                {QStringLiteral("salt"), QString::fromLatin1(a.salt.toBase64())},
                                {QStringLiteral("hash"), QString::fromLatin1(a.hash.toBase64())},
                                {QStringLiteral("iterations"), a.iterations}});
    }
    const QJsonObject root{{QStringLiteral("nextId"), double(m_NextId)}, {QStringLiteral("accounts"), list}};
    return LocalFiles::writeAtomic(m_File, QJsonDocument(root).toJson());
}

LocalAccounts::Result LocalAccounts::login(const QString& nick, const QByteArray& password, uint32_t* id)
{
    Login l;
    const Result r = beginLogin(nick, password, &l);
    if (r != Result::Granted)
        return r;
    return finishLogin(l, hashPassword(l.password, l.salt, l.iterations), id);
}

LocalAccounts::Result LocalAccounts::beginLogin(const QString& nick, const QByteArray& password, Login* login) const
{
    if (!validNick(nick))
        return Result::BadNick;
    QMutexLocker lock(&m_Mutex);
    login->nick = nick;
    login->password = password;
    auto it = m_Accounts.constFind(key(nick));
    login->known = it != m_Accounts.constEnd();
    if (login->known) {
        login->salt = it->salt;
        // The account's own round count is used, not m_Iterations, so hashes made under another
        // setting still match.
        login->iterations = it->iterations;
        return Result::Granted;
    }
    if (!m_Loaded)
        return Result::StoreFailed; // an unreadable store is never overwritten
    login->salt = QByteArray(kSaltBytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(login->salt.data()), kSaltBytes) != 1)
        return Result::StoreFailed;
    login->iterations = m_Iterations;
    return Result::Granted;
}

LocalAccounts::Result LocalAccounts::finishLogin(const Login& login, const QByteArray& hash, uint32_t* id)
{
    if (hash.size() != kHashBytes)
        return Result::StoreFailed;
    QMutexLocker lock(&m_Mutex);
    auto it = m_Accounts.find(key(login.nick));
    // Two first logins for one nick each draw a salt. The first to finish registers; the second
    // finds a different salt here, so its hash can't be compared and it starts over with the
    // stored one. The lock is released first because login() takes it again and the mutex isn't
    // recursive.
    if (it != m_Accounts.end() && it->salt != login.salt) {
        // Registered by another login while this one hashed: checked against that account (rare).
        lock.unlock();
        return this->login(login.nick, login.password, id);
    }
    if (it != m_Accounts.end()) {
        // Takes the same time wherever the bytes differ. Both sides are kHashBytes long: one
        // checked above, the other on loading or registering.
        if (CRYPTO_memcmp(hash.constData(), it->hash.constData(), kHashBytes) != 0)
            return Result::WrongPassword;
        if (id)
            *id = it->id;
        return Result::Granted;
    }
    // A nick known at the start but gone now, as after a reload, is not registered anew.
    if (login.known || !m_Loaded)
        return Result::StoreFailed;
    Account a;
    a.id = m_NextId;
    a.nick = login.nick;
    a.salt = login.salt;
    a.iterations = login.iterations;
    a.hash = hash;
    // The account goes in before the save because saveLocked writes out the tables. If writing
    // fails, all three changes are undone; the lock is held throughout, so no other thread sees
    // the account or takes its id.
    m_Accounts.insert(key(a.nick), a);
    m_ById.insert(a.id, key(a.nick));
    ++m_NextId;
    if (!saveLocked()) {
        m_Accounts.remove(key(a.nick));
        m_ById.remove(a.id);
        --m_NextId;
        return Result::StoreFailed;
    }
    if (id)
        *id = a.id;
    return Result::Registered;
}

bool LocalAccounts::find(const QString& nick, Account* out) const
{
    QMutexLocker lock(&m_Mutex);
    auto it = m_Accounts.constFind(key(nick));
    if (it == m_Accounts.constEnd())
        return false;
    if (out)
        *out = *it;
    return true;
}

bool LocalAccounts::findId(uint32_t id, Account* out) const
{
    QMutexLocker lock(&m_Mutex);
    auto k = m_ById.constFind(id);
    if (k == m_ById.constEnd())
        return false;
    if (out)
        *out = m_Accounts.value(*k);
    return true;
}

QString LocalAccounts::nickOf(uint32_t id) const
{
    Account a;
    // findId takes the lock itself, so this must not be called with it held.
    return findId(id, &a) ? a.nick : QString();
}

int LocalAccounts::count() const
{
    QMutexLocker lock(&m_Mutex);
    return m_Accounts.size();
}

void LocalAccounts::setStaffNick(const QString& nick)
{
    QMutexLocker lock(&m_Mutex);
    m_StaffNick = key(nick);
}

bool LocalAccounts::isStaff(uint32_t id) const
{
    QMutexLocker lock(&m_Mutex);
    // An unknown id yields an empty key, which would equal an unset staff nick; hence the first
    // test.
    return !m_StaffNick.isEmpty() && m_ById.value(id) == m_StaffNick;
}
