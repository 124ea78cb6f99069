/*
 * Stores, encodes and decodes the parameters of one wire command. Setters copy a caller's array
 * into a section, which lies inside the object when it is small and on the heap otherwise, then
 * record its count and its bit in the kind mask. Getters go by that mask, so a section whose bit
 * is clear reads as empty. Pack writes the marked sections in ascending bit order and Unpack reads
 * them back in the same order with bounded reads, so a change to the layout must touch both and
 * the size calculation. Reset and the destructor release storage through ClearSection.
 */
#include "QVL_Cmd.h"

#include "QVL_Buffer.h"
#include "QVL_CommDiag.h"

#include <cstdlib>

namespace
{

// Points section at its inline room or a new heap array for n items; false when the heap array is missing.
template <typename T> bool takeRoom(T*& section, T* inlineRoom, uint16_t inlineCount, uint16_t n)
{
    // The limit is inclusive: 10 shorts stay inline, 11 go to the heap. Inline room comes back
    // with whatever it last held, while calloc gives zeros, so callers fill or clear the items
    // themselves.
    if (n <= inlineCount) {
        section = inlineRoom;
        return true;
    }
    section = static_cast<T*>(std::calloc(n, sizeof(T)));
    return section != nullptr;
}

template <typename T> void releaseRoom(T*& section, T* inlineRoom)
{
    if (section != inlineRoom)
        std::free(section);
    section = nullptr;
}

template <typename T>
bool setSection(QVL_Cmd* cmd, uint16_t bit, T*& section, uint16_t& count, T* inlineRoom, uint16_t inlineCount,
                uint16_t n, const T* values)
{
    if (n == 0 || !values) {
        cmd->ClearSection(bit);
        return true;
    }
    // Copy first, release after: values may point into this very section.
    T* target = nullptr;
    if (!takeRoom(target, inlineRoom, inlineCount, n)) {
        cmd->ClearSection(bit);
        return false;
    }
    std::memmove(target, values, sizeof(T) * n);
    // A heap array that shrinks to inline size is freed only here, after the copy. When both are
    // the inline room there is nothing to release.
    if (section != target)
        releaseRoom(section, inlineRoom);
    section = target;
    count = n;
    cmd->m_KindMask |= bit;
    return true;
}

// Range check shared by the item getters; name appears only in the error line. T(0) is a null
// pointer when T is char*, so buffer items can use it as well.
template <typename T> T getItem(const T* section, uint16_t count, uint16_t i, const char* name)
{
    if (i >= count || !section) {
        QVL_Comm_Errorf(0, "***??? Error - Requesting %s out of Range, have %d, requested %d.\n", name, count, i);
        return T(0);
    }
    return section[i];
}

// Reads a fixed-width section from the wire into its room. pos/end bound every read.
template <typename T, int Width, typename Read>
bool readSection(const char* data, uint32_t& pos, uint32_t end, T*& section, uint16_t& count, T* inlineRoom,
                 uint16_t inlineCount, Read read)
{
    // pos must not be past end, or the unsigned difference wraps to a huge value. Each step below
    // advances pos only after checking that the bytes are there.
    if (end - pos < 2)
        return false;
    uint16_t n;
    pos += buftoint16(data + pos, &n);
    // The count is checked against the bytes left before any room is taken, so a short packet
    // cannot cause a large allocation: 1000 longs need 4000 bytes behind the count.
    if (uint64_t(n) * Width > end - pos)
        return false;
    // The section must be empty at this point, since takeRoom overwrites the pointer without
    // freeing it; Unpack clears all six sections first.
    if (!takeRoom(section, inlineRoom, inlineCount, n))
        return false;
    count = n;
    for (uint16_t i = 0; i < n; ++i)
        pos += read(data + pos, &section[i]);
    return true;
}

} // namespace

// The inline rooms and the string pool stay uninitialized; the null pointers, zero counts and zero
// mask from the member initializers keep them out of reach until a section is filled.
QVL_Cmd::QVL_Cmd() : m_AllocTag(QVL_AllocTagConstructed) {}

