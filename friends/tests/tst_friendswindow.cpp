// The friends window against the loopback test server (friends scenarios) and the fake site: the
// login dialog driven by a script, the six login results, the settings the dialog writes, the boot
// of a nick logged in elsewhere, own status and options as the server receives them, list reports,
// and the window events as a recording page root sees them.
#include "support/LoginDialogScript.h"
#include "FakeSite.h"
#include "PasswordVault.h"
#include "QTMessageDialog.h"
#include "QVLMobileFriends.h"
#include "QVLSettings.h"
#include "QVLWindowEvents.h"
#include "QVL_Conn.h"
#include "QVL_FriendsComm.h"
#include "QVL_TestServer.h"
#include "SitePaths.h"
#include "networkConnect.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace
{

const char* const kNick = "annika";
const char* const kPassword = "pw-marker-Zq81";

// Logged in as 1001 with 0xB1 (basic sends, friend lists, chat, where-is); the room information
// lets the window in, and the room entry is granted as Online.
QByteArray grantingScenario(const QByteArray& extraRules = QByteArray())
{
    return QByteArray(R"({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Friends", 1001, 0, 177, 5, 6, 50] },
      { "cmd": "CM_ROOM_INFO", "args": ["", "", "", [], [], [], 0, 0, 0, 0, 0] } ] },
  { "on": "CM_ENTER_ROOM", "send": [ { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": [1001, 16] } ] })") +
           extraRules + "] }";
}

const QByteArray kRefusingScenario = R"({ "rules": [
  { "on": "CM_LOGIN", "fault": { "kind": "disconnect", "title": "Logging Out", "text": "Wrong password" } } ] })";
// The friends server turns the password away as a server does: a login grant with result 2.
const QByteArray kWrongPasswordScenario = R"({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "Invalid username or password", "Friends", 0, 0, 2, 0, 0, 0] } ] } ] })";
const QByteArray kSilentScenario = R"({ "rules": [ { "on": "CM_LOGIN", "fault": { "kind": "silent" } } ] })";

// What the main page saw: function calls in order and the properties written.
class PageRoot : public QObject
{
    Q_OBJECT

public:
    QStringList calls;

    Q_INVOKABLE void showAlertWindow(QVariant message, QVariant title) { record("showAlertWindow", message, title); }
    Q_INVOKABLE void bootUser(QVariant title, QVariant message) { record("bootUser", title, message); }
    Q_INVOKABLE void updatePlayerStatus(QVariant id, QVariant status)
    {
        QCOMPARE(id.userType(), int(QMetaType::UInt));
        QCOMPARE(status.userType(), int(QMetaType::Int));
        record("updatePlayerStatus", id, status);
    }

private:
    void record(const char* name, const QVariant& a, const QVariant& b)
    {
        calls << QStringLiteral("%1(%2|%3)").arg(QLatin1String(name), a.toString(), b.toString());
    }
};

// The window with a start that can be made to fail.
class FriendsWindow : public QVLMobileFriends
{
public:
    bool refuseStart = false;
    bool InitializeQVLCommunications(const char* nick, const char* pw, uint id, const char* host, ushort port) override
    {
        if (refuseStart)
            return false;
        return QVLMobileFriends::InitializeQVLCommunications(nick, pw, id, host, port);
    }
};

void answerLoginDialog(bool accept, bool save = true, QString nick = kNick, QString password = kPassword)
{
    answerFriendsLoginDialog(accept, nick, password, save ? 1 : 0);
}

// Delivers a window event at once, as the event loop would after the poll.
template <typename Event, typename... Args> bool deliver(QWidget& window, Args... args)
{
    Event event(args...);
    return QCoreApplication::sendEvent(&window, &event);
}

QList<int> shortsOf(const QList<QJsonObject>& commands, int index)
{
    QList<int> values;
    for (const QJsonObject& c : commands)
        values << c.value("shorts").toArray().at(index).toInt();
    return values;
}

} // namespace

class TestFriendsWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loginResults_data();
    void loginResults();
    void cancelLeavesTheStoreAlone();
    void failedStart();
    void saveBoxAndPasswordKeeping_data();
    void saveBoxAndPasswordKeeping();
    void refusedPasswordIsNotOfferedAgain_data();
    void refusedPasswordIsNotOfferedAgain();
    void dialogFilledOnlyFromASavedLogin();
    void helpPagesUnderTheSiteAddress();
    void bootedWhenLoggedInElsewhere_data();
    void bootedWhenLoggedInElsewhere();
    void ownStatusPackets_data();
    void ownStatusPackets();
    void systemOptions_data();
    void systemOptions();
    void onlineToFriendsOnlyRestatesTheStatus();
    void systemOptionsReportedBeforeThePage();
    void listReports();
    void windowEvents();
    void nothingWithoutAComm();
    void reloginConnectsWithoutWaiting();

private:
    void startServer(const QByteArray& scenario);
    // Logs in through the dialog against the granting server; the site answers "current|...".
    void loginGranted(FriendsWindow& window, const QByteArray& extraRules = QByteArray());

    QVL_TestServer* server = nullptr;
    QTimer* serverPoll = nullptr;
    FakeSite* site = nullptr;
};

void TestFriendsWindow::init()
{
    site = new FakeSite;
    QVERIFY(site->start());
    qputenv("QVL_SITE_URL", site->baseUrl().toUtf8());
    settings.setSaveUserOption(false);
}

void TestFriendsWindow::cleanup()
{
    delete serverPoll;
    serverPoll = nullptr;
    delete server;
    server = nullptr;
    delete site;
    site = nullptr;
    qunsetenv(QVLMobileFriends::friendsPortEnv);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QTMessageDialog*>(w))
            w->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestFriendsWindow::startServer(const QByteArray& scenario)
{
    QVL_TestScenario parsed;
    QString error;
    QVERIFY2(QVL_TestScenario::Parse(scenario, &parsed, &error), qPrintable(error));
    server = new QVL_TestServer(parsed);
    QVERIFY(server->Start(0));
    qputenv(QVLMobileFriends::friendsPortEnv, QByteArray::number(server->Port()));
    serverPoll = new QTimer;
    connect(serverPoll, &QTimer::timeout, [this] { server->Poll(); });
    serverPoll->start(20);
}

void TestFriendsWindow::loginGranted(FriendsWindow& window, const QByteArray& extraRules)
{
    startServer(grantingScenario(extraRules));
    site->setReply(SitePaths::status, FakeSiteReply::text("current|Welcome|77|0"));
    answerLoginDialog(true);
    QCOMPARE(window.loginToFriendsServer(), QString("okay"));
    QVERIFY(window.loggedIn);
    QVERIFY(window.friendsComm);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_ENTER_ROOM").size(), 1, 10000);
    // Status broadcasts go out once the room entry is granted.
    QTRY_COMPARE_WITH_TIMEOUT(int(window.friendsComm->GetConn(0)->m_State), int(CS_ONLINE), 10000);
}

void TestFriendsWindow::loginResults_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<FakeSiteReply>("siteReply");
    QTest::addColumn<int>("waitLimitMs");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("loggedIn"); // -1: either, it depends on how fast the server is
    QTest::addColumn<bool>("commKept");

    const QByteArray granting = grantingScenario();
    QTest::newRow("okay") << granting << FakeSiteReply::text("current|Welcome|77|0") << 40000 << "okay" << 1 << true;
    QTest::newRow("notallowed although let in")
        << granting << FakeSiteReply::text("notallowed|Too old|0|0") << 40000 << "notallowed" << 1 << true;
    QTest::newRow("one-field reply") << granting << FakeSiteReply::text("garbage") << 40000 << "serverFailure" << 1
                                     << true;
    QTest::newRow("empty reply") << granting << FakeSiteReply::text("") << 40000 << "serverFailure" << 1 << true;
    QTest::newRow("http error") << granting << FakeSiteReply::text("oops", 500) << 40000 << "serverFailure" << 1
                                << true;
    // No reply within the (shortened) limit: the comm is stopped.
    QTest::newRow("no reply") << granting << FakeSiteReply::silent() << 1500 << "serverFailure" << -1 << false;
    // The server refuses; the result waits for the site's late reply and is still a login failure.
    QTest::newRow("refused login") << kRefusingScenario << FakeSiteReply::delayed("current|Welcome|77|0", 600) << 40000
                                   << "loginFailure" << 0 << false;
    // The friends server never answers: after the limit the reply decides.
    QTest::newRow("silent friends server")
        << kSilentScenario << FakeSiteReply::text("current|Welcome|77|0") << 1500 << "okay" << 0 << true;
}

