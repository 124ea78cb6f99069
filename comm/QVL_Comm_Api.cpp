// The comm object: life cycle, the poll, reception and dispatch of whole packets, and the base hooks.
#include "QVL_Comm_Api.h"

#include "FileTransfer.h"
#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_CommClock.h"
#include "QVL_CommDiag.h"
#include "QVL_CommHelpers.h"
#include "QVL_CommandIds.h"
#include "QVL_Negot.h"
#include "QVL_Packet.h"
#include "QVL_Pools.h"
#include "SocketApi.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QVarLengthArray>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

int QVL_Comm_Api::s_NumCommObjects = 0;

namespace
{
using QVL_Helpers::nameOrEmpty;
// States in which a slot reads packets from its socket.
bool isReceivingState(int32_t s)
{
    return QVL_IsWorkingState(s);
}

// A connection to the server that was told goodbye stays open until the server ends it, for at most ms,
// and what still comes is read away. Closed at once, a socket with bytes unread resets the connection,
// and one closed before the server has read the goodbye may see a send to it fail first (a table's
// moves, the answer to a leave just sent): either way the server drops the goodbye unread. The socket
// goes with the application at the latest; without an event loop to wait in it is closed now.
void keepUntilServerHangsUp(QTcpSocket* s, int ms)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || s->thread() != app->thread() || s->state() != QAbstractSocket::ConnectedState) {
        SocketApi::CloseSocket(s);
        delete s;
        return;
    }
    s->setParent(app);
    QObject::connect(s, &QIODevice::readyRead, s, [s] { s->readAll(); });
    QObject::connect(s, &QAbstractSocket::disconnected, s, &QObject::deleteLater);
    QTimer::singleShot(ms, s, [s] {
        s->readAll();
        SocketApi::CloseSocket(s);
        s->deleteLater();
    });
    s->readAll();
}

// Clears a secret before its storage goes back to the system.
void releaseSecret(char*& text)
{
    if (text) {
        volatile char* p = text;
        while (*p)
            *p++ = 0;
        std::free(text);
        text = nullptr;
    }
}

// Sets a flag for the lifetime of a scope.
class ScopedFlag
{
public:
    explicit ScopedFlag(bool& flag) : m_Flag(flag) { m_Flag = true; }
    ~ScopedFlag() { m_Flag = false; }

private:
    bool& m_Flag;
};
} // namespace

QVL_Comm_Api::QVL_Comm_Api()
{
    ++s_NumCommObjects;
}

QVL_Comm_Api::~QVL_Comm_Api()
{
    QVL_Comm_Error(" Shutting down network communications\n", 0);
    if (m_pConnections) {
        if (m_pFileTransfer) {
            for (int i = int(m_pFileTransfer->GetNumTransfers()) - 1; i >= 0; --i) {
                QVL_Comm_Api::HandleFileTransferError(m_pFileTransfer->GetTransfer(uint16_t(i)));
                m_pFileTransfer->XFer_DeleteFileTransferObject(uint16_t(i));
            }
        }
        QVarLengthArray<int, 4> told;
        for (int i = 0; i < m_NumConnections; ++i) {
            QVL_Conn* c = &m_pConnections[i];
            if (!isReceivingState(c->m_State))
                continue;
            c->RemovePendingPackets();
            InitPacketTo(m_pInternalPacket, c->m_PlayerId, BT_DIRECT, nullptr, 0);
            m_pInternalPacket->NewCommand()->SetSimpleCommand(CM_GOODBYE);
            SendPacket(m_pInternalPacket);
            c->DrainOutputQueue(0.25f);
            told.append(i);
        }
        SendAllPendingPackets();
        // Qt sockets move their bytes only while an event loop runs: give the goodbyes up to 500 ms to leave.
        QElapsedTimer waited;
        waited.start();
        for (int i = 0; i < m_NumConnections; ++i) {
            QTcpSocket* s = m_pConnections[i].m_pSocket;
            if (s && s->state() == QAbstractSocket::ConnectedState) {
                s->flush();
                while (s->bytesToWrite() > 0 && waited.elapsed() < 500)
                    if (!s->waitForBytesWritten(int(500 - waited.elapsed())))
                        break;
            }
        }
        if (m_pInternalPacket)
            m_pInternalPacket->Reset();
        for (int i = 0; i < m_NumConnections; ++i) {
            QVL_Conn* c = &m_pConnections[i];
            if (told.contains(i) && c->m_Upstream && c->m_pSocket) {
                keepUntilServerHangsUp(c->m_pSocket, 500);
                c->m_pSocket = nullptr;
            }
            c->m_State = CS_FREE;
            c->ReleaseSocket();
        }
        delete[] m_pConnections;
        m_pConnections = nullptr;
        m_NumConnections = 0;
    }
    if (m_pOutBuffer && QVL_Conn::m_pBufferPool)
        QVL_Conn::m_pBufferPool->free_buffer(m_pOutBuffer);
    m_pOutBuffer = nullptr;
    if (QVL_Conn::m_pPacketPool) {
        for (QVL_Packet** p : {&m_pRecvPacket, &m_pOutPacket, &m_pInternalPacket, &m_pNestedPacket})
            if (*p)
                QVL_Conn::m_pPacketPool->free_packet(*p);
    }
    --s_NumCommObjects;
    if (s_NumCommObjects == 0 && QVL_Conn::m_pBufferPool && QVL_Conn::m_pBufferPool->m_Count == 0) {
        delete QVL_Conn::m_pBufferPool;
        QVL_Conn::m_pBufferPool = nullptr;
        if (QVL_Conn::m_pPacketPool && QVL_Conn::m_pPacketPool->m_Count == 0) {
            delete QVL_Conn::m_pPacketPool;
            QVL_Conn::m_pPacketPool = nullptr;
        }
    }
    SetOwnedText(m_pNick, nullptr);
    releaseSecret(m_pPassword);
    SetOwnedText(m_pUpstreamAddress, nullptr);
    delete m_pFileTransfer;
    m_pFileTransfer = nullptr;
    delete m_pListenServer;
    m_pListenServer = nullptr;
    Terminate_Program(0);
}

