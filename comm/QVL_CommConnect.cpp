// Connection management of the comm object: starting, driving and finding upstream connections, the base
// closed hook, slot bookkeeping, and the server side's listening and accepting.
#include "QVL_Comm_Api.h"

#include "FileTransfer.h"
#include "QVL_CommDiag.h"
#include "QVL_CommHelpers.h"
#include "QVL_Packet.h"
#include "QVL_Pools.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <cstdlib>

namespace
{
using QVL_Helpers::nameOrEmpty;
} // namespace

// Takes a slot, clears what its last user left, notes the address as the upstream to return to,
// and makes the first DoConnect step. The result is 0 on every path, so progress has to be read
// from the slot's state.
int QVL_Comm_Api::ConnectUpstream(uint32_t id, const char* address, uint16_t port)
{
    if (QVL_CommErrorNumber != 0)
        return 0;
    if (m_MyId == 0) {
        QVL_Comm_Error("***Error!!! QVL_Comm not yet initialized, returning from ConnectUpstream\n", 0);
        return 0;
    }
    // The lowest free or failed slot wins. Failed slots count as usable because a refused attempt
    // ends as CS_FAILED below and would otherwise stay occupied.
    QVL_Conn* c = nullptr;
    for (int i = 0; i < m_NumConnections && !c; ++i)
        if (m_pConnections[i].m_State == CS_FREE || m_pConnections[i].m_State == CS_FAILED)
            c = &m_pConnections[i];
    if (!c) {
        QVL_Comm_Error("***Error!!! ConnectUpstream, too many open connections.  Request ignored\n", 0);
        return 0;
    }
    if (!address) {
        QVL_Comm_Error("*Warning! ConnectUpstream, null ip address, ignoring request\n", 0);
        return 0;
    }
    if (port == 0) {
        QVL_Comm_Error("*Warning! ConnectUpstream, null tcp_port address, ignoring request\n", 0);
        return 0;
    }
    c->m_PlayerId = id;
    QVL_Conn::SetText(c->m_pAddress, address);
    c->m_Port = port;
    c->m_Options = 0;
    // A failed slot may still carry the lists of its last connection. Each pointer is nulled and
    // its count zeroed along with the free, so that later loops find nothing to read.
    std::free(c->m_pTableList);
    c->m_pTableList = nullptr;
    c->m_TableListLength = 0;
    c->RemoveAllFriends();
    c->RemoveAllBlocked();
    std::free(c->m_pConvos);
    c->m_pConvos = nullptr;
    c->m_NumConvos = 0;
    c->m_MissedHeartbeats = 0;
    c->m_Upstream = 1;
    c->m_ActivityTime = m_PollDate;
    c->m_Retired = 0;
    c->m_NextPacketNum = 1;
    if (c->m_pPendingFirst)
        QVL_Conn::m_pPacketPool->free_packet(c->m_pPendingFirst);
    c->m_pPendingFirst = c->m_pPendingLast = nullptr;
    c->m_CommVersion = 8;
    // ReconnectUpstream passes m_pUpstreamAddress itself; comparing the pointers avoids replacing
    // the field with its own text.
    if (address != m_pUpstreamAddress)
        SetOwnedText(m_pUpstreamAddress, address);
    m_UpstreamPort = port;
    m_UpstreamEnabled = 1;
    QVL_Comm_Error("Attempting to connect upstream on a new connection.\n", 0);
    // Positive results are the hard failures: no address, or a socket that is down. Zero is a
    // finished handshake, and negative values leave the slot to DoConnect's own handling or to a
    // later call.
    if (DoConnect(c->m_SlotIndex) >= 1) {
        QVL_Comm_Error("**Error!! Connect upstream but a non-handshake error. Closing and  will try to reconnect in "
                       "poll\n",
                       0);
        c->CloseConnection(false);
        // Set after the close so that CS_FAILED is the state that remains and the slot can be
        // picked again.
        c->m_State = CS_FAILED;
    }
    return 0;
}

