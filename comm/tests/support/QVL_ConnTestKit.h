#pragma once
// Helpers for the connection tests: a fake comm clock, a comm object that records its hooks, and a loop that
// polls comm objects and services scripted peers until a condition holds, waiting in a nested event loop.

#include "QVL_Comm_Api.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

#include <functional>
#include <initializer_list>
#include <vector>

class QVL_ScriptedPeer;

// Installs a fake machine clock for its lifetime and clears the comm clock's offsets. Starts half a second
// into a second, so that any number of polls share one comm second until the test moves time on.
class QVL_FakeClock
{
public:
    explicit QVL_FakeClock(int64_t seconds = 1704110400);
    ~QVL_FakeClock();
    QVL_FakeClock(const QVL_FakeClock&) = delete;
    QVL_FakeClock& operator=(const QVL_FakeClock&) = delete;

    void advance(int seconds) { m_Seconds += seconds; }
    int64_t now() const { return m_Seconds; }

private:
    int64_t m_Seconds;
};

// A comm object with the abstract hooks filled in and the other hooks recorded.
class QVL_TestComm : public QVL_Comm_Api
{
public:
    int Do_DeleteFileFrom(uint32_t, uint32_t, const char*) override { return 0; }
    char* HandleGetFileDescription(uint32_t, const char*) override { return nullptr; }
    void HandleFreeMemory(uint32_t, char*) override {}
    const char* HandleGetLocalFilename(uint32_t, const char*, const char*, int64_t, uint32_t) override
    {
        return nullptr;
    }

    int HandleAutoBoot(QVL_Conn* conn, const char* reason, int code) override;
    int HandleConnectionLost(QVL_Conn* conn, int elapsed, int limit) override;
    int HandleNewUpstream(QVL_Conn* conn) override;
    int HandleNewDownstream(QVL_Conn* conn) override;
    int HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn) override;
    int HandleEverySecondTasks() override;
    int HandleEveryHourTasks() override { return ++hourTasks, 0; }
    int HandleEveryDayTasks() override { return ++dayTasks, 0; }
    int HandleConnectionClosed(QVL_Conn* conn) override
    {
        return ++closedHooks, QVL_Comm_Api::HandleConnectionClosed(conn);
    }

    // Log in (first login or relogin with the lost slot's last signature) on every new upstream connection;
    // a granted login and a room entry take effect as the client role makes them.
    bool loginOnConnect = false;
    QStringList bootReasons;
    QList<QPair<int, int>> lostCalls; // (elapsed, limit)
    int newUpstreams = 0;
    int newDownstreams = 0;
    int secondTasks = 0;
    int hourTasks = 0;
    int dayTasks = 0;
    int closedHooks = 0;
    QVector<uint16_t> commands;        // ids seen by HandleCommand, in order
    QList<QStringList> commandStrings; // the texts of each of them
    std::function<void(uint16_t)> onCommand;

    QVL_Conn* conn(int i) { return GetConn(i); }
    void setPermissions(uint32_t p) { m_Permissions = p; }
    uint32_t permissions() const { return m_Permissions; }
    QVL_Packet* outPacket() { return m_pOutPacket; }
    // Lowers what a slot may hold waiting while a box is open.
    void setMaxWaitingBytes(uint32_t bytes) { m_MaxWaitingBytes = bytes; }
    int sendCommandToUpstream(uint16_t id, const char* text = nullptr);
    int sendLongToUpstream(uint16_t id, uint32_t value);
};

// Polls comm objects and services peers in steps; each step waits a millisecond in a nested event loop.
class QVL_LoopRig
{
public:
    QVL_LoopRig(std::initializer_list<QVL_Comm_Api*> comms, std::initializer_list<QVL_ScriptedPeer*> peers);
    void step();
    // Steps until pred holds or timeoutMs of real time have passed; the result of pred.
    bool until(const std::function<bool()>& pred, int timeoutMs = 5000);
    void steps(int n);

    std::vector<QVL_Comm_Api*> comms;
    std::vector<QVL_ScriptedPeer*> peers;
};

// Waits ms of real time in a nested event loop (sockets and timers keep running).
void QVL_Settle(int ms);

// Bytes the allocator has handed out and not taken back, by its own statistics (AddressSanitizer's allocator
// under ASan, whose blocks glibc's figures do not see): a memory bound that a busy machine does not move.
qint64 QVL_HeapInUse();

// Moves the fake clock on by `seconds` in steps of `step`, each once every comm object that `comms` lists at
// that moment has polled in the new second, for at most two seconds of real time per object and step (one
// that never polls only costs the wait). The objects are polled by their owners' timers meanwhile.
void QVL_PassSeconds(QVL_FakeClock& clock, int seconds, const std::function<QList<QVL_Comm_Api*>()>& comms,
                     int step = 2);
