/*
 * Runs the login and membership side of a comm server and leaves the commands of logged-in members
 * to the derived class. Tick polls; a command reaches HandleCommand, which starts a login or
 * passes it to OnCommand. A login has its password hashed on a worker thread and comes back
 * through FinishLogin, which creates the member and calls OnLoggedIn. Closing is deferred:
 * CloseLater only queues a connection, and Tick drops its member and closes it after the poll.
 * Outgoing commands are built in the shared m_pOutPacket, so each must be sent and reset before
 * the next is begun.
 */
#include "LocalServerBase.h"

#include "LocalAccounts.h"
#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_CommClock.h"
#include "QVL_CommandIds.h"
#include "QVL_Packet.h"

#include <QFutureWatcher>
#include <QTcpSocket>
#include <QtConcurrent>

#include <cstdarg>
#include <cstdio>

namespace
{
// Whole milliseconds, cut rather than rounded: 3 s and 45678 microseconds give 3045.
int64_t nowMs()
{
    const QVL_MachineTime t = QVL_MachineNow();
    return t.seconds * 1000 + t.micros / 1000;
}
} // namespace

LocalServerBase::LocalServerBase(LocalAccounts* accounts, uint32_t serverId, QString name)
    : QVL_Server(serverId, kSlots), m_Accounts(accounts), m_Name(std::move(name))
{
}

// Callers leave the newline off; it is added here.
void LocalServerBase::Trace(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stderr, fmt, args);
    va_end(args);
    std::fputc('\n', stderr);
}

void LocalServerBase::Tick()
{
    Poll();
    // Collected first, because Drop erases from m_Members and would upset the iteration.
    QList<QVL_Conn*> gone;
    for (auto it = m_Members.begin(); it != m_Members.end(); ++it) {
        QVL_Conn* c = it.key();
        // A differing id means the slot no longer belongs to the member recorded for it.
        if (c->m_PlayerId != it->id || !QVL_IsWorkingState(c->m_State))
            gone << c;
    }
    for (QVL_Conn* c : gone) {
        Drop(c);
        if (QVL_IsLostState(c->m_State) || c->m_State == CS_FAILED)
            c->CloseConnection(true);
    }
    // Runs before the queue is taken, so a connection found late is closed in this same tick.
    CloseLateLogins();
    // Taken as a copy and cleared: a closing queued from OnLeave while the loop below runs waits
    // for the next tick instead of changing the list being walked.
    const QList<QVL_Conn*> closing = m_ToClose;
    m_ToClose.clear();
    for (QVL_Conn* c : closing) {
        Drop(c);
        m_Waiting.remove(c);
        if (c->m_State != CS_FREE)
            c->CloseConnection(true);
    }
}

void LocalServerBase::CloseLateLogins()
{
    // A slot held by a connection that never logs in keeps a member out once all are taken.
    const int64_t now = nowMs();
    for (int i = 0; i < GetNumConnections(); ++i) {
        QVL_Conn* c = GetConn(i);
        if (c->m_State == CS_FREE || m_Members.contains(c)) {
            m_Waiting.remove(c);
            continue;
        }
        auto it = m_Waiting.find(c);
        // First sight of the connection, or a new socket in a reused slot: its time starts afresh.
        if (it == m_Waiting.end() || it->socket != c->m_pSocket) {
            m_Waiting.insert(c, Waiting{c->m_pSocket, now, 0});
            continue;
        }
        // With the default 5000 ms, a connection first seen at 10000 is closed by the first tick
        // at 15000 or later.
        if (it->login != 0 || now - it->since < m_LoginTimeoutMs || m_ToClose.contains(c))
            continue; // a login being hashed is answered first
        Trace("[%s] slot %d: no login within %d ms, closed", qPrintable(m_Name), c->m_SlotIndex, m_LoginTimeoutMs);
        m_Waiting.erase(it);
        CloseLater(c);
    }
}

void LocalServerBase::Drop(QVL_Conn* conn)
{
    auto it = m_Members.find(conn);
    if (it == m_Members.end())
        return;
    // Copied and erased before OnLeave, so lookups made there no longer find the member, and a
    // second Drop of the same connection does nothing.
    const Member m = *it;
    m_Members.erase(it);
    Trace("[%s] %s (%u) left", qPrintable(m_Name), m.nick.constData(), m.id);
    OnLeave(m);
}

void LocalServerBase::CloseLater(QVL_Conn* conn)
{
    if (!m_ToClose.contains(conn))
        m_ToClose << conn;
}

// The pointer leads into m_Members: do not hold it across a login or a leave, which change the
// hash.
LocalServerBase::Member* LocalServerBase::FindMember(uint32_t id)
{
    for (Member& m : m_Members)
        if (m.id == id)
            return &m;
    return nullptr;
}

