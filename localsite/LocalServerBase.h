#pragma once
// What the lobby servers and the friends server of the local site share: the comm server on
// 127.0.0.1 (QVL_Server: listening, handshake, the generic commands), account
// checks at login (the password hashed on a worker thread, the answer back on the server's thread),
// the members logged in on its slots, connections that do not log in in time closed, and sending one
// command to a member, whose connection is dropped once too much waits to go out on it.

#include "LocalAccounts.h"
#include "QVL_Server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class LocalAccounts;
class QTcpSocket;
class QVL_Cmd;

class LocalServerBase : public QVL_Server
{
public:
    struct Member {
        QVL_Conn* conn = nullptr;
        uint32_t id = 0;
        QByteArray nick;
        uint32_t permissions = 0;
        uint16_t sortWeight = 0;
        uint16_t icon = 0;
        bool staff = false;
        bool entered = false;
        int32_t status = CS_ONLINE; // online status as the member set it
        int64_t gagEnd = 0;         // comm date until which the member may not chat
    };
    using Fill = std::function<void(QVL_Cmd*)>;

    static constexpr int kSlots = 48;
    static constexpr int kLoginTimeoutMs = 5000;
    // A member who does not read his socket: past this much waiting for him, his connection is dropped.
    static constexpr int64_t kMaxQueuedBytes = 1024 * 1024;

    LocalServerBase(LocalAccounts* accounts, uint32_t serverId, QString name);

    // One poll of the comm object, then the members whose connections have gone are let go and the
    // connections that have not logged in within the login time are closed.
    void Tick();
    void SetLoginTimeoutMs(int ms) { m_LoginTimeoutMs = ms; }

    const QString& Name() const { return m_Name; }
    Member* FindMember(uint32_t id);
    Member* FindMemberByNick(const QByteArray& nick);
    QList<Member*> Members();

    // One packet with one command to the member's connection: from (0 = the server), broadcast
    // kind and to-id as the packet header carries them. Past kMaxQueuedBytes queued for the
    // connection it is dropped as a lost one (after the current poll).
    bool Send(Member& m, const Fill& fill, uint32_t from = 0, uint8_t kind = BT_DIRECT, uint32_t to = 0xFFFFFFFFu);

    int HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn) override;
    int HandleConnectionClosed(QVL_Conn* conn) override;

protected:
    // The login grant and what follows it (room information).
    virtual void OnLoggedIn(Member& m) = 0;
    virtual void OnCommand(QVL_Packet* packet, QVL_Cmd* cmd, Member& m) = 0;
    // The member has gone (goodbye, drop, boot, a second login elsewhere).
    virtual void OnLeave(const Member& m) = 0;
    virtual uint32_t PermissionsFor(bool staff) const = 0;
    // The grant's lobby name and lobby-type word.
    virtual QByteArray LobbyName() const = 0;
    virtual uint32_t LobbyType() const { return 0; }

    // Bytes that wait to go out on the connection or to be acknowledged by its peer.
    static int64_t QueuedBytes(const QVL_Conn* conn);
    // Closed after the current poll, so that nothing is torn down under the receive loop.
    void CloseLater(QVL_Conn* conn);
    void Refuse(QVL_Conn* conn, const QByteArray& nick, const char* text);
    static void Trace(const char* fmt, ...);

    LocalAccounts* m_Accounts;

private:
    // A connection that has not logged in: when it came (machine clock, ms) on which socket, and the
    // number of its login while the password is hashed (0: none).
    struct Waiting {
        QTcpSocket* socket = nullptr;
        int64_t since = 0;
        uint64_t login = 0;
    };

    void HandleLogin(QVL_Cmd* cmd, QVL_Conn* conn);
    void FinishLogin(QVL_Conn* conn, uint64_t login, const LocalAccounts::Login& check, const QByteArray& hash);
    void CloseLateLogins();
    void Drop(QVL_Conn* conn);

    QString m_Name;
    QHash<QVL_Conn*, Member> m_Members;
    QList<QVL_Conn*> m_ToClose;
    QHash<QVL_Conn*, Waiting> m_Waiting;
    uint64_t m_LastLogin = 0;
    int m_LoginTimeoutMs = kLoginTimeoutMs;
    QObject m_Hashing; // parent of the watchers of the logins being hashed
};
