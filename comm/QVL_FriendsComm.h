// The friends protocol role: the friends window's connection to the friends server. Adds to the client role
// the friends login, the friends commands and their callbacks, the chat and list senders with their checks,
// the online status, conferences, batched list deletions and the friends-list import file.
#pragma once

#include "QVL_ClientComm.h"

class QVL_FriendsCallback;

class QVL_FriendsComm : public QVL_ClientComm
{
public:
    explicit QVL_FriendsComm(QVL_FriendsCallback* callback);

    int HandleCommand(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn) override;
    int HandleEverySecondTasks() override;

    // Each sender returns the send result of its (last) packet, 0 when nothing was sent.
    int Snd_FriendsChat(unsigned int to, char kind, unsigned int* group, const char* text, unsigned int fontKey);
    int Snd_Ask2Add2Convo(unsigned int conversationId, char kind, const char* nick);
    int Snd_Ask2Broadcast(unsigned short kind, const char* text);
    int Snd_Ask2Talk2Id(unsigned int playerId);
    int Snd_Ask2Talk2Nick(const char* nick);
    // list: a count n followed by n player ids.
    int Snd_StartConference(unsigned int* list);
    int Snd_Convo2Chat(unsigned int id1, unsigned int id2);
    int Snd_LeaveChat(unsigned int chatId, char kind);
    int Snd_SetMyStatus(unsigned short status);
    int Snd_Ask2AddFriend(const char* nick, const char* group);
    int Snd_Ask2RemoveFriendId(unsigned int id);
    int Snd_Ask2Block(const char* nick);
    int Snd_Ask2BlockId(unsigned int id);
    int Snd_Ask2UnBlockId(unsigned int id);
    int Snd_Ask2Ignore(const char* nick);
    int Snd_Ask2IgnoreId(unsigned int id);
    int Snd_Ask2UnIgnoreId(unsigned int id);
    int Snd_AskWhereIs(const char* nick);
    int Snd_RequestStatus(unsigned int id);
    int Snd_RequestUserInfo(unsigned int value1, unsigned int value2);
    int Snd_ChatBufferLen(unsigned int chatId, char kind, unsigned int length);
    int Snd_Ask2DeleteAllFriends();
    int Snd_Ask2DeleteAllBlocked();
    int Snd_Ask2DeleteAllIgnored();
    // ids end with a 0 entry.
    int Snd_Ask2DeleteList(const unsigned int* ids);
    // 0, 1 when the file cannot be opened, 2 when a "Friend" line was dropped for the maximum number of friends.
    int ImportFriendsListFile(const char* path);

private:
    void HandleFriendsLoginGrant(QVL_Packet* packet, QVL_Cmd* cmd, QVL_Conn* conn);
    // Permission, gag and, for talk requests, my own status; each refusal is shown.
    bool MayTalk(uint32_t bits, bool checkStatus);
    int DeleteAll(uint32_t list);

    QVL_FriendsCallback* m_pFriendsCallback = nullptr;
};
