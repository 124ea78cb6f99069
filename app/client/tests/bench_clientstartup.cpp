// Start-up time against the local site: from the call that starts the client to the main page's
// first frame, with the friends login dialog answered by script (the script looks every 20 ms, so
// up to 20 ms of each run is the script's). Reported as "startup_ms" (the goal is 300 ms or less),
// with "page_ready_ms": the part before the page is wired (friends login, page loading).
#include "LocalSite.h"
#include "LocalTestConfig.h"
#include "LoginDialogScript.h"
#include "PasswordVault.h"
#include "QVLClient.h"
#include "QVLGame.h"
#include "QVLSettings.h"
#include "QVL_CommDiag.h"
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

void closeSoon(QQuickWindow* window)
{
    QPointer<QQuickWindow> guard = window;
    QTimer::singleShot(0, [guard] {
        if (guard)
            guard->close();
    });
}

void startupToFirstFrame(benchmark::State& state)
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

    int failures = 0;
    double totalMs = 0;
    double pageMs = 0; // up to the wired page: the friends login and the page's loading
    for (auto _ : state) {
        answerFriendsLoginDialog(true, QStringLiteral("bench"), QStringLiteral("Bench-42-mark"), 1);
        QElapsedTimer clock;
        double ms = -1;
        bool loopRunning = false;
        QVLClientOptions options;
        options.onPageReady = [&](QVLClientParts& parts) {
            pageMs += clock.nsecsElapsed() / 1e6;
            auto* window = qobject_cast<QQuickWindow*>(parts.root);
            if (!window)
                return;
            QObject::connect(window, &QQuickWindow::frameSwapped, window, [&, window] {
                if (ms >= 0)
                    return;
                ms = clock.nsecsElapsed() / 1e6;
                if (loopRunning)
                    closeSoon(window);
            });
        };
        options.onEventLoop = [&](QVLClientParts& parts) {
            loopRunning = true;
            auto* window = qobject_cast<QQuickWindow*>(parts.root);
            if (ms >= 0)
                closeSoon(window);
            // A page that never draws still ends the run.
            QPointer<QQuickWindow> guard = window;
            QTimer::singleShot(10000, [guard] {
                if (guard)
                    guard->close();
            });
        };
        clock.start();
        const int code = qvlRunClient(*qApp, options);
        if (code != 0 || ms < 0)
            ++failures;
        state.SetIterationTime((ms < 0 ? clock.nsecsElapsed() / 1e6 : ms) / 1000.0);
        totalMs += ms < 0 ? 0 : ms;
    }
    state.counters["startup_ms"] = benchmark::Counter(totalMs, benchmark::Counter::kAvgIterations);
    state.counters["page_ready_ms"] = benchmark::Counter(pageMs, benchmark::Counter::kAvgIterations);
    if (failures)
        state.SkipWithError("a run ended without a first frame or with a non-zero exit code");
    qunsetenv("QVL_SITE_URL");
    qunsetenv("QVL_FRIENDS_PORT");
}

} // namespace

BENCHMARK(startupToFirstFrame)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    // Settings and key files go to a private tree for the whole run.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    QApplication app(argc, argv);
    // QVL_BENCH_COMM_TRACE=9 shows the comm lines of every level up to 9 (to time the handshakes).
    if (qEnvironmentVariableIsSet("QVL_BENCH_COMM_TRACE"))
        QVL_Comm_Debug = int8_t(qEnvironmentVariableIntValue("QVL_BENCH_COMM_TRACE"));
    PasswordVault::setCredentialStoreEnabled(false);
    qvlInitResources();
    qvlInitQmlResources();
    installBackgammonGame();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
