// The server side of the comm library and the loopback test server: listening on 127.0.0.1, the server half of
// the handshake and its refusals, broadcast destinations, the forced disconnect, granted reconnections, and
// the qvl_test_server executable with a scenario file.
#include "QVL_Cmd.h"
#include "QVL_CommandIds.h"
#include "QVL_ConnTestKit.h"
#include "QVL_Packet.h"
#include "QVL_ScriptedPeer.h"
#include "QVL_TestServer.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// The id the client starts with. The server stores it in its slot during the handshake; a granted
// login replaces it on the client, with 4242 in the scenarios here.
constexpr uint32_t kClientId = 0x1234;

// Turns JSON text into a scenario for the rigs. A parse error ends the whole test program through
// qFatal, because a broken scenario in the test source would make the results that follow
// meaningless.
QVL_TestScenario scenario(const char* json)
{
    QVL_TestScenario s;
    QString error;
    if (!QVL_TestScenario::Parse(json, &s, &error))
        qFatal("bad scenario in test: %s", qPrintable(error));
    return s;
}

// The test server and a client comm object in one process, on the fake clock.
struct ServerRig {
    // Members are built in the order declared and destroyed in reverse, so the fake clock is there
    // before the server and the client and outlives both. The loop holds pointers to them and
    // therefore comes last.
    QVL_FakeClock clock;
    QVL_TestServer server;
    QVL_TestComm client;
    QVL_LoopRig loop{{&client, &server}, {}};

    // Port 0 lets the system pick a free port, which connect() then reads from server.Port(). The
    // client gets two slots, so a replacement connection has somewhere to go while the lost one
    // still holds slot 0.
    explicit ServerRig(const char* json = "{}") : server(scenario(json))
    {
        server.Start(0);
        client.Initialize(kClientId, 2);
    }
    // Drives both ends until their first slots are in a working state and the client has handled
    // CM_SET_HEARTBEAT from the server's reply. Waiting for the command as well means a test that
    // goes on to look at keys or periods finds them set. The result is false when the loop gives
    // up first.
    bool connect()
    {
        client.ConnectUpstream(QVL_DefaultUpstreamId, "127.0.0.1", server.Port());
        return loop.until([this] {
            return QVL_IsWorkingState(client.conn(0)->m_State) && QVL_IsWorkingState(server.Slot(0)->m_State) &&
                   client.commands.contains(CM_SET_HEARTBEAT);
        });
    }
    // Time moves one second at a time with two loop steps after each, so both ends get to run at
    // every second instead of seeing one jump of n.
    void seconds(int n)
    {
        for (int s = 0; s < n; ++s) {
            clock.advance(1);
            loop.steps(2);
        }
    }
    // Reads the server's log and returns the first string of each CM_ROOM_MESSAGE in log order,
    // which lets a test check for loss, repeats and wrong order with one list comparison.
    QStringList messages()
    {
        QStringList out;
        for (const QJsonObject& e : server.Commands("CM_ROOM_MESSAGE"))
            out << e.value("strings").toArray().first().toString();
        return out;
    }
};

// The test server and a scripted peer that plays a raw client on one connection.
struct RawClientRig {
    QVL_FakeClock clock;
    QVL_TestServer server;
    QVL_ScriptedPeer raw;
    int l = -1;
    QVL_LoopRig loop{{&server}, {&raw}};

    RawClientRig()
    {
        server.Start(0);
        // Has to be off before connectTo, since the tests send the opening packet themselves, some
        // of them with a fault in it.
        raw.autoHandshake = false;
        l = raw.connectTo(server.Port());
    }
    // Waits for both views of the connection: the peer's socket is connected, and the server has
    // given it slot 0, which waits for an opening packet. Sending before that would leave the
    // tests without a slot to look at.
    bool connected()
    {
        return loop.until([this] {
            return raw.link(l).socket->state() == QAbstractSocket::ConnectedState &&
                   server.Slot(0)->m_State == CS_DOWNSTREAM_WAIT;
        });
    }
    // One packet from the raw client with the given command and, when hello is set, a hello record.
    void send(uint32_t to, uint32_t from, uint16_t command, bool hello, QVL_PeerFault fault = QVL_PeerFault::None)
    {
        QVL_Packet* p = raw.newPacket(to);
        // The sender id is overwritten so that a test can claim any id, including the 0 that
        // refusedOpeningKeepsWaiting tries.
        p->m_FromId = from;
        p->NewCommand()->SetSimpleCommand(command);
        // The hello value goes into the key: the server answers with its own id XOR 0xABCD, as
        // replyTravelsPlain checks.
        if (hello)
            p->SetNegotHello(0xABCD);
        raw.send(l, p, fault);
    }
    // Waits until something has arrived and returns the oldest packet. If the wait fails, value(0)
    // yields a default packet, so the caller's comparisons fail instead of reading past the end of
    // an empty list.
    QVL_PeerPacket firstReply()
    {
        loop.until([this] { return !raw.link(l).received.isEmpty(); });
        return raw.link(l).received.value(0);
    }
};

int count(const QVector<uint16_t>& ids, uint16_t id)
{
    return int(std::count(ids.begin(), ids.end(), id));
}
} // namespace

// Each test builds its own objects, so the tests can run alone or in any order. Apart from
// scenarioRefusals and executableWithScenarioFile they use a QVL_FakeClock, which lets limits of
// many seconds pass without waiting for them in real time.
class TestCommServer : public QObject
{
    Q_OBJECT

private slots:
    void bindsLoopbackOnly()
    {
        QVL_FakeClock clock;
        QVL_TestServer server;
        QVERIFY(server.Start(0));
        QCOMPARE(server.GetListenServer()->serverAddress(), QHostAddress(QHostAddress::LocalHost));
        QVERIFY(server.Port() != 0);
        QVERIFY(server.GetMyId() & QVL_ServerIdBit);
    }

