#pragma once

#include <cstdint>

class VelmorGame;

// The flat layer over the game interface, for hosts that hold a game as an untyped pointer.
// Nothing in this client calls it. Each takes the game first and calls the operation of the
// same name; a null game does nothing (and gives 0 or true where there is a result).
namespace VelmorEntry
{
VelmorGame* NewGame(char* gameParm);
void GetGameMsg(void* game, int fromUser, int code, int value, char* data, int len);
// Ends the game and deletes it.
void EndGame(void* game);
// These two have no game to act on.
void InitializeGame(int userId, char* nick, int seat, int players, int table);
void UserEnter(int userId, char* nick, int seat);
void OnSetChair(void* game, int a, int b);
void UserReconnect(void* game, int userId, char* nick, int seat);
void UserExit(void* game, int userId, char* nick, int seat);
void MouseDown(void* game, int x, int y, int button);
void MouseUp(void* game, int x, int y, int button);
void MouseDrag(void* game, int x, int y);
void HotSpot(void* game, int id);
bool NewChat(void* game, char* text);
void GameStarted(void* game);
void OnTimerFired(void* game, unsigned int id);
void OnResize(void* game, int width, int height);
void OnOptionsChanged(void* game, int table, int a, int b);
void OnMatchRestore(void* game, int count, int* ids, int a, int b, int len, char* data);
void OnMatchQuery(void* game, int a, int count, int* values);
void OnInvokeDebugger(void* game);
void OnPlayerMovedAtTable(void* game, int userId, char* nick, int a, int otherUserId, char* otherNick, int b);
void OnNewRandomNumbers(void* game, int userId, unsigned short count, const uint32_t* numbers, uint32_t tag);
void OnDatabaseCalled(void* game, char* query, int a, int count, char** results);
int OnSetFileTransferPath(void* game);
int OnGetDescription(void* game, char* text);
void OnFreeMemory(void* game, void* p);
int OnGetLocalFilename(void* game, char* a, char* b, int64_t size, int c);
void OnGetDirectory(void* game, char* a, int b, char* c, char* d, int64_t size);
void OnFileTransferComplete(void* game, int a, int b, int c, char* d, char* e, char* f, int64_t size);
} // namespace VelmorEntry
