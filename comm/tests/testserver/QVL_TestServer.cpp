/*
 * Plays a scenario to the clients of a QVL_Server. HandleCommand logs a command, notes the nick of
 * a login, settles relogins and then runs the matching rules, each of which sends, echoes and
 * injects its fault in that order. Nicks and last-heard times are kept per slot. Replies are built
 * in the shared m_pOutPacket, so each use runs from InitPacketTo through SendPacketHere to Reset,
 * and a skipped Reset would leave commands behind for the next user.
 */
#include "QVL_TestServer.h"

#include "QVL_Buffer.h"
#include "QVL_Cmd.h"
#include "QVL_CommandCatalogue.h"
#include "QVL_CommandIds.h"
#include "QVL_Packet.h"
#include "QVL_Pools.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>

namespace
{
// Commands whose second text is a password: it never reaches the log.
bool carriesPassword(uint16_t id)
{
    return id == CM_LOGIN || id == CM_RELOGIN || id == CM_MASTER_LOGIN || id == CM_MASTER_RELOGIN;
}

// The nick and the last value of a login or relogin, in the shape of the connection's comm version.
bool readLogin(QVL_Cmd* cmd, const QVL_Conn* conn, char** nick, uint32_t* last)
{
    // The command's own id is passed, so one call serves login and relogin. From version 8 on the
    // third value is a text, before that a 64-bit number; the nulls stand for values not wanted
    // here.
    const uint16_t id = cmd->m_CmdId;
    return conn->m_CommVersion >= 8 ? cmd->GetCommand_3S2L(id, nick, nullptr, nullptr, nullptr, last)
                                    : cmd->GetCommand_2SX2L(id, nick, nullptr, nullptr, nullptr, last);
}

QString hexId(uint32_t id)
{
    return QStringLiteral("0x%1").arg(id, 0, 16);
}
} // namespace

// Both per-slot arrays get m_Slots entries, which is why the methods below compare a slot index
// with m_Slots before they use it.
QVL_TestServer::QVL_TestServer(const QVL_TestScenario& scenario, int slotCount)
    : QVL_Server(scenario.serverId, slotCount), m_Scenario(scenario), m_Nicks(m_Slots), m_LastHeard(m_Slots)
{
}

// The kept list and the sink are independent: an entry can go to both, to one or to neither.
void QVL_TestServer::Log(QJsonObject entry)
{
    if (keepLog)
        log << entry;
    if (logSink)
        logSink(QJsonDocument(entry).toJson(QJsonDocument::Compact));
}

// Searches the kept log, so commands that arrived while keepLog was off are not found.
QList<QJsonObject> QVL_TestServer::Commands(const QString& name) const
{
    QList<QJsonObject> out;
    for (const QJsonObject& e : log)
        if (e.value(QLatin1String("event")) == QLatin1String("command") && e.value(QLatin1String("name")) == name)
            out << e;
    return out;
}

void QVL_TestServer::LogCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn)
{
    QJsonObject e;
    e.insert("event", "command");
    e.insert("slot", conn->m_SlotIndex);
    // Ids go in as double because an int would turn those with the top bit set negative; a double
    // holds every 32-bit value exactly, such as 2415919105 for 0x90000001.
    e.insert("from", double(packet->m_FromId));
    e.insert("to", double(packet->m_ToId));
    e.insert("broadcast", packet->m_Broadcast);
    // Element 0 is the number of members and the ids follow from index 1, so {2, a, b} logs a and
    // b.
    if (const uint32_t* group = packet->m_pGroupList) {
        QJsonArray members;
        for (uint32_t i = 1; i <= group[0]; ++i)
            members << double(group[i]);
        e.insert("group", members);
    }
    // Commands that came in one packet share this number, so a test can tell which ones travelled
    // together.
    e.insert("packet", m_PacketCount);
    e.insert("id", hexId(cmd->m_CmdId));
    e.insert("name", QString::fromLatin1(QVL_CommandCatalogue::name(cmd->m_CmdId)));
    QJsonArray strings, bufferSizes, longs, shorts, long64s;
    for (uint16_t i = 0; i < cmd->GetNumBuffers(); ++i) {
        const char* data = cmd->GetBufferData(i);
        const uint32_t size = cmd->GetBufferSize(i);
        bufferSizes << double(size); // the strings leave out one closing NUL; the sizes keep it
        if (i == 1 && carriesPassword(cmd->m_CmdId))
            strings << QStringLiteral("***");
        else if (!data)
            strings << QJsonValue::Null;
        else
            strings << QString::fromLatin1(data, int(size > 0 && data[size - 1] == 0 ? size - 1 : size));
    }
    for (uint16_t i = 0; i < cmd->GetNumLongs(); ++i)
        longs << double(cmd->GetLong(i));
    for (uint16_t i = 0; i < cmd->GetNumShorts(); ++i)
        shorts << cmd->GetShort(i);
    // Written as text, since a JSON number held as a double is exact only up to 2^53.
    for (uint16_t i = 0; i < cmd->GetNumLong64s(); ++i)
        long64s << QString::number(cmd->GetLong64(i));
    e.insert("strings", strings);
    e.insert("bufferSizes", bufferSizes);
    e.insert("longs", longs);
    e.insert("shorts", shorts);
    e.insert("long64s", long64s);
    Log(e);
}

