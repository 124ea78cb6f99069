#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QObject;
class QVL_LobbyComm;

// What a game may reach of the lobby window. The game host sits below the lobby, so the lobby
// window implements this link and registers it with the image provider; every host service of
// a game goes through it. The bodies here are those of a host without a lobby connection, so a
// lobby that does not yet serve one of them behaves as if it were not logged in.
class VelmorHost
{
public:
    virtual ~VelmorHost();

    // The lobby connection, or null when there is none (before login, after the session stops).
    virtual QVL_LobbyComm* lobbyConnection() const { return nullptr; }
    // The user's 32-bit chat font word (colour, font index, italic, bold).
    virtual unsigned int chatFontKey() const { return 0; }

    // The table's game page scales the canvas to this size (the main page's setGameSize).
    virtual void setGameSize(int table, int width, int height);

    // Table chat and table membership.
    virtual void addToTableChat(int table, unsigned long userId, QString name, QString text, unsigned int fontKey,
                                unsigned short icon, long date, bool flag);
    virtual void setOptions(int table, unsigned short a, unsigned short b);
    virtual int GetOptions(int table, unsigned long userId);
    virtual void exitGame(int table);

    // Facts about players of the lobby population; empty or 0 for an unknown user.
    virtual QString getLobbyPlayerNamebyUserid(unsigned long userId);
    virtual int getPlayerIcon(unsigned long userId);
    virtual int getPlayerRatings(unsigned long userId, int* a, int* b, int* c, int* d, int* e, int* f);
    virtual int getPlayerSortOrder(unsigned long userId);
    virtual unsigned int getPlayerPermits(unsigned long userId);

    // Lobby-wide switches a game may set.
    virtual void setBotsAvailable(bool available);
    virtual void setMinPlayersToStart(int players);

    // Fills the table index's hand-history model (card games only).
    virtual void setUpHandHistory(QHash<int, QStringList> rows);
};
