/*
 * Carries lobby traffic both ways between the connection and the window's callback. Incoming
 * commands are decoded in one switch, handed to the callback and then passed on to the client
 * role, except for file offers and send requests. Outgoing requests go through their checks, fill
 * one command and send it. The once-a-second task counts down the cool-downs that the sound and
 * seat senders test, and counts up the idle counter that those senders adjust. The hooks at the
 * end connect file transfers and directory listings to the callback.
 */
#include "QVL_LobbyComm.h"

#include "FileTransfer.h"
#include "QVL_Callbacks.h"
#include "QVL_Cmd.h"
#include "QVL_CommDiag.h"
#include "QVL_CommandIds.h"
#include "QVL_FriendListCommands.h"
#include "QVL_Packet.h"
#include "QVL_SenderRules.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

using namespace QvlSenderRules;

const char* const* const QVL_LobbyComm::m_UserSoundLabels = kUserSoundLabels;

namespace
{

constexpr uint32_t kRoom = 0;    // to-id of room broadcasts
constexpr uint8_t kRelay = 0xA0; // up to the lobby server and on to the friend-list servers
constexpr uint32_t kTablePlay = 0x2 | 0x4;
constexpr uint32_t kStartGames = 0x4;
constexpr uint32_t kChat = 0x8;
constexpr uint32_t kModerator = 0x400; // no sit cool-down; not on blocker and ignorer lists
constexpr uint32_t kNeverIdle = 0x40000000;
constexpr uint32_t kFriendLists = 0x10;
constexpr uint32_t kAdmin = 0x10000000;
constexpr uint32_t kToServer = 0xFFFFFFFFu; // a peer id that names the upstream server

} // namespace

// The same callback is kept twice, by the client role and here with its lobby type. It may be
// null, so the methods below test it before use.
QVL_LobbyComm::QVL_LobbyComm(QVL_LobbyCallback* callback) : QVL_ClientComm(callback), m_pLobbyCallback(callback) {}

// The list is released with free, so whatever fills m_pIgnorers must allocate it with malloc or
// realloc, not with new.
QVL_LobbyComm::~QVL_LobbyComm()
{
    std::free(m_pIgnorers);
}

// Derives the working permissions from the granted ones, not from the current working set, so a
// repeated call does not strip more. The granted set stays untouched for
// RestoreOriginalPermissions. Checks such as MayGag and MayBoot below read the working set, so the
// change applies to the next request.
void QVL_LobbyComm::RestrictInvisiblePermissions()
{
    m_Permissions = InvisiblePermissions(m_GrantedPermissions);
}

void QVL_LobbyComm::RestoreOriginalPermissions()
{
    m_Permissions = m_GrantedPermissions;
}

// List and count are handed over together, since a count that does not match the list would make
// readers run past its end.
void QVL_LobbyComm::Set_Ignorers(const unsigned int* ids, int count)
{
    CopyIdList(m_pIgnorers, m_NumIgnorers, ids, count);
}

// ---------------------------------------------------------------------------------------------------------
// Once a second

int QVL_LobbyComm::HandleEverySecondTasks()
{
    // A player with the never-idle permission skips both the idle close and the check for table
    // timeouts.
    if (m_pLobbyCallback && !HasPermission(kNeverIdle)) {
        // A limit of 0 turns the idle close off. With a limit of 600 the window is asked to close
        // on the 600th tick, and again on each later tick until activity lowers the counter,
        // because it is not reset here.
        if (m_IdleLimit) {
            ++m_IdleCounter;
            if (uint32_t(m_IdleCounter) >= m_IdleLimit)
                m_pLobbyCallback->Msg_NormalCloseWindow();
        }
        if (m_TableInactivity)
            m_pLobbyCallback->CheckForTableTimeouts();
    }
    // Snd_PlayUserSound sets this to 2, so the next sound has to wait for two ticks, which is
    // between one and two seconds depending on when the last tick fell.
    if (m_SoundCoolDown > 0)
        --m_SoundCoolDown;
    // Set on leaving a table and tested by Snd_SitAtTable. The test for zero keeps the count from
    // going below it.
    if (m_SitCoolDown)
        --m_SitCoolDown;
    if (m_pLobbyCallback)
        m_pLobbyCallback->EverySecondTimerTick((unsigned long long)CommDate());
    return QVL_ClientComm::HandleEverySecondTasks();
}

// ---------------------------------------------------------------------------------------------------------
// Incoming lobby commands

