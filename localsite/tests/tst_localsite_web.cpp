// The local site's web server against the client's own site client and site index: the status
// request, the site login with its cookie and the listing, the block check, the relay's alive test,
// and refusals of requests that are not what a client sends.
#include "LocalAccounts.h"
#include "LocalBotRelay.h"
#include "LocalSiteTestKit.h"
#include "LocalWebServer.h"
#include "PasswordVault.h"
#include "QVLSettings.h"
#include "QVLSiteIndex.h"
#include "networkConnect.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
QTemporaryDir* configHome = nullptr;

// Status and body of one request made with a plain access manager.
QPair<int, QByteArray> fetch(const QString& url, const QByteArray& postBody = QByteArray(), bool post = false)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    return finishedReply(post ? manager.post(request, postBody) : manager.get(request));
}
// A site login: the session cookie's value, empty when none was set.
QByteArray siteLogin(const QString& base, const QByteArray& nick)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(base + "login/login.php")};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply* reply = manager.post(request, "uname=" + nick + "&pword=pw");
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!done.wait(15000))
        return QByteArray();
    const QByteArray cookie = reply->rawHeader("Set-Cookie");
    reply->deleteLater();
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("QVLSESSION=([0-9a-f]+)")).match(QString::fromLatin1(cookie));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// Whether the listing answers the session: a known session gets the "START" line.
bool listed(const QString& base, const QByteArray& session)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(base + "xx2008xx/mlisting.php")};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    request.setRawHeader("Cookie", "QVLSESSION=" + session);
    QNetworkReply* reply = manager.post(request, "ss=1");
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!done.wait(15000))
        return false;
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body.startsWith("START|");
}

