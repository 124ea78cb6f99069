// Connection slot: construction and reset, id lists, status, the two opening handshakes, closing, the server's
// forced disconnect and the heartbeat send. The packet engine of the slot is in QVL_ConnTransfer.cpp.
#include "QVL_Conn.h"

#include "FileTransfer.h"
#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_CommClock.h"
#include "QVL_CommDiag.h"
#include "QVL_CommHelpers.h"
#include "QVL_Comm_Api.h"
#include "QVL_CommandIds.h"
#include "QVL_Packet.h"
#include "QVL_Pools.h"
#include "SocketApi.h"

#include <QTcpSocket>

#include <cstdlib>
#include <cstring>

// Moves a connection slot through its states and releases what it holds. A client goes from
// CS_HANDSHAKE_START over CS_HANDSHAKE_WAIT to CS_CONNECTED, a server slot passes
// CS_DOWNSTREAM_REPLY on the way there, and CloseConnection later either keeps the slot in a lost
// state with its peer fields and queues or takes it back to CS_FREE through Reset. Packets are
// built and read in packet objects that belong to the owner, so nothing in them may be relied on
// once another step has run. Queued packets and buffers go back to the two static pools, which
// therefore have to outlive the slots.
QVL_BufferPool* QVL_Conn::m_pBufferPool = nullptr;
QVL_PacketPool* QVL_Conn::m_pPacketPool = nullptr;

namespace
{
using QVL_Helpers::nameOrEmpty;
// An empty list is a null pointer with count 0; the loop then does not run and the pointer is not
// read.
bool listContains(const uint32_t* list, int32_t count, uint32_t id)
{
    for (int32_t i = 0; i < count; ++i)
        if (list[i] == id)
            return true;
    return false;
}

// Appends id; on a failed growth the list becomes empty and the result is false.
bool listAppend(uint32_t*& list, int32_t& count, uint32_t id, const char* failLine)
{
    // realloc on a null list acts as malloc, so the first entry needs no case of its own. The list
    // grows by one entry: with count 2 it asks for room for 3 and writes the id at index 2.
    auto* grown = static_cast<uint32_t*>(std::realloc(list, sizeof(uint32_t) * size_t(count + 1)));
    if (!grown) {
        // A failed realloc leaves the old block allocated, so it has to be freed here before the
        // pointer is dropped.
        std::free(list);
        list = nullptr;
        count = 0;
        QVL_Comm_Error(failLine, 0);
        return false;
    }
    list = grown;
    list[count++] = id;
    return true;
}

// Removes the first entry equal to id, keeping the order of the others; storage shrinks to the count.
bool listRemove(uint32_t*& list, int32_t& count, uint32_t id, const char* failLine)
{
    // Nothing to remove gives false, the same result as an id that is not listed.
    if (!list || count <= 0)
        return false;
    int32_t at = -1;
    for (int32_t i = 0; i < count; ++i)
        if (list[i] == id) {
            at = i;
            break;
        }
    if (at < 0)
        return false;
    // The two ranges overlap, hence memmove. With {5, 7, 9} and at = 0, two entries move down and
    // the list becomes {7, 9}; for the last entry the size is 0.
    std::memmove(list + at, list + at + 1, sizeof(uint32_t) * size_t(count - at - 1));
    --count;
    // An emptied list is freed by hand, because realloc with size 0 may return null and would then
    // look like a failure below.
    if (count == 0) {
        std::free(list);
        list = nullptr;
        return true;
    }
    auto* shrunk = static_cast<uint32_t*>(std::realloc(list, sizeof(uint32_t) * size_t(count)));
    // When shrinking fails the whole list is dropped, so pointer and count still agree. The caller
    // gets false, as for an id that was not found; a null failLine keeps this silent.
    if (!shrunk) {
        std::free(list);
        list = nullptr;
        count = 0;
        if (failLine)
            QVL_Comm_Error(failLine, 0);
        return false;
    }
    list = shrunk;
    return true;
}

void listClear(uint32_t*& list, int32_t& count)
{
    std::free(list);
    list = nullptr;
    count = 0;
}
} // namespace

// The member initialisers in the header have already run, so Reset finds null pointers to release
// and a null m_pOwner, which makes it skip the file transfer call.
QVL_Conn::QVL_Conn()
{
    Reset();
}

