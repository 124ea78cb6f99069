// The packet engine of a connection slot: numbering, last-CRC chaining, the output, pending and acknowledgement
// queues, acknowledgements, NACKs, and reading and checking whole packets from the socket.
#include "QVL_Conn.h"
#include "QVL_CommHelpers.h"

#include "QVL_Buffer.h"
#include "QVL_CommClock.h"
#include "QVL_CommDiag.h"
#include "QVL_Comm_Api.h"
#include "QVL_Packet.h"
#include "QVL_Pools.h"
#include "SocketApi.h"

#include <QTcpSocket>

#include <cstring>
#include <string>

namespace
{
using QVL_Helpers::nameOrEmpty;
using QVL_Helpers::msSince;
// Moves packets between the slot's queues and its socket and keeps both directions in an unbroken
// chain. SendPacketHere packs into the owner's output buffer and DoSendBuffer writes a copy; what
// the socket does not take waits in m_pOutQueue, which DrainOutputQueue empties before it turns to
// the packets still pending. From version 7 on, sent data is kept until HandlePacketsAcked frees
// it, while buffers holding nothing but negotiation neither advance the chain nor are kept. On the
// way in, ReceivePackedPacket leaves one checked packet in m_pRecvBuffer, and the caller has to
// call ReceiveBufferHandled before asking for the next.
bool isDataBuffer(const QVL_Buffer* b)
{
    return b->IsNegotOnly() == 0;
}

} // namespace

// Returns the bytes sent, 0 when the packet was saved, queued or not sent, and a negative value
// after a send error, with the slot closed. The packet p stays with the caller, because saving it
// stores a copy.
int QVL_Conn::SendPacketHere(QVL_Packet* p)
{
    QVL_Comm_Api* owner = m_pOwner;
    // A budget of 0 still tries the front buffer once, so older bytes get their chance before the
    // new packet.
    if (HasValidSocket() && m_pOutQueue)
        DrainOutputQueue(0);
    p->m_Date = owner->m_PollDate;
    p->m_Time = owner->m_PollTime;
    // The scrambled bit has to match the key, since PackAndEncrypt encrypts with m_Key; a key of 0
    // means plain.
    if (m_Key != 0)
        p->m_Bitmask |= QVL_SECTION_SCRAMBLED;
    else
        p->m_Bitmask &= uint8_t(~QVL_SECTION_SCRAMBLED);

    // A lost slot keeps what it is given for the reconnection, which carries the pending queue over.
    if (m_pOutQueue || (!HasValidSocket() && QVL_IsLostState(m_State))) {
        // SavePacket refuses handshake, heartbeat and negotiation-only packets. These are dropped
        // here, and the result is still 0.
        SavePacket(p);
        return 0;
    }
    QVL_Packet* toSend = p;
    // Keeps the order of sending: the new packet goes to the end and the oldest one is sent
    // instead, one per call. For a heartbeat, which SavePacket refuses, the pending packet simply
    // goes in its place.
    if (m_pPendingFirst && m_pPendingFirst->m_HasContent) {
        QVL_Comm_Error("SendPacketHere has pending packets, so putting this one at the end\n", 4);
        SavePacket(p);
        toSend = m_pPendingFirst;
        m_pPendingFirst = toSend->m_pNext;
        if (!m_pPendingFirst)
            m_pPendingLast = nullptr;
        // Cut from the chain, because the packet is freed on its own below.
        toSend->m_pNext = nullptr;
        QVL_Comm_Errorf(4, "Info: Taking something out of the Pending Packet Queue, Queue Size: %d\n",
                        int(PendingPacketQueueSize()));
    }
    PackAndEncrypt(toSend);
    const int result = DoSendBuffer();
    // Only a packet taken from the pending queue belongs to the pool here; p is the caller's.
    if (toSend != p)
        m_pPacketPool->free_packet(toSend);
    if (result < 0) {
        QVL_Comm_Errorf(0, "**Error!! SendPacketHere: error sending data. Closing connection on slot %d, State %d.\n",
                        m_SlotIndex, m_State);
        CloseConnection(false);
    }
    return result;
}

