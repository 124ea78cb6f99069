// The comm object's generic command handling without sockets: heartbeat periods, login and reconnection
// grants, the move of a lost connection onto its replacement, goodbyes, user exits and the population line.
#include "FileTransfer.h"
#include "QVL_ClientComm.h"
#include "QVL_CommClock.h"
#include "QVL_CommDiag.h"
#include "QVL_ConnTestKit.h"
#include "QVL_Pools.h"
#include "QVL_RoleTestKit.h"
#include "QVL_StderrCapture.h"

#include <QtTest>

#include <cstdlib>
#include <cstring>

namespace
{

// The sender id of the fed commands that come from upstream; some tests also store it as the
// slot's m_PlayerId.
constexpr uint32_t kServer = 0x90000001u;

// A client comm object with three slots and no window: every command reaches the generic handling.
struct Comm {
    // The comm's own id is 5 and its slots are 0 to 2. The default destination in From repeats the
    // 5, so the two belong together.
    Comm() : comm(nullptr) { comm.Initialize(5, 3); }
    QVL_Conn* slot(int i) { return comm.GetConn(i); }
    QVL_ClientComm comm;
};

QVL_FeedFrom From(uint32_t id, uint32_t to = 5)
{
    QVL_FeedFrom f;
    f.from = id;
    f.to = to;
    return f;
}

} // namespace

// QtTest runs the private slots in the order declared, and a slot ending in _data fills the rows
// for the slot it is named after. Each test builds a fresh Comm, so slot states do not carry over.
class TestCommLogin : public QObject
{
    Q_OBJECT
private slots:
    void heartbeatPeriod();
    void grantedLogin();
    void deniedLogin();
    void reconnectStates_data();
    void reconnectStates();
    void reconnectMovesTheSlot();
    void reconnectGrantBeforeVersion7();
    void goodbyeFromUnknown();
    void userExitClosesTheirConnection();
    void settimedateOnlyFromUpstream();
    void populationLine();
};

void TestCommLogin::heartbeatPeriod()
{
    Comm c;
    // The upstream slot takes the 10 as sent. Slot 1, not marked upstream and fed from another id,
    // stores 10 + 1 = 11.
    c.slot(0)->m_Upstream = 1;
    QVL_FeedCommand(
        c.comm, [](QVL_Cmd* cmd) { cmd->SetCommand_L(CM_SET_HEARTBEAT, 10); }, From(kServer), c.slot(0));
    QCOMPARE(c.slot(0)->m_HeartbeatPeriod, 10);
    QVL_FeedCommand(
        c.comm, [](QVL_Cmd* cmd) { cmd->SetCommand_L(CM_SET_HEARTBEAT, 10); }, From(0x77), c.slot(1));
    QCOMPARE(c.slot(1)->m_HeartbeatPeriod, 11);
}

void TestCommLogin::grantedLogin()
{
    Comm c;
    QVL_Conn* s = c.slot(0);
    s->m_Upstream = 1;
    s->m_State = CS_CONNECTED;
    s->m_Values.value32[0] = 99;
    // Of the numbers, 4242 becomes the comm's own id, 3 the permissions and 7, 8 and 9 the three
    // levels. The 99 set above has to be gone afterwards.
    QVL_FeedCommand(
        c.comm, [](QVL_Cmd* cmd) { cmd->SetCommand_3S3L3W(CM_GRANT_LOGIN, "Amy", "", "L", 4242, 0, 3, 7, 8, 9); },
        From(kServer), s);
    QCOMPARE(s->m_State, int32_t(CS_LOGGED_IN));
    QCOMPARE(s->m_Permissions, 3u);
    QCOMPARE(s->m_Level, uint16_t(7));
    QCOMPARE(s->m_Values.level2, uint16_t(8));
    QCOMPARE(s->m_Values.level3, uint16_t(9));
    QCOMPARE(s->m_Values.value16, uint16_t(65532));
    QCOMPARE(s->m_Values.value32[0], 0u);
    QCOMPARE(c.comm.GetMyId(), 4242u);
    QCOMPARE(QByteArray(c.comm.Get_MyNick()), QByteArray("Amy"));
}

