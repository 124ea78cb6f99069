/*
 * Start initialises the comm object, binds the loopback address and turns listening on only once
 * the bind has succeeded. Commands then come in through HandleCommand, which drops those of
 * retired connections and passes the rest to the base class.
 */
#include "QVL_Server.h"

#include "QVL_Conn.h"

#include <QTcpServer>

QVL_Server::QVL_Server(uint32_t serverId, int slotCount)
    : m_Slots(qBound(1, slotCount, QVL_MaxServerConnections)), m_ServerId(serverId)
{
}

bool QVL_Server::Start(uint16_t port)
{
    // A second Start (another port after a taken one) keeps the comm object as it is.
    if (GetMyId() == 0 && Initialize(m_ServerId | QVL_ServerIdBit, m_Slots) != 0)
        return false;
    SetListenAddress(QHostAddress::LocalHost);
    QTcpServer* server = ListenDownstream(port);
    if (!server || !server->isListening())
        return false;
    SetListen(true);
    return true;
}

uint16_t QVL_Server::Port() const
{
    // After Start(0) this tells which port the system picked; it is 0 while no listener exists.
    return GetListenServer() ? GetListenServer()->serverPort() : 0;
}

int QVL_Server::HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn)
{
    if (cmd && conn && packet && conn->m_Retired)
        return 0;
    return QVL_Comm_Api::HandleCommand(packet, cmd, conn);
}