void TestFriendsWindow::loginResults()
{
    QFETCH(QByteArray, scenario);
    QFETCH(FakeSiteReply, siteReply);
    QFETCH(int, waitLimitMs);
    QFETCH(int, loggedIn);
    QFETCH(bool, commKept);

    startServer(scenario);
    site->setReply(SitePaths::status, siteReply);
    PageRoot root;
    FriendsWindow window;
    window.setQMLInterface(&root);
    window.loginWaitLimitMs = waitLimitMs;
    QCOMPARE(window.getUsername(), QString());

    answerLoginDialog(true);
    QTEST(window.loginToFriendsServer(), "result");
    if (loggedIn >= 0)
        QCOMPARE(window.loggedIn, loggedIn == 1);
    QVERIFY(!window.connectingDialog);
    QCOMPARE(window.macID(), QString());

    // The status request went out with the stored nick and the fixed name and version (a failed one twice).
    QCOMPARE(site->requestsTo(SitePaths::status).size(), siteReply.status == 200 ? 1 : 2);
    const FakeSiteRequest request = site->requestsTo(SitePaths::status).first();
    QCOMPARE(request.formValue("mn"), QString("Friends"));
    QCOMPARE(request.formValue("mv"), QString("04.01.01"));
    QCOMPARE(request.formValue("un"), QString(kNick));
    QCOMPARE(request.formValue("mc"), QString());
    QCOMPARE(request.formValue("id"), QString("0"));
    QVERIFY(!server->Commands("CM_LOGIN").isEmpty());

    // Every result but the time-out came after the site's reply, the late one of the refused login included.
    if (waitLimitMs == 40000)
        QCOMPARE(window.siteConnection->replyText(), QString(siteReply.status == 200 ? siteReply.body : QByteArray()));

    // A refused login is stopped by the posted disconnect; the others keep or lose the comm at once.
    if (!commKept)
        QTRY_VERIFY_WITH_TIMEOUT(!window.friendsComm && !window.comm, 5000);
    else
        QVERIFY(window.friendsComm && window.comm == window.friendsComm);
    if (window.loggedIn && window.comm)
        QCOMPARE(window.getUsername(), QString(kNick));
    else
        QCOMPARE(window.getUsername(), QString());
    window.logout();
}

void TestFriendsWindow::cancelLeavesTheStoreAlone()
{
    startServer(grantingScenario());
    settings.setSaveUserOption(true);
    settings.setUsername("stored-nick");
    settings.setPassword("stored-pw");
    FriendsWindow window;
    answerLoginDialog(false, true, "other", "other-pw");
    QCOMPARE(window.loginToFriendsServer(), QString("Cancelled"));
    QCOMPARE(settings.username(), QString("stored-nick"));
    QCOMPARE(settings.password(), QString("stored-pw"));
    QVERIFY(settings.saveUserOption());
    QVERIFY(!window.comm);
    QVERIFY(site->requests().isEmpty());
    QTest::qWait(100);
    QVERIFY(server->Commands("CM_LOGIN").isEmpty());
}

void TestFriendsWindow::failedStart()
{
    startServer(grantingScenario());
    FriendsWindow window;
    window.refuseStart = true;
    answerLoginDialog(true);
    QCOMPARE(window.loginToFriendsServer(), QString("failed"));
    QVERIFY(!window.connectingDialog);
    QVERIFY(site->requests().isEmpty());
}

void TestFriendsWindow::saveBoxAndPasswordKeeping_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("box checked") << true;
    QTest::newRow("box unchecked") << false;
}

void TestFriendsWindow::saveBoxAndPasswordKeeping()
{
    QFETCH(bool, save);
    settings.setSaveUserOption(true);
    settings.setAnyValue("AutoLogin", true);

    QStringList traces;
    static QStringList* sink = nullptr;
    sink = &traces;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { sink->append(text); });

    FriendsWindow window;
    startServer(grantingScenario());
    site->setReply(SitePaths::status, FakeSiteReply::text("current|Welcome|77|0"));
    answerLoginDialog(true, save);
    const QString result = window.loginToFriendsServer();
    qInstallMessageHandler(previous);
    QCOMPARE(result, QString("okay"));

    // The switch follows the box; nick and password are stored either way, the password protected.
    QCOMPARE(settings.saveUserOption(), save);
    QCOMPARE(settings.username(), QString(kNick));
    QCOMPARE(settings.password(), QString(kPassword));
    QFile store(QVLSettings::storePath());
    QVERIFY(store.open(QIODevice::ReadOnly));
    QVERIFY(!store.readAll().contains(kPassword));
    QVERIFY(traces.join('\n').contains(kNick));
    QVERIFY(!traces.join('\n').contains(kPassword));

    // Let in: with the switch on, nick and password are written again.
    settings.setUsername("someone-else");
    window.InitializeLobby();
    QCOMPARE(settings.username(), QString(save ? kNick : "someone-else"));
    window.logout();
}