void TestCommLogin::deniedLogin()
{
    Comm c;
    QVL_Conn* s = c.slot(0);
    s->m_Upstream = 1;
    s->m_State = CS_CONNECTED;
    s->m_PlayerId = kServer;
    QVL_StderrCapture err;
    // This grant carries id 0 and a text in the second string, where the accepted one has 4242 and
    // an empty string. The 1234 in the printed line is the packet's destination, as the comm's own
    // id is 5.
    QVL_FeedCommand(
        c.comm, [](QVL_Cmd* cmd) { cmd->SetCommand_3S3L3W(CM_GRANT_LOGIN, "Amy", "No", "L", 0, 0, 2, 0, 0, 0); },
        From(kServer, 1234), s);
    QVERIFY(err.take().contains("Login Denied to client with id 1234.\n"));
    // Closed for good: the slot is free again.
    QCOMPARE(s->m_State, int32_t(CS_FREE));
}

void TestCommLogin::reconnectStates_data()
{
    QTest::addColumn<int>("oldState");
    QTest::addColumn<int>("newState");
    QTest::addColumn<bool>("errorLine");
    // Old state, then the expected new one: 9 and 10 end at 9, 11 to 15 rise by five, and 16 to 20
    // stay. So 12 becomes 17, and 17 remains 17.
    const int map[][2] = {{9, 9},   {10, 9},  {11, 16}, {16, 16}, {12, 17}, {17, 17},
                          {13, 18}, {18, 18}, {14, 19}, {19, 19}, {15, 20}, {20, 20}};
    for (const auto& m : map)
        QTest::addRow("%d", m[0]) << m[0] << m[1] << false;
    // 0x4B is 0x40 plus 11; the 11 becomes 16 and the bit stays, giving 0x40 + 16 = 0x50.
    QTest::newRow("0x4B keeps 0x40") << 0x4B << 0x50 << false;
    QTest::newRow("lost upstream") << int(CS_LOST_UPSTREAM) << 9 << true;
    QTest::newRow("connected") << 8 << 9 << true;
}

void TestCommLogin::reconnectStates()
{
    QFETCH(int, oldState);
    QFETCH(int, newState);
    QFETCH(bool, errorLine);
    Comm c;
    c.slot(0)->m_State = oldState;
    QVL_StderrCapture err;
    // The replacement comes first and the lost slot second. Comparing contains() with errorLine
    // checks both ways: the line must appear for the unexpected states and be absent for the
    // others.
    c.comm.NowReconnected(c.slot(1), c.slot(0), 0);
    QCOMPARE(c.slot(1)->m_State, newState);
    QCOMPARE(err.take().contains(QByteArray("!!!Error - Reconnecting with unexpected state ") +
                                 QByteArray::number(oldState)),
             errorLine);
}

