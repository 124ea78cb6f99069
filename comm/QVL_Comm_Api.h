// The comm object: owns up to three connection slots, the packets it builds and receives with and its
// file-transfer engine, and runs everything from Poll(), which the window calls from its timer. Incoming
// packets go down a chain of virtual operations (HandleBuffer, HandlePacket, HandleCommand, HandleNegot) that
// the protocol roles override; connection events reach the roles through virtual hooks.
//
// The same class serves the library's servers: an own id with the top bit set, listening for downstream
// connections. Everything runs on the one event-loop thread.
#pragma once

#include "QVL_Conn.h"

#include <QHostAddress>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>

class FileTransfer;
class QTcpServer;
class QVL_Buffer;
class QVL_Cmd;
class QVL_Negot;
class QVL_Packet;
struct _Transfer_File;

// The routing byte of a packet: low 4 bits a kind, high bits flags for passing packets between servers.
enum BroadcastTypes : uint8_t {
    BT_DIRECT = 0,
    BT_ROOM = 1,
    BT_TABLE = 2,
    BT_PERMIT_MASK = 3,
    BT_CONVO = 4,
    BT_FRIENDS = 5,
    BT_FRIENDS_OF = 6,
    BT_STATUS = 7,
    BT_STATUS_HIDDEN = 8,
    BT_OPTIONS_MASK = 9,
    BT_GROUP = 10,
    BT_TO_SERVERS_9 = 0x10,
    BT_TO_SERVERS_A = 0x20,
    BT_UPSTREAM = 0x80,
};

// Most slots a comm object supports.
constexpr int QVL_MaxConnections = 3;
// Most slots of a server's comm object (own id with the top bit set): one per member in a room.
constexpr int QVL_MaxServerConnections = 64;
// The upstream id until a server's reply names the server.
constexpr uint32_t QVL_DefaultUpstreamId = 0x90000000u;
// An id with this bit set is a server's.
constexpr uint32_t QVL_ServerIdBit = 0x80000000u;
// Size of the device identification field that logins carry.
constexpr int QVL_DeviceIdFieldSize = 272;

class QVL_Comm_Api
{
public:
    QVL_Comm_Api();
    // Says goodbye on every working slot and releases everything.
    virtual ~QVL_Comm_Api();
    QVL_Comm_Api(const QVL_Comm_Api&) = delete;
    QVL_Comm_Api& operator=(const QVL_Comm_Api&) = delete;

    // File transfer requests (the engine and these bodies live with the file transfer).
    virtual int Do_GetDirectory(uint32_t tag, uint32_t to, const char* directory);
    virtual int Do_DeleteFileFrom(uint32_t tag, uint32_t to, const char* name) = 0;

