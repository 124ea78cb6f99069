/*
 * Holds the base behaviour of a game and the registry of games by table. Apart from OnFreeMemory,
 * the virtual operations defined here do nothing or return a fixed value until a game overrides
 * them. Hot spots and timers live in hashes of the game; checkGameHotSpots turns a point into
 * HotSpot calls, and timerHasFired passes on ticks only for a game registered at its table.
 * Deletion goes through deleteGame, which puts it off while a VelmorWaitScope of the game is open.
 */
#include "VelmorGame.h"

#include "QVLImageProvider.h"
#include "QVLTimer.h"
#include "VelmorHost.h"

#include <QMediaPlayer>
#include <QPointer>
#include <QVL_LobbyComm.h>

#include <algorithm>
#include <cstdlib>

QHash<int, VelmorGame*> qvlGame;
QHash<int, int> LookupTableIndex;

namespace
{
VelmorGameFactory& gameFactory()
{
    // Made at the first call, so a factory can be installed even during static initialisation,
    // whatever the order of the source files.
    static VelmorGameFactory factory;
    return factory;
}
} // namespace

VelmorGame::~VelmorGame()
{
    // The timers are created without a QObject parent, so nothing else deletes them with the game.
    for (QVLTimer* t : qAsConst(timers)) {
        t->stop();
        delete t;
    }
    timers.clear();
    // The last sound goes with its game.
    if (mediaPlayer) {
        mediaPlayer->stop();
        delete mediaPlayer.data();
    }
}

// ---- Virtual operations: the bodies of a game that ignores them ----

void VelmorGame::updateGameOptions(int*) {}
void VelmorGame::updateResignOptions(int*) {}
void VelmorGame::invokeGameOptions() {}
void VelmorGame::InitializeGame(int, char*, int, int, int) {}
void VelmorGame::UserEnter(int, char*, int) {}
void VelmorGame::UserReconnect(int, char*, int) {}
void VelmorGame::UserExit(int, char*, int) {}
void VelmorGame::MouseDown(int, int, int) {}
void VelmorGame::MouseUp(int, int, int) {}
void VelmorGame::MouseDrag(int, int) {}
void VelmorGame::HotSpot(int) {}
bool VelmorGame::NewChat(char*)
{
    return true;
}
void VelmorGame::GetGameMsg(int, int, int, char*, int) {}
void VelmorGame::GameStarted() {}
void VelmorGame::OnTimerFired(unsigned int) {}
void VelmorGame::OnResize(int, int) {}
void VelmorGame::EndGame() {}
void VelmorGame::OnOptionsChanged(int, int, int) {}
void VelmorGame::OnMatchRestore(int, int*, int, int, int, char*) {}
void VelmorGame::OnMatchQuery(int, int, int*) {}
void VelmorGame::OnInvokeDebugger() {}
void VelmorGame::OnPlayerMovedAtTable(int, char*, int, int, char*, int) {}
void VelmorGame::OnNewRandomNumbers(int, unsigned short, const uint32_t*, uint32_t) {}
void VelmorGame::OnDatabaseCalled(char*, int, int, char**) {}
int VelmorGame::OnSetFileTransferPath()
{
    return 0;
}
int VelmorGame::OnGetDescription(char*)
{
    return 0;
}
void VelmorGame::OnFreeMemory(void* p)
{
    // The block must come from malloc or its relatives; a game that allocates in another way has
    // to override this.
    if (p)
        std::free(p);
}
int VelmorGame::OnGetLocalFilename(char*, char*, int64_t, int)
{
    return 0;
}
void VelmorGame::OnGetDirectory(char*, int, char*, char*, int64_t) {}
void VelmorGame::OnFileTransferComplete(int, int, int, char*, char*, char*, int64_t) {}

// ---- Hot spots ----

void VelmorGame::DefineHotSpot(int id, int x, int y, int w, int h, int z)
{
    // Orders by z first and by id within it: z 2 with id 5 gives 2005. Ids must stay from 0 to
    // 999, since z 1 with id 1005 would give the same key.
    const int key = z * 1000 + id;
    // The far corner is stored as the last pixel of the area: x 10 with width 5 gives 14.
    hotSpots.insert(id, VelmorRect{x, y, x + w - 1, y + h - 1, z});
    // The same id defined again with another z keeps its old key too, and is tested once per key.
    if (!hotSpotOrder.contains(key))
        hotSpotOrder.insert(key, id);
}

void VelmorGame::RemoveHotSpot(int id)
{
    // Its order entry stays and can no longer match.
    hotSpots.remove(id);
}

void VelmorGame::RemoveAllHotSpots()
{
    hotSpots.clear();
    hotSpotOrder.clear();
    currentHotSpot = -1;
}

int VelmorGame::CheckHotSpot()
{
    return 0;
}

