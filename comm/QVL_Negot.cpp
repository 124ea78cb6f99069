/*
 * Encodes and decodes one negotiation record: a 16-bit length, a flag byte, then the 32-bit values
 * the flags call for. Pack and Unpack must keep the same field order, and CalculateBufferSize must
 * agree with what Pack writes.
 */
#include "QVL_Negot.h"

#include "QVL_Buffer.h"

QVL_Negot::QVL_Negot() : m_AllocTag(QVL_AllocTagConstructed) {}

bool QVL_Negot::is_allocated() const
{
    return m_AllocTag == QVL_AllocTagHandedOut;
}

void QVL_Negot::Reset()
{
    m_Length = 0;
    m_Flags = 0;
    m_HelloValue = 0;
    m_ReplyValue = 0;
    m_ReplyKey = 0;
    m_pNext = nullptr;
}

uint32_t QVL_Negot::CalculateBufferSize() const
{
    // HELLO (1) brings one value and REPLY (2) brings two, so the low two flag bits are themselves
    // the count: a reply takes 3 + 4 x 2 = 11 bytes.
    return 3 + 4 * (m_Flags & 3);
}

uint32_t QVL_Negot::Pack(char* dst)
{
    // Skips the length field, which is filled in once the end is known.
    uint32_t pos = 2;
    dst[pos++] = char(m_Flags);
    if (m_Flags & QVL_NEGOT_HELLO)
        pos += int32tobuf(m_HelloValue, dst + pos);
    if (m_Flags & QVL_NEGOT_REPLY) {
        pos += int32tobuf(m_ReplyValue, dst + pos);
        pos += int32tobuf(m_ReplyKey, dst + pos);
    }
    int16tobuf(uint16_t(pos), dst);
    m_Length = uint16_t(pos);
    return pos;
}

uint32_t QVL_Negot::Unpack(const char* data, uint32_t offset, uint32_t total)
{
    // The offset is compared first because the unsigned subtraction would wrap if it lay past the
    // total.
    if (offset > total || total - offset < 3)
        return 0;
    const uint32_t remaining = total - offset;
    uint16_t length;
    buftoint16(data + offset, &length);
    const uint8_t flags = uint8_t(data[offset + 2]);
    if (length > remaining || 3 + 4 * uint32_t(flags & 3) > remaining)
        return 0;
    m_Length = length;
    m_Flags = flags;
    uint32_t pos = offset + 3;
    if (flags & QVL_NEGOT_HELLO)
        pos += buftoint32(data + pos, &m_HelloValue);
    if (flags & QVL_NEGOT_REPLY) {
        pos += buftoint32(data + pos, &m_ReplyValue);
        pos += buftoint32(data + pos, &m_ReplyKey);
    }
    return length;
}