// Leaves its result in the owner's m_pOutBuffer, which other packing overwrites, so DoSendBuffer
// has to follow directly.
void QVL_Conn::PackAndEncrypt(QVL_Packet* p)
{
    QVL_Comm_Api* owner = m_pOwner;
    p->m_Version = uint8_t(m_CommVersion);
    p->m_Key = m_Key;
    if (p->PackItUp(&owner->m_pOutBuffer, m_pBufferPool) == 0) {
        // Nothing valid to send: an empty buffer makes DoSendBuffer a no-op.
        if (owner->m_pOutBuffer)
            owner->m_pOutBuffer->m_UsedLength = 0;
        return;
    }
    owner->m_pOutBuffer->Encrypt(m_Key);
    QVL_Comm_Errorf(4, "                   Sending Packet CRC: %x-%x, Size: %d\n",
                    owner->m_pOutBuffer->GetThisChecksum(), m_NextPacketNum, int(p->m_TotalLength));
}

// Fills in the chain fields when the first byte is about to go, not when the packet is packed,
// because they depend on what was sent just before.
void QVL_Conn::PreSendBuffer(QVL_Buffer* b)
{
    // Part of the header may already be on the wire, so it must not change any more.
    if (b->m_SendPos != 0)
        return;
    // A buffer that already has a number keeps it. The acknowledgement rides along: m_ExpectedSig
    // is the signature of the last data received. A negotiation-only buffer carries the next
    // number without using it up, so the following data buffer gets the same one. After 65533 the
    // count goes on at 1.
    if (m_CommVersion >= 7 && b->GetBufPacNum() == 0) {
        b->SetBufPacNum(m_NextPacketNum);
        b->SetBufSigAck(m_ExpectedSig);
        if (isDataBuffer(b))
            m_NextPacketNum = QVL_NextPacketNumber(m_NextPacketNum);
    }
    b->SetLastCRC(m_LastCRC);
}

// Returns the full length once everything is handed to the socket, 0 when there was nothing to
// send or the buffer waits in the output queue, and -1 after a socket error, with the slot already
// closed.
int QVL_Conn::DoSendBuffer()
{
    QVL_Comm_Api* owner = m_pOwner;
    if (m_Retired)
        return 0;
    m_Flags |= QVL_ConnFlagSent;
    if (m_State == CS_FREE || !HasValidSocket())
        return 0;
    QVL_Buffer* out = owner->m_pOutBuffer;
    // Anything shorter than a header counts as nothing to send; PackAndEncrypt sets the length to
    // 0 for this.
    if (!out || out->m_UsedLength < QVL_Hdr::Size5)
        return 0;
    // The copy is made before the drain below, because draining may pack a pending packet into the
    // same m_pOutBuffer. It can also stay in a queue after this call ends.
    QVL_Buffer* copy = m_pBufferPool->copy_buffer(out);
    if (!copy->m_pData) {
        m_pBufferPool->free_buffer(copy);
        return 0;
    }
    if (m_pOutQueue) {
        QVL_Comm_Errorf(9, "DoSendBuffer: Draining oubuf(has some partial sent data) for slot %d, id= 0x%x\n",
                        m_SlotIndex, m_PlayerId);
        // Older bytes must leave first. -3 means that the drain stopped early and -4 that it
        // closed the slot; in both cases the new buffer joins the end of the queue.
        if (DrainOutputQueue(0.2f) <= -3 || !HasValidSocket()) {
            AddToPendBuf(copy);
            return 0;
        }
    }
    // Done after the drain, which may have moved the packet number and the last CRC on.
    if (copy->m_SendPos == 0)
        PreSendBuffer(copy);
    const uint32_t length = copy->m_UsedLength;
    // A write may take part of the buffer: of 100 bytes with 60 taken, m_SendPos becomes 60 and
    // the next round offers 40.
    while (copy->m_SendPos < length) {
        const int n = SocketApi::Send(m_pSocket, copy->m_pData + copy->m_SendPos, int(length - copy->m_SendPos), 0);
        if (n < 0) {
            if (m_pSocket->error() == QVL_SocketWouldBlock) {
                // Qt buffers every write of an open socket, so this is not expected; the rest waits in the queue.
                QVL_Comm_Errorf(9, "DoSendBuffer: would block sending to slot %d, id 0x%x\n", m_SlotIndex, m_PlayerId);
                AddToPendBuf(copy);
                return 0;
            }
            QVL_Comm_Errorf(1, "***Error!!! DoSendBuffer to slot %d, id 0x%x has error, code %d\n", m_SlotIndex,
                            m_PlayerId, int(m_pSocket->error()));
            // Queued before the close, so that a slot set lost keeps the buffer, while a slot that
            // is reset frees it with its other queues.
            AddToPendBuf(copy);
            CloseConnection(false);
            return -1;
        }
        if (n == 0) {
            // The socket takes nothing more now: the rest waits in the queue for a later poll.
            AddToPendBuf(copy);
            return 0;
        }
        copy->m_SendPos += uint32_t(n);
        QVL_Comm_Errorf(9, "DoSendBuffer: sent %d of %d bytes to %d 0x%x. Remaining %d, pos %d, State=%d\n", n,
                        int(length), m_PlayerId, m_PlayerId, int(length - copy->m_SendPos), int(copy->m_SendPos),
                        m_State);
        if (copy->m_SendPos < length)
            QVL_Comm_Errorf(9, "DoSendBuffer: Caution: Sent %d of %d bytes to %d 0x%x. Remaining %d, pos %d\n", n,
                            int(length), m_PlayerId, m_PlayerId, int(length - copy->m_SendPos), int(copy->m_SendPos));
    }
    // Frees the copy, which is why its length was read beforehand.
    PostSendBuffer(copy);
    if (QVL_Comm_Debug >= 9)
        QVL_Comm_Errorf(9, "DoSendBuffer: sent %d bytes (%d remaining) to player %s (x%x), State=%x, Time stamp:%s\n",
                        int(length), 0, nameOrEmpty(m_pPlayerName), m_PlayerId, m_State,
                        QVL_CommCtime(owner->m_PollDate));
    return int(length);
}