// Moves one slot as far towards a working connection as it can get now, and is called again to go
// on from the state it left. Returns 0 when the handshake ends in a working state, -1 for a bad
// slot, an attempt still under way or a handshake without a working state, -2 after a timeout, 1
// without an address and 2 when the socket is down.
int QVL_Comm_Api::DoConnect(int slot)
{
    if (slot < 0 || slot >= m_NumConnections)
        return -1;
    QVL_Conn* c = &m_pConnections[slot];
    const int32_t base = QVL_StateBase(c->m_State);
    // These states need a new socket. A slot that is already connecting or in the handshake skips
    // this block and keeps the socket it has.
    if (base <= CS_CLOSING && base != CS_LOST_UPSTREAM) {
        if (!c->m_pAddress)
            return 1;
        c->ReleaseSocket();
        auto* socket = new QTcpSocket();
        socket->connectToHost(QString::fromLatin1(c->m_pAddress), c->m_Port, QIODevice::ReadWrite,
                              QAbstractSocket::AnyIPProtocol);
        c->m_pSocket = socket;
        WatchSocket(socket);
        c->m_State = CS_CONNECTING;
        c->m_Attempts = 0;
        // Backdating by one second makes the age start at 1. An attempt begun at poll date 100
        // stores 99 and is given up at 109, when the difference reaches 10.
        c->m_ActivityTime = m_PollDate - 1;
    }
    if (c->m_State == CS_CONNECTING) {
        if (m_PollDate - c->m_ActivityTime >= 10) {
            c->CloseConnection(true);
            c->Reset();
            return -2;
        }
        const QAbstractSocket::SocketState state =
            c->m_pSocket ? c->m_pSocket->state() : QAbstractSocket::UnconnectedState;
        // connectToHost works in the background, so being unconnected here means the attempt has
        // ended, for example by a refusal. Host lookup and connecting are normal waiting states
        // and give -1 below.
        if (state == QAbstractSocket::UnconnectedState || state == QAbstractSocket::ClosingState)
            return 2;
        if (state != QAbstractSocket::ConnectedState)
            return -1;
        QVL_Comm_Error("DoConnect: Handshaking at Stage 1\n", 3);
        c->m_State = CS_HANDSHAKE_START;
        c->m_ActivityTime = m_PollDate - 1;
        c->m_Attempts = 0;
    }
    // Zero means the handshake needs another call. Otherwise it has ended, and the slot's state
    // tells whether it succeeded.
    if (c->HandshakeUpstream() == 0)
        return -1;
    if (QVL_IsWorkingState(c->m_State)) {
        QVL_Comm_Errorf(3, "DoConnect: Successfull handshake for %d(%x) on ip %s:%d\n", c->m_PlayerId, c->m_PlayerId,
                        nameOrEmpty(c->m_pAddress), c->m_Port);
        m_HaveUpstream = 1;
        HandleNewUpstream(c);
        return 0;
    }
    QVL_Comm_Errorf(3, "DoConnect: Failed handshake for %d(%x) on ip %s:%d\n", c->m_PlayerId, c->m_PlayerId,
                    nameOrEmpty(c->m_pAddress), c->m_Port);
    return -1;
}

// Lets socket activity start a poll early. The watch object is the context of both connections, so
// destroying it disconnects the lambdas that hold this object's pointer.
void QVL_Comm_Api::WatchSocket(QTcpSocket* socket)
{
    if (!m_pSocketWatch)
        m_pSocketWatch = std::make_unique<QObject>();
    const auto wake = [this] {
        // Within a poll the signal is merely noted, which keeps the hook from starting another
        // poll inside the running one.
        if (m_InPoll)
            m_WakeAfterPoll = true;
        else if (m_SocketActivityHook)
            m_SocketActivityHook();
    };
    QObject::connect(socket, &QTcpSocket::connected, m_pSocketWatch.get(), wake);
    QObject::connect(socket, &QIODevice::readyRead, m_pSocketWatch.get(), wake);
}

