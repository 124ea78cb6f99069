#pragma once
// The interfaces through which the protocol roles report what arrives from their server and ask the few
// questions a send needs answered. The window that owns a role implements one of them.
//
// Conventions for every operation:
// - a text points into the received command (or a buffer of the role) and is valid only during the call;
//   keep a copy of what you need. A text may be null where the command lacked it;
// - ids are 32-bit player ids, a table is its 16-bit number, dates are comm-clock seconds;
// - message operations take (text, caption);
// - every call runs on the event-loop thread, inside the role's poll or inside a sender the window called.
//
// The operations are declared in the order of their virtual slots; implementations keep that order.

#include <cstdint>

class QVL_Conn;
class QVL_TransferFileDlgCallback;
struct RequestFileTransferStruct;

class QVL_ClientCallback
{
public:
    // The room information has been stored.
    virtual void InitializeLobby() = 0;
    // The lobby server granted the login; called before the grant is stored.
    virtual void ReInitializeLobby() = 0;
    virtual void ShowConnectingDialog() = 0;
    virtual void RemoveConnectingDialog() = 0;
    // One game file of the room information, in list order; true stops checking the remaining files.
    virtual bool CheckFileChecksum(const char* fileName, uint32_t value1, uint32_t value2, int index) = 0;
    virtual void Set_WindowText(const char* title) = 0;
    // One member present in the room. The short form has no tables record (null, length 0), moderation
    // place -4 and value 0.
    virtual void UserEnter(uint32_t id, char* nick, char* tablesRecord, int recordLength, uint32_t permissions,
                           uint16_t sortWeight, uint16_t iconNumber, uint16_t onlineStatus, short moderationPlace,
                           uint32_t value, int shortForm, long packetDate) = 0;
    virtual void Rcv_SetChatOptions(uint32_t fontKey, uint16_t chatOptions) = 0;
    // answered is 1 when the status answers a status request.
    virtual void Rcv_FriendStatus(uint32_t id, uint16_t status, int answered) = 0;
    virtual void Rcv_FriendResetServer() = 0;
    virtual void Rcv_SystemOptions(uint32_t options, uint32_t value) = 0;
    // The list of players who block me was replaced.
    virtual void Rcv_NewBlockingMessage() = 0;
    virtual void Rcv_UserReconnected(uint32_t id, long date) = 0;
    // level1 sort weight, level2 icon number, level3 maximum number of friends.
    virtual void Rcv_SetPlayerLevel(char* nick, uint32_t id, uint32_t permissions, uint16_t level1, uint16_t level2,
                                    uint16_t level3) = 0;
    // The end of a tagged request: result 0 success, 1004 transfer failed, otherwise a transfer response code
    // (whose kind then stands in the sending place).
    virtual void OnFileXferComplete(uint32_t tag, uint32_t peerId, int result, int sending, char* name1, char* name2,
                                    char* text2, long long fileTime) = 0;
    // Returns the dialog when it still exists, else null.
    virtual QVL_TransferFileDlgCallback* VerifyTransferFileDlg(QVL_TransferFileDlgCallback* dialog) = 0;
    virtual void Msg_ShowMessageBox(const char* text, const char* caption) = 0;
    // The login grant asks to log in anew.
    virtual void Msg_ReInitialize() = 0;
    // Either text may be null.
    virtual void Msg_Disconnect(const char* text, const char* caption) = 0;
    virtual void Msg_NormalCloseWindow() = 0;
    virtual void Msg_ForceCloseWindow() = 0;
    virtual void Msg_StartLobby() = 0;
    virtual void Msg_LobbyInitialized() = 0;
    virtual void Msg_ShowFlagMessageBox(const char* text, const char* caption) = 0;
    virtual void Msg_ShowWhiteMessageBox(const char* text, const char* caption) = 0;
    // Bit 31 of tagWord is set when the failed transfer was sending; the low 31 bits are its tag.
    virtual void Msg_FileTransferError(uint32_t tagWord, const char* localName) = 0;
    virtual void Msg_FileTransferComplete(uint32_t peerId, const char* localName) = 0;
};

