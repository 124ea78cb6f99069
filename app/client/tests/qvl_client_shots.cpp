// Pictures of the real client against the local site, for a person to look at: the listing after
// start-up and the lobby page after a room is picked. Run it under a display (xvfb-run) or
// offscreen.
//
//   qvl_client_shots [OUTPUT_FOLDER]     writes listing.png and lobby.png

#include "LocalSite.h"
#include "LoginDialogScript.h"
#include "PasswordVault.h"
#include "QVLClient.h"
#include "QVLGame.h"
#include "QVLSettings.h"
#include "QVLSiteIndex.h"
#include "QvlQmlResources.h"
#include "QvlResources.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace
{

// Lets the window draw a few frames (or gives up after a second) so the picture is current.
void settle(QQuickWindow* window)
{
    QPointer<QQuickWindow> guard = window;
    for (int frame = 0; frame < 3 && guard; ++frame) {
        QEventLoop loop;
        QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        window->update();
        loop.exec();
    }
}

bool save(QQuickWindow* window, const QString& file)
{
    settle(window);
    const bool ok = window->grabWindow().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    QApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    PasswordVault::setCredentialStoreEnabled(false);
    qvlInitResources();
    qvlInitQmlResources();
    installBackgammonGame();

    QTemporaryDir data;
    LocalSiteConfig config;
    config.dataDir = data.path();
    config.webPort = 0;
    config.friendsPort = 0;
    for (uint16_t& p : config.roomPorts)
        p = 0;
    config.passwordIterations = 1000;
    config.useGnubg = false;
    LocalSite site(config);
    QString error;
    if (!site.Start(&error)) {
        std::fprintf(stderr, "the local site does not start: %s\n", qPrintable(error));
        return 1;
    }
    qputenv("QVL_SITE_URL", site.SiteUrl().toUtf8());
    qputenv("QVL_FRIENDS_PORT", QByteArray::number(site.FriendsPort()));
    settings.setSaveUserOption(false);

    answerFriendsLoginDialog(true, QStringLiteral("pictures"), QStringLiteral("Shots-19-taken"), 1);
    bool allSaved = false;
    QVLClientOptions options;
    options.onEventLoop = [&](QVLClientParts& parts) {
        QPointer<QObject> root = parts.root;
        QVLSiteIndex* siteIndex = parts.site;
        QTimer::singleShot(0, [&, root, siteIndex] {
            auto* window = qobject_cast<QQuickWindow*>(root.data());
            if (!window)
                return;
            allSaved = save(window, out.filePath(QStringLiteral("listing.png")));
            QVariant listingPage;
            QMetaObject::invokeMethod(root, "pageAt", Q_RETURN_ARG(QVariant, listingPage), Q_ARG(QVariant, 0));
            for (int row = 0; root && row < siteIndex->rowCount() && !root->property("lobbyOpened").toBool(); ++row) {
                QVariant ignored;
                QMetaObject::invokeMethod(listingPage.value<QObject*>(), "pickRow", Q_RETURN_ARG(QVariant, ignored),
                                          Q_ARG(QVariant, row), Q_ARG(QVariant, int(Qt::LeftButton)));
            }
            if (!root)
                return;
            allSaved = save(window, out.filePath(QStringLiteral("lobby.png"))) && allSaved;
            window->close();
        });
    };
    const int code = qvlRunClient(app, options);
    return code == 0 && allSaved ? 0 : 1;
}