void TestCommLogin::reconnectMovesTheSlot()
{
    Comm c;
    QVL_Conn* old = c.slot(0);
    QVL_Conn* fresh = c.slot(1);
    old->m_State = CS_LOST_ONLINE;
    old->m_PlayerId = 0x77;
    old->m_Permissions = 0x55;
    old->m_Level = 50;
    old->m_Key = 0x1234;
    old->m_HeartbeatPeriod = 7;
    old->m_Options = 0x8000;
    old->m_CommVersion = 7;
    old->m_ConnKind = 3;
    QVL_Conn::SetText(old->m_pPlayerName, "bob");
    old->AddFriend(1);
    old->AddFriend(2);
    old->AddBlocked(3);
    std::strcpy(old->m_Text, "device");
    // The old m_Extra[2] is not set here, yet the replacement's must come out as 12, the value of
    // m_Extra[1].
    old->m_Extra[0] = 11;
    old->m_Extra[1] = 12;
    QVL_Conn::SetText(fresh->m_pPlayerName, "placeholder");

    c.comm.NowReconnected(fresh, old, 0);
    QCOMPARE(fresh->m_State, 16);
    QCOMPARE(fresh->m_PlayerId, 0x77u);
    QCOMPARE(fresh->m_Permissions, 0x55u);
    QCOMPARE(fresh->m_Level, uint16_t(50));
    QCOMPARE(fresh->m_Key, 0x1234u);
    QCOMPARE(fresh->m_HeartbeatPeriod, 7);
    QCOMPARE(fresh->m_Options, 0x8000u);
    QCOMPARE(fresh->m_CommVersion, 7u);
    QCOMPARE(fresh->m_ConnKind, 3u);
    QCOMPARE(QByteArray(fresh->m_pPlayerName), QByteArray("bob"));
    QVERIFY(fresh->IsFriend(2) && fresh->IsBlocked(3));
    QCOMPARE(QByteArray(fresh->m_Text), QByteArray("device"));
    QCOMPARE(fresh->m_Extra[0], 11u);
    QCOMPARE(fresh->m_Extra[1], 12u);
    QCOMPARE(fresh->m_Extra[2], 12u);
    // The old slot keeps nothing but its numbers.
    QCOMPARE(old->m_PlayerId, 0u);
    QVERIFY(!old->m_pPlayerName);
    QCOMPARE(old->m_NumFriends, 0);
    QCOMPARE(old->m_NumBlocked, 0);
    QCOMPARE(old->m_Options, 0u);
    QCOMPARE(old->m_Extra[0], 0u);
    QCOMPARE(old->m_Text[0], '\0');
}

void TestCommLogin::reconnectGrantBeforeVersion7()
{
    // Before version 7 the grant carries the state alone.
    Comm c;
    QVL_Conn* old = c.slot(0);
    QVL_Conn* fresh = c.slot(1);
    // Both slots carry the server's id and the upstream mark, and the old one is in
    // CS_LOST_UPSTREAM; the short grant itself names neither slot.
    old->m_State = CS_LOST_UPSTREAM;
    old->m_PlayerId = kServer;
    old->m_Upstream = 1;
    fresh->m_State = CS_CONNECTED;
    fresh->m_PlayerId = kServer;
    fresh->m_Upstream = 1;
    fresh->m_CommVersion = 6;
    QVL_FeedCommand(
        c.comm, [](QVL_Cmd* cmd) { cmd->SetCommand_L(CM_GRANT_RECONNECT, 17); }, From(kServer), fresh);
    // The 17 is the grant's own value: by the old state alone CS_LOST_UPSTREAM would give 9, as
    // reconnectStates expects.
    QCOMPARE(fresh->m_State, 17);
    QCOMPARE(fresh->m_PlayerId, kServer);
    QCOMPARE(old->m_State, int32_t(CS_FREE));

    // From version 7 a grant of the short form is refused.
    fresh->m_CommVersion = 8;
    QVL_StderrCapture err;
    QVL_FeedCommand(
        c.comm, [](QVL_Cmd* cmd) { cmd->SetCommand_L(CM_GRANT_RECONNECT, 16); }, From(kServer), fresh);
    QVERIFY(err.take().contains("GetCommandGrantReconnect Accessor Fails!!!\n"));
    QCOMPARE(fresh->m_State, 17);
}

void TestCommLogin::goodbyeFromUnknown()
{
    Comm c;
    QVL_StderrCapture err;
    // Built by hand, the packet is still there after the handling, so the test can look at the
    // commands left in it.
    QVL_Packet::CreateMemoryPools();
    QVL_Packet packet;
    packet.InitThisPacketTo(5, 0, nullptr, 0x66, 0, 0);
    QVL_Cmd* cmd = packet.NewCommand();
    cmd->SetSimpleCommand(CM_GOODBYE);
    c.comm.HandleCommand(&packet, cmd, c.slot(0));
    QVERIFY(err.take().contains("Got goodbye from unknown connection 0x66\n"));
    // Nobody after the generic handling sees the goodbye.
    QCOMPARE(packet.HasCommands(), uint16_t(0));
}