class QVL_LobbyCallback : public QVL_ClientCallback
{
public:
    virtual void UserExit(uint32_t id, char* nick, long packetDate) = 0;
    virtual void NewMenuItem(char* text) = 0;
    virtual void NewMenu2Item(char* text) = 0;
    // A room chat line; the date is the sender's.
    virtual void Rcv_AddNewChat(uint32_t id, char* nick, char* text, uint32_t fontKey, uint16_t iconNumber,
                                long date) = 0;
    virtual void Rcv_SetPlayerRating(uint32_t id, uint32_t r1, uint32_t r2, uint32_t r3, uint32_t r4, uint32_t r5,
                                     uint32_t r6, long r7) = 0;
    virtual void Rcv_SetPlayerRanking(uint32_t id, uint32_t ranking) = 0;
    virtual void Rcv_SitAtTable(uint32_t id, uint16_t table, uint16_t seat) = 0;
    virtual void Rcv_ThumbsUpAtTable(uint32_t id, uint16_t table, uint16_t seat) = 0;
    // The seat is the low byte of the word, signed.
    virtual void Rcv_StartGameAtTable(uint32_t id, uint16_t table, char seat) = 0;
    virtual void Rcv_UnsitAtTable(uint32_t id, uint16_t table) = 0;
    // The sender is the sender of the packet.
    virtual void Rcv_GameMsg(uint16_t table, int senderId, int value1, int value2, char* data, int length) = 0;
    // The sender of these two is the sender of the packet.
    virtual void Rcv_OptionsChanged(uint32_t senderId, int options, uint16_t table, int word1, int word2) = 0;
    virtual void Rcv_PlayerTableBoot(uint32_t senderId, uint16_t table, char seat, int flag1, int flag2) = 0;
    virtual void Rcv_RestoreMatch(uint16_t table, int count, uint32_t* ids, int word2, int length, char* data,
                                  int word3) = 0;
    virtual void Rcv_MatchQuery(uint16_t table, uint32_t value, int count, uint32_t* ids) = 0;
    virtual void Rcv_Add_New_Table_Chat(uint16_t table, uint32_t id, char* nick, char* text, uint32_t fontKey,
                                        uint16_t iconNumber, long date) = 0;
    // key is the character code of the sound's key.
    virtual void Rcv_Add_New_Table_Sound(uint16_t table, uint32_t id, char* nick, char* label, uint32_t key,
                                         uint16_t iconNumber, long date) = 0;
    virtual void Rcv_MoveTreeNode(uint32_t id, short place, int value) = 0;
    virtual void Rcv_FriendAdd(uint32_t friendId, char* nick, char* group, uint16_t onlineStatus, uint32_t permissions,
                               uint16_t sortWeight, uint16_t iconNumber) = 0;
    virtual void Rcv_FriendRemove(uint32_t friendId) = 0;
    virtual void Rcv_FriendBlock(uint32_t id, char* nick, uint16_t onlineStatus, uint32_t permissions,
                                 uint16_t sortWeight, uint16_t iconNumber) = 0;
    virtual void Rcv_FriendUnBlock(uint32_t id) = 0;
    // ignored is 1 for ignore, 0 for unignore.
    virtual void Rcv_FriendIgnoreOrUnignore(uint32_t id, int ignored) = 0;
    virtual void Rcv_SetLobbyType(uint32_t type) = 0;
    virtual void Rcv_ReportScore(uint16_t table, char* text) = 0;
    virtual void Rcv_SetChair(uint32_t senderId, uint16_t table, int value1, int value2) = 0;
    // kind is the broadcast byte of the packet; the date is the comm date.
    virtual void Rcv_ChatLen(uint32_t chatId, char kind, uint32_t id, uint32_t length, long date) = 0;
    virtual void EverySecondTimerTick(unsigned long long date) = 0;
    virtual void Rcv_PlayerMovedAtTable(uint16_t table, uint32_t value1, int value2, uint32_t value3, int value4) = 0;
    virtual void Rcv_HereAreRandomNumbers(uint32_t value1, uint32_t value2, uint16_t count, uint32_t* numbers,
                                          uint32_t value3) = 0;
    virtual void Rcv_OnDatabaseCalled(uint32_t value2, char* text, int value1, int count, char** rows) = 0;
    // Asked before a room chat line is sent in a moderated lobby; false refuses the line.
    virtual bool IsMyModeratedChatAllowed() = 0;
    virtual void CheckForTableTimeouts() = 0;
    // Asked before a move request without the move permission; false refuses it.
    virtual bool CanIMoveModeratedNode(uint32_t id, int place, uint32_t myId) = 0;
    virtual void Rcv_TableGag(uint32_t table, uint16_t value) = 0;
    // An offer to send me a file; the implementation owns the record and its two texts from then on.
    virtual void Msg_RequestFileTransfer(RequestFileTransferStruct* request) = 0;
    virtual void Rcv_SendFileToOthers(uint32_t tag, uint32_t requesterId, char* fileName, char* localName, char* text,
                                      uint32_t value, QVL_Conn* connection) = 0;
    // The next five slots are never called by the roles; they keep their places.
    virtual void Rcv_GetDirectory(uint32_t tag, uint32_t to, const char* directory) = 0;
    virtual void Rcv_SendFileTo(uint32_t tag, uint32_t to, const char* name, int flag) = 0;
    virtual void Rcv_DeleteFileFrom(uint32_t tag, uint32_t to, const char* name) = 0;
    // The directory of a tagged transfer, or null.
    virtual const char* OnSetFileTransferPath(int tag) = 0;
    // A non-null result is handed back through OnFreeMemory.
    virtual char* OnGetDescription(int tag, const char* path) = 0;
    // Where an offered file is to be stored; a non-null result is handed back through OnFreeMemory.
    virtual char* OnGetLocalFilename(int tag, const char* name, const char* description, long long size, int from) = 0;
    // One directory entry; a null name ends the listing.
    virtual void OnGetDirectory(int tag, const char* path, int number, const char* name, const char* description,
                                long long fileTime) = 0;
    virtual void OnFileTransferComplete(int tag, int peerId, int result, int sending, const char* name1,
                                        const char* name2, const char* text, long long fileTime) = 0;
    virtual void OnFreeMemory(int tag, void* memory) = 0;
};