// Takes over a fully sent buffer and returns the one behind it, so that DrainOutputQueue can make
// that the new front. Below version 7 any buffer moves m_LastCRC and nothing is kept; from 7 on
// this holds for data alone, and a copy goes to the acknowledgement queue.
QVL_Buffer* QVL_Conn::PostSendBuffer(QVL_Buffer* b)
{
    QVL_Buffer* next = b->m_pNext == b ? nullptr : b->m_pNext;
    b->m_pNext = nullptr;
    if (m_CommVersion < 7) {
        m_LastCRC = b->GetThisChecksum();
    } else if (isDataBuffer(b)) {
        m_LastCRC = b->GetThisChecksum();
        AddBufferToAckQueue(m_pBufferPool->copy_buffer(b));
    }
    m_pBufferPool->free_buffer(b);
    return next;
}

// Takes ownership of b: it is either linked at the end or freed, so the caller must not use it
// afterwards.
void QVL_Conn::AddBufferToAckQueue(QVL_Buffer* b)
{
    if (!b)
        return;
    if (m_CommVersion < 7) {
        QVL_Comm_Error("AddBufferToAckQueue: Adding to AckBuf with Downlevel Comm Version!!!\n", 0);
        m_pBufferPool->free_buffer(b);
        return;
    }
    b->m_pNext = nullptr;
    // The same signature as the last entry means that this packet is already kept.
    if (m_pAckLast && m_pAckLast->GetThisSignature() == b->GetThisSignature()) {
        m_pBufferPool->free_buffer(b);
        return;
    }
    // A kept buffer counts as unsent again, so sending it once more starts at byte 0. It still has
    // its number, which PreSendBuffer leaves alone.
    b->m_SendPos = 0;
    if (m_pAckLast)
        m_pAckLast->m_pNext = b;
    else
        m_pAckFirst = b;
    m_pAckLast = b;
    QVL_Comm_Errorf(4, "Saving packet %x from Player %x, State=%d\n", b->GetThisChecksum(), m_PlayerId, m_State);
}

uint32_t QVL_Conn::GetAckQueueSize() const
{
    uint32_t n = 0;
    for (const QVL_Buffer* b = m_pAckFirst; b; b = b->m_pNext)
        ++n;
    return n;
}

uint32_t QVL_Conn::PendingPacketQueueSize() const
{
    uint32_t n = 0;
    for (const QVL_Packet* p = m_pPendingFirst; p; p = p->m_pNext)
        ++n;
    return n;
}

uint32_t QVL_Conn::OutputQueueSize() const
{
    uint32_t n = 0;
    for (const QVL_Buffer* b = m_pOutQueue; b; b = b->m_pNext)
        ++n;
    return n;
}