int QVL_LobbyComm::HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn)
{
    // Decodes a command for the window and then lets the client role see it too. A case calls the
    // callback only when the GetCommand_ reader succeeds, so a command with unexpected fields
    // changes nothing here but still reaches the client role.
    QVL_LobbyCallback* cb = m_pLobbyCallback;
    if (!cb || !cmd)
        return QVL_ClientComm::HandleCommand(packet, cmd, conn);

    const uint16_t id = cmd->m_CmdId;
    // A command may come without a packet; date and sender are then 0.
    const long packetDate = packet ? long(packet->m_Date) : 0;
    const uint32_t sender = packet ? packet->m_FromId : 0;
    char* nick = nullptr;
    char* text = nullptr;
    uint32_t player = 0;
    // Scratch fields shared by the cases. The letters of a reader's name give the field types in
    // order: S a string, L 32 bits, W 16 bits, X 64 bits, AL a counted list of 32-bit values, and
    // a digit repeats the letter after it. So 2SX2LW reads two strings, a 64-bit value, two 32-bit
    // values and one 16-bit value.
    uint32_t l[8] = {};
    uint16_t w[4] = {};
    uint16_t count = 0;
    uint32_t* ids = nullptr;
    uint64_t date = 0;

    switch (id) {
    case CM_USER_EXIT:
        if (cmd->GetCommand_SL(id, &nick, &player))
            cb->UserExit(player, nick, packetDate);
        break;
    case CM_USER_RECONNECTED:
        if (cmd->GetCommand_L(id, &player)) {
            cb->Rcv_UserReconnected(player, long(CommDate()));
            cb->RemoveConnectingDialog();
        }
        break;
    case CM_GAG_NOTICE: {
        uint32_t seconds = 0;
        // The duration only picks the title here: 0 seconds means the gag was lifted. A notice
        // without text shows no box.
        if (ReadGagNotice(cmd, &text, &seconds) && text)
            cb->Msg_ShowMessageBox(text, seconds ? "Gag Warning" : "Ungagged");
        break;
    }
    case CM_NEW_MENU_ITEM:
        if (cmd->GetCommand_S(id, &text))
            cb->NewMenuItem(text);
        break;
    case CM_NEW_MENU2_ITEM:
        if (cmd->GetCommand_S(id, &text))
            cb->NewMenu2Item(text);
        break;
    case CM_HERE_ARE_RANDOM_NUMBERS:
        if (cmd->GetCommand_3LAL(id, &l[0], &l[1], &l[2], &count, &ids))
            cb->Rcv_HereAreRandomNumbers(l[0], l[1], count, ids, l[2]);
        break;
    case CM_DIRECTORY_ENTRY: {
        char* name = nullptr;
        char* description = nullptr;
        // Entries from a remote peer end in the same OnGetDirectory call that
        // Process_GetDirectoryEntry uses for local ones, so the window handles both alike.
        if (cmd->GetCommand_3S2LX(id, &text, &name, &description, &l[0], &l[1], &date))
            cb->OnGetDirectory(int(l[0]), text, int(l[1]), name, description, (long long)date);
        break;
    }
    case CM_ASK_TO_SEND_FILE_TO:
    case CM_SEND_FILE_TO_ME: {
        // Offers and send requests are the window's business; the generic file handling must not see them.
        if (sender != m_MyId) {
            if (id == CM_ASK_TO_SEND_FILE_TO) {
                char* description = nullptr;
                // The first two numbers change places on the way into the struct, l[1] before
                // l[0]. The struct is created on the heap and not deleted here, so the callback
                // has to take charge of it.
                if (cmd->GetCommand_2S3LX(id, &text, &description, &l[0], &l[1], &l[2], &date))
                    cb->Msg_RequestFileTransfer(
                        new RequestFileTransferStruct(text, l[1], l[0], description, conn, int64_t(date), l[2]));
            } else {
                char* localName = nullptr;
                char* extra = nullptr;
                if (cmd->GetCommand_3S3L(id, &text, &localName, &extra, &l[0], &l[1], &l[2]))
                    cb->Rcv_SendFileToOthers(l[0], l[1], text, localName, extra, l[2], conn);
                else
                    QVL_Comm_Errorf(0, "*** Error: Send request to receive file data from me from %d\n", sender);
            }
        }
        // The command is taken out before the client role runs. When RemoveCommand returns true,
        // the client role gets the packet with a null command in its place; otherwise handling
        // ends here.
        if (packet && packet->RemoveCommand(cmd))
            return QVL_ClientComm::HandleCommand(packet, nullptr, conn);
        return 0;
    }
    case CM_TRANSFER_RESPONSE:
        // The response carries one file name, which fills both name arguments. The sender of the
        // packet is passed as the other side of the transfer.
        if (cmd->GetCommand_S3L(id, &text, &l[0], &l[1], &l[2]))
            cb->OnFileXferComplete(l[0], sender, int(l[1]), int(l[2]), text, text, nullptr, 0);
        break;
    case CM_GAG_TABLE:
        if (cmd->GetCommand_2L(id, &l[0], &l[1]))
            cb->Rcv_TableGag(l[0], uint16_t(l[1]));
        break;
    case CM_SET_PLAYER_LEVEL:
        HandleSetPlayerLevel(cmd, 0x1, &QVL_ClientCallback::Msg_NormalCloseWindow);
        break;
    case CM_USER_ENTER: {
        char* record = nullptr;
        uint32_t length = 0;
        // An empty record is passed as null, so the callback need not look at a pointer to zero
        // bytes. The last 16-bit field is signed: 0xFFFF arrives as -1.
        if (cmd->GetCommand_BS3L4W(id, &nick, &record, &length, &player, &l[0], &l[1], &w[0], &w[1], &w[2], &w[3]))
            cb->UserEnter(player, nick, length ? record : nullptr, int(length), l[0], w[0], w[1], w[2], short(w[3]),
                          l[1], 0, packetDate);
        break;
    }
    case CM_CHAT:
        // A chat without text is not shown, yet it still counts for PreventTimeouts because the
        // command itself was read. The table cases below need the text and do not call
        // PreventTimeouts.
        if (cmd->GetCommand_2SX2LW(id, &nick, &text, &date, &player, &l[0], &w[0])) {
            if (text)
                cb->Rcv_AddNewChat(player, nick, text, l[0], w[0], long(date));
            PreventTimeouts();
        }
        break;
    case CM_TABLE_CHAT:
    case CM_TABLE_SOUND:
        // The last 16-bit field is the table and the one before it the sender's level, in the
        // order Snd_TableChat and Snd_PlayUserSound write them. The callback takes the table
        // first.
        if (cmd->GetCommand_2SX2L2W(id, &nick, &text, &date, &player, &l[0], &w[0], &w[1]) && text) {
            if (id == CM_TABLE_CHAT)
                cb->Rcv_Add_New_Table_Chat(w[1], player, nick, text, l[0], w[0], long(date));
            else
                cb->Rcv_Add_New_Table_Sound(w[1], player, nick, text, l[0], w[0], long(date));
        }
        break;
    case CM_TABLE_CHAT_LEN:
        DeliverChatLen(packet, cmd, m_MyId, cb, long(CommDate()));
        break;
    case CM_PLAYER_MOVED_AT_TABLE:
        if (cmd->GetCommand_5L(id, &l[0], &l[1], &l[2], &l[3], &l[4]))
            cb->Rcv_PlayerMovedAtTable(uint16_t(l[0]), l[1], int(l[2]), l[3], int(l[4]));
        break;
    case CM_SIT_AT_TABLE:
    case CM_THUMBS_UP_AT_TABLE:
    case CM_START_GAME_AT_TABLE:
        // The three seat commands share one layout, written by SeatCommand. Any new field has to
        // be added to both places.
        if (!cmd->GetCommand_L2W(id, &player, &w[0], &w[1]))
            break;
        // Only the start command narrows the seat back to a char here: 0xFFFF becomes the byte
        // 0xFF, which is -1 where char is signed. The other two pass the 16-bit value on.
        if (id == CM_SIT_AT_TABLE)
            cb->Rcv_SitAtTable(player, w[0], w[1]);
        else if (id == CM_THUMBS_UP_AT_TABLE)
            cb->Rcv_ThumbsUpAtTable(player, w[0], w[1]);
        else
            cb->Rcv_StartGameAtTable(player, w[0], char(w[1] & 0xFF));
        break;
    case CM_UNSIT_AT_TABLE:
        if (cmd->GetCommand_LW(id, &player, &w[0]))
            cb->Rcv_UnsitAtTable(player, w[0]);
        break;
    case CM_PLAYER_RATING:
        if (cmd->GetCommand_8L(id, &l[0], &l[1], &l[2], &l[3], &l[4], &l[5], &l[6], &l[7]))
            cb->Rcv_SetPlayerRating(l[0], l[1], l[2], l[3], l[4], l[5], l[6], long(l[7]));
        break;
    case CM_PLAYER_RANKING:
        if (cmd->GetCommand_2L(id, &l[0], &l[1]))
            cb->Rcv_SetPlayerRanking(l[0], l[1]);
        break;
    case CM_GAME_MESSAGE: {
        uint32_t length = 0;
        // The data may be binary, so its length goes along with it. The sender's id comes from the
        // packet and is not a field of the command.
        if (cmd->GetCommand_B2LW(id, &length, &text, &l[0], &l[1], &w[0]))
            cb->Rcv_GameMsg(w[0], int(sender), int(l[0]), int(l[1]), text, int(length));
        break;
    }
    case CM_MATCH_QUERY_REPLY:
        if (cmd->GetCommand_LALW(id, &l[0], &count, &ids, &w[0]))
            cb->Rcv_MatchQuery(w[0], l[0], count, ids);
        break;
    case CM_RESTORE_MATCH: {
        uint32_t length = 0;
        if (cmd->GetCommand_BAL3W(id, &length, &text, &count, &ids, &w[0], &w[1], &w[2]))
            cb->Rcv_RestoreMatch(w[0], count, ids, w[1], int(length), text, w[2]);
        break;
    }
    case CM_OPTIONS_CHANGED:
        if (cmd->GetCommand_L3W(id, &l[0], &w[0], &w[1], &w[2]))
            cb->Rcv_OptionsChanged(sender, int(l[0]), w[0], w[1], w[2]);
        break;
    case CM_PLAYER_TABLE_BOOT:
        // One 32-bit value holds three bytes: the seat lowest, then the two flags. 0x00010203
        // gives seat 3, first flag 2 and second flag 1. Snd_PlayerTableBoot packs them with
        // PackTableBoot, so the two layouts must stay the same.
        if (cmd->GetCommand_LW(id, &l[0], &w[0]))
            cb->Rcv_PlayerTableBoot(sender, w[0], char(l[0] & 0xFF), int((l[0] >> 8) & 0xFF), int((l[0] >> 16) & 0xFF));
        break;
    case CM_MOVE_TREE_NODE:
        if (cmd->GetCommand_2LW(id, &player, &l[0], &w[0]))
            cb->Rcv_MoveTreeNode(player, short(w[0]), int(l[0]));
        break;
    case CM_SET_LOBBY_TYPE:
        if (cmd->GetCommand_L(id, &l[0])) {
            // The stored type is merged from the old and the new value, while the window gets the
            // value as received. Snd_Chat tests the stored one for the moderated-chat bit 0x200.
            m_LobbyType = MergeLobbyType(m_LobbyType, l[0]);
            cb->Rcv_SetLobbyType(l[0]);
        }
        break;
    case CM_REPORT_SCORE:
        if (cmd->GetCommand_SW(id, &text, &w[0]))
            cb->Rcv_ReportScore(w[0], text);
        break;
    case CM_DATABASE_CALLED: {
        char** rows = nullptr;
        if (cmd->GetCommand_SAS2L(id, &text, &count, &rows, &l[0], &l[1]))
            cb->Rcv_OnDatabaseCalled(l[1], text, int(l[0]), count, rows);
        break;
    }
    case CM_SET_CHAIR:
        if (cmd->GetCommand_2LW(id, &l[0], &l[1], &w[0]))
            cb->Rcv_SetChair(sender, w[0], int(l[0]), int(l[1]));
        break;
    case CM_FRIEND_ADD:
    case CM_FRIEND_REMOVE:
    case CM_FRIEND_BLOCK:
    case CM_FRIEND_UNBLOCK:
    case CM_FRIEND_IGNORE:
    case CM_FRIEND_UNIGNORE:
        // Ignoring and unignoring end in one callback told apart by its flag, 1 or 0.
        // PreventTimeouts runs only when the helper reports that the command was delivered.
        if (DeliverFriendListCommand(
                cmd, m_MyId, cb,
                [cb](uint32_t who, char*, uint16_t, uint32_t, uint16_t, uint16_t) {
                    cb->Rcv_FriendIgnoreOrUnignore(who, 1);
                },
                [cb](uint32_t who) { cb->Rcv_FriendIgnoreOrUnignore(who, 0); }))
            PreventTimeouts();
        break;
    case CM_IGNORERS:
        // With the moderator permission or the -noignore parameter the list is left as it was. The
        // break still passes the command on to the client role.
        if (HasPermission(kModerator) || GameParmHas("-noignore"))
            break;
        if (cmd->GetCommand_AL(id, &count, &ids)) {
            Set_Ignorers(ids, count);
            PreventTimeouts();
        }
        break;
    default:
        break;
    }
    // Reached by unknown commands and also by those handled above, so the client role must cope
    // with commands the window has already seen.
    return QVL_ClientComm::HandleCommand(packet, cmd, conn);
}

