/*
 * Turns plain function calls on an untyped game pointer into calls on VelmorGame. NewGame makes a
 * game through the installed factory, or gives null without one; the other functions take that
 * pointer back, and those that forward cast it in G after a null test. Arguments pass through
 * unchanged. EndGame is the last call for a game: the pointer must not be used after it.
 */
#include "VelmorEntryPoints.h"

#include "VelmorGame.h"

namespace VelmorEntry
{
namespace
{
VelmorGame* G(void* game)
{
    // The cast from void* checks nothing, so the pointer must have been a VelmorGame* when it
    // became untyped. For a derived game with several bases the address may differ; convert it to
    // VelmorGame* first.
    return static_cast<VelmorGame*>(game);
}
} // namespace

VelmorGame* NewGame(char* gameParm)
{
    return CreateNewGame(gameParm);
}

void GetGameMsg(void* game, int fromUser, int code, int value, char* data, int len)
{
    if (game)
        G(game)->GetGameMsg(fromUser, code, value, data, len);
}

void EndGame(void* game)
{
    if (!game)
        return;
    // The game hears EndGame while it is still whole. deleteGame leaves qvlGame alone, so a
    // registered game has to be taken out of it beforehand.
    G(game)->EndGame();
    deleteGame(G(game));
}

void InitializeGame(int, char*, int, int, int) {}
void UserEnter(int, char*, int) {}
void OnSetChair(void*, int, int) {}

// Expands to an if around one call and expects a variable named game in the function. It yields no
// value, so functions with a result test the pointer themselves. An else placed after it would
// bind to its hidden if.
#define VELMOR_FORWARD(call)                                                                                           \
    if (game)                                                                                                          \
    G(game)->call

void UserReconnect(void* game, int userId, char* nick, int seat)
{
    VELMOR_FORWARD(UserReconnect(userId, nick, seat));
}
void UserExit(void* game, int userId, char* nick, int seat)
{
    VELMOR_FORWARD(UserExit(userId, nick, seat));
}
void MouseDown(void* game, int x, int y, int button)
{
    VELMOR_FORWARD(MouseDown(x, y, button));
}
void MouseUp(void* game, int x, int y, int button)
{
    VELMOR_FORWARD(MouseUp(x, y, button));
}
void MouseDrag(void* game, int x, int y)
{
    VELMOR_FORWARD(MouseDrag(x, y));
}
void HotSpot(void* game, int id)
{
    VELMOR_FORWARD(HotSpot(id));
}
bool NewChat(void* game, char* text)
{
    // The base game answers true as well, so a null game acts like one that ignores chat.
    return game ? G(game)->NewChat(text) : true;
}
void GameStarted(void* game)
{
    VELMOR_FORWARD(GameStarted());
}
void OnTimerFired(void* game, unsigned int id)
{
    // Goes straight to the game, past the registry check that timerHasFired makes for the game's
    // own timers.
    VELMOR_FORWARD(OnTimerFired(id));
}
void OnResize(void* game, int width, int height)
{
    VELMOR_FORWARD(OnResize(width, height));
}
void OnOptionsChanged(void* game, int table, int a, int b)
{
    VELMOR_FORWARD(OnOptionsChanged(table, a, b));
}
void OnMatchRestore(void* game, int count, int* ids, int a, int b, int len, char* data)
{
    VELMOR_FORWARD(OnMatchRestore(count, ids, a, b, len, data));
}
void OnMatchQuery(void* game, int a, int count, int* values)
{
    VELMOR_FORWARD(OnMatchQuery(a, count, values));
}
void OnInvokeDebugger(void* game)
{
    VELMOR_FORWARD(OnInvokeDebugger());
}
void OnPlayerMovedAtTable(void* game, int userId, char* nick, int a, int otherUserId, char* otherNick, int b)
{
    VELMOR_FORWARD(OnPlayerMovedAtTable(userId, nick, a, otherUserId, otherNick, b));
}
void OnNewRandomNumbers(void* game, int userId, unsigned short count, const uint32_t* numbers, uint32_t tag)
{
    VELMOR_FORWARD(OnNewRandomNumbers(userId, count, numbers, tag));
}
void OnDatabaseCalled(void* game, char* query, int a, int count, char** results)
{
    VELMOR_FORWARD(OnDatabaseCalled(query, a, count, results));
}
int OnSetFileTransferPath(void* game)
{
    return game ? G(game)->OnSetFileTransferPath() : 0;
}
int OnGetDescription(void* game, char* text)
{
    return game ? G(game)->OnGetDescription(text) : 0;
}
void OnFreeMemory(void* game, void* p)
{
    // With a null game the block is not released and stays with the caller.
    VELMOR_FORWARD(OnFreeMemory(p));
}
int OnGetLocalFilename(void* game, char* a, char* b, int64_t size, int c)
{
    return game ? G(game)->OnGetLocalFilename(a, b, size, c) : 0;
}
void OnGetDirectory(void* game, char* a, int b, char* c, char* d, int64_t size)
{
    VELMOR_FORWARD(OnGetDirectory(a, b, c, d, size));
}
void OnFileTransferComplete(void* game, int a, int b, int c, char* d, char* e, char* f, int64_t size)
{
    VELMOR_FORWARD(OnFileTransferComplete(a, b, c, d, e, f, size));
}

#undef VELMOR_FORWARD
} // namespace VelmorEntry
