/*
 * Answers the client's web requests. LocalHttpFront takes the connections and hands each request
 * to RoutedServer, whose routes are set up once in the constructor and outlast a restart of the
 * front. A login stores a random token in m_Sessions and sends it as a cookie, which the lobby
 * listing then asks for. Handlers run on worker threads while the site's timer reports
 * populations, so m_Mutex guards the sessions, their limits and the populations.
 */
#include "LocalWebServer.h"

#include "LocalAccounts.h"
#include "LocalBotRelay.h"
#include "LocalHttpFront.h"
#include "LocalSitePages.h"
#include "QVL_CommClock.h"

#include <QMutexLocker>

#include <QRandomGenerator>
#include <algorithm>

#include <httplib.h>

namespace
{
const char* const kCookie = "QVLSESSION";
const char* const kGameKey = "BG";
const size_t kMaxPayload = 64 * 1024;

// Only ever clears ok, so a route can start from true, read several fields and check once at the
// end. A field that is sent empty still counts as present.
QByteArray param(const httplib::Request& req, const char* key, bool* ok)
{
    if (!req.has_param(key)) {
        *ok = false;
        return QByteArray();
    }
    return QByteArray::fromStdString(req.get_param_value(key));
}

// For "a=1; QVLSESSION=ab12" the second part is " QVLSESSION=ab12" with its = at 11; trimming
// takes off the space after the semicolon, and the result is "ab12". Without the cookie the result
// is empty, which matches no session, since tokens have 32 digits.
QByteArray cookieValue(const httplib::Request& req)
{
    const QList<QByteArray> parts = QByteArray::fromStdString(req.get_header_value("Cookie")).split(';');
    for (const QByteArray& part : parts) {
        const int eq = part.indexOf('=');
        if (eq > 0 && part.left(eq).trimmed() == kCookie)
            return part.mid(eq + 1).trimmed();
    }
    return QByteArray();
}

void text(httplib::Response& res, const QByteArray& body, int status = 200)
{
    res.status = status;
    res.set_content(body.toStdString(), "text/plain; charset=utf-8");
}

// Set by refuse() on the worker thread that answers; the logger then knows the 400 is told already.
thread_local bool refusalLogged = false;

// A route's 400, logged with its reason.
void refuse(const httplib::Request& req, httplib::Response& res, const char* reason)
{
    qWarning("web: 400 for %s %s: %s", req.method.c_str(), req.path.c_str(), reason);
    refusalLogged = true;
    text(res, reason, 400);
}

// Whole milliseconds: 2 seconds and 345678 microseconds give 2000 + 345 = 2345.
int64_t nowMs()
{
    const QVL_MachineTime t = QVL_MachineNow();
    return t.seconds * 1000 + t.micros / 1000;
}

// The routes, reached by the front with each whole request.
class RoutedServer : public httplib::Server
{
public:
    // httplib keeps process_request protected, so a subclass is needed to run the routes on a
    // stream that the front has accepted.
    bool Serve(httplib::Stream& stream, bool closeAfter, bool* closed)
    {
        bool connectionClosed = false;
        const bool ok = process_request(stream, closeAfter, connectionClosed, {});
        *closed = connectionClosed;
        return ok;
    }
};

// 16 bytes from the system's random generator become 32 hex digits, which need no quoting in a
// cookie.
QByteArray newToken()
{
    QByteArray bytes(16, '\0');
    for (char& c : bytes)
        c = char(QRandomGenerator::system()->bounded(256));
    return bytes.toHex();
}
} // namespace

// The population is sized from m_Rooms and not from rooms, which has been moved from by then. This
// relies on m_Rooms being declared before m_Population, as members are initialised in declaration
// order.
LocalWebServer::LocalWebServer(LocalAccounts* accounts, LocalBotRelay* relay, QVector<Room> rooms)
    : m_Accounts(accounts), m_Relay(relay), m_Rooms(std::move(rooms)), m_Server(new RoutedServer),
      m_Population(m_Rooms.size(), 0)
{
    Routes();
}

LocalWebServer::~LocalWebServer()
{
    Stop();
}

