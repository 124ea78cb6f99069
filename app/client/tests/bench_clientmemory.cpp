// Memory of the whole client sitting in a lobby of 500 users with a game page open: started
// in-process against the local site, a room picked on the listing page, then the room's server sends
// 500 more user records, the run waits until the lobby lists them all, sits at table 1 and shows its
// game page. Reported as "peak_rss_mb" (VmHWM), "rss_mb" (VmRSS) and "pss_mb" (Pss of
// smaps_rollup: shared libraries counted by their share) once the game page is drawn; the label
// names the platform and the Qt Quick backend. Offscreen by default; in a real window under X11:
//   QT_QPA_PLATFORM=xcb xvfb-run -a build/app/client/tests/bench_clientmemory
// The goals: 120 MB peak offscreen, 150 MB peak in a window.
#include "LocalLobbyServer.h"
#include "LocalSite.h"
#include "LocalTestConfig.h"
#include "LoginDialogScript.h"
#include "PasswordVault.h"
#include "QVLClient.h"
#include "QVLGame.h"
#include "QVLMobileLobby.h"
#include "QVLSettings.h"
#include "QVLSiteIndex.h"
#include "QVLTableIndex.h"
#include "QVL_Cmd.h"
#include "QVL_CommandIds.h"
#include "QvlQmlResources.h"
#include "QvlResources.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace
{

constexpr int kUsers = 500;

// A "Key:" line of /proc/self/status or smaps_rollup, in MB; -1 when it cannot be read.
double statusMb(const QByteArray& key, const char* file_ = "/proc/self/status")
{
    QFile file(QString::fromLatin1(file_));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

QVariant call(QObject* object, const char* function, const QVariant& a, const QVariant& b = QVariant(),
              const QVariant& c = QVariant())
{
    QVariant result;
    if (!b.isValid())
        QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
    else if (!c.isValid())
        QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                  Q_ARG(QVariant, b));
    else
        QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                  Q_ARG(QVariant, b), Q_ARG(QVariant, c));
    return result;
}

// Runs the event loop until done() holds, each time one of the signals named has fired, or until the
// deadline; false on the deadline (or when the window went away).
bool waitFor(const std::function<bool()>& done, const QList<QPair<QObject*, const char*>>& signals_, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        const qint64 left = ms - waited.elapsed();
        if (left <= 0)
            return false;
        QEventLoop loop;
        QTimer::singleShot(int(left), &loop, &QEventLoop::quit);
        for (const auto& s : signals_) {
            if (s.first)
                QObject::connect(s.first, s.second, &loop, SLOT(quit()));
        }
        loop.exec();
    }
    return true;
}

// The page of the main page's stack whose windowType is that name.
QObject* pageOfType(QObject* root, const QString& windowType)
{
    QObject* stack = root ? root->findChild<QObject*>(QStringLiteral("stackView")) : nullptr;
    const int n = stack ? stack->property("count").toInt() : 0;
    for (int i = 0; i < n; ++i) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(stack, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
        if (item && item->property("windowType").toString() == windowType)
            return item;
    }
    return nullptr;
}

// The room whose server holds a member of that nick, or none.
LocalLobbyServer* roomOf(LocalSite& site, const QByteArray& nick, LocalServerBase::Member** member)
{
    for (int i = 0; i < site.RoomCount(); ++i) {
        if (LocalServerBase::Member* m = site.Room(i).FindMemberByNick(nick)) {
            *member = m;
            return &site.Room(i);
        }
    }
    return nullptr;
}

