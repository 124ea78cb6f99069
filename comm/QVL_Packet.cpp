/*
 * Builds packets from commands and negotiation records, and converts them to and from a buffer. On
 * the wire a packet is a header, an optional group list, a command section, a negotiation section
 * and a trailer repeating the total length. Items come from two pools shared by all packets, and
 * the bits in m_Bitmask decide which sections are sized and written. PackItUp relies on
 * CalculateBufferSize matching its output exactly; UnPack lets InitPacketFromBuffer check the
 * header before it decodes the body.
 */
#include "QVL_Packet.h"

#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_CommDiag.h"
#include "QVL_Negot.h"
#include "QVL_Pools.h"

#include <cstdlib>

// Both pools are created on first need. While they are null, Reset deletes items one by one
// instead of returning them.
QVL_CmdPool* QVL_Packet::m_pCmdPool = nullptr;
QVL_NegotPool* QVL_Packet::m_pNegotPool = nullptr;

namespace
{
// Only the low four bits name the kind, so 0x13 and 0x03 count as the same one.
inline bool isGroupBroadcast(uint8_t broadcast)
{
    return (broadcast & 0x0F) == QVL_GroupBroadcastKind;
}

// Group-list bytes a packet of this version carries. Versions below 6 have no room for one in their header;
// version 6 places it right after its 55-byte header, where its reader looks.
uint32_t groupListBytes(uint8_t version, uint8_t broadcast, const uint32_t* groupList)
{
    if (version < 6 || !isGroupBroadcast(broadcast))
        return 0;
    // The count word is there even without a list. Three ids take 4 + 4 x 3 = 16 bytes, an empty
    // or null list 4.
    return 4 + 4 * (groupList ? groupList[0] : 0);
}
} // namespace

QVL_Packet::QVL_Packet() : m_AllocTag(QVL_AllocTagConstructed) {}

QVL_Packet::~QVL_Packet()
{
    Reset();
}

bool QVL_Packet::is_allocated() const
{
    return m_AllocTag == QVL_AllocTagHandedOut;
}

bool QVL_Packet::CreateMemoryPools()
{
    // Each pool is tested on its own, so repeated calls are harmless and create only what is
    // absent.
    if (!m_pCmdPool)
        m_pCmdPool = new QVL_CmdPool(100, 100);
    if (!m_pNegotPool)
        m_pNegotPool = new QVL_NegotPool(100, 100);
    return m_pCmdPool && m_pNegotPool;
}

// Clearing the pointers lets Reset see that the pools are gone and lets CreateMemoryPools build
// new ones.
void QVL_Packet::DestroyMemoryPools()
{
    delete m_pCmdPool;
    m_pCmdPool = nullptr;
    delete m_pNegotPool;
    m_pNegotPool = nullptr;
}

void QVL_Packet::ReleaseChain()
{
    // A packet whose link points to itself counts as the end of the chain; following that link
    // would never finish.
    QVL_Packet* next = m_pNext == this ? nullptr : m_pNext;
    m_pNext = nullptr;
    while (next) {
        // The first packet that has an owner pool goes back to it with its link still set, and
        // this walk ends there.
        if (next->m_pOwnerPool) {
            next->m_pOwnerPool->free_packet(next);
            return;
        }
        QVL_Packet* after = next->m_pNext == next ? nullptr : next->m_pNext;
        // The destructor calls Reset, which comes back here. With the link still set it would
        // release the rest of the chain and leave after dangling.
        next->m_pNext = nullptr;
        delete next;
        next = after;
    }
}

// Empties the packet and restores the current version. Key, date, time and total length keep their
// old values; InitThisPacketTo sets date and time afterwards, and PackItUp sets the total length.
void QVL_Packet::Reset()
{
    for (QVL_Cmd* c = m_pFirstCmd; c;) {
        // The link is read before the command is given up, since it cannot be relied on
        // afterwards.
        QVL_Cmd* next = c->m_pNext;
        if (m_pCmdPool)
            m_pCmdPool->free_command(c);
        else
            delete c;
        c = next;
    }
    m_pFirstCmd = m_pLastCmd = nullptr;
    m_NumCommands = 0;
    for (QVL_Negot* n = m_pFirstNegot; n;) {
        QVL_Negot* next = n->m_pNext;
        if (m_pNegotPool)
            m_pNegotPool->free_negot(n);
        else
            delete n;
        n = next;
    }
    m_pFirstNegot = m_pLastNegot = nullptr;
    m_NumNegots = 0;
    ReleaseChain();
    m_ArrivalId = 0;
    m_HasContent = 0;
    m_Version = QVL_CommCurrentVersion;
    m_Bitmask = 0;
    m_FromId = 0;
    m_ToId = 0;
    m_Broadcast = 0;
    SetGroupList(nullptr);
}