void QVL_Comm_Api::SetOwnedText(char*& field, const char* text)
{
    QVL_Conn::SetText(field, text);
}

void QVL_Comm_Api::RefreshPollTime()
{
    GetQVL_CommDateAndTime(&m_PollDate, &m_PollTime);
}

int QVL_Comm_Api::Initialize(uint32_t id, int nconn)
{
    if (m_pConnections) {
        QVL_Comm_Error("*Warning! QVL_Comm object already initialized returning", 0);
        return 1;
    }
    RefreshPollTime();
    if (IsClearlyBogusDate(m_PollDate))
        QVL_Comm_Errorf(0, "\n\nYour machine has a bogus date/time of %s,  will hopefully use someone else's time\n\n",
                        QVL_CommCtime(m_PollDate));
    m_LiveCount = 0;
    if (id == 0) {
        QVL_Comm_Error("***ERROR!!!  Cannot create a QVL_Comm object with ID ==0\n", 0);
        return 1;
    }
    m_MyId = id;
    QVL_Comm_Errorf(0, "   Initializating QVL_Comm_Api - Id = 0x%x\n", id);
    SocketApi::Init_QVL_Comm();
    const int most = (id & QVL_ServerIdBit) ? QVL_MaxServerConnections : QVL_MaxConnections;
    if (nconn > most) {
        QVL_Comm_Errorf(0,
                        "***Warning!!!  Unable to support the number of connections requested.\n    Requested %d "
                        "connections, but can only support %d.  Reducing supported number.\n",
                        nconn, most);
        nconn = most;
    }
    if (nconn < 1)
        nconn = 1;
    m_pConnections = new QVL_Conn[nconn];
    m_NumConnections = nconn;
    for (int i = 0; i < nconn; ++i)
        m_pConnections[i].m_pOwner = this;
    if (!QVL_Conn::m_pBufferPool)
        QVL_Conn::m_pBufferPool = new QVL_BufferPool(uint32_t(3 * nconn + 13), 100);
    m_pOutBuffer = QVL_Conn::m_pBufferPool->new_buffer(QVL_MinBufferSize);
    if (!m_pOutBuffer || !m_pOutBuffer->m_pData) {
        QVL_Comm_Error("***ERROR!!!  Could not create input and output buffers, Terminating program.", 0);
        Terminate_Program(-2);
    }
    if (!QVL_Conn::m_pPacketPool)
        QVL_Conn::m_pPacketPool = new QVL_PacketPool(100, 100);
    m_pFileTransfer = new FileTransfer(this);
    m_ListenFlag = 0;
    m_UpstreamEnabled = 0;
    m_LostConnections = 0;
    m_IdlePause = 1;
    for (int i = 0; i < nconn; ++i) {
        m_pConnections[i].Reset();
        m_pConnections[i].m_SlotIndex = uint16_t(i);
    }
    m_pListenServer = nullptr;
    m_pRecvPacket = QVL_Conn::m_pPacketPool->new_packet();
    m_pOutPacket = QVL_Conn::m_pPacketPool->new_packet();
    m_pInternalPacket = QVL_Conn::m_pPacketPool->new_packet();
    if (m_MyId & QVL_ServerIdBit)
        InitQVL_CommTimeZone();
    std::signal(SIGPIPE, SIG_IGN);
    return 0;
}

