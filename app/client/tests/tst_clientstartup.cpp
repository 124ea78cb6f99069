// Start-up run in-process: the friends login against the loopback friends server, the site's
// status, login and listing against the fake site, and what the page is told on each road.
#include "ClientRootKit.h"
#include "FakeSite.h"
#include "LoginDialogScript.h"
#include "QVLClient.h"
#include "QVLGame.h"
#include "PasswordVault.h"
#include "QVLSettings.h"
#include "QVLSiteIndex.h"
#include "QVL_TestScenario.h"
#include "QVL_TestServer.h"
#include "QvlQmlResources.h"
#include "QvlResources.h"
#include "SitePaths.h"

#include <QFile>
#include <QMessageBox>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace
{

const char kNick[] = "ann";
const char kPassword[] = "Sesame-77-open";

// Lets the friends login through: CM_LOGIN is answered with a grant followed by the room info, and
// entering a room is granted too.
const QByteArray kGrantingFriends = R"({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Friends", 1001, 0, 177, 5, 6, 50] },
      { "cmd": "CM_ROOM_INFO", "args": ["", "", "", [], [], [], 0, 0, 0, 0, 0] } ] },
  { "on": "CM_ENTER_ROOM", "send": [ { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": [1001, 16] } ] } ] })";
// Answers the login by disconnecting. Its own text, "Wrong password", differs from what the page
// is expected to show.
const QByteArray kDroppingFriends = R"({ "rules": [
  { "on": "CM_LOGIN", "fault": { "kind": "disconnect", "title": "Logging Out", "text": "Wrong password" } } ] })";

const QByteArray kListing = "x|BG|START\nBG|Bots Room|2001|127.0.0.1|1|0|a\nBG|Social Room|2002|127.0.0.1|1|0|a";

// Captures every message line while it lives.
class MessageLog
{
public:
    MessageLog()
    {
        // The list is static and outlives each log, so lines from an earlier test would otherwise
        // count in this one.
        lines().clear();
        previous = qInstallMessageHandler(&MessageLog::handler);
    }
    // Puts the earlier handler back, so logs must end in the reverse order of their creation.
    ~MessageLog() { qInstallMessageHandler(previous); }
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }

private:
    // A message handler is a plain function pointer, so this is static and the list it fills is
    // too. Nothing is passed on to the previous handler while the log lives.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; }
    QtMessageHandler previous = nullptr;
};

// What one start-up run did, read off the page at its end.
struct Run
{
    // Starts at a value no test expects, as does behaviour below, so a result that was never
    // filled in cannot pass for a real one.
    int exitCode = -1;
    bool loopRan = false;
    QString friendsLogin, statusField, loginResult;
    bool bannerVisible = false;
    QString banner;
    int bannerPointSize = 0, behaviour = -1;
    QStringList alerts;
    int listingRows = 0;
    int alertCount = 0; // the real main page's count of open alerts
};

} // namespace

// The client, the friends server and the test share one process, and qvlRunClient blocks until the
// page is closed. A test therefore starts the servers and sets their replies first, hands over
// anything to be done during the run as a callback, and checks the results afterwards.
class TestClientStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void happyRoad();
    void friendsFailures_data();
    void friendsFailures();
    void siteRoads_data();
    void siteRoads();
    void openBoxDoesNotKeepTheProgram();
    void realMainPage();
    void blockedRoom();

private:
    void startFriendsServer(const QByteArray& scenario);
    // Runs start-up with the login dialog answered; the page closes as soon as the event loop runs.
    Run runClient(bool accept, std::function<void()> inLoop = {}, QUrl page = QUrl());

    QVL_TestServer* friendsServer = nullptr;
    QTimer* serverPoll = nullptr;
    FakeSite* site = nullptr;
};

void TestClientStartup::initTestCase()
{
    qvlInitResources();
    qvlInitQmlResources();
    installBackgammonGame();
}

void TestClientStartup::init()
{
    // A new site for each test keeps requests() down to what that test caused.
    site = new FakeSite;
    QVERIFY(site->start());
    // The site address is read from this variable ahead of the stored setting, so it has to be in
    // place before the client sends a request.
    qputenv("QVL_SITE_URL", site->baseUrl().toUtf8());
    settings.setSaveUserOption(false);
}

