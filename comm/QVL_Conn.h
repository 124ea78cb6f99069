// One TCP connection of the comm library together with what the library knows about the peer at its other end:
// state, peer fields, handshake and heartbeat bookkeeping, packet numbering and chain, queues, scramble key and
// the peer's id lists. The comm object (QVL_Comm_Api) owns one to three slots and drives them from its poll.
#pragma once

#include <cstdint>

class QTcpSocket;
class QVL_Buffer;
class QVL_BufferPool;
class QVL_Comm_Api;
class QVL_Packet;
class QVL_PacketPool;

// Connection states; the same values serve as a player's online status. Bit 0x40 may be set beside 8 to 20.
enum ConnectionStates : int32_t {
    CS_FREE = 0,
    CS_CLOSING = 1,
    CS_DOWNSTREAM_WAIT = 2,
    CS_DOWNSTREAM_REPLY = 3,
    CS_CONNECTING = 4,
    CS_HANDSHAKE_START = 5,
    CS_HANDSHAKE_WAIT = 6,
    CS_DISCONNECTING = 7,
    CS_CONNECTED = 8,
    CS_LOGGED_IN = 9,
    CS_LOST_LOGGED_IN = 10,
    CS_LOST_ONLINE = 11,
    CS_LOST_BUSY = 12,
    CS_LOST_DND = 13,
    CS_LOST_APPEAR_OFFLINE = 14,
    CS_LOST_STATUS_20 = 15,
    CS_ONLINE = 16,
    CS_BUSY = 17,
    CS_DND = 18,
    CS_APPEAR_OFFLINE = 19,
    CS_STATUS_20 = 20,
    CS_LOST_UPSTREAM = -2,
    CS_FAILED = -3,
};

constexpr int32_t QVL_StateFlag40 = 0x40;

// The state without bit 0x40 (negative states are left whole).
inline int32_t QVL_StateBase(int32_t s)
{
    return s >= 0 ? (s & ~QVL_StateFlag40) : s;
}
// 16 to 20.
inline bool QVL_IsLiveState(int32_t s)
{
    const int32_t b = QVL_StateBase(s);
    return b >= CS_ONLINE && b <= CS_STATUS_20;
}
// 8, 9 and 16 to 20: the slot receives packets and says goodbye.
inline bool QVL_IsWorkingState(int32_t s)
{
    const int32_t b = QVL_StateBase(s);
    return b == CS_CONNECTED || b == CS_LOGGED_IN || QVL_IsLiveState(b);
}
// 9 and 16 to 20.
inline bool QVL_IsLoggedInOrLive(int32_t s)
{
    const int32_t b = QVL_StateBase(s);
    return b == CS_LOGGED_IN || QVL_IsLiveState(b);
}
// CS_LOST_UPSTREAM and 10 to 15.
inline bool QVL_IsLostState(int32_t s)
{
    const int32_t b = QVL_StateBase(s);
    return b == CS_LOST_UPSTREAM || (b >= CS_LOST_LOGGED_IN && b <= CS_LOST_STATUS_20);
}
// CS_LOST_UPSTREAM or a state of `from` and above.
inline bool QVL_IsLostOrAtLeast(int32_t s, int32_t from)
{
    const int32_t b = QVL_StateBase(s);
    return b == CS_LOST_UPSTREAM || b >= from;
}

// Slot flags byte.
constexpr uint8_t QVL_ConnFlagSent = 0x10;       // a buffer went to the socket
constexpr uint8_t QVL_ConnFlagNackSent = 0x20;   // a NACK went in the current failure episode
constexpr uint8_t QVL_ConnFlagRecvFailed = 0x40; // the whole byte after a receive failure

// Peer values that only travel with the slot: a login grant fills some, a reconnection carries them over.
struct QVL_PlayerValues {
    uint16_t level2 = 0;  // icon number of the login grant
    uint16_t level3 = 0;  // maximum number of friends
    uint16_t value16 = 0; // 65532 after a login grant
    uint16_t spare16 = 0;
    uint32_t value32[2] = {0, 0};
    uint64_t value64 = 0;
};

// Size of the text block a slot only clears and carries over.
constexpr int QVL_ConnTextSize = 272;

class QVL_Conn
{
public:
    QVL_Conn();
    ~QVL_Conn();
    QVL_Conn(const QVL_Conn&) = delete;
    QVL_Conn& operator=(const QVL_Conn&) = delete;

    void Reset();

    bool AddFriend(uint32_t id);
    bool AddBlocked(uint32_t id);
    bool AddConvo(uint32_t id);
    bool IsFriend(uint32_t id) const;
    bool IsBlocked(uint32_t id) const;
    bool IsInConvo(uint32_t id) const;
    bool RemoveFriend(uint32_t id);
    bool RemoveBlocked(uint32_t id);
    bool RemoveConvo(uint32_t id);
    bool RemoveAllFriends();
    bool RemoveAllBlocked();

    uint16_t GetStatusTo(uint32_t requesterId, const QVL_Conn* requester) const;