// ---------------------------------------------------------------------------------------------------------
// Chat, sound, seats and game messages

int QVL_LobbyComm::Active(int sent)
{
    // Runs after the send and does not look at its result, so a failed send counts as activity
    // too. A sender that is refused earlier returns before this and leaves the idle counter alone.
    m_IdleCounter = IdleAfterActivity(m_IdleCounter);
    return sent;
}

// Sends a line to the whole room. The checks run in order and the first one that fails ends the
// call with 0, before any command is begun, so a refused chat leaves no half-built packet behind.
int QVL_LobbyComm::Snd_Chat(const char* text, unsigned int fontKey)
{
    if (!CheckChatPermission(kChat))
        return 0;
    if ((m_LobbyType & 0x200) && m_pLobbyCallback && !m_pLobbyCallback->IsMyModeratedChatAllowed()) {
        RefuseChat(kNotAskingOrModerating);
        return 0;
    }
    if (!CheckNotGagged() || !CanSend())
        return 0;
    BeginCommand(kRoom, BT_ROOM)
        ->SetCommand_2SX2LW(CM_CHAT, m_pNick, text, uint64_t(CommDate()), m_MyId, fontKey, m_Levels[1]);
    return Active(SendOutPacket());
}

// Unlike room chat this has no test for a moderated room. The table number is used twice, as the
// address of the packet and as the last field, from which the receiver learns the table.
int QVL_LobbyComm::Snd_TableChat(const char* text, unsigned int fontKey, unsigned short table)
{
    if (!CheckChatPermission(kChat) || !CheckNotGagged() || !CanSend())
        return 0;
    BeginCommand(table, BT_TABLE)
        ->SetCommand_2SX2L2W(CM_TABLE_CHAT, m_pNick, text, uint64_t(CommDate()), m_MyId, fontKey, m_Levels[1], table);
    return Active(SendOutPacket());
}

