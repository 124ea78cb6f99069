/*
 * Drives comm objects on fake time while their real sockets keep moving. The hooks defined here
 * record a call and then hand it to the base class, so a test can watch an object without changing
 * its normal course. Waiting rests on QVL_Settle's nested event loop. There are two ways to drive:
 * QVL_LoopRig calls Poll itself, whereas QVL_PassSeconds moves the clock and leaves the polling to
 * the objects' own timers.
 */
#include "QVL_ConnTestKit.h"

#include "QVL_Cmd.h"
#include "QVL_CommClock.h"
#include "QVL_CommandIds.h"
#include "QVL_Packet.h"
#include "QVL_ScriptedPeer.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>

#if defined(__SANITIZE_ADDRESS__)
#define QVL_KIT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QVL_KIT_ASAN 1
#endif
#endif
#if defined(QVL_KIT_ASAN)
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

QVL_FakeClock::QVL_FakeClock(int64_t seconds) : m_Seconds(seconds)
{
    QVL_CommDateOffset = 0;
    QVL_CommTimeOffset = 0;
    // The lambda holds this object's address, which is why the class cannot be copied. The
    // fraction is fixed, so time moves only through advance().
    QVL_SetMachineClock([this] { return QVL_MachineTime{m_Seconds, 500000}; });
}

QVL_FakeClock::~QVL_FakeClock()
{
    // Takes the lambda out before the m_Seconds it reads is gone.
    QVL_SetMachineClock({});
    QVL_CommDateOffset = 0;
    QVL_CommTimeOffset = 0;
}

int QVL_TestComm::HandleAutoBoot(QVL_Conn* conn, const char* reason, int code)
{
    bootReasons << QString::fromLatin1(reason);
    return QVL_Comm_Api::HandleAutoBoot(conn, reason, code);
}

int QVL_TestComm::HandleConnectionLost(QVL_Conn* conn, int elapsed, int limit)
{
    lostCalls << qMakePair(elapsed, limit);
    return QVL_Comm_Api::HandleConnectionLost(conn, elapsed, limit);
}

int QVL_TestComm::HandleNewUpstream(QVL_Conn* conn)
{
    ++newUpstreams;
    if (loginOnConnect) {
        QVL_Conn* old = IsReconnect(conn);
        Login("tester", "not-a-real-password", m_DeviceId, 0x77, m_UpstreamId, conn, old ? old->m_ExpectedSig : 0);
    }
    return QVL_Comm_Api::HandleNewUpstream(conn);
}

int QVL_TestComm::HandleNewDownstream(QVL_Conn* conn)
{
    ++newDownstreams;
    return QVL_Comm_Api::HandleNewDownstream(conn);
}

int QVL_TestComm::HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn)
{
    if (cmd) {
        commands << cmd->m_CmdId;
        QStringList strings;
        for (uint16_t i = 0; i < cmd->GetNumBuffers(); ++i)
            strings << QString::fromLatin1(cmd->GetBufferData(i));
        commandStrings << strings;
        // Id and texts are both stored by now, so a callback finds its command last in both lists,
        // and it runs before the base class handles the command.
        if (onCommand)
            onCommand(cmd->m_CmdId);
        uint32_t id = 0, result = 0;
        uint16_t state = 0;
        // Bit 0 of the result decides: 5 is stored whole as the permissions, while 4 leaves them
        // as they were.
        if (loginOnConnect && cmd->m_CmdId == CM_GRANT_LOGIN &&
            cmd->GetCommand_3S3L3W(CM_GRANT_LOGIN, nullptr, nullptr, nullptr, nullptr, nullptr, &result, nullptr,
                                   nullptr, nullptr) &&
            (result & 1))
            m_Permissions = result;
        // A room entry is announced with an id; only this object's own id changes the connection's
        // state.
        if (loginOnConnect && conn && cmd->m_CmdId == CM_ROOM_ENTRY_GRANTED &&
            cmd->GetCommand_LW(CM_ROOM_ENTRY_GRANTED, &id, &state) && id == m_MyId)
            conn->m_State = state;
    }
    return QVL_Comm_Api::HandleCommand(packet, cmd, conn);
}

