#pragma once

#include "VelmorHost.h"

#include <QHash>
#include <QStringList>

// A host link that stands in for the lobby window: records what games ask of it and answers
// from tables the test fills. It registers itself with the image provider while it lives.
class FakeHost : public VelmorHost
{
public:
    FakeHost();
    ~FakeHost() override;

    QVL_LobbyComm* comm = nullptr;
    unsigned int fontKey = 0;
    QStringList calls;

    struct Player {
        QString nick;
        int icon = 0;
        int sortOrder = 0;
        unsigned int permits = 0;
        int ratings[7] = {0, 0, 0, 0, 0, 0, 0};
    };
    QHash<unsigned long, Player> players;
    QHash<int, int> optionsAtTable; // table to the options word GetOptions answers
    bool callPage = true;           // setGameSize also calls the page function, as the lobby does

    QVL_LobbyComm* lobbyConnection() const override { return comm; }
    unsigned int chatFontKey() const override { return fontKey; }
    void setGameSize(int table, int width, int height) override;
    void addToTableChat(int table, unsigned long userId, QString name, QString text, unsigned int fontKey,
                        unsigned short icon, long date, bool flag) override;
    void setOptions(int table, unsigned short a, unsigned short b) override;
    int GetOptions(int table, unsigned long userId) override;
    void exitGame(int table) override;
    QString getLobbyPlayerNamebyUserid(unsigned long userId) override;
    int getPlayerIcon(unsigned long userId) override;
    int getPlayerRatings(unsigned long userId, int* a, int* b, int* c, int* d, int* e, int* f) override;
    int getPlayerSortOrder(unsigned long userId) override;
    unsigned int getPlayerPermits(unsigned long userId) override;
    void setBotsAvailable(bool available) override;
    void setMinPlayersToStart(int players) override;
    void setUpHandHistory(QHash<int, QStringList> rows) override;

private:
    VelmorHost* previous;
};