// Sends the label of the sound as text, with the key in the place where table chat carries its
// font key. A key without a label is dropped before any other check. The second argument is not
// used.
int QVL_LobbyComm::Snd_PlayUserSound(int key, unsigned int, unsigned short table)
{
    const char* label = UserSoundLabel(key);
    if (!label || !CheckChatPermission(kChat) || !CheckNotGagged() || m_SoundCoolDown != 0 || !CanSend())
        return 0;
    BeginCommand(table, BT_TABLE)
        ->SetCommand_2SX2L2W(CM_TABLE_SOUND, m_pNick, label, uint64_t(CommDate()), m_MyId, uint32_t(key), m_Levels[1],
                             table);
    const int sent = SendOutPacket();
    // The wait starts whatever the send returned, so a failed send cannot be repeated at once.
    m_SoundCoolDown = 2;
    return Active(sent);
}

// Shared by sitting, thumbs-up and starting a game. The command goes to the room instead of the
// table, so players elsewhere in the lobby can follow the seats. A seat of -1 travels as 0xFFFF
// and seat 3 as 0x0003.
int QVL_LobbyComm::SeatCommand(uint32_t needAny, uint16_t id, unsigned short table, char seat)
{
    if (!HasPermission(needAny) || !CanSend())
        return 0;
    // The seat travels widened with its sign: a negative seat watches.
    BeginCommand(kRoom, BT_ROOM)->SetCommand_L2W(id, m_MyId, table, uint16_t(int16_t(seat)));
    return Active(SendOutPacket());
}

// The cool-down is tested first, so a player who has just left a table is refused before the
// permission is looked at.
int QVL_LobbyComm::Snd_SitAtTable(unsigned short table, char seat)
{
    if (!MaySit(m_SitCoolDown))
        return 0;
    return SeatCommand(kTablePlay, CM_SIT_AT_TABLE, table, seat);
}

int QVL_LobbyComm::Snd_UnsitAtTable(unsigned short table)
{
    // The cool-down is updated before the permission and connection checks, so it applies even
    // when no command goes out. Moderators are exempt and may sit down again at once.
    if (!HasPermission(kModerator))
        m_SitCoolDown = CoolDownAfterLeave(m_SitCoolDown);
    if (!HasPermission(kTablePlay) || !CanSend())
        return 0;
    BeginCommand(kRoom, BT_ROOM)->SetCommand_LW(CM_UNSIT_AT_TABLE, m_MyId, table);
    return Active(SendOutPacket());
}

int QVL_LobbyComm::Snd_ThumbsUpAtTable(unsigned short table, char seat)
{
    return SeatCommand(kStartGames, CM_THUMBS_UP_AT_TABLE, table, seat);
}

int QVL_LobbyComm::Snd_StartGameAtTable(unsigned short table, char seat)
{
    return SeatCommand(kStartGames, CM_START_GAME_AT_TABLE, table, seat);
}

// Common body of the two game senders, which differ only in the address. The table travels inside
// the command as well, because a message sent to one player does not show it in its address.
int QVL_LobbyComm::GameMessage(uint32_t to, uint8_t broadcast, unsigned short table, unsigned int value1,
                               unsigned int value2, char* data, int length)
{
    if (!HasPermission(kTablePlay) || !CanSend())
        return 0;
    // A length of 0 means the data is a text: "abc" is sent as 4 bytes with its terminator, and
    // null data as 0 bytes. Binary data must therefore come with its length, or strlen stops at
    // the first zero byte or runs past the end.
    const uint32_t size = length ? uint32_t(length) : data ? uint32_t(std::strlen(data) + 1) : 0;
    BeginCommand(to, broadcast)->SetCommand_B2LW(CM_GAME_MESSAGE, size, data, value1, value2, table);
    return Active(SendOutPacket());
}