void QVL_Packet::SetGroupList(const uint32_t* groupList)
{
    // The old list is freed before the new one is read, so groupList must not be the packet's own
    // m_pGroupList.
    std::free(m_pGroupList);
    m_pGroupList = nullptr;
    // An empty list is stored as null; groupListBytes counts both as zero ids, so the packed size
    // is the same.
    if (!groupList || groupList[0] == 0)
        return;
    // Entry 0 holds the number of ids and is copied along with them: three ids make four words.
    const size_t words = size_t(groupList[0]) + 1;
    m_pGroupList = static_cast<uint32_t*>(std::malloc(words * sizeof(uint32_t)));
    if (m_pGroupList)
        std::memcpy(m_pGroupList, groupList, words * sizeof(uint32_t));
}

void QVL_Packet::InitThisPacketTo(uint32_t to, uint8_t broadcast, const uint32_t* groupList, uint32_t from,
                                  int64_t date, uint32_t time)
{
    // Must come first, because Reset clears the addresses and the group list. It also sets the
    // current version, so a caller that wants an older layout has to set it after this call.
    Reset();
    m_FromId = from;
    m_ToId = to;
    m_Broadcast = broadcast;
    m_Date = date;
    m_Time = time;
    SetGroupList(groupList);
}

namespace
{
// Appends item at the end of a list of the packet and marks its section present.
template <typename T>
T* append(T* item, T*& first, T*& last, uint16_t& count, uint8_t& hasContent, uint8_t& bitmask, uint8_t bit)
{
    // The new item's own link is not set here, so it must arrive with m_pNext null or the list
    // would have no proper end.
    if (last)
        last->m_pNext = item;
    else
        first = item;
    last = item;
    ++count;
    hasContent = 1;
    // Sizing and packing look at this bit rather than at the count, so without it the item would
    // never be sent.
    bitmask |= bit;
    return item;
}
} // namespace

// The returned command is already linked in and belongs to the packet; the caller fills it in and
// must not free it.
QVL_Cmd* QVL_Packet::NewCommand()
{
    CreateMemoryPools();
    return append(m_pCmdPool->new_command(), m_pFirstCmd, m_pLastCmd, m_NumCommands, m_HasContent, m_Bitmask,
                  uint8_t(QVL_SECTION_COMMANDS));
}

// src stays in whatever chain it is in, because its link is not taken over. A null src gives an
// empty command for the caller to fill.
QVL_Cmd* QVL_Packet::AddCommand(QVL_Cmd* src)
{
    QVL_Cmd* c = NewCommand();
    if (!src)
        return c;
    c->m_CmdId = src->m_CmdId;
    if (src->GetNumShorts())
        c->SetShorts(src->m_NumShorts, src->m_pShorts);
    if (src->GetNumLongs())
        c->SetLongs(src->m_NumLongs, src->m_pLongs);
    if (src->GetNumLong64s())
        c->SetLong64s(src->m_NumLong64s, src->m_pLong64s);
    if (src->GetNumFloats())
        c->SetFloats(src->m_NumFloats, src->m_pFloats);
    if (src->GetNumDoubles())
        c->SetDoubles(src->m_NumDoubles, src->m_pDoubles);
    if (src->GetNumBuffers())
        c->SetBuffers(src->m_NumBuffers, src->m_ppBuffers, src->m_pBufferSizes);
    return c;
}

// Matches the object itself, not its id. After success cmd is back in the pool and must not be
// used; a null or foreign command returns false and changes nothing.
bool QVL_Packet::RemoveCommand(QVL_Cmd* cmd)
{
    QVL_Cmd* previous = nullptr;
    QVL_Cmd* c = m_pFirstCmd;
    while (c && c != cmd) {
        previous = c;
        c = c->m_pNext;
    }
    if (!c || !cmd)
        return false;
    if (previous)
        previous->m_pNext = c->m_pNext;
    else
        m_pFirstCmd = c->m_pNext;
    // When the tail goes, the item before it becomes the tail; for a lone command that is null,
    // which leaves both ends empty.
    if (m_pLastCmd == c)
        m_pLastCmd = previous;
    // The pool is used without a null test below, unlike in Reset, so it has to exist.
    CreateMemoryPools();
    m_pCmdPool->free_command(c);
    // Dropping the bit with the last command keeps an empty section from being packed.
    // m_HasContent stays as it was.
    if (--m_NumCommands == 0)
        m_Bitmask &= uint8_t(~QVL_SECTION_COMMANDS);
    return true;
}