void lobbyOf500(benchmark::State& state)
{
    QTemporaryDir data;
    LocalSiteConfig config = LocalTestConfig(data.path());
    LocalSite site(config);
    QString error;
    if (!site.Start(&error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    qputenv("QVL_SITE_URL", site.SiteUrl().toUtf8());
    qputenv("QVL_FRIENDS_PORT", QByteArray::number(site.FriendsPort()));
    settings.setSaveUserOption(false);

    const QByteArray nick = "membench";
    double peakMb = -1;
    double rssMb = -1;
    double pssMb = -1;
    int listed = 0;
    bool seated = false;
    QString label;
    for (auto _ : state) {
        answerFriendsLoginDialog(true, QString::fromLatin1(nick), QStringLiteral("Bench-42-mark"), 1);
        QVLClientOptions options;
        options.onEventLoop = [&](QVLClientParts& parts) {
            QPointer<QObject> root = parts.root;
            QVLSiteIndex* siteIndex = parts.site;
            QVLTableIndex* tables = parts.tables;
            QTimer::singleShot(0, [&, root, siteIndex, tables] {
                if (!root)
                    return;
                QObject* listingPage = call(root, "pageAt", 0).value<QObject*>();
                for (int row = 0; listingPage && row < siteIndex->rowCount() && !root->property("lobbyOpened").toBool();
                     ++row)
                    call(listingPage, "pickRow", row, int(Qt::LeftButton));
                LocalServerBase::Member* me = nullptr;
                LocalLobbyServer* room = root ? roomOf(site, nick, &me) : nullptr;
                if (room && me && tables) {
                    const uint32_t myId = me->id;
                    for (int i = 0; i < kUsers; ++i) {
                        LocalServerBase::Member* to = room->FindMember(myId);
                        if (!to)
                            break;
                        const QByteArray name = "Visitor_" + QByteArray::number(i);
                        room->Send(*to, [&](QVL_Cmd* c) {
                            c->SetCommand_BS3L4W(CM_USER_ENTER, name.constData(), "", 0, uint32_t(500000 + i), 3, 0,
                                                 uint16_t(30 + i % 20), uint16_t(i % 40), uint16_t(CS_ONLINE), 0);
                        });
                    }
                    // The lobby lists everyone once the records have all been taken in.
                    QAbstractItemModel* pop = &tables->pop;
                    const QList<QPair<QObject*, const char*>> popSignals = {
                        {pop, SIGNAL(rowsInserted(QModelIndex, int, int))},
                        {pop, SIGNAL(modelReset())},
                        {pop, SIGNAL(layoutChanged())}};
                    waitFor([&] { return !root || tables->pop.getLobbyPlayerCount() >= kUsers + 1; }, popSignals,
                            120000);
                    listed = tables->pop.getLobbyPlayerCount();
                    // Sit at table 1 and show its game page, drawn at least once.
                    QObject* lobbyPage = pageOfType(root, QStringLiteral("Lobby"));
                    if (lobbyPage)
                        call(lobbyPage, "seat", 1, 1, false);
                    auto* window = qobject_cast<QQuickWindow*>(root.data());
                    seated = waitFor([&] { return !root || tables->isSitting(1, 1); },
                                     {{tables, SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>))},
                                      {tables, SIGNAL(modelReset())}},
                                     60000) &&
                             root && window;
                    if (seated) {
                        call(root, "moveToGame", 1);
                        int frames = 0;
                        const QMetaObject::Connection counting =
                            QObject::connect(window, &QQuickWindow::frameSwapped, [&frames] { ++frames; });
                        window->update();
                        waitFor([&] { return !root || frames >= 1; }, {{window, SIGNAL(frameSwapped())}}, 30000);
                        QObject::disconnect(counting);
                        label = QStringLiteral("%1, Qt Quick %2")
                                    .arg(QGuiApplication::platformName(),
                                         window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software
                                             ? QStringLiteral("software")
                                             : QStringLiteral("OpenGL"));
                    }
                }
                peakMb = statusMb("VmHWM:");
                rssMb = statusMb("VmRSS:");
                pssMb = statusMb("Pss:", "/proc/self/smaps_rollup");
                if (auto* window = qobject_cast<QQuickWindow*>(root.data()))
                    window->close();
            });
        };
        const int code = qvlRunClient(*qApp, options);
        if (code != 0)
            state.SkipWithError("the client ended with a non-zero exit code");
    }
    state.counters["peak_rss_mb"] = peakMb;
    state.counters["rss_mb"] = rssMb;
    state.counters["pss_mb"] = pssMb;
    state.counters["listed"] = listed;
    state.SetLabel(label.toStdString());
    if (listed < kUsers + 1)
        state.SkipWithError("the lobby did not list all 500 users");
    else if (!seated)
        state.SkipWithError("the member could not sit at table 1");
    qunsetenv("QVL_SITE_URL");
    qunsetenv("QVL_FRIENDS_PORT");
}

} // namespace

// One run: the peak of a process is only meaningful for its first lobby.
BENCHMARK(lobbyOf500)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    qvlChooseRendering();
    QApplication app(argc, argv);
    PasswordVault::setCredentialStoreEnabled(false);
    qvlInitResources();
    qvlInitQmlResources();
    installBackgammonGame();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
