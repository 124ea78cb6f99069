// A negotiation record: the connection's own housekeeping (hello, reply, ACK, NACK).
#pragma once

#include <cstdint>

enum QVL_NegotFlags : uint8_t {
    QVL_NEGOT_HELLO = 0x01,
    QVL_NEGOT_REPLY = 0x02,
    QVL_NEGOT_ACK = 0x10,
    QVL_NEGOT_NACK = 0x20,
};

class QVL_Negot
{
public:
    QVL_Negot();
    QVL_Negot(const QVL_Negot&) = delete;
    QVL_Negot& operator=(const QVL_Negot&) = delete;

    bool is_allocated() const;
    void Reset();
    // 3 + 4 x (flags AND 3): 3, 7, 11 or 15.
    uint32_t CalculateBufferSize() const;
    uint32_t Pack(char* dst);
    // Decodes the record at data + offset without reading at or past data + total; returns its length
    // field, 0 on failure.
    uint32_t Unpack(const char* data, uint32_t offset, uint32_t total);

    uint16_t m_Length = 0;
    uint8_t m_Flags = 0;
    uint32_t m_HelloValue = 0;
    uint32_t m_ReplyValue = 0;
    uint32_t m_ReplyKey = 0;
    QVL_Negot* m_pNext = nullptr;
    uint32_t m_AllocTag;
};