uint16_t QVL_Packet::HasCommands() const
{
    return (m_Bitmask & QVL_SECTION_COMMANDS) ? m_NumCommands : 0;
}

// If several commands share the id, the first in packet order is returned.
QVL_Cmd* QVL_Packet::HasTheCommand(uint16_t id) const
{
    if (!(m_Bitmask & QVL_SECTION_COMMANDS))
        return nullptr;
    for (QVL_Cmd* c = m_pFirstCmd; c; c = c->m_pNext) {
        if (c->m_CmdId == id)
            return c;
    }
    return nullptr;
}

QVL_Negot* QVL_Packet::NewNegot()
{
    CreateMemoryPools();
    return append(m_pNegotPool->new_negot(), m_pFirstNegot, m_pLastNegot, m_NumNegots, m_HasContent, m_Bitmask,
                  uint8_t(QVL_SECTION_NEGOTS));
}

// The length is not copied, because Pack works it out again from the flags.
QVL_Negot* QVL_Packet::AddNegot(const QVL_Negot* src)
{
    QVL_Negot* n = NewNegot();
    if (src) {
        n->m_Flags = src->m_Flags;
        n->m_HelloValue = src->m_HelloValue;
        n->m_ReplyValue = src->m_ReplyValue;
        n->m_ReplyKey = src->m_ReplyKey;
    }
    return n;
}

QVL_Negot* QVL_Packet::SetNegotHello(uint32_t value)
{
    QVL_Negot* n = NewNegot();
    n->m_Flags = QVL_NEGOT_HELLO;
    n->m_HelloValue = value;
    return n;
}

QVL_Negot* QVL_Packet::SetNegotReply(uint32_t value, uint32_t key)
{
    QVL_Negot* n = NewNegot();
    n->m_Flags = QVL_NEGOT_REPLY;
    n->m_ReplyValue = value;
    n->m_ReplyKey = key;
    return n;
}

QVL_Negot* QVL_Packet::SetNegotAck()
{
    QVL_Negot* n = NewNegot();
    n->m_Flags = QVL_NEGOT_ACK;
    return n;
}

QVL_Negot* QVL_Packet::SetNegotNack()
{
    QVL_Negot* n = NewNegot();
    n->m_Flags = QVL_NEGOT_NACK;
    return n;
}

uint16_t QVL_Packet::HasNegots() const
{
    return (m_Bitmask & QVL_SECTION_NEGOTS) ? m_NumNegots : 0;
}

// Tests the section bit before searching; GetNegotHello searches the list whatever the bit says.
bool QVL_Packet::HasNegotHello(uint32_t* value) const
{
    return (m_Bitmask & QVL_SECTION_NEGOTS) && GetNegotHello(value);
}

bool QVL_Packet::HasNegotReply() const
{
    return (m_Bitmask & QVL_SECTION_NEGOTS) && GetNegotReply();
}

// Returns the first record with the hello flag. value may be null, and it is left untouched when
// no such record exists.
QVL_Negot* QVL_Packet::GetNegotHello(uint32_t* value) const
{
    for (QVL_Negot* n = m_pFirstNegot; n; n = n->m_pNext) {
        if (n->m_Flags & QVL_NEGOT_HELLO) {
            if (value)
                *value = n->m_HelloValue;
            return n;
        }
    }
    return nullptr;
}

// Either output may be null, and both stay unchanged when there is no reply.
QVL_Negot* QVL_Packet::GetNegotReply(uint32_t* value, uint32_t* key) const
{
    for (QVL_Negot* n = m_pFirstNegot; n; n = n->m_pNext) {
        if (n->m_Flags & QVL_NEGOT_REPLY) {
            if (value)
                *value = n->m_ReplyValue;
            if (key)
                *key = n->m_ReplyKey;
            return n;
        }
    }
    return nullptr;
}