// Returns -1 when the packet is refused, 1 when it starts the pending queue and 0 when it joins
// it.
int QVL_Conn::SavePacket(QVL_Packet* p)
{
    // Below CS_LOGGED_IN nothing is kept, not even in CS_CONNECTED; CS_LOST_UPSTREAM is let
    // through in spite of its negative value.
    if (!QVL_IsLostOrAtLeast(m_State, CS_LOGGED_IN))
        return -1;
    // These packets mean something only at the moment they are sent, so they are not worth
    // delivering late.
    if (p->IsHandshake() || p->IsHeartbeat() || p->IsNegotOnly())
        return -1;
    QVL_Packet* copy = m_pPacketPool->new_packet(p);
    copy->m_pNext = nullptr;
    // An empty packet at the front counts as no queue and is replaced.
    if (!m_pOutQueue && (!m_pPendingFirst || !m_pPendingFirst->m_HasContent)) {
        if (m_pPendingFirst)
            m_pPacketPool->free_packet(m_pPendingFirst);
        m_pPendingFirst = m_pPendingLast = copy;
        QVL_Comm_Error("Had no previous pending packets. Saved the this fir one\n", 9);
        return 1;
    }
    // The last pointer can be null here, when the output queue holds something but no packet is
    // pending yet.
    if (m_pPendingLast)
        m_pPendingLast->m_pNext = copy;
    else
        m_pPendingFirst = copy;
    m_pPendingLast = copy;
    QVL_Comm_Errorf(4, "Info: SavePacket(): Adding to pending list, Queue Size: %d\n", int(PendingPacketQueueSize()));
    return 0;
}

bool QVL_Conn::HasPendingPacket() const
{
    return m_pOutQueue || (m_pPendingFirst && m_pPendingFirst->m_HasContent);
}

// Drops packets that were not packed yet, but still gives the output queue a quarter of a second:
// its front buffer may be half sent, and the peer needs the rest to find the next header.
int QVL_Conn::RemovePendingPackets()
{
    if (m_pPendingFirst)
        m_pPacketPool->free_packet(m_pPendingFirst);
    m_pPendingFirst = m_pPendingLast = nullptr;
    return DrainOutputQueue(0.25f);
}

bool QVL_Conn::AddToPendBuf(QVL_Buffer* b)
{
    // Linking the front buffer behind itself would make a ring and keep the loop below from
    // ending.
    if (b == m_pOutQueue) {
        QVL_Comm_Error("*Warning! add_to_outbuf: outbuf and buffer are same. Error\n", 0);
        return false;
    }
    b->m_pNext = nullptr;
    if (!m_pOutQueue) {
        m_pOutQueue = b;
        return true;
    }
    QVL_Buffer* last = m_pOutQueue;
    while (last->m_pNext)
        last = last->m_pNext;
    last->m_pNext = b;
    return true;
}

