// The lobby role against the loopback test server on 127.0.0.1: every sender under a set of permission words
// (what the server receives, or that nothing was sent), the cool-downs on the comm clock, and incoming
// commands pushed by the server.
#include "FileTransfer.h"
#include "QVL_Cmd.h"
#include "QVL_CommandIds.h"
#include "QVL_LobbyComm.h"
#include "QVL_Packet.h"
#include "QVL_RecordingCallbacks.h"
#include "QVL_RoleRig.h"
#include "QVL_RoleTestKit.h"

#include <QtTest>

#include <functional>

namespace
{

// Also the literal written in the scenario and in the expected lines, so a change here must be
// made in those texts too.
constexpr uint32_t kMe = 1001;
constexpr uint32_t kOther = 42;
// As the target of a directory or delete request this means the server. The packet does not carry
// this value: the expected lines show the server's own id.
constexpr uint32_t kToServer = 0xFFFFFFFFu;

// Logged in as `me` with permissions 1 in a room with an idle limit of 30 minutes.
QByteArray Scenario(uint32_t me = kMe)
{
    // The replacement at the end changes each 1001 in the text, which is the id in the login grant
    // and in the room entry; no other number in the scenario may contain those digits. In the
    // grant, 528 (0x210) is the lobby type and the 1 after it the permission word. The 30 in the
    // room information is the idle limit in minutes.
    return QByteArray(R"({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Backgammon 1", 1001, 528, 1, 5, 6, 7] },
      { "cmd": "CM_ROOM_INFO", "args": ["room-7", "", "", [], [], [], 300, 1, 1999, 30, 2] } ] },
  { "on": "CM_ENTER_ROOM", "send": [ { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": [1001, 16] } ] },
  { "on": "CM_CHAT", "echo": "sender" } ] })")
        .replace("1001", QByteArray::number(me));
}

// At namespace scope, so the sender lambdas can use it without a capture. The match senders are
// told the count, 2, and each id becomes one long of the command.
unsigned int kIds[2] = {1001, 1002};
// The scores follow the fixed shorts: Snd_MatchFinished gives 17, 9, 5, 3, that is table, last
// argument and both scores. Snd_MatchComplete has no such argument and sends 0 in its place.
unsigned short kScores[2] = {5, 3};
// Shows the two meanings of the length argument: Snd_GameMessage with length 0 sends the whole
// text, and Snd_GameMessage2 with length 2 sends just "da".
char kGameData[] = "data";
// Snd_MatchSave is given its length, 3, which does not show up among the numbers of the command.
char kSaved[] = "abc";

// One sender with the permission bits it needs (any of them; 0: none) and what the server must receive:
// one QVL_LoggedCommand line per command, with %S for the server's id and %D for the comm date.
struct SenderRow {
    const char* name;
    // One matching bit is enough. BootUser has 0x12000, so a word with either 0x2000 or 0x10000
    // may send.
    uint32_t needAny;
    // The return value is not looked at by senders(); what counts is what reaches the server.
    std::function<int(QVL_LobbyComm&)> send;
    // An empty list means that nothing may arrive even when the permissions are met, as in the row
    // that deletes a file from a player.
    QStringList expected;
    bool soundCoolDown = false; // wait out the sound cool-down before each call
};