QVL_Negot* QVL_Packet::GetNegotNack() const
{
    for (QVL_Negot* n = m_pFirstNegot; n; n = n->m_pNext) {
        if (n->m_Flags & QVL_NEGOT_NACK)
            return n;
    }
    return nullptr;
}

// The flags and ids are gathered over the whole packet, so the halves of a pair may sit anywhere
// in it. Hello must pair with IAmAlive and reply with GeneralAck; a hello with only a GeneralAck
// does not count.
bool QVL_Packet::IsHandshake() const
{
    if (m_NumNegots == 0 || !(m_Bitmask & QVL_SECTION_COMMANDS))
        return false;
    bool hello = false, reply = false;
    for (QVL_Negot* n = m_pFirstNegot; n; n = n->m_pNext) {
        hello = hello || (n->m_Flags & QVL_NEGOT_HELLO);
        reply = reply || (n->m_Flags & QVL_NEGOT_REPLY);
    }
    bool alive = false, ack = false;
    for (QVL_Cmd* c = m_pFirstCmd; c; c = c->m_pNext) {
        alive = alive || c->m_CmdId == QVL_CmdIdIAmAlive;
        ack = ack || c->m_CmdId == QVL_CmdIdGeneralAck;
    }
    return (hello && alive) || (reply && ack);
}

// The same IAmAlive accompanied by a negotiation record is not a heartbeat. The count is tested
// before m_pFirstCmd is followed, as it is null in an empty packet.
bool QVL_Packet::IsHeartbeat() const
{
    return m_NumCommands == 1 && m_NumNegots == 0 && (m_Bitmask & QVL_SECTION_COMMANDS) &&
           (m_pFirstCmd->m_CmdId == QVL_CmdIdIAmAlive || m_pFirstCmd->m_CmdId == QVL_CmdIdGeneralAck);
}

// The result is the record's whole flag byte, so hello and ACK together give 0x11. Zero means
// another mix of content, or a lone record without flags.
int QVL_Packet::IsNegotOnly() const
{
    return m_NumCommands == 0 && m_NumNegots == 1 ? m_pFirstNegot->m_Flags : 0;
}

// Must add up to exactly what PackItUp writes, as the total goes into the header before the body
// exists. A section costs 2 bytes for its count plus its items: a single ACK record adds 2 + 3 =
// 5.
uint32_t QVL_Packet::CalculateBufferSize() const
{
    uint32_t size = QVL_FixedHeaderSize(m_Version) + QVL_Hdr::TrailerLength;
    size += groupListBytes(m_Version, m_Broadcast, m_pGroupList);
    if (m_Bitmask & QVL_SECTION_COMMANDS) {
        size += 2;
        for (QVL_Cmd* c = m_pFirstCmd; c; c = c->m_pNext)
            size += c->CalculateBufferSize();
    }
    if (m_Bitmask & QVL_SECTION_NEGOTS) {
        size += 2;
        for (QVL_Negot* n = m_pFirstNegot; n; n = n->m_pNext)
            size += n->CalculateBufferSize();
    }
    return size;
}

uint32_t QVL_Packet::PackItUp(QVL_Buffer** out, QVL_BufferPool* pool)
{
    // The caller supplies either a buffer in *out or a pool to take one from.
    if (!out || (!*out && !pool)) {
        QVL_Comm_Error("***Error - NULL pointer passed into QVL_Packet::Pack()\n", 0);
        return 0;
    }
    const uint32_t size = CalculateBufferSize();
    m_TotalLength = size;
    if (!*out)
        *out = pool->new_buffer(size);
    QVL_Buffer* b = *out;
    // One byte of room past the packet: the keystream of the older versions may touch it.
    if (b->m_Capacity <= size && !b->Reallocate(size + 1)) {
        QVL_Comm_Error("***Error - Reallocate Fail in QVL_Packet::Pack()\n", 0);
        return 0;
    }
    b->m_SendPos = 0;
    b->InitHeader(size, char(m_Version), char(m_Bitmask), m_Key);
    b->SetAddress(m_FromId, m_ToId, char(m_Broadcast), m_pGroupList);
    b->SetDateTime(m_Date, m_Time);

    // Read only after the possible Reallocate, so that it points at the storage finally used.
    char* data = b->m_pData;
    // From version 7 on the buffer is asked where the body starts, which is why the header and
    // address are written first. Older layouts have the body directly after the header and any
    // group list.
    uint32_t pos = m_Version >= 7
                       ? b->GetCommandStart()
                       : QVL_FixedHeaderSize(m_Version) + groupListBytes(m_Version, m_Broadcast, m_pGroupList);
    if (m_Bitmask & QVL_SECTION_COMMANDS) {
        pos += int16tobuf(m_NumCommands, data + pos);
        for (QVL_Cmd* c = m_pFirstCmd; c; c = c->m_pNext) {
            const uint32_t n = c->Pack(data + pos);
            // A failure leaves the buffer in *out, with m_UsedLength not updated, so the caller
            // still has it to dispose of and must not send it.
            if (n == 0) {
                QVL_Comm_Error("***Error!!! Packing failed for command\n", 0);
                return 0;
            }
            pos += n;
        }
    }
    if (m_Bitmask & QVL_SECTION_NEGOTS) {
        pos += int16tobuf(m_NumNegots, data + pos);
        for (QVL_Negot* n = m_pFirstNegot; n; n = n->m_pNext) {
            const uint32_t bytes = n->Pack(data + pos);
            if (bytes == 0) {
                QVL_Comm_Error("***Error!!! Packing, failed for negot\n", 0);
                return 0;
            }
            pos += bytes;
        }
    }
    // The trailer repeats the header's total, which UnPack compares at the end.
    pos += int32tobuf(size, data + pos);
    b->m_UsedLength = pos;
    return pos;
}