// Tries to bring the upstream link back, one step per call: first an existing login is accepted,
// then an attempt under way is continued, and last a lost slot is retried on a fresh one. Returns
// 1 just when this call completes the link; an upstream that was already there gives 0.
int QVL_Comm_Api::ReconnectUpstream()
{
    if (!m_pConnections) {
        m_LostConnections = 0;
        ConnectUpstream(m_UpstreamId, m_pUpstreamAddress, m_UpstreamPort);
        return 0;
    }
    for (int i = 0; i < m_NumConnections; ++i) {
        const QVL_Conn& c = m_pConnections[i];
        if (c.m_Upstream && (c.m_PlayerId & QVL_ServerIdBit) && QVL_IsLoggedInOrLive(c.m_State)) {
            m_HaveUpstream = 1;
            m_LostConnections = 0;
            return 0;
        }
    }
    int lostIndex = -1;
    // An attempt under way takes precedence, so that repeated calls do not open a second socket
    // beside it. Scanning downwards while overwriting lostIndex leaves the lowest lost slot as the
    // candidate.
    for (int i = m_NumConnections - 1; i >= 0; --i) {
        QVL_Conn* c = &m_pConnections[i];
        const int32_t base = QVL_StateBase(c->m_State);
        if (base == CS_CONNECTING || base == CS_HANDSHAKE_START || base == CS_HANDSHAKE_WAIT) {
            if (DoConnect(i) != 0)
                return 0;
            if (m_LostConnections > 0)
                m_LostConnections--;
            c->m_Attempts = 0;
            // The internal packet is shared, so it is emptied before the ack to drop leftovers and
            // after it for the next user.
            m_pInternalPacket->Reset();
            SendGeneralAck(m_UpstreamId);
            m_pInternalPacket->Reset();
            return 1;
        }
        if (QVL_IsLostState(c->m_State))
            lostIndex = i;
    }
    // With neither an attempt nor a lost slot to work from, the remembered upstream address is
    // used to start over.
    if (lostIndex < 0) {
        m_LostConnections = 0;
        ConnectUpstream(m_UpstreamId, m_pUpstreamAddress, m_UpstreamPort);
        return 0;
    }
    QVL_Conn* lost = &m_pConnections[lostIndex];
    QVL_Conn* fresh = nullptr;
    for (int i = m_NumConnections - 1; i >= 0 && !fresh; --i)
        if (QVL_StateBase(m_pConnections[i].m_State) == CS_FREE)
            fresh = &m_pConnections[i];
    if (!fresh) {
        m_LostConnections = 0;
        QVL_Comm_Error("ReconnectUpstream: No free slots to try for reconnect\n", 3);
        if (!m_HaveUpstream)
            QVL_Comm_Error("No Lost/Failed connections but not connected to Server.\n", 3);
        return 0;
    }
    // The lost slot stays as it is while its address and identity are copied to the fresh one.
    // Until it is dealt with, two slots carry the same player id, which is the situation
    // IsReconnect looks for.
    fresh->m_Port = lost->m_Port;
    QVL_Conn::SetText(fresh->m_pAddress, lost->m_pAddress);
    fresh->m_PlayerId = lost->m_PlayerId;
    QVL_Conn::SetText(fresh->m_pPlayerName, lost->m_pPlayerName);
    if (fresh->m_Port == 0)
        return 0;
    // A new socket seldom connects at once, so the first call normally ends here with -1 and later
    // calls continue through the attempt-under-way branch above.
    if (DoConnect(fresh->m_SlotIndex) != 0) {
        lost->m_Attempts++;
        return 0;
    }
    if (m_LostConnections > 0)
        m_LostConnections--;
    lost->m_Attempts = 0;
    fresh->m_Attempts = 0;
    m_pInternalPacket->Reset();
    SendGeneralAck(m_UpstreamId);
    m_pInternalPacket->Reset();
    return 1;
}

