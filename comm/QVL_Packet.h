// The object form of one wire packet: addressing, version, section bitmask, commands and negotiation records.
#pragma once

#include <cstdint>

class QVL_Buffer;
class QVL_BufferPool;
class QVL_Cmd;
class QVL_CmdPool;
class QVL_Negot;
class QVL_NegotPool;
class QVL_PacketPool;

// Command ids the handshake and heartbeat tests look for.
constexpr uint16_t QVL_CmdIdIAmAlive = 1;   // CM_I_AM_ALIVE
constexpr uint16_t QVL_CmdIdGeneralAck = 6; // CM_GENERAL_ACK

class QVL_Packet
{
public:
    QVL_Packet();
    ~QVL_Packet();
    QVL_Packet(const QVL_Packet&) = delete;
    QVL_Packet& operator=(const QVL_Packet&) = delete;

    bool is_allocated() const;
    void Reset();
    // groupList: none or [n, id1 .. idn]; copied when n > 0.
    void InitThisPacketTo(uint32_t to, uint8_t broadcast, const uint32_t* groupList, uint32_t from, int64_t date,
                          uint32_t time);

    QVL_Cmd* NewCommand();
    QVL_Cmd* AddCommand(QVL_Cmd* src);
    bool RemoveCommand(QVL_Cmd* cmd);
    uint16_t HasCommands() const;
    QVL_Cmd* HasTheCommand(uint16_t id) const;

    QVL_Negot* NewNegot();
    QVL_Negot* AddNegot(const QVL_Negot* src);
    QVL_Negot* SetNegotHello(uint32_t value);
    QVL_Negot* SetNegotReply(uint32_t value, uint32_t key);
    QVL_Negot* SetNegotAck();
    QVL_Negot* SetNegotNack();
    uint16_t HasNegots() const;
    bool HasNegotHello(uint32_t* value = nullptr) const;
    bool HasNegotReply() const;
    QVL_Negot* GetNegotHello(uint32_t* value = nullptr) const;
    QVL_Negot* GetNegotReply(uint32_t* value = nullptr, uint32_t* key = nullptr) const;
    QVL_Negot* GetNegotNack() const;

    bool IsHandshake() const;
    bool IsHeartbeat() const;
    int IsNegotOnly() const;

    // Encoded size of the packet for its version.
    uint32_t CalculateBufferSize() const;
    // Packs into *out (taken from pool when *out is null); returns the bytes written, 0 on failure.
    uint32_t PackItUp(QVL_Buffer** out, QVL_BufferPool* pool);
    // Total length on success, -1 when the header is refused, -2 when the body is faulty.
    int UnPack(QVL_Buffer* buffer);

    static bool CreateMemoryPools();
    static void DestroyMemoryPools();
    static QVL_CmdPool* m_pCmdPool;
    static QVL_NegotPool* m_pNegotPool;

    uint32_t m_TotalLength = 0;
    uint8_t m_HasContent = 0;
    uint8_t m_Version = 8;
    uint8_t m_Bitmask = 0;
    uint32_t m_FromId = 0;
    uint32_t m_ToId = 0;
    uint8_t m_Broadcast = 0;
    uint32_t* m_pGroupList = nullptr; // owned: [n, id1 .. idn], or none
    int64_t m_Date = 0;
    uint32_t m_Time = 0;
    uint32_t m_Key = 0;
    uint16_t m_NumCommands = 0;
    QVL_Cmd* m_pFirstCmd = nullptr;
    QVL_Cmd* m_pLastCmd = nullptr;
    uint16_t m_NumNegots = 0;
    QVL_Negot* m_pFirstNegot = nullptr;
    QVL_Negot* m_pLastNegot = nullptr;
    uint32_t m_ArrivalId = 0;
    QVL_Packet* m_pNext = nullptr;          // pending-queue link; the chain is owned
    QVL_PacketPool* m_pOwnerPool = nullptr; // the pool that handed this packet out, if any
    uint32_t m_AllocTag;

    // Replaces the group list with a copy of groupList ([n, ids...]) when n > 0, else none.
    void SetGroupList(const uint32_t* groupList);

private:
    void ReleaseChain();
};