// In the expected lines, to and kind show how the packet is addressed. Kind 0x0 goes to one id,
// the server's or a player's. Kind 0x1 is for the room and has 0 as its target, and kind 0x2 is
// for a table and has the table number, 17. The friend relays use 0xa0 with target 0.
// Snd_SystemOptions picks its route by its options: 0x10000 goes to the server alone, 0x100 goes
// out as kind 0xb0 with the sender's id as target.
QList<SenderRow> SenderRows()
{
    using C = QVL_LobbyComm;
    // Numbers are logged unsigned, so a negative seat or step shows as its 16-bit value: -1 is
    // 65535 and -3 is 65533. Snd_PlayerTableBoot packs three arguments into one long: seat -2 is
    // the byte 0xFE, flag 1 is shifted by 8 and flag 7 by 16, giving 0x701FE or 459262.
    // SetLobbyType(0x210) sends 512, since bit 0x10 is taken out. A table sound carries the
    // character code of its key, 52 for '4', and the key's text.
    return {
        // The client role's senders.
        {"Snd_Ask2EnterRoom visible",
         0x1,
         [](C& c) { return c.Snd_Ask2EnterRoom(0); },
         {"CM_ENTER_ROOM longs=1001 to=%S kind=0x0"}},
        {"Snd_Ask2EnterRoom invisible",
         0x1,
         [](C& c) { return c.Snd_Ask2EnterRoom(1); },
         {"CM_ENTER_ROOM_INVISIBLE longs=1001 to=%S kind=0x0"}},
        {"Snd_SetChatOptions",
         0x1,
         [](C& c) { return c.Snd_SetChatOptions(0x123456, 0x110); },
         {"CM_CHAT_OPTIONS longs=1001,1193046 shorts=272 to=%S kind=0x0"}},
        {"Snd_FlagMessage",
         0x1000,
         [](C& c) { return c.Snd_FlagMessage(kOther, const_cast<char*>("behave")); },
         {"CM_FLAG_MESSAGE strings=\"me\",\"behave\" longs=1001 to=42 kind=0x0"}},
        {"Snd_RoomMessage",
         0x1000,
         [](C& c) { return c.Snd_RoomMessage(const_cast<char*>("note")); },
         {"CM_ROOM_MESSAGE strings=\"note\" to=%S kind=0x0"}},
        {"Snd_GetIpAddy",
         0x4000000,
         [](C& c) { return c.Snd_GetIpAddy(kOther); },
         {"CM_GET_IP_ADDRESS longs=42 to=%S kind=0x0"}},
        {"Snd_GetPing", 0x4000, [](C& c) { return c.Snd_GetPing(kOther); }, {"CM_GET_PING longs=42 to=%S kind=0x0"}},
        {"Snd_TimeStamp", 0x400, [](C& c) { return c.Snd_TimeStamp(); }, {"CM_TIME_STAMP to=%S kind=0x0"}},
        {"Snd_SystemOptions server byte",
         0x1,
         [](C& c) { return c.Snd_SystemOptions(0x10000, 0x10000); },
         {"CM_SYSTEM_OPTIONS longs=1001,65536,65536 to=%S kind=0x0"}},
        {"Snd_SystemOptions everywhere",
         0x1,
         [](C& c) { return c.Snd_SystemOptions(0x100, 0); },
         {"CM_SYSTEM_OPTIONS longs=1001,256,0 to=1001 kind=0xb0"}},
        {"Snd_ReInitializeLobby",
         0x10000000,
         [](C& c) { return c.Snd_ReInitializeLobby(); },
         {"CM_REINITIALIZE_LOBBY to=%S kind=0x0"}},
        // Chat, sound, seats and game messages.
        {"Snd_Chat",
         0x8,
         [](C& c) { return c.Snd_Chat("hi", 5); },
         {"CM_CHAT strings=\"me\",\"hi\" longs=1001,5 shorts=6 long64s=\"%D\" to=0 kind=0x1"}},
        {"Snd_TableChat",
         0x8,
         [](C& c) { return c.Snd_TableChat("gl", 5, 17); },
         {"CM_TABLE_CHAT strings=\"me\",\"gl\" longs=1001,5 shorts=6,17 long64s=\"%D\" to=17 kind=0x2"}},
        {"Snd_PlayUserSound",
         0x8,
         [](C& c) { return c.Snd_PlayUserSound('4', 5, 17); },
         {"CM_TABLE_SOUND strings=\"me\",\"<Bird> (Alt+4)\" longs=1001,52 shorts=6,17 long64s=\"%D\" to=17 kind=0x2"},
         true},
        {"Snd_SitAtTable",
         0x6,
         [](C& c) { return c.Snd_SitAtTable(17, -1); },
         {"CM_SIT_AT_TABLE longs=1001 shorts=17,65535 to=0 kind=0x1"}},
        {"Snd_ThumbsUpAtTable",
         0x4,
         [](C& c) { return c.Snd_ThumbsUpAtTable(17, 1); },
         {"CM_THUMBS_UP_AT_TABLE longs=1001 shorts=17,1 to=0 kind=0x1"}},
        {"Snd_StartGameAtTable",
         0x4,
         [](C& c) { return c.Snd_StartGameAtTable(17, -2); },
         {"CM_START_GAME_AT_TABLE longs=1001 shorts=17,65534 to=0 kind=0x1"}},
        {"Snd_GameMessage",
         0x6,
         [](C& c) { return c.Snd_GameMessage(17, 1, 2, kGameData, 0); },
         {"CM_GAME_MESSAGE strings=\"data\" longs=1,2 shorts=17 to=17 kind=0x2"}},
        {"Snd_GameMessage2",
         0x6,
         [](C& c) { return c.Snd_GameMessage2(kOther, 17, 1, 2, kGameData, 2); },
         {"CM_GAME_MESSAGE strings=\"da\" longs=1,2 shorts=17 to=42 kind=0x0"}},
        {"Snd_UnsitAtTable",
         0x6,
         [](C& c) { return c.Snd_UnsitAtTable(17); },
         {"CM_UNSIT_AT_TABLE longs=1001 shorts=17 to=0 kind=0x1"}},
        // Moderation and room requests.
        {"ClearChat", 0x400, [](C& c) { return c.ClearChat(); }, {"CM_CLEAR_CHAT strings=\"me\" to=0 kind=0x1"}},
        {"SetGreet",
         0x800,
         [](C& c) { return c.SetGreet("welcome"); },
         {"CM_SET_GREET strings=\"welcome\" to=%S kind=0x0"}},
        {"UnSetGreet", 0x800, [](C& c) { return c.UnSetGreet(); }, {"CM_UNSET_GREET to=%S kind=0x0"}},
        {"SilenceRoom", 0x8000, [](C& c) { return c.SilenceRoom(); }, {"CM_SILENCE_ROOM to=%S kind=0x0"}},
        {"UnSilenceRoom", 0x8000, [](C& c) { return c.UnSilenceRoom(); }, {"CM_UNSILENCE_ROOM to=%S kind=0x0"}},
        {"GagUser",
         0x2000,
         [](C& c) { return c.GagUser(const_cast<char*>("bob"), const_cast<char*>("spam"), 300); },
         {"CM_GAG_USER strings=\"bob\",\"spam\" longs=300 to=%S kind=0x0"}},
        {"FriendsGagUser",
         0x10000000,
         [](C& c) { return c.FriendsGagUser(const_cast<char*>("bob"), const_cast<char*>("spam"), 60); },
         {"CM_FRIENDS_GAG_USER strings=\"bob\",\"spam\" longs=60 to=%S kind=0x0"}},
        {"BootUser",
         0x12000,
         [](C& c) { return c.BootUser(const_cast<char*>("bob"), const_cast<char*>("rude"), 0); },
         {"CM_BOOT_USER strings=\"bob\",\"rude\" longs=0 to=%S kind=0x0"}},
        {"GetIpAddy",
         0x4000000,
         [](C& c) { return c.GetIpAddy(kOther); },
         {"CM_GET_IP_ADDRESS longs=42 to=%S kind=0x0"}},
        {"GetPing", 0x4000, [](C& c) { return c.GetPing(kOther); }, {"CM_GET_PING longs=42 to=%S kind=0x0"}},
        {"TimeStamp", 0x400, [](C& c) { return c.TimeStamp(); }, {"CM_TIME_STAMP to=%S kind=0x0"}},
        {"Snd_Ask2BanNick",
         0x40000,
         [](C& c) { return c.Snd_Ask2BanNick(const_cast<char*>("bob"), const_cast<char*>("why")); },
         {"CM_ASK_BAN_NICK strings=\"bob\",\"why\" to=%S kind=0x0"}},
        {"Snd_Ask2SetPlayerLevel",
         0x10000000,
         [](C& c) { return c.Snd_Ask2SetPlayerLevel(const_cast<char*>("bob"), 3, 1, 2, 3); },
         {"CM_ASK_SET_PLAYER_LEVEL strings=\"bob\" longs=3 shorts=1,2,3 to=%S kind=0x0"}},
        {"Snd_Ask2SetEventIcon",
         0x40000,
         [](C& c) { return c.Snd_Ask2SetEventIcon(const_cast<char*>("bob"), 9); },
         {"CM_ASK_SET_EVENT_ICON strings=\"bob\" longs=9 to=%S kind=0x0"}},
        {"Snd_Ask2SetEventFlag",
         0x1040000,
         [](C& c) { return c.Snd_Ask2SetEventFlag(const_cast<char*>("bob"), 2); },
         {"CM_ASK_SET_EVENT_FLAG strings=\"bob\" longs=2 to=%S kind=0x0"}},
        {"Snd_Ask4EventIconCount",
         0x40000,
         [](C& c) { return c.Snd_Ask4EventIconCount(); },
         {"CM_ASK_EVENT_ICON_COUNT to=%S kind=0x0"}},
        {"Snd_Ask2RestoreAllIcons",
         0x10000000,
         [](C& c) { return c.Snd_Ask2RestoreAllIcons(0); },
         {"CM_ASK_RESTORE_ALL_ICONS longs=0 to=%S kind=0x0"}},
        {"Snd_Ask2RestoreBefore",
         0x10000000,
         [](C& c) { return c.Snd_Ask2RestoreBefore(const_cast<char*>("2024-01-01")); },
         {"CM_ASK_RESTORE_BEFORE strings=\"2024-01-01\" to=%S kind=0x0"}},
        {"Snd_Ask2RestoreSince",
         0x10000000,
         [](C& c) { return c.Snd_Ask2RestoreSince(const_cast<char*>("2024-02-02")); },
         {"CM_ASK_RESTORE_SINCE strings=\"2024-02-02\" to=%S kind=0x0"}},
        {"Snd_Ask2RestoreFlags",
         0x10000000,
         [](C& c) { return c.Snd_Ask2RestoreFlags(); },
         {"CM_ASK_RESTORE_FLAGS to=%S kind=0x0"}},
        {"Snd_Ask2Promote",
         0x12000000,
         [](C& c) { return c.Snd_Ask2Promote(const_cast<char*>("bob"), const_cast<char*>("Captain")); },
         {"CM_ASK_PROMOTE strings=\"bob\",\"Captain\" to=%S kind=0x0"}},
        {"Snd_Ask2SetWinnerType",
         0x12000000,
         [](C& c) { return c.Snd_Ask2SetWinnerType(const_cast<char*>("bob"), const_cast<char*>("gold")); },
         {"CM_ASK_SET_WINNER_TYPE strings=\"bob\",\"gold\" to=%S kind=0x0"}},
        {"Snd_GetPlayerLevel",
         0x10000000,
         [](C& c) { return c.Snd_GetPlayerLevel(const_cast<char*>("bob")); },
         {"CM_GET_PLAYER_LEVEL strings=\"bob\" to=%S kind=0x0"}},
        {"Snd_GetMaxFriends",
         0x10000000,
         [](C& c) { return c.Snd_GetMaxFriends(const_cast<char*>("bob")); },
         {"CM_GET_MAX_FRIENDS strings=\"bob\" to=%S kind=0x0"}},
        {"Snd_SetMaxFriends",
         0x10000000,
         [](C& c) { return c.Snd_SetMaxFriends(const_cast<char*>("bob"), 50); },
         {"CM_SET_MAX_FRIENDS strings=\"bob\" longs=50 to=%S kind=0x0"}},
        {"TarquelSpeak",
         0x200000,
         [](C& c) { return c.TarquelSpeak("Hello all", 7); },
         {"CM_PERSONA_SPEAK strings=\"Hello all\" to=%S kind=0x0"}},
        {"Snd_PlayerMessage",
         0x1000,
         [](C& c) { return c.Snd_PlayerMessage(const_cast<char*>("note"), 1); },
         {"CM_PLAYER_MESSAGE strings=\"note\" shorts=1 to=%S kind=0x0"}},
        {"Snd_GagTable",
         0x1000,
         [](C& c) { return c.Snd_GagTable(17, 1); },
         {"CM_GAG_TABLE longs=17,1 to=17 kind=0x2"}},
        {"SetLobbyType",
         0x400000,
         [](C& c) { return c.SetLobbyType(0x210); },
         {"CM_SET_LOBBY_TYPE longs=512 to=0 kind=0x1"}},
        {"Snd_Ask2MoveNode",
         0x400000,
         [](C& c) { return c.Snd_Ask2MoveNode(kOther, -3, 5); },
         {"CM_ASK_MOVE_NODE longs=42 shorts=65533,5 to=%S kind=0x0"}},
        {"Snd_AskWhereIs",
         0x80,
         [](C& c) { return c.Snd_AskWhereIs(const_cast<char*>("bob")); },
         {"CM_ASK_WHERE_IS strings=\"bob\" longs=1001 to=%S kind=0x0"}},
        {"Snd_AskRatings",
         0x80,
         [](C& c) { return c.Snd_AskRatings(const_cast<char*>("bob")); },
         {"CM_ASK_RATINGS strings=\"bob\" longs=1001 to=%S kind=0x0"}},
        {"Snd_RequestResults", 0, [](C& c) { return c.Snd_RequestResults(); }, {"CM_REQUEST_RESULTS to=%S kind=0x0"}},
        // Friend relays.
        {"Snd_Ask2AddFriend",
         0x10,
         [](C& c) { return c.Snd_Ask2AddFriend(const_cast<char*>("bob"), const_cast<char*>("Pals")); },
         {"CM_ASK_ADD_FRIEND strings=\"bob\",\"Pals\" to=0 kind=0xa0"}},
        {"Snd_Ask2RemoveFriend",
         0x10,
         [](C& c) { return c.Snd_Ask2RemoveFriend(const_cast<char*>("bob")); },
         {"CM_ASK_REMOVE_FRIEND strings=\"bob\" to=0 kind=0xa0"}},
        {"Snd_Ask2RemoveFriendId",
         0x10,
         [](C& c) { return c.Snd_Ask2RemoveFriendId(kOther); },
         {"CM_ASK_REMOVE_FRIEND_ID longs=42 to=0 kind=0xa0"}},
        {"Snd_Ask2Block",
         0x10,
         [](C& c) { return c.Snd_Ask2Block("bob"); },
         {"CM_ASK_BLOCK strings=\"bob\" to=0 kind=0xa0"}},
        {"Snd_Ask2UnBlock",
         0x10,
         [](C& c) { return c.Snd_Ask2UnBlock(const_cast<char*>("bob")); },
         {"CM_ASK_UNBLOCK strings=\"bob\" to=0 kind=0xa0"}},
        {"Snd_Ask2Ignore",
         0x10,
         [](C& c) { return c.Snd_Ask2Ignore("bob"); },
         {"CM_ASK_IGNORE strings=\"bob\" to=0 kind=0xa0"}},
        {"Snd_Ask2UnIgnore",
         0x10,
         [](C& c) { return c.Snd_Ask2UnIgnore(const_cast<char*>("bob")); },
         {"CM_ASK_UNIGNORE strings=\"bob\" to=0 kind=0xa0"}},
        // Table, match and game-host requests.
        {"Snd_OptionsChanged room",
         0x1,
         [](C& c) { return c.Snd_OptionsChanged(0x30, 17, 1, 2, 1); },
         {"CM_OPTIONS_CHANGED longs=48 shorts=17,1,2 to=0 kind=0x1"}},
        {"Snd_OptionsChanged table",
         0x1,
         [](C& c) { return c.Snd_OptionsChanged(0x30, 17, 1, 2, 0); },
         {"CM_OPTIONS_CHANGED longs=48 shorts=17,1,2 to=17 kind=0x2"}},
        {"Snd_PlayerTableBoot",
         0x4,
         [](C& c) { return c.Snd_PlayerTableBoot(17, -2, 1, 7); },
         {"CM_PLAYER_TABLE_BOOT longs=459262 shorts=17 to=17 kind=0x2"}},
        {"Snd_MatchStart",
         0x4,
         [](C& c) { return c.Snd_MatchStart(17, 2, kIds, 9); },
         {"CM_MATCH_START longs=1001,1002 shorts=17,9 to=%S kind=0x0"}},
        {"Snd_MatchCancelled",
         0x4,
         [](C& c) { return c.Snd_MatchCancelled(17, 2, kIds); },
         {"CM_MATCH_CANCELLED longs=1001,1002 shorts=17 to=%S kind=0x0"}},
        {"Snd_MatchFinished",
         0x4,
         [](C& c) { return c.Snd_MatchFinished(17, 2, kIds, kScores, 9); },
         {"CM_MATCH_FINISHED longs=1001,1002 shorts=17,9,5,3 to=%S kind=0x0"}},
        {"Snd_MatchSave",
         0x4,
         [](C& c) { return c.Snd_MatchSave(17, 2, kIds, 4, 5, 3, kSaved); },
         {"CM_MATCH_SAVE strings=\"abc\" longs=1001,1002 shorts=17,4,5 to=%S kind=0x0"}},
        {"Snd_MatchRestore",
         0x4,
         [](C& c) { return c.Snd_MatchRestore(17, 2, kIds); },
         {"CM_MATCH_RESTORE longs=1001,1002 shorts=17 to=%S kind=0x0"}},
        {"Snd_MatchQuery",
         0x4,
         [](C& c) { return c.Snd_MatchQuery(17, 8); },
         {"CM_MATCH_QUERY longs=8 shorts=17 to=%S kind=0x0"}},
        {"Snd_MatchComplete",
         0x4,
         [](C& c) { return c.Snd_MatchComplete(17, 2, kIds, kScores); },
         {"CM_MATCH_COMPLETE longs=1001,1002 shorts=17,0,5,3 to=%S kind=0x0"}},
        {"Snd_ReportScore",
         0,
         [](C& c) { return c.Snd_ReportScore(17, const_cast<char*>("3-1")); },
         {"CM_REPORT_SCORE strings=\"3-1\" shorts=17 to=0 kind=0x1"}},
        {"Snd_ReportResult",
         0,
         [](C& c) { return c.Snd_ReportResult(17, const_cast<char*>("won")); },
         {"CM_REPORT_RESULT strings=\"won\" shorts=17 to=%S kind=0x0"}},
        {"Snd_TableChatBufferLen",
         0,
         [](C& c) { return c.Snd_TableChatBufferLen(17, 40); },
         {"CM_TABLE_CHAT_LEN longs=17,1001,40 to=17 kind=0x2"}},
        {"Snd_MovePlayerAtTable",
         0,
         [](C& c) { return c.Snd_MovePlayerAtTable(17, 1, 2); },
         {"CM_MOVE_PLAYER_AT_TABLE longs=17,1,2 to=%S kind=0x0"}},
        {"Snd_SetChair",
         0,
         [](C& c) { return c.Snd_SetChair(17, 1, 2); },
         {"CM_SET_CHAIR longs=1,2 shorts=17 to=0 kind=0x1"}},
        {"Snd_GetNewRandomNumbers",
         0,
         [](C& c) { return c.Snd_GetNewRandomNumbers(17, 6, 99); },
         {"CM_GET_RANDOM_NUMBERS longs=17,6,99 to=%S kind=0x0"}},
        {"Snd_CallDatabase",
         0,
         [](C& c) { return c.Snd_CallDatabase(17, const_cast<char*>("select"), 4); },
         {"CM_CALL_DATABASE strings=\"select\" longs=17,1001 shorts=4 to=%S kind=0x0"}},
        {"Snd_GetDirectory of the server",
         0,
         [](C& c) { return c.Snd_GetDirectory(5, kToServer, "dir"); },
         {"CM_GET_DIRECTORY strings=\"dir\" longs=1001,5 to=%S kind=0x0"}},
        {"Snd_GetDirectory of a player",
         0,
         [](C& c) { return c.Snd_GetDirectory(5, kOther, "dir"); },
         {"CM_GET_DIRECTORY strings=\"dir\" longs=1001,5 to=42 kind=0x0"}},
        {"Snd_DeleteFileFrom the server",
         0,
         [](C& c) { return c.Snd_DeleteFileFrom(5, kToServer, "x.txt"); },
         {"CM_DELETE_FILE_FROM strings=\"x.txt\" longs=5,1001 to=%S kind=0x0"}},
        {"Snd_DeleteFileFrom a player", 0, [](C& c) { return c.Snd_DeleteFileFrom(5, kOther, "x.txt"); }, {}},
    };
}

