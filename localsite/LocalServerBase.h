#pragma once
// What the lobby servers and the friends server of the local site share: the comm server on
// 127.0.0.1 (QVL_Server: listening, handshake, the generic commands), account
// checks at login (the password hashed on a worker thread, the answer back on the server's thread),
// the members logged in on its slots, connections that do not log in in time closed, and sending one
// command to a member, whose connection is dropped once too much waits to go out on it, and the
// rates of what members relay through the server.

#include "LocalAccounts.h"
#include "QVL_Server.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>

class LocalAccounts;
class QTcpSocket;
class QVL_Cmd;

class LocalServerBase : public QVL_Server
{
public:
    // Kinds of relayed lines, each with a rate of its own for each member.
    enum class Relay { Chat, Sound, Score, Notice };
    static constexpr int kRelayKinds = 4;
    struct RelayRate {
        std::deque<int64_t> times; // machine clock (ms) of the lines passed on within the window
        int64_t lastHeld = -1;  // when the last line over the rate was held back (-1: never)
    };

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
        RelayRate rates[kRelayKinds];
    };
    using Fill = std::function<void(QVL_Cmd*)>;

    static constexpr int kSlots = 48;
    static constexpr int kLoginTimeoutMs = 5000;
    // A member who does not read his socket: past this much waiting for him, his connection is dropped.
    static constexpr int64_t kMaxQueuedBytes = 1024 * 1024;

    // Lines a member may relay in a window: room and table chat together (friends lines alike), table
    // sounds (the client plays one per 2 s at most), score reports (one per move or game end), and
    // notices of seats, tables, stored matches, status and conversations (a click each). Past them
    // lines are held back. All the lines relayed by everyone together are bounded too, so that what
    // one member gets in a 10-s stall of his client stays well under kMaxQueuedBytes. Game messages
    // are the game's own: an honest client sends a whole match log at once.
    static constexpr int64_t kRelayWindowMs = 5000;
    static constexpr int kChatLines = 10;
    static constexpr int kSoundLines = 5;
    static constexpr int kScoreLines = 5;
    static constexpr int kNoticeLines = 20;
    static constexpr int64_t kRelayBytes = 192 * 1024;
    // Longest text relayed: a chat line (the client's input takes far more), a sound's label, a score.
    static constexpr int kMaxLineBytes = 4096;
    static constexpr int kMaxSoundBytes = 64;
    static constexpr int kMaxScoreBytes = 512;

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

    // Bytes that wait to go out on the connection or to be acknowledged by its peer (counted up to
    // a little past kMaxQueuedBytes).
    static int64_t QueuedBytes(const QVL_Conn* conn);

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

    // Whether a relayed line of this kind, bytes long as each member gets it, may go on now; counted
    // when it does. A held-back line sets *tell on the first of a burst (the burst ends after a whole
    // window with none held back) and *busy when it is the server's bound, not the member's, that holds it.
    bool MayRelay(Member& m, Relay kind, int64_t bytes, bool* tell, bool* busy);
    // What the sender of a chat line is told when it is held back (busy: by the bound of where, "the
    // room" say, rather than his own rate), or refused for its length.
    static QByteArray HeldBackText(bool busy, const char* where);
    static QByteArray LongLineText();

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
    struct Relayed {
        int64_t when = 0;
        int64_t bytes = 0;
    };
    std::deque<Relayed> m_Relayed; // every member's relayed lines within the window
    int64_t m_RelayedBytes = 0;
};
