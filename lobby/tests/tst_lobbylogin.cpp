// The lobby window's widget login dialog, logout and reconnection against the loopback test server
// on 127.0.0.1, with the dialog filled in by script.
#include "QVLFriendsFacade.h"
#include "QVLSettings.h"
#include "QVL_LobbyComm.h"
#include "QVL_TestServer.h"
#include "support/LobbyTestKit.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>

#include <functional>

namespace
{

// Stored as the current password by init(), typed again by relogin(), and the text searched for in
// the traces and the settings file on the Cancel row.
const char kPassword[] = "pw-marker-login";

// The main page as the lobby calls it.
class PageRecorder : public QObject
{
    Q_OBJECT

public:
    QStringList calls;
    Q_INVOKABLE void showAlertWindow(QVariant message, QVariant title)
    {
        calls << "showAlertWindow(" + title.toString() + '|' + message.toString() + ')';
    }
    // Left out of `calls` on purpose of the comparisons: tests match the whole list, as in the
    // Cancel case with its single alert, so chat text must not add entries.
    Q_INVOKABLE void addTextToLobby(QVariant) {}
    Q_INVOKABLE void removeAllTableObjects() { calls << "removeAllTableObjects()"; }
    Q_INVOKABLE void removeTournamentPage() { calls << "removeTournamentPage()"; }
};

// Answers the login dialog each time it opens: fills nick, password and the save box and presses
// OK, or presses Cancel.
class LoginScript : public QObject
{
public:
    // Create this before the call that opens the dialog. That call returns only once the dialog is
    // answered, so the answer has to come from this timer, running in the event loop inside the
    // call. `owner` must outlive the script.
    LoginScript(QWidget* owner, bool ok, QString nick = QString(), QString password = QString(), bool save = true)
    {
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [=] {
            auto* dialog = owner->findChild<QDialog*>(QStringLiteral("myDialog"));
            // Accepting or rejecting hides the dialog, so later ticks stop here and one opening is
            // counted once, even if the hidden dialog object still exists. A new opening is
            // answered and counted again.
            if (!dialog || !dialog->isVisible())
                return;
            ++shown;
            // Read before setText() below overwrites it. With several openings, the value from the
            // last one remains.
            prefilledNick = dialog->findChild<QLineEdit*>(QStringLiteral("username"))->text();
            if (!ok) {
                dialog->reject();
                return;
            }
            dialog->findChild<QLineEdit*>(QStringLiteral("username"))->setText(nick);
            auto* pw = dialog->findChild<QLineEdit*>(QStringLiteral("password"));
            echo = pw->echoMode();
            pw->setText(password);
            dialog->findChild<QCheckBox*>(QStringLiteral("savePassword"))->setChecked(save);
            dialog->accept();
        });
        poll.start();
    }
    int shown = 0;
    QString prefilledNick;
    // Starts as Normal, so the test's comparison with Password can only succeed if the script
    // really read the field.
    QLineEdit::EchoMode echo = QLineEdit::Normal;

private:
    QTimer poll;
};

// Stands in for the friends window and counts login requests; the other overrides return empty
// values or do nothing.
class FriendsRecorder : public QVLFriendsFacade
{
public:
    int logins = 0;
    QVL_FriendsComm* friendsConnection() const override { return nullptr; }
    QList<uint> getGroupList(QString) const override { return {}; }
    long getLobbyUseridByPlayerName(QString) const override { return -1; }
    QString loginToFriendsServer() override
    {
        ++logins;
        return QStringLiteral("okay");
    }
    void logout() override {}
    void requestBroadcastToAllFriends() override {}
    void requestBroadcastToAGroup(QString) override {}
    void requestBroadcastToEveryone() override {}
};

// Two rules carry a client from login to the initialised lobby: login is answered with the grant
// and the room information, room entry with the entry grant, the player's own record and the
// initialised command. Commands without a rule, such as CM_GOODBYE, can still be counted through
// Commands().
QByteArray roomScenario()
{
    return R"J({ "rules": [
  { "on": "CM_LOGIN", "send": [
      { "cmd": "CM_GRANT_LOGIN", "args": ["$nick", "", "Test Lobby", "$userId", 256, 143, 10, 2, 50] },
      { "cmd": "CM_ROOM_INFO", "args": ["room-key", "", "", [], [], [], 20, 1, 1999, 30, 1] } ] },
  { "on": "CM_ENTER_ROOM", "send": [
      { "cmd": "CM_ROOM_ENTRY_GRANTED", "args": ["$userId", 16] },
      { "cmd": "CM_USER_ENTER2", "args": ["$nick", "$userId", 143, 10, 2, 16] },
      { "cmd": "CM_LOBBY_INITIALIZED" } ] } ] })J";
}