// A lobby role logged in over a real loopback connection, already in the room, with the calls to
// its window recorded. The tests drive the client through comm, read its window from cb.log and
// see the server's side through received(). Time passes for both sides only through tick().
class Session
{
public:
    // Each step of the chain needs the one before it: the server must be up, the login must have
    // initialised the lobby, and only then can the room be entered. The first step that fails ends
    // the chain and leaves ok false.
    explicit Session(uint32_t me = kMe) : rig(Scenario(me)), comm(&cb)
    {
        // Otherwise the window could allow Snd_Ask2MoveNode without 0x400000, and senders()
        // expects nothing to be sent in that case.
        cb.mayMoveModeratedNode = false;
        // Broadcasts go out only once the connection has a room status.
        ok = rig.ok() && rig.start(comm, "me", "secret") == 0 &&
             rig.until([&] { return cb.log.count("InitializeLobby") == 1; }) && comm.Snd_Ask2EnterRoom(0) > 0 &&
             rig.until([&] { return cb.log.count("Msg_StartLobby") == 1; });
    }
    // The destructor body runs while all members still exist. The rig is destroyed after comm, so
    // it has to let go of the pointer here.
    ~Session() { rig.forget(&comm); }

    // The server sets my permission word with a level change.
    bool setPermissions(uint32_t word) { return rig.setPermissions(comm, cb.log, word); }
    // One second on the comm clock, seen by both sides.
    void tick()
    {
        // The clock must move before the rig takes its step, or the poll would find no new second
        // to count.
        rig.clock.advance(1);
        rig.steps(1);
    }
    // What the server received from what `call` sent (heartbeats left out), as QVL_LoggedCommand lines.
    QStringList received(const std::function<void()>& call)
    {
        // Taken before the call, so commands from earlier steps are not counted as its result.
        const int mark = rig.logSize();
        const int barriers = rig.count("CM_AM_NOW_IN_LOBBY");
        call();
        // Serves as a barrier. It travels the same connection after whatever the call sent, so
        // once the server has it, the earlier commands have arrived too. An empty result therefore
        // means that nothing was sent, not that it is still on its way.
        comm.Snd_AmNowInLobby();
        QStringList out;
        // A time-out returns a text in place of an empty list, which would read as "nothing sent"
        // and let a refusal check pass.
        if (!rig.until([&] { return rig.count("CM_AM_NOW_IN_LOBBY") > barriers; }))
            return {"(barrier never arrived)"};
        for (const QJsonObject& e : rig.commandsSince(mark)) {
            const QString name = e.value("name").toString();
            // The barrier itself, keep-alives and acknowledgements are traffic of the connection
            // and not the effect of the call.
            if (name != "CM_AM_NOW_IN_LOBBY" && name != "CM_I_AM_ALIVE" && name != "CM_GENERAL_ACK")
                out << QVL_LoggedCommand(e);
        }
        return out;
    }
    // Takes a copy, so the table row keeps its placeholders for the next permission word. The
    // server's id is known only at run time. The date is the clock's present value, so this must
    // be called before the next tick() to match the time of sending.
    QStringList expand(QStringList lines)
    {
        for (QString& line : lines)
            line.replace("%S", QString::number(rig.server.GetMyId())).replace("%D", QString::number(rig.clock.now()));
        return lines;
    }

