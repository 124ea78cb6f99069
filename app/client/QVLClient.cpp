#include "QVLClient.h"

#include "NotificationClient.h"
#include "QVLHandleURL.h"
#include "QVLImageProvider.h"
#include "QVLMobileFriends.h"
#include "QVLSettings.h"
#include "QVLMobileLobby.h"
#include "QVLSiteIndex.h"
#include "QVLTableIndex.h"
#include "VelmorGame.h"

#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QPixmap>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QSplashScreen>
#include <QStyleFactory>
#include <QVariant>

#include <cstdlib>
#include <memory>

namespace
{

const char kGameName[] = "Backgammon";
const char kMobileId[] = "1";
const char kUrlScheme[] = "qvlbackgammon";

struct FriendsFailure
{
    const char* result;
    const char* bannerText;
    const char* alertTitle;
    const char* alertMessage;
};

// Friends login results that end start-up with a banner; every other result goes on to the site.
const FriendsFailure kFriendsFailures[] = {
    {"loginFailure", "Login failure\nInvalid username or password", "Login Failure", "Invalid username or password"},
    {"serverFailure", "Network Connection failure\nPlease try back later", "Network Connection Failure",
     "Please try back later"},
    {"Cancelled", "Login cancelled by user", "Login Failure", "Login cancelled by user"},
};

const FriendsFailure* friendsFailure(const QString& result)
{
    for (const FriendsFailure& f : kFriendsFailures) {
        if (result == QLatin1String(f.result))
            return &f;
    }
    return nullptr;
}

QRect availableScreenGeometry()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Widget boxes (message boxes, the login dialog) open when the page closes would keep the
// application alive; close them so the last window really is the last.
void closeWidgetWindows()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible())
            w->close();
    }
}

void forgetUnsavedLogin()
{
    if (!settings.saveUserOption())
        settings.setSaveUserOption(false); // removes nick, password and auto-login
}

// Set by qvlChooseRendering: only what the client put in the environment is taken out again.
bool renderingEnvironmentSet = false;

// The X11 connection reads its OpenGL integration once, when the first window is made.
void forgetRenderingEnvironment()
{
    if (renderingEnvironmentSet)
        qunsetenv("QT_XCB_GL_INTEGRATION");
    renderingEnvironmentSet = false;
}

} // namespace

void qvlChooseRendering()
{
    if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND") && !qEnvironmentVariableIsSet("QMLSCENE_DEVICE"))
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    const bool software = qEnvironmentVariableIsSet("QT_QUICK_BACKEND")
                              ? qgetenv("QT_QUICK_BACKEND") == "software"
                              : QQuickWindow::sceneGraphBackend() == QLatin1String("software");
    if (software && !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        renderingEnvironmentSet = true;
    }
}