class QVL_FriendsCallback : public QVL_ClientCallback
{
public:
    // Asked while a conference packet is being built: must not send anything. Null leaves the invitee out.
    virtual char* Get_PlayerNickFromId(uint32_t id) = 0;
    virtual void Rcv_Chat2Convo(uint32_t value1, uint32_t value2, char* nick, uint32_t value3, uint16_t word1,
                                uint16_t word2) = 0;
    virtual void Rcv_FriendGrantTalk2(uint32_t id, char* nick, uint16_t level1, uint16_t level2, uint16_t level3) = 0;
    virtual void Rcv_FriendAdd(uint32_t friendId, char* nick, char* group, uint16_t onlineStatus, uint32_t permissions,
                               uint16_t sortWeight, uint16_t iconNumber) = 0;
    virtual void Rcv_FriendRemove(uint32_t friendId) = 0;
    virtual void Rcv_FriendBlock(uint32_t id, char* nick, uint16_t onlineStatus, uint32_t permissions,
                                 uint16_t sortWeight, uint16_t iconNumber) = 0;
    virtual void Rcv_FriendUnBlock(uint32_t id) = 0;
    virtual void Rcv_FriendIgnore(uint32_t id, char* nick, uint16_t onlineStatus, uint32_t permissions,
                                  uint16_t sortWeight, uint16_t iconNumber) = 0;
    virtual void Rcv_FriendUnIgnore(uint32_t id) = 0;
    virtual void Rcv_Add2Convo(uint32_t value2, uint16_t word1, uint32_t value1, char* nick, uint32_t value3,
                               uint16_t word2, uint16_t word3, long packetDate) = 0;
    // kind is the broadcast byte of the packet, or 1 when the sender id is 0.
    virtual void Rcv_Friend_Chat(uint32_t to, char kind, uint32_t senderId, char* nick, char* text, uint32_t fontKey,
                                 uint16_t sortWeight, uint16_t iconNumber, long date) = 0;
    virtual void Rcv_LeaveChat(uint32_t id, uint32_t chatId, uint16_t kind, long packetDate) = 0;
    virtual void Rcv_FriendGrantBroadcast(uint16_t kind, char* text) = 0;
    virtual void Rcv_UserInfoForAdd(uint32_t value1, uint32_t value2, char* nick, uint32_t value3, uint16_t word1,
                                    uint16_t word2) = 0;
    // The next three slots are never called by the roles; they keep their places.
    virtual void Rcv_DeleteAllFriends() = 0;
    virtual void Rcv_DeleteAllBlocked() = 0;
    virtual void Rcv_DeleteAllIgnored() = 0;
    virtual void Rcv_ChatLen(uint32_t chatId, char kind, uint32_t id, uint32_t length, long date) = 0;
    virtual void EverySecondTimerTick(unsigned long long date) = 0;
};