    // The order of these members matters: they are destroyed in reverse, so comm goes first, then
    // the callback it points to, and the rig with the server last.
    QVL_RoleRig rig;
    QVL_RecordingLobbyCallback cb;
    QVL_LobbyComm comm;
    // The constructor cannot end a test by itself, so it leaves its result here and each test
    // verifies it before doing anything else.
    bool ok = false;
};

} // namespace

class TestLobbyE2E : public QObject
{
    Q_OBJECT
private slots:
    // Each slot builds its own session, so cool-downs, the idle counter and permissions do not
    // carry over from one test to the next.
    void senders();
    void sitCoolDown();
    void soundCoolDown();
    void incomingPushed();
    void incomingEveryCommand();
    void idleLimitThroughThePoll();
    void moveNodeAsksTheWindow();
};

void TestLobbyE2E::senders()
{
    // All rows share this one session, and what a sender leaves behind stays for the rows after
    // it. The seat row stands before the leave row for that reason: two leaves without a tick
    // between them would block a seat.
    Session s;
    QVERIFY(s.ok);
    for (const SenderRow& row : SenderRows()) {
        for (uint32_t word : QVL_RoleRig::permissionWords(row.needAny)) {
            QVERIFY(s.setPermissions(word));
            // The sound cool-down is 2 seconds. Without the two ticks, a second allowed word would
            // find the sound still held back and receive nothing.
            if (row.soundCoolDown) {
                s.tick();
                s.tick();
            }
            // A row with needAny 0 is expected to send under any word. Otherwise one common bit
            // decides: Snd_SitAtTable needs 0x6, so 0x2 is enough and 0x1 is not.
            const bool allowed = !row.needAny || (word & row.needAny);
            const QStringList got = s.received([&] { row.send(s.comm); });
            const QStringList want = allowed ? s.expand(row.expected) : QStringList();
            // The rows run inside a single test function, so the message has to name the sender
            // and the word. The first mismatch ends the test.
            QVERIFY2(got == want, qPrintable(QStringLiteral("%1 under 0x%2:\n  got  %3\n  want %4")
                                                 .arg(row.name)
                                                 .arg(word, 0, 16)
                                                 .arg(got.join("; "), want.join("; "))));
        }
    }
}