// Reacts to a closed slot and returns 1 on every path. A downstream peer is logged and its file
// transfers are checked; an upstream is dialled again unless it was retired or another upstream
// slot can stand in.
int QVL_Comm_Api::HandleConnectionClosed(QVL_Conn* conn)
{
    if (!conn->m_Upstream) {
        if (conn->m_PlayerId == 0)
            return 1;
        // A slot without a socket has nothing left to report, except while it is disconnecting or
        // closing, when the socket may already be gone.
        if (!conn->HasValidSocket() && conn->m_State != CS_DISCONNECTING && conn->m_State != CS_CLOSING)
            return 1;
        QVL_Comm_Errorf(0, "Closed connection to %s (0x%x), on slot %d\n", nameOrEmpty(conn->m_pPlayerName),
                        conn->m_PlayerId, conn->m_SlotIndex);
        if (m_pFileTransfer)
            m_pFileTransfer->XFer_CheckFileTransferDisconnects(conn->m_PlayerId, conn);
        LogRoomPopulation();
        return 1;
    }
    if (conn->m_Retired)
        return 1;
    for (int i = 0; i < m_NumConnections; ++i) {
        const QVL_Conn& other = m_pConnections[i];
        if (&other == conn || !other.m_Upstream)
            continue;
        const int32_t s = QVL_StateBase(other.m_State);
        // Another upstream that is connected, logged in or itself awaiting recovery makes a
        // further attempt needless.
        if (s == CS_LOST_UPSTREAM || s == CS_CONNECTED || QVL_IsLoggedInOrLive(s))
            return 1;
    }
    const int32_t base = QVL_StateBase(conn->m_State);
    // Below CS_LOST_ONLINE the login is repeated in this same slot. From there on, and for a lost
    // upstream, ConnectUpstream picks a free or failed slot instead.
    if (base < CS_LOST_ONLINE && base != CS_LOST_UPSTREAM) {
        QVL_Comm_Errorf(0, "Retrying Login to Upstream Server on Slot: %d\n", conn->m_SlotIndex);
        DoConnect(conn->m_SlotIndex);
    } else {
        QVL_Comm_Errorf(0, "Reconnecting to Upstream Server Lost From slot: %d\n", conn->m_SlotIndex);
        ConnectUpstream(conn->m_PlayerId, conn->m_pAddress, conn->m_Port);
    }
    return 1;
}

// Recounts the live slots from scratch, which corrects the count that ConnectDownstream raises
// between calls. The upstream flag can be set here but is not cleared.
void QVL_Comm_Api::CheckSockets()
{
    int live = 0;
    for (int i = 0; i < m_NumConnections; ++i) {
        const QVL_Conn& c = m_pConnections[i];
        if (QVL_IsLostOrAtLeast(c.m_State, CS_DOWNSTREAM_WAIT)) {
            ++live;
            if (c.m_Upstream && (c.m_PlayerId & QVL_ServerIdBit) && QVL_IsWorkingState(c.m_State))
                m_HaveUpstream = 1;
        }
    }
    m_LiveCount = live;
}

// A logged-in, live or lost upstream is returned at once; one that is merely connected serves as
// fallback, the highest such slot winning. Pass a slot number to leave that slot out, or -1 to
// consider all.
QVL_Conn* QVL_Comm_Api::FindUpstreamConn(int exceptSlot)
{
    QVL_Conn* connected = nullptr;
    for (int i = 0; i < m_NumConnections; ++i) {
        QVL_Conn* c = &m_pConnections[i];
        if (i == exceptSlot || !c->m_Upstream)
            continue;
        if (QVL_StateBase(c->m_State) == CS_LOST_UPSTREAM || QVL_IsLoggedInOrLive(c->m_State))
            return c;
        if (QVL_StateBase(c->m_State) == CS_CONNECTED)
            connected = c;
    }
    return connected;
}

