#pragma once
// A scripted peer of the wire protocol on 127.0.0.1, written with the wire format core: it accepts connections,
// records every packet it receives (header fields, commands and negotiation records), and sends what a test
// tells it to, numbered and chained like a real peer unless the test asks for a fault. It runs only when
// Service() is called (tests call it from their wait loops), so a test decides exactly when it answers.

#include "QVL_Buffer.h"
#include "QVL_Packet.h"
#include "QVL_Pools.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;

// One packet as the peer received it.
struct QVL_PeerPacket {
    QByteArray raw;  // the bytes as they arrived
    int decrypt = 0; // the integrity check's result (0 passed)
    uint8_t version = 0;
    uint8_t bitmask = 0;
    uint8_t broadcast = 0;
    uint32_t from = 0;
    uint32_t to = 0;
    uint32_t length = 0;
    uint16_t crc = 0;
    uint16_t lastCrc = 0;
    uint16_t number = 0;
    uint32_t sigAck = 0;
    uint32_t key = 0;
    uint32_t signature = 0;
    int negotOnly = 0;              // flags of the single record of a negotiation-only packet
    bool chainGood = true;          // the peer's own chain check
    QVector<uint16_t> commands;     // command ids in order
    QVector<uint8_t> negots;        // record flags in order
    uint32_t hello = 0;             // of the first hello record
    uint32_t replyKey = 0;          // of the first reply record
    QList<QStringList> strings;     // per command, its string items
    QList<QVector<uint32_t>> longs; // per command, its long items

    bool has(uint16_t id) const { return commands.contains(id); }
    bool isData() const { return negotOnly == 0; }
};

// Faults the peer can put into a packet it sends.
enum class QVL_PeerFault {
    None,
    BadCrc,      // one body byte changed after protection
    BrokenChain, // a last-CRC field that names no packet sent
    BadMagic,    // the first four bytes changed
    BadDigest,   // a header byte under the digest changed after protection
};

class QVL_ScriptedPeer
{
public:
    // One accepted connection and the peer's state on it.
    struct Link {
        QTcpSocket* socket = nullptr;
        QByteArray inbox;
        QList<QVL_PeerPacket> received;
        uint32_t key = 0;    // scramble key of the peer's sends once the handshake gave one
        uint8_t version = 8; // version of the peer's sends
        uint16_t nextNumber = 1;
        uint16_t lastCrc = 0;
        uint32_t expectedSig = 0; // signature of the last data packet received
        bool handshaken = false;
        bool closed = false;
    };

    QVL_ScriptedPeer();
    ~QVL_ScriptedPeer();
    QVL_ScriptedPeer(const QVL_ScriptedPeer&) = delete;
    QVL_ScriptedPeer& operator=(const QVL_ScriptedPeer&) = delete;

    uint16_t port() const;
    // Accepts new connections and reads what arrived; answers opening packets when autoHandshake is set.
    void Service();

    // Answer to the opening packet: GENERAL_ACK, a reply record with replyKey, SET_HEARTBEAT(heartbeat).
    bool autoHandshake = true;
    uint32_t replyKey = 0x5EED1234u;
    uint32_t heartbeat = 10;
    uint8_t replyVersion = 8;
    uint32_t serverId = 0x90000042u;
    // Called for every packet received (after recording), with the link index.
    std::function<void(int, const QVL_PeerPacket&)> onPacket;

    // Opens a link of its own to a server on 127.0.0.1 (the peer then plays a client); the link's index.
    int connectTo(uint16_t port);
    int linkCount() const { return m_Links.size(); }
    Link& link(int i) { return *m_Links[i]; }
    // Packets received on link i (all links when i is -1) that carry the command id.
    int countCommand(uint16_t id, int i = -1) const;

    // The peer's packet to build the next send in, addressed from the peer's server id.
    QVL_Packet* newPacket(uint32_t to = 0, uint8_t broadcast = 0);
    // Packs, protects and numbers p for link i and sends it unless write is false; returns the bytes.
    QByteArray send(int i, QVL_Packet* p, QVL_PeerFault fault = QVL_PeerFault::None, bool plain = false,
                    bool write = true);
    void sendRaw(int i, const QByteArray& bytes);
    // An ACK-only or NACK-only packet; sigAck 0 acknowledges the last data packet received.
    void sendNegotOnly(int i, uint8_t flags, uint32_t sigAck = 0);
    void sendAck(int i, uint32_t sigAck = 0) { sendNegotOnly(i, 0x10, sigAck); }
    void sendNack(int i, uint32_t sigAck = 0) { sendNegotOnly(i, 0x20, sigAck); }
    void sendCommand(int i, uint16_t id, QVL_PeerFault fault = QVL_PeerFault::None);
    void abort(int i);

    QVL_BufferPool m_Pool{1000, 1000};

private:
    void readLink(Link& l, int index);
    void answerOpening(int index);

    QTcpServer* m_pServer = nullptr;
    QList<std::shared_ptr<Link>> m_Links;
    QVL_Packet m_Out;
};