// Releases the pieces one by one instead of calling Reset, so the owner's file transfer object is
// not called from here. The id lists are freed here as well, which Reset does not do.
QVL_Conn::~QVL_Conn()
{
    ReleaseSocket();
    SetText(m_pAddress, nullptr);
    SetText(m_pPlayerName, nullptr);
    std::free(m_pTableList);
    m_pTableList = nullptr;
    ReleaseIdLists();
    ReleaseQueues();
}

void QVL_Conn::SetText(char*& field, const char* text)
{
    // When text is the field's own pointer, freeing first would destroy the string about to be
    // copied. Two nulls also end here.
    if (field == text)
        return;
    std::free(field);
    field = text ? strdup(text) : nullptr;
}

bool QVL_Conn::HasValidSocket() const
{
    return m_pSocket && m_pSocket->isValid();
}

// May be called repeatedly: once the pointer is null it returns at once, and HasValidSocket
// reports false.
void QVL_Conn::ReleaseSocket()
{
    if (!m_pSocket)
        return;
    // What the socket still buffers goes to the system before the object is destroyed.
    if (m_pSocket->state() == QAbstractSocket::ConnectedState)
        m_pSocket->flush();
    SocketApi::CloseSocket(m_pSocket);
    delete m_pSocket;
    m_pSocket = nullptr;
}

// Called from the destructor. Reset leaves the three lists as they are, so a caller that wants
// them empty has to clear them itself.
void QVL_Conn::ReleaseIdLists()
{
    listClear(m_pFriends, m_NumFriends);
    listClear(m_pBlocked, m_NumBlocked);
    listClear(m_pConvos, m_NumConvos);
}

// Hands just the head of each chain to its pool; code that takes a single item out of a chain cuts
// its m_pNext before freeing it. Both ends of a chain are cleared together, since an append
// through a stale last pointer would write into a freed item.
void QVL_Conn::ReleaseQueues()
{
    if (m_pPacketPool) {
        if (m_pHeldPacket)
            m_pPacketPool->free_packet(m_pHeldPacket);
        if (m_pPendingFirst)
            m_pPacketPool->free_packet(m_pPendingFirst);
    }
    m_pHeldPacket = nullptr;
    m_pPendingFirst = m_pPendingLast = nullptr;
    if (m_pBufferPool) {
        if (m_pRecvBuffer)
            m_pBufferPool->free_buffer(m_pRecvBuffer);
        if (m_pOutQueue)
            m_pBufferPool->free_buffer(m_pOutQueue);
        if (m_pAckFirst)
            m_pBufferPool->free_buffer(m_pAckFirst);
        if (m_pWaitingFirst)
            m_pBufferPool->free_buffer(m_pWaitingFirst);
    }
    m_pRecvBuffer = nullptr;
    m_pWaitingFirst = m_pWaitingLast = nullptr;
    // The byte total belongs to the waiting chain and has to drop to 0 with it.
    m_WaitingBytes = 0;
    m_pOutQueue = nullptr;
    m_pAckFirst = m_pAckLast = nullptr;
}

// Returns the slot to CS_FREE with the defaults of a new connection. m_Key is not touched, which
// is why the opening packet has to set it to 0 for itself, and m_SlotIndex and m_pOwner stay
// because they tie the slot to its owner.
void QVL_Conn::Reset()
{
    ReleaseSocket();
    // Has to run before m_PlayerId is cleared below, because the file transfer object is told
    // which player is leaving.
    if (m_pOwner && m_pOwner->m_pFileTransfer)
        m_pOwner->m_pFileTransfer->XFer_CheckFileTransferDisconnects(m_PlayerId, this);
    m_State = CS_FREE;
    m_PlayerId = 0;
    m_Permissions = 0;
    m_Level = 0;
    m_Values = QVL_PlayerValues();
    SetText(m_pPlayerName, nullptr);
    std::free(m_pTableList);
    m_pTableList = nullptr;
    m_TableListLength = 0;
    SetText(m_pAddress, nullptr);
    m_Options = 0;
    // 8 is also the highest version that either handshake agrees on.
    m_CommVersion = 8;
    m_Extra[0] = 0;
    m_MissedHeartbeats = 0;
    std::memset(m_Text, 0, sizeof m_Text);
    m_HelloValue = 0;
    m_Retired = 0;
    m_Flags = 0;
    m_ActivityTime = 0;
    m_Upstream = 0;
    m_Attempts = 0;
    // 0 means that no packet has been received yet, and ReceivePackedPacket then accepts the first
    // one without a chain check.
    m_ExpectedSig = 0;
    m_NackEpisodes = 0;
    // Numbering starts at 1, because PreSendBuffer reads 0 in a buffer as "not numbered yet".
    m_NextPacketNum = 1;
    m_LastCRC = 0;
    ReleaseQueues();
}

