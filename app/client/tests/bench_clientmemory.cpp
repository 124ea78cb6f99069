// Memory of the whole client sitting in a lobby of 500 users: started in-process against the local
// site, a room picked on the listing page, then the room's server sends 500 more user records and
// the run waits until the lobby lists them all. Reported as "peak_rss_mb" (VmHWM, the goal is 120 MB
// or less) and "rss_mb" (VmRSS once the lobby is full).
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
#include <QPointer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace
{

constexpr int kUsers = 500;

// A "VmHWM:" or "VmRSS:" line of /proc/self/status, in MB; -1 when it cannot be read.
double statusMb(const QByteArray& key)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

QVariant call(QObject* object, const char* function, const QVariant& a, const QVariant& b = QVariant())
{
    QVariant result;
    if (!b.isValid())
        QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a));
    else
        QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, a),
                                  Q_ARG(QVariant, b));
    return result;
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
    int listed = 0;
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
                    QElapsedTimer waited;
                    waited.start();
                    while (root && tables->pop.getLobbyPlayerCount() < kUsers + 1 && waited.elapsed() < 20000) {
                        QEventLoop pause;
                        QTimer::singleShot(20, &pause, &QEventLoop::quit);
                        pause.exec();
                    }
                    listed = tables->pop.getLobbyPlayerCount();
                }
                peakMb = statusMb("VmHWM:");
                rssMb = statusMb("VmRSS:");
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
    state.counters["listed"] = listed;
    if (listed < kUsers + 1)
        state.SkipWithError("the lobby did not list all 500 users");
    qunsetenv("QVL_SITE_URL");
    qunsetenv("QVL_FRIENDS_PORT");
}

} // namespace

// One run: the peak of a process is only meaningful for its first lobby.
BENCHMARK(lobbyOf500)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    QApplication app(argc, argv);
    PasswordVault::setCredentialStoreEnabled(false);
    qvlInitResources();
    qvlInitQmlResources();
    installBackgammonGame();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
