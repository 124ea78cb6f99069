/*
 * Drives a role with commands built in memory and supplies a table of lobby commands with the
 * window calls expected for them. QVL_FeedPacket does the work: it fills a local packet and passes
 * its commands one by one to HandleCommand; the single-command helper wraps it, and the login
 * grant goes through that helper. The table's builders and expected texts share the ids, date and
 * payloads defined at the top, but the texts spell them out as literals, so the two have to be
 * changed together.
 */
#include "QVL_RoleTestKit.h"

namespace
{

// Rows use this id where the outcome depends on whose command it is. A friend add for list owner
// 77 must reach the window, while the same command for owner 1234 must not; a table chat length
// from 77 is expected to cause no call.
constexpr uint32_t kMe = QVL_LobbyRowsMe;
// The expected texts contain this value as the literal 42, so a new value here means editing those
// strings as well.
constexpr uint32_t kOther = 42;
// Shows up as 1704110400 at the end of expected calls whose command carries no time of its own,
// such as UserExit. The chat rows carry their own times, from 1700000000 on, and expect those
// instead, which shows that the two sources are not mixed up.
constexpr int64_t kRowsDate = QVL_LobbyRowsDate;

// Addressing for a table row. The to id keeps its default of 0, and the date is fixed so that the
// expected texts do not depend on when the test runs. The broadcast kind matters to some rows: the
// table chat length row passes 2 and expects it back as the second argument of Rcv_ChatLen.
QVL_FeedFrom From(uint32_t sender, uint8_t broadcast = 0)
{
    QVL_FeedFrom f;
    f.from = sender;
    f.broadcast = broadcast;
    f.date = kRowsDate;
    return f;
}

// Builders pass the element count separately. The match query row sends all three and expects [5,
// 6, 7]; the restore match row sends two and expects [5, 6].
const uint32_t kIds[3] = {5, 6, 7};
const char* const kRows[2] = {"row one", "row two"};
// Holds zero bytes in the middle and has no terminator, so it has to travel with its length of 8.
// A path that treated it as text would stop after two bytes and miss the expected eight escaped
// ones.
const char kRecord[8] = {1, 2, 0, 5, 3, 0, 0, 9};

} // namespace