int QVL_LobbyComm::Snd_GameMessage(unsigned short table, unsigned int value1, unsigned int value2, char* data,
                                   int length)
{
    return GameMessage(table, BT_TABLE, table, value1, value2, data, length);
}

// Reaches one player instead of the table. The receiver gets both kinds through the same
// CM_GAME_MESSAGE case and cannot tell them apart there.
int QVL_LobbyComm::Snd_GameMessage2(unsigned int playerId, unsigned short table, unsigned int value1,
                                    unsigned int value2, char* data, int length)
{
    return GameMessage(playerId, BT_DIRECT, table, value1, value2, data, length);
}

// ---------------------------------------------------------------------------------------------------------
// Moderation and room requests

int QVL_LobbyComm::ClearChat()
{
    // Request takes the permission bits, the address and a function that fills the command. This
    // one goes to the room, while the RequestUp calls below give no address of their own. The
    // functions capture the arguments by reference, so they must run before the sender returns.
    return Request(kModerator, kRoom, BT_ROOM, [&](QVL_Cmd* c) { c->SetCommand_S(CM_CLEAR_CHAT, m_pNick); });
}

int QVL_LobbyComm::SetGreet(const char* text)
{
    return RequestUp(0x800, [&](QVL_Cmd* c) { c->SetCommand_S(CM_SET_GREET, text); });
}

int QVL_LobbyComm::UnSetGreet()
{
    return RequestUp(0x800, [](QVL_Cmd* c) { c->SetSimpleCommand(CM_UNSET_GREET); });
}

int QVL_LobbyComm::SilenceRoom()
{
    return RequestUp(0x8000, [](QVL_Cmd* c) { c->SetSimpleCommand(CM_SILENCE_ROOM); });
}

int QVL_LobbyComm::UnSilenceRoom()
{
    return RequestUp(0x8000, [](QVL_Cmd* c) { c->SetSimpleCommand(CM_UNSILENCE_ROOM); });
}

// Whether a gag is allowed depends on its length as well as on the permissions, so MayGag decides
// first and the request itself then asks for no further permission bit. BootUser works the same
// way with MayBoot.
int QVL_LobbyComm::GagUser(char* nick, char* reason, unsigned int seconds)
{
    if (!MayGag(m_Permissions, seconds))
        return 0;
    return RequestUp(0, [&](QVL_Cmd* c) { c->SetCommand_2SL(CM_GAG_USER, nick, reason, seconds); });
}

int QVL_LobbyComm::FriendsGagUser(char* nick, char* reason, unsigned int seconds)
{
    return RequestUp(kAdmin, [&](QVL_Cmd* c) { c->SetCommand_2SL(CM_FRIENDS_GAG_USER, nick, reason, seconds); });
}

int QVL_LobbyComm::BootUser(char* nick, char* reason, unsigned int seconds)
{
    if (!MayBoot(m_Permissions, seconds))
        return 0;
    return RequestUp(0, [&](QVL_Cmd* c) { c->SetCommand_2SL(CM_BOOT_USER, nick, reason, seconds); });
}

// Adds no check of its own; this and the next two methods only pass on to the Snd_ senders.
int QVL_LobbyComm::GetIpAddy(unsigned int playerId)
{
    return Snd_GetIpAddy(playerId);
}

int QVL_LobbyComm::GetPing(unsigned int playerId)
{
    return Snd_GetPing(playerId);
}

int QVL_LobbyComm::TimeStamp()
{
    return Snd_TimeStamp();
}

int QVL_LobbyComm::Snd_Ask2BanNick(char* nick, char* reason)
{
    return RequestUp(0x40000, [&](QVL_Cmd* c) { c->SetCommand_2S(CM_ASK_BAN_NICK, nick, reason); });
}

// The check looks at my own nick and the target's as well as at the permissions, the level and two
// of the words. The icon is sent but plays no part in the decision.
int QVL_LobbyComm::Snd_Ask2SetPlayerLevel(char* nick, int level, unsigned short word1, unsigned short icon,
                                          unsigned short word3)
{
    if (!MaySetPlayerLevel(m_Permissions, m_pNick, nick, uint32_t(level), word1, word3))
        return 0;
    return RequestUp(
        0, [&](QVL_Cmd* c) { c->SetCommand_SL3W(CM_ASK_SET_PLAYER_LEVEL, nick, uint32_t(level), word1, icon, word3); });
}

int QVL_LobbyComm::Snd_Ask2SetEventIcon(char* nick, unsigned short icon)
{
    return RequestUp(0x40000, [&](QVL_Cmd* c) { c->SetCommand_SL(CM_ASK_SET_EVENT_ICON, nick, icon); });
}

int QVL_LobbyComm::Snd_Ask2SetEventFlag(char* nick, unsigned short flag)
{
    return RequestUp(0x40000 | 0x1000000, [&](QVL_Cmd* c) { c->SetCommand_SL(CM_ASK_SET_EVENT_FLAG, nick, flag); });
}

int QVL_LobbyComm::Snd_Ask4EventIconCount()
{
    return RequestUp(0x40000, [](QVL_Cmd* c) { c->SetSimpleCommand(CM_ASK_EVENT_ICON_COUNT); });
}

int QVL_LobbyComm::Snd_Ask2RestoreAllIcons(int value)
{
    return RequestUp(kAdmin, [&](QVL_Cmd* c) { c->SetCommand_L(CM_ASK_RESTORE_ALL_ICONS, uint32_t(value)); });
}

int QVL_LobbyComm::Snd_Ask2RestoreBefore(char* text)
{
    return RequestUp(kAdmin, [&](QVL_Cmd* c) { c->SetCommand_S(CM_ASK_RESTORE_BEFORE, text); });
}

