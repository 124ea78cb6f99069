/*
 * Builds the site's parts in the order they need each other and then drives them from one timer.
 * Start loads the data folder, then binds the friends server, the rooms and last the web server,
 * because later parts take pointers and ports from earlier ones. After that, Tick polls the
 * friends server and the rooms and passes each room's population on to the web listing. The room
 * index ties DefaultRooms, roomPorts, m_Rooms and the web server's list together, so all four must
 * keep the same order.
 */
#include "LocalSite.h"

#include "LocalAccounts.h"
#include "LocalBotRelay.h"
#include "LocalFriendsServer.h"
#include "LocalFriendsStore.h"
#include "LocalMatchStore.h"
#include "LocalWebServer.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace
{
// Starts a server at its port; when that port is taken, at a free one instead (a second site on the
// machine, or another program on 8080). False only when no port at all can be bound.
template <typename Server> bool StartAnywhere(Server& server, uint16_t port, const char* what)
{
    if (server.Start(port))
        return true;
    // A request for port 0 already meant any free port, so its failure is final. For a taken 8080
    // the second try lets the system choose, and Port() then tells which port it was.
    if (port == 0 || !server.Start(0))
        return false;
    std::fprintf(stderr, "qvl_localsite: port %u for %s is taken; took %u instead\n", unsigned(port), what,
                 unsigned(server.Port()));
    return true;
}

// Server ids: the friends server keeps friend lists (class 0xA0000000), the rooms are lobby servers.
constexpr uint32_t kFriendsServerId = 0xA0000001u;
// Rooms count up from here by index: the three default rooms get 0x90000001, 0x90000002 and
// 0x90000003.
constexpr uint32_t kFirstRoomId = 0x90000001u;
} // namespace

LocalSite::LocalSite(const LocalSiteConfig& config, QObject* parent) : QObject(parent), m_Config(config)
{
    connect(&m_Timer, &QTimer::timeout, this, &LocalSite::Tick);
}

LocalSite::~LocalSite()
{
    // No Tick may run once the parts start to go. The web server stops while the accounts and the
    // relay, which its handlers reach through plain pointers, still exist. The rooms are deleted
    // by hand, before the members they point to are destroyed.
    m_Timer.stop();
    if (m_Web)
        m_Web->Stop();
    qDeleteAll(m_Rooms);
}

// Start reads roomPorts, an array of three, by position in this list, so a further room needs a
// longer array too.
QVector<LocalRoomConfig> LocalSite::DefaultRooms()
{
    // A lobby type of 0 reads as a moderated room in the client: the open rooms group their population
    // by playing (0x10) instead.
    LocalRoomConfig bots{"Backgammon Bots", "bg-bots", "BP,MC,PA", 0x10, 1, 50, 0};
    LocalRoomConfig plain{"Backgammon Social", "bg-social", "", 0x10, 1, 100, 0};
    LocalRoomConfig rated{"Backgammon Rated", "bg-rated", "", 0x100, 2, 50, 0};
    return {bots, plain, rated};
}

