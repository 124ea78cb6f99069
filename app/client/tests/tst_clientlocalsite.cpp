// Start-up in-process against the real local site: the friends login through the dialog, the
// site's status, login and listing, then a room picked on the listing page up to the lobby page.
#include "ClientRootKit.h"
#include "LocalAccounts.h"
#include "LocalSite.h"
#include "LocalTestConfig.h"
#include "LoginDialogScript.h"
#include "PasswordVault.h"
#include "QVLClient.h"
#include "QVLGame.h"
#include "QVLSettings.h"
#include "QVLSiteIndex.h"
#include "QVLTableIndex.h"
#include "QvlQmlResources.h"
#include "QvlResources.h"
#include "showMenu.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace
{

const char kNick[] = "bea";
const char kPassword[] = "Tulip-31-field";

QVariant call(QObject* object, const char* function, const QVariant& a = QVariant(), const QVariant& b = QVariant())
{
    QVariant result;
    if (!a.isValid())
        QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result));
    else if (!b.isValid())
        QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
    else
        QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                  Q_ARG(QVariant, b));
    return result;
}

QObject* currentPage(QObject* root)
{
    QObject* stack = root->findChild<QObject*>(QStringLiteral("stackView"));
    return stack ? stack->property("currentItem").value<QObject*>() : nullptr;
}

} // namespace

class TestClientLocalSite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void roomThroughTheListingPage();
    void helpPageWithoutABrowser();
    void unsavedLoginEndsWithTheRun_data();
    void unsavedLoginEndsWithTheRun();

private:
    QTemporaryDir* data = nullptr;
    LocalSite* site = nullptr;
};

void TestClientLocalSite::initTestCase()
{
    qvlInitResources();
    qvlInitQmlResources();
    installBackgammonGame();
}

void TestClientLocalSite::init()
{
    data = new QTemporaryDir;
    QVERIFY(data->isValid());
    site = new LocalSite(LocalTestConfig(data->path()));
    QString error;
    QVERIFY2(site->Start(&error), qPrintable(error));
    qputenv("QVL_SITE_URL", site->SiteUrl().toUtf8());
    qputenv("QVL_FRIENDS_PORT", QByteArray::number(site->FriendsPort()));
    settings.setSaveUserOption(false);
}

void TestClientLocalSite::cleanup()
{
    delete site;
    site = nullptr;
    delete data;
    data = nullptr;
    qunsetenv("QVL_FRIENDS_PORT");
    qunsetenv("QVL_SITE_URL");
}

// The whole road a member takes: log in, see the rooms, click one, land in its lobby; closing the
// page ends the program with 0.
void TestClientLocalSite::roomThroughTheListingPage()
{
    answerFriendsLoginDialog(true, kNick, kPassword, 1);
    QString friendsLogin, statusField, loginResult, pageKind;
    bool entered = false;
    QStringList alerts;
    QStringList populationNames;

    QVLClientOptions options;
    options.onEventLoop = [&](QVLClientParts& parts) {
        friendsLogin = parts.friendsLogin;
        statusField = parts.statusField;
        loginResult = parts.loginResult;
        QPointer<QObject> root = parts.root;
        QVLSiteIndex* siteIndex = parts.site;
        QPointer<QVLTableIndex> tables = parts.tables;
        QTimer::singleShot(0, [&, root, siteIndex, tables] {
            if (!root)
                return;
            QObject* listingPage = call(root, "pageAt", 0).value<QObject*>();
            // Click the first room row the way the member does; header rows do nothing.
            for (int row = 0; listingPage && row < siteIndex->rowCount() && !entered; ++row) {
                call(listingPage, "pickRow", row, int(Qt::LeftButton));
                entered = root && root->property("lobbyOpened").toBool();
            }
            if (!root)
                return;
            if (QObject* page = currentPage(root))
                pageKind = page->property("windowType").toString();
            // The population pane once the member's own record is in.
            QElapsedTimer waited;
            waited.start();
            while (root && tables && tables->pop.getLobbyPlayerCount() < 1 && waited.elapsed() < 10000) {
                QEventLoop pause;
                QTimer::singleShot(10, &pause, &QEventLoop::quit);
                pause.exec();
            }
            if (!root || !tables)
                return;
            for (int row = 0; row < tables->pop.rowCount(); ++row)
                populationNames << tables->pop.data(tables->pop.index(row), populationList::UserNameRole).toString();
            alerts << shownAlerts(root);
            closeMainWindow(root);
        });
    };
    const int exitCode = qvlRunClient(*qApp, options);

    QCOMPARE(friendsLogin, QString("okay"));
    QCOMPARE(statusField, QString("current"));
    QCOMPARE(loginResult, QString("Success"));
    QVERIFY2(alerts.isEmpty(), qPrintable(alerts.join('\n')));
    QVERIFY(entered);
    QCOMPARE(pageKind, QString("Lobby"));
    // An open room of the local site groups its population by playing: no moderation headers.
    QVERIFY2(populationNames.contains("Playing") && populationNames.contains("Watching"),
             qPrintable(populationNames.join('|')));
    QVERIFY2(!populationNames.contains("Moderator"), qPrintable(populationNames.join('|')));
    QVERIFY2(populationNames.contains(kNick), qPrintable(populationNames.join('|')));
    QCOMPARE(exitCode, 0);
    // The member was registered by the first login and the password was never stored in clear.
    QCOMPARE(site->Accounts().count(), 1);
    QFile store(QVLSettings::storePath());
    QVERIFY(store.open(QIODevice::ReadOnly));
    QVERIFY(!store.readAll().contains(kPassword));
}