void TestLobbyE2E::sitCoolDown()
{
    Session s;
    QVERIFY(s.ok);
    // 0x7 holds both bits of 0x6, either of which allows seats and leaves.
    QVERIFY(s.setPermissions(0x7));
    const QString sit = "CM_SIT_AT_TABLE longs=1001 shorts=3,0 to=0 kind=0x1";
    // Two leaves within a second: no seat for the next 10 seconds.
    QCOMPARE(s.received([&] {
                  // Each leave adds 10 seconds, so the cool-down stands at 20 after the two. Both
                  // leaves themselves still reach the server.
                  s.comm.Snd_UnsitAtTable(3);
                  s.comm.Snd_UnsitAtTable(3);
              }).size(),
             2);
    // A seat is refused while the cool-down is above 10. The nine rounds try it at 20 down to 12
    // and the last tick leaves 11.
    for (int second = 0; second < 9; ++second) {
        QCOMPARE(s.received([&] { s.comm.Snd_SitAtTable(3, 0); }), QStringList());
        s.tick();
    }
    // The tenth try, at 11, is still refused. One more tick brings the cool-down to 10 and the
    // same request goes through.
    QCOMPARE(s.received([&] { s.comm.Snd_SitAtTable(3, 0); }), QStringList());
    s.tick();
    QCOMPARE(s.received([&] { s.comm.Snd_SitAtTable(3, 0); }), QStringList{sit});

    // Once the cool-down has run out, a single leave does not hold back the next seat.
    for (int second = 0; second < 10; ++second)
        s.tick();
    // The seat was taken at 10 and ten ticks have passed since. Starting from 0 matters, because a
    // leave on top of a remainder would go above 10 and block the seat again.
    QCOMPARE(s.comm.Get_SitCoolDown(), 0u);
    QCOMPARE(s.received([&] {
        s.comm.Snd_UnsitAtTable(3);
        s.comm.Snd_SitAtTable(3, 0);
    }),
             (QStringList{"CM_UNSIT_AT_TABLE longs=1001 shorts=3 to=0 kind=0x1", sit}));
}

