// Fuzz entry for the receive path: a received packet is checked (Decrypt), its header read
// (InitPacketFromBuffer) and its body unpacked (UnPack). Bytes past what was received are poisoned under
// AddressSanitizer, so any read beyond the used length is reported. A packet that unpacks must pack and
// unpack again, and every pool must be back to 0 afterwards.
#include "QVL_Buffer.h"
#include "QVL_CommDiag.h"
#include "QVL_Packet.h"
#include "QVL_Pools.h"

#include "../support/QVL_Poison.h"

#include <cstdint>
#include <cstring>

namespace
{
struct Pools {
    QVL_BufferPool buffers{1000, 1000};
    QVL_PacketPool packets{1000, 1000};
};

QVL_Buffer* receivedCopy(QVL_BufferPool& pool, const uint8_t* data, size_t size)
{
    // Room past the packet, as the connection's receive buffers have.
    QVL_Buffer* b = pool.new_buffer(uint32_t(size) + 4);
    if (size > 0)
        std::memcpy(b->m_pData, data, size);
    b->m_UsedLength = uint32_t(size);
    return b;
}

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Pools* pools = [] {
        QVL_Comm_Debug = -1; // the refusal lines would only slow the run down
        return new Pools;
    }();
    if (size > (1u << 20))
        return 0;

    // Straight to the unpacker, as if the integrity step had passed.
    QVL_Buffer* plain = receivedCopy(pools->buffers, data, size);
    QVL_Packet* packet = pools->packets.new_packet();
    int unpacked;
    {
        QVL_PoisonTail tail(plain);
        unpacked = packet->UnPack(plain);
        plain->IsNegotOnly();
    }
    if (unpacked > 0) {
        // What was read back can be written again and read back once more.
        QVL_Buffer* again = nullptr;
        const uint32_t n = packet->PackItUp(&again, &pools->buffers);
        check(n > 0 && again);
        QVL_Packet* back = pools->packets.new_packet();
        {
            QVL_PoisonTail tail(again);
            check(back->UnPack(again) == int(n));
        }
        check(back->m_NumCommands == packet->m_NumCommands && back->m_NumNegots == packet->m_NumNegots);
        pools->packets.free_packet(back);
        pools->buffers.free_buffer(again);
    }
    pools->packets.free_packet(packet);
    pools->buffers.free_buffer(plain);

    // The full receive path: check and unscramble, then unpack.
    QVL_Buffer* received = receivedCopy(pools->buffers, data, size);
    packet = pools->packets.new_packet();
    {
        // The keystream of the older versions may reach 3 bytes past the packet.
        QVL_PoisonTail tail(received, 4);
        const int checked = received->Decrypt(0x1234567u);
        check(checked == 0 || checked == -1 || checked == -2);
        tail.poison(0);
        packet->UnPack(received);
    }
    pools->packets.free_packet(packet);
    pools->buffers.free_buffer(received);

    check(pools->buffers.m_Count == 0 && pools->packets.m_Count == 0);
    check(QVL_Packet::m_pCmdPool->m_Count == 0 && QVL_Packet::m_pNegotPool->m_Count == 0);
    return 0;
}
