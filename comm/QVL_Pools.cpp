/*
 * Creates and deletes buffers, commands, negotiation records and packets while counting how many
 * are out. Taking an object runs new, then counts it and tags it as handed out; releasing it
 * lowers the count before the delete. An object taken here therefore has to come back through its
 * pool, because a bare delete would leave the count too high and trigger the shutdown message.
 * Buffers and packets are released together with the chain behind them, commands and records one
 * at a time.
 */
#include "QVL_Pools.h"

#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_CommDiag.h"
#include "QVL_Negot.h"
#include "QVL_Packet.h"

#include <algorithm>

namespace
{
// The initialisers are positional: new maximum, allocate, release, shutdown. The first and last
// receive only a count, the middle two an address and then a count, so swapping texts would
// mismatch the printf arguments. The counter keeps a reference to the table, which must outlive
// the pool.
const QVL_PoolCounter::Texts kBufferTexts = {
    "***Warning!!! Number of Buffers at new maximum - now have %d buffers. (Memory Leak or new Max Usage?)\n",
    " Allocate Buffer           (0x%lx)  Count: %d \n",
    "        Free buffer        (0x%lx) Count: %d \n",
    "***Waring!!! Shutting down with %d buffers that were not freed. (Memory Leak?)\n",
};
const QVL_PoolCounter::Texts kCmdTexts = {
    "***Warning!!! Number of Commands at new maximum - now have %d Commands. (Memory Leak or new Max Usage?)\n",
    " Allocate Command          (0x%lx)  Count: %d \n",
    "        Free_command        (0x%lx) Count: %d \n",
    "***Waring!!! Shutting down with %d Commands that were not freed. (Memory Leak?)\n",
};
const QVL_PoolCounter::Texts kNegotTexts = {
    "***Warning!!! Number of Negots at new maximum - now have %d Negots. (Memory Leak or new Max Usage?)\n",
    " Allocate Negot            (0x%lx)  Count: %d \n",
    "        Free_negot        (0x%lx) Count: %d \n",
    "***Waring!!! Shutting down with %d Negots that were not freed. (Memory Leak?)\n",
};
const QVL_PoolCounter::Texts kPacketTexts = {
    "***Warning!!! Number of Packets at new maximum - now have %d Packets. (Memory Leak or new Max Usage?)\n",
    " Allocate Packet           (0x%lx)  Count: %d \n",
    "        Free_Packet         (0x%lx) Count: %d \n",
    "***Waring!!! Shutting down with %d Packets that were not freed. (Memory Leak?)\n",
};

// The cast gives the exact argument type that %lx in the texts expects.
inline unsigned long addressOf(const void* object)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(object));
}

template <typename T> T* handOut(QVL_PoolCounter& pool, T* object)
{
    pool.CountOut(object);
    object->m_AllocTag = QVL_AllocTagHandedOut;
    return object;
}

// A null object returns before the counter is touched, so releasing nothing leaves the count
// unchanged. Reset runs while the object is still counted and alive.
template <typename T> void destroy(QVL_PoolCounter& pool, T* object)
{
    if (!object)
        return;
    object->Reset();
    pool.CountIn(object);
    delete object;
}
} // namespace

// The texts are the pools' own constant format strings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"

QVL_PoolCounter::QVL_PoolCounter(uint32_t limit, uint32_t step, const Texts& texts)
    : m_Limit(limit), m_Step(step), m_Texts(texts)
{
}

// Objects still out are only reported here; they are not freed.
QVL_PoolCounter::~QVL_PoolCounter()
{
    if (m_Count != 0)
        QVL_Comm_Errorf(0, m_Texts.shutdown, int(m_Count));
}

void QVL_PoolCounter::CountOut(const void* object)
{
    ++m_Count;
    // The limit moves up by one step per warning, so growth is reported in stages. With limit 10
    // and step 5, the 11th object warns and raises the limit to 15, and the next warning comes at
    // the 16th. The limit does not drop again when objects return.
    if (m_Count > m_Limit) {
        m_Limit += m_Step;
        QVL_Comm_Errorf(0, m_Texts.newMaximum, int(m_Count));
    }
    QVL_Comm_Errorf(5, m_Texts.allocate, addressOf(object), int(m_Count));
}

void QVL_PoolCounter::CountIn(const void* object)
{
    // The count is unsigned, so without this test a surplus release would wrap it to 4294967295.
    if (m_Count > 0)
        --m_Count;
    QVL_Comm_Errorf(5, m_Texts.release, addressOf(object), int(m_Count));
}

#pragma GCC diagnostic pop

QVL_BufferPool::QVL_BufferPool(uint32_t limit, uint32_t step) : QVL_PoolCounter(limit, step, kBufferTexts) {}

