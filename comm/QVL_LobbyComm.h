// The lobby protocol role: the lobby window's connection to its lobby server. Adds to the client role the
// lobby's state (idle counter, cool-downs, ignorers), the once-a-second lobby tasks, the lobby commands and
// their callbacks, and every lobby sender with its checks.
#pragma once

#include "QVL_ClientComm.h"

// A forward declaration is enough while this header only passes and stores the pointer; code that
// calls through it needs the full type.
class QVL_LobbyCallback;

// The public part offers overridden hooks, which the base role can call, and senders, which the
// program calls. The state behind them is private and is read through the getters.
class QVL_LobbyComm : public QVL_ClientComm
{
public:
    // explicit keeps a bare callback pointer from turning silently into a connection object where
    // one is expected.
    explicit QVL_LobbyComm(QVL_LobbyCallback* callback);
    // override compiles only if the base destructor is virtual, so deleting through a base pointer
    // runs this destructor too.
    ~QVL_LobbyComm() override;

    // The command comes beside its packet because one packet can carry several. A command linked
    // into a packet is released by QVL_Packet::Reset, so a pointer kept to it would go stale.
    int HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn) override;
    int HandleEverySecondTasks() override;
    int HandleFileTransferError(_Transfer_File* t) override;
    const char* HandleSetFilePath(bool sending, uint32_t tag) override;
    char* HandleGetFileDescription(uint32_t tag, const char* path) override;
    void HandleFreeMemory(uint32_t tag, char* memory) override;
    // The size is 64 bits wide, so files of 4 GB and more keep their true length here.
    const char* HandleGetLocalFilename(uint32_t tag, const char* name, const char* description, int64_t size,
                                       uint32_t from) override;
    void Initialize_GetDirectory(uint32_t tag, uint32_t to, const char* directory) override;
    void Process_GetDirectoryEntry(uint32_t tag, uint32_t to, int number, const char* path, const char* name,
                                   int64_t fileTime) override;

    // Invisible entry: no table play, chat, greeting or silencing while in the room unseen.
    void RestrictInvisiblePermissions();
    // Counterpart of RestrictInvisiblePermissions. The fields of this class hold no saved
    // permissions, so the values to go back to do not come from them.
    void RestoreOriginalPermissions();

    void Set_Ignorers(const unsigned int* ids, int count);
    // Hands out the stored pointer, not a copy. It is null by default and carries no length, so
    // read it only up to Get_NumIgnorers() entries.
    unsigned int* Get_Ignorers() const { return m_pIgnorers; }
    int Get_NumIgnorers() const { return m_NumIgnorers; }
    int Get_IdleCounter() const { return m_IdleCounter; }
    unsigned int Get_SitCoolDown() const { return m_SitCoolDown; }
    int Get_SoundCoolDown() const { return m_SoundCoolDown; }

    // Chat, sound, seat and game messages. Each returns the send result, 0 when nothing was sent.
    int Snd_Chat(const char* text, unsigned int fontKey);
    // The table number is 16 bits wide; a larger value wraps silently, so 70000 would arrive as
    // 4464.
    int Snd_TableChat(const char* text, unsigned int fontKey, unsigned short table);
    int Snd_PlayUserSound(int key, unsigned int fontKey, unsigned short table);
    int Snd_SitAtTable(unsigned short table, char seat);
    int Snd_UnsitAtTable(unsigned short table);
    int Snd_ThumbsUpAtTable(unsigned short table, char seat);
    int Snd_StartGameAtTable(unsigned short table, char seat);
    // length gives the size of data, since the pointer alone does not carry it.
    int Snd_GameMessage(unsigned short table, unsigned int value1, unsigned int value2, char* data, int length);
    int Snd_GameMessage2(unsigned int playerId, unsigned short table, unsigned int value1, unsigned int value2,
                         char* data, int length);

    // Moderation and room requests.
    int ClearChat();
    int SetGreet(const char* text);
    int UnSetGreet();
    int SilenceRoom();
    int UnSilenceRoom();
    // seconds is unsigned, so a negative duration turns into a huge one: -1 becomes 4294967295.
    // The text parameters are not const, so a string literal cannot be passed directly.
    int GagUser(char* nick, char* reason, unsigned int seconds);
    int FriendsGagUser(char* nick, char* reason, unsigned int seconds);
    int BootUser(char* nick, char* reason, unsigned int seconds);
    int GetIpAddy(unsigned int playerId);
    int GetPing(unsigned int playerId);
    int TimeStamp();
    int Snd_Ask2BanNick(char* nick, char* reason);
    int Snd_Ask2SetPlayerLevel(char* nick, int level, unsigned short word1, unsigned short icon, unsigned short word3);
    int Snd_Ask2SetEventIcon(char* nick, unsigned short icon);
    int Snd_Ask2SetEventFlag(char* nick, unsigned short flag);
    int Snd_Ask4EventIconCount();
    int Snd_Ask2RestoreAllIcons(int value);
    int Snd_Ask2RestoreBefore(char* text);
    int Snd_Ask2RestoreSince(char* text);
    int Snd_Ask2RestoreFlags();
    int Snd_Ask2Promote(char* nick, char* rank);
    int Snd_Ask2SetWinnerType(char* nick, char* type);
    int Snd_GetPlayerLevel(char* nick);
    int Snd_GetMaxFriends(char* nick);
    int Snd_SetMaxFriends(char* nick, unsigned int count);
    int TarquelSpeak(const char* text, unsigned int value);
    int Snd_PlayerMessage(char* text, int word);
    int Snd_GagTable(unsigned int table, unsigned int value);
    int SetLobbyType(unsigned int type);
    int Snd_Ask2MoveNode(unsigned int playerId, int place, int value);
    int Snd_AskWhereIs(char* nick);
    int Snd_AskRatings(char* nick);
    int Snd_RequestResults();

    // Friend requests, relayed through the lobby server to the servers that keep friend lists.
    int Snd_Ask2AddFriend(char* nick, char* group);
    int Snd_Ask2RemoveFriend(char* nick);
    int Snd_Ask2RemoveFriendId(unsigned int id);
    // Takes const text, as Snd_Ask2Ignore does, while the other friend requests that name a player
    // want a writable buffer.
    int Snd_Ask2Block(const char* nick);
    int Snd_Ask2UnBlock(char* nick);
    int Snd_Ask2Ignore(const char* nick);
    int Snd_Ask2UnIgnore(char* nick);

    // Table, match and game-host requests.
    int Snd_OptionsChanged(unsigned int options, int table, int word1, unsigned short word2, int toRoom);
    int Snd_PlayerTableBoot(unsigned short table, char seat, int flag1, int flag2);
    // ids has no end marker; count tells how many entries it holds.
    int Snd_MatchStart(unsigned short table, unsigned short count, unsigned int* ids, unsigned short word);
    int Snd_MatchCancelled(unsigned short table, unsigned short count, unsigned int* ids);
    // One count serves both arrays, so ids and scores must each have at least that many entries,
    // in matching order.
    int Snd_MatchFinished(unsigned short table, unsigned short count, unsigned int* ids, unsigned short* scores,
                          unsigned short word);
    // count belongs to ids and length to data; the two are independent.
    int Snd_MatchSave(unsigned short table, unsigned short count, unsigned int* ids, int word2, int word3, int length,
                      char* data);
    int Snd_MatchRestore(unsigned short table, unsigned short count, unsigned int* ids);
    int Snd_MatchQuery(unsigned short table, unsigned int value);
    int Snd_MatchComplete(unsigned short table, unsigned short count, unsigned int* ids, unsigned short* scores);
    int Snd_ReportScore(unsigned short table, char* text);
    int Snd_ReportResult(unsigned short table, char* text);
    int Snd_TableChatBufferLen(unsigned int table, unsigned int length);
    int Snd_MovePlayerAtTable(unsigned int table, int value1, int value2);
    int Snd_SetChair(unsigned short table, int value1, int value2);
    int Snd_GetNewRandomNumbers(unsigned short table, unsigned short count, unsigned int tag);
    // word is signed here, unlike the unsigned short of the match senders, so 40000 would arrive
    // as -25536.
    int Snd_CallDatabase(unsigned int table, char* text, short word);
    int Snd_GetDirectory(unsigned int tag, unsigned int peer, const char* folder);
    int Snd_DeleteFileFrom(unsigned int tag, unsigned int peer, const char* name);

    // Labels of the ten user sounds, by the digit of the sound key.
    static const char* const* const m_UserSoundLabels;

private:
    // Every chat line, sound, seat action or game message counts as activity.
    int Active(int sent);
    // id selects the command, so senders that differ only in their command can share one body.
    int SeatCommand(uint32_t needAny, uint16_t id, unsigned short table, char seat);
    // Takes both an addressee and a broadcast byte, enough to express a message to one player as
    // well as one to many.
    int GameMessage(uint32_t to, uint8_t broadcast, unsigned short table, unsigned int value1, unsigned int value2,
                    char* data, int length);

    QVL_LobbyCallback* m_pLobbyCallback = nullptr;
    int32_t m_IdleCounter = 0;
    int32_t m_SoundCoolDown = 0;
    // Unsigned, unlike the sound cool-down: taking 1 from 0 gives 4294967295, so test for 0 before
    // counting down.
    uint32_t m_SitCoolDown = 0;
    // Must change together with m_pIgnorers. The starting pair, 0 and null, makes a loop over the
    // ignorers run zero times.
    int32_t m_NumIgnorers = 0;
    unsigned int* m_pIgnorers = nullptr;
};