void TestLobbyE2E::soundCoolDown()
{
    Session s;
    QVERIFY(s.ok);
    // The sound needs 0x8, which the word 1 from the login does not hold.
    QVERIFY(s.setPermissions(0xF));
    auto sound = [&] { s.comm.Snd_PlayUserSound('7', 0, 3); };
    // A second sound within 2 seconds is dropped without a word.
    QCOMPARE(s.received([&] {
                  // Both fall in the same second: the first sets the cool-down to 2 and the second
                  // is dropped, so one command arrives.
                  sound();
                  sound();
              }).size(),
             1);
    s.tick();
    // One tick leaves the cool-down at 1, which still blocks; the next brings it to 0 and the
    // sound is sent.
    QCOMPARE(s.received(sound), QStringList());
    s.tick();
    QCOMPARE(s.received(sound).size(), 1);
    // A sound held back by the cool-down shows no message, unlike one refused for a gag or a
    // missing permission.
    QCOMPARE(s.cb.log.count("Msg_ShowMessageBox"), 0);
}

void TestLobbyE2E::incomingPushed()
{
    Session s;
    QVERIFY(s.ok);
    // The seat is the low byte of the word, signed.
    QVERIFY(s.rig.push([](QVL_Packet& p) { p.NewCommand()->SetCommand_L2W(CM_START_GAME_AT_TABLE, 1002, 17, 0x01FF); },
                       BT_ROOM, 1002));
    // Seat, flag 1 and flag 2 unpacked from one word; the sender is the packet's.
    QVERIFY(s.rig.push([](QVL_Packet& p) { p.NewCommand()->SetCommand_LW(CM_PLAYER_TABLE_BOOT, 0x0701FE, 17); },
                       BT_TABLE, 1002));
    // Bit 0x10 of the stored lobby type (528 from the grant) changes only with a login grant.
    QVERIFY(s.rig.push([](QVL_Packet& p) { p.NewCommand()->SetCommand_L(CM_SET_LOBBY_TYPE, 0x200); }, BT_ROOM));
    // The three commands are handled in the order they were pushed, so once the last one is in the
    // log the two before it can be checked without waiting.
    QVERIFY(s.rig.until([&] { return s.cb.log.count("Rcv_SetLobbyType") == 1; }));
    // From 0x01FF the low byte 0xFF is read as -1; the 0x01 above it does not reach the window.
    QCOMPARE(s.cb.log.last("Rcv_StartGameAtTable")->toString(), QStringLiteral("Rcv_StartGameAtTable(1002, 17, -1)"));
    // 0x0701FE comes apart as 0xFE, read as -2, then 0x01 and 0x07: the reverse of what
    // Snd_PlayerTableBoot packs.
    QCOMPARE(s.cb.log.last("Rcv_PlayerTableBoot")->toString(),
             QStringLiteral("Rcv_PlayerTableBoot(1002, 17, -2, 1, 7)"));
    QCOMPARE(s.cb.log.last("Rcv_SetLobbyType")->toString(), QStringLiteral("Rcv_SetLobbyType(512)"));
    // The window was given 512, the value as sent, while the stored type is 0x200 with the 0x10 of
    // the login kept, so the two differ.
    QCOMPARE(s.comm.Get_LobbyType(), 0x210u);

    QVERIFY(s.rig.push([](QVL_Packet& p) { p.NewCommand()->SetCommand_L(CM_SET_LOBBY_TYPE, 0x30); }, BT_ROOM));
    QVERIFY(s.rig.until([&] { return s.cb.log.count("Rcv_SetLobbyType") == 2; }));
    // The other bits are replaced and not added: 0x200 is gone, 0x20 is new and 0x10 is still
    // there.
    QCOMPARE(s.comm.Get_LobbyType(), 0x30u);

    // A chat line from another player, and a table chat length with the packet's broadcast byte.
    QVERIFY(
        s.rig.push([](QVL_Packet& p) { p.NewCommand()->SetCommand_2SX2LW(CM_CHAT, "amy", "hello", 77, 1002, 3, 4); },
                   BT_ROOM, 1002));
    QVERIFY(s.rig.push([](QVL_Packet& p) { p.NewCommand()->SetCommand_3L(CM_TABLE_CHAT_LEN, 17, 1002, 12); }, BT_TABLE,
                       1002));
    // The chat length was pushed last, so the chat line is in the log by then as well.
    QVERIFY(s.rig.until([&] { return s.cb.log.count("Rcv_ChatLen") == 1; }));
    // The order changes between command and callback: 77 stands before the sender's id in the
    // command and comes last here.
    QCOMPARE(s.cb.log.last("Rcv_AddNewChat")->toString(),
             QStringLiteral("Rcv_AddNewChat(1002, \"amy\", \"hello\", 3, 4, 77)"));
    // The 2 is the byte of BT_TABLE, the same as kind 0x2 in the sender rows, and the final value
    // is the comm clock's time.
    QCOMPARE(s.cb.log.last("Rcv_ChatLen")->toString(),
             QStringLiteral("Rcv_ChatLen(17, 2, 1002, 12, %1)").arg(s.rig.clock.now()));
}