namespace
{
void badSize()
{
    QVL_Comm_Error("***Error!!! Bad Packet size in unpack_packet\n", 0);
}
} // namespace

// Checks and reads the header, then returns the offset of the body, or 0 on refusal; 0 can never
// be a body offset, since the header is there. Fields are stored as they are read, so a refused
// buffer can leave the packet partly filled.
uint32_t QVL_Buffer::InitPacketFromBuffer(QVL_Packet* packet)
{
    const char* p = m_pData;
    const uint32_t held = m_UsedLength;
    if (!packet || !p || held > m_Capacity) {
        badSize();
        return 0;
    }
    // The held length is tested before the read, and again below before the total is read, so a
    // short buffer is not read past its data.
    if (held < 4 || QVL_Read32(p + QVL_Hdr::Magic) != QVL_CommMagic) {
        QVL_Comm_Error("***Error!!! Bad Magic Signature.\n", 0);
        return 0;
    }
    if (held < 8) {
        badSize();
        return 0;
    }
    const uint32_t total = QVL_Read32(p + QVL_Hdr::TotalLength);
    packet->m_TotalLength = total;
    // The buffer may hold more than the packet, but not less. The lower limit is the smallest
    // header, as the version is not known yet.
    if (total < QVL_Hdr::Size5 || total > held || total > QVL_MaxPacketLength) {
        badSize();
        return 0;
    }
    const uint8_t version = uint8_t(p[QVL_Hdr::Version]);
    packet->m_Version = version;
    if (version < 3) {
        QVL_Comm_Errorf(0, "***Error!!! Unsupported Communication version (%d)\n", version);
        return 0;
    }
    // Every header field read below must lie inside the packet.
    if (total < QVL_FixedHeaderSize(version)) {
        badSize();
        return 0;
    }
    const bool l7 = version >= 7;
    packet->m_Bitmask = uint8_t(p[QVL_Hdr::Bitmask]);
    packet->m_FromId = QVL_Read32(p + (l7 ? QVL_Hdr::From7 : QVL_Hdr::From6));
    packet->m_ToId = QVL_Read32(p + (l7 ? QVL_Hdr::To7 : QVL_Hdr::To6));
    packet->m_Broadcast = uint8_t(p[l7 ? QVL_Hdr::Broadcast7 : QVL_Hdr::Broadcast6]);
    packet->m_Date = int64_t(QVL_Read64(p + (l7 ? QVL_Hdr::Date7 : QVL_Hdr::Date6)));
    packet->m_Time = QVL_Read32(p + (l7 ? QVL_Hdr::Time7 : QVL_Hdr::Time6));
    // Frees any earlier list, because the new one is assigned directly further down.
    packet->SetGroupList(nullptr);
    // Versions 3 to 5 carry neither key nor group list, so m_Key keeps its earlier value.
    if (version < 6)
        return QVL_Hdr::Size5;

    packet->m_Key = QVL_Read32(p + (l7 ? QVL_Hdr::Key7 : QVL_Hdr::Key6));
    uint32_t afterList = QVL_Hdr::Size6;
    if (isGroupBroadcast(packet->m_Broadcast)) {
        // Version 7 stores the list's offset in a header byte; version 6 has the list at a fixed
        // place.
        const uint32_t listStart = l7 ? uint8_t(p[QVL_Hdr::HeaderEnd7]) : QVL_Hdr::Size6;
        if (uint64_t(listStart) + 4 > total) {
            badSize();
            return 0;
        }
        const uint32_t n = QVL_Read32(p + listStart);
        // Worked out in 64 bits because n comes from the buffer: with n = 0x40000000, 4 x n would
        // wrap to 0 in 32 bits and pass the check below.
        const uint64_t end = uint64_t(listStart) + 4 + 4 * uint64_t(n);
        if (end > total) {
            badSize();
            return 0;
        }
        if (n > 0) {
            auto* list = static_cast<uint32_t*>(std::malloc((size_t(n) + 1) * sizeof(uint32_t)));
            if (!list) {
                badSize();
                return 0;
            }
            list[0] = n;
            // The count fills the first word, so id i lies 4 x i bytes after the start of the
            // list, and list[i] matches it.
            for (uint32_t i = 1; i <= n; ++i)
                list[i] = QVL_Read32(p + listStart + 4 * i);
            packet->m_pGroupList = list;
        }
        afterList = uint32_t(end);
    }
    if (!l7)
        return afterList;
    // The body may neither start inside the fixed header nor past the packet.
    const uint32_t commandStart = QVL_Read32(p + QVL_Hdr::CommandStart7);
    if (commandStart < QVL_Hdr::Size7 || commandStart > total) {
        badSize();
        return 0;
    }
    // Version 7 goes by the offset in the header, even when a group list was read and ends
    // elsewhere.
    return commandStart;
}