// Gives up at the first step that fails and writes the reason to error, which must not be null.
// Parts built by then stay in the members until the destructor; the timer starts only at the very
// end, so a failed start is never polled by it.
bool LocalSite::Start(QString* error)
{
    // Accounts and stored matches are the members' own: the folder and its files are the user's only.
    if (!QDir().mkpath(m_Config.dataDir) ||
        !QFile::setPermissions(m_Config.dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        *error = QStringLiteral("cannot create the data folder %1").arg(m_Config.dataDir);
        return false;
    }
    m_Accounts.reset(new LocalAccounts(m_Config.dataDir, m_Config.passwordIterations));
    if (!m_Accounts->load()) {
        *error = QStringLiteral("cannot read the accounts in %1").arg(m_Config.dataDir);
        return false;
    }
    m_Accounts->setStaffNick(m_Config.staffNick);
    m_Matches.reset(new LocalMatchStore(m_Config.dataDir));
    m_Matches->load();
    m_FriendLists.reset(new LocalFriendsStore(m_Config.dataDir));
    m_FriendLists->load();
    // The path stays empty when useGnubg is off, and a configured path skips the lookup.
    QString gnubg;
    if (m_Config.useGnubg)
        gnubg = m_Config.gnubgPath.isEmpty() ? LocalBotRelay::findGnubg() : m_Config.gnubgPath;
    m_Relay.reset(new LocalBotRelay(gnubg));
    m_Relay->setIdleMs(m_Config.botIdleMs);
    m_Relay->setRequestsPerProcess(m_Config.botRequestsPerProcess);

    m_Friends.reset(new LocalFriendsServer(m_Accounts.get(), m_FriendLists.get(), kFriendsServerId));
    m_Friends->SetLoginTimeoutMs(m_Config.loginTimeoutMs);
    if (!StartAnywhere(*m_Friends, m_Config.friendsPort, "the friends server")) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1 for the friends server").arg(m_Config.friendsPort);
        return false;
    }
    const QVector<LocalRoomConfig> rooms = DefaultRooms();
    QVector<LocalWebServer::Room> listed;
    for (int i = 0; i < rooms.size(); ++i) {
        auto* room = new LocalLobbyServer(m_Accounts.get(), m_Matches.get(), rooms[i], kFirstRoomId + uint32_t(i));
        // The list takes the room before it is started, so the destructor frees it even when its
        // port cannot be bound.
        m_Rooms << room;
        room->SetLoginTimeoutMs(m_Config.loginTimeoutMs);
        // The port really bound, which may differ from the configured one; this is why the friends
        // server starts before the rooms.
        room->SetFriendsServer(m_Friends->Port());
        // Friend-list requests that reach a room go straight to the friends server's object by a
        // call in this process.
        room->friendRelay = [this](uint32_t from, QVL_Cmd* cmd) { m_Friends->HandleListRequest(from, cmd); };
        if (!StartAnywhere(*room, m_Config.roomPorts[i], rooms[i].name.constData())) {
            *error = QStringLiteral("cannot listen on 127.0.0.1:%1 for %2")
                         .arg(m_Config.roomPorts[i])
                         .arg(QString::fromLatin1(rooms[i].name));
            return false;
        }
        listed.append({rooms[i].name, rooms[i].options, rooms[i].roomType, room->Port()});
    }
    // The web server gets its room list at construction, so it can only be made once every room
    // has its port.
    m_Web.reset(new LocalWebServer(m_Accounts.get(), m_Relay.get(), listed));
    if (!StartAnywhere(*m_Web, m_Config.webPort, "the web server")) {
        *error = QStringLiteral("cannot listen on 127.0.0.1:%1 for the web server").arg(m_Config.webPort);
        return false;
    }
    m_Timer.start(m_Config.pollMs);
    return true;
}

void LocalSite::Tick()
{
    if (m_Friends)
        m_Friends->Tick();
    for (int i = 0; i < m_Rooms.size(); ++i) {
        m_Rooms[i]->Tick();
        // The index i means the same room on both sides, because listed was filled in the order of
        // m_Rooms.
        if (m_Web)
            m_Web->SetPopulation(i, m_Rooms[i]->Population());
    }
}

uint16_t LocalSite::WebPort() const
{
    // 0 until Start has come as far as making the web server.
    return m_Web ? m_Web->Port() : 0;
}

uint16_t LocalSite::FriendsPort() const
{
    return m_Friends ? m_Friends->Port() : 0;
}

QString LocalSite::SiteUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(WebPort());
}

QStringList LocalSite::PortLines() const
{
    QStringList lines;
    lines << QStringLiteral("web 127.0.0.1:%1").arg(WebPort());
    lines << QStringLiteral("friends 127.0.0.1:%1").arg(FriendsPort());
    for (LocalLobbyServer* room : m_Rooms)
        lines << QStringLiteral("room %1 127.0.0.1:%2 options \"%3\" lobby type 0x%4")
                     .arg(QString::fromLatin1(room->Config().name))
                     .arg(room->Port())
                     .arg(QString::fromLatin1(room->Config().options))
                     .arg(room->Config().lobbyType, 0, 16);
    lines << QStringLiteral("bot relay: %1")
                 .arg(m_Relay && m_Relay->usesGnubg() ? QStringLiteral("gnubg") : QStringLiteral("rules core"));
    return lines;
}
