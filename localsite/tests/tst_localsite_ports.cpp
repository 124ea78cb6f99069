// The local site's program when its fixed ports are taken (it takes free ones and prints them), and
// the site's pages that the client opens in the browser.
#include "LocalSitePages.h"
#include "LocalSiteTestKit.h"
#include "networkConnect.h"
#include "showMenu.h"

#include <QDir>
#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
QPair<int, QByteArray> get(const QString& url)
{
    QNetworkAccessManager manager;
    return finishedReply(manager.get(QNetworkRequest(QUrl(url))));
}

// The site page paths the pages open, as written in the QML sources.
QStringList pagePathsInQml()
{
    QStringList paths;
    const QRegularExpression call(QStringLiteral("(?:openSitePage|sitePageAddress|sitePageUrl)\\(\"([^\"]+)\"\\)"));
    QDirIterator it(QDir(qEnvironmentVariable("QVL_SOURCE_DIR")).filePath("qml"), {"*.qml"}, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        auto m = call.globalMatch(QString::fromUtf8(f.readAll()));
        while (m.hasNext()) {
            QString path = m.next().captured(1);
            while (path.startsWith('/'))
                path.remove(0, 1);
            if (!paths.contains(path))
                paths << path;
        }
    }
    return paths;
}
} // namespace

class TestLocalSitePorts : public QObject
{
    Q_OBJECT

private slots:
    void takenPortsGiveWayToFreeOnes_data();
    void takenPortsGiveWayToFreeOnes();
    void everyPageTheClientOpensAnswers();
};

// A listening socket on 127.0.0.1 that lets others bind its port too (SO_REUSEPORT), as another
// site whose servers allowed that would hold it; -1 on failure.
static int sharedListener()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes) != 0 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

void TestLocalSitePorts::takenPortsGiveWayToFreeOnes_data()
{
    QTest::addColumn<bool>("shared");
    QTest::newRow("held by another program") << false;
    // A holder that offers to share the port must not get it shared: two servers on one port would
    // split its connections between them.
    QTest::newRow("held by a socket that shares its port") << true;
}

void TestLocalSitePorts::takenPortsGiveWayToFreeOnes()
{
    QFETCH(bool, shared);
    // Another program holds each of the five ports the site is told to use.
    QTcpServer holders[5];
    QStringList taken;
    for (QTcpServer& h : holders) {
        if (shared) {
            const int fd = sharedListener();
            QVERIFY(fd >= 0);
            QVERIFY(h.setSocketDescriptor(fd));
        } else {
            QVERIFY(h.listen(QHostAddress::LocalHost, 0));
        }
        taken << QString::number(h.serverPort());
    }
    QTemporaryDir dir;
    QProcess site;
    site.setProgram(QStringLiteral(QVL_LOCALSITE_EXE));
    site.setProcessChannelMode(QProcess::MergedChannels); // as run.sh's log holds both
    site.setArguments({"--data", dir.path(), "--web-port", taken[0], "--friends-port", taken[1], "--bots-port",
                       taken[2], "--social-port", taken[3], "--rated-port", taken[4], "--no-gnubg"});
    site.start();
    QVERIFY(site.waitForStarted());
    QByteArray out;
    QTRY_VERIFY2_WITH_TIMEOUT((out += site.readAllStandardOutput()).contains("QVL_SITE_URL="), out.constData(), 20000);

    // Every server took another port and says which.
    const QRegularExpression line(QStringLiteral("^(web|friends|room [A-Za-z ]+?) 127\\.0\\.0\\.1:(\\d+)"),
                                  QRegularExpression::MultilineOption);
    QStringList took;
    auto m = line.globalMatch(QString::fromLatin1(out));
    while (m.hasNext())
        took << m.next().captured(2);
    QCOMPARE(took.size(), 5);
    for (int i = 0; i < 5; ++i) {
        QVERIFY2(took[i] != taken[i] && took[i].toInt() > 0, qPrintable(took.join(' ')));
        QVERIFY2(out.contains(("port " + taken[i] + " for ").toLatin1()), out.constData());
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, quint16(took[i].toUInt()));
        QVERIFY2(probe.waitForConnected(10000), qPrintable(took[i]));
    }
    QVERIFY(out.contains("QVL_SITE_URL=http://127.0.0.1:" + took[0].toLatin1() + "/"));
    site.terminate();
    QVERIFY(site.waitForFinished(10000));
    QCOMPARE(site.exitCode(), 0);
}

// Each site page a help menu opens, at the address the client makes of it, answers with a page of
// the site's own.
void TestLocalSitePorts::everyPageTheClientOpensAnswers()
{
    QTemporaryDir dir;
    LocalSite site(LocalTestConfig(dir.path()));
    QString error;
    QVERIFY2(site.Start(&error), qPrintable(error));
    qputenv(networkConnect::siteBaseUrlEnv, site.SiteUrl().toUtf8());

    const QStringList paths = pagePathsInQml();
    QVERIFY2(paths.size() >= 3, qPrintable(paths.join(' ')));
    showMenu menu;
    for (const QString& path : paths) {
        const QString url = menu.sitePageUrl(path);
        QVERIFY2(url.startsWith(site.SiteUrl()), qPrintable(url));
        const auto reply = get(url);
        QVERIFY2(reply.first == 200, qPrintable(url + " " + QString::number(reply.first)));
        QVERIFY2(reply.second.contains("<h1>"), qPrintable(url));
    }
    // And nothing else: an unknown page is still 404.
    QCOMPARE(get(site.SiteUrl() + "sitepolicies/nothing.php").first, 404);
    qunsetenv(networkConnect::siteBaseUrlEnv);
}

QTEST_GUILESS_MAIN(TestLocalSitePorts)
#include "tst_localsite_ports.moc"