void TestClientStartup::cleanup()
{
    // The timer goes first because its timeout calls Poll() on the server deleted next.
    delete serverPoll;
    serverPoll = nullptr;
    delete friendsServer;
    friendsServer = nullptr;
    delete site;
    site = nullptr;
    qunsetenv("QVL_FRIENDS_PORT");
    qunsetenv("QVL_SITE_URL");
}

void TestClientStartup::startFriendsServer(const QByteArray& scenario)
{
    QVL_TestScenario parsed;
    QString error;
    QVERIFY2(QVL_TestScenario::Parse(scenario, &parsed, &error), qPrintable(error));
    friendsServer = new QVL_TestServer(parsed);
    QVERIFY(friendsServer->Start(0));
    // The port is read back only after Start(0) has succeeded. The client finds it through this
    // variable, so a test calls this helper before it runs the client.
    qputenv("QVL_FRIENDS_PORT", QByteArray::number(friendsServer->Port()));
    serverPoll = new QTimer;
    connect(serverPoll, &QTimer::timeout, [this] { friendsServer->Poll(); });
    // The server does its work in Poll(), on this thread. It answers only while an event loop is
    // running, including the nested ones the client waits in.
    serverPoll->start(20);
}

// Blocks for the whole client run. The hooks write into the local run by reference, which holds
// because qvlRunClient returns before run goes out of scope.
Run TestClientStartup::runClient(bool accept, std::function<void()> inLoop, QUrl page)
{
    // Arranged beforehand, since control does not come back here while the login dialog is open.
    answerFriendsLoginDialog(accept, kNick, kPassword, 1);
    Run run;
    QVLClientOptions options;
    options.mainPage = page.isEmpty() ? QUrl::fromLocalFile(QStringLiteral(QVL_STARTUP_PAGE)) : page;
    // A status request that is never answered gives up after 1.5 s here instead of 60.
    options.onPageReady = [](QVLClientParts& parts) {
        parts.site->setTimeouts(QVLSiteIndex::listingTimeoutMs, 1500, 1500);
    };
    options.onEventLoop = [&](QVLClientParts& parts) {
        run.loopRan = true;
        // Queued, not called directly, so the callback runs from the event loop after this hook
        // has returned.
        if (inLoop)
            QTimer::singleShot(0, inLoop);
        closePageSoon(parts.root);
    };
    // Also reached when start-up ends without an event loop: the "one-field site status" row of
    // siteRoads expects loopRan to be false and still reads its alert here.
    options.onFinished = [&](QVLClientParts& parts) {
        run.friendsLogin = parts.friendsLogin;
        run.statusField = parts.statusField;
        run.loginResult = parts.loginResult;
        run.bannerVisible = parts.root->property("bannerVisible").toBool();
        run.banner = parts.root->property("loginMessageText").toString();
        run.bannerPointSize = parts.root->property("loginMessagePointSize").toInt();
        run.behaviour = parts.root->property("loginBehaviorIndex").toInt();
        // A property the page does not have reads as an empty list or 0. The main page is
        // therefore judged by numAlertMessages and the start-up page by this list.
        run.alerts = parts.root->property("alerts").toStringList();
        run.alertCount = parts.root->property("numAlertMessages").toInt();
        run.listingRows = parts.site->rowCount();
    };
    run.exitCode = qvlRunClient(*qApp, options);
    return run;
}