bool QVL_Conn::AddFriend(uint32_t id)
{
    // An id already listed counts as success and is not stored twice, so one RemoveFriend is
    // enough to take it out.
    if (IsFriend(id))
        return true;
    return listAppend(m_pFriends, m_NumFriends, id, "***Error!!! - Unable to reallocate memory in AddFriend!\n");
}

bool QVL_Conn::AddBlocked(uint32_t id)
{
    // Appends without looking for the id first, so an id added twice takes two RemoveBlocked calls
    // to go.
    return listAppend(m_pBlocked, m_NumBlocked, id, "***Error!!! - Unable to reallocate memory in AddBlocked!\n");
}

bool QVL_Conn::AddConvo(uint32_t id)
{
    return listAppend(m_pConvos, m_NumConvos, id, "***Error!!! - Unable to reallocate memory in AddConvo!\n");
}

bool QVL_Conn::IsFriend(uint32_t id) const
{
    return listContains(m_pFriends, m_NumFriends, id);
}

bool QVL_Conn::IsBlocked(uint32_t id) const
{
    return listContains(m_pBlocked, m_NumBlocked, id);
}

bool QVL_Conn::IsInConvo(uint32_t id) const
{
    return listContains(m_pConvos, m_NumConvos, id);
}

bool QVL_Conn::RemoveFriend(uint32_t id)
{
    return listRemove(m_pFriends, m_NumFriends, id, "***Error!!! - Unable to reallocate memory in RemoveFriend!\n");
}

bool QVL_Conn::RemoveBlocked(uint32_t id)
{
    return listRemove(m_pBlocked, m_NumBlocked, id, nullptr);
}

bool QVL_Conn::RemoveConvo(uint32_t id)
{
    return listRemove(m_pConvos, m_NumConvos, id, "***Error!!! - Unable to reallocate memory in RemoveConvo!\n");
}

bool QVL_Conn::RemoveAllFriends()
{
    listClear(m_pFriends, m_NumFriends);
    return true;
}

bool QVL_Conn::RemoveAllBlocked()
{
    listClear(m_pBlocked, m_NumBlocked);
    return true;
}

