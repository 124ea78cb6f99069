// The whole client in-process against the local site, with a member whose friends server keeps
// three friends (two of them online) and one blocked player: the friends page opened from the
// listing page's button shows the counts and the online friends, and no QML warning comes up.
#include "LocalFriendsKit.h"
#include "LocalSite.h"
#include "LocalTestConfig.h"
#include "LoginDialogScript.h"
#include "PasswordVault.h"
#include "QVLClient.h"
#include "QVLGame.h"
#include "QVLSettings.h"
#include "QvlQmlResources.h"
#include "QvlResources.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace
{

const char kNick[] = "bea";
const char kPassword[] = "Tulip-31-field";

// Warnings of the QML engine (a page's file or a QML type in the line) while it lives.
class QmlWarnings
{
public:
    QmlWarnings()
    {
        lines().clear();
        previous = qInstallMessageHandler(&QmlWarnings::handler);
    }
    ~QmlWarnings() { qInstallMessageHandler(previous); }
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        const QString file = QString::fromUtf8(context.file ? context.file : "");
        if (type != QtDebugMsg && type != QtInfoMsg &&
            (file.endsWith(QLatin1String(".qml")) || text.contains(QLatin1String(".qml")) ||
             text.contains(QLatin1String("QML"))))
            lines() << text;
    }
    QtMessageHandler previous = nullptr;
};

QQuickItem* item(QObject* root, const char* name)
{
    return root ? root->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
}

// A left click in the middle of the item, as the member makes it.
void click(QQuickWindow* window, QQuickItem* target)
{
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

} // namespace

class TestClientFriendsPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void countsOnTheFriendsPage();
};

void TestClientFriendsPage::initTestCase()
{
    qvlInitResources();
    qvlInitQmlResources();
    installBackgammonGame();
}

void TestClientFriendsPage::countsOnTheFriendsPage()
{
    QTemporaryDir data;
    QVERIFY(data.isValid());
    // The accounts and the member's lists exist before the site starts.
    QVERIFY(seedFriends(data.path(), kNick, kPassword));
    LocalSite site(LocalTestConfig(data.path()));
    QString error;
    QVERIFY2(site.Start(&error), qPrintable(error));
    qputenv("QVL_SITE_URL", site.SiteUrl().toUtf8());
    qputenv("QVL_FRIENDS_PORT", QByteArray::number(site.FriendsPort()));
    settings.setSaveUserOption(false);

    OnlineFriend amyOnline("amy", kPassword, site.FriendsPort());
    OnlineFriend bobOnline("bob", kPassword, site.FriendsPort());
    QVERIFY(waitUntil([&] { return amyOnline.online() && bobOnline.online(); }));

    QmlWarnings warnings;
    answerFriendsLoginDialog(true, kNick, kPassword, 1);
    QString counts, online, welcome, pageName;
    bool buttonFound = false;
    QVLClientOptions options;
    options.onEventLoop = [&](QVLClientParts& parts) {
        QPointer<QObject> root = parts.root;
        QTimer::singleShot(0, [&, root] {
            auto* window = qobject_cast<QQuickWindow*>(root.data());
            QQuickItem* button = item(root, "friendsButton");
            buttonFound = button && window;
            if (!buttonFound)
                return;
            click(window, button);
            QQuickItem* countsText = item(root, "popListCountText");
            QQuickItem* onlineText = item(root, "onlineCountText");
            // The friends server's lists and presences arrive after the login: wait for the counts.
            waitUntil([&] {
                return root && countsText && onlineText &&
                       countsText->property("text").toString() == QLatin1String("Friends 3, Block 1, Ignore 0") &&
                       onlineText->property("text").toString() == QLatin1String("Online Friends: 2");
            });
            if (!root)
                return;
            QObject* stack = root->findChild<QObject*>(QStringLiteral("stackView"));
            QObject* current = stack ? stack->property("currentItem").value<QObject*>() : nullptr;
            pageName = current ? current->objectName() : QString();
            counts = countsText ? countsText->property("text").toString() : QString();
            online = onlineText ? onlineText->property("text").toString() : QString();
            if (QQuickItem* w = item(root, "welcomeText"))
                welcome = w->property("text").toString();
            window->close();
        });
    };
    const int exitCode = qvlRunClient(*qApp, options);

    QVERIFY(buttonFound);
    QCOMPARE(pageName, QString("friendsPage"));
    QCOMPARE(counts, QString("Friends 3, Block 1, Ignore 0"));
    QCOMPARE(online, QString("Online Friends: 2"));
    QVERIFY2(welcome.contains(kNick), qPrintable(welcome));
    QCOMPARE(exitCode, 0);
    QVERIFY2(QmlWarnings::lines().isEmpty(), qPrintable(QmlWarnings::lines().join('\n')));
    qunsetenv("QVL_FRIENDS_PORT");
    qunsetenv("QVL_SITE_URL");
}

int main(int argc, char** argv)
{
    // Settings and key files go to a private tree for the whole run.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    QApplication app(argc, argv);
    PasswordVault::setCredentialStoreEnabled(false);
    TestClientFriendsPage test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_clientfriendspage.moc"
