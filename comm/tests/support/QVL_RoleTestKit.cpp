#include "QVL_RoleTestKit.h"

int QVL_FeedPacket(QVL_Comm_Api& role, const std::function<void(QVL_Packet&)>& fill, QVL_FeedFrom from, QVL_Conn* conn)
{
    QVL_Packet::CreateMemoryPools();
    QVL_Packet packet;
    packet.InitThisPacketTo(from.to, from.broadcast, nullptr, from.from, from.date, 0);
    fill(packet);
    int result = 0;
    // The next command is taken before each call: a handler may remove its own.
    for (QVL_Cmd* cmd = packet.m_pFirstCmd; cmd;) {
        QVL_Cmd* next = cmd->m_pNext;
        result = role.HandleCommand(&packet, cmd, conn);
        cmd = next;
    }
    return result;
}

int QVL_FeedCommand(QVL_Comm_Api& role, const std::function<void(QVL_Cmd*)>& fill, QVL_FeedFrom from, QVL_Conn* conn)
{
    return QVL_FeedPacket(
        role, [&](QVL_Packet& p) { fill(p.NewCommand()); }, from, conn);
}

void QVL_FeedLoginGrant(QVL_Comm_Api& role, uint32_t myId, uint32_t result, uint32_t lobbyType, const char* lobbyName,
                        uint16_t level1, uint16_t level2, uint16_t level3, const char* nick)
{
    QVL_FeedCommand(role, [&](QVL_Cmd* c) {
        c->SetCommand_3S3L3W(CM_GRANT_LOGIN, nick, "grant text", lobbyName, myId, lobbyType, result, level1, level2,
                             level3);
    });
}