// Sends the output queue first, then packs and sends pending packets. Returns 0 when both are
// empty, -1 without a valid socket or after a send error, -3 when it stops early for time or
// because the socket takes no more, and -4 when sending a pending packet failed and the slot was
// closed.
int QVL_Conn::DrainOutputQueue(float seconds)
{
    if (!m_pOutQueue && !m_pPendingFirst)
        return 0;
    if (!HasValidSocket()) {
        QVL_Comm_Errorf(8, "DrainOutputQueue:Not a valid socket %d\n", m_SlotIndex);
        return -1;
    }
    // Milliseconds: 0.25 gives 250.
    const int64_t budget = int64_t(seconds * 1000.0f);
    const uint32_t start = GetQVL_CommTime();
    int64_t elapsed = 0;
    for (;;) {
        QVL_Comm_Error("DrainOutputQueue: Checking if done\n", 4);
        // Takes away front buffers that were already complete, so that the send below always has
        // bytes to offer. Data goes to the acknowledgement queue and the rest back to the pool.
        while (m_pOutQueue && m_pOutQueue->m_SendPos >= m_pOutQueue->m_UsedLength) {
            QVL_Comm_Error("DrainOutputQueue: Buffer Sent.  Next!\n", 4);
            QVL_Buffer* done = m_pOutQueue;
            m_pOutQueue = done->m_pNext;
            done->m_pNext = nullptr;
            if (m_CommVersion >= 7 && isDataBuffer(done))
                AddBufferToAckQueue(done);
            else
                m_pBufferPool->free_buffer(done);
        }
        if (m_pOutQueue) {
            QVL_Buffer* b = m_pOutQueue;
            QVL_Comm_Errorf(9, "Draining %d bytes on for %x, Size=%d, Pos=%d. Try time is %f\n",
                            int(b->m_UsedLength - b->m_SendPos), m_PlayerId, int(b->m_UsedLength), int(b->m_SendPos),
                            double(seconds));
            // Nothing of this buffer is out yet, so it gets its place in the chain now.
            if (b->m_SendPos == 0)
                PreSendBuffer(b);
            // One write decides: a full one leaves the loop, and a partial one returns with
            // m_SendPos marking where the next call goes on.
            for (;;) {
                const int n =
                    SocketApi::Send(m_pSocket, b->m_pData + b->m_SendPos, int(b->m_UsedLength - b->m_SendPos), 0);
                if (n < 0) {
                    if (m_pSocket->error() == QVL_SocketWouldBlock) {
                        QVL_Comm_Errorf(7, "DrainOutputQueue:send would block: Remaining %d\n",
                                        int(b->m_UsedLength - b->m_SendPos));
                        return -3;
                    }
                    QVL_Comm_Errorf(1, "***Error!!! DrainOutputQueue failed, send return code = %d\n",
                                    int(m_pSocket->error()));
                    return -1;
                }
                b->m_SendPos += uint32_t(n);
                if (b->m_SendPos >= b->m_UsedLength)
                    break;
                QVL_Comm_Errorf(9,
                                "DrainOutputQueue: still counting after %d tries. %d remain of %d bytes, connection "
                                "to %d (%x)\n",
                                0, int(b->m_UsedLength - b->m_SendPos), int(b->m_UsedLength), m_PlayerId, m_PlayerId);
                // The socket takes no more now: the rest goes on a later poll, never in a wait here.
                QVL_Comm_Errorf(9, "DrainOutputQueue: giving up after %d milliseconds (%d tries) , to %d (%x)\n",
                                int(msSince(start)), 0, m_PlayerId, m_PlayerId);
                return -3;
            }
            elapsed = msSince(start);
            m_pOutQueue = PostSendBuffer(b);
            // The time is checked after the buffer is gone, so even a budget of 0 gets one buffer
            // out. -3 can therefore also come back with the queue just emptied.
            if (elapsed >= budget)
                return -3;
            continue;
        }
        if (!m_pPendingFirst || !m_pPendingFirst->m_HasContent) {
            if (m_pPendingFirst && !m_pPendingFirst->m_HasContent) {
                // An empty packet at the front holds nothing to send.
                QVL_Packet* empty = m_pPendingFirst;
                m_pPendingFirst = empty->m_pNext;
                if (!m_pPendingFirst)
                    m_pPendingLast = nullptr;
                empty->m_pNext = nullptr;
                m_pPacketPool->free_packet(empty);
                continue;
            }
            QVL_Comm_Errorf(9, "DrainOutputQueue Done. All clear to player 0x%x.\n", m_PlayerId);
            return 0;
        }
        // With a budget of 0 no pending packet is sent here; SendPacketHere takes those itself,
        // one per call.
        if (elapsed >= budget)
            return -3;
        QVL_Comm_Errorf(9, "DrainOutputQueue: Handling the next Pending Packet to player 0x%x.\n", m_PlayerId);
        QVL_Packet* p = m_pPendingFirst;
        // Unlinked before sending, because a failed send may close the slot and release its
        // queues, and the packet would then be freed twice.
        m_pPendingFirst = p->m_pNext;
        if (!m_pPendingFirst)
            m_pPendingLast = nullptr;
        p->m_pNext = nullptr;
        PackAndEncrypt(p);
        // The output queue is empty at this point, so DoSendBuffer does not call back into this
        // drain.
        const int sent = DoSendBuffer();
        m_pPacketPool->free_packet(p);
        if (sent < 0) {
            CloseConnection(false);
            return -4;
        }
        // DoSendBuffer also returns 0 when there is no usable socket. Without this test the loop
        // would go on and use up the pending packets unsent.
        if (!HasValidSocket())
            return -1;
    }
}

// An acknowledgement covers the named packet and those sent before it: with A, B and C kept, a
// signature for B frees A and B and leaves C. Signature 0 acknowledges nothing, and a repeat of
// the last one is normal, because the peer sends it again until new data reaches it.
void QVL_Conn::HandlePacketsAcked(uint32_t signature)
{
    if (m_CommVersion < 7 || signature == 0 || !m_pAckFirst || signature == m_LastAckedSig)
        return;
    // Looked up before anything is freed, so that an unknown signature cannot empty the queue.
    QVL_Buffer* found = nullptr;
    for (QVL_Buffer* b = m_pAckFirst; b; b = b->m_pNext)
        if (b->GetThisSignature() == signature) {
            found = b;
            break;
        }
    if (!found) {
        QVL_Comm_Errorf(0, "  Protocol Error!! Ack Packet %x  - NOT FOUND !!!!!\n", signature);
        return;
    }
    const bool logging = QVL_Comm_Debug >= 4;
    std::string line;
    if (logging) {
        char piece[64];
        std::snprintf(piece, sizeof piece, "      %x  - Found & freed: ", signature);
        line = piece;
    }
    for (;;) {
        QVL_Buffer* b = m_pAckFirst;
        m_pAckFirst = b->m_pNext;
        b->m_pNext = nullptr;
        // Caps the length of the log line; the buffers are still freed when it is full.
        if (logging && line.size() < 1998) {
            char piece[16];
            std::snprintf(piece, sizeof piece, " %x,", b->GetThisChecksum());
            line += piece;
        }
        m_pBufferPool->free_buffer(b);
        if (b == found)
            break;
    }
    if (!m_pAckFirst)
        m_pAckLast = nullptr;
    if (logging) {
        line += m_pAckFirst ? "\n" : " - All Clear.\n";
        QVL_Comm_Error(line.c_str(), 4);
    }
    m_LastAckedSig = signature;
}