void TestFriendsWindow::refusedPasswordIsNotOfferedAgain_data()
{
    QTest::addColumn<QByteArray>("scenario");
    QTest::addColumn<bool>("save");
    QTest::newRow("refused, box checked") << kWrongPasswordScenario << true;
    QTest::newRow("refused, box unchecked") << kWrongPasswordScenario << false;
    QTest::newRow("disconnected at login, box checked") << kRefusingScenario << true;
}

// A login the friends server turns away leaves no password in the store; the nick stays, and the
// next dialog (the next run) offers the nick of a saved login and no password.
void TestFriendsWindow::refusedPasswordIsNotOfferedAgain()
{
    QFETCH(QByteArray, scenario);
    QFETCH(bool, save);
    settings.setSaveUserOption(true);
    settings.setUsername(kNick);
    settings.setPassword("earlier-Good-77");
    startServer(scenario);
    site->setReply(SitePaths::status, FakeSiteReply::text("current|Welcome|77|0"));
    {
        FriendsWindow window;
        answerLoginDialog(true, save, kNick, "wrong-Pw-5");
        QCOMPARE(window.loginToFriendsServer(), QString("loginFailure"));
    }
    QCOMPARE(settings.username(), QString(kNick));
    QCOMPARE(settings.password(), QString());
    QCOMPARE(settings.saveUserOption(), save);

    FriendsWindow next;
    QStringList shown;
    answerFriendsLoginDialog(false, kNick, kPassword, -1, &shown);
    QCOMPARE(next.loginToFriendsServer(), QString("Cancelled"));
    QCOMPARE(shown.value(0), QString(save ? kNick : ""));
    QCOMPARE(shown.value(1), QString());
}

// With the box unchecked the dialog still stores nick and password for this run's site and lobby
// logins, but a later dialog does not come up with them.
void TestFriendsWindow::dialogFilledOnlyFromASavedLogin()
{
    FriendsWindow window;
    startServer(grantingScenario());
    site->setReply(SitePaths::status, FakeSiteReply::text("current|Welcome|77|0"));
    answerLoginDialog(true, false);
    QCOMPARE(window.loginToFriendsServer(), QString("okay"));
    QCOMPARE(settings.username(), QString(kNick));
    QCOMPARE(settings.password(), QString(kPassword));
    window.logout();

    QStringList shown;
    answerFriendsLoginDialog(false, kNick, kPassword, 0, &shown);
    QVERIFY(!window.relogin());
    QCOMPARE(shown, QStringList({"", "", "1"}));

    // Saved: the dialog comes up filled in.
    settings.setSaveUserOption(true);
    settings.setUsername(kNick);
    settings.setPassword(kPassword);
    answerFriendsLoginDialog(false, kNick, kPassword, 0, &shown);
    QVERIFY(!window.relogin());
    QCOMPARE(shown, QStringList({kNick, kPassword, "1"}));
}

// The help menus of the friends and chat pages open the site's pages under the site's address,
// port included.
void TestFriendsWindow::helpPagesUnderTheSiteAddress()
{
    FriendsWindow window;
    QCOMPARE(window.sitePageAddress("/sitepolicies/sitefaq.php"), site->baseUrl() + "sitepolicies/sitefaq.php");
}

void TestFriendsWindow::bootedWhenLoggedInElsewhere_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("booted");

    QTest::newRow("logged in elsewhere") << "Booting"
                                         << "This Nick has logged in elsewhere" << true;
    QTest::newRow("within longer texts") << "Booting you now"
                                         << "Sorry: This Nick has logged in elsewhere." << true;
    QTest::newRow("invalid") << "Booting Invalid"
                             << "This Nick has logged in elsewhere" << false;
    QTest::newRow("other caption") << "Booting"
                                   << "Logging Out" << false;
    QTest::newRow("lower case") << "booting"
                                << "This Nick has logged in elsewhere" << false;
}