int QVL_LobbyComm::Snd_Ask2RestoreSince(char* text)
{
    return RequestUp(kAdmin, [&](QVL_Cmd* c) { c->SetCommand_S(CM_ASK_RESTORE_SINCE, text); });
}

int QVL_LobbyComm::Snd_Ask2RestoreFlags()
{
    return RequestUp(kAdmin, [](QVL_Cmd* c) { c->SetSimpleCommand(CM_ASK_RESTORE_FLAGS); });
}

int QVL_LobbyComm::Snd_Ask2Promote(char* nick, char* rank)
{
    return RequestUp(0x2000000 | kAdmin, [&](QVL_Cmd* c) { c->SetCommand_2S(CM_ASK_PROMOTE, nick, rank); });
}

int QVL_LobbyComm::Snd_Ask2SetWinnerType(char* nick, char* type)
{
    return RequestUp(0x2000000 | kAdmin, [&](QVL_Cmd* c) { c->SetCommand_2S(CM_ASK_SET_WINNER_TYPE, nick, type); });
}

int QVL_LobbyComm::Snd_GetPlayerLevel(char* nick)
{
    return RequestUp(kAdmin, [&](QVL_Cmd* c) { c->SetCommand_S(CM_GET_PLAYER_LEVEL, nick); });
}

int QVL_LobbyComm::Snd_GetMaxFriends(char* nick)
{
    return RequestUp(kAdmin, [&](QVL_Cmd* c) { c->SetCommand_S(CM_GET_MAX_FRIENDS, nick); });
}

int QVL_LobbyComm::Snd_SetMaxFriends(char* nick, unsigned int count)
{
    return RequestUp(kAdmin, [&](QVL_Cmd* c) { c->SetCommand_SL(CM_SET_MAX_FRIENDS, nick, count); });
}

// Only the text is sent; the second argument is ignored.
int QVL_LobbyComm::TarquelSpeak(const char* text, unsigned int)
{
    return RequestUp(0x200000, [&](QVL_Cmd* c) { c->SetCommand_S(CM_PERSONA_SPEAK, text); });
}

// Only the low 16 bits of the word are sent, so 65537 would arrive as 1.
int QVL_LobbyComm::Snd_PlayerMessage(char* text, int word)
{
    return RequestUp(0x1000, [&](QVL_Cmd* c) { c->SetCommand_SW(CM_PLAYER_MESSAGE, text, uint16_t(word)); });
}

// The value is sent with 32 bits, but the CM_GAG_TABLE case passes on only the low 16, so it has
// to stay below 65536 to arrive whole.
int QVL_LobbyComm::Snd_GagTable(unsigned int table, unsigned int value)
{
    return Request(0x1000, table, BT_TABLE, [&](QVL_Cmd* c) { c->SetCommand_2L(CM_GAG_TABLE, table, value); });
}

// Bit 0x10 is removed before sending, whatever the caller asks for: 0x211 goes out as 0x201.
int QVL_LobbyComm::SetLobbyType(unsigned int type)
{
    return Request(0x400000, kRoom, BT_ROOM, [&](QVL_Cmd* c) { c->SetCommand_L(CM_SET_LOBBY_TYPE, type & ~0x10u); });
}

int QVL_LobbyComm::Snd_Ask2MoveNode(unsigned int playerId, int place, int value)
{
    // Two ways to be allowed: the permission bit, or the window agreeing to this particular move.
    // Without the bit and without a callback the move is refused. Place and value are then cut to
    // 16 bits, so a place of -1 travels as 65535.
    if (!HasPermission(0x400000) &&
        !(m_pLobbyCallback && m_pLobbyCallback->CanIMoveModeratedNode(playerId, place, m_MyId)))
        return 0;
    return RequestUp(
        0, [&](QVL_Cmd* c) { c->SetCommand_L2W(CM_ASK_MOVE_NODE, playerId, uint16_t(place), uint16_t(value)); });
}

int QVL_LobbyComm::Snd_AskWhereIs(char* nick)
{
    return RequestUp(0x80, [&](QVL_Cmd* c) { c->SetCommand_SL(CM_ASK_WHERE_IS, nick, m_MyId); });
}

int QVL_LobbyComm::Snd_AskRatings(char* nick)
{
    return RequestUp(0x80, [&](QVL_Cmd* c) { c->SetCommand_SL(CM_ASK_RATINGS, nick, m_MyId); });
}

int QVL_LobbyComm::Snd_RequestResults()
{
    return RequestUp(0, [](QVL_Cmd* c) { c->SetSimpleCommand(CM_REQUEST_RESULTS); });
}

// ---------------------------------------------------------------------------------------------------------
// Friend relays

int QVL_LobbyComm::Snd_Ask2AddFriend(char* nick, char* group)
{
    // The friend relays share the permission and the route and differ only in the command and its
    // fields. They name no receiver: the id is the room's 0, and the relay value carries them on.
    return Request(kFriendLists, kRoom, kRelay, [&](QVL_Cmd* c) { c->SetCommand_2S(CM_ASK_ADD_FRIEND, nick, group); });
}

int QVL_LobbyComm::Snd_Ask2RemoveFriend(char* nick)
{
    return Request(kFriendLists, kRoom, kRelay, [&](QVL_Cmd* c) { c->SetCommand_S(CM_ASK_REMOVE_FRIEND, nick); });
}

int QVL_LobbyComm::Snd_Ask2RemoveFriendId(unsigned int id)
{
    // The only relay here that names the player by id; the others send a nick.
    return Request(kFriendLists, kRoom, kRelay, [&](QVL_Cmd* c) { c->SetCommand_L(CM_ASK_REMOVE_FRIEND_ID, id); });
}

int QVL_LobbyComm::Snd_Ask2Block(const char* nick)
{
    return Request(kFriendLists, kRoom, kRelay, [&](QVL_Cmd* c) { c->SetCommand_S(CM_ASK_BLOCK, nick); });
}

