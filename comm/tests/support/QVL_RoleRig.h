#pragma once
// End-to-end rig of the protocol-role tests: the loopback test server in-process on 127.0.0.1 and the roles
// connected to it, polled together on the fake comm clock.

#include "QVL_ConnTestKit.h"
#include "QVL_TestServer.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

class QVL_CallLog;
class QVL_ClientComm;

class QVL_RoleRig
{
public:
    // Starts the server with the scenario (JSON text); ok() tells whether it runs.
    explicit QVL_RoleRig(const QByteArray& scenarioJson);
    bool ok() const { return m_Ok; }

    // InitComm of the role against the server: the role's result.
    int start(QVL_ClientComm& role, const char* nick, const char* password, const char* machineId = "0A1B2C3D4E5F",
              unsigned int deviceValue = 0x1234);
    // Steps the server and every started role until pred holds (false after timeoutMs of real time).
    bool until(const std::function<bool()>& pred, int timeoutMs = 5000);
    void steps(int n) { m_Loop.steps(n); }
    // Forgets a role before it is destroyed.
    void forget(QVL_Comm_Api* role);

    // Server commands logged with that name.
    int count(const QString& name) const { return server.Commands(name).size(); }
    // The commands logged from index on (events other than commands left out).
    QList<QJsonObject> commandsSince(int index) const;
    int logSize() const { return server.log.size(); }
    // The same grouped by the packet that carried them, as QVL_LoggedCommand lines; commands named in skip
    // are left out (a packet of nothing else disappears).
    QList<QStringList> packetsSince(int index, const QStringList& skip = {}) const;

    // The server's working slot of the first client; null while there is none.
    QVL_Conn* clientSlot() const;
    // Sends one packet from the server to that client: fill adds the commands; `from` stands in for another
    // player (0: the server itself).
    bool push(const std::function<void(QVL_Packet&)>& fill, uint8_t broadcast = 0, uint32_t from = 0);

    // Runs call (when given), then sends a CM_AM_NOW_IN_LOBBY from role and steps until the server has it:
    // everything call sent has arrived by then. False when the barrier never came.
    bool sendWithBarrier(QVL_ClientComm& role, const std::function<void()>& call = {});

    // The server gives the role (logged in as "me") the permission word through a level change for its id;
    // log is the window's call log, which sees the change arrive. True once the role holds the word.
    bool setPermissions(QVL_ClientComm& role, const QVL_CallLog& log, uint32_t word);
    // Permission words to try a sender under: all bits, all but the needed ones, and each needed bit alone
    // (all bits and none for a sender that needs nothing).
    static QList<uint32_t> permissionWords(uint32_t needAny);

    QVL_FakeClock clock;
    QVL_TestServer server;

private:
    static QVL_TestScenario Scenario(const QByteArray& json);
    QVL_LoopRig m_Loop;
    bool m_Ok = false;
};

// One logged command in a short form for comparisons: name, texts, longs, words, to-id and broadcast kind.
QString QVL_LoggedCommand(const QJsonObject& entry);