int QVL_Comm_Api::Poll()
{
    if (QVL_CommErrorNumber != 0)
        return -1;
    if (m_MyId == 0) {
        QVL_Comm_Error("***Error!!!  Not yet initialized, returning\n", 0);
        return -1;
    }
    // A modal box opened from a callback runs a nested event loop whose timers poll again. The outer poll is
    // still handling its packet, so that poll only keeps the link alive and leaves the handling for later.
    if (m_InPoll)
        return KeepAlivePoll();
    // Bytes that arrived while this poll ran (in a nested event loop inside it) are not read by it:
    // the owner is woken once it is over. Declared first, so that it runs after the flag is cleared.
    struct WakeAfterPoll {
        QVL_Comm_Api* api;
        ~WakeAfterPoll()
        {
            if (!api->m_WakeAfterPoll)
                return;
            api->m_WakeAfterPoll = false;
            if (api->m_SocketActivityHook)
                api->m_SocketActivityHook();
        }
    } wakeAfterPoll{this};
    ScopedFlag inPoll(m_InPoll);

    RefreshPollTime();
    RunSecondTasks();
    HandlePrePoll();
    SendAllPendingPackets();
    DispatchWaitingPackets();
    UnboundReadBuffers();
    if (m_ListenFlag) {
        if (!m_pListenServer)
            ListenDownstream(-1);
        if (m_pListenServer)
            ConnectDownstream();
    }
    if (m_UpstreamEnabled && (!m_HaveUpstream || m_LostConnections > 0))
        ReconnectUpstream();
    int result = 0;
    if (m_LiveCount > 0) {
        result = ProcessIncomingPackets();
        if (result < 0)
            QVL_Comm_Error("Bad packet in poll. Ignored\n", 8);
    }
    SendAllPendingPackets();
    if (m_pFileTransfer && m_pFileTransfer->GetNumTransfers() > 0)
        m_pFileTransfer->XFer_SendFiles();
    HandlePostPoll();
    // What a poll inside this one received waits for the next poll: ask for it at once.
    for (int i = 0; i < m_NumConnections; ++i)
        if (m_pConnections[i].m_pWaitingFirst)
            m_WakeAfterPoll = true;
    return result;
}

int QVL_Comm_Api::KeepAlivePoll()
{
    RefreshPollTime();
    RunSecondTasks();
    SendAllPendingPackets();
    if (m_LiveCount > 0) {
        int ignored = 0;
        for (int i = 0; i < m_NumConnections; ++i)
            ReceiveTurn(&m_pConnections[i], true, ignored);
    }
    SendAllPendingPackets();
    return 0;
}

void QVL_Comm_Api::RunSecondTasks()
{
    if (m_PollDate == m_LastSecondStamp)
        return;
    // Stamped first: a box opened by one of the tasks must not have them run again for the same second by the
    // polls inside it.
    const int64_t last = m_LastSecondStamp;
    m_LastSecondStamp = m_PollDate;
    HandleEverySecondTasks();
    tzset();
    const int64_t z = int64_t(timezone);
    if (uint64_t(m_PollDate - z) % 3600 < uint64_t(last - z) % 3600)
        HandleEveryHourTasks();
    if (uint64_t(m_PollDate - z) % 86400 < uint64_t(last - z) % 86400)
        HandleEveryDayTasks();
}

void QVL_Comm_Api::UnboundReadBuffers()
{
    for (int i = 0; i < m_NumConnections; ++i) {
        QVL_Conn* c = &m_pConnections[i];
        // A box opened while the waiting packets were handled holds the slot again.
        if (c->m_pSocket && !c->m_pWaitingFirst && c->m_pSocket->readBufferSize() != 0)
            c->m_pSocket->setReadBufferSize(0); // also turns the socket's reading on again
    }
}