    // Client side: one step of the opening handshake. 1 completed now, 0 going on or failed, 2 not handshaking.
    int HandshakeUpstream();
    int SendOpeningHandshakePacket();
    // Server side: one step of the handshake of a new connection. 1 completed, else 0.
    int HandshakeDownstream();
    // Receives one whole packet into the owner's receive packet; none when nothing whole or it did not unpack.
    QVL_Packet* GetHandshakePacket();
    // 1 when the slot was closed at once, 0 when only set lost or failed, or nothing was done.
    int CloseConnection(bool hard);
    void SendDisconnect(const char* title, const char* message);
    int HeartbeatSendAlive();

    // Sending and receiving.
    int SendPacketHere(QVL_Packet* p);
    void PackAndEncrypt(QVL_Packet* p);
    void PreSendBuffer(QVL_Buffer* b);
    int DoSendBuffer();
    QVL_Buffer* PostSendBuffer(QVL_Buffer* b);
    void AddBufferToAckQueue(QVL_Buffer* b);
    uint32_t GetAckQueueSize() const;
    uint32_t PendingPacketQueueSize() const;
    uint32_t OutputQueueSize() const;
    int SavePacket(QVL_Packet* p);
    bool HasPendingPacket() const;
    int RemovePendingPackets();
    bool AddToPendBuf(QVL_Buffer* b);
    int DrainOutputQueue(float seconds);
    void HandlePacketsAcked(uint32_t signature);
    int ReceiveBuffer(int64_t now);
    int ReceivePackedPacket();
    void ReceiveBufferHandled();

    // The socket exists and is usable.
    bool HasValidSocket() const;
    // Closes the socket, destroys it and forgets it.
    void ReleaseSocket();
    // Replaces an owned text by a copy of text (none for null).
    static void SetText(char*& field, const char* text);

    static QVL_BufferPool* m_pBufferPool;
    static QVL_PacketPool* m_pPacketPool;

    int32_t m_State = CS_FREE;
    uint16_t m_SlotIndex = 0xFFFF;
    uint32_t m_PlayerId = 0;
    uint32_t m_Permissions = 0;
    uint16_t m_Level = 0;
    QVL_PlayerValues m_Values;
    char* m_pPlayerName = nullptr;
    uint32_t m_Options = 0;
    uint8_t* m_pTableList = nullptr; // 4-byte entries, first byte a table number
    int32_t m_TableListLength = 0;   // bytes
    uint32_t* m_pFriends = nullptr;
    int32_t m_NumFriends = 0;
    uint32_t* m_pBlocked = nullptr;
    int32_t m_NumBlocked = 0;
    uint32_t* m_pConvos = nullptr;
    int32_t m_NumConvos = 0;
    uint32_t m_CommVersion = 8;
    uint32_t m_ConnKind = 0;
    char* m_pAddress = nullptr;
    uint16_t m_Port = 0;
    char m_Text[QVL_ConnTextSize] = {};
    uint32_t m_HelloValue = 0;
    uint8_t m_Flags = 0;
    uint32_t m_NackEpisodes = 0;
    uint8_t m_Retired = 0;
    int64_t m_ActivityTime = 0;
    uint8_t m_Upstream = 0;
    uint16_t m_Attempts = 0;
    int32_t m_HeartbeatPeriod = 10;
    uint8_t m_MissedHeartbeats = 0;
    uint16_t m_NextPacketNum = 1;
    uint16_t m_LastCRC = 0;
    uint32_t m_ExpectedSig = 0;
    uint32_t m_LastAckedSig = 0;
    uint32_t m_Key = 0;
    QVL_Packet* m_pHeldPacket = nullptr;
    QVL_Packet* m_pPendingFirst = nullptr;
    QVL_Packet* m_pPendingLast = nullptr;
    QVL_Buffer* m_pRecvBuffer = nullptr;
    // Packets received by a poll that ran inside another poll (a box opened by a callback), checked and
    // acknowledged but not yet handled; the next outermost poll handles them first, in arrival order.
    QVL_Buffer* m_pWaitingFirst = nullptr;
    QVL_Buffer* m_pWaitingLast = nullptr;
    uint32_t m_WaitingBytes = 0;
    QVL_Buffer* m_pOutQueue = nullptr;
    QVL_Buffer* m_pAckFirst = nullptr;
    QVL_Buffer* m_pAckLast = nullptr;
    QTcpSocket* m_pSocket = nullptr;
    uint32_t m_Extra[3] = {0, 0, 0};
    QVL_Comm_Api* m_pOwner = nullptr;

private:
    void ReleaseQueues();
    void ReleaseIdLists();
    void SendNack();
    // Counts a failure episode and asks for a resend; the sixth episode without good data between runs the
    // automatic boot.
    void FailureEpisode(const char* line, bool nackAfterBoot);
};

// The packet number that follows n: 1 after 65533, so a number is never 0, 65534 or 65535.
inline uint16_t QVL_NextPacketNumber(uint16_t n)
{
    return n >= 65533 ? 1 : uint16_t(n + 1);
}