QVL_Buffer* QVL_BufferPool::new_buffer(uint32_t size)
{
    return handOut(*this, new QVL_Buffer(size));
}

// Copies the content and send position of one buffer, not its chain link. The copy is sized to the
// used bytes rather than to src's capacity, and the caller releases it with free_buffer.
QVL_Buffer* QVL_BufferPool::copy_buffer(const QVL_Buffer* src)
{
    if (!src)
        return nullptr;
    // Clamping keeps the copy inside src's storage: a used length of 120 with a capacity of 100
    // copies 100 bytes.
    const uint32_t used = std::min(src->m_UsedLength, src->m_Capacity);
    QVL_Buffer* b = new_buffer(used);
    if (used > 0 && b->m_pData)
        std::memcpy(b->m_pData, src->m_pData, used);
    b->m_UsedLength = b->m_pData ? used : 0;
    b->m_SendPos = src->m_SendPos;
    return b;
}

void QVL_BufferPool::free_buffer(QVL_Buffer* b)
{
    // The buffers behind b go first, the last of the chain first of all. Iterative (the chain is turned
    // around in place), so that a long queue cannot exhaust the stack; a buffer chained to itself ends it.
    QVL_Buffer* reversed = nullptr;
    // For a chain A, B, C this loop leaves reversed at C, linked to B and then A, so the loop
    // below deletes C, B, A.
    while (b) {
        QVL_Buffer* next = b->m_pNext == b ? nullptr : b->m_pNext;
        b->m_pNext = reversed;
        reversed = b;
        b = next;
    }
    while (reversed) {
        QVL_Buffer* next = reversed->m_pNext;
        // The link is cut before the delete, so the buffer no longer refers to one that this loop
        // still has to release.
        reversed->m_pNext = nullptr;
        CountIn(reversed);
        delete reversed;
        reversed = next;
    }
}

QVL_CmdPool::QVL_CmdPool(uint32_t limit, uint32_t step) : QVL_PoolCounter(limit, step, kCmdTexts) {}

QVL_Cmd* QVL_CmdPool::new_command()
{
    return handOut(*this, new QVL_Cmd);
}

void QVL_CmdPool::free_command(QVL_Cmd*& c)
{
    destroy(*this, c);
}

QVL_NegotPool::QVL_NegotPool(uint32_t limit, uint32_t step) : QVL_PoolCounter(limit, step, kNegotTexts) {}

QVL_Negot* QVL_NegotPool::new_negot()
{
    return handOut(*this, new QVL_Negot);
}

void QVL_NegotPool::free_negot(QVL_Negot*& n)
{
    destroy(*this, n);
}

QVL_PacketPool::QVL_PacketPool(uint32_t limit, uint32_t step) : QVL_PoolCounter(limit, step, kPacketTexts)
{
    QVL_Packet::CreateMemoryPools();
}

QVL_Packet* QVL_PacketPool::new_packet()
{
    QVL_Packet* p = handOut(*this, new QVL_Packet);
    p->m_pOwnerPool = this;
    return p;
}

// A null src yields an empty packet that is counted like any other. The owner is this pool, even
// when src came from another one, and src's queue link is not copied.
QVL_Packet* QVL_PacketPool::new_packet(const QVL_Packet* src)
{
    QVL_Packet* p = new_packet();
    if (!src)
        return p;
    for (QVL_Cmd* c = src->m_pFirstCmd; c; c = c->m_pNext)
        p->AddCommand(c);
    for (QVL_Negot* n = src->m_pFirstNegot; n; n = n->m_pNext)
        p->AddNegot(n);
    // These assignments follow the adds, so the copy ends with src's values whatever adding
    // commands and records did to the same fields.
    p->m_ArrivalId = src->m_ArrivalId;
    p->m_HasContent = src->m_HasContent;
    p->m_FromId = src->m_FromId;
    p->m_ToId = src->m_ToId;
    p->m_Broadcast = src->m_Broadcast;
    p->SetGroupList(src->m_pGroupList);
    p->m_Bitmask = src->m_Bitmask;
    p->m_Date = src->m_Date;
    p->m_Time = src->m_Time;
    p->m_TotalLength = src->m_TotalLength;
    return p;
}

void QVL_PacketPool::free_packet(QVL_Packet*& p)
{
    while (p) {
        QVL_Packet* next = p->m_pNext == p ? nullptr : p->m_pNext;
        // A packet owns the chain behind it, so it is unlinked before being destroyed; next then
        // survives for the following pass.
        p->m_pNext = nullptr;
        destroy(*this, p);
        p = next;
    }
}