    void handshakeAndRoundTrip()
    {
        // The rule answers each room message with one CM_MESSAGE, so every ping gives the server
        // one packet to send. The packet counts at the end depend on this.
        ServerRig r(R"({"rules": [{"on": "CM_ROOM_MESSAGE",
                                   "send": [{"cmd": "CM_MESSAGE", "args": ["server", "pong", 0]}]}]})");
        // Must be set before connecting. With a fixed hello value the key can be worked out in
        // advance as the server's id XOR 0xABCD, and both ends have to arrive at it.
        r.client.conn(0)->m_HelloValue = 0xABCD;
        QVERIFY(r.connect());
        QVL_Conn* c = r.client.conn(0);
        QVL_Conn* s = r.server.Slot(0);
        const uint32_t key = r.server.GetMyId() ^ 0xABCDu;
        QCOMPARE(c->m_Key, key);
        QCOMPARE(s->m_Key, key);
        QCOMPARE(s->m_PlayerId, kClientId);
        QCOMPARE(c->m_PlayerId, r.server.GetMyId());
        QVERIFY(r.client.commands.contains(CM_SET_TIME_DATE));
        // The server announces 10 and keeps one second more for its own slot, hence 10 on the
        // client and 11 here on the server.
        QCOMPARE(c->m_HeartbeatPeriod, 10);
        QCOMPARE(s->m_HeartbeatPeriod, 11);
        QCOMPARE(r.server.log.first().value("event").toString(), QStringLiteral("connected"));

        r.client.sendCommandToUpstream(CM_ROOM_MESSAGE, "ping");
        QVERIFY(r.loop.until([&] { return count(r.client.commands, CM_MESSAGE) == 1; }));
        // Sent only after the first answer is in, so the two messages travel in separate packets
        // and the counts below come out the same on every run.
        r.client.sendCommandToUpstream(CM_ROOM_MESSAGE, "ping 2");
        QVERIFY(r.loop.until([&] { return count(r.client.commands, CM_MESSAGE) == 2; }));
        QCOMPARE(r.messages(), (QStringList{"ping", "ping 2"}));
        QCOMPARE(r.client.commandStrings.last(), (QStringList{"server", "pong"}));

        // Numbering on both sides, chains that held, and acknowledgements that freed the queues.
        QCOMPARE(int(c->m_NextPacketNum), 5); // opening, GENERAL_ACK, two messages
        // The counter holds the number of the next packet and starts at 1: three packets sent here
        // make it 4, and the client's four make it 5.
        QCOMPARE(int(s->m_NextPacketNum), 4); // reply, two answers
        QCOMPARE(c->m_NackEpisodes, 0u);
        QCOMPARE(s->m_NackEpisodes, 0u);
        QCOMPARE(c->GetAckQueueSize(), 0u);
        QCOMPARE(s->GetAckQueueSize(), 1u); // its last answer awaits the client's next packet
        // What the client last saw acknowledged equals the signature the server has reached, so no
        // packet from the client is still open.
        QCOMPARE(c->m_LastAckedSig, s->m_ExpectedSig);
    }

    void replyTravelsPlain()
    {
        RawClientRig r;
        QVERIFY(r.connected());
        // The opening goes to QVL_DefaultUpstreamId, the address for a server whose own id is not
        // known yet. Later packets, as in forgedPacketBootsThePlayer, use the real id.
        r.send(QVL_DefaultUpstreamId, kClientId, CM_I_AM_ALIVE, true);
        const QVL_PeerPacket reply = r.firstReply();
        // The reply has to be readable without a key, because it is the packet that brings the
        // key. Its replyKey is the server's id XOR the 0xABCD from the hello.
        QCOMPARE(reply.decrypt, 0);
        QCOMPARE(int(reply.bitmask) & 0x08, 0);
        QCOMPARE(reply.key, 0u);
        QCOMPARE(reply.commands, (QVector<uint16_t>{CM_GENERAL_ACK, CM_SET_TIME_DATE, CM_SET_HEARTBEAT}));
        QCOMPARE(reply.negots, QVector<uint8_t>{0x02});
        QCOMPARE(reply.replyKey, r.server.GetMyId() ^ 0xABCDu);
        // The longs are grouped by command, so index 2 belongs to CM_SET_HEARTBEAT, the third
        // command in the reply, and holds the period of 10.
        QCOMPARE(reply.longs[2], QVector<uint32_t>{10});
        QCOMPARE(r.server.Slot(0)->m_State, int32_t(CS_CONNECTED));
    }

    void forgedPacketBootsThePlayer()
    {
        RawClientRig r;
        QVERIFY(r.connected());
        r.send(QVL_DefaultUpstreamId, kClientId, CM_I_AM_ALIVE, true);
        // The peer takes over the key from the reply before it sends again. Without it the next
        // packet would be wrong in more than its digest, and the test would not show which fault
        // caused the boot.
        r.raw.link(r.l).key = r.firstReply().replyKey;
        r.send(r.server.GetMyId(), kClientId, CM_GENERAL_ACK, false, QVL_PeerFault::BadDigest);
        QVERIFY(r.loop.until([&] { return r.raw.countCommand(CM_DISCONNECT, r.l) == 1; }));
        const QVL_PeerPacket boot = r.raw.link(r.l).received.last();
        QCOMPARE(boot.strings.first(),
                 (QStringList{"AutoBoot", "Tarquel to Belmosk: Digest Mismatch - Hack? - Booting"}));
        // The slot is not free at once: it stays in CS_DISCONNECTING after the CM_DISCONNECT has
        // gone out, and sendDisconnect shows when it is released.
        QCOMPARE(r.server.Slot(0)->m_State, int32_t(CS_DISCONNECTING));
    }

    void refusedOpeningKeepsWaiting_data()
    {
        // Each row spoils one thing in an otherwise good opening, which would be sent to
        // QVL_DefaultUpstreamId from kClientId with version 8, CM_I_AM_ALIVE and a hello.
        QTest::addColumn<uint>("to");
        QTest::addColumn<uint>("from");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("alive");
        QTest::addColumn<bool>("hello");
        QTest::newRow("no CM_I_AM_ALIVE") << QVL_DefaultUpstreamId << kClientId << 8 << false << true;
        QTest::newRow("no hello") << QVL_DefaultUpstreamId << kClientId << 8 << true << false;
        QTest::newRow("to a client id") << 0x5678u << kClientId << 8 << true << true;
        QTest::newRow("from id 0") << QVL_DefaultUpstreamId << 0u << 8 << true << true;
        QTest::newRow("version 2") << QVL_DefaultUpstreamId << kClientId << 2 << true << true;
    }

    void refusedOpeningKeepsWaiting()
    {
        QFETCH(uint, to);
        QFETCH(uint, from);
        QFETCH(int, version);
        QFETCH(bool, alive);
        QFETCH(bool, hello);
        RawClientRig r;
        QVERIFY(r.connected());
        r.raw.link(r.l).version = uint8_t(version);
        r.send(to, from, alive ? CM_I_AM_ALIVE : CM_GENERAL_ACK, hello);
        // An empty read buffer on the server also describes the moment before anything has
        // arrived, so the peer's unsent bytes are checked too. The five further steps give the
        // bytes between the two sockets time to be read and refused.
        QTcpSocket* socket = r.server.Slot(0)->m_pSocket;
        QVERIFY(
            r.loop.until([&] { return socket->bytesAvailable() == 0 && r.raw.link(r.l).socket->bytesToWrite() == 0; }));
        r.loop.steps(5);
        // A refused opening does not close the slot early. It waits through seconds 1 to 15 and is
        // freed at second 16, and the peer sees the connection close without having received a
        // single packet.
        for (int s = 1; s <= 15; ++s) {
            r.clock.advance(1);
            r.loop.steps(2);
            QCOMPARE(r.server.Slot(0)->m_State, int32_t(CS_DOWNSTREAM_WAIT));
        }
        r.clock.advance(1);
        r.loop.steps(2);
        QCOMPARE(r.server.Slot(0)->m_State, int32_t(CS_FREE));
        QVERIFY(r.loop.until([&] { return r.raw.link(r.l).closed; }));
        QVERIFY(r.raw.link(r.l).received.isEmpty());
    }

    // A box held open for a minute of comm time (six heartbeat periods) while 20,000 room lines of 130 bytes
    // arrive. Held packets take no more memory than themselves, the slot stays up, and every line is handed
    // on once, in order, after the box. With the cap lowered the slot stops reading: the socket keeps at
    // most its bounded buffer unread, and the bytes that wait keep the heartbeat check from giving it up.
    void boxHeldOpenWhileChatPoursIn_data()
    {
        // A cap of 0 means that setMaxWaitingBytes is not called. The 20,000 packets of 130 bytes
        // make 2,600,000 bytes, about forty times the lowered cap of 65,536, so the cap is certain
        // to be reached.
        QTest::addColumn<uint>("cap");
        QTest::newRow("default cap") << 0u;
        QTest::newRow("cap lowered") << 64u * 1024u;
    }

    void boxHeldOpenWhileChatPoursIn()
    {
        QFETCH(uint, cap);
        constexpr int kLines = 20000, kSeconds = 60, kPacketBytes = 130;
        ServerRig r;
        QVERIFY(r.connect());
        QVL_Conn* c = r.client.conn(0);
        c->m_State = CS_ONLINE; // in a room: what arrives is acknowledged
        if (cap)
            r.client.setMaxWaitingBytes(cap);

        // Lines padded to whole packets of 130 bytes.
        auto text = [](int i, int pad) { return QByteArray::number(i).rightJustified(5, '0') + QByteArray(pad, '.'); };
        int pad = 0;
        for (;; ++pad) {
            QVL_Packet probe;
            r.server.InitPacketTo(&probe, kClientId, BT_DIRECT, nullptr, 0);
            probe.NewCommand()->SetCommand_S(CM_ROOM_MESSAGE, text(0, pad).constData());
            if (probe.CalculateBufferSize() >= uint32_t(kPacketBytes))
                break;
        }
        // Sends on the server's slot directly and reports failure as false. Callers collect the
        // results in allSent, so one failed send among the 20,000 is enough to fail the test.
        auto push = [&](const QByteArray& line) {
            QVL_Packet p;
            r.server.InitPacketTo(&p, kClientId, BT_DIRECT, nullptr, 0);
            p.NewCommand()->SetCommand_S(CM_ROOM_MESSAGE, line.constData());
            return r.server.Slot(0)->SendPacketHere(&p) >= 0;
        };

        bool boxDone = false, allSent = true, paused = false, slotKept = true;
        // Starts at -1 so that a box that never opened cannot pass for one during which nothing
        // was handed on, which is 0.
        int handedOnInside = -1, heldSize = 0;
        qint64 heapGrowth = 0, mostUnread = 0, unreadWhilePaused = 0, serverBacklog = 0;
        // The hook runs while the client is handling the line "box", and the loop steps inside it
        // enter the client again before that command is finished, as a message box with its own
        // event loop would. Setting boxDone first keeps later lines from opening a second box.
        r.client.onCommand = [&](uint16_t id) {
            if (id != CM_ROOM_MESSAGE || boxDone)
                return;
            boxDone = true;
            const int commandsBefore = r.client.commands.size();
            const qint64 heapBefore = QVL_HeapInUse();
            int sent = 0;
            for (int s = 0; s < kSeconds; ++s) {
                r.clock.advance(1);
                // The target is computed from the total, so rounding never loses a line: 333 after
                // the first second, 666 after the second, 1000 after the third and exactly 20,000
                // after the sixtieth.
                for (const int end = (s + 1) * kLines / kSeconds; sent < end; ++sent)
                    allSent = push(text(sent, pad)) && allSent;
                for (int i = 0; i < 4; ++i) {
                    r.loop.step();
                    heapGrowth = std::max(heapGrowth, QVL_HeapInUse() - heapBefore);
                    slotKept = slotKept && c->m_State == CS_ONLINE;
                    // The socket is gone if the slot was given up. The samples are skipped then,
                    // and slotKept reports the failure after the box.
                    if (!c->m_pSocket)
                        continue;
                    const qint64 unread = c->m_pSocket->bytesAvailable();
                    mostUnread = std::max(mostUnread, unread);
                    // Counts as paused when the held bytes have reached the cap. The test cap != 0
                    // matters, because with the default cap the variable is 0 and any amount would
                    // satisfy the comparison.
                    if (c->m_WaitingBytes >= cap && cap) {
                        paused = true;
                        unreadWhilePaused = std::max(unreadWhilePaused, unread);
                    }
                    // Taken once, from the first packet held. It must equal 130, which shows both
                    // that a held packet is cut to its own length and that the padding search hit
                    // the size exactly.
                    if (!heldSize && c->m_pWaitingFirst)
                        heldSize = int(c->m_pWaitingFirst->m_UsedLength);
                }
            }
            // Used only for the line printed by qInfo; -1 stands for a server slot without a
            // socket.
            serverBacklog = r.server.Slot(0)->m_pSocket ? r.server.Slot(0)->m_pSocket->bytesToWrite() : -1;
            handedOnInside = r.client.commands.size() - commandsBefore;
        };
        QVERIFY(push("box"));
        QVERIFY(r.loop.until([&] { return boxDone; }));
        qInfo("heap growth %lld bytes, most unread %lld bytes (%lld while paused), server backlog %lld bytes",
              heapGrowth, mostUnread, unreadWhilePaused, serverBacklog);
        QVERIFY(slotKept);
        if (cap) {
            // After the box the socket reads freely again, and tells of what waited in the system by itself.
            int wakes = 0;
            // The hook refers to the local counter, so it has to be taken out again before the
            // counter goes out of scope at the end of this block.
            r.client.SetSocketActivityHook([&] { ++wakes; });
            r.client.Poll();
            // For a Qt socket a read buffer size of 0 means no limit.
            QCOMPARE(c->m_pSocket->readBufferSize(), 0);
            // QTRY_VERIFY_WITH_TIMEOUT runs the Qt event loop but does not step the rig, so a wake
            // counted here comes from the socket itself and not from polling by the test.
            QTRY_VERIFY_WITH_TIMEOUT(wakes > 0, 10000);
            r.client.SetSocketActivityHook({});
        }
        // One more than kLines, because the line that opened the box is a CM_ROOM_MESSAGE too. The
        // wait gets a larger limit than usual, as the whole backlog may still have to come
        // through.
        QVERIFY(r.loop.until([&] { return r.client.commands.count(CM_ROOM_MESSAGE) == kLines + 1; }, 60000));
        r.loop.steps(5);

        QVERIFY(allSent);
        QCOMPARE(heldSize, kPacketBytes);
        QCOMPARE(handedOnInside, 0);
        QCOMPARE(r.client.closedHooks, 0);
        QVERIFY(r.client.lostCalls.isEmpty());
        QVERIFY(QVL_IsWorkingState(r.server.Slot(0)->m_State));
        QStringList lines;
        for (int i = 0; i < r.client.commands.size(); ++i)
            if (r.client.commands.at(i) == CM_ROOM_MESSAGE)
                lines << r.client.commandStrings.at(i).value(0);
        QCOMPARE(lines.size(), kLines + 1);
        QCOMPARE(lines.first(), QStringLiteral("box"));
        // Line i is expected at i + 1, behind "box". The loop stops at the first mismatch and
        // prints the five digits found there, which tells a gap from a repeat.
        for (int i = 0; i < kLines; ++i)
            if (lines.at(i + 1) != QString::fromLatin1(text(i, pad)))
                QFAIL(qPrintable(QStringLiteral("line %1 is %2").arg(i).arg(lines.at(i + 1).left(5))));
        if (cap) {
            QVERIFY(paused);
            // There must have been bytes left in the socket during the pause, otherwise the bound
            // on the next line would hold without testing anything.
            QVERIFY(unreadWhilePaused > 0);
            QVERIFY(mostUnread <= QVL_Comm_Api::kHoldingReadBufferSize);
        } else {
            // The lines make up about 2.6 MB in packets. The figure covers the heap of the whole
            // process, the server's half included, so the bound of 16 MiB leaves room for both
            // ends.
            QVERIFY2(heapGrowth < 16 * 1024 * 1024, qPrintable(QString::number(heapGrowth)));
        }
    }

    void broadcastDestinations_data()
    {
        // A row gives the arguments for one call of IsBroadcastDest and the expected answer. A
        // sender of -1 means that no sender slot is passed.
        QTest::addColumn<int>("broadcast");
        QTest::addColumn<uint>("to");
        QTest::addColumn<int>("sender");
        QTest::addColumn<int>("receiver");
        QTest::addColumn<int>("setup");
        QTest::addColumn<bool>("admitted");
        // Slot 0: player 0x101, online, permissions 0x80, level 10, options 0x8001 (status to friends only),
        // friend 0x102, conversation 0x55, table 7. Slot 1: player 0x102, busy, level 60, friend 0x101.
        // Slot 2: a server of class 0xA0000000. Setup bits change the sender (slot 0) or the receiver:
        // 1 sender blocks receiver, 2 receiver blocks sender, 4 receiver level 40, 8 receiver is no friend of
        // the sender, 16 receiver refuses friend broadcasts, 32 sender shows its status to all, 64 receiver is
        // upstream, 128 receiver only logged in, 256 empty group list.
        const uint player = 0x101;
        QTest::newRow("direct") << 0 << 0u << -1 << 1 << 0 << false;
        QTest::newRow("room") << 1 << 0u << -1 << 1 << 0 << true;
        QTest::newRow("room, logged in only") << 1 << 0u << -1 << 1 << 128 << false;
        QTest::newRow("room, upstream") << 1 << 0u << -1 << 1 << 64 << false;
        QTest::newRow("table 7") << 2 << 7u << -1 << 0 << 0 << true;
        QTest::newRow("table 8") << 2 << 8u << -1 << 0 << 0 << false;
        QTest::newRow("permission 0x80") << 3 << 0x80u << -1 << 0 << 0 << true;
        QTest::newRow("permission 0x80, without") << 3 << 0x80u << -1 << 1 << 0 << false;
        // Kind 4 looks for the receiver's conversation: slot 0 joined 0x55 and is admitted, slot 1
        // did not and is refused.
        QTest::newRow("conversation") << 4 << 0x55u << -1 << 0 << 0 << true;
        QTest::newRow("conversation, no member") << 4 << 0x55u << -1 << 1 << 0 << false;
        QTest::newRow("friends") << 5 << player << 0 << 1 << 0 << true;
        // Being on the sender's friend list is not enough for kind 5: the receiver can still opt
        // out with its options or by blocking the sender. The row with a server shows that a
        // server is admitted without being a friend.
        QTest::newRow("friends, refused") << 5 << player << 0 << 1 << 16 << false;
        QTest::newRow("friends, receiver blocks") << 5 << player << 0 << 1 << 2 << false;
        QTest::newRow("friends, no friend") << 5 << player << 0 << 1 << 8 << false;
        QTest::newRow("friends, server") << 5 << player << 0 << 2 << 8 << true;
        // Setup 8 takes the receiver off the sender's list, yet the answer is true: without a
        // sender slot that list is not what decides.
        QTest::newRow("friends, no sender") << 5 << player << -1 << 1 << 8 << true;
        QTest::newRow("friends of") << 6 << player << -1 << 1 << 0 << true;
        QTest::newRow("friends of, not") << 6 << player << -1 << 0 << 0 << false;
        QTest::newRow("status, friend 60") << 7 << player << 0 << 1 << 0 << true;
        QTest::newRow("status, friend 40") << 7 << player << 0 << 1 << 4 << true;
        // 12 is 4 + 8, a receiver of level 40 who is no friend. Either friendship or level 60 is
        // enough for kind 7, and only the lack of both refuses. With 44, which is 32 + 8 + 4, the
        // sender shows its status to all and the same stranger is admitted.
        QTest::newRow("status, stranger 40") << 7 << player << 0 << 1 << 12 << false;
        QTest::newRow("status, stranger 60") << 7 << player << 0 << 1 << 8 << true;
        QTest::newRow("status, blocked 60") << 7 << player << 0 << 1 << 1 << false;
        QTest::newRow("status, open sender, stranger 40") << 7 << player << 0 << 1 << 44 << true;
        QTest::newRow("status, server") << 7 << player << 0 << 2 << 1 << true;
        // Kind 8 is not the plain opposite of kind 7. A friend of level 60 gets 7 and not 8, and a
        // stranger of level 40 gets 8 and not 7, but a friend of level 40 and a stranger of level
        // 60 get both.
        QTest::newRow("hidden, friend 60") << 8 << player << 0 << 1 << 0 << false;
        QTest::newRow("hidden, friend 40") << 8 << player << 0 << 1 << 4 << true;
        QTest::newRow("hidden, stranger 40") << 8 << player << 0 << 1 << 12 << true;
        QTest::newRow("hidden, stranger 60") << 8 << player << 0 << 1 << 8 << true;
        QTest::newRow("hidden, blocked 60") << 8 << player << 0 << 1 << 1 << true;
        QTest::newRow("hidden, open sender") << 8 << player << 0 << 1 << 40 << false;
        QTest::newRow("options 0x1") << 9 << 1u << -1 << 0 << 0 << true;
        QTest::newRow("options 0x1, without") << 9 << 1u << -1 << 1 << 0 << false;
        // The group list holds the receiver's id 0x102. The rows after this one show the
        // exceptions: a server is admitted with an empty list, a listed player is refused when
        // there is no sender slot, and the sender is admitted without being listed.
        QTest::newRow("group") << 10 << player << 0 << 1 << 0 << true;
        QTest::newRow("group, empty list") << 10 << player << 0 << 1 << 256 << false;
        QTest::newRow("group, empty list, server") << 10 << player << 0 << 2 << 256 << true;
        QTest::newRow("group, no sender") << 10 << player << -1 << 1 << 0 << false;
        QTest::newRow("group, the sender") << 10 << player << 0 << 0 << 0 << true;
        QTest::newRow("kind 11") << 11 << 0u << -1 << 1 << 0 << false;
        // Slot 2 has the id 0xA0000005. Kind 0x20 admits it and 0x10 does not, while 0x30 admits
        // this server but not the player in slot 0. Kind 0x80 goes by the receiver's upstream
        // mark, which setup 64 sets.
        QTest::newRow("0x10 to a class A server") << 0x10 << 0u << -1 << 2 << 0 << false;
        QTest::newRow("0x20 to a class A server") << 0x20 << 0u << -1 << 2 << 0 << true;
        QTest::newRow("0x30 to a server") << 0x30 << 0u << -1 << 2 << 0 << true;
        QTest::newRow("0x30 to a player") << 0x30 << 0u << -1 << 0 << 0 << false;
        QTest::newRow("0x80 upstream") << 0x80 << 0u << -1 << 1 << 64 << true;
        QTest::newRow("0x80 downstream") << 0x80 << 0u << -1 << 1 << 0 << false;
    }

    void broadcastDestinations()
    {
        QFETCH(int, broadcast);
        QFETCH(uint, to);
        QFETCH(int, sender);
        QFETCH(int, receiver);
        QFETCH(int, setup);
        QFETCH(bool, admitted);
        QVL_FakeClock clock;
        QVL_TestComm comm;
        // The own id decides which rules apply. With this server id a direct packet is refused by
        // IsBroadcastDest, whereas clientAdmitsEverySlot starts with a client id and gets true for
        // the same kind.
        comm.Initialize(0x90000001, 3);
        QVL_Conn* s0 = comm.conn(0);
        QVL_Conn* s1 = comm.conn(1);
        QVL_Conn* s2 = comm.conn(2);
        s0->m_PlayerId = 0x101;
        s0->m_State = CS_ONLINE;
        s0->m_Permissions = 0x80;
        s0->m_Level = 10;
        s0->m_Options = 0x8001;
        s0->AddFriend(0x102);
        s0->AddConvo(0x55);
        static uint8_t tables[4] = {7, 0, 0, 0};
        // The slot gets a heap block of its own instead of the address of the static array, and
        // the length beside it is that of the block, 4 bytes.
        s0->m_pTableList = static_cast<uint8_t*>(std::malloc(4));
        std::memcpy(s0->m_pTableList, tables, 4);
        s0->m_TableListLength = 4;
        s1->m_PlayerId = 0x102;
        s1->m_State = CS_BUSY;
        s1->m_Permissions = 0x01;
        s1->m_Level = 60;
        s1->AddFriend(0x101);
        s2->m_PlayerId = 0xA0000005;
        s2->m_State = CS_ONLINE;

        QVL_Conn* r = comm.conn(receiver);
        QVL_Conn* s = sender >= 0 ? comm.conn(sender) : nullptr;
        // The setup bits change the base state built above and can be combined. Bit 1 blocks
        // whichever slot is the receiver, so in the row "status, server" it is the server that is
        // blocked, and it is still admitted.
        if (setup & 1)
            s0->AddBlocked(r->m_PlayerId);
        if (setup & 2)
            r->AddBlocked(s0->m_PlayerId);
        if (setup & 4)
            r->m_Level = 40;
        if (setup & 8)
            s0->RemoveFriend(r->m_PlayerId);
        if (setup & 16)
            r->m_Options |= 0x40000;
        // Turns 0x8001 into 0x0001, so the rest of the sender's options stay as they were.
        if (setup & 32)
            s0->m_Options &= ~0x8000u;
        if (setup & 64)
            r->m_Upstream = 1;
        if (setup & 128)
            r->m_State = CS_LOGGED_IN;
        // The first element is the number of ids that follow: two in the group, none in the empty
        // list. The id 0x999 belongs to no slot.
        uint32_t group[] = {2, 0x102, 0x999};
        uint32_t empty[] = {0};
        QCOMPARE(comm.IsBroadcastDest(r, to, uint8_t(broadcast), setup & 256 ? empty : group, s), admitted);
    }

    void clientAdmitsEverySlot()
    {
        QVL_FakeClock clock;
        QVL_TestComm client;
        client.Initialize(kClientId, 2);
        QVERIFY(client.IsBroadcastDest(client.conn(0), 0, BT_DIRECT, nullptr, nullptr));
        QVERIFY(client.IsBroadcastDest(client.conn(1), 0, 0x41, nullptr, nullptr));
    }

    void sendDisconnect()
    {
        ServerRig r;
        QVERIFY(r.connect());
        // On a client the call must do nothing: the slot stays connected, and the server does not
        // get a CM_DISCONNECT to answer.
        r.client.conn(0)->SendDisconnect("Ignored", "A client sends none");
        QCOMPARE(r.client.conn(0)->m_State, int32_t(CS_CONNECTED));

        QVL_Conn* s = r.server.Slot(0);
        s->SendDisconnect("Title", "Go away");
        QCOMPARE(s->m_State, int32_t(CS_DISCONNECTING));
        QVERIFY(r.loop.until([&] { return r.client.commands.contains(CM_DISCONNECT); }));
        QCOMPARE(r.client.commandStrings[r.client.commands.indexOf(CM_DISCONNECT)], (QStringList{"Title", "Go away"}));
        QVERIFY(r.client.conn(0)->m_Retired);
        // Half of 11 is 5 in whole seconds, so the slot is still there after four seconds and
        // freed at the fifth. The interval leaves the client time to receive the title and the
        // text.
        r.seconds(4);
        QCOMPARE(s->m_State, int32_t(CS_DISCONNECTING));
        r.seconds(1); // half of the period of 11
        QCOMPARE(s->m_State, int32_t(CS_FREE));
    }

    void reconnectionDeliversEverythingOnce()
    {
        // The first two rules let the client log in and enter the room. The third drops the
        // connection when the room messages reach a count of 3, in the middle of the ten sent
        // below.
        ServerRig r(R"({"rules": [
            {"on": "CM_LOGIN", "send": [{"cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Lobby", 4242, 0, 3, 1, 2, 3]}]},
            {"on": "CM_ENTER_ROOM", "send": [{"cmd": "CM_ROOM_ENTRY_GRANTED", "args": ["$userId", 16]}]},
            {"on": "CM_ROOM_MESSAGE", "count": 3, "fault": {"kind": "drop"}}]})");
        r.client.loginOnConnect = true;
        QVERIFY(r.connect());
        QVERIFY(r.loop.until([&] { return r.client.permissions() == 3; }));
        QCOMPARE(r.client.GetMyId(), 4242u);
        // The id is read after the grant, so the request names 4242 and not the 0x1234 the client
        // started with.
        r.client.sendLongToUpstream(CM_ENTER_ROOM, r.client.GetMyId());
        QVERIFY(r.loop.until(
            [&] { return r.client.conn(0)->m_State == CS_ONLINE && r.server.Slot(0)->m_State == CS_ONLINE; }));

        // The last signature the lost connection received, as the relogin must name it.
        uint32_t lostSignature = 0;
        // The lost slot ends up free, and its signature goes with it. The value is therefore
        // copied while the slot is in CS_LOST_UPSTREAM, and watch has to run after each step to
        // catch that phase.
        auto watch = [&] {
            if (r.client.conn(0)->m_State == CS_LOST_UPSTREAM)
                lostSignature = r.client.conn(0)->m_ExpectedSig;
        };
        QStringList sent;
        // The loop is stepped after every second message only, so messages are queued in pairs and
        // some are still unacknowledged when the connection drops. Those are the ones the
        // reconnection has to deliver again.
        for (int k = 1; k <= 10; ++k) {
            sent << QStringLiteral("msg %1").arg(k);
            r.client.sendCommandToUpstream(CM_ROOM_MESSAGE, sent.last().toLatin1().constData());
            if (k % 2 == 0) {
                r.loop.step();
                watch();
            }
        }
        // The comma operator runs watch on every pass and then lets the number of messages alone
        // decide when to stop.
        QVERIFY(r.loop.until([&] { return watch(), r.messages().size() >= 10; }));
        // Twenty steps beyond the tenth message give a repeated delivery the chance to show up
        // before the lists are compared.
        r.loop.steps(20);
        QCOMPARE(r.messages(), sent);
        QCOMPARE(r.server.Commands("CM_RELOGIN").size(), 1);
        QCOMPARE(r.server.Commands("CM_RELOGIN").first().value("strings").toArray().at(1).toString(),
                 QStringLiteral("***"));
        QVERIFY(lostSignature != 0);
        // JSON numbers are doubles, which hold any 32-bit value exactly, so the way through the
        // log does not change the signature.
        QCOMPARE(uint32_t(r.server.Commands("CM_RELOGIN").first().value("longs").toArray().last().toDouble()),
                 lostSignature);
        bool reconnected = false;
        for (const QJsonObject& e : r.server.log)
            reconnected |= e.value("event") == QLatin1String("reconnected");
        QVERIFY(reconnected);
        // Each handshake brought one reply; the reconnection on the server sent one more, plain, with the key
        // that the connection keeps.
        QCOMPARE(count(r.client.commands, CM_SET_HEARTBEAT), 3);
        // The connection now lives in slot 1 at both ends, and the two must still share one key.
        QCOMPARE(r.client.conn(1)->m_Key, r.server.Slot(1)->m_Key);
        QCOMPARE(r.client.conn(1)->m_State, int32_t(CS_ONLINE));
        QCOMPARE(r.client.conn(0)->m_State, int32_t(CS_FREE));
    }

    // The faults a scenario injects, as a client comm object meets them. The first message is echoed, then
    // the fault follows.
    void scenarioFaults_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("corrupt-crc") << QByteArray(R"({"kind": "corrupt-crc"})");
        QTest::newRow("bad-magic") << QByteArray(R"({"kind": "bad-magic"})");
        QTest::newRow("silent") << QByteArray(R"({"kind": "silent"})");
        QTest::newRow("disconnect") << QByteArray(R"({"kind": "disconnect", "title": "Closing", "text": "Bye"})");
    }

    void scenarioFaults()
    {
        QFETCH(QByteArray, fault);
        // The fault is pasted into the second rule. Its count of 1 leaves the first message to the
        // echo rule, which sends the text back to the sender.
        const QByteArray json = R"({"rules": [{"on": "CM_ROOM_MESSAGE", "echo": "sender"},
                                              {"on": "CM_ROOM_MESSAGE", "count": 1, "fault": )" +
                                fault + "}]}";
        ServerRig r(json.constData());
        QVERIFY(r.connect());
        QVL_Conn* c = r.client.conn(0);
        r.client.sendCommandToUpstream(CM_ROOM_MESSAGE, "one");
        QVERIFY(r.loop.until([&] { return count(r.client.commands, CM_ROOM_MESSAGE) == 1; }));
        const QString kind = QJsonDocument::fromJson(fault).object().value("kind").toString();
        if (kind == "corrupt-crc") {
            // One NACK episode; the connection holds and the next echo comes through its chain.
            QVERIFY(r.loop.until([&] { return c->m_NackEpisodes == 1; }));
            r.client.sendCommandToUpstream(CM_ROOM_MESSAGE, "two");
            QVERIFY(r.loop.until([&] { return count(r.client.commands, CM_ROOM_MESSAGE) == 2; }));
            // The count of episodes falls back to 0 once a good packet has come through, so it
            // measures the present trouble and not the total.
            QCOMPARE(c->m_NackEpisodes, 0u);
            QCOMPARE(r.client.commandStrings.last(), QStringList{"two"});
        } else if (kind == "bad-magic") {
            // The client drops the connection and connects again.
            QVERIFY(r.loop.until([&] {
                // Two events mean the first connection and the new one. The old slot is still in
                // CS_LOST_UPSTREAM at that point, because the new connection uses another slot.
                int connected = 0;
                for (const QJsonObject& e : r.server.log)
                    connected += e.value("event") == QLatin1String("connected");
                return connected == 2;
            }));
            QCOMPARE(c->m_State, int32_t(CS_LOST_UPSTREAM));
        } else if (kind == "silent") {
            // The second message must reach the server's log and yet bring no echo. The ten steps
            // after it give a late echo time to arrive before the count is checked.
            r.client.sendCommandToUpstream(CM_ROOM_MESSAGE, "two");
            QVERIFY(r.loop.until([&] { return r.messages().size() == 2; }));
            r.loop.steps(10);
            QCOMPARE(count(r.client.commands, CM_ROOM_MESSAGE), 1);
        } else {
            QVERIFY(r.loop.until([&] { return r.client.commands.contains(CM_DISCONNECT); }));
            QCOMPARE(r.client.commandStrings.last(), (QStringList{"Closing", "Bye"}));
            QCOMPARE(r.server.Slot(0)->m_State, int32_t(CS_DISCONNECTING));
        }
    }

    // The server-to-server login: 0x28 with nick and password, 0x29 with the last signature once permitted.
    void masterLogin()
    {
        ServerRig r;
        QVERIFY(r.connect());
        QVL_Conn* c = r.client.conn(0);
        // With a signature of 0 and no permissions yet, the call sends the plain login. The second
        // call, with permissions and a signature, sends CM_MASTER_RELOGIN with that signature as
        // its one number.
        r.client.MasterLogin("relay", "not-a-real-password", r.client.GetUpstreamId(), c, 0);
        QCOMPARE(QByteArray(c->m_pPlayerName), QByteArray("Upstream"));
        r.client.setPermissions(1);
        r.client.MasterLogin("relay", "not-a-real-password", r.client.GetUpstreamId(), c, 0xABCD0007u);
        // Waiting for the second command is enough, since both travel over the same connection in
        // order. The password appears as *** in the log, not as it was passed in.
        QVERIFY(r.loop.until([&] { return r.server.Commands("CM_MASTER_RELOGIN").size() == 1; }));
        const QJsonObject login = r.server.Commands("CM_MASTER_LOGIN").value(0);
        QCOMPARE(login.value("strings").toArray(), (QJsonArray{"relay", "***"}));
        QVERIFY(login.value("longs").toArray().isEmpty());
        const QJsonObject relogin = r.server.Commands("CM_MASTER_RELOGIN").first();
        QCOMPARE(relogin.value("strings").toArray(), (QJsonArray{"relay", "***"}));
        QCOMPARE(relogin.value("longs").toArray(), QJsonArray{double(0xABCD0007u)});
    }

    void scenarioRefusals_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("not json") << QByteArray("{");
        QTest::newRow("unknown trigger") << QByteArray(R"({"rules": [{"on": "CM_NOTHING"}]})");
        // CM_ROOM_ENTRY_GRANTED takes two arguments, as in the scenario of
        // reconnectionDeliversEverythingOnce, and gets one here.
        QTest::newRow("wrong argument count") << QByteArray(
            R"({"rules": [{"on": "CM_LOGIN", "send": [{"cmd": "CM_ROOM_ENTRY_GRANTED", "args": [1]}]}]})");
        // A string in a number's place is not wrong as such: "$userId" is accepted there in
        // another scenario. The plain text "x" is not.
        QTest::newRow("text for a number") << QByteArray(
            R"({"rules": [{"on": "CM_LOGIN", "send": [{"cmd": "CM_ROOM_ENTRY_GRANTED", "args": ["x", 1]}]}]})");
        QTest::newRow("unknown fault") << QByteArray(R"({"rules": [{"on": "CM_LOGIN", "fault": {"kind": "melt"}}]})");
    }

    void scenarioRefusals()
    {
        QFETCH(QByteArray, json);
        QVL_TestScenario s;
        QString error;
        // A failed parse has to return false and also fill the error text, which scenario() prints
        // before it ends the program.
        QVERIFY(!QVL_TestScenario::Parse(json, &s, &error));
        QVERIFY(!error.isEmpty());
    }

    void executableWithScenarioFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString logPath = dir.filePath("server.log");
        QProcess proc;
        // With port 0 the process picks a free port and has to report it, which it does with a
        // line "PORT n" on its standard output. The test cannot connect before it has read that
        // line.
        proc.start(
            QStringLiteral(QVL_TEST_SERVER_EXE),
            {"--port", "0", "--scenario", QStringLiteral(QVL_COMM_SCENARIOS "/basic_lobby.json"), "--log", logPath});
        QVERIFY(proc.waitForStarted(5000));
        QVERIFY(proc.waitForReadyRead(5000));
        const QByteArray line = proc.readLine().trimmed();
        QVERIFY2(line.startsWith("PORT "), line.constData());
        const uint16_t port = uint16_t(line.mid(5).toUInt());
        QVERIFY(port != 0);

        // The listening socket is bound to 127.0.0.1 and to nothing else.
        QFile tcp("/proc/net/tcp");
        if (tcp.open(QIODevice::ReadOnly)) {
            const QByteArray table = tcp.readAll();
            const QByteArray suffix = QByteArray(":") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
            QVERIFY(table.contains("0100007F" + suffix));
            QVERIFY(!table.contains("00000000" + suffix));
        }

        {
            // The client lives in a block of its own, so it is gone before the process is told to
            // stop.
            QVL_TestComm client;
            client.loginOnConnect = true;
            client.Initialize(kClientId, 2);
            client.ConnectUpstream(QVL_DefaultUpstreamId, "127.0.0.1", port);
            QVL_LoopRig loop({&client}, {});
            // Driving the client alone is enough here, because the server runs by itself in the
            // other process.
            QVERIFY(loop.until([&] { return client.commands.contains(CM_ROOM_INFO); }));
            QCOMPARE(client.GetMyId(), 4242u);
            client.sendLongToUpstream(CM_ENTER_ROOM, client.GetMyId());
            QVERIFY(loop.until([&] { return client.commands.contains(CM_LOBBY_INITIALIZED); }));
            QVERIFY(client.commands.contains(CM_USER_ENTER2));
            QVERIFY(client.commands.contains(CM_USER_ENTER));
            QCOMPARE(client.conn(0)->m_State, int32_t(CS_ONLINE));
            // Chat comes back to its sender: the client shows a line only when the server echoes it.
            QVL_Packet* p = client.outPacket();
            client.InitPacketTo(p, client.GetUpstreamId(), BT_DIRECT, nullptr, 0);
            p->NewCommand()->SetCommand_2SX2LW(CM_CHAT, "tester", "hello room", 0, client.GetMyId(), 0, 1);
            client.SendPacket(p);
            QVERIFY(loop.until([&] { return client.commands.contains(CM_CHAT); }));
            QCOMPARE(client.commandStrings.last(), (QStringList{"tester", "hello room"}));
        }
        proc.terminate();
        // The log is read only after the process has ended, so that its last entries are in the
        // file.
        proc.waitForFinished(5000);

        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QVERIFY(!text.contains("not-a-real-password"));
        // Set by the first CM_LOGIN entry. Without the check at the end, a log with no login in it
        // would pass the loop untested.
        bool login = false;
        for (const QByteArray& entry : text.split('\n')) {
            // Splitting at line breaks leaves an empty piece after the last one. Any other piece
            // must be a complete JSON object by itself.
            if (entry.isEmpty())
                continue;
            const QJsonObject o = QJsonDocument::fromJson(entry).object();
            QVERIFY2(!o.isEmpty(), entry.constData());
            if (o.value("name") == QLatin1String("CM_LOGIN")) {
                login = true;
                QCOMPARE(o.value("strings").toArray().at(0).toString(), QStringLiteral("tester"));
                QCOMPARE(o.value("strings").toArray().at(1).toString(), QStringLiteral("***"));
            }
        }
        QVERIFY(login);
    }
};

// The tests need an event loop for sockets and the child process but no window, so a
// QCoreApplication is enough. The moc output is included below because the class with Q_OBJECT is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TestCommServer)
#include "tst_comm_server.moc"
