/*
 * Incoming commands are unpacked here and handed to the friends window's callback, and the
 * window's own chat, status and list requests are packed and sent. HandleCommand reads each known
 * command, calls the matching Rcv_ method and then lets the base class see the command too, except
 * for a login grant. A grant sets the permissions, and the Snd_ methods test permissions, gag and
 * connection before they build anything. Outgoing commands collect in the one shared m_pOutPacket,
 * so a packet must be started, filled and sent before the next is begun.
 */
#include "QVL_FriendsComm.h"

#include "QVL_Callbacks.h"
#include "QVL_Cmd.h"
#include "QVL_CommDiag.h"
#include "QVL_CommandIds.h"
#include "QVL_FriendListCommands.h"
#include "QVL_FriendsImport.h"
#include "QVL_Packet.h"
#include "QVL_SenderRules.h"

#include <QFile>

#include <cstring>

using namespace QvlSenderRules;

namespace
{

// Bits of the permission word that a login grant delivers as its result. Several can be set at
// once: 0x31 holds kBasic, kFriendsLogin and kPrivateChat.
constexpr uint32_t kBasic = 0x1;
constexpr uint32_t kFriendsLogin = 0x10; // logged in to the friends server; list requests
constexpr uint32_t kPrivateChat = 0x20;
constexpr uint32_t kWhereIs = 0x80;
// Ids of a batched deletion per packet.
constexpr int kDeletesPerPacket = 25;

// The import file's requests that carry a nick alone.
uint16_t NickRequestId(FriendsImportRequest::Kind kind)
{
    // The default stands for the unignore request. DeleteAll and AddFriend would land there as
    // well, so ImportFriendsListFile sorts those two out before it calls this.
    switch (kind) {
    case FriendsImportRequest::RemoveFriend:
        return CM_ASK_REMOVE_FRIEND;
    case FriendsImportRequest::Block:
        return CM_ASK_BLOCK;
    case FriendsImportRequest::UnBlock:
        return CM_ASK_UNBLOCK;
    case FriendsImportRequest::Ignore:
        return CM_ASK_IGNORE;
    default:
        return CM_ASK_UNIGNORE;
    }
}

} // namespace

// The same callback goes to the base class and is kept here under its friends type, for the calls
// that the base interface lacks. It may be null; the timer and HandleCommand test it.
QVL_FriendsComm::QVL_FriendsComm(QVL_FriendsCallback* callback) : QVL_ClientComm(callback), m_pFriendsCallback(callback)
{
}

int QVL_FriendsComm::HandleEverySecondTasks()
{
    if (m_pFriendsCallback)
        m_pFriendsCallback->EverySecondTimerTick((unsigned long long)CommDate());
    return QVL_ClientComm::HandleEverySecondTasks();
}

// ---------------------------------------------------------------------------------------------------------
// Incoming friends commands

