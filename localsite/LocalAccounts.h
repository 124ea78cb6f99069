#pragma once
// The site's member accounts: a nick seen for the first time is registered with the password it
// logged in with; later logins must give the same password. Passwords are kept only as salted
// PBKDF2-HMAC-SHA256 hashes in accounts.json of the data folder, written atomically. The web
// server thread and the comm servers share one instance, so every call locks; the hashing itself
// runs outside the lock, and a login can be split so that it runs on a thread of its own.

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <functional>

class LocalAccounts
{
public:
    struct Account {
        uint32_t id = 0;
        QString nick; // as first registered
        QByteArray salt;
        QByteArray hash;
        int iterations = 0;
    };
    enum class Result { Granted, Registered, WrongPassword, BadNick, StoreFailed };
    // A login in three steps: begin (quick), the hash of the password with salt and rounds (slow, any
    // thread, touches nothing shared), finish (quick).
    struct Login {
        QString nick;
        QByteArray password;
        QByteArray salt;
        int iterations = 0;
        bool known = false; // a registered nick: the hash is compared; else it registers
    };

    // iterations: PBKDF2 rounds for new hashes (tests use few).
    explicit LocalAccounts(const QString& dataDir, int iterations = 100000);

    // Reads accounts.json; false when it exists but cannot be read (nothing is then overwritten).
    bool load();
    // Registers a new nick or checks the password of a known one; id gets the account's id.
    Result login(const QString& nick, const QByteArray& password, uint32_t* id = nullptr);
    // Granted when the login may go on to its hash; else the refusal.
    Result beginLogin(const QString& nick, const QByteArray& password, Login* login) const;
    Result finishLogin(const Login& login, const QByteArray& hash, uint32_t* id = nullptr);

    bool find(const QString& nick, Account* out) const;
    bool findId(uint32_t id, Account* out) const;
    QString nickOf(uint32_t id) const;
    int count() const;

    void setStaffNick(const QString& nick);
    bool isStaff(uint32_t id) const;

    // Run on the hashing thread before each hash of a server login: tests hold a login there.
    std::function<void()> hashGate;

    // A nick that may log in or be made: storable and free of markup characters.
    static bool validNick(const QString& nick);
    static QByteArray hashPassword(const QByteArray& password, const QByteArray& salt, int iterations);

private:
    static bool storableNick(const QString& nick);
    bool saveLocked() const;
    static QString key(const QString& nick) { return nick.toLower(); }

    QString m_File;
    int m_Iterations;
    mutable QMutex m_Mutex;
    QHash<QString, Account> m_Accounts; // by lower-case nick
    QHash<uint32_t, QString> m_ById;
    uint32_t m_NextId = 1001;
    QString m_StaffNick;
    bool m_Loaded = false;
};