QVL_ScenarioContext QVL_TestServer::ContextOf(QVL_Conn* conn, uint32_t from) const
{
    QVL_ScenarioContext c;
    // A connection whose slot lies outside the per-slot arrays has no stored nick and gets an
    // empty one.
    c.nick = conn->m_SlotIndex < m_Slots ? m_Nicks[conn->m_SlotIndex] : QString();
    c.from = from;
    c.userId = conn->m_PlayerId;
    c.state = conn->m_State;
    return c;
}

bool QVL_TestServer::SendTo(QVL_Conn* conn, const QList<QVL_ScenarioCommand>& commands,
                            const QVL_ScenarioContext& context, uint8_t broadcast)
{
    InitPacketTo(m_pOutPacket, conn->m_PlayerId, broadcast, nullptr, 0);
    // Id and state changes wait in these two variables until the packet has gone out, so a command
    // that cannot be built or a failed send leaves the connection unchanged.
    uint32_t newId = conn->m_PlayerId;
    int32_t newState = conn->m_State;
    for (const QVL_ScenarioCommand& spec : commands) {
        QVL_Cmd* cmd = m_pOutPacket->NewCommand();
        QString error;
        if (!QVL_BuildScenarioCommand(spec, context, cmd, &error)) {
            Log(QJsonObject{{"event", "error"}, {"text", error}});
            // Drops the commands already added, so that nothing of the abandoned answer is sent
            // later.
            m_pOutPacket->Reset();
            return false;
        }
        // What the server grants takes effect on its side of the connection too.
        uint32_t l1 = 0, l3 = 0;
        uint16_t w = 0;
        // Bit 0 of the third long decides whether the grant logs the connection in: 3 does, while
        // the 4 that GrantReconnect sends does not.
        if (spec.id == CM_GRANT_LOGIN &&
            cmd->GetCommand_3S3L3W(CM_GRANT_LOGIN, nullptr, nullptr, nullptr, &l1, nullptr, &l3, nullptr, nullptr,
                                   nullptr) &&
            (l3 & 1)) {
            newId = l1;
            newState = CS_LOGGED_IN;
        }
        // The entry may name the id granted earlier in this same packet or the one the connection
        // still has. Coming after a login grant, its state replaces CS_LOGGED_IN.
        if (spec.id == CM_ROOM_ENTRY_GRANTED && cmd->GetCommand_LW(CM_ROOM_ENTRY_GRANTED, &l1, &w) &&
            (l1 == newId || l1 == conn->m_PlayerId))
            newState = w;
    }
    const int sent = conn->SendPacketHere(m_pOutPacket);
    m_pOutPacket->Reset();
    // A connection that is CS_FREE after the send must not be marked as logged in.
    if (sent >= 0 && conn->m_State != CS_FREE) {
        conn->m_PlayerId = newId;
        conn->m_State = newState;
    }
    return sent >= 0;
}

void QVL_TestServer::Echo(QVL_Cmd* cmd, QVL_Conn* sender, bool room)
{
    for (int i = 0; i < GetNumConnections(); ++i) {
        QVL_Conn* c = GetConn(i);
        // A room echo reaches downstream connections in a working state, the sender included if it
        // is one; otherwise the sender alone gets it, whatever its state.
        const bool target = room ? !c->m_Upstream && QVL_IsWorkingState(c->m_State) : c == sender;
        if (!target)
            continue;
        // Built anew for each target, because the packet is addressed to that target's own id.
        InitPacketTo(m_pOutPacket, c->m_PlayerId, BT_DIRECT, nullptr, 0);
        m_pOutPacket->AddCommand(cmd);
        c->SendPacketHere(m_pOutPacket);
        m_pOutPacket->Reset();
    }
}

