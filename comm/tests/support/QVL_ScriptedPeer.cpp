/*
 * Plays one end of the protocol by hand on loopback: it records the packets it receives in decoded
 * form and sends back correct or deliberately damaged ones. Links come from the listening socket
 * or from connectTo and are addressed by index; they are never removed, so an index stays valid.
 * Service does the receiving: it accepts, splits the stream into packets, answers the opening if
 * autoHandshake is set, then calls onPacket. newPacket and send share one outgoing packet, so each
 * must be sent before the next is begun.
 */
#include "QVL_ScriptedPeer.h"

#include "QVL_Cmd.h"
#include "QVL_CommClock.h"
#include "QVL_CommandIds.h"
#include "QVL_Negot.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <cstring>

QVL_ScriptedPeer::QVL_ScriptedPeer()
{
    QVL_Packet::CreateMemoryPools();
    m_pServer = new QTcpServer();
    // Port 0 lets the system pick a free port, which port() then reports.
    m_pServer->listen(QHostAddress::LocalHost, 0);
}

QVL_ScriptedPeer::~QVL_ScriptedPeer()
{
    m_Out.Reset();
    for (auto& l : m_Links)
        delete l->socket;
    delete m_pServer;
}

uint16_t QVL_ScriptedPeer::port() const
{
    return m_pServer->serverPort();
}

void QVL_ScriptedPeer::Service()
{
    while (m_pServer->hasPendingConnections()) {
        auto l = std::make_shared<Link>();
        l->socket = m_pServer->nextPendingConnection();
        // Takes the socket away from the server object; the destructor deletes it by hand.
        l->socket->setParent(nullptr);
        l->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        l->version = replyVersion;
        m_Links.append(l);
    }
    for (int i = 0; i < m_Links.size(); ++i) {
        Link& l = *m_Links[i];
        if (l.closed)
            continue;
        readLink(l, i);
        // A disconnected link counts as closed only when nothing is left to read, so packets sent
        // just before the disconnect are still recorded.
        if (l.socket->state() == QAbstractSocket::UnconnectedState && l.socket->bytesAvailable() == 0)
            l.closed = true;
    }
}

int QVL_ScriptedPeer::countCommand(uint16_t id, int i) const
{
    int n = 0;
    for (int k = 0; k < m_Links.size(); ++k) {
        if (i >= 0 && k != i)
            continue;
        for (const QVL_PeerPacket& p : m_Links[k]->received)
            n += p.commands.count(id);
    }
    return n;
}

void QVL_ScriptedPeer::readLink(Link& l, int index)
{
    // Lets the socket take in waiting data without a running event loop, and returns at once.
    if (l.socket->state() == QAbstractSocket::ConnectedState)
        l.socket->waitForReadyRead(0);
    l.inbox += l.socket->readAll();
    while (l.inbox.size() >= 8) {
        const uint32_t length = QVL_Read32(l.inbox.constData() + 4);
        // With a bad magic or length the next packet's start can't be found, so all buffered bytes
        // are dropped. The length includes the 8 bytes checked here.
        if (QVL_Read32(l.inbox.constData()) != QVL_CommMagic || length < 8 || length > 16u * 1024 * 1024) {
            l.inbox.clear();
            return;
        }
        if (uint32_t(l.inbox.size()) < length)
            return;
        QVL_PeerPacket rec;
        rec.raw = l.inbox.left(int(length));
        l.inbox.remove(0, int(length));

        QVL_Buffer* b = m_Pool.new_buffer(length + 1);
        std::memcpy(b->m_pData, rec.raw.constData(), length);
        b->m_UsedLength = length;
        rec.length = length;
        rec.version = b->GetVersion();
        rec.bitmask = GetBufBitmask(b->m_pData);
        rec.decrypt = b->Decrypt(0);
        rec.crc = b->GetThisChecksum();
        rec.lastCrc = b->GetLastCRC();
        rec.number = b->GetBufPacNum();
        rec.sigAck = b->GetBufSigAck();
        rec.key = b->GetEncryptKey();
        rec.signature = b->GetThisSignature();
        rec.negotOnly = b->IsNegotOnly();
        // A packet that fails to decrypt is still recorded, with its header fields but no
        // commands.
        if (rec.decrypt == 0) {
            QVL_Packet pk;
            if (pk.UnPack(b) > 0) {
                rec.from = pk.m_FromId;
                rec.to = pk.m_ToId;
                rec.broadcast = pk.m_Broadcast;
                for (QVL_Cmd* c = pk.m_pFirstCmd; c; c = c->m_pNext) {
                    rec.commands.append(c->m_CmdId);
                    QStringList strings;
                    for (uint16_t k = 0; k < c->GetNumBuffers(); ++k)
                        strings << QString::fromLatin1(c->GetBufferData(k));
                    rec.strings.append(strings);
                    QVector<uint32_t> longs;
                    for (uint16_t k = 0; k < c->GetNumLongs(); ++k)
                        longs << c->GetLong(k);
                    rec.longs.append(longs);
                }
                uint32_t hello = 0;
                for (QVL_Negot* n = pk.m_pFirstNegot; n; n = n->m_pNext)
                    rec.negots.append(n->m_Flags);
                if (pk.GetNegotHello(&hello))
                    rec.hello = hello;
                pk.GetNegotReply(nullptr, &rec.replyKey);
            }
            if (rec.isData() && rec.version >= 7) {
                // A signature is the checksum in the high half and the number in the low half.
                // Numbers run up to 65533 and restart at 1, so packet 1 with last checksum 0xABCD
                // must follow 0xABCDFFFD. After a mismatch expectedSig stays put, so a resent
                // packet can still match.
                const uint32_t predecessor =
                    (uint32_t(rec.lastCrc) << 16) | uint32_t(rec.number == 1 ? 65533 : rec.number - 1);
                rec.chainGood = l.expectedSig == 0 || predecessor == l.expectedSig;
                if (rec.chainGood)
                    l.expectedSig = rec.signature;
            }
        }
        m_Pool.free_buffer(b);
        l.received.append(rec);
        // The record is appended first because answerOpening takes the recipient from the last
        // received packet.
        if (autoHandshake && !l.handshaken && rec.has(CM_I_AM_ALIVE) && rec.negots.contains(QVL_NEGOT_HELLO))
            answerOpening(index);
        if (onPacket)
            onPacket(index, l.received.last());
    }
}