void TestClientStartup::happyRoad()
{
    startFriendsServer(kGrantingFriends);
    // The friends status and the site status are one path, told apart by the game name.
    site->setHandler(SitePaths::status, [](const FakeSiteRequest& r) {
        // The 4242 in the second reply has to end up in the OriginalID setting, which is checked
        // below.
        return r.formValue("mn") == QLatin1String("Friends") ? FakeSiteReply::text("current|Friends|11|0")
                                                                : FakeSiteReply::text("current|Welcome|2|4242|u|0");
    });
    FakeSiteReply login = FakeSiteReply::text("ok");
    // The listing request must bring this cookie back, which shows that login and listing share
    // one session.
    login.setCookies << "PHPSESSID=s3ss10n; Path=/";
    site->setReply(SitePaths::login, login);
    site->setReply(SitePaths::listing, FakeSiteReply::text(kListing));

    // Installed before the run so that the trace lines of the login itself are searched for the
    // password.
    MessageLog log;
    const Run run = runClient(true);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.loopRan);
    QCOMPARE(run.friendsLogin, QString("okay"));
    QCOMPARE(run.statusField, QString("current"));
    QCOMPARE(run.loginResult, QString("Success"));
    QVERIFY(!run.bannerVisible);
    QVERIFY2(run.alerts.isEmpty(), qPrintable(run.alerts.join('\n')));
    QCOMPARE(run.listingRows, 3); // the group header and two rooms

    QList<QByteArray> order;
    // Both status requests go to one path, so the mn value is appended to tell them apart, as in
    // "?Friends" and "?Backgammon". Other paths are listed as they are.
    for (const FakeSiteRequest& r : site->requests())
        order << r.path + (r.path == SitePaths::status ? "?" + r.formValue("mn").toUtf8() : QByteArray());
    QCOMPARE(order, (QList<QByteArray>{SitePaths::status + "?Friends", SitePaths::status + "?Backgammon",
                                       SitePaths::login, SitePaths::listing}));
    // constFirst() needs a non-empty list; the order check above has already returned if the login
    // or listing request is missing.
    QCOMPARE(site->requestsTo(SitePaths::login).constFirst().formValue("uname"), QString(kNick));
    QCOMPARE(site->requestsTo(SitePaths::listing).constFirst().query, QByteArray("ss=1"));
    QCOMPARE(site->requestsTo(SitePaths::listing).constFirst().cookie("PHPSESSID"), QByteArray("s3ss10n"));
    QCOMPARE(settings.anyValue("OriginalID", 0).toInt(), 4242);

    // The password is in no trace line and not in the settings file.
    QVERIFY(!MessageLog::lines().isEmpty());
    // An empty log would let this loop pass without looking at anything, hence the check before
    // it.
    for (const QString& line : MessageLog::lines())
        QVERIFY2(!line.contains(kPassword), qPrintable(line));
    // Reads the file itself, so the password would be found under whatever key it was written.
    QFile store(QVLSettings::storePath());
    QVERIFY(store.open(QIODevice::ReadOnly));
    QVERIFY(!store.readAll().contains(kPassword));
}

void TestClientStartup::friendsFailures_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QByteArray>("friendsStatus");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QString>("alert");

    // The scenario and status would let the login succeed, so the cancelled dialog alone accounts
    // for the result. An expected alert is written as title, bar, text.
    QTest::newRow("cancelled") << kGrantingFriends << false << QByteArray("current|Friends|11|0") << "Cancelled"
                               << "Login cancelled by user"
                               << "Login Failure|Login cancelled by user";
    // The banner and alert carry the client's wording, not the "Wrong password" sent by the
    // server.
    QTest::newRow("friends server drops the login")
        << kDroppingFriends << true << QByteArray("current|Friends|11|0") << "loginFailure"
        << "Login failure\nInvalid username or password"
        << "Login Failure|Invalid username or password";
    // "garbage" has no bar and so makes a single field. The friends server would have granted this
    // login, yet the result is serverFailure.
    QTest::newRow("one-field friends status")
        << kGrantingFriends << true << QByteArray("garbage") << "serverFailure"
        << "Network Connection failure\nPlease try back later"
        << "Network Connection Failure|Please try back later";
}

// The three friends results that stop start-up: a banner, one alert, no site request of the
// client's own, and exit 0 once the page is closed.
void TestClientStartup::friendsFailures()
{
    QFETCH(QByteArray, scenario);
    QFETCH(bool, accept);
    QFETCH(QByteArray, friendsStatus);
    QFETCH(QString, alert);

    startFriendsServer(scenario);
    site->setReply(SitePaths::status, FakeSiteReply::text(friendsStatus));
    site->setReply(SitePaths::listing, FakeSiteReply::text(kListing));

    const Run run = runClient(accept);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.loopRan);
    // QTEST fetches the expected value itself from the column named here, which is why result and
    // banner are not fetched above.
    QTEST(run.friendsLogin, "result");
    QVERIFY(run.bannerVisible);
    QTEST(run.banner, "banner");
    QCOMPARE(run.bannerPointSize, 24);
    QCOMPARE(run.behaviour, 1);
    QCOMPARE(run.alerts, QStringList{alert});
    // This rules out the site's login and listing as well as its own status, since neither of
    // those requests carries an mn of Friends.
    for (const FakeSiteRequest& r : site->requests())
        QCOMPARE(r.formValue("mn"), QString("Friends"));
    // A cancelled dialog must stop start-up before even the friends status is requested.
    if (!accept)
        QVERIFY(site->requests().isEmpty());
}