QVL_Cmd::~QVL_Cmd()
{
    Reset();
}

bool QVL_Cmd::is_allocated() const
{
    return m_AllocTag == QVL_AllocTagHandedOut;
}

// Each case frees the storage before zeroing the count. For buffers that order matters, because
// ReleaseBuffers needs the count to find the items. An unknown bit leaves the command and its mask
// as they are.
void QVL_Cmd::ClearSection(uint16_t bit)
{
    switch (bit) {
    case QVL_KIND_SHORTS:
        releaseRoom(m_pShorts, m_InlineShorts);
        m_NumShorts = 0;
        break;
    case QVL_KIND_LONGS:
        releaseRoom(m_pLongs, m_InlineLongs);
        m_NumLongs = 0;
        break;
    case QVL_KIND_LONG64S:
        releaseRoom(m_pLong64s, m_InlineLong64s);
        m_NumLong64s = 0;
        break;
    case QVL_KIND_FLOATS:
        releaseRoom(m_pFloats, m_InlineFloats);
        m_NumFloats = 0;
        break;
    case QVL_KIND_DOUBLES:
        releaseRoom(m_pDoubles, m_InlineDoubles);
        m_NumDoubles = 0;
        break;
    case QVL_KIND_BUFFERS:
        ReleaseBuffers();
        break;
    default:
        return;
    }
    m_KindMask &= uint16_t(~bit);
}

// Frees the items, then the two arrays that hold their pointers and sizes. Only the first
// m_NumBuffers entries are looked at, so a half-filled section can be released as long as the
// count matches what was written. The kind bit is left to the caller.
void QVL_Cmd::ReleaseBuffers()
{
    if (m_ppBuffers) {
        for (uint16_t i = 0; i < m_NumBuffers; ++i) {
            if (!InStringPool(m_ppBuffers[i]))
                std::free(m_ppBuffers[i]);
        }
    }
    releaseRoom(m_ppBuffers, m_InlineBuffers);
    releaseRoom(m_pBufferSizes, m_InlineBufferSizes);
    m_NumBuffers = 0;
}

void QVL_Cmd::Reset()
{
    for (uint16_t bit = QVL_KIND_SHORTS; bit <= QVL_KIND_BUFFERS; bit <<= 1)
        ClearSection(bit);
    m_Length = 0;
    m_CmdId = 0;
    // Also drops bits above 0x20, which Unpack may have kept and the loop does not visit.
    m_KindMask = 0;
    m_pNext = nullptr;
}

bool QVL_Cmd::SetShorts(uint16_t n, const uint16_t* values)
{
    return setSection(this, QVL_KIND_SHORTS, m_pShorts, m_NumShorts, m_InlineShorts, InlineShorts, n, values);
}

bool QVL_Cmd::SetLongs(uint16_t n, const uint32_t* values)
{
    return setSection(this, QVL_KIND_LONGS, m_pLongs, m_NumLongs, m_InlineLongs, InlineLongs, n, values);
}

bool QVL_Cmd::SetLong64s(uint16_t n, const uint64_t* values)
{
    return setSection(this, QVL_KIND_LONG64S, m_pLong64s, m_NumLong64s, m_InlineLong64s, InlineLong64s, n, values);
}

bool QVL_Cmd::SetFloats(uint16_t n, const float* values)
{
    return setSection(this, QVL_KIND_FLOATS, m_pFloats, m_NumFloats, m_InlineFloats, InlineFloats, n, values);
}

bool QVL_Cmd::SetDoubles(uint16_t n, const double* values)
{
    return setSection(this, QVL_KIND_DOUBLES, m_pDoubles, m_NumDoubles, m_InlineDoubles, InlineDoubles, n, values);
}

bool QVL_Cmd::SetStrings(uint16_t n, const char* const* strings)
{
    return FillBuffers(n, strings, nullptr, true);
}

