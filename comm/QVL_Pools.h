// The four process-wide counting pools. A pool keeps no free list: taking an object constructs it and
// releasing it destroys it; the pool counts the objects that are out and warns at each new maximum.
#pragma once

#include <cstdint>

class QVL_Buffer;
class QVL_Cmd;
class QVL_Negot;
class QVL_Packet;

// The counting shared by every pool, with the pool's own diagnostic texts.
class QVL_PoolCounter
{
public:
    struct Texts {
        const char* newMaximum; // %d: the new count
        const char* allocate;   // %lx: address, %d: count
        const char* release;    // %lx: address, %d: count
        const char* shutdown;   // %d: objects still out
    };
    QVL_PoolCounter(uint32_t limit, uint32_t step, const Texts& texts);
    ~QVL_PoolCounter();
    QVL_PoolCounter(const QVL_PoolCounter&) = delete;
    QVL_PoolCounter& operator=(const QVL_PoolCounter&) = delete;

    void CountOut(const void* object);
    void CountIn(const void* object);

    uint32_t m_Limit;
    uint32_t m_Step;
    uint32_t m_Count = 0;

private:
    const Texts& m_Texts;
};

class QVL_BufferPool : public QVL_PoolCounter
{
public:
    QVL_BufferPool(uint32_t limit, uint32_t step);
    QVL_Buffer* new_buffer(uint32_t size);
    QVL_Buffer* copy_buffer(const QVL_Buffer* src);
    // Releases b and every buffer chained behind it.
    void free_buffer(QVL_Buffer* b);
};

class QVL_CmdPool : public QVL_PoolCounter
{
public:
    QVL_CmdPool(uint32_t limit, uint32_t step);
    QVL_Cmd* new_command();
    void free_command(QVL_Cmd*& c);
};

class QVL_NegotPool : public QVL_PoolCounter
{
public:
    QVL_NegotPool(uint32_t limit, uint32_t step);
    QVL_Negot* new_negot();
    void free_negot(QVL_Negot*& n);
};

class QVL_PacketPool : public QVL_PoolCounter
{
public:
    // Also creates the command and negotiation pools where they do not exist yet.
    QVL_PacketPool(uint32_t limit, uint32_t step);
    QVL_Packet* new_packet();
    // A copy of src's commands, records, addressing, group list, bitmask, date, time and length;
    // version and key are left for the connection to set.
    QVL_Packet* new_packet(const QVL_Packet* src);
    // Releases p and every packet chained behind it; p ends as null.
    void free_packet(QVL_Packet*& p);
};