void TestFriendsWindow::bootedWhenLoggedInElsewhere()
{
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(bool, booted);

    // A status request makes the server throw the user out.
    const QByteArray rule =
        QStringLiteral(
            R"(, { "on": "CM_REQUEST_STATUS", "send": [ { "cmd": "CM_DISCONNECT", "args": ["%1", "%2"] } ] })")
            .arg(text, caption)
            .toUtf8();
    PageRoot root;
    FriendsWindow window;
    window.setQMLInterface(&root);
    loginGranted(window, rule);
    QVERIFY(window.friendsComm->Snd_RequestStatus(5) >= 0);

    QTRY_VERIFY_WITH_TIMEOUT(!window.friendsComm, 10000);
    QVERIFY(!window.loggedIn);
    QVERIFY(window.disconnected);
    QCOMPARE(window.getUsername(), QString());
    const QStringList boots = root.calls.filter("bootUser(");
    if (booted)
        QCOMPARE(boots, QStringList{QStringLiteral("bootUser(%1|%2)").arg(text, caption)});
    else
        QVERIFY(boots.isEmpty());
}

void TestFriendsWindow::ownStatusPackets_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown");

    QTest::newRow("Online") << "Online" << 16 << "Online";
    QTest::newRow("Busy") << "Busy" << 17 << "Busy";
    QTest::newRow("Do Not Disturb") << "Do Not Disturb" << 18 << "Do Not Disturb";
    QTest::newRow("Offline") << "Offline" << 19 << "Appear Offline";
    QTest::newRow("empty") << "" << 19 << "Appear Offline";
    QTest::newRow("lower case") << "online" << 19 << "Appear Offline";
}

void TestFriendsWindow::ownStatusPackets()
{
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QString, shown);
    PageRoot root;
    FriendsWindow window;
    window.setQMLInterface(&root);
    // The server reports every status change back to its sender.
    loginGranted(window, R"(, { "on": "CM_ONLINE_STATUS", "echo": "sender" })");

    window.setMyStatus(text);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_ONLINE_STATUS").size(), 2, 5000);
    QCOMPARE(shortsOf(server->Commands("CM_ONLINE_STATUS"), 0), QList<int>({status, status}));
    QTRY_COMPARE_WITH_TIMEOUT(root.property("onlineStatus").toString(), shown, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(int(window.friendsComm->Get_MyOnlineStatus()), status, 5000);
    QVERIFY(root.calls.contains(QStringLiteral("updatePlayerStatus(1001|%1)").arg(status)));
    window.logout();
}

void TestFriendsWindow::systemOptions_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<uint>("mask");
    QTest::addColumn<uint>("value");
    QTest::addColumn<QString>("property");

    QTest::newRow("announce on clears the bit")
        << "menuAnnounceFriendOnline" << true << 0x80000u << 0u << "systemAnnounceFriendOnline";
    QTest::newRow("announce off sets the bit")
        << "menuAnnounceFriendOnline" << false << 0x80000u << 0x80000u << "systemAnnounceFriendOnline";
    QTest::newRow("sound on") << "menuSoundForNewChat" << true << 0x20000u << 0u << "systemSoundForNewChats";
    QTest::newRow("block broadcasts") << "menuBlockAllBroadcasts" << true << 0x40000u << 0x40000u
                                      << "systemBlockAllBroadcasts";
    QTest::newRow("show only online") << "menuShowOnlyOnline" << true << 0x10000u << 0x10000u << "systemShowOnlyOnline";
    QTest::newRow("bold list") << "menuboldPlayerListFont" << true << 0x100u << 0x100u << "systemBoldPlayerListFont";
}