// Collects one packet over as many polls as it takes. Returns its length when it is whole, 0 while
// something is missing, -1 for a length above the limit and -2 for a lost connection; a negative
// header result is passed on as it is.
int QVL_Conn::ReceiveBuffer(int64_t now)
{
    if (!HasValidSocket()) {
        QVL_Comm_Error("***Error!!! Bad Socket in ReceiveBuffer\n", 0);
        return -2;
    }
    if (!m_pRecvBuffer)
        m_pRecvBuffer = m_pBufferPool->new_buffer(256);
    QVL_Buffer* b = m_pRecvBuffer;
    // m_SendPos serves as the receive position here: 0 asks for a header and 8 means that the
    // header is in. For a packet of 300 bytes, a read of 200 moves it to 208, and a later poll
    // goes on there for the other 92.
    if (b->m_SendPos == 0) {
        const int length = SocketApi::ReceiveHeader(m_pSocket, b);
        if (length <= 0) {
            b->m_UsedLength = 0;
            return length;
        }
        // A peer that announces more than any packet can hold is broken or hostile: nothing is allocated for it.
        if (uint32_t(length) > QVL_MaxPacketLength) {
            QVL_Comm_Errorf(0, "***HACK???  Packet length %d from 0x%x above the limit of %u. Closing connection\n",
                            length, m_PlayerId, QVL_MaxPacketLength);
            b->m_UsedLength = 0;
            return -1;
        }
        b->m_UsedLength = uint32_t(length);
        b->m_SendPos = 8;
        if (fpQVL_PacketLogfile) {
            const auto* h = reinterpret_cast<const unsigned char*>(b->m_pData);
            // Starts over at the top of the file for each packet, so the log shows the latest one
            // and does not grow with the traffic; the tail of a longer earlier entry can remain.
            std::rewind(fpQVL_PacketLogfile);
            std::fprintf(fpQVL_PacketLogfile,
                         "Recieved Packet header from %s (0x%x), Slot %d, key %d\n%2.2x %2.2x %2.2x %2.2x %2.2x %2.2x "
                         "%2.2x %2.2x\n",
                         nameOrEmpty(m_pPlayerName), m_PlayerId, m_SlotIndex, int(m_Key), h[0], h[1], h[2], h[3], h[4],
                         h[5], h[6], h[7]);
            std::fflush(fpQVL_PacketLogfile);
        }
    }
    // For a packet that is already whole this is 0, and the same packet is returned again. The
    // caller therefore has to release the buffer or clear its positions.
    int64_t left = int64_t(b->m_UsedLength) - int64_t(b->m_SendPos);
    while (left > 0) {
        // Keeps one byte more than the packet needs: a length equal to the capacity, say 256, asks
        // for 257. If that fails, the positions stay and the next poll tries again.
        if (b->m_Capacity <= b->m_UsedLength && !b->Reallocate(b->m_UsedLength + 1)) {
            QVL_Comm_Error("***Error - Can't Reallocate QVL_Buffer in ReceiveBuffer\n", 0);
            return 0;
        }
        const int n = SocketApi::Recv(m_pSocket, b->m_pData + b->m_SendPos, int(left), 0);
        if (n == 0) {
            // The rest of the packet can no longer come once the connection has ended.
            if (m_pSocket->state() != QAbstractSocket::ConnectedState) {
                QVL_Comm_Error("***Error!!! ReceiveBuffer, connection ended inside a packet\n", 0);
                return -2;
            }
            return 0;
        }
        if (n < 0) {
            if (m_pSocket->error() == QVL_SocketWouldBlock) {
                QVL_Comm_Errorf(9, "receive buffer: receive would block on slot %d on conn to %d\n", m_SlotIndex,
                                m_PlayerId);
                return 0;
            }
            QVL_Comm_Errorf(0, "***Error!!! ReceiveBuffer, error code from recv = %d\n", int(m_pSocket->error()));
            return -2;
        }
        const uint32_t before = b->m_SendPos;
        b->m_SendPos += uint32_t(n);
        left -= n;
        // A long packet in transit counts as news from the peer, and keeps the peer's checks quiet too.
        if (left > 0 && before / QVL_MinBufferSize != b->m_SendPos / QVL_MinBufferSize) {
            m_ActivityTime = now;
            m_MissedHeartbeats = 0;
            HeartbeatSendAlive();
            // A failed heartbeat closes the slot and may free the receive buffer, so b must not be
            // touched after this.
            if (!HasValidSocket())
                return -2;
        }
    }
    // A header that announces less than its own 8 bytes leaves nothing to read above and is
    // dropped here.
    if (b->m_UsedLength < 8) {
        b->m_SendPos = 0;
        b->m_UsedLength = 0;
        return 0;
    }
    const int length = int(b->m_UsedLength);
    QVL_Comm_Errorf(9, "Got a %d byte packet on slot %d from id 0x%x - %s, State=%d\n", length, m_SlotIndex, m_PlayerId,
                    nameOrEmpty(m_pPlayerName), m_State);
    if (fpQVL_PacketLogfile) {
        std::fprintf(fpQVL_PacketLogfile, "Got Full Packet of %d bytes on slot %d from id 0x%x - %s, key %x\n", length,
                     m_SlotIndex, m_PlayerId, nameOrEmpty(m_pPlayerName), m_Key);
        const time_t t = time_t(GetQVL_CommDate());
        struct tm local;
        localtime_r(&t, &local);
        char when[64];
        asctime_r(&local, when);
        std::fprintf(fpQVL_PacketLogfile, "Time: %s\n", when);
        const auto* d = reinterpret_cast<const unsigned char*>(b->m_pData);
        for (int i = 0; i < length; ++i) {
            if (i % 16 == 0)
                std::fputs("\n- ", fpQVL_PacketLogfile);
            else if (i % 16 == 8)
                std::fputs("- ", fpQVL_PacketLogfile);
            std::fprintf(fpQVL_PacketLogfile, "%2.2x ", d[i]);
        }
        std::fputs("\n\n--End of Packet--\n\n", fpQVL_PacketLogfile);
        std::fflush(fpQVL_PacketLogfile);
    }
    QVL_Comm_Errorf(4, "       Recieved and processing packet: %x-%x, which acked: %x\n", b->GetThisChecksum(),
                    b->GetBufPacNum(), b->GetBufSigAck());
    return length;
}

