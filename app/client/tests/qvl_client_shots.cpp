// Pictures of the real client against the local site, for a person to look at: the listing after
// start-up, the friends list (three friends, two of them online, one blocked player), a chat with
// an online friend, and the lobby page after a room is picked. Run it under a display (xvfb-run)
// or offscreen.
//
//   qvl_client_shots [OUTPUT_FOLDER]     writes listing.png, friends.png, chat.png and lobby.png

#include "LocalFriendsKit.h"
#include "LocalSite.h"
#include "LocalTestConfig.h"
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
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>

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

QQuickItem* item(QObject* root, const QString& name)
{
    return root ? root->findChild<QQuickItem*>(name) : nullptr;
}

// A left click in the middle of the item, as the member makes it.
void click(QQuickWindow* window, QQuickItem* target)
{
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

// The friends list with its counts, then a chat opened by two clicks on amy's row with one line sent.
bool friendsAndChat(QQuickWindow* window, const QDir& out)
{
    QPointer<QQuickWindow> guard = window;
    QQuickItem* button = item(window, QStringLiteral("friendsButton"));
    if (!button)
        return false;
    click(window, button);
    const bool counted = waitUntil([&] {
        QQuickItem* online = guard ? item(window, QStringLiteral("onlineCountText")) : nullptr;
        return !guard || (online && online->property("text").toString() == QLatin1String("Online Friends: 2"));
    });
    if (!guard || !counted)
        return false;
    bool saved = save(window, out.filePath(QStringLiteral("friends.png")));
    // Delegates hang in the visual tree only: walk it for the visible row that shows amy.
    QQuickItem* amyRow = nullptr;
    std::function<void(QQuickItem*, QQuickItem*)> walk = [&](QQuickItem* at, QQuickItem* row) {
        if (at->objectName().startsWith(QLatin1String("friendRow_")) && at->isVisible())
            row = at;
        if (row && at->property("text").toString() == QLatin1String("amy"))
            amyRow = row;
        for (QQuickItem* child : at->childItems())
            walk(child, row);
    };
    walk(window->contentItem(), nullptr);
    if (!amyRow) {
        std::fprintf(stderr, "no row for amy on the friends list\n");
        return false;
    }
    click(window, amyRow);
    click(window, amyRow);
    // Pages made on demand are not children of the window: the stack's current page is the chat.
    QObject* stack = window->findChild<QObject*>(QStringLiteral("stackView"));
    QPointer<QObject> page;
    waitUntil([&] {
        page = guard && stack ? stack->property("currentItem").value<QObject*>() : nullptr;
        return !guard || (page && page->objectName() == QLatin1String("chatPage"));
    });
    if (!guard || !page || page->objectName() != QLatin1String("chatPage")) {
        std::fprintf(stderr, "the chat page did not open\n");
        return false;
    }
    if (auto* entry = page->findChild<QQuickItem*>(QStringLiteral("chatEntry")))
        entry->forceActiveFocus();
    for (const char c : QByteArray("Hello amy, a game later?"))
        QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);
    waitUntil(
        [&] {
            // The lines are a view's items: through the visual tree.
            bool shown = false;
            std::function<void(QQuickItem*)> find = [&](QQuickItem* at) {
                if (at->objectName() == QLatin1String("chatLine") &&
                    at->property("text").toString().contains(QLatin1String("a game later")))
                    shown = true;
                for (QQuickItem* child : at->childItems())
                    find(child);
            };
            if (auto* top = qobject_cast<QQuickItem*>(page.data()))
                find(top);
            return !guard || !page || shown;
        },
        3000);
    if (!guard)
        return false;
    saved = save(window, out.filePath(QStringLiteral("chat.png"))) && saved;
    return saved;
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
    LocalSiteConfig config = LocalTestConfig(data.path());
    const QByteArray password = "Shots-19-taken";
    if (!seedFriends(config.dataDir, QStringLiteral("pictures"), password)) {
        std::fprintf(stderr, "the member's friends cannot be written\n");
        return 1;
    }
    LocalSite site(config);
    QString error;
    if (!site.Start(&error)) {
        std::fprintf(stderr, "the local site does not start: %s\n", qPrintable(error));
        return 1;
    }
    qputenv("QVL_SITE_URL", site.SiteUrl().toUtf8());
    qputenv("QVL_FRIENDS_PORT", QByteArray::number(site.FriendsPort()));
    settings.setSaveUserOption(false);

    OnlineFriend amy("amy", password.constData(), site.FriendsPort());
    OnlineFriend bob("bob", password.constData(), site.FriendsPort());
    if (!waitUntil([&] { return amy.online() && bob.online(); })) {
        std::fprintf(stderr, "the friends do not come online\n");
        return 1;
    }
    answerFriendsLoginDialog(true, QStringLiteral("pictures"), QString::fromLatin1(password), 1);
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
            allSaved = friendsAndChat(window, out) && allSaved;
            if (!root)
                return;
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