bool QVL_Cmd::SetBuffers(uint16_t n, const char* const* data, const uint32_t* sizes)
{
    return FillBuffers(n, data, sizes, false);
}

// Copies n items into the pool or the heap. The old section is released first, so, unlike with the
// number setters, the source must not point into this command's own buffers.
bool QVL_Cmd::FillBuffers(uint16_t n, const char* const* data, const uint32_t* sizes, bool strings)
{
    ClearSection(QVL_KIND_BUFFERS);
    if (n == 0 || !data || (!strings && !sizes))
        return true;
    if (!takeRoom(m_ppBuffers, m_InlineBuffers, InlineBuffers, n) ||
        !takeRoom(m_pBufferSizes, m_InlineBufferSizes, InlineBuffers, n)) {
        ReleaseBuffers();
        return false;
    }
    uint32_t poolUsed = 0;
    for (uint16_t i = 0; i < n; ++i) {
        const char* src = data[i];
        uint32_t size = 0;
        if (src)
            size = strings ? uint32_t(std::strlen(src)) + 1 : sizes[i];
        char* item = nullptr;
        if (size > 0) {
            // Strictly less, so the pool keeps at least one byte free: with 300 of 512 bytes used,
            // an item of 211 still fits and one of 212 goes to the heap. A later, smaller item can
            // still use the pool.
            if (size < StringPoolSize - poolUsed) {
                item = m_StringPool + poolUsed;
                poolUsed += size;
            } else if (!(item = static_cast<char*>(std::malloc(size)))) {
                m_NumBuffers = i; // release what was copied so far
                ReleaseBuffers();
                return false;
            }
            std::memcpy(item, src, size);
        }
        m_ppBuffers[i] = item;
        m_pBufferSizes[i] = size;
        m_NumBuffers = uint16_t(i + 1);
    }
    m_KindMask |= QVL_KIND_BUFFERS;
    return true;
}

uint16_t QVL_Cmd::GetNumShorts() const
{
    return (m_KindMask & QVL_KIND_SHORTS) ? m_NumShorts : 0;
}
uint16_t QVL_Cmd::GetNumLongs() const
{
    return (m_KindMask & QVL_KIND_LONGS) ? m_NumLongs : 0;
}
uint16_t QVL_Cmd::GetNumLong64s() const
{
    return (m_KindMask & QVL_KIND_LONG64S) ? m_NumLong64s : 0;
}
uint16_t QVL_Cmd::GetNumFloats() const
{
    return (m_KindMask & QVL_KIND_FLOATS) ? m_NumFloats : 0;
}
uint16_t QVL_Cmd::GetNumDoubles() const
{
    return (m_KindMask & QVL_KIND_DOUBLES) ? m_NumDoubles : 0;
}
uint16_t QVL_Cmd::GetNumBuffers() const
{
    return (m_KindMask & QVL_KIND_BUFFERS) ? m_NumBuffers : 0;
}

uint16_t QVL_Cmd::GetShort(uint16_t i) const
{
    return getItem(m_pShorts, GetNumShorts(), i, "Short");
}
uint32_t QVL_Cmd::GetLong(uint16_t i) const
{
    return getItem(m_pLongs, GetNumLongs(), i, "Long");
}
uint64_t QVL_Cmd::GetLong64(uint16_t i) const
{
    return getItem(m_pLong64s, GetNumLong64s(), i, "Long64");
}
float QVL_Cmd::GetFloat(uint16_t i) const
{
    return getItem(m_pFloats, GetNumFloats(), i, "Float");
}
double QVL_Cmd::GetDouble(uint16_t i) const
{
    return getItem(m_pDoubles, GetNumDoubles(), i, "Double");
}
uint32_t QVL_Cmd::GetBufferSize(uint16_t i) const
{
    return getItem(m_pBufferSizes, GetNumBuffers(), i, "BufferLen");
}
// The pointer stays owned by the command and is valid until the buffer section is cleared or set
// again. It is null for an item of size 0.
char* QVL_Cmd::GetBufferData(uint16_t i) const
{
    return getItem(m_ppBuffers, GetNumBuffers(), i, "BufferArg");
}