void QVL_TestServer::WriteCorrupted(QVL_Conn* conn)
{
    if (!conn->HasValidSocket())
        return;
    QVL_Packet* p = m_pInternalPacket;
    InitPacketTo(p, conn->m_PlayerId, BT_DIRECT, nullptr, 0);
    p->NewCommand()->SetSimpleCommand(CM_GENERAL_ACK);
    // Set before packing, so that the flag is part of what PackAndEncrypt works on.
    if (conn->m_Key)
        p->m_Bitmask |= QVL_SECTION_SCRAMBLED;
    conn->PackAndEncrypt(p);
    p->Reset();
    // The damage is done to a pool copy, which leaves m_pOutBuffer intact; the copy has to go back
    // to the pool at the end.
    QVL_Buffer* b = QVL_Conn::m_pBufferPool->copy_buffer(m_pOutBuffer);
    // The bytes go straight to the socket and not through SendPacketHere, so number,
    // acknowledgement and last CRC are filled in by hand. This method advances neither
    // m_NextPacketNum nor m_LastCRC.
    if (conn->m_CommVersion >= 7) {
        b->SetBufPacNum(conn->m_NextPacketNum);
        b->SetBufSigAck(conn->m_ExpectedSig);
    }
    b->SetLastCRC(conn->m_LastCRC);
    // XOR with a non-zero value is certain to change the byte, and as it follows packing, the CRC
    // no longer fits the body.
    b->m_pData[b->GetCommandStart() + 2] ^= 0x41;
    conn->m_pSocket->write(b->m_pData, b->m_UsedLength);
    conn->m_pSocket->flush();
    QVL_Conn::m_pBufferPool->free_buffer(b);
}

void QVL_TestServer::InjectFault(QVL_Conn* conn, const QVL_ScenarioFault& fault)
{
    if (fault.kind.isEmpty())
        return;
    Log(QJsonObject{{"event", "fault"}, {"slot", conn->m_SlotIndex}, {"kind", fault.kind}});
    if (fault.kind == QLatin1String("corrupt-crc")) {
        WriteCorrupted(conn);
    } else if (fault.kind == QLatin1String("bad-magic")) {
        if (conn->HasValidSocket()) {
            conn->m_pSocket->write(QByteArray::fromHex("DEADBEEF00000050"));
            conn->m_pSocket->flush();
        }
    } else if (fault.kind == QLatin1String("silent")) {
        // HandleCommand tests this flag before it runs rules, so it takes effect with the next
        // command; rules left for the current one are still visited.
        conn->m_Retired = 1;
    } else if (fault.kind == QLatin1String("drop")) {
        // abort() closes at once and discards data still waiting to be written.
        if (conn->m_pSocket)
            conn->m_pSocket->abort();
    } else if (fault.kind == QLatin1String("disconnect")) {
        // The temporary byte arrays live until the call returns, which keeps both pointers valid
        // for its duration.
        conn->SendDisconnect(fault.title.toLatin1().constData(), fault.text.toLatin1().constData());
    }
}

// True means the relogin has been answered and HandleCommand stops there; false hands it on to the
// rules, either because it could not be read or because the scenario has its own rule for a
// relogin without an old connection.
bool QVL_TestServer::GrantReconnect(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn)
{
    char* nick = nullptr;
    uint32_t lastSignature = 0;
    if (!readLogin(cmd, conn, &nick, &lastSignature))
        return false;
    QVL_Conn* old = IsReconnect(conn);
    if (!old) {
        for (const QVL_ScenarioRule& r : m_Scenario.rules)
            if (r.on == CM_RELOGIN)
                return false;
        // Nothing to take over: the client is told to log in anew.
        InitPacketTo(m_pOutPacket, packet->m_FromId, BT_DIRECT, nullptr, 0);
        m_pOutPacket->NewCommand()->SetCommand_3S3L3W(CM_GRANT_LOGIN, nick, "", "", packet->m_FromId, 0, 4, 0, 0, 0);
        conn->SendPacketHere(m_pOutPacket);
        m_pOutPacket->Reset();
        return true;
    }
    // Read before NowReconnected and CloseConnection work on the old connection, because the reply
    // and the log entry need the values from before.
    const uint32_t received = old->m_ExpectedSig;
    const int oldSlot = old->m_SlotIndex;
    // Replaces the nick that HandleCommand has just taken from the relogin with the one stored for
    // the lost connection.
    if (conn->m_SlotIndex < m_Slots && oldSlot < m_Slots)
        m_Nicks[conn->m_SlotIndex] = m_Nicks[oldSlot];
    NowReconnected(conn, old, lastSignature);
    old->m_State = CS_DISCONNECTING;
    old->CloseConnection(true);

    InitPacketTo(m_pOutPacket, conn->m_PlayerId, BT_DIRECT, nullptr, 0);
    // From version 7 on the grant also carries the signature saved from the old connection; an
    // older client gets the state alone.
    if (conn->m_CommVersion >= 7)
        m_pOutPacket->NewCommand()->SetCommand_2L(CM_GRANT_RECONNECT, uint32_t(conn->m_State), received);
    else
        m_pOutPacket->NewCommand()->SetCommand_L(CM_GRANT_RECONNECT, uint32_t(conn->m_State));
    conn->SendPacketHere(m_pOutPacket);
    m_pOutPacket->Reset();
    Log(QJsonObject{{"event", "reconnected"},
                    {"slot", conn->m_SlotIndex},
                    {"lostSlot", oldSlot},
                    {"state", conn->m_State},
                    {"signature", hexId(received)}});
    return true;
}

