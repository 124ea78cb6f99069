/*
 * Runs the test server and the client roles in one loop, so a test can act on either side and
 * compare what the other side received. start puts a role into the loop and connects it; until
 * steps the loop, and the other waiting methods are built on until. Client traffic is read back
 * from the server's log by index: a test notes logSize, acts, then asks for what was logged since.
 * push goes the other way, through the server's slot for the client.
 */
#include "QVL_RoleRig.h"

#include "QVL_ClientComm.h"
#include "QVL_Cmd.h"
#include "QVL_CommandIds.h"
#include "QVL_Packet.h"
#include "QVL_RecordingCallbacks.h"

#include <QJsonArray>
#include <QStringList>

#include <algorithm>

QVL_TestScenario QVL_RoleRig::Scenario(const QByteArray& json)
{
    QVL_TestScenario scenario;
    QString error;
    if (!QVL_TestScenario::Parse(json, &scenario, &error))
        qWarning("scenario: %s", qPrintable(error));
    return scenario;
}

QVL_RoleRig::QVL_RoleRig(const QByteArray& scenarioJson) : server(Scenario(scenarioJson)), m_Loop({&server}, {})
{
    m_Ok = server.Start(0);
}

int QVL_RoleRig::start(QVL_ClientComm& role, const char* nick, const char* password, const char* machineId,
                       unsigned int deviceValue)
{
    // The loop keeps a bare pointer, whatever InitComm returns, so forget has to run before the
    // role goes away.
    m_Loop.comms.push_back(&role);
    return role.InitComm(nick, password, 1, "127.0.0.1", server.Port(), machineId, deviceValue);
}

bool QVL_RoleRig::until(const std::function<bool()>& pred, int timeoutMs)
{
    return m_Loop.until(pred, timeoutMs);
}

void QVL_RoleRig::forget(QVL_Comm_Api* role)
{
    auto& comms = m_Loop.comms;
    comms.erase(std::remove(comms.begin(), comms.end(), role), comms.end());
}

QList<QJsonObject> QVL_RoleRig::commandsSince(int index) const
{
    QList<QJsonObject> out;
    for (int i = index; i < server.log.size(); ++i)
        if (server.log[i].value(QLatin1String("event")) == QLatin1String("command"))
            out << server.log[i];
    return out;
}

QList<QStringList> QVL_RoleRig::packetsSince(int index, const QStringList& skip) const
{
    QList<QStringList> packets;
    int current = -1;
    for (const QJsonObject& e : commandsSince(index)) {
        if (skip.contains(e.value(QLatin1String("name")).toString()))
            continue;
        const int packet = e.value(QLatin1String("packet")).toInt();
        // Skipped commands are filtered out before grouping, so they neither open a group nor
        // split one. Commands from packets 3, 3, 4 give two groups, of two lines and one.
        if (packets.isEmpty() || packet != current)
            packets.append(QStringList());
        current = packet;
        packets.last() << QVL_LoggedCommand(e);
    }
    return packets;
}

QVL_Conn* QVL_RoleRig::clientSlot() const
{
    for (int i = 0; i < server.GetNumConnections(); ++i) {
        QVL_Conn* c = server.GetConn(i);
        if (!c->m_Upstream && QVL_IsWorkingState(c->m_State))
            return c;
    }
    return nullptr;
}

bool QVL_RoleRig::push(const std::function<void(QVL_Packet&)>& fill, uint8_t broadcast, uint32_t from)
{
    QVL_Conn* slot = clientSlot();
    if (!slot)
        return false;
    QVL_Packet packet;
    server.InitPacketTo(&packet, slot->m_PlayerId, broadcast, nullptr, from);
    fill(packet);
    return slot->SendPacketHere(&packet) >= 0;
}

bool QVL_RoleRig::sendWithBarrier(QVL_ClientComm& role, const std::function<void()>& call)
{
    // The count is taken before call runs, so barriers from earlier steps do not end the wait.
    // call must not send CM_AM_NOW_IN_LOBBY itself, or that one would end it too early.
    const int barriers = count("CM_AM_NOW_IN_LOBBY");
    if (call)
        call();
    role.Snd_AmNowInLobby();
    return until([&] { return count("CM_AM_NOW_IN_LOBBY") > barriers; });
}

bool QVL_RoleRig::setPermissions(QVL_ClientComm& role, const QVL_CallLog& log, uint32_t word)
{
    const int before = log.count("Rcv_SetPlayerLevel");
    const uint32_t id = role.GetMyId();
    // The result of push is not looked at: if there is no client slot, no level change arrives and
    // the wait below runs out.
    push([&](QVL_Packet& p) { p.NewCommand()->SetCommand_S2L3W(CM_SET_PLAYER_LEVEL, "me", id, word, 5, 6, 7); });
    return until([&] { return log.count("Rcv_SetPlayerLevel") > before; }) && role.Get_Permissions() == word;
}

QList<uint32_t> QVL_RoleRig::permissionWords(uint32_t needAny)
{
    QList<uint32_t> words{0xFFFFFFFFu};
    if (!needAny)
        return words << 0;
    words << ~needAny;
    // The loop ends when the bit is shifted out of the top and becomes 0. For needAny 0x5 the
    // words are 0xFFFFFFFF, 0xFFFFFFFA, 0x1 and 0x4.
    for (uint32_t bit = 1; bit; bit <<= 1)
        if (needAny & bit)
            words << bit;
    return words;
}

QString QVL_LoggedCommand(const QJsonObject& e)
{
    QStringList parts{e.value(QLatin1String("name")).toString()};
    const char* sections[] = {"strings", "longs", "shorts", "long64s"};
    for (const char* s : sections) {
        QStringList items;
        for (const QJsonValue& v : e.value(QLatin1String(s)).toArray())
            items << (v.isString() ? QLatin1Char('"') + v.toString() + QLatin1Char('"')
                      : v.isNull() ? QStringLiteral("null")
                                   : QString::number(qint64(v.toDouble())));
        // Empty sections are left out, so a command with only the long 42 reads "NAME longs=42
        // to=0 kind=0x0".
        if (!items.isEmpty())
            parts << QLatin1String(s) + QLatin1Char('=') + items.join(QLatin1Char(','));
    }
    parts << QStringLiteral("to=%1").arg(qint64(e.value(QLatin1String("to")).toDouble()));
    parts << QStringLiteral("kind=0x%1").arg(e.value(QLatin1String("broadcast")).toInt(), 0, 16);
    return parts.join(QLatin1Char(' '));
}