// Ranks like FindUpstreamConn but matches by player id. During a reconnect two slots can share an
// id, so the logged-in one has to win over one that is just connected. Null when neither exists.
QVL_Conn* QVL_Comm_Api::FindConn(uint32_t id)
{
    QVL_Conn* connected = nullptr;
    for (int i = 0; i < m_NumConnections; ++i) {
        QVL_Conn* c = &m_pConnections[i];
        if (c->m_PlayerId != id)
            continue;
        if (QVL_IsLoggedInOrLive(c->m_State))
            return c;
        if (QVL_StateBase(c->m_State) == CS_CONNECTED)
            connected = c;
    }
    return connected;
}

// Looks for a second slot with the same player id, which means the peer has come back while its
// former slot still exists. The slot itself is skipped, since it would match its own id.
QVL_Conn* QVL_Comm_Api::IsReconnect(QVL_Conn* c)
{
    if (!c)
        return nullptr;
    for (int i = 0; i < m_NumConnections; ++i) {
        QVL_Conn* other = &m_pConnections[i];
        if (other == c || other->m_PlayerId != c->m_PlayerId)
            continue;
        const int32_t s = QVL_StateBase(other->m_State);
        // The comparison is strict so that two new connections, both still at CS_CONNECTED, are
        // not taken for each other's predecessor.
        if (s == CS_LOST_UPSTREAM || s > CS_CONNECTED)
            return other;
    }
    return nullptr;
}

// Closes slots whose state says connected or lost but whose socket is no longer valid, and returns
// how many. A null argument checks all slots, otherwise just the given one.
int QVL_Comm_Api::CloseErrorSockets(QVL_Conn* c)
{
    if (m_MyId == 0) {
        QVL_Comm_Error("***ERROR!!!  CloseErrorSockets: Not yet initialized, returning.\n", 0);
        return 0;
    }
    int closed = 0;
    for (int i = 0; i < m_NumConnections; ++i) {
        QVL_Conn* s = &m_pConnections[i];
        if (c && s != c)
            continue;
        if (QVL_IsLostOrAtLeast(s->m_State, CS_DOWNSTREAM_WAIT) && !s->HasValidSocket()) {
            QVL_Comm_Errorf(0, "***ERROR!!!  Got Error On Socket. Closing connection to 0x%x on slot %d \n",
                            s->m_PlayerId, s->m_SlotIndex);
            s->CloseConnection(false);
            ++closed;
        }
    }
    return closed;
}

// ---------------------------------------------------------------------------------------------------------------
// Server side.

QTcpServer* QVL_Comm_Api::ListenDownstream(int port)
{
    // Replaces the listener and returns it. The object comes back even when listen fails, so a
    // caller who needs to know must ask the server whether it is listening.
    if (m_MyId == 0) {
        QVL_Comm_Error("Not yet initialized, returning.\n", 3);
        return nullptr;
    }
    if (!(m_MyId & QVL_ServerIdBit)) {
        QVL_Comm_Error("Warning listening downstream with a Client id, returning.\n", 3);
        return nullptr;
    }
    if (port > 0xFFFF)
        return nullptr;
    // A negative port means keep the current one: -1 after listening on 5000 listens on 5000
    // again. Port 0 lets the system choose.
    if (port >= 0 && port != m_ListenPort) {
        if (m_ListenPort != 0)
            QVL_Comm_Errorf(0, "Resetting port to %d to listen for downstream connections\n", port);
        m_ListenPort = uint16_t(port);
    }
    // The old listener has to go first, because it would still occupy the port that the new one
    // may want.
    delete m_pListenServer;
    m_pListenServer = new QTcpServer();
    if (!m_pListenServer->listen(m_ListenAddress, m_ListenPort))
        QVL_Comm_Errorf(0, "***Error!!! Cannot listen on %s port %d: %s\n",
                        m_ListenAddress.toString().toLatin1().constData(), m_ListenPort,
                        m_pListenServer->errorString().toLatin1().constData());
    else if (m_ListenPort == 0)
        m_ListenPort = m_pListenServer->serverPort(); // a later listen keeps the port the system picked
    return m_pListenServer;
}