void TestLobbyE2E::incomingEveryCommand()
{
    // Every row of the direct feeding test, pushed by the server instead: the same calls with the same arguments.
    Session s(QVL_LobbyRowsMe);
    QVERIFY(s.ok);
    // The expected lines contain fixed dates, so the session's login must not have moved the clock
    // away from the date they were written for.
    QCOMPARE(s.rig.clock.now(), QVL_LobbyRowsDate);
    int barriers = 0;
    for (const QVL_LobbyIncomingRow& row : QVL_LobbyIncomingRows()) {
        if (row.retires)
            continue;
        // Also drops the barrier entry of the row before, so the log holds just what this row
        // causes.
        s.cb.log.clear();
        // A menu entry behind each command shows that everything before it has been handled.
        const QByteArray barrier = "barrier " + QByteArray::number(++barriers);
        // The running number gives each barrier its own text, so a menu entry that a row adds
        // itself is not taken for it.
        const QString seen = QStringLiteral("NewMenuItem(\"%1\")").arg(QString::fromLatin1(barrier));
        // The broadcast byte and the sender come from the row, since some callbacks report them.
        QVERIFY(s.rig.push([&](QVL_Packet& p) { row.build(p.NewCommand()); }, row.from.broadcast, row.from.from));
        QVERIFY(
            s.rig.push([&](QVL_Packet& p) { p.NewCommand()->SetCommand_S(CM_NEW_MENU_ITEM, barrier.constData()); }));
        // Waiting for the barrier and not for the row's own call lets rows that expect no callback
        // be tested as well.
        QVERIFY2(s.rig.until([&] { return s.cb.log.lines().contains(seen); }), row.name);
        QStringList calls = s.cb.log.lines();
        // Removes the barrier alone; what remains must equal the row's expected calls in number,
        // order and arguments.
        calls.removeAll(seen);
        QVERIFY2(calls.join(QStringLiteral("; ")) == QLatin1String(row.expected),
                 qPrintable(
                     QStringLiteral("%1:\n  got  %2\n  want %3")
                         .arg(QLatin1String(row.name), calls.join(QStringLiteral("; ")), QLatin1String(row.expected))));
    }
}