void TestClientStartup::siteRoads_data()
{
    QTest::addColumn<QByteArray>("siteStatus");
    QTest::addColumn<FakeSiteReply>("listing");
    QTest::addColumn<bool>("loopRuns");
    QTest::addColumn<QString>("loginResult");
    QTest::addColumn<QStringList>("alerts");

    const FakeSiteReply listing = FakeSiteReply::text(kListing);
    QTest::newRow("one-field site status: alert, no event loop")
        << QByteArray("nonsense") << listing << false << QString()
        << QStringList{"Network Connection failed|Please try back later"};
    // The empty status is a marker, not an empty reply: siteRoads turns it into a request that is
    // never answered. Start-up is expected to give up on it and still log in.
    QTest::newRow("status request times out: the listing follows")
        << QByteArray() << listing << true << "Success" << QStringList();
    // The status and login replies are both good here, so it is the empty listing that makes the
    // result LoginFailure.
    QTest::newRow("empty listing") << QByteArray("current|Welcome|2|4242|u|0") << FakeSiteReply::text("") << true
                                   << "LoginFailure" << QStringList{"Login Failure|Invalid username or password"};
}

void TestClientStartup::siteRoads()
{
    QFETCH(QByteArray, siteStatus);
    QFETCH(FakeSiteReply, listing);
    QFETCH(bool, loopRuns);

    startFriendsServer(kGrantingFriends);
    site->setHandler(SitePaths::status, [siteStatus](const FakeSiteRequest& r) {
        // The friends status stays good in all rows, so that start-up gets as far as the site
        // status being tested.
        if (r.formValue("mn") == QLatin1String("Friends"))
            return FakeSiteReply::text("current|Friends|11|0");
        return siteStatus.isEmpty() ? FakeSiteReply::silent() : FakeSiteReply::text(siteStatus);
    });
    site->setReply(SitePaths::login, FakeSiteReply::text("ok"));
    site->setReply(SitePaths::listing, listing);

    const Run run = runClient(true);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.loopRan, loopRuns);
    QTEST(run.loginResult, "loginResult");
    QTEST(run.alerts, "alerts");
    // When the site status stops start-up, the listing must not have been requested at all.
    if (!loopRuns)
        QVERIFY(site->requestsTo(SitePaths::listing).isEmpty());
}

// A widget box left open when the page closes is closed with it, and start-up returns.
void TestClientStartup::openBoxDoesNotKeepTheProgram()
{
    startFriendsServer(kGrantingFriends);
    // One fixed reply serves both the friends and the site status here, as nothing tells them
    // apart by game name.
    site->setReply(SitePaths::status, FakeSiteReply::text("current|Welcome|2|4242|u|0"));
    site->setReply(SitePaths::login, FakeSiteReply::text("ok"));
    site->setReply(SitePaths::listing, FakeSiteReply::text(kListing));

    // WA_DeleteOnClose frees the box behind the test's back. The QPointer then turns null, where a
    // plain pointer would dangle in the check at the end.
    QPointer<QMessageBox> box;
    const Run run = runClient(true, [&box] {
        // The box has no parent, so destroying the page would not take it along.
        box = new QMessageBox(QMessageBox::Information, "Open", "A box the member never answered");
        box->setAttribute(Qt::WA_DeleteOnClose);
        // A modal box blocks the page's close; one shown without modality does not.
        box->setWindowModality(Qt::NonModal);
        // show() returns at once, so the page's close can go ahead while the box is still open.
        box->show();
    });
    QCOMPARE(run.exitCode, 0);
    // Passes if the box was deleted or is merely hidden.
    QVERIFY(!box || !box->isVisible());
}

