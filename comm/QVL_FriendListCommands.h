#pragma once
// Incoming commands that the lobby and the friends roles read alike, for their two callback interfaces.

#include "QVL_Cmd.h"
#include "QVL_CommandIds.h"
#include "QVL_Packet.h"

#include <cstdint>

// The friend, block and ignore list reports (0x842 to 0x864). Only lists owned by myId are reported; the two
// ignore reports go to the given functions, since the interfaces name them differently. True when a report
// was delivered.
template <class Callback, class Ignore, class Unignore>
bool DeliverFriendListCommand(QVL_Cmd* cmd, uint32_t myId, Callback* cb, Ignore ignore, Unignore unignore)
{
    const uint16_t id = cmd->m_CmdId;
    char* nick = nullptr;
    char* group = nullptr;
    uint32_t owner = 0;
    uint32_t player = 0;
    uint32_t permissions = 0;
    uint16_t status = 0;
    uint16_t sortWeight = 0;
    uint16_t icon = 0;
    switch (id) {
    case CM_FRIEND_ADD:
        if (!cmd->GetCommand_2S3L3W(id, &nick, &group, &owner, &player, &permissions, &status, &sortWeight, &icon) ||
            owner != myId)
            return false;
        cb->Rcv_FriendAdd(player, nick, group, status, permissions, sortWeight, icon);
        return true;
    case CM_FRIEND_BLOCK:
    case CM_FRIEND_IGNORE:
        if (!cmd->GetCommand_S3L3W(id, &nick, &owner, &player, &permissions, &status, &sortWeight, &icon) ||
            owner != myId)
            return false;
        if (id == CM_FRIEND_BLOCK)
            cb->Rcv_FriendBlock(player, nick, status, permissions, sortWeight, icon);
        else
            ignore(player, nick, status, permissions, sortWeight, icon);
        return true;
    case CM_FRIEND_REMOVE:
    case CM_FRIEND_UNBLOCK:
    case CM_FRIEND_UNIGNORE:
        if (!cmd->GetCommand_2L(id, &owner, &player) || owner != myId)
            return false;
        if (id == CM_FRIEND_REMOVE)
            cb->Rcv_FriendRemove(player);
        else if (id == CM_FRIEND_UNBLOCK)
            cb->Rcv_FriendUnBlock(player);
        else
            unignore(player);
        return true;
    default:
        return false;
    }
}

// A chat buffer length (3L: chat id, player id, length) from another player; kind is the packet's broadcast
// byte.
template <class Callback> void DeliverChatLen(QVL_Packet* packet, QVL_Cmd* cmd, uint32_t myId, Callback* cb, long date)
{
    uint32_t chat = 0;
    uint32_t player = 0;
    uint32_t length = 0;
    if (cmd->GetCommand_3L(cmd->m_CmdId, &chat, &player, &length) && player != myId)
        cb->Rcv_ChatLen(chat, char(packet ? packet->m_Broadcast : 0), player, length, date);
}