void TestLobbyE2E::idleLimitThroughThePoll()
{
    // The room information's 30 minutes, counted by the poll once a second: a chat line at second 1700 takes
    // 600 seconds off, so the window is told to close at second 2400.
    Session s;
    QVERIFY(s.ok);
    QVERIFY(s.setPermissions(0xF));
    QCOMPARE(s.comm.Get_IdleLimit(), 1800u);
    // The connection may already have counted some seconds while logging in, so the checks below
    // are relative to this value.
    const int start = s.comm.Get_IdleCounter();
    for (int second = 1; second <= 1700; ++second)
        s.tick();
    // One count per tick shows that the poll does the once-a-second work by itself, with no direct
    // call to it from the test.
    QCOMPARE(s.comm.Get_IdleCounter(), start + 1700);
    QCOMPARE(s.received([&] { s.comm.Snd_Chat("still here", 0); }).size(), 1);
    QCOMPARE(s.comm.Get_IdleCounter(), start + 1100);
    // Stops one second short of the limit of 1800, where the window must not have been told yet.
    while (s.comm.Get_IdleCounter() < 1799)
        s.tick();
    QCOMPARE(s.cb.log.count("Msg_NormalCloseWindow"), 0);
    s.tick();
    QCOMPARE(s.cb.log.count("Msg_NormalCloseWindow"), 1);
    // 1700 ticks come before the chat line and 1800 - (start + 1100) after it, 2400 - start in
    // all. With a start of 0 that is 1700 + 700. It holds only if the clock still stood at
    // QVL_LobbyRowsDate when the counting began.
    QCOMPARE(s.rig.clock.now() - QVL_LobbyRowsDate, int64_t(2400 - start));
}

void TestLobbyE2E::moveNodeAsksTheWindow()
{
    // Without 0x400000 the window decides, asked with my id.
    Session s;
    QVERIFY(s.ok);
    QVERIFY(s.setPermissions(0x1));
    // Reverses what the session's constructor set, so this time the window gives leave.
    s.cb.mayMoveModeratedNode = true;
    QCOMPARE(s.received([&] { s.comm.Snd_Ask2MoveNode(kOther, -4, 5); }),
             s.expand({"CM_ASK_MOVE_NODE longs=42 shorts=65532,5 to=%S kind=0x0"}));
    // The window is asked with the signed step -4, while the command to the server carries it as
    // 65532.
    QCOMPARE(s.cb.log.last("CanIMoveModeratedNode")->toString(), QStringLiteral("CanIMoveModeratedNode(42, -4, 1001)"));
    s.cb.mayMoveModeratedNode = false;
    // With neither the permission bit nor the window's leave, the request is not sent.
    QCOMPARE(s.received([&] { s.comm.Snd_Ask2MoveNode(kOther, 2, 5); }), QStringList());
}

// No display is needed, but an application object is: the sockets and the waiting depend on Qt's
// event handling.
QTEST_GUILESS_MAIN(TestLobbyE2E)
#include "tst_lobby_e2e.moc"