uint32_t QVL_Cmd::CalculateBufferSize()
{
    // The header has 8 bytes: length 4, id 2, mask 2. Each marked section adds 2 for its count,
    // even when it holds no items. One long and one short give 8 + 2 + 2 + 4 + 2 = 18.
    uint32_t size = 8;
    for (uint16_t bit = QVL_KIND_SHORTS; bit <= QVL_KIND_BUFFERS; bit <<= 1) {
        if (m_KindMask & bit)
            size += 2;
    }
    size += 2 * GetNumShorts() + 4 * (GetNumLongs() + GetNumFloats()) + 8 * (GetNumLong64s() + GetNumDoubles());
    const uint16_t buffers = GetNumBuffers();
    for (uint16_t i = 0; i < buffers; ++i)
        size += 4 + m_pBufferSizes[i];
    m_Length = size;
    return size;
}

uint32_t QVL_Cmd::Pack(char* dst)
{
    // The length field comes first on the wire but is known only at the end, so its 4 bytes are
    // skipped here and filled after the last section.
    uint32_t pos = 4;
    pos += int16tobuf(m_CmdId, dst + pos);
    pos += int16tobuf(m_KindMask, dst + pos);
    if (m_KindMask & QVL_KIND_SHORTS) {
        pos += int16tobuf(m_NumShorts, dst + pos);
        for (uint16_t i = 0; i < m_NumShorts; ++i)
            pos += int16tobuf(m_pShorts[i], dst + pos);
    }
    if (m_KindMask & QVL_KIND_LONGS) {
        pos += int16tobuf(m_NumLongs, dst + pos);
        for (uint16_t i = 0; i < m_NumLongs; ++i)
            pos += int32tobuf(m_pLongs[i], dst + pos);
    }
    if (m_KindMask & QVL_KIND_LONG64S) {
        pos += int16tobuf(m_NumLong64s, dst + pos);
        for (uint16_t i = 0; i < m_NumLong64s; ++i)
            pos += int64tobuf(m_pLong64s[i], dst + pos);
    }
    if (m_KindMask & QVL_KIND_FLOATS) {
        pos += int16tobuf(m_NumFloats, dst + pos);
        for (uint16_t i = 0; i < m_NumFloats; ++i)
            pos += floattobuf(m_pFloats[i], dst + pos);
    }
    if (m_KindMask & QVL_KIND_DOUBLES) {
        pos += int16tobuf(m_NumDoubles, dst + pos);
        for (uint16_t i = 0; i < m_NumDoubles; ++i)
            pos += doubletobuf(m_pDoubles[i], dst + pos);
    }
    if (m_KindMask & QVL_KIND_BUFFERS) {
        pos += int16tobuf(m_NumBuffers, dst + pos);
        for (uint16_t i = 0; i < m_NumBuffers; ++i) {
            const uint32_t size = m_pBufferSizes[i];
            pos += int32tobuf(size, dst + pos);
            if (size > 0) {
                std::memcpy(dst + pos, m_ppBuffers[i], size);
                pos += size;
            }
        }
    }
    int32tobuf(pos, dst);
    m_Length = pos;
    return pos;
}