bool LocalWebServer::Start(uint16_t port)
{
    // A second Start replaces the front, so the old one is stopped first.
    Stop();
    m_Server->set_payload_max_length(kMaxPayload);
    LocalHttpFront::Limits limits;
    limits.deadlineMs = m_DeadlineSeconds * 1000;
    limits.keepAliveMs = m_KeepAliveSeconds * 1000;
    limits.maxBody = kMaxPayload;
    limits.maxOpen = kMaxOpen;
    limits.workers = int(CPPHTTPLIB_THREAD_POOL_COUNT);
    // With 8 workers, 4 may take logins and at least 4 are left for the other requests.
    limits.costlyWorkers = limits.workers / 2;
    limits.costlyQueue = kMaxQueuedLogins;
    // The cast holds because the constructor puts nothing but a RoutedServer here. The front keeps
    // this plain pointer, so m_Server is declared before m_Front and is destroyed after it.
    auto* routes = static_cast<RoutedServer*>(m_Server.get());
    m_Front.reset(new LocalHttpFront([routes](httplib::Stream& stream, bool closeAfter,
                                              bool* closed) { return routes->Serve(stream, closeAfter, closed); },
                                     [](const std::string& method, const std::string& path) {
                                         // Picks out the requests that count as costly; it must
                                         // name the same path as the login route in Routes.
                                         return method == "POST" && path == "/login/login.php";
                                     }));
    if (!m_Front->Start(port, limits)) {
        m_Front.reset();
        return false;
    }
    m_Port = m_Front->Port();
    return true;
}

void LocalWebServer::Stop()
{
    if (m_Front)
        m_Front->Stop();
}

void LocalWebServer::SetSessionLimits(int maxSessions, int64_t lifetimeMs)
{
    QMutexLocker lock(&m_Mutex);
    // At least one: with 0 the loop in AddSession would go on to erase from an empty hash. A
    // lowered limit takes effect on existing sessions at the next login.
    m_MaxSessions = qMax(1, maxSessions);
    m_SessionLifetimeMs = lifetimeMs;
}

int LocalWebServer::SessionCount() const
{
    QMutexLocker lock(&m_Mutex);
    return m_Sessions.size();
}

void LocalWebServer::ExpireSessions(int64_t now)
{
    // erase returns the following entry, so the walk goes on from there. With a lifetime of 1000,
    // a session from 5000 is kept at 5999 and goes at 6000.
    for (auto it = m_Sessions.begin(); it != m_Sessions.end();)
        it = now - it->since >= m_SessionLifetimeMs ? m_Sessions.erase(it) : std::next(it);
}

void LocalWebServer::AddSession(const QByteArray& token, uint32_t id)
{
    QMutexLocker lock(&m_Mutex);
    const int64_t now = nowMs();
    // Expired sessions go first, so a live one is pushed out only when the table is still full.
    ExpireSessions(now);
    while (m_Sessions.size() >= m_MaxSessions) {
        auto oldest = m_Sessions.begin();
        for (auto it = m_Sessions.begin(); it != m_Sessions.end(); ++it)
            if (it->serial < oldest->serial)
                oldest = it;
        m_Sessions.erase(oldest);
    }
    m_Sessions.insert(token, Session{id, now, ++m_LastSession});
}

// A lookup does not renew the session: its lifetime counts from the login, however often it is
// used.
bool LocalWebServer::KnownSession(const QByteArray& token)
{
    QMutexLocker lock(&m_Mutex);
    ExpireSessions(nowMs());
    return m_Sessions.contains(token);
}

void LocalWebServer::SetPopulation(int room, int people)
{
    QMutexLocker lock(&m_Mutex);
    if (room >= 0 && room < m_Population.size())
        m_Population[room] = people;
}

QByteArray LocalWebServer::ListingText(const QString& search) const
{
    QMutexLocker lock(&m_Mutex);
    QByteArray out = QByteArray("START|") + kGameKey + "\n";
    QVector<int> order(m_Rooms.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts indices and leaves m_Rooms alone, because m_Population and SetPopulation go by the
    // original positions. Rooms of the same type keep their order.
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return m_Rooms[a].roomType < m_Rooms[b].roomType; });
    for (int i : order) {
        const Room& r = m_Rooms[i];
        if (!search.isEmpty() && !QString::fromLatin1(r.name).contains(search, Qt::CaseInsensitive))
            continue;
        out += QByteArray(kGameKey) + '|' + r.name + '|' + QByteArray::number(r.port) + "|127.0.0.1|" +
               QByteArray::number(r.roomType) + '|' + QByteArray::number(m_Population[i]) + '|' + r.options + '\n';
    }
    return out;
}

QByteArray LocalWebServer::StatusText(const QString& nick, int id) const
{
    // Status word, about text, three update texts, the identifier to keep, a spare field and the
    // staff flag last.
    LocalAccounts::Account a;
    const bool known = m_Accounts->find(nick, &a);
    // An id of 7 from the client is kept as 7. With 0, which is also what text that is no number
    // becomes, a known nick gets its account id and an unknown one a random number from 100000 to
    // 999998.
    const int keep = id > 0 ? id : known ? int(a.id) : int(QRandomGenerator::system()->bounded(100000, 999999));
    const bool staff = known && m_Accounts->isStaff(a.id);
    return "current|Quorvel local site (a stand-in for the real site)||||" + QByteArray::number(keep) + "|0|" +
           (staff ? "1" : "0");
}