void QVL_Comm_Api::DispatchWaitingPackets()
{
    for (int i = 0; i < m_NumConnections; ++i) {
        QVL_Conn* c = &m_pConnections[i];
        // Taken whole: what a box opened by one of them lets arrive waits behind them for the next poll.
        QVL_Buffer* b = c->m_pWaitingFirst;
        c->m_pWaitingFirst = c->m_pWaitingLast = nullptr;
        c->m_WaitingBytes = 0;
        while (b) {
            QVL_Buffer* next = b->m_pNext;
            b->m_pNext = nullptr;
            // The box may have ended the connection meanwhile; what came before that is still handled.
            m_pRecvPacket->Reset();
            m_pRecvPacket->m_ArrivalId = c->m_PlayerId;
            HandleBuffer(b, m_pRecvPacket, c);
            m_pRecvPacket->Reset();
            QVL_Conn::m_pBufferPool->free_buffer(b);
            b = next;
        }
    }
}

int QVL_Comm_Api::ProcessIncomingPackets()
{
    if (!m_pConnections)
        return 0;
    bool anyData = false;
    for (int i = 0; i < m_NumConnections && !anyData; ++i) {
        const QVL_Conn& c = m_pConnections[i];
        anyData = isReceivingState(c.m_State) && SocketApi::IsReadable(c.m_pSocket);
    }
    if (!anyData)
        return 0;
    int result = 0;
    for (int i = 0; i < m_NumConnections; ++i)
        ReceiveTurn(&m_pConnections[i], false, result);
    return result;
}

void QVL_Comm_Api::ReceiveTurn(QVL_Conn* c, bool hold, int& result)
{
    const uint32_t start = GetQVL_CommTime();
    bool dataSeen = false;
    // Bounded from the box's first poll on, so that the socket never holds more unread than that, paused or not.
    if (hold && c->m_pSocket && c->m_pSocket->readBufferSize() == 0)
        c->m_pSocket->setReadBufferSize(kHoldingReadBufferSize);
    // Nothing newer is handled before the packets that wait.
    while (isReceivingState(c->m_State) && SocketApi::IsReadable(c->m_pSocket) && (hold || !c->m_pWaitingFirst)) {
        // A box left open for a very long time in a busy room: the rest stays in the socket and the system.
        if (hold && c->m_WaitingBytes >= m_MaxWaitingBytes)
            break;
        const int got = c->ReceivePackedPacket();
        if (got == 0) {
            result = 0;
            break;
        }
        if (got < 0) {
            result = got;
            if (got == -1) {
                QVL_Comm_Errorf(0, "*Error! Too many errors.  Closing socket on slot: %d\n", c->m_SlotIndex);
                c->CloseConnection(false);
            }
            break;
        }
        c->m_Flags = 0;
        const bool negotOnly = c->m_pRecvBuffer && c->m_pRecvBuffer->IsNegotOnly() != 0;
        if ((c->m_CommVersion == 7 || c->m_CommVersion == 8) && c->m_pRecvBuffer && !negotOnly)
            dataSeen = true;
        c->m_ActivityTime = m_PollDate;
        c->m_MissedHeartbeats = 0;
        c->m_Attempts = 0;
        // Taken from the slot: a poll inside a box that its handling opens reads into a fresh one.
        QVL_Buffer* b = std::exchange(c->m_pRecvBuffer, nullptr);
        if (hold && !negotOnly && b) {
            // Checked, chained and acknowledged like any other; handled once the outer poll is over. Kept at
            // its own size and counted at what it holds, so that the cap bounds the memory.
            b->ShrinkToUsed();
            if (c->m_pWaitingLast)
                c->m_pWaitingLast->m_pNext = b;
            else
                c->m_pWaitingFirst = b;
            c->m_pWaitingLast = b;
            c->m_WaitingBytes += b->m_Capacity + uint32_t(sizeof(QVL_Buffer));
        } else {
            // Records without commands (acknowledgements, resend requests) touch no window: a poll inside
            // another one handles them at once, in a packet of its own.
            QVL_Packet* packet = hold ? NestedPacket() : m_pRecvPacket;
            packet->Reset();
            packet->m_ArrivalId = c->m_PlayerId;
            result = HandleBuffer(b, packet, c);
            QVL_Conn::m_pBufferPool->free_buffer(b);
            packet->Reset();
        }
        RefreshPollTime();
        const uint32_t now = GetQVL_CommTime();
        if (now < start || now >= start + 200)
            break;
    }
    // Every packet to the peer carries the acknowledgement in its header; a separate one goes only when
    // nothing else went since the last good packet.
    const int32_t base = QVL_StateBase(c->m_State);
    const bool acking = (base >= CS_ONLINE && base <= CS_APPEAR_OFFLINE) ||
                        (base >= CS_LOST_ONLINE && base <= CS_LOST_APPEAR_OFFLINE) || base == CS_LOST_UPSTREAM;
    if (dataSeen && (c->m_CommVersion == 7 || c->m_CommVersion == 8) && c->m_Flags == 0 && acking) {
        InitPacketTo(m_pInternalPacket, c->m_PlayerId, BT_DIRECT, nullptr, 0);
        m_pInternalPacket->SetNegotAck();
        SendPacket(m_pInternalPacket);
        QVL_Comm_Error("                   Sending Ack\n", 4);
    }
}