void TestFriendsWindow::systemOptions()
{
    QFETCH(QString, key);
    QFETCH(bool, checked);
    QFETCH(uint, mask);
    QFETCH(uint, value);
    QFETCH(QString, property);

    PageRoot root;
    FriendsWindow window;
    window.setQMLInterface(&root);
    loginGranted(window);
    QAbstractItemModelTester tester(&window.friendsModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
    window.Rcv_FriendAdd(7, const_cast<char*>("offline-friend"), const_cast<char*>("Mates"), 0, 0, 0, 0);
    window.friendsModel.defaultGroupPopList();
    const int rowsBefore = window.friendsModel.rowCount();
    window.systemOptions = 0x20000; // the other bits keep what they had
    const uint32_t others = window.systemOptions & ~mask;

    window.setMySystemOptions(key, checked);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_SYSTEM_OPTIONS").size(), 1, 5000);
    const QJsonArray longs = server->Commands("CM_SYSTEM_OPTIONS").first().value("longs").toArray();
    QCOMPARE(uint(longs.at(0).toDouble()), 1001u);
    QCOMPARE(uint(longs.at(1).toDouble()), mask);
    QCOMPARE(uint(longs.at(2).toDouble()), value);
    QCOMPARE(window.systemOptions, others | value);
    QCOMPARE(root.property(property.toLatin1()).toBool(), checked);
    QCOMPARE(root.property("systemSoundForNewChats").toBool(), mask == 0x20000u && checked);
    // The list is regrouped under the new options: the offline friend hides with "Show Only Online".
    // (the placeholders are offline too, so nothing is left)
    if (mask == 0x10000u)
        QCOMPARE(window.friendsModel.rowCount(), 0);
    else
        QCOMPARE(window.friendsModel.rowCount(), rowsBefore);
    QCOMPARE(window.friendsModel.getGroupOrder(), friendsList::GroupOrderOptionsChanged);

    // A key that is not in the table, or written in another case, sends nothing.
    window.setMySystemOptions(QStringLiteral("MenuShowOnlyOnline"), true);
    window.setMySystemOptions(QStringLiteral("menuSomethingElse"), true);
    QTest::qWait(300);
    QCOMPARE(server->Commands("CM_SYSTEM_OPTIONS").size(), 1);
    window.logout();
}

void TestFriendsWindow::onlineToFriendsOnlyRestatesTheStatus()
{
    PageRoot root;
    FriendsWindow window;
    window.setQMLInterface(&root);
    loginGranted(window, R"(, { "on": "CM_ONLINE_STATUS", "echo": "sender" })");
    window.setMyStatus("Busy");
    QTRY_COMPARE_WITH_TIMEOUT(int(window.friendsComm->Get_MyOnlineStatus()), 17, 5000);
    const int from = server->log.size();

    window.setMySystemOptions("menuOnlineToFriendsOnly", true);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_SYSTEM_OPTIONS").size(), 1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_ONLINE_STATUS").size(), 6, 5000);
    QStringList order;
    for (int i = from; i < server->log.size(); ++i) {
        const QJsonObject e = server->log.at(i);
        if (e.value("event").toString() != "command")
            continue;
        const QString name = e.value("name").toString();
        if (name == "CM_ONLINE_STATUS")
            order << QStringLiteral("status %1").arg(e.value("shorts").toArray().at(0).toInt());
        else if (name == "CM_SYSTEM_OPTIONS")
            order << QStringLiteral("option %1").arg(uint(e.value("longs").toArray().at(2).toDouble()), 0, 16);
    }
    QCOMPARE(order, QStringList({"status 19", "status 19", "option 8000", "status 17", "status 17"}));
    QVERIFY(root.property("systemOnlineToFriendsOnly").toBool());
    window.logout();
}

void TestFriendsWindow::systemOptionsReportedBeforeThePage()
{
    FriendsWindow window;
    window.Rcv_SystemOptions(0x50000, 0x10000);
    QCOMPARE(window.systemOptions, 0x10000u);
    QCOMPARE(window.friendsModel.getGroupOrder(), friendsList::GroupOrderDefault); // no regrouping yet

    PageRoot root;
    window.setQMLInterface(&root);
    QCOMPARE(root.property("systemShowOnlyOnline"), QVariant(true));
    QCOMPARE(root.property("systemBlockAllBroadcasts"), QVariant(false));
    QCOMPARE(root.property("systemSoundForNewChats"), QVariant(true));
    QCOMPARE(root.property("systemAnnounceFriendOnline"), QVariant(true));
    QCOMPARE(root.property("systemOnlineToFriendsOnly"), QVariant(false));
    QCOMPARE(root.property("systemBoldPlayerListFont"), QVariant(false));

    // A report of one bit leaves the other check marks as they were.
    window.Rcv_SystemOptions(0x40000, 0x40000);
    QCOMPARE(window.systemOptions, 0x50000u);
    QCOMPARE(root.property("systemShowOnlyOnline"), QVariant(true));
    QCOMPARE(root.property("systemBlockAllBroadcasts"), QVariant(true));

    // Chat options: the words are kept; a size index beyond the table is bounded.
    window.Rcv_SetChatOptions(0x0300FF00u, 12);
    QCOMPARE(window.fontKey, 0x0300FF00u);
    QCOMPARE(window.chatOptions, quint16(12));
}

