#pragma once

#include "VelmorGame.h"

#include <QStringList>

#include <functional>

// A game that records every call of the lobby as one line ("MouseDown(10,20,1)") and then runs
// the test's hook, so a test can act from inside any call (rebuild hot spots, open a box, stop
// the session). Lobby, game host and board tests stand it in for the real game.
class ProbeGame : public VelmorGame
{
    Q_OBJECT

public:
    ProbeGame();
    ~ProbeGame() override;

    QStringList calls;
    // Runs after each call has been recorded, with the recorded line.
    std::function<void(ProbeGame* game, const QString& call)> onCall;
    // The calls whose line starts with the prefix.
    QStringList callsStartingWith(const QString& prefix) const;

    // Games alive now; lets a test see when one is deleted.
    static int liveCount;
    // The game parameter text of the last probe made by the factory.
    static QByteArray lastGameParm;
    // Installs a factory that makes probes as CreateNewGame; returns the factory it replaced.
    static VelmorGameFactory installFactory();

    void updateGameOptions(int* values) override;
    void updateResignOptions(int* values) override;
    void invokeGameOptions() override;
    void InitializeGame(int userId, char* nick, int seat, int players, int table) override;
    void UserEnter(int userId, char* nick, int seat) override;
    void UserReconnect(int userId, char* nick, int seat) override;
    void UserExit(int userId, char* nick, int seat) override;
    void MouseDown(int x, int y, int button) override;
    void MouseUp(int x, int y, int button) override;
    void MouseDrag(int x, int y) override;
    void HotSpot(int id) override;
    bool NewChat(char* text) override;
    bool NewChatFrom(int userId, char* text) override;
    void GetGameMsg(int fromUser, int code, int value, char* data, int len) override;
    void GameStarted() override;
    void OnTimerFired(unsigned int id) override;
    void OnResize(int width, int height) override;
    void EndGame() override;
    void OnOptionsChanged(int table, int a, int b) override;
    void OnMatchRestore(int count, int* ids, int a, int b, int len, char* data) override;
    void OnMatchQuery(int a, int count, int* values) override;
    void OnInvokeDebugger() override;
    void OnPlayerMovedAtTable(int userId, char* nick, int a, int otherUserId, char* otherNick, int b) override;
    void OnNewRandomNumbers(int userId, unsigned short count, const uint32_t* numbers, uint32_t tag) override;
    void OnDatabaseCalled(char* query, int a, int count, char** results) override;

private:
    void record(const QString& call);
};