QVL_Packet* QVL_Comm_Api::NestedPacket()
{
    if (!m_pNestedPacket)
        m_pNestedPacket = QVL_Conn::m_pPacketPool->new_packet();
    return m_pNestedPacket;
}

void QVL_Comm_Api::InitPacketTo(QVL_Packet* p, uint32_t to, uint8_t broadcast, const uint32_t* groupList, uint32_t from)
{
    p->InitThisPacketTo(to, broadcast, groupList, from ? from : m_MyId, m_PollDate, m_PollTime);
}

void QVL_Comm_Api::SendAllPendingPackets()
{
    for (int i = 0; i < m_NumConnections; ++i) {
        QVL_Conn* c = &m_pConnections[i];
        if (isReceivingState(c->m_State) && c->HasValidSocket() && c->HasPendingPacket()) {
            QVL_Comm_Errorf(9, "SendAllPendingPackets: Sending to player 0x%x.\n", c->m_PlayerId);
            c->DrainOutputQueue(0.25f);
        }
    }
}

int QVL_Comm_Api::HandleBuffer(QVL_Buffer* buffer, QVL_Packet* packet, QVL_Conn* conn)
{
    if (!buffer || !packet) {
        QVL_Comm_Error("***Error!!! Bad buffer passed to HandleBuffer\n", 0);
        return -1;
    }
    const int unpacked = packet->UnPack(buffer);
    const bool server = (m_MyId & QVL_ServerIdBit) != 0;
    if (unpacked == -2) {
        QVL_Comm_Errorf(0, "***HACK???  Bad Packet Data from player 0x%x on slot %d in HandleBuffer - Disconnecting\n",
                        conn->m_PlayerId, conn->m_SlotIndex);
        if (server)
            HandleAutoBoot(conn, "Tarquel to Belmosk: Bad Packet Data - Booting", 0);
        return -1;
    }
    if (unpacked == -1) {
        QVL_Comm_Errorf(0, "***HACK???  Bad Magic from player %d on slot %d in HandleBuffer - Disconnecting\n",
                        conn->m_PlayerId, conn->m_SlotIndex);
        if (server)
            HandleAutoBoot(conn, "Tarquel to Belmosk: Bad Magic Header, Out Of Sync - Booting", -2);
        return -1;
    }
    QVL_Comm_Errorf(9, "Unpacked from %d(0x%x) to %d(0x%x), Player 0x%x, State=%d\n", packet->m_FromId,
                    packet->m_FromId, packet->m_ToId, packet->m_ToId, conn->m_PlayerId, conn->m_State);
    const int handled = HandlePacket(packet, conn);
    return handled ? handled : -1;
}

int QVL_Comm_Api::HandlePacket(QVL_Packet* packet, QVL_Conn* conn)
{
    if (packet->HasCommands()) {
        QVL_Comm_Errorf(9, "Packet Has %d commands from Player %x, State=%d\n", packet->HasCommands(), conn->m_PlayerId,
                        conn->m_State);
        for (QVL_Cmd* cmd = packet->m_pFirstCmd; cmd;) {
            QVL_Cmd* next = cmd->m_pNext;
            HandleCommand(packet, cmd, conn);
            cmd = next;
        }
    }
    if (packet->HasNegots()) {
        QVL_Comm_Errorf(9, " Has %d negots\n", packet->HasNegots());
        for (QVL_Negot* negot = packet->m_pFirstNegot; negot;) {
            QVL_Negot* next = negot->m_pNext;
            HandleNegot(packet, negot, conn);
            negot = next;
        }
    }
    return 1;
}

