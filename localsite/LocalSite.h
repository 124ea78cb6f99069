#pragma once
// The whole local site in one object: the accounts, the data folder's stores, the web server with
// the bot relay, one lobby server per room and the friends server, all on 127.0.0.1, polled from
// one timer on the event-loop thread (the web server keeps its own thread).

#include "LocalLobbyServer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>

class LocalAccounts;
class LocalBotRelay;
class LocalFriendsServer;
class LocalFriendsStore;
class LocalMatchStore;
class LocalWebServer;

struct LocalSiteConfig {
    QString dataDir;
    uint16_t webPort = 8080;
    uint16_t friendsPort = 1999;
    uint16_t roomPorts[3] = {2001, 2002, 2003}; // bot room, plain room, rated room; 0: any free port
    QString staffNick;
    int passwordIterations = 100000;
    int loginTimeoutMs = LocalServerBase::kLoginTimeoutMs; // a connection must have logged in by then
    bool useGnubg = true;
    QString gnubgPath;               // empty: looked up on the path and in /usr/games
    int botIdleMs = 120000;          // a gnubg process idle this long ends, while another one runs
    int botRequestsPerProcess = 500; // and one ends after this many requests, its memory with it
    int pollMs = 20;
};

class LocalSite : public QObject
{
    Q_OBJECT

public:
    explicit LocalSite(const LocalSiteConfig& config, QObject* parent = nullptr);
    ~LocalSite() override;

    // Loads the data folder and starts everything; on failure error says what.
    bool Start(QString* error);
    // One poll of every comm server (the timer does this; tests may call it directly).
    void Tick();

    // "web 127.0.0.1:<port>", "friends ...", "room <name> ..." lines with the ports taken.
    QStringList PortLines() const;
    uint16_t WebPort() const;
    uint16_t FriendsPort() const;
    QString SiteUrl() const;

    LocalAccounts& Accounts() { return *m_Accounts; }
    LocalMatchStore& Matches() { return *m_Matches; }
    LocalFriendsStore& FriendLists() { return *m_FriendLists; }
    LocalFriendsServer& Friends() { return *m_Friends; }
    LocalLobbyServer& Room(int i) { return *m_Rooms[i]; }
    int RoomCount() const { return m_Rooms.size(); }
    LocalBotRelay& Relay() { return *m_Relay; }

    static QVector<LocalRoomConfig> DefaultRooms();

private:
    LocalSiteConfig m_Config;
    std::unique_ptr<LocalAccounts> m_Accounts;
    std::unique_ptr<LocalMatchStore> m_Matches;
    std::unique_ptr<LocalFriendsStore> m_FriendLists;
    std::unique_ptr<LocalBotRelay> m_Relay;
    std::unique_ptr<LocalFriendsServer> m_Friends;
    QVector<LocalLobbyServer*> m_Rooms;
    std::unique_ptr<LocalWebServer> m_Web;
    QTimer m_Timer;
};