int QVL_LobbyComm::Snd_Ask2UnBlock(char* nick)
{
    return Request(kFriendLists, kRoom, kRelay, [&](QVL_Cmd* c) { c->SetCommand_S(CM_ASK_UNBLOCK, nick); });
}

int QVL_LobbyComm::Snd_Ask2Ignore(const char* nick)
{
    return Request(kFriendLists, kRoom, kRelay, [&](QVL_Cmd* c) { c->SetCommand_S(CM_ASK_IGNORE, nick); });
}

int QVL_LobbyComm::Snd_Ask2UnIgnore(char* nick)
{
    return Request(kFriendLists, kRoom, kRelay, [&](QVL_Cmd* c) { c->SetCommand_S(CM_ASK_UNIGNORE, nick); });
}

// ---------------------------------------------------------------------------------------------------------
// Table, match and game-host requests

int QVL_LobbyComm::Snd_OptionsChanged(unsigned int options, int table, int word1, unsigned short word2, int toRoom)
{
    // The same command goes either to the whole room or to the table alone. The table number stays
    // in the command in both cases, since the room's address does not tell which table changed.
    return Request(0x1, toRoom ? kRoom : uint32_t(table), toRoom ? BT_ROOM : BT_TABLE, [&](QVL_Cmd* c) {
        c->SetCommand_L3W(CM_OPTIONS_CHANGED, options, uint16_t(table), uint16_t(word1), word2);
    });
}

int QVL_LobbyComm::Snd_PlayerTableBoot(unsigned short table, char seat, int flag1, int flag2)
{
    return Request(kStartGames, table, BT_TABLE, [&](QVL_Cmd* c) {
        // Packs the seat and both flags into the one 32-bit value that the CM_PLAYER_TABLE_BOOT
        // case takes apart. Each flag has a single byte there, so it must lie between 0 and 255.
        c->SetCommand_LW(CM_PLAYER_TABLE_BOOT, PackTableBoot(seat, flag1, flag2), table);
    });
}

int QVL_LobbyComm::Snd_MatchStart(unsigned short table, unsigned short count, unsigned int* ids, unsigned short word)
{
    // For the match requests ids must point to at least count entries; nothing here checks it.
    return RequestUp(kStartGames, [&](QVL_Cmd* c) { c->SetCommand_AL2W(CM_MATCH_START, count, ids, table, word); });
}

int QVL_LobbyComm::Snd_MatchCancelled(unsigned short table, unsigned short count, unsigned int* ids)
{
    return RequestUp(kStartGames, [&](QVL_Cmd* c) { c->SetCommand_ALW(CM_MATCH_CANCELLED, count, ids, table); });
}

int QVL_LobbyComm::Snd_MatchFinished(unsigned short table, unsigned short count, unsigned int* ids,
                                     unsigned short* scores, unsigned short word)
{
    return RequestUp(kStartGames, [&](QVL_Cmd* c) {
        // The count is written twice, once before the ids and once before the scores, so both
        // arrays need that many entries, and a score belongs to the id at the same index.
        c->SetCommand_AL2WAW(CM_MATCH_FINISHED, count, ids, table, word, count, scores);
    });
}

int QVL_LobbyComm::Snd_MatchSave(unsigned short table, unsigned short count, unsigned int* ids, int word2, int word3,
                                 int length, char* data)
{
    return RequestUp(kStartGames, [&](QVL_Cmd* c) {
        // The saved state may be binary and travels with its length. The length must not be
        // negative, since the cast would turn -1 into 4294967295 bytes.
        c->SetCommand_BAL3W(CM_MATCH_SAVE, uint32_t(length), data, count, ids, table, uint16_t(word2), uint16_t(word3));
    });
}

int QVL_LobbyComm::Snd_MatchRestore(unsigned short table, unsigned short count, unsigned int* ids)
{
    return RequestUp(kStartGames, [&](QVL_Cmd* c) { c->SetCommand_ALW(CM_MATCH_RESTORE, count, ids, table); });
}

int QVL_LobbyComm::Snd_MatchQuery(unsigned short table, unsigned int value)
{
    return RequestUp(kStartGames, [&](QVL_Cmd* c) { c->SetCommand_LW(CM_MATCH_QUERY, value, table); });
}

int QVL_LobbyComm::Snd_MatchComplete(unsigned short table, unsigned short count, unsigned int* ids,
                                     unsigned short* scores)
{
    // Same layout as CM_MATCH_FINISHED, with 0 where that command carries its extra word.
    return RequestUp(kStartGames,
                     [&](QVL_Cmd* c) { c->SetCommand_AL2WAW(CM_MATCH_COMPLETE, count, ids, table, 0, count, scores); });
}

int QVL_LobbyComm::Snd_ReportScore(unsigned short table, char* text)
{
    // A score goes to the room, where other lobby clients read it in their CM_REPORT_SCORE case.
    // Snd_ReportResult below sends the same fields upstream instead.
    return Request(0, kRoom, BT_ROOM, [&](QVL_Cmd* c) { c->SetCommand_SW(CM_REPORT_SCORE, text, table); });
}

int QVL_LobbyComm::Snd_ReportResult(unsigned short table, char* text)
{
    return RequestUp(0, [&](QVL_Cmd* c) { c->SetCommand_SW(CM_REPORT_RESULT, text, table); });
}

int QVL_LobbyComm::Snd_TableChatBufferLen(unsigned int table, unsigned int length)
{
    // My id is sent along with the table because the receiver has to know whose text length this
    // is; DeliverChatLen gets the command on the other side.
    return Request(0, table, BT_TABLE, [&](QVL_Cmd* c) { c->SetCommand_3L(CM_TABLE_CHAT_LEN, table, m_MyId, length); });
}

int QVL_LobbyComm::Snd_MovePlayerAtTable(unsigned int table, int value1, int value2)
{
    return RequestUp(
        0, [&](QVL_Cmd* c) { c->SetCommand_3L(CM_MOVE_PLAYER_AT_TABLE, table, uint32_t(value1), uint32_t(value2)); });
}