int QVL_Comm_Api::HandleNegot(QVL_Packet* packet, QVL_Negot* /*negot*/, QVL_Conn* conn)
{
    if (packet->GetNegotReply(nullptr, &conn->m_Key)) {
        if (conn->m_Upstream && m_UpstreamId == QVL_DefaultUpstreamId)
            m_UpstreamId = packet->m_FromId;
    } else if (packet->GetNegotHello(&conn->m_HelloValue)) {
    } else if (packet->GetNegotNack()) {
        QVL_Comm_Errorf(0, "*** Got a Nack - Resending past packets to %s, slot %d.\n",
                        nameOrEmpty(conn->m_pPlayerName), conn->m_SlotIndex);
        conn->DrainOutputQueue(0.25f);
        if (conn->m_pAckFirst) {
            // The unacknowledged buffers go again with their own numbers, in front of what waits; the first
            // names the last packet the peer acknowledged. The next new packet keeps the next number, so the
            // peer's chain holds after the resend.
            conn->m_pAckLast->m_pNext = conn->m_pOutQueue;
            conn->m_pOutQueue = conn->m_pAckFirst;
            conn->m_pAckFirst = conn->m_pAckLast = nullptr;
            conn->m_LastCRC = uint16_t(conn->m_LastAckedSig >> 16);
            conn->DrainOutputQueue(0.25f);
        } else {
            InitPacketTo(m_pInternalPacket, conn->m_PlayerId, BT_DIRECT, nullptr, 0);
            m_pInternalPacket->SetNegotAck();
            SendPacket(m_pInternalPacket);
        }
    }
    return 1;
}

int QVL_Comm_Api::HandleNewDownstream(QVL_Conn* conn)
{
    QVL_Comm_Errorf(0, "New connection from player 0x%x, ip %s on slot %d, State=%d\n", conn->m_PlayerId,
                    nameOrEmpty(conn->m_pAddress), conn->m_SlotIndex, conn->m_State);
    return 1;
}

int QVL_Comm_Api::HandleNewUpstream(QVL_Conn* conn)
{
    QVL_Comm_Errorf(0, "New upstream connection to Server %x on slot %d.\n", conn->m_PlayerId, conn->m_SlotIndex);
    return 1;
}

int QVL_Comm_Api::HandleConnectionLost(QVL_Conn*, int, int)
{
    return 1;
}

int QVL_Comm_Api::HandleLostUpstream(QVL_Conn*)
{
    return 0;
}

int QVL_Comm_Api::HandlePrePoll()
{
    return 0;
}

int QVL_Comm_Api::HandlePostPoll()
{
    return 0;
}

int QVL_Comm_Api::HandleEverySecondTasks()
{
    CheckHeartbeats();
    return 0;
}

int QVL_Comm_Api::HandleEveryHourTasks()
{
    return 0;
}

int QVL_Comm_Api::HandleEveryDayTasks()
{
    return 0;
}

int QVL_Comm_Api::HandleAutoBoot(QVL_Conn* conn, const char* reason, int /*code*/)
{
    conn->SendDisconnect("AutoBoot", reason);
    return 0;
}

int QVL_Comm_Api::GetNumLiveConnections(int* other)
{
    int a = 0, b = 0;
    for (int i = 0; i < m_NumConnections; ++i) {
        const QVL_Conn& c = m_pConnections[i];
        if (c.m_Upstream)
            continue;
        const int32_t s = QVL_StateBase(c.m_State);
        if (s == CS_LOST_UPSTREAM || (s >= CS_LOST_ONLINE && s <= CS_LOST_APPEAR_OFFLINE) ||
            (s >= CS_ONLINE && s <= CS_APPEAR_OFFLINE))
            ++a;
        else if (s == CS_LOST_STATUS_20 || s == CS_STATUS_20)
            ++b;
    }
    if (other)
        *other = b;
    return a;
}

int QVL_Comm_Api::Get_CommTimeZone()
{
    return QVL_CommTimeZone;
}

const char* QVL_Comm_Api::Get_CommTimeZoneName()
{
    return QVL_CommTimeZoneName;
}

int QVL_Comm_Api::SendGeneralAck(uint32_t to)
{
    InitPacketTo(m_pInternalPacket, to, BT_DIRECT, nullptr, 0);
    m_pInternalPacket->NewCommand()->SetSimpleCommand(CM_GENERAL_ACK);
    return SendPacket(m_pInternalPacket);
}