// Flattens the menu bar into one list, with entries indented by two spaces: a Friends menu holding
// only Login gives {"&Friends", "  &Login"}. Only one level is followed; a deeper submenu shows
// just its title.
QStringList menuTexts(QMenuBar* bar)
{
    QStringList out;
    for (QAction* top : bar->actions()) {
        out << top->text();
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                out << "  " + a->text();
    }
    return out;
}

// At namespace scope because qInstallMessageHandler() takes a plain function, which cannot carry a
// pointer to a test's own list.
QStringList traces;
void recordTrace(QtMsgType, const QMessageLogContext&, const QString& message)
{
    traces << message;
}

} // namespace

class TestLobbyLogin : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loginDialog_data();
    void loginDialog();
    void autoLoginSwitchIsOnlyRead();
    void logoutStopsAndSavesTheGeometry();
    void relogin_data();
    void relogin();
    void startFriendsAndStopAndClose();
    void tableIndexForwards();

private:
    bool startServer();

    // Both pointers are set only by tests that call startServer(), and are null again after
    // cleanup().
    QVL_TestServer* server = nullptr;
    QTimer* serverPoll = nullptr;
};

// Returns false if the scenario does not parse or the server does not start. After a failed start
// the server object stays in `server`, and cleanup() deletes it.
bool TestLobbyLogin::startServer()
{
    QVL_TestScenario s;
    QString error;
    if (!QVL_TestScenario::Parse(roomScenario(), &s, &error)) {
        qWarning() << "scenario:" << error;
        return false;
    }
    server = new QVL_TestServer(s);
    if (!server->Start(0))
        return false;
    serverPoll = new QTimer;
    // The server advances only when this timer fires, so it needs a running event loop. That is
    // why tests wait with QTRY_ macros for commands to arrive.
    connect(serverPoll, &QTimer::timeout, [this] { server->Poll(); });
    serverPoll->start(20);
    // Must happen before a test logs in, so that the lobby connects to the port this server
    // reports.
    settings.setPortToInit(server->Port());
    return true;
}

// Runs before each data row. The settings object is shared, so this undoes what an earlier row or
// test left there, such as nick "dave", the save switch off or auto login on.
void TestLobbyLogin::init()
{
    qputenv("QVL_SITE_URL", "http://127.0.0.1/");
    settings.setSaveUserOption(true);
    settings.setUsername("tester");
    settings.setPassword(kPassword);
    settings.setAutoLogin(false);
}

void TestLobbyLogin::cleanup()
{
    // The timer goes first because its slot dereferences `server`. Tests without a server pass
    // null here, which delete accepts.
    delete serverPoll;
    serverPoll = nullptr;
    delete server;
    server = nullptr;
}

void TestLobbyLogin::loginDialog_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("password");
    QTest::newRow("OK, saved") << true << true << "carol"
                               << "s3cret-carol";
    // Clearing the save switch forgets what was stored; the typed pair is stored after it.
    QTest::newRow("OK, not saved") << true << false << "dave"
                                   << "s3cret-dave";
    // The expected pair is the one init() stored, so the common comparisons show that cancelling
    // changed nothing.
    QTest::newRow("Cancel") << false << true << "tester" << kPassword;
}

void TestLobbyLogin::loginDialog()
{
    QFETCH(bool, ok);
    QFETCH(bool, save);
    QFETCH(QString, nick);
    QFETCH(QString, password);
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    LoginScript script(&f.lobby, ok, nick, password, save);
    traces.clear();
    QtMessageHandler previous = qInstallMessageHandler(recordTrace);

    const bool answered = f.lobby.getUsernamePassword(true);
    // Restored before the first check: a failing QCOMPARE returns from the function at once and
    // would leave the recorder installed for later tests.
    qInstallMessageHandler(previous);
    QCOMPARE(answered, ok);
    QCOMPARE(script.shown, 1);
    QCOMPARE(script.prefilledNick, QStringLiteral("tester"));
    QCOMPARE(settings.username(), nick);
    QCOMPARE(settings.password(), password);
    QCOMPARE(settings.saveUserOption(), save);
    if (ok) {
        QCOMPARE(script.echo, QLineEdit::Password);
        QVERIFY(page.calls.isEmpty());
    } else {
        QCOMPARE(page.calls, QStringList{"showAlertWindow(System Message|User Cancelled Login)"});
    }
    for (const QString& line : qAsConst(traces))
        QVERIFY2(!line.contains(password), qPrintable(line));
    QFile store(QVLSettings::storePath());
    QVERIFY(store.open(QIODevice::ReadOnly));
    // Searches the raw file for the password's plain UTF-8 bytes, so the stored form must differ
    // from the typed one.
    QVERIFY(!store.readAll().contains(password.toUtf8()));
}

