#pragma once
// The loopback test server: the comm server on 127.0.0.1 that answers, echoes and injects faults as its
// scenario says, grants reconnections, and logs every command it receives as one JSON line (passwords
// redacted). Tests run it in-process (with the fake clock) or as the qvl_test_server executable.

#include "QVL_Server.h"
#include "QVL_TestScenario.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVector>

#include <functional>

class QVL_TestServer : public QVL_Server
{
public:
    // Slots of the server: enough for two clients and a reconnection.
    static constexpr int kSlots = 3;

    // A server that keeps a whole room asks for more slots (at most QVL_MaxServerConnections).
    explicit QVL_TestServer(const QVL_TestScenario& scenario = QVL_TestScenario(), int slotCount = kSlots);

    // Every log line (one JSON object, no newline) goes here as well as into `log`.
    std::function<void(const QByteArray&)> logSink;
    QList<QJsonObject> log;
    // A long-running server turns this off: lines then only go to logSink.
    bool keepLog = true;

    // Received commands with that name, in order.
    QList<QJsonObject> Commands(const QString& name) const;
    // Sends the scenario command to the connection's client in one packet with that broadcast byte; the
    // effects of grants on the slot follow.
    bool SendTo(QVL_Conn* conn, const QList<QVL_ScenarioCommand>& commands, const QVL_ScenarioContext& context,
                uint8_t broadcast = 0);
    void InjectFault(QVL_Conn* conn, const QVL_ScenarioFault& fault);

    int HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn) override;
    // Counts received packets: each command's log line carries the number of its packet ("packet").
    int HandlePacket(QVL_Packet* packet, QVL_Conn* conn) override;
    int HandleNewDownstream(QVL_Conn* conn) override;
    int HandleConnectionClosed(QVL_Conn* conn) override;
    // Drops the clients that have been silent for the scenario's silence limit.
    int HandleEverySecondTasks() override;

private:
    void Log(QJsonObject entry);
    void LogCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn);
    QVL_ScenarioContext ContextOf(QVL_Conn* conn, uint32_t from) const;
    // A relogin that names a lost connection of the same client is granted the reconnection.
    bool GrantReconnect(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn);
    void Echo(QVL_Cmd* cmd, QVL_Conn* sender, bool room);
    // Writes a copy of a packet whose body no longer matches its CRC, leaving the numbering untouched.
    void WriteCorrupted(QVL_Conn* conn);

    QVL_TestScenario m_Scenario;
    QVector<QString> m_Nicks;
    QVector<int64_t> m_LastHeard; // comm date of each slot's last packet
    int m_PacketCount = 0;
};