void TestCommLogin::userExitClosesTheirConnection()
{
    Comm c;
    QVL_Conn* theirs = c.slot(2);
    theirs->m_State = CS_ONLINE;
    // Both exits name bob. 0x41 matches no slot and must leave this one alone, while 0x42 closes
    // it, so the id decides and not the name.
    theirs->m_PlayerId = 0x42;
    QVL_FeedCommand(
        c.comm, [](QVL_Cmd* cmd) { cmd->SetCommand_SL(CM_USER_EXIT, "bob", 0x41); }, From(kServer));
    QCOMPARE(theirs->m_State, int32_t(CS_ONLINE));
    QVL_FeedCommand(
        c.comm, [](QVL_Cmd* cmd) { cmd->SetCommand_SL(CM_USER_EXIT, "bob", 0x42); }, From(kServer));
    QCOMPARE(theirs->m_State, int32_t(CS_FREE));
}

void TestCommLogin::settimedateOnlyFromUpstream()
{
    QVL_FakeClock clock;
    Comm c;
    QVL_Conn* peer = c.slot(1);
    peer->m_State = CS_ONLINE;
    peer->m_PlayerId = 0x77;
    // The debug level is global, so it is saved here and put back after the refused command;
    // otherwise the 1 would carry over into later tests.
    const int8_t level = QVL_Comm_Debug;
    QVL_Comm_Debug = 1;
    QVL_StderrCapture err;
    QVL_FeedCommand(
        c.comm, [&](QVL_Cmd* cmd) { cmd->SetCommand_SXLW(CM_SET_TIME_DATE, "UTC", uint64_t(clock.now() + 500), 0, 0); },
        From(0x77), peer);
    QVL_Comm_Debug = level;
    QVERIFY(
        err.take().contains("*WARNING!!! Got settimedate from id 119 (77), which is not our upstream. Ignoring it\n"));
    QCOMPARE(GetQVL_CommDate(), clock.now());

    // From the upstream server it sets the comm clock and moves every slot's activity time along.
    QVL_Conn* up = c.slot(0);
    up->m_State = CS_LOGGED_IN;
    up->m_PlayerId = kServer;
    up->m_Upstream = 1;
    // The date jumps by 500. The peer keeps its distance of 4, so now - 4 becomes now + 496. The
    // same shift would give this slot now + 497, but as the sender it gets now + 500.
    up->m_ActivityTime = clock.now() - 3;
    peer->m_ActivityTime = clock.now() - 4;
    QVL_FeedFrom from = From(kServer);
    QVL_FeedCommand(
        c.comm, [&](QVL_Cmd* cmd) { cmd->SetCommand_SXLW(CM_SET_TIME_DATE, "UTC", uint64_t(clock.now() + 500), 0, 0); },
        from, up);
    QCOMPARE(GetQVL_CommDate(), clock.now() + 500);
    QCOMPARE(peer->m_ActivityTime, clock.now() + 496);
    QCOMPARE(up->m_ActivityTime, clock.now() + 500); // the sender's slot: the new date itself
}

void TestCommLogin::populationLine()
{
    Comm c;
    c.slot(0)->m_State = CS_ONLINE;
    c.slot(1)->m_State = CS_LOST_BUSY | 0x40;
    c.slot(2)->m_State = CS_LOST_UPSTREAM;
    const int buffers = int(QVL_Conn::m_pBufferPool->m_Count);
    QVL_StderrCapture err;
    c.comm.LogRoomPopulation();
    QVERIFY(err.take().startsWith(QByteArray("--- Room Population = 3, Buffers = ") + QByteArray::number(buffers) +
                                  " --- "));
    // Going from CS_LOST_UPSTREAM to CS_STATUS_20 moves the slot from the main count to the one in
    // parentheses: 3 turns into 2 (1). Marking slot 0 upstream then leaves 1 (1).
    c.slot(2)->m_State = CS_STATUS_20;
    c.comm.LogRoomPopulation();
    QVERIFY(err.take().startsWith(QByteArray("--- Room Population = 2 (1), Buffers = ")));
    // Upstream slots are not counted.
    c.slot(0)->m_Upstream = 1;
    c.comm.LogRoomPopulation();
    QVERIFY(err.take().startsWith(QByteArray("--- Room Population = 1 (1), Buffers = ")));
}

QTEST_GUILESS_MAIN(TestCommLogin)
#include "tst_comm_login.moc"