LocalServerBase::Member* LocalServerBase::FindMemberByNick(const QByteArray& nick)
{
    for (Member& m : m_Members)
        if (m.nick.compare(nick, Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

QList<LocalServerBase::Member*> LocalServerBase::Members()
{
    QList<Member*> out;
    for (Member& m : m_Members)
        out << &m;
    return out;
}

// fill works on the shared packet, so it must not call Send itself. False can also mean that the
// packet was accepted but took the queue past its limit; the connection is then set to close.
bool LocalServerBase::Send(Member& m, const Fill& fill, uint32_t from, uint8_t kind, uint32_t to)
{
    QVL_Conn* c = m.conn;
    if (!c || !QVL_IsWorkingState(c->m_State) || m_ToClose.contains(c))
        return false;
    // The default to becomes the member's own id. Another value, 0 included, goes into the header
    // as given, though the packet still travels on this member's connection.
    InitPacketTo(m_pOutPacket, to == 0xFFFFFFFFu ? m.id : to, kind, nullptr, from);
    fill(m_pOutPacket->NewCommand());
    const int sent = c->SendPacketHere(m_pOutPacket);
    m_pOutPacket->Reset();
    if (sent >= 0 && QueuedBytes(c) > kMaxQueuedBytes) {
        Trace("[%s] %s (%u) reads nothing: more than %lld bytes wait for him, dropped", qPrintable(m_Name),
              m.nick.constData(), m.id, static_cast<long long>(kMaxQueuedBytes));
        CloseLater(c);
        return false;
    }
    return sent >= 0;
}

int64_t LocalServerBase::QueuedBytes(const QVL_Conn* conn)
{
    int64_t n = conn->m_pSocket ? conn->m_pSocket->bytesToWrite() : 0;
    // Only the unsent part of a buffer counts: 500 used with 200 sent adds 300. qMin keeps a send
    // position beyond the used length from making the sum smaller.
    for (const QVL_Buffer* b = conn->m_pOutQueue; b; b = b->m_pNext)
        n += b->m_UsedLength - qMin(b->m_SendPos, b->m_UsedLength);
    for (const QVL_Packet* p = conn->m_pPendingFirst; p; p = p->m_pNext)
        n += p->m_TotalLength;
    // Sent, and kept until the peer acknowledges it.
    for (const QVL_Buffer* b = conn->m_pAckFirst; b && n <= kMaxQueuedBytes; b = b->m_pNext)
        n += b->m_UsedLength;
    return n;
}

// With the present constants the second text speaks of lines beyond 10 in 5 seconds. It is built
// from the chat rate, so it does not fit the other kinds.
QByteArray LocalServerBase::HeldBackText(bool busy, const char* where)
{
    if (busy)
        return QByteArray("The ") + where + " is too busy: your line was not passed on. Try again in a few seconds.";
    return "You are chatting too fast: lines beyond " + QByteArray::number(kChatLines) + " in " +
           QByteArray::number(qlonglong(kRelayWindowMs / 1000)) + " seconds are not passed on.";
}

QByteArray LocalServerBase::LongLineText()
{
    return "Your line was not passed on: a line may hold at most " + QByteArray::number(kMaxLineBytes) +
           " bytes of text.";
}

// Two sliding windows decide: the member's own lines of this kind, and the bytes of everyone's
// lines together. A line held back enters neither, so a sender who keeps going gets lines through
// again as older ones expire.
bool LocalServerBase::MayRelay(Member& m, Relay kind, int64_t bytes, bool* tell, bool* busy)
{
    static constexpr int kLines[kRelayKinds] = {kChatLines, kSoundLines, kScoreLines, kNoticeLines};
    RelayRate& rate = m.rates[int(kind)];
    const int64_t now = nowMs();
    while (!rate.times.empty() && now - rate.times.front() >= kRelayWindowMs)
        rate.times.pop_front();
    while (!m_Relayed.empty() && now - m_Relayed.front().when >= kRelayWindowMs) {
        m_RelayedBytes -= m_Relayed.front().bytes;
        m_Relayed.pop_front();
    }
    const bool withinRate = int(rate.times.size()) < kLines[int(kind)];
    *busy = false;
    // An eleventh chat line within 5000 ms fails the rate. With 196000 bytes counted, a line of
    // 700 fails the common bound of 196608 even if its sender had relayed nothing before.
    if (withinRate && m_RelayedBytes + bytes <= kRelayBytes) {
        rate.times.push_back(now);
        m_Relayed.push_back(Relayed{now, bytes});
        m_RelayedBytes += bytes;
        *tell = false;
        return true;
    }
    *busy = withinRate;
    // A steady flood is one burst: lines passing in between do not end it.
    *tell = rate.lastHeld < 0 || now - rate.lastHeld >= kRelayWindowMs;
    // Moved on by each held line: with holds at 0, 3000 and 6000 ms only the first is told, since
    // the next notice needs 5000 ms without a hold.
    rate.lastHeld = now;
    if (*tell)
        Trace("[%s] %s: relayed lines held back (%s)", qPrintable(m_Name), m.nick.constData(),
              *busy ? "the server's bound" : "the member's rate");
    return false;
}

// Writes to the connection directly, since no Member exists for it yet. The refusal is a login
// grant with id 0 and the reason as text; the close waits for Tick.
void LocalServerBase::Refuse(QVL_Conn* conn, const QByteArray& nick, const char* text)
{
    InitPacketTo(m_pOutPacket, conn->m_PlayerId, BT_DIRECT, nullptr, 0);
    m_pOutPacket->NewCommand()->SetCommand_3S3L3W(CM_GRANT_LOGIN, nick.constData(), text, LobbyName().constData(), 0, 0,
                                                  2, 0, 0, 0);
    conn->SendPacketHere(m_pOutPacket);
    m_pOutPacket->Reset();
    CloseLater(conn);
}

void LocalServerBase::HandleLogin(QVL_Cmd* cmd, QVL_Conn* conn)
{
    char* nick = nullptr;
    char* password = nullptr;
    const bool read = conn->m_CommVersion >= 8
                          ? cmd->GetCommand_3S2L(cmd->m_CmdId, &nick, &password, nullptr, nullptr, nullptr)
                          : cmd->GetCommand_2SX2L(cmd->m_CmdId, &nick, &password, nullptr, nullptr, nullptr);
    if (!read || !nick || !password) {
        Trace("[%s] unreadable login on slot %d", qPrintable(m_Name), conn->m_SlotIndex);
        CloseLater(conn);
        return;
    }
    // value() inserts nothing, so the test leaves no empty record behind. A repeated login is
    // ignored without an answer.
    if (m_Members.contains(conn) || m_Waiting.value(conn).login != 0)
        return; // one login per connection
    LocalAccounts::Login check;
    const LocalAccounts::Result r = m_Accounts->beginLogin(QString::fromLatin1(nick), QByteArray(password), &check);
    if (r == LocalAccounts::Result::BadNick)
        return Refuse(conn, QByteArray(nick), "That nick cannot be used here.");
    if (r != LocalAccounts::Result::Granted)
        return Refuse(conn, QByteArray(nick), "The site cannot store accounts at the moment.");
    // The hash takes a good part of a second: it runs on a worker thread while this server goes on
    // serving, and its result comes back here through the watcher's signal.
    Waiting& waiting = m_Waiting[conn];
    // A login can arrive before CloseLateLogins has seen the connection, or the record may still
    // describe an earlier socket of the slot.
    if (waiting.socket != conn->m_pSocket)
        waiting = Waiting{conn->m_pSocket, nowMs(), 0};
    // Numbers start at 1, as 0 means that no login is being hashed. The lambda keeps its own copy
    // to tell this login from a later one on the same slot.
    const uint64_t login = waiting.login = ++m_LastLogin;
    auto* watcher = new QFutureWatcher<QByteArray>(&m_Hashing);
    // Connected before setFuture, so a hash that ends at once is still noticed. With m_Hashing as
    // the context, the lambda runs on that object's thread and is disconnected when it is
    // destroyed.
    QObject::connect(watcher, &QFutureWatcherBase::finished, &m_Hashing, [this, watcher, conn, login, check] {
        watcher->deleteLater();
        FinishLogin(conn, login, check, watcher->result());
    });
    const std::function<void()> gate = m_Accounts->hashGate;
    // The worker gets copies of gate and check, so it touches no member of the server.
    watcher->setFuture(QtConcurrent::run([gate, check] {
        if (gate)
            gate();
        return LocalAccounts::hashPassword(check.password, check.salt, check.iterations);
    }));
}

void LocalServerBase::FinishLogin(QVL_Conn* conn, uint64_t login, const LocalAccounts::Login& check,
                                  const QByteArray& hash)
{
    // The connection may have gone, or its slot be another's, while the password was hashed.
    auto waiting = m_Waiting.find(conn);
    if (waiting == m_Waiting.end() || waiting->login != login || waiting->socket != conn->m_pSocket)
        return;
    waiting->login = 0;
    if (!QVL_IsWorkingState(conn->m_State) || m_ToClose.contains(conn))
        return;
    const QByteArray nickText = check.nick.toLatin1();
    uint32_t id = 0;
    const LocalAccounts::Result r = m_Accounts->finishLogin(check, hash, &id);
    if (r == LocalAccounts::Result::WrongPassword)
        return Refuse(conn, nickText, "That nick is registered with another password.");
    if (r == LocalAccounts::Result::BadNick)
        return Refuse(conn, nickText, "That nick cannot be used here.");
    if (r == LocalAccounts::Result::StoreFailed)
        return Refuse(conn, nickText, "The site cannot store accounts at the moment.");
    m_Waiting.erase(waiting);

    if (Member* old = FindMember(id)) {
        // The same member again: the newer login wins.
        QVL_Conn* oldConn = old->conn;
        // The notice goes before CloseLater, since Send refuses a connection already queued for
        // closing. Drop runs OnLeave for the old login before the new member is stored, so one id
        // does not stand in m_Members twice.
        Send(*old,
             [](QVL_Cmd* c) { c->SetCommand_2S(CM_DISCONNECT, "You have logged in again elsewhere.", "Logging Out"); });
        Drop(oldConn);
        CloseLater(oldConn);
    }
    LocalAccounts::Account account;
    m_Accounts->findId(id, &account);
    Member m;
    m.conn = conn;
    m.id = id;
    m.nick = account.nick.toLatin1();
    m.staff = m_Accounts->isStaff(id);
    m.permissions = PermissionsFor(m.staff);
    m.sortWeight = m.staff ? 90 : 10;
    m.icon = 0;
    // Tick and HandleCommand compare this id with the Member's; if they differed, the member would
    // be dropped at the next tick.
    conn->m_PlayerId = id;
    conn->m_State = CS_LOGGED_IN;
    conn->m_Permissions = m.permissions;
    QVL_Conn::SetText(conn->m_pPlayerName, m.nick.constData());
    Member& stored = m_Members[conn] = m;
    Trace("[%s] %s (%u) logged in%s", qPrintable(m_Name), m.nick.constData(), id,
          r == LocalAccounts::Result::Registered ? " (new account)" : "");
    const QByteArray lobby = LobbyName();
    const uint32_t type = LobbyType();
    // The grant goes out ahead of whatever OnLoggedIn sends.
    Send(stored, [&](QVL_Cmd* c) {
        c->SetCommand_3S3L3W(CM_GRANT_LOGIN, m.nick.constData(), "", lobby.constData(), m.id, type, m.permissions,
                             m.sortWeight, m.icon, 100);
    });
    OnLoggedIn(stored);
}

// Relogins and server logins are dealt with here and reach neither the base class nor OnCommand.
// Other commands go to the base class first and then, for members, on to OnCommand as well, so the
// derived class must put up with commands already handled.
int LocalServerBase::HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn)
{
    if (!cmd || !conn || !packet)
        return QVL_Server::HandleCommand(packet, cmd, conn);
    const uint16_t id = cmd->m_CmdId;
    if (id == CM_RELOGIN) {
        // Sessions are not carried over: the client is told to log in anew.
        InitPacketTo(m_pOutPacket, packet->m_FromId, BT_DIRECT, nullptr, 0);
        m_pOutPacket->NewCommand()->SetCommand_3S3L3W(CM_GRANT_LOGIN, "", "", "", packet->m_FromId, 0, 4, 0, 0, 0);
        conn->SendPacketHere(m_pOutPacket);
        m_pOutPacket->Reset();
        return 0;
    }
    if (id == CM_MASTER_LOGIN || id == CM_MASTER_RELOGIN) {
        CloseLater(conn); // no server-to-server links here
        return 0;
    }
    // The generic commands (heartbeats, goodbye, pings) first.
    QVL_Server::HandleCommand(packet, cmd, conn);
    // The base class may have ended the connection while handling the command; a login or member
    // command must not be run on a slot that is free or about to close.
    if (id == CM_GOODBYE || conn->m_State == CS_FREE || m_ToClose.contains(conn))
        return 0;
    if (id == CM_LOGIN) {
        HandleLogin(cmd, conn);
        return 0;
    }
    auto it = m_Members.find(conn);
    if (it == m_Members.end() || it->id != conn->m_PlayerId)
        return 0; // nothing but a login before a login
    OnCommand(packet, cmd, *it);
    return 0;
}

int LocalServerBase::HandleConnectionClosed(QVL_Conn* conn)
{
    // Drop does nothing if the member was let go earlier. Removing the waiting record makes
    // FinishLogin discard a hash that is still running.
    Drop(conn);
    m_Waiting.remove(conn);
    return QVL_Server::HandleConnectionClosed(conn);
}
