// A client comm object against a scripted peer on 127.0.0.1, with time moved through the clock seam: the
// opening handshake, numbering and chaining, acknowledgements, NACKs, failure episodes, heartbeats, lost
// connections and reconnection.
#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_CommandIds.h"
#include "QVL_ConnTestKit.h"
#include "QVL_Packet.h"
#include "QVL_Pools.h"
#include "QVL_ScriptedPeer.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

namespace
{
constexpr uint32_t kClientId = 0x1234;

// A client connected to a scripted peer. Members go in reverse order, so the client says goodbye while the
// peer and the clock still exist.
struct Rig {
    QVL_FakeClock clock;
    QVL_ScriptedPeer peer;
    QVL_TestComm client;
    QVL_LoopRig loop{{&client}, {&peer}};

    explicit Rig(uint32_t id = kClientId)
    {
        client.Initialize(id, 2);
        client.ConnectUpstream(QVL_DefaultUpstreamId, "127.0.0.1", peer.port());
    }
    QVL_Conn* slot(int i = 0) { return client.conn(i); }
    bool connect()
    {
        return loop.until([this] { return slot()->m_State == CS_CONNECTED && peer.linkCount() > 0; }) &&
               loop.until([this] { return dataPackets(0).size() >= 2; }); // the opening and the client's ACK
    }
    // Three messages from the client, all received by the peer.
    bool sendThree()
    {
        for (const char* text : {"one", "two", "three"})
            client.sendCommandToUpstream(CM_ROOM_MESSAGE, text);
        return loop.until([this] { return peer.countCommand(CM_ROOM_MESSAGE) == 3; });
    }
    // Runs one step per comm second for the given number of seconds.
    void seconds(int n, int stepsPerSecond = 3)
    {
        for (int s = 0; s < n; ++s) {
            clock.advance(1);
            loop.steps(stepsPerSecond);
        }
    }
    QList<QVL_PeerPacket> dataPackets(int link)
    {
        QList<QVL_PeerPacket> out;
        for (const QVL_PeerPacket& p : peer.link(link).received)
            if (p.isData())
                out << p;
        return out;
    }
    int negotOnly(int link, int flags)
    {
        int n = 0;
        for (const QVL_PeerPacket& p : peer.link(link).received)
            n += p.negotOnly == flags;
        return n;
    }
    // Heartbeats: CM_I_AM_ALIVE without the hello of an opening packet.
    int heartbeats(int link)
    {
        int n = 0;
        for (const QVL_PeerPacket& p : peer.link(link).received)
            n += p.has(CM_I_AM_ALIVE) && p.hello == 0 && !p.negots.contains(0x01);
        return n;
    }
    int stringCount(const QString& text)
    {
        int n = 0;
        for (int i = 0; i < peer.linkCount(); ++i)
            for (const QVL_PeerPacket& p : peer.link(i).received)
                for (const QStringList& strings : p.strings)
                    n += strings.count(text);
        return n;
    }
    // A later connection than link `after` that carries an opening packet.
    bool newOpeningAfter(int after)
    {
        for (int i = after + 1; i < peer.linkCount(); ++i)
            for (const QVL_PeerPacket& p : peer.link(i).received)
                if (p.has(CM_I_AM_ALIVE) && p.negots.contains(0x01))
                    return true;
        return false;
    }
};
} // namespace