void checkGameHotSpots(VelmorGame* game, int x, int y)
{
    if (!game)
        return;
    // The game may rebuild its hot spots (or be released) inside HotSpot: walk a sorted copy of
    // the keys and look every key and rectangle up afresh.
    QPointer<VelmorGame> guard(game);
    QList<int> keys = game->hotSpotOrder.keys();
    std::sort(keys.begin(), keys.end());
    bool matched = false;
    for (int key : qAsConst(keys)) {
        if (!guard)
            return;
        const auto order = game->hotSpotOrder.constFind(key);
        // Id 0 is what HotSpot gets for a miss, so an entry with that id is never reported as a
        // hit.
        if (order == game->hotSpotOrder.constEnd() || order.value() == 0)
            continue;
        const int id = order.value();
        const auto rect = game->hotSpots.constFind(id);
        if (rect == game->hotSpots.constEnd() || !rect->contains(x, y))
            continue;
        // The walk goes on after a hit. Where areas with keys 1002 and 2001 overlap, HotSpot gets
        // 2 and then 1, and the later one ends as current.
        matched = true;
        game->currentHotSpot = id;
        game->HotSpot(id);
    }
    if (!matched && guard) {
        game->currentHotSpot = 0;
        game->HotSpot(0);
    }
}

// ---- Timers ----

void VelmorGame::StartTimer(unsigned int id, unsigned int ms)
{
    const int key = int(id);
    QVLTimer* t = timers.value(key);
    // Zero stops the timer, which stays in the hash for the next start with this id.
    if (ms == 0) {
        if (t)
            t->stop();
        return;
    }
    if (!t) {
        t = new QVLTimer(this);
        timers.insert(key, t);
    }
    // QTimer takes an int: longer times are capped at INT_MAX, about 24.8 days, where a plain cast
    // could turn negative.
    t->setTimer(key, int(std::min<unsigned int>(ms, unsigned(INT_MAX))));
}

void VelmorGame::timerHasFired(int TimerId)
{
    // A detached game has table number 0. One taken out of the registry but still waiting for its
    // deletion may keep its number, and the next check catches it.
    if (tableNumber <= 0)
        return;
    if (qvlGame.value(tableNumber) != this)
        return;
    OnTimerFired(unsigned(TimerId));
}

// ---- Waiting and deletion ----

VelmorWaitScope::VelmorWaitScope(VelmorGame* game) : game(game)
{
    if (game)
        ++game->waitDepth;
}

VelmorWaitScope::~VelmorWaitScope()
{
    // Null when the scope was made without a game, or when the game was destroyed while the scope
    // was open.
    if (!game)
        return;
    // Only the outermost scope acts: two nested waits count down from 2 to 1 to 0.
    if (--game->waitDepth == 0 && game->deleteWhenIdle) {
        // The game's own code is still on the stack above this scope: let it finish first.
        game->deleteLater();
    }
}

void deleteGame(VelmorGame* game)
{
    if (!game)
        return;
    if (game->waitDepth > 0) {
        game->deleteWhenIdle = true;
        // No tick reaches it meanwhile (timerHasFired checks the registry); stop them anyway.
        for (QVLTimer* t : qAsConst(game->timers))
            t->stop();
        return;
    }
    delete game;
}

void forgetGame(int table)
{
    // take removes the entry first, so code that runs during the deletion no longer finds the
    // game.
    if (VelmorGame* game = qvlGame.take(table))
        deleteGame(game);
}

void forgetAllGames()
{
    const QHash<int, VelmorGame*> games = qvlGame;
    // The registry is emptied before the first deletion, and the loop walks the copy; a look-up
    // made meanwhile finds no half-released game.
    qvlGame = QHash<int, VelmorGame*>();
    for (VelmorGame* game : games)
        deleteGame(game);
}

// ---- Factories and global functions ----

VelmorGame* CreateNewGame(char* gameParm)
{
    const VelmorGameFactory& factory = gameFactory();
    return factory ? factory(gameParm) : nullptr;
}

VelmorGameFactory setGameFactory(VelmorGameFactory factory)
{
    VelmorGameFactory previous = std::move(gameFactory());
    // An empty function is accepted and makes CreateNewGame return null.
    gameFactory() = std::move(factory);
    return previous;
}

int VelmorGame::SetResourceIndex(int)
{
    return 0;
}

int CreateNewLobby(QString, QString)
{
    VelmorGame::SetResourceIndex(2);
    return 2;
}

int NewLobby(QString a, QString b)
{
    return CreateNewLobby(a, b);
}

VelmorHost* velmorHost()
{
    return qvlImageProvider ? qvlImageProvider->host() : nullptr;
}

unsigned int GetLobbyType()
{
    VelmorHost* host = velmorHost();
    QVL_LobbyComm* comm = host ? host->lobbyConnection() : nullptr;
    // A missing provider, host or connection gives 0.
    return comm ? comm->Get_LobbyType() : 0;
}

QString getOSType()
{
    return QStringLiteral("MacOSX");
}

int ConvertBinary2Decimal(int n)
{
    int result = 0;
    // Reads the decimal digits as bits from the right: 1011 gives 1 + 2 + 8 = 11. A digit other
    // than 1 counts as 0, so 1021 gives 9; zero and negative numbers give 0.
    for (int bit = 1; n > 0; n /= 10, bit <<= 1)
        if (n % 10 == 1)
            result += bit;
    return result;
}
