/*
 * Reads and writes packet header fields directly in a byte block, choosing between the older
 * offsets and those of version 7 by the version byte stored in the block itself. That byte
 * therefore has to be in place first: InitHeader comes before SetAddress, SetDateTime and the
 * other setters. The free functions work on caller-supplied memory, and apart from IsBufNegotOnly
 * they need a valid pointer. QVL_Buffer owns its block; its accessors return 0 or do nothing
 * without one. Resizing can move the block, so pointers into it do not survive Reallocate or
 * ShrinkToUsed.
 */
#include "QVL_Buffer.h"

#include "QVL_CommDiag.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// The cast keeps version bytes above 127 from turning negative where char is signed.
inline uint8_t versionOf(const char* p)
{
    return uint8_t(p[QVL_Hdr::Version]);
}
// Version 7 and everything above it share one layout; lower values use the older offsets.
inline bool layout7(const char* p)
{
    return versionOf(p) >= 7;
}
} // namespace

// Unlike strncpy, this terminates the result whenever n is above 0 and does not pad it. n includes
// the closing zero, so "abcdef" with n = 4 gives "abc". memmove allows the two texts to overlap.
char* QVL__strncpy(char* dst, const char* src, unsigned long n)
{
    if (!dst)
        return nullptr;
    if (n == 0)
        return dst;
    if (!src) {
        dst[0] = 0;
        return dst;
    }
    const size_t len = strnlen(src, n - 1);
    std::memmove(dst, src, len);
    dst[len] = 0;
    return dst;
}

uint8_t GetBufVersion(const char* packet)
{
    return versionOf(packet);
}

void SetBufVersion(char* packet, uint8_t version)
{
    packet[QVL_Hdr::Version] = char(version);
}

uint8_t GetBufBitmask(const char* packet)
{
    return uint8_t(packet[QVL_Hdr::Bitmask]);
}

void SetBufBitmask(char* packet, uint8_t bitmask)
{
    packet[QVL_Hdr::Bitmask] = char(bitmask);
}

// From version 7 the end is stored in the packet as one byte, so it cannot exceed 255. Before that
// it follows from the version alone.
uint32_t GetBufHeaderEnd(const char* packet)
{
    const uint8_t v = versionOf(packet);
    if (v < 7)
        return QVL_FixedHeaderSize(v);
    return uint8_t(packet[QVL_Hdr::HeaderEnd7]);
}

// From version 7 the value is returned just as the packet states it, so it must be compared with
// the packet's length before use, as IsBufNegotOnly does.
uint32_t GetBufCommandStart(const char* packet)
{
    const uint8_t v = versionOf(packet);
    if (v < 7)
        return QVL_FixedHeaderSize(v);
    return QVL_Read32(packet + QVL_Hdr::CommandStart7);
}

// The list begins where the fixed header ends. 0 means no list; only the low four bits of the
// broadcast byte select the kind.
uint32_t GetBufGroupBroadcastStart(const char* packet)
{
    if (layout7(packet) && (GetBufBroadcast(packet) & 0x0F) == QVL_GroupBroadcastKind)
        return uint8_t(packet[QVL_Hdr::HeaderEnd7]);
    return 0;
}

uint8_t GetBufBroadcast(const char* packet)
{
    return uint8_t(packet[layout7(packet) ? QVL_Hdr::Broadcast7 : QVL_Hdr::Broadcast6]);
}

void SetBufBroadcast(char* packet, uint8_t broadcast)
{
    packet[layout7(packet) ? QVL_Hdr::Broadcast7 : QVL_Hdr::Broadcast6] = char(broadcast);
}

uint16_t GetBufChecksum(const char* packet)
{
    return QVL_Read16(packet + (layout7(packet) ? QVL_Hdr::Crc7 : QVL_Hdr::Crc6));
}

void SetBufChecksum(char* packet, uint16_t crc)
{
    int16tobuf(crc, packet + (layout7(packet) ? QVL_Hdr::Crc7 : QVL_Hdr::Crc6));
}

// Returns the flags byte of the single negotiation record, not a plain yes. A record whose flags
// are 0 therefore gives the same result as a packet that does not qualify.
int IsBufNegotOnly(const char* packet, uint32_t length)
{
    if (!packet || length < QVL_Hdr::Size7 || !layout7(packet))
        return 0;
    // The low two bits must hold the negotiation section and nothing else, and the packet must not
    // be a broadcast.
    if ((GetBufBitmask(packet) & 0x03) != QVL_SECTION_NEGOTS || GetBufBroadcast(packet) != 0)
        return 0;
    const uint32_t start = GetBufCommandStart(packet);
    // count (2), the record's length (2), its flags (1)
    if (start > length || length - start < 5)
        return 0;
    // Exactly one record is accepted. The length test above has to come first: with start 60 and
    // length 64 only 4 of the 5 bytes would be there.
    if (QVL_Read16(packet + start) != 1)
        return 0;
    return uint8_t(packet[start + 4]);
}