int QVL_FriendsComm::HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn)
{
    // Without a callback the base class handles everything, the login grant included.
    // HandleFriendsLoginGrant relies on this test and uses the callback without one of its own.
    QVL_FriendsCallback* cb = m_pFriendsCallback;
    if (!cb || !cmd)
        return QVL_ClientComm::HandleCommand(packet, cmd, conn);

    const uint16_t id = cmd->m_CmdId;
    // Zero when there is no packet. Only the leave and add-to-conversation reports use this date;
    // a chat line carries its own, and the other dated reports take CommDate().
    const long packetDate = packet ? long(packet->m_Date) : 0;
    char* nick = nullptr;
    char* text = nullptr;
    // Scratch slots filled in the order of the command's fields, so their meaning changes from
    // case to case. They are used only after the read has succeeded.
    uint32_t l[4] = {};
    uint16_t w[3] = {};
    uint64_t date = 0;

    switch (id) {
    case CM_GRANT_LOGIN:
        // The friends server's grant ends here.
        HandleFriendsLoginGrant(packet, cmd, conn);
        return 0;
    case CM_USER_EXIT:
        // An exit is reported as status 0 with a last argument of 0, where a status reply passes
        // 1.
        if (cmd->GetCommand_SL(id, &nick, &l[0]))
            cb->Rcv_FriendStatus(l[0], 0, 0);
        break;
    case CM_USER_RECONNECTED:
        if (cmd->GetCommand_L(id, &l[0]))
            cb->Rcv_UserReconnected(l[0], long(CommDate()));
        break;
    case CM_GAG_NOTICE:
        ReadGagNotice(cmd, &text, &l[0]);
        break;
    case CM_SET_PLAYER_LEVEL:
        HandleSetPlayerLevel(cmd, kFriendsLogin, &QVL_ClientCallback::Msg_ForceCloseWindow);
        break;
    case CM_FRIENDS_CHAT:
        // The fields match what Snd_FriendsChat writes: l[0] is the recipient, l[1] the sender,
        // l[2] the font key, and w[0] and w[1] the sender's first two levels.
        if (cmd->GetCommand_2SX3L2W(id, &nick, &text, &date, &l[0], &l[1], &l[2], &w[0], &w[1])) {
            // A sender id of 0 forces kind 1, whatever the packet says. Otherwise the packet's
            // broadcast byte is the kind, or 0 without a packet.
            const char kind = l[1] == 0 ? char(1) : char(packet ? packet->m_Broadcast : 0);
            cb->Rcv_Friend_Chat(l[0], kind, l[1], nick, text, l[2], w[0], w[1], long(date));
        }
        break;
    case CM_LEAVE_CHAT:
        if (cmd->GetCommand_2LW(id, &l[0], &l[1], &w[0]))
            cb->Rcv_LeaveChat(l[0], l[1], w[0], packetDate);
        break;
    case CM_ADD_TO_CONVO:
        if (cmd->GetCommand_S3L3W(id, &nick, &l[0], &l[1], &l[2], &w[0], &w[1], &w[2]))
            cb->Rcv_Add2Convo(l[1], w[0], l[0], nick, l[2], w[1], w[2], packetDate);
        break;
    case CM_CHAT_TO_CONVO:
    case CM_USER_INFO_FOR_ADD:
        // Both commands have the same layout, so one read serves them. A failed read only skips
        // the callback; the base class still gets the command.
        if (!cmd->GetCommand_S3L2W(id, &nick, &l[0], &l[1], &l[2], &w[0], &w[1]))
            break;
        if (id == CM_CHAT_TO_CONVO)
            cb->Rcv_Chat2Convo(l[0], l[1], nick, l[2], w[0], w[1]);
        else
            cb->Rcv_UserInfoForAdd(l[0], l[1], nick, l[2], w[0], w[1]);
        break;
    case CM_CHAT_LEN:
        DeliverChatLen(packet, cmd, m_MyId, cb, long(CommDate()));
        break;
    case CM_FRIEND_ADD:
    case CM_FRIEND_REMOVE:
    case CM_FRIEND_BLOCK:
    case CM_FRIEND_UNBLOCK:
    case CM_FRIEND_IGNORE:
    case CM_FRIEND_UNIGNORE:
        // PreventTimeouts runs only after a delivered report, so a report on another player's list
        // or one that cannot be read does not trigger it. The two lambdas supply this interface's
        // names for the ignore reports.
        if (DeliverFriendListCommand(
                cmd, m_MyId, cb,
                [cb](uint32_t who, char* name, uint16_t status, uint32_t permissions, uint16_t sortWeight,
                     uint16_t icon) { cb->Rcv_FriendIgnore(who, name, status, permissions, sortWeight, icon); },
                [cb](uint32_t who) { cb->Rcv_FriendUnIgnore(who); }))
            PreventTimeouts();
        break;
    case CM_FRIEND_GRANT_TALK:
        if (cmd->GetCommand_SL3W(id, &nick, &l[0], &w[0], &w[1], &w[2]))
            cb->Rcv_FriendGrantTalk2(l[0], nick, w[0], w[1], w[2]);
        break;
    case CM_FRIEND_GRANT_BROADCAST:
        if (cmd->GetCommand_SL(id, &text, &l[0]))
            cb->Rcv_FriendGrantBroadcast(uint16_t(l[0]), text);
        break;
    case CM_STATUS_REPLY:
        if (cmd->GetCommand_LW(id, &l[0], &w[0]))
            cb->Rcv_FriendStatus(l[0], w[0], 1);
        break;
    default:
        break;
    }
    return QVL_ClientComm::HandleCommand(packet, cmd, conn);
}

