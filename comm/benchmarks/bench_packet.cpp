// Packing and protecting, checking and unpacking one packet: a 150-byte chat line and a 32 KiB file piece.
// The integrity benchmark times Encrypt alone (CRC, digest, scramble) and reports microseconds per KiB.
#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_Packet.h"
#include "QVL_Pools.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kKey = 0x5EED1234;

QVL_BufferPool& buffers()
{
    static QVL_BufferPool pool(100, 100);
    return pool;
}
QVL_PacketPool& packets()
{
    static QVL_PacketPool pool(100, 100);
    return pool;
}

// A room chat line (2SX2LW, command 0x410) padded to exactly 150 bytes on the wire.
void fillChat(QVL_Packet* p)
{
    p->InitThisPacketTo(1, 1, nullptr, 0x1234, 1700000000, 45296789);
    p->m_Key = kKey;
    p->m_Bitmask |= QVL_SECTION_SCRAMBLED;
    QVL_Cmd* c = p->NewCommand();
    std::string text = "hello";
    for (;;) {
        c->Reset();
        c->SetSimpleCommand(0x410);
        const char* strings[2] = {"nick", text.c_str()};
        const uint64_t date = 1700000000;
        const uint32_t longs[2] = {0x1234, 0x00FF00};
        const uint16_t icon = 3;
        c->SetStrings(2, strings);
        c->SetLong64s(1, &date);
        c->SetLongs(2, longs);
        c->SetShorts(1, &icon);
        if (p->CalculateBufferSize() >= 150)
            break;
        text += 'x';
    }
}

// One 32 KiB piece of a file transfer (command 0x1B).
void fillFilePiece(QVL_Packet* p)
{
    static std::vector<char> piece(32 * 1024);
    for (size_t i = 0; i < piece.size(); ++i)
        piece[i] = char(i * 131 + 7);
    p->InitThisPacketTo(1, 0, nullptr, 0x1234, 1700000000, 45296789);
    p->m_Key = kKey;
    p->m_Bitmask |= QVL_SECTION_SCRAMBLED;
    QVL_Cmd* c = p->NewCommand();
    c->SetSimpleCommand(0x1B);
    const char name[] = "match-2024-01-01.mat";
    const char* items[2] = {name, piece.data()};
    const uint32_t sizes[2] = {sizeof name, uint32_t(piece.size())};
    const uint64_t fileTime = 1690000000;
    const uint32_t longs[3] = {100000, 65536, 32768};
    const uint16_t flags = 1;
    c->SetBuffers(2, items, sizes);
    c->SetLong64s(1, &fileTime);
    c->SetLongs(3, longs);
    c->SetShorts(1, &flags);
}

using Fill = void (*)(QVL_Packet*);

void BM_PackEncrypt(benchmark::State& state, Fill fill)
{
    QVL_Packet* p = packets().new_packet();
    fill(p);
    QVL_Buffer* out = nullptr;
    for (auto _ : state) {
        p->PackItUp(&out, &buffers());
        out->Encrypt(kKey);
        benchmark::DoNotOptimize(out->m_pData);
    }
    state.counters["bytes"] = out->m_UsedLength;
    state.SetBytesProcessed(int64_t(state.iterations()) * out->m_UsedLength);
    buffers().free_buffer(out);
    packets().free_packet(p);
}

void BM_DecryptUnpack(benchmark::State& state, Fill fill)
{
    QVL_Packet* p = packets().new_packet();
    fill(p);
    QVL_Buffer* sent = nullptr;
    p->PackItUp(&sent, &buffers());
    sent->Encrypt(kKey);
    QVL_Buffer* in = buffers().new_buffer(sent->m_UsedLength + 1);
    QVL_Packet* back = packets().new_packet();
    for (auto _ : state) {
        // The received bytes, as the socket would have left them.
        std::memcpy(in->m_pData, sent->m_pData, sent->m_UsedLength);
        in->m_UsedLength = sent->m_UsedLength;
        if (in->Decrypt(0) != 0 || back->UnPack(in) <= 0)
            state.SkipWithError("packet refused");
        back->Reset();
    }
    state.counters["bytes"] = sent->m_UsedLength;
    state.SetBytesProcessed(int64_t(state.iterations()) * sent->m_UsedLength);
    packets().free_packet(back);
    buffers().free_buffer(in);
    buffers().free_buffer(sent);
    packets().free_packet(p);
}

// The integrity work alone: body CRC, header digest and scramble of an already packed packet.
void BM_Integrity(benchmark::State& state, Fill fill)
{
    QVL_Packet* p = packets().new_packet();
    fill(p);
    QVL_Buffer* out = nullptr;
    p->PackItUp(&out, &buffers());
    for (auto _ : state) {
        out->Encrypt(kKey); // scrambling twice restores the body, so every pass does the same work
        benchmark::DoNotOptimize(out->m_pData);
    }
    const double kib = out->m_UsedLength / 1024.0;
    // Inverted rate of millionths of KiB: microseconds per KiB.
    state.counters["us_per_KiB"] = benchmark::Counter(double(state.iterations()) * kib * 1e-6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetBytesProcessed(int64_t(state.iterations()) * out->m_UsedLength);
    buffers().free_buffer(out);
    packets().free_packet(p);
}
} // namespace

BENCHMARK_CAPTURE(BM_PackEncrypt, chat150, fillChat);
BENCHMARK_CAPTURE(BM_PackEncrypt, filePiece32K, fillFilePiece);
BENCHMARK_CAPTURE(BM_DecryptUnpack, chat150, fillChat);
BENCHMARK_CAPTURE(BM_DecryptUnpack, filePiece32K, fillFilePiece);
BENCHMARK_CAPTURE(BM_Integrity, chat150, fillChat);
BENCHMARK_CAPTURE(BM_Integrity, filePiece32K, fillFilePiece);

BENCHMARK_MAIN();