int QVL_TestComm::HandleEverySecondTasks()
{
    ++secondTasks;
    return QVL_Comm_Api::HandleEverySecondTasks();
}

int QVL_TestComm::sendCommandToUpstream(uint16_t id, const char* text)
{
    // The same out packet serves each send here, so it is set up afresh before a command is added.
    InitPacketTo(m_pOutPacket, m_UpstreamId, BT_DIRECT, nullptr, 0);
    QVL_Cmd* cmd = m_pOutPacket->NewCommand();
    if (text)
        cmd->SetCommand_S(id, text);
    else
        cmd->SetSimpleCommand(id);
    return SendPacket(m_pOutPacket);
}

int QVL_TestComm::sendLongToUpstream(uint16_t id, uint32_t value)
{
    InitPacketTo(m_pOutPacket, m_UpstreamId, BT_DIRECT, nullptr, 0);
    m_pOutPacket->NewCommand()->SetCommand_L(id, value);
    return SendPacket(m_pOutPacket);
}

QVL_LoopRig::QVL_LoopRig(std::initializer_list<QVL_Comm_Api*> c, std::initializer_list<QVL_ScriptedPeer*> p)
    : comms(c), peers(p)
{
}

void QVL_Settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // Other handlers run inside exec, so objects the caller knows may have changed or gone when
    // this returns.
    loop.exec();
}

qint64 QVL_HeapInUse()
{
#if defined(QVL_KIT_ASAN)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    // Small blocks in the arenas and the large ones the allocator maps on their own.
    const struct mallinfo2 m = mallinfo2();
    // mallinfo2 counts in size_t, where the older mallinfo's int fields wrap on large heaps.
    return qint64(m.uordblks + m.hblkhd);
#endif
}

void QVL_PassSeconds(QVL_FakeClock& clock, int seconds, const std::function<QList<QVL_Comm_Api*>()>& comms, int step)
{
    // Whole steps only, so the total rounds up: 5 seconds in steps of 2 advance the clock three
    // times, by 6. A step of 0 would never end.
    for (int passed = 0; passed < seconds; passed += step) {
        clock.advance(step);
        // The count is taken once per step, so objects added during the waits are not waited for
        // until the next step.
        const int count = comms().size();
        for (int i = 0; i < count; ++i) {
            const QDeadlineTimer deadline(2000);
            for (;;) {
                // Asked again each time: an object may go while the others poll.
                const QList<QVL_Comm_Api*> current = comms();
                // The fake clock stands still during the wait, so one poll in the new second is
                // enough to end it. The index check comes first because the list may have shrunk.
                if (i >= current.size() || current.at(i)->GetPollDate() >= clock.now() || deadline.hasExpired())
                    break;
                QVL_Settle(5);
            }
        }
    }
}

void QVL_LoopRig::step()
{
    for (QVL_Comm_Api* c : comms) {
        // Tests move comm time far faster than TCP's delayed acknowledgements: small writes go out at once,
        // and what has arrived is taken in before the poll, however busy the machine is.
        for (int i = 0; i < c->GetNumConnections(); ++i)
            if (QTcpSocket* s = c->GetConn(i)->m_pSocket) {
                s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                if (s->state() == QAbstractSocket::ConnectedState)
                    s->waitForReadyRead(0);
            }
        c->Poll();
        // Sockets are looked up again since Poll may have dropped or replaced them. Flushing here,
        // before the next object polls, gives that object a chance to receive the bytes within the
        // same step.
        for (int i = 0; i < c->GetNumConnections(); ++i)
            if (QTcpSocket* s = c->GetConn(i)->m_pSocket)
                s->flush();
    }
    // Peers are serviced on both sides of the settle: first for what has already reached them,
    // then for what the event loop brought in.
    for (QVL_ScriptedPeer* p : peers)
        p->Service();
    QVL_Settle(1);
    for (QVL_ScriptedPeer* p : peers)
        p->Service();
}

bool QVL_LoopRig::until(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        // Time is checked between steps, so a slow step can overrun the limit; the predicate is
        // then asked once more, and a condition met late still counts.
        if (timer.elapsed() > timeoutMs)
            return pred();
        step();
    }
    return true;
}

void QVL_LoopRig::steps(int n)
{
    for (int i = 0; i < n; ++i)
        step();
}
