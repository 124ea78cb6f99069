#pragma once
// The local site's web server (cpp-httplib behind a front of its own, 127.0.0.1 only): the status
// request, the site login with its session cookie and the lobby listing that needs it, the block
// check, the bot engine relay, and the pages the client opens in the browser. Unknown paths get
// 404, requests that lack their fields 400; every 400 is logged with its reason.
// Sessions are bounded: the oldest goes when there are too many, and each ends after its lifetime.
// Each request must arrive whole (head and body) within its deadline, and a body needs a length.
// Logins (each a slow password hash) have a queue and some of the workers of their own, so that the
// other requests never wait behind them; those are never refused for want of a worker.

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

class LocalAccounts;
class LocalBotRelay;
class LocalHttpFront;

namespace httplib
{
class Server;
}

class LocalWebServer
{
public:
    struct Room {
        QByteArray name;
        QByteArray options;
        int roomType = 1;
        uint16_t port = 0;
    };

    static constexpr int kMaxSessions = 256;
    // Client sockets open at once (waiting for their request, queued or being answered); to make room,
    // connections that have sent nothing are closed, and with none the rest wait to be taken.
    static constexpr int kMaxOpen = 128;
    // Logins waiting for a worker; past it a login is answered 503 with a time to come back.
    static constexpr int kMaxQueuedLogins = 32;
    static constexpr int64_t kSessionLifetimeMs = 24LL * 60 * 60 * 1000;

    LocalWebServer(LocalAccounts* accounts, LocalBotRelay* relay, QVector<Room> rooms);
    ~LocalWebServer();

    // Binds 127.0.0.1 at port (0: any free port) and serves on threads of its own.
    bool Start(uint16_t port);
    void Stop();
    uint16_t Port() const { return m_Port; }

    void SetSessionLimits(int maxSessions, int64_t lifetimeMs);
    // How long an idle kept-alive connection stays open (seconds, 0: closed once answered); before Start.
    void SetKeepAliveTimeout(int seconds) { m_KeepAliveSeconds = seconds; }
    // How long a request may take to arrive whole, head and body (seconds); before Start.
    void SetRequestDeadline(int seconds) { m_DeadlineSeconds = seconds; }
    int SessionCount() const;

    // The comm side reports each room's population; the listing shows it.
    void SetPopulation(int room, int people);

    QByteArray ListingText(const QString& search) const;
    QByteArray StatusText(const QString& nick, int id) const;

private:
    struct Session {
        uint32_t id = 0;
        int64_t since = 0; // machine clock, ms
        uint64_t serial = 0;
    };

    void Routes();
    // With m_Mutex held: sessions past their lifetime are let go.
    void ExpireSessions(int64_t now);
    void AddSession(const QByteArray& token, uint32_t id);
    bool KnownSession(const QByteArray& token);

    LocalAccounts* m_Accounts;
    LocalBotRelay* m_Relay;
    QVector<Room> m_Rooms;
    std::unique_ptr<httplib::Server> m_Server;
    std::unique_ptr<LocalHttpFront> m_Front;
    uint16_t m_Port = 0;
    mutable QMutex m_Mutex;
    QVector<int> m_Population;
    QHash<QByteArray, Session> m_Sessions; // by cookie value
    uint64_t m_LastSession = 0;
    int m_MaxSessions = kMaxSessions;
    int64_t m_SessionLifetimeMs = kSessionLifetimeMs;
    int m_KeepAliveSeconds = 5;
    int m_DeadlineSeconds = 10;
};