class TestCommConnection : public QObject
{
    Q_OBJECT

private slots:
    void handshake_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<uint>("key");
        QTest::newRow("version 8") << 8 << 0x5EED1234u;
        QTest::newRow("version 7") << 7 << 0x0BADF00Du;
        QTest::newRow("version 6") << 6 << 0x12345678u;
    }

    void handshake()
    {
        QFETCH(int, version);
        QFETCH(uint, key);
        Rig r;
        r.peer.replyVersion = uint8_t(version);
        r.peer.replyKey = key;
        r.peer.heartbeat = 7;
        QVERIFY(r.loop.until([&] { return r.slot()->m_State == CS_CONNECTED; }));
        QVL_Conn* c = r.slot();
        QCOMPARE(c->m_Key, key);
        QCOMPARE(int(c->m_CommVersion), version);
        QCOMPARE(c->m_HeartbeatPeriod, 7);
        QCOMPARE(c->m_PlayerId, r.peer.serverId);
        QCOMPARE(r.client.GetUpstreamId(), r.peer.serverId);
        QVERIFY(r.client.HasUpstream());
        QCOMPARE(r.client.newUpstreams, 1);

        // The opening packet: version 8, commands and negotiation records, key 0, plain, with the hello.
        const QVL_PeerPacket opening = r.peer.link(0).received.first();
        QCOMPARE(int(opening.version), 8);
        QCOMPARE(int(opening.bitmask), 0x03);
        QCOMPARE(opening.key, 0u);
        QCOMPARE(opening.decrypt, 0);
        QCOMPARE(opening.commands, QVector<uint16_t>{CM_I_AM_ALIVE});
        QCOMPARE(opening.negots, QVector<uint8_t>{0x01});
        QCOMPARE(int(opening.number), 1);
        QCOMPARE(opening.to, QVL_DefaultUpstreamId);
        QCOMPARE(opening.from, kClientId);
    }

    void openingTravelsPlainAfterAnEarlierKey()
    {
        Rig r;
        r.slot()->m_Key = 0xDEADBEEF; // left by an earlier connection
        QVERIFY(r.loop.until([&] { return r.peer.linkCount() > 0 && !r.peer.link(0).received.isEmpty(); }));
        const QVL_PeerPacket opening = r.peer.link(0).received.first();
        QCOMPARE(opening.key, 0u);
        QCOMPARE(int(opening.bitmask) & 0x08, 0);
    }

    void silentPeerGetsOneOpeningPerSecond()
    {
        Rig r;
        r.peer.autoHandshake = false;
        QVector<int64_t> openingAt;
        r.peer.onPacket = [&](int link, const QVL_PeerPacket& p) {
            if (link == 0 && p.has(CM_I_AM_ALIVE))
                openingAt << r.clock.now();
        };
        const int64_t t0 = r.clock.now();
        QVERIFY(r.loop.until([&] { return openingAt.size() == 1; }));
        r.seconds(12, 4);
        QCOMPARE(openingAt.size(), 11);
        for (int i = 0; i < openingAt.size(); ++i)
            QCOMPARE(openingAt[i], t0 + i);
        // Given up: the client starts afresh on a new connection.
        QVERIFY(r.loop.until([&] { return r.newOpeningAfter(0); }));
    }

    // The first opening packet goes in the very first poll after the socket has connected, whether that poll
    // falls in the second of the connect or later; a further poll in the same second sends no second one.
    void firstOpeningGoesOnTheFirstPollAfterConnect_data()
    {
        QTest::addColumn<int>("secondsBeforePoll");
        QTest::newRow("same second") << 0;
        QTest::newRow("a second later") << 1;
        QTest::newRow("five seconds later") << 5;
    }

    void firstOpeningGoesOnTheFirstPollAfterConnect()
    {
        QFETCH(int, secondsBeforePoll);
        Rig r;
        r.peer.autoHandshake = false;
        int activity = 0;
        r.client.SetSocketActivityHook([&] { ++activity; });
        QTcpSocket* s = r.slot()->m_pSocket;
        QVERIFY(s);
        // No poll yet: only the event loop moves the connect on.
        QTRY_COMPARE(s->state(), QAbstractSocket::ConnectedState);
        QTRY_VERIFY(activity >= 1); // the connect woke the owner
        QCOMPARE(r.slot()->m_State, int32_t(CS_CONNECTING));
        r.clock.advance(secondsBeforePoll);

        r.client.Poll();
        QCOMPARE(r.slot()->m_State, int32_t(CS_HANDSHAKE_WAIT));
        QCOMPARE(int(r.slot()->m_Attempts), 1);
        r.client.Poll();
        QCOMPARE(int(r.slot()->m_Attempts), 1);
        QTRY_VERIFY((r.peer.Service(), r.peer.linkCount() > 0 && r.peer.link(0).received.size() == 1));
        QVERIFY(r.peer.link(0).received.first().has(CM_I_AM_ALIVE));

        // The peer's reply wakes the owner before any poll has read it.
        const int before = activity;
        r.peer.autoHandshake = true;
        r.clock.advance(1); // the resend, which the peer now answers
        QVERIFY(r.loop.until([&] { return r.slot()->m_State == CS_CONNECTED; }));
        QVERIFY(activity > before);
    }

    // Bytes that arrive while a poll runs a nested event loop (a box opened by a callback) wake the owner
    // once, after the poll is over, never inside it.
    void arrivalDuringAPollWakesTheOwnerAfterIt()
    {
        Rig r;
        QVERIFY(r.connect());
        bool nested = false;
        int wakes = 0, wakesInside = 0;
        r.client.SetSocketActivityHook([&] {
            ++wakes;
            wakesInside += nested;
        });
        bool answered = false;
        r.client.onCommand = [&](uint16_t id) {
            if (id != CM_ROOM_MESSAGE || answered)
                return;
            answered = true;
            QVL_Packet* p = r.peer.newPacket(kClientId);
            p->NewCommand()->SetCommand_S(CM_ROOM_MESSAGE, "second");
            r.peer.send(0, p);
            QTcpSocket* s = r.slot()->m_pSocket;
            QElapsedTimer waited;
            waited.start();
            nested = true;
            while (s->bytesAvailable() == 0 && waited.elapsed() < 5000)
                QVL_Settle(5); // the nested event loop inside the poll
            nested = false;
        };
        QVL_Packet* p = r.peer.newPacket(kClientId);
        p->NewCommand()->SetCommand_S(CM_ROOM_MESSAGE, "first");
        r.peer.send(0, p);
        QTcpSocket* s = r.slot()->m_pSocket;
        QTRY_VERIFY(s->bytesAvailable() > 0);
        wakes = 0;
        r.client.Poll();
        QVERIFY(answered);
        QCOMPARE(wakesInside, 0);
        QCOMPARE(wakes, 1);
        // The poll that the wake asks for takes whatever the first one left.
        r.client.Poll();
        QCOMPARE(r.client.commands.count(CM_ROOM_MESSAGE), 2);
    }

    // During the handshake an id-in-use leaves the slot waiting, retired (no further opening packet); a reply
    // that is not GENERAL_ACK first with a reply record is a wrong packet: closed hard, then a fresh connect.
    void handshakeWrongReply_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<bool>("reply");
        QTest::addColumn<bool>("keepsWaiting");
        QTest::newRow("id in use") << int(CM_ID_IN_USE) << false << true;
        QTest::newRow("reply record behind another command") << int(CM_I_AM_ALIVE) << true << false;
        QTest::newRow("GENERAL_ACK without a reply record") << int(CM_GENERAL_ACK) << false << false;
    }

    void handshakeWrongReply()
    {
        QFETCH(int, first);
        QFETCH(bool, reply);
        QFETCH(bool, keepsWaiting);
        Rig r;
        r.peer.autoHandshake = false;
        QVERIFY(r.loop.until([&] { return r.peer.linkCount() > 0 && !r.peer.link(0).received.isEmpty(); }));
        QCOMPARE(r.slot()->m_State, int32_t(CS_HANDSHAKE_WAIT));
        QVL_Packet* p = r.peer.newPacket(kClientId);
        p->NewCommand()->SetSimpleCommand(uint16_t(first));
        if (reply)
            p->SetNegotReply(0, 0x1111);
        r.peer.send(0, p, QVL_PeerFault::None, true);
        if (keepsWaiting) {
            QVERIFY(r.loop.until([&] { return r.slot()->m_Retired != 0; }));
            r.seconds(3);
            QCOMPARE(r.slot()->m_State, int32_t(CS_HANDSHAKE_WAIT));
            QCOMPARE(r.peer.countCommand(CM_I_AM_ALIVE, 0), 1);
        } else {
            QVERIFY(r.loop.until([&] { return r.peer.link(0).closed; }));
            QVERIFY(r.loop.until([&] { return r.newOpeningAfter(0); }));
        }
        QCOMPARE(r.client.newUpstreams, 0);
    }

    // Nothing listens: the socket stays unconnected until 10 s after the connect, then the slot is closed, its
    // socket destroyed, and the next poll connects afresh on a new socket.
    void refusedConnectStartsAfreshOnANewSocket()
    {
        QVL_FakeClock clock;
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const uint16_t port = closed.serverPort();
        closed.close();
        QVL_TestComm client;
        client.Initialize(kClientId, 2);
        client.ConnectUpstream(QVL_DefaultUpstreamId, "127.0.0.1", port);
        QVL_LoopRig loop({&client}, {});
        QPointer<QTcpSocket> first = client.conn(0)->m_pSocket;
        QVERIFY(first);
        QVERIFY(loop.until([&] { return first->state() == QAbstractSocket::UnconnectedState; }));
        clock.advance(8);
        loop.steps(3);
        QCOMPARE(client.conn(0)->m_State, int32_t(CS_CONNECTING));
        QCOMPARE(client.conn(0)->m_pSocket, first.data());
        clock.advance(1);
        loop.steps(3);
        QVERIFY(first.isNull());
        QCOMPARE(client.conn(0)->m_State, int32_t(CS_CONNECTING));
        QVERIFY(client.conn(0)->m_pSocket);
        QCOMPARE(client.conn(1)->m_State, int32_t(CS_FREE));
    }

    // A slot's receive turn ends once 200 ms of comm time have passed; what is left waits for the next poll.
    void receiveTurnEndsAfter200ms()
    {
        Rig r;
        QVERIFY(r.connect());
        QByteArray bytes;
        for (int k = 0; k < 3; ++k) {
            QVL_Packet* p = r.peer.newPacket(kClientId);
            p->NewCommand()->SetCommand_S(CM_ROOM_MESSAGE, "burst");
            bytes += r.peer.send(0, p, QVL_PeerFault::None, false, false);
        }
        r.peer.sendRaw(0, bytes);
        QTcpSocket* s = r.slot()->m_pSocket;
        while (s->bytesAvailable() < bytes.size())
            QVERIFY(s->waitForReadyRead(3000));
        bool slow = true; // the first message takes a second of comm time to handle
        r.client.onCommand = [&](uint16_t id) {
            if (id == CM_ROOM_MESSAGE && slow) {
                slow = false;
                r.clock.advance(1);
            }
        };
        r.client.Poll();
        QCOMPARE(r.client.commands.count(CM_ROOM_MESSAGE), 1);
        r.client.Poll();
        QCOMPARE(r.client.commands.count(CM_ROOM_MESSAGE), 3);
    }

    void numberingChainingAndAcks()
    {
        Rig r;
        QVERIFY(r.connect());
        QVL_Conn* c = r.slot();
        QVERIFY(r.sendThree());

        // Every data packet of the connection: numbered 1, 2, 3, ..., each naming the CRC of the one before.
        const QList<QVL_PeerPacket> data = r.dataPackets(0);
        QCOMPARE(data.size(), 5); // the opening, the client's GENERAL_ACK, three messages
        for (int i = 0; i < data.size(); ++i) {
            QCOMPARE(int(data[i].number), i + 1);
            QCOMPARE(data[i].lastCrc, i ? data[i - 1].crc : uint16_t(0));
            QVERIFY(data[i].chainGood);
        }

        // The reply acknowledged the opening; the peer now acknowledges up to "one".
        QCOMPARE(c->GetAckQueueSize(), 4u);
        r.peer.sendAck(0, data[2].signature);
        QVERIFY(r.loop.until([&] { return c->GetAckQueueSize() == 2; }));
        QCOMPARE(c->m_LastAckedSig, data[2].signature);

        // A data packet from the peer to a slot in a room state draws an ACK-only packet, which takes the
        // current number without advancing it.
        c->m_State = CS_ONLINE;
        r.peer.sendCommand(0, CM_GENERAL_ACK);
        QVERIFY(r.loop.until([&] { return r.negotOnly(0, 0x10) == 1; }));
        const QVL_PeerPacket ack = r.peer.link(0).received.last();
        QCOMPARE(int(ack.number), 6);
        QCOMPARE(ack.sigAck, c->m_ExpectedSig);
        QCOMPARE(c->GetAckQueueSize(), 0u); // the peer's packet acknowledged everything

        r.client.sendCommandToUpstream(CM_ROOM_MESSAGE, "four");
        QVERIFY(r.loop.until([&] { return r.peer.countCommand(CM_ROOM_MESSAGE) == 4; }));
        const QVL_PeerPacket four = r.peer.link(0).received.last();
        QCOMPARE(int(four.number), 6);
        QCOMPARE(four.lastCrc, data[4].crc);
        QVERIFY(four.chainGood);
        QCOMPARE(c->GetAckQueueSize(), 1u);
    }

    void nackResendsOnceAndTheChainHolds()
    {
        Rig r;
        QVERIFY(r.connect());
        QVL_Conn* c = r.slot();
        QVERIFY(r.sendThree());
        const QList<QVL_PeerPacket> first = r.dataPackets(0);
        QCOMPARE(first.size(), 5);
        const int received = r.peer.link(0).received.size();

        // The NACK acknowledges only the opening: the four packets after it go again, in order, once.
        r.peer.sendNack(0, first[0].signature);
        QVERIFY(r.loop.until([&] { return r.peer.countCommand(CM_ROOM_MESSAGE) == 6; }));
        r.loop.steps(5);
        const QList<QVL_PeerPacket> all = r.peer.link(0).received;
        QCOMPARE(all.size(), received + 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(all[received + i].number, first[1 + i].number);
            QCOMPARE(all[received + i].crc, first[1 + i].crc);
        }
        QCOMPARE(all[received].lastCrc, first[0].crc); // names the last packet the peer acknowledged
        QCOMPARE(int(c->m_NextPacketNum), 6);

        r.client.sendCommandToUpstream(CM_ROOM_MESSAGE, "four");
        QVERIFY(r.loop.until([&] { return r.peer.countCommand(CM_ROOM_MESSAGE) == 7; }));
        const QVL_PeerPacket four = r.peer.link(0).received.last();
        QCOMPARE(int(four.number), 6);
        QVERIFY(four.chainGood);
    }

    void nackWithNothingToResendIsAcked()
    {
        Rig r;
        QVERIFY(r.connect());
        r.peer.sendNack(0); // acknowledges everything, so nothing is left to resend
        QVERIFY(r.loop.until([&] { return r.negotOnly(0, 0x10) == 1; }));
        QCOMPARE(r.peer.countCommand(CM_GENERAL_ACK), 1); // no resend of the client's GENERAL_ACK
    }

    void failureEpisodes()
    {
        Rig r;
        QVERIFY(r.connect());
        r.slot()->m_State = CS_ONLINE;
        QVERIFY(r.slot()->m_ExpectedSig != 0);
        for (int episode = 1; episode <= 6; ++episode) {
            const QVL_PeerFault fault =
                episode % 2 || episode == 6 ? QVL_PeerFault::BadCrc : QVL_PeerFault::BrokenChain;
            r.peer.sendCommand(0, CM_GENERAL_ACK, fault);
            r.peer.sendCommand(0, CM_GENERAL_ACK, fault);
            const int expected = episode < 6 ? episode : 5;
            QVERIFY(r.loop.until([&] { return r.negotOnly(0, 0x20) == expected; }));
            r.loop.steps(5);
            QCOMPARE(r.negotOnly(0, 0x20), expected); // one NACK per episode
            QCOMPARE(r.client.bootReasons.size(), episode < 6 ? 0 : 1);
            // The peer's ACK-only answer ends the episode; no data got through, so the count goes on.
            r.peer.sendAck(0);
            QVERIFY(r.loop.until([&] { return r.slot()->m_Flags == 0; }));
        }
        QCOMPARE(r.client.bootReasons, QStringList{"Tarquel to Belmosk: Too Many Nacks - Booting"});

        // Good data ends the run of failures.
        r.peer.sendCommand(0, CM_GENERAL_ACK);
        QVERIFY(r.loop.until([&] { return r.slot()->m_NackEpisodes == 0; }));
    }

    void heartbeatsLossAndGivingUp()
    {
        Rig r;
        r.peer.heartbeat = 2;
        QVERIFY(r.connect());
        r.peer.autoHandshake = false; // the peer stays silent from now on
        QVector<int64_t> heartbeatAt;
        const int64_t t0 = r.clock.now();
        r.peer.onPacket = [&](int link, const QVL_PeerPacket& p) {
            if (link == 0 && p.has(CM_I_AM_ALIVE))
                heartbeatAt << r.clock.now() - t0;
        };
        int64_t lostAt = -1;
        int64_t givenUpAt = -1;
        for (int s = 1; s <= 20; ++s) {
            r.seconds(1);
            if (lostAt < 0 && r.slot(0)->m_State == CS_LOST_UPSTREAM)
                lostAt = s;
            // Given up: closed for good (the slot may at once carry a fresh connection).
            if (lostAt >= 0 && givenUpAt < 0 && r.slot(0)->m_State != CS_LOST_UPSTREAM)
                givenUpAt = s;
        }
        QCOMPARE(heartbeatAt, (QVector<int64_t>{2, 4, 6}));
        QCOMPARE(lostAt, int64_t(8));
        QCOMPARE(givenUpAt, int64_t(18)); // five periods after the loss
        QVERIFY(r.newOpeningAfter(0));    // a reconnection was attempted
        QCOMPARE(r.client.lostCalls.first(), qMakePair(1, 12));
        QCOMPARE(r.client.lostCalls.size(), 9);
    }

    void periodZeroNeverBeats()
    {
        Rig r;
        r.peer.heartbeat = 0;
        QVERIFY(r.connect());
        r.seconds(30, 1);
        QCOMPARE(r.heartbeats(0), 0);
        QCOMPARE(r.slot()->m_State, int32_t(CS_CONNECTED));
    }

    void longPacketCountsAsNews()
    {
        Rig r;
        QVERIFY(r.connect());
        QVL_Packet* p = r.peer.newPacket(kClientId);
        const QByteArray text(9913, 'z');
        p->NewCommand()->SetCommand_S(CM_ROOM_MESSAGE, text.constData());
        // Build the 10,000 bytes without sending, then deliver them in pieces of 1,000.
        const QByteArray bytes = r.peer.send(0, p, QVL_PeerFault::None, false, false);
        QCOMPARE(bytes.size(), 10000);
        const int before = r.heartbeats(0);
        for (int at = 0; at < bytes.size(); at += 1000) {
            r.peer.sendRaw(0, bytes.mid(at, 1000));
            const uint32_t expect = uint32_t(at + 1000);
            QVERIFY(r.loop.until([&] {
                return expect == 10000 ? r.client.commands.contains(CM_ROOM_MESSAGE)
                                       : r.slot()->m_pRecvBuffer && r.slot()->m_pRecvBuffer->m_SendPos == expect;
            }));
        }
        r.loop.steps(3);
        QCOMPARE(r.heartbeats(0) - before, 4);
    }

    void oversizedHeaderClosesWithoutAllocating()
    {
        Rig r;
        QVERIFY(r.connect());
        QByteArray header = QByteArray::fromHex("520B4CEE7FFFFFF0");
        r.peer.sendRaw(0, header);
        QVERIFY(r.loop.until([&] { return r.slot(0)->m_State == CS_LOST_UPSTREAM; }));
        QVERIFY(!r.slot(0)->m_pRecvBuffer || r.slot(0)->m_pRecvBuffer->m_Capacity <= QVL_MinBufferSize);
        QVERIFY(r.loop.until([&] { return r.peer.link(0).closed; }));
        QVERIFY(r.loop.until([&] { return r.newOpeningAfter(0); }));
    }

    void wrongMagicDropsAndReconnects()
    {
        Rig r;
        QVERIFY(r.connect());
        r.peer.sendCommand(0, CM_GENERAL_ACK, QVL_PeerFault::BadMagic);
        QVERIFY(r.loop.until([&] { return r.peer.link(0).closed; }));
        QVERIFY(r.loop.until([&] { return r.newOpeningAfter(0); }));
        QVERIFY(r.loop.until([&] { return r.slot(1)->m_State == CS_CONNECTED; }));
    }

    void twoCommObjectsBothBeatEverySecond()
    {
        QVL_FakeClock clock;
        QVL_ScriptedPeer peerA, peerB;
        peerA.heartbeat = peerB.heartbeat = 2;
        QVL_TestComm a, b;
        a.Initialize(0x1001, 2);
        b.Initialize(0x1002, 2);
        a.ConnectUpstream(QVL_DefaultUpstreamId, "127.0.0.1", peerA.port());
        b.ConnectUpstream(QVL_DefaultUpstreamId, "127.0.0.1", peerB.port());
        QVL_LoopRig loop({&a, &b}, {&peerA, &peerB});
        QVERIFY(
            loop.until([&] { return a.GetConn(0)->m_State == CS_CONNECTED && b.GetConn(0)->m_State == CS_CONNECTED; }));
        const int secondsA = a.secondTasks, secondsB = b.secondTasks;
        for (int s = 0; s < 4; ++s) {
            clock.advance(1);
            loop.steps(2);
        }
        QCOMPARE(a.secondTasks - secondsA, 4);
        QCOMPARE(b.secondTasks - secondsB, 4);
        auto beats = [](QVL_ScriptedPeer& p) { return p.countCommand(CM_I_AM_ALIVE, 0) - 1; };
        QCOMPARE(beats(peerA), 2);
        QCOMPARE(beats(peerB), 2);
    }

    void packetSentWhileLostArrivesOnceAfterReconnection()
    {
        Rig r;
        r.client.loginOnConnect = true;
        // The peer grants every relogin with the last signature it received on the lost connection.
        r.peer.onPacket = [&](int link, const QVL_PeerPacket& p) {
            if (!p.has(CM_RELOGIN) || link == 0)
                return;
            QVL_Packet* grant = r.peer.newPacket(p.from);
            grant->NewCommand()->SetCommand_2L(CM_GRANT_RECONNECT, CS_ONLINE, r.peer.link(0).expectedSig);
            r.peer.send(link, grant);
        };
        QVERIFY(r.connect());
        QVERIFY(r.loop.until([&] { return r.peer.countCommand(CM_LOGIN) == 1; }));
        r.client.setPermissions(0x1); // as a granted login leaves it
        r.slot(0)->m_State = CS_ONLINE;
        r.client.sendCommandToUpstream(CM_ROOM_MESSAGE, "before");
        QVERIFY(r.loop.until([&] { return r.stringCount("before") == 1; }));

        r.peer.abort(0);
        QVERIFY(r.loop.until([&] { return r.slot(0)->m_State == CS_LOST_UPSTREAM; }));
        r.client.sendCommandToUpstream(CM_ROOM_MESSAGE, "while lost");
        QCOMPARE(r.slot(0)->PendingPacketQueueSize(), 1u);

        QVERIFY(r.loop.until([&] { return r.stringCount("while lost") == 1; }));
        r.loop.steps(10);
        QCOMPARE(r.stringCount("while lost"), 1);
        QCOMPARE(r.stringCount("before"), 1);
        QCOMPARE(r.peer.countCommand(CM_RELOGIN), 1);
        // The relogin named the last packet the client had from the lost connection.
        QCOMPARE(r.slot(1)->m_State, int32_t(CS_ONLINE));
        QCOMPARE(r.slot(0)->m_State, int32_t(CS_FREE));
    }

    void nestedPollReturnsAtOnce()
    {
        Rig r;
        int nested = -1;
        int commandsDuringNested = -1;
        r.client.onCommand = [&](uint16_t id) {
            if (id != CM_SET_HEARTBEAT || nested != -1)
                return;
            const int before = r.client.commands.size();
            nested = r.client.Poll();
            commandsDuringNested = r.client.commands.size() - before;
        };
        QVERIFY(r.connect());
        QCOMPARE(nested, 0);
        QCOMPARE(commandsDuringNested, 0);
    }

    // A poll inside another poll of the same object (a box opened by a callback) keeps the link: it sends
    // the heartbeat, acknowledges what arrives and answers a resend request, but hands no command on; the
    // poll after the outer one hands them on first, in arrival order, each once.
    void nestedPollKeepsTheLinkAndHoldsCommands()
    {
        Rig r;
        QVERIFY(r.connect());
        r.slot()->m_State = CS_ONLINE;
        bool boxDone = false;
        int handedOnInside = -1, heartbeatsInside = -1, acksInside = -1;
        r.client.onCommand = [&](uint16_t id) {
            if (id != CM_ROOM_MESSAGE || boxDone)
                return;
            boxDone = true;
            const int commandsBefore = r.client.commands.size();
            const int heartbeatsBefore = r.heartbeats(0);
            const int acksBefore = r.negotOnly(0, 0x10);
            for (const char* text : {"second", "third"}) {
                QVL_Packet* p = r.peer.newPacket(kClientId);
                p->NewCommand()->SetCommand_S(CM_ROOM_MESSAGE, text);
                r.peer.send(0, p);
            }
            r.peer.sendNack(0);
            // The box's event loop: the client is polled while comm time passes.
            r.seconds(12);
            handedOnInside = r.client.commands.size() - commandsBefore;
            heartbeatsInside = r.heartbeats(0) - heartbeatsBefore;
            acksInside = r.negotOnly(0, 0x10) - acksBefore;
        };
        QVL_Packet* p = r.peer.newPacket(kClientId);
        p->NewCommand()->SetCommand_S(CM_ROOM_MESSAGE, "first");
        r.peer.send(0, p);
        QVERIFY(r.loop.until([&] { return r.client.commands.count(CM_ROOM_MESSAGE) == 3; }));
        r.loop.steps(5);
        QCOMPARE(handedOnInside, 0);
        QVERIFY(heartbeatsInside >= 1);
        QVERIFY(acksInside >= 1);
        QStringList texts;
        for (int i = 0; i < r.client.commands.size(); ++i)
            if (r.client.commands.at(i) == CM_ROOM_MESSAGE)
                texts << r.client.commandStrings.at(i).value(0);
        QCOMPARE(texts, QStringList({"first", "second", "third"}));
        QCOMPARE(r.slot()->m_State, int32_t(CS_ONLINE));
    }

    // A client connected to peer, its link counted at the peer; null when it did not come up.
    static std::unique_ptr<QVL_TestComm> connectedClient(QVL_ScriptedPeer& peer)
    {
        auto client = std::make_unique<QVL_TestComm>();
        client->Initialize(kClientId, 2);
        client->ConnectUpstream(QVL_DefaultUpstreamId, "127.0.0.1", peer.port());
        QVL_LoopRig loop({client.get()}, {&peer});
        if (!loop.until([&] { return client->GetConn(0)->m_State == CS_CONNECTED && peer.linkCount() > 0; }))
            return nullptr;
        return client;
    }

    void goodbyeOnDestruction()
    {
        QVL_FakeClock clock;
        QVL_ScriptedPeer peer;
        auto client = connectedClient(peer);
        QVERIFY(client);
        client.reset();
        QVL_LoopRig peerOnly({}, {&peer});
        QVERIFY(peerOnly.until([&] { return peer.countCommand(CM_GOODBYE) == 1; }));
    }

    // The server may still be sending as the client goes (a table's moves, the answer to a leave): the
    // client's end stays open, what comes read away, until the server has the goodbye and hangs up, or
    // for a while when it never does. Closed at once with bytes unread, it would reset the connection.
    void goodbyeLeavesTheHangUpToTheServer_data()
    {
        QTest::addColumn<bool>("hangsUp");
        QTest::newRow("server hangs up") << true;
        QTest::newRow("server never does") << false;
    }
    void goodbyeLeavesTheHangUpToTheServer()
    {
        QFETCH(bool, hangsUp);
        QVL_FakeClock clock;
        QVL_ScriptedPeer peer;
        auto client = connectedClient(peer);
        QVERIFY(client);
        const auto open = [] {
            return QCoreApplication::instance()
                ->findChildren<QTcpSocket*>(QString(), Qt::FindDirectChildrenOnly)
                .size();
        };
        // Those of earlier cases gone.
        QTRY_COMPARE_WITH_TIMEOUT(open(), 0, 10000);
        peer.sendCommand(0, CM_ROOM_MESSAGE);
        client.reset();
        QCOMPARE(open(), 1);
        QVL_LoopRig peerOnly({}, {&peer});
        QVERIFY(peerOnly.until([&] { return peer.countCommand(CM_GOODBYE) == 1; }));
        peer.sendCommand(0, CM_ROOM_MESSAGE);
        if (hangsUp)
            peer.link(0).socket->disconnectFromHost();
        QVERIFY(peerOnly.until(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return open() == 0 && peer.link(0).closed;
            },
            10000));
    }
};

QTEST_GUILESS_MAIN(TestCommConnection)
#include "tst_comm_connection.moc"