// Applies the server's answer to a login. The kFriendsLogin bit is tested first, then the exact
// values 4 and 2, so 0x14 counts as a login and not as 4. A result such as 0 or 3 ends in the
// denial branch. If the grant cannot be read, nothing changes.
void QVL_FriendsComm::HandleFriendsLoginGrant(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn)
{
    LoginGrant grant;
    if (!grant.Read(cmd))
        return;
    const uint32_t result = grant.result;
    if (result & kFriendsLogin) {
        SetOwnedText(m_pNick, grant.nick);
        m_Permissions = result;
        StoreGrant(grant);
        if (conn) {
            conn->m_Permissions = result;
            conn->m_Level = grant.levels[0];
            conn->m_Values.level2 = grant.levels[1];
            conn->m_Values.level3 = grant.levels[2];
            conn->m_State = CS_LOGGED_IN;
        }
        m_pFriendsCallback->Set_WindowText("Quorvel Friends");
    } else if (result == 4) {
        LogInAnew(conn);
    } else if (result == 2) {
        m_pFriendsCallback->Msg_Disconnect(grant.text, "Logging Out");
        m_Permissions = 0;
    } else {
        // The id is used for the log line alone and is 0 when the grant came without a packet.
        const uint32_t to = packet ? packet->m_ToId : 0;
        QVL_Comm_Errorf(0, "Login Denied to client with id %d (0x%x).\n", to, to);
        m_pFriendsCallback->Msg_Disconnect(nullptr, nullptr);
        m_Permissions = 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Chats, conversations and broadcasts

bool QVL_FriendsComm::MayTalk(uint32_t bits, bool checkStatus)
{
    // The gag is looked at only once the permission test has passed. checkStatus is set by the
    // requests that open a talk; chat lines, conversation invitations and broadcasts pass false
    // and so go out in any online status.
    if (!CheckChatPermission(bits) || !CheckNotGagged())
        return false;
    if (checkStatus && (m_MyOnlineStatus == CS_DND || m_MyOnlineStatus == CS_APPEAR_OFFLINE)) {
        RefuseChat(kOfflineOrDnd);
        return false;
    }
    return true;
}

int QVL_FriendsComm::Snd_FriendsChat(unsigned int to, char kind, unsigned int* group, const char* text,
                                     unsigned int fontKey)
{
    if (!MayTalk(kPrivateChat, false) || !CanSend())
        return 0;
    BeginCommand(to, uint8_t(kind), group)
        ->SetCommand_2SX3L2W(CM_FRIENDS_CHAT, m_pNick, text, uint64_t(CommDate()), to, m_MyId, fontKey, m_Levels[0],
                             m_Levels[1]);
    return SendOutPacket();
}

int QVL_FriendsComm::Snd_Ask2Add2Convo(unsigned int conversationId, char kind, const char* nick)
{
    if (!MayTalk(kPrivateChat, false))
        return 0;
    // MayTalk has already tested the permission, so none is named here. The cast through int16_t
    // keeps the sign: a kind of -1 travels as 0xFFFF.
    return RequestUp(
        0, [&](QVL_Cmd* c) { c->SetCommand_SLW(CM_ASK_ADD_TO_CONVO, nick, conversationId, uint16_t(int16_t(kind))); });
}

int QVL_FriendsComm::Snd_Ask2Broadcast(unsigned short kind, const char* text)
{
    // The permission needed depends on the kind of broadcast, so it is looked up before the common
    // test.
    if (!MayTalk(BroadcastPermission(kind), false))
        return 0;
    // No group name travels as the empty name.
    return RequestUp(0, [&](QVL_Cmd* c) { c->SetCommand_SL(CM_ASK_BROADCAST, text ? text : "", kind); });
}

int QVL_FriendsComm::Snd_Ask2Talk2Id(unsigned int playerId)
{
    if (!MayTalk(kPrivateChat, true))
        return 0;
    return RequestUp(0, [&](QVL_Cmd* c) { c->SetCommand_L(CM_ASK_TALK_TO_ID, playerId); });
}

int QVL_FriendsComm::Snd_Ask2Talk2Nick(const char* nick)
{
    if (!MayTalk(kPrivateChat, true))
        return 0;
    return RequestUp(0, [&](QVL_Cmd* c) { c->SetCommand_S(CM_ASK_TALK_TO_NICK, nick); });
}

int QVL_FriendsComm::Snd_StartConference(unsigned int* list)
{
    // list[0] is the count and the ids follow from list[1], so list[1] may be read only after the
    // count is known not to be 0. A single id becomes a plain talk request, which makes its own
    // checks, the online status among them.
    if (!CanSend() || !list || !HasPermission(kWhereIs) || IsGagged(m_GagEnd, CommDate()) || list[0] == 0)
        return 0;
    const unsigned int n = list[0];
    const unsigned int first = list[1];
    if (n == 1)
        return Snd_Ask2Talk2Id(first);

    // All commands go into one packet. {3, 10, 20, 30} gives conference begin with 10, a talk
    // request to 10, invitations for 20 and 30 by nick, and conference end. {2, 10, 20} gives the
    // talk request and one invitation, without begin and end.
    QVL_Cmd* cmd = BeginUpstreamCommand();
    if (n >= 3) {
        cmd->SetCommand_L(CM_CONFERENCE_BEGIN, first);
        cmd = m_pOutPacket->NewCommand();
    }
    cmd->SetCommand_L(CM_ASK_TALK_TO_ID, first);
    bool invited = false;
    for (unsigned int i = 2; i <= n; ++i) {
        // The window answers without sending: the packet is still being built.
        if (const char* nick = m_pFriendsCallback ? m_pFriendsCallback->Get_PlayerNickFromId(list[i]) : nullptr) {
            m_pOutPacket->NewCommand()->SetCommand_SLW(CM_ASK_ADD_TO_CONVO, nick, first, 0);
            invited = true;
        }
    }
    // With two players and no nick for the second, only a talk with the first would remain. The
    // half-built packet is emptied so that this request is not left in it. From three players on,
    // ids without a nick are just left out.
    if (n == 2 && !invited) {
        m_pOutPacket->Reset();
        return 0;
    }
    if (n >= 3)
        m_pOutPacket->NewCommand()->SetSimpleCommand(CM_CONFERENCE_END);
    return SendOutPacket();
}

int QVL_FriendsComm::Snd_Convo2Chat(unsigned int id1, unsigned int id2)
{
    return RequestUp(kBasic, [&](QVL_Cmd* c) { c->SetCommand_2L(CM_CONVO_TO_CHAT, id1, id2); });
}

int QVL_FriendsComm::Snd_LeaveChat(unsigned int chatId, char kind)
{
    // Addressed to the chat itself, not upstream. Own id, chat id and kind are written in the
    // order in which HandleCommand reads CM_LEAVE_CHAT.
    return Request(kBasic, chatId, uint8_t(kind),
                   [&](QVL_Cmd* c) { c->SetCommand_2LW(CM_LEAVE_CHAT, m_MyId, chatId, uint16_t(int16_t(kind))); });
}

int QVL_FriendsComm::Snd_SetMyStatus(unsigned short status)
{
    // The range test relies on the status values being consecutive from CS_ONLINE to
    // CS_APPEAR_OFFLINE.
    if (status < CS_ONLINE || status > CS_APPEAR_OFFLINE || !HasPermission(kBasic) || !CanSend())
        return 0;
    // The status fan-out, then the same up to the server and on to the servers of class 0x90000000.
    int sent = 0;
    // Each kind needs a packet of its own, since the kind belongs to the packet. The result is
    // that of the second send.
    for (uint8_t kind : {uint8_t(BT_STATUS), uint8_t(BT_STATUS | BT_TO_SERVERS_9 | BT_UPSTREAM)}) {
        BeginCommand(m_MyId, kind)->SetCommand_LW(CM_ONLINE_STATUS, m_MyId, status);
        sent = SendOutPacket();
    }
    return sent;
}

// ---------------------------------------------------------------------------------------------------------
// Friend, block and ignore requests

int QVL_FriendsComm::Snd_Ask2AddFriend(const char* nick, const char* group)
{
    // This and the following list requests need kFriendsLogin, the bit that marks an accepted
    // friends login.
    return RequestUp(kFriendsLogin, [&](QVL_Cmd* c) { c->SetCommand_2S(CM_ASK_ADD_FRIEND, nick, group); });
}

int QVL_FriendsComm::Snd_Ask2RemoveFriendId(unsigned int id)
{
    return RequestUp(kFriendsLogin, [&](QVL_Cmd* c) { c->SetCommand_L(CM_ASK_REMOVE_FRIEND_ID, id); });
}

int QVL_FriendsComm::Snd_Ask2Block(const char* nick)
{
    return RequestUp(kFriendsLogin, [&](QVL_Cmd* c) { c->SetCommand_S(CM_ASK_BLOCK, nick); });
}

int QVL_FriendsComm::Snd_Ask2BlockId(unsigned int id)
{
    return RequestUp(kFriendsLogin, [&](QVL_Cmd* c) { c->SetCommand_L(CM_ASK_BLOCK_ID, id); });
}

int QVL_FriendsComm::Snd_Ask2UnBlockId(unsigned int id)
{
    return RequestUp(kFriendsLogin, [&](QVL_Cmd* c) { c->SetCommand_L(CM_ASK_UNBLOCK_ID, id); });
}

int QVL_FriendsComm::Snd_Ask2Ignore(const char* nick)
{
    return RequestUp(kFriendsLogin, [&](QVL_Cmd* c) { c->SetCommand_S(CM_ASK_IGNORE, nick); });
}

int QVL_FriendsComm::Snd_Ask2IgnoreId(unsigned int id)
{
    return RequestUp(kFriendsLogin, [&](QVL_Cmd* c) { c->SetCommand_L(CM_ASK_IGNORE_ID, id); });
}

int QVL_FriendsComm::Snd_Ask2UnIgnoreId(unsigned int id)
{
    return RequestUp(kFriendsLogin, [&](QVL_Cmd* c) { c->SetCommand_L(CM_ASK_UNIGNORE_ID, id); });
}

int QVL_FriendsComm::Snd_AskWhereIs(const char* nick)
{
    return RequestUp(kWhereIs, [&](QVL_Cmd* c) { c->SetCommand_SL(CM_ASK_WHERE_IS, nick, m_MyId); });
}

int QVL_FriendsComm::Snd_RequestStatus(unsigned int id)
{
    return RequestUp(kBasic, [&](QVL_Cmd* c) { c->SetCommand_L(CM_REQUEST_STATUS, id); });
}

int QVL_FriendsComm::Snd_RequestUserInfo(unsigned int value1, unsigned int value2)
{
    return RequestUp(kBasic, [&](QVL_Cmd* c) { c->SetCommand_2L(CM_REQUEST_USER_INFO, value1, value2); });
}

int QVL_FriendsComm::Snd_ChatBufferLen(unsigned int chatId, char kind, unsigned int length)
{
    // Lengths are sent only for direct chats and conversations; another kind returns 0 with
    // nothing built.
    if (kind != BT_DIRECT && kind != BT_CONVO)
        return 0;
    return Request(kBasic, chatId, uint8_t(kind),
                   [&](QVL_Cmd* c) { c->SetCommand_3L(CM_CHAT_LEN, chatId, m_MyId, length); });
}

// list selects what is emptied: 1 friends, 2 blocked, 4 ignored.
int QVL_FriendsComm::DeleteAll(uint32_t list)
{
    return RequestUp(0, [&](QVL_Cmd* c) { c->SetCommand_2L(CM_ASK_DELETE_ALL, m_MyId, list); });
}

int QVL_FriendsComm::Snd_Ask2DeleteAllFriends()
{
    return DeleteAll(1);
}

int QVL_FriendsComm::Snd_Ask2DeleteAllBlocked()
{
    return DeleteAll(2);
}

int QVL_FriendsComm::Snd_Ask2DeleteAllIgnored()
{
    return DeleteAll(4);
}

// ids ends with a 0, so 0 cannot be an entry. Begin and end enclose the whole deletion, not each
// packet: 60 ids travel as begin and 25, then 25, then 10 and end. With exactly 25 the second
// packet holds the end alone, and a null or empty list sends just begin and end.
int QVL_FriendsComm::Snd_Ask2DeleteList(const unsigned int* ids)
{
    if (!CanSend())
        return 0;
    BeginUpstreamCommand()->SetSimpleCommand(CM_DELETE_LIST_BEGIN);
    int inPacket = 0;
    for (const unsigned int* id = ids; id && *id; ++id) {
        m_pOutPacket->NewCommand()->SetCommand_L(CM_ASK_REMOVE_FRIEND_ID, *id);
        if (++inPacket == kDeletesPerPacket) {
            SendOutPacket();
            // The packet is addressed again for the next batch, as the loop and the closing
            // command go on adding to it.
            InitPacketTo(m_pOutPacket, m_UpstreamId, BT_DIRECT, nullptr, 0);
            inPacket = 0;
        }
    }
    m_pOutPacket->NewCommand()->SetSimpleCommand(CM_DELETE_LIST_END);
    return SendOutPacket();
}

// Returns 1 when the file cannot be opened or path is null, 2 when the plan is marked refused,
// else 0. The result describes the file and does not depend on the sending.
int QVL_FriendsComm::ImportFriendsListFile(const char* path)
{
    QFile file(QString::fromLocal8Bit(path ? path : ""));
    if (!path || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 1;
    const FriendsImportPlan plan = PlanFriendsImport(file, m_FriendsCount, m_Levels[2]);
    file.close();
    if (!CanSend())
        return plan.refused ? 2 : 0;

    // Begin goes into the first packet and end into the last, so a single packet carries both. A
    // plan without packets sends nothing, not even these two.
    for (int p = 0; p < plan.packets.size(); ++p) {
        InitPacketTo(m_pOutPacket, m_UpstreamId, BT_DIRECT, nullptr, 0);
        if (p == 0)
            m_pOutPacket->NewCommand()->SetSimpleCommand(CM_DELETE_LIST_BEGIN);
        for (const FriendsImportRequest& r : plan.packets[p]) {
            QVL_Cmd* c = m_pOutPacket->NewCommand();
            if (r.kind == FriendsImportRequest::DeleteAll)
                c->SetCommand_2L(CM_ASK_DELETE_ALL, m_MyId, r.list);
            else if (r.kind == FriendsImportRequest::AddFriend)
                c->SetCommand_2S(CM_ASK_ADD_FRIEND, r.nick.constData(), r.group.constData());
            else
                c->SetCommand_S(NickRequestId(r.kind), r.nick.constData());
        }
        if (p == plan.packets.size() - 1)
            m_pOutPacket->NewCommand()->SetSimpleCommand(CM_DELETE_LIST_END);
        SendOutPacket();
    }
    return plan.refused ? 2 : 0;
}