// Returns the total length, -1 when the header is refused and -2 when the body is malformed. Items
// are appended to what the packet already holds, so it should be empty beforehand; after -2 the
// items decoded so far remain until Reset.
int QVL_Packet::UnPack(QVL_Buffer* buffer)
{
    const uint32_t start = buffer ? buffer->InitPacketFromBuffer(this) : 0;
    if (start == 0)
        return -1;
    const char* data = buffer->m_pData;
    const uint32_t held = buffer->m_UsedLength;
    const uint8_t bitmask = GetBufBitmask(data);
    uint32_t pos = start;
    const char* sizesMismatch = "***Error!!! Unpacking, but Sizes do not match, watch out\n";

    // One section: its u16 count, then each item appended to the packet and decoded in place.
    const auto section = [&](auto newItem, const char* failed, const char* tooLong) {
        // The subtraction cannot wrap: the start lies within the held bytes, and an item that
        // moves pos beyond them ends the section.
        if (held - pos < 2) {
            QVL_Comm_Error(sizesMismatch, 0);
            return false;
        }
        uint16_t count;
        pos += buftoint16(data + pos, &count);
        for (uint16_t i = 0; i < count; ++i) {
            // The item is linked in before it is decoded, so one that fails is still counted and
            // released with the packet.
            const uint32_t n = newItem()->Unpack(data, pos, held);
            if (n == 0) {
                QVL_Comm_Error(failed, 0);
                return false;
            }
            // Moves by the length the item reports, which for a negotiation record can exceed the
            // fields read: an ACK with length 5 moves 5 bytes though only 3 are decoded.
            pos += n;
            if (pos > held) {
                QVL_Comm_Error(tooLong, 0);
                return false;
            }
        }
        return true;
    };
    // Commands come before negotiation records, the order in which PackItUp writes them.
    if ((bitmask & QVL_SECTION_COMMANDS) &&
        !section([this] { return NewCommand(); }, "***Error!!! Unpacking, failed for command\n",
                 "***Error!!! Unpacking, commands too long\n"))
        return -2;
    if ((bitmask & QVL_SECTION_NEGOTS) &&
        !section([this] { return NewNegot(); }, "***Error!!! Unpacking, failed for negot\n",
                 "***Error!!! Unpacking, negot packet too long\n"))
        return -2;
    // The trailer must be the last four bytes of the packet and repeat its total: with a total of
    // 60, pos must be 56 here. This catches sections that end too early or too late, even when the
    // buffer holds further bytes.
    if (held - pos < 4 || pos + 4 != m_TotalLength || QVL_Read32(data + pos) != m_TotalLength) {
        QVL_Comm_Error(sizesMismatch, 0);
        return -2;
    }
    return int(m_TotalLength);
}
