// Connection slot and comm object bookkeeping without a network: id lists, status, state mapping, closing,
// the acknowledgement queue, the pending queue, initialisation and the once-an-hour and once-a-day tasks.
#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_CommandIds.h"
#include "QVL_ConnTestKit.h"
#include "QVL_Packet.h"
#include "QVL_Pools.h"
#include "QVL_StderrCapture.h"

#include <QtTest>

#include <cstdlib>
#include <ctime>

namespace
{
// A version-8 buffer from the pool whose signature is (crc << 16) | number.
QVL_Buffer* signedBuffer(uint16_t crc, uint16_t number)
{
    QVL_Buffer* b = QVL_Conn::m_pBufferPool->new_buffer(80);
    b->InitHeader(80, 8, QVL_SECTION_COMMANDS, 0);
    b->m_UsedLength = 80;
    b->SetThisChecksum(crc);
    b->SetBufPacNum(number);
    return b;
}
} // namespace

// Each test builds its own comm object and pokes slot fields directly, so no peer is needed. Where
// a QVL_FakeClock is used it is declared before the comm objects: locals are destroyed in reverse
// order, so the clock outlives them.
class TestConnSlot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // onceAnHourAndADay relies on local hours and midnight falling where UTC puts them; tzset
        // makes the C library reread TZ, so this has to run before the other tests.
        qputenv("TZ", "UTC");
        tzset();
    }

    void idLists()
    {
        QVL_Conn c;
        // Adding a friend twice succeeds both times but stores one entry, while the blocked list
        // below keeps its duplicate and counts 2.
        QVERIFY(c.AddFriend(7));
        QVERIFY(c.AddFriend(7));
        QCOMPARE(c.m_NumFriends, 1);
        QVERIFY(c.AddBlocked(7));
        QVERIFY(c.AddBlocked(7));
        QCOMPARE(c.m_NumBlocked, 2);
        for (uint32_t id : {5u, 6u, 7u})
            c.AddConvo(id);
        // Removing from the middle closes the gap and keeps the order: 5, 6, 7 becomes 5, 7.
        QVERIFY(c.RemoveConvo(6));
        QCOMPARE(c.m_NumConvos, 2);
        QCOMPARE(c.m_pConvos[0], 5u);
        QCOMPARE(c.m_pConvos[1], 7u);
        QVERIFY(!c.RemoveConvo(9));
        QVERIFY(c.RemoveConvo(5));
        QVERIFY(c.RemoveConvo(7));
        // Removing the last id leaves a null array, not an empty one, so lookups such as IsInConvo
        // must accept a null list.
        QVERIFY(!c.m_pConvos);
        QVERIFY(!c.IsInConvo(7));
        // Both copies of 7 have to go: one left behind would still make IsBlocked true.
        QVERIFY(c.RemoveAllBlocked());
        QVERIFY(!c.IsBlocked(7));
    }

    void statusTo_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<uint>("options");
        QTest::addColumn<int>("requesterLevel");
        QTest::addColumn<bool>("friendOf");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<int>("status");
        QTest::newRow("online") << int(CS_ONLINE) << 0u << 0 << false << false << 16;
        // Option 0x8000 hides the slot from strangers below level 50, so 49 gives 0 and 50 gives
        // 16. The friend row shows that friendship is enough even at level 0.
        QTest::newRow("friends only, level 49") << int(CS_ONLINE) << 0x8000u << 49 << false << false << 0;
        QTest::newRow("friends only, level 50") << int(CS_ONLINE) << 0x8000u << 50 << false << false << 16;
        QTest::newRow("friends only, friend") << int(CS_ONLINE) << 0x8000u << 0 << true << false << 16;
        QTest::newRow("blocked") << int(CS_ONLINE) << 0u << 0 << false << true << 0;
        QTest::newRow("logged in") << int(CS_LOGGED_IN) << 0u << 0 << false << false << 0;
        // A lost upstream slot reports 65534, which callers can tell from the 0 given to blocked
        // or hidden requesters.
        QTest::newRow("lost upstream") << int(CS_LOST_UPSTREAM) << 0u << 0 << false << false << 65534;
        // Bit 0x40 passes through to the status: 0x50 is the online value 0x10 with that bit set,
        // and it comes back whole.
        QTest::newRow("online with 0x40") << 0x50 << 0u << 0 << false << false << 0x50;
    }

    void statusTo()
    {
        QFETCH(int, state);
        QFETCH(uint, options);
        QFETCH(int, requesterLevel);
        QFETCH(bool, friendOf);
        QFETCH(bool, blocked);
        QFETCH(int, status);
        QVL_Conn c, requester;
        c.m_State = state;
        c.m_Options = options;
        requester.m_Level = uint16_t(requesterLevel);
        // The lists belong to the slot being asked about, and 99 is the id of the one asking; the
        // requester object supplies the level.
        if (friendOf)
            c.AddFriend(99);
        if (blocked)
            c.AddBlocked(99);
        QCOMPARE(int(c.GetStatusTo(99, &requester)), status);
    }

    void lostToLive_data()
    {
        QTest::addColumn<int>("lost");
        QTest::addColumn<int>("live");
        // Undoes what CloseConnection does to an online slot: 0x0B goes back to 0x10 and bit 0x40
        // is carried over, so 0x4B becomes 0x50.
        QTest::newRow("0x4B") << 0x4B << 0x50;
        QTest::newRow("lost logged in") << int(CS_LOST_LOGGED_IN) << int(CS_LOGGED_IN);
        QTest::newRow("lost dnd") << int(CS_LOST_DND) << int(CS_DND);
        // A state that is not a lost one comes back unchanged here, whereas the unexpected 5 below
        // falls back to logged in.
        QTest::newRow("status 20") << int(CS_STATUS_20) << int(CS_STATUS_20);
        QTest::newRow("unexpected") << 5 << int(CS_LOGGED_IN);
    }

    void lostToLive()
    {
        QFETCH(int, lost);
        QFETCH(int, live);
        QCOMPARE(int(QVL_Comm_Api::LostToLiveState(lost)), live);
    }

    void closing()
    {
        QVL_FakeClock clock;
        QVL_TestComm comm;
        QCOMPARE(comm.Initialize(0x90000001, 3), 0);
        QVL_Conn* down = comm.conn(0);
        QVL_Conn* up = comm.conn(1);
        QVL_Conn* leaving = comm.conn(2);

        down->m_State = 0x50;
        down->m_PlayerId = 0x10;
        // Closing a live player slot only marks it lost: 0x50 becomes 0x4B, the return is 0 and
        // the lost count rises by one.
        QCOMPARE(down->CloseConnection(false), 0);
        QCOMPARE(down->m_State, 0x4B);
        QCOMPARE(comm.GetLostConnections(), 1);
        QCOMPARE(down->CloseConnection(false), 0); // already lost: nothing
        QCOMPARE(comm.GetLostConnections(), 1);

        up->m_State = CS_ONLINE;
        // The upstream flag selects a different lost state, CS_LOST_UPSTREAM, but the slot adds to
        // the same lost count.
        up->m_Upstream = 1;
        QCOMPARE(up->CloseConnection(false), 0);
        QCOMPARE(up->m_State, int32_t(CS_LOST_UPSTREAM));
        QCOMPARE(comm.GetLostConnections(), 2);
        QCOMPARE(comm.closedHooks, 0);

        leaving->m_State = CS_DISCONNECTING;
        leaving->m_PlayerId = 0x11;
        // A slot already disconnecting is freed instead of being marked lost, and the return value
        // 1 tells the two outcomes apart.
        QCOMPARE(leaving->CloseConnection(true), 1);
        QCOMPARE(leaving->m_State, int32_t(CS_FREE));
        QCOMPARE(comm.closedHooks, 0);

        leaving->m_State = CS_DISCONNECTING;
        // The heartbeat also finishes a disconnecting slot: it ends up free, with the same return
        // value 1.
        QCOMPARE(leaving->HeartbeatSendAlive(), 1);
        QCOMPARE(leaving->m_State, int32_t(CS_FREE));
    }

    // Players of the room: downstream slots online or lost from online, apart from the fifth status.
    void liveConnections()
    {
        QVL_FakeClock clock;
        QVL_TestComm server;
        server.Initialize(0x90000001, 3);
        server.conn(0)->m_State = 0x50; // online, bit 0x40
        server.conn(1)->m_State = CS_LOST_STATUS_20;
        server.conn(2)->m_State = CS_LOST_BUSY;
        server.conn(2)->m_Upstream = 1;
        int other = -1;
        // Slot 0 is counted, slot 1 goes to the separate output, and slot 2 is left out because it
        // is upstream. Once that flag is cleared, slot 2 counts too, and a null output pointer is
        // accepted.
        QCOMPARE(server.GetNumLiveConnections(&other), 1);
        QCOMPARE(other, 1);
        server.conn(2)->m_Upstream = 0;
        QCOMPARE(server.GetNumLiveConnections(nullptr), 2);
    }

    void acknowledgementQueue()
    {
        QVL_FakeClock clock;
        QVL_TestComm comm;
        comm.Initialize(0x1234, 2);
        QVL_Conn* c = comm.conn(0);
        // Signatures run from 0x01010001 to 0x01050005, so each is unique and the expected values
        // can be written out by hand.
        for (uint16_t n = 1; n <= 5; ++n)
            c->AddBufferToAckQueue(signedBuffer(uint16_t(0x100 + n), n));
        c->AddBufferToAckQueue(signedBuffer(0x105, 5)); // same signature as the last: not queued
        QCOMPARE(c->GetAckQueueSize(), 5u);
        const uint32_t third = (0x103u << 16) | 3u;
        // An acknowledgement is cumulative: naming the third buffer also releases the first two,
        // leaving 4 and 5.
        c->HandlePacketsAcked(third);
        QCOMPARE(c->GetAckQueueSize(), 2u);
        QCOMPARE(c->m_LastAckedSig, third);
        c->HandlePacketsAcked((0x777u << 16) | 9u); // not in the queue: reported, nothing changes
        QCOMPARE(c->GetAckQueueSize(), 2u);
        c->HandlePacketsAcked((0x105u << 16) | 5u);
        QCOMPARE(c->GetAckQueueSize(), 0u);
        // The tail pointer has to be cleared along with the last entry, or it would refer to a
        // buffer no longer queued.
        QVERIFY(!c->m_pAckLast);
    }

    void pendingQueueKeepsOnlyData()
    {
        QVL_FakeClock clock;
        QVL_TestComm comm;
        comm.Initialize(0x1234, 2);
        QVL_Conn* c = comm.conn(0);
        QVL_Packet p;
        p.NewCommand()->SetSimpleCommand(CM_ROOM_MESSAGE);
        QCOMPARE(c->SavePacket(&p), -1); // a free slot keeps nothing
        c->m_State = CS_LOST_UPSTREAM;
        // The first packet saved returns 1 and the next returns 0; both are kept, even though they
        // are the same packet.
        QCOMPARE(c->SavePacket(&p), 1);
        QCOMPARE(c->SavePacket(&p), 0);
        QVL_Packet heartbeat, ack;
        heartbeat.NewCommand()->SetSimpleCommand(CM_I_AM_ALIVE);
        ack.SetNegotAck();
        // Heartbeats and acknowledgements are turned away even in a state that saves packets, so
        // the queue stays at 2.
        QCOMPARE(c->SavePacket(&heartbeat), -1);
        QCOMPARE(c->SavePacket(&ack), -1);
        QCOMPARE(c->PendingPacketQueueSize(), 2u);
        QVERIFY(c->HasPendingPacket());
        // A lost slot without a socket keeps what it is given for the reconnection.
        QCOMPARE(c->SendPacketHere(&p), 0);
        QCOMPARE(c->PendingPacketQueueSize(), 3u);
    }

    void initialize()
    {
        QVL_FakeClock clock;
        QVL_TestComm many;
        QCOMPARE(many.Initialize(0x1234, 5), 0);
        // With this id the request for five slots succeeds but yields three. A second Initialize
        // on the same object is refused with 1.
        QCOMPARE(many.GetNumConnections(), 3);
        QCOMPARE(many.Initialize(0x1234, 2), 1);

        // A server keeps a slot per member, up to its own cap.
        QVL_TestComm room, crowded;
        QCOMPARE(room.Initialize(0x90000001u, 5), 0);
        QCOMPARE(room.GetNumConnections(), 5);
        // Asking for one slot over the cap is not an error: the call returns 0 and the count is
        // cut to the cap.
        QCOMPARE(crowded.Initialize(0x90000002u, QVL_MaxServerConnections + 1), 0);
        QCOMPARE(crowded.GetNumConnections(), QVL_MaxServerConnections);

        QVL_TestComm zero;
        // Id 0 is refused and leaves the object uninitialised, which the Poll below depends on to
        // get its -1 and message.
        QCOMPARE(zero.Initialize(0, 2), 1);
        QVL_StderrCapture capture;
        QCOMPARE(zero.Poll(), -1);
        QCOMPARE(capture.take(), QByteArray("***Error!!!  Not yet initialized, returning\n"));
    }

    void onceAnHourAndADay()
    {
        QVL_FakeClock clock(1704113998); // 2024-01-01 12:59:58 UTC
        QVL_TestComm a, b;
        a.Initialize(0x1001, 2);
        b.Initialize(0x1002, 2);
        a.Poll();
        b.Poll();
        // Baselines are taken after the first Poll, since that one may already run hour and day
        // tasks.
        const int hoursA = a.hourTasks, daysA = a.dayTasks;
        clock.advance(1);
        a.Poll();
        a.Poll();
        b.Poll();
        // One run came from the first Poll and one from the new second; the repeated Poll within
        // that second adds nothing.
        QCOMPARE(a.secondTasks, 2);
        QCOMPARE(b.secondTasks, 2); // each object runs its own second
        QCOMPARE(a.hourTasks, hoursA);
        clock.advance(1); // 13:00:00
        a.Poll();
        QCOMPARE(a.hourTasks, hoursA + 1);
        QCOMPARE(a.dayTasks, daysA);
        // 39599 seconds is 10:59:59. The hours skipped without polling are not made up: the two
        // polls that follow add one hour task between them.
        clock.advance(39599); // 23:59:59
        a.Poll();
        clock.advance(1); // 00:00:00 the next day
        a.Poll();
        QCOMPARE(a.hourTasks, hoursA + 2);
        QCOMPARE(a.dayTasks, daysA + 1);
    }

    void connectUpstreamRefusals()
    {
        QVL_FakeClock clock;
        QVL_TestComm comm;
        comm.Initialize(0x1234, 2);
        // Port 0 is refused before any slot is taken.
        comm.ConnectUpstream(QVL_DefaultUpstreamId, "127.0.0.1", 0);
        QCOMPARE(comm.conn(0)->m_State, int32_t(CS_FREE));
        // With both slots in use there is no room for another connection, so the call must
        // complain and leave them as they are.
        comm.conn(0)->m_State = CS_ONLINE;
        comm.conn(1)->m_State = CS_CONNECTED;
        QVL_StderrCapture capture;
        comm.ConnectUpstream(QVL_DefaultUpstreamId, "127.0.0.1", 1999);
        QVERIFY(capture.take().contains("ConnectUpstream, too many open connections"));
        QCOMPARE(comm.conn(1)->m_State, int32_t(CS_CONNECTED));
    }

    void findingSlots()
    {
        QVL_FakeClock clock;
        QVL_TestComm comm;
        comm.Initialize(0x1234, 3);
        QVL_Conn* a = comm.conn(0);
        QVL_Conn* b = comm.conn(1);
        QVL_Conn* c = comm.conn(2);
        for (QVL_Conn* s : {a, b, c}) {
            s->m_Upstream = 1;
            s->m_PlayerId = 0x90000042;
        }
        // A slot still in its handshake is passed over, so the connected one is found although it
        // comes later.
        a->m_State = CS_HANDSHAKE_WAIT;
        b->m_State = CS_CONNECTED;
        QCOMPARE(comm.FindUpstreamConn(0), b);
        c->m_State = CS_LOST_UPSTREAM;
        QCOMPARE(comm.FindUpstreamConn(0), c); // a lost slot comes before a connected one
        // The match is a lost slot with the same player id; the lost slot itself has no such
        // partner and gets null.
        QCOMPARE(comm.IsReconnect(b), c);
        QCOMPARE(comm.IsReconnect(c), nullptr);
        QCOMPARE(comm.FindConn(0x90000042), b); // never a lost slot
        // In-use slots whose socket is gone are closed.
        QCOMPARE(comm.CloseErrorSockets(nullptr), 3);
    }
};

QTEST_GUILESS_MAIN(TestConnSlot)
#include "tst_conn_slot.moc"