int QVL_TestServer::HandlePacket(QVL_Packet* packet, QVL_Conn* conn)
{
    // Counted and stamped before the base class goes on, so that commands handled from within that
    // call are logged with this packet's number.
    ++m_PacketCount;
    if (conn->m_SlotIndex < m_Slots)
        m_LastHeard[conn->m_SlotIndex] = GetPollDate();
    return QVL_Comm_Api::HandlePacket(packet, conn);
}

int QVL_TestServer::HandleEverySecondTasks()
{
    // A limit of 0 fails the loop condition at once, so nobody is dropped for silence.
    for (int i = 0; m_Scenario.silenceLimit > 0 && i < GetNumConnections() && i < m_Slots; ++i) {
        QVL_Conn* c = GetConn(i);
        // With a limit of 20, a client last heard at 100 stays at 119 and is dropped at 120.
        // Upstream links and connections outside a working state are passed over.
        if (c->m_Upstream || !QVL_IsWorkingState(c->m_State) ||
            GetPollDate() - m_LastHeard[i] < m_Scenario.silenceLimit)
            continue;
        Log(QJsonObject{{"event", "silence-drop"}, {"slot", i}, {"seconds", double(GetPollDate() - m_LastHeard[i])}});
        // Forgotten: a relogin finds nothing to take over and is told to log in anew.
        c->CloseConnection(true);
    }
    return QVL_Comm_Api::HandleEverySecondTasks();
}

int QVL_TestServer::HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn)
{
    if (!cmd || !conn || !packet)
        return QVL_Comm_Api::HandleCommand(packet, cmd, conn);
    LogCommand(packet, cmd, conn);
    const uint16_t id = cmd->m_CmdId;
    if (id == CM_LOGIN || id == CM_RELOGIN) {
        char* nick = nullptr;
        // Stored ahead of the relogin and the rules, so "$nick" in an answer to this very login
        // already has the new name.
        if (readLogin(cmd, conn, &nick, nullptr) && conn->m_SlotIndex < m_Slots)
            m_Nicks[conn->m_SlotIndex] = QString::fromLatin1(nick ? nick : "");
    }
    if (id == CM_RELOGIN && GrantReconnect(packet, cmd, conn))
        return 0;
    // Placed after the log and the relogin, so a silenced connection is still recorded and can
    // still be taken up again.
    if (conn->m_Retired)
        return 0; // silent: it neither answers nor passes anything on
    for (QVL_ScenarioRule& rule : m_Scenario.rules) {
        if (rule.on != id)
            continue;
        // The counter belongs to the rule and not to a connection: with "count" 2, the second
        // occurrence fires even if another client sent the first.
        ++rule.seen;
        if (rule.count && rule.seen != rule.count)
            continue;
        // Made afresh for each rule, since SendTo in an earlier rule may have changed the
        // connection's id and state.
        const QVL_ScenarioContext context = ContextOf(conn, packet->m_FromId);
        if (!rule.send.isEmpty())
            SendTo(conn, rule.send, context, rule.broadcast);
        if (!rule.echo.isEmpty())
            Echo(cmd, conn, rule.echo == QLatin1String("room"));
        InjectFault(conn, rule.fault);
    }
    // Past QVL_Server's check: a rule's "silent" fault silences the commands after this one.
    return QVL_Comm_Api::HandleCommand(packet, cmd, conn);
}

int QVL_TestServer::HandleNewDownstream(QVL_Conn* conn)
{
    if (conn->m_SlotIndex < m_Slots)
        m_LastHeard[conn->m_SlotIndex] = GetPollDate();
    Log(QJsonObject{{"event", "connected"},
                    {"slot", conn->m_SlotIndex},
                    {"from", double(conn->m_PlayerId)},
                    {"version", double(conn->m_CommVersion)}});
    return QVL_Comm_Api::HandleNewDownstream(conn);
}

int QVL_TestServer::HandleConnectionClosed(QVL_Conn* conn)
{
    // Logged ahead of the base class, so the entry shows the state the connection had on entry.
    Log(QJsonObject{{"event", "closed"}, {"slot", conn->m_SlotIndex}, {"state", conn->m_State}});
    return QVL_Comm_Api::HandleConnectionClosed(conn);
}