// Gives the status that the requester may see, with 0 for none. Being blocked wins over everything
// else. States below 11 also give 0, except CS_LOST_UPSTREAM. The value returned still carries bit
// 0x40: state 81 (0x40 with CS_BUSY) has base 17, passes the test and comes back as 81.
uint16_t QVL_Conn::GetStatusTo(uint32_t requesterId, const QVL_Conn* requester) const
{
    if (IsBlocked(requesterId))
        return 0;
    if (!QVL_IsLostOrAtLeast(m_State, CS_LOST_ONLINE))
        return 0;
    const uint16_t status = uint16_t(m_State);
    // Without option bit 0x8000 the status is open to whoever is not blocked. With it, only ids in
    // this slot's own friend list and requesters of level 50 or more get it.
    if (!(m_Options & 0x8000))
        return status;
    if (IsFriend(requesterId))
        return status;
    if (requester && requester->m_Level >= 50)
        return status;
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Opening handshake, client side.

int QVL_Conn::HandshakeUpstream()
{
    // The caller must have moved the slot on to CS_HANDSHAKE_START first: CS_CONNECTING passes
    // this test, but the state check further down closes it.
    const int32_t base = QVL_StateBase(m_State);
    if (base != CS_CONNECTING && base != CS_HANDSHAKE_START && base != CS_HANDSHAKE_WAIT)
        return 2;
    QVL_Comm_Api* owner = m_pOwner;

    if (m_State == CS_HANDSHAKE_START) {
        const int sent = SendOpeningHandshakePacket();
        // On a negative result the slot has already been closed inside SendOpeningHandshakePacket.
        // On 0 nothing went out whole, and the state stays so that a later call tries again.
        if (sent < 0) {
            QVL_Comm_Errorf(3, "*Warning! Failed to send I_AM_ALIVE to 0x%x. Try again next time.\n", m_PlayerId);
            return 0;
        }
        if (sent == 0)
            return 0;
        QVL_Comm_Error("HandshakeUpstream: Handshake Stage 2\n", 3);
        m_State = CS_HANDSHAKE_WAIT;
    }
    if (m_State != CS_HANDSHAKE_WAIT) {
        QVL_Comm_Error("*Warning! HandshakeUpstream: In false state. Closing connection\n", 0);
        CloseConnection(true);
        return 0;
    }

    // This packet belongs to the owner and not to the slot, so it can still be reset after
    // CloseConnection has emptied the slot.
    QVL_Packet* packet = owner->m_pRecvPacket;
    int unpacked = 0;
    if (ReceivePackedPacket() > 0) {
        packet->Reset();
        packet->m_ArrivalId = m_PlayerId;
        unpacked = packet->UnPack(m_pRecvBuffer);
        ReceiveBufferHandled();
    }
    if (unpacked > 0) {
        uint32_t key = 0;
        // The handshake completes only with CM_GENERAL_ACK as the first command and a negotiation
        // reply that yields the key. From here on SendPacketHere scrambles with that key.
        if (packet->m_pFirstCmd && packet->m_pFirstCmd->m_CmdId == CM_GENERAL_ACK && packet->HasNegots() > 0 &&
            packet->GetNegotReply(nullptr, &key)) {
            m_Key = key;
            QVL_Comm_Error("HandshakeUpstream: Handshake Complete.  Logging in.\n", 3);
            m_Attempts = 0;
            // The lower of the two versions is used: a peer with 9 gives 8, a peer with 6 gives 6,
            // which turns off packet numbers and the acknowledgement queue.
            m_CommVersion = packet->m_Version < 8 ? packet->m_Version : 8;
            m_PlayerId = packet->m_FromId;
            packet->m_ArrivalId = m_PlayerId;
            // State, period and upstream marks are set before HandlePacket, so the handler sees a
            // connected slot and these defaults cannot overwrite what handling the reply changes.
            // The server's reply carries CM_SET_HEARTBEAT too.
            m_State = CS_CONNECTED;
            m_HeartbeatPeriod = 10;
            owner->m_HaveUpstream = 1;
            m_Upstream = 1;
            owner->m_LiveCount++;
            owner->HandlePacket(packet, this);
            // Handling the packet may have taken time, so the clock is read again before it
            // becomes the slot's last activity.
            owner->RefreshPollTime();
            m_ActivityTime = owner->m_PollDate;
            packet->Reset();
            return 1;
        }
        owner->HandlePacket(packet, this);
        // These two commands are a refusal by the server and are left to HandlePacket; any other
        // packet at this point is a protocol error and closes the slot.
        if (packet->HasTheCommand(CM_ID_IN_USE) || packet->HasTheCommand(CM_DISCONNECT)) {
            packet->Reset();
            return 0;
        }
        QVL_Comm_Error("Error! HandshakeUpstream: Received a wrong packet\n", 0);
        CloseConnection(true);
        packet->Reset();
        return 0;
    }
    QVL_Comm_Error("HandshakeUpstream: Handshake Failed.\n", 3);
    // A receive failure may already have closed the slot; only a slot still waiting sends again.
    if (m_State == CS_HANDSHAKE_WAIT)
        SendOpeningHandshakePacket();
    return 0;
}

// Paces the opening packet by comparing the time since m_ActivityTime with the number of attempts.
// Starting from 0 attempts, nothing goes out at elapsed 0. At elapsed 1 the counts differ, so one
// packet goes out and m_Attempts becomes 1, and further calls in that second return 0. After the
// eleventh attempt, at elapsed 11, the next call finds both at 11 and closes the slot.
int QVL_Conn::SendOpeningHandshakePacket()
{
    QVL_Comm_Api* owner = m_pOwner;
    const int64_t elapsed = owner->m_PollDate - m_ActivityTime;
    if (elapsed == int64_t(m_Attempts)) {
        if (elapsed >= 11)
            CloseConnection(true);
        return 0;
    }
    m_Attempts++;
    // Packs and sends directly, because SendPacketHere would put an older pending packet in front
    // of this one.
    QVL_Packet* p = owner->m_pInternalPacket;
    owner->InitPacketTo(p, m_PlayerId, BT_DIRECT, nullptr, 0);
    p->NewCommand()->SetSimpleCommand(CM_I_AM_ALIVE);
    p->SetNegotHello(m_HelloValue);

    // The opening packet always travels plain, whatever key an earlier connection left in the slot.
    const uint32_t savedKey = m_Key;
    m_Key = 0;
    p->m_Version = uint8_t(m_CommVersion);
    p->m_Key = 0;
    p->m_Bitmask &= uint8_t(~QVL_SECTION_SCRAMBLED);
    // Stays 0 when packing fails, which the caller treats as not sent yet.
    int result = 0;
    if (p->PackItUp(&owner->m_pOutBuffer, m_pBufferPool) > 0) {
        owner->m_pOutBuffer->Encrypt(0);
        QVL_Comm_Errorf(4, "                   Sending Packet CRC: %x-%x, Size: %d\n",
                        owner->m_pOutBuffer->GetThisChecksum(), m_NextPacketNum, int(p->m_TotalLength));
        result = DoSendBuffer();
    }
    p->Reset();
    m_Key = savedKey;
    if (result < 0)
        CloseConnection(true);
    return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Opening handshake, server side.

QVL_Packet* QVL_Conn::GetHandshakePacket()
{
    QVL_Packet* packet = m_pOwner->m_pRecvPacket;
    if (ReceivePackedPacket() <= 0)
        return nullptr;
    packet->Reset();
    packet->m_ArrivalId = m_PlayerId;
    const int unpacked = packet->UnPack(m_pRecvBuffer);
    // The buffer goes back whether or not it unpacked; otherwise ReceiveBuffer would deliver the
    // same packet again.
    ReceiveBufferHandled();
    if (unpacked <= 0) {
        packet->Reset();
        return nullptr;
    }
    return packet;
}

// One poll step on the server side. A packet that fails a check is ignored and the slot keeps
// waiting, so it is the time limit that ends a bad attempt: at 15 seconds of silence it still
// waits, at 16 it closes.
int QVL_Conn::HandshakeDownstream()
{
    QVL_Comm_Api* owner = m_pOwner;
    if (owner->m_PollDate - m_ActivityTime > 15 || m_MissedHeartbeats > 5) {
        QVL_Comm_Errorf(0, "*Warning! Did not receive CM_I_AM_ALIVE. Closing connection to IP %s\n",
                        nameOrEmpty(m_pAddress));
        // Marked as closing beforehand so that CloseConnection does not call
        // HandleConnectionClosed for a peer that never got through.
        m_State = CS_CLOSING;
        CloseConnection(true);
        Reset();
        return 0;
    }
    owner->m_pRecvPacket->Reset();
    QVL_Packet* packet = GetHandshakePacket();
    if (!packet) {
        m_Attempts++;
        // m_Attempts counts polls without a packet here, so the 50th logs warning #1 and the 100th
        // warning #2.
        if (m_Attempts % 50 == 0)
            QVL_Comm_Errorf(0,
                            "*Warning !!! Waiting for Handshake on IP %s, awaiting \"Hello\" packet for slot %d, "
                            "warning #%d.\n",
                            nameOrEmpty(m_pAddress), m_SlotIndex, m_Attempts / 50);
        return 0;
    }
    if (!packet->HasTheCommand(CM_I_AM_ALIVE)) {
        QVL_Comm_Errorf(0, "*Warning! Handshake downstream fails on IP %s, got packet without CM_I_AM_ALIVE\n",
                        nameOrEmpty(m_pAddress));
        packet->Reset();
        return 0;
    }
    // Stores the peer's hello value straight in the slot; the key below is derived from it.
    if (!packet->GetNegotHello(&m_HelloValue)) {
        QVL_Comm_Errorf(0, "Handshake downstream on Ip %s, slot %d - packet does not contain Hello, Ignoring.\n",
                        nameOrEmpty(m_pAddress), m_SlotIndex);
        packet->Reset();
        return 0;
    }
    if (!(packet->m_ToId & QVL_ServerIdBit)) {
        QVL_Comm_Errorf(0, "*Warning! Handshake downstream, packet address to %x, not to a server, from %x Ignoring.\n",
                        packet->m_ToId, packet->m_FromId);
        packet->Reset();
        return 0;
    }
    m_PlayerId = packet->m_FromId;
    if (m_PlayerId == 0) {
        QVL_Comm_Error("Handshake downstream, packet from invalid m_PlayerId (0). Ignoring request.\n", 0);
        packet->Reset();
        return 0;
    }
    if (packet->m_Version <= 2) {
        QVL_Comm_Errorf(0,
                        "Handshake downstream, packet with invalid Comm Lib version from Ip Address %s. Ignoring "
                        "request.\n",
                        nameOrEmpty(m_pAddress));
        packet->Reset();
        return 0;
    }
    // Versions up to 2 were turned away above, so the agreed version lies between 3 and 8.
    m_CommVersion = packet->m_Version < 8 ? packet->m_Version : 8;
    m_Attempts = 0;
    m_ActivityTime = owner->m_PollDate;
    QVL_Comm_Errorf(9, "HandshakeDownstream: Received CM_I_AM_ALIVE from %d\n", m_PlayerId);
    m_State = CS_DOWNSTREAM_REPLY;
    m_HeartbeatPeriod = 11;
    QVL_Comm_Error("ConnectDownstream: Handshake Stage 2\n", 3);
    packet->Reset();

    // The client does not compute this but takes it from the reply. For example, an id of 0x1234
    // and a hello of 0x00FF give 0x12CB.
    m_Key = owner->m_MyId ^ m_HelloValue;

    QVL_Packet* reply = owner->m_pInternalPacket;
    owner->InitPacketTo(reply, m_PlayerId, BT_DIRECT, nullptr, 0);
    // Has to be the first command, because HandshakeUpstream looks for CM_GENERAL_ACK in
    // m_pFirstCmd.
    reply->NewCommand()->SetSimpleCommand(CM_GENERAL_ACK);
    reply->NewCommand()->SetCommand_SXLW(CM_SET_TIME_DATE, QVL_CommTimeZoneName, uint64_t(GetQVL_CommDate()),
                                         GetQVL_CommTime(), uint16_t(QVL_CommTimeZone));
    reply->SetNegotReply(0, m_Key);
    // The peer is told 10 while this slot keeps 11, so its heartbeats come a little sooner than
    // they are expected here.
    reply->NewCommand()->SetCommand_L(CM_SET_HEARTBEAT, uint32_t(m_HeartbeatPeriod - 1));
    // The reply travels plain: the key it carries is not yet known to the peer.
    const uint32_t savedKey = m_Key;
    // SendPacketHere takes the key and the scrambled bit from m_Key, so the slot's own key has to
    // be 0 during the call.
    m_Key = 0;
    const int sent = SendPacketHere(reply);
    reply->Reset();
    m_Key = savedKey;
    // A result of 0, such as a reply still waiting in the output queue, counts as success.
    if (sent < 0) {
        QVL_Comm_Error("*Warning! Sending ACK Failed. Closing connection\n", 0);
        m_State = CS_CLOSING;
        return 0;
    }
    QVL_Comm_Errorf(3, "ConnectDownstream: Handshake Complete, awaiting Login from %x, State=%d.\n", m_PlayerId,
                    m_State);
    m_State = CS_CONNECTED;
    m_ActivityTime = owner->m_PollDate;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Closing.

int QVL_Conn::CloseConnection(bool hard)
{
    // A soft close keeps a slot that is logged in or further as lost, ready for a reconnection. A
    // hard close, or a soft one before login, ends the connection.
    QVL_Comm_Api* owner = m_pOwner;
    QVL_Comm_Errorf(7, "Closing connection to id 0x%x\n", m_PlayerId);
    const int32_t base = QVL_StateBase(m_State);
    if (!hard && (base == CS_LOST_UPSTREAM || base >= CS_LOGGED_IN)) {
        // Already lost: returning here keeps m_LostConnections from counting the same loss twice.
        if (QVL_IsLostState(m_State))
            return 0;
        if (m_Upstream) {
            m_State = CS_LOST_UPSTREAM;
            owner->m_HaveUpstream = owner->FindUpstreamConn(m_SlotIndex) ? 1 : 0;
        } else if (base == CS_LOGGED_IN || QVL_IsLiveState(base)) {
            const int32_t flag = m_State & QVL_StateFlag40;
            // Each live state maps to the lost state five below it, and bit 0x40 is kept: CS_BUSY
            // 17 becomes CS_LOST_BUSY 12, and 81 becomes 76. CS_LOGGED_IN 9 lies outside that row
            // and maps to 10.
            const int32_t lost = base == CS_LOGGED_IN ? CS_LOST_LOGGED_IN : base - (CS_ONLINE - CS_LOST_ONLINE);
            m_State = lost | flag;
        } else {
            QVL_Comm_Errorf(9, "Closing To Failed State, Player %x, Prior State=%d", m_PlayerId, m_State);
            m_State = CS_FAILED;
            return 0;
        }
        owner->m_LostConnections++;
        // Only the socket goes. Queues and peer fields stay, so SendPacketHere can go on saving
        // packets, and the time of the loss becomes the new activity time.
        ReleaseSocket();
        m_Attempts = 0;
        m_MissedHeartbeats = 0;
        m_ActivityTime = owner->m_PollDate;
        return 0;
    }

    ReleaseSocket();
    // The state changes before the callback, so a nested close does not report the slot again.
    // SendDisconnect has already reported a CS_DISCONNECTING slot.
    if (m_State != CS_FAILED && m_State != CS_CLOSING && m_State != CS_DISCONNECTING) {
        m_State = CS_CLOSING;
        owner->HandleConnectionClosed(this);
    }
    // Read before Reset clears m_PlayerId.
    if (m_PlayerId & QVL_ServerIdBit)
        owner->m_HaveUpstream = owner->FindUpstreamConn(m_SlotIndex) ? 1 : 0;
    if (!hard && m_Upstream) {
        // The closed hook may have started a fresh connect on this slot; a lost slot holds no socket.
        ReleaseSocket();
        m_State = CS_LOST_UPSTREAM;
        owner->m_LostConnections++;
    } else {
        Reset();
    }
    owner->CheckSockets();
    return 1;
}

// Server side only. Leaves the socket open in CS_DISCONNECTING so that the message can still go
// out; the next HeartbeatSendAlive closes the slot.
void QVL_Conn::SendDisconnect(const char* title, const char* message)
{
    QVL_Comm_Api* owner = m_pOwner;
    if (!(owner->m_MyId & QVL_ServerIdBit))
        return;
    QVL_Comm_Errorf(0, "!Warning - Booting Player 0x%x, slot %d. Title=\"%s\" Message=\"%s\"\n", m_PlayerId,
                    m_SlotIndex, nameOrEmpty(title), nameOrEmpty(message));
    // Pending packets would be sent ahead of CM_DISCONNECT, one per call, so they are dropped
    // first. The output queue gets a quarter of a second to empty.
    if (m_pPendingFirst)
        m_pPacketPool->free_packet(m_pPendingFirst);
    m_pPendingFirst = m_pPendingLast = nullptr;
    DrainOutputQueue(0.25f);

    QVL_Packet* p = owner->m_pInternalPacket;
    owner->InitPacketTo(p, m_PlayerId, BT_DIRECT, nullptr, 0);
    p->NewCommand()->SetCommand_2S(CM_DISCONNECT, title, message);
    if (SendPacketHere(p) < 0)
        QVL_Comm_Error("*Warning! Tried to disconnect, but could not send CM_DISCONNECT\n", 1);
    p->Reset();
    DrainOutputQueue(0.25f);
    owner->RefreshPollTime();
    m_State = CS_DISCONNECTING;
    owner->HandleConnectionClosed(this);
}

int QVL_Conn::HeartbeatSendAlive()
{
    // The end of what SendDisconnect began; the hard close resets the slot.
    if (m_State == CS_DISCONNECTING) {
        QVL_Comm_Error("HeartbeatSendAlive forcing disconnect\n", 0);
        CloseConnection(true);
        return 1;
    }
    QVL_Comm_Api* owner = m_pOwner;
    QVL_Packet* p = owner->m_pInternalPacket;
    owner->InitPacketTo(p, m_PlayerId, BT_DIRECT, nullptr, 0);
    p->NewCommand()->SetSimpleCommand(CM_I_AM_ALIVE);
    const int sent = SendPacketHere(p);
    p->Reset();
    if (sent < 0) {
        QVL_Comm_Errorf(0, "*Warning! Can not send heartbeat sendalive to 0x%x. Closing connection.\n", m_PlayerId);
        CloseConnection(false);
        return -1;
    }
    return 1;
}