void LocalWebServer::Routes()
{
    httplib::Server& s = *m_Server;
    s.Post("/xx2008xx/mv200804.php", [this](const httplib::Request& req, httplib::Response& res) {
        bool ok = true;
        const QByteArray un = param(req, "un", &ok);
        const QByteArray id = param(req, "id", &ok);
        // These two fields must be there, but their values are not used.
        param(req, "mn", &ok);
        param(req, "mv", &ok);
        if (!ok)
            return refuse(req, res, "missing fields");
        text(res, StatusText(QString::fromUtf8(un), id.toInt()));
    });
    s.Post("/login/login.php", [this](const httplib::Request& req, httplib::Response& res) {
        bool ok = true;
        const QByteArray un = param(req, "uname", &ok);
        const QByteArray pw = param(req, "pword", &ok);
        if (!ok)
            return refuse(req, res, "missing fields");
        uint32_t id = 0;
        // Runs before the mutex is taken: the password hash is slow, and holding the lock would
        // stall listings and population updates.
        const LocalAccounts::Result r = m_Accounts->login(QString::fromUtf8(un), pw, &id);
        {
            // A new login ends the session the request came with, whatever its outcome.
            QMutexLocker lock(&m_Mutex);
            // The block ends the lock here because AddSession takes the same mutex, which is not
            // recursive.
            m_Sessions.remove(cookieValue(req));
        }
        // Registered counts as a success too: the first login with a new nick creates the account.
        // A failure is told in the body with status 200, and Max-Age=0 makes the client drop its
        // old cookie.
        if (r != LocalAccounts::Result::Granted && r != LocalAccounts::Result::Registered) {
            res.set_header("Set-Cookie", (QByteArray(kCookie) + "=; Path=/; Max-Age=0").toStdString());
            return text(res, "LoginFailure");
        }
        const QByteArray token = newToken();
        AddSession(token, id);
        res.set_header("Set-Cookie", (QByteArray(kCookie) + '=' + token + "; Path=/; HttpOnly").toStdString());
        text(res, "Success");
    });
    s.Post("/xx2008xx/mlisting.php", [this](const httplib::Request& req, httplib::Response& res) {
        if (!KnownSession(cookieValue(req)))
            return text(res, QByteArray()); // not logged in: an empty listing
        QString search = req.has_param("ss") ? QString::fromStdString(req.get_param_value("ss")) : QString();
        // The client always sends its mobile id ("1") here: a number asks for the whole listing.
        bool number = false;
        search.toInt(&number);
        text(res, ListingText(number ? QString() : search));
    });
    s.Post("/login/checkBlocked.php", [](const httplib::Request& req, httplib::Response& res) {
        bool ok = true;
        param(req, "route", &ok);
        param(req, "un", &ok);
        if (!ok)
            return refuse(req, res, "missing fields");
        text(res, QByteArray()); // nobody is blocked here
    });
    auto alive = [](const httplib::Request&, httplib::Response& res) { text(res, LocalBotRelay::aliveText()); };
    s.Get("/games/testBGBlitza.php", alive);
    s.Get("/games/testBGBlitz2a.php", alive);
    auto engine = [this](const httplib::Request& req, httplib::Response& res) {
        LocalBotRelay::Request r;
        if (!req.has_param("query") ||
            !LocalBotRelay::parse(QByteArray::fromStdString(req.get_param_value("query")), &r))
            return refuse(req, res, "bad request");
        text(res, m_Relay->answer(r));
    };
    s.Get("/games/getBGBlitz.php", engine);
    s.Get("/games/getBGBlitz2.php", engine);
    AddLocalSitePages(s);
    // Every 400 is logged: the routes' own with their reason, the rest come from the server's parsing.
    s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        // The logger runs on the thread that answered, so it sees the flag that refuse set there.
        if (res.status == 400 && !refusalLogged)
            qWarning("web: 400 for %s %s: unparsable request line, headers or body",
                     req.method.empty() ? "?" : req.method.c_str(), req.path.empty() ? "?" : req.path.c_str());
        // Workers serve many requests; a flag left set would hide the next unparsable one on this
        // thread.
        refusalLogged = false;
    });
    // An exception in a route becomes a plain 500 that tells the client nothing about the cause.
    s.set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr) { text(res, "error", 500); });
}