// A connection to the site made with a plain socket, so that a thousand of them cost the test little.
struct RawClient {
    explicit RawClient(uint16_t port, QByteArray request = QByteArray()) : out(std::move(request))
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS)
            end();
    }
    ~RawClient() { end(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void end()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    bool ended() const { return fd < 0; }
    // The answer's status once its head is in; 0 before.
    int status() const { return in.contains("\r\n\r\n") && in.startsWith("HTTP/1.1 ") ? in.mid(9, 3).toInt() : 0; }
    QByteArray head() const { return in.left(in.indexOf("\r\n\r\n")); }

    int fd = -1;
    QByteArray out; // still to be sent
    QByteArray in;
};

// One round over the clients: waits up to timeoutMs for any of them, then sends what they still
// have to send and reads what has come; a client whose connection the site ended is ended.
void pump(const std::vector<RawClient*>& clients, int timeoutMs)
{
    std::vector<pollfd> fds;
    std::vector<RawClient*> polled;
    for (RawClient* c : clients) {
        if (c->ended())
            continue;
        fds.push_back({c->fd, short(POLLIN | (c->out.isEmpty() ? 0 : POLLOUT)), 0});
        polled.push_back(c);
    }
    if (::poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return;
    for (size_t i = 0; i < fds.size(); ++i) {
        RawClient* c = polled[i];
        if ((fds[i].revents & POLLOUT) && !c->out.isEmpty()) {
            const ssize_t n = ::send(c->fd, c->out.constData(), size_t(c->out.size()), MSG_NOSIGNAL);
            if (n > 0)
                c->out.remove(0, int(n));
        }
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
            if (n > 0) {
                c->in.append(buf, int(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                c->end();
            break;
        }
    }
}

std::vector<RawClient*> pointers(const std::vector<std::unique_ptr<RawClient>>& clients)
{
    std::vector<RawClient*> v;
    for (const auto& c : clients)
        v.push_back(c.get());
    return v;
}

const QByteArray kAliveRequest =
    "GET /games/testBGBlitza.php?timer=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";

enum class Traffic { BurstWhileStopped, SlowDuringSilentFlood, LoginFlood };

// Game name, room name (port), address, parameters and room type of each row.
QStringList rowsOf(const QVLSiteIndex& index)
{
    QStringList rows;
    for (int r = 0; r < index.rowCount(); ++r) {
        const QModelIndex i = index.index(r, 0);
        rows << QStringLiteral("%1|%2|%3|%4|%5")
                    .arg(i.data(258).toString(), i.data(259).toString(), i.data(261).toString(), i.data(264).toString())
                    .arg(i.data(262).toInt());
    }
    return rows;
}
} // namespace

Q_DECLARE_METATYPE(Traffic)

class TestLocalSiteWeb : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_Dir;
    std::unique_ptr<LocalSite> m_Site;

public:
    static void initMain()
    {
        configHome = new QTemporaryDir;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome->filePath("config")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(configHome->filePath("data")));
    }

private slots:
    void initTestCase()
    {
        PasswordVault::setCredentialStoreEnabled(false);
        // A thousand connections of the test's own; the site started from here gets the same limit.
        rlimit files{};
        if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 4096) {
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
            ::setrlimit(RLIMIT_NOFILE, &files);
        }
        m_Dir.reset(new QTemporaryDir);
        LocalSiteConfig config = LocalTestConfig(m_Dir->path());
        config.staffNick = QStringLiteral("boss");
        m_Site.reset(new LocalSite(config));
        QString error;
        QVERIFY2(m_Site->Start(&error), qPrintable(error));
        qputenv(networkConnect::siteBaseUrlEnv, m_Site->SiteUrl().toUtf8());
    }

    void cleanupTestCase()
    {
        m_Site.reset();
        m_Dir.reset();
        delete configHome;
    }

    void statusReply_data()
    {
        QTest::addColumn<QString>("nick");
        QTest::addColumn<QString>("staff");
        QTest::newRow("member") << "alice"
                                << "0";
        QTest::newRow("staff") << "boss"
                               << "1";
    }
    void statusReply()
    {
        QFETCH(QString, nick);
        QFETCH(QString, staff);
        uint32_t id = 0;
        m_Site->Accounts().login(nick, "pw", &id);
        settings.setUsername(nick);
        QVLSiteIndex index;
        const QStringList fields = index.initializeConnection("Backgammon", "05.05.018", "");
        QCOMPARE(fields.value(0), QStringLiteral("current"));
        QVERIFY(fields.value(1).contains("stand-in"));
        QCOMPARE(fields.last(), staff);
        // The identifier to keep is the third field from the end.
        QCOMPARE(fields.value(fields.size() - 3), QString::number(id));
    }

    void loginAndListing()
    {
        QVLSiteIndex index;
        index.updateCredentials("carol", "Carol's pw & more");
        QCOMPARE(index.loadListings(), QStringLiteral("Success"));
        const QStringList rows = rowsOf(index);
        const QStringList expected{
            QStringLiteral("|Group||BP,MC,PA|1"), // a header row copies its first room's parameters
            QStringLiteral("Backgammon Bots|%1|127.0.0.1|BP,MC,PA|1").arg(m_Site->Room(0).Port()),
            QStringLiteral("Backgammon Social|%1|127.0.0.1||1").arg(m_Site->Room(1).Port()),
            QStringLiteral("||||2"),
            QStringLiteral("Backgammon Rated|%1|127.0.0.1||2").arg(m_Site->Room(2).Port()),
        };
        QCOMPARE(rows, expected);

        // A known nick with another password gets no listing; the rows stay.
        index.updateCredentials("carol", "guess");
        QCOMPARE(index.loadListings(), QStringLiteral("LoginFailure"));
        QCOMPARE(index.rowCount(), expected.size());

        // The search string narrows the listing.
        settings.setUsername("carol");
        settings.setPassword("Carol's pw & more");
        QCOMPARE(index.loadListings(true, "rated"), QStringLiteral("Success"));
        QCOMPARE(index.rowCount(), 2);
        QVERIFY(rowsOf(index).last().startsWith(QStringLiteral("Backgammon Rated|")));

        // The client's own request carries its mobile id, which gets every room.
        QCOMPARE(index.loadListings(true, "1"), QStringLiteral("Success"));
        QCOMPARE(rowsOf(index), expected);
    }

    // Logins without the cookie add sessions: the oldest go beyond the limit, and a session ends
    // after its lifetime.
    void sessionsAreBounded()
    {
        QTemporaryDir dir;
        LocalAccounts accounts(dir.path(), 1000);
        QVERIFY(accounts.load());
        LocalBotRelay relay{QString()};
        LocalWebServer web(&accounts, &relay, {});
        web.SetSessionLimits(4, 60 * 60 * 1000);
        QVERIFY(web.Start(0));
        QVL_FakeClock clock(QDateTime::currentSecsSinceEpoch());
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(web.Port());
        QList<QByteArray> sessions;
        for (int i = 0; i < 10; ++i) {
            sessions << siteLogin(base, "alice");
            QVERIFY(!sessions.last().isEmpty());
            clock.advance(1);
        }
        QCOMPARE(web.SessionCount(), 4);
        QVERIFY(!listed(base, sessions.first()));
        QVERIFY(!listed(base, sessions[5]));
        QVERIFY(listed(base, sessions[6]));
        QVERIFY(listed(base, sessions.last()));
        // An hour on, every one of them has ended.
        clock.advance(60 * 60 - 4);
        QVERIFY(!listed(base, sessions[6]));
        QVERIFY(listed(base, sessions.last()));
        clock.advance(60 * 60);
        QVERIFY(!listed(base, sessions.last()));
        QCOMPARE(web.SessionCount(), 0);
        web.Stop();
    }

    void nobodyIsBlocked()
    {
        settings.setUsername("carol");
        QVLSiteIndex index;
        QCOMPARE(index.requestBlockedInfo(m_Site->Room(1).Port()), QString());
    }

    void relayAliveTest()
    {
        const auto r = fetch(m_Site->SiteUrl() + "games/testBGBlitza.php?timer=1");
        QCOMPARE(r.first, 200);
        QCOMPARE(r.second, QByteArray("BGBlitz Server is alive!"));
        QCOMPARE(fetch(m_Site->SiteUrl() + "games/testBGBlitz2a.php?timer=1").second, r.second);
    }

    void engineRequestThroughTheRelayPath()
    {
        // The bot sends its request percent-encoded as the query value.
        const QByteArray request =
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><TutorRequest><attr name='noise' value='0.00'/><attr "
            "name='cubeful' value='true'/>\t\t<attr name='gammons' value='on'/><attr name='backgammons' value='on'/>"
            "<attr name='noOfMoves' value='3'/><attr name='ply' value='2'/>\t\t<position><dice red='3' green='1'/>"
            "<score red='0' green='0'/><attr name='matchLength' value='3'/><attr name='whosOn' value='green'/>\t\t"
            "<attr name='crawford' value='false'/><attr name='usecube' value='true'/><attr name='jacoby' "
            "value='false'/><attr name='beaver' value='false'/>\t\t<attr name='board'><board cube='1' "
            "cubeowner='none'><points>-2,0,0,0,0,5,0,3,0,0,0,-5,5,0,0,0,-3,0,-5,0,0,0,0,2</points><bar red='0' "
            "green='0'/><off red='0' green='0'/></board></attr></position></TutorRequest>";
        const auto r = fetch(m_Site->SiteUrl() + "games/getBGBlitz.php?query=" +
                             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(request))) + "&timer=2");
        QCOMPARE(r.first, 200);
        QVERIFY2(r.second.startsWith("<TutorResult><move rank=\"1\"><movePart from=\""), r.second.constData());
        QVERIFY(r.second.endsWith("</TutorResult>"));
    }

    void badRequests_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("post");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("logged"); // the site's line for a 400
        QTest::newRow("status without fields") << "xx2008xx/mv200804.php" << QByteArray("mn=x") << true << 400
                                               << "web: 400 for POST /xx2008xx/mv200804.php: missing fields";
        QTest::newRow("login without password") << "login/login.php" << QByteArray("uname=a") << true << 400
                                                << "web: 400 for POST /login/login.php: missing fields";
        QTest::newRow("block check without nick") << "login/checkBlocked.php" << QByteArray("route=1") << true << 400
                                                  << "web: 400 for POST /login/checkBlocked.php: missing fields";
        QTest::newRow("engine without query") << "games/getBGBlitz.php?timer=2" << QByteArray() << false << 400
                                              << "web: 400 for GET /games/getBGBlitz.php: bad request";
        QTest::newRow("engine with junk")
            << "games/getBGBlitz2.php?query=%3CTutorRequest%3Ejunk&timer=2" << QByteArray() << false << 400
            << "web: 400 for GET /games/getBGBlitz2.php: bad request";
        QTest::newRow("unknown path") << "admin.php" << QByteArray() << false << 404 << QString();
    }
    void badRequests()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, post);
        QFETCH(int, status);
        QFETCH(QString, logged);
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(logged));
        QCOMPARE(fetch(m_Site->SiteUrl() + path, body, post).first, status);
    }

    void malformedHttpGets400AndTheServerGoesOn()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_Site->WebPort());
        QVERIFY(socket.waitForConnected(5000));
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^web: 400 for .*: unparsable request line, headers or body$"));
        socket.write("GARBAGE\r\n\r\n");
        QVERIFY(socket.waitForReadyRead(5000));
        QVERIFY(socket.readAll().startsWith("HTTP/1.1 400"));
        QCOMPARE(fetch(m_Site->SiteUrl() + "games/testBGBlitza.php?timer=1").first, 200);
    }

    // The client's status requests in a row on the connection its access manager keeps, while the
    // server closes idle connections at once (0) or soon after: each reply is the status text.
    void statusRequestsInARowOnAKeptConnection_data()
    {
        QTest::addColumn<int>("keepAliveSeconds");
        QTest::newRow("closed once answered") << 0;
        QTest::newRow("kept a second") << 1;
    }
    void statusRequestsInARowOnAKeptConnection()
    {
        QFETCH(int, keepAliveSeconds);
        QTemporaryDir dir;
        LocalAccounts accounts(dir.path(), 1);
        LocalBotRelay relay(QString{});
        LocalWebServer web(&accounts, &relay, {});
        web.SetKeepAliveTimeout(keepAliveSeconds);
        QVERIFY(web.Start(0));
        const QByteArray oldBase = qgetenv(networkConnect::siteBaseUrlEnv);
        qputenv(networkConnect::siteBaseUrlEnv, QByteArray("http://127.0.0.1:") + QByteArray::number(web.Port()) + '/');
        networkConnect client(nullptr);
        for (int i = 0; i < 50; ++i) {
            for (const char* game : {"Friends", "Backgammon"}) {
                client.requestInfo(game, "05.05.018", "alice", "", 0);
                QString text;
                QCOMPARE(client.waitForReply(20000, &text), networkConnect::WaitResult::Replied);
                QVERIFY2(text.startsWith("current|"), qPrintable(QStringLiteral("%1 %2: %3").arg(i).arg(game, text)));
            }
        }
        qputenv(networkConnect::siteBaseUrlEnv, oldBase);
    }

    // The client's thread is busy (a heavy page on a loaded machine) between the request's header,
    // which the network thread sends, and its body, which it hands over: the server gives up on the
    // body with a 400. The status request goes once more and gets its answer.
    void statusRequestWhileTheClientIsBusy()
    {
        QTemporaryDir dir;
        LocalAccounts accounts(dir.path(), 1);
        LocalBotRelay relay(QString{});
        LocalWebServer web(&accounts, &relay, {});
        web.SetRequestDeadline(1);
        QVERIFY(web.Start(0));
        static std::mutex refusedMutex;
        static std::condition_variable refusedCv;
        static int refused = 0;
        refused = 0;
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& msg) {
            if (msg.startsWith(QLatin1String("web: 400"))) {
                std::lock_guard<std::mutex> lock(refusedMutex);
                ++refused;
                refusedCv.notify_all();
            }
            if (previous)
                previous(type, context, msg);
        });
        const QByteArray oldBase = qgetenv(networkConnect::siteBaseUrlEnv);
        qputenv(networkConnect::siteBaseUrlEnv, QByteArray("http://127.0.0.1:") + QByteArray::number(web.Port()) + '/');
        networkConnect client(nullptr);
        client.requestInfo("Backgammon", "05.05.018", "alice", "", 0);
        // Busy from the first event after the request has started until the server has refused it.
        QTimer::singleShot(0, [] {
            std::unique_lock<std::mutex> lock(refusedMutex);
            refusedCv.wait_for(lock, std::chrono::seconds(30), [] { return refused > 0; });
        });
        QString text;
        const networkConnect::WaitResult result = client.waitForReply(30000, &text);
        qInstallMessageHandler(previous);
        qputenv(networkConnect::siteBaseUrlEnv, oldBase);
        QVERIFY(refused >= 1);
        QCOMPARE(result, networkConnect::WaitResult::Replied);
        QVERIFY2(text.startsWith("current|"), qPrintable(text));
    }

    // Connections that send their head a line every 2 s, far inside the time the server allows between
    // two reads, hold no worker: a normal request is answered within a second all along, and each slow
    // connection is closed at its deadline (and comes back at once).
    void slowRequestsAreClosedAtTheirDeadline()
    {
        constexpr int kDeadlineS = 5, kSlow = 16, kWindowMs = 20000, kLineMs = 2000;
        QTemporaryDir dir;
        LocalAccounts accounts(dir.path(), 1);
        LocalBotRelay relay(QString{});
        LocalWebServer web(&accounts, &relay, {});
        web.SetRequestDeadline(kDeadlineS);
        QVERIFY(web.Start(0));
        const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(web.Port());

        struct Slow {
            ~Slow()
            {
                if (socket)
                    socket->disconnect(); // no new round while the test ends
            }
            std::unique_ptr<QTcpSocket> socket;
            QElapsedTimer age;
        };
        std::vector<Slow> slow(kSlow);
        QList<qint64> lifetimes; // ms from the connection's start to its close
        std::function<void(Slow&)> open = [&](Slow& s) {
            s.socket.reset(new QTcpSocket);
            s.age.start();
            QTcpSocket* socket = s.socket.get();
            QObject::connect(socket, &QTcpSocket::connected,
                             [socket] { socket->write("POST /login/login.php HTTP/1.1\r\n"); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [&, socket] {
                lifetimes << s.age.elapsed();
                if (s.socket.get() != socket)
                    return;
                s.socket.release()->deleteLater();
                open(s);
            });
            socket->connectToHost(QHostAddress::LocalHost, web.Port());
        };
        for (Slow& s : slow)
            open(s);
        QTimer lines;
        int line = 0;
        QObject::connect(&lines, &QTimer::timeout, [&] {
            ++line;
            for (Slow& s : slow)
                if (s.socket->state() == QAbstractSocket::ConnectedState)
                    s.socket->write(QByteArray("X-Line-") + QByteArray::number(line) + ": slow\r\n");
        });
        lines.start(kLineMs);

        QElapsedTimer window;
        window.start();
        int probes = 0;
        while (window.elapsed() < kWindowMs) {
            QElapsedTimer t;
            t.start();
            const auto r = fetch(base + "games/testBGBlitza.php?timer=1");
            QCOMPARE(r.first, 200);
            // Held behind the slow heads, a probe would wait for their deadline; half of it leaves a busy
            // machine room enough.
            QVERIFY2(t.elapsed() < kDeadlineS * 1000 / 2,
                     qPrintable(QStringLiteral("probe %1 took %2 ms").arg(probes).arg(t.elapsed())));
            ++probes;
        }
        lines.stop();
        slow.clear();
        // Each slow connection of the first round, and of later ones, was closed at its deadline.
        QVERIFY2(lifetimes.size() >= kSlow * 2, qPrintable(QString::number(lifetimes.size())));
        for (qint64 ms : lifetimes)
            QVERIFY2(ms >= kDeadlineS * 1000 - 100 && ms <= kDeadlineS * 1000 * 2, qPrintable(QString::number(ms)));
    }

    // More silent connections than the server keeps open: the ones that came first are closed to make
    // room, long before their deadline, and a normal request is answered. The closes are logged as a
    // count, at most a line a second.
    void silentConnectionsBeyondTheLimitMakeRoom()
    {
        QTemporaryDir dir;
        LocalAccounts accounts(dir.path(), 1);
        LocalBotRelay relay(QString{});
        LocalWebServer web(&accounts, &relay, {});
        web.SetRequestDeadline(60);
        static QMutex logMutex;
        static QList<QPair<qint64, int>> logged; // when, and the count of closes
        static QElapsedTimer clock;
        logged.clear();
        clock.start();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& msg) {
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("^web: (\\d+) waiting connections closed to make room")).match(msg);
            if (m.hasMatch()) {
                QMutexLocker lock(&logMutex);
                logged << qMakePair(clock.elapsed(), m.captured(1).toInt());
            }
            if (previous)
                previous(type, context, msg);
        });
        struct Restore {
            ~Restore() { qInstallMessageHandler(previous); }
        } restore;
        QVERIFY(web.Start(0));
        constexpr int kOver = 8;
        std::vector<std::unique_ptr<QTcpSocket>> silent;
        for (int i = 0; i < LocalWebServer::kMaxOpen + kOver; ++i) {
            silent.emplace_back(new QTcpSocket);
            silent.back()->connectToHost(QHostAddress::LocalHost, web.Port());
            QVERIFY(silent.back()->waitForConnected(5000));
        }
        QElapsedTimer t;
        t.start();
        QCOMPARE(fetch(QStringLiteral("http://127.0.0.1:%1/games/testBGBlitza.php?timer=1").arg(web.Port())).first,
                 200);
        // Long before the silent ones' deadline of a minute.
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
        // The probe's connection made room too.
        auto closed = [&] {
            int n = 0;
            for (const auto& s : silent)
                n += s->state() == QAbstractSocket::UnconnectedState;
            return n;
        };
        QVERIFY(QTest::qWaitFor([&] { return closed() >= kOver + 1; }, 15000));
        for (int i = 0; i <= kOver; ++i)
            QCOMPARE(silent[i]->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(closed(), kOver + 1);
        auto loggedCloses = [] {
            QMutexLocker lock(&logMutex);
            int n = 0;
            for (const auto& line : logged)
                n += line.second;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(loggedCloses(), kOver + 1, 15000);
        QMutexLocker lock(&logMutex);
        for (int i = 1; i < logged.size(); ++i)
            QVERIFY2(logged[i].first - logged[i - 1].first >= 1000 - 50,
                     qPrintable(QStringLiteral("%1 ms apart").arg(logged[i].first - logged[i - 1].first)));
    }

    // Honest requests against the site's program under load; none is closed unanswered.
    // - a burst made while the site is stopped, connections and requests whole in its socket queue;
    // - requests that take 3 s to arrive while 64 new connections a second send nothing;
    // - a thousand logins at once (each a slow password hash): the site's descriptors stay bounded,
    //   a plain request sent after them is answered long before the hashes are done, and the logins
    //   the site cannot queue get 503 with a time to come back.
    void honestRequestsUnderLoad_data()
    {
        QTest::addColumn<Traffic>("traffic");
        QTest::addColumn<int>("honest"); // requests that must be answered 200
        QTest::newRow("200 requests made while the site is stopped") << Traffic::BurstWhileStopped << 200;
        QTest::newRow("6 slow requests during a silent flood") << Traffic::SlowDuringSilentFlood << 6;
        QTest::newRow("a request after 1000 logins") << Traffic::LoginFlood << 1;
    }
    void honestRequestsUnderLoad()
    {
        QFETCH(Traffic, traffic);
        QFETCH(int, honest);
        LocalSiteProcess site;
        QVERIFY(site.start());
        std::vector<std::unique_ptr<RawClient>> clients; // the honest ones
        std::vector<std::unique_ptr<RawClient>> others;  // the flood
        QElapsedTimer t;
        t.start();
        auto allEnded = [&] {
            return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->ended(); });
        };
        if (traffic == Traffic::BurstWhileStopped) {
            QVERIFY(site.setStopped(true));
            for (int i = 0; i < honest; ++i)
                clients.emplace_back(new RawClient(site.webPort(), kAliveRequest));
            auto allSent = [&] {
                return std::all_of(clients.begin(), clients.end(), [](const auto& c) { return c->out.isEmpty(); });
            };
            while (!allSent() && t.elapsed() < 30000)
                pump(pointers(clients), 100);
            QVERIFY(allSent());
            QVERIFY(site.setStopped(false));
            while (!allEnded() && t.elapsed() < 60000)
                pump(pointers(clients), 100);
        } else if (traffic == Traffic::SlowDuringSilentFlood) {
            constexpr int kPieces = 7, kPieceMs = 500, kFloodPerSecond = 64;
            for (int i = 0; i < honest; ++i)
                clients.emplace_back(new RawClient(site.webPort()));
            int piecesSent = 0;
            while (!allEnded() && t.elapsed() < 20000) {
                const qint64 now = t.elapsed();
                // The request goes out a piece every half second, the last one 3 s after the first.
                for (; piecesSent < kPieces && now >= piecesSent * kPieceMs; ++piecesSent)
                    for (const auto& c : clients)
                        c->out += kAliveRequest.mid(piecesSent * kAliveRequest.size() / kPieces,
                                                    (piecesSent + 1) * kAliveRequest.size() / kPieces -
                                                        piecesSent * kAliveRequest.size() / kPieces);
                while (int(others.size()) < now * kFloodPerSecond / 1000)
                    others.emplace_back(new RawClient(site.webPort()));
                std::vector<RawClient*> all = pointers(clients);
                for (const auto& c : others)
                    all.push_back(c.get());
                pump(all, 1000 / kFloodPerSecond);
            }
        } else {
            constexpr int kLogins = 1000, kMaxDescriptors = 200;
            const QByteArray body = "uname=flood&pword=pw";
            const QByteArray login = "POST /login/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                     "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            rlimit files{};
            if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur < kLogins + 100)
                QSKIP("the test may not open a thousand connections");
            int most = site.openDescriptors();
            auto checkDescriptors = [&] {
                most = std::max(most, site.openDescriptors());
                return most < kMaxDescriptors;
            };
            for (int i = 0; i < kLogins; ++i) {
                others.emplace_back(new RawClient(site.webPort(), login));
                if (i % 20 == 19) {
                    pump(pointers(others), 0);
                    QVERIFY2(checkDescriptors(), qPrintable(QStringLiteral("%1 descriptors").arg(most)));
                }
            }
            auto loginsSent = [&] {
                return std::all_of(others.begin(), others.end(),
                                   [](const auto& c) { return c->out.isEmpty() || c->ended(); });
            };
            while (!loginsSent() && t.elapsed() < 30000) {
                pump(pointers(others), 100);
                QVERIFY2(checkDescriptors(), qPrintable(QStringLiteral("%1 descriptors").arg(most)));
            }
            QVERIFY(loginsSent());
            clients.emplace_back(new RawClient(site.webPort(), kAliveRequest));
            while (clients[0]->status() == 0 && !clients[0]->ended() && t.elapsed() < 60000) {
                std::vector<RawClient*> all = pointers(others);
                all.push_back(clients[0].get());
                pump(all, 100);
                QVERIFY2(checkDescriptors(), qPrintable(QStringLiteral("%1 descriptors").arg(most)));
            }
            int hashed = 0, busy = 0, dropped = 0;
            for (const auto& c : others) {
                hashed += c->status() == 200;
                if (c->status() == 503) {
                    ++busy;
                    QVERIFY2(c->head().contains("\r\nRetry-After: "), c->head().constData());
                }
                dropped += c->ended() && c->status() == 0;
            }
            qInfo("when the plain request was answered: %d logins answered by their hash, %d with 503, %d closed "
                  "unanswered; the site had at most %d descriptors open",
                  hashed, busy, dropped, most);
            QVERIFY2(hashed <= kLogins / 10, qPrintable(QString::number(hashed)));
            QVERIFY(busy > 0);
            QCOMPARE(dropped, 0);
            // The site ends here: the hashes it still has queued are not waited for.
        }
        int answered = 0;
        for (const auto& c : clients)
            answered += c->status() == 200;
        qInfo("%d of %d answered 200 in %lld ms", answered, honest, t.elapsed());
        QCOMPARE(answered, honest);
    }

    // A body the server cannot bound before it arrives (chunked, or without a length) and one over the
    // limit are refused once the head is read: the answer comes while only 64 KiB of body have been
    // offered, and 100 MB offered on another connection do not swell the site.
    void unboundedBodiesAreRefusedBeforeTheyAreRead_data()
    {
        QTest::addColumn<QByteArray>("framing"); // the head's line about the body
        QTest::addColumn<QByteArray>("piece");   // 64 KiB of body as sent
        QTest::addColumn<int>("status");
        const QByteArray data(64 * 1024, 'a');
        QTest::newRow("chunked") << QByteArray("Transfer-Encoding: chunked\r\n")
                                 << QByteArray("10000\r\n" + data + "\r\n") << 411;
        QTest::newRow("no length") << QByteArray() << data << 411;
        QTest::newRow("length above the limit") << QByteArray("Content-Length: 200000000\r\n") << data << 413;
    }
    void unboundedBodiesAreRefusedBeforeTheyAreRead()
    {
        QFETCH(QByteArray, framing);
        QFETCH(QByteArray, piece);
        QFETCH(int, status);
        QTemporaryDir dir;
        LocalAccounts accounts(dir.path(), 1);
        LocalBotRelay relay(QString{});
        LocalWebServer web(&accounts, &relay, {});
        web.SetRequestDeadline(60); // no time-out ends a request while the test runs
        QVERIFY(web.Start(0));
        const QByteArray head = "POST /login/login.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Content-Type: application/x-www-form-urlencoded\r\n" +
                                framing + "\r\n";
        const QRegularExpression logged(QStringLiteral("^web: %1 for POST /login/login.php: ").arg(status));
        QTest::ignoreMessage(QtWarningMsg, logged);
        QTest::ignoreMessage(QtWarningMsg, logged);

        QTcpSocket first;
        first.connectToHost(QHostAddress::LocalHost, web.Port());
        QVERIFY(first.waitForConnected(5000));
        first.write(head + piece);
        QVERIFY(QTest::qWaitFor(
            [&] { return first.bytesAvailable() > 0 || first.state() == QAbstractSocket::UnconnectedState; }, 15000));
        const QByteArray answer = first.readAll();
        QVERIFY2(answer.isEmpty() || answer.startsWith("HTTP/1.1 " + QByteArray::number(status) + ' '),
                 answer.constData());

        QTcpSocket second;
        second.connectToHost(QHostAddress::LocalHost, web.Port());
        QVERIFY(second.waitForConnected(5000));
        const qint64 before = residentBytes();
        qint64 peak = before, offered = 0;
        second.write(head);
        while (offered < 100 * 1024 * 1024 && second.state() == QAbstractSocket::ConnectedState) {
            second.write(piece);
            if (!second.waitForBytesWritten(15000))
                break;
            offered += piece.size();
            if (offered % (1024 * 1024) == 0)
                peak = qMax(peak, residentBytes());
        }
        peak = qMax(peak, residentBytes());
        qInfo("site memory: %lld MB before, at most %lld MB while %lld KiB of body were offered", before >> 20,
              peak >> 20, offered >> 10);
        QVERIFY2(peak - before < 10 * 1024 * 1024, qPrintable(QString::number(peak - before)));
    }

    // A stop right after the start must reach the server thread: before, it could be lost and the
    // join wait for ever.
    void stopRightAfterStart()
    {
        QTemporaryDir dir;
        LocalAccounts accounts(dir.path(), 1);
        LocalBotRelay relay(QString{});
        for (int i = 0; i < 200; ++i) {
            LocalWebServer web(&accounts, &relay, {});
            QVERIFY(web.Start(0));
            web.Stop();
        }
    }
};

QTEST_GUILESS_MAIN(TestLocalSiteWeb)
#include "tst_localsite_web.moc"