    // Dispatch of received packets.
    virtual int HandleBuffer(QVL_Buffer* buffer, QVL_Packet* packet, QVL_Conn* conn);
    virtual int HandlePacket(QVL_Packet* packet, QVL_Conn* conn);
    // The generic command handler, reached for what the roles pass on; always 0.
    virtual int HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn);
    virtual int HandleNegot(QVL_Packet* packet, QVL_Negot* negot, QVL_Conn* conn);

    // Connection hooks.
    virtual int HandleNewDownstream(QVL_Conn* conn);
    virtual int HandleNewUpstream(QVL_Conn* conn);
    virtual int HandleConnectionLost(QVL_Conn* conn, int elapsed, int limit);
    virtual int HandleConnectionClosed(QVL_Conn* conn);
    virtual int HandleLostUpstream(QVL_Conn* conn);

    // Poll hooks.
    virtual int HandlePrePoll();
    virtual int HandlePostPoll();
    virtual int HandleEverySecondTasks();
    virtual int HandleEveryHourTasks();
    virtual int HandleEveryDayTasks();

    // File-transfer hooks (bodies live with the file transfer).
    virtual int HandleNewFileTransfer(_Transfer_File* t);
    virtual int HandleFileTransferPiece(_Transfer_File* t);
    virtual int HandleFileTransferError(_Transfer_File* t);
    virtual int HandleFileTransferComplete(_Transfer_File* t);
    virtual int HandleFileTransferDeleteObject(_Transfer_File* t);
    virtual const char* HandleSetFilePath(bool sending, uint32_t tag);
    virtual char* HandleGetFileDescription(uint32_t tag, const char* path) = 0;
    virtual void HandleFreeMemory(uint32_t tag, char* memory) = 0;
    virtual const char* HandleGetLocalFilename(uint32_t tag, const char* name, const char* description, int64_t size,
                                               uint32_t from) = 0;
    virtual void Initialize_GetDirectory(uint32_t tag, uint32_t to, const char* directory);
    virtual void Process_GetDirectoryEntry(uint32_t tag, uint32_t to, int number, const char* path, const char* name,
                                           int64_t fileTime);

    // Received packets that fail their checks; the base boots the player (a server only).
    virtual int HandleAutoBoot(QVL_Conn* conn, const char* reason, int code);

    // File-transfer requests and their generic handling (bodies live with the file transfer).
    _Transfer_File* StartSendingFile(uint32_t peer, uint32_t tag, char* name, char* text1, char* text2, QVL_Conn* conn);
    int Snd_AskToSendFileTo(uint32_t tag, uint32_t to, const char* name, char* description, int64_t size,
                            uint32_t value);
    _Transfer_File* RequestFile(uint32_t from, const char* name, char* localName, uint32_t tag, char* text,
                                uint32_t value, QVL_Conn* conn);
    int Snd_TransferResponse(uint32_t tag, uint32_t to, uint32_t code, uint32_t kind, const char* name);
    int Snd_RequestFileFrom(uint32_t tag, uint32_t to, const char* name, uint32_t value);
    static uint32_t GetFileChecksum(const char* path, uint32_t* size);
    // The generic handling of CM_SEND_FILE, CM_RECEIVE_FILE_PIECE and 0x116 to 0x119, for HandleCommand:
    // true when cmd was one of them (handled or ignored), false for any other command.
    bool HandleFileTransferCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn);

    // 0 on success, 1 when already initialised or id is 0.
    int Initialize(uint32_t id, int nconn);
    // 0, or the negative result of the packet reception; -1 when stopped or not initialised. A poll that
    // starts while another poll of the same object runs (a modal box inside a callback) only keeps the link
    // alive: it runs the once-a-second tasks, sends what is pending, and receives, checks and acknowledges
    // packets, whose commands wait for the next poll that is not inside another one; it returns 0.
    int Poll();
    int ProcessIncomingPackets();
    void InitPacketTo(QVL_Packet* p, uint32_t to, uint8_t broadcast, const uint32_t* groupList, uint32_t from);
    void SendAllPendingPackets();

    // Routing and heartbeats.
    int SendPacket(QVL_Packet* p = nullptr);
    bool IsBroadcastDest(QVL_Conn* conn, uint32_t to, uint8_t broadcast, const uint32_t* groupList,
                         QVL_Conn* senderConn);
    void CheckHeartbeats();
    static ConnectionStates LostToLiveState(int32_t s);

    // Connecting and bookkeeping.
    int ConnectUpstream(uint32_t id, const char* address, uint16_t port);
    int DoConnect(int slot);
    int ReconnectUpstream();
    // Server side: port -1 keeps the listen port. The listen server, or none.
    QTcpServer* ListenDownstream(int port);
    int ConnectDownstream();
    void CheckSockets();
    QVL_Conn* FindUpstreamConn(int exceptSlot);
    QVL_Conn* FindConn(uint32_t id);
    QVL_Conn* IsReconnect(QVL_Conn* c);
    int CloseErrorSockets(QVL_Conn* c);

    // Login and reconnection.
    bool Login(const char* nick, const char* password, char* machineId, uint32_t machineNumber, uint32_t to,
               QVL_Conn* conn, uint32_t lastSignature);
    bool MasterLogin(const char* nick, const char* password, uint32_t to, QVL_Conn* conn, uint32_t lastSignature);
    void NowReconnected(QVL_Conn* newConn, QVL_Conn* oldConn, uint32_t lastSignature);
    void LogRoomPopulation();

    int GetNumLiveConnections(int* other);
    char* Get_MyNick() const { return m_pNick; }
    static int Get_CommTimeZone();
    static const char* Get_CommTimeZoneName();

    // Server side: turns listening on or off (taken up by the next poll) and sets the address to listen on.
    void SetListen(bool on) { m_ListenFlag = on ? 1 : 0; }
    void SetListenAddress(const QHostAddress& address) { m_ListenAddress = address; }
    QTcpServer* GetListenServer() const { return m_pListenServer; }

    // Read access for windows, roles and tests.
    uint32_t GetMyId() const { return m_MyId; }
    int GetNumConnections() const { return m_NumConnections; }
    QVL_Conn* GetConn(int index) const
    {
        return index >= 0 && index < m_NumConnections ? &m_pConnections[index] : nullptr;
    }
    uint32_t GetUpstreamId() const { return m_UpstreamId; }
    int64_t GetPollDate() const { return m_PollDate; }
    int GetLiveCount() const { return m_LiveCount; }
    int GetLostConnections() const { return m_LostConnections; }
    bool HasUpstream() const { return m_HaveUpstream != 0; }
    FileTransfer* GetFileTransfer() const { return m_pFileTransfer; }

    // Called from the event loop whenever an upstream socket of this object connects or has bytes, so that
    // its window can poll at once instead of at its next timer tick (a handshake and a login take several
    // round trips). Never called from inside a poll's own reads.
    void SetSocketActivityHook(std::function<void()> hook) { m_SocketActivityHook = std::move(hook); }

    // While a poll runs inside another one, each socket buffers at most this much unread: once the slot holds
    // its limit of waiting packets, the rest stays in the system, whose window stops the peer's sending.
    static constexpr qint64 kHoldingReadBufferSize = 64 * 1024;

    // The slot's owner reads and writes these while it works for the owner.
    friend class QVL_Conn;
    // The transfer engine sends its pieces through the internal packet.
    friend class FileTransfer;