// The packet holds negotiation only, so it takes no number of its own and would not be saved for
// later.
void QVL_Conn::SendNack()
{
    QVL_Comm_Api* owner = m_pOwner;
    QVL_Packet* p = owner->m_pInternalPacket;
    owner->InitPacketTo(p, m_PlayerId, BT_DIRECT, nullptr, 0);
    p->SetNegotNack();
    owner->SendPacket(p);
}

// While the flag is set, further bad packets ask for nothing, so one gap does not produce a NACK
// for each packet behind it. With m_NackEpisodes at 4 on entry the peer still just gets a NACK;
// with 5 the boot runs first.
void QVL_Conn::FailureEpisode(const char* line, bool nackAfterBoot)
{
    if (m_Flags & QVL_ConnFlagNackSent)
        return;
    const uint32_t before = m_NackEpisodes++;
    // The episode is marked in every case, so that one episode boots at most once.
    m_Flags |= QVL_ConnFlagNackSent;
    if (before >= 5) {
        m_pOwner->HandleAutoBoot(this, "Tarquel to Belmosk: Too Many Nacks - Booting", 0);
        if (!nackAfterBoot)
            return;
    }
    SendNack();
    QVL_Comm_Error(line, 0);
}

// Reads a packet and checks it in a fixed order: digest and CRC, then the acknowledgement, then
// the chain. Returns the length with the packet left in m_pRecvBuffer, 0 when none is ready or a
// resend was asked for, -1 for a bad length, -2 after a lost connection and -3 for a digest
// mismatch.
int QVL_Conn::ReceivePackedPacket()
{
    QVL_Comm_Api* owner = m_pOwner;
    const int got = ReceiveBuffer(owner->m_PollDate);
    if (got < 0) {
        // Replaces the whole byte, so the marks for sent buffers and NACKs go as well.
        m_Flags = QVL_ConnFlagRecvFailed;
        if (got == -1)
            return -1;
        QVL_Comm_Errorf(0, "*Warning! Lost connection to %s (x%x) on slot %d ... awaiting reconnect.\n",
                        nameOrEmpty(m_pPlayerName), m_PlayerId, m_SlotIndex);
        CloseConnection(false);
        return -2;
    }
    if (got == 0)
        return 0;
    QVL_Buffer* b = m_pRecvBuffer;
    QVL_Comm_Errorf(9, "ReceivePackedPacket got %d bytes from Player %x, State=%d\n", got, m_PlayerId, m_State);
    const int check = b->Decrypt(m_Key);
    if (check == -2) {
        QVL_Comm_Error("***HACK???  Digest mismatcHh, forged packed? !!!!\n", 0);
        // Clearing the positions makes the next ReceiveBuffer read a new header into the same
        // buffer. It comes before the boot, which may close the slot and free the buffer.
        b->m_SendPos = 0;
        b->m_UsedLength = 0;
        // A server as the peer is not booted; the caller just gets -3.
        if (!(m_PlayerId & QVL_ServerIdBit))
            owner->HandleAutoBoot(this, "Tarquel to Belmosk: Digest Mismatch - Hack? - Booting", -2);
        return -3;
    }
    if (check == -1) {
        char line[256];
        std::snprintf(line, sizeof line, "*** Bad CRC Received. Requesting Resend from %s (%x).\n",
                      nameOrEmpty(m_pPlayerName), m_PlayerId);
        b->m_SendPos = 0;
        b->m_UsedLength = 0;
        FailureEpisode(line, false);
        return 0;
    }

    // Comes after Decrypt, because a damaged packet could name a wrong signature. It comes before
    // the chain check, so that a packet out of order still frees what it acknowledges.
    HandlePacketsAcked(b->GetBufSigAck());
    const bool data = isDataBuffer(b);
    const uint32_t signature = b->GetThisSignature();
    uint32_t predecessor;
    uint32_t expected = m_ExpectedSig;
    if (m_CommVersion >= 7) {
        const uint16_t number = b->GetBufPacNum();
        // Rebuilds the signature of the packet sent before this one, with its CRC in the upper
        // half and its number in the lower. A last CRC of 0xABCD with number 5 gives 0xABCD0004;
        // with number 1 the predecessor is 65533, giving 0xABCDFFFD.
        predecessor = (uint32_t(b->GetLastCRC()) << 16) | uint32_t(number == 1 ? 65533 : uint16_t(number - 1));
    } else {
        // Below version 7 packets have no number, so only the CRC half is compared.
        predecessor = uint32_t(b->GetLastCRC()) << 16;
        expected &= 0xFFFF0000u;
    }
    // Applies to data in a working state once a first packet is known. If the last signature ends
    // in 4 and packet 6 arrives, its predecessor ends in 5, so packet 5 is missing and a resend is
    // asked for. m_ExpectedSig stays, so the resent packet fits.
    if (data && m_ExpectedSig != 0 && predecessor != expected && QVL_IsWorkingState(m_State)) {
        char line[256];
        std::snprintf(line, sizeof line,
                      "*** Packet Chain Broken. Expected %x, but got %x - Requesting Resend from %s (%x).\n",
                      m_ExpectedSig, predecessor, nameOrEmpty(m_pPlayerName), m_PlayerId);
        b->m_SendPos = 0;
        b->m_UsedLength = 0;
        FailureEpisode(line, true);
        return 0;
    }
    QVL_Comm_Errorf(4, "Packet Chain good, now at Packet: %x-%x.\n", b->GetThisChecksum(), predecessor & 0xFFFF);
    // Only data that got through ends the run of failures; an ACK-only answer to a NACK ends the episode alone.
    if (data)
        m_NackEpisodes = 0;
    // Follows the same rule as PostSendBuffer on the sending side, so both ends agree on which
    // packet is the predecessor. The new value also goes out as the acknowledgement in the next
    // buffer sent.
    if (!(m_CommVersion >= 7 && !data))
        m_ExpectedSig = signature;
    return got;
}

// To be called once the packet is unpacked; ReceiveBuffer then takes a new buffer from the pool.
// Calling it without a buffer does nothing.
void QVL_Conn::ReceiveBufferHandled()
{
    if (m_pRecvBuffer)
        m_pBufferPool->free_buffer(m_pRecvBuffer);
    m_pRecvBuffer = nullptr;
}