// Size 0 allocates nothing. Other sizes are raised to QVL_MinBufferSize and zeroed, and a failed
// allocation leaves the capacity at 0.
QVL_Buffer::QVL_Buffer(uint32_t size)
{
    if (size == 0)
        return;
    const uint32_t bytes = std::max(size, QVL_MinBufferSize);
    m_pData = static_cast<char*>(std::calloc(bytes, 1));
    m_Capacity = m_pData ? bytes : 0;
}

QVL_Buffer::~QVL_Buffer()
{
    std::free(m_pData);
}

// Only grows the block, except that 0 frees it. Existing content is kept, but added bytes are not
// cleared. False means that the old block is gone too.
bool QVL_Buffer::Reallocate(uint32_t n)
{
    if (n == 0) {
        std::free(m_pData);
        m_pData = nullptr;
        m_Capacity = 0;
        return true;
    }
    const uint32_t target = std::max(n, QVL_MinBufferSize);
    if (target <= m_Capacity)
        return true;
    char* grown = static_cast<char*>(std::realloc(m_pData, target));
    if (!grown) {
        // realloc leaves the old block allocated when it fails, so it is freed here, and pointer
        // and capacity are cleared together.
        std::free(m_pData);
        m_pData = nullptr;
        m_Capacity = 0;
        return false;
    }
    m_pData = grown;
    m_Capacity = target;
    return true;
}

// Swaps the block for one of exactly the used size, which may be below QVL_MinBufferSize. With
// nothing used, or no memory for the copy, the present block stays.
void QVL_Buffer::ShrinkToUsed()
{
    const uint32_t used = std::min(m_UsedLength, m_Capacity);
    if (!m_pData || used == 0 || used == m_Capacity)
        return;
    // A new block rather than realloc: the large one goes back whole, for the next receive to reuse.
    char* fitted = static_cast<char*>(std::malloc(used));
    if (!fitted)
        return;
    std::memcpy(fitted, m_pData, used);
    std::free(m_pData);
    m_pData = fitted;
    m_Capacity = used;
}

void QVL_Buffer::InitHeader(uint32_t length, char version, char bitmask, uint32_t key)
{
    if (!m_pData)
        return;
    // Clears no more than the block holds, although the full length is still written into the
    // header.
    std::memset(m_pData, 0, std::min(length, m_Capacity));
    int32tobuf(QVL_CommMagic, m_pData + QVL_Hdr::Magic);
    int32tobuf(length, m_pData + QVL_Hdr::TotalLength);
    m_pData[QVL_Hdr::Version] = version;
    m_pData[QVL_Hdr::Bitmask] = bitmask;
    const uint8_t v = uint8_t(version);
    if (v == 6) {
        int32tobuf(key, m_pData + QVL_Hdr::Key6);
    } else if (v >= 7) {
        int32tobuf(key, m_pData + QVL_Hdr::Key7);
        // A starting value of the bare header size; SetAddress reads it to place the group list.
        m_pData[QVL_Hdr::HeaderEnd7] = char(QVL_Hdr::Size7);
    }
}

// groupList[0] holds the number of ids that follow it. The version must already be set, since it
// selects the offsets.
void QVL_Buffer::SetAddress(uint32_t from, uint32_t to, char broadcast, uint32_t* groupList)
{
    if (!m_pData)
        return;
    const uint8_t v = GetVersion();
    const bool l7 = v >= 7;
    int32tobuf(from, m_pData + (l7 ? QVL_Hdr::From7 : QVL_Hdr::From6));
    int32tobuf(to, m_pData + (l7 ? QVL_Hdr::To7 : QVL_Hdr::To6));
    m_pData[l7 ? QVL_Hdr::Broadcast7 : QVL_Hdr::Broadcast6] = broadcast;
    if (v < 6)
        return;
    // Version 6 has no command-start field; its reader expects the group list right after the 55-byte header.
    uint32_t pos = l7 ? uint8_t(m_pData[QVL_Hdr::HeaderEnd7]) : QVL_Hdr::Size6;
    if ((uint8_t(broadcast) & 0x0F) == QVL_GroupBroadcastKind) {
        const uint32_t n = groupList ? groupList[0] : 0;
        // Computed in 64 bits so that a large n cannot wrap. Three ids need 4 + 12 = 16 bytes. A
        // list that does not fit is left out entirely, count included.
        if (uint64_t(pos) + 4 + 4 * uint64_t(n) <= m_Capacity) {
            pos += int32tobuf(n, m_pData + pos);
            for (uint32_t i = 1; i <= n; ++i)
                pos += int32tobuf(groupList[i], m_pData + pos);
        }
    }
    // Commands begin after the list, or right at the header's end when none was written.
    if (l7)
        int32tobuf(pos, m_pData + QVL_Hdr::CommandStart7);
}