// Each result overwrites the one before, so a test that cares about an earlier command's result
// should feed that command alone. A fill that adds no command gives 0 without calling the role.
// conn is handed on as it is, null included.
int QVL_FeedPacket(QVL_Comm_Api& role, const std::function<void(QVL_Packet&)>& fill, QVL_FeedFrom from, QVL_Conn* conn)
{
    // Done on each feed and before the packet is constructed, so a test needs no setup of its own
    // before its first feed.
    QVL_Packet::CreateMemoryPools();
    QVL_Packet packet;
    // The sender, date and broadcast kind are set before fill runs, so fill only has to add
    // commands.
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

// fill gets a command already added to the packet and only has to set its contents. With one
// command in the packet, the result is that command's own.
int QVL_FeedCommand(QVL_Comm_Api& role, const std::function<void(QVL_Cmd*)>& fill, QVL_FeedFrom from, QVL_Conn* conn)
{
    // Capturing fill by reference is enough, because QVL_FeedPacket calls the lambda before it
    // returns.
    return QVL_FeedPacket(
        role, [&](QVL_Packet& p) { fill(p.NewCommand()); }, from, conn);
}

// Passing myId 77 gives the role the identity the lobby rows are written for. The grant goes out
// with the default addressing of QVL_FeedFrom and a null connection.
void QVL_FeedLoginGrant(QVL_Comm_Api& role, uint32_t myId, uint32_t result, uint32_t lobbyType, const char* lobbyName,
                        uint16_t level1, uint16_t level2, uint16_t level3, const char* nick)
{
    QVL_FeedCommand(role, [&](QVL_Cmd* c) {
        // The longs go in the order my id, lobby type, result, while this function takes result
        // before lobbyType. Swapping them here would still compile, since all three are 32-bit
        // values, but the role would read its permissions from the lobby type.
        c->SetCommand_3S3L3W(CM_GRANT_LOGIN, nick, "grant text", lobbyName, myId, lobbyType, result, level1, level2,
                             level3);
    });
}

// Expected texts give numbers in decimal, so 0xFF00 in a builder appears as 65280 and 0x1F as 31.
// An empty text is a check too: the command must cause no call at all. The rows marked as retiring
// sit in the middle of the list, so a test that walks it over one connection needs a fresh one
// after each of them.
const QList<QVL_LobbyIncomingRow>& QVL_LobbyIncomingRows()
{
    // Several values are chosen to show how a field is narrowed or signed. The word 0xFFFC becomes
    // -4 in user enter and 0xFFFD becomes -3 in move tree node, but 0xFFFE stays 65534 in sit and
    // 0xFFFF stays 65535 in restore match. For player moved, 0x10011 must arrive as table 17, its
    // low 16 bits, and for table gag 0x10001 must arrive as 1.
    static const QList<QVL_LobbyIncomingRow> rows = {
        {"user exit", [](QVL_Cmd* c) { c->SetCommand_SL(CM_USER_EXIT, "bob", kOther); }, From(1),
         "UserExit(42, \"bob\", 1704110400)"},
        {"user enter",
         [](QVL_Cmd* c) {
             // The callback's order differs from the command's: the third long, 99, comes after
             // the four words, giving 31, 500, 12, 16, -4, 99. The short form further down carries
             // three words and no such long, and there the window is expected to get -4 and 0 in
             // their places, with 1 instead of 0 before the date.
             c->SetCommand_BS3L4W(CM_USER_ENTER, "bob", kRecord, 8, kOther, 0x1F, 99, 500, 12, 16, 0xFFFC);
         },
         From(1),
         "UserEnter(42, \"bob\", \"\\x01\\x02\\x00\\x05\\x03\\x00\\x00\\x09\", 8, 31, 500, 12, 16, -4, 99, 0, "
         "1704110400)"},
        {"user enter without record",
         [](QVL_Cmd* c) { c->SetCommand_BS3L4W(CM_USER_ENTER, "bob", nullptr, 0, kOther, 1, 0, 5, 6, 17, 3); }, From(1),
         "UserEnter(42, \"bob\", null, 0, 1, 5, 6, 17, 3, 0, 0, 1704110400)"},
        {"user enter short form",
         [](QVL_Cmd* c) { c->SetCommand_S2L3W(CM_USER_ENTER2, "amy", kOther, 0x11, 7, 8, 16); }, From(1),
         "UserEnter(42, \"amy\", null, 0, 17, 7, 8, 16, -4, 0, 1, 1704110400)"},
        {"menu item", [](QVL_Cmd* c) { c->SetCommand_S(CM_NEW_MENU_ITEM, "Help"); }, From(1), "NewMenuItem(\"Help\")"},
        {"menu 2 item", [](QVL_Cmd* c) { c->SetCommand_S(CM_NEW_MENU2_ITEM, "Rules"); }, From(1),
         "NewMenu2Item(\"Rules\")"},
        {"chat", [](QVL_Cmd* c) { c->SetCommand_2SX2LW(CM_CHAT, "bob", "hi", 1700000000, kOther, 0xFF00, 4); }, From(1),
         "Rcv_AddNewChat(42, \"bob\", \"hi\", 65280, 4, 1700000000)"},
        {"chat without text",
         [](QVL_Cmd* c) { c->SetCommand_2SX2LW(CM_CHAT, "bob", nullptr, 1700000000, kOther, 0xFF00, 4); }, From(1), ""},
        {"table chat",
         [](QVL_Cmd* c) { c->SetCommand_2SX2L2W(CM_TABLE_CHAT, "bob", "gl", 1700000001, kOther, 3, 4, 17); }, From(1),
         "Rcv_Add_New_Table_Chat(17, 42, \"bob\", \"gl\", 3, 4, 1700000001)"},
        {"table sound",
         [](QVL_Cmd* c) {
             // The sound key travels as a character code in a long, so '4' is expected as 52. The
             // table number is the last word of the command but the first argument of the
             // callback.
             c->SetCommand_2SX2L2W(CM_TABLE_SOUND, "bob", "<Bird> (Alt+4)", 1700000002, kOther, '4', 4, 17);
         },
         From(1), "Rcv_Add_New_Table_Sound(17, 42, \"bob\", \"<Bird> (Alt+4)\", 52, 4, 1700000002)"},
        {"table chat length", [](QVL_Cmd* c) { c->SetCommand_3L(CM_TABLE_CHAT_LEN, 17, kOther, 120); }, From(1, 2),
         "Rcv_ChatLen(17, 2, 42, 120, 1704110400)"},
        {"own table chat length", [](QVL_Cmd* c) { c->SetCommand_3L(CM_TABLE_CHAT_LEN, 17, kMe, 120); }, From(1, 2),
         ""},
        {"player moved", [](QVL_Cmd* c) { c->SetCommand_5L(CM_PLAYER_MOVED_AT_TABLE, 0x10011, 2, 0xFFFFFFFF, 4, 5); },
         From(1), "Rcv_PlayerMovedAtTable(17, 2, -1, 4, 5)"},
        {"sit", [](QVL_Cmd* c) { c->SetCommand_L2W(CM_SIT_AT_TABLE, kOther, 17, 0xFFFE); }, From(1),
         "Rcv_SitAtTable(42, 17, 65534)"},
        {"unsit", [](QVL_Cmd* c) { c->SetCommand_LW(CM_UNSIT_AT_TABLE, kOther, 17); }, From(1),
         "Rcv_UnsitAtTable(42, 17)"},
        {"thumbs up", [](QVL_Cmd* c) { c->SetCommand_L2W(CM_THUMBS_UP_AT_TABLE, kOther, 17, 1); }, From(1),
         "Rcv_ThumbsUpAtTable(42, 17, 1)"},
        // The seat is the low byte of the word, signed.
        {"start game", [](QVL_Cmd* c) { c->SetCommand_L2W(CM_START_GAME_AT_TABLE, kOther, 17, 0x01FF); }, From(1),
         "Rcv_StartGameAtTable(42, 17, -1)"},
        {"rating", [](QVL_Cmd* c) { c->SetCommand_8L(CM_PLAYER_RATING, kOther, 1, 2, 3, 4, 5, 6, 7); }, From(1),
         "Rcv_SetPlayerRating(42, 1, 2, 3, 4, 5, 6, 7)"},
        {"ranking", [](QVL_Cmd* c) { c->SetCommand_2L(CM_PLAYER_RANKING, kOther, 12); }, From(1),
         "Rcv_SetPlayerRanking(42, 12)"},
        {"game message", [](QVL_Cmd* c) { c->SetCommand_B2LW(CM_GAME_MESSAGE, 3, "abc", 9, 10, 17); }, From(kOther, 2),
         "Rcv_GameMsg(17, 42, 9, 10, \"abc\", 3)"},
        {"match query reply", [](QVL_Cmd* c) { c->SetCommand_LALW(CM_MATCH_QUERY_REPLY, 8, 3, kIds, 17); }, From(1),
         "Rcv_MatchQuery(17, 8, 3, [5, 6, 7])"},
        {"restore match", [](QVL_Cmd* c) { c->SetCommand_BAL3W(CM_RESTORE_MATCH, 2, "xy", 2, kIds, 17, 0xFFFF, 3); },
         From(1), "Rcv_RestoreMatch(17, 2, [5, 6], 65535, 2, \"xy\", 3)"},
        {"options changed", [](QVL_Cmd* c) { c->SetCommand_L3W(CM_OPTIONS_CHANGED, 0x30, 17, 1, 2); }, From(1),
         "Rcv_OptionsChanged(1, 48, 17, 1, 2)"},
        // Seat in bits 0-7 (signed), flag 1 in bits 8-15, flag 2 in bits 16-23.
        {"table boot", [](QVL_Cmd* c) { c->SetCommand_LW(CM_PLAYER_TABLE_BOOT, 0x0701FE, 17); }, From(kOther, 2),
         "Rcv_PlayerTableBoot(42, 17, -2, 1, 7)"},
        {"move tree node", [](QVL_Cmd* c) { c->SetCommand_2LW(CM_MOVE_TREE_NODE, kOther, 9, 0xFFFD); }, From(1),
         "Rcv_MoveTreeNode(42, -3, 9)"},
        {"lobby type", [](QVL_Cmd* c) { c->SetCommand_L(CM_SET_LOBBY_TYPE, 0x210); }, From(1), "Rcv_SetLobbyType(528)"},
        {"report score", [](QVL_Cmd* c) { c->SetCommand_SW(CM_REPORT_SCORE, "3-1", 17); }, From(1),
         "Rcv_ReportScore(17, \"3-1\")"},
        {"database called", [](QVL_Cmd* c) { c->SetCommand_SAS2L(CM_DATABASE_CALLED, "q", 2, kRows, 11, 22); }, From(1),
         "Rcv_OnDatabaseCalled(22, \"q\", 11, 2, [\"row one\", \"row two\"])"},
        {"set chair", [](QVL_Cmd* c) { c->SetCommand_2LW(CM_SET_CHAIR, 1, 2, 17); }, From(1),
         "Rcv_SetChair(1, 17, 1, 2)"},
        {"random numbers", [](QVL_Cmd* c) { c->SetCommand_3LAL(CM_HERE_ARE_RANDOM_NUMBERS, 1, 2, 3, 3, kIds); },
         From(1), "Rcv_HereAreRandomNumbers(1, 2, 3, [5, 6, 7], 3)"},
        {"table gag", [](QVL_Cmd* c) { c->SetCommand_2L(CM_GAG_TABLE, 17, 0x10001); }, From(1), "Rcv_TableGag(17, 1)"},
        {"user reconnected", [](QVL_Cmd* c) { c->SetCommand_L(CM_USER_RECONNECTED, kOther); }, From(1),
         "Rcv_UserReconnected(42, 1704110400); RemoveConnectingDialog()"},
        {"friend add mine",
         [](QVL_Cmd* c) { c->SetCommand_2S3L3W(CM_FRIEND_ADD, "bob", "Pals", kMe, kOther, 0x11, 16, 5, 6); }, From(1),
         "Rcv_FriendAdd(42, \"bob\", \"Pals\", 16, 17, 5, 6)"},
        {"friend add of another list",
         [](QVL_Cmd* c) { c->SetCommand_2S3L3W(CM_FRIEND_ADD, "bob", "Pals", 1234, kOther, 0x11, 16, 5, 6); }, From(1),
         ""},
        {"friend remove", [](QVL_Cmd* c) { c->SetCommand_2L(CM_FRIEND_REMOVE, kMe, kOther); }, From(1),
         "Rcv_FriendRemove(42)"},
        {"friend block", [](QVL_Cmd* c) { c->SetCommand_S3L3W(CM_FRIEND_BLOCK, "bob", kMe, kOther, 0x11, 17, 5, 6); },
         From(1), "Rcv_FriendBlock(42, \"bob\", 17, 17, 5, 6)"},
        {"friend unblock", [](QVL_Cmd* c) { c->SetCommand_2L(CM_FRIEND_UNBLOCK, kMe, kOther); }, From(1),
         "Rcv_FriendUnBlock(42)"},
        {"friend ignore", [](QVL_Cmd* c) { c->SetCommand_S3L3W(CM_FRIEND_IGNORE, "bob", kMe, kOther, 0x11, 17, 5, 6); },
         From(1), "Rcv_FriendIgnoreOrUnignore(42, 1)"},
        {"friend unignore", [](QVL_Cmd* c) { c->SetCommand_2L(CM_FRIEND_UNIGNORE, kMe, kOther); }, From(1),
         "Rcv_FriendIgnoreOrUnignore(42, 0)"},
        {"online status of another", [](QVL_Cmd* c) { c->SetCommand_LW(CM_ONLINE_STATUS, kOther, 18); }, From(1),
         "Rcv_FriendStatus(42, 18, 0)"},
        {"chat options", [](QVL_Cmd* c) { c->SetCommand_2LW(CM_CHAT_OPTIONS, kOther, 0x1020304, 0x110); }, From(1),
         "Rcv_SetChatOptions(16909060, 272)"},
        {"system options for me", [](QVL_Cmd* c) { c->SetCommand_3L(CM_SYSTEM_OPTIONS, kMe, 0x100, 0x100); }, From(1),
         "Rcv_SystemOptions(256, 256)"},
        {"system options for another", [](QVL_Cmd* c) { c->SetCommand_3L(CM_SYSTEM_OPTIONS, kOther, 0x100, 0x100); },
         From(1), ""},
        {"message with prefix", [](QVL_Cmd* c) { c->SetCommand_2SL(CM_MESSAGE, "ann", "Hello there", 1); }, From(1),
         "Msg_ShowMessageBox(\"Hello there\", \"Message From: ann\")"},
        {"message with bare nick", [](QVL_Cmd* c) { c->SetCommand_2SL(CM_MESSAGE, "ann", "Hello there", 0); }, From(1),
         "Msg_ShowMessageBox(\"Hello there\", \"ann\")"},
        {"ping info", [](QVL_Cmd* c) { c->SetCommand_S2L(CM_PING_INFO, "ann", 1, 87); }, From(1),
         "Msg_ShowMessageBox(\"Ping = 87\", \"Ping Info for: ann\")"},
        {"ip address", [](QVL_Cmd* c) { c->SetCommand_2SL(CM_IP_ADDRESS_INFO, "ann", "10.0.0.9", 0); }, From(1),
         "Msg_ShowWhiteMessageBox(\"ann : 10.0.0.9\", \"ann\")"},
        {"flag message", [](QVL_Cmd* c) { c->SetCommand_2SL(CM_FLAG_MESSAGE, "mod", "Be nice", 5); }, From(1),
         "Msg_ShowFlagMessageBox(\"Be nice\", \"Warning Flag from: mod\")"},
        {"lobby initialized", [](QVL_Cmd* c) { c->SetSimpleCommand(CM_LOBBY_INITIALIZED); }, From(1),
         "Msg_LobbyInitialized()"},
        {"disconnect", [](QVL_Cmd* c) { c->SetCommand_2S(CM_DISCONNECT, "Bye now", "Server"); }, From(1),
         "Msg_Disconnect(\"Bye now\", \"Server\")", true},
        {"disconnect unreadable", [](QVL_Cmd* c) { c->SetCommand_L(CM_DISCONNECT, 1); }, From(1),
         "Msg_Disconnect(null, null)", true},
        {"id in use", [](QVL_Cmd* c) { c->SetSimpleCommand(CM_ID_IN_USE); }, From(1), "Msg_Disconnect(null, null)",
         true},
        {"room entry granted to me", [](QVL_Cmd* c) { c->SetCommand_LW(CM_ROOM_ENTRY_GRANTED, kMe, 16); }, From(1),
         "Msg_StartLobby(); RemoveConnectingDialog()"},
        {"room entry granted to another", [](QVL_Cmd* c) { c->SetCommand_LW(CM_ROOM_ENTRY_GRANTED, kOther, 16); },
         From(1), "RemoveConnectingDialog()"},
        {"friend reset server", [](QVL_Cmd* c) { c->SetSimpleCommand(CM_FRIEND_RESET_SERVER); }, From(1),
         "Rcv_FriendResetServer()"},
        {"blockers", [](QVL_Cmd* c) { c->SetCommand_AL(CM_BLOCKERS, 3, kIds); }, From(1), "Rcv_NewBlockingMessage()"},
        // Unreadable commands reach no callback.
        {"sit of the wrong shape", [](QVL_Cmd* c) { c->SetCommand_LW(CM_SIT_AT_TABLE, kOther, 17); }, From(1), ""},
        {"chat of the wrong shape", [](QVL_Cmd* c) { c->SetCommand_2S(CM_CHAT, "bob", "hi"); }, From(1), ""},
        {"unknown id", [](QVL_Cmd* c) { c->SetCommand_L(0x7777, 1); }, From(1), ""},
    };
    // The list is built on the first call and lives until the program ends, so callers may keep
    // references to its rows.
    return rows;
}