protected:
    // Reads the poll date and time from the comm clock in one step.
    void RefreshPollTime();
    // Replaces an owned text by a copy (none for null).
    static void SetOwnedText(char*& field, const char* text);
    // Builds CM_GENERAL_ACK in the internal packet to `to` and routes it.
    int SendGeneralAck(uint32_t to);

    int64_t m_PollDate = 0;
    uint32_t m_PollTime = 0;
    uint32_t m_MyId = 0;
    uint32_t m_Permissions = 0;
    char* m_pNick = nullptr;
    uint8_t m_HaveUpstream = 0;
    uint32_t m_UpstreamId = QVL_DefaultUpstreamId;
    char* m_pPassword = nullptr; // kept for relogins; never written to a diagnostic line
    char* m_pUpstreamAddress = nullptr;
    uint16_t m_UpstreamPort = 0;
    char m_DeviceId[QVL_DeviceIdFieldSize] = {};
    uint32_t m_DeviceValue = 0;
    uint32_t m_IdlePause = 0;
    QVL_Conn* m_pConnections = nullptr;
    int32_t m_NumConnections = 0;
    QVL_Packet* m_pOutPacket = nullptr;
    QVL_Packet* m_pRecvPacket = nullptr;
    QVL_Packet* m_pInternalPacket = nullptr;
    QVL_Packet* m_pNestedPacket = nullptr;
    int32_t m_LiveCount = 0;
    uint8_t m_ListenFlag = 0;
    uint8_t m_UpstreamEnabled = 0;
    QTcpServer* m_pListenServer = nullptr;
    uint16_t m_ListenPort = 0;
    QHostAddress m_ListenAddress = QHostAddress::Any;
    FileTransfer* m_pFileTransfer = nullptr;

    // Each comm object keeps its own output buffer, lost-connection count and last-second stamp, so that the
    // lobby's and the friends' objects each run their once-a-second work every second.
    QVL_Buffer* m_pOutBuffer = nullptr;
    int32_t m_LostConnections = 0;
    int64_t m_LastSecondStamp = -1;
    // What a slot may hold waiting (the memory its packets take) before a poll inside another one stops
    // reading it.
    uint32_t m_MaxWaitingBytes = 16u << 20;

private:
    // The poll inside another poll of this object.
    int KeepAlivePoll();
    // The once-a-second, hour and day tasks, when the poll date has moved on since they last ran.
    void RunSecondTasks();
    // Handles the packets that polls inside another poll received, slot by slot in arrival order.
    void DispatchWaitingPackets();
    // Gives the sockets of slots with nothing waiting their unbounded read buffer back after a box.
    void UnboundReadBuffers();
    // One receive turn of a slot (200 ms of comm time at most) and its separate acknowledgement. Holding,
    // packets with commands go to the slot's waiting queue; otherwise each is handled, and result takes the
    // outcome of the last packet read. A slot with packets waiting reads nothing unless holding.
    void ReceiveTurn(QVL_Conn* c, bool hold, int& result);
    // The packet that a poll inside another one unpacks records into; the receive packet is the outer poll's.
    QVL_Packet* NestedPacket();

    void TakePendingConnections();
    void WatchSocket(QTcpSocket* socket);
    std::function<void()> m_SocketActivityHook;
    bool m_WakeAfterPoll = false;
    // Receiver of the sockets' signals: its destruction with this object cuts every connection.
    std::unique_ptr<QObject> m_pSocketWatch;
    bool m_InPoll = false;
    // Objects alive in the process; the last one to go takes the pools down with it.
    static int s_NumCommObjects;
};