// Moves queued connections into free slots until the queue or the slots run out. Failed slots are
// not used here, unlike in ConnectUpstream.
void QVL_Comm_Api::TakePendingConnections()
{
    while (m_pListenServer && m_pListenServer->hasPendingConnections()) {
        QVL_Conn* c = nullptr;
        for (int i = 0; i < m_NumConnections && !c; ++i)
            if (m_pConnections[i].m_State == CS_FREE)
                c = &m_pConnections[i];
        if (!c)
            return; // queued until a slot frees up
        QTcpSocket* socket = m_pListenServer->nextPendingConnection();
        if (!socket)
            return;
        // The socket is created as a child of the server. Without this, deleting the listener
        // would also delete sockets that slots still use.
        socket->setParent(nullptr);
        // Reset comes before the fields are filled, so that it clears the former peer and not the
        // new one.
        c->Reset();
        c->m_pSocket = socket;
        QHostAddress peer = socket->peerAddress();
        // A dual-stack listener reports an IPv4 peer as a mapped IPv6 address; converting it back
        // stores the plain dotted form.
        bool v4 = false;
        const quint32 ip4 = peer.toIPv4Address(&v4);
        QVL_Conn::SetText(c->m_pAddress, (v4 ? QHostAddress(ip4) : peer).toString().toLatin1().constData());
        c->m_Port = socket->peerPort();
        c->m_Upstream = 0;
        c->m_State = CS_DOWNSTREAM_WAIT;
        c->m_ActivityTime = m_PollDate;
    }
}

// Accepts queued connections and then advances the handshake of every waiting slot. Returns the
// highest slot it worked on, or -1 for none, whether or not that handshake finished.
int QVL_Comm_Api::ConnectDownstream()
{
    if (QVL_CommErrorNumber != 0 || m_MyId == 0) {
        if (QVL_CommErrorNumber == 0)
            QVL_Comm_Error("***Error!!! Not yet initialized, returning", 0);
        // After a fatal error or before initialization no listener may stay open, as it would go
        // on queueing peers.
        delete m_pListenServer;
        m_pListenServer = nullptr;
        return -1;
    }
    const char* tooMany =
        "*Warning! ConnectDownstream, too many open connections.  Connection request queued till one frees up\n";
    if (!m_pConnections) {
        QVL_Comm_Error(tooMany, 0);
        return -1;
    }
    TakePendingConnections();
    int last = -1;
    bool anyFree = false;
    // Every slot is looked at: a free slot in front of a waiting one must not leave that one unanswered.
    for (int i = 0; i < m_NumConnections; ++i) {
        QVL_Conn* c = &m_pConnections[i];
        if (c->m_State == CS_FREE) {
            anyFree = true;
            continue;
        }
        if ((c->m_State != CS_DOWNSTREAM_WAIT && c->m_State != CS_DOWNSTREAM_REPLY) || !c->HasValidSocket())
            continue;
        QVL_Comm_Error("ConnectDownstream: Handshake Stage 1\n", 9);
        // A slot in the reply state is set back as well, so that each handshake call starts from
        // the same state.
        c->m_State = CS_DOWNSTREAM_WAIT;
        // A result of 1 completes the peer. Otherwise a slot that still waits, or has become free,
        // is left for the next call, and any other state counts as a failed handshake.
        if (c->HandshakeDownstream() == 1) {
            c->m_MissedHeartbeats = 0;
            m_LiveCount++;
            if (c->m_Upstream)
                HandleNewUpstream(c);
            else
                HandleNewDownstream(c);
        } else if (c->m_State != CS_DOWNSTREAM_WAIT && c->m_State != CS_DOWNSTREAM_REPLY && c->m_State != CS_FREE) {
            QVL_Comm_Error("*Warning! ConnectDownstream could not get handshake, ignoring request\n", 0);
            c->CloseConnection(true);
            c->Reset();
        }
        last = i;
    }
    // Connections that found no slot remain in the server's own queue and are taken by a later
    // call.
    if (!anyFree && m_pListenServer && m_pListenServer->hasPendingConnections())
        QVL_Comm_Error(tooMany, 0);
    return last;
}