void TestLobbyLogin::autoLoginSwitchIsOnlyRead()
{
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    // This script always cancels, so a true result from getUsernamePassword() can only mean that
    // no dialog was answered.
    LoginScript script(&f.lobby, false);

    // Switch off: the dialog asks, and the switch stays off.
    QVERIFY(!f.lobby.getUsernamePassword(false));
    QCOMPARE(script.shown, 1);
    QVERIFY(!settings.autoLogin());

    // Switch on: no dialog, unless it is to be ignored.
    settings.setAutoLogin(true);
    QVERIFY(f.lobby.getUsernamePassword(false));
    QCOMPARE(script.shown, 1);
    QVERIFY(!f.lobby.getUsernamePassword(true));
    QCOMPARE(script.shown, 2);
}

void TestLobbyLogin::logoutStopsAndSavesTheGeometry()
{
    QVERIFY(startServer());
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    f.lobby.resize(640, 480);
    // No login script is needed here; the login uses the credentials stored by init().
    QVERIFY(f.index.loginToLobby(QString()));
    QVERIFY(f.lobby.comm);

    QVERIFY(f.index.logoutLobby());
    QVERIFY(!f.lobby.comm);
    QVERIFY(!f.lobby.lobbyComm);
    QVERIFY(!f.index.isLoggedIn());
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_GOODBYE").size(), 1, 5000);
    QCOMPARE(page.calls.count("removeTournamentPage()"), 1);
    QCOMPARE(settings.restoreMainWindowSize("LobbyWindow"), QSize(640, 480));
    QCOMPARE(settings.restoreMainWindowPos("LobbyWindow"), f.lobby.pos());
    QCOMPARE(menuTexts(f.lobby.menuBar()), (QStringList{"&Friends", "  &Login"}));
}

void TestLobbyLogin::relogin_data()
{
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("dialogs");
    // Confirmed: the dialog comes a second time inside the connect.
    QTest::newRow("confirmed") << true << true << 2;
    QTest::newRow("cancelled") << false << false << 1;
}

void TestLobbyLogin::relogin()
{
    QFETCH(bool, ok);
    QFETCH(bool, result);
    QFETCH(int, dialogs);
    QVERIFY(startServer());
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);
    // One script answers both openings of the confirmed case, with the same nick and password each
    // time.
    LoginScript script(&f.lobby, ok, "tester", kPassword);

    QCOMPARE(f.lobby.relogin(), result);
    QCOMPARE(script.shown, dialogs);
    QCOMPARE(f.lobby.loggedIn, result);
    if (result) {
        QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_LOGIN").size(), 1, 5000);
        // The second string of the logged login is the password's place, and the server's log must
        // show it masked.
        QCOMPARE(server->Commands("CM_LOGIN").at(0).value("strings").toArray().at(1).toString(), QStringLiteral("***"));
        f.lobby.logout();
        // The "&Login" entry runs relogin again.
        QCOMPARE(menuTexts(f.lobby.menuBar()), (QStringList{"&Friends", "  &Login"}));
    } else {
        QVERIFY(!f.lobby.comm);
        QCOMPARE(menuTexts(f.lobby.menuBar()), (QStringList{"&Friends", "  &Login"}));
        QCOMPARE(server->Commands("CM_LOGIN").size(), 0);
    }
}

void TestLobbyLogin::startFriendsAndStopAndClose()
{
    QVERIFY(startServer());
    LobbyFixture f;
    PageRecorder page;
    f.lobby.setQMLInterface(&page);

    // No friends window yet: nothing happens.
    f.lobby.startFriends();
    FriendsRecorder friends;
    f.lobby.setMobileFriends(&friends);
    f.lobby.startFriends();
    // Exactly one login: the earlier call, made without a friends object, must not be caught up on
    // later.
    QCOMPARE(friends.logins, 1);

    QVERIFY(f.index.loginToLobby(QString()));
    f.lobby.stopandclose();
    QVERIFY(!f.lobby.comm);
    QTRY_COMPARE_WITH_TIMEOUT(server->Commands("CM_GOODBYE").size(), 1, 5000);
}

// Needs no server, as it only touches settings and the dialog decision. Auto login is switched on
// before the last call because no script is there to answer a dialog.
void TestLobbyLogin::tableIndexForwards()
{
    LobbyFixture f;
    f.index.updateCredentials("erin", "s3cret-erin");
    QCOMPARE(settings.username(), QStringLiteral("erin"));
    QCOMPARE(settings.password(), QStringLiteral("s3cret-erin"));
    // The password just stored is readable through settings, but the index hands out an empty
    // string.
    QCOMPARE(f.index.returnPassword(), QString());
    settings.setAutoLogin(true);
    QVERIFY(f.index.getUsernamePassword(false));
}

// The moc file is included below because classes with Q_OBJECT are defined in this source file
// rather than in a header.
QVL_LOBBY_TEST_MAIN(TestLobbyLogin)
#include "tst_lobbylogin.moc"