int QVL_LobbyComm::Snd_SetChair(unsigned short table, int value1, int value2)
{
    // Negative values survive the trip: -1 is sent as 0xFFFFFFFF and the CM_SET_CHAIR case casts
    // it back to int.
    return Request(0, kRoom, BT_ROOM,
                   [&](QVL_Cmd* c) { c->SetCommand_2LW(CM_SET_CHAIR, uint32_t(value1), uint32_t(value2), table); });
}

int QVL_LobbyComm::Snd_GetNewRandomNumbers(unsigned short table, unsigned short count, unsigned int tag)
{
    // Table and count are widened to 32 bits, so the command is three plain 32-bit values.
    return RequestUp(0, [&](QVL_Cmd* c) { c->SetCommand_3L(CM_GET_RANDOM_NUMBERS, table, count, tag); });
}

int QVL_LobbyComm::Snd_CallDatabase(unsigned int table, char* text, short word)
{
    return RequestUp(0, [&](QVL_Cmd* c) { c->SetCommand_S2LW(CM_CALL_DATABASE, text, table, m_MyId, uint16_t(word)); });
}

int QVL_LobbyComm::Snd_GetDirectory(unsigned int tag, unsigned int peer, const char* folder)
{
    // The special peer id is replaced by the upstream server's real id; any other value addresses
    // that player directly. My id comes before the tag here, while Snd_DeleteFileFrom writes the
    // tag first.
    return Request(0, peer == kToServer ? m_UpstreamId : peer, BT_DIRECT,
                   [&](QVL_Cmd* c) { c->SetCommand_S2L(CM_GET_DIRECTORY, folder, m_MyId, tag); });
}

int QVL_LobbyComm::Snd_DeleteFileFrom(unsigned int tag, unsigned int peer, const char* name)
{
    // Files can be deleted only on the server. A request that names a player is dropped with 0 and
    // nothing is sent.
    if (peer != kToServer)
        return 0;
    return RequestUp(0, [&](QVL_Cmd* c) { c->SetCommand_S2L(CM_DELETE_FILE_FROM, name, tag, m_MyId); });
}

// ---------------------------------------------------------------------------------------------------------
// File-transfer hooks

int QVL_LobbyComm::HandleFileTransferError(_Transfer_File* t)
{
    // The client role deals with the error first and its result is returned unchanged. The
    // transfer is read again afterwards, so that call must not free it.
    const int result = QVL_ClientComm::HandleFileTransferError(t);
    // Only a transfer with a tag is reported to the window; one with tag 0 ends with the client
    // role's handling.
    if (t && t->tag && m_pLobbyCallback)
        m_pLobbyCallback->OnFileXferComplete(t->tag, t->peerId, XFER_RESPONSE_FAILED, t->sending, t->remoteName,
                                             t->text1, t->text2, (long long)t->fileTime);
    return result;
}

const char* QVL_LobbyComm::HandleSetFilePath(bool sending, uint32_t tag)
{
    // A tagged transfer takes its folder from the window. Tag 0, or no callback, leaves the choice
    // to the client role.
    if (tag && m_pLobbyCallback)
        return m_pLobbyCallback->OnSetFileTransferPath(int(tag));
    return QVL_ClientComm::HandleSetFilePath(sending, tag);
}

// Null means there is no description. Anything else belongs to the callback and has to be given
// back through HandleFreeMemory with the same tag, not freed directly.
char* QVL_LobbyComm::HandleGetFileDescription(uint32_t tag, const char* path)
{
    return m_pLobbyCallback ? m_pLobbyCallback->OnGetDescription(int(tag), path) : nullptr;
}

void QVL_LobbyComm::HandleFreeMemory(uint32_t tag, char* memory)
{
    if (m_pLobbyCallback)
        m_pLobbyCallback->OnFreeMemory(int(tag), memory);
}

const char* QVL_LobbyComm::HandleGetLocalFilename(uint32_t tag, const char* name, const char* description, int64_t size,
                                                  uint32_t from)
{
    // Without a callback there is nobody to choose a name, and the result is null.
    return m_pLobbyCallback ? m_pLobbyCallback->OnGetLocalFilename(int(tag), name, description, size, int(from))
                            : nullptr;
}

// The empty body replaces the inherited version: a listing needs no preparation here because each
// entry is passed on as it comes.
void QVL_LobbyComm::Initialize_GetDirectory(uint32_t, uint32_t, const char*) {}

void QVL_LobbyComm::Process_GetDirectoryEntry(uint32_t tag, uint32_t to, int number, const char* path, const char* name,
                                              int64_t fileTime)
{
    // A listing asked for by another player is left to the basic layer, which is called directly
    // and not through the client role. An id of 0 or my own means the listing is for this window.
    if (to != 0 && to != m_MyId) {
        QVL_Comm_Api::Process_GetDirectoryEntry(tag, to, number, path, name, fileTime);
        return;
    }
    if (!m_pLobbyCallback)
        return;
    // An entry without a name is passed on with its number and path but no description or time. It
    // has to leave before the code below, which appends the name to a path.
    if (!name) {
        m_pLobbyCallback->OnGetDirectory(int(tag), path, number, nullptr, nullptr, 0);
        return;
    }
    char* description = nullptr;
    // The description is looked up by full path, so "maps" and "a.txt" become "maps/a.txt"; a
    // folder that already ends in a slash gets no second one. Without a folder the entry is still
    // reported, with a null description.
    if (const char* directory = HandleSetFilePath(true, tag)) {
        QByteArray full(directory);
        if (!full.endsWith('/'))
            full += '/';
        full += name;
        description = HandleGetFileDescription(tag, full.constData());
    }
    // The description is valid only during this call, because it is given back right after. A
    // callback that wants to keep it must copy it.
    m_pLobbyCallback->OnGetDirectory(int(tag), path, number, name, description, (long long)fileTime);
    if (description)
        HandleFreeMemory(tag, description);
}