void QVL_Buffer::SetDateTime(int64_t date, uint32_t time)
{
    if (!m_pData)
        return;
    const bool l7 = layout7(m_pData);
    int64tobuf(uint64_t(date), m_pData + (l7 ? QVL_Hdr::Date7 : QVL_Hdr::Date6));
    int32tobuf(time, m_pData + (l7 ? QVL_Hdr::Time7 : QVL_Hdr::Time6));
}

int64_t QVL_Buffer::GetDate() const
{
    if (!m_pData)
        return 0;
    return int64_t(QVL_Read64(m_pData + (layout7(m_pData) ? QVL_Hdr::Date7 : QVL_Hdr::Date6)));
}

uint8_t QVL_Buffer::GetVersion() const
{
    return m_pData ? versionOf(m_pData) : 0;
}

uint8_t QVL_Buffer::GetIsEncrypted() const
{
    return m_pData && (GetBufBitmask(m_pData) & QVL_SECTION_SCRAMBLED) ? 1 : 0;
}

void QVL_Buffer::SetIsEncrypted(bool on)
{
    if (!m_pData)
        return;
    const uint8_t mask = GetBufBitmask(m_pData);
    SetBufBitmask(m_pData, on ? uint8_t(mask | QVL_SECTION_SCRAMBLED) : uint8_t(mask & ~QVL_SECTION_SCRAMBLED));
}

// Gives 0 for the older layouts, whereas GetBufHeaderEnd returns their fixed size.
uint32_t QVL_Buffer::GetHeaderEnd() const
{
    return m_pData && layout7(m_pData) ? uint8_t(m_pData[QVL_Hdr::HeaderEnd7]) : 0;
}

uint32_t QVL_Buffer::GetCommandStart() const
{
    return m_pData ? GetBufCommandStart(m_pData) : 0;
}

uint8_t QVL_Buffer::GetBroadcast() const
{
    return m_pData ? GetBufBroadcast(m_pData) : 0;
}

void QVL_Buffer::SetBroadcast(uint8_t broadcast)
{
    if (m_pData)
        SetBufBroadcast(m_pData, broadcast);
}

uint16_t QVL_Buffer::GetThisChecksum() const
{
    return m_pData ? GetBufChecksum(m_pData) : 0;
}

void QVL_Buffer::SetThisChecksum(uint16_t crc)
{
    if (m_pData)
        SetBufChecksum(m_pData, crc);
}

uint16_t QVL_Buffer::GetLastCRC() const
{
    return m_pData ? QVL_Read16(m_pData + (layout7(m_pData) ? QVL_Hdr::LastCrc7 : QVL_Hdr::LastCrc6)) : 0;
}

void QVL_Buffer::SetLastCRC(uint16_t crc)
{
    if (m_pData)
        int16tobuf(crc, m_pData + (layout7(m_pData) ? QVL_Hdr::LastCrc7 : QVL_Hdr::LastCrc6));
}

uint32_t QVL_Buffer::GetEncryptKey() const
{
    return m_pData ? QVL_Read32(m_pData + (layout7(m_pData) ? QVL_Hdr::Key7 : QVL_Hdr::Key6)) : 0;
}

// Versions below 6 get no key written. GetVersion returns 0 without a block, so that case is
// covered as well.
void QVL_Buffer::SetEncryptKey(uint32_t key)
{
    const uint8_t v = GetVersion();
    if (v == 6)
        int32tobuf(key, m_pData + QVL_Hdr::Key6);
    else if (v >= 7)
        int32tobuf(key, m_pData + QVL_Hdr::Key7);
}

// The packet number exists only from version 7 on; older packets read as 0, and setting it on them
// has no effect.
uint16_t QVL_Buffer::GetBufPacNum() const
{
    return GetVersion() >= 7 ? QVL_Read16(m_pData + QVL_Hdr::PacNum7) : 0;
}

void QVL_Buffer::SetBufPacNum(uint16_t number)
{
    if (GetVersion() >= 7)
        int16tobuf(number, m_pData + QVL_Hdr::PacNum7);
}

uint32_t QVL_Buffer::GetBufSigAck() const
{
    return GetVersion() >= 7 ? QVL_Read32(m_pData + QVL_Hdr::SigAck7) : 0;
}

void QVL_Buffer::SetBufSigAck(uint32_t signature)
{
    if (GetVersion() >= 7)
        int32tobuf(signature, m_pData + QVL_Hdr::SigAck7);
}

// Checksum in the upper half and packet number in the lower: 0x1234 and 5 give 0x12340005. Both
// must be final before this is read. For older versions the lower half is 0.
uint32_t QVL_Buffer::GetThisSignature() const
{
    return (uint32_t(GetThisChecksum()) << 16) | GetBufPacNum();
}

int QVL_Buffer::IsNegotOnly() const
{
    if (!is_allocated())
        return 0;
    // The smaller of the two lengths keeps the check inside the allocated block.
    return IsBufNegotOnly(m_pData, std::min(m_UsedLength, m_Capacity));
}