uint32_t QVL_Cmd::Unpack(const char* data, uint32_t offset, uint32_t total)
{
    // offset is compared first, because total - offset would wrap if it were larger. The fixed
    // header takes 8 bytes.
    if (offset > total || total - offset < 8)
        return 0;
    uint32_t pos = offset;
    uint32_t length;
    pos += buftoint32(data + pos, &length);
    pos += buftoint16(data + pos, &m_CmdId);
    pos += buftoint16(data + pos, &m_KindMask);
    if (length > total - offset)
        return 0;
    m_Length = length;
    const uint16_t mask = m_KindMask;
    // A command that is not fresh must not leak what it held; the id and mask just read stay.
    for (uint16_t bit = QVL_KIND_SHORTS; bit <= QVL_KIND_BUFFERS; bit <<= 1)
        ClearSection(bit);
    m_KindMask = mask; // bits above 0x20 are kept but never decoded

    // Sections stay inside the command's own length field as well as inside the packet. Bounding them by
    // the packet alone would let commands of a tiny declared length overlap, each decoding the same
    // megabytes again, and a 4 MiB packet could then demand gigabytes.
    const uint32_t end = offset + length;
    // A length under 8 would put end before pos and make every later end - pos wrap.
    bool ok = length >= 8;
    if (ok && (m_KindMask & QVL_KIND_SHORTS))
        ok = readSection<uint16_t, 2>(data, pos, end, m_pShorts, m_NumShorts, m_InlineShorts, InlineShorts, buftoint16);
    if (ok && (m_KindMask & QVL_KIND_LONGS))
        ok = readSection<uint32_t, 4>(data, pos, end, m_pLongs, m_NumLongs, m_InlineLongs, InlineLongs, buftoint32);
    if (ok && (m_KindMask & QVL_KIND_LONG64S))
        ok = readSection<uint64_t, 8>(data, pos, end, m_pLong64s, m_NumLong64s, m_InlineLong64s, InlineLong64s,
                                      buftoint64);
    if (ok && (m_KindMask & QVL_KIND_FLOATS))
        ok = readSection<float, 4>(data, pos, end, m_pFloats, m_NumFloats, m_InlineFloats, InlineFloats, buftofloat);
    if (ok && (m_KindMask & QVL_KIND_DOUBLES))
        ok = readSection<double, 8>(data, pos, end, m_pDoubles, m_NumDoubles, m_InlineDoubles, InlineDoubles,
                                    buftodouble);
    if (ok && (m_KindMask & QVL_KIND_BUFFERS)) {
        ok = end - pos >= 2;
        uint16_t n = 0;
        if (ok) {
            pos += buftoint16(data + pos, &n);
            // Every item needs at least its size field.
            ok = uint64_t(n) * 4 <= end - pos;
        }
        if (ok && n > 0) {
            ok = takeRoom(m_ppBuffers, m_InlineBuffers, InlineBuffers, n) &&
                 takeRoom(m_pBufferSizes, m_InlineBufferSizes, InlineBuffers, n);
            if (ok) {
                std::memset(m_ppBuffers, 0, sizeof(char*) * n);
                std::memset(m_pBufferSizes, 0, sizeof(uint32_t) * n);
            }
        }
        for (uint16_t i = 0; ok && i < n; ++i) {
            uint32_t size = 0;
            // Checked again for each item, because the data of earlier items used up bytes that
            // the check on n had counted.
            ok = end - pos >= 4;
            if (!ok)
                break;
            pos += buftoint32(data + pos, &size);
            ok = size <= end - pos;
            if (!ok)
                break;
            char* item = nullptr;
            if (size > 0) {
                // One zero byte behind the data, so that a received string is always terminated.
                item = static_cast<char*>(std::malloc(size_t(size) + 1));
                ok = item != nullptr;
                if (!ok)
                    break;
                std::memcpy(item, data + pos, size);
                item[size] = 0;
                pos += size;
            }
            m_ppBuffers[i] = item;
            m_pBufferSizes[i] = size;
            m_NumBuffers = uint16_t(i + 1);
        }
    }
    // Sections decoded before the failure stay attached to the command and are released by the
    // next Reset or by the destructor.
    if (!ok) {
        QVL_Comm_Error("***!!! Error - Failure Unpacking Command!!!\n", 0);
        return 0;
    }
    // This is the declared length, not the bytes consumed: with a length of 30 and sections ending
    // at 24, the caller still steps 30 on to the next command.
    return length;
}