void QVL_ScriptedPeer::answerOpening(int index)
{
    Link& l = *m_Links[index];
    l.version = replyVersion;
    QVL_Packet* p = newPacket(l.received.last().from);
    p->NewCommand()->SetSimpleCommand(CM_GENERAL_ACK);
    p->SetNegotReply(0, replyKey);
    p->NewCommand()->SetCommand_L(CM_SET_HEARTBEAT, heartbeat);
    // Sent plain, since this packet itself brings the other side the key; the link starts using
    // the key only afterwards.
    send(index, p, QVL_PeerFault::None, true);
    l.key = replyKey;
    l.handshaken = true;
}

int QVL_ScriptedPeer::connectTo(uint16_t port)
{
    auto l = std::make_shared<Link>();
    l->socket = new QTcpSocket();
    l->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    l->socket->connectToHost(QHostAddress::LocalHost, port);
    l->version = replyVersion;
    m_Links.append(l);
    return m_Links.size() - 1;
}

QVL_Packet* QVL_ScriptedPeer::newPacket(uint32_t to, uint8_t broadcast)
{
    m_Out.InitThisPacketTo(to, broadcast, nullptr, serverId, GetQVL_CommDate(), GetQVL_CommTime());
    return &m_Out;
}

QByteArray QVL_ScriptedPeer::send(int i, QVL_Packet* p, QVL_PeerFault fault, bool plain, bool write)
{
    Link& l = *m_Links[i];
    const uint32_t key = plain ? 0 : l.key;
    p->m_Version = l.version;
    p->m_Key = key;
    if (key)
        p->m_Bitmask |= QVL_SECTION_SCRAMBLED;
    else
        p->m_Bitmask &= uint8_t(~QVL_SECTION_SCRAMBLED);
    QVL_Buffer* out = nullptr;
    p->PackItUp(&out, &m_Pool);
    out->Encrypt(key);
    const bool data = out->IsNegotOnly() == 0;
    const bool good = fault == QVL_PeerFault::None;
    if (l.version >= 7) {
        out->SetBufPacNum(l.nextNumber);
        out->SetBufSigAck(l.expectedSig);
        // Faulty and negotiation-only packets use up no number, so a good packet sent after a
        // faulty one takes the same number.
        if (data && good)
            l.nextNumber = l.nextNumber >= 65533 ? 1 : uint16_t(l.nextNumber + 1);
    }
    out->SetLastCRC(fault == QVL_PeerFault::BrokenChain ? uint16_t(l.lastCrc ^ 0x5A5A) : l.lastCrc);
    if (data && good)
        l.lastCrc = out->GetThisChecksum();
    // The faults are applied after packing and encryption, so the checksum still describes the
    // undamaged bytes.
    if (fault == QVL_PeerFault::BadCrc)
        out->m_pData[out->GetCommandStart() + 2] ^= 0x41;
    if (fault == QVL_PeerFault::BadMagic)
        out->m_pData[0] ^= 0x7F;
    if (fault == QVL_PeerFault::BadDigest)
        out->m_pData[l.version >= 7 ? 18 : 13] ^= 0x01; // the low byte of the from id
    QByteArray bytes(out->m_pData, int(out->m_UsedLength));
    m_Pool.free_buffer(out);
    p->Reset();
    // With write off the counters have still moved on, so a test can deliver the bytes later
    // through sendRaw or drop them as a lost packet.
    if (write)
        sendRaw(i, bytes);
    return bytes;
}

void QVL_ScriptedPeer::sendRaw(int i, const QByteArray& bytes)
{
    Link& l = *m_Links[i];
    if (!bytes.isEmpty() && !l.closed) {
        l.socket->write(bytes);
        l.socket->flush();
    }
}

void QVL_ScriptedPeer::sendNegotOnly(int i, uint8_t flags, uint32_t sigAck)
{
    Link& l = *m_Links[i];
    const uint32_t saved = l.expectedSig;
    // send writes expectedSig into the header as the acknowledgement, so a given sigAck replaces
    // it for this one packet; 0 keeps the real value.
    if (sigAck)
        l.expectedSig = sigAck;
    QVL_Packet* p = newPacket(l.received.isEmpty() ? 0 : l.received.last().from);
    if (flags == QVL_NEGOT_NACK)
        p->SetNegotNack();
    else
        p->SetNegotAck();
    send(i, p);
    l.expectedSig = saved;
}

void QVL_ScriptedPeer::sendCommand(int i, uint16_t id, QVL_PeerFault fault)
{
    Link& l = *m_Links[i];
    QVL_Packet* p = newPacket(l.received.isEmpty() ? 0 : l.received.last().from);
    p->NewCommand()->SetSimpleCommand(id);
    send(i, p, fault);
}

void QVL_ScriptedPeer::abort(int i)
{
    Link& l = *m_Links[i];
    l.socket->abort();
    // Marked here so that Service no longer reads the link.
    l.closed = true;
}