// Help -> "QVL Site FAQ" on the friends page when no browser can be started: a box gives the
// address, and the local site answers that address with its page.
void TestClientLocalSite::helpPageWithoutABrowser()
{
    answerFriendsLoginDialog(true, kNick, kPassword, 1);
    QList<QUrl> tried;
    showMenu::urlOpener = [&tried](const QUrl& url) {
        tried << url;
        return false;
    };
    QStringList alerts;
    QVLClientOptions options;
    options.onEventLoop = [&](QVLClientParts& parts) {
        QPointer<QObject> root = parts.root;
        QTimer::singleShot(0, [&, root] {
            if (!root)
                return;
            QObject* friendsPage = call(root, "pageAt", 1).value<QObject*>();
            if (friendsPage)
                call(friendsPage, "openSitePage", QStringLiteral("/sitepolicies/sitefaq.php"));
            alerts << shownAlerts(root);
            closeMainWindow(root);
        });
    };
    qvlRunClient(*qApp, options);
    showMenu::urlOpener = nullptr;

    const QString address = site->SiteUrl() + "sitepolicies/sitefaq.php";
    QCOMPARE(tried, QList<QUrl>{QUrl(address)});
    QCOMPARE(alerts.size(), 1);
    QVERIFY2(alerts.first().startsWith("Web Browser|") && alerts.first().endsWith("\n" + address),
             qPrintable(alerts.first()));

    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(address)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(done.wait(15000));
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(reply->readAll().contains("QVL Site FAQ"));
    reply->deleteLater();
}

void TestClientLocalSite::unsavedLoginEndsWithTheRun_data()
{
    QTest::addColumn<bool>("leftover");
    QTest::addColumn<bool>("accept");
    QTest::newRow("logged in, box unchecked") << false << true;
    QTest::newRow("left by an earlier run, dialog cancelled") << true << false;
}

// With the save box unchecked, nick and password serve this run's logins and are gone from the
// store when it ends; a login an earlier run left behind (a crash) goes at the next start.
void TestClientLocalSite::unsavedLoginEndsWithTheRun()
{
    QFETCH(bool, leftover);
    QFETCH(bool, accept);
    if (leftover) {
        settings.setSaveUserOption(false);
        settings.setUsername(kNick);
        settings.setPassword(kPassword);
    }
    answerFriendsLoginDialog(accept, kNick, kPassword, 0);
    QString loginResult;
    QVLClientOptions options;
    options.onEventLoop = [&](QVLClientParts& parts) {
        loginResult = parts.loginResult;
        closePageSoon(parts.root);
    };
    qvlRunClient(*qApp, options);
    if (accept)
        QCOMPARE(loginResult, QString("Success")); // the site login read them from the store

    QVERIFY(!settings.saveUserOption());
    QCOMPARE(settings.username(), QString());
    QCOMPARE(settings.password(), QString());
    QFile store(QVLSettings::storePath());
    QVERIFY(store.open(QIODevice::ReadOnly));
    const QByteArray text = store.readAll();
    QVERIFY2(!text.contains("LoginNick") && !text.contains("LoginPassword"), text.constData());
}

int main(int argc, char** argv)
{
    // Settings and key files go to a private tree for the whole run.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    QApplication app(argc, argv);
    PasswordVault::setCredentialStoreEnabled(false);
    TestClientLocalSite test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_clientlocalsite.moc"