int qvlRunClient(QApplication& app, const QVLClientOptions& options)
{
    QVLClientParts parts;
    auto engine = std::make_unique<QQmlApplicationEngine>();
    parts.engine = engine.get();

    auto lobby = std::make_unique<QVLMobileLobby>();
    auto friends = std::make_unique<QVLMobileFriends>();
    parts.lobby = lobby.get();
    parts.friends = friends.get();

    // A login kept for one run only (the save box unchecked) that a crash left behind goes now.
    forgetUnsavedLogin();
    parts.friendsLogin = friends->loginToFriendsServer();

    auto urlHandler = std::make_unique<QVLHandleURL>();
    QDesktopServices::setUrlHandler(QLatin1String(kUrlScheme), urlHandler.get(), "handleURL");

    friends->loadIconMacroList();

    const QRect screen = availableScreenGeometry();
    const QPixmap splashPicture(screen.height() > screen.width() ? QStringLiteral(":/splashVertical")
                                                                   : QStringLiteral(":/splash"));
    auto splash = std::make_unique<QSplashScreen>(splashPicture);
    splash->show();

    qvlImageProvider = new QVLImageProvider;
    auto site = std::make_unique<QVLSiteIndex>();
    parts.site = site.get();

    std::srand(unsigned(QDateTime::currentSecsSinceEpoch()));
    if (QStyle* style = QStyleFactory::create(QStringLiteral("QMacStyle")))
        app.setStyle(style);

    auto* notification = new NotificationClient(engine.get());
    engine->rootContext()->setContextProperty(QStringLiteral("notificationClient"), notification);

    lobby->setBotsAvailable(false);
    lobby->setMinPlayersToStart(2);
    lobby->setMinPlayersToContinue(2);
    qvlImageProvider->setLobbyWindow(lobby.get());

    auto tables = std::make_unique<QVLTableIndex>(NewLobby(QString(), QString()));
    parts.tables = tables.get();
    tables->connectMobileLobby(lobby.get());
    tables->connectFriendsList(friends.get());
    lobby->setLobbyTables(tables.get());
    lobby->Initialize();

    QQmlContext* context = engine->rootContext();
    const struct
    {
        const char* name;
        QObject* object;
    } published[] = {
        {"tableModel", tables.get()},
        {"popModel", &tables->pop},
        {"chatModel", &tables->lobbyChat},
        {"handHistoryModel", &tables->hands},
        {"tableChatModel", &tables->tableChat},
        {"iconGridModel", &tables->icons},
        {"iconTabModel", &tables->iconTabs},
        {"menu1", &tables->menu1},
        {"menu2", &tables->menu2},
        {"friendsMenu", &tables->friendsMenu},
        {"siteModel", site.get()},
        {"mLobby", lobby.get()},
        {"qmlFriends", friends.get()},
        {"qmlFriendModel", &friends->friendsModel},
        {"URLHandler", urlHandler.get()},
    };
    for (const auto& p : published)
        context->setContextProperty(QLatin1String(p.name), p.object);

    engine->addImageProvider(QStringLiteral("qvlGameImage"), qvlImageProvider);
    engine->load(options.mainPage);
    forgetRenderingEnvironment();

    int exitCode = 0;
    QMetaObject::Connection pageClosed;
    if (engine->rootObjects().isEmpty()) {
        // Nothing to show a banner or an alert on: say it where a member starting from a terminal sees it.
        qCritical("The main page %s did not load.", qPrintable(options.mainPage.toString()));
        exitCode = 1;
    } else {
        QObject* root = engine->rootObjects().constFirst();
        parts.root = root;
        qvlImageProvider->setRootObject(root);
        QObject::connect(root, SIGNAL(qmlSignal(int, int, bool)), tables.get(), SLOT(cppSlot(int, int, bool)));
        root->setProperty("mobileGame", QLatin1String(kGameName));
        root->setProperty("mobileID", QLatin1String(kMobileId));
        friends->setQMLInterface(root);
        splash->close();
        lobby->setQMLInterface(root);
        root->setProperty("qmlGameVersion", tables->getMobileVersion(1));

        // The page's own close handler stops the sessions; the boxes it leaves open must not keep
        // the program running, so a closed page ends every event loop, nested ones included.
        if (auto* window = qobject_cast<QQuickWindow*>(root)) {
            pageClosed = QObject::connect(window, &QWindow::visibleChanged, &app, [window] {
                if (window->isVisible())
                    return;
                closeWidgetWindows();
                QCoreApplication::quit();
            });
        }
        if (options.onPageReady)
            options.onPageReady(parts);

        qDebug() << "Debug friendsLogin" << parts.friendsLogin;
        bool runLoop = true;
        if (const FriendsFailure* failure = friendsFailure(parts.friendsLogin)) {
            root->setProperty("bannerVisible", true);
            root->setProperty("loginMessagePointSize", 24);
            root->setProperty("loginMessageText", QLatin1String(failure->bannerText));
            root->setProperty("loginBehaviorIndex", 1);
            tables->showAlertMessage(QLatin1String(failure->alertTitle), QLatin1String(failure->alertMessage));
        } else {
            lobby->setMacid(friends->macID());
            const QStringList status =
                site->initializeConnection(QLatin1String(kGameName), tables->getMobileVersion(1), friends->macID());
            parts.statusField = tables->handleLoginStatus(status);
            qDebug() << "Debug" << "testString" << parts.statusField;
            if (parts.statusField == QLatin1String("serverFailure")) {
                tables->showAlertMessage(QStringLiteral("Network Connection failed"),
                                         QStringLiteral("Please try back later"));
                runLoop = false;
            } else {
                parts.loginResult = site->loadListings(true, QLatin1String(kMobileId));
                qDebug() << "Debug" << "loginResult" << parts.loginResult;
                if (parts.loginResult == QLatin1String("LoginFailure"))
                    tables->showAlertMessage(QStringLiteral("Login Failure"),
                                             QStringLiteral("Invalid username or password"));
                else if (parts.loginResult == QLatin1String("Timeout"))
                    tables->showAlertMessage(QStringLiteral("Server timeout"), QStringLiteral("Please try back later"));
            }
        }
        // A link never names the lobby to log in to (the handler keeps no link), so this stays quiet.
        if (runLoop && !urlHandler->lobbyPort.isEmpty()) {
            QMetaObject::invokeMethod(root, "loginToLobby", Q_ARG(QVariant, urlHandler->lobbyPort),
                                      Q_ARG(QVariant, QStringLiteral("Game")),
                                      Q_ARG(QVariant, urlHandler->lobbyAddress), Q_ARG(QVariant, false));
        }
        if (runLoop) {
            if (options.onEventLoop)
                options.onEventLoop(parts);
            exitCode = app.exec();
        }
        if (options.onFinished)
            options.onFinished(parts);
    }

    // Close-down: the boxes, the sessions, then the page and its engine (which owns the image
    // provider), then the windows the pages talked to. The page going away here is no request to
    // quit: that would end the next event loop before it starts.
    QObject::disconnect(pageClosed);
    closeWidgetWindows();
    QDesktopServices::unsetUrlHandler(QLatin1String(kUrlScheme));
    splash.reset();
    lobby->setQMLInterface(nullptr);
    friends->setQMLInterface(nullptr);
    forgetAllGames();
    lobby->closeDownLobby();
    friends->stopandclose();
    engine.reset();
    qvlImageProvider = nullptr;
    tables->connectMobileLobby(nullptr);
    tables->connectFriendsList(nullptr);
    lobby->setLobbyTables(nullptr);
    tables.reset();
    friends.reset();
    lobby.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The site and lobby logins read nick and password from the store during the run; with the
    // save box unchecked they do not outlive it.
    forgetUnsavedLogin();
    return exitCode;
}