void TestFriendsWindow::listReports()
{
    // A status request makes the server report the lists: two friends, one for another member's
    // list (dropped), a block, an ignore and a status reply; then the own user leaves.
    const QByteArray rules = R"(, { "on": "CM_REQUEST_STATUS", "count": 1, "send": [
      { "cmd": "CM_FRIEND_ADD", "args": ["bob", "Pals", 1001, 42, 1, 0, 0, 5] },
      { "cmd": "CM_FRIEND_ADD", "args": ["cara", "Pals", 1001, 43, 1, 16, 41, 65511] },
      { "cmd": "CM_FRIEND_ADD", "args": ["zed", "Pals", 999, 44, 1, 16, 0, 1] },
      { "cmd": "CM_FRIEND_BLOCK", "args": ["pest", 1001, 50, 1, 0, 0, 2] },
      { "cmd": "CM_FRIEND_IGNORE", "args": ["loud", 1001, 51, 1, 16, 0, 3] },
      { "cmd": "CM_STATUS_REPLY", "args": [42, 17] },
      { "cmd": "CM_STATUS_REPLY", "args": [50, 16] } ] },
    { "on": "CM_REQUEST_STATUS", "count": 2, "send": [
      { "cmd": "CM_FRIEND_REMOVE", "args": [1001, 43] },
      { "cmd": "CM_FRIEND_UNBLOCK", "args": [1001, 50] },
      { "cmd": "CM_USER_EXIT", "args": ["annika", 1001] } ] })";
    PageRoot root;
    FriendsWindow window;
    window.setQMLInterface(&root);
    loginGranted(window, rules);
    QAbstractItemModelTester tester(&window.friendsModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
    friendsList& model = window.friendsModel;

    window.friendsComm->Snd_RequestStatus(42);
    QTRY_COMPARE_WITH_TIMEOUT(root.calls.filter("updatePlayerStatus").size(), 2, 10000);
    QCOMPARE(model.getFriendsPlayerCount(), 2);
    QCOMPARE(model.getBlockedFriendsCount(), 1);
    QCOMPARE(model.getIgnoredFriendsCount(), 1);
    QCOMPARE(root.calls.filter("updatePlayerStatus"),
             QStringList({"updatePlayerStatus(42|17)", "updatePlayerStatus(50|16)"}));
    // The status reply of friend 42 rebuilt the list: weight 41 first, then bob.
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.data(model.index(row, 0), friendsList::UserNameRole).toString();
    QCOMPARE(names, QStringList({"Pals", "cara", "bob", "Blocked Players", "pest", "Ignore In Lobby", "loud"}));
    QCOMPARE(model.data(model.index(2, 0), friendsList::IconStatusRole).toString(), QString("Ico__Overlay_Busy.png"));
    QCOMPARE(model.data(model.index(1, 0), friendsList::IconPlayerRole).toString(), QString("25.png"));
    // The blocked player is no friend: its status is not taken, and it has no nick for the role.
    QCOMPARE(model.data(model.index(4, 0), friendsList::IconStatusRole).toString(),
             QString("Ico__Overlay_Offline.png"));
    QVERIFY(!window.Get_PlayerNickFromId(50));
    QCOMPARE(QByteArray(window.Get_PlayerNickFromId(42)), QByteArray("bob"));
    QCOMPARE(window.getUsername(), QString(kNick));

    window.friendsComm->Snd_RequestStatus(42);
    QTRY_COMPARE_WITH_TIMEOUT(root.property("onlineStatus").toString(), QString("Appear Offline"), 10000);
    QCOMPARE(model.getFriendsPlayerCount(), 1);
    QCOMPARE(model.getBlockedFriendsCount(), 0);
    QVERIFY(root.calls.contains("updatePlayerStatus(1001|0)"));
    window.logout();
    QCOMPARE(model.getFriendsPlayerCount() + model.getIgnoredFriendsCount(), 0);
    QCOMPARE(model.rowCount(), 0);
}