// The real main page with every object start-up publishes: it loads and runs without a QML
// warning, takes the banner down and shows the listing.
void TestClientStartup::realMainPage()
{
    startFriendsServer(kGrantingFriends);
    site->setReply(SitePaths::status, FakeSiteReply::text("current|Welcome|2|4242|u|0"));
    site->setReply(SitePaths::login, FakeSiteReply::text("ok"));
    site->setReply(SitePaths::listing, FakeSiteReply::text(kListing));

    // The rendering choice stays the client's own: a browser it starts does not inherit it.
    const bool integrationSet = qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
    // qgetenv() gives an empty value for an absent variable as well as for an empty one, so
    // whether it was set is kept separately.
    const QByteArray integration = qgetenv("QT_XCB_GL_INTEGRATION");
    // May change the environment. The comparisons after the run hold only if the client has put
    // the variable back by then.
    qvlChooseRendering();

    MessageLog log;
    const Run run = runClient(true, {}, QUrl(QStringLiteral("qrc:/main.qml")));
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.loopRan);
    QCOMPARE(qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"), integrationSet);
    QCOMPARE(qgetenv("QT_XCB_GL_INTEGRATION"), integration);
    QCOMPARE(run.loginResult, QString("Success"));
    QVERIFY(!run.bannerVisible);
    QCOMPARE(run.alertCount, 0);
    QCOMPARE(run.listingRows, 3);
    // QML warnings name the file they come from, so a line containing qrc:/ is taken as one.
    for (const QString& line : MessageLog::lines())
        QVERIFY2(!line.contains(QLatin1String("qrc:/")), qPrintable(line));
}

// A room the site says the member is blocked from: the page says so and opens no lobby page.
void TestClientStartup::blockedRoom()
{
    startFriendsServer(kGrantingFriends);
    site->setReply(SitePaths::status, FakeSiteReply::text("current|Welcome|2|4242|u|0"));
    site->setReply(SitePaths::login, FakeSiteReply::text("ok"));
    site->setReply(SitePaths::listing, FakeSiteReply::text(kListing));
    // With this reply the lobby must stay closed, although login and listing succeed.
    site->setReply(SitePaths::block, FakeSiteReply::text("T"));

    QStringList alerts;
    // Both start as true, so the checks fail unless the callback ran and found them false.
    bool entered = true, lobbyOpened = true;
    QVLClientOptions options;
    // This test calls qvlRunClient itself because it needs the root object inside the loop and
    // closes the window on its own.
    answerFriendsLoginDialog(true, kNick, kPassword, 1);
    options.onEventLoop = [&](QVLClientParts& parts) {
        QPointer<QObject> root = parts.root;
        // root is copied into the lambda, because parts belongs to the hook, which has returned by
        // the time this runs.
        QTimer::singleShot(0, [&, root] {
            QVariant result;
            // A QML function with untyped parameters is invoked with QVariant for the result and
            // each argument; other types would not match its signature.
            QMetaObject::invokeMethod(root, "loginToLobby", Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, 2002),
                                      Q_ARG(QVariant, QStringLiteral("BG")), Q_ARG(QVariant, QStringLiteral("127.0.0.1")),
                                      Q_ARG(QVariant, QStringLiteral("a")));
            entered = result.toBool();
            lobbyOpened = root->property("lobbyOpened").toBool();
            alerts << shownAlerts(root);
            // Comes last, since the alerts and lobbyOpened have to be read while the page is still
            // there.
            closeMainWindow(root);
        });
    };
    options.mainPage = QUrl(QStringLiteral("qrc:/main.qml"));
    QCOMPARE(qvlRunClient(*qApp, options), 0);
    QVERIFY(!entered);
    QVERIFY(!lobbyOpened);
    QCOMPARE(alerts, QStringList{"System Alert|You are blocked from this lobby"});
    QCOMPARE(site->requestsTo(SitePaths::block).size(), 1);
    QCOMPARE(site->requestsTo(SitePaths::block).constFirst().formValue("un"), QString(kNick));
}

// Written out instead of QTEST_MAIN so that the environment is set before QApplication is
// constructed.
int main(int argc, char** argv)
{
    // Settings and key files go to a private tree for the whole run.
    QTemporaryDir home;
    // home is declared first and so destroyed last, which keeps the directory in place until the
    // application object has gone.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    QApplication app(argc, argv);
    PasswordVault::setCredentialStoreEnabled(false);
    TestClientStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_clientstartup.moc"