void TestFriendsWindow::windowEvents()
{
    PageRoot root;
    FriendsWindow window;
    // Before the page exists an alert is dropped.
    window.showMessageToUser(StandardMessage, "Title", "Message");
    window.setQMLInterface(&root);
    QVERIFY(root.calls.isEmpty());

    QVERIFY(deliver<QVLFileTransferErrorEvent>(window, 7, "match.txt"));
    QVERIFY(deliver<QVLFileTransferCompleteEvent>(window, 3, "log.txt"));
    QVERIFY(deliver<QVLShowMessageBoxEvent>(window, "Hello there", "From Tarquel"));
    QVERIFY(deliver<QVLStartLobbyEvent>(window));
    QVERIFY(deliver<QVLShowWhiteMessageEvent>(window, "White text", "White caption"));
    QCOMPARE(root.calls,
             QStringList({"showAlertWindow(Error with file: match.txt|Error at Table 7)",
                          "showAlertWindow(File transfer complete for : log.txt|File Transfer Complete)",
                          "showAlertWindow(Hello there|From Tarquel)", "showAlertWindow(White text|White caption)"}));

    // A flag message is the red dialog, never the alert.
    root.calls.clear();
    QVERIFY(deliver<QVLFlagMessageEvent>(window, "Red text", "Red caption"));
    QVERIFY(root.calls.isEmpty());
    QTMessageDialog* red = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QTMessageDialog*>(w))
            red = box;
    }
    QVERIFY(red);
    QCOMPARE(red->messageType(), ErrorMessage);

    // Lobby initialised sends the am-now-in-lobby command; close stops the comm.
    loginGranted(window);
    QCoreApplication::postEvent(&window, new QVLLobbyInitializedEvent);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_AM_NOW_IN_LOBBY").size(), 1, 5000);
    QCoreApplication::postEvent(&window, new QVLCloseProgramEvent);
    QTRY_VERIFY_WITH_TIMEOUT(!window.friendsComm && !window.comm, 5000);
    QVERIFY(window.loggedIn); // a close leaves the flag; nothing can be sent any more
    QCOMPARE(window.getUsername(), QString());
    window.logout();
}

void TestFriendsWindow::nothingWithoutAComm()
{
    PageRoot root;
    FriendsWindow window;
    window.setQMLInterface(&root);
    window.setMyStatus("Busy");
    window.setMySystemOptions("menuShowOnlyOnline", true);
    QCOMPARE(window.systemOptions, 0u);
    QCOMPARE(root.property("systemShowOnlyOnline"), QVariant(false));
    // The friends server is the site's host, on port 1999 unless configured otherwise.
    QCOMPARE(window.getFriendServerPort(), ushort(1999));
    QCOMPARE(window.getFriendServerAddress(), QString("127.0.0.1"));
    settings.setAnyValue(QVLMobileFriends::friendsPortKey, 2100);
    QCOMPARE(window.getFriendServerPort(), ushort(2100));
    qputenv(QVLMobileFriends::friendsPortEnv, "2200");
    QCOMPARE(window.getFriendServerPort(), ushort(2200));
    settings.setAnyValue(QVLMobileFriends::friendsPortKey, 1999);
}

void TestFriendsWindow::reloginConnectsWithoutWaiting()
{
    startServer(grantingScenario());
    FriendsWindow window;
    answerLoginDialog(false);
    QVERIFY(!window.relogin());
    QCOMPARE(window.menuBar()->actions().size(), 1);
    QCOMPARE(window.menuBar()->actions().first()->text(), QString("&Friends"));
    QVERIFY(window.loginAction);
    QCOMPARE(window.loginAction->text(), QString("&Login"));

    // The menu item runs the dialog again; this time the connection starts and no site request follows.
    answerLoginDialog(true);
    window.loginAction->trigger();
    QVERIFY(window.friendsComm);
    QTRY_VERIFY_WITH_TIMEOUT(window.loggedIn, 10000);
    QVERIFY(site->requests().isEmpty());
    window.logout();
}

int main(int argc, char** argv)
{
    // Settings and key files go to a private tree for the whole run.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    PasswordVault::setCredentialStoreEnabled(false);
    TestFriendsWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_friendswindow.moc"
